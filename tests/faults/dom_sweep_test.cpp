// Allocation-failure sweeps over the DOM operations the library relies on.
// A failure is E_OUTOFMEMORY and leaves the document as it was.
#include "sweep_harness.h"
#include "support/wide_text.h"

#include <devplatform/com.h>
#include <devplatform/xmldom.h>

namespace faults {
namespace {

using Dom = SweepTest;

// Written without whitespace between the elements. "Internet" holds both a parm and a nested
// group, so cloning it or selecting below it has some depth to work on.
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
    // EXPECT is used throughout because the ASSERT macros return from the function and cannot be
    // used in a constructor. The text in before is taken last, once setup is complete, and is what
    // a failed operation is compared with.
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
        // The pointers are reset by hand because members are destroyed only after this body has
        // run, which would release the interfaces after CoUninitialize.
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

// Checks made while the fault is armed allocate nothing when they hold.
HRESULT SelectNamed(IXMLDOMNode* from, BSTR query, const char16_t* name, DomState& s) {
    HRESULT hr = from->selectSingleNode(query, s.result.out());
    // The node must be set exactly when the call returns S_OK; any other result, including a
    // successful code for no match, has to leave it null.
    EXPECT_EQ(hr == S_OK, s.result.get() != nullptr);
    if (hr != S_OK)
        return hr;
    hr = s.result->get_nodeName(s.text.out());
    if (hr == S_OK) {
        // Compares the characters in place, without building a string. The length plus one takes
        // in the terminator, so a longer name that merely starts with the expected one does not
        // pass.
        EXPECT_EQ(0, std::char_traits<char16_t>::compare(
                         name, reinterpret_cast<const char16_t*>(s.text.get()),
                         std::char_traits<char16_t>::length(name) + 1));
    }
    return hr;
}

// Serves both VT_I4 and VT_INT, since lVal and intVal share the same storage in the VARIANT union.
VARIANT IntValue(VARTYPE vt, int32_t value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.lVal = value;
    return v;
}

// Texts made outside the fault: a BSTR the operation reads.
struct Texts {
    // This object is built once, ahead of the cases, so creating these strings is not among the
    // allocations made by the operations under test.
    Bstr replacement{u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                     u"<parm name=\"Port\" value=\"8080\"/></characteristic>"
                     u"</wap-provisioningdoc>"};
    Bstr absolute{u"/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]"};
    Bstr descendant{
        u"//characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"Internet\"]"};
    Bstr relative{u"./parm[@name=\"UserName\"]/@value"};
    Bstr parm{u"parm"};
    Bstr name{u"name"};
    Bstr valueName{u"value"};
    Bstr typeName{u"type"};
    // Holds a non-ASCII letter and characters that XML has to escape, so writing the attribute
    // back out covers more than plain text.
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
             const HRESULT hr = s.doc->loadXML(t.replacement.get(), &parsed);
             // The output flag must agree with the result: VARIANT_TRUE on S_OK, and VARIANT_FALSE
             // on any other code.
             EXPECT_EQ(hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, parsed);
             return hr;
         }},
        {"IXMLDOMNode::selectSingleNode (absolute)",
         [&](DomState& s) { return s.doc->selectSingleNode(t.absolute.get(), s.result.out()); }},
        {"IXMLDOMNode::selectSingleNode (descendant) and get_nodeName",
         [&](DomState& s) {
             return SelectNamed(s.doc.get(), t.descendant.get(), u"characteristic", s);
         }},
        {"IXMLDOMNode::selectSingleNode (relative, attribute) and get_nodeName",
         [&](DomState& s) { return SelectNamed(s.entry.get(), t.relative.get(), u"value", s); }},
        {"IXMLDOMDocument::createNode and appendChild",
         [&](DomState& s) {
             VARIANT type;
             VariantInit(&type);
             type.vt = VT_UINT;
             // The node type travels in a VARIANT, so the tag VT_UINT and the member uintVal have
             // to be set as a pair.
             type.uintVal = NODE_ELEMENT;
             HRESULT hr = s.doc->createNode(type, t.parm.get(), nullptr, s.made.out());
             EXPECT_EQ(SUCCEEDED(hr), s.made.get() != nullptr);
             if (FAILED(hr))
                 return hr;
             hr = s.entry->appendChild(s.made.get(), s.result.out());
             EXPECT_EQ(s.made.get(), s.result.get());
             return hr;
         }},
        {"IXMLDOMElement::setAttribute (new)",
         [&](DomState& s) {
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_BSTR;
             // The VARIANT only borrows the BSTR, which t still owns; calling VariantClear on it
             // would free the string that later runs use again.
             v.bstrVal = t.newValue.get();
             return s.element->setAttribute(t.name.get(), v);
         }},
        {"IXMLDOMElement::setAttribute (new, number)",
         [&](DomState& s) {
             // "Internet" has no value attribute, so this call adds one, while the next case
             // writes to type, which is already there. Both pass negative numbers, so the sign has
             // to survive the conversion to text.
             return s.element->setAttribute(t.valueName.get(), IntValue(VT_I4, -42));
         }},
        {"IXMLDOMElement::setAttribute (replacing, number)",
         [&](DomState& s) {
             return s.element->setAttribute(t.typeName.get(), IntValue(VT_INT, -1));
         }},
        {"IXMLDOMNode::cloneNode and appendChild",
         [&](DomState& s) {
             // VARIANT_TRUE asks for a deep copy, which takes the UserName parm and the nested
             // group along.
             HRESULT hr = s.entry->cloneNode(VARIANT_TRUE, s.made.out());
             EXPECT_EQ(SUCCEEDED(hr), s.made.get() != nullptr);
             if (FAILED(hr))
                 return hr;
             ComPtr<IXMLDOMNode> parent;
             // The parent is the CM_GPRSEntries collection, so the clone ends up as a sibling of
             // the entry it was made from.
             hr = s.entry->get_parentNode(parent.out());
             if (FAILED(hr))
                 return hr;
             // No appended node asked for.
             return parent->appendChild(s.made.get(), nullptr);
         }},
        {"IXMLDOMElement::getAttribute",
         [&](DomState& s) {
             const HRESULT hr = s.element->getAttribute(t.typeName.get(), &s.value);
             // On failure the VARIANT must come back as VT_NULL rather than keep a half-made
             // string. It lives in the state, whose destructor clears it.
             EXPECT_EQ(hr == S_OK ? VT_BSTR : VT_NULL, s.value.vt);
             return hr;
         }},
        {"IXMLDOMNode::get_xml",
         [&](DomState& s) {
             const HRESULT hr = s.doc->get_xml(s.text.out());
             EXPECT_EQ(hr == S_OK, s.text.get() != nullptr);
             return hr;
         }},
    };
    for (const auto& c : cases) {
        std::string done;
        {
            // A run without a fault supplies the document text that a successful run must
            // reproduce. The inner scope destroys this state before the sweep starts.
            DomState clean;
            ASSERT_EQ(c.op(clean), S_OK) << c.name;
            done = XmlOf(clean.doc.get());
        }
        // Each outcome is held to one of two texts: a failed run to the one from before the
        // operation, a successful run to the one from the clean run. For operations that just
        // read, such as get_xml, the two are the same.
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
        // Comparing with a one-element set rejects an empty set as well as a foreign code, so a
        // case in which no failure was ever recorded does not pass.
        EXPECT_EQ(figures.codes, std::set<HRESULT>{E_OUTOFMEMORY}) << c.name;
    }
}

} // namespace
} // namespace faults
