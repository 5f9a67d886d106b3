// selectSingleNode: XPath 1.0 relative to the node, the first match in
// document order, one object per node.
#include "dom_fixture.h"

#include <cstddef>

using namespace domtest;

namespace {

// Runs selectSingleNode queries and checks the result code, the node found and the identity of its
// object. ExpectSelections works through tables of SelectCase on the document, while other tests
// start from a node in the tree or in a detached clone. The provisioning document is loaded before
// each test, and a test that needs other content loads over it. S_OK means a match, S_FALSE a
// sound query that matches nothing, and a failure code a query that can't be run or doesn't yield
// nodes.
struct SelectCase {
    const char16_t* xpath;
    HRESULT hr;
    // Null where just the result code is checked or nothing is found.
    const char16_t* xml; // of the node found
};

class SelectTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        Load(kProvisioning);
    }
    template <size_t N> void ExpectSelections(const SelectCase (&cases)[N]) {
        for (const SelectCase& c : cases) {
            SCOPED_TRACE(Narrow(c.xpath));
            ComPtr<IXMLDOMNode> node = Select(c.xpath, nullptr, c.hr);
            if (c.xml != nullptr && node.get() != nullptr) {
                EXPECT_EQ(c.xml, XmlOf(node.get()));
            }
        }
    }
};

TEST_F(SelectTest, ExpressionsFromTheDocument) {
    // Bad syntax, an unknown function, the undeclared prefix p, and results that are a number,
    // string or boolean instead of nodes all give E_FAIL. The last query holds a lone surrogate,
    // which is not valid UTF-16, and gives E_INVALIDARG.
    const SelectCase cases[] = {
        {u"/wap-provisioningdoc", S_OK, nullptr},
        {u"/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]", S_OK, nullptr},
        {u"//characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"WAP\"]", S_OK,
         u"<characteristic type=\"WAP\"><parm name=\"UserName\" value=\"wap\"/></characteristic>"},
        // First in document order, whatever order the expression names.
        {u"//characteristic[@type=\"WAP\"] | //characteristic[@type=\"Internet\"]", S_OK,
         u"<characteristic type=\"Internet\"><parm name=\"ConnectsTo\" value=\"Internet\"/>"
         u"<parm name=\"UserName\" value=\"guest\"/></characteristic>"},
        {u"//parm[@name=\"UserName\"]", S_OK, u"<parm name=\"UserName\" value=\"guest\"/>"},
        {u"(//parm)[last()]", S_OK, u"<parm name=\"UserName\" value=\"wap\"/>"},
        {u"//parm[@name=\"UserName\"]/@value", S_OK, u"value=\"guest\""},
        {u"/", S_OK, nullptr},
        {u"/wap-provisioningdoc/characteristic[@type=\"CM_ProxyEntries\"]", S_FALSE, nullptr},
        {u"/nothing", S_FALSE, nullptr},
        {u"//parm[@name=\"Password\"]/@value", S_FALSE, nullptr},
        {u"", E_FAIL, nullptr},
        {u"/wap-provisioningdoc[", E_FAIL, nullptr},
        {u"//characteristic[@type=\"WAP\"", E_FAIL, nullptr},
        {u"///", E_FAIL, nullptr},
        {u"no-such-function()", E_FAIL, nullptr},
        {u"count(//parm)", E_FAIL, nullptr},
        {u"string(/)", E_FAIL, nullptr},
        {u"1 = 1", E_FAIL, nullptr},
        {u"//p:parm", E_FAIL, nullptr},
        {u"/a\xD800", E_INVALIDARG, nullptr},
    };
    ExpectSelections(cases);
}

TEST_F(SelectTest, NothingInsideTheDocumentTypeIsFound) {
    // libxml2's preceding axis follows an entity reference into its
    // declaration's content, and up through the declaration and the DTD.
    Load(u"<!DOCTYPE r [<!ENTITY e \"<b>x</b>\">]><r>&e;<c/></r>");
    // Inside r only the reference stands before c, and the b it stands for lives in the DTD, so
    // queries along preceding must come back empty, even with node(). In the unions the DTD's
    // nodes are passed over and the other branch supplies the result, c or r.
    const SelectCase cases[] = {
        {u"/r/c/preceding::b", S_FALSE, nullptr},
        {u"/r/c/preceding::text()", S_FALSE, nullptr},
        {u"/r/c/preceding::b/..", S_FALSE, nullptr},
        {u"/r/c/preceding::b/../..", S_FALSE, nullptr},
        {u"/r/c/preceding::*", S_FALSE, nullptr},
        {u"/r/c/preceding::node()", S_FALSE, nullptr},
        // The first reachable one in document order.
        {u"/r/c/preceding::node() | /r/c", S_OK, u"<c/>"},
        {u"/r/c/preceding::b | /r", S_OK, u"<r>&e;<c/></r>"},
    };
    ExpectSelections(cases);
}

TEST_F(SelectTest, NullQueryIsAnEmptyExpression) {
    ComPtr<IXMLDOMNode> node;
    // A null BSTR counts by convention as an empty string, so this fails like the empty query in
    // the first table; a missing out pointer is refused as an argument error instead.
    EXPECT_EQ(E_FAIL, doc_->selectSingleNode(nullptr, node.out()));
    EXPECT_EQ(nullptr, node.get());
    Bstr query(u"/");
    EXPECT_EQ(E_INVALIDARG, doc_->selectSingleNode(query.get(), nullptr));
}

