// PARAM operands: how a dotted path with or without quotes is read against
// what an entry holds, and the names show prints for its parms.
#include "support/leak_check.h"

#include <failure.h>
#include <parameter_path.h>

#include <set>

namespace {

using cmquery::ParameterPath;
using cmquery::Reading;

// Below one entry: a parm "Desc.0409" and a characteristic "Desc" holding
// "0409" (both readings of Desc.0409), a characteristic named with a dot,
// and names a plain path cannot carry.
class FakeEntry : public cmquery::NameSource {
public:
    FakeEntry() {
        parms_ = {Reading{{}, "UserName"},   Reading{{}, "Desc.0409"},
                  Reading{{"Desc"}, "0409"}, Reading{{"Desc"}, "x.y"},
                  Reading{{"A.B"}, "C"},     Reading{{"A"}, "Z"},
                  Reading{{}, "'odd"},       Reading{{}, "it's"},
                  Reading{{}, ""},           Reading{{"Deep", "Er"}, "Value"}};
        for (const Reading& parm : parms_)
            for (size_t i = 0; i < parm.groups.size(); ++i)
                groups_.insert(
                    Reading{std::vector<std::string>(parm.groups.begin(), parm.groups.begin() + i),
                            parm.groups[i]});
    }
    const std::vector<Reading>& parms() const { return parms_; }

    bool HasParm(const std::vector<std::string>& groups, std::string* name) override {
        for (const Reading& parm : parms_)
            if (parm.groups == groups && parm.parm == *name)
                return true;
        return false;
    }
    bool HasGroup(const std::vector<std::string>& groups, std::string* name) override {
        return groups_.count(Reading{groups, *name}) != 0;
    }

private:
    struct Less {
        bool operator()(const Reading& a, const Reading& b) const {
            return a.groups != b.groups ? a.groups < b.groups : a.parm < b.parm;
        }
    };
    std::vector<Reading> parms_;
    std::set<Reading, Less> groups_;
};

class ParameterPathTest : public LeakCheckedTest {
protected:
    FakeEntry entry_;
};

TEST_F(ParameterPathTest, EachPathReadsAsAPersonReadingShowExpects) {
    struct Case {
        const char* text;
        bool found;
        Reading reading; // when not found: the characteristics found, then the missing one
    };
    const Case cases[] = {
        {"UserName", true, {{}, "UserName"}},
        {"Desc.0409", true, {{}, "Desc.0409"}},    // the parm as written wins
        {"Desc.'0409'", true, {{"Desc"}, "0409"}}, // quoting asks for the other reading
        {"'Desc'.'0409'", true, {{"Desc"}, "0409"}},
        {"'Desc.0409'", true, {{}, "Desc.0409"}},
        {"Desc.x.y", true, {{"Desc"}, "x.y"}},  // as written inside the group
        {"Desc.New", true, {{"Desc"}, "New"}},  // a parm to add to a group
        {"'New.Name'", true, {{}, "New.Name"}}, // a new name holding a dot
        {"'it''s'", true, {{}, "it's"}},
        {"it's", true, {{}, "it's"}}, // a quote inside a name is plain text
        {"''", true, {{}, ""}},
        {"Deep.Er.Value", true, {{"Deep", "Er"}, "Value"}},
        {"'A.B'.C", true, {{"A.B"}, "C"}},
        {"A.B.C", false, {{"A"}, "B"}}, // the shortest group is taken
        {"Nope.Value", false, {{}, "Nope"}},
        {"Desc.'x'.y", false, {{"Desc"}, "x"}}, // quoted paths read segment by segment
        {"Desc.", true, {{}, "Desc."}},         // an empty segment: one name, as written
        {".A", true, {{}, ".A"}},
        {"A..B", true, {{}, "A..B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Reading reading;
        EXPECT_EQ(cmquery::ReadPath(cmquery::ParseParameterPath(c.text), entry_, &reading),
                  c.found);
        EXPECT_EQ(reading.groups, c.reading.groups);
        EXPECT_EQ(reading.parm, c.reading.parm);
    }
}

TEST_F(ParameterPathTest, MalformedPathsAreUsageErrors) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "PARAM \"\" names no parameter"},
        {"'open", "PARAM \"'open\" has a quote that is not closed"},
        {"'a'b", "PARAM \"'a'b\" goes on after a closing quote"},
        {"'a'.", "PARAM \"'a'.\" names no parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            cmquery::ParseParameterPath(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const cmquery::UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(ParameterPathTest, EveryNameShownReadsBackAsThatParm) {
    const struct {
        Reading parm;
        const char* shown;
    } expected[] = {
        {{{}, "Desc.0409"}, "Desc.0409"},
        {{{"Desc"}, "0409"}, "Desc.'0409'"},
        {{{"Desc"}, "x.y"}, "Desc.x.y"},
        {{{"A.B"}, "C"}, "'A.B'.C"},
        {{{}, "'odd"}, "'''odd'"},
        {{{}, ""}, "''"},
        {{{"Deep", "Er"}, "Value"}, "Deep.Er.Value"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(cmquery::PathText(e.parm, entry_), e.shown);
    for (const Reading& parm : entry_.parms()) {
        const std::string shown = cmquery::PathText(parm, entry_);
        SCOPED_TRACE(shown);
        Reading back;
        ASSERT_TRUE(cmquery::ReadPath(cmquery::ParseParameterPath(shown), entry_, &back));
        EXPECT_EQ(back.groups, parm.groups);
        EXPECT_EQ(back.parm, parm.parm);
    }
}

TEST_F(ParameterPathTest, ANewEntryTakesEverySegmentAsAGroup) {
    const Reading reading = cmquery::NewReading(cmquery::ParseParameterPath("Auth.'User.Name'"));
    EXPECT_EQ(reading.groups, std::vector<std::string>{"Auth"});
    EXPECT_EQ(reading.parm, "User.Name");
    const Reading plain = cmquery::NewReading(cmquery::ParseParameterPath("A.B.C"));
    EXPECT_EQ(plain.groups, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(plain.parm, "C");
    const Reading dotted = cmquery::NewReading(cmquery::ParseParameterPath("A.B."));
    EXPECT_EQ(dotted.groups, std::vector<std::string>{});
    EXPECT_EQ(dotted.parm, "A.B.");
}

} // namespace
