#include "exchange.h"

#include "answer.h"
#include "change_set.h"
#include "emulator_state.h"
#include "merge.h"
#include "store_access.h"
#include "submission.h"

#include "../xmldom/quiet_errors.h"
#include "../xmldom/xml_memory.h"

#include <devplatform/errors.h>

#include <memory>
#include <mutex>

namespace devplatform {
namespace cfgmgr {

namespace {

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct BufferFree {
    void operator()(xmlBufferPtr buffer) const { xmlBufferFree(buffer); }
};

// The handed document's element as text.
HRESULT DumpSubmission(xmlNodePtr node, std::string* text) {
    text->clear();
    if (node->type == XML_DOCUMENT_NODE)
        node = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
    if (!node)
        return S_OK;
    dom::AllocWatch watch;
    std::unique_ptr<xmlBuffer, BufferFree> buffer(xmlBufferCreate());
    if (!buffer || xmlNodeDump(buffer.get(), node->doc, node, 0, 0) < 0 || watch.Failed())
        return E_OUTOFMEMORY;
    text->assign(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())),
                 static_cast<size_t>(xmlBufferLength(buffer.get())));
    return S_OK;
}

// Holds the exchange mutex, waiting no longer than the lock timeout.
class ExchangeTurn {
public:
    explicit ExchangeTurn(LONG timeoutMs) {
        if (timeoutMs < 0) {
            ExchangeMutex().lock();
            held_ = true;
        } else {
            held_ = ExchangeMutex().try_lock_for(std::chrono::milliseconds(timeoutMs));
        }
    }
    ~ExchangeTurn() {
        if (held_)
            ExchangeMutex().unlock();
    }
    ExchangeTurn(const ExchangeTurn&) = delete;
    ExchangeTurn& operator=(const ExchangeTurn&) = delete;
    bool held() const { return held_; }

private:
    bool held_ = false;
};

struct Answer {
    xmlNodePtr query;
    xmlNodePtr answer;
};

class Exchange {
public:
    explicit Exchange(LONG timeoutMs) : timeoutMs_(timeoutMs) {}

    HRESULT Run(xmlNodePtr node, const AnswerPlacer& place) {
        std::vector<Operation> operations;
        HRESULT hr = ReadSubmission(node, &operations, &why_);
        if (FAILED(hr))
            return hr;
        hr = ApplyAndCommit(operations);
        for (size_t i = 0; SUCCEEDED(hr) && i < answers_.size(); ++i)
            hr = place(answers_[i].query, answers_[i].answer);
        if (FAILED(hr) && why_.empty())
            why_ = "the answers could not be placed in the document";
        return hr;
    }

    const std::string& why() const { return why_; }
    std::vector<Change>& changes() { return changes_; }
    bool created() const { return created_; }

private:
    HRESULT ApplyAndCommit(const std::vector<Operation>& operations) {
        const bool dryRun = DryRunWanted();
        const bool writing = HasChanges(operations) && !dryRun;
        ExchangeTurn turn(timeoutMs_);
        if (!turn.held()) {
            why_ = "another exchange of this process held the store past the lock timeout";
            return CFGMGR_E_OBJECT_BUSY;
        }
        StoreAccess store(CurrentStoreChoice(), true);
        HRESULT hr = store.Open(writing, !dryRun, timeoutMs_, &why_);
        created_ = store.created();
        if (FAILED(hr))
            return hr;
        const SettingsList& before = store.settings();
        // Queries alone answer from the settings as read: no copy, nothing to compare.
        const bool changing = HasChanges(operations);
        SettingsList after;
        if (changing)
            after = before;
        const SettingsList& current = changing ? after : before;
        bool changed = false;
        for (const Operation& op : operations) {
            if (op.kind == Operation::Kind::Change) {
                changed = ApplyChange(&after, op.change) || changed;
                continue;
            }
            hr = Answer(current, op);
            if (FAILED(hr))
                return hr;
        }
        std::vector<Change> changes;
        if (changed)
            changes = DiffSettings(before, after);
        if (writing && !changes.empty()) {
            hr = store.Replace(std::move(after), &why_);
            if (FAILED(hr))
                return hr;
        }
        changes_.swap(changes);
        return S_OK;
    }

    HRESULT Answer(const SettingsList& settings, const Operation& query) {
        const Setting* collection = FindQueried(settings, query.queryType);
        if (!collection) {
            why_ = "the device has no characteristic of type \"" + query.queryType + "\"";
            return CFGMGR_E_ENTRY_NOT_FOUND;
        }
        // libxml2 carries on past some failed allocations; any of them fails the answer.
        dom::AllocWatch watch;
        if (!scratch_) {
            scratch_.reset(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
            if (scratch_)
                xmlDocSetRootElement(scratch_.get(),
                                     xmlNewDocNode(scratch_.get(), nullptr,
                                                   reinterpret_cast<const xmlChar*>("answers"),
                                                   nullptr));
        }
        xmlNodePtr root = scratch_ ? xmlDocGetRootElement(scratch_.get()) : nullptr;
        xmlNodePtr answer =
            root ? BuildAnswer(scratch_.get(), *collection, query.recursive) : nullptr;
        // Linked under the scratch root so the scratch document owns it.
        if (answer)
            xmlAddChild(root, answer);
        if (!answer || watch.Failed())
            return E_OUTOFMEMORY;
        answers_.push_back({query.queryElement, answer});
        return S_OK;
    }

    LONG timeoutMs_;
    std::string why_;
    std::vector<Change> changes_;
    bool created_ = false;
    std::unique_ptr<xmlDoc, DocFree> scratch_;
    std::vector<struct Answer> answers_;
};

} // namespace

HRESULT ProcessSubmission(xmlNodePtr node, LONG lockTimeoutMs, const AnswerPlacer& place) {
    dom::QuietErrors quiet;
    std::string submitted;
    HRESULT hr = SubmittedXmlWanted() ? DumpSubmission(node, &submitted) : S_OK;
    NoteSubmission(std::move(submitted));
    if (FAILED(hr)) {
        NoteOutcome(hr, "the submitted document could not be recorded", {}, false);
        return hr;
    }
    hr = InjectedFault(CfgMethod::ProcessDocument);
    if (FAILED(hr)) {
        NoteOutcome(hr, "ProcessDocument was set to fail", {}, false);
        return hr;
    }
    Exchange exchange(lockTimeoutMs);
    hr = exchange.Run(node, place);
    // Changes are kept once committed, even when placing the answers failed afterwards.
    NoteOutcome(hr, exchange.why(), std::move(exchange.changes()), exchange.created());
    return hr;
}

HRESULT ReadStoreText(std::string* xml, std::string* why) {
    dom::QuietErrors quiet;
    ExchangeTurn turn(-1);
    // The text as it stands in the file, not as formatted from settings.
    StoreAccess store(CurrentStoreChoice(), false);
    HRESULT hr = store.Open(false, true, -1, why);
    if (SUCCEEDED(hr))
        *xml = store.Text();
    return hr;
}

} // namespace cfgmgr
} // namespace devplatform
