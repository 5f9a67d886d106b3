// The allocation-failure sweep, as SQLite and curl run theirs: an operation
// runs once to count the allocations it makes, then once for each N with the
// Nth allocation failing (once, and from then on) until a run sees no
// injected failure. Every run must end in success or a clean reported
// failure, leak nothing, print its trace lines balanced, and leave the state
// as the operation's own check allows.
#ifndef TESTS_FAULTS_SWEEP_HARNESS_H
#define TESTS_FAULTS_SWEEP_HARNESS_H

#include "support/leak_check.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <jxconnmgrutils.h>

#include <cstdint>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace faults {

// How one run of an operation ended. Only plain values are kept, since
// nothing may be allocated while the fault is armed.
struct Outcome {
    enum class Kind { Success, Returned, Thrown, OutOfMemory };
    Kind kind = Kind::Success;
    HRESULT hr = S_OK;              // returned, or carried by the exception
    const WCHAR* message = nullptr; // of a CSimpleExcept (a literal)
    const char* function = nullptr;
    uint64_t injected = 0; // allocations failed by the fault
    bool failed() const { return kind != Kind::Success; }
};

// The trace frame of an operation: "CMUTILS: +name" on entry, then
// "CMUTILS: -name" or, leaving through its handler, "CMUTILS: -name (throw)".
struct TraceRule {
    const char16_t* name; // null: the operation prints no frame of its own
    bool throwLine;       // false: a failure leaves only the entry line
};

constexpr TraceRule kNoTrace = {nullptr, false};

// Why the captured lines do not fit the rule for this outcome; empty when
// they do. Lines of the XPath information zone are skipped.
std::string TraceProblem(const TraceRule& rule, const Outcome& outcome,
                         const std::vector<std::u16string>& lines);

std::string Describe(const Outcome& outcome);

// A failure as the caller saw it: the message of a CSimpleExcept (empty for
// a returned code or std::bad_alloc) and its code.
using Report = std::pair<std::u16string, HRESULT>;

// What a sweep saw, for the summary line and the operation's own checks.
struct SweepFigures {
    uint64_t counted = 0;              // allocations of the run without a fault
    uint64_t sweptOnce = 0;            // allocation points failed once
    uint64_t sweptFromThenOn = 0;      // allocation points failed from then on
    std::set<std::u16string> messages; // of every CSimpleExcept seen
    std::set<HRESULT> codes;           // of every failure seen
    bool outOfMemorySeen = false;      // a std::bad_alloc reached the caller
    std::map<devplatform::FailMode, std::set<Report>> reports; // of every failure, per mode
};

// A State is made fresh (outside the fault) for every run and destroyed
// after the check; its constructor prepares what the operation works on.
template <class State> struct Sweep {
    std::string name;
    TraceRule trace;
    // The few paths left open to std::bad_alloc (argument-list copies).
    bool badAllocAllowed;
    // Runs with the fault armed: it must not allocate of its own accord.
    std::function<HRESULT(State&)> operation;
    // Runs after the fault is cleared, on every run, the clean one included.
    std::function<void(State&, const Outcome&)> check;
};

class SweepTest : public LeakCheckedTest {
public:
    template <class State> SweepFigures Run(const Sweep<State>& sweep);

    // One line per sweep in the test output and a test property.
    void Record(const std::string& name, const SweepFigures& figures);

protected:
    void SetUp() override;
    void TearDown() override;

private:
    template <class State>
    Outcome RunOnce(const Sweep<State>& sweep, uint64_t n, devplatform::FailMode mode,
                    SweepFigures* figures);
};

template <class State> Outcome Invoke(const Sweep<State>& sweep, State& state) {
    Outcome outcome;
    try {
        outcome.hr = sweep.operation(state);
        outcome.kind = FAILED(outcome.hr) ? Outcome::Kind::Returned : Outcome::Kind::Success;
    } catch (const CSimpleExcept& e) {
        outcome.kind = Outcome::Kind::Thrown;
        outcome.hr = e.m_hr;
        outcome.message = e.m_pszMessage;
        outcome.function = e.m_pszFunction;
    } catch (const std::bad_alloc&) {
        outcome.kind = Outcome::Kind::OutOfMemory;
        outcome.hr = E_OUTOFMEMORY;
    }
    return outcome;
}

