#include <string.h>

#include "pres/readerqueue/ReaderQueueNotification.h"

void PRESReaderQueueNotification_reset(PRESReaderQueueNotification *self, void *queue)
{
    if (self->node.list != nullptr) {
        REDAInlineList_removeNodeEA(&self->node);
    }
    memset(self, 0, sizeof(*self));
    self->queue = queue;
    self->rejectedInstance.length = 16;
}

PRESReaderQueueNotification *PRESReaderQueueNotification_assertInList(PRESReaderQueueNotification *self,
                                                                      REDAInlineList *list)
{
    if (self->node.list != list) {
        PRESReaderQueueNotification_reset(self, self->queue);
        REDAInlineList_addNodeToBackEA(list, &self->node);
    }
    return self;
}

void PRESReaderQueueNotification_add(PRESReaderQueueNotification *self, QELBool dataAvailable, int32_t lostCount,
                                     int32_t lostReason, int32_t rejectedCount, int32_t rejectedReason,
                                     const unsigned char *rejectedInstance, uint32_t rejectedInstanceLength,
                                     uint32_t readStateMask, const uint32_t *queryConditionChanges)
{
    if (dataAvailable) {
        self->dataAvailable = QEL_TRUE;
    }
    if (lostCount > 0) {
        self->lostCount = PRESReaderQueueNotification_sumCounts(self->lostCount, lostCount);
        self->lostReason = lostReason;
    }
    if (rejectedCount > 0) {
        self->rejectedCount = PRESReaderQueueNotification_sumCounts(self->rejectedCount, rejectedCount);
        self->rejectedReason = rejectedReason;
        if (rejectedInstance != nullptr) {
            memcpy(self->rejectedInstance.value, rejectedInstance, sizeof(self->rejectedInstance.value));
            self->rejectedInstance.length = rejectedInstanceLength;
        }
    }
    self->readStateMask = readStateMask;
    if (queryConditionChanges != nullptr) {
        self->queryConditionChanges[0] |= queryConditionChanges[0];
        for (uint32_t pending = queryConditionChanges[0]; pending != 0; pending &= pending - 1) {
            const int slot = __builtin_ctz(pending);
            self->queryConditionChanges[1 + slot] = queryConditionChanges[1 + slot];
        }
    }
}
