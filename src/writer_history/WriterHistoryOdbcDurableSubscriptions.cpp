#include <stddef.h>
#include <string.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryOdbc.h"
#include "writer_history/WriterHistoryOdbcI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_DATABASE);

/*
 * The durable subscriptions a database history waits for, the hand-over of
 * one subscription's state, the writer info, and the periodic event that
 * applies acknowledgements when the history does not apply them at once.
 */

namespace {

int32_t WriterHistoryOdbcDurableSubscriptions_fail(WriterHistoryOdbc *history, const char *method, const char *text)
{
    WRITERHISTORY_ODBC_FAIL(method, text);
    history->error = QEL_TRUE;
    return HUVA_WRITER_HISTORY_RETCODE_ERROR;
}

QELBool WriterHistoryOdbcDurableSubscriptions_isListed(const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                       int32_t count, const char *name)
{
    for (int32_t i = 0; i < count; ++i) {
        if (subscriptions[i].name != nullptr && strcmp(subscriptions[i].name, name) == 0) {
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

} // namespace

int32_t WriterHistoryOdbcPlugin_setDurableSubscriptions(HUVA_WriterHistory_Plugin *, int32_t *reclaimed,
                                                        HUVA_WriterHistory_Handle handle,
                                                        const HUVA_WriterHistory_DurableSubscription *subscriptions,
                                                        int32_t count)
{
    const char *method = "WriterHistoryOdbcPlugin_setDurableSubscriptions";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    if (reclaimed != nullptr) {
        *reclaimed = 0;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryDurableSubscriptionManager *manager = history->durSubManager;
    if (!history->property.durableSubscriptionsEnabled || manager == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!WriterHistoryOdbc_enter(history, method)) {
        history->error = QEL_TRUE;
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (subscriptions[i].name == nullptr ||
            WriterHistoryDurableSubscriptionManager_assertDurSub(manager, nullptr, subscriptions[i].name,
                                                                 subscriptions[i].quorum) == nullptr) {
            QEL_LOG_FATAL(WRITERHISTORY_LOG_ASSERT_s, "durable subscription");
            history->error = QEL_TRUE;
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    QELBool removed = QEL_FALSE;
    for (WriterHistoryDurableSubscription *current = WriterHistoryDurableSubscriptionManager_getFirstDurSub(manager);
         current != nullptr;) {
        WriterHistoryDurableSubscription *next = WriterHistoryDurableSubscriptionManager_getNextDurSub(manager);
        if (!WriterHistoryOdbcDurableSubscriptions_isListed(subscriptions, count, current->name)) {
            WriterHistoryDurableSubscriptionManager_removeDurSub(manager, nullptr, current);
            removed = QEL_TRUE;
        }
        current = next;
    }
    if (removed) {
        if (WriterHistoryDurableSubscriptionManager_getDurSubCount(manager) > 0 &&
            !WriterHistoryDurableSubscriptionManager_updateDurAckState(manager, nullptr)) {
            return WriterHistoryOdbcDurableSubscriptions_fail(history, method, "update dur ack state");
        }
        if (WriterHistoryOdbcPlugin_changeDurAckState(history, reclaimed, QEL_TRUE, QEL_TRUE) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
            return WriterHistoryOdbcDurableSubscriptions_fail(history, method, "change dur ack state");
        }
    }
    if (history->durSubMaxIntervals > 0 && !WriterHistoryDurableSubscriptionManager_syncDurSubWithDb(manager)) {
        WRITERHISTORY_ODBC_FAIL(method, "synchronize dur sub with DB");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (history->connection->autocommitMode &&
        !WriterHistoryOdbcPlugin_commitTx(history->connection, "commit transaction")) {
        return WriterHistoryOdbcDurableSubscriptions_fail(history, method, "commit transaction");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

/* The info is a subscription record from its name on, as getDurableSubscriptionInfo hands it out. */
int32_t WriterHistoryOdbcPlugin_setDurableSubscriptionInfo(HUVA_WriterHistory_Plugin *,
                                                           HUVA_WriterHistory_Handle handle, void *info)
{
    const char *method = "WriterHistoryOdbcPlugin_setDurableSubscriptionInfo";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    WriterHistoryDurableSubscriptionManager *manager = history->durSubManager;
    if (!history->property.durableSubscriptionsEnabled || manager == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    if (info == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "found durable subscription");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryDurableSubscription *given = reinterpret_cast<WriterHistoryDurableSubscription *>(
        static_cast<char *>(info) - offsetof(WriterHistoryDurableSubscription, name));
    WriterHistoryDurableSubscription *subscription =
        WriterHistoryDurableSubscriptionManager_findDurSub(manager, given->name);
    if (subscription == nullptr) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "found durable subscription");
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&given->virtualWriters); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        WriterHistoryDurableSubscriptionVirtualWriter *record =
            reinterpret_cast<WriterHistoryDurableSubscriptionVirtualWriter *>(node);
        if (!WriterHistoryDurableSubscriptionManager_updateDurSubAckState(
                manager, subscription, nullptr, &record->virtualGuid, nullptr, &record->durAckedIntervals)) {
            return WriterHistoryOdbcDurableSubscriptions_fail(history, method, "update durable subscription ack state");
        }
    }
    if (history->ackPeriod.sec == 0 && history->ackPeriod.frac == 0 &&
        WriterHistoryOdbcPlugin_changeDurAckState(history, nullptr, QEL_TRUE, QEL_FALSE) !=
            HUVA_WRITER_HISTORY_RETCODE_OK) {
        return WriterHistoryOdbcDurableSubscriptions_fail(history, method, "change dur ack state");
    }
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

/* The entries of virtualWriterInfos, one per virtual writer holding samples; 0, or 2 when the array cannot grow. */
static int32_t WriterHistoryOdbcPlugin_buildVirtualWriterInfos(WriterHistoryOdbc *history, void **info,
                                                               const char *method)
{
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    /* The own writer is not announced under explicit application acknowledgement without batching. */
    const bool ownSilent = history->property.ackKind == WRITERHISTORY_VIRTUAL_WRITER_ACK_KIND_APPLICATION_EXPLICIT &&
                           !history->property.batchingEnabled;
    auto announced = [history, ownSilent](const WriterHistoryVirtualWriter *writer) {
        return writer->sampleCount > 0 &&
               !(ownSilent && memcmp(&writer->guid, &history->writerGuid, sizeof(MIGRtpsGuid)) == 0);
    };
    int32_t count = 0;
    for (WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_getFirstVirtualWriter(list);
         writer != nullptr; writer = WriterHistoryVirtualWriterList_getNextVirtualWriter(list)) {
        count += announced(writer) ? 1 : 0;
    }
    if (count > history->virtualWriterInfoCapacity) {
        MIGRtpsVirtualWriterInfo *grown = nullptr;
        QELOsapiHeap_allocateArray(&grown, count, MIGRtpsVirtualWriterInfo);
        if (grown == nullptr) {
            WRITERHISTORY_ODBC_FAIL(method, "allocate virtual writer infos");
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
        if (history->virtualWriterInfoArray != nullptr) {
            QELOsapiHeap_freeArray(history->virtualWriterInfoArray);
        }
        history->virtualWriterInfoArray = grown;
        history->virtualWriterInfoCapacity = count;
    }
    REDAInlineList_init(&history->virtualWriterInfos);
    int32_t filled = 0;
    for (WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_getFirstVirtualWriter(list);
         writer != nullptr && filled < count; writer = WriterHistoryVirtualWriterList_getNextVirtualWriter(list)) {
        if (!announced(writer)) {
            continue;
        }
        MIGRtpsVirtualWriterInfo &entry = history->virtualWriterInfoArray[filled++];
        memset(&entry, 0, sizeof(entry));
        entry.virtualGuid = writer->guid;
        entry.lastReceivedVirtualSn = writer->firstVirtualSn;
        entry.lastAvailableVirtualSn = writer->lastVirtualSn;
        entry.lastReceivedRtpsSn = writer->firstSn;
        entry.lastAvailableRtpsSn = writer->lastSn;
        REDAInlineList_addNodeToBackEA(&history->virtualWriterInfos, &entry.node);
    }
    *info = &history->virtualWriterInfos;
    return HUVA_WRITER_HISTORY_RETCODE_OK;
}

int32_t WriterHistoryOdbcPlugin_getWriterInfo(HUVA_WriterHistory_Plugin *, void **info,
                                              HUVA_WriterHistory_Handle handle, int32_t)
{
    const char *method = "WriterHistoryOdbcPlugin_getWriterInfo";
    auto *history = static_cast<WriterHistoryOdbc *>(handle);
    *info = nullptr;
    if (WriterHistoryOdbc_refuses(history, method)) {
        return HUVA_WRITER_HISTORY_RETCODE_ERROR;
    }
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (list == nullptr) {
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    if (!history->inMemoryState) {
        /* The tables may have lost rows since the list last looked: every writer is read again. */
        WriterHistoryVirtualWriterList_markAllPending(list);
        if (!WriterHistoryVirtualWriterList_refreshVirtualWriterInfo(list)) {
            WRITERHISTORY_ODBC_FAIL(method, "refresh virtual writer info");
            return HUVA_WRITER_HISTORY_RETCODE_ERROR;
        }
    }
    if (!history->property.keepVirtualWriterInfoList) {
        *info = list;
        return HUVA_WRITER_HISTORY_RETCODE_OK;
    }
    /*
     * A group-access writer's readers learn from this answer which of the publisher's numbers the writer still
     * holds: without it, a reader never learns that the numbers before what this writer holds went to topics it
     * does not read, and waits for them for ever. The answer is laid out as a writer info's virtual writer entries.
     */
    return WriterHistoryOdbcPlugin_buildVirtualWriterInfos(history, info, method);
}

QELBool WriterHistoryOdbcPlugin_postAckEvent(WriterHistoryOdbc *history, const QELNtpTime *time)
{
    WriterHistoryOdbcPlugin *plugin = history->plugin;
    if (history->ackEventToken == nullptr || !WriterHistoryOdbcPlugin_startEventThread(plugin)) {
        return QEL_FALSE;
    }
    WriterHistoryOdbcEventData data = {history, history->ackEventToken, plugin, history->connection->exclusiveArea};
    const QELNtpTime snooze = QEL_NTP_TIME_ZERO_INITIALIZER;
    return QELEventActiveGenerator_postEvent(&plugin->eventGenerator->parent, time, &snooze, &plugin->ackListener,
                                             &data, 0);
}

int32_t HistoryOdbcPlugin_onAckEvent(const QELEventListener *, QELNtpTime *newTime, QELNtpTime *newSnooze,
                                     const QELNtpTime *, const QELNtpTime *time, const QELNtpTime *, void *storage,
                                     REDAWorker *worker)
{
    const char *method = "HistoryOdbcPlugin_onAckEvent";
    WriterHistoryOdbcEventData *data = static_cast<WriterHistoryOdbcEventData *>(storage);
    if (WriterHistoryOdbc_loadToken(data->token) == WRITERHISTORY_ODBC_EVENT_IDLE) {
        /* The history is gone: this firing only gives the token back. */
        REDAFastBufferPool_returnBuffer(data->plugin->eventTokenPool, data->token);
        return 0;
    }
    WriterHistoryOdbc *history = static_cast<WriterHistoryOdbc *>(data->target);
    int32_t failReason = 0;
    if (!REDAWorker_enterExclusiveArea(worker, &failReason, data->exclusiveArea)) {
        WRITERHISTORY_ODBC_FAIL(method, "enter EA");
        history->error = QEL_TRUE;
        return 0;
    }
    if (WriterHistoryOdbc_loadToken(data->token) == WRITERHISTORY_ODBC_EVENT_IDLE) {
        REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea);
        REDAFastBufferPool_returnBuffer(data->plugin->eventTokenPool, data->token);
        return 0;
    }
    if (WriterHistoryOdbc_refuses(history, method)) {
        /* The event ends here: the token goes back with the history, as no later firing will return it. */
        WriterHistoryOdbc_storeToken(data->token, WRITERHISTORY_ODBC_EVENT_IDLE);
        REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea);
        return 0;
    }
    const char *failure = nullptr;
    if (history->property.ackKind != 0 && history->remoteReaderManager != nullptr &&
        !WriterHistoryRemoteReaderManager_updateAppAckState(history->remoteReaderManager, nullptr)) {
        failure = "update app ack state";
    } else if (history->property.durableSubscriptionsEnabled && history->durSubManager != nullptr &&
               !WriterHistoryDurableSubscriptionManager_updateDurAckState(history->durSubManager, nullptr)) {
        failure = "update dur ack state";
    } else if (WriterHistoryOdbcPlugin_changeAppAckState(history, nullptr, QEL_TRUE) !=
               HUVA_WRITER_HISTORY_RETCODE_OK) {
        failure = "change app ack state";
    }
    if (failure != nullptr) {
        WRITERHISTORY_ODBC_FAIL(method, failure);
        history->error = QEL_TRUE;
        WriterHistoryOdbc_storeToken(data->token, WRITERHISTORY_ODBC_EVENT_IDLE);
        REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea);
        return 0;
    }
    *newTime = WriterHistoryTime_add(time, &history->ackPeriod);
    newSnooze->sec = 0;
    newSnooze->frac = 0;
    if (!REDAWorker_leaveExclusiveArea(worker, &failReason, data->exclusiveArea)) {
        WRITERHISTORY_ODBC_LOG(QEL_LOG_LEVEL_ERROR, method, WRITERHISTORY_LOG_FAILURE_s, "leave EA");
    }
    return 1;
}
