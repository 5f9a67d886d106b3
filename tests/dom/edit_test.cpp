// createNode, appendChild, removeChild and cloneNode: new, moved, removed and
// copied nodes.
#include "dom_fixture.h"

using namespace domtest;

namespace {

class EditTest : public DomTest {
protected:
    HRESULT Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
        ComPtr<IXMLDOMNode> appended;
        HRESULT hr = parent->appendChild(child, appended.out());
        EXPECT_EQ(SUCCEEDED(hr) ? child : nullptr, appended.get());
        return hr;
    }
    ComPtr<IXMLDOMNode> Clone(IXMLDOMNode* node, VARIANT_BOOL deep = VARIANT_TRUE) {
        ComPtr<IXMLDOMNode> copy;
        EXPECT_EQ(S_OK, node->cloneNode(deep, copy.out()));
        return copy;
    }
    static void ExpectNoParent(IXMLDOMNode* node) {
        ComPtr<IXMLDOMNode> parent;
        EXPECT_EQ(S_FALSE, node->get_parentNode(parent.out()));
        EXPECT_EQ(nullptr, parent.get());
    }
};

TEST_F(EditTest, CreateNodeByTypeNameAndNamespace) {
    Bstr urn(u"urn:x");
    Bstr empty(u"");
    struct Case {
        VARIANT type;
        const char16_t* name;
        BSTR ns;
        HRESULT hr;
    } cases[] = {
        {IntVariant(VT_UINT, NODE_ELEMENT), u"parm", nullptr, S_OK},
        {IntVariant(VT_I4, NODE_ELEMENT), u"characteristic", nullptr, S_OK},
        {IntVariant(VT_INT, NODE_ELEMENT), u"x", empty.get(), S_OK},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"p:q", nullptr, S_OK},
        {IntVariant(VT_BSTR, NODE_ELEMENT), u"parm", nullptr, E_INVALIDARG},
        {IntVariant(VT_BOOL, NODE_ELEMENT), u"parm", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, NODE_INVALID), u"parm", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, 13), u"parm", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, NODE_TEXT), u"parm", nullptr, E_NOTIMPL},
        {IntVariant(VT_UINT, NODE_COMMENT), u"parm", nullptr, E_NOTIMPL},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"parm", urn.get(), E_NOTIMPL},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"two words", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"<x>", nullptr, E_INVALIDARG},
        {IntVariant(VT_UINT, NODE_ELEMENT), u"a\xD800", nullptr, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        Bstr name(c.name);
        ComPtr<IXMLDOMNode> node;
        EXPECT_EQ(c.hr, doc_->createNode(c.type, name.get(), c.ns, node.out()));
        if (FAILED(c.hr)) {
            EXPECT_EQ(nullptr, node.get());
            continue;
        }
        ASSERT_NE(nullptr, node.get());
        EXPECT_EQ(NODE_ELEMENT, TypeOf(node.get()));
        EXPECT_EQ(c.name, NameOf(node.get()));
        ExpectNoParent(node.get());
        ComPtr<IXMLDOMDocument> owner;
        EXPECT_EQ(S_OK, node->get_ownerDocument(owner.out()));
        EXPECT_EQ(doc_.get(), owner.get());
        AsElement(node.get());
    }
    EXPECT_EQ(u"", XmlOf(doc_.get()));
    Bstr name(u"x");
    EXPECT_EQ(E_INVALIDARG,
              doc_->createNode(IntVariant(VT_UINT, NODE_ELEMENT), name.get(), nullptr, nullptr));
}

TEST_F(EditTest, AppendBuildsADocument) {
    ComPtr<IXMLDOMNode> root = NewElement(u"wap-provisioningdoc");
    ASSERT_EQ(S_OK, Append(doc_.get(), root.get()));
    ComPtr<IXMLDOMElement> documentElement;
    ASSERT_EQ(S_OK, doc_->get_documentElement(documentElement.out()));
    EXPECT_EQ(static_cast<IXMLDOMNode*>(documentElement.get()), root.get());
    ComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(S_OK, root->get_parentNode(parent.out()));
    EXPECT_EQ(static_cast<IXMLDOMNode*>(doc_.get()), parent.get());

    for (const char16_t* name : {u"first", u"second", u"third"}) {
        ComPtr<IXMLDOMNode> child = NewElement(name);
        ASSERT_EQ(S_OK, Append(root.get(), child.get()));
    }
    EXPECT_EQ(u"<wap-provisioningdoc><first/><second/><third/></wap-provisioningdoc>",
              XmlOf(doc_.get()));
    // The returned pointer is optional.
    ComPtr<IXMLDOMNode> last = NewElement(u"fourth");
    EXPECT_EQ(S_OK, root->appendChild(last.get(), nullptr));
    ComPtr<IXMLDOMNode> fourth = Select(u"/*/*[4]");
    EXPECT_EQ(last.get(), fourth.get());
}

