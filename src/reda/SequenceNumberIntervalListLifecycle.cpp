#include <string.h>

#include "osapi/Heap.h"
#include "reda/SequenceNumberI.h"

QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_SEQUENCE_NUMBER);

int REDASequenceNumberIntervalList_compareInterval(const void *listInterval, const void *probe)
{
    const REDASequenceNumberInterval *interval = (const REDASequenceNumberInterval *)listInterval;
    const REDASequenceNumberInterval *key = (const REDASequenceNumberInterval *)probe;
    if (REDASequenceNumber_compare(&interval->first, &key->first) > 0) {
        return 1;
    }
    if (REDASequenceNumber_compare(&interval->last, &key->first) < 0) {
        return -1;
    }
    return 0; /* the probe's first lies inside the interval */
}

QELBool REDASequenceNumberIntervalList_initialize(REDASequenceNumberIntervalList *self,
                                                  REDASkiplistDescription *description,
                                                  REDAFastBufferPool *intervalPool,
                                                  REDAFastBufferPool *userDataPool, QELBool ordered)
{
    if (!REDASkiplist_init(&self->skiplist, description, REDASequenceNumberIntervalList_compareInterval, nullptr, 0,
                           0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "skiplist");
        return QEL_FALSE;
    }
    REDAInlineList_init(&self->touchList);
    self->position = nullptr;
    self->intervalPool = intervalPool;
    self->userDataPool = userDataPool;
    self->ordered = ordered ? 1 : 0;
    self->magic = REDA_SEQUENCE_NUMBER_INTERVAL_LIST_MAGIC;
    return QEL_TRUE;
}

REDASequenceNumberIntervalList *REDASequenceNumberIntervalList_new(REDASkiplistDescription *description,
                                                                   REDAFastBufferPool *intervalPool,
                                                                   REDAFastBufferPool *userDataPool,
                                                                   QELBool ordered)
{
    REDASequenceNumberIntervalList *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, REDASequenceNumberIntervalList) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interval list");
        return nullptr;
    }
    if (!REDASequenceNumberIntervalList_initialize(self, description, intervalPool, userDataPool, ordered)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "list");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void REDASequenceNumberIntervalList_clear(REDASequenceNumberIntervalList *self)
{
    while (REDAInlineList_getFirst(&self->touchList) != nullptr) {
        REDAInlineList_removeNodeEA(REDAInlineList_getFirst(&self->touchList));
    }
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&self->skiplist); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_intervalOf(node);
        if (interval->userData.pointer != nullptr) {
            REDAFastBufferPool_returnBuffer(self->userDataPool, interval->userData.pointer);
        }
        REDAFastBufferPool_returnBuffer(self->intervalPool, interval);
    }
    REDASkiplist_clear(&self->skiplist);
    self->position = nullptr;
}

void REDASequenceNumberIntervalList_finalize(REDASequenceNumberIntervalList *self)
{
    if (self->magic != REDA_SEQUENCE_NUMBER_INTERVAL_LIST_MAGIC) {
        return;
    }
    REDASequenceNumberIntervalList_clear(self);
    REDASkiplist_finalize(&self->skiplist);
    self->intervalPool = nullptr;
    self->userDataPool = nullptr;
    self->position = nullptr;
    self->magic = 0;
}

