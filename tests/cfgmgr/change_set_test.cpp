// The change set of a submission, and dry runs that report it without
// committing.
#include "cfgmgr_fixture.h"
#include "support/change_text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <cstdlib>

namespace {

using cfgtest::StoreSettings;
using cfgtest::Submit;

// The store each test starts from. Its two entries differ where it matters: Internet stores a
// password, while MMS stores none but holds a nested group whose parm carries a datatype. The
// table also submits this very text as a case of its own.
const char kStore[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                      "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"web\"/>"
                      "<parm name=\"Password\" value=\"s3cret\"/></characteristic>"
                      "<characteristic type=\"MMS\"><parm name=\"UserName\" value=\"mms\"/>"
                      "<characteristic type=\"DevSpecificCellular\"><parm name=\"GPRSInfoValid\" "
                      "value=\"1\" datatype=\"integer\"/></characteristic></characteristic>"
                      "</characteristic></wap-provisioningdoc>";

// Puts the body straight into the one collection. The collection stands at level 1, so the entries
// in the body stand at level 2.
std::string Gprs(const std::string& body) {
    return "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">" + body +
           "</characteristic></wap-provisioningdoc>";
}

// Seeds the memory store before each test. Tests that need other settings install their own over
// it, and the tables that run many submissions install it again for each case, so that no case
// sees the changes of another.
class ChangeSetTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    }
    void TearDown() override {
        // The environment belongs to the process and outlives the test. TearDown also runs when an
        // ASSERT has left the test early, so a later test does not become a dry run by accident.
        unsetenv("CMUTILS_DRY_RUN");
        LeakCheckedTest::TearDown();
    }
};

