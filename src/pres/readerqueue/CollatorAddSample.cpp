#include <string.h>

#include "event/Generator.h"
#include "osapi/Heap.h"
#include "pres/readerqueue/CollatorI.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/CollatorQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

/* An entry within the sample limit, pushing out a sample of the instance under KEEP_LAST; null after the outputs. */
PRESCstReaderCollatorEntry *PRESCstReaderCollatorAddSample_take(PRESCstReaderCollator *self, QELBool withData,
                                                                const PRESCstReaderCollatorKeyHash *keyHash,
                                                                QELBool *rejectedFlag, int32_t *rejectedReason,
                                                                PRESCstReaderCollatorKeyHash *rejectedInstance,
                                                                uint32_t *changes)
{
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(self, &reason, QEL_TRUE, withData, QEL_FALSE, withData, QEL_TRUE);
    if (entry != nullptr) {
        return entry;
    }
    if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT && self->property.history.kind == 0) {
        int32_t dropped = 0;
        PRESCstReaderCollator_dropCollatorEntries(self, nullptr, changes, &dropped, keyHash, 1, QEL_FALSE);
        if (dropped > 0) {
            entry = PRESCstReaderCollator_getCollatorEntry(self, &reason, QEL_TRUE, withData, QEL_FALSE, withData,
                                                           QEL_TRUE);
            if (entry != nullptr) {
                return entry;
            }
            if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_CREATE_s, "entry");
            }
        }
    }
    if (reason == PRES_CST_READER_COLLATOR_REASON_LIMIT) {
        *rejectedFlag = QEL_TRUE;
        *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES;
        *rejectedInstance = *keyHash;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
    }
    return nullptr;
}

void PRESCstReaderCollatorAddSample_giveBack(PRESCstReaderCollator *self, PRESCstReaderCollatorEntry *entry)
{
    --self->remoteWriterSampleCount;
    PRESCstReaderCollator_returnCollatorEntry(self, entry);
}

/* KEEP_LAST: the instance's oldest entry with data makes room when the instance holds its depth. */
void PRESCstReaderCollatorAddSample_replace(PRESCstReaderCollator *self, PRESCstReaderCollatorInstanceEntry *instance,
                                            uint32_t *changes)
{
    if (self->property.history.kind != 0 || instance->historyCount < self->property.history.depth) {
        return;
    }
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&instance->entries); node != nullptr; node = node->next) {
        PRESCstReaderCollatorEntry *oldest = reinterpret_cast<PRESCstReaderCollatorEntry *>(node);
        if (!oldest->hasData) {
            continue;
        }
        REDAInlineListNode *sampleNode;
        while ((sampleNode = REDAInlineList_getFirst(&oldest->samples)) != nullptr) {
            PRESCstReaderCollator_dropPolledSample(
                self, oldest, reinterpret_cast<PRESCstReaderCollatorSample *>(sampleNode), changes);
        }
        PRESCstReaderCollator_unlinkPolledEntry(self, oldest, changes);
        if (oldest->loanCount == 0) {
            PRESCstReaderCollator_returnCollatorEntry(self, oldest);
        }
        return;
    }
}

} // namespace

