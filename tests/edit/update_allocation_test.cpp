#include "update_fixture.h"

#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <map>
#include <new>
#include <set>
#include <string>

namespace {

using UpdateAllocationTest = LibraryTest;

struct SweepCase {
    const char* name;
    const char16_t* parm;
    bool numberForm;
    std::u16string success;                // the document after the update
    std::set<std::u16string> afterFailure; // what a failed update may leave
};

// What ended an update: nothing, a CSimpleExcept or std::bad_alloc. Only
// plain values are kept, since nothing may be allocated before the fault is
// cleared.
struct Outcome {
    bool updated = false;
    bool outOfMemory = false;
    HRESULT hr = S_OK;
    const WCHAR* message = nullptr;
    const char* function = nullptr;
};

// Runs the update with the nth allocation failing; returns whether any
// allocation was failed. Records each failure's message and code.
bool UpdateWithFailure(const SweepCase& c, uint64_t n, devplatform::FailMode mode,
                       std::map<std::u16string, std::set<HRESULT>>* seen) {
    const devplatform::LiveCounts before = devplatform::Live();
    uint64_t injected = 0;
    {
        EntriesQuery entries;
        const Args args{W(u"Home")};
        Outcome outcome;
        devplatform::FailAllocation(n, mode);
        try {
            if (c.numberForm)
                entries.query.UpdateParamValue(W(kEntryTemplate), args, W(c.parm), 42ul);
            else
                entries.query.UpdateParamValue(W(kEntryTemplate), args, W(c.parm), W(u"42"));
            outcome.updated = true;
        } catch (const CSimpleExcept& e) {
            outcome.hr = e.m_hr;
            outcome.message = e.m_pszMessage;
            outcome.function = e.m_pszFunction;
        } catch (const std::bad_alloc&) {
            outcome.outOfMemory = true;
        }
        injected = devplatform::InjectedFailures();
        devplatform::ClearAllocationFault();

        if (outcome.message != nullptr) {
            const std::u16string message = U(outcome.message);
            (*seen)[message].insert(outcome.hr);
            EXPECT_STREQ(outcome.function, message == u"XPath query failed"
                                               ? "CMQuery::ExecuteXPathQuery"
                                               : "CMQuery::ChangeParamValue");
        }
        if (outcome.outOfMemory)
            (*seen)[u"std::bad_alloc"].insert(E_OUTOFMEMORY);
        const std::string document = entries.DocumentXml();
        if (outcome.updated) {
            EXPECT_EQ(document, Narrow(c.success));
        } else {
            EXPECT_GT(injected, 0u) << "only an injected failure makes the update fail";
            bool allowed = false;
            for (const std::u16string& left : c.afterFailure)
                allowed = allowed || document == Narrow(left);
            EXPECT_TRUE(allowed) << document;
        }
        if (injected == 0) {
            EXPECT_TRUE(outcome.updated);
        }
    }
    EXPECT_EQ(devplatform::Live(), before);
    return injected != 0;
}

TEST_F(UpdateAllocationTest, EveryAllocationFailureLeavesAtMostANamedParm) {
    SetMask(0);
    const std::u16string changed =
        Replaced(kEntries, u"<parm name=\"UserName\" value=\"1\" kind=\"text\">",
                 u"<parm name=\"UserName\" value=\"42\" kind=\"text\">");
    const std::u16string added = WithHomeParm(u"<parm name=\"NewParm\" value=\"42\"/>");
    const std::set<std::u16string> addedLeftovers = {kEntries, WithHomeParm(u"<parm/>"),
                                                     WithHomeParm(u"<parm name=\"NewParm\"/>")};
    const SweepCase cases[] = {
        {"string changed in place", u"UserName", false, changed, {kEntries}},
        {"number changed in place", u"UserName", true, changed, {kEntries}},
        {"string added", u"NewParm", false, added, addedLeftovers},
        {"number added", u"NewParm", true, added, addedLeftovers},
    };
    const devplatform::FailMode modes[] = {devplatform::FailMode::Once,
                                           devplatform::FailMode::FromThenOn};
    // libxml2 hashes with a random seed, so the count of its allocations
    // differs a little from one document to the next: a step that makes a
    // single allocation may be stepped over in one sweep, never in all.
    std::map<std::u16string, std::set<HRESULT>> seen;
    for (const SweepCase& c : cases) {
        for (devplatform::FailMode mode : modes) {
            SCOPED_TRACE(std::string(c.name) +
                         (mode == devplatform::FailMode::Once ? ", once" : ", from then on"));
            uint64_t n = 1;
            while (true) {
                SCOPED_TRACE(testing::Message() << "allocation " << n);
                if (!UpdateWithFailure(c, n, mode, &seen))
                    break;
                ++n;
            }
            EXPECT_GT(n, 1u);
        }
    }
    const std::u16string steps[] = {u"XPath query failed",
                                    u"Failed to create node query string",
                                    u"Failed to allocate BSTR",
                                    u"Failed to select parameter",
                                    u"Failed to add parameter node",
                                    u"Failed to change node name",
                                    u"Failed to change attribute value",
                                    u"std::bad_alloc"};
    for (const std::u16string& step : steps)
        EXPECT_TRUE(seen.count(step)) << Narrow(step);
    for (const auto& entry : seen) {
        for (HRESULT hr : entry.second) {
            // A selection text that cannot be copied goes on as an empty
            // expression, which the DOM refuses.
            const bool emptySelection = hr == E_FAIL && entry.first == u"XPath query failed";
            EXPECT_TRUE(hr == E_OUTOFMEMORY || emptySelection)
                << Narrow(entry.first) << " 0x" << std::hex << hr;
        }
    }
}

} // namespace