// The cases fix the order of a report as well as its content. Within a collection, changes and
// additions come in the order of the resulting store and removals follow them, before the next
// collection begins. Passwords that are set come after everything else, while a removed password
// keeps its place among the removed settings. What counts is the difference between start and end:
// an entry added and removed by the same submission leaves no line.
const struct {
    const char* name;
    // Names are matched without regard to case. "password" finds the stored Password and is
    // reported in the stored spelling, but an entry removed and given again as "mms" is reported
    // under the new one. An entry named twice, such as New, is one entry holding the parms of
    // both.
    std::string submission;
    // One line for each change, as kind, path, then the values before and after in brackets.
    // Metadata is written as path@attribute, and a group has no values, so both of its brackets
    // are empty. Removing a collection lists its entries but not the collection itself. An empty
    // text means that nothing is reported.
    const char* changes;
} kCases[] = {
    {"a changed value",
     Gprs("<characteristic type=\"Internet\"><parm name=\"UserName\" "
          "value=\"jdoe\"/></characteristic>"),
     "changed CM_GPRSEntries/Internet/UserName [web] [jdoe]\n"},
    {"a changed password is masked",
     Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" "
          "value=\"n3w\"/></characteristic>"),
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"an added entry with its values",
     Gprs("<characteristic type=\"Work\"><parm name=\"Password\" value=\"pw\"/>"
          "<characteristic type=\"DevSpecificCellular\"><parm name=\"GPRSInfoValid\" value=\"0\"/>"
          "</characteristic></characteristic>"),
     "added CM_GPRSEntries/Work [] []\n"
     "added CM_GPRSEntries/Work/DevSpecificCellular [] []\n"
     "added CM_GPRSEntries/Work/DevSpecificCellular/GPRSInfoValid [] [0]\n"
     "added CM_GPRSEntries/Work/Password [] [********]\n"},
    // Whether the entry held one is the stored secret's to keep.
    {"a password given to an entry that has none",
     Gprs("<characteristic type=\"MMS\"><parm name=\"Password\" value=\"pw\"/>"
          "<characteristic type=\"Auth\"><parm name=\"Password\" value=\"pw\"/>"
          "</characteristic></characteristic>"),
     "added CM_GPRSEntries/MMS/Auth [] []\n"
     "changed CM_GPRSEntries/MMS/Password [********] [********]\n"
     "added CM_GPRSEntries/MMS/Auth/Password [] [********]\n"},
    // Reported alike whatever was stored: the change set is no oracle for it.
    {"the stored password given again, beside a change",
     Gprs("<characteristic type=\"Internet\"><parm name=\"password\" value=\"s3cret\"/>"
          "<parm name=\"UserName\" value=\"jdoe\"/></characteristic>"),
     "changed CM_GPRSEntries/Internet/UserName [web] [jdoe]\n"
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"a wrong guess of it, beside a change",
     Gprs("<characteristic type=\"Internet\"><parm name=\"password\" value=\"guess\"/>"
          "<parm name=\"UserName\" value=\"jdoe\"/></characteristic>"),
     "changed CM_GPRSEntries/Internet/UserName [web] [jdoe]\n"
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"a removed entry with its values", Gprs("<nocharacteristic type=\"MMS\"/>"),
     "removed CM_GPRSEntries/MMS [] []\n"
     "removed CM_GPRSEntries/MMS/UserName [mms] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular [] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular/GPRSInfoValid [1] []\n"},
    {"metadata set and changed, the value alike",
     Gprs("<characteristic type=\"MMS\"><parm name=\"UserName\" value=\"mms\" "
          "datatype=\"string\"/></characteristic>"),
     "changed CM_GPRSEntries/MMS/UserName@datatype [] [string]\n"},
    {"a removed parm",
     Gprs("<characteristic type=\"Internet\"><noparm name=\"username\"/></characteristic>"),
     "removed CM_GPRSEntries/Internet/UserName [web] []\n"},
    {"every entry of a collection removed",
     "<wap-provisioningdoc><nocharacteristic type=\"CM_GPRSEntries\"/></wap-provisioningdoc>",
     "removed CM_GPRSEntries/Internet [] []\n"
     "removed CM_GPRSEntries/Internet/UserName [web] []\n"
     "removed CM_GPRSEntries/Internet/Password [********] []\n"
     "removed CM_GPRSEntries/MMS [] []\n"
     "removed CM_GPRSEntries/MMS/UserName [mms] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular [] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular/GPRSInfoValid [1] []\n"},
    {"a value set to what it is",
     Gprs("<characteristic type=\"MMS\"><parm name=\"UserName\" value=\"mms\"/></characteristic>"),
     ""},
    {"a query",
     "<wap-provisioningdoc><characteristic-query type=\"CM_GPRSEntries\"/></wap-provisioningdoc>",
     ""},
    {"the store sent back whole, its password in the clear", kStore,
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"the masked password sent back",
     Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" "
          "value=\"********\"/></characteristic>"),
     ""},
    {"metadata sent back as stored, names in another case",
     Gprs("<characteristic type=\"mms\"><characteristic type=\"DEVSPECIFICCELLULAR\">"
          "<parm name=\"gprsinfovalid\" value=\"1\" datatype=\"integer\"/>"
          "</characteristic></characteristic>"),
     ""},
    {"an entry removed and given again pairs with the stored one",
     Gprs("<nocharacteristic type=\"MMS\"/><characteristic type=\"mms\"><parm name=\"UserName\" "
          "value=\"mms2\"/></characteristic>"),
     "changed CM_GPRSEntries/mms/UserName [mms] [mms2]\n"
     "removed CM_GPRSEntries/mms/DevSpecificCellular [] []\n"
     "removed CM_GPRSEntries/mms/DevSpecificCellular/GPRSInfoValid [1] []\n"},
    {"entries added, changed and removed, and a new collection",
     "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\" note=\"n\">"
     "<characteristic type=\"New\"><parm name=\"A\" value=\"1\"/></characteristic>"
     "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"x\"/></characteristic>"
     "<nocharacteristic type=\"MMS\"/><characteristic type=\"New\"><parm name=\"B\" "
     "value=\"2\"/></characteristic><parm name=\"Loose\" value=\"l\"/></characteristic>"
     "<characteristic type=\"CM_ProxyEntries\"><characteristic type=\"P\"><parm "
     "name=\"Proxy\" value=\"p\"/></characteristic></characteristic></wap-provisioningdoc>",
     "changed CM_GPRSEntries@note [] [n]\n"
     "changed CM_GPRSEntries/Internet/UserName [web] [x]\n"
     "added CM_GPRSEntries/New [] []\n"
     "added CM_GPRSEntries/New/A [] [1]\n"
     "added CM_GPRSEntries/New/B [] [2]\n"
     "added CM_GPRSEntries/Loose [] [l]\n"
     "removed CM_GPRSEntries/MMS [] []\n"
     "removed CM_GPRSEntries/MMS/UserName [mms] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular [] []\n"
     "removed CM_GPRSEntries/MMS/DevSpecificCellular/GPRSInfoValid [1] []\n"
     "added CM_ProxyEntries [] []\n"
     "added CM_ProxyEntries/P [] []\n"
     "added CM_ProxyEntries/P/Proxy [] [p]\n"},
    // A secret set and then removed by the same submission is set no more.
    {"a password set, then its entry removed",
     Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" value=\"n3w\"/>"
          "</characteristic><nocharacteristic type=\"Internet\"/>"),
     "removed CM_GPRSEntries/Internet [] []\n"
     "removed CM_GPRSEntries/Internet/UserName [web] []\n"
     "removed CM_GPRSEntries/Internet/Password [********] []\n"},
    {"a parm named as an entry, beside a password set in that entry",
     Gprs("<parm name=\"Internet\" value=\"\"/><characteristic type=\"Internet\">"
          "<parm name=\"Password\" value=\"p\"/></characteristic>"),
     "added CM_GPRSEntries/Internet [] []\n"
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"a group named as the password set beside it",
     Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" value=\"n\"/>"
          "<characteristic type=\"Password\"><parm name=\"X\" value=\"1\"/></characteristic>"
          "</characteristic>"),
     "added CM_GPRSEntries/Internet/Password [] []\n"
     "added CM_GPRSEntries/Internet/Password/X [] [1]\n"
     "changed CM_GPRSEntries/Internet/Password [********] [********]\n"},
    {"a password set, then removed",
     Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" value=\"n3w\"/>"
          "<noparm name=\"Password\"/></characteristic>"),
     "removed CM_GPRSEntries/Internet/Password [********] []\n"},
    {"an entry added with a password, then removed",
     Gprs("<characteristic type=\"Work\"><parm name=\"Password\" value=\"pw\"/>"
          "</characteristic><nocharacteristic type=\"Work\"/>"),
     ""},
    {"removals of what is not stored",
     Gprs("<characteristic type=\"Internet\"><noparm name=\"Absent\"/>"
          "<nocharacteristic type=\"Absent\"/></characteristic><nocharacteristic type=\"Absent\"/>"
          "<characteristic type=\"Absent\"><noparm name=\"UserName\"/></characteristic>"),
     ""},
};

