// The benchmarks measure the emulator's exchange against a libxml2 baseline
// of the same work: both must accept and refuse the same submissions, and
// leave the same settings and the same change set.
#include "cfgmgr/cfgmgr_fixture.h"
#include "cfgmgr/provisioning_text.h"
#include "support/change_text.h"

#include "bench/baseline_exchange.h"

#include <devplatform/control.h>

namespace {

using cfgtest::Canonical;
using cfgtest::DumpRoot;
using cfgtest::ParseXml;
using cfgtest::StoreSettings;
using cfgtest::Submit;
using cfgtest::XmlPtr;

// Adds nothing to LeakCheckedTest but the suite's name. The baseline merges into a libxml2 tree of
// the store, so that tree is its result, while the emulator's result is read back from its memory
// store.
class BaselineParityTest : public LeakCheckedTest {};

// The document with its one "@" replaced by text.
std::string Filled(const char* document, const std::string& text) {
    // Only the first "@" is replaced. A document without one makes find return npos, and replace
    // then throws std::out_of_range, so the mark has to be there.
    std::string filled = document;
    return filled.replace(filled.find('@'), 1, text);
}

// An entry holding groups nested levels deep, down to one parm.
std::string Nested(int levels) {
    std::string open, close;
    // Two levels give L0 around L1 around the parm. The table uses 62 and 63: with the collection
    // at level 1, 62 groups fill levels 2 to 63 and the parm stands at 64, while one group more
    // pushes it to 65, which is refused.
    for (int i = 0; i < levels; ++i) {
        open += "<characteristic type=\"L" + std::to_string(i) + "\">";
        close += "</characteristic>";
    }
    return Filled(DOC(GPRS("@")), open + PARM("Value", "1") + close);
}

// Copies the baseline's changes into the emulator's type so that ChangeSetText prints both, and a
// difference in the texts is one of content or order, not of layout. What is not Added becomes
// Changed; the table asks for no removals.
std::string BaselineChangeText(const std::vector<bench::BaselineChange>& changes) {
    std::vector<devplatform::Change> same;
    for (const bench::BaselineChange& c : changes)
        same.push_back({c.kind == bench::BaselineChange::Kind::Added
                            ? devplatform::Change::Kind::Added
                            : devplatform::Change::Kind::Changed,
                        c.path, c.before, c.after});
    return ChangeSetText(same);
}

const struct {
    const char* name;
    // A string rather than a literal, as Nested and Filled build some of the entries while the
    // table is initialised. The longest value has 3 * 65535 + 1 = 196606 characters.
    std::string submission;
    // The emulator is held to this first and the baseline to the emulator, so two sides that are
    // wrong alike still fail.
    bool accepted;
} kCases[] = {
    {"one changed value", DOC(GPRS(ENTRY("Internet", PARM("UserName", "jdoe")))), true},
    {"the stored values again", DOC(GPRS(INTERNET MMS)), true},
    {"a password set", DOC(GPRS(ENTRY("Internet", PARM("Password", "n3w")))), true},
    {"a password of asterisks", DOC(GPRS(ENTRY("Internet", PARM("Password", "********")))), true},
    {"names that differ in case", DOC(GPRS(ENTRY("mms", PARM("username", "x")))), true},
    {"a metadata attribute changed",
     DOC(ENTRY("Registry", ENTRY("HKLM", "<parm name=\"Owner\" value=\"x\" datatype=\"int\"/>"))),
     true},
    {"a parm added", DOC(GPRS(ENTRY("Internet", PARM("Domain", "corp")))), true},
    {"an entry added with a password and a group",
     DOC(GPRS(ENTRY("Work", PARM("Password", "pw") PARM("UserName", "w") CELLULAR("w.example")))),
     true},
    {"a processing instruction beside a parm",
     DOC(GPRS(ENTRY("Internet", "<?note x?>" PARM("UserName", "jdoe")))), true},
    {"a value set twice", DOC(GPRS(ENTRY("Internet", PARM("UserName", "a") PARM("UserName", "b")))),
     true},
    {"a value set and set back",
     DOC(GPRS(ENTRY("Internet", PARM("UserName", "a") PARM("UserName", "web")))), true},
    {"a password set twice",
     DOC(GPRS(ENTRY("Internet", PARM("Password", "a") PARM("Password", "b")))), true},
    {"a password set twice in an added entry",
     DOC(GPRS(ENTRY("Work", PARM("Password", "a") PARM("Password", "b")))), true},
    {"an added group named again with a password",
     DOC(GPRS(ENTRY("Work", ENTRY("H", PARM("UserName", "u")) ENTRY("H", PARM("Password", "p"))))),
     true},
    {"entries changed against the store's order",
     DOC(GPRS(ENTRY("MMS", PARM("UserName", "m")) ENTRY("Internet", PARM("UserName", "i")))), true},
    {"metadata set against the order of the stored attributes",
     DOC(ENTRY("Registry", ENTRY("HKLM", "<parm name=\"Owner\" zz=\"1\" datatype=\"int\"/>"))),
     true},
    {"a value and its metadata",
     DOC(ENTRY("Registry", ENTRY("HKLM", "<parm name=\"Owner\" value=\"y\" datatype=\"int\"/>"))),
     true},
    {"a parm named as an entry, beside a password set in that entry",
     DOC(GPRS(PARM("Internet", "") ENTRY("Internet", PARM("Password", "p")))), true},
    {"a group named as the password set beside it",
     DOC(GPRS(ENTRY("Internet", PARM("Password", "n") ENTRY("Password", PARM("X", "1"))))), true},
    {"a group whose type holds a slash, on the path of a password",
     DOC(GPRS(ENTRY("Internet", EMPTY_ENTRY("H/Password") ENTRY("H", PARM("Password", "p"))))),
     true},
    {"a password of asterisks where none is stored",
     DOC(GPRS(ENTRY("MMS", PARM("Password", "********")))), true},
    {"a password of asterisks in an added entry",
     DOC(GPRS(ENTRY("Work", PARM("Password", "********")))), true},
    {"parms without a value",
     DOC(GPRS(ENTRY("Internet", "<parm name=\"Domain\"/><parm name=\"Realm\" datatype=\"s\"/>"))),
     true},
    {"an added group holding only a parm without a value",
     DOC(GPRS(ENTRY("Work", "<parm name=\"Domain\"/>"))), true},
    {"an empty added group", DOC(GPRS(EMPTY_ENTRY("Work"))), true},
    {"settings as deep as the store holds", Nested(62), true},
    {"settings deeper than the store holds", Nested(63), false},
    {"an element outside the vocabulary",
     DOC(GPRS(ENTRY("Internet", "<setting name=\"UserName\"/>"))), false},
    {"a parm at the top level", DOC(PARM("UserName", "x")), false},
    {"a characteristic without its type", DOC(GPRS("<characteristic/>")), false},
    {"text inside a parm",
     DOC(GPRS(ENTRY("Internet", "<parm name=\"UserName\" value=\"x\">text</parm>"))), false},
    {"an element in a namespace",
     DOC(GPRS(ENTRY("Internet", "<p:parm xmlns:p=\"urn:x\" name=\"UserName\" value=\"x\"/>"))),
     false},
    {"text inside a characteristic", DOC(GPRS(ENTRY("Internet", "text"))), false},
    {"declared entities",
     "<!DOCTYPE wap-provisioningdoc [<!ENTITY e \"x\">]>" DOC(
         GPRS(ENTRY("Internet", PARM("UserName", "&e;")))),
     false},
    {"a default namespace", "<wap-provisioningdoc xmlns=\"urn:x\"/>", false},
    {"an attribute in a namespace",
     DOC(GPRS(ENTRY("Internet", "<parm xmlns:p=\"urn:x\" p:name=\"UserName\" value=\"x\"/>"))),
     false},
    {"a value longer than the store holds",
     Filled(DOC(GPRS(ENTRY("Internet", PARM("UserName", "@")))), std::string(3 * 65535 + 1, 'v')),
     false},
};

TEST_F(BaselineParityTest, TheBaselineAcceptsChangesAndReportsAsTheEmulatorDoes) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Seeds the emulator anew for each case. Otherwise a case would run on the settings left
        // by the one before, while the baseline starts from a fresh parse of the same text.
        ASSERT_EQ(devplatform::UseMemoryStore(PROVISIONING_STORE), S_OK);
        const bool accepted = SUCCEEDED(Submit(c.submission).hr);
        ASSERT_EQ(accepted, c.accepted) << devplatform::LastCfgError();

