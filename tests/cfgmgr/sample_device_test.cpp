// The sample device answers every collection as its file holds it, secrets
// masked.
#include "cfgmgr_fixture.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <libxml/xpath.h>

namespace {

using cfgtest::DumpRoot;
using cfgtest::ParseXml;
using cfgtest::Submit;

// Loads the sample device's text into a memory store and checks what queries give back. The
// expected answers are built straight from the same text with libxml2, apart from the exchange, so
// the two can disagree. Further tests look for passwords in the answers and compare the sample
// with its canonical layout.
class SampleDeviceTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        // The base class is set up first; a failed assertion below then keeps the test body from
        // running on a store that was not loaded.
        LeakCheckedTest::SetUp();
        sample_ = cfgtest::SampleDeviceText();
        ASSERT_EQ(devplatform::UseMemoryStore(sample_), S_OK);
    }
    std::string sample_;
};

// The collection as the sample file holds it, passwords replaced by the mask.
std::string ExpectedAnswer(const std::string& sample, const std::string& type) {
    cfgtest::XmlPtr<xmlDoc> doc = ParseXml(sample);
    cfgtest::XmlPtr<xmlXPathContext> ctx(xmlXPathNewContext(doc.get()));
    // The type is pasted between single quotes, so it must not hold an apostrophe.
    std::string path = "/wap-provisioningdoc/characteristic[@type='" + type + "']";
    cfgtest::XmlPtr<xmlXPathObject> found(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(path.c_str()), ctx.get()));
    // A check that does not return, since fatal assertions need a void function.
    EXPECT_EQ(xmlXPathNodeSetGetLength(found->nodesetval), 1) << type;
    xmlNodePtr collection = xmlXPathNodeSetItem(found->nodesetval, 0);
    // The leading dot keeps the search below this collection; without it the whole document would
    // be searched.
    cfgtest::XmlPtr<xmlXPathObject> secrets(xmlXPathNodeEval(
        collection, reinterpret_cast<const xmlChar*>(".//parm[@name='Password']"), ctx.get()));
    // The masks are set in the parsed sample before the copy is made, so the copy carries them.
    for (int i = 0; i < xmlXPathNodeSetGetLength(secrets->nodesetval); ++i)
        xmlSetProp(xmlXPathNodeSetItem(secrets->nodesetval, i),
                   reinterpret_cast<const xmlChar*>("value"),
                   reinterpret_cast<const xmlChar*>("********"));
    cfgtest::XmlPtr<xmlDoc> answer(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNodePtr root = xmlNewDocNode(
        answer.get(), nullptr, reinterpret_cast<const xmlChar*>("wap-provisioningdoc"), nullptr);
    xmlDocSetRootElement(answer.get(), root);
    // A deep copy, because the collection still belongs to the sample's document and would
    // otherwise be freed with both.
    xmlAddChild(root, xmlDocCopyNode(collection, answer.get(), 1));
    // Blank text of the file's layout is not part of the answer.
    std::string text = DumpRoot(answer.get());
    // Blank nodes are dropped only while parsing, hence the trip through text.
    cfgtest::XmlPtr<xmlDoc> compact(xmlReadMemory(text.data(), static_cast<int>(text.size()),
                                                  nullptr, nullptr,
                                                  XML_PARSE_NOBLANKS | XML_PARSE_NONET));
    return DumpRoot(compact.get());
}

TEST_F(SampleDeviceTest, RecursiveQueryOfEachCollectionAnswersItsFileContent) {
    // The counts are written out by hand, so an answer and an expectation that are both empty
    // cannot pass as equal.
    const struct {
        const char* type;
        size_t entries;
    } collections[] = {{"CM_PPPEntries", 1},
                       {"CM_GPRSEntries", 3},
                       {"CM_ProxyEntries", 1},
                       {"CM_Mappings", 3},
                       {"CM_Networks", 4}};
    for (const auto& c : collections) {
        SCOPED_TRACE(c.type);
        cfgtest::Outcome outcome =
            Submit(std::string("<wap-provisioningdoc><characteristic-query type=\"") + c.type +
                   "\" recursive=\"true\"/></wap-provisioningdoc>");
        ASSERT_EQ(outcome.hr, S_OK) << devplatform::LastCfgError();
        EXPECT_EQ(outcome.document, ExpectedAnswer(sample_, c.type));
        cfgtest::XmlPtr<xmlDoc> doc = ParseXml(outcome.document);
        EXPECT_EQ(xmlChildElementCount(xmlDocGetRootElement(doc.get())->children), c.entries);
    }
}

TEST_F(SampleDeviceTest, NoPasswordLeavesTheDevice) {
    const char* const passwords[] = {"web-4821", "mms-7730", "Corp!2024-x9", "dial-5509"};
    std::string answers;
    for (const char* type : {"CM_PPPEntries", "CM_GPRSEntries"}) {
        cfgtest::Outcome outcome =
            Submit(std::string("<wap-provisioningdoc><characteristic-query type=\"") + type +
                   "\"/></wap-provisioningdoc>");
        ASSERT_EQ(outcome.hr, S_OK);
        answers += outcome.document;
    }
    for (const char* password : passwords) {
        // Each password must be in the sample first, or its absence from the answers would prove
        // nothing.
        EXPECT_NE(sample_.find(password), std::string::npos) << password;
        EXPECT_EQ(answers.find(password), std::string::npos) << password;
    }
    // Shows that the password settings were answered with the mask and not simply left out.
    EXPECT_NE(answers.find("value=\"********\""), std::string::npos);
}

TEST_F(SampleDeviceTest, SampleIsInTheStoreLayout) {
    // A store made from it starts byte-identical to it.
    EXPECT_EQ(cfgtest::Canonical(sample_), sample_);
}

} // namespace
