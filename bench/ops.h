// Every measured operation, once through the library (or the emulator) and
// once as its libxml2 baseline. Each takes the number of entries n.
#ifndef CMUTILS_BENCH_OPS_H
#define CMUTILS_BENCH_OPS_H

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace bench {

using Op = void (*)(benchmark::State&, int n);

// Queries as the caller writes them, and filled in for the middle entry.
#define BENCH_ENTRY_QUERY                                                                          \
    "/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"%s\"]"
#define BENCH_PARM_QUERY BENCH_ENTRY_QUERY "/parm[@name=\"UserName\"]"
#define BENCH_COLLECTION_QUERY "/wap-provisioningdoc/characteristic[@type=\"CM_GPRSEntries\"]"
#define BENCH_DUPLICATE_QUERY                                                                      \
    "//characteristic[@type=\"CM_GPRSEntries\"]/characteristic[@type=\"%s\"]"
std::string Filled(const char* query, const std::string& name);

// Where the file-store benchmarks keep their files: $CMUTILS_BENCH_DIR, or
// the working folder (a real disk, so the flushes cost what they cost).
std::string BenchFolder();

// Times only body, for operations whose every iteration needs an untimed
// undo (registered with UseManualTime).
template <class Body> void TimeOnly(benchmark::State& state, Body body) {
    auto start = std::chrono::steady_clock::now();
    body();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count());
}

#define BENCH_OPS(X)                                                                               \
    X(Construct)                                                                                   \
    X(QueryAttribute)                                                                              \
    X(ExecuteQuery)                                                                                \
    X(UpdateExisting)                                                                              \
    X(UpdateMissing)                                                                               \
    X(Duplicate)                                                                                   \
    X(Delete)                                                                                      \
    X(DeleteProxy)                                                                                 \
    X(SendUnchanged)                                                                               \
    X(ExchangeQueryMemory)                                                                         \
    X(ExchangeQueryFile)                                                                           \
    X(ExchangeQueryChangedFile)                                                                    \
    X(ExchangeSubmitMemory)                                                                        \
    X(ExchangeSubmitFile)

#define BENCH_DECLARE(name)                                                                        \
    void Library##name(benchmark::State& state, int n);                                            \
    void Baseline##name(benchmark::State& state, int n);
BENCH_OPS(BENCH_DECLARE)
#undef BENCH_DECLARE

} // namespace bench

#endif
