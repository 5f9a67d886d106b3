// libxml2's memory goes through the allocation seam; this header lets the
// DOM and the emulator notice the failures libxml2 itself would swallow.
#ifndef DEVPLATFORM_INTERNAL_XML_MEMORY_H
#define DEVPLATFORM_INTERNAL_XML_MEMORY_H

#include "quiet_errors.h"

#include <cstdint>

namespace devplatform {
namespace dom {

// Some libxml2 routines drop a failed allocation and carry on with a
// partial result; an operation watches for any failure on its thread and
// treats it as out of memory. libxml2 reports such failures on its error
// channels, so they are silent meanwhile.
class AllocWatch {
public:
    AllocWatch();
    bool Failed() const;

private:
    QuietErrors quiet_;
    uint64_t start_;
};

// libxml2 2.9's XPath evaluator dereferences allocations that failed, and
// its node copying leaks what it had copied when one fails. Around those
// calls, a block the seam refuses is still served from the system heap;
// the refusal is noted all the same, so the operation's AllocWatch sees
// it, the whole result is freed and the operation reports E_OUTOFMEMORY.
class SoftFailScope {
public:
    SoftFailScope();
    ~SoftFailScope();
    SoftFailScope(const SoftFailScope&) = delete;
    SoftFailScope& operator=(const SoftFailScope&) = delete;
};

} // namespace dom
} // namespace devplatform

#endif
