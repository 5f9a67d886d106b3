// Reading nodes (value, name, type, neighbours) and reading and writing
// attributes.
#include "dom_fixture.h"

#include <climits>

using namespace domtest;

namespace {

// Starts each test with the same loaded document and two references to its root element: root_ for
// the node calls and element_ for the attribute calls. The root has the attributes id and xml:lang
// and five children: text, comment, CDATA section, processing instruction and the element e. The
// expected strings and counts in the tests follow from that text, so a change to it has to be
// carried into them.
class ValuesTest : public DomTest {
protected:
    void SetUp() override {
        DomTest::SetUp();
        Load(u"<r id=\"7\" xml:lang=\"en\">text &amp; more<!--note--><![CDATA[<raw>]]>"
             u"<?target data?><e/></r>");
        root_ = Select(u"/r");
        element_ = AsElement(root_.get());
    }
    // Both references are dropped before the base teardown runs, the reverse of the order in
    // SetUp.
    void TearDown() override {
        element_.reset();
        root_.reset();
        DomTest::TearDown();
    }

    // The caller initialises value first and clears it after a successful read.
    HRESULT Get(const std::u16string& name, VARIANT* value) {
        ExactBstr text(name);
        return element_->getAttribute(text.get(), value);
    }
    HRESULT Set(const std::u16string& name, const VARIANT& value) {
        ExactBstr text(name);
        return element_->setAttribute(text.get(), value);
    }
    // An attribute that is not there comes back as "(null)", which keeps it apart from one with an
    // empty value, "". The result code is checked against the variant: S_OK goes with a string,
    // S_FALSE with anything else. The text is copied out before VariantClear frees the string
    // behind it.
    std::u16string Attribute(const std::u16string& name) {
        VARIANT value;
        VariantInit(&value);
        HRESULT hr = Get(name, &value);
        std::u16string text = value.vt == VT_BSTR ? Text(value.bstrVal) : u"(null)";
        EXPECT_EQ(value.vt == VT_BSTR ? S_OK : S_FALSE, hr);
        VariantClear(&value);
        return text;
    }

    ComPtr<IXMLDOMNode> root_;
    ComPtr<IXMLDOMElement> element_;
};

// XPath counts a CDATA section as text, so text()[2] under the root is the <raw> section, with the
// comment between it and text()[1]. The value of the first text node has its &amp; already
// resolved to &.
TEST_F(ValuesTest, NodeValueNameAndTypeByKind) {
    struct Case {
        const char16_t* xpath; // null: the document
        const char16_t* value;
        const char16_t* name;
        DOMNodeType type;
    } cases[] = {
        {nullptr, u"(null)", u"#document", NODE_DOCUMENT},
        {u"/r", u"(null)", u"r", NODE_ELEMENT},
        {u"/r/e", u"(null)", u"e", NODE_ELEMENT},
        {u"/r/@id", u"7", u"id", NODE_ATTRIBUTE},
        {u"/r/@xml:lang", u"en", u"xml:lang", NODE_ATTRIBUTE},
        {u"/r/text()", u"text & more", u"#text", NODE_TEXT},
        {u"/r/comment()", u"note", u"#comment", NODE_COMMENT},
        {u"/r/text()[2]", u"<raw>", u"#cdata-section", NODE_CDATA_SECTION},
        {u"/r/processing-instruction()", u"data", u"target", NODE_PROCESSING_INSTRUCTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.xpath ? c.xpath : u"document"));
        ComPtr<IXMLDOMNode> node;
        if (c.xpath != nullptr)
            node = Select(c.xpath);
        // target only borrows the pointer; node or doc_ keeps the object alive through the checks.
        IXMLDOMNode* target = c.xpath != nullptr ? node.get() : doc_.get();
        EXPECT_EQ(c.value, ValueOf(target));
        EXPECT_EQ(c.name, NameOf(target));
        EXPECT_EQ(c.type, TypeOf(target));
    }
}

