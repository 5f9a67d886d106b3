// Names interned in a document's dictionary and short texts kept in their
// nodes: they must survive every edit, copy and move, whichever document
// goes first.
#include "dom_fixture.h"

#include "cfgmgr/answer.h"
#include "internal/dom_internal.h"

#include <devplatform/xml_holders.h>

#include <string>
#include <string_view>

using namespace domtest;
using devplatform::dom::NodeOf;
using devplatform::dom::PlaceInPlaceOf;

namespace {

class DictionaryTest : public DomTest {
protected:
    static xmlDocPtr DocOf(IUnknown* document) {
        return reinterpret_cast<xmlDocPtr>(NodeOf(document));
    }
    static bool Interned(xmlDocPtr doc, const xmlChar* name) {
        return doc->dict != nullptr && xmlDictOwns(doc->dict, name) == 1;
    }
    static HRESULT SetAttribute(IXMLDOMNode* node, const std::u16string& name,
                                const std::u16string& value) {
        ExactBstr text(value);
        VARIANT variant;
        variant.vt = VT_BSTR;
        variant.bstrVal = text.get();
        ExactBstr attribute(name);
        return AsElement(node)->setAttribute(attribute.get(), variant);
    }
    static std::u16string Attribute(IXMLDOMNode* node, const std::u16string& name) {
        ExactBstr attribute(name);
        Variant value;
        EXPECT_EQ(S_OK, AsElement(node)->getAttribute(attribute.get(), value.out()));
        return value.get().vt == VT_BSTR ? Text(value.get().bstrVal) : u"(null)";
    }
    static devplatform::cfgmgr::Setting Parm(std::string_view name, std::string_view value) {
        devplatform::cfgmgr::Setting parm;
        parm.kind = devplatform::cfgmgr::Setting::Kind::Parm;
        parm.key = name;
        parm.value = value;
        parm.hasValue = true;
        return parm;
    }
    // A stored group of two parms, one of them a secret.
    static devplatform::cfgmgr::Setting Group() {
        devplatform::cfgmgr::Setting group;
        group.key = "CM_ProxyEntries";
        for (const char* name : {"Port", "Password"})
            group.children.edit().push_back(
                Parm(name, "a value long enough to be kept out of its node"));
        return group;
    }
    static std::string Dump(xmlNodePtr node) {
        devplatform::XmlPtr<xmlBuffer> buffer(xmlBufferCreate());
        xmlNodeDump(buffer.get(), node->doc, node, 0, 0);
        return reinterpret_cast<const char*>(xmlBufferContent(buffer.get()));
    }
    static constexpr const char16_t* kQuery =
        u"<wap-provisioningdoc><characteristic-query type=\"CM_ProxyEntries\"/>"
        u"</wap-provisioningdoc>";
    static constexpr const char16_t* kAnswer =
        u"<characteristic type=\"CM_ProxyEntries\">"
        u"<parm name=\"Port\" value=\"a value long enough to be kept out of its node\"/>"
        u"<parm name=\"Password\" value=\"********\"/></characteristic>";
};

TEST_F(DictionaryTest, LoadedAndCreatedNamesAreInterned) {
    Load(kProvisioning);
    const xmlDocPtr doc = DocOf(doc_.get());
    xmlNodePtr parm = NodeOf(Select(u"//parm").get());
    EXPECT_TRUE(Interned(doc, parm->name));
    EXPECT_TRUE(Interned(doc, parm->properties->name));
    ComPtr<IXMLDOMNode> created = NewElement(u"created");
    ASSERT_EQ(S_OK, SetAttribute(created.get(), u"fresh", u"v"));
    EXPECT_TRUE(Interned(doc, NodeOf(created.get())->name));
    EXPECT_TRUE(Interned(doc, NodeOf(created.get())->properties->name));
}

// With 8-byte pointers a libxml2 text node has room for 16 bytes, terminator included: 15
// characters fit and 16 do not. Attribute `a` takes the values in turn, so it grows past that
// limit, shrinks back to "x" and grows again to 300.
TEST_F(DictionaryTest, AttributeValuesOfEveryLengthSurviveEditsCopiesAndSelection) {
    Load(u"<r><e/></r>");
    ComPtr<IXMLDOMNode> e = Select(u"/r/e");
    // Around the length a text node holds in itself, both ways.
    const std::u16string values[] = {u"",
                                     u"1",
                                     u"fifteen chars!!",
                                     u"sixteen chars!!!",
                                     u"x",
                                     std::u16string(300, u'w'),
                                     u"<&\"> marks"};
    int added = 0;
    for (const std::u16string& value : values) {
        SCOPED_TRACE(Narrow(value));
        // The same attribute replaced, and a new one beside it.
        ASSERT_EQ(S_OK, SetAttribute(e.get(), u"a", value));
        // One digit per value, n0 to n6 for the seven here; an eleventh value would run past '9'.
        const std::u16string name = u"n" + std::u16string(1, static_cast<char16_t>(u'0' + added++));
        ASSERT_EQ(S_OK, SetAttribute(e.get(), name, value));
        EXPECT_EQ(value, Attribute(e.get(), u"a"));
        EXPECT_EQ(value, Attribute(e.get(), name));
        // An XPath 1.0 string literal has no escape for its own quote, so the value with a
        // quotation mark can't be searched for this way.
        if (value.find(u'"') == std::u16string::npos) {
            ComPtr<IXMLDOMNode> found = Select(u"//e[@a=\"" + value + u"\"]");
            EXPECT_EQ(e.get(), found.get());
        }
        ComPtr<IXMLDOMNode> copy;
        ASSERT_EQ(S_OK, e->cloneNode(VARIANT_TRUE, copy.out()));
        EXPECT_EQ(value, Attribute(copy.get(), u"a"));
    }
    // `a` stays first and holds the last value, since replacing it keeps its place; n0 to n6
    // follow in the order they were added.
    EXPECT_EQ(u"<e a=\"&lt;&amp;&quot;&gt; marks\" n0=\"\" n1=\"1\" n2=\"fifteen chars!!\" "
              u"n3=\"sixteen chars!!!\" n4=\"x\" n5=\"" +
                  values[5] + u"\" n6=\"&lt;&amp;&quot;&gt; marks\"/>",
              XmlOf(e.get()));
}

TEST_F(DictionaryTest, CopiesOutliveTheirOriginals) {
    Load(kProvisioning);
    ComPtr<IXMLDOMNode> entry = Select(u"//characteristic[@type=\"WAP\"]");
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, entry->cloneNode(VARIANT_TRUE, copy.out()));
    ComPtr<IXMLDOMNode> parent = Select(u"/wap-provisioningdoc/characteristic");
    ASSERT_EQ(S_OK, parent->removeChild(entry.get(), nullptr));
    // Drops the test's own hold on the removed original, so the copy has to stand without it.
    entry.reset();
    EXPECT_EQ(u"<characteristic type=\"WAP\"><parm name=\"UserName\" value=\"wap\"/>"
              u"</characteristic>",
              XmlOf(copy.get()));

