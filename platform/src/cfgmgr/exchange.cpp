#include "exchange.h"

#include "answer.h"
#include "change_journal.h"
#include "change_set.h"
#include "emulator_state.h"
#include "apply.h"
#include "refusal.h"
#include "store_access.h"
#include "submission.h"
#include "node_text.h"

#include "../internal/quiet_errors.h"

#include <devplatform/errors.h>

#include <memory>
#include <mutex>

namespace devplatform {
namespace cfgmgr {

namespace {

// The handed document's element as text.
HRESULT DumpSubmission(xmlNodePtr node, std::string* text) {
    text->clear();
    // A document node is replaced by its root element; a document without one yields empty text
    // and S_OK.
    if (node->type == XML_DOCUMENT_NODE)
        node = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(node));
    return node ? DumpNode(node, text) : S_OK;
}

// Holds the exchange mutex, waiting no longer than the deadline.
class ExchangeTurn {
public:
    explicit ExchangeTurn(const LockDeadline& deadline) {
        if (deadline.infinite) {
            ExchangeMutex().lock();
            held_ = true;
        } else {
            // A deadline already past still gets one attempt, so a free mutex is taken even with
            // no time left.
            held_ = ExchangeMutex().try_lock_until(deadline.at);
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

class Exchange {
public:
    explicit Exchange(LONG timeoutMs) : timeoutMs_(timeoutMs) {}

    HRESULT Run(xmlNodePtr node, const AnswerPlacer& place) {
        CheckedSubmission submission;
        HRESULT hr = CheckSubmission(node, &submission);
        if (SUCCEEDED(hr))
            hr = ApplyAndCommit(submission);
        if (!submission.failures.empty())
            return Refuse(submission.root, submission.failures, hr);
        if (SUCCEEDED(hr))
            hr = answers_.PlaceAll(place);
        if (FAILED(hr) && outcome_.why.empty())
            outcome_.why = "the answers could not be placed in the document";
        return hr;
    }

    ExchangeOutcome& outcome() { return outcome_; }

private:
    HRESULT ApplyAndCommit(CheckedSubmission& submission) {
        const bool dryRun = DryRunWanted();
        const bool writing = submission.changes && !dryRun;
        // The exchange's turn and the store's locks share the one timeout.
        const LockDeadline deadline = DeadlineAfter(timeoutMs_);
        ExchangeTurn turn(deadline);
        if (!turn.held()) {
            outcome_.why = "another exchange of this process held the store past the lock timeout";
            return CFGMGR_E_OBJECT_BUSY;
        }
        StoreAccess store(CurrentStoreChoice(), true);
        HRESULT hr = store.Open(writing, !dryRun, deadline, &outcome_.why);
        outcome_.storeCreated = store.created();
        if (FAILED(hr))
            return hr;
        // Applied to the store's own settings: the journal undoes every
        // change unless the exchange commits, and tells what changed.
        ChangeJournal journal(&store.settings(), store.indexes());
        Applied applied;
        hr = ApplySubmission(submission, &store.settings(), store.indexes(), &journal, &answers_,
                             &applied);
        if (!applied.failures.empty())
            submission.failures = std::move(applied.failures);
        if (FAILED(hr))
            return hr;
        std::vector<Change> changes;
        if (applied.changed)
            changes = journal.Changes(applied.secretsSet);
        if (writing && applied.changed) {
            hr = store.Commit(&outcome_.why);
            if (FAILED(hr))
                return hr;
            journal.Keep();
            ArmFaultAfterCommit();
        }
        outcome_.changes.swap(changes);
        return S_OK;
    }

    // The first failure's reason, and the marked response beside it.
    HRESULT Refuse(xmlNodePtr root, const std::vector<Failure>& failures, HRESULT hr) {
        // Relies on the list not being empty, which Run has tested.
        outcome_.why = failures.front().desc;
        HRESULT described = DescribeRefusal(root, failures, &outcome_.response, &outcome_.refused);
        // Failing to describe the refusal takes precedence over the refusal's own code.
        return FAILED(described) ? described : hr;
    }

    LONG timeoutMs_;
    ExchangeOutcome outcome_;
    AnswerDocument answers_;
};

} // namespace

HRESULT ProcessSubmission(xmlNodePtr node, LONG lockTimeoutMs, const AnswerPlacer& place) {
    dom::QuietErrors quiet;
    std::string submitted;
    HRESULT hr = SubmittedXmlWanted() ? DumpSubmission(node, &submitted) : S_OK;
    // Recorded before the injected fault is looked up, so a call that a test makes fail is counted
    // as well.
    NoteSubmission(std::move(submitted));
    if (FAILED(hr)) {
        NoteOutcome({hr, "the submitted document could not be recorded", {}, false, {}, {}});
        return hr;
    }
    hr = InjectedFault(CfgMethod::ProcessDocument);
    if (FAILED(hr)) {
        NoteOutcome({hr, "ProcessDocument was set to fail", {}, false, {}, {}});
        return hr;
    }
    Exchange exchange(lockTimeoutMs);
    hr = exchange.Run(node, place);
    // Changes are kept once committed, even when placing the answers failed afterwards.
    exchange.outcome().hr = hr;
    NoteOutcome(std::move(exchange.outcome()));
    return hr;
}

HRESULT ReadStoreText(std::string* xml, std::string* why) {
    dom::QuietErrors quiet;
    const LockDeadline endless = DeadlineAfter(-1);
    ExchangeTurn turn(endless);
    // The text as it stands in the file, not as formatted from settings.
    StoreAccess store(CurrentStoreChoice(), false);
    HRESULT hr = store.Open(false, true, endless, why);
    if (SUCCEEDED(hr))
        *xml = store.Text();
    return hr;
}

} // namespace cfgmgr
} // namespace devplatform