template <class State>
Outcome SweepTest::RunOnce(const Sweep<State>& sweep, uint64_t n, devplatform::FailMode mode,
                           SweepFigures* figures) {
    const devplatform::LiveCounts live = devplatform::Live();
    Outcome outcome;
    {
        State state;
        if (::testing::Test::HasFatalFailure())
            return outcome;
        devplatform::StartDebugCapture();
        const uint64_t seen = devplatform::AllocationsSeen();
        devplatform::FailAllocation(n, mode);
        outcome = Invoke(sweep, state);
        outcome.injected = n == 0 ? 0 : devplatform::InjectedFailures();
        devplatform::ClearAllocationFault();
        if (n == 0)
            figures->counted = devplatform::AllocationsSeen() - seen;
        const std::vector<std::u16string> lines = devplatform::StopDebugCapture();

        EXPECT_EQ(TraceProblem(sweep.trace, outcome, lines), "") << Describe(outcome);
        if (outcome.failed()) {
            EXPECT_GT(outcome.injected, 0u)
                << "a failure where none was injected: " << Describe(outcome);
            EXPECT_LT(outcome.hr, 0) << Describe(outcome);
            figures->codes.insert(outcome.hr);
            figures->reports[mode].insert({outcome.message != nullptr
                                               ? reinterpret_cast<const char16_t*>(outcome.message)
                                               : u"",
                                           outcome.hr});
        }
        if (outcome.kind == Outcome::Kind::OutOfMemory) {
            EXPECT_TRUE(sweep.badAllocAllowed) << "std::bad_alloc escaped";
            figures->outOfMemorySeen = true;
        }
        if (outcome.message != nullptr)
            figures->messages.insert(reinterpret_cast<const char16_t*>(outcome.message));
        sweep.check(state, outcome);
    }
    const devplatform::LiveCounts after = devplatform::Live();
    EXPECT_EQ(after, live) << "leaked: " << devplatform::Describe(after) << " instead of "
                           << devplatform::Describe(live) << " after " << Describe(outcome);
    return outcome;
}

template <class State> SweepFigures SweepTest::Run(const Sweep<State>& sweep) {
    SCOPED_TRACE(sweep.name);
    SweepFigures figures;
    {
        SCOPED_TRACE("run without a fault");
        Outcome clean = RunOnce(sweep, 0, devplatform::FailMode::Once, &figures);
        EXPECT_FALSE(clean.failed()) << Describe(clean);
    }
    // libxml2 seeds its hashes at random, so a run may make a few more
    // allocations than the counted one; the bound only stops a runaway.
    const uint64_t limit = 2 * figures.counted + 100;
    for (devplatform::FailMode mode :
         {devplatform::FailMode::Once, devplatform::FailMode::FromThenOn}) {
        const bool once = mode == devplatform::FailMode::Once;
        uint64_t n = 1;
        for (;; ++n) {
            SCOPED_TRACE(::testing::Message()
                         << (once ? "once" : "from then on") << ", allocation " << n);
            if (n >= limit) {
                ADD_FAILURE() << "the sweep does not end";
                return figures;
            }
            Outcome run = RunOnce(sweep, n, mode, &figures);
            if (::testing::Test::HasFatalFailure())
                return figures;
            if (run.injected == 0) {
                EXPECT_FALSE(run.failed()) << Describe(run);
                break;
            }
        }
        (once ? figures.sweptOnce : figures.sweptFromThenOn) = n - 1;
        EXPECT_EQ(n > 1, figures.counted > 0) << "the sweep and the count disagree";
    }
    Record(sweep.name, figures);
    return figures;
}

} // namespace faults

#endif
