/*
 * Builds expected provisioning XML as strings, reads and replaces a query object's working
 * document, and evaluates XPath over stored XML. The builders nest, and their results are compared
 * literally with what the DOM writes, so quoting, attribute order and the self-closing form all
 * matter. XmlReader parses its text into a separate document, which makes it a snapshot: later
 * changes to the store do not reach it.
 */
#include "entries_fixture.h"

#include <devplatform/com.h>

std::string Root(const std::string& body) {
    return body.empty() ? "<wap-provisioningdoc/>"
                        : "<wap-provisioningdoc>" + body + "</wap-provisioningdoc>";
}

// An empty body gives the self-closing form: Char("A") is <characteristic type="A"/>, and
// Char("A", Mark("B")) wraps the mark in an open and a close tag.
std::string Char(const std::string& type, const std::string& body) {
    std::string open = "<characteristic type=\"" + type + "\"";
    return body.empty() ? open + "/>" : open + ">" + body + "</characteristic>";
}

std::string Parm(const std::string& name, const std::string& value) {
    return "<parm name=\"" + name + "\" value=\"" + value + "\"/>";
}

std::string Mark(const std::string& type) {
    return "<nocharacteristic type=\"" + type + "\"/>";
}

std::u16string Wide(const std::string& text) {
    // Widens byte by byte without decoding, so a multi-byte UTF-8 character would come out as
    // several wrong units.
    return std::u16string(text.begin(), text.end());
}

std::string DocumentXml(const CMQuery& q) {
    Bstr xml;
    EXPECT_EQ(q.m_pUtil->m_pDoc->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

void LoadDocument(const CMQuery& q, const std::string& xml) {
    Bstr text(Wide(xml).c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A failed ASSERT returns from this helper alone; the calling test carries on unless it checks
    // for the failure itself.
    ASSERT_EQ(q.m_pUtil->m_pDoc->loadXML(text.get(), &loaded), S_OK);
    ASSERT_EQ(loaded, VARIANT_TRUE);
    ASSERT_EQ(DocumentXml(q), xml);
}

bool IsDebugCheck(const std::u16string& line) {
    // The size test comes before the subtraction in the last comparison, which would wrap around
    // on a line shorter than three units.
    return line.rfind(u"Unknown: DEBUGCHK failed in file ", 0) == 0 &&
           line.find(u"simcfgutil.cpp at line ") != std::u16string::npos && line.size() > 4 &&
           line.compare(line.size() - 3, 3, u" \r\n") == 0;
}

size_t DebugChecks(const Lines& lines) {
    size_t count = 0;
    for (const std::u16string& line : lines)
        count += IsDebugCheck(line) ? 1 : 0;
    return count;
}

XmlReader::XmlReader(const std::string& xml) : doc_(nullptr) {
    EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                               IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc_)),
              S_OK);
    if (doc_ == nullptr)
        return;
    Bstr text(Wide(xml).c_str());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    EXPECT_EQ(doc_->loadXML(text.get(), &loaded), S_OK) << xml;
}

XmlReader::~XmlReader() {
    // The document has to be released before CoUninitialize ends this object's use of COM.
    if (doc_ != nullptr)
        doc_->Release();
    CoUninitialize();
}

bool XmlReader::Has(const std::u16string& xpath) const {
    ComPtr<IXMLDOMNode> node;
    Bstr query(xpath.c_str());
    return doc_ != nullptr && doc_->selectSingleNode(query.get(), node.out()) == S_OK;
}

std::string XmlReader::Value(const std::u16string& xpath) const {
    ComPtr<IXMLDOMNode> node;
    Bstr query(xpath.c_str());
    if (doc_ == nullptr || doc_->selectSingleNode(query.get(), node.out()) != S_OK)
        return "(none)";
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(node->get_nodeValue(&value), S_OK);
    // The text is copied out here because VariantClear frees the BSTR it came from.
    std::string text = value.vt == VT_BSTR ? Narrow(U(value.bstrVal)) : "(not text)";
    VariantClear(&value);
    return text;
}