QELBool PRESCstReaderCollator_addSample(PRESCstReaderCollator *self, QELBool *dataAvailable, QELBool *lostFlag,
                                        int32_t *lostReason, QELBool *rejectedFlag, int32_t *rejectedReason,
                                        PRESCstReaderCollatorKeyHash *rejectedInstanceHandle,
                                        PRESPsReaderQueueCopySampleFunction copy, const void *source,
                                        void *copyParameter, const MIGRtpsGuid *writerGuid,
                                        const PRESCstReaderCollatorKeyHash *keyHash, const QELNtpTime *sourceTimestamp,
                                        int32_t kind, const QELNtpTime *receptionTimestamp, const QELNtpTime *now,
                                        uint32_t *readStateMask, uint32_t *queryConditionChanges, void *worker)
{
    (void)worker;
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self->property.topicName, "PRESCstReaderCollator_addSample");
    *dataAvailable = QEL_FALSE;
    *lostFlag = QEL_FALSE;
    *rejectedFlag = QEL_FALSE;
    const PRESCstReaderCollatorProperty &p = self->property;
    const QELBool data = kind == PRES_CST_READER_COLLATOR_ADD_DATA;
    QELBool result = QEL_FALSE;
    QELBool created = QEL_FALSE;
    PRESCstReaderCollatorKeyedEntry *keyedEntry = nullptr;
    PRESCstReaderCollatorInstanceEntry *instance = nullptr;
    QELBool existed = QEL_FALSE;
    QELBool stateChanged = QEL_FALSE;
    PRESCstReaderCollatorEntry *entry = PRESCstReaderCollatorAddSample_take(
        self, data, keyHash, rejectedFlag, rejectedReason, rejectedInstanceHandle, queryConditionChanges);
    if (entry == nullptr) {
        goto done;
    }
    ++self->remoteWriterSampleCount;
    entry->instanceStateChange = kind == PRES_CST_READER_COLLATOR_ADD_DISPOSE ? 2 : (data ? 0 : 1);
    if (keyHash->length != 0) {
        entry->keyHash = *keyHash;
        entry->keyHash.kind = PRESCstReaderCollator_keyHashKind(
            self, (p.dataRepresentationMask & PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2) != 0);
    }
    if (sourceTimestamp != nullptr) {
        entry->firstSample.sourceTimestamp = *sourceTimestamp;
        entry->firstSample.hasSourceTimestamp = QEL_TRUE;
    }
    entry->hasWriter = QEL_FALSE;
    entry->writerGuid = *writerGuid;
    entry->writerVirtualGuid = *writerGuid;
    if (data && (copy == nullptr || !copy(entry->firstSample.userSample, source, copyParameter))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "transform");
        PRESCstReaderCollatorAddSample_giveBack(self, entry);
        goto done;
    }
    keyedEntry = PRESCstReaderCollator_assertInstance(nullptr, now, self, &existed, nullptr, entry, nullptr, QEL_TRUE);
    if (keyedEntry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_ASSERT_s, "instance");
        PRESCstReaderCollatorAddSample_giveBack(self, entry);
        *lostFlag = QEL_TRUE;
        *lostReason = PRES_CST_READER_COLLATOR_LOST_INSTANCE;
        *rejectedFlag = QEL_TRUE;
        *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_INSTANCE;
        *rejectedInstanceHandle = *keyHash;
        result = QEL_TRUE;
        goto done;
    }
    created = existed ? QEL_FALSE : QEL_TRUE;
    instance = keyedEntry->instanceEntry;
    result = QEL_TRUE;
    if (!data && instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
        PRESCstReaderCollatorAddSample_giveBack(self, entry);
        goto done;
    }
    if (p.destinationOrder.kind == PRES_READER_QUEUE_DESTINATION_ORDER_BY_SOURCE &&
        (sourceTimestamp != nullptr || data)) {
        const QELBool inOrder =
            sourceTimestamp != nullptr &&
            (p.destinationOrder.scope == 0
                 ? PRESCstReaderCollator_acceptInstanceBySourceTimestamp(self, instance, entry, sourceTimestamp,
                                                                         receptionTimestamp)
                 : PRESCstReaderCollator_acceptBySourceTimestamp(self, entry, sourceTimestamp, receptionTimestamp));
        if (!inOrder) {
            PRESCstReaderCollatorAddSample_giveBack(self, entry);
            *lostFlag = QEL_TRUE;
            goto done;
        }
    }
    if (data) {
        if (PRESCstReaderCollator_isTooSoon(self, instance, writerGuid, sourceTimestamp, QEL_FALSE, now)) {
            for (int i = 0; i < 2; ++i) {
                self->timeFilterDroppedSampleCount[i] += 1;
                self->timeFilterDroppedSampleBytes[i] += entry->firstSample.serializedSize;
            }
            PRESCstReaderCollatorAddSample_giveBack(self, entry);
            goto done;
        }
        PRESCstReaderCollatorAddSample_replace(self, instance, queryConditionChanges);
    }
    {
        int32_t reason = 0;
        if (PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, self, instance, &reason, data) ==
            nullptr) {
            const QELBool limit = data && reason == PRES_CST_READER_COLLATOR_REASON_LIMIT;
            QEL_LOG(limit ? QEL_LOG_LEVEL_WARNING : QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_ADD_s, "keyed entry");
            if (limit) {
                *rejectedFlag = QEL_TRUE;
                *rejectedReason = PRES_CST_READER_COLLATOR_REJECTED_SAMPLES_PER_INSTANCE;
                PRESCstReaderCollator_copyPrimaryKeyHash(self, rejectedInstanceHandle, keyedEntry);
            }
            PRESCstReaderCollatorAddSample_giveBack(self, entry);
            result = QEL_FALSE;
            goto done;
        }
    }
    if (data) {
        ++instance->historyCount;
        if (instance->instanceState != PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE) {
            PRESCstReaderCollator_reviveInstance(self, instance, queryConditionChanges, "addSample !ALIVE->NEW,ALIVE");
            stateChanged = QEL_TRUE;
        }
    }
    entry->disposedGenerationCount = instance->disposedGenerationCount;
    entry->noWritersGenerationCount = instance->noWritersGenerationCount;
    entry->baseTime = *now;
    entry->secondTimestamp = *now;
    entry->receptionTimestamp = *receptionTimestamp;
    entry->lifespan = QELNtpTime(QEL_NTP_TIME_INFINITE_INITIALIZER);
    entry->expirationTime = entry->lifespan;
    if (data) {
        PRESCstReaderCollator_noteAccepted(instance, writerGuid, sourceTimestamp, QEL_FALSE, now);
        instance->lastSampleTime = *now;
    } else {
        const QELBool disposes = kind == PRES_CST_READER_COLLATOR_ADD_DISPOSE;
        instance->stateChangeTime = *now;
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            self, instance, instance->viewState,
            disposes ? PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED
                     : PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS,
            queryConditionChanges, disposes ? "addSample ->DISPOSED" : "addSample ->NO_WRITERS");
        instance->lastEntry = entry;
        entry->countedAsSample = QEL_FALSE;
        --instance->sampleCount;
        --self->cachedSampleCount;
        self->currentSampleCount = self->cachedSampleCount;
        --self->remoteWriterSampleCount;
        memset(&instance->lastAcceptedTime, 0, sizeof(instance->lastAcceptedTime));
        stateChanged = QEL_TRUE;
    }
    PRESCstReaderCollator_linkPolledEntry(self, entry, instance);
    PRESCstReaderCollator_incrementReadConditionNotReadCount(self, entry);
    /* A sample of the middleware's own is data like any other to the reader's query conditions. */
    PRESCstReaderCollator_evaluateEntryForQueryConditions(self, entry, queryConditionChanges, "addSample");
    ++self->changeEpoch;
    *dataAvailable = QEL_TRUE;
    if (stateChanged) {
        uint32_t filter[4];
        PRESCstReaderCollator_keyHashFilter(filter, keyedEntry->keyHash);
        const QELNtpTime *delay = kind == PRES_CST_READER_COLLATOR_ADD_DISPOSE      ? &p.autopurgeDisposedSamplesDelay
                                  : kind == PRES_CST_READER_COLLATOR_ADD_UNREGISTER ? &p.autopurgeNoWriterSamplesDelay
                                                                                    : nullptr;
        PRESCstReaderCollator_pruneAndUpdate(self, now, 0, QEL_TRUE, filter, instance->instanceState, delay, QEL_FALSE,
                                             nullptr, queryConditionChanges);
    }
done:
    if (created && !*dataAvailable && !PRESCstReaderCollator_removeInstance(self, keyedEntry, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_REMOVE_s, "instance");
        result = QEL_FALSE;
    }
    if (readStateMask != nullptr) {
        *readStateMask = self->readStateMask;
    }
    QELOsapiHeap_leaveActivityContext(context);
    return result;
}
