/*
 * Serves libxml2's allocations from the node pools or the heap, and counts the failures of each
 * thread. At load time the four Xml functions are installed in libxml2. Each allocation asks
 * SeamTake first; a refusal raises the counter that AllocWatch compares, and inside a
 * SoftFailScope the memory is served all the same.
 */
#include "../internal/xml_memory.h"

#include "../internal/node_pool.h"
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

// A block from its pool when one serves the size, from the heap otherwise.
void* Obtain(size_t bytes) {
    void* block = TakePooled(bytes);
    return block ? block : std::malloc(bytes);
}

void* Resize(void* block, size_t bytes) {
    // Zero for a heap block and for null, so realloc handles both.
    const size_t pooled = PooledSize(block);
    if (pooled == 0)
        return std::realloc(block, bytes);
    if (bytes <= pooled)
        return block;
    void* moved = Obtain(bytes);
    if (moved != nullptr) {
        // The old block is given back only after the copy; on failure it stays valid, as with
        // realloc.
        std::memcpy(moved, block, pooled);
        GivePooled(block);
    }
    return moved;
}

void* XmlMalloc(size_t bytes) {
    // A zero-byte request becomes one byte, so null can only mean failure.
    bytes = bytes == 0 ? 1 : bytes;
    void* block = internal::SeamTake() ? Obtain(bytes) : nullptr;
    if (block == nullptr) {
        ++failedAllocations;
        if (softFailDepth > 0)
            block = Obtain(bytes);
    }
    if (block != nullptr)
        internal::AddToTally(internal::Tally::XmlBlocks, 1);
    return block;
}

void* XmlRealloc(void* block, size_t bytes) {
    bytes = bytes == 0 ? 1 : bytes;
    void* grown = internal::SeamTake() ? Resize(block, bytes) : nullptr;
    if (grown == nullptr) {
        ++failedAllocations;
        if (softFailDepth > 0)
            grown = Resize(block, bytes);
    }
    // Only growing from null creates a block; resizing an existing one leaves the tally alone.
    if (grown != nullptr && block == nullptr)
        internal::AddToTally(internal::Tally::XmlBlocks, 1);
    return grown;
}

void XmlFree(void* block) {
    if (block == nullptr)
        return;
    internal::AddToTally(internal::Tally::XmlBlocks, -1);
    if (!GivePooled(block))
        std::free(block);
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
    ReserveNodePools();
    // Must precede xmlInitParser, whose own blocks would otherwise come from a different allocator
    // than the one that frees them.
    xmlMemSetup(XmlFree, XmlMalloc, XmlRealloc, XmlStrdup);
    xmlInitParser();
}

} // namespace

// Failure means the counter moved since construction, so watches can nest without resetting each
// other.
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
