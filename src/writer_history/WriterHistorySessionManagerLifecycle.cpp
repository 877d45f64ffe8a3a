#include <string.h>

#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryLog.h"
#include "writer_history/WriterHistorySessionManagerI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_SESSION);

/* count x factor, -1 staying unlimited, never below 1 for the initial count. */
static int32_t WriterHistorySessionManager_scale(int32_t sessions, int32_t factor)
{
    if (factor < 0) {
        return -1;
    }
    const int64_t product = (int64_t)sessions * (int64_t)factor;
    return product > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)product;
}

static REDAFastBufferPool *WriterHistorySessionManager_newPool(const WriterHistorySessionManager *self, int32_t size,
                                                               int32_t alignment,
                                                               REDAFastBufferPoolBufferInitializeFunction init,
                                                               REDAFastBufferPoolBufferFinalizeFunction fini,
                                                               void *parameter, QELBool perSession, int32_t perSample)
{
    const WriterHistorySessionManagerProperty *property = &self->property;
    const int32_t sessions = perSession ? property->sessionCount : 1;
    REDAFastBufferPoolProperty poolProperty = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    int32_t initial = WriterHistorySessionManager_scale(sessions, property->initialFactor);
    int32_t maximal = WriterHistorySessionManager_scale(sessions, property->maxFactor);
    if (maximal >= 0 && property->batchingEnabled && perSession) {
        maximal += property->sessionCount;
    }
    if (initial < 1) {
        initial = 1;
    }
    if (maximal >= 0 && maximal < initial) {
        initial = maximal > 0 ? maximal : 1;
        if (maximal == 0) {
            maximal = 1;
        }
    }
    /* A pool whose buffers a sample takes several of (one per encapsulation) holds that many per sample. */
    initial = WriterHistorySessionManager_scale(initial, perSample);
    if (maximal >= 0) {
        maximal = WriterHistorySessionManager_scale(maximal, perSample);
    }
    poolProperty.growth.initial = initial;
    poolProperty.growth.maximal = maximal;
    poolProperty.growth.increment = -1;
    if (size < 1) {
        size = 1;
    }
    if (alignment < 1) {
        alignment = 1;
    }
    if (init != nullptr || fini != nullptr) {
        return REDAFastBufferPool_newWithNotification(size, alignment, init, parameter, fini, parameter, &poolProperty);
    }
    return REDAFastBufferPool_new(size, alignment, &poolProperty);
}

static void WriterHistorySessionManager_finalizeSessions(WriterHistorySessionManager *self)
{
    if (self->sessions == nullptr) {
        return;
    }
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        WriterHistorySession *session = &self->sessions[i];
        if (!session->sampleListCreated) {
            continue;
        }
        /* Samples still listed go back with what they own. */
        REDASkiplistNode *node = REDASkiplist_getFirstNode(&session->sampleList);
        while (node != nullptr) {
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            HUVA_WriterHistory_Sample *sample = (HUVA_WriterHistory_Sample *)node->userData;
            WriterHistorySessionManager_removeSessionSample(self, sample);
            WriterHistorySessionManager_returnSample(self, sample);
            node = next;
        }
        /* A batch never flushed (its writer went with a full history) is in no list, yet owns as much. */
        if (session->batchInProgress != nullptr) {
            WriterHistorySessionManager_returnSample(self, session->batchInProgress);
        }
        REDASkiplist_finalize(&session->sampleList);
        session->sampleListCreated = QEL_FALSE;
    }
    QELOsapiHeap_freeArray(self->sessions);
    self->sessions = nullptr;
}

void WriterHistorySessionManager_delete(WriterHistorySessionManager *self)
{
    if (self == nullptr) {
        return;
    }
    WriterHistorySessionManager_finalizeSessions(self);
    REDAFastBufferPool **pools[] = {&self->samplePool,
                                    &self->sampleSerializedDataPool,
                                    &self->refCountPool,
                                    &self->sampleInfoPool,
                                    &self->sampleInfoArrayPool,
                                    &self->sampleInlineQosPool,
                                    &self->virtualSamplePtrArrayPool,
                                    &self->batchStatusPool,
                                    &self->batchEncapsulationKindPool,
                                    &self->cookiePool};
    for (REDAFastBufferPool **pool : pools) {
        if (*pool != nullptr) {
            REDAFastBufferPool_delete(*pool);
            *pool = nullptr;
        }
    }
    WriterHistorySessionManager_deleteAllocator(self);
    if (self->skiplistDescriptionCreated) {
        REDASkiplist_deleteDefaultAllocator(&self->skiplistDescription);
        self->skiplistDescriptionCreated = QEL_FALSE;
    }
    if (self->encapsulationInfos != nullptr) {
        QELOsapiHeap_freeArray(self->encapsulationInfos);
    }
    QELOsapiHeap_freeStructure(self);
}

