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

class BaselineParityTest : public LeakCheckedTest {};

// The document with its one "@" replaced by text.
std::string Filled(const char* document, const std::string& text) {
    std::string filled = document;
    return filled.replace(filled.find('@'), 1, text);
}

// An entry holding groups nested levels deep, down to one parm.
std::string Nested(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<characteristic type=\"L" + std::to_string(i) + "\">";
        close += "</characteristic>";
    }
    return Filled(DOC(GPRS("@")), open + PARM("Value", "1") + close);
}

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
    std::string submission;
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
    {"a value longer than the store holds",
     Filled(DOC(GPRS(ENTRY("Internet", PARM("UserName", "@")))), std::string(3 * 65535 + 1, 'v')),
     false},
};

TEST_F(BaselineParityTest, TheBaselineAcceptsChangesAndReportsAsTheEmulatorDoes) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(devplatform::UseMemoryStore(PROVISIONING_STORE), S_OK);
        const bool accepted = SUCCEEDED(Submit(c.submission).hr);
        ASSERT_EQ(accepted, c.accepted) << devplatform::LastCfgError();

        XmlPtr<xmlDoc> store = ParseXml(PROVISIONING_STORE);
        XmlPtr<xmlDoc> submitted = ParseXml(c.submission);
        ASSERT_TRUE(store && submitted);
        bench::BaselineExchange exchange;
        EXPECT_EQ(exchange.Submit(xmlDocGetRootElement(store.get()),
                                  xmlDocGetRootElement(submitted.get())),
                  accepted);
        EXPECT_EQ(Canonical(DumpRoot(store.get())), StoreSettings());
        if (accepted) {
            EXPECT_EQ(BaselineChangeText(exchange.changes()),
                      ChangeSetText(devplatform::LastChangeSet()));
        }
    }
}

} // namespace
