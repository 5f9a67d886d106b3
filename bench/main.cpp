// The suite: each operation's library and baseline benchmarks registered
// side by side for every size, so that interleaved runs pair them.
#include "owners.h"
#include "ops.h"
#include "workload.h"

#include <jxconnmgrutils.h>

#include <devplatform/com.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

const int kSizes[] = {10, 1000, 10000, 50000};

struct Pair {
    const char* name;
    bench::Op library;
    bench::Op baseline;
};

#define BENCH_PAIR(name) {#name, bench::Library##name, bench::Baseline##name},
const Pair kPairs[] = {BENCH_OPS(BENCH_PAIR)};
#undef BENCH_PAIR

// Timed around the operation only: each iteration undoes its edit untimed.
bool NeedsManualTime(const std::string& name) {
    return name == "UpdateMissing" || name == "Duplicate" || name == "ExchangeQueryChangedFile";
}

void Register(const std::string& name, bench::Op op, int n, bool manual) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                           [op, n](benchmark::State& state) { op(state, n); });
    b->Unit(benchmark::kMicrosecond);
    if (manual)
        b->UseManualTime();
}

// The baselines parse the answer the generator writes; it must be the one
// the emulator gives.
bool AnswerMatchesEmulator(int n) {
    devplatform::UseMemoryStore(bench::StoreText(n));
    CMQuery query(reinterpret_cast<const WCHAR*>(u"CM_GPRSEntries"));
    LONG hr = S_OK;
    bench::ComPtr<IXMLDOMNode> root(
        query.ExecuteXPathQuery(reinterpret_cast<const WCHAR*>(u"/wap-provisioningdoc"), {}, &hr));
    bench::Bstr xml;
    if (!root.get() || FAILED(root->get_xml(xml.out())))
        return false;
    return bench::Utf8(reinterpret_cast<const char16_t*>(xml.get())) == bench::AnswerText(n);
}

// Sizes named after the benchmark flags limit the run to them, so that a
// driver can give each size a process (and a heap) of its own.
bool ChosenSizes(int argc, char** argv, std::vector<int>* sizes) {
    for (int i = 1; i < argc; ++i) {
        char* end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        if (*end != '\0' ||
            std::find(std::begin(kSizes), std::end(kSizes), n) == std::end(kSizes)) {
            std::fprintf(stderr,
                         "\"%s\" is neither a benchmark flag nor a size (10, 1000, 10000 or "
                         "50000)\n",
                         argv[i]);
            return false;
        }
        sizes->push_back(static_cast<int>(n));
    }
    if (sizes->empty())
        sizes->assign(std::begin(kSizes), std::end(kSizes));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    benchmark::Initialize(&argc, argv);
    std::vector<int> sizes;
    if (!ChosenSizes(argc, argv, &sizes))
        return 1;
    for (int n : sizes) {
        if (!AnswerMatchesEmulator(n)) {
            std::fprintf(stderr, "the generated answer for %d entries is not the emulator's\n", n);
            return 1;
        }
    }
    for (const Pair& pair : kPairs) {
        const bool manual = NeedsManualTime(pair.name);
        for (int n : sizes) {
            const std::string size = "/" + std::to_string(n);
            Register(std::string(pair.name) + "/library" + size, pair.library, n, manual);
            Register(std::string(pair.name) + "/baseline" + size, pair.baseline, n, manual);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CoUninitialize();
    return 0;
}
