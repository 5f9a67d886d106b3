// createNode, appendChild, removeChild and cloneNode: new, moved, removed and
// copied nodes.
#include "dom_fixture.h"

#include "xmldom/node_ops.h"

#include <devplatform/control.h>

using namespace domtest;

namespace {

// A node moved under target (removed from its parent when target is null),
// then `removed` taken out of the document and released: the moved node
// still means what it meant, wherever its old ancestors went.
struct NamespaceMove {
    const char16_t* xml;
    // These are XPath expressions. A plain name matches only elements in no namespace, so
    // namespaced ones are reached by * or by position.
    const char16_t* moved;
    // Null means the node is taken out of its parent instead of being appended elsewhere.
    const char16_t* target;
    const char16_t* removed;
    const char16_t* document; // after the move
    // The XML of the node alone. Where it shows a prefix without a declaration, as in <p:x/>, an
    // ancestor still declares it.
    const char16_t* movedXml;
};
// Used by two tests: one checks the results, the other fails allocations during the same moves.
// Third row as an example: p:x means urn:1 but lands under b, where p means urn:2, so it must
// carry its own declaration. In the fifth row b declares p just as c did, so nothing is added, and
// the node must no longer depend on c when c is removed.
const NamespaceMove kNamespaceMoves[] = {
    {u"<r xmlns:p=\"urn:p\"><p:x p:k=\"v\"/></r>", u"/r/*", nullptr, nullptr,
     u"<r xmlns:p=\"urn:p\"/>", u"<p:x xmlns:p=\"urn:p\" p:k=\"v\"/>"},
    {u"<a><r xmlns:p=\"urn:p\"><p:x p:k=\"v\"/></r></a>", u"/a/*/*", u"/a", u"/a/*[1]",
     u"<a><p:x xmlns:p=\"urn:p\" p:k=\"v\"/></a>", u"<p:x xmlns:p=\"urn:p\" p:k=\"v\"/>"},
    // The prefix means another namespace at the new place.
    {u"<a xmlns:p=\"urn:1\"><b xmlns:p=\"urn:2\"/><p:x/></a>", u"/a/*[2]", u"/a/*[1]", nullptr,
     u"<a xmlns:p=\"urn:1\"><b xmlns:p=\"urn:2\"><p:x xmlns:p=\"urn:1\"/></b></a>",
     u"<p:x xmlns:p=\"urn:1\"/>"},
    // Still in scope, or declared alike at the new place: nothing added.
    {u"<a xmlns:p=\"urn:p\"><b/><p:x/></a>", u"/a/*[2]", u"/a/b", nullptr,
     u"<a xmlns:p=\"urn:p\"><b><p:x/></b></a>", u"<p:x/>"},
    {u"<a><b xmlns:p=\"urn:p\"/><c xmlns:p=\"urn:p\"><p:x/></c></a>", u"/a/c/*", u"/a/b", u"/a/c",
     u"<a><b xmlns:p=\"urn:p\"><p:x/></b></a>", u"<p:x/>"},
    {u"<r xmlns=\"urn:d\"><x/></r>", u"/*/*", nullptr, nullptr, u"<r xmlns=\"urn:d\"/>",
     u"<x xmlns=\"urn:d\"/>"},
    // Its own declarations stay; the document's "xml" namespace needs none.
    {u"<r xmlns:p=\"urn:p\"><x xmlns:q=\"urn:q\"><q:y p:k=\"v\"/></x></r>", u"/r/x", nullptr,
     nullptr, u"<r xmlns:p=\"urn:p\"/>",
     u"<x xmlns:q=\"urn:q\" xmlns:p=\"urn:p\"><q:y p:k=\"v\"/></x>"},
    {u"<r xml:lang=\"en\"><x xml:lang=\"fr\"/></r>", u"/r/x", nullptr, nullptr,
     u"<r xml:lang=\"en\"/>", u"<x xml:lang=\"fr\"/>"},
};

class EditTest : public DomTest {
protected:
    HRESULT Append(IXMLDOMNode* parent, IXMLDOMNode* child) {
        ComPtr<IXMLDOMNode> appended;
        HRESULT hr = parent->appendChild(child, appended.out());
        // On success the returned pointer must be the child itself, on failure null. Tests that
        // append through this helper check that rule along the way.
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
        // Three integer types are accepted. A string or boolean type is refused although the
        // number stored in it would be valid.
        VARIANT type;
        const char16_t* name;
        // Borrowed from the strings above, which outlive the table.
        BSTR ns;
        // Two kinds of refusal: E_INVALIDARG for a type or name that makes no sense, such as 13,
        // one past the last DOM node type, and E_NOTIMPL for a valid request that is not
        // supported, such as a text node or an element in a namespace.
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
        // The name comes back whole, so "p:q" keeps its prefix although no namespace was given.
        EXPECT_EQ(c.name, NameOf(node.get()));
        ExpectNoParent(node.get());
        ComPtr<IXMLDOMDocument> owner;
        EXPECT_EQ(S_OK, node->get_ownerDocument(owner.out()));
        EXPECT_EQ(doc_.get(), owner.get());
        // Called for the check inside it; the returned reference is dropped at once.
        AsElement(node.get());
    }
    // Created nodes belong to the document but are not in its tree until appended.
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
    // One node has one object: the root reached through the document is the pointer that was
    // appended.
    EXPECT_EQ(static_cast<IXMLDOMNode*>(documentElement.get()), root.get());
    ComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(S_OK, root->get_parentNode(parent.out()));
    EXPECT_EQ(static_cast<IXMLDOMNode*>(doc_.get()), parent.get());

