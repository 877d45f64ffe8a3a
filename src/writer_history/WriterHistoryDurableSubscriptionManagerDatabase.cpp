#include "reda/Buffer.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryManagersI.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MANAGERS);

/*
 * The durable subscription table: one row per subscription and virtual
 * writer, restored when a subscription is asserted and written at every
 * change. Names and GUIDs travel only in bound buffers.
 */

static void WriterHistoryDurableSubscriptionManager_setKey(WriterHistoryDurableSubscriptionManager *self,
                                                           const WriterHistoryDurableSubscription *subscription,
                                                           const MIGRtpsGuid *virtualGuid)
{
    memcpy(self->dsNameBuffer, subscription->name, strlen(subscription->name) + 1);
    if (virtualGuid != nullptr) {
        memcpy(self->virtualGuidBuffer, virtualGuid, sizeof(self->virtualGuidBuffer));
        self->virtualGuidParameterLength = 16;
    }
}

/* Whether every interval holds only numbers a writer gives (1 on): any other was damaged in the table. */
static QELBool WriterHistoryDurableSubscriptionManager_areWriterNumbers(REDASequenceNumberIntervalList *intervals)
{
    const REDASequenceNumber firstNumber = {0, 1};
    for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(intervals);
         interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(intervals)) {
        if (REDASequenceNumber_compare(&interval->first, &firstNumber) < 0) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool WriterHistoryDurableSubscriptionManager_restoreDurSubVirtualWriterState(
    WriterHistoryDurableSubscriptionManager *self, WriterHistoryDurableSubscription *subscription,
    WriterHistoryDurableSubscriptionVirtualWriter *record)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    WriterHistoryDurableSubscriptionManager_setKey(self, subscription, &record->virtualGuid);
    if (!ops->execute(self->database, self->selectVirtualWriterStatement, "execute SELECT stmt")) {
        return QEL_FALSE;
    }
    const int32_t fetched = ops->fetch(self->database, self->selectVirtualWriterStatement, "fetch dur sub state");
    QELBool ok = fetched != WRITERHISTORY_DATABASE_FETCH_ERROR;
    if (fetched == WRITERHISTORY_DATABASE_FETCH_ROW) {
        record->lastProtoAckSn = REDASequenceNumber_fromInt64(self->lastProtoAckSnBuffer);
        int64_t length = self->intervalsColumnLength;
        if (length == WRITERHISTORY_SQL_NULL_DATA || length < 0) {
            length = 0;
        }
        /* A longer value than the column holds is refused below, before it is read. */
        const int64_t capacity = (int64_t)self->maxIntervals * 8;
        const REDABuffer buffer = {(int32_t)(length > capacity ? capacity : length),
                                   reinterpret_cast<char *>(self->intervalsBuffer)};
        QELBool changed = QEL_FALSE;
        REDASequenceNumberIntervalList_clear(&record->durAckedIntervals);
        /*
         * Numbers below 1 (negative ones among them) would reach the acknowledgement statements, whose interval
         * sizes they overflow.
         */
        if (length > capacity || !REDASequenceNumberIntervalList_fromBuffer(&record->durAckedIntervals, &buffer) ||
            !WriterHistoryDurableSubscriptionManager_areWriterNumbers(&record->durAckedIntervals)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "restore dur sub state");
            ok = QEL_FALSE;
        } else if (!WriterHistoryDurableSubscriptionManager_updateDurSubQuorumState(
                       self, &changed, record, QEL_TRUE, nullptr, &record->durAckedIntervals)) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "update dur sub quorum");
            ok = QEL_FALSE;
        } else if (record->lastProtoAckSn.high > 0 ||
                   (record->lastProtoAckSn.high == 0 && record->lastProtoAckSn.low > 0)) {
            REDASequenceNumberInterval protocol;
            memset(&protocol, 0, sizeof(protocol));
            protocol.first = {0, 1};
            protocol.last = record->lastProtoAckSn;
            if (!WriterHistoryDurableSubscriptionManager_updateDurSubQuorumState(self, &changed, record, QEL_TRUE,
                                                                                 &protocol, nullptr)) {
                QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "update dur sub quorum");
                ok = QEL_FALSE;
            }
        }
        if (ok) {
            record->persisted = 1;
        }
    }
    ops->closeCursor(self->database, self->selectVirtualWriterStatement, "close SELECT stmt");
    return ok;
}

