/*
 * Drives CMQuery and ConfigMgrUtil_t through construction, copying, assignment, sending and
 * destruction on a platform whose faults and counters the tests control. The usual path is to
 * arrange a fault or a mask, call RestartCapture to drop earlier trace lines, act, and then
 * compare the captured lines, the exception fields and the number of exchanges. Live counts taken
 * before and after an action show whether it left objects behind. Copied and assigned queries
 * point to one shared m_pUtil, so the sharing tests write through one object and read through
 * another.
 */
#include "library_fixture.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <algorithm>
#include <thread>

namespace {

using LifecycleTest = LibraryTest;

// Reads the document the query holds in memory, not the device's store. The text is narrowed so
// that std::string searches and failure messages can use it.
std::string DocumentXml(const CMQuery& q) {
    Bstr xml;
    EXPECT_EQ(q.m_pUtil->m_pDoc->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

// With a start position of 0, rfind can match only at the beginning, so this is a prefix test. The
// file and line number that follow in the text are not compared.
bool IsDebugCheck(const std::u16string& line) {
    return line.rfind(u"Unknown: DEBUGCHK failed in file ", 0) == 0;
}

TEST_F(LifecycleTest, ConstructionHoldsTheAnsweredCollection) {
    {
        CMQuery q(W(u"CM_GPRSEntries"));
        // Exactly two lines: the exchange made inside the constructor adds no trace of its own.
        EXPECT_EQ(Captured(), (Lines{kCtorEnter, kCtorLeave}));
        ASSERT_NE(q.m_pUtil, nullptr);
        std::string xml = DocumentXml(q);
        EXPECT_NE(xml.find("<characteristic type=\"CM_GPRSEntries\">"), std::string::npos) << xml;
        EXPECT_NE(xml.find("<characteristic type=\"Work\">"), std::string::npos) << xml;
        // The held document is the device's answer and not the request: the query element is gone,
        // and a collection that was not asked for is absent.
        EXPECT_EQ(xml.find("characteristic-query"), std::string::npos) << xml;
        EXPECT_EQ(xml.find("CM_ProxyEntries"), std::string::npos) << xml;
        // The constructor itself makes the one exchange; no send call is needed to fill the
        // document.
        EXPECT_EQ(devplatform::ExchangeCount(), 1u);
        std::string request = devplatform::LastSubmittedXml();
        EXPECT_NE(request.find("<characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\""),
                  std::string::npos)
            << request;
        // Drops the constructor's lines, so that the comparison after the block sees only what the
        // destructor prints at the closing brace.
        RestartCapture();
    }
    EXPECT_EQ(Captured(),
              (Lines{u"CMUTILS: +CMQuery::~CMQuery\r\n", u"CMUTILS: -CMQuery::~CMQuery\r\n"}));
}

TEST_F(LifecycleTest, MaskZeroSilencesTheTraceLines) {
    SetMask(0);
    { CMQuery q(W(u"CM_ProxyEntries")); }
    // The query was built and destroyed inside the braces above, so this covers the destructor's
    // lines as well as the constructor's.
    EXPECT_EQ(Captured(), Lines{});
}

// One way for the constructor to fail. The loop calls arrange just before construction; it is a
// plain function pointer, so the lambdas given for it cannot capture anything. fields is what the
// caller must catch, and debugCheck tells whether a DEBUGCHK line is expected between the entry
// and throw lines.
struct CtorFailure {
    const char* name;
    std::u16string type;
    void (*arrange)();
    ExceptionFields fields;
    bool throwLine;
    bool debugCheck;
};

// The message tells how far construction got: an overlong type fails while the query string is
// made, everything later fails while the document is initialized. The HRESULT normally passes
// through unchanged. The DOM class is the exception: its REGDB_E_CLASSNOTREG reaches the caller as
// E_FAIL, and it is the one row that also prints a debug check.
TEST_F(LifecycleTest, EachConstructionFailureReachesTheCaller) {
    const char* ctor = "CMQuery::CMQuery";
    const CtorFailure cases[] = {
        {"type too long",
         std::u16string(65536, u'T'),
         [] {},
         {E_INVALIDARG, u"Failed to create query string", ctor},
         true,
         false},
        {"DOM class not creatable",
         u"CM_GPRSEntries",
         [] { devplatform::FailClassCreation(CLSID_DOMDocument, REGDB_E_CLASSNOTREG); },
         {E_FAIL, u"Failed to initialize query document", ctor},
         true,
         true},
        {"manager refuses the document",
         u"CM_GPRSEntries",
         [] {
             // A refusal by the exchange itself keeps its own code on the way to the caller.
             devplatform::FailCfgMethod(devplatform::CfgMethod::ProcessDocument,
                                        CFGMGR_E_TRANSACTION_FAILED);
         },
         {CFGMGR_E_TRANSACTION_FAILED, u"Failed to initialize query document", ctor},
         true,
         false},
        {"manager busy",
         u"CM_GPRSEntries",
         [] {
             // A busy manager is already noticed when the lock timeout is set, and that code too
             // arrives unchanged.
             devplatform::FailCfgMethod(devplatform::CfgMethod::SetLockTimeout,
                                        CFGMGR_E_OBJECT_BUSY);
         },
         {CFGMGR_E_OBJECT_BUSY, u"Failed to initialize query document", ctor},
         true,
         false},
        {"manager not creatable",
         u"CM_GPRSEntries",
         [] { devplatform::FailClassCreation(CLSID_ConfigManager, E_OUTOFMEMORY); },
         {E_OUTOFMEMORY, u"Failed to initialize query document", ctor},
         true,
         false},
        // The limit is on the type as given; its escaped form in the
        // request may be longer.
        {"type of 65,535 characters ending in an ampersand",
         std::u16string(65534, u'T') + u"&",
         [] {},
         {CFGMGR_E_ENTRY_NOT_FOUND, u"Failed to initialize query document", ctor},
         true,
         false},
        {"type of 65,535 characters to escape",
         std::u16string(65535, u'"'),
         [] {},
         {CFGMGR_E_ENTRY_NOT_FOUND, u"Failed to initialize query document", ctor},
         true,
         false},
        {"type of 65,536 characters ending in an ampersand",
         std::u16string(65535, u'T') + u"&",
         [] {},
         {E_INVALIDARG, u"Failed to create query string", ctor},
         true,
         false},
        {"unknown type",
         u"NoSuchCollection",
         [] {},
         {CFGMGR_E_ENTRY_NOT_FOUND, u"Failed to initialize query document", ctor},
         true,
         false},
        {"type that would add elements",
         u"CM_GPRSEntries\"/><characteristic type=\"x",
         [] {},
         {CFGMGR_E_ENTRY_NOT_FOUND, u"Failed to initialize query document", ctor},
         true,
         false},
    };
    for (const CtorFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared before arrange sets the row's own. Otherwise the DOM failure of the
        // second row would still be in force and hide the failures the later rows are about.
        devplatform::ClearClassFaults();
        devplatform::ClearCfgFaults();
        c.arrange();
        RestartCapture();
        devplatform::LiveCounts before = devplatform::Live();
        // A constructor that throws gets no destructor call, so whatever it had created by then
        // must be released on the way out. The count comparison that follows checks this for each
        // stage of failure.
        EXPECT_EQ(CatchFields([&] { CMQuery q(W(c.type)); }), c.fields);
        EXPECT_EQ(devplatform::Live(), before) << "nothing is left behind";
        Lines lines = Captured();
        // front() and back() need a filled list, so the test stops here if lines are missing.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines.front(), kCtorEnter);
        EXPECT_EQ(lines.back(), kCtorThrow);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), IsDebugCheck), c.debugCheck ? 1 : 0);
        // Entry and throw lines make two; the debug check adds a third. With no room for further
        // lines, a stray trace on a failure path also fails the test.
        EXPECT_EQ(lines.size(), c.debugCheck ? 3u : 2u);
    }
}