        XmlPtr<xmlDoc> store = ParseXml(PROVISIONING_STORE);
        XmlPtr<xmlDoc> submitted = ParseXml(c.submission);
        // ParseXml gives null for text that is not well formed, so the refused cases have to parse
        // as well: what is compared is refusal by the exchange, not by the parser.
        ASSERT_TRUE(store && submitted);
        bench::BaselineExchange exchange;
        EXPECT_EQ(exchange.Submit(xmlDocGetRootElement(store.get()),
                                  xmlDocGetRootElement(submitted.get())),
                  accepted);
        // Checked for refused cases too, where a baseline that had merged half of a submission
        // before refusing it would show here.
        EXPECT_EQ(Canonical(DumpRoot(store.get())), StoreSettings());
        if (accepted) {
            EXPECT_EQ(BaselineChangeText(exchange.changes()),
                      ChangeSetText(devplatform::LastChangeSet()));
        }
    }
}

// A failed allocation anywhere in the merge or its report leaves the store
// as it was, and the exchange says so.
TEST_F(BaselineParityTest, AFailedAllocationLeavesTheStoreAsItWas) {
    const std::string original = Canonical(PROVISIONING_STORE);
    const std::string submission = DOC(
        GPRS(ENTRY("Internet", PARM("UserName", "jdoe") PARM("Password", "n3w") PARM("Realm", "r"))
                 ENTRY("Work", PARM("UserName", "w") CELLULAR("w.example")))
            ENTRY("Registry",
                  ENTRY("HKLM", "<parm name=\"Owner\" value=\"y\" datatype=\"int\"/>")));
    XmlPtr<xmlDoc> submitted = ParseXml(submission);
    ASSERT_TRUE(submitted);
    // Round n makes the n-th allocation of the exchange fail. The loop has no bound of its own and
    // ends in the first round that never reaches its failure: with 40 allocations, rounds 1 to 40
    // would each fail and round 41 would end the test.
    for (uint64_t n = 1;; ++n) {
        SCOPED_TRACE(n);
        // Parsed anew in each round, and before the fault is armed, so that the parser's
        // allocations are not counted and no round starts from another's leftovers.
        XmlPtr<xmlDoc> store = ParseXml(PROVISIONING_STORE);
        ASSERT_TRUE(store);
        bench::BaselineExchange exchange;
        // Stays false when Submit throws, so a std::bad_alloc and a plain refusal count alike.
        bool accepted = false;
        devplatform::FailAllocation(n);
        try {
            accepted = exchange.Submit(xmlDocGetRootElement(store.get()),
                                       xmlDocGetRootElement(submitted.get()));
        } catch (const std::bad_alloc&) {
        }
        // The count is read before the fault is cleared, and the fault is cleared before the
        // checks, which allocate strings and buffers themselves.
        const uint64_t injected = devplatform::InjectedFailures();
        devplatform::ClearAllocationFault();
        if (injected == 0) {
            EXPECT_TRUE(accepted);
            // Shows that the submission does change this store, without which the equality checked
            // in the failing rounds would prove little.
            EXPECT_NE(Canonical(DumpRoot(store.get())), original);
            break;
        }
        // A failure that the exchange swallowed would leave accepted true and be caught here.
        EXPECT_FALSE(accepted);
        EXPECT_EQ(Canonical(DumpRoot(store.get())), original);
    }
}

} // namespace