TEST_F(ValuesTest, WalkingChildrenAndNeighbours) {
    std::u16string names;
    ComPtr<IXMLDOMNode> child;
    ASSERT_EQ(S_OK, root_->get_firstChild(child.out()));
    while (child.get() != nullptr) {
        names += NameOf(child.get()) + u",";
        ComPtr<IXMLDOMNode> parent;
        EXPECT_EQ(S_OK, child->get_parentNode(parent.out()));
        // Compares pointers, not contents: each child has to lead back to the very object that
        // root_ holds.
        EXPECT_EQ(root_.get(), parent.get());
        ComPtr<IXMLDOMNode> next;
        HRESULT hr = child->get_nextSibling(next.out());
        EXPECT_EQ(next.get() != nullptr ? S_OK : S_FALSE, hr);
        // The reference moves from next to child and the node just visited is released. After e,
        // next is null and the loop ends.
        child = std::move(next);
    }
    EXPECT_EQ(u"#text,#comment,#cdata-section,target,e,", names);

    ComPtr<IXMLDOMNode> leaf = Select(u"/r/e");
    ComPtr<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, leaf->get_firstChild(none.out()));
    EXPECT_EQ(nullptr, none.get());
    ComPtr<IXMLDOMNode> top;
    EXPECT_EQ(S_OK, root_->get_parentNode(top.out()));
    // The cast makes both sides pointers to the same interface, so the comparison is one of object
    // identity.
    EXPECT_EQ(static_cast<IXMLDOMNode*>(doc_.get()), top.get());
    EXPECT_EQ(S_FALSE, doc_->get_parentNode(none.out()));

    // An attribute has no parent or siblings; its child is its text.
    ComPtr<IXMLDOMNode> id = Select(u"/r/@id");
    EXPECT_EQ(S_FALSE, id->get_parentNode(none.out()));
    EXPECT_EQ(S_FALSE, id->get_nextSibling(none.out()));
    ComPtr<IXMLDOMNode> idText;
    ASSERT_EQ(S_OK, id->get_firstChild(idText.out()));
    EXPECT_EQ(u"7", ValueOf(idText.get()));

    ComPtr<IXMLDOMDocument> owner;
    EXPECT_EQ(S_OK, id->get_ownerDocument(owner.out()));
    EXPECT_EQ(doc_.get(), owner.get());
}

// The comment's next sibling is the element r, although the DOCTYPE stands between them in the
// text. The reference &e; stays a node of its own, with the entity's name but no value and no
// children, even though the entity is declared as "x".
TEST_F(ValuesTest, DocumentTypeIsNotAChild) {
    // From here on only doc_ is used; root_ and element_ still refer to the content loaded in
    // SetUp.
    Load(u"<!--c--><!DOCTYPE r [<!ENTITY e \"x\">]><r>&e;</r>");
    ComPtr<IXMLDOMNode> first;
    ASSERT_EQ(S_OK, doc_->get_firstChild(first.out()));
    EXPECT_EQ(NODE_COMMENT, TypeOf(first.get()));
    ComPtr<IXMLDOMNode> next;
    ASSERT_EQ(S_OK, first->get_nextSibling(next.out()));
    EXPECT_EQ(u"r", NameOf(next.get()));
    ComPtr<IXMLDOMNode> reference;
    ASSERT_EQ(S_OK, next->get_firstChild(reference.out()));
    EXPECT_EQ(NODE_ENTITY_REFERENCE, TypeOf(reference.get()));
    EXPECT_EQ(u"e", NameOf(reference.get()));
    EXPECT_EQ(u"(null)", ValueOf(reference.get()));
    ComPtr<IXMLDOMNode> none;
    EXPECT_EQ(S_FALSE, reference->get_firstChild(none.out()));
}

// Names match as written, prefix included, so lang does not find xml:lang. An empty name counts as
// not found, while a name with half a surrogate pair, or null pointers, are refused as invalid.
TEST_F(ValuesTest, GetAttribute) {
    EXPECT_EQ(u"7", Attribute(u"id"));
    EXPECT_EQ(u"en", Attribute(u"xml:lang"));
    EXPECT_EQ(u"(null)", Attribute(u"lang"));
    EXPECT_EQ(u"(null)", Attribute(u"missing"));
    EXPECT_EQ(u"(null)", Attribute(u""));
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(E_INVALIDARG, Get(u"a\xDC00", &value));
    EXPECT_EQ(E_INVALIDARG, element_->getAttribute(nullptr, nullptr));
}

// Each variant is tried on an attribute the document lacks at first, fresh, and on one it has, id.
// VT_UINT with -1 is stored as 4294967295, the same 32 bits read without a sign.
TEST_F(ValuesTest, SetAttributeByVariantType) {
    struct Case {
        VARIANT value;
        HRESULT hr;
        const char16_t* stored;
    };
    // literal owns the string; text and the table's copy of it share the pointer, so none of these
    // variants may be cleared.
    Bstr literal(u"a&amp;b<\"c\">");
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = literal.get();
    // A null string pointer is a valid VT_BSTR that means empty text: the attribute is set to ""
    // and not refused.
    VARIANT nullText = text;
    nullText.bstrVal = nullptr;
    const Case cases[] = {
        {text, S_OK, u"a&amp;b<\"c\">"},
        {nullText, S_OK, u""},
        {IntVariant(VT_INT, -1), S_OK, u"-1"},
        {IntVariant(VT_INT, INT_MIN), S_OK, u"-2147483648"},
        {IntVariant(VT_INT, 42), S_OK, u"42"},
        {IntVariant(VT_I4, -7), S_OK, u"-7"},
        {IntVariant(VT_UINT, -1), S_OK, u"4294967295"},
        {IntVariant(VT_BOOL, 0), E_INVALIDARG, nullptr},
        {IntVariant(VT_EMPTY, 0), E_INVALIDARG, nullptr},
        {IntVariant(VT_NULL, 0), E_INVALIDARG, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.vt);
        for (const char16_t* name : {u"fresh", u"id"}) {
            // Taken anew before each call, because the accepted cases change the document for
            // those that follow.
            const std::u16string before = XmlOf(doc_.get());
            EXPECT_EQ(c.hr, Set(name, c.value));
            if (c.stored != nullptr) {
                EXPECT_EQ(c.stored, Attribute(name));
            } else {
                EXPECT_EQ(before, XmlOf(doc_.get()));
            }
        }
    }
    // The text is stored as given, never read as markup.
    ASSERT_EQ(S_OK, Set(u"fresh", text));
    ComPtr<IXMLDOMNode> fresh = Select(u"/r/@fresh");
    // Setting a&amp;b gives &amp;amp; in the XML: the ampersand itself is escaped, so reading the
    // document back yields the same characters.
    EXPECT_EQ(u"fresh=\"a&amp;amp;b&lt;&quot;c&quot;&gt;\"", XmlOf(fresh.get()));
    LONG count = 0;
    EXPECT_EQ(S_OK, element_->get_attributeCount(&count));
    // id, xml:lang and fresh: setting a name again replaces its value and adds no second
    // attribute.
    EXPECT_EQ(3, count);
}

