// The library's side: CMQuery calls, and the emulator's exchanges alone.
#include "owners.h"
#include "ops.h"
#include "store_files.h"
#include "workload.h"

#include <jxconnmgrutils.h>

#include <devplatform/cfgmgr.h>
#include <devplatform/com.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/heap.h>

#include <list>
#include <map>
#include <memory>

namespace bench {

namespace {

const WCHAR* W(const char16_t* text) {
    return reinterpret_cast<const WCHAR*>(text);
}
// The pointer borrows from text, which must outlive its use.
const WCHAR* W(const std::u16string& text) {
    return W(text.c_str());
}

// Joining an empty u"" literal to a plain one makes the whole literal 16-bit, so one BENCH_ macro
// serves both sides. The argument must be a string literal.
#define U(text) u"" text
const WCHAR* const kGprs = W(u"CM_GPRSEntries");
const WCHAR* const kEntryQuery = W(U(BENCH_ENTRY_QUERY));
const WCHAR* const kParmQuery = W(U(BENCH_PARM_QUERY));

// The attribute name parameter is not const in the public signature.
WCHAR kValueAttribute[] = {'v', 'a', 'l', 'u', 'e', 0};

// A refusal cheap to reach: the exchange stops at its first call.
const HRESULT kRefused = CFGMGR_E_OBJECT_BUSY;

// One device and its working document per size, built once: operations
// that edit it undo their edit before the next iteration.
struct Device {
    explicit Device(int n)
        : store(StoreText(n)), mid(Utf16(EntryName(MiddleEntry(n)))),
          midUserName(Utf16("user" + std::to_string(MiddleEntry(n)))) {
        // The store is put in place before the CMQuery is created, so that the query works on a
        // configuration of this size.
        devplatform::UseMemoryStore(store);
        query.reset(new CMQuery(kGprs));
        // args keeps a pointer into mid, so mid must not be changed and the Device must stay where
        // it is; the map therefore holds it by pointer.
        args.push_back(W(mid));
    }
    std::string store;
    std::u16string mid;
    std::u16string midUserName;
    std::list<const WCHAR*> args;
    std::unique_ptr<CMQuery> query;
};

Device& DeviceOf(int n) {
    static std::map<int, std::unique_ptr<Device>> devices;
    std::unique_ptr<Device>& device = devices[n];
    if (!device)
        device.reset(new Device(n));
    // Repeated on each call, since another size or a store file may have been in use since. Some
    // callers want only this effect and ignore the result.
    devplatform::UseMemoryStore(device->store);
    return *device;
}

// The result carries a reference that the caller must release. The error code is dropped, so
// failure shows only as null.
IXMLDOMNode* Select(CMQuery& query, const char16_t* text, const std::list<const WCHAR*>& args) {
    LONG hr = S_OK;
    return query.ExecuteXPathQuery(W(text), args, &hr);
}

// Takes node out of its document: it moves into a parentless element that
// then goes with its last reference.
bool Discard(IXMLDOMNode* node) {
    ComPtr<IXMLDOMDocument> document;
    ComPtr<IXMLDOMNode> bin;
    ComPtr<IXMLDOMNode> moved;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_UINT;
    type.uintVal = NODE_ELEMENT;
    Bstr name(u"bin");
    // Each step uses what the one before it filled in, and the chain stops at the first failure. A
    // null node gives false, which lets callers pass on a failed selection unchecked.
    return node && SUCCEEDED(node->get_ownerDocument(document.out())) &&
           SUCCEEDED(document->createNode(type, name.get(), nullptr, bin.out())) &&
           SUCCEEDED(bin->appendChild(node, moved.out()));
}

bool DiscardSelected(CMQuery& query, const char16_t* text, const std::list<const WCHAR*>& args) {
    // Takes over the reference from Select, which keeps the node alive while it is moved.
    ComPtr<IXMLDOMNode> node(Select(query, text, args));
    return Discard(node.get());
}

std::u16string Text(const WCHAR* text) {
    // Makes a copy, so the source may be freed straight afterwards; null becomes an empty string.
    return text ? std::u16string(reinterpret_cast<const char16_t*>(text)) : std::u16string();
}

// A document object of the stand-in's DOM holding xml.
bool LoadDocument(const std::string& xml, ComPtr<IXMLDOMDocument>* doc, ComPtr<IXMLDOMNode>* node) {
    VARIANT_BOOL loaded = VARIANT_FALSE;
    Bstr text(Utf16(xml).c_str());
    return SUCCEEDED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IXMLDOMDocument, reinterpret_cast<void**>(doc->out()))) &&
           SUCCEEDED((*doc)->loadXML(text.get(), &loaded)) && loaded != VARIANT_FALSE &&
           SUCCEEDED(
               (*doc)->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(node->out())));
}