TEST_F(LifecycleTest, NullTypeIsRefusedBeforeTheGuardedWork) {
    EXPECT_EQ(CatchFields([] { CMQuery q(nullptr); }),
              (ExceptionFields{E_INVALIDARG, u"No document name given", "CMQuery::CMQuery"}));
    // There is no kCtorThrow line here, unlike in the failures above: the null check throws after
    // the entry trace but outside the part that reports a throw.
    EXPECT_EQ(Captured(), Lines{kCtorEnter});
    EXPECT_EQ(devplatform::ExchangeCount(), 0u);
}

// Each row pairs a type with the attribute text expected in the submitted request. The apostrophe
// may stay as it is because the attribute is delimited by double quotes. The last two rows are
// 65,535 characters long, the longest type accepted.
TEST_F(LifecycleTest, TypeWithMarkupIsAskedForLiterally) {
    struct Case {
        std::u16string type;
        std::string asked;
    } cases[] = {
        {u"a<b&\"c'>", "a&lt;b&amp;&quot;c'&gt;"},
        // Written as they are, the parser would hand the device spaces.
        {u"My\tType\r\n", "My&#9;Type&#13;&#10;"},
        {std::u16string(65534, u'T') + u"'", std::string(65534, 'T') + "'"},
        {std::u16string(65535, u'<'),
         [] {
             // Four characters for each '<', so the submitted attribute is 65,535 * 4 = 262,140
             // characters long although the type itself is within the limit.
             std::string lt;
             for (int i = 0; i < 65535; ++i)
                 lt += "&lt;";
             return lt;
         }()},
    };
    for (const Case& c : cases) {
        // The label is cut to 20 characters, since two of the rows would otherwise put a huge text
        // into a failure message.
        SCOPED_TRACE(c.asked.substr(0, 20));
        // The device knows none of these types, so construction throws. The request has been
        // submitted by then, which is why it can still be examined below.
        EXPECT_THROW(CMQuery q(W(c.type)), CSimpleExcept);
        std::string request = devplatform::LastSubmittedXml();
        EXPECT_NE(request.find("type=\"" + c.asked + "\""), std::string::npos);
    }
    EXPECT_EQ(StoreXml().find("<characteristic type=\"x\""), std::string::npos);
}

