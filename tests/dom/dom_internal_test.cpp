// What the configuration-manager emulator does with the tree behind the
// DOM: read it through NodeOf and move answers in with MoveInPlaceOf.
#include "dom_fixture.h"

#include "internal/dom_internal.h"

#include <devplatform/xml_holders.h>

#include <cstring>

using namespace domtest;
using devplatform::dom::MoveInPlaceOf;
using devplatform::dom::NodeOf;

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

TEST_F(DomInternalTest, MoveInPlaceOfMovesTheTreeAndKeepsOldObjects) {
    ComPtr<IXMLDOMNode> query = Select(u"//characteristic[@type=\"CM_GPRSEntries\"]");
    // Relative to query, this is the value of the first parm in the "Internet" entry, a node deep
    // inside the subtree about to be replaced.
    ComPtr<IXMLDOMNode> inner = Select(u"characteristic/parm/@value", query.get());
    XmlPtr<xmlDoc> answer =
        Parse("<answers><characteristic type=\"CM_ProxyEntries\"><parm name=\"Port\" "
              "value=\"80\"/></characteristic></answers>");
    xmlNodePtr answers = xmlDocGetRootElement(answer.get());
    // The answer has no white space between tags, so the first child is the element and not a text
    // node.
    xmlNodePtr moved = answers->children;
    ASSERT_EQ(S_OK, MoveInPlaceOf(doc_.get(), NodeOf(query.get()), moved));
    // The node is moved and not copied: its old parent no longer has it.
    EXPECT_EQ(nullptr, answers->children);
    const xmlDocPtr doc = reinterpret_cast<xmlDocPtr>(NodeOf(doc_.get()));
    // The document pointer has to change throughout the moved tree, not just at its top.
    EXPECT_EQ(doc, moved->doc);
    EXPECT_EQ(doc, moved->properties->doc);
    EXPECT_EQ(doc, moved->children->doc);
    // The deepest node of the answer: parm, its second attribute, and the text node "80" inside
    // that.
    EXPECT_EQ(doc, moved->children->properties->next->children->doc);
    // The source document is freed before the result is read, so anything in the moved tree that
    // still depended on it would show up below.
    answer.reset();
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\"><parm name=\"Port\" "
              u"value=\"80\"/></characteristic></wap-provisioningdoc>",
              XmlOf(doc_.get()));
    // The old subtree lives on, detached, for the objects in it.
    ComPtr<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, query->get_parentNode(none.out()));
    // query and inner are all that keeps the replaced subtree in use, and its values must still be
    // readable.
    EXPECT_EQ(u"Internet", ValueOf(inner.get()));
    ComPtr<IXMLDOMNode> port = Select(u"//parm/@value");
    EXPECT_EQ(u"80", ValueOf(port.get()));
    // Any node object of the document names it.
    ComPtr<IXMLDOMNode> proxy = Select(u"//characteristic");
    XmlPtr<xmlDoc> second = Parse("<characteristic type=\"Again\"/>");
    // The owner only serves to find the document, so an attribute object inside the subtree being
    // replaced will do.
    EXPECT_EQ(S_OK,
              MoveInPlaceOf(port.get(), NodeOf(proxy.get()), xmlDocGetRootElement(second.get())));
    // Taking the root element leaves the source document without one.
    EXPECT_EQ(nullptr, xmlDocGetRootElement(second.get()));
    EXPECT_EQ(u"<wap-provisioningdoc><characteristic type=\"Again\"/></wap-provisioningdoc>",
              XmlOf(doc_.get()));
}

TEST_F(DomInternalTest, ReplacedNodeKeepsTheNamespacesItUsed) {
    Load(u"<r xmlns:p=\"urn:p\"><p:x/></r>");
    // The prefix is declared on r and not on the element itself, so the element loses the
    // declaration once it is replaced unless it gets its own.
    ComPtr<IXMLDOMNode> old = Select(u"/r/*");
    XmlPtr<xmlDoc> answer = Parse("<answer/>");
    ASSERT_EQ(S_OK,
              MoveInPlaceOf(doc_.get(), NodeOf(old.get()), xmlDocGetRootElement(answer.get())));
    // Drops the tree that held r, so the declaration in the XML below has to sit on the old node.
    Load(u"<other/>");
    EXPECT_EQ(u"<p:x xmlns:p=\"urn:p\"/>", XmlOf(old.get()));
}

