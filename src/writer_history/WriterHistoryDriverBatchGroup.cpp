#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/WriterHistoryDriverBatchState.h"
#include "writer_history/WriterHistoryDriverBatchWrite.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * The batch write path's pools and its sample groups: a group is a run of
 * batched samples that the store keeps as one entry. Everything a group holds
 * comes from the driver's pools, so a steady stream of writes allocates
 * nothing.
 */

namespace {

/* A key buffer is preceded by a word: 1 when it came from the pool, 0 when allocated. */
#define BATCH_KEY_FROM_POOL 1u
#define BATCH_KEY_ALLOCATED 0u
#define BATCH_KEY_WORD 4

QELBool Group_pool(REDAFastBufferPool **pool, int32_t size, int32_t alignment, int32_t maximal, const char *name)
{
    REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    property.growth.maximal = maximal;
    *pool = REDAFastBufferPool_new(size, alignment, &property);
    if (*pool == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

template <typename T>
QELBool Group_array(T **array, int32_t count, const char *name)
{
    *array = nullptr;
    if (count <= 0) {
        return QEL_TRUE;
    }
    QELOsapiHeap_allocateArray(array, count, T);
    if (*array == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, name);
        return QEL_FALSE;
    }
    memset(*array, 0, sizeof(T) * (size_t)count);
    return QEL_TRUE;
}

template <typename T>
void Group_free(T **array)
{
    if (*array != nullptr) {
        QELOsapiHeap_freeArray(*array);
        *array = nullptr;
    }
}

void Group_returnKey(PRESWriterHistoryDriver *self, int32_t encapsulation, REDABuffer *key)
{
    if (key->pointer == nullptr) {
        return;
    }
    char *start = key->pointer - BATCH_KEY_WORD;
    uint32_t word = 0;
    memcpy(&word, start, sizeof(word));
    if (word == BATCH_KEY_FROM_POOL) {
        REDAFastBufferPool_returnBuffer(self->batch->keyPools[encapsulation], start);
    } else {
        QELOsapiHeap_freeBufferAligned(start);
    }
    key->pointer = nullptr;
    key->length = 0;
}

/* A key buffer for one encapsulation; the sample's own size decides when the pool's buffers may be too small. */
QELBool Group_takeKey(PRESWriterHistoryDriver *self, int32_t encapsulation, REDABuffer *key, const void *userData)
{
    REDAFastBufferPool *pool = self->batch->keyPools[encapsulation];
    int32_t poolSize = REDAFastBufferPool_getBufferSize(pool);
    int64_t needed = 0;
    if (self->batch->keysMayNotFit && userData != nullptr && self->typePlugin->get_serialized_sample_size != nullptr) {
        needed = (int64_t)self->typePlugin->get_serialized_sample_size(
                     self->endpointData, QEL_TRUE, self->encapsulations[encapsulation].encapsulationId, 0, userData) +
                 BATCH_KEY_WORD;
    }
    char *start = nullptr;
    uint32_t word = BATCH_KEY_FROM_POOL;
    if (needed > poolSize && needed < 0x7FFFFFF0) {
        QELOsapiHeap_allocateBufferAligned(&start, (int32_t)((needed + 3) & ~3), 4);
        word = BATCH_KEY_ALLOCATED;
    } else {
        start = (char *)REDAFastBufferPool_getBuffer(pool, -1);
    }
    if (start == nullptr) {
        return QEL_FALSE;
    }
    memcpy(start, &word, sizeof(word));
    key->pointer = start + BATCH_KEY_WORD;
    key->length = 0;
    return QEL_TRUE;
}

int32_t Group_keyCapacity(const PRESWriterHistoryDriver *self, int32_t encapsulation, const REDABuffer *key,
                          const void *userData)
{
    uint32_t word = 0;
    memcpy(&word, key->pointer - BATCH_KEY_WORD, sizeof(word));
    if (word == BATCH_KEY_FROM_POOL) {
        return REDAFastBufferPool_getBufferSize(self->batch->keyPools[encapsulation]) - BATCH_KEY_WORD;
    }
    /* An allocated buffer was sized for this sample's serialized form. */
    return (int32_t)self->typePlugin->get_serialized_sample_size(
        self->endpointData, QEL_TRUE, self->encapsulations[encapsulation].encapsulationId, 0, userData);
}

} // namespace

QELBool PRESWriterHistoryDriver_createBatchState(PRESWriterHistoryDriver *self)
{
    if (!self->property.batchingEnabled) {
        return QEL_TRUE;
    }
    PRESWriterHistoryDriverBatchState *state = nullptr;
    QELOsapiHeap_allocateStructure(&state, struct PRESWriterHistoryDriverBatchState);
    if (state == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "batch state");
        return QEL_FALSE;
    }
    memset(state, 0, sizeof(*state));
    self->batch = state;
    REDAInlineList_init(&state->closedGroups);
    const int32_t sessions = self->sessionCount;
    const int32_t encapsulations = self->encapsulationCount;
    const int32_t maxSamples = self->historyProperty.batchMaxSamples > 0 ? self->historyProperty.batchMaxSamples : 1;
    state->capacity = sessions * maxSamples;
    if (!Group_array(&state->sessions, sessions, "batchStatus") || !Group_array(&state->targets, sessions, "targets") ||
        !Group_array(&self->openBatches, sessions, "openBatches") ||
        !Group_array(&state->identities, state->capacity, "originalWriterInfo") ||
        !Group_array(&state->keyPools, encapsulations, "batchSerializedKeyPool")) {
        return QEL_FALSE;
    }
    if (self->property.batchSourceTimestampResolution.sec != QEL_NTP_TIME_SEC_MAX &&
        !Group_array(&state->writeTimes, state->capacity, "writeTimes")) {
        return QEL_FALSE;
    }
    for (int32_t s = 0; s < sessions; ++s) {
        PRESWriterHistoryDriverSessionBatchState *session = &state->sessions[s];
        if (!Group_array(&session->dataStreams, encapsulations, "dataStreams") ||
            !Group_array(&session->savedInfoLengths, encapsulations, "savedInfoLengths") ||
            !Group_array(&session->savedPayloadLengths, encapsulations, "savedPayloadLengths") ||
            !Group_array(&session->savedPayloadPositions, encapsulations, "savedPayloadPositions")) {
            return QEL_FALSE;
        }
        if ((session->sampleInfoStream = QELCdrStream_new()) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "sampleInfoStream");
            return QEL_FALSE;
        }
        for (int32_t i = 0; i < encapsulations; ++i) {
            if ((session->dataStreams[i] = QELCdrStream_new()) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "dataStream");
                return QEL_FALSE;
            }
        }
    }
    if (!Group_pool(&state->groupPool, (int32_t)sizeof(PRESWriterHistoryDriverBatchSampleGroup),
                    (int32_t)alignof(PRESWriterHistoryDriverBatchSampleGroup), state->capacity + 1,
                    "batchSampleGroupPool")) {
        return QEL_FALSE;
    }
    if (self->keyKind != PRES_TYPEPLUGIN_NO_KEY) {
        for (int32_t i = 0; i < encapsulations; ++i) {
            int32_t size = self->serializedKeyMaxSizes != nullptr ? self->serializedKeyMaxSizes[i].size : 0;
            if (size <= 0) {
                continue;
            }
            if (self->property.poolBufferMaxSize >= 0 && self->property.poolBufferMaxSize < size) {
                size = self->property.poolBufferMaxSize;
                state->keysMayNotFit = 1;
            }
            size = ((size + 3) & ~3) + BATCH_KEY_WORD;
            if (!Group_pool(&state->keyPools[i], size, 4, -1, "batchSerializedKeyPool")) {
                return QEL_FALSE;
            }
        }
        if (encapsulations > 1 && !Group_pool(&state->keyArrayPool, (int32_t)sizeof(REDABuffer) * encapsulations,
                                              (int32_t)alignof(REDABuffer), -1, "batchSerializedKeyArrayPool")) {
            return QEL_FALSE;
        }
    }
    if (sessions > 1 &&
        (!Group_pool(&state->sessionIdPool, (int32_t)sizeof(int32_t) * sessions, (int32_t)alignof(int32_t), -1,
                     "_batchSessionIdPool") ||
         !Group_pool(&state->sampleInfoPool, (int32_t)sizeof(PRESWriterHistoryDriverGroupSampleInfo) * sessions,
                     (int32_t)alignof(PRESWriterHistoryDriverGroupSampleInfo), -1, "_batchGroupSampleInfoPool"))) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void PRESWriterHistoryDriver_deleteBatchState(PRESWriterHistoryDriver *self)
{
    PRESWriterHistoryDriverBatchState *state = self->batch;
    if (state == nullptr) {
        Group_free(&self->openBatches);
        return;
    }
    if (state->groupPool != nullptr) {
        PRESWriterHistoryDriver_closeCurrentBatchGroup(self);
        REDAInlineListNode *node = REDAInlineList_getFirst(&state->closedGroups);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            REDAInlineList_removeNodeEA(node);
            PRESWriterHistoryDriver_returnBatchSampleGroup(self, (PRESWriterHistoryDriverBatchSampleGroup *)node);
            node = next;
        }
    }
    if (state->sessions != nullptr) {
        for (int32_t s = 0; s < self->sessionCount; ++s) {
            PRESWriterHistoryDriverSessionBatchState *session = &state->sessions[s];
            if (session->dataStreams != nullptr) {
                for (int32_t i = 0; i < self->encapsulationCount; ++i) {
                    QELCdrStream_delete(session->dataStreams[i]);
                }
            }
            QELCdrStream_delete(session->sampleInfoStream);
            Group_free(&session->dataStreams);
            Group_free(&session->savedInfoLengths);
            Group_free(&session->savedPayloadLengths);
            Group_free(&session->savedPayloadPositions);
        }
    }
    if (state->keyPools != nullptr) {
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            if (state->keyPools[i] != nullptr) {
                REDAFastBufferPool_delete(state->keyPools[i]);
            }
        }
    }
    REDAFastBufferPool *pools[] = {state->groupPool, state->keyArrayPool, state->sessionIdPool, state->sampleInfoPool};
    for (REDAFastBufferPool *pool : pools) {
        if (pool != nullptr) {
            REDAFastBufferPool_delete(pool);
        }
    }
    Group_free(&state->keyPools);
    Group_free(&state->sessions);
    Group_free(&state->targets);
    Group_free(&state->identities);
    Group_free(&state->writeTimes);
    Group_free(&self->openBatches);
    QELOsapiHeap_freeStructure(state);
    self->batch = nullptr;
}

