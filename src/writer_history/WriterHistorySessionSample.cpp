#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistorySessionManagerI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_SESSION);

static bool WriterHistorySessionManager_isDisabledEncapsulation(const WriterHistorySessionManager *self, int32_t i)
{
    return WriterHistorySessionManager_encapsulationDisabled(&self->encapsulationInfos[i]);
}

/* The allocator's buffer for one encapsulation of a new sample's payload. */
static bool WriterHistorySessionManager_getPayloadBuffer(WriterHistorySessionManager *self,
                                                         HUVA_WriterHistory_SerializedData *element, int32_t size,
                                                         int32_t kind, void *userData, int32_t *result)
{
    if (!WriterHistorySessionManager_allocatorGetBuffer(self, element, size, kind, userData)) {
        *result = WRITERHISTORY_RESULT_ERROR;
        return false;
    }
    if (element->buffer == nullptr) {
        /* The allocator had nothing left: out of resources, not an error. */
        *result = WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        return false;
    }
    return true;
}

/* The buffers each encapsulation of the sample's payload took from its allocator. */
static void WriterHistorySessionManager_returnPayloadBuffers(WriterHistorySessionManager *self,
                                                             HUVA_WriterHistory_Sample *sample)
{
    for (int32_t i = 0; i < self->property.encapsulationCount; ++i) {
        HUVA_WriterHistory_SerializedData *element = &sample->serializedData[i];
        if (!WriterHistorySessionManager_isDisabledEncapsulation(self, i) && element->buffer != nullptr) {
            WriterHistorySessionManager_allocatorReturnBuffer(self, element, sample->kind);
        }
    }
}

/*
 * What a sample that failed half-way took for its own payload: the buffers already obtained and the cookie. Without a
 * counter yet, returnSample gives back only the array, and these would never go back to their allocators.
 */
static void WriterHistorySessionManager_returnPartialPayload(WriterHistorySessionManager *self,
                                                             HUVA_WriterHistory_Sample *sample)
{
    if (sample->serializedData == nullptr || sample->refCount != nullptr) {
        return;
    }
    WriterHistorySessionManager_returnPayloadBuffers(self, sample);
    WriterHistorySessionManager_returnCookie(self, sample);
}