void REDASequenceNumberIntervalList_delete(REDASequenceNumberIntervalList *self)
{
    if (self == nullptr) {
        return;
    }
    REDASequenceNumberIntervalList_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

QELBool REDASequenceNumberIntervalList_matchesRequest(const REDASequenceNumberInterval *interval,
                                                      const REDABuffer *userData)
{
    if (!interval->open) {
        return QEL_FALSE;
    }
    /* A request without bytes is the same as one without user data: neither gets a copy. */
    const QELBool requestHasData = (userData != nullptr && userData->pointer != nullptr && userData->length > 0);
    if (interval->userData.pointer == nullptr) {
        return !requestHasData;
    }
    return requestHasData && userData->length == interval->userData.length &&
           memcmp(userData->pointer, interval->userData.pointer, (size_t)userData->length) == 0;
}

REDASkiplistNode *REDASequenceNumberIntervalList_createInterval(REDASequenceNumberIntervalList *self,
                                                                const REDASequenceNumber *first,
                                                                const REDASequenceNumber *last, QELBool insertAtEnd,
                                                                const REDABuffer *userData,
                                                                const REDASequenceNumber *mark)
{
    static const REDASequenceNumber NO_MARK = REDA_SEQUENCE_NUMBER_MAX_INITIALIZER;
    REDASequenceNumberInterval *interval =
        (REDASequenceNumberInterval *)REDAFastBufferPool_getBuffer(self->intervalPool, -1);
    if (interval == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "new interval");
        return nullptr;
    }
    memset(interval, 0, sizeof(*interval));
    interval->first = *first;
    interval->last = *last;
    interval->open = 1;
    if (userData != nullptr && userData->length >= 1 && userData->pointer != nullptr) {
        if (self->userDataPool == nullptr ||
            userData->length > REDAFastBufferPool_getBufferSize(self->userDataPool)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "user data is too big");
            REDAFastBufferPool_returnBuffer(self->intervalPool, interval);
            return nullptr;
        }
        char *copy = (char *)REDAFastBufferPool_getBuffer(self->userDataPool, -1);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "user data copy");
            REDAFastBufferPool_returnBuffer(self->intervalPool, interval);
            return nullptr;
        }
        memcpy(copy, userData->pointer, (size_t)userData->length);
        interval->userData.pointer = copy;
        interval->userData.length = userData->length;
    }
    interval->mark = (mark != nullptr) ? *mark : NO_MARK;

    REDASkiplistNode *node = nullptr;
    QELBool existed = QEL_FALSE;
    if (insertAtEnd) {
        node = REDASkiplist_addNonExistingNodeAtEndEA(&self->skiplist, interval, 0, 0);
    } else {
        node = REDASkiplist_assertNodeEA(&self->skiplist, &existed, interval, 0, 0);
    }
    if (node == nullptr || existed) {
        if (node == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ASSERT_FAILURE_s, "new interval node");
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "new interval node already exists");
        }
        if (interval->userData.pointer != nullptr) {
            REDAFastBufferPool_returnBuffer(self->userDataPool, interval->userData.pointer);
        }
        REDAFastBufferPool_returnBuffer(self->intervalPool, interval);
        return nullptr;
    }
    interval->node = node;
    REDAInlineList_addNodeToBackEA(&self->touchList, &interval->touchNode);
    return node;
}

void REDASequenceNumberIntervalList_freeUnlinkedInterval(REDASequenceNumberIntervalList *self,
                                                         REDASequenceNumberInterval *interval, REDASkiplistNode *node)
{
    if (node != nullptr) {
        REDASkiplist_deleteNode(&self->skiplist, node);
    }
    if (interval->touchNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&interval->touchNode);
    }
    if (interval->userData.pointer != nullptr) {
        REDAFastBufferPool_returnBuffer(self->userDataPool, interval->userData.pointer);
        interval->userData.pointer = nullptr;
        interval->userData.length = 0;
    }
    REDAFastBufferPool_returnBuffer(self->intervalPool, interval);
}

void REDASequenceNumberIntervalList_removeInterval(REDASequenceNumberIntervalList *self,
                                                   REDASequenceNumberInterval *interval)
{
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&self->skiplist, interval);
    /* An iteration standing on the node would otherwise walk freed memory. */
    if (node != nullptr && self->position == node) {
        self->position = nullptr;
    }
    REDASequenceNumberIntervalList_freeUnlinkedInterval(self, interval, node);
}

void REDASequenceNumberIntervalList_touchInterval(REDASequenceNumberIntervalList *self,
                                                  REDASequenceNumberInterval *interval,
                                                  const REDASequenceNumber *mark)
{
    if (interval->touchNode.list != nullptr) {
        REDAInlineList_removeNodeEA(&interval->touchNode);
    }
    REDAInlineList_addNodeToBackEA(&self->touchList, &interval->touchNode);
    if (mark != nullptr) {
        interval->mark = *mark;
    }
}