    for (const char16_t* name : {u"first", u"second", u"third"}) {
        // The holder goes away at the end of each pass, so the elements found in the XML below are
        // kept by the tree alone.
        ComPtr<IXMLDOMNode> child = NewElement(name);
        ASSERT_EQ(S_OK, Append(root.get(), child.get()));
    }
    EXPECT_EQ(u"<wap-provisioningdoc><first/><second/><third/></wap-provisioningdoc>",
              XmlOf(doc_.get()));
    // The returned pointer is optional.
    ComPtr<IXMLDOMNode> last = NewElement(u"fourth");
    EXPECT_EQ(S_OK, root->appendChild(last.get(), nullptr));
    ComPtr<IXMLDOMNode> fourth = Select(u"/*/*[4]");
    // The comparison works on identity, so the query must find the existing object and not make a
    // second one for the same node.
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
    // Creates the attribute, so that the query on the next lines has a node to find. It has to
    // happen before the XML is recorded for comparison.
    ASSERT_EQ(S_OK, AsElement(r.get())->setAttribute(name.get(), IntVariant(VT_INT, 1)));
    attr = Select(u"/r/@k");
    ComPtr<IXMLDOMNode> second = NewElement(u"second");
    ComPtr<IXMLDOMDocument> other = NewDocument();
    ASSERT_EQ(S_OK, LoadInto(other.get(), u"<foreign/>"));
    ComPtr<IXMLDOMNode> foreign = Select(u"/foreign", other.get());

    // With b inside a inside r, appending a or r to b would close a loop and cut the branch off
    // from the document, so ancestors are refused as well as the node itself. A text, comment or
    // attribute node takes no child, whatever the child is.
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
        // Checked after each row: a refused child must not have been unlinked from its old place
        // first.
        EXPECT_EQ(before, XmlOf(doc_.get()));
    }
    // The foreign node must also still be in its own document.
    EXPECT_EQ(u"<foreign/>", XmlOf(other.get()));
    // The document element itself may go back to its place.
    EXPECT_EQ(S_OK, Append(doc_.get(), r.get()));
    EXPECT_EQ(before, XmlOf(doc_.get()));
}

