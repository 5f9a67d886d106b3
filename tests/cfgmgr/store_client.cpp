// A process that submits to a store file, for the crash and concurrency
// tests:
//   store_client loop <store> <first>: sets CM_ProxyEntries/Crash/Counter
//     to first, first+1, ... until killed, printing each value once
//     committed;
//   store_client entries <store> <prefix> <count>: adds the proxy entries
//     <prefix>-0 .. <prefix>-<count-1>, one submission each.
#include "cfgmgr/exchange.h"

#include <devplatform/cfgmgr.h>
#include <devplatform/control.h>
#include <devplatform/errors.h>
#include <devplatform/xml_holders.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// Submits proxy entries to a chosen store file as a separate process that a test can run in
// numbers or kill. The main function points the exchange at the store and picks a mode, and both
// modes build a one-parm document and pass it through a complete exchange of its own, so what is
// already committed stays when a later one fails.
HRESULT SubmitProxy(const std::string& entry, const std::string& parm, const std::string& value) {
    std::string xml = "<wap-provisioningdoc><characteristic type=\"CM_ProxyEntries\">"
                      "<characteristic type=\"" +
                      entry + "\"><parm name=\"" + parm + "\" value=\"" + value +
                      "\"/></characteristic></characteristic></wap-provisioningdoc>";
    devplatform::XmlPtr<xmlDoc> doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr,
                                                  nullptr, XML_PARSE_NONET | XML_PARSE_NODICT));
    if (!doc)
        return E_FAIL;
    HRESULT hr = devplatform::cfgmgr::ProcessSubmission(
        reinterpret_cast<xmlNodePtr>(doc.get()), CFGMGR_WAIT_INFINITE,
        [](xmlNodePtr, xmlNodePtr) { return E_UNEXPECTED; });
    if (FAILED(hr))
        std::fprintf(stderr, "store_client: 0x%08X %s\n", static_cast<unsigned>(hr),
                     devplatform::LastCfgError().c_str());
    return hr;
}

int Loop(long first) {
    // There is no normal end: the loop leaves by a failed submission or a failed write, both with
    // 1, or by being killed.
    for (long n = first;; ++n) {
        if (FAILED(SubmitProxy("Crash", "Counter", std::to_string(n))))
            return 1;
        std::string line = std::to_string(n) + "\n";
        // A plain write has no stdio buffer, so a kill cannot lose a line already written. A kill
        // between commit and write leaves the store one ahead: 7 stored, 6 last printed.
        if (write(STDOUT_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 1;
    }
}

int Entries(const std::string& prefix, long count) {
    // A count of zero or less submits nothing and succeeds.
    for (long i = 0; i < count; ++i)
        if (FAILED(SubmitProxy(prefix + "-" + std::to_string(i), "Proxy",
                               "proxy" + std::to_string(i) + ".example.com:8080")))
            return 1;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Both modes take the store as their second argument, so it is chosen before the mode is
    // looked at.
    if (argc >= 4 && FAILED(devplatform::UseFileStore(argv[2])))
        return 2;
    if (argc == 4 && std::strcmp(argv[1], "loop") == 0)
        return Loop(std::atol(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "entries") == 0)
        return Entries(argv[3], std::atol(argv[4]));
    std::fprintf(stderr, "usage: store_client loop <store> <first> | entries <store> <prefix> "
                         "<count>\n");
    return 2;
}