TEST_F(EditTest, AppendRefusesWhatTheTreeCannotHold) {
    Load(u"<r><a><b/></a>t<!--c--></r>");
    ComPtr<IXMLDOMNode> r = Select(u"/r");
    ComPtr<IXMLDOMNode> a = Select(u"/r/a");
    ComPtr<IXMLDOMNode> b = Select(u"/r/a/b");
    ComPtr<IXMLDOMNode> text = Select(u"/r/text()");
    ComPtr<IXMLDOMNode> comment = Select(u"/r/comment()");
    ComPtr<IXMLDOMNode> attr;
    Bstr name(u"k");
    ASSERT_EQ(S_OK, AsElement(r.get())->setAttribute(name.get(), IntVariant(VT_INT, 1)));
    attr = Select(u"/r/@k");
    ComPtr<IXMLDOMNode> second = NewElement(u"second");
    ComPtr<IXMLDOMDocument> other = NewDocument();
    ASSERT_EQ(S_OK, LoadInto(other.get(), u"<foreign/>"));
    ComPtr<IXMLDOMNode> foreign = Select(u"/foreign", other.get());

    struct Case {
        const char* what;
        IXMLDOMNode* parent;
        IXMLDOMNode* child;
        HRESULT hr;
    } cases[] = {
        {"second document element", doc_.get(), second.get(), XMLDOM_E_HIERARCHY},
        {"text under the document", doc_.get(), text.get(), XMLDOM_E_HIERARCHY},
        {"ancestor under its descendant", b.get(), a.get(), XMLDOM_E_HIERARCHY},
        {"root under its grandchild", b.get(), r.get(), XMLDOM_E_HIERARCHY},
        {"node under itself", a.get(), a.get(), XMLDOM_E_HIERARCHY},
        {"node of another document", a.get(), foreign.get(), XMLDOM_E_HIERARCHY},
        {"document under an element", a.get(), doc_.get(), XMLDOM_E_HIERARCHY},
        {"attribute as a child", a.get(), attr.get(), XMLDOM_E_HIERARCHY},
        {"child of a text node", text.get(), second.get(), XMLDOM_E_HIERARCHY},
        {"child of a comment", comment.get(), second.get(), XMLDOM_E_HIERARCHY},
        {"child of an attribute", attr.get(), second.get(), XMLDOM_E_HIERARCHY},
        {"no child", a.get(), nullptr, E_INVALIDARG},
    };
    const std::u16string before = XmlOf(doc_.get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.hr, Append(c.parent, c.child));
        EXPECT_EQ(before, XmlOf(doc_.get()));
    }
    EXPECT_EQ(u"<foreign/>", XmlOf(other.get()));
    // The document element itself may go back to its place.
    EXPECT_EQ(S_OK, Append(doc_.get(), r.get()));
    EXPECT_EQ(before, XmlOf(doc_.get()));
}

TEST_F(EditTest, AppendMovesBetweenParents) {
    Load(u"<r><from><x/><m>moved</m><y/></from><to><z/></to></r>");
    ComPtr<IXMLDOMNode> moved = Select(u"//m");
    ComPtr<IXMLDOMNode> to = Select(u"/r/to");
    ASSERT_EQ(S_OK, Append(to.get(), moved.get()));
    EXPECT_EQ(u"<r><from><x/><y/></from><to><z/><m>moved</m></to></r>", XmlOf(doc_.get()));
    ComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(S_OK, moved->get_parentNode(parent.out()));
    EXPECT_EQ(to.get(), parent.get());
    ComPtr<IXMLDOMNode> again = Select(u"/r/to/m");
    EXPECT_EQ(moved.get(), again.get());
    // Within the same parent it becomes the last child.
    ComPtr<IXMLDOMNode> z = Select(u"/r/to/z");
    ASSERT_EQ(S_OK, Append(to.get(), z.get()));
    EXPECT_EQ(u"<to><m>moved</m><z/></to>", XmlOf(to.get()));
}

