#include <string.h>

#include "mig/AppAck.h"
#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Remote readers needing application acknowledgement and their APP_ACKs: the
 * remote reader manager keeps what each acknowledged, the samples follow what
 * all of them acknowledged.
 */

#define WRITERHISTORY_ACK_KIND_DURABLE 0
#define WRITERHISTORY_ACK_KIND_APPLICATION 1

static WriterHistoryMemory *WriterHistoryMemoryAppAck_history(HUVA_WriterHistory_Handle handle)
{
    return (WriterHistoryMemory *)handle;
}

/* Hands the newly acknowledged samples of one APP_ACK to the writer's callback. */
static void WriterHistoryPlugin_notifyAppAck(WriterHistoryMemory *history, MIGRtpsAppAckPerVirtualWriter *appAck,
                                             REDASequenceNumberIntervalList *newly, WriterHistoryRemoteReader *reader,
                                             int32_t sessionIndex, REDAWorker *worker)
{
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_findVirtualWriter(list, &appAck->virtualGuid);
    if (writer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "virtual writer");
        return;
    }
    const bool ownWriter = memcmp(&appAck->virtualGuid, &history->writerGuid, sizeof(MIGRtpsGuid)) == 0;
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    for (MIGRtpsAppAckInterval *interval = MIGRtpsAppAckPerVirtualWriter_getFirstInterval(appAck); interval != nullptr;
         interval = MIGRtpsAppAckPerVirtualWriter_getNextInterval(appAck)) {
        QELBool exact = QEL_FALSE;
        WriterHistoryVirtualSample *sample = WriterHistoryVirtualWriterList_findVirtualSample(
            list, writer, QEL_FALSE, QEL_FALSE, &interval->firstSn, &exact);
        for (; sample != nullptr && REDASequenceNumber_compare(&sample->virtualSn, &interval->lastSn) <= 0;
             sample = WriterHistoryVirtualWriterList_nextVirtualSample(list, writer)) {
            if (!REDASequenceNumberIntervalList_containsSequenceNumber(newly, &sample->virtualSn)) {
                continue;
            }
            const WriterHistoryMemoryEntry *entry = static_cast<const WriterHistoryMemoryEntry *>(sample->entry);
            if (entry == nullptr) {
                continue;
            }
            const WriterHistoryVirtualSampleInfo *info =
                WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
                    REDAInlineList_getFirst(&entry->virtualSamples));
            if (ownWriter && info != nullptr &&
                memcmp(&info->virtualWriterGuid, &history->writerGuid, sizeof(MIGRtpsGuid)) != 0) {
                continue;
            }
            HUVA_WriterHistory_Sample *sessionSample = nullptr;
            for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
                 node = node->next) {
                const WriterHistoryMemorySessionSampleInfo *sessionInfo =
                    WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
                if (sessionInfo->sample != nullptr && sessionInfo->sample->sessionIndex == sessionIndex) {
                    sessionSample = sessionInfo->sample;
                    break;
                }
            }
            if (sessionSample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "session sample info");
                continue;
            }
            const REDABuffer response = {interval->hasResponse ? interval->responseLength : 0,
                                         (char *)interval->responseData};
            if (callbacks->onApplicationAcknowledgement(callbacks, &appAck->virtualGuid, &sample->virtualSn,
                                                        &sessionSample->cookie, &response, interval->hasResponse,
                                                        reader, sessionIndex, sessionSample, worker) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "calling on_app_ack");
            }
        }
    }
}

