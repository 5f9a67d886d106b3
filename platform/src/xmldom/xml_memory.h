// libxml2's memory goes through the allocation seam; this header lets the
// DOM notice the failures libxml2 itself would swallow.
#ifndef DEVPLATFORM_XMLDOM_XML_MEMORY_H
#define DEVPLATFORM_XMLDOM_XML_MEMORY_H

#include <cstdint>

namespace devplatform {
namespace dom {

// Blocks libxml2 holds through the seam right now (tests compare it).
int64_t LiveXmlBlocks();

// Some libxml2 routines drop a failed allocation and carry on with a
// partial result; an operation watches for any failure on its thread and
// treats it as out of memory.
class AllocWatch {
public:
    AllocWatch();
    bool Failed() const;

private:
    uint64_t start_;
};

} // namespace dom
} // namespace devplatform

#endif