TEST_F(ChangeSetTest, EachSubmissionReportsWhatItChanged) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Installed again for each case, since the one before may have committed its changes.
        ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
        const std::string before = StoreSettings();
        ASSERT_EQ(Submit(c.submission).hr, S_OK) << devplatform::LastCfgError();
        EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()), c.changes);
        // An empty report has to mean an untouched store; naming the absent entry with nothing but
        // a removal in it, for example, must not create that entry. The reverse is not checked,
        // because a password given again as stored is reported although the settings stay equal.
        if (*c.changes == '\0') {
            EXPECT_EQ(StoreSettings(), before);
        }
    }
}

// An entry whose levels L3..L63 nest down to its parm "Value" at the deepest
// level a store holds (the collection stands at 1).
const int kDeepest = 64;
std::string Chain(const std::string& entry, const std::string& value) {
    std::string open = "<characteristic type=\"" + entry + "\">", close = "</characteristic>";
    // Runs 61 times, for L3 to L63, so each group's number is its level. The entry itself stands
    // at 2 and the parm at 64; one turn more would put the parm below the deepest level.
    for (int level = 3; level < kDeepest; ++level) {
        open += "<characteristic type=\"L" + std::to_string(level) + "\">";
        close += "</characteristic>";
    }
    return open + "<parm name=\"Value\" value=\"" + value + "\"/>" + close;
}

// Every line of an entry added or removed whole, as Chain builds it.
std::string WholeChain(const char* kind, const std::string& entry, const std::string& old,
                       const std::string& now) {
    // The path grows by one group a turn, and each group gets its own line, parents before
    // children. For "New" that makes 1 line for the entry, 61 for the groups and 1 for the parm,
    // 63 in all, the last one ending in /L63/Value [] [n].
    std::string path = "CM_GPRSEntries/" + entry;
    std::string text = std::string(kind) + " " + path + " [] []\n";
    for (int level = 3; level < kDeepest; ++level) {
        path += "/L" + std::to_string(level);
        text += std::string(kind) + " " + path + " [] []\n";
    }
    return text + kind + " " + path + "/Value [" + old + "] [" + now + "]\n";
}