// Gives back its argument so that creation and the null test fit in one expression; failure is
// seen as an empty manager.
ComPtr<IConfigManager>* NewManager(ComPtr<IConfigManager>* manager) {
    CoCreateInstance(CLSID_ConfigManager, nullptr, CLSCTX_INPROC_SERVER, IID_IConfigManager,
                     reinterpret_cast<void**>(manager->out()));
    return manager;
}

// A query exchange; when changed, the store file is marked changed
// (untimed) before each one, so that it is read afresh.
void ExchangeQuery(benchmark::State& state, const std::string& changed = std::string()) {
    ComPtr<IConfigManager> manager;
    if (!NewManager(&manager)->get())
        return state.SkipWithError("no configuration manager");
    ComPtr<IXMLDOMDocument> doc;
    ComPtr<IXMLDOMNode> node;
    if (!LoadDocument(kQueryRequest, &doc, &node))
        return state.SkipWithError("request did not load");
    Bstr request(Utf16(kQueryRequest).c_str());
    for (auto _ : state) {
        if (!changed.empty() && !MarkChanged(changed))
            return state.SkipWithError("cannot touch the store");
        HRESULT hr = S_OK;
        auto exchange = [&] {
            VARIANT_BOOL loaded = VARIANT_FALSE;
            // Loaded again inside each exchange so that every iteration starts from the query,
            // whatever the previous exchange left in the document. The node stays usable because
            // the document object is the same one.
            hr = doc->loadXML(request.get(), &loaded);
            if (SUCCEEDED(hr))
                hr = manager->ProcessDocument(node.get(), CFGMGR_PROCESS_APPLY);
        };
        // Without a file to mark, the benchmark loop does the timing. With one, only the exchange
        // is timed and the marking is left out.
        if (changed.empty())
            exchange();
        else
            TimeOnly(state, exchange);
        if (FAILED(hr))
            return state.SkipWithError("query exchange failed");
    }
}

// Submissions that set the middle entry's UserName to another value and
// back, so that every one of them changes the store.
void ExchangeSubmit(benchmark::State& state, int n) {
    ComPtr<IConfigManager> manager;
    if (!NewManager(&manager)->get())
        return state.SkipWithError("no configuration manager");
    ComPtr<IXMLDOMDocument> docs[2];
    ComPtr<IXMLDOMNode> nodes[2];
    const std::string values[2] = {"changed", "user" + std::to_string(MiddleEntry(n))};
    // Both submissions are parsed before the loop, so parsing is not part of the measurement.
    for (int i = 0; i < 2; ++i)
        if (!LoadDocument(OneChangeSubmission(n, values[i]), &docs[i], &nodes[i]))
            return state.SkipWithError("submission did not load");
    int turn = 0;
    for (auto _ : state) {
        if (FAILED(manager->ProcessDocument(nodes[turn].get(), CFGMGR_PROCESS_APPLY)))
            return state.SkipWithError("submission failed");
        turn ^= 1;
    }
    // The turn is 1 after an odd number of submissions: three send 0, 1, 0 and leave "changed" in
    // the store. Sending the second document restores the name.
    if (turn == 1)
        manager->ProcessDocument(nodes[1].get(), CFGMGR_PROCESS_APPLY);
}

} // namespace

void LibraryConstruct(benchmark::State& state, int n) {
    // Called only to make the store of this size current.
    DeviceOf(n);
    for (auto _ : state) {
        CMQuery query(kGprs);
        // Using a member of the query keeps its construction from being optimised away. The query
        // is also destroyed in the iteration, so that is timed too.
        benchmark::DoNotOptimize(query.m_pUtil);
    }
}

void LibraryQueryAttribute(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    // One read is checked before the loop, so a wrong result is reported without adding a
    // comparison to the timed work.
    WCHAR* first = device.query->QueryParamStrValue(kParmQuery, device.args, kValueAttribute);
    bool right = Text(first) == device.midUserName;
    // Freed only after the comparison has copied the text.
    LocalFree(first);
    if (!right)
        return state.SkipWithError("wrong value read");
    for (auto _ : state) {
        WCHAR* value = device.query->QueryParamStrValue(kParmQuery, device.args, kValueAttribute);
        benchmark::DoNotOptimize(value);
        LocalFree(value);
    }
}

void LibraryExecuteQuery(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    for (auto _ : state) {
        LONG hr = S_OK;
        IXMLDOMNode* node = device.query->ExecuteXPathQuery(kEntryQuery, device.args, &hr);
        if (node == nullptr)
            return state.SkipWithError("entry not found");
        // The selection returned a reference; giving it back belongs to the timed work.
        node->Release();
    }
}

