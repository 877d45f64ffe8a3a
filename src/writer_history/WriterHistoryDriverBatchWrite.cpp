#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/WriterHistoryDriverBatchState.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryDriverI.h"
#include "writer_history/WriterHistoryTime.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * The batching write path: a written sample goes into the open batch of each
 * of its sessions. Every failure leaves the open batches as they were before
 * the sample, so the caller can flush and write the same sample again.
 */

namespace {

struct BatchWrite {
    PRESWriterHistoryDriver *self;
    PRESWriterHistoryDriverBatchState *state;
    int32_t *failReason;
};

QELBool Write_fail(BatchWrite *w, int32_t reason)
{
    PRESWriterHistoryDriver_setFailReason(w->failReason, reason);
    return QEL_FALSE;
}

QELBool Write_isZeroHash(const HUVA_WriterHistory_InstanceHandle *hash)
{
    if (hash == nullptr) {
        return QEL_TRUE;
    }
    for (unsigned char octet : hash->keyHash) {
        if (octet != 0) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool Write_isZeroGuid(const MIGRtpsGuid *guid)
{
    return (guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 && guid->objectId == 0)
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool Write_sameGuid(const MIGRtpsGuid *left, const MIGRtpsGuid *right)
{
    return memcmp(left, right, sizeof(*left)) == 0 ? QEL_TRUE : QEL_FALSE;
}

/* Source-timestamp order against the instance's or the writer's last one; a late one within tolerance is raised. */
QELBool Write_checkOrder(BatchWrite *w, HUVA_WriterHistory_Instance *instance, QELNtpTime *timestamp)
{
    PRESWriterHistoryDriver *self = w->self;
    if (!self->property.orderBySourceTimestamp) {
        return QEL_TRUE;
    }
    const QELNtpTime *reference =
        (!self->property.orderScopeTopic && self->keyKind != PRES_TYPEPLUGIN_NO_KEY && instance != nullptr)
            ? &instance->lastSourceTimestamp
            : &self->lastBatchSourceTimestamp;
    if (WriterHistoryTime_compare(timestamp, reference) >= 0) {
        return QEL_TRUE;
    }
    QELNtpTime limit = {0, 0};
    if (!WriterHistoryTime_isInfinite(&self->property.sourceTimestampTolerance)) {
        limit = WriterHistoryTime_subtract(reference, &self->property.sourceTimestampTolerance);
    }
    if (WriterHistoryTime_compare(timestamp, &limit) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_FAILURE_s, "timestamp order");
        return Write_fail(w, PRES_WRITER_HISTORY_DRIVER_REASON_TIMESTAMP_ORDER);
    }
    *timestamp = *reference;
    return QEL_TRUE;
}

QELNtpTime Write_sourceTimestamp(PRESWriterHistoryDriver *self, const QELNtpTime *given)
{
    return given != nullptr ? *given : PRESWriterHistoryDriver_readClock(self->sourceTimestampClock);
}

/* Filter parameters of a sample being batched: the related original writer info as related identity. */
void Write_filterParams(PRESWriterHistoryDriverFilterParams *params,
                        const HUVA_WriterHistory_OriginalWriterInfo *related, int32_t priority)
{
    memset(params, 0, sizeof(*params));
    params->relatedSampleSn.high = -1;
    params->relatedSampleSn.low = 0xFFFFFFFFu;
    if (related != nullptr) {
        params->relatedSampleWriterGuid[0] = related->guid.prefix.hostId;
        params->relatedSampleWriterGuid[1] = related->guid.prefix.appId;
        params->relatedSampleWriterGuid[2] = related->guid.prefix.instanceId;
        params->relatedSampleWriterGuid[3] = related->guid.objectId;
        params->relatedSampleSn = related->sn;
    }
    params->priority = priority;
}

/* 1 accepted, 0 rejected (a channel that cannot judge accepts), -1 error (logged). */
int32_t Write_accepts(BatchWrite *w, int32_t session, const void *userData,
                      const PRESWriterHistoryDriverFilterParams *params)
{
    int32_t pass = 0;
    int32_t result =
        PRESWriterHistoryDriver_evaluateSample(&w->self->callbacks, userData, params, session, &pass, nullptr);
    if (result == PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "evaluate_sample");
        return -1;
    }
    return result == PRES_WRITER_HISTORY_DRIVER_EVALUATE_NOT_POSSIBLE ? 1 : pass;
}

QELBool Write_hasFilters(const PRESWriterHistoryDriver *self)
{
    return self->callbacks.evaluateSample != nullptr ? QEL_TRUE : QEL_FALSE;
}

/* Step 4: the sessions the sample goes to, into the state's target list. -1 error, else the count. */
int32_t Write_chooseSessions(BatchWrite *w, int32_t kind, HUVA_WriterHistory_Instance *instance, const void *userData,
                             const PRESWriterHistoryDriverFilterParams *params)
{
    PRESWriterHistoryDriver *self = w->self;
    PRESWriterHistoryDriverBatchState *state = w->state;
    state->targetCount = 0;
    if (kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) {
        for (int32_t i = 0; i < self->sessionCount; ++i) {
            state->targets[state->targetCount++] = i;
        }
        return state->targetCount;
    }
    if (!Write_hasFilters(self)) {
        state->targets[state->targetCount++] = 0;
        return 1;
    }
    auto add = [&](int32_t session) {
        for (int32_t t = 0; t < state->targetCount; ++t) {
            if (state->targets[t] == session) {
                return;
            }
        }
        if (session >= 0 && session < self->sessionCount && state->targetCount < self->sessionCount) {
            state->targets[state->targetCount++] = session;
        }
    };
    if (instance != nullptr && instance->sessionIds != nullptr) {
        for (int32_t i = 0; i < instance->sessionIdCount; ++i) {
            add(instance->sessionIds[i]);
        }
    }
    for (int32_t i = 0; i < self->nonCacheableSessionCount; ++i) {
        int32_t session = self->nonCacheableSessionIds[i];
        if (kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
            int32_t accepted = Write_accepts(w, session, userData, params);
            if (accepted < 0) {
                return -1;
            }
            if (!accepted) {
                continue;
            }
        }
        add(session);
    }
    return state->targetCount;
}

/* Step 6: asks the store for a batch per session and points the streams at them. */
QELBool Write_openBatches(BatchWrite *w, const MIGRtpsGuid *directedReaderGuid, const QELNtpTime *timestamp,
                          const QELNtpTime *now)
{
    PRESWriterHistoryDriver *self = w->self;
    PRESWriterHistoryDriverBatchState *state = w->state;
    int32_t endianness = self->property.historyEndianness == -1 ? 1 : self->property.historyEndianness;
    for (int32_t s = 0; s < self->sessionCount; ++s) {
        HUVA_WriterHistory_Sample *batch = nullptr;
        int32_t result =
            self->plugin->get_batch_in_progress(self->plugin, &batch, self->_whHnd, 1, &self->sessionIndexes[s],
                                                endianness, directedReaderGuid, self->inCoherentSet, timestamp, now);
        if (result != HUVA_WRITER_HISTORY_RETCODE_OK || batch == nullptr || batch->serializedData == nullptr ||
            batch->batchSampleInfoData == nullptr) {
            for (int32_t i = 0; i < s; ++i) {
                self->openBatches[i] = nullptr;
            }
            return Write_fail(w, PRESWriterHistoryDriver_logPluginResult(
                                     self, result != 0 ? result : HUVA_WRITER_HISTORY_RETCODE_ERROR,
                                     "get_batch_in_progress", __func__));
        }
        self->openBatches[s] = batch;
        PRESWriterHistoryDriverSessionBatchState *session = &state->sessions[s];
        session->startTime = *now;
        session->sampleCount = 0;
        QELCdrStream *info = session->sampleInfoStream;
        QELCdrStream_setBuffer(info, batch->batchSampleInfoData[0].pointer, self->batchMetaDataLimit);
        QELCdrStream_setEndianness(info, (batch->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
        QELCdrStream_setCurrentPositionOffset(info, 4);
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            QELCdrStream *data = session->dataStreams[i];
            uint16_t id = (batch->batchStatus != nullptr && batch->batchStatus->batchEncapsulationKind != nullptr)
                              ? batch->batchStatus->batchEncapsulationKind[i]
                              : self->encapsulations[i].encapsulationId;
            QELCdrStream_setBuffer(data, batch->serializedData[i].buffer, self->historyProperty.batchMaxDataBytes);
            QELCdrStream_setEndianness(data, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
            data->encapsulationId = id;
            data->encapsulationOptions =
                batch->batchStatus != nullptr ? batch->batchStatus->encapsulationOptions : (uint16_t)0;
            data->zeroPadding = 1;
            QELCdrStream_setCurrentPositionOffset(data, QEL_CDR_ENCAPSULATION_HEADER_SIZE);
            batch->serializedData[i].length = QEL_CDR_ENCAPSULATION_HEADER_SIZE;
        }
    }
    state->openedGeneration = state->generation;
    state->currentGroup = nullptr;
    state->identityCount = 0;
    state->writeTimeCount = 0;
    return QEL_TRUE;
}

/* Step 7: reasons the open batch must go before this sample. */
QELBool Write_mustFlushFirst(BatchWrite *w, const MIGRtpsGuid *directedReaderGuid, int32_t priority)
{
    PRESWriterHistoryDriver *self = w->self;
    PRESWriterHistoryDriverBatchState *state = w->state;
    if (state->generation != state->openedGeneration) {
        return QEL_TRUE;
    }
    QELBool directed = (directedReaderGuid != nullptr && !Write_isZeroGuid(directedReaderGuid)) ? QEL_TRUE : QEL_FALSE;
    if (directed != (state->hasDirectedReader ? QEL_TRUE : QEL_FALSE) ||
        (directed && !Write_sameGuid(directedReaderGuid, &state->directedReaderGuid))) {
        return QEL_TRUE;
    }
    /* The per-batch arrays hold one entry per sample: full arrays close the batch. */
    if (state->identityCount >= state->capacity) {
        return QEL_TRUE;
    }
    for (int32_t t = 0; t < state->targetCount; ++t) {
        HUVA_WriterHistory_Sample *batch = self->openBatches[state->targets[t]];
        if (batch != nullptr && state->sessions[state->targets[t]].sampleCount > 0 && priority < batch->priority) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, PRES_WH_LOG_BATCH_PRIORITY_sdd, "flush", (int)batch->priority, (int)priority);
            return QEL_TRUE;
        }
    }
    return QEL_FALSE;
}

/* Step 8: whether the current group takes the sample. */
QELBool Write_groupContinues(const PRESWriterHistoryDriverBatchState *state,
                             const PRESWriterHistoryDriverBatchSampleGroup *group,
                             const HUVA_WriterHistory_InstanceHandle *hash, int32_t kind, const QELBool presence[6],
                             int32_t extraStatusBits)
{
    if (group == nullptr) {
        return QEL_FALSE;
    }
    int32_t groupKind = (kind >= 0 && kind <= 3) ? kind : HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET;
    if (group->kind != groupKind || group->keyHash.length != hash->length ||
        memcmp(group->keyHash.value, hash->keyHash, sizeof(group->keyHash.value)) != 0 ||
        group->sessionCount != state->targetCount ||
        (group->statusInfo >> 16) != (uint32_t)(extraStatusBits & 0xFFFF)) {
        return QEL_FALSE;
    }
    const int32_t flags[6] = {group->hasOriginalWriterInfo, group->hasRelatedOriginalWriterInfo,
                              group->hasSourceGuid,         group->hasRelatedSourceGuid,
                              group->hasRelatedReaderGuid,  group->hasRelatedEpoch};
    for (int i = 0; i < 6; ++i) {
        if ((flags[i] != 0) != (presence[i] != 0)) {
            return QEL_FALSE;
        }
    }
    for (int32_t t = 0; t < state->targetCount; ++t) {
        if (group->sessionIds[t] != state->targets[t]) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

void Write_saveSession(PRESWriterHistoryDriver *self, PRESWriterHistoryDriverSessionBatchState *session,
                       HUVA_WriterHistory_Sample *batch)
{
    session->savedPriority = batch->priority;
    session->savedInfoPosition = QELCdrStream_getCurrentPositionOffset(session->sampleInfoStream);
    session->savedLastSn = session->lastSn;
    session->savedFirstSn = session->firstSn;
    session->savedHistorySn = batch->historySn;
    session->savedSampleCount = session->sampleCount;
    session->savedBatchLastSn = batch->batchStatus != nullptr ? batch->batchStatus->lastSn : batch->historySn;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        session->savedInfoLengths[i] = batch->batchSampleInfoData[i].length;
        session->savedPayloadLengths[i] = batch->serializedData[i].length;
        session->savedPayloadPositions[i] = QELCdrStream_getCurrentPositionOffset(session->dataStreams[i]);
    }
}

void Write_restoreSession(PRESWriterHistoryDriver *self, PRESWriterHistoryDriverSessionBatchState *session,
                          HUVA_WriterHistory_Sample *batch)
{
    batch->priority = session->savedPriority;
    QELCdrStream_setCurrentPositionOffset(session->sampleInfoStream, session->savedInfoPosition);
    session->lastSn = session->savedLastSn;
    session->firstSn = session->savedFirstSn;
    session->sampleCount = session->savedSampleCount;
    batch->historySn = session->savedHistorySn;
    if (batch->batchStatus != nullptr) {
        batch->batchStatus->lastSn = session->savedBatchLastSn;
    }
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        batch->batchSampleInfoData[i].length = session->savedInfoLengths[i];
        batch->serializedData[i].length = session->savedPayloadLengths[i];
        QELCdrStream_setCurrentPositionOffset(session->dataStreams[i], session->savedPayloadPositions[i]);
    }
}

/*
 * The most octets of payload and sample information that any encapsulation's list of the batch takes in its message:
 * a batch past the writer's message bound would leave in fragments, which carry no batch and lose all but its first
 * sample at the reader.
 */
int32_t Write_messagePayload(const PRESWriterHistoryDriver *self, const HUVA_WriterHistory_Sample *batch)
{
    int64_t largest = 0;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        int64_t octets = batch->serializedData[i].length;
        if (batch->batchSampleInfoData != nullptr) {
            octets += batch->batchSampleInfoData[i].length;
        }
        if (octets > largest) {
            largest = octets;
        }
    }
    return largest > 0x7FFFFFFF ? 0x7FFFFFFF : (int32_t)largest;
}

/* Step 11: whether this session's batch must go after the sample. */
QELBool Write_batchReachedLimit(PRESWriterHistoryDriver *self, const PRESWriterHistoryDriverSessionBatchState *session,
                                const HUVA_WriterHistory_Sample *batch)
{
    const HUVA_WriterHistory_Property *p = &self->historyProperty;
    if (session->sampleCount >= p->batchMaxSamples) {
        return QEL_TRUE;
    }
    if (self->property.batchMessagePayloadMax != -1 &&
        Write_messagePayload(self, batch) >= self->property.batchMessagePayloadMax) {
        return QEL_TRUE;
    }
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        if (self->currentBatchMaxDataBytes != -1 &&
            batch->serializedData[i].length - QEL_CDR_ENCAPSULATION_HEADER_SIZE >= self->currentBatchMaxDataBytes) {
            return QEL_TRUE;
        }
        if (self->batchMetaDataLimit != -1 && batch->batchSampleInfoData[i].length >= self->batchMetaDataLimit) {
            return QEL_TRUE;
        }
    }
    int32_t writerLimit =
        self->keyKind == PRES_TYPEPLUGIN_NO_KEY ? self->property.maxSamples : self->property.maxSamplesPerInstance;
    return (writerLimit != -1 && session->sampleCount >= writerLimit) ? QEL_TRUE : QEL_FALSE;
}