static int WriterHistorySessionManager_compareSample(const void *left, const void *right)
{
    return REDASequenceNumber_compare(&((const HUVA_WriterHistory_Sample *)left)->sn,
                                      &((const HUVA_WriterHistory_Sample *)right)->sn);
}

/* Half of (maximum - minimum) in 16.16 fixed point, added to the minimum. */
static QELNtpTime WriterHistorySessionManager_adaptiveStart(const WriterHistorySessionManagerProperty *property)
{
    if (WriterHistoryTime_isInfinite(&property->minKeepDuration)) {
        return WriterHistoryTime_infinite();
    }
    if (WriterHistoryTime_isInfinite(&property->maxKeepDuration)) {
        return WriterHistoryTime_infinite();
    }
    const int64_t minFixed = ((int64_t)property->minKeepDuration.sec << 16) | (property->minKeepDuration.frac >> 16);
    const int64_t maxFixed = ((int64_t)property->maxKeepDuration.sec << 16) | (property->maxKeepDuration.frac >> 16);
    int64_t half = (maxFixed - minFixed) / 2;
    if (half < 0) {
        half = 0;
    }
    QELNtpTime delta;
    delta.sec = (int32_t)(half >> 16);
    delta.frac = (uint32_t)(half << 16);
    return WriterHistoryTime_add(&property->minKeepDuration, &delta);
}

WriterHistorySessionManager *WriterHistorySessionManager_new(const WriterHistorySessionManagerProperty *property,
                                                             REDASequenceNumber *historyNextSn, QELBool shareSn)
{
    WriterHistorySessionManager *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct WriterHistorySessionManager);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_NO_HEAP_STRUCTURE_d, (int)sizeof(WriterHistorySessionManager));
        return nullptr;
    }
    self->property = *property;
    self->historyNextSn = historyNextSn;
    self->sessionCount = property->sessionCount;
    self->filteringEnabled = property->writerSideFiltering && property->filterCount != -1;
    if (property->sessionCount < 1 || property->encapsulationCount < 1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_PRECONDITION);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    if (!REDASkiplist_newDefaultAllocator(
            &self->skiplistDescription, REDA_SKIPLIST_MAX_LEVEL,
            WriterHistorySessionManager_scale(property->sessionCount, property->initialFactor))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "skiplistDescription");
        WriterHistorySessionManager_delete(self);
        return nullptr;
    }
    self->skiplistDescriptionCreated = QEL_TRUE;

    const bool batching = property->batchingEnabled != 0;
    const int32_t encapsulations = property->encapsulationCount;
#define WRITERHISTORY_SESSION_POOL_EACH(FIELD, NAME, SIZE, ALIGNMENT, INIT, FINI, PER_SESSION, PER_SAMPLE) \
    do {                                                                                                   \
        self->FIELD = WriterHistorySessionManager_newPool(self, (SIZE), (ALIGNMENT), (INIT), (FINI), self, \
                                                          (PER_SESSION), (PER_SAMPLE));                    \
        if (self->FIELD == nullptr) {                                                                      \
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, NAME);                                \
            WriterHistorySessionManager_delete(self);                                                      \
            return nullptr;                                                                                \
        }                                                                                                  \
    } while (0)
