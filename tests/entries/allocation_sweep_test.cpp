// Allocation-failure sweeps: the Nth allocation of an operation fails (once,
// or from then on) for N = 1, 2, ... until a run sees no injected failure.
// Each run ends in success or a reported failure, leaks nothing, and leaves
// the working document in a state the operation allows.
#include "entries_fixture.h"

#include <devplatform/control.h>

#include <functional>
#include <new>
#include <set>

namespace {

using AllocationSweepTest = EntriesTest;

// The nested characteristic forces a deep copy, so a duplicate that lost its children would not
// match the expected text.
const std::string kInternet =
    Parm("UserName", "alice") + Char("DevSpecificCellular", Parm("APN", "internet.example.com"));
const std::string kGprs =
    Char("CM_GPRSEntries", Char("Internet", kInternet) + Char("Work", Parm("UserName", "bob")));
// The deletion mark already stands last here, which fixes where a new entry goes: the expected
// copy comes after it.
const std::string kGprsMarked =
    Char("CM_GPRSEntries",
         Char("Internet", kInternet) + Char("Work", Parm("UserName", "bob")) + Mark("Gone"));
// CM_Networks exists only below a proxy entry. Duplicating Office therefore finds its source
// there, while the target collection has to be created at the top level.
const std::string kNested =
    Char("CM_ProxyEntries",
         Char("HTTP-Work", Char("CM_Networks", Char("Office", Parm("Where", "office")))));
// An appended element whose "type" could not be set.
const std::string kUntyped = "<characteristic/>";

// One operation with the documents it may leave behind. Sweep loads before, runs op, and expects
// success whenever op does not throw.
struct SweepCase {
    const char* name;
    std::string before;
    std::function<void(CMQuery&)> op;
    std::string success;
    // Documents allowed after a CSimpleExcept, including half-way stages such as a new collection
    // that is still empty.
    std::set<std::string> remains;
    // Allowed only after a failed commit: the copy stays attached.
    std::string afterFailedCommit;
    // Matched exactly against the exception text, so a reworded message fails the sweep.
    std::set<std::u16string> messages;
    // Whether std::bad_alloc may escape from op. If it does, the document must still equal before.
    bool badAllocAllowed;
};

// Which of these is reported depends on the step that the failing allocation falls in.
const std::set<std::u16string> kDuplicateMessages = {
    u"XPath query failed",
    u"XPath clone node",
    u"XPath rename node",
    u"XPath add top level characteristic node",
    u"Failed to append duplicated node",
    u"Failed to commit updated document",
};

std::vector<SweepCase> Cases() {
    const std::string commitFailed = "Failed to commit updated document";
    return {
        {"duplicate into an existing collection",
         Root(kGprsMarked),
         [](CMQuery& q) {
             q.DuplicateConfigNode(W(u"CM_GPRSEntries"), W(u"Internet"), W(u"Internet2"));
         },
         Root(Char("CM_GPRSEntries", Char("Internet", kInternet) +
                                         Char("Work", Parm("UserName", "bob")) + Mark("Gone") +
                                         Char("Internet2", kInternet))),
         {Root(kGprsMarked)},
         Root(Char("CM_GPRSEntries", Char("Internet", kInternet) +
                                         Char("Work", Parm("UserName", "bob")) + Mark("Gone") +
                                         Char("Internet2", kInternet))),
         kDuplicateMessages,
         true},
        {"duplicate into a collection it creates",
         Root(kGprs + kNested),
         [](CMQuery& q) { q.DuplicateConfigNode(W(u"CM_Networks"), W(u"Office"), W(u"Office2")); },
         Root(kGprs + kNested + Char("CM_Networks", Char("Office2", Parm("Where", "office")))),
         {Root(kGprs + kNested), Root(kGprs + kNested + kUntyped),
          Root(kGprs + kNested + Char("CM_Networks"))},
         Root(kGprs + kNested + Char("CM_Networks", Char("Office2", Parm("Where", "office")))),
         kDuplicateMessages,
         true},
        {"delete a GPRS entry",
         Root(kGprs),
         [](CMQuery& q) { q.DeleteGprsSetting(W(u"Work")); },
         Root(Char("CM_GPRSEntries", Char("Internet", kInternet) +
                                         Char("Work", Parm("UserName", "bob")) + Mark("Work"))),
         {Root(kGprs), Root(Char("CM_GPRSEntries", Char("Internet", kInternet) +
                                                       Char("Work", Parm("UserName", "bob")) +
                                                       "<nocharacteristic/>"))},
         "",
         {u"Failed to release GPRS CM DOM object"},
         false},
        {"delete a proxy entry in a collection it creates",
         Root(kGprs),
         [](CMQuery& q) { q.DeleteProxySetting(W(u"HTTP-Work")); },
         Root(kGprs + Char("CM_ProxyEntries", Mark("HTTP-Work"))),
         {Root(kGprs), Root(kGprs + kUntyped), Root(kGprs + Char("CM_ProxyEntries")),
          Root(kGprs + Char("CM_ProxyEntries", "<nocharacteristic/>"))},
         "",
         {u"Failed to release proxy CM DOM object"},
         false},
    };
}

// Uses EXPECT and not ASSERT because a fatal Google Test assertion can only return from a void
// function.
std::string StoreText() {
    std::string xml;
    EXPECT_EQ(devplatform::ReadStoreXml(&xml), S_OK);
    return xml;
}

// What one run did, copied out of the exception so that it can be checked after the fault is
// cleared. badAlloc is set only together with threw.
struct RunResult {
    bool threw = false;
    bool badAlloc = false;
    HRESULT hr = S_OK;
    std::u16string message;
    // Zero tells Sweep that the operation finished before reaching its nth allocation.
    uint64_t injected = 0;
};

// One run with the nth allocation failing; n == 0 fails nothing.
RunResult RunOnce(const SweepCase& c, uint64_t n, devplatform::FailMode mode,
                  std::string* document) {
    RunResult result;
    // The query is built and loaded before the fault is armed, so n counts allocations of the
    // operation alone. It is destroyed on return, before Sweep compares the live counts.
    CMQuery q(W(u"CM_GPRSEntries"));
    LoadDocument(q, c.before);
    // Read after the handler has ended, so the text it points to has to outlive the exception
    // object.
    const WCHAR* message = nullptr;
    devplatform::FailAllocation(n, mode);
    try {
        c.op(q);
    } catch (const CSimpleExcept& e) {
        // Nothing may be allocated before the fault is cleared.
        result.threw = true;
        result.hr = e.m_hr;
        message = e.m_pszMessage;
    } catch (const std::bad_alloc&) {
        result.threw = true;
        result.badAlloc = true;
    }
    // Read while the fault is still armed. A run with n == 0 reports 0 without asking.
    result.injected = n == 0 ? 0 : devplatform::InjectedFailures();
    devplatform::ClearAllocationFault();
    // Building the string allocates, hence its place after the clearing. After std::bad_alloc the
    // pointer is still null and the message stays empty.
    if (message != nullptr)
        result.message = U(message);
    *document = DocumentXml(q);
    return result;
}

// Runs the operation once without a fault as a reference, then with n = 1, 2 and so on. If it
// makes 3 allocations, n = 1 to 3 each hit one, and n = 4 injects nothing and ends the sweep.
void Sweep(const SweepCase& c, devplatform::FailMode mode) {
    std::string document;
    // Taken before the first query exists, so a run that returns to these counts has released what
    // it created.
    const devplatform::LiveCounts live = devplatform::Live();
    RunResult clean = RunOnce(c, 0, mode, &document);
    // A fatal assertion here leaves only this function; the calling test goes on with the next
    // case.
    ASSERT_FALSE(clean.threw) << Narrow(clean.message);
    ASSERT_EQ(document, c.success);
    ASSERT_EQ(devplatform::Live(), live);

    uint64_t failures = 0;
    // Bounds the loop, which would otherwise not end for an operation that hits an injected
    // failure at every n.
    const uint64_t kLimit = 20000;
    uint64_t n = 1;
    for (; n < kLimit; ++n) {
        SCOPED_TRACE(testing::Message() << "allocation " << n);
        // An earlier run may have absorbed its fault and committed, so each run starts from the
        // fixture store again.
        ASSERT_EQ(devplatform::UseMemoryStore(kFixtureStore), S_OK);
        const std::string store = StoreText();
        RunResult run = RunOnce(c, n, mode, &document);
        EXPECT_EQ(devplatform::Live(), live) << devplatform::Describe(devplatform::Live())
                                             << " instead of " << devplatform::Describe(live);
        if (run.injected == 0) {
            EXPECT_FALSE(run.threw) << "failed with no injected fault: " << Narrow(run.message);
            EXPECT_EQ(document, c.success);
            break;
        }
        // The operation absorbed the fault, so its result must be complete. The continue skips the
        // store comparison because a successful run may change the store.
        if (!run.threw) {
            EXPECT_EQ(document, c.success);
            continue;
        }
        ++failures;
        if (run.badAlloc) {
            EXPECT_TRUE(c.badAllocAllowed) << "std::bad_alloc escaped";
            // Stricter than for a reported failure: no half-way document is accepted.
            EXPECT_EQ(document, c.before);
        } else {
            // A failure HRESULT has its top bit set and is therefore negative.
            EXPECT_LT(run.hr, 0);
            EXPECT_EQ(c.messages.count(run.message), 1u) << Narrow(run.message);
            const bool commitFailed = run.message == u"Failed to commit updated document";
            // The delete cases leave afterFailedCommit empty and do not list the commit message,
            // so only the duplicate cases can pass through the second condition.
            EXPECT_TRUE(c.remains.count(document) == 1 ||
                        (commitFailed && document == c.afterFailedCommit))
                << Narrow(run.message) << ": " << document;
        }
        EXPECT_EQ(StoreText(), store) << "a failed run changed the store";
    }
    EXPECT_LT(n, kLimit) << "the sweep did not end";
    // Without this, a sweep in which no run reported a failure would pass without having tested
    // one.
    EXPECT_GT(failures, 0u);
}

} // namespace

// Allocations after the nth succeed again, so the code that handles the failure still has memory.
TEST_F(AllocationSweepTest, EachAllocationFailingOnce) {
    for (const SweepCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Sweep(c, devplatform::FailMode::Once);
    }
}

// Allocations after the nth fail too, so reporting the error and undoing the work must get by
// without new memory.
TEST_F(AllocationSweepTest, EveryAllocationFailingFromTheNth) {
    for (const SweepCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Sweep(c, devplatform::FailMode::FromThenOn);
    }
}
