#include <string.h>

#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/* The driver property, its copy, and the history property the store receives. */

namespace {

const int32_t kSampleInfoSizeSigned = 808;
const int32_t kSampleInfoSize = 268;

int32_t Property_roundUpToFour(uint32_t size)
{
    uint64_t rounded = ((uint64_t)size + 3u) & ~(uint64_t)3u;
    return rounded > 0x7FFFFFFCu ? 0x7FFFFFFC : (int32_t)rounded;
}

QELBool Property_copyName(char **destination, const char *source)
{
    const char *text = source != nullptr ? source : PRES_WRITER_HISTORY_DRIVER_UNKNOWN_NAME;
    size_t length = strlen(text);
    if (QELOsapiHeap_allocateString(destination, length) == nullptr) {
        return QEL_FALSE;
    }
    memcpy(*destination, text, length + 1);
    return QEL_TRUE;
}

} // namespace

void PRESWriterHistoryDriverProperty_initialize(PRESWriterHistoryDriverProperty *property)
{
    static const QELNtpTime kInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    memset(property, 0, sizeof(*property));
    property->initialSamples = 1;
    property->maxSamples = -1;
    property->sampleIncrement = -1;
    property->maxSamplesPerInstance = -1;
    property->instanceHashBuckets = 1;
    property->initialInstances = 1;
    property->maxInstances = -1;
    property->instanceIncrement = -1;
    property->initialBlockedWriters = 1;
    property->maxBlockedWriters = 4;
    property->blockedWriterIncrement = -1;
    property->reliabilityKind = 1;
    property->deadlinePeriod = kInfinite;
    property->historyDepth = 1;
    property->sourceTimestampTolerance.frac = 0x19999999u; /* 0.1 s */
    property->lifespan = kInfinite;
    property->fixedSerializedSampleSize = -1;
    property->sessionCount = 1;
    property->poolBufferMaxSize = -1;
    property->batchMaxDataBytes = -1;
    property->batchMaxMetaDataBytes = -1;
    property->batchMaxSamples = -1;
    property->batchMessagePayloadMax = -1;
    property->batchSourceTimestampResolution = kInfinite;
    property->minSampleKeepDuration.frac = QEL_NTP_TIME_FRAC_PER_MILLISECOND;
    property->maxSampleKeepDuration.sec = 1;
    property->sampleKeepDurationStep.frac = 429496u; /* 0.1 ms */
    property->sessionManagerBufferSize = 128;
    property->sendWindowSize = -1;
    property->initialSn.high = -1;
    property->initialSn.low = 0xFFFFFFFFu;
    property->initialVirtualWriters = 1;
    property->maxVirtualWriters = -1;
    property->autopurgeUnregisteredInstancesDelay = kInfinite;
    property->autopurgeDisposedInstancesDelay = kInfinite;
    property->maxRemoteReaderFilters = 32;
    property->maxRemoteReaders = -1;
    property->maxAppAckRemoteReaders = -1;
    property->keepReaderAppAckState = 1;
    property->turboFrequencyMin = 10;
    property->turboFrequencyMax = 10000;
    property->turboMaxDataBytes = 32725;
    property->turboSamplesPerReevaluation = 100;
    property->historyEndianness = -1;
}

QELBool PRESWriterHistoryDriverProperty_copy(const PRESWriterHistoryDriverProperty *source,
                                             PRESWriterHistoryDriverProperty *destination)
{
    *destination = *source;
    destination->topicName = nullptr;
    destination->typeName = nullptr;
    destination->keyMaterialKey = nullptr;
    if (!Property_copyName(&destination->topicName, source->topicName) ||
        !Property_copyName(&destination->typeName, source->typeName)) {
        PRESWriterHistoryDriverProperty_finalize(destination);
        return QEL_FALSE;
    }
    if (source->keyMaterialKey != nullptr) {
        size_t length = strlen(source->keyMaterialKey);
        if (QELOsapiHeap_allocateString(&destination->keyMaterialKey, length) == nullptr) {
            PRESWriterHistoryDriverProperty_finalize(destination);
            return QEL_FALSE;
        }
        memcpy(destination->keyMaterialKey, source->keyMaterialKey, length + 1);
    }
    return QEL_TRUE;
}

void PRESWriterHistoryDriverProperty_finalize(PRESWriterHistoryDriverProperty *property)
{
    QELOsapiHeap_freeString(property->topicName);
    QELOsapiHeap_freeString(property->typeName);
    if (property->keyMaterialKey != nullptr) {
        /* A secret: nothing of it stays in freed memory. */
        volatile char *key = property->keyMaterialKey;
        for (size_t i = 0; key[i] != '\0'; ++i) {
            key[i] = '\0';
        }
        QELOsapiHeap_freeString(property->keyMaterialKey);
    }
    property->topicName = nullptr;
    property->typeName = nullptr;
    property->keyMaterialKey = nullptr;
}