HUVA_WriterHistory_Sample *WriterHistorySessionManager_getNewSample(
    WriterHistorySessionManager *self, int32_t *result, int32_t sessionIndex, const REDASequenceNumber *historySn,
    int32_t kind, const HUVA_WriterHistory_InstanceHandle *keyHash, const int32_t *keyLengths,
    const REDASequenceNumber *coherentSetSn, const QELNtpTime *timestamp, const QELNtpTime *sourceTimestamp,
    const MIGRtpsGuid *directedReaderGuid, const PRESFilterStatus *filterStatus, QELBool allocate,
    HUVA_WriterHistory_SerializedData *sharedPayload, int32_t *sharedRefCount, void *userData, const REDABuffer *cookie)
{
    *result = WRITERHISTORY_RESULT_ERROR;
    sessionIndex &= (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (sessionIndex >= self->sessionCount) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        return nullptr;
    }
    WriterHistorySession *session = &self->sessions[sessionIndex];
    const WriterHistorySessionManagerProperty *property = &self->property;
    HUVA_WriterHistory_Sample *sample = (HUVA_WriterHistory_Sample *)REDAFastBufferPool_getBuffer(self->samplePool, -1);
    if (sample == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, "sample");
        *result = WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        return nullptr;
    }
    WriterHistorySessionManager_clearSample(self, sample);
    sample->sessionIndex = sessionIndex;
    sample->session = session;
    sample->notInSessionList = 1;
    sample->historySn = *historySn;
    const char *failedPart = nullptr;

    if (!property->batchingEnabled) {
        sample->sn = (session->snSource == &session->ownSn) ? session->ownSn : *historySn;
        sample->kind = kind;
        memset(&sample->keyHash, 0, sizeof(sample->keyHash));
        sample->keyHash.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
        if (keyHash != nullptr) {
            memcpy(sample->keyHash.value, keyHash->keyHash, sizeof(sample->keyHash.value));
            sample->keyHash.length = keyHash->length;
        }
        sample->virtualSamples = &sample->inlineVirtualSample;
    } else {
        session->batchInProgress = sample;
        memset(&sample->keyHash, 0, sizeof(sample->keyHash));
        sample->keyHash.length = HUVA_WRITER_HISTORY_KEY_HASH_LENGTH;
        sample->kind = HUVA_WRITER_HISTORY_KIND_BATCH;
        if (property->encapsulationCount == 1) {
            sample->batchSampleInfoData = &sample->inlineBatchSampleInfoData;
        } else {
            sample->batchSampleInfoData = (REDABuffer *)REDAFastBufferPool_getBuffer(self->sampleInfoArrayPool, -1);
            if (sample->batchSampleInfoData == nullptr) {
                failedPart = "batchSampleInfoData";
            }
        }
        for (int32_t i = 0; failedPart == nullptr && i < property->encapsulationCount; ++i) {
            sample->batchSampleInfoData[i].pointer = (char *)REDAFastBufferPool_getBuffer(self->sampleInfoPool, -1);
            if (sample->batchSampleInfoData[i].pointer == nullptr) {
                failedPart = "sampleInfo";
                break;
            }
            sample->batchSampleInfoData[i].length = REDAFastBufferPool_getBufferSize(self->sampleInfoPool);
        }
        sample->sn = *session->snSource;
        if (failedPart == nullptr) {
            sample->virtualSamples = (void **)REDAFastBufferPool_getBuffer(self->virtualSamplePtrArrayPool, -1);
            if (sample->virtualSamples == nullptr) {
                failedPart = "virtualSamples";
            }
        }
        if (failedPart == nullptr && !WriterHistorySessionManager_takeBatchStatus(self, sample, &failedPart)) {
            /* failedPart names the part */
        }
    }
    if (failedPart == nullptr) {
        sample->coherentSetSn = *coherentSetSn;
        sample->inlineQos = nullptr;
        sample->inlineQosPool = self->sampleInlineQosPool;
    }

    /* The payload: shared, allocated now, or left to deferred serialization. */
    if (failedPart == nullptr) {
        if (sharedPayload != nullptr && sharedRefCount != nullptr) {
            /* Shared only with its counter: an array without one belongs to a single sample. */
            sample->serializedData = sharedPayload;
            sample->refCount = sharedRefCount;
            ++*sharedRefCount;
        } else {
            sample->serializedData =
                (HUVA_WriterHistory_SerializedData *)REDAFastBufferPool_getBuffer(self->sampleSerializedDataPool, -1);
            if (sample->serializedData == nullptr) {
                failedPart = "serializedData";
            } else {
                for (int32_t i = 0; i < property->encapsulationCount; ++i) {
                    WriterHistorySessionManager_resetPayloadElement(&sample->serializedData[i],
                                                                    self->encapsulationInfos[i].encapsulationId);
                }
            }
            const bool withBuffers = allocate || property->batchingEnabled || kind == 2 || kind == 3;
            if (failedPart == nullptr && withBuffers) {
                if (cookie != nullptr && cookie->length > 0) {
                    if (!WriterHistorySessionManager_takeCookie(self, sample, cookie->length)) {
                        failedPart = "sample.cookie";
                    }
                }
                for (int32_t i = 0; failedPart == nullptr && i < property->encapsulationCount; ++i) {
                    HUVA_WriterHistory_SerializedData *element = &sample->serializedData[i];
                    if (WriterHistorySessionManager_isDisabledEncapsulation(self, i)) {
                        continue;
                    }
                    int32_t size = 0;
                    if (userData == nullptr && !property->batchingEnabled && (kind == 2 || kind == 3)) {
                        size =
                            (keyLengths != nullptr) ? keyLengths[i] : WriterHistorySessionManager_keyMaxSize(self, i);
                    }
                    if (!WriterHistorySessionManager_getPayloadBuffer(self, element, size, kind, userData, result)) {
                        const int32_t failure = *result;
                        WriterHistorySessionManager_returnPartialPayload(self, sample);
                        WriterHistorySessionManager_returnSample(self, sample);
                        if (failure != WRITERHISTORY_RESULT_OUT_OF_RESOURCES) {
                            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s,
                                    WriterHistorySessionManager_allocatorName(self));
                        }
                        *result = failure;
                        return nullptr;
                    }
                }
                if (failedPart == nullptr) {
                    sample->refCount = (int32_t *)REDAFastBufferPool_getBuffer(self->refCountPool, -1);
                    if (sample->refCount == nullptr) {
                        failedPart = "refCount";
                    } else {
                        *sample->refCount = 1;
                    }
                }
            }
        }
    }
    if (failedPart != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_GET_s, failedPart);
        WriterHistorySessionManager_returnPartialPayload(self, sample);
        WriterHistorySessionManager_returnSample(self, sample);
        *result = WRITERHISTORY_RESULT_OUT_OF_RESOURCES;
        return nullptr;
    }

    if (self->filteringEnabled && filterStatus != nullptr) {
        WriterHistorySessionManager_copyFilterStatus(self, sample, filterStatus);
    }
    sample->timestamp = *timestamp;
    sample->sourceTimestamp = *sourceTimestamp;
    if (!session->positiveAcksDisabled) {
        sample->keepDeadline = *sourceTimestamp;
    } else if (WriterHistoryTime_isInfinite(&session->keepMark)) {
        session->keepMark = WriterHistoryTime_add(sourceTimestamp, &property->minKeepDuration);
        sample->keepDeadline = session->keepMark;
    } else {
        sample->keepDeadline = WriterHistoryTime_add(&session->keepMark, &self->keepStep);
        session->keepMark = WriterHistoryTime_add(sourceTimestamp, &property->minKeepDuration);
    }
    if (directedReaderGuid != nullptr) {
        sample->directedReaderGuid = *directedReaderGuid;
    } else {
        memset(&sample->directedReaderGuid, 0, sizeof(sample->directedReaderGuid));
    }
    sample->acknowledged = 0;
    sample->done = 0;
    sample->nonReclaimableCount = 0;
    *result = WRITERHISTORY_RESULT_OK;
    return sample;
}

