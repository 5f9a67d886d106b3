// What the configuration-manager emulator does with the tree behind the
// DOM: read it through NodeOf and link answers it built in with
// PlaceInPlaceOf.
#include "dom_fixture.h"

#include "internal/dom_internal.h"

#include <devplatform/xml_holders.h>

#include <cstring>
#include <initializer_list>
#include <utility>

using namespace domtest;
using devplatform::dom::AppendNewAttribute;
using devplatform::dom::NodeOf;
using devplatform::dom::PlaceInPlaceOf;

namespace {

class DomInternalTest : public DomTest {
protected:
    void SetUp() override {
        // The base has to run first: it creates doc_, which Load fills.
        DomTest::SetUp();
        Load(kProvisioning);
    }
};

// A COM object foreign to the DOM that refuses every interface. It lives on the stack, so the
// counts are constants and Release never deletes.
struct NotADomObject : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

using devplatform::XmlPtr;

// The options given replace the default. With XML_PARSE_NODICT names are allocated one by one;
// passing 0 lets them live in the parser's dictionary, which makes a tree that MoveInPlaceOf must
// refuse. Text that does not parse gives a null document.
XmlPtr<xmlDoc> Parse(const char* text, int options = XML_PARSE_NODICT) {
    return XmlPtr<xmlDoc>(xmlReadMemory(text, static_cast<int>(std::strlen(text)), nullptr, nullptr,
                                        XML_PARSE_NONET | options));
}

TEST_F(DomInternalTest, NodeOfGivesTheTreeBehindEachObject) {
    xmlNodePtr doc = NodeOf(doc_.get());
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(XML_DOCUMENT_NODE, doc->type);
    ComPtr<IXMLDOMNode> parm = Select(u"//parm");
    ComPtr<IXMLDOMNode> attr = Select(u"//parm/@name");
    xmlNodePtr node = NodeOf(parm.get());
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("parm", reinterpret_cast<const char*>(node->name));
    // libxml2 lets a document be handled as a node because both structures begin with the same
    // fields, so the cast gives back the xmlDoc that every node points to.
    EXPECT_EQ(reinterpret_cast<xmlDocPtr>(doc), node->doc);
    xmlNodePtr attrNode = NodeOf(attr.get());
    ASSERT_NE(nullptr, attrNode);
    EXPECT_EQ(XML_ATTRIBUTE_NODE, attrNode->type);
    // Both queries return the first match, so the attribute must hang on the very element selected
    // before it.
    EXPECT_EQ(node, attrNode->parent);
    NotADomObject stranger;
    EXPECT_EQ(nullptr, NodeOf(&stranger));
    EXPECT_EQ(nullptr, NodeOf(nullptr));
}

// A parentless element of doc, with its attributes.
xmlNodePtr Built(xmlDocPtr doc, const char* name,
                 std::initializer_list<std::pair<const char*, const char*>> attributes = {}) {
    xmlNodePtr node = devplatform::dom::NewElement(doc, reinterpret_cast<const xmlChar*>(name));
    for (const auto& attribute : attributes)
        AppendNewAttribute(node, reinterpret_cast<const xmlChar*>(attribute.first),
                           attribute.second);
    return node;
}

xmlDocPtr DocOf(IUnknown* document) {
    return reinterpret_cast<xmlDocPtr>(NodeOf(document));
}

TEST_F(DomInternalTest, PlaceInPlaceOfLinksTheBuiltTreeAndKeepsOldObjects) {
    ComPtr<IXMLDOMNode> query = Select(u"//characteristic[@type=\"CM_GPRSEntries\"]");
    ComPtr<IXMLDOMNode> inner = Select(u"characteristic/parm/@value", query.get());
    const xmlDocPtr doc = DocOf(doc_.get());
    xmlNodePtr built = Built(doc, "characteristic", {{"type", "CM_ProxyEntries"}});
    xmlAddChild(built, Built(doc, "parm", {{"name", "Port"}, {"value", "80"}}));
    ASSERT_EQ(S_OK, PlaceInPlaceOf(doc_.get(), NodeOf(query.get()), built));
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"><parm name=\"Port\" "
              u"value=\"80\"/></characteristic></wap-provisioningdoc>",
              XmlOf(doc_.get()));
    // The old subtree lives on, detached, for the objects in it.
    ComPtr<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, query->get_parentNode(none.out()));
    EXPECT_EQ(u"Internet", ValueOf(inner.get()));
    ComPtr<IXMLDOMNode> port = Select(u"//parm/@value");
    EXPECT_EQ(u"80", ValueOf(port.get()));
    // Any node object of the document names it.
    ComPtr<IXMLDOMNode> proxy = Select(u"//characteristic");
    EXPECT_EQ(S_OK, PlaceInPlaceOf(port.get(), NodeOf(proxy.get()),
                                   Built(doc, "characteristic", {{"type", "Again"}})));
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"Again\"/></wap-provisioningdoc>",
              XmlOf(doc_.get()));
}

