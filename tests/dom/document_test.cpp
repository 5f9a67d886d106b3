// Creating documents, moving between their interfaces, and loading text.
#include "dom_fixture.h"

using namespace domtest;

namespace {

class DocumentTest : public DomTest {};

TEST_F(DocumentTest, NewDocumentIsEmptyAndItsNodeViewIsTheSameObject) {
    ComPtr<IXMLDOMElement> root;
    // A missing result is reported as S_FALSE with a null out pointer, which SUCCEEDED() would
    // also accept, so the exact code is compared.
    EXPECT_EQ(S_FALSE, doc_->get_documentElement(root.out()));
    EXPECT_EQ(nullptr, root.get());
    EXPECT_EQ(u"", XmlOf(doc_.get()));
    EXPECT_EQ(NODE_DOCUMENT, TypeOf(doc_.get()));
    EXPECT_EQ(u"#document", NameOf(doc_.get()));

    ComPtr<IXMLDOMNode> node;
    ASSERT_EQ(S_OK, doc_->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node.out())));
    // IXMLDOMDocument derives from IXMLDOMNode, so the node view must be the document pointer
    // itself and not a separate wrapper.
    EXPECT_EQ(static_cast<IXMLDOMNode*>(doc_.get()), node.get());
    ComPtr<IXMLDOMDocument> owner;
    EXPECT_EQ(S_FALSE, node->get_ownerDocument(owner.out()));
    EXPECT_EQ(nullptr, owner.get());
}

TEST_F(DocumentTest, QueryInterfaceAnswersByKindOfNode) {
    Load(u"<r a=\"1\">text<!--c--><e/></r>");
    struct Case {
        const char16_t* xpath; // null: the document
        bool element;
    } cases[] = {
        {nullptr, false},  {u"/r", true},         {u"/r/e", true},
        {u"/r/@a", false}, {u"/r/text()", false}, {u"/r/comment()", false},
    };
    for (const Case& c : cases) {
        ComPtr<IXMLDOMNode> node;
        if (c.xpath != nullptr)
            node = Select(c.xpath);
        // A borrowed pointer: node or doc_ keeps the object alive for the rest of the pass.
        IXMLDOMNode* target = c.xpath != nullptr ? node.get() : doc_.get();
        // Starts as a non-null dummy, so the null expected after a refusal proves that
        // QueryInterface wrote the out pointer.
        void* element = reinterpret_cast<void*>(1);
        HRESULT hr = target->QueryInterface(IID_IXMLDOMElement, &element);
        EXPECT_EQ(c.element ? S_OK : E_NOINTERFACE, hr) << Narrow(c.xpath ? c.xpath : u"doc");
        if (c.element) {
            // One object: the element view is the node pointer itself.
            EXPECT_EQ(
                static_cast<void*>(static_cast<IXMLDOMElement*>(static_cast<IXMLDOMNode*>(target))),
                element);
            // A successful QueryInterface hands over a counted reference, which has to be given
            // back or the leak check at the end of the test would see it.
            static_cast<IUnknown*>(element)->Release();
        } else {
            EXPECT_EQ(nullptr, element);
        }
        void* unknown = nullptr;
        // COM identity rule: asking any interface of an object for IUnknown gives one and the same
        // pointer.
        ASSERT_EQ(S_OK, target->QueryInterface(IID_IUnknown, &unknown));
        EXPECT_EQ(static_cast<IUnknown*>(target), unknown);
        static_cast<IUnknown*>(unknown)->Release();
        void* document = nullptr;
        EXPECT_EQ(c.xpath == nullptr ? S_OK : E_NOINTERFACE,
                  target->QueryInterface(IID_IXMLDOMDocument, &document));
        if (document != nullptr)
            static_cast<IUnknown*>(document)->Release();
    }
}

