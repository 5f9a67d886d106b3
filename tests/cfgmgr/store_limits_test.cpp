// Submissions the store could not hold: nested too deep, names and values
// too long, names in a namespace, entities to expand. Each is refused with
// its element marked, the store keeps its settings and stays readable; what
// stands at the limits is committed and read back.
#include "cfgmgr_fixture.h"

#include "platform/holders.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <libxml/parser.h>

#include <functional>

namespace {

using cfgtest::ParseXml;
using cfgtest::Submit;
using cfgtest::SubmitTree;

const char kQuery[] = "<wap-provisioningdoc><characteristic-query type=\"CM_GPRSEntries\"/>"
                      "</wap-provisioningdoc>";
const size_t kLongestText = 3 * 65535;

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

// A change of CM_GPRSEntries built as a tree, as a caller of the DOM builds
// one: `build` adds what it likes under the collection.
devplatform::XmlPtr<xmlDoc> Change(const std::function<void(xmlNodePtr)>& build) {
    devplatform::XmlPtr<xmlDoc> doc(xmlNewDoc(X("1.0")));
    xmlNodePtr root = xmlNewDocNode(doc.get(), nullptr, X("wap-provisioningdoc"), nullptr);
    xmlDocSetRootElement(doc.get(), root);
    xmlNodePtr gprs = xmlNewChild(root, nullptr, X("characteristic"), nullptr);
    xmlSetProp(gprs, X("type"), X("CM_GPRSEntries"));
    build(gprs);
    return doc;
}

// Characteristics below `parent` until the innermost stands `depth` levels
// below the root (the collection is at 1).
void Nest(xmlNodePtr parent, size_t depth) {
    for (size_t level = 2; level <= depth; ++level) {
        parent = xmlNewChild(parent, nullptr, X("characteristic"), nullptr);
        xmlSetProp(parent, X("type"), X(("L" + std::to_string(level)).c_str()));
    }
}

xmlNodePtr Entry(xmlNodePtr gprs, const std::string& name) {
    xmlNodePtr entry = xmlNewChild(gprs, nullptr, X("characteristic"), nullptr);
    xmlSetProp(entry, X("type"), X(name.c_str()));
    return entry;
}

xmlNodePtr Parm(xmlNodePtr entry, const std::string& name, const std::string& value) {
    xmlNodePtr parm = xmlNewChild(entry, nullptr, X("parm"), nullptr);
    xmlSetProp(parm, X("name"), X(name.c_str()));
    xmlSetProp(parm, X("value"), X(value.c_str()));
    return parm;
}

class StoreLimits : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        ASSERT_EQ(devplatform::UseFileStore(folder_ / "store.xml"), S_OK);
        ASSERT_EQ(Submit(kQuery).hr, S_OK) << devplatform::LastCfgError();
    }
    // Refused with the code and one marked element whose reason says why;
    // the store as it was and still readable.
    void ExpectRefused(xmlDocPtr doc, const std::string& reason) {
        const std::string before = cfgtest::ReadFile(folder_ / "store.xml");
        EXPECT_EQ(SubmitTree(doc), CFGMGR_E_BAD_XML);
        const std::vector<devplatform::RefusedElement> refused = devplatform::LastRefusedElements();
        ASSERT_EQ(refused.size(), 1u);
        EXPECT_NE(refused[0].desc.find(reason), std::string::npos) << refused[0].desc;
        EXPECT_NE(devplatform::LastResponseXml().find(" desc=\""), std::string::npos);
        EXPECT_EQ(cfgtest::ReadFile(folder_ / "store.xml"), before);
        EXPECT_EQ(Submit(kQuery).hr, S_OK) << devplatform::LastCfgError();
    }

    EnvSetting sample_{"CMUTILS_SAMPLE_DEVICE", CMUTILS_SAMPLE_DEVICE_SOURCE};
    cfgtest::TempFolder folder_;
};

TEST_F(StoreLimits, ASubmissionNestedDeeperThanTheStoreReadsIsRefused) {
    // 300 once committed a store nothing could read; 20,000 overflowed the
    // stack of a recursive reader.
    for (size_t depth : {65, 300, 20000}) {
        SCOPED_TRACE(depth);
        ExpectRefused(Change([depth](xmlNodePtr gprs) { Nest(gprs, depth); }).get(),
                      "characteristic \"L65\" is nested deeper than 64 levels");
    }
    ASSERT_EQ(SubmitTree(Change([](xmlNodePtr gprs) { Nest(gprs, 64); }).get()), S_OK)
        << devplatform::LastCfgError();
    EXPECT_NE(cfgtest::StoreSettings().find("<characteristic type=\"L64\"/>"), std::string::npos);
}

