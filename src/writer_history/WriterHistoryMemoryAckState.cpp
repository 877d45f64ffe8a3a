#include <string.h>

#include "writer_history/WriterHistoryDurableSubscriptionManager.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryRemoteReaderManager.h"
#include "writer_history/WriterHistoryVirtualWriterList.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/*
 * Application and durable acknowledgement of stored samples: what each new
 * sample waits for, and how the managers' newly acknowledged sets reach the
 * samples and release them.
 */

#define WRITERHISTORY_ACK_KIND_DURABLE 0
#define WRITERHISTORY_ACK_KIND_APPLICATION 1

static bool WriterHistoryMemoryPlugin_isOwnGuid(const WriterHistoryMemory *history, const MIGRtpsGuid *guid)
{
    return memcmp(guid, &history->writerGuid, sizeof(*guid)) == 0;
}

/* Finds or makes the sample's virtual writer; a failure answers 5 (a limit of the list) or 2. */
static WriterHistoryVirtualWriter *WriterHistoryMemoryPlugin_virtualWriterOf(WriterHistoryMemory *history,
                                                                             const WriterHistoryVirtualSampleInfo *info,
                                                                             int32_t *result)
{
    int32_t reason = WRITERHISTORY_VIRTUAL_WRITER_REASON_ERROR;
    QELBool found = QEL_FALSE;
    WriterHistoryVirtualWriter *writer = WriterHistoryVirtualWriterList_assertVirtualWriter(
        history->virtualWriterList, &reason, &found, &info->virtualWriterGuid, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (writer == nullptr) {
        *result = reason == WRITERHISTORY_VIRTUAL_WRITER_REASON_OUT_OF_RESOURCES ? WRITERHISTORY_RESULT_OUT_OF_RESOURCES
                                                                                 : WRITERHISTORY_RESULT_ERROR;
    }
    return writer;
}

int32_t WriterHistoryMemoryPlugin_initializeAckState(WriterHistoryMemory *history, WriterHistoryMemoryEntry *entry,
                                                     WriterHistoryVirtualSampleInfo *info)
{
    info->durAcked = 1;
    info->appAcked = 1;
    info->inVirtualWriterList = 0;
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (list == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    const HUVA_WriterHistory_Property *p = &history->property;
    const bool own = WriterHistoryMemoryPlugin_isOwnGuid(history, &info->virtualWriterGuid);
    int32_t result = WRITERHISTORY_RESULT_OK;
    WriterHistoryVirtualWriter *writer = nullptr;
    QELBool durPending = QEL_FALSE;
    QELBool appPending = QEL_FALSE;
    WriterHistoryDurableSubscriptionManager *durable = history->durableSubscriptionManager;
    if (p->durableSubscriptionsEnabled && durable != nullptr &&
        WriterHistoryDurableSubscriptionManager_getDurSubCount(durable) > 0) {
        writer = WriterHistoryMemoryPlugin_virtualWriterOf(history, info, &result);
        if (writer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
            return result;
        }
        durPending = !WriterHistoryVirtualWriterList_isSampleDurAck(list, writer, &info->virtualWriterGuid,
                                                                    &info->virtualSn, own ? &info->sn : nullptr);
    }
    if (p->keepVirtualWriters) {
        if (writer == nullptr) {
            writer = WriterHistoryMemoryPlugin_virtualWriterOf(history, info, &result);
            if (writer == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "virtual writer");
                return result;
            }
        }
        if (WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(history->remoteReaderManager) > 0) {
            if (WriterHistoryVirtualWriterList_isSampleAppAck(list, writer, &info->virtualWriterGuid,
                                                              &info->virtualSn)) {
                ++writer->ackedOnAddCount;
            } else {
                appPending = QEL_TRUE;
            }
        }
    }
    /*
     * Every sample is recorded under the writer's own virtual writer; a sample
     * of another original writer waits only under that writer. A sample that
     * cannot be recorded is refused: taking it as acknowledged would let it go
     * before its readers confirmed it.
     */
    const REDASequenceNumber *ownSn = &info->sn;
    bool recorded = WriterHistoryVirtualWriterList_addVirtualSample(list, nullptr, ownSn, ownSn, &history->writerGuid,
                                                                    own ? !appPending : QEL_TRUE,
                                                                    own ? !durPending : QEL_TRUE, entry) != QEL_FALSE;
    if (recorded && !own &&
        !WriterHistoryVirtualWriterList_addVirtualSample(list, nullptr, ownSn, &info->virtualSn,
                                                         &info->virtualWriterGuid, !appPending, !durPending, entry)) {
        WriterHistoryVirtualWriterList_removeVirtualSample(list, &history->writerGuid, ownSn, nullptr);
        recorded = false;
    }
    if (!recorded) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_ADD_s, "virtual sample");
        return WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
    }
    if (own && history->remoteReaderManager != nullptr) {
        history->remoteReaderManager->skipOwnVirtualWriter = 0;
    }
    info->inVirtualWriterList = 1;
    if (durPending) {
        info->durAcked = 0;
        ++entry->durAckPending;
    }
    if (appPending) {
        info->appAcked = 0;
        ++entry->appAckPending;
    }
    return WRITERHISTORY_RESULT_OK;
}

