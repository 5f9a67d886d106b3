// Allocation-failure sweeps over the configuration manager's exchanges, with
// the settings in memory and in a file. A failure is E_OUTOFMEMORY and
// leaves the submitted document and the settings as they were.
#include "library/library_fixture.h"
#include "store_files.h"
#include "support/change_text.h"
#include "support/stray_files.h"
#include "sweep_harness.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/com.h>

namespace faults {
namespace {

using Exchange = SweepTest;

const char16_t kQuery[] = u"<wap-provisioningdoc><characteristic-query type=\"CM_GPRSEntries\" "
                          u"recursive=\"true\"/></wap-provisioningdoc>";
const char16_t kChange[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
    u"type=\"Internet\"><parm name=\"UserName\" value=\"carol\"/></characteristic>"
    u"<nocharacteristic type=\"Work\"/></characteristic></wap-provisioningdoc>";
// An entry the settings do not hold yet.
const char16_t kAddition[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
    u"type=\"Home\"><parm name=\"UserName\" value=\"jdoe\"/></characteristic>"
    u"</characteristic></wap-provisioningdoc>";

// Nested queries of groups and parms, found and absent.
const char16_t kNestedQueries[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic-query "
    u"type=\"Work\"/><characteristic type=\"Internet\"><parm-query name=\"username\"/>"
    u"<parm-query name=\"Missing\"/><characteristic-query type=\"DevSpecificCellular\" "
    u"recursive=\"false\"/></characteristic><characteristic-query type=\"Nope\"/>"
    u"</characteristic></wap-provisioningdoc>";
// Removals of a parm and of a whole collection, and metadata set.
const char16_t kRemovals[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
    u"type=\"Internet\"><noparm name=\"empty\"/><parm name=\"Enabled\" value=\"0\" "
    u"datatype=\"integer\"/></characteristic></characteristic>"
    u"<nocharacteristic type=\"CM_ProxyEntries\"/></wap-provisioningdoc>";
// Refused: two failing elements to mark.
const char16_t kRefused[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><parm-error name=\"x\"/>"
    u"<characteristic type=\"Internet\"><parm value=\"1\"/></characteristic></characteristic>"
    u"</wap-provisioningdoc>";

std::string XmlOf(IXMLDOMNode* node) {
    Bstr xml;
    EXPECT_EQ(node->get_xml(xml.out()), S_OK);
    return Narrow(U(xml.get()));
}

// The settings as the emulator reads them, and for a file store its bytes.
struct Settings {
    std::string xml;
    std::string bytes;
    bool operator==(const Settings& o) const { return xml == o.xml && bytes == o.bytes; }
};

std::ostream& operator<<(std::ostream& os, const Settings& s) {
    return os << s.xml;
}

Settings Now() {
    Settings s;
    EXPECT_EQ(devplatform::ReadStoreXml(&s.xml), S_OK);
    if (!devplatform::StorePath().empty())
        s.bytes = FileBytes(devplatform::StorePath());
    return s;
}

// A submission loaded into a document, a configuration manager, and the
// store: in memory, or (InFile) a file of the state's own folder.
template <const char16_t* Submission, bool InFile> struct ExchangeState {
    ExchangeState() {
        EXPECT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        if (InFile)
            folder.UseStore(kFixtureStore);
        else
            EXPECT_EQ(devplatform::UseMemoryStore(kFixtureStore), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IXMLDOMDocument, reinterpret_cast<void**>(doc.out())),
                  S_OK);
        Bstr text(Submission);
        VARIANT_BOOL parsed = VARIANT_FALSE;
        EXPECT_EQ(doc->loadXML(text.get(), &parsed), S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_ConfigManager, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IConfigManager, reinterpret_cast<void**>(manager.out())),
                  S_OK);
        document = XmlOf(doc.get());
        settings = Now();
    }
    ~ExchangeState() {
        manager.reset();
        doc.reset();
        devplatform::UseMemoryStore(kFixtureStore);
        CoUninitialize();
    }
    StoreFolder folder;
    ComPtr<IXMLDOMDocument> doc;
    ComPtr<IConfigManager> manager;
    std::string document;
    Settings settings;
};

// Changes of every kind in one submission: an entry changed, one removed
// and given again, one added and changed twice, a parm of the collection,
// every entry of a collection removed and one given again with the
// collection's metadata, a collection added, and a query between them.
const char16_t kMixed[] =
    u"<wap-provisioningdoc><characteristic type=\"CM_GPRSEntries\"><characteristic "
    u"type=\"Internet\"><parm name=\"UserName\" value=\"carol\"/><noparm name=\"Empty\"/>"
    u"</characteristic><nocharacteristic type=\"Work\"/><characteristic type=\"Work\"><parm "
    u"name=\"UserName\" value=\"dave\"/></characteristic><characteristic type=\"Home\"><parm "
    u"name=\"Password\" value=\"pw\"/></characteristic><characteristic-query "
    u"type=\"Internet\"/><characteristic type=\"Home\"><parm name=\"UserName\" "
    u"value=\"erin\"/></characteristic><parm name=\"Loose\" value=\"1\"/></characteristic>"
    u"<nocharacteristic type=\"CM_ProxyEntries\"/><characteristic type=\"CM_ProxyEntries\" "
    u"note=\"n\"><characteristic type=\"HTTP-Work\"><parm name=\"Proxy\" value=\"p:1\"/>"
    u"</characteristic></characteristic><characteristic type=\"CM_Networks\"><characteristic "
    u"type=\"Office\"><parm name=\"DestId\" value=\"x\"/></characteristic></characteristic>"
    u"</wap-provisioningdoc>";

// A refusal with the expected code is the operation's success: its
// response must then be the one the clean run gave. A failed run is
// followed by one without a fault, which must do what the clean run did:
// the settings the failed one worked on in place are as they were.
template <class State>
void SweepExchange(SweepTest* test, const char* name, HRESULT refusal = S_OK) {
    auto op = [refusal](State& s) {
        HRESULT hr = s.manager->ProcessDocument(s.doc.get(), CFGMGR_PROCESS_APPLY);
        return hr == refusal ? S_OK : hr;
    };
    std::string answer;
    std::string response;
    std::string changes;
    Settings after;
    {
        State clean;
        ASSERT_EQ(op(clean), S_OK) << devplatform::LastCfgError();
        answer = XmlOf(clean.doc.get());
        response = devplatform::LastResponseXml();
        changes = ChangeSetText(devplatform::LastChangeSet());
        after = Now();
    }
    EXPECT_EQ(response.empty(), refusal == S_OK) << response;
    Sweep<State> sweep{name, kNoTrace, false, op, [&](State& s, const Outcome& o) {
                           if (o.failed()) {
                               EXPECT_EQ(o.hr, E_OUTOFMEMORY) << devplatform::LastCfgError();
                               EXPECT_EQ(XmlOf(s.doc.get()), s.document);
                               EXPECT_EQ(Now(), s.settings)
                                   << "a failed exchange changed the settings";
                               EXPECT_EQ(op(s), S_OK) << devplatform::LastCfgError();
                           }
                           EXPECT_EQ(XmlOf(s.doc.get()), answer);
                           EXPECT_EQ(Now(), after);
                           EXPECT_EQ(devplatform::LastResponseXml(), response);
                           EXPECT_EQ(ChangeSetText(devplatform::LastChangeSet()), changes);
                           if (!devplatform::StorePath().empty()) {
                               EXPECT_EQ(StrayFiles(devplatform::StorePath()), "");
                           }
                       }};
    SweepFigures figures = test->Run(sweep);
    EXPECT_EQ(figures.codes, std::set<HRESULT>{E_OUTOFMEMORY});
}

TEST_F(Exchange, QueryChangeAndAdditionInMemory) {
    SweepExchange<ExchangeState<kQuery, false>>(this, "ProcessDocument (query, memory store)");
    SweepExchange<ExchangeState<kChange, false>>(this, "ProcessDocument (change, memory store)");
    SweepExchange<ExchangeState<kAddition, false>>(this,
                                                   "ProcessDocument (addition, memory store)");
}

TEST_F(Exchange, NestedQueriesRemovalsAndRefusalsInMemory) {
    SweepExchange<ExchangeState<kNestedQueries, false>>(
        this, "ProcessDocument (nested queries, memory store)");
    SweepExchange<ExchangeState<kRemovals, false>>(this,
                                                   "ProcessDocument (removals, memory store)");
    SweepExchange<ExchangeState<kMixed, false>>(this, "ProcessDocument (mixed, memory store)");
    SweepExchange<ExchangeState<kRefused, false>>(this, "ProcessDocument (refused, memory store)",
                                                  CFGMGR_E_BAD_XML);
}

TEST_F(Exchange, QueryInAFile) {
    SweepExchange<ExchangeState<kQuery, true>>(this, "ProcessDocument (query, file store)");
}

// Once the new file is renamed into place the change is committed: nothing
// after the rename may fail the exchange.
TEST_F(Exchange, ChangeInAFileIsAllOrNothing) {
    SweepExchange<ExchangeState<kChange, true>>(this, "ProcessDocument (change, file store)");
    SweepExchange<ExchangeState<kMixed, true>>(this, "ProcessDocument (mixed, file store)");
}

} // namespace
} // namespace faults