void PRESWriterHistoryDriver_closeCurrentBatchGroup(PRESWriterHistoryDriver *self)
{
    PRESWriterHistoryDriverBatchState *state = self->batch;
    if (state == nullptr || state->currentGroup == nullptr) {
        return;
    }
    REDAInlineList_addNodeToBackEA(&state->closedGroups, &state->currentGroup->node);
    state->currentGroup = nullptr;
}

PRESWriterHistoryDriverBatchSampleGroup *PRESWriterHistoryDriver_getBatchSampleGroup(
    PRESWriterHistoryDriver *self, const HUVA_WriterHistory_InstanceHandle *keyHash, const void *userData,
    QELBool hasOriginalWriterInfo, QELBool hasRelatedOriginalWriterInfo, QELBool hasSourceGuid,
    QELBool hasRelatedSourceGuid, QELBool hasRelatedReaderGuid, QELBool hasRelatedEpoch, int32_t kind,
    int32_t extraStatusBits)
{
    PRESWriterHistoryDriverBatchState *state = self->batch;
    PRESWriterHistoryDriverBatchSampleGroup *group =
        (PRESWriterHistoryDriverBatchSampleGroup *)REDAFastBufferPool_getBuffer(state->groupPool, -1);
    if (group == nullptr) {
        return nullptr;
    }
    memset(group, 0, sizeof(*group));
    const PRESWriterHistoryDriverProperty *p = &self->property;
    QELBool keyed = self->keyKind != PRES_TYPEPLUGIN_NO_KEY ? QEL_TRUE : QEL_FALSE;
    group->keyHashFlag =
        (keyed && ((kind == HUVA_WRITER_HISTORY_KIND_WRITE && !p->disableInlineKeyHash) ||
                   ((kind == HUVA_WRITER_HISTORY_KIND_DISPOSE || kind == HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER) &&
                    !p->disableInlineKeyHashInDispose) ||
                   kind == HUVA_WRITER_HISTORY_KIND_UNREGISTER))
            ? 1
            : 0;
    if (keyHash != nullptr) {
        memcpy(group->keyHash.value, keyHash->keyHash, sizeof(group->keyHash.value));
        group->keyHash.length = keyHash->length;
    }
    const char *failed = nullptr;
    /* Keys */
    if (keyed && state->keyPools != nullptr && self->encapsulationCount >= 1 && state->keyPools[0] != nullptr) {
        if (self->encapsulationCount == 1) {
            group->serializedKeys = &group->inlineSerializedKey;
        } else {
            group->serializedKeys = state->keyArrayPool != nullptr
                                        ? (REDABuffer *)REDAFastBufferPool_getBuffer(state->keyArrayPool, -1)
                                        : nullptr;
            if (group->serializedKeys == nullptr) {
                failed = "serializedKeyArray";
            } else {
                memset(group->serializedKeys, 0, sizeof(REDABuffer) * (size_t)self->encapsulationCount);
            }
        }
        for (int32_t i = 0; failed == nullptr && i < self->encapsulationCount; ++i) {
            if (state->keyPools[i] != nullptr && !Group_takeKey(self, i, &group->serializedKeys[i], userData)) {
                failed = "serializeKey";
            }
        }
    }
    /* Target sessions and their sample-info cursors */
    if (failed == nullptr) {
        group->sessionCount = state->targetCount;
        if (state->targetCount <= 1) {
            group->sessionIds = &group->inlineSessionId;
            group->sampleInfo = &group->inlineSampleInfo;
        } else {
            group->sessionIds = (int32_t *)REDAFastBufferPool_getBuffer(state->sessionIdPool, -1);
            if (group->sessionIds == nullptr) {
                failed = "sessionId";
            } else {
                group->sampleInfo =
                    (PRESWriterHistoryDriverGroupSampleInfo *)REDAFastBufferPool_getBuffer(state->sampleInfoPool, -1);
                if (group->sampleInfo == nullptr) {
                    failed = "groupSampleInfo";
                }
            }
        }
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, failed);
        PRESWriterHistoryDriver_returnBatchSampleGroup(self, group);
        return nullptr;
    }
    for (int32_t t = 0; t < state->targetCount; ++t) {
        int32_t session = state->targets[t];
        group->sessionIds[t] = session;
        HUVA_WriterHistory_Sample *batch = self->openBatches[session];
        group->sampleInfo[t].length = 0;
        group->sampleInfo[t].position =
            (batch != nullptr && batch->batchSampleInfoData != nullptr) ? batch->batchSampleInfoData[0].length : 0;
    }
    group->writeTimes = state->writeTimes != nullptr ? &state->writeTimes[state->writeTimeCount] : nullptr;
    group->identities = &state->identities[state->identityCount];
    group->hasOriginalWriterInfo = hasOriginalWriterInfo;
    group->hasRelatedOriginalWriterInfo = hasRelatedOriginalWriterInfo;
    group->hasSourceGuid = hasSourceGuid;
    group->hasRelatedSourceGuid = hasRelatedSourceGuid;
    group->hasRelatedReaderGuid = hasRelatedReaderGuid;
    group->hasRelatedEpoch = hasRelatedEpoch;
    /* The instance's key, for a store that must create the instance from the group. */
    if (group->serializedKeys != nullptr && self->keyKind == PRES_TYPEPLUGIN_GET_KEY &&
        kind != HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET && userData != nullptr) {
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            REDABuffer *key = &group->serializedKeys[i];
            if (key->pointer == nullptr) {
                continue;
            }
            QELCdrEncapsulationId id = self->encapsulations[i].encapsulationId;
            QELCdrStream stream;
            memset(&stream, 0, sizeof(stream));
            QELCdrStream_init(&stream);
            QELCdrStream_setBuffer(&stream, key->pointer, Group_keyCapacity(self, i, key, userData));
            if (self->typePlugin->serialize_key == nullptr ||
                !self->typePlugin->serialize_key(self->endpointData, userData, &stream, QEL_TRUE, id, QEL_TRUE,
                                                 self->endpointPluginQos)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SERIALIZE_ERROR_sssd, "key",
                        PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self), (int)id);
                PRESWriterHistoryDriver_returnBatchSampleGroup(self, group);
                return nullptr;
            }
            key->length = (int32_t)(stream.currentPosition - stream.bufferStart);
        }
    }
    QELBool anyPresence = (hasOriginalWriterInfo || hasRelatedOriginalWriterInfo || hasSourceGuid ||
                           hasRelatedSourceGuid || hasRelatedReaderGuid || hasRelatedEpoch)
                              ? QEL_TRUE
                              : QEL_FALSE;
    if (group->keyHashFlag || anyPresence || extraStatusBits != 0) {
        group->flags |= PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_INLINE_QOS;
    }
    group->statusInfo = (uint32_t)extraStatusBits << 16;
    group->kind = kind;
    const uint8_t keyPayload = p->disableSerializeKeyInDispose ? 0 : PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_KEY;
    switch (kind) {
    case HUVA_WRITER_HISTORY_KIND_WRITE:
        group->flags |= PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_DATA;
        break;
    case HUVA_WRITER_HISTORY_KIND_UNREGISTER:
        group->statusInfo |= HUVA_WRITER_HISTORY_STATUS_UNREGISTERED;
        group->flags |= PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_INLINE_QOS;
        break;
    case HUVA_WRITER_HISTORY_KIND_DISPOSE:
        group->statusInfo |= HUVA_WRITER_HISTORY_STATUS_DISPOSED;
        group->flags |= PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_INLINE_QOS | keyPayload;
        break;
    case HUVA_WRITER_HISTORY_KIND_DISPOSE_UNREGISTER:
        group->statusInfo |= HUVA_WRITER_HISTORY_STATUS_DISPOSED | HUVA_WRITER_HISTORY_STATUS_UNREGISTERED;
        group->flags |= PRES_WRITER_HISTORY_DRIVER_GROUP_FLAG_INLINE_QOS | keyPayload;
        break;
    default:
        group->kind = HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET;
        break;
    }
    return group;
}

