// libxml2's nodes and attributes, most of a large document's blocks, come
// from pools of their exact sizes: no heap header on each, a pop to take one
// and a push to give it back. Each pool is one span of reserved address
// space, so a block is known as pooled by its address alone.
#ifndef DEVPLATFORM_INTERNAL_NODE_POOL_H
#define DEVPLATFORM_INTERNAL_NODE_POOL_H

#include <cstddef>

namespace devplatform {
namespace dom {

// Reserves the spans; until then, and where the reservation fails or a
// memory checker watches the process, no block is pooled. Once, before
// libxml2's first allocation.
void ReserveNodePools();
bool NodePoolsReserved();

// A block of exactly bytes, or null when no pool serves the size or its
// span is used up (the heap serves those).
void* TakePooled(size_t bytes);

// Takes back a block TakePooled handed out and says true; false, leaving
// it alone, for any other block (null included).
bool GivePooled(void* block);

// How many pooled blocks are taken now.
size_t PooledLive();

// The size of a pooled block, 0 for any other.
size_t PooledSize(const void* block);

} // namespace dom
} // namespace devplatform

#endif