TEST_F(DomInternalTest, ReplacedNodeKeepsTheNamespacesItUsed) {
    Load(u"<r xmlns:p=\"urn:p\"><p:x/></r>");
    ComPtr<IXMLDOMNode> old = Select(u"/r/*");
    ASSERT_EQ(S_OK,
              PlaceInPlaceOf(doc_.get(), NodeOf(old.get()), Built(DocOf(doc_.get()), "answer")));
    Load(u"<other/>");
    EXPECT_EQ(u"<p:x xmlns:p=\"urn:p\"/>", XmlOf(old.get()));
}

TEST_F(DomInternalTest, PlaceInPlaceOfRefusals) {
    XmlPtr<xmlDoc> other = Parse("<other><x/></other>");
    xmlNodePtr otherRoot = xmlDocGetRootElement(other.get());
    ComPtr<IXMLDOMNode> attr = Select(u"//parm/@name");
    ComPtr<IXMLDOMNode> wrapped = NewElement(u"wrapped");
    Load(u"<!--c--><r/>");
    const xmlDocPtr doc = DocOf(doc_.get());
    ComPtr<IXMLDOMNode> comment = Select(u"/comment()");
    ComPtr<IXMLDOMNode> r = Select(u"/r");
    XmlPtr<xmlNode> built(Built(doc, "built"));
    XmlPtr<xmlNode> holder(Built(doc, "holder"));
    xmlNodePtr held = Built(doc, "held");
    xmlAddChild(holder.get(), held);
    XmlPtr<xmlNode> builtAttribute(reinterpret_cast<xmlNodePtr>(
        xmlNewDocProp(doc, reinterpret_cast<const xmlChar*>("a"), nullptr)));
    NotADomObject stranger;
    struct Case {
        const char* what;
        IUnknown* owner;
        xmlNodePtr old;
        xmlNodePtr built;
        HRESULT hr;
    } cases[] = {
        {"not a DOM object", &stranger, NodeOf(r.get()), built.get(), E_INVALIDARG},
        {"no old node", doc_.get(), nullptr, built.get(), E_INVALIDARG},
        {"no built tree", doc_.get(), NodeOf(r.get()), nullptr, E_INVALIDARG},
        {"old node of another document", doc_.get(), otherRoot->children, built.get(),
         E_INVALIDARG},
        {"old node without parent", doc_.get(), NodeOf(wrapped.get()), built.get(), E_INVALIDARG},
        {"old attribute", doc_.get(), NodeOf(attr.get()), built.get(), E_INVALIDARG},
        {"second document element", doc_.get(), NodeOf(comment.get()), built.get(),
         XMLDOM_E_HIERARCHY},
        {"built tree of another document", doc_.get(), NodeOf(r.get()), otherRoot, E_INVALIDARG},
        {"built tree with a parent", doc_.get(), NodeOf(r.get()), NodeOf(comment.get()),
         E_INVALIDARG},
        {"built attribute", doc_.get(), NodeOf(r.get()), builtAttribute.get(), E_INVALIDARG},
        {"built tree with an object", doc_.get(), NodeOf(r.get()), NodeOf(wrapped.get()),
         E_INVALIDARG},
        {"built tree holding the old node", doc_.get(), held, holder.get(), E_INVALIDARG},
    };
    const std::u16string before = XmlOf(doc_.get());
    for (const Case& c : cases) {
        const xmlNodePtr builtParent = c.built ? c.built->parent : nullptr;
        EXPECT_EQ(c.hr, PlaceInPlaceOf(c.owner, c.old, c.built)) << c.what;
        EXPECT_EQ(before, XmlOf(doc_.get())) << c.what;
        if (c.built) {
            EXPECT_EQ(builtParent, c.built->parent) << c.what;
        }
    }
    EXPECT_EQ(holder.get(), held->parent);
}

} // namespace