void WriterHistoryMemoryPlugin_forgetVirtualSample(WriterHistoryMemory *history, WriterHistoryVirtualSampleInfo *info)
{
    if (info->identities[0] != nullptr || info->identities[1] != nullptr) {
        WriterHistoryMemoryPlugin_updateVirtualWriterInfoListOnRemoveSample(info, history);
    }
    if (!info->inVirtualWriterList || history->virtualWriterList == nullptr) {
        return;
    }
    info->inVirtualWriterList = 0;
    WriterHistoryVirtualWriterList_removeVirtualSample(history->virtualWriterList, &history->writerGuid, &info->sn,
                                                       nullptr);
    if (!WriterHistoryMemoryPlugin_isOwnGuid(history, &info->virtualWriterGuid)) {
        WriterHistoryVirtualWriterList_removeVirtualSample(history->virtualWriterList, &info->virtualWriterGuid,
                                                           &info->virtualSn, nullptr);
    }
}

/* The virtual sample info of the entry that a virtual writer's sample stands for. */
static WriterHistoryVirtualSampleInfo *WriterHistoryMemoryPlugin_infoOf(const WriterHistoryVirtualSample *sample)
{
    const WriterHistoryMemoryEntry *entry = static_cast<const WriterHistoryMemoryEntry *>(sample->entry);
    if (entry == nullptr) {
        return nullptr;
    }
    for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->virtualSamples); node != nullptr;
         node = node->next) {
        WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(node);
        if (REDASequenceNumber_compare(&info->sn, &sample->sn) == 0) {
            return info;
        }
    }
    return nullptr;
}

/* A sample no longer waiting for anything leaves, or becomes reclaimable, as its entry allows. */
static int32_t WriterHistoryMemoryPlugin_releaseSample(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                       WriterHistoryMemory *history,
                                                       WriterHistoryVirtualSampleInfo *info, const QELNtpTime *now)
{
    WriterHistoryMemoryEntry *entry = info->entry;
    if (!(info->appAcked && info->durAcked) || entry == nullptr || entry->pendingSessionCount != 0 || entry->removed) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (entry->kind != WRITERHISTORY_KIND_END_COHERENT_SET) {
        WriterHistoryMemoryPlugin_makeEntryReclaimable(history, entry, 1);
    }
    int32_t result = WRITERHISTORY_RESULT_OK;
    if (WriterHistoryMemoryEntry_isReclaimable(entry)) {
        result = WriterHistoryMemoryPlugin_ackSample(table, freed, history, entry, now);
    } else if (entry->sampleCount > 1 && entry->appAckPending == 0 && entry->durAckPending == 0 &&
               !history->property.dropAcknowledgedWhenFull) {
        result = WriterHistoryMemoryPlugin_removeSampleFromEntry(history, entry, 1, info);
        *freed = QEL_TRUE;
    }
    if (result != WRITERHISTORY_RESULT_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "ack virtual sample");
    }
    return result;
}

