#ifndef QEL_PRES_READERQUEUE_READERQUEUENOTIFICATION_H
#define QEL_PRES_READERQUEUE_READERQUEUENOTIFICATION_H

#include <stdint.h>

#include "osapi/Types.h"
#include "reda/InlineList.h"

/*
 * What a commit reports for a queue other than the committing one (the
 * readers of a group share one virtual writer list, so committing one
 * virtual sample can make several queues readable). Each queue owns one
 * record, reused; the reader listener reads and clears the list.
 */
#define PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS 32

struct PRESReaderQueueNotification {
    REDAInlineListNode node;
    void *queue;
    QELBool dataAvailable;
    int32_t lostCount;
    int32_t lostReason;
    int32_t rejectedCount;
    int32_t rejectedReason;
    struct {
        unsigned char value[16];
        uint32_t length;
    } rejectedInstance;
    uint32_t readStateMask;
    /* Word 0: the query-condition slots whose mask changed; word 1 + slot: that slot's new mask. */
    uint32_t queryConditionChanges[1 + PRES_READER_QUEUE_NOTIFICATION_QUERY_CONDITION_SLOTS];
};

/*
 * A sum of sample counts, both at least 0. One report may already hold the largest count (a peer's sequence number
 * far ahead loses everything before it): the sum stops there instead of wrapping to a negative count.
 */
inline int32_t PRESReaderQueueNotification_sumCounts(int32_t total, int32_t more)
{
    return more > INT32_MAX - total ? INT32_MAX : total + more;
}

/* Clears the record for its queue; a record still in a list leaves it. */
void PRESReaderQueueNotification_reset(PRESReaderQueueNotification *self, void *queue);

/* The record as a member of the list: already there, or reset and appended. */
PRESReaderQueueNotification *PRESReaderQueueNotification_assertInList(PRESReaderQueueNotification *self,
                                                                      REDAInlineList *list);

/*
 * Adds one commit's report: counts add up, reasons and the rejected instance
 * are the latest, the read-state mask is replaced; the query-condition
 * changes are or-ed in only when the queue has query conditions.
 */
void PRESReaderQueueNotification_add(PRESReaderQueueNotification *self, QELBool dataAvailable, int32_t lostCount,
                                     int32_t lostReason, int32_t rejectedCount, int32_t rejectedReason,
                                     const unsigned char *rejectedInstance, uint32_t rejectedInstanceLength,
                                     uint32_t readStateMask, const uint32_t *queryConditionChanges);

#endif
