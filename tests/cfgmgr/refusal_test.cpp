// A refused submission: the code, the response with each failing element in
// its error form, the paths the tool prints, and nothing changed.
#include "cfgmgr/exchange.h"
#include "cfgmgr_fixture.h"
#include "provisioning_text.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <vector>

namespace {

using cfgtest::DumpRoot;
using cfgtest::ParseXml;
using cfgtest::StoreSettings;
using cfgtest::Submit;

// Submits documents the exchange must turn down and checks the report each one leaves: the result
// code, the response XML, the list of refused elements and the last error. A table drives the main
// test, and the others cover the clearing of the report, the quoting of names, nodes that are no
// submission at all, and the bounding of paths. The report describes the latest submission, so
// each test has to read it before it submits again. Settings are dumped before and after a refusal
// to show that nothing was applied.
class RefusalTest : public cfgtest::ProvisioningTest {};

// The response is compared as exact text, so attribute order, the added desc and the escaping of
// quotes inside it all count. The submission has to parse even when its content is refused,
// because the test also dumps it for comparison.
struct Refusal {
    const char* name;
    const char* submission;
    // A document of the wrong shape gives CFGMGR_E_BAD_XML, while a well-shaped one that names a
    // type the device lacks gives CFGMGR_E_ENTRY_NOT_FOUND.
    HRESULT hr;
    const char* response;
    // An element around another refused one comes after it: in the stray text case the parm is
    // listed first and then the group that holds it.
    std::vector<const char*> paths; // of the marked elements, in document order
};

// Paths leave out the root, as in CM_GPRSEntries/MMS/Enabled, unless the root itself is refused,
// when its own name is the path. Elements that did not fail stay in the response as they were
// submitted. The case with a change ahead of its failing query shows that a valid removal of MMS
// is not applied when a later element is refused.
const Refusal kRefusals[] = {
    {"a parm at the top",
     DOC(PARM("a", "1")),
     CFGMGR_E_BAD_XML,
     DOC("<parm-error name=\"a\" value=\"1\" desc=\"element &quot;parm&quot; is not allowed in "
         "wap-provisioningdoc\"/>"),
     {"a"}},
    {"parm-query and noparm at the top",
     DOC(PARM_QUERY("a") NOPARM("b")),
     CFGMGR_E_BAD_XML,
     DOC("<parm-query-error name=\"a\" desc=\"element &quot;parm-query&quot; is not allowed in "
         "wap-provisioningdoc\"/><noparm-error name=\"b\" desc=\"element &quot;noparm&quot; is not "
         "allowed in wap-provisioningdoc\"/>"),
     {"a", "b"}},
    {"an element outside the vocabulary keeps its name",
     DOC(GPRS(ENTRY("MMS", "<param name=\"a\"/>"))),
     CFGMGR_E_BAD_XML,
     DOC(GPRS(ENTRY("MMS", "<param name=\"a\" desc=\"element &quot;param&quot; is not allowed in "
                           "characteristic &quot;MMS&quot;\"/>"))),
     {"CM_GPRSEntries/MMS/param"}},
    {"an error form is never a request",
     DOC(GPRS("<characteristic-error type=\"MMS\"/>")),
     CFGMGR_E_BAD_XML,
     DOC(GPRS("<characteristic-error type=\"MMS\" desc=\"element &quot;characteristic-error&quot; "
              "is not allowed in characteristic &quot;CM_GPRSEntries&quot;\"/>")),
     {"CM_GPRSEntries/MMS"}},
    {"a bad value of recursive",
     DOC(QUERY("CM_GPRSEntries", "yes")),
     CFGMGR_E_BAD_XML,
     DOC("<characteristic-query-error type=\"CM_GPRSEntries\" recursive=\"yes\" "
         "desc=\"characteristic-query &quot;CM_GPRSEntries&quot; has recursive=&quot;yes&quot; "
         "(expected &quot;true&quot; or &quot;false&quot;)\"/>"),
     {"CM_GPRSEntries"}},
    {"text in a group and a parm without name, both marked",
     DOC(GPRS(ENTRY("MMS", "<parm value=\"x\"/>") "stray")),
     CFGMGR_E_BAD_XML,
     DOC("<characteristic-error type=\"CM_GPRSEntries\" desc=\"characteristic "
         "&quot;CM_GPRSEntries&quot; holds text\">" ENTRY(
             "MMS", "<parm-error value=\"x\" desc=\"a parm without &quot;name&quot; in "
                    "characteristic &quot;MMS&quot;\"/>") "stray</characteristic-error>"),
     {"CM_GPRSEntries/MMS/parm", "CM_GPRSEntries"}},
    {"a parm and a removal with content",
     DOC(GPRS(ENTRY(
         "MMS", "<parm name=\"Enabled\" value=\"x\">1</parm>") "<nocharacteristic "
                                                               "type=\"MMS\">" PARM(
                                                                   "a", "1") "</"
                                                                             "nocharacteristic>")),
     CFGMGR_E_BAD_XML,
     DOC(GPRS(ENTRY(
         "MMS",
         "<parm-error name=\"Enabled\" value=\"x\" desc=\"parm &quot;Enabled&quot; "
         "in characteristic &quot;MMS&quot; has content\">1</parm-error>") "<nocharacteristic-"
                                                                           "error type=\"MMS\" "
                                                                           "desc="
                                                                           "\"nocharacteristic "
                                                                           "&quot;MMS&quot; in "
                                                                           "characteristic "
                                                                           "&quot;CM_GPRSEntries&"
                                                                           "quot; has "
                                                                           "content\">" PARM(
                                                                               "a",
                                                                               "1") "</"
                                                                                    "nocharacterist"
                                                                                    "ic-error>")),
     {"CM_GPRSEntries/MMS/Enabled", "CM_GPRSEntries/MMS"}},
    {"a query of an unknown type",
     DOC(QUERY("CM_GPRSEntries", "true") QUERY("CM_Nonsense", "true")),
     CFGMGR_E_ENTRY_NOT_FOUND,
     DOC(QUERY("CM_GPRSEntries", "true") "<characteristic-query-error type=\"CM_Nonsense\" "
                                         "recursive=\"true\" desc=\"the device has no "
                                         "characteristic of type &quot;CM_Nonsense&quot;\"/>"),
     {"CM_Nonsense"}},
    {"a nested query under an unknown type, after a change",
     DOC(GPRS(DROP("MMS")) ENTRY("CM_Nonsense", PARM_QUERY("a"))),
     CFGMGR_E_ENTRY_NOT_FOUND,
     DOC(GPRS(DROP("MMS"))
             ENTRY("CM_Nonsense", "<parm-query-error name=\"a\" desc=\"the device has "
                                  "no characteristic of type "
                                  "&quot;CM_Nonsense&quot;\"/>")),
     {"CM_Nonsense/a"}},
    {"entities declared in the document type",
     "<!DOCTYPE wap-provisioningdoc [<!ENTITY e \"x\">]>" DOC(GPRS(DROP("MMS"))),
     CFGMGR_E_BAD_XML,
     "<wap-provisioningdoc desc=\"the document declares entities in its document type "
     "declaration\">" GPRS(DROP("MMS")) "</wap-provisioningdoc>",
     {"wap-provisioningdoc"}},
    {"another root",
     "<provisioningdoc>" GPRS(DROP("MMS")) "</provisioningdoc>",
     CFGMGR_E_BAD_XML,
     "<provisioningdoc desc=\"the document's root is not wap-provisioningdoc\">" GPRS(
         DROP("MMS")) "</provisioningdoc>",
     {"provisioningdoc"}},
};

// One dump of the settings, taken ahead of the loop, serves all the cases, so a case that did
// change the store would make the ones after it fail too.
TEST_F(RefusalTest, EachFailingElementIsMarkedAndNothingChanges) {
    const std::string storeBefore = StoreSettings();
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.name);
        // The outcome's document must equal this dump, which shows that the error forms go to the
        // separate response and not into the document handed in.
        const std::string handed = DumpRoot(ParseXml(c.submission).get());
        cfgtest::Outcome outcome = Submit(c.submission);
        EXPECT_EQ(outcome.hr, c.hr);
        EXPECT_EQ(outcome.document, handed);
        EXPECT_EQ(devplatform::LastResponseXml(), c.response);
        std::vector<std::string> paths;
        std::vector<devplatform::RefusedElement> refused = devplatform::LastRefusedElements();
        for (const devplatform::RefusedElement& element : refused)
            paths.push_back(element.path);
        // Both sides are vectors of std::string, so the paths are compared by content and not by
        // pointer.
        EXPECT_EQ(paths, std::vector<std::string>(c.paths.begin(), c.paths.end()));
        // Stops here when nothing was refused, since front() on an empty vector is undefined.
        ASSERT_FALSE(refused.empty());
        // With several refused elements, the last error repeats the reason of the first one in the
        // list.
        EXPECT_EQ(devplatform::LastCfgError(), refused.front().desc);
        EXPECT_EQ(StoreSettings(), storeBefore);
    }
}

