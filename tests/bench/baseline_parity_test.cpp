// The benchmarks measure the emulator's exchange against a libxml2 baseline
// of the same work: both must accept and refuse the same submissions, and
// leave the same settings and the same change set.
#include "cfgmgr/cfgmgr_fixture.h"
#include "support/change_text.h"

#include "bench/baseline_exchange.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

namespace {

using cfgtest::Canonical;
using cfgtest::DumpRoot;
using cfgtest::ParseXml;
using cfgtest::StoreSettings;
using cfgtest::Submit;
using cfgtest::XmlPtr;

class BaselineParityTest : public LeakCheckedTest {};

const char kStore[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                      "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"web\"/>"
                      "<parm name=\"Password\" value=\"s3cret\"/>"
                      "<characteristic type=\"DevSpecificCellular\"><parm name=\"GPRSInfoValid\" "
                      "value=\"1\" datatype=\"integer\"/></characteristic></characteristic>"
                      "<characteristic type=\"MMS\"><parm name=\"UserName\" value=\"mms\"/>"
                      "</characteristic></characteristic></wap-provisioningdoc>";

std::string Gprs(const std::string& body) {
    return "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">" + body +
           "</characteristic></wap-provisioningdoc>";
}

std::string Internet(const std::string& body) {
    return Gprs("<characteristic type=\"Internet\">" + body + "</characteristic>");
}

std::string Nested(int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<characteristic type=\"L" + std::to_string(i) + "\">";
        close += "</characteristic>";
    }
    return Gprs(open + "<parm name=\"Value\" value=\"1\"/>" + close);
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
    {"one changed value", Internet("<parm name=\"UserName\" value=\"jdoe\"/>"), true},
    {"the stored values again", Internet("<parm name=\"UserName\" value=\"web\"/>"), true},
    {"a password set", Internet("<parm name=\"Password\" value=\"n3w\"/>"), true},
    {"a password of asterisks", Internet("<parm name=\"Password\" value=\"********\"/>"), true},
    {"names that differ in case",
     Gprs("<characteristic type=\"mms\"><parm name=\"username\" value=\"x\"/></characteristic>"),
     true},
    {"a metadata attribute changed",
     Internet("<characteristic type=\"DevSpecificCellular\"><parm name=\"GPRSInfoValid\" "
              "value=\"1\" datatype=\"boolean\"/></characteristic>"),
     true},
    {"a parm added", Internet("<parm name=\"Domain\" value=\"corp\"/>"), true},
    {"an entry added with a password and a group",
     Gprs("<characteristic type=\"Work\"><parm name=\"Password\" value=\"pw\"/>"
          "<parm name=\"UserName\" value=\"w\"/><characteristic type=\"DevSpecificCellular\">"
          "<parm name=\"GPRSInfoValid\" value=\"0\"/></characteristic></characteristic>"),
     true},
    {"settings as deep as the store holds", Nested(62), true},
    {"settings deeper than the store holds", Nested(63), false},
    {"an element outside the vocabulary", Internet("<setting name=\"UserName\"/>"), false},
    {"a parm at the top level",
     "<wap-provisioningdoc><parm name=\"UserName\" value=\"x\"/></wap-provisioningdoc>", false},
    {"a characteristic without its type", Gprs("<characteristic/>"), false},
    {"text inside a parm", Internet("<parm name=\"UserName\" value=\"x\">text</parm>"), false},
    {"an element in a namespace",
     Internet("<p:parm xmlns:p=\"urn:x\" name=\"UserName\" value=\"x\"/>"), false},
    {"a value longer than the store holds",
     Internet("<parm name=\"UserName\" value=\"" + std::string(3 * 65535 + 1, 'v') + "\"/>"),
     false},
};

TEST_F(BaselineParityTest, TheBaselineAcceptsChangesAndReportsAsTheEmulatorDoes) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
        const bool accepted = SUCCEEDED(Submit(c.submission).hr);
        ASSERT_EQ(accepted, c.accepted) << devplatform::LastCfgError();

        XmlPtr<xmlDoc> store = ParseXml(kStore);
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
