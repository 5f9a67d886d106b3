// Collection kinds, finding a collection, and deletion marks in the working
// document.
#include "entries_fixture.h"

#include <devplatform/control.h>

namespace {

using CollectionTest = EntriesTest;

// Callers pass the kinds by value across the library boundary.
static_assert(CMEntry_PPP == 0 && CMEntry_GPRS == 1 && CMEntry_Proxy == 2 &&
                  CMEntry_Mappings == 3 && CMEntry_Networks == 4,
              "collection kinds keep their values");

// Kept apart from its collection so that the expected documents can append marks behind the two
// entries.
const std::string kGprsBody =
    Char("Internet", Parm("UserName", "alice")) + Char("Work", Parm("UserName", "bob"));
const std::string kGprsDoc = Root(Char("CM_GPRSEntries", kGprsBody));

// Hands the caller a reference to release, which the tests leave to a ComPtr. The expectation is
// not fatal, so the result can be null after a failed selection.
IXMLDOMNode* Select(const CMQuery& q, const char16_t* xpath) {
    IXMLDOMNode* node = nullptr;
    EXPECT_EQ(q.m_pUtil->SelectSingleNode(W(xpath), &node), S_OK) << Narrow(xpath);
    return node;
}

std::string NodeXml(IXMLDOMNode* node) {
    Bstr xml;
    EXPECT_EQ(node->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

// Kinds 0 to 4 each give a fixed name. 5 and -1 lie just outside that range and must be refused
// without writing to the out pointer.
TEST_F(CollectionTest, EachKindNamesItsCollection) {
    struct Row {
        int kind;
        HRESULT hr;
        std::u16string type;
    };
    const Row rows[] = {
        {0, S_OK, u"CM_PPPEntries"},      {1, S_OK, u"CM_GPRSEntries"},
        {2, S_OK, u"CM_ProxyEntries"},    {3, S_OK, u"CM_Mappings"},
        {4, S_OK, u"CM_Networks"},        {5, E_INVALIDARG, u"untouched"},
        {-1, E_INVALIDARG, u"untouched"},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    // Drops whatever building the query has traced, so the check after the loop sees only the
    // lookups.
    RestartCapture();
    for (const Row& row : rows) {
        // A preset text shows whether the call wrote anything: for kind 5 it must still read
        // "untouched".
        const WCHAR* type = W(u"untouched");
        EXPECT_EQ(q.m_pUtil->GetCollectionName(static_cast<CMEntryKind>(row.kind), &type), row.hr)
            << row.kind;
        EXPECT_EQ(U(type), row.type) << row.kind;
    }
    // A bad kind is refused silently, unlike the null pointer in the next test.
    EXPECT_EQ(Captured(), Lines{});
}

// The kind is valid, so the refusal comes from the null out pointer alone, and it is reported as a
// single debug check line.
TEST_F(CollectionTest, NullNameStringIsAnInternalCheck) {
    CMQuery q(W(u"CM_GPRSEntries"));
    RestartCapture();
    EXPECT_EQ(q.m_pUtil->GetCollectionName(CMEntry_GPRS, nullptr), E_INVALIDARG);
    Lines lines = Captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsDebugCheck(lines[0])) << Narrow(lines[0]);
}

// Covers both outcomes of the lookup: an existing collection is returned with the document
// unchanged, and a missing one is created empty behind the present ones.
TEST_F(CollectionTest, EntriesCharacteristicIsFoundOrAppendedAfterTheOthers) {
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, kGprsDoc);
    ComPtr<IXMLDOMNode> gprs(
        Select(q, u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']"));
    ComPtr<IXMLDOMNode> found;
    EXPECT_EQ(q.m_pUtil->GetEntriesCharacteristic(CMEntry_GPRS, found.out()), S_OK);
    // Comparing pointers shows that the node in the document itself came back and not a copy,
    // which would have the same text.
    EXPECT_EQ(found.get(), gprs.get());
    EXPECT_EQ(DocumentXml(q), kGprsDoc);

    ComPtr<IXMLDOMNode> created;
    EXPECT_EQ(q.m_pUtil->GetEntriesCharacteristic(CMEntry_Mappings, created.out()), S_OK);
    // Fatal because NodeXml calls through the pointer.
    ASSERT_NE(created.get(), nullptr);
    EXPECT_EQ(NodeXml(created.get()), Char("CM_Mappings"));
    EXPECT_EQ(DocumentXml(q), Root(Char("CM_GPRSEntries", kGprsBody) + Char("CM_Mappings")));
    EXPECT_EQ(DebugChecks(Captured()), 0u);
}

// The two refusals differ: a bad kind is silent, while an out pointer that already holds a node
// raises a debug check.
TEST_F(CollectionTest, EntriesCharacteristicRefusals) {
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, kGprsDoc);
    RestartCapture();
    IXMLDOMNode* out = nullptr;
    EXPECT_EQ(q.m_pUtil->GetEntriesCharacteristic(static_cast<CMEntryKind>(5), &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Captured(), Lines{});

    // The document has no proxy collection, so a call that got past the check on the out pointer
    // would append one and change the final document.
    ComPtr<IXMLDOMNode> held(Select(q, u"//characteristic[@type='Work']"));
    const ULONG refs = devplatform::RefCount(held.get());
    // A borrowed pointer without a reference of its own. GetEntriesCharacteristic must neither
    // release nor clear it, whereas MarkEntryDeleted does both.
    out = held.get();
    EXPECT_EQ(q.m_pUtil->GetEntriesCharacteristic(CMEntry_Proxy, &out), E_INVALIDARG);
    EXPECT_EQ(out, held.get());
    EXPECT_EQ(devplatform::RefCount(held.get()), refs);
    EXPECT_EQ(DebugChecks(Captured()), 1u);
    EXPECT_EQ(DocumentXml(q), kGprsDoc);
}

// One marking with the documents before and after. An empty before stands for a document without a
// root element.
struct MarkCase {
    const char* name;
    std::string before;
    int kind;
    const char16_t* entry;
    // An absolute path, so that a collection of the same type nested in an entry is not taken for
    // the target.
    const char16_t* collectionPath;
    std::string after;
};

// The name is not looked up first: absent and empty names get a mark as well. A missing
// collection, or a missing root, is created on the way, and a nested collection does not count as
// present.
TEST_F(CollectionTest, MarkIsTheLastChildOfItsCollection) {
    const MarkCase cases[] = {
        {"existing entry", kGprsDoc, CMEntry_GPRS, u"Work",
         u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']",
         Root(Char("CM_GPRSEntries", kGprsBody + Mark("Work")))},
        {"absent entry", kGprsDoc, CMEntry_GPRS, u"Nobody",
         u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']",
         Root(Char("CM_GPRSEntries", kGprsBody + Mark("Nobody")))},
        {"empty name", kGprsDoc, CMEntry_GPRS, u"",
         u"/wap-provisioningdoc/characteristic[@type='CM_GPRSEntries']",
         Root(Char("CM_GPRSEntries", kGprsBody + Mark("")))},
        {"missing collection", kGprsDoc, CMEntry_Networks, u"Office",
         u"/wap-provisioningdoc/characteristic[@type='CM_Networks']",
         Root(Char("CM_GPRSEntries", kGprsBody) + Char("CM_Networks", Mark("Office")))},
        {"collection only nested",
         Root(Char("CM_GPRSEntries", Char("Internet", Char("CM_ProxyEntries")))), CMEntry_Proxy,
         u"HTTP", u"/wap-provisioningdoc/characteristic[@type='CM_ProxyEntries']",
         Root(Char("CM_GPRSEntries", Char("Internet", Char("CM_ProxyEntries"))) +
              Char("CM_ProxyEntries", Mark("HTTP")))},
        {"missing root", "", CMEntry_PPP, u"Dial-up",
         u"/wap-provisioningdoc/characteristic[@type='CM_PPPEntries']",
         Root(Char("CM_PPPEntries", Mark("Dial-up")))},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    // Read once before the loop and compared after it, so no case may submit anything.
    const uint64_t exchanges = devplatform::ExchangeCount();
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before.empty()) {
            // Loading empty text returns S_FALSE, which is a success code, so the test confirms
            // separately that the document is empty.
            Bstr nothing(u"");
            VARIANT_BOOL loaded = VARIANT_TRUE;
            EXPECT_EQ(q.m_pUtil->m_pDoc->loadXML(nothing.get(), &loaded), S_FALSE);
            ASSERT_EQ(DocumentXml(q), "");
        } else {
            LoadDocument(q, c.before);
        }
        RestartCapture();
        IXMLDOMNode* mark = nullptr;
        EXPECT_EQ(q.m_pUtil->MarkEntryDeleted(static_cast<CMEntryKind>(c.kind), W(c.entry), &mark),
                  S_OK);
        ASSERT_NE(mark, nullptr);
        // The returned mark carries a reference that the caller must release.
        ComPtr<IXMLDOMNode> owned(mark);
        EXPECT_EQ(NodeXml(mark), Mark(Narrow(c.entry)));
        // last() picks the final element child. With Internet and Work already present, that has
        // to be the third child, the mark just returned.
        std::u16string lastPath = std::u16string(c.collectionPath) + u"/*[last()]";
        ComPtr<IXMLDOMNode> last(Select(q, lastPath.c_str()));
        EXPECT_EQ(last.get(), mark);
        // Both references go before the document is read, so the mark has to stay there by being
        // part of the tree.
        owned.reset();
        last.reset();
        EXPECT_EQ(DocumentXml(q), c.after);
        EXPECT_EQ(Captured(), Lines{});
    }
    EXPECT_EQ(devplatform::ExchangeCount(), exchanges);
}

// Marks are not merged: marking Work twice leaves two of them. The entry is still found because
// the query selects characteristic elements and the mark is a separate element beside it.
TEST_F(CollectionTest, RepeatedNameGetsASecondMarkAndTheEntryStaysReadable) {
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, kGprsDoc);
    for (int i = 0; i < 2; ++i) {
        ComPtr<IXMLDOMNode> mark;
        EXPECT_EQ(q.m_pUtil->MarkEntryDeleted(CMEntry_GPRS, W(u"Work"), mark.out()), S_OK);
    }
    EXPECT_EQ(DocumentXml(q),
              Root(Char("CM_GPRSEntries", kGprsBody + Mark("Work") + Mark("Work"))));
    HeapPtr<WCHAR> value(q.QueryParamStrValue(
        W(u"//characteristic[@type=\"%s\"]/parm[@name=\"UserName\"]/@value"), Args{W(u"Work")}));
    EXPECT_EQ(U(value.get()), u"bob");
}

// Each refusal returns E_INVALIDARG with a null out pointer. Only the first two rows, which break
// the calling rules, also raise a debug check.
TEST_F(CollectionTest, MarkRefusalsLeaveTheDocumentAndClearTheOutPointer) {
    struct Row {
        const char* name;
        int kind;
        const char16_t* entry;
        // Starts the call with a node in the out pointer, which the call must release and set to
        // null.
        bool holdNode;
        size_t debugChecks;
    };
    const Row rows[] = {
        {"null name", CMEntry_GPRS, nullptr, false, 1},
        {"out pointer holds a node", CMEntry_GPRS, u"Work", true, 1},
        {"kind 5", 5, u"Work", false, 0},
        {"kind -1", -1, u"Work", false, 0},
        // The half-made mark leaves the document again.
        {"name the document cannot hold", CMEntry_GPRS, u"\xD800", false, 0},
    };
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, kGprsDoc);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ComPtr<IXMLDOMNode> held(Select(q, u"//characteristic[@type='Work']"));
        IXMLDOMNode* out = nullptr;
        ULONG refs = 0;
        if (row.holdNode) {
            // Gives out a reference of its own, since the call will release it while held still
            // needs the node.
            held->AddRef();
            out = held.get();
            // Read after the AddRef, so a later count of refs - 1 means exactly one release.
            refs = devplatform::RefCount(held.get());
        }
        RestartCapture();
        EXPECT_EQ(q.m_pUtil->MarkEntryDeleted(static_cast<CMEntryKind>(row.kind),
                                              row.entry ? W(row.entry) : nullptr, &out),
                  E_INVALIDARG);
        EXPECT_EQ(out, nullptr);
        if (row.holdNode) {
            EXPECT_EQ(devplatform::RefCount(held.get()), refs - 1);
        }
        Lines lines = Captured();
        // Together with the next check this leaves no room for other trace lines: all captured
        // lines must be debug checks.
        EXPECT_EQ(lines.size(), row.debugChecks);
        EXPECT_EQ(DebugChecks(lines), row.debugChecks);
        EXPECT_EQ(DocumentXml(q), kGprsDoc);
    }
}

} // namespace