TEST_F(EditTest, RemovedChildLivesOnParentlessForItsHolder) {
    Load(u"<r><a x=\"1\"><b>text</b></a><c/></r>");
    ComPtr<IXMLDOMNode> r = Select(u"/r");
    ComPtr<IXMLDOMNode> a = Select(u"/r/a");
    ComPtr<IXMLDOMNode> text = Select(u"/r/a/b/text()");
    ComPtr<IXMLDOMNode> c = Select(u"/r/c");
    ComPtr<IXMLDOMNode> x = Select(u"/r/a/@x");
    // Not a child of that node; no node; an attribute, which is no child.
    ComPtr<IXMLDOMNode> removed;
    EXPECT_EQ(E_INVALIDARG, c->removeChild(a.get(), removed.out()));
    EXPECT_EQ(nullptr, removed.get());
    EXPECT_EQ(E_INVALIDARG, r->removeChild(nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, a->removeChild(x.get(), nullptr));
    EXPECT_EQ(u"<r><a x=\"1\"><b>text</b></a><c/></r>", XmlOf(doc_.get()));

    ASSERT_EQ(S_OK, r->removeChild(a.get(), removed.out()));
    EXPECT_EQ(a.get(), removed.get());
    EXPECT_EQ(u"<r><c/></r>", XmlOf(doc_.get()));
    ExpectNoParent(a.get());
    EXPECT_EQ(u"<a x=\"1\"><b>text</b></a>", XmlOf(a.get()));
    Select(u"//b", nullptr, S_FALSE);
    // The holder may put it back; removed again and released, it goes,
    // while a node of it that is still held keeps what it needs.
    ASSERT_EQ(S_OK, Append(r.get(), a.get()));
    EXPECT_EQ(u"<r><c/><a x=\"1\"><b>text</b></a></r>", XmlOf(doc_.get()));
    ASSERT_EQ(S_OK, r->removeChild(a.get(), nullptr));
    removed.reset();
    a.reset();
    x.reset();
    EXPECT_EQ(u"text", ValueOf(text.get()));
    EXPECT_EQ(u"<r><c/></r>", XmlOf(doc_.get()));
}

TEST_F(EditTest, AdjacentTextNodesStaySeparateObjects) {
    Load(u"<r><a>one</a><b>two</b></r>");
    ComPtr<IXMLDOMNode> one = Select(u"/r/a/text()");
    ComPtr<IXMLDOMNode> two = Select(u"/r/b/text()");
    ComPtr<IXMLDOMNode> target = Select(u"/r");
    ASSERT_EQ(S_OK, Append(target.get(), one.get()));
    ASSERT_EQ(S_OK, Append(target.get(), two.get()));
    EXPECT_EQ(u"one", ValueOf(one.get()));
    EXPECT_EQ(u"two", ValueOf(two.get()));
    EXPECT_EQ(u"<r><a/><b/>onetwo</r>", XmlOf(doc_.get()));
    ComPtr<IXMLDOMNode> next;
    ASSERT_EQ(S_OK, one->get_nextSibling(next.out()));
    EXPECT_EQ(two.get(), next.get());
}

TEST_F(EditTest, DeepCloneIsAParentlessCopyInTheSameDocument) {
    Load(kProvisioning);
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    const std::u16string original = XmlOf(entry.get());
    ComPtr<IXMLDOMNode> copy = Clone(entry.get());
    EXPECT_NE(entry.get(), copy.get());
    EXPECT_EQ(original, XmlOf(copy.get()));
    ExpectNoParent(copy.get());
    ComPtr<IXMLDOMDocument> owner;
    EXPECT_EQ(S_OK, copy->get_ownerDocument(owner.out()));
    EXPECT_EQ(doc_.get(), owner.get());
    // Editing the copy leaves the original alone.
    Bstr type(u"type");
    Bstr renamed(u"Renamed");
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = renamed.get();
    ASSERT_EQ(S_OK, AsElement(copy.get())->setAttribute(type.get(), value));
    EXPECT_EQ(original, XmlOf(entry.get()));

    ComPtr<IXMLDOMNode> collection = Select(u"/wap-provisioningdoc/characteristic");
    ASSERT_EQ(S_OK, Append(collection.get(), copy.get()));
    ComPtr<IXMLDOMNode> placed = Select(u"//characteristic[@type=\"Renamed\"]");
    EXPECT_EQ(copy.get(), placed.get());
    ComPtr<IXMLDOMNode> lastParm = Select(u"parm[2]/@value", placed.get());
    EXPECT_EQ(u"guest", ValueOf(lastParm.get()));
}

TEST_F(EditTest, CloneByKindAndDepth) {
    Load(u"<r a=\"1\" b=\"2\"><c>t</c><!--n--></r>");
    struct Case {
        const char16_t* xpath;
        VARIANT_BOOL deep;
        const char16_t* xml;
    } cases[] = {
        {u"/r", VARIANT_TRUE, u"<r a=\"1\" b=\"2\"><c>t</c><!--n--></r>"},
        {u"/r", VARIANT_FALSE, u"<r a=\"1\" b=\"2\"/>"},
        {u"/r/@b", VARIANT_TRUE, u"b=\"2\""},
        {u"/r/c/text()", VARIANT_FALSE, u"t"},
        {u"/r/comment()", VARIANT_TRUE, u"<!--n-->"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xpath));
        ComPtr<IXMLDOMNode> node = Select(c.xpath);
        ComPtr<IXMLDOMNode> copy = Clone(node.get(), c.deep);
        EXPECT_EQ(c.xml, XmlOf(copy.get()));
        EXPECT_EQ(TypeOf(node.get()), TypeOf(copy.get()));
        ExpectNoParent(copy.get());
    }
    ComPtr<IXMLDOMNode> r = Select(u"/r");
    EXPECT_EQ(E_INVALIDARG, r->cloneNode(VARIANT_TRUE, nullptr));
}

} // namespace