QELBool WriterHistorySessionManager_addSessionSample(WriterHistorySessionManager *self,
                                                     HUVA_WriterHistory_Sample *sample)
{
    WriterHistorySession *session = &self->sessions[sample->sessionIndex];
    REDASkiplist *list = &session->sampleList;
    /*
     * Samples mostly come in sequence order: one numbered past the last goes to the end without a search (the
     * search compares at every level, the walk to the end does not).
     */
    const REDASkiplistNode *last = list->last;
    const bool pastLast =
        list->nodeCount == 0 ||
        (last != nullptr && last != list->head &&
         REDASequenceNumber_compare(&((const HUVA_WriterHistory_Sample *)last->userData)->sn, &sample->sn) < 0);
    QELBool existed = QEL_FALSE;
    const REDASkiplistNode *node = pastLast ? REDASkiplist_addNonExistingNodeAtEndEA(list, sample, 0, 0)
                                            : REDASkiplist_assertNodeEA(list, &existed, sample, 0, 0);
    if (node == nullptr || existed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "assert node");
        return QEL_FALSE;
    }
    REDASequenceNumber_plusplus(&session->ownSn);
    session->batchInProgress = nullptr;
    sample->notInSessionList = 0;
    sample->done = session->positiveAcksDisabled ? 0 : 1;
    sample->acknowledged = session->acksExpected ? 0 : 1;
    if (!session->acksExpected && REDASequenceNumber_compare(&sample->sn, &session->highestAckedSn) > 0) {
        session->highestAckedSn = sample->sn;
    }
    if (sample->kind != 4 && !(sample->acknowledged && sample->done)) {
        ++session->notDoneCount;
    }
    return QEL_TRUE;
}

