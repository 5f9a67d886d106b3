// Run under an address-space limit: the node pools must leave room for the
// process's own large blocks, and once a pool's span is used up the heap
// serves the rest. Prints what it got.
//   under_address_limit BLOCK_MIB NODES
#include "internal/node_pool.h"

#include <devplatform/control.h>

#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const size_t bytes = std::strtoull(argv[1], nullptr, 10) << 20;
    const size_t count = std::strtoull(argv[2], nullptr, 10);
    void* block = std::malloc(bytes);
    std::printf("pools %s, a block of %zu MiB %s, ",
                devplatform::dom::NodePoolsReserved() ? "reserved" : "not reserved", bytes >> 20,
                block ? "allocated" : "refused");
    std::free(block);

    const devplatform::LiveCounts before = devplatform::Live();
    std::vector<xmlNodePtr> nodes;
    size_t pooled = 0;
    for (size_t i = 0; i < count; ++i) {
        xmlNodePtr node = xmlNewNode(nullptr, BAD_CAST "parm");
        if (!node)
            break;
        pooled += devplatform::dom::PooledSize(node) != 0;
        nodes.push_back(node);
    }
    const size_t built = nodes.size();
    for (xmlNodePtr node : nodes)
        xmlFreeNode(node);
    std::printf("%zu nodes: %s pooled, %s from the heap, %s\n", built,
                pooled == 0 ? "none" : "some", pooled == built ? "none" : "some",
                devplatform::Live() == before ? "all freed" : "left behind");
    return 0;
}