TEST_F(EditTest, AppendMovesBetweenParents) {
    Load(u"<r><from><x/><m>moved</m><y/></from><to><z/></to></r>");
    ComPtr<IXMLDOMNode> moved = Select(u"//m");
    ComPtr<IXMLDOMNode> to = Select(u"/r/to");
    // No removeChild is needed: appending takes the node, with its text, out of its old parent.
    ASSERT_EQ(S_OK, Append(to.get(), moved.get()));
    EXPECT_EQ(u"<r><from><x/><y/></from><to><z/><m>moved</m></to></r>", XmlOf(doc_.get()));
    ComPtr<IXMLDOMNode> parent;
    EXPECT_EQ(S_OK, moved->get_parentNode(parent.out()));
    EXPECT_EQ(to.get(), parent.get());
    ComPtr<IXMLDOMNode> again = Select(u"/r/to/m");
    // The object keeps its identity across the move.
    EXPECT_EQ(moved.get(), again.get());
    // Within the same parent it becomes the last child.
    ComPtr<IXMLDOMNode> z = Select(u"/r/to/z");
    // z was the first of two children, so the order turns from z, m into m, z.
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
    // a is in the document, but its parent is r and not c.
    EXPECT_EQ(E_INVALIDARG, c->removeChild(a.get(), removed.out()));
    EXPECT_EQ(nullptr, removed.get());
    EXPECT_EQ(E_INVALIDARG, r->removeChild(nullptr, nullptr));
    EXPECT_EQ(E_INVALIDARG, a->removeChild(x.get(), nullptr));
    EXPECT_EQ(u"<r><a x=\"1\"><b>text</b></a><c/></r>", XmlOf(doc_.get()));

    // The caller gets the same object back and not a copy.
    ASSERT_EQ(S_OK, r->removeChild(a.get(), removed.out()));
    EXPECT_EQ(a.get(), removed.get());
    EXPECT_EQ(u"<r><c/></r>", XmlOf(doc_.get()));
    ExpectNoParent(a.get());
    EXPECT_EQ(u"<a x=\"1\"><b>text</b></a>", XmlOf(a.get()));
    // The subtree is out of reach for queries from the document, though its holders can still read
    // it.
    Select(u"//b", nullptr, S_FALSE);
    // The holder may put it back; removed again and released, it goes,
    // while a node of it that is still held keeps what it needs.
    ASSERT_EQ(S_OK, Append(r.get(), a.get()));
    EXPECT_EQ(u"<r><c/><a x=\"1\"><b>text</b></a></r>", XmlOf(doc_.get()));
    ASSERT_EQ(S_OK, r->removeChild(a.get(), nullptr));
    // Together with the next two lines this gives up all the objects of the subtree except text.
    // That one must keep its node alive although neither of its ancestors, a and b, is held any
    // more.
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
    // libxml2's own xmlAddChild joins a text node to a text node before it and frees the added
    // one, which would leave two pointing at freed memory.
    ASSERT_EQ(S_OK, Append(target.get(), two.get()));
    EXPECT_EQ(u"one", ValueOf(one.get()));
    EXPECT_EQ(u"two", ValueOf(two.get()));
    // The XML reads "onetwo" whether or not the nodes were joined, so the separate values and the
    // sibling link are the real evidence.
    EXPECT_EQ(u"<r><a/><b/>onetwo</r>", XmlOf(doc_.get()));
    ComPtr<IXMLDOMNode> next;
    ASSERT_EQ(S_OK, one->get_nextSibling(next.out()));
    EXPECT_EQ(two.get(), next.get());
}

TEST_F(EditTest, DeepCloneIsAParentlessCopyInTheSameDocument) {
    Load(kProvisioning);
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    // Recorded before the copy is edited, to compare with both trees.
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
    // The VARIANT borrows the string from renamed and is therefore not cleared here; clearing it
    // would free the string a second time.
    value.bstrVal = renamed.get();
    ASSERT_EQ(S_OK, AsElement(copy.get())->setAttribute(type.get(), value));
    EXPECT_EQ(original, XmlOf(entry.get()));

    // The first match is the outer CM_GPRSEntries element, so the copy ends up as a later sibling
    // of the entry it was made from.
    ComPtr<IXMLDOMNode> collection = Select(u"/wap-provisioningdoc/characteristic");
    ASSERT_EQ(S_OK, Append(collection.get(), copy.get()));
    // The changed type is found on the copy alone, which shows that the edit and the append both
    // concern the same object.
    ComPtr<IXMLDOMNode> placed = Select(u"//characteristic[@type=\"Renamed\"]");
    EXPECT_EQ(copy.get(), placed.get());
    // The second parm of the entry is UserName with the value "guest", so the children were copied
    // in order.
    ComPtr<IXMLDOMNode> lastParm = Select(u"parm[2]/@value", placed.get());
    EXPECT_EQ(u"guest", ValueOf(lastParm.get()));
}

