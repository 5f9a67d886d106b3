// Who keeps what alive: node objects keep their document, detached trees
// live as long as an object in them, whatever the order of releases. Run
// under ASan, a wrong order shows as a use after free.
#include "dom_fixture.h"

using namespace domtest;

namespace {

class LifetimeTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        Load(kProvisioning);
    }
    Ref<IXMLDOMNode> Clone(IXMLDOMNode* node) {
        Ref<IXMLDOMNode> copy;
        EXPECT_EQ(S_OK, node->cloneNode(VARIANT_TRUE, copy.out()));
        return copy;
    }
};

TEST_F(LifetimeTest, SelectedNodeOutlivesItsDocumentReference) {
    Ref<IXMLDOMNode> parm = Select(u"//parm[@name=\"UserName\"]");
    Ref<IXMLDOMNode> value = Select(u"@value", parm.get());
    const uint64_t objects = devplatform::Live().comObjects;
    doc_.reset();
    // The document object lives on for the nodes.
    EXPECT_EQ(objects, devplatform::Live().comObjects);
    EXPECT_EQ(u"guest", ValueOf(value.get()));
    Ref<IXMLDOMDocument> owner;
    ASSERT_EQ(S_OK, parm->get_ownerDocument(owner.out()));
    Ref<IXMLDOMNode> root = Select(u"/wap-provisioningdoc", owner.get());
    EXPECT_EQ(u"wap-provisioningdoc", NameOf(root.get()));
    owner.reset();
    root.reset();
    parm.reset();
    EXPECT_EQ(u"value=\"guest\"", XmlOf(value.get()));
}

TEST_F(LifetimeTest, DetachedNodesReleasedBeforeAndAfterTheirDocument) {
    for (bool documentFirst : {false, true}) {
        SCOPED_TRACE(documentFirst ? "document first" : "nodes first");
        Ref<IXMLDOMDocument> doc = NewDocument();
        ASSERT_EQ(S_OK, LoadInto(doc.get(), kProvisioning));
        Bstr name(u"made");
        Ref<IXMLDOMNode> made;
        ASSERT_EQ(S_OK, doc->createNode(IntVariant(VT_UINT, NODE_ELEMENT), name.get(), nullptr,
                                        made.out()));
        Ref<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"WAP\"]", doc.get());
        Ref<IXMLDOMNode> copy = Clone(entry.get());
        Ref<IXMLDOMNode> inner = Select(u"parm/@name", copy.get());
        entry.reset();
        if (documentFirst)
            doc.reset();
        copy.reset();
        EXPECT_EQ(u"UserName", ValueOf(inner.get()));
        made.reset();
        inner.reset();
        doc.reset();
    }
}

TEST_F(LifetimeTest, CloneAppendedThenCloneReferenceReleasedFirst) {
    Ref<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    Ref<IXMLDOMNode> collection = Select(u"/wap-provisioningdoc/characteristic");
    Ref<IXMLDOMNode> copy = Clone(entry.get());
    Ref<IXMLDOMNode> appended;
    ASSERT_EQ(S_OK, collection->appendChild(copy.get(), appended.out()));
    copy.reset();
    EXPECT_EQ(u"characteristic", NameOf(appended.get()));
    appended.reset();
    // The tree now owns the copy.
    Ref<IXMLDOMNode> last = Select(u"/wap-provisioningdoc/characteristic/characteristic[3]");
    EXPECT_EQ(XmlOf(entry.get()), XmlOf(last.get()));
}

TEST_F(LifetimeTest, InnerObjectKeepsADetachedTreeWhoseRootObjectWent) {
    Ref<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    Ref<IXMLDOMNode> copy = Clone(entry.get());
    Ref<IXMLDOMNode> parm = Select(u"parm[2]", copy.get());
    copy.reset();
    Ref<IXMLDOMNode> parent;
    ASSERT_EQ(S_OK, parm->get_parentNode(parent.out()));
    EXPECT_EQ(XmlOf(entry.get()), XmlOf(parent.get()));
    parent.reset();
    // Moving the last object out of the detached tree frees the rest of it.
    ASSERT_EQ(S_OK, entry->appendChild(parm.get(), nullptr));
    EXPECT_EQ(u"<characteristic type=\"Internet\"><parm name=\"ConnectsTo\" value=\"Internet\"/>"
              u"<parm name=\"UserName\" value=\"guest\"/><parm name=\"UserName\" value=\"guest\"/>"
              u"</characteristic>",
              XmlOf(entry.get()));
}

TEST_F(LifetimeTest, NodeMovedBetweenParentsAndReleasedInEitherOrder) {
    for (bool nodeFirst : {false, true}) {
        Load(kProvisioning);
        Ref<IXMLDOMNode> from = Select(u"//characteristic[@type=\"WAP\"]");
        Ref<IXMLDOMNode> to = Select(u"//characteristic[@type=\"Internet\"]");
        Ref<IXMLDOMNode> parm = Select(u"parm", from.get());
        ASSERT_EQ(S_OK, to->appendChild(parm.get(), nullptr));
        Select(u"parm", from.get(), S_FALSE);
        if (nodeFirst)
            parm.reset();
        from.reset();
        to.reset();
        Ref<IXMLDOMNode> moved = Select(u"//characteristic[@type=\"Internet\"]/parm[3]/@value");
        EXPECT_EQ(u"wap", ValueOf(moved.get()));
    }
}

TEST_F(LifetimeTest, ObjectsOfAReplacedContentAreReclaimed) {
    const devplatform::LiveCounts start = devplatform::Live();
    Ref<IXMLDOMNode> old = Select(u"//parm");
    Load(u"<other/>");
    Ref<IXMLDOMNode> oldRoot;
    ASSERT_EQ(S_OK, old->get_parentNode(oldRoot.out()));
    old.reset();
    EXPECT_EQ(u"characteristic", NameOf(oldRoot.get()));
    oldRoot.reset();
    EXPECT_EQ(start, devplatform::Live());
    EXPECT_EQ(u"<other/>", XmlOf(doc_.get()));
}

TEST_F(LifetimeTest, EntityReferencesSurviveTheirDtdBeingReplaced) {
    Load(u"<!DOCTYPE r [<!ENTITY e \"entity text\">]><r a=\"&e;\">&e;</r>");
    Ref<IXMLDOMNode> r = Select(u"/r");
    Ref<IXMLDOMNode> original = Select(u"/r/@a");
    EXPECT_EQ(u"entity text", ValueOf(original.get()));
    Ref<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, r->cloneNode(VARIANT_TRUE, copy.out()));
    Load(u"<!DOCTYPE q [<!ENTITY f \"other\">]><q>&f;</q>");
    Load(u"<plain/>");
    EXPECT_EQ(u"<r a=\"&e;\">&e;</r>", XmlOf(copy.get()));
    Ref<IXMLDOMNode> attr = Select(u"@a", copy.get());
    EXPECT_EQ(u"entity text", ValueOf(attr.get()));
    // XPath walks past references without reading their entities' text.
    Select(u".//text()", r.get(), S_FALSE);
    Ref<IXMLDOMNode> reference;
    ASSERT_EQ(S_OK, r->get_firstChild(reference.out()));
    EXPECT_EQ(NODE_ENTITY_REFERENCE, TypeOf(reference.get()));
}

} // namespace