TEST_F(DocumentTest, CreationAsEachInterface) {
    struct Case {
        const IID* iid;
        HRESULT expected;
    } cases[] = {
        {&IID_IXMLDOMDocument, S_OK},
        {&IID_IXMLDOMNode, S_OK},
        {&IID_IUnknown, S_OK},
        {&IID_IXMLDOMElement, E_NOINTERFACE},
    };
    // An object can be created through any interface the document itself answers. The element
    // interface is refused, and the dummy pointer must then be overwritten with null.
    for (const Case& c : cases) {
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(c.expected, CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                               *c.iid, &object));
        if (SUCCEEDED(c.expected)) {
            // Creation hands out exactly one reference, so the Release below is the last one.
            EXPECT_EQ(1u, Refs(static_cast<IUnknown*>(object)));
            static_cast<IUnknown*>(object)->Release();
        } else {
            EXPECT_EQ(nullptr, object);
        }
    }
}

TEST_F(DocumentTest, LoadReplacesContentOrLeavesTheDocumentEmpty) {
    struct Case {
        // Held as a counted string because one row has a zero inside: its 10 units are 4 for
        // "<a>x", 1 for the zero and 5 for "y</a>". A plain pointer would end after the first 4
        // and test a different input.
        std::u16string text;
        HRESULT hr;
        // Written by the serialiser, so it can differ from the input: quotes become double, the
        // declaration is dropped and nodes at the top level are separated by newlines.
        std::u16string xml; // the document afterwards
    } cases[] = {
        {kProvisioning, S_OK, kProvisioning},
        {u"<a x='1'>t&amp;<b/></a>", S_OK, u"<a x=\"1\">t&amp;<b/></a>"},
        // The declaration's encoding does not apply to 16-bit text.
        {u"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\u00e9\U0001F600</a>", S_OK,
         u"<a>\u00e9\U0001F600</a>"},
        {u"<!--before--><a/><?pi data?>", S_OK, u"<!--before-->\n<a/>\n<?pi data?>"},
        {u"", S_FALSE, u""},
        {u"<a>", S_FALSE, u""},
        {u"<a></b>", S_FALSE, u""},
        {u"<a/><b/>", S_FALSE, u""},
        {u"plain text", S_FALSE, u""},
        {u"<a>&undefined;</a>", S_FALSE, u""},
        {std::u16string(u"<a>x\0y</a>", 10), S_FALSE, u""},
        {u"<a>\u0001</a>", S_FALSE, u""},
        {u"<a>\uFFFE</a>", S_FALSE, u""},
        {u"<a>\xD800</a>", S_FALSE, u""},
        {u"<a>\xDC00\xD800</a>", S_FALSE, u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        // Real content goes in before each row, so an empty document afterwards shows that a
        // failed load discarded the old tree and not that there was none.
        Load(u"<old><content/></old>");
        VARIANT_BOOL parsed = VARIANT_TRUE;
        EXPECT_EQ(c.hr, LoadInto(doc_.get(), c.text, &parsed));
        // Text that does not parse is no COM error: the call returns S_FALSE and the flag turns
        // false, and the two must agree.
        EXPECT_EQ(c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, parsed);
        EXPECT_EQ(c.xml, XmlOf(doc_.get()));
        ComPtr<IXMLDOMElement> root;
        // The load result serves again as the expected result here: S_OK when a root exists,
        // S_FALSE when the document was left empty.
        EXPECT_EQ(c.hr, doc_->get_documentElement(root.out()));
    }
}

TEST_F(DocumentTest, LoadWithoutFlagIsRefused) {
    ExactBstr text(u"<a/>");
    // The text is well formed, so the missing flag alone causes the refusal.
    EXPECT_EQ(E_INVALIDARG, doc_->loadXML(text.get(), nullptr));
}

TEST_F(DocumentTest, NodesOfOldContentStayUsableAfterLoad) {
    Load(u"<old><kept a=\"v\"/></old>");
    ComPtr<IXMLDOMNode> kept = Select(u"/old/kept");
    ComPtr<IXMLDOMNode> attr = Select(u"/old/kept/@a");
    Load(u"<new/>");
    EXPECT_EQ(u"<kept a=\"v\"/>", XmlOf(kept.get()));
    EXPECT_EQ(u"v", ValueOf(attr.get()));
    ComPtr<IXMLDOMNode> parent;
    // Nobody holds the old root here, yet the parent is still found: a held node keeps its
    // ancestors alive too.
    EXPECT_EQ(S_OK, kept->get_parentNode(parent.out()));
    EXPECT_EQ(u"old", NameOf(parent.get()));
    // The old tree is detached: it can be put back under the new content.
    ComPtr<IXMLDOMNode> root = Select(u"/new");
    // The append works because kept still belongs to this document object, unlike a node of a
    // clone, which is refused in the next test.
    ASSERT_EQ(S_OK, root->appendChild(kept.get(), nullptr));
    EXPECT_EQ(u"<new><kept a=\"v\"/></new>", XmlOf(doc_.get()));
}

TEST_F(DocumentTest, DocumentCloneIsAnIndependentDocument) {
    Load(kProvisioning);
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, doc_->cloneNode(VARIANT_TRUE, copy.out()));
    EXPECT_NE(static_cast<IXMLDOMNode*>(doc_.get()), copy.get());
    EXPECT_EQ(NODE_DOCUMENT, TypeOf(copy.get()));
    EXPECT_EQ(kProvisioning, XmlOf(copy.get()));
    ComPtr<IXMLDOMNode> original = Select(u"/wap-provisioningdoc");
    // An absolute path starts at the root of the tree the context node is in, so the same query
    // finds the copy's element here.
    ComPtr<IXMLDOMNode> copied = Select(u"/wap-provisioningdoc", copy.get());
    EXPECT_NE(original.get(), copied.get());
    ComPtr<IXMLDOMNode> appended;
    // Nodes are not carried over between documents by appendChild: it fails and leaves the out
    // pointer null.
    EXPECT_EQ(XMLDOM_E_HIERARCHY, original->appendChild(copied.get(), appended.out()));
    EXPECT_EQ(nullptr, appended.get());
}

