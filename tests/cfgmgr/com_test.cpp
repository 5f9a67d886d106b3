// The configuration manager as the library meets it: a COM object whose
// methods sit in fixed places, processing a DOM document in place.
#include "cfgmgr_fixture.h"
#include "platform/holders.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/xmldom.h>

namespace {

// The entry has a password so that the answer can show it masked while the store holds it in the
// clear.
const char kStore[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                      "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"web\"/>"
                      "<parm name=\"Password\" value=\"s3cret\"/></characteristic>"
                      "</characteristic></wap-provisioningdoc>";
const char kRequest[] = "<wap-provisioningdoc><characteristic-query type=\"CM_GPRSEntries\" "
                        "recursive=\"true\"/></wap-provisioningdoc>";
// Compared character for character with the document after processing: the query element has given
// way to the collection it asked for, and the password appears as eight asterisks.
const char kAnswer[] = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                       "<characteristic type=\"Internet\"><parm name=\"UserName\" value=\"web\"/>"
                       "<parm name=\"Password\" value=\"********\"/></characteristic>"
                       "</characteristic></wap-provisioningdoc>";

// Each byte becomes one 16-bit unit, which is right for ASCII only; a UTF-8 sequence would come
// out as several wrong characters. SysAllocStringLen counts characters, not bytes, and copies
// them, so the local string may go away afterwards.
Bstr AsciiBstr(const std::string& ascii) {
    std::u16string wide(ascii.begin(), ascii.end());
    return Bstr::Adopt(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(wide.data()),
                                         static_cast<UINT>(wide.size())));
}

// The reverse of AsciiBstr: it keeps the low byte of each unit and stops at the first zero. A null
// pointer gives an empty string.
std::string Narrow(const OLECHAR* text) {
    std::string out;
    for (; text && *text; ++text)
        out += static_cast<char>(*text);
    return out;
}

class ConfigManagerComTest : public LeakCheckedTest {
protected:
    void SetUp() override {
        LeakCheckedTest::SetUp();
        // The apartment is a member, so it is entered before SetUp runs. If that failed,
        // CoCreateInstance could not work, and the fatal assertion keeps the test body from
        // running.
        ASSERT_EQ(apartment_.result(), S_OK);
        ASSERT_EQ(devplatform::UseMemoryStore(kStore), S_OK);
    }
    void TearDown() override {
        // Released by hand because the fixture's members are destroyed only after TearDown, so the
        // document would still be alive during the base class's TearDown.
        document_.reset();
        LeakCheckedTest::TearDown();
    }

    // A DOM document holding the text.
    IXMLDOMDocument* Load(const std::string& xml) {
        // The holder keeps the reference and the caller gets a borrowed pointer, good until the
        // next Load or TearDown. EXPECT is used because a fatal assertion needs a function
        // returning void.
        IXMLDOMDocument* doc = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument, reinterpret_cast<void**>(&doc)),
                  S_OK);
        document_.reset(doc);
        // The parser gives its verdict here as well as in the HRESULT, so both are checked before
        // a test relies on the document.
        VARIANT_BOOL ok = VARIANT_FALSE;
        Bstr text = AsciiBstr(xml);
        EXPECT_EQ(doc->loadXML(text.get(), &ok), S_OK);
        EXPECT_EQ(ok, VARIANT_TRUE);
        return doc;
    }
    std::string Xml(IXMLDOMNode* node) {
        Bstr xml;
        EXPECT_EQ(node->get_xml(xml.out()), S_OK);
        std::string text = Narrow(xml.get());
        // Serialized text may end in a line end, which the expected constants do not have.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }
    // After a failed creation the holder is empty and the test goes on, so a test that calls
    // through the result without checking it relies on creation having worked.
    static ComPtr<IConfigManager> Create() {
        IConfigManager* manager = nullptr;
        EXPECT_EQ(CoCreateInstance(CLSID_ConfigManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IConfigManager, reinterpret_cast<void**>(&manager)),
                  S_OK);
        return ComPtr<IConfigManager>(manager);
    }
    // The library's hand-over: the fifth own method with -1, then the first
    // with the document node and 1, called by their places.
    static HRESULT HandOver(IUnknown* manager, IXMLDOMNode* node, HRESULT* timeoutResult) {
        typedef HRESULT (*Timeout)(IUnknown*, LONG);
        typedef HRESULT (*Process)(IUnknown*, IXMLDOMNode*, DWORD);
        // An interface pointer leads to the object's method table. Slots 0 to 2 belong to
        // IUnknown, so the fifth own method is slot 7 and the first is slot 3. Reordering the
        // interface's methods would break these calls without any compile error.
        void** vtable = *reinterpret_cast<void***>(manager);
        *timeoutResult = reinterpret_cast<Timeout>(vtable[3 + 4])(manager, -1);
        // After a failure the document is not handed over at all, and the caller sees the same
        // code in both results.
        if (FAILED(*timeoutResult))
            return *timeoutResult;
        return reinterpret_cast<Process>(vtable[3 + 0])(manager, node, 1);
    }

    // Declared before the document so that it is destroyed after it: COM objects have to be
    // released while the apartment still exists.
    ComApartment apartment_;
    ComPtr<IXMLDOMDocument> document_;
};

TEST_F(ConfigManagerComTest, TheLibrarysHandOverAnswersTheRequestInPlace) {
    IXMLDOMDocument* doc = Load(kRequest);
    ComPtr<IConfigManager> manager = Create();
    ASSERT_NE(manager.get(), nullptr);
    // Starts as a failure, so S_OK below shows that the first call really ran.
    HRESULT timeout = E_FAIL;
    EXPECT_EQ(HandOver(manager.get(), doc, &timeout), S_OK) << devplatform::LastCfgError();
    EXPECT_EQ(timeout, S_OK);
    EXPECT_EQ(Xml(doc), kAnswer);
    EXPECT_EQ(devplatform::ExchangeCount(), 1u);
    // The document has been rewritten by now, so this shows that the submission was recorded as it
    // stood before the answer replaced it.
    EXPECT_EQ(devplatform::LastSubmittedXml(), kRequest);
}