// A caller's thread in a single-threaded apartment refuses the library's
// multithreaded one; the library must not end the caller's COM on leaving.
TEST_F(LifecycleTest, ACallersApartmentOutlivesTheQuery) {
    // Apartments belong to threads, so a thread of its own lets the caller choose one without
    // touching the thread the test runs on.
    std::thread caller([] {
        // S_OK and not S_FALSE means this is the first initialization on the thread, so the
        // apartment is the caller's own.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
        { CMQuery q(W(u"CM_GPRSEntries")); }
        IXMLDOMDocument* doc = nullptr;
        // Creating an object works only while COM is initialized on this thread. If the query's
        // destructor had undone the caller's initialization, this call would fail.
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc)),
                  S_OK);
        if (doc)
            doc->Release();
        CoUninitialize();
    });
    // The thread must be joined before its object goes out of scope, or the program would be
    // terminated.
    caller.join();
}

TEST_F(LifecycleTest, SendConfigDocumentReturnsEachExchangeResult) {
    CMQuery q(W(u"CM_GPRSEntries"));
    RestartCapture();
    EXPECT_EQ(q.SendConfigDocument(), S_OK);
    EXPECT_EQ(q.SendConfigDocument(), S_OK);
    // One exchange by the constructor and one by each of the two sends make three.
    EXPECT_EQ(devplatform::ExchangeCount(), 3u);
    devplatform::FailCfgMethod(devplatform::CfgMethod::ProcessDocument, CFGMGR_E_PROVIDER_FAULT);
    // A failed send is reported as a return value. Only construction turns the same kind of code
    // into an exception.
    EXPECT_EQ(q.SendConfigDocument(), CFGMGR_E_PROVIDER_FAULT);
    EXPECT_EQ(Captured(), Lines{}) << "no trace lines";
}

TEST_F(LifecycleTest, DocumentObjectWithoutNodeRefusesToSend) {
    // ConfigMgrUtil_t does not throw when its DOM document cannot be created. It stays usable as
    // an object with both pointers null, and each later call has to report the lack itself.
    devplatform::FailClassCreation(CLSID_DOMDocument, REGDB_E_CLASSNOTREG);
    ConfigMgrUtil_t util;
    EXPECT_EQ(util.m_pDoc, nullptr);
    EXPECT_EQ(util.m_pDocNode, nullptr);
    RestartCapture();
    EXPECT_EQ(util.SendDocument(), E_INVALIDARG);
    Lines lines = Captured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(IsDebugCheck(lines[0]));
    // The captured lines were read before these two calls, so only their results are checked, not
    // what they may print.
    EXPECT_EQ(util.LoadQueryDocument(W(u"<wap-provisioningdoc/>")), E_FAIL);
    EXPECT_EQ(util.AttachDocumentNode(nullptr), E_FAIL);
}

TEST_F(LifecycleTest, UnparsableRequestIsNotProcessed) {
    ConfigMgrUtil_t util;
    // The root element is not closed. S_FALSE is a success code, so a caller testing only FAILED()
    // would take this load for a good one.
    EXPECT_EQ(util.LoadQueryDocument(W(u"<wap-provisioningdoc>")), S_FALSE);
    EXPECT_EQ(devplatform::ExchangeCount(), 0u);
    IXMLDOMElement* root = nullptr;
    // The document object is still there after the bad load but has no root element, which
    // get_documentElement also answers with S_FALSE.
    EXPECT_EQ(util.m_pDoc->get_documentElement(&root), S_FALSE);
    EXPECT_EQ(root, nullptr);
}