void PRESWriterHistoryDriver_returnBatchSampleGroup(PRESWriterHistoryDriver *self,
                                                    PRESWriterHistoryDriverBatchSampleGroup *group)
{
    PRESWriterHistoryDriverBatchState *state = self->batch;
    if (group == nullptr || state == nullptr) {
        return;
    }
    if (group->serializedKeys != nullptr) {
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            if (state->keyPools[i] != nullptr) {
                Group_returnKey(self, i, &group->serializedKeys[i]);
            }
        }
        if (group->serializedKeys != &group->inlineSerializedKey) {
            REDAFastBufferPool_returnBuffer(state->keyArrayPool, group->serializedKeys);
        }
    }
    if (group->sessionIds != nullptr && group->sessionIds != &group->inlineSessionId) {
        REDAFastBufferPool_returnBuffer(state->sessionIdPool, group->sessionIds);
    }
    if (group->sampleInfo != nullptr && group->sampleInfo != &group->inlineSampleInfo) {
        REDAFastBufferPool_returnBuffer(state->sampleInfoPool, group->sampleInfo);
    }
    memset(group, 0, sizeof(*group));
    REDAFastBufferPool_returnBuffer(state->groupPool, group);
}

QELBool PRESWriterHistoryDriver_handBatchGroups(PRESWriterHistoryDriver *self, int32_t *failReason)
{
    PRESWriterHistoryDriverBatchState *state = self->batch;
    if (state == nullptr) {
        return QEL_TRUE;
    }
    PRESWriterHistoryDriver_closeCurrentBatchGroup(self);
    REDAInlineListNode *node = REDAInlineList_getFirst(&state->closedGroups);
    while (node != nullptr) {
        REDAInlineListNode *next = REDAInlineListNode_getNext(node);
        PRESWriterHistoryDriverBatchSampleGroup *group = (PRESWriterHistoryDriverBatchSampleGroup *)node;
        if (group->sampleCount >= 1) {
            int32_t result = self->plugin->add_batch_sample_group(self->plugin, group, self->_whHnd,
                                                                  &self->lastBatchSourceTimestamp, nullptr);
            if (result != HUVA_WRITER_HISTORY_RETCODE_OK && result != HUVA_WRITER_HISTORY_RETCODE_EMPTY_COHERENT_SET) {
                PRESWriterHistoryDriver_setFailReason(
                    failReason,
                    PRESWriterHistoryDriver_logPluginResult(self, result, "add_batch_sample_group", __func__));
                return QEL_FALSE;
            }
        }
        REDAInlineList_removeNodeEA(node);
        PRESWriterHistoryDriver_returnBatchSampleGroup(self, group);
        node = next;
    }
    state->identityCount = 0;
    state->writeTimeCount = 0;
    return QEL_TRUE;
}
