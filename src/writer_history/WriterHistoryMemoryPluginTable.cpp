#include <string.h>

#include "osapi/Heap.h"
#include "writer_history/WriterHistoryMemoryBatch.h"
#include "writer_history/WriterHistoryMemoryI.h"
#include "writer_history/WriterHistoryMemoryOps.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(WriterHistoryLog_g_masks, WRITERHISTORY_SUBMODULE_MASK_MEMORY);

/* The plug-in table and the operations that only read or set a field, forward or iterate. */

static WriterHistoryMemory *WriterHistoryMemoryPlugin_history(HUVA_WriterHistory_Handle handle)
{
    return (WriterHistoryMemory *)handle;
}

static bool WriterHistoryMemoryPlugin_validSession(const WriterHistoryMemory *history, int32_t index)
{
    return index >= 0 && index < history->sessionManager->sessionCount;
}

static int32_t WriterHistoryMemoryPlugin_getFirstAvailableSn(HUVA_WriterHistory_Plugin *table,
                                                             REDASequenceNumber *firstSns, REDASequenceNumber *nextSns,
                                                             HUVA_WriterHistory_Handle handle, int32_t n,
                                                             const int32_t *indexes)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    for (int32_t i = 0; i < n; ++i) {
        if (indexes[i] == HUVA_WRITER_HISTORY_SESSION_INDEX_ALL) {
            const WriterHistoryMemoryEntry *oldest = WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(
                REDAInlineList_getFirst(&history->entryList));
            if (firstSns != nullptr) {
                firstSns[i] = oldest != nullptr ? oldest->sn : history->nextSn;
            }
            if (nextSns != nullptr) {
                nextSns[i] = history->nextSn;
            }
        } else if (WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            /*
             * Per session the second SN is the history's number of the session's first sample (its first sample's
             * for a batch, the history's next one when the session is empty): a reliable writer heartbeats it as its
             * first virtual SN, next to the first SN. The session's own next SN counts batches, not samples; a
             * reader told that would take every later heartbeat of a batching writer for a malformed one and never
             * learn of the batches the history let go.
             */
            WriterHistorySessionManager_getFirstAvailableSn(history->sessionManager,
                                                            firstSns != nullptr ? &firstSns[i] : nullptr,
                                                            nextSns != nullptr ? &nextSns[i] : nullptr, indexes[i]);
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getNextSn(HUVA_WriterHistory_Plugin *table, REDASequenceNumber *nextSns,
                                                   HUVA_WriterHistory_Handle handle, int32_t n, const int32_t *indexes)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    for (int32_t i = 0; i < n; ++i) {
        if (indexes[i] == HUVA_WRITER_HISTORY_SESSION_INDEX_ALL) {
            nextSns[i] = history->nextSn;
        } else if (WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            nextSns[i] = *history->sessionManager->sessions[indexes[i]].snSource;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getLastAvailableSn(HUVA_WriterHistory_Plugin *table,
                                                            REDASequenceNumber *lastSns,
                                                            HUVA_WriterHistory_Handle handle, int32_t n,
                                                            const int32_t *indexes)
{
    WriterHistoryMemoryPlugin_getNextSn(table, lastSns, handle, n, indexes);
    for (int32_t i = 0; i < n; ++i) {
        REDASequenceNumber_minusminus(&lastSns[i]);
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getFirstNonReclaimableSn(HUVA_WriterHistory_Plugin *table,
                                                                  REDASequenceNumber *sns, QELNtpTime *times,
                                                                  HUVA_WriterHistory_Handle handle, int32_t n,
                                                                  const int32_t *indexes)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    for (int32_t i = 0; i < n; ++i) {
        if (indexes[i] == HUVA_WRITER_HISTORY_SESSION_INDEX_ALL) {
            sns[i] = history->nextSn;
            for (const REDAInlineListNode *node = REDAInlineList_getFirst(&history->entryList); node != nullptr;
                 node = node->next) {
                const WriterHistoryMemoryEntry *entry =
                    WriterHistoryMemoryListNode_record<WriterHistoryMemoryEntry>(node);
                if (entry->removed || WriterHistoryMemoryEntry_isReclaimable(entry)) {
                    continue;
                }
                const WriterHistoryVirtualSampleInfo *first =
                    WriterHistoryMemoryListNode_record<WriterHistoryVirtualSampleInfo>(
                        REDAInlineList_getFirst(&entry->virtualSamples));
                sns[i] = first != nullptr ? first->sn : entry->sn;
                if (times != nullptr) {
                    times[i] = first != nullptr ? first->timestamp : entry->timestamp;
                }
                break;
            }
        } else if (WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            WriterHistorySessionManager_getFirstNonReclaimableSn(history->sessionManager, &sns[i],
                                                                 times != nullptr ? &times[i] : nullptr, indexes[i]);
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getNonReclaimableSamplesCount(HUVA_WriterHistory_Plugin *table,
                                                                       int32_t *counts,
                                                                       HUVA_WriterHistory_Handle handle, int32_t n,
                                                                       const int32_t *indexes)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    for (int32_t i = 0; i < n; ++i) {
        if (indexes[i] == HUVA_WRITER_HISTORY_SESSION_INDEX_ALL) {
            counts[i] = history->nonReclaimableSampleCount;
        } else if (WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            counts[i] = history->sessionManager->sessions[indexes[i]].notDoneCount;
        }
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getAppAckNonReclaimableSamplesCount(HUVA_WriterHistory_Plugin *table,
                                                                             int32_t *counts,
                                                                             HUVA_WriterHistory_Handle handle,
                                                                             int32_t n, const int32_t *indexes)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    int32_t result = WRITERHISTORY_RESULT_OK;
    for (int32_t i = 0; i < n; ++i) {
        if (indexes[i] == HUVA_WRITER_HISTORY_SESSION_INDEX_ALL) {
            result = HUVA_WRITER_HISTORY_RETCODE_UNSUPPORTED;
        } else if (WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            counts[i] = history->sessionManager->sessions[indexes[i]].nonReclaimableCount;
        }
    }
    return result;
}

static int32_t WriterHistoryMemoryPlugin_beginCoherentChanges(HUVA_WriterHistory_Plugin *table,
                                                              HUVA_WriterHistory_Handle handle)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    history->inCoherentSet = 1;
    history->coherentSetStartSn = history->nextSn;
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getStatistics(HUVA_WriterHistory_Plugin *table,
                                                       HUVA_WriterHistory_Statistics *statistics,
                                                       HUVA_WriterHistory_Handle handle)
{
    (void)table;
    *statistics = *WriterHistoryMemoryPlugin_history(handle)->statistics;
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_setStatistics(HUVA_WriterHistory_Plugin *table,
                                                       HUVA_WriterHistory_Handle handle,
                                                       const HUVA_WriterHistory_Statistics *statistics)
{
    (void)table;
    *WriterHistoryMemoryPlugin_history(handle)->statistics = *statistics;
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getSessionInfo(HUVA_WriterHistory_Plugin *table, int32_t *sampleCount,
                                                        HUVA_WriterHistory_Handle handle, int32_t sessionIndex)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const int32_t index = sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (!WriterHistoryMemoryPlugin_validSession(history, index)) {
        return WRITERHISTORY_RESULT_ERROR;
    }
    *sampleCount = history->sessionManager->sessions[index].sampleList.nodeCount;
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_getSerializationBufferWithParams(HUVA_WriterHistory_Plugin *table,
                                                                          HUVA_WriterHistory_SerializedData *buffer,
                                                                          HUVA_WriterHistory_Handle handle,
                                                                          const void *userData,
                                                                          const HUVA_WriterHistory_BufferParams *params)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    void *pool = history->sessionManager->allocatorState;
    int32_t ok = 0;
    buffer->buffer = nullptr;
    if (callbacks->getBuffer != nullptr) {
        ok = callbacks->getBuffer(pool, buffer, params != nullptr ? params->encapsulationId : buffer->encapsulationId,
                                  userData);
    } else if (callbacks->getBufferWithParams != nullptr) {
        ok = callbacks->getBufferWithParams(pool, buffer, userData, params);
    }
    if (!ok || buffer->buffer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "get serialization buffer");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_returnSerializationBuffer(HUVA_WriterHistory_Plugin *table,
                                                                   HUVA_WriterHistory_SerializedData *buffer,
                                                                   HUVA_WriterHistory_Handle handle,
                                                                   int32_t encapsulationId)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const HUVA_WriterHistory_Callbacks *callbacks = &history->callbacks;
    void *pool = history->sessionManager->allocatorState;
    if (callbacks->returnBuffer != nullptr) {
        callbacks->returnBuffer(pool, buffer, encapsulationId);
    } else if (callbacks->returnBufferWithParams != nullptr) {
        HUVA_WriterHistory_BufferParams params = {encapsulationId, 0};
        callbacks->returnBufferWithParams(pool, buffer, &params);
    }
    return WRITERHISTORY_RESULT_OK;
}

/* The sample the session's cursor stands on (and holds a loan of), or null. */
static HUVA_WriterHistory_Sample *WriterHistoryMemoryPlugin_iterationSample(WriterHistoryMemory *history,
                                                                            int32_t sessionIndex)
{
    const WriterHistorySessionManager *manager = history->sessionManager;
    const int32_t index = sessionIndex & (int32_t)WRITERHISTORY_SESSION_INDEX_MASK;
    if (manager == nullptr || index < 0 || index >= manager->sessionCount) {
        return nullptr;
    }
    return manager->sessions[index].iterationSample;
}

/*
 * The cursor moved off a sample whose entries all left the history while it stood on it: the iteration's loan was
 * the last hold, and nothing else would ever give the sample back to its pool.
 */
static void WriterHistoryMemoryPlugin_releaseLeftSample(WriterHistoryMemory *history, int32_t sessionIndex,
                                                        HUVA_WriterHistory_Sample *held)
{
    if (held == nullptr || held == WriterHistoryMemoryPlugin_iterationSample(history, sessionIndex)) {
        return;
    }
    if (held->notInSessionList && held->entryRefCount <= 0 && held->loanCount <= 0) {
        WriterHistoryMemoryPlugin_releaseSampleIfUnused(history, held);
    }
}

static int32_t WriterHistoryMemoryPlugin_beginSampleIteration(HUVA_WriterHistory_Plugin *table,
                                                              HUVA_WriterHistory_Handle handle, int32_t sessionIndex,
                                                              const REDASequenceNumber *firstSn, int32_t flag)
{
    (void)flag;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    WriterHistoryMemoryPlugin_applyFiniteAutopurgeDelay(table, nullptr, history, nullptr, QEL_FALSE);
    HUVA_WriterHistory_Sample *held = WriterHistoryMemoryPlugin_iterationSample(history, sessionIndex);
    const int32_t result =
        WriterHistorySessionManager_beginSampleIteration(history->sessionManager, sessionIndex, firstSn);
    WriterHistoryMemoryPlugin_releaseLeftSample(history, sessionIndex, held);
    if (result != WRITERHISTORY_RESULT_OK && result != WRITERHISTORY_RESULT_NOTHING_TO_ITERATE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "begin session sample iteration");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return result;
}

static int32_t WriterHistoryMemoryPlugin_nextSample(HUVA_WriterHistory_Plugin *table,
                                                    HUVA_WriterHistory_Sample **sample,
                                                    HUVA_WriterHistory_Handle handle, int32_t sessionIndex)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    HUVA_WriterHistory_Sample *held = WriterHistoryMemoryPlugin_iterationSample(history, sessionIndex);
    const int32_t result = WriterHistorySessionManager_nextSample(history->sessionManager, sample, sessionIndex);
    WriterHistoryMemoryPlugin_releaseLeftSample(history, sessionIndex, held);
    if (result != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "next session sample");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_endSampleIteration(HUVA_WriterHistory_Plugin *table,
                                                            HUVA_WriterHistory_Handle handle, int32_t sessionIndex)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    HUVA_WriterHistory_Sample *held = WriterHistoryMemoryPlugin_iterationSample(history, sessionIndex);
    const int32_t result = WriterHistorySessionManager_endSampleIteration(history->sessionManager, sessionIndex);
    WriterHistoryMemoryPlugin_releaseLeftSample(history, sessionIndex, held);
    if (result != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "end session sample iteration");
        return WRITERHISTORY_RESULT_ERROR;
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_pruneExpiredSamples(HUVA_WriterHistory_Plugin *table, int32_t *spaceFreed,
                                                             HUVA_WriterHistory_Handle handle, const QELNtpTime *now,
                                                             int32_t oneStep)
{
    int32_t freed = 0;
    const int32_t result = WriterHistoryMemoryPlugin_pruneExpiredSamplesI(
        table, &freed, WriterHistoryMemoryPlugin_history(handle), now, oneStep);
    if (spaceFreed != nullptr) {
        *spaceFreed = freed > 0 ? 1 : 0;
    }
    return result;
}

static int32_t WriterHistoryMemoryPlugin_setLifespan(HUVA_WriterHistory_Plugin *table, HUVA_WriterHistory_Handle handle,
                                                     const QELNtpTime *lifespan, const QELNtpTime *now)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const QELNtpTime *current = &history->property.lifespan;
    if (!WriterHistoryTime_isInfinite(current) &&
        (WriterHistoryTime_isInfinite(lifespan) || WriterHistoryTime_compare(lifespan, current) > 0)) {
        int32_t freed = 0;
        if (WriterHistoryMemoryPlugin_pruneExpiredSamplesI(table, &freed, history, now, QEL_FALSE) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune expired samples");
            return WRITERHISTORY_RESULT_ERROR;
        }
    }
    history->property.lifespan = *lifespan;
    return WRITERHISTORY_RESULT_OK;
}

int32_t WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamples(HUVA_WriterHistory_Plugin *table,
                                                                        int32_t *spaceFreed, REDASequenceNumber *sns,
                                                                        QELNtpTime *times,
                                                                        HUVA_WriterHistory_Handle handle, int32_t n,
                                                                        const int32_t *indexes, const QELNtpTime *now)
{
    int32_t freed = 0;
    const int32_t result = WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(
        table, &freed, sns, times, WriterHistoryMemoryPlugin_history(handle), n, indexes, now);
    if (spaceFreed != nullptr) {
        *spaceFreed = freed;
    }
    return result;
}

static int32_t WriterHistoryMemoryPlugin_setSampleKeepDuration(HUVA_WriterHistory_Plugin *table,
                                                               HUVA_WriterHistory_Handle handle,
                                                               const QELNtpTime *minimum, const QELNtpTime *maximum)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    history->property.minSampleKeepDuration = *minimum;
    history->property.maxSampleKeepDuration = *maximum;
    WriterHistorySession *session = &history->sessionManager->sessions[0];
    if (WriterHistoryTime_compare(&session->keepDuration, minimum) < 0) {
        session->keepDuration = *minimum;
    } else if (WriterHistoryTime_compare(&session->keepDuration, maximum) > 0) {
        session->keepDuration = *maximum;
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_scaleSampleKeepDuration(HUVA_WriterHistory_Plugin *table,
                                                                 HUVA_WriterHistory_Handle handle, int32_t sessionIndex,
                                                                 const QELNtpTime *duration)
{
    (void)table;
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    const HUVA_WriterHistory_Property *p = &history->property;
    if (WriterHistoryMemoryPlugin_validSession(history, sessionIndex) &&
        WriterHistoryTime_compare(&p->minSampleKeepDuration, duration) <= 0 &&
        WriterHistoryTime_compare(duration, &p->maxSampleKeepDuration) <= 0) {
        WriterHistorySessionManager_setSampleKeepDuration(history->sessionManager, sessionIndex, duration);
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_setSampleKeepDurationMode(HUVA_WriterHistory_Plugin *table,
                                                                   HUVA_WriterHistory_Handle handle, int32_t n,
                                                                   const int32_t *indexes, int32_t disable,
                                                                   int32_t acksExpected)
{
    WriterHistoryMemory *history = WriterHistoryMemoryPlugin_history(handle);
    for (int32_t i = 0; i < n; ++i) {
        if (!WriterHistoryMemoryPlugin_validSession(history, indexes[i])) {
            continue;
        }
        if (!acksExpected && history->sessionManager->sessions[indexes[i]].positiveAcksDisabled) {
            const QELNtpTime infinite = WriterHistoryTime_infinite();
            int32_t freed = 0;
            if (WriterHistoryMemoryPlugin_pruneSampleKeepDurationExpiredSamplesI(
                    table, &freed, nullptr, nullptr, history, 1, &indexes[i], &infinite) != 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_FAILURE_s, "prune all samples");
                return WRITERHISTORY_RESULT_ERROR;
            }
        }
        WriterHistorySessionManager_setSampleKeepDurationMode(history->sessionManager, indexes[i], acksExpected,
                                                              disable);
    }
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_initialize(HUVA_WriterHistory_Plugin *table,
                                                    const HUVA_WriterHistory_AttributeSeq *attributes,
                                                    const void *settings)
{
    (void)table;
    (void)attributes;
    (void)settings;
    return WRITERHISTORY_RESULT_OK;
}

static int32_t WriterHistoryMemoryPlugin_delete(HUVA_WriterHistory_Plugin *table)
{
    QELOsapiHeap_freeStructure(table);
    return WRITERHISTORY_RESULT_OK;
}

int32_t HUVA_WriterHistory_MemoryPlugin_create(HUVA_WriterHistory_Plugin **out)
{
    HUVA_WriterHistory_Plugin *table = nullptr;
    QELOsapiHeap_allocateStructure(&table, struct HUVA_WriterHistory_Plugin);
    if (table == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, WRITERHISTORY_LOG_MALLOC_lu, (unsigned long)sizeof(HUVA_WriterHistory_Plugin));
        *out = nullptr;
        return WRITERHISTORY_RESULT_ERROR;
    }
    table->classId = HUVA_WRITER_HISTORY_CLASS_ID_MEMORY;
    table->create_history = WriterHistoryMemoryPlugin_createHistory;
    table->destroy_history = WriterHistoryMemoryPlugin_destroyHistory;
    table->add_sample = WriterHistoryMemoryPlugin_addSample;
    table->add_batch_sample_group = WriterHistoryMemoryPlugin_addBatchSampleGroup;
    table->add_historical_sample = WriterHistoryMemoryPlugin_addHistoricalSample;
    table->return_sample_loan = WriterHistoryMemoryPlugin_returnSampleLoan;
    table->find_sample = WriterHistoryMemoryPlugin_findSample;
    table->get_first_available_sn = WriterHistoryMemoryPlugin_getFirstAvailableSn;
    table->get_last_available_sn = WriterHistoryMemoryPlugin_getLastAvailableSn;
    table->get_first_non_reclaimable_sn = WriterHistoryMemoryPlugin_getFirstNonReclaimableSn;
    table->check_sample_keep_duration = WriterHistoryMemoryPlugin_checkSampleKeepDuration;
    table->change_first_non_reclaimable_sn = WriterHistoryMemoryPlugin_changeFirstNonReclaimableSn;
    table->make_sample_reclaimable = WriterHistoryMemoryPlugin_makeSampleReclaimable;
    table->get_non_reclaimable_samples_count = WriterHistoryMemoryPlugin_getNonReclaimableSamplesCount;
    table->get_app_ack_non_reclaimable_samples_count = WriterHistoryMemoryPlugin_getAppAckNonReclaimableSamplesCount;
    table->set_lifespan = WriterHistoryMemoryPlugin_setLifespan;
    table->prune_expired_samples = WriterHistoryMemoryPlugin_pruneExpiredSamples;
    table->begin_coherent_changes = WriterHistoryMemoryPlugin_beginCoherentChanges;
    table->begin_sample_iteration = WriterHistoryMemoryPlugin_beginSampleIteration;
    table->next_sample = WriterHistoryMemoryPlugin_nextSample;
    table->end_sample_iteration = WriterHistoryMemoryPlugin_endSampleIteration;
    table->register_instance = WriterHistoryMemoryPlugin_registerInstance;
    table->unregister_instance = WriterHistoryMemoryPlugin_unregisterInstance;
    table->find_instance = WriterHistoryMemoryPlugin_findInstance;
    table->return_instance_loan = WriterHistoryPlugin_returnInstanceLoan;
    table->set_deadline = WriterHistoryMemoryPlugin_setDeadline;
    table->set_sample_keep_duration = WriterHistoryMemoryPlugin_setSampleKeepDuration;
    table->scale_sample_keep_duration = WriterHistoryMemoryPlugin_scaleSampleKeepDuration;
    table->check_deadline = WriterHistoryMemoryPlugin_checkDeadline;
    table->begin_instance_iteration = WriterHistoryMemoryPlugin_beginInstanceIteration;
    table->next_instance = WriterHistoryMemoryPlugin_nextInstance;
    table->end_instance_iteration = WriterHistoryMemoryPlugin_endInstanceIteration;
    table->flush_batch = WriterHistoryMemoryPlugin_flushBatch;
    table->initialize = WriterHistoryMemoryPlugin_initialize;
    table->destroy = WriterHistoryMemoryPlugin_delete;
    table->get_statistics = WriterHistoryMemoryPlugin_getStatistics;
    table->set_statistics = WriterHistoryMemoryPlugin_setStatistics;
    table->get_batch_in_progress = WriterHistoryMemoryPlugin_getBatchInProgressFcn;
    table->get_next_sn = WriterHistoryMemoryPlugin_getNextSn;
    table->get_last_available_virtual_sn = nullptr;
    table->set_sample_keep_duration_mode = WriterHistoryMemoryPlugin_setSampleKeepDurationMode;
    table->get_serialization_buffer = WriterHistoryMemoryPlugin_getSerializationBufferWithParams;
    table->return_serialization_buffer = WriterHistoryMemoryPlugin_returnSerializationBuffer;
    table->purge_instance = WriterHistoryMemoryPlugin_purgeInstance;
    table->assert_remote_reader = WriterHistoryMemoryPlugin_assertRemoteReader;
    table->remove_app_ack_reader = WriterHistoryMemoryPlugin_removeRemoteReader;
    table->assert_app_ack = WriterHistoryPlugin_assertAppAck;
    table->set_durable_subscriptions = WriterHistoryMemoryPlugin_setDurableSubscriptions;
    table->get_durable_subscription_info = WriterHistoryMemoryPlugin_getDurableSubscriptionInfo;
    table->set_durable_subscription_info = WriterHistoryMemoryPlugin_setDurableSubscriptionInfo;
    table->get_virtual_writer_info_list = WriterHistoryMemoryPlugin_getVirtualWriterInfoList;
    table->setAutoPurgeInstanceOnUnregister = WriterHistoryMemoryPlugin_setAutopurgeInstanceOnUnregisterDelay;
    table->setAutoPurgeInstanceOnDispose = WriterHistoryMemoryPlugin_setAutopurgeInstanceOnDisposeDelay;
    table->is_sample_app_ack = WriterHistoryMemoryPlugin_isSampleAppAck;
    table->get_session_info = WriterHistoryMemoryPlugin_getSessionInfo;
    table->get_crypto_tokens = nullptr;
    table->return_crypto_tokens = nullptr;
    *out = table;
    return WRITERHISTORY_RESULT_OK;
}