TEST_F(ChangeSetTest, ChangesAtTheDeepestLevelKeepTheirOrder) {
    // Two chains are stored so that the submission can change one at its deepest parm, add a third
    // and remove the other, with each kind of change reaching the full depth.
    ASSERT_EQ(devplatform::UseMemoryStore(Gprs(Chain("Deep", "old") + Chain("Gone", "x"))), S_OK);
    ASSERT_EQ(
        Submit(Gprs(Chain("Deep", "new") + Chain("New", "n") + "<nocharacteristic type=\"Gone\"/>"))
            .hr,
        S_OK)
        << devplatform::LastCfgError();
    std::string deepPath = "CM_GPRSEntries/Deep";
    for (int level = 3; level < kDeepest; ++level)
        deepPath += "/L" + std::to_string(level);
    // The changed chain gives a single line, as the groups above a changed value are not reported
    // themselves. With the 63 lines of the added chain and the 63 of the removed one, the report
    // has 127.
    EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()),
              "changed " + deepPath + "/Value [old] [new]\n" + WholeChain("added", "New", "", "n") +
                  WholeChain("removed", "Gone", "x", ""));
}

// A collection long enough to be indexed by slot, the index kept from one
// exchange to the next: entries E0 to E19, each with its UserName.
std::string Entry(int i, const std::string& user) {
    return "<characteristic type=\"E" + std::to_string(i) + "\"><parm name=\"UserName\" value=\"" +
           user + "\"/></characteristic>";
}
std::string LongCollection() {
    std::string body;
    // Each entry has a user name made from its own number. Sending back Entry(7, "u7") therefore
    // changes nothing, while a lookup that landed on a neighbouring slot would overwrite another
    // name and show in the report.
    for (int i = 0; i < 20; ++i)
        body += Entry(i, "u" + std::to_string(i));
    return Gprs(body);
}

TEST_F(ChangeSetTest, EntriesAreFoundAfterOthersMovedOrCameBack) {
    // Installed once and not between steps: each step runs on the store and the lookup state that
    // the earlier ones left, so the steps cannot be reordered or dropped singly.
    ASSERT_EQ(devplatform::UseMemoryStore(LongCollection()), S_OK);
    // The later steps prove what the earlier ones undid. The refused step removes E4, and the step
    // after the dry run then changes E4 from u4 to v, so the entry is back with its old value. The
    // dry run removes E0, sets E1 to z and adds E21; afterwards E0 and E1 are sent with u0 and u1
    // and give no line, while E21 is reported as added once more. E19 is submitted before E4 but
    // reported after it, as the store's order decides.
    const struct {
        const char* name;
        std::string submission;
        bool dryRun;
        // One step fails, and it does so on a query placed after its changes, so that removals and
        // new values are already in the submission's path when the refusal comes. Its expected
        // change set is empty.
        HRESULT hr;
        const char* changes;
    } steps[] = {
        {"sent back whole", LongCollection(), false, S_OK, ""},
        {"an entry removed and one added",
         Gprs("<nocharacteristic type=\"E3\"/>" + Entry(1, "u1") + Entry(2, "u2") +
              Entry(20, "new")),
         false, S_OK,
         "added CM_GPRSEntries/E20 [] []\nadded CM_GPRSEntries/E20/UserName [] [new]\n"
         "removed CM_GPRSEntries/E3 [] []\nremoved CM_GPRSEntries/E3/UserName [u3] []\n"},
        {"one entry after them", Gprs(Entry(10, "x")), false, S_OK,
         "changed CM_GPRSEntries/E10/UserName [u10] [x]\n"},
        {"removals undone by a refused query",
         "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><nocharacteristic "
         "type=\"E4\"/>" +
             Entry(5, "y") + Entry(6, "u6") + Entry(7, "u7") +
             "</characteristic><characteristic-query type=\"CM_None\"/></wap-provisioningdoc>",
         false, CFGMGR_E_ENTRY_NOT_FOUND, ""},
        {"removals undone by a dry run",
         Gprs("<nocharacteristic type=\"E0\"/>" + Entry(1, "z") + Entry(2, "u2") + Entry(21, "n")),
         true, S_OK,
         "changed CM_GPRSEntries/E1/UserName [u1] [z]\nadded CM_GPRSEntries/E21 [] []\n"
         "added CM_GPRSEntries/E21/UserName [] [n]\nremoved CM_GPRSEntries/E0 [] []\n"
         "removed CM_GPRSEntries/E0/UserName [u0] []\n"},
        {"entries after the undone ones",
         Gprs(Entry(19, "w") + Entry(4, "v") + Entry(0, "u0") + Entry(21, "m")), false, S_OK,
         "changed CM_GPRSEntries/E4/UserName [u4] [v]\n"
         "changed CM_GPRSEntries/E19/UserName [u19] [w]\nadded CM_GPRSEntries/E21 [] []\n"
         "added CM_GPRSEntries/E21/UserName [] [m]\n"},
        {"in their stored order, named in another case",
         Gprs("<characteristic type=\"e0\"><parm name=\"USERNAME\" value=\"q\"/></characteristic>" +
              Entry(1, "u1") + Entry(2, "u2")),
         false, S_OK, "changed CM_GPRSEntries/E0/UserName [u0] [q]\n"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        // Set in both directions for each step, so that the dry run ends with its own step and the
        // last step leaves it switched off.
        devplatform::SetDryRun(step.dryRun);
        // EXPECT rather than ASSERT lets the later steps run after a mismatch, though they may
        // then fail only because of it.
        EXPECT_EQ(Submit(step.submission).hr, step.hr) << devplatform::LastCfgError();
        EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()), step.changes);
    }
}