TEST_F(EditTest, CloneByKindAndDepth) {
    Load(u"<r a=\"1\" b=\"2\"><c>t</c><!--n--></r>");
    struct Case {
        const char16_t* xpath;
        // A shallow copy of an element keeps its attributes and drops its children: /r gives <r
        // a="1" b="2"/>. An attribute can be copied too, and its XML has the form b="2".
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
    // A copy that could not be handed to anyone is refused.
    EXPECT_EQ(E_INVALIDARG, r->cloneNode(VARIANT_TRUE, nullptr));
}

TEST_F(EditTest, NamespacesGoWithAMovedNode) {
    for (const NamespaceMove& c : kNamespaceMoves) {
        SCOPED_TRACE(Narrow(c.xml));
        Load(c.xml);
        ComPtr<IXMLDOMNode> moved = Select(c.moved);
        if (c.target != nullptr) {
            ComPtr<IXMLDOMNode> target = Select(c.target);
            ASSERT_EQ(S_OK, Append(target.get(), moved.get()));
        } else {
            // Removal goes through the parent, which is asked for here because the table names
            // only the node itself.
            ComPtr<IXMLDOMNode> parent;
            ASSERT_EQ(S_OK, moved->get_parentNode(parent.out()));
            ASSERT_EQ(S_OK, parent->removeChild(moved.get(), nullptr));
        }
        if (c.removed != nullptr) {
            // Both holders end with this block, so the old ancestor is already released when the
            // XML is compared.
            ComPtr<IXMLDOMNode> removed = Select(c.removed);
            ComPtr<IXMLDOMNode> parent;
            ASSERT_EQ(S_OK, removed->get_parentNode(parent.out()));
            ASSERT_EQ(S_OK, parent->removeChild(removed.get(), nullptr));
        }
        EXPECT_EQ(c.document, XmlOf(doc_.get()));
        EXPECT_EQ(c.movedXml, XmlOf(moved.get()));
        // Replaces the whole content. The moved node must read the same as before, so its
        // namespace must not depend on a tree that is no longer the document's.
        Load(u"<other/>");
        EXPECT_EQ(c.movedXml, XmlOf(moved.get()));
    }
}

TEST_F(EditTest, NamespaceFixUpFailsCleanly) {
    for (const NamespaceMove& c : kNamespaceMoves) {
        SCOPED_TRACE(Narrow(c.xml));
        // Fails the first allocation of the move, then the second, and so on, until a run in which
        // none is hit. If a move made 3 allocations, n = 1 to 3 would fail and n = 4 would succeed
        // and end the loop.
        for (uint64_t n = 1;; ++n) {
            // Starts each round from the same content and fresh objects, so one round cannot
            // influence the next.
            Load(c.xml);
            const std::u16string before = XmlOf(doc_.get());
            ComPtr<IXMLDOMNode> moved = Select(c.moved);
            ComPtr<IXMLDOMNode> parent;
            ASSERT_EQ(S_OK, moved->get_parentNode(parent.out()));
            ComPtr<IXMLDOMNode> target;
            if (c.target != nullptr)
                target = Select(c.target);
            // Armed just before the one call under test, so that loading and selecting above do
            // not use up the count.
            devplatform::FailAllocation(n);
            const HRESULT hr = target ? target->appendChild(moved.get(), nullptr)
                                      : parent->removeChild(moved.get(), nullptr);
            // Read before the fault is cleared, and cleared before the expectations, which
            // allocate memory themselves.
            const uint64_t injected = devplatform::InjectedFailures();
            devplatform::ClearAllocationFault();
            // Nothing was hit, so the move ran to its end with all allocations granted and must
            // have succeeded.
            if (injected == 0) {
                EXPECT_EQ(S_OK, hr);
                break;
            }
            EXPECT_EQ(E_OUTOFMEMORY, hr) << n;
            // Whichever allocation failed, the node must still be in its old place and no
            // declaration may have been added.
            EXPECT_EQ(before, XmlOf(doc_.get())) << n;
        }
    }
}

TEST_F(EditTest, DeepCopyOfATreeTooDeepForTheStackIsRefused) {
    const size_t bound = devplatform::dom::ops::kMaxCopyDepth;
    ComPtr<IXMLDOMNode> top = NewElement(u"e");
    ComPtr<IXMLDOMNode> bottom = NewElement(u"e");
    ASSERT_EQ(S_OK, Append(top.get(), bottom.get()));
    // top and bottom already make 2 levels and each pass adds one, so the chain ends with exactly
    // bound levels. With a bound of 5 the passes for 2, 3 and 4 would give 5.
    for (size_t depth = 2; depth < bound; ++depth) {
        ComPtr<IXMLDOMNode> child = NewElement(u"e");
        ASSERT_EQ(S_OK, Append(bottom.get(), child.get()));
        // Gives up the holder of the previous level; the tree keeps that element.
        bottom = std::move(child);
    }
    // A chain of exactly the permitted depth must still be copied.
    Clone(top.get());
    ASSERT_EQ(S_OK, Append(doc_.get(), top.get()));
    // The document node above the chain does not count as a level.
    Clone(doc_.get());

    ComPtr<IXMLDOMNode> deeper = NewElement(u"e");
    // Moves the chain out of the document and under one more element, which makes bound + 1 levels
    // and leaves the document empty.
    ASSERT_EQ(S_OK, Append(deeper.get(), top.get()));
    ComPtr<IXMLDOMNode> refused;
    EXPECT_EQ(E_FAIL, deeper->cloneNode(VARIANT_TRUE, refused.out()));
    EXPECT_EQ(nullptr, refused.get());
    // The limit concerns deep copies only: a shallow one does not go down the tree.
    EXPECT_EQ(u"<e/>", XmlOf(Clone(deeper.get(), VARIANT_FALSE).get()));
    // Possible because the document lost its element above. Copying the whole document must run
    // into the same limit.
    ASSERT_EQ(S_OK, Append(doc_.get(), deeper.get()));
    EXPECT_EQ(E_FAIL, doc_->cloneNode(VARIANT_TRUE, refused.out()));
    EXPECT_EQ(nullptr, refused.get());
}

} // namespace