TEST_F(RefusalTest, TheResponseIsClearedByTheNextExchange) {
    ASSERT_EQ(Submit(DOC(PARM("a", "1"))).hr, CFGMGR_E_BAD_XML);
    ASSERT_FALSE(devplatform::LastResponseXml().empty());
    // A query that succeeds is enough to clear both the response and the list of refused elements;
    // no change is needed.
    ASSERT_EQ(Submit(DOC(QUERY("CM_Networks", "true"))).hr, S_OK);
    EXPECT_EQ(devplatform::LastResponseXml(), "");
    EXPECT_TRUE(devplatform::LastRefusedElements().empty());
}

// Names quoted from a document are bounded and never carry control
// characters to whoever reads the reason.
TEST_F(RefusalTest, QuotedNamesAreEscapedAndBounded) {
    // Longer by itself than the 160 bytes allowed for the whole reason below, so the test passes
    // only if the name is cut.
    const std::string longName(200, 'n');
    // The line feed and carriage return are written as character references because an XML parser
    // turns literal ones in an attribute into spaces, and the name would then hold nothing to
    // escape.
    const std::string query =
        "<characteristic-query type=\"a&#10;b&#13;&#x9B;&#x80;&#xA0;" + longName + "\"/>";
    // Control characters do not make the document malformed: it is refused just because no such
    // type exists, and the reason then quotes the name.
    ASSERT_EQ(Submit("<wap-provisioningdoc>" + query + "</wap-provisioningdoc>").hr,
              CFGMGR_E_ENTRY_NOT_FOUND);
    const std::string why = devplatform::LastCfgError();
    EXPECT_EQ(why.find_first_of("\n\r"), std::string::npos) << why;
    // C2 9B is the UTF-8 form of U+009B, which must appear only as its escape.
    EXPECT_EQ(why.find("\xC2\x9B"), std::string::npos) << why;
    // U+00A0 is no control character: it stays as it is.
    EXPECT_NE(why.find("\"a\\x0Ab\\x0D\\x9B\\x80\xC2\xA0nnn"), std::string::npos) << why;
    EXPECT_LT(why.size(), 160u) << why;
    // The dots stand inside the closing quote, as part of the quoted name.
    EXPECT_NE(why.find("...\""), std::string::npos) << why;
}

