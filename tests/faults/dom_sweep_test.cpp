// Allocation-failure sweeps over the DOM operations the library relies on.
// A failure is E_OUTOFMEMORY and leaves the document as it was.
#include "sweep_harness.h"
#include "support/wide_text.h"

#include <devplatform/com.h>
#include <devplatform/xmldom.h>

namespace faults {
namespace {

using Dom = SweepTest;

const char16_t kDomXml[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
    u"<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"alice\"/>"
    u"<characteristic type=\"DevSpecificCellular\"><parm name=\"APN\" value=\"a.example\"/>"
    u"</characteristic></characteristic></characteristic></wap-provisioningdoc>";

std::string XmlOf(IXMLDOMNode* node) {
    Bstr xml;
    EXPECT_EQ(node->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

HRESULT Load(IXMLDOMDocument* doc, const char16_t* xml) {
    Bstr text(xml);
    VARIANT_BOOL parsed = VARIANT_FALSE;
    return doc->loadXML(text.get(), &parsed);
}

// A loaded document and its "Internet" entry; results of an operation are
// kept here so that the sweep releases them after its checks.
struct DomState {
    DomState() {
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument, reinterpret_cast<void**>(doc.out())),
                  S_OK);
        EXPECT_EQ(Load(doc.get(), kDomXml), S_OK);
        Bstr query(u"//characteristic[@type=\"Internet\"]");
        EXPECT_EQ(doc->selectSingleNode(query.get(), entry.out()), S_OK);
        EXPECT_EQ(
            entry->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element.out())),
            S_OK);
        VariantInit(&value);
        before = XmlOf(doc.get());
    }
    ~DomState() {
        VariantClear(&value);
        result.reset();
        made.reset();
        element.reset();
        entry.reset();
        doc.reset();
        CoUninitialize();
    }
    ComPtr<IXMLDOMDocument> doc;
    ComPtr<IXMLDOMNode> entry;
    ComPtr<IXMLDOMElement> element;
    ComPtr<IXMLDOMNode> made;
    ComPtr<IXMLDOMNode> result;
    Bstr text;
    VARIANT value;
    std::string before;
};

// Texts made outside the fault: a BSTR the operation reads.
struct Texts {
    Bstr replacement{u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"/>"
                     u"</wap-provisioningdoc>"};
    Bstr absolute{u"/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]"};
    Bstr relative{u"./parm[@name=\"UserName\"]/@value"};
    Bstr parm{u"parm"};
    Bstr name{u"name"};
    Bstr valueName{u"value"};
    Bstr typeName{u"type"};
    Bstr newValue{u"new value \u00e9 & <more>"};
};

TEST_F(Dom, EveryOperationFailsCleanly) {
    const Texts t;
    const struct {
        const char* name;
        std::function<HRESULT(DomState&)> op;
    } cases[] = {
        {"IXMLDOMDocument::loadXML",
         [&](DomState& s) {
             VARIANT_BOOL parsed = VARIANT_FALSE;
             return s.doc->loadXML(t.replacement.get(), &parsed);
         }},
        {"IXMLDOMNode::selectSingleNode (absolute)",
         [&](DomState& s) { return s.doc->selectSingleNode(t.absolute.get(), s.result.out()); }},
        {"IXMLDOMNode::selectSingleNode (relative, attribute)",
         [&](DomState& s) { return s.entry->selectSingleNode(t.relative.get(), s.result.out()); }},
        {"IXMLDOMDocument::createNode and appendChild",
         [&](DomState& s) {
             VARIANT type;
             VariantInit(&type);
             type.vt = VT_UINT;
             type.uintVal = NODE_ELEMENT;
             HRESULT hr = s.doc->createNode(type, t.parm.get(), nullptr, s.made.out());
             if (FAILED(hr))
                 return hr;
             return s.entry->appendChild(s.made.get(), s.result.out());
         }},
        {"IXMLDOMElement::setAttribute (new)",
         [&](DomState& s) {
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_BSTR;
             v.bstrVal = t.newValue.get();
             return s.element->setAttribute(t.name.get(), v);
         }},
        {"IXMLDOMElement::setAttribute (number)",
         [&](DomState& s) {
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_I4;
             v.lVal = -42;
             return s.element->setAttribute(t.valueName.get(), v);
         }},
        {"IXMLDOMNode::cloneNode and appendChild",
         [&](DomState& s) {
             HRESULT hr = s.entry->cloneNode(VARIANT_TRUE, s.made.out());
             if (FAILED(hr))
                 return hr;
             ComPtr<IXMLDOMNode> parent;
             hr = s.entry->get_parentNode(parent.out());
             if (FAILED(hr))
                 return hr;
             return parent->appendChild(s.made.get(), s.result.out());
         }},
        {"IXMLDOMElement::getAttribute",
         [&](DomState& s) { return s.element->getAttribute(t.typeName.get(), &s.value); }},
        {"IXMLDOMNode::get_xml", [&](DomState& s) { return s.doc->get_xml(s.text.out()); }},
    };
    for (const auto& c : cases) {
        std::string done;
        {
            DomState clean;
            ASSERT_EQ(c.op(clean), S_OK) << c.name;
            done = XmlOf(clean.doc.get());
        }
        Sweep<DomState> sweep{c.name, kNoTrace, false, c.op, [&](DomState& s, const Outcome& o) {
                                  if (o.failed()) {
                                      EXPECT_EQ(o.hr, E_OUTOFMEMORY) << Describe(o);
                                      EXPECT_EQ(XmlOf(s.doc.get()), s.before);
                                  } else {
                                      EXPECT_EQ(o.hr, S_OK) << Describe(o);
                                      EXPECT_EQ(XmlOf(s.doc.get()), done);
                                  }
                              }};
        SweepFigures figures = Run(sweep);
        EXPECT_EQ(figures.codes, std::set<HRESULT>{E_OUTOFMEMORY}) << c.name;
    }
}

} // namespace
} // namespace faults
