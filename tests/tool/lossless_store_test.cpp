// A store seeded by hand with metadata, comments, an instruction,
// multi-strings and a version keeps all of it through every change: before and after compared
// by meaning (canonical XML of both), only the changed setting differs.
#include "tool_fixture.h"

#include "support/wide_text.h"

#include <devplatform/errors.h>
#include <jxconnmgrutils.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>

#include <fstream>
#include <list>
#include <sstream>

namespace {

// Used both to build the seed and to search the stored file. Canonical XML leaves the document
// type out, so comparing canonical forms would not notice its loss.
const char kDocumentType[] = "<!DOCTYPE wap-provisioningdoc PUBLIC \"-//WAPFORUM//DTD PROV "
                             "1.0//EN\" \"http://www.wapforum.org/DTD/prov.dtd\">";

// The two entries are kept apart from the rest of the store so that a test can alter, double or
// drop one of them. The datatype and translation attributes are the metadata that must survive.
const char kInternet[] = R"(<characteristic type="Internet">
      <parm name="UserName" value="alice"/>
      <parm name="Enabled" value="1" datatype="integer"/>
    </characteristic>)";
const char kWork[] = R"(<characteristic type="Work">
      <parm name="UserName" value="bob" translation="none"/>
    </characteristic>)";

// Builds the seed and the expected result alike, so the two differ only in the entries passed in.
// An empty string drops an entry and leaves only blank text, which CanonicalForm ignores.
std::string Seeded(const std::string& internet, const std::string& work) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") + kDocumentType + R"(
<!-- seeded by hand -->
<wap-provisioningdoc version="1.1">
  <characteristic type="CM_GPRSEntries">
    <!-- the operator's entries -->
    <?operator-tool revision="7"?>
    )" + internet +
           "\n    " + work + R"(
  </characteristic>
  <characteristic type="Registry">
    <characteristic type="HKLM\Comm\Ppp">
      <parm name="Names" value="one&#xF000;two&#xF000;" datatype="multiplestring"/>
    </characteristic>
  </characteristic>
</wap-provisioningdoc>
)";
}

// Changes the first match only. If the text is not found, the test is marked as failed and the
// input comes back unchanged, so a mistyped pattern cannot pass unnoticed.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Exclusive canonical XML with comments, blank text dropped: equal for
// documents of the same meaning whatever their layout.
std::string CanonicalForm(const std::string& xml) {
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR |
                                      XML_PARSE_NOWARNING);
    if (!doc) {
        ADD_FAILURE() << "not well-formed: " << xml;
        return std::string();
    }
    xmlChar* text = nullptr;
    // The argument 1 keeps comments in the output, so a lost comment shows up as a difference. A
    // negative size means failure; it is reported only after the text and the document have been
    // freed.
    const int size = xmlC14NDocDumpMemory(doc, nullptr, XML_C14N_EXCLUSIVE_1_0, nullptr, 1, &text);
    std::string canonical = size >= 0 ? std::string(reinterpret_cast<char*>(text), size) : "";
    xmlFree(text);
    xmlFreeDoc(doc);
    EXPECT_GE(size, 0);
    return canonical;
}

class LosslessStoreTest : public ToolTest {
protected:
    std::string Store() const { return ReadStore(Path("store.xml")).bytes; }

    // The store after the change means exactly what expected means, and
    // still has its document type line and multi-string references.
    void ExpectStore(const std::string& expected) const {
        const std::string now = Store();
        EXPECT_EQ(CanonicalForm(now), CanonicalForm(expected)) << now;
        EXPECT_NE(now.find(kDocumentType), std::string::npos) << now;
        // Canonical XML writes the character itself in place of its reference, so both spellings
        // compare equal there. Only a search of the raw bytes shows that the references were kept.
        EXPECT_NE(now.find("one&#xF000;two&#xF000;"), std::string::npos) << now;
    }
};

TEST_F(LosslessStoreTest, AChangeThroughTheLibraryKeepsEverythingElse) {
    SeedStore(Seeded(kInternet, kWork));
    ASSERT_EQ(devplatform::UseFileStore(Path("store.xml")), S_OK);
    {
        // The block ends the query's life before the store is examined.
        CMQuery gprs(W(u"CM_GPRSEntries"));
        std::list<const WCHAR*> args;
        args.push_back(W(u"Internet"));
        gprs.UpdateParamValue(
            W(u"/wap-provisioningdoc/characteristic/characteristic[@type=\"%s\"]"), args,
            W(u"UserName"), W(u"carol"));
        ASSERT_EQ(gprs.SendConfigDocument(), S_OK) << devplatform::LastCfgError();
    }
    // The submission may alter this one value; the registry multi-string, the comments and the
    // instruction must come back as seeded.
    ExpectStore(Seeded(Replaced(kInternet, "alice", "carol"), kWork));
}

TEST_F(LosslessStoreTest, SetCloneAndDeleteThroughTheToolKeepEverythingElse) {
    // The pattern includes the quotes and so matches only the type attribute. The expected copy is
    // therefore Work with a new name and the same translation attribute.
    const std::string clone = Replaced(kWork, "\"Work\"", "\"Work 2\"");
    // Each expected store is written out in full. The clone stands directly after its source,
    // because canonical XML keeps the order of elements.
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"set", "gprs", "Internet", "UserName", "carol"},
         Seeded(Replaced(kInternet, "alice", "carol"), kWork)},
        {{"set", "gprs", "Internet", "Enabled", "0"},
         Seeded(Replaced(kInternet, "value=\"1\"", "value=\"0\""), kWork)},
        // The copy carries the source's metadata.
        {{"clone", "gprs", "Work", "Work 2"}, Seeded(kInternet, std::string(kWork) + clone)},
        {{"delete", "gprs", "Work"}, Seeded(kInternet, "")},
    };
    for (const auto& c : cases) {
        // The modulo keeps the index in range: set gives its fourth word, such as UserName, clone
        // gives Work 2, and delete, with three words, wraps to index 0 and repeats its own name.
        SCOPED_TRACE(c.args[0] + " " + c.args[3 % c.args.size()]);
        SeedStore(Seeded(kInternet, kWork));
        // The file is named explicitly, so the command changes the same store that ExpectStore
        // reads.
        std::vector<std::string> args = {"--store", Path("store.xml")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome got = RunInProcess(args);
        ASSERT_EQ(got.status, 0) << got.err;
        ExpectStore(c.expected);
    }
}

} // namespace