    // A copied document has a dictionary of its own, and works on alone.
    ComPtr<IXMLDOMNode> copiedDocument;
    ASSERT_EQ(S_OK, doc_->cloneNode(VARIANT_TRUE, copiedDocument.out()));
    const std::u16string text = XmlOf(doc_.get());
    const xmlDocPtr copiedDoc = DocOf(copiedDocument.get());
    EXPECT_NE(nullptr, copiedDoc->dict);
    EXPECT_NE(DocOf(doc_.get())->dict, copiedDoc->dict);
    // The element copy and the parent also belong to the first document, so they are released with
    // it before the copied document is read again.
    copy.reset();
    parent.reset();
    doc_.reset();
    EXPECT_EQ(text, XmlOf(copiedDocument.get()));
    ComPtr<IXMLDOMDocument> asDocument;
    ASSERT_EQ(S_OK, copiedDocument->QueryInterface(IID_IXMLDOMDocument,
                                                   reinterpret_cast<void**>(asDocument.out())));
    ASSERT_EQ(S_OK, LoadInto(asDocument.get(), u"<again a=\"1\"/>"));
    EXPECT_EQ(u"1", ValueOf(Select(u"/again/@a", asDocument.get()).get()));
}

TEST_F(DictionaryTest, ObjectsOfDiscardedContentStayReadableAfterAReload) {
    Load(kProvisioning);
    ComPtr<IXMLDOMNode> parm = Select(u"//parm[@name=\"UserName\"]");
    // The new content also has a parm named UserName, but without a value, so an old object that
    // had slipped over to the new node would show in its text.
    Load(u"<other b=\"2\"><parm name=\"UserName\"/></other>");
    EXPECT_EQ(u"<parm name=\"UserName\" value=\"guest\"/>", XmlOf(parm.get()));
    EXPECT_EQ(u"<other b=\"2\"><parm name=\"UserName\"/></other>", XmlOf(doc_.get()));
}

TEST_F(DictionaryTest, ADocumentLoadedAgainKeepsOnlyTheNamesItHolds) {
    for (int i = 0; i < 50; ++i) {
        std::u16string n;
        for (char digit : std::to_string(i))
            n += static_cast<char16_t>(digit);
        Load(u"<r" + n + u" a" + n + u"=\"v\"/>");
        // The same cached expression on each new content.
        EXPECT_EQ(u"v", ValueOf(Select(u"/*/@*").get()));
    }
    EXPECT_EQ(u"<r49 a49=\"v\"/>", XmlOf(doc_.get()));
    // The 50 loads bring 100 different names, r0 and a0 to r49 and a49; a dictionary carried from
    // load to load would be far over this limit.
    EXPECT_GT(10, xmlDictSize(DocOf(doc_.get())->dict));
}