// Edits through one object are seen through another sharing its document.
void ExpectShared(CMQuery& writer, CMQuery& reader, const char16_t* value) {
    // Neither path contains a placeholder, so the argument lists are empty. When writer and reader
    // are the same object, the helper shows only that its document is still usable.
    writer.UpdateParamValue(W(u"//characteristic[@type=\"Work\"]"), Args{}, W(u"UserName"),
                            W(value));
    LONG hr = S_OK;
    ComPtr<IXMLDOMNode> parm(reader.ExecuteXPathQuery(
        W(u"//characteristic[@type=\"Work\"]/parm[@name=\"UserName\"]/@value"), Args{}, &hr));
    // A failed ASSERT returns from this helper alone; the calling test goes on.
    ASSERT_NE(parm.get(), nullptr);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(parm->get_nodeValue(&v), S_OK);
    EXPECT_EQ(U(v.bstrVal), value);
    // Frees the BSTR that get_nodeValue put into the variant, so it must come after the comparison
    // that reads it.
    VariantClear(&v);
}

TEST_F(LifecycleTest, CopiesAndAssignmentShareOneDocumentInEveryOrderOfDestruction) {
    SetMask(0);
    // next_permutation ends after the last order only if it starts from the sorted one. From 0, 1,
    // 2 the loop runs 3! = 6 times.
    int order[3] = {0, 1, 2};
    do {
        // Taken anew in each round, before the first object is made, so a leak is reported for the
        // order that caused it.
        devplatform::LiveCounts before = devplatform::Live();
        CMQuery* objects[3] = {};
        objects[0] = new CMQuery(W(u"CM_GPRSEntries"));
        // Built with a document of its own, which the assignment that follows has to let go before
        // sharing the first one.
        objects[1] = new CMQuery(W(u"CM_ProxyEntries"));
        *objects[1] = *objects[0];
        // Copied from an object that is itself a sharer, so the document now has three users.
        objects[2] = new CMQuery(*objects[1]);
        EXPECT_EQ(objects[1]->m_pUtil, objects[0]->m_pUtil);
        EXPECT_EQ(objects[2]->m_pUtil, objects[0]->m_pUtil);
        ExpectShared(*objects[0], *objects[1], u"carol");
        ExpectShared(*objects[2], *objects[0], u"dave");
        *objects[2] = *objects[2];
        ExpectShared(*objects[1], *objects[2], u"erin");
        // After each deletion the remaining objects write and read again: two after the first, one
        // after the second and none after the third. A document freed too early would show here.
        for (int i : order) {
            delete objects[i];
            objects[i] = nullptr;
            for (CMQuery* left : objects)
                if (left != nullptr)
                    ExpectShared(*left, *left, u"frank");
        }
        EXPECT_EQ(devplatform::Live(), before);
    } while (std::next_permutation(order, order + 3));
}

TEST_F(LifecycleTest, SelfAssignmentOfTheOnlyUserKeepsTheDocument) {
    SetMask(0);
    {
        CMQuery q(W(u"CM_GPRSEntries"));
        devplatform::LiveCounts held = devplatform::Live();
        CMQuery& self = q;
        // An assignment that released its old document before taking the new one would destroy the
        // document here, because q is its only user.
        q = self;
        EXPECT_EQ(devplatform::Live(), held) << "the document outlives its own assignment";
        ExpectShared(q, q, u"grace");
        EXPECT_EQ(q.SendConfigDocument(), S_OK);
    }
    // The edit reached the store through SendConfigDocument; the query itself is already
    // destroyed.
    EXPECT_NE(StoreXml().find("value=\"grace\""), std::string::npos) << StoreXml();
}

TEST_F(LifecycleTest, AssignmentReleasesTheTargetsOldDocumentWithItsLastUser) {
    SetMask(0);
    CMQuery gprs(W(u"CM_GPRSEntries"));
    // The count with a single query alive is what the later counts must come back to.
    uint64_t objectsWithOne = devplatform::Live().comObjects;
    {
        CMQuery proxy(W(u"CM_ProxyEntries"));
        EXPECT_GT(devplatform::Live().comObjects, objectsWithOne);
        proxy = gprs;
        // The old document goes at the assignment itself, not later when proxy is destroyed.
        EXPECT_EQ(devplatform::Live().comObjects, objectsWithOne);
    }
    // The destructor of proxy gives up only its share: the document it took over still belongs to
    // gprs.
    EXPECT_EQ(devplatform::Live().comObjects, objectsWithOne);
}

} // namespace
