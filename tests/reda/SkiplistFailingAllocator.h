#ifndef QEL_TESTS_REDA_SKIPLISTFAILINGALLOCATOR_H
#define QEL_TESTS_REDA_SKIPLISTFAILINGALLOCATOR_H

#include <stdint.h>

#include "reda/Skiplist.h"

/*
 * Skip-list node allocator over the default one that fails on demand and
 * counts the nodes it has out, so that a test sees both a failed creation
 * and every node given back.
 */
struct SkiplistFailingAllocator {
    REDASkiplistDescription inner = {};
    int64_t live = 0;       /* nodes made and not yet destroyed */
    bool failNext = false;  /* the next creation fails */
    int64_t failAfter = -1; /* with 0 or more: creations left before one fails */
    int64_t failures = 0;
};

inline void *SkiplistFailingAllocator_create(uint8_t level, void *parameter)
{
    SkiplistFailingAllocator *self = (SkiplistFailingAllocator *)parameter;
    const bool countdownDue = self->failAfter == 0;
    if (self->failAfter > 0) {
        --self->failAfter;
    }
    if (self->failNext || countdownDue) {
        self->failNext = false;
        self->failAfter = -1;
        ++self->failures;
        return nullptr;
    }
    void *node = self->inner.createNode(level, self->inner.createNodeParameter);
    if (node != nullptr) {
        ++self->live;
    }
    return node;
}

inline void SkiplistFailingAllocator_destroy(void *parameter, REDASkiplistNode *node)
{
    SkiplistFailingAllocator *self = (SkiplistFailingAllocator *)parameter;
    --self->live;
    self->inner.destroyNode(self->inner.destroyNodeParameter, node);
}

/* Makes the inner default allocator and fills the description with the failing one over it. */
inline bool SkiplistFailingAllocator_install(SkiplistFailingAllocator *self, REDASkiplistDescription *description,
                                             uint8_t maxLevel, REDASkiplistLevelFunction levelFunction,
                                             void *levelParameter)
{
    if (!REDASkiplist_newDefaultAllocator(&self->inner, maxLevel, 8)) {
        return false;
    }
    REDASkiplistDescription_initialize(description, maxLevel, SkiplistFailingAllocator_create, self,
                                       SkiplistFailingAllocator_destroy, self, levelFunction, levelParameter);
    return true;
}

inline void SkiplistFailingAllocator_uninstall(SkiplistFailingAllocator *self)
{
    REDASkiplist_deleteDefaultAllocator(&self->inner);
}

#endif
