// Who keeps what alive: node objects keep their document, detached trees
// live as long as an object in them, whatever the order of releases. Run
// under ASan, a wrong order shows as a use after free.
#include "dom_fixture.h"

#include <atomic>
#include <thread>

using namespace domtest;

namespace {

// Releases document and node objects in varied orders and then reads through whatever is left, so
// that a missing hold shows as a wrong value or a bad access. Before each test the fixture loads
// kProvisioning into doc_, which the tests select from, replace or release. Clone gives a detached
// deep copy for the tests on trees outside the document. Some tests compare object counts instead,
// and the last has two threads take and drop references through OnTwoThreads.
class LifetimeTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        Load(kProvisioning);
    }
    ComPtr<IXMLDOMNode> Clone(IXMLDOMNode* node) {
        ComPtr<IXMLDOMNode> copy;
        EXPECT_EQ(S_OK, node->cloneNode(VARIANT_TRUE, copy.out()));
        return copy;
    }
};

TEST_F(LifetimeTest, SelectedNodeOutlivesItsDocumentReference) {
    ComPtr<IXMLDOMNode> parm = Select(u"//parm[@name=\"UserName\"]");
    ComPtr<IXMLDOMNode> value = Select(u"@value", parm.get());
    const uint64_t objects = devplatform::Live().comObjects;
    doc_.reset();
    // The document object lives on for the nodes.
    EXPECT_EQ(objects, devplatform::Live().comObjects);
    EXPECT_EQ(u"guest", ValueOf(value.get()));
    ComPtr<IXMLDOMDocument> owner;
    ASSERT_EQ(S_OK, parm->get_ownerDocument(owner.out()));
    ComPtr<IXMLDOMNode> root = Select(u"/wap-provisioningdoc", owner.get());
    EXPECT_EQ(u"wap-provisioningdoc", NameOf(root.get()));
    // With these three gone the attribute object is the last one the test holds, and it alone must
    // keep the tree and the document readable.
    owner.reset();
    root.reset();
    parm.reset();
    EXPECT_EQ(u"value=\"guest\"", XmlOf(value.get()));
}

TEST_F(LifetimeTest, DetachedNodesReleasedBeforeAndAfterTheirDocument) {
    for (bool documentFirst : {false, true}) {
        SCOPED_TRACE(documentFirst ? "document first" : "nodes first");
        ComPtr<IXMLDOMDocument> doc = NewDocument();
        ASSERT_EQ(S_OK, LoadInto(doc.get(), kProvisioning));
        Bstr name(u"made");
        ComPtr<IXMLDOMNode> made;
        ASSERT_EQ(S_OK, doc->createNode(IntVariant(VT_UINT, NODE_ELEMENT), name.get(), nullptr,
                                        made.out()));
        ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"WAP\"]", doc.get());
        ComPtr<IXMLDOMNode> copy = Clone(entry.get());
        ComPtr<IXMLDOMNode> inner = Select(u"parm/@name", copy.get());
        entry.reset();
        // In the second pass made, copy and inner are left to keep the document alive; in the
        // first, the last reset below drops the document after its nodes.
        if (documentFirst)
            doc.reset();
        // copy is the root of the detached tree, so from here the attribute object inner alone
        // keeps that tree for the read that follows.
        copy.reset();
        EXPECT_EQ(u"UserName", ValueOf(inner.get()));
        made.reset();
        inner.reset();
        doc.reset();
    }
}

TEST_F(LifetimeTest, CloneAppendedThenCloneReferenceReleasedFirst) {
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    ComPtr<IXMLDOMNode> collection = Select(u"/wap-provisioningdoc/characteristic");
    ComPtr<IXMLDOMNode> copy = Clone(entry.get());
    ComPtr<IXMLDOMNode> appended;
    ASSERT_EQ(S_OK, collection->appendChild(copy.get(), appended.out()));
    // appended still refers to the node, so this release must not free it, nor may the next one,
    // as the node now has a parent.
    copy.reset();
    EXPECT_EQ(u"characteristic", NameOf(appended.get()));
    appended.reset();
    // The tree now owns the copy.
    ComPtr<IXMLDOMNode> last = Select(u"/wap-provisioningdoc/characteristic/characteristic[3]");
    // The collection held the Internet and WAP entries, so the appended copy is its third child,
    // equal in text to the entry it was cloned from.
    EXPECT_EQ(XmlOf(entry.get()), XmlOf(last.get()));
}

