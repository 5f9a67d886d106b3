#include "../internal/xml_memory.h"

#include "../internal/seam.h"
#include "../internal/tally.h"

#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>

namespace devplatform {
namespace dom {
namespace {

thread_local uint64_t failedAllocations = 0;
thread_local int softFailDepth = 0;

void* XmlMalloc(size_t bytes) {
    bytes = bytes == 0 ? 1 : bytes;
    void* block = internal::SeamMalloc(bytes);
    if (block == nullptr) {
        ++failedAllocations;
        if (softFailDepth > 0)
            block = std::malloc(bytes);
    }
    if (block != nullptr)
        internal::AddToTally(internal::Tally::XmlBlocks, 1);
    return block;
}

void* XmlRealloc(void* block, size_t bytes) {
    bytes = bytes == 0 ? 1 : bytes;
    void* grown = internal::SeamRealloc(block, bytes);
    if (grown == nullptr) {
        ++failedAllocations;
        if (softFailDepth > 0)
            grown = std::realloc(block, bytes);
    }
    if (grown != nullptr && block == nullptr)
        internal::AddToTally(internal::Tally::XmlBlocks, 1);
    return grown;
}

void XmlFree(void* block) {
    if (block != nullptr)
        internal::AddToTally(internal::Tally::XmlBlocks, -1);
    internal::SeamFree(block);
}

char* XmlStrdup(const char* text) {
    size_t bytes = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(XmlMalloc(bytes));
    if (copy != nullptr)
        std::memcpy(copy, text, bytes);
    return copy;
}

// Runs before any static initialiser of the stand-in, so no libxml2 block
// is ever allocated outside the seam.
__attribute__((constructor(101))) void RouteLibxmlThroughSeam() {
    xmlMemSetup(XmlFree, XmlMalloc, XmlRealloc, XmlStrdup);
    xmlInitParser();
}

} // namespace

AllocWatch::AllocWatch() : start_(failedAllocations) {}

bool AllocWatch::Failed() const {
    return failedAllocations != start_;
}

SoftFailScope::SoftFailScope() {
    ++softFailDepth;
}

SoftFailScope::~SoftFailScope() {
    --softFailDepth;
}

} // namespace dom
} // namespace devplatform
