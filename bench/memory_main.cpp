// Peak memory of holding the workload's answered document: through a
// CMQuery ("library"), or as a libxml2 document alone ("baseline"). Run
// once per mode, each in its own process; prints one JSON object.
#include "baseline.h"
#include "workload.h"

#include <jxconnmgrutils.h>

#include <devplatform/com.h>
#include <devplatform/control.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <string>

namespace {

// A "VmRSS" or "VmHWM" figure of this process, in KiB.
long StatusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0 && line[length] == ':')
            return std::atol(line.c_str() + length + 1);
    return -1;
}

// From here on, VmHWM counts only what comes next.
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 ||
        (std::strcmp(argv[1], "library") != 0 && std::strcmp(argv[1], "baseline") != 0)) {
        std::fprintf(stderr, "usage: %s library|baseline ENTRIES\n", argv[0]);
        return 2;
    }
    const bool library = std::strcmp(argv[1], "library") == 0;
    const int n = std::atoi(argv[2]);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // What either side has before it holds the document: the device's
    // store (library) or the answer's text (baseline).
    std::string answer;
    if (library)
        devplatform::UseMemoryStore(bench::StoreText(n));
    else
        answer = bench::AnswerText(n);
    malloc_trim(0);
    if (!ResetPeak()) {
        std::fprintf(stderr, "cannot reset the peak (/proc/self/clear_refs)\n");
        return 1;
    }
    const long start = StatusKib("VmRSS");
    std::unique_ptr<CMQuery> query;
    bench::XmlPtr<xmlDoc> doc;
    if (library)
        query.reset(new CMQuery(reinterpret_cast<const WCHAR*>(u"CM_GPRSEntries")));
    else
        doc = bench::ParseXml(answer);
    const long peak = StatusKib("VmHWM");
    malloc_trim(0);
    const long held = StatusKib("VmRSS");
    std::printf("{\"mode\": \"%s\", \"entries\": %d, \"start_kib\": %ld, \"peak_kib\": %ld, "
                "\"held_kib\": %ld}\n",
                argv[1], n, start, peak, held);
    query.reset();
    doc.reset();
    CoUninitialize();
    return 0;
}
