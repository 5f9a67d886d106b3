/*
 * Keeps a locked list of the zone tables that modules register and reads or writes the mask inside
 * them. Registering puts a table at the end of the list and then applies any mask from the
 * environment. SetZoneMask and GetZoneMask act on the last table alone, so registration order
 * decides which module they reach. The records hold plain pointers, so a module's entries must be
 * forgotten before its table goes away.
 */
#include "../internal/module_records.h"
#include "../internal/registry.h"

#include <devplatform/control.h>
#include <devplatform/dbgzones.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct ZoneTable {
    HMODULE module;
    DBGPARAM* table;
};

// Registration order: the last one is the most recently registered.
using ZoneTables = devplatform::internal::Registry<ZoneTable>;

ZoneTables& TheTables() {
    static ZoneTables tables;
    return tables;
}

// The module reads its mask without a lock while the platform may write it.
void StoreMask(DBGPARAM* table, ULONG mask) {
    __atomic_store_n(&table->ulZoneMask, mask, __ATOMIC_RELAXED);
}
ULONG LoadMask(const DBGPARAM* table) {
    return __atomic_load_n(&table->ulZoneMask, __ATOMIC_RELAXED);
}

enum class Override { None, Mask, Malformed };

// CMUTILS_ZONE_MASK: "0x" and hex digits, or decimal digits, 32 bits at most.
Override ReadMaskOverride(ULONG* mask) {
    const char* text = std::getenv("CMUTILS_ZONE_MASK");
    if (text == nullptr || *text == 0)
        return Override::None;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    const char* digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    size_t length = std::strlen(text);
    // The digit check comes first because strtoull would also accept leading spaces, a sign or a
    // second "0x". A bare "0x" leaves length 0 and is malformed.
    if (length == 0 || std::strspn(text, digits) != length)
        return Override::Malformed;
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, base);
    // On overflow strtoull returns its largest value, so overlong input is caught here too:
    // "0x100000000" fails, "0xFFFFFFFF" passes.
    if (value > 0xFFFFFFFFull)
        return Override::Malformed;
    *mask = static_cast<ULONG>(value);
    return Override::Mask;
}

// Modules register at every load, some twice: one line per process.
void ReportMalformedMask() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fputs("CMUTILS_ZONE_MASK is no zone mask: give \"0x\" and hex digits or decimal "
                   "digits, 32 bits at most; the library keeps its own mask\n",
                   stderr);
}

} // namespace

BOOL RegisterDbgZones(HMODULE hMod, DBGPARAM* lpdbgparam) {
    if (lpdbgparam == nullptr)
        return FALSE;
    // A table registered again moves to the end.
    bool added = TheTables().With([&](ZoneTables::Records& tables) {
        // Erasing first keeps one entry per table: with A and B listed, registering A again gives
        // B, A, and SetZoneMask then changes A.
        tables.erase(std::remove_if(tables.begin(), tables.end(),
                                    [&](const ZoneTable& t) { return t.table == lpdbgparam; }),
                     tables.end());
        return ZoneTables::Append(tables, ZoneTable{hMod, lpdbgparam});
    });
    if (!added)
        return FALSE;
    ULONG mask = 0;
    switch (ReadMaskOverride(&mask)) {
    case Override::None:
        return TRUE;
    case Override::Mask:
        StoreMask(lpdbgparam, mask);
        return TRUE;
    case Override::Malformed:
        // The table stays registered with its mask untouched, although the caller gets FALSE.
        ReportMalformedMask();
        return FALSE;
    }
    return FALSE;
}

namespace devplatform {

bool SetZoneMask(ULONG mask) {
    return TheTables().With([&](ZoneTables::Records& tables) {
        if (tables.empty())
            return false;
        // The store happens under the registry lock, so the entry cannot be erased between finding
        // it and writing its mask.
        StoreMask(tables.back().table, mask);
        return true;
    });
}

bool GetZoneMask(ULONG* mask) {
    return TheTables().With([&](ZoneTables::Records& tables) {
        if (tables.empty())
            return false;
        *mask = LoadMask(tables.back().table);
        return true;
    });
}

void ForgetZoneTables() {
    TheTables().Erase([](const ZoneTable&) { return true; });
}

namespace internal {

void ForgetModuleZoneTables(HMODULE module) {
    TheTables().Erase([&](const ZoneTable& t) { return t.module == module; });
}

} // namespace internal
} // namespace devplatform