#define WRITERHISTORY_SESSION_POOL(FIELD, NAME, SIZE, ALIGNMENT, INIT, FINI, PER_SESSION) \
    WRITERHISTORY_SESSION_POOL_EACH(FIELD, NAME, SIZE, ALIGNMENT, INIT, FINI, PER_SESSION, 1)

    WRITERHISTORY_SESSION_POOL(sampleSerializedDataPool, "sampleSerializedDataPool",
                               (int32_t)(sizeof(HUVA_WriterHistory_SerializedData) * (size_t)encapsulations), 8,
                               nullptr, nullptr, QEL_TRUE);
    WRITERHISTORY_SESSION_POOL(refCountPool, "refCountPool", (int32_t)sizeof(int32_t), 4, nullptr, nullptr, QEL_TRUE);
    if (!WriterHistorySessionManager_createAllocator(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "allocator");
        WriterHistorySessionManager_delete(self);
        return nullptr;
    }
    WRITERHISTORY_SESSION_POOL(sampleInlineQosPool, "sampleInlineQosPool", property->inlineQosSize,
                               property->inlineQosAlignment, nullptr, nullptr, QEL_TRUE);
    if (batching) {
        int32_t pointers = property->batchMaxSamples;
        if (pointers <= 0) {
            pointers = property->batchSampleInfoSize / 8;
        }
        if (pointers <= 0) {
            pointers = 1;
        }
        WRITERHISTORY_SESSION_POOL(virtualSamplePtrArrayPool, "virtualSamplePtrArrayPool",
                                   (int32_t)(sizeof(void *) * (size_t)pointers), 8, nullptr, nullptr, QEL_TRUE);
        WRITERHISTORY_SESSION_POOL(batchEncapsulationKindPool, "batchEncapsulationKindPool",
                                   (int32_t)(sizeof(uint16_t) * (size_t)encapsulations), 4, nullptr, nullptr, QEL_TRUE);
        /* Every batch takes one sample-info buffer per encapsulation. */
        WRITERHISTORY_SESSION_POOL_EACH(sampleInfoPool, "sampleInfoPool", property->batchSampleInfoSize,
                                        property->batchSampleInfoAlignment, nullptr, nullptr, QEL_TRUE, encapsulations);
        if (encapsulations > 1) {
            WRITERHISTORY_SESSION_POOL(sampleInfoArrayPool, "sampleInfoArrayPool",
                                       (int32_t)(sizeof(REDABuffer) * (size_t)encapsulations), 8, nullptr, nullptr,
                                       QEL_TRUE);
        }
        WRITERHISTORY_SESSION_POOL(batchStatusPool, "batchStatusPool", WriterHistorySessionManager_batchStatusSize(), 8,
                                   nullptr, nullptr, QEL_TRUE);
    }
    const int32_t sampleSize = property->sampleSize > (int32_t)sizeof(HUVA_WriterHistory_Sample)
                                   ? property->sampleSize
                                   : (int32_t)sizeof(HUVA_WriterHistory_Sample);
    self->property.sampleSize = sampleSize;
    WRITERHISTORY_SESSION_POOL(samplePool, "samplePool", sampleSize, 8,
                               WriterHistorySessionManager_initializePoolSample,
                               WriterHistorySessionManager_finalizePoolSample, QEL_TRUE);
    if (property->cookieSize >= 1) {
        WRITERHISTORY_SESSION_POOL(cookiePool, "cookiePool", property->cookieSize, 8, nullptr, nullptr, QEL_FALSE);
    }
#undef WRITERHISTORY_SESSION_POOL
#undef WRITERHISTORY_SESSION_POOL_EACH

    QELOsapiHeap_allocateArray(&self->sessions, property->sessionCount, struct WriterHistorySession);
    if (self->sessions == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_CREATE_s, "sessions");
        WriterHistorySessionManager_delete(self);
        return nullptr;
    }
    const QELNtpTime keepDuration = property->adaptiveKeepDuration ? WriterHistorySessionManager_adaptiveStart(property)
                                                                   : property->minKeepDuration;
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        WriterHistorySession *session = &self->sessions[i];
        session->index = i;
        session->ownSn.high = 0;
        session->ownSn.low = 1;
        session->snSource = (shareSn && historyNextSn != nullptr) ? historyNextSn : &session->ownSn;
        session->acksExpected = QEL_TRUE;
        session->keepMark = WriterHistoryTime_infinite();
        session->keepDuration = keepDuration;
        session->highestAckedSn.high = 0;
        session->highestAckedSn.low = 0;
    }
    self->keepStep = WriterHistorySessionManager_computeKeepStep(property, &self->sessions[0].keepDuration, 42949u);
    for (int32_t i = 0; i < self->sessionCount; ++i) {
        WriterHistorySession *session = &self->sessions[i];
        if (!REDASkiplist_init(&session->sampleList, &self->skiplistDescription,
                               WriterHistorySessionManager_compareSample, nullptr, 0, 0)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_INIT_s, "sampleList");
            WriterHistorySessionManager_delete(self);
            return nullptr;
        }
        session->sampleListCreated = QEL_TRUE;
        memcpy(session->sessionGuid, property->baseGuid, sizeof(session->sessionGuid));
        session->sessionGuid[3] += (uint32_t)i * 256u;
    }
    QELOsapiHeap_allocateArray(&self->encapsulationInfos, encapsulations, struct QELEncapsulationInfo);
    if (self->encapsulationInfos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_NO_HEAP_ARRAY_dd, (int)encapsulations,
                (int)sizeof(QELEncapsulationInfo));
        WriterHistorySessionManager_delete(self);
        return nullptr;
    }
    if (property->encapsulations != nullptr) {
        memcpy(self->encapsulationInfos, property->encapsulations,
               sizeof(QELEncapsulationInfo) * (size_t)encapsulations);
    }
    self->property.encapsulations = self->encapsulationInfos;
    return self;
}
