#include "reda/Skiplist.h"

#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Utility.h"
#include "reda/REDALog.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SKIPLIST);

void REDASkiplistDescription_initialize(REDASkiplistDescription *self, uint8_t maxLevel,
                                        REDASkiplistCreateNodeFunction createNode, void *createNodeParameter,
                                        REDASkiplistDestroyNodeFunction destroyNode, void *destroyNodeParameter,
                                        REDASkiplistLevelFunction levelFunction, void *levelParameter)
{
    self->maxLevel = (maxLevel > REDA_SKIPLIST_MAX_LEVEL) ? REDA_SKIPLIST_MAX_LEVEL : maxLevel;
    self->createNode = createNode;
    self->createNodeParameter = createNodeParameter;
    self->destroyNode = destroyNode;
    self->destroyNodeParameter = destroyNodeParameter;
    self->levelFunction = levelFunction;
    self->levelParameter = levelParameter;
}

uint8_t REDASkiplistDescription_getMaxLevel(const REDASkiplistDescription *self)
{
    return self->maxLevel;
}

/* Built-in word compares the search evaluates in place, by their word count. */
static int REDASkiplist_inlineWordCount(REDAOrderedDataTypeCompareFunction compare)
{
    struct InlineCompare {
        REDAOrderedDataTypeCompareFunction compare;
        int words;
    };
    static const InlineCompare INLINE_COMPARES[] = {
        {REDAOrderedDataType_compareUInt, 1},     {REDAOrderedDataType_compareDoubleUInt, 2},
        {REDAOrderedDataType_compareTripleUInt, 3}, {REDAOrderedDataType_compareQuadUInt, 4},
        {REDAOrderedDataType_compareSextUInt, 6},
    };
    for (const InlineCompare &entry : INLINE_COMPARES) {
        if (entry.compare == compare) {
            return entry.words;
        }
    }
    return 0;
}

static inline int REDASkiplist_compare(const REDASkiplist *self, int inlineWords, const void *userData,
                                       const void *key)
{
    if (self->compareWithParameter != nullptr) {
        return self->compareWithParameter(userData, key, self->compareParameter);
    }
    if (inlineWords > 0) {
        const uint32_t *l = (const uint32_t *)userData;
        const uint32_t *r = (const uint32_t *)key;
        for (int i = 0; i < inlineWords; ++i) {
            if (l[i] != r[i]) {
                return (l[i] < r[i]) ? -1 : 1;
            }
        }
        return 0;
    }
    return self->compare(userData, key);
}

REDASkiplistNode *REDASkiplistNode_new(REDASkiplist *list, uint8_t level, void *userData, uint32_t userWord,
                                       uint8_t userOctet)
{
    REDASkiplistDescription *description = list->description;
    REDASkiplistNode *node = (REDASkiplistNode *)description->createNode(level, description->createNodeParameter);
    if (node == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "node");
        return nullptr;
    }
    node->userData = userData;
    node->level = level;
    node->userOctet = userOctet;
    node->userWord = userWord;
    node->backward = nullptr;
    for (int i = 0; i <= level; ++i) {
        node->forward[i] = nullptr;
    }
    return node;
}

void REDASkiplist_deleteNode(REDASkiplist *self, REDASkiplistNode *node)
{
    if (node == nullptr) {
        return;
    }
    self->description->destroyNode(self->description->destroyNodeParameter, node);
}

QELBool REDASkiplist_init(REDASkiplist *self, REDASkiplistDescription *description,
                          REDAOrderedDataTypeCompareFunction compare, void *headUserData, uint32_t headWord,
                          uint8_t headOctet)
{
    memset(self, 0, sizeof(*self));
    self->description = description;
    self->compare = compare;
    self->inlineCompare = REDASkiplist_inlineWordCount(compare) > 0 ? QEL_TRUE : QEL_FALSE;
    self->head = REDASkiplistNode_new(self, description->maxLevel, headUserData, headWord, headOctet);
    if (self->head == nullptr) {
        return QEL_FALSE;
    }
    self->magic = REDA_SKIPLIST_MAGIC;
    return QEL_TRUE;
}