TEST_F(SelectTest, RelativeToTheNode) {
    ComPtr<IXMLDOMNode> wap = Select(u"//characteristic[@type=\"WAP\"]");
    // The fourth query climbs to the parent, and so finds the value of Internet's first parm,
    // which comes ahead of WAP's own in document order.
    struct Case {
        const char16_t* xpath;
        HRESULT hr;
        const char16_t* value; // of the "value" attribute, or the node's value
    } cases[] = {
        {u"./parm[@name=\"UserName\"]/@value", S_OK, u"wap"},
        {u"parm/@name", S_OK, u"UserName"},
        {u"./parm[@name=\"ConnectsTo\"]", S_FALSE, nullptr},
        {u"../characteristic/parm/@value", S_OK, u"Internet"},
        {u"@type", S_OK, u"WAP"},
        // An absolute path still starts at the document.
        {u"/wap-provisioningdoc/characteristic/@type", S_OK, u"CM_GPRSEntries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xpath));
        ComPtr<IXMLDOMNode> node = Select(c.xpath, wap.get(), c.hr);
        if (c.value != nullptr && node.get() != nullptr) {
            EXPECT_EQ(c.value, ValueOf(node.get()));
        }
    }
}

TEST_F(SelectTest, SameNodeComesBackAsTheSamePointerAndCountsReturn) {
    ComPtr<IXMLDOMNode> root = Select(u"/wap-provisioningdoc");
    // Read after root exists, so that root's hold on the document is already counted.
    const ULONG docRefs = Refs(doc_.get());
    const ULONG rootRefs = Refs(root.get());
    EXPECT_EQ(1u, rootRefs);
    const char16_t* paths[] = {u"/wap-provisioningdoc", u"//characteristic/..",
                               u"//parm/ancestor::wap-provisioningdoc"};
    // Each path reaches the root another way and must give the same object, with one more
    // reference while again lives.
    for (const char16_t* path : paths) {
        ComPtr<IXMLDOMNode> again = Select(path);
        EXPECT_EQ(root.get(), again.get()) << Narrow(path);
        EXPECT_EQ(rootRefs + 1, Refs(root.get()));
    }
    EXPECT_EQ(rootRefs, Refs(root.get()));

    const devplatform::LiveCounts before = HeldByCallers();
    {
        ComPtr<IXMLDOMNode> parm = Select(u"//parm/@value");
        EXPECT_EQ(u"Internet", ValueOf(parm.get()));
        EXPECT_EQ(u"value", NameOf(parm.get()));
        // Just one object is added, for the attribute; the parm element it belongs to gets none.
        EXPECT_EQ(before.comObjects + 1, devplatform::Live().comObjects);
        // Every node object holds its document.
        EXPECT_EQ(docRefs + 1, Refs(doc_.get()));
        ComPtr<IXMLDOMNode> selfSelected = Select(u".", parm.get());
        EXPECT_EQ(parm.get(), selfSelected.get());
    }
    // With parm and selfSelected gone, the object and reference counts must be back where they
    // were.
    EXPECT_EQ(before, HeldByCallers());
    EXPECT_EQ(docRefs, Refs(doc_.get()));
    EXPECT_EQ(rootRefs, Refs(root.get()));
}

TEST_F(SelectTest, DetachedNodeSelectsInItsOwnTree) {
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"WAP\"]");
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, entry->cloneNode(VARIANT_TRUE, copy.out()));
    ComPtr<IXMLDOMNode> parm = Select(u"parm", copy.get());
    ComPtr<IXMLDOMNode> original = Select(u"parm", entry.get());
    // The clone has a parm of its own, so the pointers must differ, while its parent is the very
    // object held in copy.
    EXPECT_NE(original.get(), parm.get());
    ComPtr<IXMLDOMNode> parent;
    ASSERT_EQ(S_OK, parm->get_parentNode(parent.out()));
    EXPECT_EQ(copy.get(), parent.get());
}

TEST_F(SelectTest, LibxmlPrintsNothing) {
    StderrCapture capture;
    // These fail at different stages: in parsing, in evaluation, or for a result that isn't nodes.
    // A negative HRESULT means failure, so S_FALSE would not pass below.
    const char16_t* queries[] = {u"no-such-function()", u"//a[",  u"count(/)",
                                 u"$undefined",         u"//p:x", u"1 div"};
    for (const char16_t* query : queries) {
        ComPtr<IXMLDOMNode> node;
        Bstr text(query);
        EXPECT_LT(doc_->selectSingleNode(text.get(), node.out()), 0) << Narrow(query);
    }
    // Malformed text, an undefined entity, an undeclared prefix and an external DTD; the load
    // results are ignored, as just the silence counts here.
    const char16_t* documents[] = {u"<a>", u"<a>&nope;</a>", u"<a xmlns:p='x'><q:b/></a>",
                                   u"<!DOCTYPE a SYSTEM \"/nonexistent.dtd\"><a/>"};
    for (const char16_t* text : documents)
        LoadInto(doc_.get(), text);
    EXPECT_EQ("", capture.Take());
}

} // namespace
