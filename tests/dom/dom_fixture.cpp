#include "dom_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace domtest {

const char16_t kProvisioning[] =
    u"<wap-provisioningdoc>"
    u"<characteristic type=\"CM_GPRSEntries\">"
    u"<characteristic type=\"Internet\">"
    u"<parm name=\"ConnectsTo\" value=\"Internet\"/>"
    u"<parm name=\"UserName\" value=\"guest\"/>"
    u"</characteristic>"
    u"<characteristic type=\"WAP\"><parm name=\"UserName\" value=\"wap\"/></characteristic>"
    u"</characteristic>"
    u"</wap-provisioningdoc>";

std::u16string Text(BSTR text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text), SysStringLen(text));
}

// Passing the length makes the allocation copy all units, where a version reading up to a
// terminator would stop at an embedded zero.
ExactBstr::ExactBstr(const std::u16string& text)
    : b_(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                           static_cast<UINT>(text.size()))) {}

ExactBstr::~ExactBstr() {
    SysFreeString(b_);
}

ComPtr<IXMLDOMElement> AsElement(IUnknown* node) {
    ComPtr<IXMLDOMElement> element;
    // EXPECT is used here because googletest's ASSERT macros return without a value and so do not
    // compile in a function that returns one.
    EXPECT_EQ(S_OK,
              node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out())));
    return element;
}

std::u16string XmlOf(IXMLDOMNode* node) {
    Bstr xml;
    EXPECT_EQ(S_OK, node->get_xml(xml.out()));
    return Text(xml.get());
}

std::u16string NameOf(IXMLDOMNode* node) {
    Bstr name;
    EXPECT_EQ(S_OK, node->get_nodeName(name.out()));
    return Text(name.get());
}

DOMNodeType TypeOf(IXMLDOMNode* node) {
    // The invalid start value keeps a call that wrote nothing from passing for a real type.
    DOMNodeType type = NODE_INVALID;
    EXPECT_EQ(S_OK, node->get_nodeType(&type));
    return type;
}

std::u16string ValueOf(IXMLDOMNode* node) {
    VARIANT value;
    VariantInit(&value);
    HRESULT hr = node->get_nodeValue(&value);
    std::u16string text = value.vt == VT_BSTR ? Text(value.bstrVal) : u"(null)";
    // A string must come with S_OK and a missing value with S_FALSE; any other pairing fails.
    EXPECT_EQ(value.vt == VT_BSTR ? S_OK : S_FALSE, hr);
    // Frees the string, so the text had to be copied out first.
    VariantClear(&value);
    return text;
}

ULONG Refs(IUnknown* object) {
    return devplatform::RefCount(object);
}

VARIANT IntVariant(VARTYPE vt, int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    // The number is stored whatever vt says, which lets tests build mismatched types such as
    // VT_BSTR. Such a VARIANT must not reach VariantClear, which would take the number for a
    // string pointer.
    v.lVal = value;
    return v;
}

void DomTest::SetUp() {
    LeakCheckedTest::SetUp();
    com_ = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ASSERT_EQ(S_OK, com_);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IXMLDOMDocument, reinterpret_cast<void**>(doc_.out())));
}

void DomTest::TearDown() {
    doc_.reset();
    if (SUCCEEDED(com_))
        CoUninitialize();
    LeakCheckedTest::TearDown();
}

ComPtr<IXMLDOMDocument> DomTest::NewDocument() {
    ComPtr<IXMLDOMDocument> doc;
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IXMLDOMDocument, reinterpret_cast<void**>(doc.out())));
    return doc;
}

HRESULT DomTest::LoadInto(IXMLDOMDocument* doc, const std::u16string& xml, VARIANT_BOOL* parsed) {
    ExactBstr text(xml);
    // Starts true, so a false result can only have been written by loadXML. The flag is passed
    // even when the caller wants none, because loadXML refuses a null one.
    VARIANT_BOOL ok = VARIANT_TRUE;
    HRESULT hr = doc->loadXML(text.get(), &ok);
    if (parsed != nullptr)
        *parsed = ok;
    return hr;
}

void DomTest::Load(const std::u16string& xml) {
    VARIANT_BOOL parsed = VARIANT_FALSE;
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_EQ(S_OK, LoadInto(doc_.get(), xml, &parsed));
    ASSERT_EQ(VARIANT_TRUE, parsed);
}

ComPtr<IXMLDOMNode> DomTest::Select(const std::u16string& xpath, IXMLDOMNode* from,
                                    HRESULT expected) {
    ExactBstr query(xpath);
    ComPtr<IXMLDOMNode> node;
    IXMLDOMNode* context = from != nullptr ? from : doc_.get();
    EXPECT_EQ(expected, context->selectSingleNode(query.get(), node.out())) << Narrow(xpath);
    // A node must come back exactly when S_OK is expected.
    EXPECT_EQ(expected == S_OK, node.get() != nullptr) << Narrow(xpath);
    return node;
}

ComPtr<IXMLDOMNode> DomTest::NewElement(const std::u16string& name) {
    ExactBstr text(name);
    ComPtr<IXMLDOMNode> node;
    EXPECT_EQ(S_OK,
              doc_->createNode(IntVariant(VT_UINT, NODE_ELEMENT), text.get(), nullptr, node.out()));
    return node;
}

StderrCapture::StderrCapture() : saved_(dup(2)) {
    char path[] = "/tmp/dom-stderr-XXXXXX";
    file_ = mkstemp(path);
    // The file stays usable through its descriptor and disappears when that is closed, even if the
    // test crashes.
    unlink(path);
    // Text still buffered belongs to the old destination, so it is flushed before the switch; the
    // destructor flushes before switching back for the same reason.
    fflush(stderr);
    dup2(file_, 2);
}

StderrCapture::~StderrCapture() {
    fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(file_);
}

std::string StderrCapture::Take() {
    fflush(stderr);
    std::string text;
    char chunk[256];
    // Reads from the start, so each call returns everything since construction. Reading to the end
    // also puts the offset, which descriptor 2 shares, back where the next write belongs.
    lseek(file_, 0, SEEK_SET);
    ssize_t got;
    while ((got = read(file_, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

} // namespace domtest
