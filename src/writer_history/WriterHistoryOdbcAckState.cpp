#include <stdint.h>
#include <string.h>

#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

/*
 * The application and durable acknowledgement states of a database history:
 * the managers say which virtual numbers every party acknowledged; here the
 * cached samples take their verdicts and the rows their columns, and the
 * samples that are no longer waited for become reclaimable.
 */

namespace {

const REDASequenceNumber WriterHistoryOdbcAckState_g_unknownSn = {-1, 0xFFFFFFFFu};

QELBool WriterHistoryOdbcAckState_isVolatile(const WriterHistoryOdbc *history)
{
    return history->property.durable ? QEL_FALSE : QEL_TRUE;
}

int32_t WriterHistoryOdbcAckState_appAckReaderCount(const WriterHistoryOdbc *history)
{
    return history->remoteReaderManager != nullptr
               ? WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(history->remoteReaderManager)
               : 0;
}

int32_t WriterHistoryOdbcAckState_durSubCount(const WriterHistoryOdbc *history)
{
    return history->durSubManager != nullptr
               ? WriterHistoryDurableSubscriptionManager_getDurSubCount(history->durSubManager)
               : 0;
}

/* One cached sample's application verdict; false on a failure that stops the walk. */
QELBool WriterHistoryOdbcAckState_takeAppVerdict(WriterHistoryOdbc *history, WriterHistoryOdbcSample *sample,
                                                 int32_t appAckReaders, WriterHistoryVirtualWriter **writer,
                                                 const char *method)
{
    if (appAckReaders == 0) {
        sample->isAppAck = 1;
        return QEL_TRUE;
    }
    int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    *writer = WriterHistoryVirtualWriterList_assertVirtualWriter(history->virtualWriterList, &reason, nullptr,
                                                                 &sample->virtualGuid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (*writer != nullptr) {
        sample->isAppAck = WriterHistoryVirtualWriterList_isSampleAppAck(history->virtualWriterList, *writer, nullptr,
                                                                         &sample->virtualSn)
                               ? 1
                               : 0;
        return QEL_TRUE;
    }
    if (reason == WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES) {
        /* A writer the list has no room for cannot be waited for: its samples count as acknowledged. */
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
        sample->isAppAck = 1;
        return QEL_TRUE;
    }
    QEL_LOG_FATAL(WRITERHISTORY_LOG_CREATE_s, "virtual writer");
    return QEL_FALSE;
}

/*
 * Walks the cached samples: their flags take the managers' verdicts (the
 * application one only when asked), a volatile history drops those nobody
 * waits for any more. A sample counted as non-reclaimable is counted out once,
 * when its flags turn it reclaimable, and only when no row of it is left for
 * the statements to count.
 */
QELBool WriterHistoryOdbcAckState_walkCache(WriterHistoryOdbc *history, int32_t *reclaimed, QELBool application,
                                            int32_t appAckReaders, int32_t durableSubscriptions, const char *method)
{
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    REDASequenceNumber cursor = {0, 0};
    QELBool last = QEL_FALSE;
    for (WriterHistoryOdbcSample *sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor);
         sample != nullptr && !last; sample = WriterHistoryOdbc_findCachedSampleFrom(history, &cursor)) {
        cursor = sample->parent.sn;
        REDASequenceNumber_plusplus(&cursor);
        /* The number after the largest one wraps below every other: the walk ends with this sample. */
        last = REDASequenceNumber_compare(&cursor, &sample->parent.sn) <= 0 ? QEL_TRUE : QEL_FALSE;
        const QELBool counted = WriterHistoryOdbcPlugin_isSampleNonReclaimable(history, sample, QEL_FALSE);
        WriterHistoryVirtualWriter *writer = nullptr;
        if (application && !sample->isAppAck &&
            !WriterHistoryOdbcAckState_takeAppVerdict(history, sample, appAckReaders, &writer, method)) {
            return QEL_FALSE;
        }
        if (!sample->isDurAck) {
            if (durableSubscriptions == 0 || list == nullptr) {
                sample->isDurAck = 1;
            } else {
                sample->isDurAck = WriterHistoryVirtualWriterList_isSampleDurAck(
                                       list, writer, writer != nullptr ? nullptr : &sample->virtualGuid,
                                       &sample->virtualSn, &sample->parent.sn)
                                       ? 1
                                       : 0;
            }
        }
        const QELBool reclaimable = sample->sampleState >= 4 && sample->isAppAck && sample->isDurAck;
        QELBool removed = QEL_FALSE;
        if (reclaimable && WriterHistoryOdbcAckState_isVolatile(history) &&
            !WriterHistoryOdbcPlugin_checkRemoveSample(history, &removed, nullptr, sample, QEL_TRUE, QEL_TRUE)) {
            WRITERHISTORY_ODBC_FAIL(method, "check sample removal");
            return QEL_FALSE;
        }
        if (removed) {
            *reclaimed = 1;
        }
        /* A sample with a row is counted by the statements; the removed one is gone, do not read it. */
        const QELBool rowless = removed || !sample->inDatabase;
        if (counted && reclaimable && rowless) {
            --history->nonReclaimableCount;
            history->firstAvailableSn = WriterHistoryOdbcAckState_g_unknownSn;
        }
    }
    return QEL_TRUE;
}

/* The virtual writer's GUID in the row image, as the statements compare it. */
void WriterHistoryOdbcAckState_bindWriter(WriterHistoryOdbc *history, const WriterHistoryVirtualWriter *writer)
{
    WriterHistoryOdbcPlugin_guidToNetworkOrder(reinterpret_cast<unsigned char *>(&history->odbcSample->virtualGuid),
                                               &writer->guid);
    history->ackVirtualGuidIndicator = WRITERHISTORY_ODBC_GUID_DATABASE_SIZE;
}

/*
 * One interval [first, last] of a virtual writer: the "if ack" statement
 * first, its rows into R, then the plain one unless the first took every
 * number of the interval.
 */
QELBool WriterHistoryOdbcAckState_applyInterval(WriterHistoryOdbc *history, DLDRIVEROdbcHandle ifAckStatement,
                                                DLDRIVEROdbcHandle statement, const REDASequenceNumber *first,
                                                const REDASequenceNumber *last, DLDRIVEROdbcLen *reclaimedRows,
                                                const char *ifAckAction, const char *action, const char *method)
{
    history->virtualSnLow = WriterHistoryOdbc_snToDatabase(first);
    history->virtualSnHigh = WriterHistoryOdbc_snToDatabase(last);
    DLDRIVEROdbcLen rows = 0;
    if (!WriterHistoryOdbc_runCounted(history, ifAckStatement, &rows, method, ifAckAction)) {
        return QEL_FALSE;
    }
    *reclaimedRows += rows;
    /*
     * The interval comes from the reader as it sent it: from far below 1 to the top its size is no 64-bit value,
     * and every such interval holds more numbers than the rows it changed.
     */
    int64_t size = 0;
    if (__builtin_sub_overflow(history->virtualSnHigh, history->virtualSnLow, &size) ||
        __builtin_add_overflow(size, 1, &size)) {
        size = INT64_MAX;
    }
    if ((int64_t)rows < size && !WriterHistoryOdbc_executePrepared(history, statement, method, action)) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/*
 * The counts after R rows became reclaimable: a volatile history deleted them, and rows of samples no longer cached
 * leave their instances' counts too, as the protocol's deletions do.
 */
QELBool WriterHistoryOdbcAckState_countRows(WriterHistoryOdbc *history, DLDRIVEROdbcLen reclaimedRows,
                                            int32_t *reclaimed, const char *method)
{
    if (!WriterHistoryOdbc_countReclaimedRows(history, reclaimedRows, 0, reclaimed, method)) {
        WRITERHISTORY_ODBC_FAIL(method, "count reclaimed rows");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool WriterHistoryOdbcAckState_commit(WriterHistoryOdbc *history, const char *method)
{
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        WRITERHISTORY_ODBC_FAIL(method, "commit transaction");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_changeAppAckState(WriterHistoryOdbc *history, int32_t *reclaimedOut, QELBool commit)
{
    const char *method = "WriterHistoryOdbcPlugin_changeAppAckState";
    int32_t reclaimed = 0;
    if (reclaimedOut != nullptr) {
        *reclaimedOut = 0;
    }
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (list == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    const int32_t appAckReaders = WriterHistoryOdbcAckState_appAckReaderCount(history);
    const int32_t durableSubscriptions =
        history->property.durableSubscriptionsEnabled ? WriterHistoryOdbcAckState_durSubCount(history) : 0;
    if (!WriterHistoryOdbcAckState_walkCache(history, &reclaimed, QEL_TRUE, appAckReaders, durableSubscriptions,
                                             method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    REDASequenceNumber first;
    if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
        WRITERHISTORY_ODBC_FAIL(method, "get first available sn");
        if (reclaimedOut != nullptr) {
            *reclaimedOut = reclaimed;
        }
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    DLDRIVEROdbcLen reclaimedRows = 0;
    if (history->changeAppAckStateIfAckStmt != nullptr) {
        if (appAckReaders == 0 && !WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(list)) {
            WRITERHISTORY_ODBC_FAIL(method, "refresh virtual writer info");
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        REDAInlineListNode *node = nullptr;
        while ((node = REDAInlineList_getFirst(&list->appAckChangedList)) != nullptr) {
            WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(node, QEL_FALSE);
            WriterHistoryOdbcAckState_bindWriter(history, writer);
            if (writer == list->ownVirtualWriter && history->appAck) {
                /* The writer has not written a sample of its own yet: none of its rows waits. */
            } else if (appAckReaders > 0) {
                REDASequenceNumberIntervalList *acked =
                    &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST];
                for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(acked);
                     interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(acked)) {
                    if (!WriterHistoryOdbcAckState_applyInterval(
                            history, history->changeAppAckStateIfAckStmt, history->changeAppAckStateStmt,
                            &interval->first, &interval->last, &reclaimedRows, "change appack state if ack",
                            "change appack state if ack", method)) {
                        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                    }
                }
            } else if (writer->sampleCount > 0 &&
                       !WriterHistoryOdbcAckState_applyInterval(
                           history, history->changeAppAckStateIfAckStmt, history->changeAppAckStateStmt,
                           &writer->firstVirtualSn, &writer->lastVirtualSn, &reclaimedRows,
                           "change appack state if ack", "change appack state if ack", method)) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            REDAInlineList_removeNodeEA(node);
        }
    }
    if (!WriterHistoryOdbcAckState_countRows(history, reclaimedRows, &reclaimed, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    int32_t durableReclaimed = 0;
    if (WriterHistoryOdbcPlugin_changeDurAckState(history, &durableReclaimed, QEL_FALSE, QEL_FALSE) !=
        HUVA_WRITER_HISTORY_RETCODE_OK) {
        WRITERHISTORY_ODBC_FAIL(method, "change dur ack state");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (durableReclaimed) {
        reclaimed = 1;
    }
    if (reclaimedOut != nullptr) {
        *reclaimedOut = reclaimed;
    }
    if (commit && !WriterHistoryOdbcAckState_commit(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_changeDurAckState(WriterHistoryOdbc *history, int32_t *reclaimedOut, QELBool refresh,
                                                  QELBool force)
{
    const char *method = "WriterHistoryOdbcPlugin_changeDurAckState";
    int32_t reclaimed = 0;
    if (reclaimedOut != nullptr) {
        *reclaimedOut = 0;
    }
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (!history->property.durableSubscriptionsEnabled || list == nullptr ||
        history->changeDurAckStateIfAckStmt == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    const int32_t durableSubscriptions = WriterHistoryOdbcAckState_durSubCount(history);
    if (durableSubscriptions == 0 && !force) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (refresh) {
        if (!WriterHistoryOdbcAckState_walkCache(history, &reclaimed, QEL_FALSE, 0, durableSubscriptions, method)) {
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        REDASequenceNumber first;
        if (!WriterHistoryOdbcPlugin_computeFirstAvailableSn(&first, history)) {
            WRITERHISTORY_ODBC_FAIL(method, "get first available sn");
            if (reclaimedOut != nullptr) {
                *reclaimedOut = reclaimed;
            }
            return HUVA_WRITER_HISTORY_RETCODE_OK;
        }
    }
    if (durableSubscriptions == 0 && !WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(list)) {
        WRITERHISTORY_ODBC_FAIL(method, "refresh virtual writer info");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    DLDRIVEROdbcLen reclaimedRows = 0;
    REDAInlineListNode *node = nullptr;
    while ((node = REDAInlineList_getFirst(&list->durAckChangedList)) != nullptr) {
        WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriter_fromChangedNode(node, QEL_TRUE);
        REDASequenceNumber previous = writer->prevDurAckSn;
        WriterHistoryOdbcAckState_bindWriter(history, writer);
        if (writer == list->ownVirtualWriter && history->appAck) {
            writer->durAckChanged = 0;
            REDAInlineList_removeNodeEA(node);
            continue;
        }
        if (durableSubscriptions > 0) {
            REDASequenceNumberIntervalList *acked =
                &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_ACKED_INTERVAL_LIST];
            for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(acked);
                 interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(acked)) {
                if (!WriterHistoryOdbcAckState_applyInterval(
                        history, history->changeDurAckStateIfAckStmt, history->changeDurAckStateStmt, &interval->first,
                        &interval->last, &reclaimedRows, "change durack state if ack", "change durack state", method)) {
                    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
                }
            }
        } else {
            previous = writer->durAckSn;
            writer->durAckSn = writer->lastVirtualSn;
            if (writer->sampleCount > 0 &&
                !WriterHistoryOdbcAckState_applyInterval(history, history->changeDurAckStateIfAckStmt,
                                                         history->changeDurAckStateStmt, &writer->firstVirtualSn,
                                                         &writer->lastVirtualSn, &reclaimedRows,
                                                         "change durack state if ack", "change durack state", method)) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
        }
        if (writer == list->ownVirtualWriter && REDASequenceNumber_compare(&previous, &writer->durAckSn) < 0) {
            history->snParameter = WriterHistoryOdbc_snToDatabase(&previous);
            history->snLimitParameter = WriterHistoryOdbc_snToDatabase(&writer->durAckSn);
            DLDRIVEROdbcLen rows = 0;
            if (!WriterHistoryOdbc_runCounted(history, history->changeDurAckStateIfAckForProtocolStmt, &rows, method,
                                              "change durack state if ack") ||
                !WriterHistoryOdbc_executePrepared(history, history->changeDurAckStateForProtocolStmt, method,
                                                   "change durack state")) {
                return HUVA_WRITER_HISTORY_RETCODE_ERROR;
            }
            reclaimedRows += rows;
            writer->prevDurAckSn = writer->durAckSn;
        }
        writer->durAckChanged = 0;
        REDAInlineList_removeNodeEA(node);
    }
    if (!WriterHistoryOdbcAckState_countRows(history, reclaimedRows, &reclaimed, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (reclaimedOut != nullptr) {
        *reclaimedOut = reclaimed;
    }
    if (refresh && !WriterHistoryOdbcAckState_commit(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}
