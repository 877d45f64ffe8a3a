#ifndef QEL_REDA_SKIPLIST_H
#define QEL_REDA_SKIPLIST_H

#include <stddef.h>
#include <stdint.h>

#include "osapi/Types.h"

/*
 * A node of a skip list: its user data begins with the key the list orders
 * by. Nodes have level + 1 forward links, allocated with the node.
 */
struct REDASkiplistNode {
    void *userData;
    uint8_t level;
    uint8_t userOctet;
    uint32_t userWord;
    REDASkiplistNode *backward; /* the node before on level 0; null on the head */
    REDASkiplistNode *forward[1]; /* level + 1 links */
};

/* Bytes of a node with level + 1 forward links. */
#define REDA_SKIPLIST_NODE_SIZE(level) \
    (offsetof(REDASkiplistNode, forward) + ((size_t)(level) + 1) * sizeof(REDASkiplistNode *))

#endif