TEST_F(LifetimeTest, InnerObjectKeepsADetachedTreeWhoseRootObjectWent) {
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"Internet\"]");
    ComPtr<IXMLDOMNode> copy = Clone(entry.get());
    ComPtr<IXMLDOMNode> parm = Select(u"parm[2]", copy.get());
    copy.reset();
    ComPtr<IXMLDOMNode> parent;
    // The test's object for the root went with copy, so the root is reached again through parm and
    // must still be the whole cloned entry.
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
        ComPtr<IXMLDOMNode> from = Select(u"//characteristic[@type=\"WAP\"]");
        ComPtr<IXMLDOMNode> to = Select(u"//characteristic[@type=\"Internet\"]");
        ComPtr<IXMLDOMNode> parm = Select(u"parm", from.get());
        ASSERT_EQ(S_OK, to->appendChild(parm.get(), nullptr));
        // The WAP entry had one parm, so after the move a search there must find none.
        Select(u"parm", from.get(), S_FALSE);
        if (nodeFirst)
            parm.reset();
        from.reset();
        to.reset();
        ComPtr<IXMLDOMNode> moved = Select(u"//characteristic[@type=\"Internet\"]/parm[3]/@value");
        EXPECT_EQ(u"wap", ValueOf(moved.get()));
    }
}

TEST_F(LifetimeTest, ObjectsOfAReplacedContentAreReclaimed) {
    const devplatform::LiveCounts start = HeldByCallers();
    ComPtr<IXMLDOMNode> old = Select(u"//parm");
    Load(u"<other/>");
    ComPtr<IXMLDOMNode> oldRoot;
    // oldRoot is the parent of the first parm, not the top of the old tree; reaching it shows that
    // a held node keeps its parent too.
    ASSERT_EQ(S_OK, old->get_parentNode(oldRoot.out()));
    old.reset();
    EXPECT_EQ(u"characteristic", NameOf(oldRoot.get()));
    oldRoot.reset();
    EXPECT_EQ(start, HeldByCallers());
    EXPECT_EQ(u"<other/>", XmlOf(doc_.get()));
}

TEST_F(LifetimeTest, EntityReferencesSurviveTheirDtdBeingReplaced) {
    Load(u"<!DOCTYPE r [<!ENTITY e \"entity text\">]><r a=\"&e;\">&e;</r>");
    ComPtr<IXMLDOMNode> r = Select(u"/r");
    ComPtr<IXMLDOMNode> original = Select(u"/r/@a");
    EXPECT_EQ(u"entity text", ValueOf(original.get()));
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, r->cloneNode(VARIANT_TRUE, copy.out()));
    // Two loads in a row: one brings a DTD with another entity, the next has none, so e can't be
    // looked up in the document's current content.
    Load(u"<!DOCTYPE q [<!ENTITY f \"other\">]><q>&f;</q>");
    Load(u"<plain/>");
    EXPECT_EQ(u"<r a=\"&e;\">&e;</r>", XmlOf(copy.get()));
    ComPtr<IXMLDOMNode> attr = Select(u"@a", copy.get());
    EXPECT_EQ(u"entity text", ValueOf(attr.get()));
    // XPath walks past references without reading their entities' text.
    Select(u".//text()", r.get(), S_FALSE);
    ComPtr<IXMLDOMNode> reference;
    ASSERT_EQ(S_OK, r->get_firstChild(reference.out()));
    EXPECT_EQ(NODE_ENTITY_REFERENCE, TypeOf(reference.get()));
}

// Runs step on two threads of the apartment at once, count times on each.
template <class Step> void OnTwoThreads(int count, Step step) {
    std::atomic<int> waiting{2};
    auto work = [&] {
        // SUCCEEDED also lets S_FALSE pass, which COM returns on a thread already initialised this
        // way; the CoUninitialize below balances either result.
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        // Counts down from two and spins until both threads are here, so that their loops overlap.
        --waiting;
        while (waiting.load() != 0)
            std::this_thread::yield();
        for (int i = 0; i < count; ++i)
            step();
        CoUninitialize();
    };
    std::thread other(work);
    work();
    // work refers to locals of this function, so the other thread must end before it returns.
    other.join();
}

TEST_F(LifetimeTest, ReferencesTakenOnTwoThreadsOfTheApartment) {
    ComPtr<IXMLDOMNode> node = Select(u"/wap-provisioningdoc");
    for (IUnknown* object :
         {static_cast<IUnknown*>(doc_.get()), static_cast<IUnknown*>(node.get())}) {
        const ULONG before = Refs(object);
        // Each thread holds at most one more reference at a time, so every
        // count returned lies within two of the start: an update lost
        // shows at once, even if one lost the other way evens it out.
        std::atomic<bool> strayed{false};
        OnTwoThreads(500000, [&] {
            const ULONG taken = object->AddRef();
            const ULONG dropped = object->Release();
            // With before at 3, AddRef may return 4 or 5 and Release 3 or 4, depending on whether
            // the other thread holds its reference at that moment.
            if (taken <= before || taken > before + 2 || dropped < before || dropped > before + 1)
                strayed = true;
        });
        EXPECT_FALSE(strayed);
        EXPECT_EQ(before, Refs(object));
    }
}

} // namespace