// XPath reads a reference's text (beyond its equality tests, which libxml2
// makes on the nodes' own text) from the entity its document declares.
const char16_t kWithEntities[] =
    u"<!DOCTYPE r [<!ENTITY e \"entity text\"><!ENTITY g \"&e; and more\">"
    u"<!ENTITY unused \"never met\">]><r a=\"&g;\"><x>&e;</x></r>";

TEST_F(DocumentTest, ADocumentCloneSelectsAsTheOriginalDoesThroughEntities) {
    Load(kWithEntities);
    const char16_t* const selections[] = {u"/r/x[contains(., \"entity text\")]",
                                          u"/r[starts-with(@a, \"entity text and\")]"};
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, doc_->cloneNode(VARIANT_TRUE, copy.out()));
    for (const char16_t* xpath : selections)
        EXPECT_NE(nullptr, Select(xpath).get()) << Narrow(xpath);
    doc_.reset();
    for (const char16_t* xpath : selections)
        EXPECT_NE(nullptr, Select(xpath, copy.get()).get()) << Narrow(xpath);
    EXPECT_EQ(u"entity text and more", ValueOf(Select(u"/r/@a", copy.get()).get()));
}

// Each allocation of the copy failing in turn: out of memory, nothing left.
TEST_F(DocumentTest, ADocumentCloneOutOfMemoryLeavesNothing) {
    Load(kWithEntities);
    for (uint64_t n = 1;; ++n) {
        ComPtr<IXMLDOMNode> copy;
        devplatform::FailAllocation(n);
        const HRESULT hr = doc_->cloneNode(VARIANT_TRUE, copy.out());
        const uint64_t injected = devplatform::InjectedFailures();
        devplatform::ClearAllocationFault();
        if (injected == 0) {
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(u"entity text and more", ValueOf(Select(u"/r/@a", copy.get()).get()));
            break;
        }
        EXPECT_EQ(E_OUTOFMEMORY, hr) << n;
        EXPECT_EQ(nullptr, copy.get()) << n;
    }
}

} // namespace