TEST_F(ValuesTest, SetAttributeRefusesWhatXmlCannotHold) {
    const std::u16string before = XmlOf(doc_.get());
    // Strings instead of pointers, because one value contains a zero character. Its length is
    // given as 11 (4 + 1 + 6), since a plain literal would end at the zero.
    struct Case {
        std::u16string name;
        std::u16string value;
    } cases[] = {
        {u"ok", u"lone \xD800 high"},
        {u"ok", u"lone \xDC00 low"},
        {u"ok", std::u16string(u"zero\0inside", 11)},
        {u"ok", u"control \u0001"},
        {u"ok", u"not a character \uFFFE"},
        {u"", u"v"},
        {u"two words", u"v"},
        {u"1digit", u"v"},
        {u"a\xD800", u"v"},
    };
    for (const Case& c : cases) {
        // value owns the text and outlives the call; v only points to it and is not cleared.
        ExactBstr value(c.value);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = value.get();
        EXPECT_EQ(E_INVALIDARG, Set(c.name, v)) << Narrow(c.name) << " " << Narrow(c.value);
    }
    // One comparison covers all nine refusals: a single one that had stored something would show
    // here.
    EXPECT_EQ(before, XmlOf(doc_.get()));
    // Characters beyond the 16-bit range arrive whole.
    ExactBstr pair(u"smile \U0001F600 \u00e9");
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = pair.get();
    EXPECT_EQ(S_OK, Set(u"face", v));
    // The character takes two code units, a high and a low surrogate. Only an unpaired half is
    // refused, as in the table above.
    EXPECT_EQ(u"smile \U0001F600 \u00e9", Attribute(u"face"));
}

TEST_F(ValuesTest, ReplacedAttributeTextObjectStaysValid) {
    ComPtr<IXMLDOMNode> id = Select(u"/r/@id");
    ComPtr<IXMLDOMNode> oldText;
    // Has to be fetched before the value changes; afterwards the attribute's first child is the
    // new text.
    ASSERT_EQ(S_OK, id->get_firstChild(oldText.out()));
    EXPECT_EQ(S_OK, Set(u"id", IntVariant(VT_INT, 8)));
    // The same attribute object, a new value; the old text lives on apart.
    ComPtr<IXMLDOMNode> again = Select(u"/r/@id");
    EXPECT_EQ(id.get(), again.get());
    EXPECT_EQ(u"8", ValueOf(id.get()));
    EXPECT_EQ(u"7", ValueOf(oldText.get()));
    ComPtr<IXMLDOMNode> none;
    // The replaced text is cut off from the attribute but keeps its value for as long as someone
    // holds it.
    EXPECT_EQ(S_FALSE, oldText->get_parentNode(none.out()));
}

// Loaded attributes keep their order in the text and a new one goes last. Indexes run from 0 to
// count - 1, so with three attributes both 3 and -1 are refused and the name stays null.
TEST_F(ValuesTest, AttributeNamesInOrder) {
    LONG count = 0;
    ASSERT_EQ(S_OK, element_->get_attributeCount(&count));
    ASSERT_EQ(2, count);
    EXPECT_EQ(S_OK, Set(u"added", IntVariant(VT_INT, 1)));
    ASSERT_EQ(S_OK, element_->get_attributeCount(&count));
    EXPECT_EQ(3, count);
    std::u16string names;
    for (LONG i = 0; i < count; ++i) {
        Bstr name;
        ASSERT_EQ(S_OK, element_->get_attributeName(i, name.out()));
        names += Text(name.get()) + u",";
    }
    EXPECT_EQ(u"id,xml:lang,added,", names);
    Bstr name;
    EXPECT_EQ(E_INVALIDARG, element_->get_attributeName(3, name.out()));
    EXPECT_EQ(E_INVALIDARG, element_->get_attributeName(-1, name.out()));
    EXPECT_EQ(nullptr, name.get());
}

} // namespace
