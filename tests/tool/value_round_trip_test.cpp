// Values holding markup characters and line breaks, written to a file store
// and read back, again and again, through CMQuery and through cmquery: each
// write must give back exactly what the read before it gave.
#include "tool_fixture.h"

#include "support/wide_text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <jxconnmgrutils.h>

#include <list>
#include <string>
#include <vector>

namespace {

class ValueRoundTripTest : public ToolTest {};

struct SpecialValue {
    const char* parm;
    std::string value;
    // Output of "get -t" stays on one line, so line breaks and tabs come out as backslash escapes
    // while markup characters and quotes stay as they are.
    std::string terse; // as "get -t" prints it
};

// An XML parser turns a literal tab, line feed or carriage return inside an attribute into a
// space, so these three survive a reload only as character references. ReferencesAsText catches
// the opposite slip: decoded once too often, it would come back as two ampersands and a line feed.
const SpecialValue kValues[] = {
    {"Ampersand", "a&b", "a&b"},
    {"Angles", "<x>", "<x>"},
    {"Quote", "say \"hi\"", "say \"hi\""},
    {"Apostrophe", "Bob's", "Bob's"},
    {"Tab", "a\tb", "a\\tb"},
    {"LineFeed", "a\nb", "a\\nb"},
    {"CarriageReturn", "a\rb", "a\\x0db"},
    {"ReferencesAsText", "&amp; &#38; &#10;", "&amp; &#38; &#10;"},
    {"Everything", "& < > \" ' \t \n \r", "& < > \" ' \\t \\n \\x0d"},
};

const WCHAR* const kEntry = W(u"//characteristic[@type=\"%s\"]");
const WCHAR* const kParmValue = W(u"//characteristic[@type=\"%s\"]/parm[@name=\"%s\"]/@value");

// Widens byte by byte, which is right for ASCII only.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The two %s of kParmValue are filled in order, first the entry's type, then the parm's name.
std::u16string ReadValue(CMQuery& q, const char* parm) {
    const std::u16string name = Wide(parm);
    HeapPtr<WCHAR> text(q.QueryParamStrValue(kParmValue, {W(u"Internet"), W(name)}));
    return U(text.get());
}

TEST_F(ValueRoundTripTest, CMQueryGetsBackEachValueAfterEveryRewrite) {
    ASSERT_EQ(devplatform::UseFileStore(Path("store.xml")), S_OK);
    {
        CMQuery q(W(u"CM_GPRSEntries"));
        for (const SpecialValue& v : kValues)
            q.UpdateParamValue(kEntry, {W(u"Internet")}, W(Wide(v.parm)), W(Wide(v.value)));
        ASSERT_EQ(q.SendConfigDocument(), S_OK);
    }
    // Each round reads the file the round before wrote, then rewrites it.
    for (ULONG round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        CMQuery q(W(u"CM_GPRSEntries"));
        for (const SpecialValue& v : kValues)
            EXPECT_EQ(ReadValue(q, v.parm), Wide(v.value)) << v.parm;
        // The number differs in each round, so each submission holds a real change. The special
        // values are not set again: the next round sees them as they came through one more read
        // and write.
        q.UpdateParamValue(kEntry, {W(u"Internet")}, W(u"Round"), round);
        ASSERT_EQ(q.SendConfigDocument(), S_OK);
    }
}

// Each command is a process of its own, so a value can reach the next one only through the store.
// All nine pairs go into a single set.
TEST_F(ValueRoundTripTest, CmquerySetAndGetGiveBackEachValueAfterARewrite) {
    std::vector<std::string> set = {"set", "gprs", "Internet"};
    for (const SpecialValue& v : kValues) {
        set.push_back(v.parm);
        set.push_back(v.value);
    }
    Outcome got = RunBinary(set);
    ASSERT_EQ(got.status, 0) << got.err;
    for (const char* round : {"1", "2"}) {
        SCOPED_TRACE(round);
        for (const SpecialValue& v : kValues) {
            got = RunBinary({"get", "-t", "gprs", "Internet", v.parm});
            EXPECT_EQ(got.status, 0) << got.err;
            EXPECT_EQ(got.out, v.terse + "\n") << v.parm;
        }
        got = RunBinary({"set", "gprs", "Internet", "Round", round});
        ASSERT_EQ(got.status, 0) << got.err;
    }
}

} // namespace
