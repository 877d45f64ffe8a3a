#ifndef QEL_WRITER_HISTORY_WRITERHISTORYMANAGERSI_H
#define QEL_WRITER_HISTORY_WRITERHISTORYMANAGERSI_H

#include <string.h>

#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistoryManagerDatabase.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

/* A pool {initial, maximal (not positive: unlimited), increment -1}. */
REDAFastBufferPool *WriterHistoryManager_newPool(int32_t size, int32_t initial, int32_t maximal, QELBool zeroed);

/* dst = src; false when an interval could not be taken. */
QELBool WriterHistoryManager_copyIntervals(REDASequenceNumberIntervalList *dst,
                                           const REDASequenceNumberIntervalList *src);

/*
 * Publishes a virtual writer's running acknowledgements (lists indexed by the
 * WRITERHISTORY_VIRTUAL_WRITER_*_INTERVAL_LIST constants): newly = running - acknowledged,
 * then acknowledged = running. False, logged, when an interval could not be taken.
 */
QELBool WriterHistoryManager_publishIntervals(REDASequenceNumberIntervalList *lists);

/* list = the intervals of an APP_ACK entry, without the part above lastWritten when that is given; false when an
 * interval could not be taken. */
QELBool WriterHistoryManager_intervalsFromAppAck(REDASequenceNumberIntervalList *list,
                                                 MIGRtpsAppAckPerVirtualWriter *appAck,
                                                 const REDASequenceNumber *lastWritten);

/* Whether the name fits its 256-character field; logs the refusal when it does not. */
QELBool WriterHistoryManager_checkDurableSubscriptionName(const char *name);

/*
 * Allocates and prepares one statement: text formatted with the suffix into at
 * most 1023 characters, parameters and columns bound by the caller's binder,
 * preparation retried on lock conflicts. Null on failure (logged).
 */
typedef QELBool (*WriterHistoryManagerBindFunction)(void *owner, void *statement);
void *WriterHistoryManager_prepareStatement(WriterHistoryOdbcDatabaseConnection *database, QELBool autocommit,
                                            const char *text, const char *tooLongMessage,
                                            WriterHistoryManagerBindFunction bind, void *owner);

inline int WriterHistoryManager_compareGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right)
{
    const uint32_t l[4] = {left->prefix.hostId, left->prefix.appId, left->prefix.instanceId, left->objectId};
    const uint32_t r[4] = {right->prefix.hostId, right->prefix.appId, right->prefix.instanceId, right->objectId};
    for (int i = 0; i < 4; ++i) {
        if (l[i] != r[i]) {
            return l[i] < r[i] ? -1 : 1;
        }
    }
    return 0;
}

#endif