TEST_F(DictionaryTest, AnswersAreBuiltWithTheNamesOfTheDocumentTheyAnswer) {
    Load(kQuery);
    const xmlDocPtr doc = DocOf(doc_.get());
    {
        devplatform::cfgmgr::AnswerDocument answers;
        xmlNodePtr query = NodeOf(Select(u"//characteristic-query").get());
        ASSERT_EQ(S_OK, answers.AddGroup(query, Group(), true));
        xmlNodePtr answer = answers.answers().front().answer;
        EXPECT_EQ(doc, answer->doc);
        EXPECT_TRUE(Interned(doc, answer->name));
        EXPECT_TRUE(Interned(doc, answer->children->properties->name));
        ASSERT_EQ(S_OK, answers.PlaceAll([this](xmlNodePtr q, xmlNodePtr a) {
            return PlaceInPlaceOf(doc_.get(), q, a);
        }));
    }
    EXPECT_EQ(u"<wap-provisioningdoc>" + std::u16string(kAnswer) + u"</wap-provisioningdoc>",
              XmlOf(doc_.get()));
}

// Every entry names the same parms: a long name is kept once, in the
// dictionary, and must still read, change and copy as any other text.
TEST_F(DictionaryTest, AnswersKeepEachLongKeyOnceAndItEditsAsAnyText) {
    using devplatform::cfgmgr::Setting;
    const std::string longName = "GPRSInfoAccessPointName";
    const std::string longValue = "apn.example.com, longer than a node holds";
    Setting group;
    group.key = "CM_ProxyEntries";
    for (const char* entryName : {"First", "Second"}) {
        Setting entry;
        entry.key = entryName;
        entry.children.edit().push_back(Parm(longName, longValue));
        group.children.edit().push_back(entry);
    }
    Load(kQuery);
    const xmlDocPtr doc = DocOf(doc_.get());
    {
        devplatform::cfgmgr::AnswerDocument answers;
        ASSERT_EQ(S_OK,
                  answers.AddGroup(NodeOf(Select(u"//characteristic-query").get()), group, true));
        ASSERT_EQ(S_OK, answers.PlaceAll([this](xmlNodePtr q, xmlNodePtr a) {
            return PlaceInPlaceOf(doc_.get(), q, a);
        }));
    }
    xmlNodePtr first = NodeOf(Select(u"//characteristic[@type=\"First\"]/parm").get());
    xmlNodePtr second = NodeOf(Select(u"//characteristic[@type=\"Second\"]/parm").get());
    const xmlChar* name = first->properties->children->content;
    EXPECT_TRUE(Interned(doc, name));
    EXPECT_EQ(name, second->properties->children->content);
    EXPECT_FALSE(Interned(doc, first->properties->next->children->content));

    ComPtr<IXMLDOMNode> parm = Select(u"//characteristic[@type=\"First\"]/parm");
    ComPtr<IXMLDOMNode> copy;
    ASSERT_EQ(S_OK, parm->cloneNode(VARIANT_TRUE, copy.out()));
    for (const std::u16string& renamed : {std::u16string(u"Short"), std::u16string(40, u'n')}) {
        ASSERT_EQ(S_OK, SetAttribute(parm.get(), u"name", renamed));
        EXPECT_EQ(renamed, Attribute(parm.get(), u"name"));
    }
    const std::u16string wideName(longName.begin(), longName.end());
    EXPECT_EQ(wideName, Attribute(copy.get(), u"name"));
    EXPECT_EQ(wideName,
              Attribute(Select(u"//characteristic[@type=\"Second\"]/parm").get(), u"name"));
}

// The answers placed belong to the document; the builder frees the others.
TEST_F(DictionaryTest, AnswersNotPlacedGoWithTheirBuilder) {
    Load(u"<wap-provisioningdoc><characteristic-query type=\"CM_ProxyEntries\"/>"
         u"<characteristic-query type=\"CM_ProxyEntries\"/></wap-provisioningdoc>");
    const std::u16string kSecondQuery = u"<characteristic-query type=\"CM_ProxyEntries\"/>";
    {
        devplatform::cfgmgr::AnswerDocument answers;
        for (const char16_t* query : {u"/*/*[1]", u"/*/*[2]"})
            ASSERT_EQ(S_OK, answers.AddGroup(NodeOf(Select(query).get()), Group(), true));
        int calls = 0;
        EXPECT_EQ(E_OUTOFMEMORY, answers.PlaceAll([&](xmlNodePtr q, xmlNodePtr a) {
            return ++calls == 1 ? PlaceInPlaceOf(doc_.get(), q, a) : E_OUTOFMEMORY;
        }));
        EXPECT_EQ(2, calls);
    }
    EXPECT_EQ(u"<wap-provisioningdoc>" + std::u16string(kAnswer) + kSecondQuery +
                  u"</wap-provisioningdoc>",
              XmlOf(doc_.get()));
}

} // namespace