void WriterHistorySessionManager_removeSessionSample(WriterHistorySessionManager *self,
                                                     HUVA_WriterHistory_Sample *sample)
{
    WriterHistorySession *session = &self->sessions[sample->sessionIndex];
    if (sample->notInSessionList) {
        return;
    }
    /* The oldest sample, the one most often removed, is the first node: the check needs no search. */
    const REDASkiplistNode *first = REDASkiplist_getFirstNode(&session->sampleList);
    if (first == nullptr || first->userData != sample) {
        const REDASkiplistNode *found = REDASkiplist_findNode(&session->sampleList, sample);
        if (found == nullptr || found->userData != sample) {
            return;
        }
    }
    REDASkiplistNode *node = REDASkiplist_removeNodeEA(&session->sampleList, sample);
    if (node != nullptr) {
        REDASkiplist_deleteNode(&session->sampleList, node);
    }
    if (sample->kind != 4 && !(sample->acknowledged && sample->done)) {
        --session->notDoneCount;
    }
    if (!session->excludedFromCounts) {
        session->nonReclaimableCount -= sample->nonReclaimableCount;
    }
    if (session->cachedSample == sample) {
        session->cachedSample = nullptr;
    }
    if (session->firstNonReclaimableCache == sample) {
        session->firstNonReclaimableCache = nullptr;
    }
    sample->notInSessionList = 1;
}

QELBool WriterHistorySessionManager_returnSample(WriterHistorySessionManager *self, HUVA_WriterHistory_Sample *sample)
{
    const WriterHistorySessionManagerProperty *property = &self->property;
    if (sample->serializedData != nullptr) {
        if (sample->refCount == nullptr) {
            /* A shared array is only ever shared together with its counter. */
            REDAFastBufferPool_returnBuffer(self->sampleSerializedDataPool, sample->serializedData);
        } else if (--*sample->refCount <= 0) {
            WriterHistorySessionManager_returnPayloadBuffers(self, sample);
            REDAFastBufferPool_returnBuffer(self->refCountPool, sample->refCount);
            REDAFastBufferPool_returnBuffer(self->sampleSerializedDataPool, sample->serializedData);
            WriterHistorySessionManager_returnCookie(self, sample);
        }
        sample->serializedData = nullptr;
        sample->refCount = nullptr;
    }
    if (sample->inlineQos != nullptr && sample->inlineQosPool != nullptr) {
        REDAFastBufferPool_returnBuffer((REDAFastBufferPool *)sample->inlineQosPool, sample->inlineQos);
        sample->inlineQos = nullptr;
    }
    if (sample->batchSampleInfoData != nullptr) {
        for (int32_t i = 0; i < property->encapsulationCount; ++i) {
            if (sample->batchSampleInfoData[i].pointer != nullptr) {
                REDAFastBufferPool_returnBuffer(self->sampleInfoPool, sample->batchSampleInfoData[i].pointer);
                sample->batchSampleInfoData[i].pointer = nullptr;
            }
        }
        if (sample->batchSampleInfoData != &sample->inlineBatchSampleInfoData) {
            REDAFastBufferPool_returnBuffer(self->sampleInfoArrayPool, sample->batchSampleInfoData);
        }
        sample->batchSampleInfoData = nullptr;
    }
    if (sample->virtualSamples != nullptr && sample->virtualSamples != &sample->inlineVirtualSample) {
        REDAFastBufferPool_returnBuffer(self->virtualSamplePtrArrayPool, sample->virtualSamples);
    }
    sample->virtualSamples = nullptr;
    WriterHistorySessionManager_returnBatchStatus(self, sample);
    const int32_t sessionIndex = sample->sessionIndex;
    if (sessionIndex >= 0 && sessionIndex < self->sessionCount &&
        self->sessions[sessionIndex].batchInProgress == sample) {
        self->sessions[sessionIndex].batchInProgress = nullptr;
    }
    REDAFastBufferPool_returnBuffer(self->samplePool, sample);
    return QEL_TRUE;
}

void WriterHistorySessionManager_addNonReclaimableCount(WriterHistorySessionManager *self,
                                                        HUVA_WriterHistory_Sample *sample, int32_t count)
{
    WriterHistorySession *session = &self->sessions[sample->sessionIndex];
    if (session->excludedFromCounts) {
        return;
    }
    sample->nonReclaimableCount += count;
    session->nonReclaimableCount += count;
}

void WriterHistorySessionManager_decrementNonReclaimableCount(WriterHistorySessionManager *self,
                                                              HUVA_WriterHistory_Sample *sample)
{
    WriterHistorySession *session = &self->sessions[sample->sessionIndex];
    if (session->excludedFromCounts) {
        return;
    }
    --sample->nonReclaimableCount;
    --session->nonReclaimableCount;
}