QELBool WriterHistoryDurableSubscriptionManager_restoreDurSubState(WriterHistoryDurableSubscriptionManager *self,
                                                                   WriterHistoryDurableSubscription *subscription)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    WriterHistoryDurableSubscriptionManager_setKey(self, subscription, nullptr);
    if (!ops->execute(self->database, self->selectDurSubStatement, "execute SELECT stmt")) {
        ops->closeCursor(self->database, self->selectDurSubStatement, "close SELECT stmt");
        return QEL_FALSE;
    }
    /* Collected first: restoring a record runs the other statement, which rebinds the shared buffers. */
    MIGRtpsGuid guids[64];
    QELBool ok = QEL_TRUE;
    for (;;) {
        int32_t count = 0;
        int32_t fetched = WRITERHISTORY_DATABASE_FETCH_NO_ROW;
        while (count < (int32_t)(sizeof(guids) / sizeof(guids[0])) &&
               (fetched = ops->fetch(self->database, self->selectDurSubStatement, "fetch virtual writer state")) ==
                   WRITERHISTORY_DATABASE_FETCH_ROW) {
            memcpy(&guids[count++], self->virtualGuidBuffer, sizeof(MIGRtpsGuid));
        }
        const QELBool more = count == (int32_t)(sizeof(guids) / sizeof(guids[0]));
        if (fetched == WRITERHISTORY_DATABASE_FETCH_ERROR) {
            ok = QEL_FALSE;
        }
        for (int32_t i = 0; i < count && ok; ++i) {
            int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
            if (WriterHistoryDurableSubscriptionManager_assertDurSubVirtualWriter(self, &reason, subscription,
                                                                                  &guids[i]) == nullptr) {
                if (reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
                } else {
                    QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription virtual writer");
                    ok = QEL_FALSE;
                }
            }
        }
        if (!ok || !more) {
            break;
        }
        /* The cursor of the subscription's rows is still open: go on reading after the shared buffers were reused. */
        WriterHistoryDurableSubscriptionManager_setKey(self, subscription, nullptr);
    }
    ops->closeCursor(self->database, self->selectDurSubStatement, "close SELECT stmt");
    return ok;
}

QELBool
WriterHistoryDurableSubscriptionManager_persistDurSubState(WriterHistoryDurableSubscriptionManager *self,
                                                           WriterHistoryDurableSubscription *subscription,
                                                           WriterHistoryDurableSubscriptionVirtualWriter *record)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    WriterHistoryDurableSubscriptionManager_setKey(self, subscription, &record->virtualGuid);
    REDABuffer buffer = {0, reinterpret_cast<char *>(self->intervalsBuffer)};
    if (!REDASequenceNumberIntervalList_toBuffer(&record->durAckedIntervals, &buffer, self->maxIntervals * 8, QEL_TRUE,
                                                 QEL_TRUE)) {
        QEL_LOG_FATAL(WRITERHISTORY_LOG_FAILURE_s, "persist durable subscription");
        return QEL_FALSE;
    }
    self->intervalsLength = buffer.length;
    self->intervalsParameterLength = buffer.length > 0 ? buffer.length : WRITERHISTORY_SQL_NULL_DATA;
    self->lastProtoAckSnBuffer = REDASequenceNumber_toInt64(&record->lastProtoAckSn);
    if (!record->persisted) {
        if (!WriterHistoryDurableSubscriptionManager_bindIntervalsAgain(self, self->insertStatement) ||
            !ops->execute(self->database, self->insertStatement, "execute INSERT stmt")) {
            return QEL_FALSE;
        }
        record->persisted = 1;
        return QEL_TRUE;
    }
    return WriterHistoryDurableSubscriptionManager_bindIntervalsAgain(self, self->updateStatement) &&
           ops->execute(self->database, self->updateStatement, "execute UPDATE stmt");
}

QELBool WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(WriterHistoryDurableSubscriptionManager *self)
{
    const WriterHistoryManagerDatabaseOps *ops = WriterHistoryManagerDatabase_get();
    if (self->maxIntervals < 1 || ops == nullptr) {
        return QEL_TRUE;
    }
    REDAInlineList unknown;
    REDAInlineList_init(&unknown);
    QELBool ok = ops->execute(self->database, self->selectAllStatement, "execute SELECT stmt");
    while (ok) {
        const int32_t fetched = ops->fetch(self->database, self->selectAllStatement, "fetch dur sub");
        if (fetched == WRITERHISTORY_DATABASE_FETCH_ERROR) {
            ok = QEL_FALSE;
            break;
        }
        if (fetched == WRITERHISTORY_DATABASE_FETCH_NO_ROW) {
            break;
        }
        self->dsNameBuffer[sizeof(self->dsNameBuffer) - 1] = '\0';
        WriterHistoryDurableSubscription *known =
            WriterHistoryDurableSubscriptionManager_findDurSub(self, self->dsNameBuffer);
        if (known != nullptr) {
            ++known->changeCount;
            continue;
        }
        WriterHistoryDurableSubscription *temporary = static_cast<WriterHistoryDurableSubscription *>(
            REDAFastBufferPool_getBuffer(self->durableSubscriptionPool, -1));
        if (temporary == nullptr) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_GET_s, "durable subscription");
            ok = QEL_FALSE;
            break;
        }
        memcpy(temporary->name, self->dsNameBuffer, strlen(self->dsNameBuffer) + 1);
        REDAInlineList_addNodeToBackEA(&unknown, &temporary->node);
    }
    ops->closeCursor(self->database, self->selectAllStatement, "close SELECT stmt");
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&unknown)) != nullptr) {
        WriterHistoryDurableSubscription *temporary = reinterpret_cast<WriterHistoryDurableSubscription *>(node);
        if (ok) {
            WriterHistoryDurableSubscriptionManager_setKey(self, temporary, nullptr);
            ok = ops->execute(self->database, self->deleteStatement, "execute DELETE stmt");
        }
        REDAInlineList_removeNodeEA(node);
        REDAFastBufferPool_returnBuffer(self->durableSubscriptionPool, temporary);
    }
    return ok;
}