REDASkiplist *REDASkiplist_new(REDASkiplistDescription *description, REDAOrderedDataTypeCompareFunction compare,
                               void *headUserData, uint32_t headWord, uint8_t headOctet)
{
    REDASkiplist *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDASkiplist) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(REDASkiplist));
        return nullptr;
    }
    if (!REDASkiplist_init(self, description, compare, headUserData, headWord, headOctet)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

static void REDASkiplist_destroyMembers(REDASkiplist *self)
{
    REDASkiplistNode *node = self->head->forward[0];
    while (node != nullptr) {
        REDASkiplistNode *next = node->forward[0];
        REDASkiplist_deleteNode(self, node);
        node = next;
    }
}

void REDASkiplist_clear(REDASkiplist *self)
{
    REDASkiplist_destroyMembers(self);
    for (int i = 0; i <= self->head->level; ++i) {
        self->head->forward[i] = nullptr;
    }
    self->topLevel = 0;
    self->nodeCount = 0;
    self->last = nullptr;
}

void REDASkiplist_finalize(REDASkiplist *self)
{
    if (self->magic != REDA_SKIPLIST_MAGIC) {
        return;
    }
    REDASkiplist_destroyMembers(self);
    REDASkiplist_deleteNode(self, self->head);
    memset(self, 0, sizeof(*self));
}

void REDASkiplist_delete(REDASkiplist *self)
{
    if (self == nullptr) {
        return;
    }
    REDASkiplist_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

uint8_t REDASkiplist_getLevelFromCount(int32_t expectedCount)
{
    if (expectedCount <= 0) {
        return REDA_SKIPLIST_MAX_LEVEL;
    }
    if (expectedCount == 1) {
        return 1;
    }
    uint8_t e = 0;
    while (e < REDA_SKIPLIST_MAX_LEVEL && ((int64_t)1 << e) < expectedCount) {
        ++e;
    }
    return e;
}

/*
 * Walks down from the top level, leaving in predecessors[i] the last node on
 * level i whose data compares below the key, and in following (when not null)
 * the node after it on level 0 as the walk saw it. Returns the node that
 * compared equal, or null.
 */
static REDASkiplistNode *REDASkiplist_search(const REDASkiplist *self, const void *key, REDASkiplistNode **predecessors,
                                             REDASkiplistNode **following)
{
    const int inlineWords = self->inlineCompare ? REDASkiplist_inlineWordCount(self->compare) : 0;
    REDASkiplistNode *node = self->head;
    REDASkiplistNode *compared = nullptr;
    int lastResult = -1;
    /*
     * A reader walks without the writers' lock: the links and the top level are read as the writers publish them,
     * so that a node linked meanwhile is either seen whole or not at all.
     */
    for (int level = __atomic_load_n(&self->topLevel, __ATOMIC_ACQUIRE); level >= 0; --level) {
        REDASkiplistNode *next;
        while ((next = __atomic_load_n(&node->forward[level], __ATOMIC_ACQUIRE)) != nullptr) {
            if (next == compared) {
                break; /* already known not to be below the key */
            }
            lastResult = REDASkiplist_compare(self, inlineWords, next->userData, key);
            compared = next;
            if (lastResult >= 0) {
                break;
            }
            node = next;
        }
        if (predecessors != nullptr) {
            predecessors[level] = node;
        }
        if (level == 0 && following != nullptr) {
            *following = next; /* null, or the node that compared not below the key */
        }
    }
    return (lastResult == 0 && compared != nullptr) ? compared : nullptr;
}

REDASkiplistNode *REDASkiplist_findNode(const REDASkiplist *self, const void *key)
{
    return REDASkiplist_search(self, key, nullptr, nullptr);
}

REDASkiplistNode *REDASkiplist_findLargerOrEqualNode(const REDASkiplist *self, const void *key)
{
    /*
     * The node the walk compared, not the predecessor's link read again: a lock-free reader's writer may have linked
     * a smaller node behind the predecessor meanwhile.
     */
    REDASkiplistNode *following = nullptr;
    REDASkiplist_search(self, key, nullptr, &following);
    return following;
}

static uint8_t REDASkiplist_chooseLevel(const REDASkiplist *self)
{
    const REDASkiplistDescription *description = self->description;
    if (description->levelFunction != nullptr) {
        return description->levelFunction(description->levelParameter, description->maxLevel, self->nodeCount);
    }
    uint32_t r = (uint32_t)QELOsapiUtility_random();
    if (description->maxLevel < 32) {
        r &= (1u << description->maxLevel) - 1u;
    }
    uint32_t level = 0;
    int32_t n = self->nodeCount;
    while (r & 1u) {
        n /= 2;
        if (n == 0) {
            break;
        }
        r >>= 1;
        ++level;
    }
    return (uint8_t)(level >= REDA_SKIPLIST_MAX_LEVEL ? REDA_SKIPLIST_MAX_LEVEL : level);
}

/* Links a made node after its predecessors, raising the list's top level to the node's level first when below. */
static void REDASkiplist_linkMadeNode(REDASkiplist *self, REDASkiplistNode **predecessors, REDASkiplistNode *node)
{
    const uint8_t level = node->level;
    if (level > self->topLevel) {
        for (int i = self->topLevel + 1; i <= level; ++i) {
            predecessors[i] = self->head;
        }
        __atomic_store_n(&self->topLevel, level, __ATOMIC_RELEASE);
    }
    /* The node is complete before it is linked, so a lock-free reader never sees it half made. */
    for (int i = 0; i <= level; ++i) {
        node->forward[i] = predecessors[i]->forward[i];
    }
    node->backward = predecessors[0];
    for (int i = 0; i <= level; ++i) {
        REDASkiplistNode *successor = predecessors[i]->forward[i];
        if (successor != nullptr && successor->backward == predecessors[i]) {
            successor->backward = node;
        }
        __atomic_store_n(&predecessors[i]->forward[i], node, __ATOMIC_RELEASE);
    }
    if (self->last == nullptr || self->last == predecessors[0]) {
        self->last = node;
    }
    ++self->nodeCount;
}

/* Steps 2 to 6 of an insertion, the predecessors being known. */
static REDASkiplistNode *REDASkiplist_link(REDASkiplist *self, REDASkiplistNode **predecessors, void *userData,
                                           uint32_t userWord, uint8_t userOctet)
{
    uint8_t level = REDASkiplist_chooseLevel(self);
    if (level > self->description->maxLevel) {
        level = self->description->maxLevel;
    }
    if (level > self->topLevel) {
        for (int i = self->topLevel + 1; i <= level; ++i) {
            predecessors[i] = self->head;
        }
        __atomic_store_n(&self->topLevel, level, __ATOMIC_RELEASE);
    }
    REDASkiplistNode *node = REDASkiplistNode_new(self, level, userData, userWord, userOctet);
    if (node == nullptr) {
        return nullptr;
    }
    REDASkiplist_linkMadeNode(self, predecessors, node);
    return node;
}

QELBool REDASkiplist_relinkNodeEA(REDASkiplist *self, REDASkiplistNode *node)
{
    REDASkiplistNode *predecessors[REDA_SKIPLIST_MAX_LEVEL + 1];
    if (REDASkiplist_search(self, node->userData, predecessors, nullptr) != nullptr) {
        return QEL_FALSE;
    }
    REDASkiplist_linkMadeNode(self, predecessors, node);
    return QEL_TRUE;
}

REDASkiplistNode *REDASkiplist_assertNodeEA(REDASkiplist *self, QELBool *alreadyExisted, void *key,
                                            uint32_t userWord, uint8_t userOctet)
{
    REDASkiplistNode *predecessors[REDA_SKIPLIST_MAX_LEVEL + 1];
    REDASkiplistNode *found = REDASkiplist_search(self, key, predecessors, nullptr);
    if (found != nullptr) {
        if (alreadyExisted != nullptr) {
            *alreadyExisted = QEL_TRUE;
        }
        return found;
    }
    REDASkiplistNode *node = REDASkiplist_link(self, predecessors, key, userWord, userOctet);
    if (node != nullptr && alreadyExisted != nullptr) {
        *alreadyExisted = QEL_FALSE;
    }
    return node;
}

REDASkiplistNode *REDASkiplist_addNonExistingNodeAtEndEA(REDASkiplist *self, void *userData, uint32_t userWord,
                                                         uint8_t userOctet)
{
    REDASkiplistNode *predecessors[REDA_SKIPLIST_MAX_LEVEL + 1];
    REDASkiplistNode *node = self->head;
    for (int level = self->topLevel; level >= 0; --level) {
        while (node->forward[level] != nullptr) {
            node = node->forward[level];
        }
        predecessors[level] = node;
    }
    REDASkiplistNode *added = REDASkiplist_link(self, predecessors, userData, userWord, userOctet);
    if (added != nullptr) {
        ++self->appendedCount;
    }
    return added;
}

REDASkiplistNode *REDASkiplist_removeNodeEA(REDASkiplist *self, const void *key)
{
    REDASkiplistNode *predecessors[REDA_SKIPLIST_MAX_LEVEL + 1];
    REDASkiplistNode *node = REDASkiplist_search(self, key, predecessors, nullptr);
    if (node == nullptr) {
        return nullptr;
    }
    for (int i = 0; i <= self->topLevel && predecessors[i]->forward[i] == node; ++i) {
        REDASkiplistNode *next = node->forward[i];
        __atomic_store_n(&predecessors[i]->forward[i], next, __ATOMIC_RELEASE);
        if (next != nullptr && next->backward == node) {
            next->backward = predecessors[i];
        }
    }
    if (self->last == node) {
        self->last = predecessors[0];
    }
    --self->nodeCount;
    while (self->topLevel > 0 && self->head->forward[self->topLevel] == nullptr) {
        __atomic_store_n(&self->topLevel, (uint8_t)(self->topLevel - 1), __ATOMIC_RELEASE);
    }
    /* The node keeps its own links: a reader standing on it can still move on. */
    return node;
}
