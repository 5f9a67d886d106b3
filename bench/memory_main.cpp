// Peak memory of answering the workload's query from its store file:
// through a CMQuery ("library"), or with libxml2 alone ("baseline"), each
// holding the answer and the parsed store as the exchange left them. Run
// once per mode, each in its own process; prints one JSON object.
#include "baseline.h"
#include "held_store.h"
#include "store_files.h"

#include <jxconnmgrutils.h>

#include <devplatform/com.h>
#include <devplatform/control.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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
    int status = 0;
    {
        bench::StoreFile file(n);
        bench::HeldStore store(file.path());
        if (!ResetPeak()) {
            std::fprintf(stderr, "cannot reset the peak (/proc/self/clear_refs)\n");
            return 1;
        }
        const long start = StatusKib("VmRSS");
        std::unique_ptr<CMQuery> query;
        bench::XmlPtr<xmlDoc> answer;
        if (library) {
            query.reset(new CMQuery(reinterpret_cast<const WCHAR*>(u"CM_GPRSEntries")));
        } else {
            if (store.Open(false))
                answer = bench::AnswerFromStore(store.doc());
            store.Close();
            status = answer ? 0 : 1;
        }
        const long peak = StatusKib("VmHWM");
        const long held = StatusKib("VmRSS");
        std::printf("{\"mode\": \"%s\", \"entries\": %d, \"start_kib\": %ld, \"peak_kib\": %ld, "
                    "\"held_kib\": %ld}\n",
                    argv[1], n, start, peak, held);
    }
    CoUninitialize();
    return status;
}