TEST_F(ChangeSetTest, ChangeSetNeverCarriesASecret) {
    // Replaces the stored password with another, so that both the old and the new secret would
    // have a way into the report. The removed entry adds ordinary lines beside them.
    ASSERT_EQ(Submit(Gprs("<characteristic type=\"Internet\"><parm name=\"Password\" "
                          "value=\"n3w\"/></characteristic>"
                          "<nocharacteristic type=\"MMS\"/>"))
                  .hr,
              S_OK);
    const std::string text = ChangeSetText(devplatform::LastChangeSet());
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    EXPECT_EQ(text.find("n3w"), std::string::npos);
}

TEST_F(ChangeSetTest, AFailedSubmissionLeavesNoChangeSet) {
    ASSERT_EQ(Submit(kCases[0].submission).hr, S_OK);
    // Makes sure that there is a change set to lose. Without it, the check at the end would also
    // pass if none had ever been recorded.
    ASSERT_FALSE(devplatform::LastChangeSet().empty());
    // The document is well formed and parses, so this refusal comes from the exchange, which does
    // not know the element.
    EXPECT_EQ(Submit(Gprs("<bogus/>")).hr, CFGMGR_E_BAD_XML);
    EXPECT_TRUE(devplatform::LastChangeSet().empty());
}

TEST_F(ChangeSetTest, DryRunReportsTheSameChangesAndCommitsNothing) {
    const std::string before = StoreSettings();
    // The two ways to switch a dry run on, by call and by environment variable. The plus signs
    // turn the lambdas into plain function pointers; two lambdas have two different types, and the
    // list could not be deduced from them.
    const auto enableDryRun = {+[] { devplatform::SetDryRun(true); },
                               +[] { setenv("CMUTILS_DRY_RUN", "1", 1); }};
    for (auto enable : enableDryRun) {
        // Each case is submitted three times: committed for reference, then as a dry run on a
        // fresh store, then committed on the store that the dry run has left.
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.name);
            // Both switches are turned off, whichever of them the round is testing, because the
            // reference run has to commit.
            devplatform::SetDryRun(false);
            unsetenv("CMUTILS_DRY_RUN");
            ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
            ASSERT_EQ(Submit(c.submission).hr, S_OK);
            const std::string committed = ChangeSetText(devplatform::LastChangeSet());

            // Undoes the reference run. Without this the dry run would find the new values already
            // stored and have little to report.
            ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
            enable();
            cfgtest::Outcome dry = Submit(c.submission);
            EXPECT_EQ(dry.hr, S_OK);
            EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()), committed);
            // The seed is the same for all cases, so the settings read once at the start serve for
            // each of them.
            EXPECT_EQ(StoreSettings(), before);
            // The settings the dry run changed in place are back as they were.
            devplatform::SetDryRun(false);
            unsetenv("CMUTILS_DRY_RUN");
            // Reading the store back does not show whether the settings held in memory were
            // restored, but another real run does. Had the dry run left UserName at jdoe, this
            // submission would find nothing to change there and its report would lack that line.
            ASSERT_EQ(Submit(c.submission).hr, S_OK);
            EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()), committed);
        }
    }
}

TEST_F(ChangeSetTest, DryRunStillRefusesWhatARealRunRefuses) {
    // Covers two kinds of refusal: an element outside the vocabulary, and a well-formed query for
    // a collection that is not stored. A dry run has to carry the exchange far enough to meet both
    // and return the same codes.
    devplatform::SetDryRun(true);
    EXPECT_EQ(Submit(Gprs("<bogus/>")).hr, CFGMGR_E_BAD_XML);
    EXPECT_EQ(
        Submit("<wap-provisioningdoc><characteristic-query type=\"CM_X\"/></wap-provisioningdoc>")
            .hr,
        CFGMGR_E_ENTRY_NOT_FOUND);
}

} // namespace