void LibraryUpdateExisting(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    const WCHAR* values[2] = {W(u"changed"), W(device.midUserName)};
    int turn = 0;
    for (auto _ : state) {
        device.query->UpdateParamValue(kEntryQuery, device.args, W(u"UserName"), values[turn]);
        turn ^= 1;
    }
    // Writes the original name whatever the number of iterations, since the device's document is
    // shared.
    device.query->UpdateParamValue(kEntryQuery, device.args, W(u"UserName"), values[1]);
}

void LibraryUpdateMissing(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    for (auto _ : state) {
        TimeOnly(state, [&] {
            device.query->UpdateParamValue(kEntryQuery, device.args, W(u"Extra"), W(u"1"));
        });
        // Removes the parm untimed, so the next iteration has to add it again. It also proves that
        // the update added something.
        if (!DiscardSelected(*device.query, U(BENCH_ENTRY_QUERY "/parm[@name=\"Extra\"]"),
                             device.args))
            return state.SkipWithError("added parm not found");
    }
}

// The exchange is refused at its first call (SetLockTimeout), so what is
// timed is the selection, the copy and the append, plus creating the
// configuration manager and the library's throw of the refusal.
void LibraryDuplicate(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    // The entry query takes the entry's name as its argument, so with this list it selects the
    // copy instead of the source.
    std::list<const WCHAR*> copyArgs(1, W(u"Copy"));
    devplatform::FailCfgMethod(devplatform::CfgMethod::SetLockTimeout, kRefused);
    for (auto _ : state) {
        HRESULT hr = S_OK;
        TimeOnly(state, [&] {
            try {
                device.query->DuplicateConfigNode(kGprs, W(device.mid), W(u"Copy"));
            } catch (const CSimpleExcept& e) {
                // Stays S_OK when nothing is thrown, so the test below also catches an exchange
                // that was not refused.
                hr = e.m_hr;
            }
        });
        if (hr != kRefused || !DiscardSelected(*device.query, U(BENCH_ENTRY_QUERY), copyArgs)) {
            state.SkipWithError("duplicate did not reach the refused exchange");
            // Leaves the loop rather than the function, because the fault set above must still be
            // cleared or it would refuse later benchmarks' exchanges.
            break;
        }
    }
    devplatform::ClearCfgFaults();
}

// Each mark stays in the document; a fresh one keeps them from piling up
// across runs.
void DeleteWith(benchmark::State& state, int n, void (CMQuery::*mark)(const WCHAR*)) {
    DeviceOf(n);
    // A query of its own, so the marks do not reach the document shared through DeviceOf.
    CMQuery query(kGprs);
    const std::u16string mid = Utf16(EntryName(MiddleEntry(n)));
    for (auto _ : state)
        (query.*mark)(W(mid));
}

void LibraryDelete(benchmark::State& state, int n) {
    DeleteWith(state, n, &CMQuery::DeleteGprsSetting);
}

void LibraryDeleteProxy(benchmark::State& state, int n) {
    DeleteWith(state, n, &CMQuery::DeleteProxySetting);
}

void LibrarySendUnchanged(benchmark::State& state, int n) {
    Device& device = DeviceOf(n);
    for (auto _ : state)
        if (FAILED(device.query->SendConfigDocument()))
            return state.SkipWithError("send failed");
    // Looked at once, after the loop, so the check costs no measured time.
    if (!devplatform::LastChangeSet().empty())
        state.SkipWithError("the unchanged document changed the store");
}

void LibraryExchangeQueryMemory(benchmark::State& state, int n) {
    DeviceOf(n);
    ExchangeQuery(state);
}

void LibraryExchangeQueryFile(benchmark::State& state, int n) {
    StoreFile file(n);
    ExchangeQuery(state);
    // Returns to the memory store while the file still exists, as file is destroyed only at the
    // end of the function. ExchangeQuery returns normally after an error, so this runs then as
    // well.
    devplatform::UseMemoryStore(DeviceOf(n).store);
}

void LibraryExchangeQueryChangedFile(benchmark::State& state, int n) {
    StoreFile file(n);
    // Passing the path is what makes each exchange start with a changed file.
    ExchangeQuery(state, file.path());
    devplatform::UseMemoryStore(DeviceOf(n).store);
}

void LibraryExchangeSubmitMemory(benchmark::State& state, int n) {
    DeviceOf(n);
    ExchangeSubmit(state, n);
}

void LibraryExchangeSubmitFile(benchmark::State& state, int n) {
    StoreFile file(n);
    // The file is still in place when ExchangeSubmit sends its last, restoring submission.
    ExchangeSubmit(state, n);
    devplatform::UseMemoryStore(DeviceOf(n).store);
}

} // namespace bench