// A node that is neither a document nor an element is refused as it is:
// no response is built on it, and the store stays as it was.
TEST_F(RefusalTest, AHandedNodeOtherThanADocumentOrElementIsRefused) {
    const struct {
        const char* name;
        xmlNodePtr (*pick)(xmlDocPtr);
    } cases[] = {
        {"an attribute",
         [](xmlDocPtr d) {
             // libxml2's attribute and node structs begin with the same fields, type among them,
             // so the cast pointer can be told from an element by its type.
             return reinterpret_cast<xmlNodePtr>(xmlDocGetRootElement(d)->children->properties);
         }},
        {"a comment", [](xmlDocPtr d) { return xmlDocGetRootElement(d)->children->next; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Gives a root with two children, the group and then the comment, with no blank text
        // between them; both picks rely on that. The picked node belongs to this document, which
        // must outlive the call.
        cfgtest::XmlPtr<xmlDoc> doc = ParseXml(DOC(GPRS("") "<!--c-->"));
        ASSERT_TRUE(doc);
        const std::string before = StoreSettings();
        // Called directly because a node is handed over here instead of text. The callback just
        // returns S_OK, so the refusal cannot come from it.
        EXPECT_EQ(devplatform::cfgmgr::ProcessSubmission(
                      c.pick(doc.get()), -1, [](xmlNodePtr, xmlNodePtr) { return S_OK; }),
                  CFGMGR_E_BAD_XML);
        EXPECT_EQ(devplatform::LastResponseXml(), "");
        EXPECT_EQ(StoreSettings(), before);
    }
}

// Each failure's path repeats the names of the groups above it: cut as
// quotes are, a thousand failures under one long name once made 190 MB of
// report out of a 200 KB submission.
TEST_F(RefusalTest, PathsAreCutAsQuotedNamesAre) {
    const std::string longName(190000, 'n');
    std::string children;
    for (int i = 0; i < 1000; ++i)
        children += "<x type=\"a\"/>";
    ASSERT_EQ(Submit("<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
                     "type=\"e&#9;" +
                     longName + "\">" + children +
                     "</characteristic></characteristic></wap-provisioningdoc>")
                  .hr,
              CFGMGR_E_BAD_XML);
    const std::vector<devplatform::RefusedElement> refused = devplatform::LastRefusedElements();
    // The paths are shortened but no failure is dropped from the list.
    ASSERT_EQ(refused.size(), 1000u);
    // The cut counts the name's own bytes, before escaping: e, the tab and 78 letters make 80.
    // Shown, the tab takes four characters, so the group's part is 5 + 78 + 3 = 86 long. The last
    // part is the tag x, although the element has a type.
    const std::string shown = "CM_GPRSEntries/e\\x09" + longName.substr(0, 78) + ".../x";
    // An assertion that ends the test at the first wrong path, instead of up to a thousand reports
    // of the same mistake.
    for (const devplatform::RefusedElement& element : refused)
        ASSERT_EQ(element.path, shown);
}

} // namespace
