// The file-call sweep: an exchange on a store file runs once with each of
// its file calls failing in turn (once, and from then on) until a run meets
// no fault. Every run ends in success with the new settings in place, or in
// a reported failure that leaves the file as it was; no run leaves a
// temporary file or leaks. Between them the runs reach every error branch of
// the file store.
#include "library/library_fixture.h"
#include "platform/holders.h"
#include "store_files.h"
#include "support/stray_files.h"

#include <devplatform/control.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

namespace faults {
namespace {

using devplatform::FailMode;

using StoreFileSweep = StoreFolderTest;

// One exchange of a kind the store meets, from a store as `seeded` leaves it.
struct Scenario {
    const char* name;
    bool seeded;
    // Builds what the exchange needs outside the fault; the returned step
    // is the exchange, run under it.
    std::function<std::function<HRESULT()>(std::unique_ptr<CMQuery>*)> prepare;
};

HRESULT Construct(std::unique_ptr<CMQuery>* query) {
    try {
        query->reset(new CMQuery(W(u"CM_GPRSEntries")));
        return S_OK;
    } catch (const CSimpleExcept& e) {
        return e.m_hr;
    }
}

const Scenario kScenarios[] = {
    {"query", true, [](std::unique_ptr<CMQuery>* q) { return [q] { return Construct(q); }; }},
    {"first use", false, [](std::unique_ptr<CMQuery>* q) { return [q] { return Construct(q); }; }},
    {"change", true,
     [](std::unique_ptr<CMQuery>* q) -> std::function<HRESULT()> {
         EXPECT_EQ(Construct(q), S_OK);
         (*q)->UpdateParamValue(kEntryTemplate, Args{W(u"CM_GPRSEntries"), W(u"Internet")},
                                W(u"UserName"), W(u"carol"));
         return [q] { return (*q)->SendConfigDocument(); };
     }},
};

// The store file's bytes, or "(none)".
std::string StoreState(const std::string& store) {
    std::ifstream in(store);
    return in ? FileBytes(store) : std::string("(none)");
}

TEST_F(StoreFileSweep, EveryFailingFileCallEndsInTheOldOrTheNewStore) {
    const std::string& store = folder_.store();
    const std::string sample = store.substr(0, store.rfind('/')) + "/sample-device.xml";
    std::ofstream(sample) << kFixtureStore;
    EnvSetting sampleSetting("CMUTILS_SAMPLE_DEVICE", sample.c_str());
    std::vector<std::string> reasons;
    std::set<devplatform::FileOp> failedKinds;
    for (const Scenario& scenario : kScenarios) {
        const auto reset = [&] {
            if (scenario.seeded)
                folder_.UseStore(kFixtureStore);
            else
                std::remove(folder_.store().c_str()), devplatform::UseFileStore(folder_.store());
        };
        std::string before, after;
        {
            reset();
            before = StoreState(folder_.store());
            std::unique_ptr<CMQuery> query;
            ASSERT_EQ(scenario.prepare(&query)(), S_OK) << devplatform::LastCfgError();
            after = StoreState(folder_.store());
        }
        for (int err : {EIO, ENOENT})
            for (FailMode mode : {FailMode::Once, FailMode::FromThenOn}) {
                bool sawEnd = false;
                for (uint64_t n = 1; n < 200 && !sawEnd; ++n) {
                    SCOPED_TRACE(std::string(scenario.name) + ", " + std::strerror(err) +
                                 (mode == FailMode::Once ? ", once" : ", from then on") +
                                 ", file call " + std::to_string(n));
                    reset();
                    const devplatform::LiveCounts live = devplatform::Live();
                    HRESULT hr;
                    {
                        std::unique_ptr<CMQuery> query;
                        std::function<HRESULT()> exchange = scenario.prepare(&query);
                        devplatform::FailFileCall(n, err, mode);
                        hr = exchange();
                        sawEnd = devplatform::InjectedFileFailures() == 0;
                        if (!sawEnd)
                            failedKinds.insert(devplatform::FirstFailedFileOp());
                        devplatform::ClearFileFaults();
                    }
                    EXPECT_EQ(devplatform::Live(), live);
                    EXPECT_EQ(StrayFiles(folder_.store()), "");
                    if (SUCCEEDED(hr)) {
                        EXPECT_EQ(StoreState(folder_.store()), after);
                        continue;
                    }
                    EXPECT_FALSE(sawEnd) << "a failure where none was injected";
                    EXPECT_EQ(hr, CFGMGR_E_TRANSACTION_FAILED) << devplatform::LastCfgError();
                    // A store made from the sample stays made: that is no change of settings.
                    const std::string state = StoreState(folder_.store());
                    EXPECT_TRUE(state == before || (!scenario.seeded && state == after)) << state;
                    reasons.push_back(devplatform::LastCfgError());
                }
                EXPECT_TRUE(sawEnd);
            }
    }
    using devplatform::FileOp;
    EXPECT_EQ(failedKinds,
              (std::set<FileOp>{FileOp::Open, FileOp::Read, FileOp::Write, FileOp::Flush,
                                FileOp::Rename, FileOp::Lock, FileOp::Chmod}))
        << "every kind of file call was failed";
    // The branches that nothing but a failing file call reaches.
    for (const std::string& branch :
         {"cannot open " + store + ": " + std::strerror(EIO),
          "the sample device " + sample + " to create it from is not there",
          "cannot open the sample device " + sample, "cannot create " + store + ".tmp-",
          "cannot set the mode of " + store + ".tmp-", "cannot lock " + store + ".lock",
          "cannot lock " + store + ": ", "cannot rename " + store + ".tmp-",
          "cannot create " + store + ": ", "cannot read " + store})
        EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& why) {
            return why.find(branch) != std::string::npos;
        })) << branch;
}

} // namespace
} // namespace faults