void Write_feedTurbo(PRESWriterHistoryDriver *self)
{
    if (!self->turboModeEnabled) {
        return;
    }
    if (self->turboCountdown >= self->turboSamplesPerReevaluation) {
        QELNtpTime now = PRESWriterHistoryDriver_readClock(self->clock);
        PRESWriterHistoryDriver_adaptBatchSize(self, &now);
    }
    self->turboCountdown++;
}

} // namespace

QELBool PRESWriterHistoryDriver_serializeSampleInBatch(
    PRESWriterHistoryDriver *self, int32_t *failReason, HUVA_WriterHistory_SampleIdentity *identity,
    QELBool *flushNeeded, int32_t kind, const QELNtpTime *, const MIGRtpsGuid *directedReaderGuid,
    HUVA_WriterHistory_OriginalWriterInfo *originalWriterInfo,
    const HUVA_WriterHistory_OriginalWriterInfo *relatedOriginalWriterInfo, const void *userData,
    const HUVA_WriterHistory_InstanceHandle *keyHash, const QELNtpTime *sourceTimestamp, int32_t priority,
    int32_t extraStatusBits, const HUVA_WriterHistory_RelatedIdentity *relatedIdentity, REDAWorker *)
{
    BatchWrite w = {self, self->batch, failReason};
    PRESWriterHistoryDriver_setFailReason(failReason, PRES_WRITER_HISTORY_DRIVER_REASON_NONE);
    if (flushNeeded != nullptr) {
        *flushNeeded = QEL_FALSE;
    }
    if (w.state == nullptr || self->openBatches == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_ERROR);
    }
    const QELBool keyed = self->keyKind != PRES_TYPEPLUGIN_NO_KEY ? QEL_TRUE : QEL_FALSE;
    if (kind >= HUVA_WRITER_HISTORY_KIND_UNREGISTER && kind <= HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER && !keyed) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_ADD_s, "dispose");
        return QEL_TRUE;
    }
    uintptr_t context[QEL_OSAPI_HEAP_ACTIVITY_CONTEXT_SAVE_WORDS] = {};
    QELOsapiHeap_enterActivityContext(context, self, PRESWriterHistoryDriver_getTopicName(self));
    QELBool ok = QEL_FALSE;
    PRESWriterHistoryDriverBatchState *state = w.state;

    /* 2. Identity */
    HUVA_WriterHistory_VirtualWriterInfo *record = self->virtualWriterInfo;
    HUVA_WriterHistory_SampleIdentity sampleIdentity = {self->writerGuid, self->virtualWriterInfo->nextSn};
    if (originalWriterInfo != nullptr) {
        record =
            PRESWriterHistoryDriver_resolveAndCheckOriginalWriterInfo(self, failReason, originalWriterInfo, QEL_FALSE);
        if (record == nullptr) {
            goto done;
        }
        if (record == self->virtualWriterInfo) {
            originalWriterInfo = nullptr;
        } else {
            sampleIdentity.guid = originalWriterInfo->guid;
            sampleIdentity.sn = originalWriterInfo->sn;
        }
    }
    if (identity != nullptr) {
        *identity = sampleIdentity;
    }
    {
        PRESWriterHistoryDriverFilterParams params;
        Write_filterParams(&params, relatedOriginalWriterInfo, priority);
        HUVA_WriterHistory_InstanceHandle hash;
        memset(&hash, 0, sizeof(hash));
        if (keyHash != nullptr) {
            hash = *keyHash;
        }
        HUVA_WriterHistory_Instance *instance = nullptr;
        QELNtpTime now = {0, 0};
        QELNtpTime timestamp = {0, 0};
        QELBool haveTimestamp = QEL_FALSE;

        /* 3. Instance */
        if (keyed && kind != HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) {
            QELBool computed = QEL_FALSE;
            if (Write_isZeroHash(keyHash) && (keyHash == nullptr || keyHash->length == 16 || keyHash->length == 0)) {
                if (!PRESWriterHistoryDriver_computeKeyHash(self, &hash, userData)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "instanceToKeyHash");
                    Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_KEY_HASH);
                    goto done;
                }
                computed = QEL_TRUE;
                int32_t found = self->plugin->find_instance(self->plugin, &instance, self->_whHnd, &hash, 1);
                if (found != HUVA_WRITER_HISTORY_RETCODE_OK &&
                    found != HUVA_WRITER_HISTORY_RETCODE_INSTANCE_NOT_FOUND) {
                    Write_fail(&w, PRESWriterHistoryDriver_logPluginResult(self, found, "find_instance", __func__));
                    goto done;
                }
                if (found != HUVA_WRITER_HISTORY_RETCODE_OK) {
                    instance = nullptr;
                }
                if (instance == nullptr && Write_hasFilters(self)) {
                    QELBool anyone = QEL_FALSE;
                    for (int32_t s = 0; s < self->sessionCount && !anyone; ++s) {
                        int32_t accepted = Write_accepts(&w, self->sessionIndexes[s], userData, &params);
                        if (accepted < 0) {
                            Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_ERROR);
                            goto done;
                        }
                        anyone = accepted ? QEL_TRUE : QEL_FALSE;
                    }
                    if (!anyone) {
                        QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_SAMPLE_DISCARDED);
                        ok = QEL_TRUE;
                        goto done;
                    }
                }
                /*
                 * The instances of the samples waiting in the open batch hold none of them in the history yet: to
                 * the instance limit they look empty and acknowledged, and a new instance could replace one of them,
                 * whose samples the flush would then have no room for. A new instance at a limited writer waits for
                 * the open batch to go first.
                 */
                if (instance == nullptr && self->historyProperty.maxInstances >= 0 && self->openBatches[0] != nullptr) {
                    self->flushPending = 1;
                    if (flushNeeded != nullptr) {
                        *flushNeeded = QEL_TRUE;
                    }
                    Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED);
                    goto done;
                }
                now = PRESWriterHistoryDriver_readClock(self->clock);
                timestamp = Write_sourceTimestamp(self, sourceTimestamp);
                if (!Write_checkOrder(&w, instance, &timestamp)) {
                    goto done;
                }
                haveTimestamp = QEL_TRUE;
                int32_t registered =
                    self->plugin->register_instance(self->plugin, self->_whHnd, &hash, userData, &timestamp, &now);
                if (registered != HUVA_WRITER_HISTORY_RETCODE_OK) {
                    Write_fail(
                        &w, PRESWriterHistoryDriver_logPluginResult(self, registered, "register_instance", __func__));
                    goto done;
                }
            }
            /*
             * A sample written under a handle the caller gave goes by that handle alone: one that names no instance
             * of this history (another writer's, or one replaced meanwhile) would have the flush make the instance
             * with the sample's key under it. As a write outside a batch, it is refused.
             */
            if (!computed && kind == HUVA_WRITER_HISTORY_KIND_WRITE) {
                HUVA_WriterHistory_Instance *held = nullptr;
                const int32_t found = self->plugin->find_instance(self->plugin, &held, self->_whHnd, &hash, 1);
                if (found != HUVA_WRITER_HISTORY_RETCODE_OK) {
                    Write_fail(&w, PRESWriterHistoryDriver_logPluginResult(self, found, "find_instance", __func__));
                    goto done;
                }
            }
            if (computed || !Write_isZeroHash(keyHash)) {
                instance = nullptr;
                if (Write_hasFilters(self) || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE ||
                    kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) {
                    int32_t found = self->plugin->find_instance(self->plugin, &instance, self->_whHnd, &hash, 1);
                    if (found != HUVA_WRITER_HISTORY_RETCODE_OK) {
                        Write_fail(&w, PRESWriterHistoryDriver_logPluginResult(self, found, "find_instance", __func__));
                        goto done;
                    }
                }
            }
        }

        /* 4. Target sessions */
        int32_t targets = Write_chooseSessions(&w, kind, instance, userData, &params);
        if (targets < 0) {
            Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_ERROR);
            goto done;
        }
        if (targets == 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_SAMPLE_DISCARDED);
            ok = QEL_TRUE;
            goto done;
        }

        /* 6-7. Open the batches, or check that the open ones can take the sample. */
        const QELNtpTime savedWriterTimestamp = self->lastBatchSourceTimestamp;
        const QELNtpTime savedWrittenTimestamp = state->lastWrittenTimestamp;
        const QELNtpTime savedWriteTime = state->lastWriteTime;
        const QELNtpTime savedInstanceTimestamp =
            instance != nullptr ? instance->lastSourceTimestamp : QELNtpTime{0, 0};
        const int32_t savedGeneration = state->generation;
        auto restoreTimes = [&]() {
            self->lastBatchSourceTimestamp = savedWriterTimestamp;
            state->lastWrittenTimestamp = savedWrittenTimestamp;
            state->lastWriteTime = savedWriteTime;
            state->generation = savedGeneration;
        };
        QELBool opened = QEL_FALSE;
        if (self->openBatches[0] == nullptr) {
            now = PRESWriterHistoryDriver_readClock(self->clock);
            if (!haveTimestamp) {
                timestamp = Write_sourceTimestamp(self, sourceTimestamp);
                if (!Write_checkOrder(&w, instance, &timestamp)) {
                    goto done;
                }
                haveTimestamp = QEL_TRUE;
            }
            self->lastBatchSourceTimestamp = timestamp;
            state->lastWrittenTimestamp = timestamp;
            state->lastWriteTime = now;
            if (!Write_openBatches(&w, directedReaderGuid, &timestamp, &now)) {
                goto done;
            }
            state->hasDirectedReader = (directedReaderGuid != nullptr && !Write_isZeroGuid(directedReaderGuid)) ? 1 : 0;
            if (state->hasDirectedReader) {
                state->directedReaderGuid = *directedReaderGuid;
            }
            opened = QEL_TRUE;
        } else if (Write_mustFlushFirst(&w, directedReaderGuid, priority)) {
            self->flushPending = 1;
            if (flushNeeded != nullptr) {
                *flushNeeded = QEL_TRUE;
            }
            Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_FLUSH_NEEDED);
            goto done;
        }
        if (!opened && state->writeTimes != nullptr) {
            now = PRESWriterHistoryDriver_readClock(self->clock);
            if (!haveTimestamp) {
                timestamp = Write_sourceTimestamp(self, sourceTimestamp);
                if (!Write_checkOrder(&w, instance, &timestamp)) {
                    goto done;
                }
                haveTimestamp = QEL_TRUE;
            }
            self->lastBatchSourceTimestamp = timestamp;
        }

        /*
         * 8. Group. A writer naming itself as the original writer of what it adds does so in the batch as well, each
         * such sample with its own number: the batch's samples carry their inline QoS one by one.
         */
        const HUVA_WriterHistory_OriginalWriterInfo own = {self->writerGuid, self->virtualWriterInfo->nextSn};
        const HUVA_WriterHistory_OriginalWriterInfo *named =
            originalWriterInfo != nullptr ? originalWriterInfo : (self->namesOwnWriter ? &own : nullptr);
        const QELBool presence[6] = {
            named != nullptr,
            relatedOriginalWriterInfo != nullptr,
            relatedIdentity != nullptr && !Write_isZeroGuid(&relatedIdentity->sourceGuid),
            relatedIdentity != nullptr && !Write_isZeroGuid(&relatedIdentity->relatedSourceGuid),
            relatedIdentity != nullptr && !Write_isZeroGuid(&relatedIdentity->relatedReaderGuid),
            relatedIdentity != nullptr &&
                (relatedIdentity->relatedEpoch.high != 0 || relatedIdentity->relatedEpoch.low != 0)};
        PRESWriterHistoryDriverBatchSampleGroup *previousGroup = state->currentGroup;
        PRESWriterHistoryDriverBatchSampleGroup *newGroup = nullptr;
        if (!Write_groupContinues(state, previousGroup, &hash, kind, presence, extraStatusBits)) {
            newGroup = PRESWriterHistoryDriver_getBatchSampleGroup(self, &hash, userData, presence[0], presence[1],
                                                                   presence[2], presence[3], presence[4], presence[5],
                                                                   kind, extraStatusBits);
            if (newGroup == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "batch sample group");
                Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_RESOURCE_CONTENTION);
                restoreTimes();
                goto done;
            }
        }
        PRESWriterHistoryDriverBatchSampleGroup *group = newGroup != nullptr ? newGroup : previousGroup;

        /* 9. Identity and time of the sample */
        state->identities[state->identityCount] = sampleIdentity;
        const QELNtpTime *infoTimestamp = nullptr;
        if (state->writeTimes != nullptr) {
            QELNtpTime writeTime = state->lastWriteTime;
            if (self->property.orderBySourceTimestamp && !self->property.orderScopeTopic && keyed &&
                instance != nullptr) {
                instance->lastSourceTimestamp = timestamp;
                writeTime = now;
                infoTimestamp = &timestamp;
            } else {
                QELNtpTime threshold =
                    WriterHistoryTime_add(&state->lastWrittenTimestamp, &self->property.batchSourceTimestampResolution);
                if (WriterHistoryTime_compare(&timestamp, &threshold) > 0) {
                    state->lastWrittenTimestamp = timestamp;
                    state->lastWriteTime = now;
                    writeTime = now;
                    infoTimestamp = &timestamp;
                }
            }
            state->writeTimes[state->writeTimeCount] = writeTime;
        }

        /* 10-11. The sample in every target session's batch */
        const REDASequenceNumber sn = self->virtualWriterInfo->nextSn;
        int32_t processed = 0;
        int32_t result = PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
        QELBool limitReached = QEL_FALSE;
        HUVA_WriterHistory_SampleKeyHash keyHashValue;
        memcpy(keyHashValue.value, hash.keyHash, sizeof(keyHashValue.value));
        keyHashValue.length = hash.length;
        for (; processed < state->targetCount; ++processed) {
            int32_t index = state->targets[processed];
            PRESWriterHistoryDriverSessionBatchState *session = &state->sessions[index];
            HUVA_WriterHistory_Sample *batch = self->openBatches[index];
            Write_saveSession(self, session, batch);
            const REDASequenceNumber previous = session->sampleCount > 0 ? session->lastSn : sn;
            const int32_t infoBefore = batch->batchSampleInfoData[0].length;
            result = PRESWriterHistoryDriver_initializeSampleInBatch(
                &self->callbacks, batch, &previous, &sn, instance, &keyHashValue, infoTimestamp, named,
                relatedOriginalWriterInfo, relatedIdentity, userData, group->flags, group->keyHashFlag,
                group->statusInfo, self->batchMetaDataLimit, self->currentBatchMaxDataBytes, session->sampleCount,
                session->dataStreams, session->sampleInfoStream);
            if (result == PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK && self->property.batchMessagePayloadMax != -1 &&
                Write_messagePayload(self, batch) > self->property.batchMessagePayloadMax) {
                if (session->sampleCount > 0) {
                    /* A sample that would take the batch past one message opens the next batch instead. */
                    result = HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL;
                } else {
                    /* Alone it would leave in fragments, which carry no batch: readers lose it, so it is refused. */
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, "batch sample larger than a message");
                    result = PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
                }
            }
            if (result != PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK) {
                Write_restoreSession(self, session, batch);
                break;
            }
            session->sampleCount++;
            if (session->sampleCount == 1) {
                batch->historySn = sn;
                session->firstSn = sn;
            }
            session->lastSn = sn;
            group->sampleInfo[processed].length += batch->batchSampleInfoData[0].length - infoBefore;
            if (Write_batchReachedLimit(self, session, batch)) {
                limitReached = QEL_TRUE;
            }
            if (session->sampleCount == 1 || priority > batch->priority) {
                batch->priority = priority;
            }
        }
        if (result != PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK) {
            /* Undo the sessions already done: their group cursors too. */
            for (int32_t t = 0; t < processed; ++t) {
                int32_t index = state->targets[t];
                PRESWriterHistoryDriverSessionBatchState *session = &state->sessions[index];
                HUVA_WriterHistory_Sample *batch = self->openBatches[index];
                group->sampleInfo[t].length -= batch->batchSampleInfoData[0].length - session->savedInfoLengths[0];
                Write_restoreSession(self, session, batch);
            }
            if (newGroup != nullptr) {
                PRESWriterHistoryDriver_returnBatchSampleGroup(self, newGroup);
            }
            if (instance != nullptr) {
                instance->lastSourceTimestamp = savedInstanceTimestamp;
            }
            /* A full batch is the common case of a steady writer: flushed and retried, it is no error. */
            QEL_LOG(result == HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL ? QEL_LOG_LEVEL_LOCAL : QEL_LOG_LEVEL_ERROR,
                    PRES_WH_LOG_FAILURE_s, "initializeSampleInBatch");
            if (result == HUVA_WRITER_HISTORY_RETCODE_BATCH_FULL) {
                self->flushPending = 1;
                if (flushNeeded != nullptr) {
                    *flushNeeded = QEL_TRUE;
                }
                Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_BATCH_FULL);
            } else {
                Write_fail(&w, PRES_WRITER_HISTORY_DRIVER_REASON_ERROR);
            }
            restoreTimes();
            goto done;
        }
        if (newGroup != nullptr) {
            PRESWriterHistoryDriver_closeCurrentBatchGroup(self);
            state->currentGroup = newGroup;
        }
        if (limitReached) {
            self->flushPending = 1;
            if (flushNeeded != nullptr) {
                *flushNeeded = QEL_TRUE;
            }
        }

        /* 12. Numbers and counters */
        REDASequenceNumber_plusplus(&self->virtualWriterInfo->nextSn);
        if (record != self->virtualWriterInfo) {
            record->nextSn = originalWriterInfo->sn;
            REDASequenceNumber_plusplus(&record->nextSn);
        }
        state->identityCount++;
        if (state->writeTimes != nullptr) {
            state->writeTimeCount++;
        }
        group->sampleCount++;
        /* The set ends with its marker: batches opened from here on belong to no set. An end that failed above
         * leaves the set open. */
        if (kind == HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET) {
            self->inCoherentSet = 0;
        }
        Write_feedTurbo(self);
        ok = QEL_TRUE;
    }
done:
    QELOsapiHeap_leaveActivityContext(context);
    return ok;
}
