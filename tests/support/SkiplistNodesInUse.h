#ifndef QEL_TESTS_SUPPORT_SKIPLISTNODESINUSE_H
#define QEL_TESTS_SUPPORT_SKIPLISTNODESINUSE_H

#include "reda/FastBufferPool.h"
#include "reda/Skiplist.h"

/*
 * Nodes of the lists sharing a default-allocator description that are handed out and not given back: a list that
 * only unlinks what leaves it shows here as a count that grows with every entry that came and went.
 */
inline int32_t nodesInUse(const REDASkiplistDescription &description)
{
    REDAFastBufferPool *const *pools = static_cast<REDAFastBufferPool *const *>(description.createNodeParameter);
    int32_t inUse = 0;
    for (int level = 0; level <= description.maxLevel; ++level) {
        inUse += pools[level]->bufferCount - (pools[level]->freeTop + 1);
    }
    return inUse;
}

#endif
