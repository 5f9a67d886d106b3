// What the configuration-manager emulator does with the tree behind the
// DOM: read it through NodeOf and swap nodes with ReplaceNode.
#include "dom_fixture.h"

#include "internal/dom_internal.h"

#include <libxml/parser.h>

#include <cstring>

using namespace domtest;
using devplatform::dom::NodeOf;
using devplatform::dom::ReplaceNode;

namespace {

class DomInternalTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        Load(kProvisioning);
    }
};

struct NotADomObject : IUnknown {
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
};

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
using Parsed = std::unique_ptr<xmlDoc, DocFree>;

Parsed Parse(const char* text) {
    return Parsed(xmlReadMemory(text, static_cast<int>(std::strlen(text)), nullptr, nullptr,
                                XML_PARSE_NONET));
}

TEST_F(DomInternalTest, NodeOfGivesTheTreeBehindEachObject) {
    xmlNodePtr doc = NodeOf(doc_.get());
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(XML_DOCUMENT_NODE, doc->type);
    Ref<IXMLDOMNode> parm = Select(u"//parm");
    Ref<IXMLDOMNode> attr = Select(u"//parm/@name");
    xmlNodePtr node = NodeOf(parm.get());
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("parm", reinterpret_cast<const char*>(node->name));
    EXPECT_EQ(reinterpret_cast<xmlDocPtr>(doc), node->doc);
    xmlNodePtr attrNode = NodeOf(attr.get());
    ASSERT_NE(nullptr, attrNode);
    EXPECT_EQ(XML_ATTRIBUTE_NODE, attrNode->type);
    EXPECT_EQ(node, attrNode->parent);
    NotADomObject stranger;
    EXPECT_EQ(nullptr, NodeOf(&stranger));
    EXPECT_EQ(nullptr, NodeOf(nullptr));
}

TEST_F(DomInternalTest, ReplaceNodePutsACopyInPlaceAndKeepsOldObjects) {
    Ref<IXMLDOMNode> query = Select(u"//characteristic[@type=\"CM_GPRSEntries\"]");
    Ref<IXMLDOMNode> inner = Select(u"characteristic/parm/@value", query.get());
    Parsed answer = Parse("<characteristic type=\"CM_ProxyEntries\"><parm name=\"Port\" "
                          "value=\"80\"/></characteristic>");
    ASSERT_EQ(S_OK,
              ReplaceNode(doc_.get(), NodeOf(query.get()), xmlDocGetRootElement(answer.get())));
    answer.reset();
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"><parm name=\"Port\" "
              u"value=\"80\"/></characteristic></wap-provisioningdoc>",
              XmlOf(doc_.get()));
    // The old subtree lives on, detached, for the objects in it.
    Ref<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, query->get_parentNode(none.out()));
    EXPECT_EQ(u"Internet", ValueOf(inner.get()));
    Ref<IXMLDOMNode> port = Select(u"//parm/@value");
    EXPECT_EQ(u"80", ValueOf(port.get()));
    // Any node object of the document names it.
    Ref<IXMLDOMNode> proxy = Select(u"//characteristic");
    Parsed second = Parse("<characteristic type=\"Again\"/>");
    EXPECT_EQ(S_OK,
              ReplaceNode(port.get(), NodeOf(proxy.get()), xmlDocGetRootElement(second.get())));
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"Again\"/></wap-provisioningdoc>",
              XmlOf(doc_.get()));
}

TEST_F(DomInternalTest, ReplaceNodeRefusals) {
    Parsed other = Parse("<!--c--><other><x/></other>");
    xmlNodePtr otherRoot = xmlDocGetRootElement(other.get());
    Ref<IXMLDOMNode> attr = Select(u"//parm/@name");
    Ref<IXMLDOMNode> detached = NewElement(u"detached");
    Load(u"<!--c--><r/>");
    Ref<IXMLDOMNode> comment = Select(u"/comment()");
    Ref<IXMLDOMNode> r = Select(u"/r");
    NotADomObject stranger;
    struct Case {
        const char* what;
        IUnknown* owner;
        xmlNodePtr old;
        xmlNodePtr replacement;
        HRESULT hr;
    } cases[] = {
        {"not a DOM object", &stranger, NodeOf(r.get()), otherRoot, E_INVALIDARG},
        {"no old node", doc_.get(), nullptr, otherRoot, E_INVALIDARG},
        {"no replacement", doc_.get(), NodeOf(r.get()), nullptr, E_INVALIDARG},
        {"old node of another document", doc_.get(), otherRoot->children, otherRoot, E_INVALIDARG},
        {"old node without parent", doc_.get(), NodeOf(detached.get()), otherRoot, E_INVALIDARG},
        {"attribute", doc_.get(), NodeOf(attr.get()), otherRoot, E_INVALIDARG},
        {"second document element", doc_.get(), NodeOf(comment.get()), otherRoot,
         XMLDOM_E_HIERARCHY},
    };
    const std::u16string before = XmlOf(doc_.get());
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, ReplaceNode(c.owner, c.old, c.replacement)) << c.what;
        EXPECT_EQ(before, XmlOf(doc_.get())) << c.what;
    }
}

} // namespace