TEST_F(ConfigManagerComTest, InterfacesAndUnusedMethods) {
    ComPtr<IConfigManager> manager = Create();
    ASSERT_NE(manager.get(), nullptr);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(manager->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM identifies an object by its IUnknown pointer; here it is also the same address as the
    // interface pointer.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(manager.get()));
    unknown->Release();
    // Filled with a non-null address so that the null expected after the refusal can only come
    // from QueryInterface itself.
    void* node = &node;
    EXPECT_EQ(manager->QueryInterface(IID_IXMLDOMNode, &node), E_NOINTERFACE);
    EXPECT_EQ(node, nullptr);

    Bstr text = AsciiBstr("x");
    Bstr stale = AsciiBstr("stale");
    // The same idea for strings: a method that is not implemented must still clear its output. The
    // holder goes on owning the string, so overwriting this copy loses nothing.
    BSTR out = stale.get();
    EXPECT_EQ(manager->ProcessText(text.get(), &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    out = stale.get();
    EXPECT_EQ(manager->QueryMetadata(text.get(), &out), E_NOTIMPL);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(manager->CancelProcessing(), E_NOTIMPL);
    // The hand-over passes -1 and succeeds, so -2 tries the value just below it.
    EXPECT_EQ(manager->SetLockTimeout(-2), E_INVALIDARG);
    EXPECT_EQ(manager->SetLockTimeout(0), S_OK);
}

TEST_F(ConfigManagerComTest, EitherMethodCanBeMadeToFail) {
    const struct {
        devplatform::CfgMethod method;
        HRESULT hr;
        // Tells where the code must surface: a failing first call shows in both results, a failing
        // second one leaves the timeout result at S_OK.
        bool timeoutFails;
    } cases[] = {{devplatform::CfgMethod::SetLockTimeout, CFGMGR_E_OBJECT_BUSY, true},
                 {devplatform::CfgMethod::ProcessDocument, CFGMGR_E_TRANSACTION_FAILED, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hr);
        IXMLDOMDocument* doc = Load(kRequest);
        ComPtr<IConfigManager> manager = Create();
        devplatform::FailCfgMethod(c.method, c.hr);
        HRESULT timeout = E_FAIL;
        EXPECT_EQ(HandOver(manager.get(), doc, &timeout), c.hr);
        EXPECT_EQ(timeout, c.timeoutFails ? c.hr : S_OK);
        EXPECT_EQ(Xml(doc), kRequest);
        // The same manager and the same document are used again, so the second hand-over also
        // shows that the failure left both fit for use.
        devplatform::ClearCfgFaults();
        EXPECT_EQ(HandOver(manager.get(), doc, &timeout), S_OK);
        EXPECT_EQ(Xml(doc), kAnswer);
    }
}

TEST_F(ConfigManagerComTest, RefusesWhatIsNoDocument) {
    ComPtr<IConfigManager> manager = Create();
    IXMLDOMDocument* doc = Load(kRequest);
    EXPECT_EQ(manager->ProcessDocument(nullptr, CFGMGR_PROCESS_APPLY), E_INVALIDARG);
    EXPECT_EQ(manager->ProcessDocument(doc, 0), E_INVALIDARG);
    // A live COM object, but no DOM node behind the node pointer; it has to be refused just like
    // null.
    EXPECT_EQ(manager->ProcessDocument(reinterpret_cast<IXMLDOMNode*>(manager.get()),
                                       CFGMGR_PROCESS_APPLY),
              E_INVALIDARG);
    // Refused calls do not count as exchanges, and the valid document passed with flags of 0 keeps
    // its query.
    EXPECT_EQ(devplatform::ExchangeCount(), 0u);
    EXPECT_EQ(Xml(doc), kRequest);
}

TEST_F(ConfigManagerComTest, TheRootElementMayBeHandedInsteadOfTheDocument) {
    IXMLDOMDocument* doc = Load(kRequest);
    IXMLDOMElement* root = nullptr;
    ASSERT_EQ(doc->get_documentElement(&root), S_OK);
    ComPtr<IXMLDOMElement> rootHolder(root);
    ComPtr<IConfigManager> manager = Create();
    EXPECT_EQ(manager->ProcessDocument(root, CFGMGR_PROCESS_APPLY), S_OK);
    // Only the element was handed over, yet the whole document is compared, so the answer has to
    // appear in the tree that the element belongs to.
    EXPECT_EQ(Xml(doc), kAnswer);
}

// Without a query there is nothing to answer, so the edits reach the store and the document keeps
// its text. Removing Old, which is not stored, does not make the submission fail.
TEST_F(ConfigManagerComTest, ASubmissionLeavesTheDocumentAsItWas) {
    const std::string edit = "<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\">"
                             "<characteristic type=\"Internet\"><parm name=\"UserName\" "
                             "value=\"jdoe\"/></characteristic><nocharacteristic type=\"Old\"/>"
                             "</characteristic></wap-provisioningdoc>";
    IXMLDOMDocument* doc = Load(edit);
    ComPtr<IConfigManager> manager = Create();
    EXPECT_EQ(manager->ProcessDocument(doc, CFGMGR_PROCESS_APPLY), S_OK);
    EXPECT_EQ(Xml(doc), edit);
    EXPECT_NE(cfgtest::StoreSettings().find("\"jdoe\""), std::string::npos);
}

} // namespace