TEST_F(StoreLimits, NamesAndValuesLongerThanTheStoreHoldsAreRefused) {
    const std::string tooLong(kLongestText + 1, 'x');
    const struct {
        const char* name;
        std::function<void(xmlNodePtr)> build;
        const char* reason;
    } cases[] = {
        {"value", [&](xmlNodePtr g) { Parm(Entry(g, "A"), "UserName", tooLong); },
         "attribute \"value\" of parm \"UserName\" in characteristic \"A\" is longer than "
         "196605 bytes"},
        // Once committed with S_OK, after which no exchange could read the store.
        {"value of 11,000,000 bytes",
         [&](xmlNodePtr g) { Parm(Entry(g, "A"), "UserName", std::string(11000000, 'v')); },
         "is longer than 196605 bytes"},
        {"entry name", [&](xmlNodePtr g) { Entry(g, tooLong); },
         "attribute \"type\" of characteristic \"xxx"},
        {"parm name", [&](xmlNodePtr g) { Parm(Entry(g, "A"), tooLong, "v"); },
         "attribute \"name\" of parm \"xxx"},
        {"metadata name",
         [&](xmlNodePtr g) {
             xmlSetProp(Parm(Entry(g, "A"), "UserName", "v"), X(std::string(50001, 'd').c_str()),
                        X("1"));
         },
         "has a name longer than 50000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(Change(c.build).get(), c.reason);
    }
    const std::string longest(kLongestText, 'v');
    ASSERT_EQ(
        SubmitTree(Change([&](xmlNodePtr g) { Parm(Entry(g, longest), longest, longest); }).get()),
        S_OK)
        << devplatform::LastCfgError();
    const cfgtest::Outcome answer = Submit(kQuery);
    ASSERT_EQ(answer.hr, S_OK) << devplatform::LastCfgError();
    EXPECT_NE(answer.document.find("<parm name=\"" + longest + "\" value=\"" + longest + "\"/>"),
              std::string::npos);
}

// The store writes no namespaces: such names would be committed without
// their declarations, and the store could not be read again.
TEST_F(StoreLimits, NamesInANamespaceAreRefused) {
    const struct {
        const char* name;
        const char* submission;
        const char* reason;
    } cases[] = {
        {"element",
         "<wap-provisioningdoc><x:characteristic xmlns:x=\"urn:x\" type=\"CM_GPRSEntries\"/>"
         "</wap-provisioningdoc>",
         "element \"x:characteristic\" is in a namespace"},
        {"default namespace",
         "<wap-provisioningdoc><characteristic xmlns=\"urn:x\" type=\"CM_GPRSEntries\"/>"
         "</wap-provisioningdoc>",
         "element \"characteristic\" is in a namespace"},
        {"attribute",
         "<wap-provisioningdoc><characteristic xmlns:x=\"urn:x\" type=\"CM_GPRSEntries\" "
         "x:note=\"1\"/></wap-provisioningdoc>",
         "is in a namespace"},
        {"attribute with an undeclared prefix",
         "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\" x:note=\"1\"/>"
         "</wap-provisioningdoc>",
         "attribute \"x:note\" of characteristic \"CM_GPRSEntries\" is in a namespace"},
        {"element with an undeclared prefix",
         "<wap-provisioningdoc><x:characteristic type=\"CM_GPRSEntries\"/></wap-provisioningdoc>",
         "element \"x:characteristic\" is in a namespace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRefused(ParseXml(c.submission).get(), c.reason);
    }
    // Set through the DOM, "xmlns" is a plain attribute; the store would
    // write it as a declaration.
    ExpectRefused(
        Change([](xmlNodePtr g) { xmlSetProp(Entry(g, "A"), X("xmlns"), X("urn:x")); }).get(),
        "element \"characteristic\" is in a namespace");
}

// Entity text once expanded in quadratic time, a 400 KB submission taking
// 18 s to commit a 30 MB store. Entities are refused before any text is read,
// and the marked response writes the references as they were submitted.
TEST_F(StoreLimits, EntityReferencesAreRefusedUnexpanded) {
    std::string text = "<!DOCTYPE wap-provisioningdoc [<!ENTITY e \"" + std::string(300, 'e') +
                       "\">]><wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                       "<characteristic type=\"A\"><parm name=\"UserName\" value=\"";
    for (int i = 0; i < 100000; ++i)
        text += "&e;";
    text += "\"/></characteristic></characteristic></wap-provisioningdoc>";
    devplatform::XmlPtr<xmlDoc> doc = ParseXml(text);
    ASSERT_TRUE(doc);
    ExpectRefused(doc.get(), "declares entities");
    EXPECT_LT(devplatform::LastResponseXml().size(), text.size());
}

} // namespace