/* One sample acknowledged for one kind: its flag, its entry's counter, the writer's waiting list, then release. */
static int32_t WriterHistoryMemoryPlugin_acknowledgeVirtualSample(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                                  WriterHistoryMemory *history,
                                                                  WriterHistoryVirtualWriter *writer,
                                                                  WriterHistoryVirtualSample *sample, int32_t kind,
                                                                  const QELNtpTime *now)
{
    WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryPlugin_infoOf(sample);
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (kind == WRITERHISTORY_ACK_KIND_APPLICATION) {
        WriterHistoryVirtualWriterList_removeAppAckPendingSample(list, writer, sample);
    } else {
        WriterHistoryVirtualWriterList_removeDurAckPendingSample(list, writer, sample);
    }
    if (info == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    int32_t *flag = kind == WRITERHISTORY_ACK_KIND_APPLICATION ? &info->appAcked : &info->durAcked;
    if (*flag) {
        return WRITERHISTORY_RESULT_OK;
    }
    *flag = 1;
    WriterHistoryMemoryEntry *entry = info->entry;
    if (kind == WRITERHISTORY_ACK_KIND_APPLICATION) {
        --entry->appAckPending;
        for (const REDAInlineListNode *node = REDAInlineList_getFirst(&entry->sessionSampleInfos); node != nullptr;
             node = node->next) {
            const WriterHistoryMemorySessionSampleInfo *sessionInfo =
                WriterHistoryMemoryListNode_record<WriterHistoryMemorySessionSampleInfo>(node);
            if (sessionInfo->sample != nullptr) {
                WriterHistorySessionManager_decrementNonReclaimableCount(history->sessionManager, sessionInfo->sample);
            }
        }
    } else {
        --entry->durAckPending;
    }
    return WriterHistoryMemoryPlugin_releaseSample(table, freed, history, info, now);
}

/* Applies [first, last] of one kind to the samples of a writer still waiting for it. */
static int32_t WriterHistoryMemoryPlugin_applyInterval(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                       WriterHistoryMemory *history, WriterHistoryVirtualWriter *writer,
                                                       const REDASequenceNumber *first, const REDASequenceNumber *last,
                                                       int32_t kind, const QELNtpTime *now)
{
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    const QELBool app = kind == WRITERHISTORY_ACK_KIND_APPLICATION ? QEL_TRUE : QEL_FALSE;
    QELBool exact = QEL_FALSE;
    WriterHistoryVirtualSample *sample =
        WriterHistoryVirtualWriterList_findVirtualSample(list, writer, app, !app, first, &exact);
    while (sample != nullptr && REDASequenceNumber_compare(&sample->virtualSn, last) <= 0) {
        if (WriterHistoryMemoryPlugin_acknowledgeVirtualSample(table, freed, history, writer, sample, kind, now) !=
            WRITERHISTORY_RESULT_OK) {
            return WRITERHISTORY_RESULT_ERROR;
        }
        sample = WriterHistoryVirtualWriterList_nextVirtualSample(list, writer);
    }
    return WRITERHISTORY_RESULT_OK;
}

/* The writer's own samples that every subscription's quorum acknowledged at the protocol level. */
static int32_t WriterHistoryMemoryPlugin_applyOwnDurableProtocolAck(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                                    WriterHistoryMemory *history,
                                                                    WriterHistoryVirtualWriter *writer,
                                                                    const QELNtpTime *now)
{
    if (REDASequenceNumber_compare(&writer->prevDurAckSn, &writer->durAckSn) >= 0) {
        return WRITERHISTORY_RESULT_OK;
    }
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    REDASequenceNumber from = writer->prevDurAckSn;
    REDASequenceNumber_plusplus(&from);
    QELBool exact = QEL_FALSE;
    WriterHistoryVirtualSample *sample =
        WriterHistoryVirtualWriterList_findVirtualSample(list, writer, QEL_FALSE, QEL_FALSE, &from, &exact);
    while (sample != nullptr && REDASequenceNumber_compare(&sample->virtualSn, &writer->durAckSn) <= 0) {
        WriterHistoryVirtualSampleInfo *info = WriterHistoryMemoryPlugin_infoOf(sample);
        if (info != nullptr && !info->durAcked) {
            info->durAcked = 1;
            --info->entry->durAckPending;
            if (WriterHistoryMemoryPlugin_releaseSample(table, freed, history, info, now) != WRITERHISTORY_RESULT_OK) {
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
        sample = WriterHistoryVirtualWriterList_nextVirtualSample(list, writer);
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_changeNonProtocolAckState(HUVA_WriterHistory_Plugin *table, QELBool *freed,
                                                            WriterHistoryMemory *history, int32_t kind, QELBool force)
{
    QELBool spaceFreed = QEL_FALSE;
    if (freed != nullptr) {
        *freed = QEL_FALSE;
    }
    WriterHistoryVirtualWriterList *list = history->virtualWriterList;
    if (list == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    const QELNtpTime now = WriterHistoryMemoryPlugin_now(history, nullptr);
    const bool durable = kind == WRITERHISTORY_ACK_KIND_DURABLE;
    int32_t waitedFor = 0;
    if (durable) {
        if (history->durableSubscriptionManager == nullptr) {
            return WRITERHISTORY_RESULT_OK;
        }
        waitedFor = WriterHistoryDurableSubscriptionManager_getDurSubCount(history->durableSubscriptionManager);
        if (waitedFor == 0 && !force) {
            return WRITERHISTORY_RESULT_OK;
        }
    } else if (history->remoteReaderManager != nullptr) {
        waitedFor = WriterHistoryRemoteReaderManager_getAppAckRemoteReaderCount(history->remoteReaderManager);
    }
    REDAInlineList *changed = durable ? &list->durAckChangedList : &list->appAckChangedList;
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(changed)) != nullptr) {
        WriterHistoryVirtualWriter *writer =
            WriterHistoryVirtualWriter_fromChangedNode(node, durable ? QEL_TRUE : QEL_FALSE);
        int32_t result = WRITERHISTORY_RESULT_OK;
        if (waitedFor == 0) {
            /* Nobody is waited for: everything the writer holds is acknowledged. */
            if (durable) {
                writer->prevDurAckSn = writer->durAckSn;
                writer->durAckSn = writer->lastVirtualSn;
            }
            if (writer->sampleCount > 0) {
                result = WriterHistoryMemoryPlugin_applyInterval(
                    table, &spaceFreed, history, writer, &writer->firstVirtualSn, &writer->lastVirtualSn, kind, &now);
            }
        } else {
            REDASequenceNumberIntervalList *newly =
                durable ? &writer->durAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST]
                        : &writer->appAckIntervalList[WRITERHISTORY_VIRTUAL_WRITER_NEWLY_ACKED_INTERVAL_LIST];
            /* Copied bounds first: releasing samples must not disturb the walk over the set. */
            for (REDASkiplistNode *interval = REDASkiplist_getFirstNode(&newly->skiplist);
                 interval != nullptr && result == WRITERHISTORY_RESULT_OK;
                 interval = REDASkiplistNode_getNext(interval)) {
                const REDASequenceNumberInterval *bounds =
                    static_cast<REDASequenceNumberInterval *>(interval->userData);
                const REDASequenceNumber first = bounds->first;
                const REDASequenceNumber last = bounds->last;
                result = WriterHistoryMemoryPlugin_applyInterval(table, &spaceFreed, history, writer, &first, &last,
                                                                 kind, &now);
            }
        }
        if (result == WRITERHISTORY_RESULT_OK && durable && writer == list->ownVirtualWriter) {
            result = WriterHistoryMemoryPlugin_applyOwnDurableProtocolAck(table, &spaceFreed, history, writer, &now);
        }
        if (result != WRITERHISTORY_RESULT_OK) {
            /* The writer stays listed: the next update finishes it. */
            if (freed != nullptr) {
                *freed = spaceFreed;
            }
            return WRITERHISTORY_RESULT_ERROR;
        }
        REDAInlineList_removeNodeEA(node);
        if (durable) {
            writer->durAckChanged = 0;
        } else {
            writer->appAckChanged = 0;
        }
    }
    if (!durable && history->durableSubscriptionManager != nullptr) {
        QELBool durableFreed = QEL_FALSE;
        if (WriterHistoryMemoryPlugin_changeNonProtocolAckState(
                table, &durableFreed, history, WRITERHISTORY_ACK_KIND_DURABLE, QEL_FALSE) != WRITERHISTORY_RESULT_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "change dur ack state");
            return WRITERHISTORY_RESULT_ERROR;
        }
        spaceFreed = spaceFreed || durableFreed;
    }
    if (freed != nullptr) {
        *freed = spaceFreed;
    }
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_applyDurableProtocolAck(WriterHistoryMemory *history, QELBool *applied,
                                                          int32_t sessionIndex, const MIGRtpsGuid *remoteReaderGuid,
                                                          const REDASequenceNumber *newSn)
{
    *applied = QEL_FALSE;
    WriterHistoryDurableSubscriptionManager *durable = history->durableSubscriptionManager;
    if (remoteReaderGuid == nullptr || durable == nullptr || sessionIndex == history->topicQuerySessionIndex ||
        history->remoteReaderManager == nullptr) {
        return WRITERHISTORY_RESULT_OK;
    }
    *applied = QEL_TRUE;
    WriterHistoryRemoteReader *reader = WriterHistoryRemoteReaderManager_findRemoteReader(
        history->remoteReaderManager, remoteReaderGuid, WRITERHISTORY_REMOTE_READER_LIST_ALL);
    if (reader == nullptr || !reader->hasDurableSubscription || reader->needsAppAck) {
        return WRITERHISTORY_RESULT_OK;
    }
    REDASequenceNumber lowest = history->nextSn;
    for (int32_t i = 0; i < history->property.sessionCount; ++i) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        QELBool exact = QEL_FALSE;
        if (WriterHistorySessionManager_findSample(history->sessionManager, &sample, newSn, history->sessionIds[i],
                                                   &exact) == 0 &&
            sample != nullptr && REDASequenceNumber_compare(&sample->historySn, &lowest) < 0) {
            lowest = sample->historySn;
        }
    }
    return WriterHistoryMemoryPlugin_advanceDurableReader(history, reader, &lowest);
}

int32_t WriterHistoryMemoryPlugin_advanceDurableReader(WriterHistoryMemory *history, WriterHistoryRemoteReader *reader,
                                                       const REDASequenceNumber *to)
{
    WriterHistoryDurableSubscriptionManager *durable = history->durableSubscriptionManager;
    QELBool moved = QEL_FALSE;
    REDASequenceNumberInterval interval;
    memset(&interval, 0, sizeof(interval));
    WriterHistoryRemoteReaderManager_advanceFirstNonAckedSn(history->remoteReaderManager, &moved, &interval, to,
                                                            reader);
    if (!moved) {
        return WRITERHISTORY_RESULT_OK;
    }
    if (!WriterHistoryDurableSubscriptionManager_updateDurSubAckState(durable, nullptr, reader, &history->writerGuid,
                                                                      &interval, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update durable subscription app ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    if (!WriterHistoryDurableSubscriptionManager_updateDurAckState(durable, &history->writerGuid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "update dur ack state");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}