TEST_F(DomInternalTest, MoveInPlaceOfRefusals) {
    XmlPtr<xmlDoc> other = Parse("<!--c--><other><x/></other>");
    xmlNodePtr otherRoot = xmlDocGetRootElement(other.get());
    // Options of 0 leave the names in this document's dictionary.
    XmlPtr<xmlDoc> withDictionary = Parse("<other/>", 0);
    XmlPtr<xmlDoc> unmovable =
        Parse("<!DOCTYPE u [<!ENTITY e \"t\"><!ATTLIST c id ID #IMPLIED>]><u>"
              "<a xmlns=\"urn:x\"/><b>&e;</b><c id=\"i\"/><d xmlns:p=\"urn:p\" p:q=\"1\"/></u>");
    // The children of u follow each other without white space, so each step to next reaches the
    // following element: a, b, c, then d. The reference in b stays a node of its own because Parse
    // does not ask for entities to be substituted.
    xmlNodePtr inNamespace = xmlDocGetRootElement(unmovable.get())->children;
    xmlNodePtr holdingReference = inNamespace->next;
    xmlNodePtr withId = holdingReference->next;
    xmlNodePtr withNamespacedAttribute = withId->next;
    ComPtr<IXMLDOMDocument> source = NewDocument();
    ASSERT_EQ(S_OK, LoadInto(source.get(), u"<wrapped><w/></wrapped>"));
    ComPtr<IXMLDOMNode> wrapped = Select(u"//w", source.get());
    // Selecting w created an object for it, so the tree under its parent is one that an object
    // still points into. The parent is reached by raw pointer.
    xmlNodePtr wrappedRoot = NodeOf(wrapped.get())->parent;
    // This attribute and the element below are taken before the next Load; their holders keep them
    // valid when the content changes.
    ComPtr<IXMLDOMNode> attr = Select(u"//parm/@name");
    ComPtr<IXMLDOMNode> detached = NewElement(u"detached");
    Load(u"<!--c--><r/>");
    // A comment beside the root. Putting an element in its place would give the document two
    // elements, which is the one row with XMLDOM_E_HIERARCHY.
    ComPtr<IXMLDOMNode> comment = Select(u"/comment()");
    ComPtr<IXMLDOMNode> r = Select(u"/r");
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
        {"replacement with names of another dictionary", doc_.get(), NodeOf(r.get()),
         xmlDocGetRootElement(withDictionary.get()), E_INVALIDARG},
        {"replacement of the same document", doc_.get(), NodeOf(r.get()), NodeOf(comment.get()),
         E_INVALIDARG},
        {"replacement in a namespace", doc_.get(), NodeOf(r.get()), inNamespace, E_INVALIDARG},
        {"replacement holding an entity reference", doc_.get(), NodeOf(r.get()), holdingReference,
         E_INVALIDARG},
        {"replacement with an ID", doc_.get(), NodeOf(r.get()), withId, E_INVALIDARG},
        {"replacement with a namespaced attribute", doc_.get(), NodeOf(r.get()),
         withNamespacedAttribute, E_INVALIDARG},
        {"replacement holding an object", doc_.get(), NodeOf(r.get()), wrappedRoot, E_INVALIDARG},
    };
    // A refusal must leave the document as it was, which also lets all rows share one document in
    // any order.
    const std::u16string before = XmlOf(doc_.get());
    for (const Case& c : cases) {
        const xmlNodePtr replacementParent = c.replacement ? c.replacement->parent : nullptr;
        EXPECT_EQ(c.hr, MoveInPlaceOf(c.owner, c.old, c.replacement)) << c.what;
        EXPECT_EQ(before, XmlOf(doc_.get())) << c.what;
        if (c.replacement) {
            // The replacement must stay linked where it was, since its own document is still the
            // one to free it.
            EXPECT_EQ(replacementParent, c.replacement->parent) << c.what;
        }
    }
}

} // namespace