int32_t WriterHistoryPlugin_assertAppAck(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                         HUVA_WriterHistory_Handle handle, MIGRtpsAppAckPerVirtualWriter *appAck,
                                         void *reserved, const MIGRtpsGuid *remoteReaderGuid, int32_t sessionIndex,
                                         const QELNtpTime *nowArgument, REDAWorker *worker)
{
    (void)reserved;
    WriterHistoryMemory *history = WriterHistoryMemoryAppAck_history(handle);
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    if (manager == nullptr || sessionIndex == history->topicQuerySessionIndex) {
        return WRITERHISTORY_RESULT_OK;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nowArgument);
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        manager, remoteReaderGuid, WRITERHISTORY_REMOTE_READER_LIST_APP_ACK);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, WRITERHISTORY_LOG_GET_s, "remote reader");
        return WRITERHISTORY_RESULT_OK;
    }
    REDASequenceNumberIntervalList *newly = nullptr;
    if (!WriterHistoryRemoteReaderManager_updateRemoteReaderAppAckState(manager, &newly, reader, remoteReaderGuid,
                                                                        appAck)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update remote reader app ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    const QELBool nothingNew = newly == nullptr || REDASequenceNumberIntervalList_getFirstInterval(newly) == nullptr;
    /*
     * An earlier acknowledgement that failed half way recorded the reader's set but left the intersection to
     * redo: the reader repeats its set until it is confirmed, and the repetition finishes that work.
     */
    if (nothingNew && manager->firstChangedAppAckReader == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (!WriterHistoryRemoteReaderManager_updateAppAckState(manager, &appAck->virtualGuid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update app ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    WriterHistoryDurableSubscriptionManager *durable = history->durableSubscriptionManager;
    if (!nothingNew && reader->hasDurableSubscription && durable != nullptr) {
        if (!WriterHistoryDurableSubscriptionManager_updateDurSubAckState(durable, nullptr, reader,
                                                                          &appAck->virtualGuid, nullptr, newly)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update durable subscription app ack state");
            return WRITERHISTORY_RESULT_ERROR;
        }
        if (!WriterHistoryRemoteReaderManager_refreshRemoteReaderInfo(manager, reader, remoteReaderGuid)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "refresh remote reader info from database");
        }
        if (!WriterHistoryDurableSubscriptionManager_updateDurAckState(durable, &appAck->virtualGuid)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update dur ack state");
            return WRITERHISTORY_RESULT_ERROR;
        }
        const REDASequenceNumber to = reader->firstNonAppAckSn;
        if (WriterHistoryMemoryPlugin_advanceDurableReader(history, reader, &to) != WRITERHISTORY_RESULT_OK) {
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    if (!nothingNew && history->callbacks.onApplicationAcknowledgement != nullptr && worker != nullptr) {
        WriterHistoryPlugin_notifyAppAck(history, appAck, newly, reader, sessionIndex, worker);
    }
    QELBool freed = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(table, &freed, history, WRITERHISTORY_ACK_KIND_APPLICATION,
                                                            QEL_FALSE) != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change app ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELBool dropped = QEL_FALSE;
    WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(table, &dropped, history, &now, QEL_FALSE);
    if (spaceFreed != nullptr) {
        *spaceFreed = (freed || dropped) ? 1 : 0;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_removeRemoteReader(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                     HUVA_WriterHistory_Handle handle, void *reserved,
                                                     const MIGRtpsGuid *remoteReaderGuid)
{
    (void)reserved;
    WriterHistoryMemory *history = WriterHistoryMemoryAppAck_history(handle);
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    WriterHistoryRemoteReader *reader =
        manager != nullptr ? WriterHistoryRemoteReaderManager_findRemoteReader(manager, remoteReaderGuid,
                                                                               WRITERHISTORY_REMOTE_READER_LIST_ALL)
                           : nullptr;
    if (reader == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (reader->needsAppAck && reader->refCount <= 1) {
        /*
         * One reader fewer to wait for, also for the writers it never acknowledged anything of and so has no
         * record for: every writer holding samples is looked at again.
         */
        WriterHistoryVirtualWriterList *list = history->virtualWriterList;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list->pendingAckList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            WriterHistoryVirtualWriterList_markChanged(list, WriterHistoryVirtualWriter_fromPendingAckNode(node),
                                                       QEL_FALSE);
        }
    }
    WriterHistoryRemoteReaderManager_removeRemoteReader(manager, remoteReaderGuid, reader, QEL_FALSE);
    if (WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(manager) > 0 &&
        !WriterHistoryRemoteReaderManager_updateAppAckState(manager, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update reader app ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    QELBool freed = QEL_FALSE;
    if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(table, &freed, history, WRITERHISTORY_ACK_KIND_APPLICATION,
                                                            QEL_FALSE) != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change app ack state");
    }
    if (spaceFreed != nullptr) {
        *spaceFreed = freed ? 1 : 0;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_assertRemoteReader(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                     HUVA_WriterHistory_Handle handle, void *reserved,
                                                     const MIGRtpsGuid *remoteReaderGuid,
                                                     const char *durableSubscriptionName, int32_t needsAppAck,
                                                     int32_t sessionIndex, int32_t asserted)
{
    WriterHistoryMemory *history = WriterHistoryMemoryAppAck_history(handle);
    if (spaceFreed != nullptr) {
        *spaceFreed = 0;
    }
    WriterHistoryRemoteReaderManager *manager = history->remoteReaderManager;
    if ((!needsAppAck && durableSubscriptionName == nullptr) || manager == nullptr ||
        sessionIndex == history->topicQuerySessionIndex) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (!asserted) {
        const int32_t result =
            WriterHistoryMemoryPlugin_removeRemoteReader(table, spaceFreed, handle, reserved, remoteReaderGuid);
        if (result != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "remove virtual reader");
        }
        return result;
    }
    int32_t reason = WRITERHISTORY_MANAGER_REASON_ERROR;
    QELBool existed = QEL_FALSE;
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_assertRemoteReader(
        manager, &reason, &existed, reserved, remoteReaderGuid, durableSubscriptionName, needsAppAck ? 1 : 0);
    if (reader == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ASSERT_s, "virtual reader");
        return reason == WRITERHISTORY_MANAGER_REASON_OUT_OF_RESOURCES ? WRITERHISTORY_RESULT_OK
                                                                       : WRITERHISTORY_RESULT_ERROR;
    }
    const HUVA_WriterHistory_Property *p = &history->property;
    if (existed || !needsAppAck || p->dropAcknowledgedWhenFull || p->durableSubscriptionsEnabled) {
        return WRITERHISTORY_RESULT_OK;
    }
    /* A late joiner cannot receive what the history no longer holds: it counts as acknowledged up to there. */
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nullptr);
    for (WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_getFirstVirtualWriter(list);
         writer != nullptr; writer = WriterHistoryVirtualWriterList_getNextVirtualWriter(list)) {
        REDASequenceNumber last = {0, 0};
        WriterHistoryMemoryPlugin_getLastVirtualWriterSn(history, &last, &writer->guid, sessionIndex);
        if (last.high < 0 || (last.high == 0 && last.low < 1)) {
            continue;
        }
        MIGRtpsAppAckInterval interval;
        memset(&interval, 0, sizeof(interval));
        interval.firstSn = {0, 1};
        interval.lastSn = last;
        MIGRtpsAppAckPerVirtualWriter ack;
        memset(&ack, 0, sizeof(ack));
        MIGRtpsAppAckPerVirtualWriter_initialize(&ack, &writer->guid, nullptr, &interval, 0);
        int32_t freed = 0;
        WriterHistoryPlugin_assertAppAck(table, &freed, handle, &ack, nullptr, remoteReaderGuid, sessionIndex, &now,
                                         nullptr);
        if (freed && spaceFreed != nullptr) {
            *spaceFreed = 1;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_isSampleAppAck(HUVA_WriterHistory_Plugin *table, int32_t *acknowledged,
                                                 HUVA_WriterHistory_Handle handle,
                                                 const HUVA_WriterHistory_SampleIdentity *identity)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryAppAck_history(handle);
    if (!history->property.keepVirtualWriters || history->virtualWriterList == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return 1; /* precondition */
    }
    *acknowledged = WriterHistoryVirtualWriterList_isSampleAppAck(history->virtualWriterList, nullptr, &identity->guid,
                                                                  &identity->sn)
                        ? 1
                        : 0;
    return WRITERHISTORY_RESULT_OK;
}