QELBool PRESWriterHistoryDriver_propertyToWriterHistoryProperty(HUVA_WriterHistory_Property *out,
                                                                const PRESWriterHistoryDriverProperty *property,
                                                                const PRESWriterHistoryDriver *self,
                                                                int32_t metaDataSize, int32_t *nonCacheableSessionIds)
{
    const PRESTypePlugin *typePlugin = self->typePlugin;
    memset(out, 0, sizeof(*out));

    out->keyless = 0;
    out->initialSamples = property->initialSamples;
    out->maxSamples = property->maxSamples;
    out->sampleIncrement = property->sampleIncrement;
    out->initialInstances = property->initialInstances;
    out->maxInstances = property->maxInstances;
    out->instanceIncrement = property->instanceIncrement;
    out->maxSamplesPerInstance = property->maxSamplesPerInstance;
    out->instanceHashBuckets = property->instanceHashBuckets;
    out->acknowledgeOnLoanReturn = (property->reliabilityKind == 1 && !property->asynchronous) ? 1 : 0;
    out->initialRemoteReaders = 8;
    out->maxRemoteReadersAllocation = -1;
    out->remoteReaderIncrement = -1;
    out->deadlinePeriod = property->deadlinePeriod;
    out->historyKind = property->historyKind;
    out->historyDepth = property->historyDepth;
    out->dropAcknowledgedWhenFull = property->dropAcknowledgedWhenFull;
    out->lifespan = property->lifespan;
    out->orderBySourceTimestamp = property->orderBySourceTimestamp == 1 ? 1 : 0;
    out->orderScopeTopic = property->orderScopeTopic == 1 ? 1 : 0;
    out->sourceTimestampTolerance = property->sourceTimestampTolerance;
    switch (property->ackMode) {
    case 0:
        out->ackKind = 0;
        break;
    case 1:
        out->ackKind = 1;
        break;
    default:
        out->ackKind = (property->ackMode == 2 && property->explicitAckAsAuto) ? 1 : 2;
        break;
    }
    if (self->keyKind == PRES_TYPEPLUGIN_NO_KEY) {
        out->keyless = 1;
        out->initialInstances = 1;
        out->maxInstances = 1;
        out->instanceIncrement = 1;
        out->maxSamplesPerInstance = out->maxSamples;
    }
    out->sampleInfoSize = property->computeSampleSignature ? kSampleInfoSizeSigned : kSampleInfoSize;
    out->sampleInfoAlignment = 4;

    out->sessionCount = self->sessionCount;
    out->nonCacheableSessionCount = 0;
    out->nonCacheableSessionIds = nonCacheableSessionIds;
    for (int32_t i = 0; i < property->channels.count && property->channels.elements != nullptr; ++i) {
        if (property->channels.elements[i].filterFlag == 0 && nonCacheableSessionIds != nullptr) {
            nonCacheableSessionIds[out->nonCacheableSessionCount++] = i;
        }
    }
    out->reserveTopicQuerySession = property->reserveTopicQuerySession;

    out->minSampleKeepDuration = property->minSampleKeepDuration;
    out->maxSampleKeepDuration = property->maxSampleKeepDuration;
    out->sampleKeepDurationMode = property->sampleKeepDurationMode;
    out->sampleKeepDurationStep = property->sampleKeepDurationStep;
    out->sessionManagerBufferSize = property->sessionManagerBufferSize;
    out->poolBufferMaxSize = property->poolBufferMaxSize;
    out->instanceReplacement = property->instanceReplacement;
    out->replaceEmptyInstances = property->replaceEmptyInstances;
    out->keepVirtualWriters = property->keepVirtualWriters != 0 ? 1 : 0;
    out->durableSubscriptionsEnabled = property->durableSubscriptionsEnabled;
    /* Without it a database history deletes acknowledged rows: a late joiner or a restore would find nothing. */
    out->durable = property->durable != 0 ? 1 : 0;
    out->keepVirtualWriterInfoList = property->keepVirtualWriterInfoList;
    out->keepReaderAppAckState = property->keepReaderAppAckState;
    out->initialSn = property->initialSn;
    out->maxAppAckRemoteReaders = property->maxAppAckRemoteReaders;
    out->maxRemoteReaders = property->maxRemoteReaders;
    out->initialVirtualWriters = property->initialVirtualWriters;
    out->maxVirtualWriters = property->maxVirtualWriters;
    out->virtualWriterIncrement = -1;
    out->autopurgeUnregisteredInstancesDelay = property->autopurgeUnregisteredInstancesDelay;
    out->autopurgeDisposedInstancesDelay = property->autopurgeDisposedInstancesDelay;
    out->autopurgeBySourceTimestamp = property->autopurgeBySourceTimestamp;
    out->maxRemoteReaderFilters = property->maxRemoteReaderFilters;
    out->remoteReaderFilterFlag = 1;

    /* Buffer sizes per encapsulation. */
    out->encapsulationCount = self->encapsulationCount;
    out->encapsulations = self->encapsulations;
    out->serializedKeyMaxSizes = self->serializedKeyMaxSizes;
    out->serializedSampleMaxSizes = self->serializedSampleMaxSizes;
    QELBool keepKeys = (self->keyKind == PRES_TYPEPLUGIN_GET_KEY ||
                        (self->keyKind == PRES_TYPEPLUGIN_USER_KEY && !property->disableSerializeKeyInDispose))
                           ? QEL_TRUE
                           : QEL_FALSE;
    if (typePlugin == nullptr || (keepKeys && typePlugin->get_serialized_key_max_size == nullptr) ||
        (property->fixedSerializedSampleSize == -1 && typePlugin->get_serialized_sample_max_size == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    QELBool secure = (self->securityParticipant != nullptr && self->cryptoHandle != nullptr &&
                      self->securityParticipant->plugin != nullptr &&
                      self->securityParticipant->plugin->getTransformedSerializedSize != nullptr)
                         ? QEL_TRUE
                         : QEL_FALSE;
    int32_t maxSampleSize = 0;
    for (int32_t i = 0; i < self->encapsulationCount; ++i) {
        uint16_t id = self->encapsulations[i].encapsulationId;
        self->serializedKeyMaxSizes[i].alignment = 4;
        self->serializedKeyMaxSizes[i].size =
            keepKeys
                ? Property_roundUpToFour(typePlugin->get_serialized_key_max_size(self->endpointData, QEL_TRUE, id, 0))
                : 0;
        uint32_t size;
        if (property->fixedSerializedSampleSize != -1 && i == 0) {
            size = (uint32_t)property->fixedSerializedSampleSize;
        } else if (typePlugin->get_serialized_sample_max_size != nullptr) {
            size = typePlugin->get_serialized_sample_max_size(self->endpointData, QEL_TRUE, id, 0);
            if (secure) {
                uint32_t encoded = self->securityParticipant->plugin->getTransformedSerializedSize(
                    self->securityParticipant->participant, size);
                if (encoded > size) {
                    size = encoded;
                }
            }
        } else {
            size = 0;
        }
        self->serializedSampleMaxSizes[i].size = Property_roundUpToFour(size);
        self->serializedSampleMaxSizes[i].alignment = 4;
        if (self->serializedSampleMaxSizes[i].size > maxSampleSize) {
            maxSampleSize = self->serializedSampleMaxSizes[i].size;
        }
    }

    out->batchingEnabled = property->batchingEnabled;
    if (!property->batchingEnabled) {
        return QEL_TRUE;
    }
    if (property->batchMaxSamples == -1 && property->batchMaxDataBytes == -1) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    int32_t batchMaxSamples = property->batchMaxSamples;
    if (batchMaxSamples == -1) {
        if (typePlugin->get_serialized_sample_min_size == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        int32_t smallest = -1;
        for (int32_t i = 0; i < self->encapsulationCount; ++i) {
            int32_t one = Property_roundUpToFour(typePlugin->get_serialized_sample_min_size(
                self->endpointData, QEL_TRUE, self->encapsulations[i].encapsulationId, 0));
            if (smallest == -1 || one < smallest) {
                smallest = one;
            }
        }
        /* A type whose samples can be empty still takes one aligned word per sample. */
        if (smallest < 4) {
            smallest = 4;
        }
        batchMaxSamples = (int32_t)(((int64_t)property->batchMaxDataBytes + smallest - 1) / smallest);
    }
    int64_t batchMaxDataBytes;
    if (property->batchMaxDataBytes == -1) {
        batchMaxDataBytes = ((int64_t)maxSampleSize - 4) * batchMaxSamples + 4;
    } else if (!property->enforceBatchMaxDataBytes && property->batchMaxDataBytes < maxSampleSize) {
        batchMaxDataBytes = maxSampleSize;
    } else {
        batchMaxDataBytes = (int64_t)property->batchMaxDataBytes + 4;
    }
    int64_t batchMaxMetaDataBytes;
    if (property->batchMaxMetaDataBytes == -1) {
        batchMaxMetaDataBytes = (int64_t)batchMaxSamples * metaDataSize + 4;
    } else {
        batchMaxMetaDataBytes = property->batchMaxMetaDataBytes;
        if (batchMaxMetaDataBytes < metaDataSize + 4) {
            batchMaxMetaDataBytes = metaDataSize + 4;
        }
    }
    if (batchMaxDataBytes > 0x7FFFFFFF || batchMaxMetaDataBytes > 0x7FFFFFFF) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
        return QEL_FALSE;
    }
    out->batchMaxSamples = batchMaxSamples;
    out->batchMaxDataBytes = (int32_t)batchMaxDataBytes;
    out->batchDataAlignment = 4;
    out->batchMaxMetaDataBytes = (int32_t)batchMaxMetaDataBytes;
    out->batchMetaDataAlignment = 4;
    out->initialBatches = property->initialBatches;
    out->maxBatches = property->maxBatches;
    out->batchIncrement = -1;
    return QEL_TRUE;
}
