#include <string.h>

#include "cdr/Md5.h"
#include "cdr/Stream.h"
#include "commend/BeReaderService.h"
#include "disc/BuiltinParameter.h"
#include "mig/Generator.h"
#include "mig/Rtps.h"
#include "mig/RtpsParameter.h"
#include "osapi/Heap.h"
#include "pres/common/FilterSampleInfo.h"
#include "pres/common/SampleSignature.h"
#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/ReceivedBatchI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const uint16_t kPsReceiveMustUnderstand = 0x4000;
const uint16_t kPsReceiveTransportPriority = 0x0049;
/* Ids from this one up belong to this system's own participants: others may use them otherwise. */
const uint16_t kPsReceiveFirstOwnId = 0x800F;
const uint16_t kPsReceiveOwnVendor = (MIG_RTPS_VENDOR_ID_MAJOR << 8) | MIG_RTPS_VENDOR_ID_MINOR;

const uint8_t kPsReceiveFlagLittleEndian = 0x1;
const uint8_t kPsReceiveBatchTimestamp = 0x1;
const uint8_t kPsReceiveBatchInlineQos = 0x2;
const uint8_t kPsReceiveBatchSnOffset = 0x4;
const uint8_t kPsReceiveBatchData = 0x8;
const uint8_t kPsReceiveBatchNoData = 0x10;
const uint8_t kPsReceiveBatchKey = 0x20;

bool PsReceive_isZeroGuid(const MIGRtpsGuid &guid)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&guid, &zero, sizeof(guid)) == 0;
}

bool PsReceive_isZeroSn(const REDASequenceNumber &sn)
{
    return sn.high == 0 && sn.low == 0;
}

bool PsReceive_isUnknownSn(const REDASequenceNumber &sn)
{
    return sn.high == -1 && sn.low == 0xFFFFFFFFu;
}

QELBool PsReceive_readGuid(QELCdrStream *stream, MIGRtpsGuid *guid)
{
    return DISCBuiltin_deserializeGuid(nullptr, guid, stream, QEL_FALSE, QEL_TRUE, nullptr);
}

QELBool PsReceive_readSn(QELCdrStream *stream, REDASequenceNumber *sn)
{
    uint32_t low = 0;
    if (!QELCdrStream_deserializeLong(stream, &sn->high) || !QELCdrStream_deserializeUnsignedLong(stream, &low)) {
        return QEL_FALSE;
    }
    sn->low = low;
    return QEL_TRUE;
}

/* A GUID parameter; false (logged) when it cannot be read. */
QELBool PsReceive_readNamedGuid(QELCdrStream *stream, MIGRtpsGuid *guid, const char *name)
{
    if (!PsReceive_readGuid(stream, guid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZATION_ERROR_s, name);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The writer-side filter's verdict for this reader, or 0 when its signature is not listed. */
QELBool PsReceive_readContentFilterInfo(PRESPsReaderQueue *self, QELCdrStream *stream, PRESPsReaderQueueEntry *entry)
{
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    if (filter == nullptr || filter->signature == nullptr) {
        return QEL_TRUE;
    }
    uint32_t bitmapCount = 0;
    uint32_t bitmap = 0;
    uint32_t signatureCount = 0;
    if (!QELCdrStream_deserializeUnsignedLong(stream, &bitmapCount) || bitmapCount != 1 ||
        !QELCdrStream_deserializeUnsignedLong(stream, &bitmap) ||
        !QELCdrStream_deserializeUnsignedLong(stream, &signatureCount)) {
        return QEL_FALSE;
    }
    for (uint32_t i = 0; i < signatureCount; ++i) {
        uint32_t words[4];
        for (uint32_t &word : words) {
            if (!QELCdrStream_deserializeUnsignedLong(stream, &word)) {
                return QEL_FALSE;
            }
        }
        if (memcmp(words, filter->signature, sizeof(words)) == 0) {
            entry->filterResult = i < 32 && (bitmap & (0x80000000u >> i)) != 0 ? 1 : 2;
            return QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

enum PsReceiveParameterOutcome {
    PS_RECEIVE_PARAMETER_OK,
    PS_RECEIVE_PARAMETER_SOFT_FAILURE,
    PS_RECEIVE_PARAMETER_STOP
};

PsReceiveParameterOutcome PsReceive_unknownParameter(uint16_t rawId)
{
    if ((rawId & kPsReceiveMustUnderstand) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "dropping message due to incompatible inline QoS");
        return PS_RECEIVE_PARAMETER_STOP;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "ignoring unknown inline QoS");
    return PS_RECEIVE_PARAMETER_OK;
}

/* One inline QoS parameter of a DATA, the stream at its value. */
PsReceiveParameterOutcome PsReceive_storeParameter(PRESPsReaderQueue *self, const COMMENDReceivedSample *received,
                                                   PRESPsReaderQueueEntry *entry,
                                                   PRESPsReaderQueueRemoteWriterQueue *writer, QELCdrStream *stream,
                                                   uint16_t rawId)
{
    const uint16_t id = rawId & static_cast<uint16_t>(~kPsReceiveMustUnderstand);
    PRESReaderQueueSample &first = entry->embeddedSample;
    const bool ownVendor = received->vendorId == kPsReceiveOwnVendor;
    bool known = true;
    switch (id) {
    case MIG_RTPS_PID_DURABILITY:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_DURABILITY;
        break;
    case MIG_RTPS_PID_OWNERSHIP_STRENGTH:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_OWNERSHIP_STRENGTH;
        break;
    case MIG_RTPS_PID_RELIABILITY:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_RELIABILITY;
        break;
    case MIG_RTPS_PID_LIVELINESS:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_LIVELINESS;
        break;
    case MIG_RTPS_PID_OWNERSHIP:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_OWNERSHIP;
        break;
    case MIG_RTPS_PID_PRESENTATION:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_PRESENTATION;
        break;
    case MIG_RTPS_PID_DEADLINE:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_DEADLINE;
        break;
    case MIG_RTPS_PID_DESTINATION_ORDER:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_DESTINATION_ORDER;
        break;
    case MIG_RTPS_PID_LATENCY_BUDGET:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_LATENCY_BUDGET;
        break;
    case MIG_RTPS_PID_PARTITION:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_PARTITION;
        break;
    case kPsReceiveTransportPriority:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_TRANSPORT_PRIORITY;
        break;
    case MIG_RTPS_PID_LIFESPAN:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_LIFESPAN;
        if (DISCBuiltin_deserializeDuration(nullptr, &entry->lifespan, stream, QEL_FALSE, QEL_TRUE, nullptr) &&
            writer != nullptr &&
            (writer->lifespan.sec != entry->lifespan.sec || writer->lifespan.frac != entry->lifespan.frac)) {
            writer->lifespan = entry->lifespan;
            if (entry->lifespan.sec != 0x7FFFFFFF) {
                self->hasExpiringEntries = QEL_TRUE;
            }
        }
        break;
    case MIG_RTPS_PID_CONTENT_FILTER_INFO:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_CONTENT_FILTER_INFO;
        if (!PsReceive_readContentFilterInfo(self, stream, entry)) {
            return PS_RECEIVE_PARAMETER_SOFT_FAILURE;
        }
        break;
    case MIG_RTPS_PID_COHERENT_SET:
        entry->inlineQosMask |= PRES_PS_READER_QUEUE_QOS_COHERENT_SET;
        PsReceive_readSn(stream, &self->reception.coherentSetSn);
        break;
    case MIG_RTPS_PID_DIRECTED_WRITE: {
        uint32_t words[4] = {};
        for (uint32_t &word : words) {
            QELCdrStream_deserializeUnsignedLong(stream, &word);
        }
        memcpy(&self->reception.directedReaderGuid, words, sizeof(words));
        break;
    }
    case MIG_RTPS_PID_ORIGINAL_WRITER_INFO:
        if (PsReceive_readGuid(stream, &entry->originalVirtualWriterGuid)) {
            PsReceive_readSn(stream, &entry->originalVirtualSn);
        }
        break;
    case MIG_RTPS_PID_KEY_HASH:
        break;
    case MIG_RTPS_PID_STATUS_INFO: {
        uint32_t status = 0;
        if (DISCBuiltin_deserializeUnsignedLong(nullptr, &status, stream, QEL_FALSE, QEL_TRUE, nullptr) &&
            (status & 0xFFFF0000u) != 0) {
            first.statusFlags |= status & 0xFFFF0000u;
        }
        break;
    }
    default:
        known = false;
        break;
    }
    if (known) {
        return PS_RECEIVE_PARAMETER_OK;
    }
    if (id < kPsReceiveFirstOwnId || !ownVendor) {
        return PsReceive_unknownParameter(rawId);
    }
    switch (id) {
    case MIG_RTPS_PID_RELATED_ORIGINAL_WRITER_INFO:
        if (PsReceive_readGuid(stream, &entry->relatedOriginalVirtualWriterGuid)) {
            PsReceive_readSn(stream, &entry->relatedOriginalVirtualSn);
        }
        return PS_RECEIVE_PARAMETER_OK;
    case MIG_RTPS_PID_RELATED_READER_GUID:
        return PsReceive_readNamedGuid(stream, &entry->relatedReaderGuid, "related reader GUID")
                   ? PS_RECEIVE_PARAMETER_OK
                   : PS_RECEIVE_PARAMETER_STOP;
    case MIG_RTPS_PID_SOURCE_GUID:
        return PsReceive_readNamedGuid(stream, &entry->sourceGuid, "source GUID") ? PS_RECEIVE_PARAMETER_OK
                                                                                  : PS_RECEIVE_PARAMETER_STOP;
    case MIG_RTPS_PID_RELATED_SOURCE_GUID:
        return PsReceive_readNamedGuid(stream, &entry->relatedSourceGuid, "related source GUID")
                   ? PS_RECEIVE_PARAMETER_OK
                   : PS_RECEIVE_PARAMETER_STOP;
    case MIG_RTPS_PID_TOPIC_QUERY_GUID: {
        MIGRtpsGuid guid;
        if (!PsReceive_readNamedGuid(stream, &guid, "topic query GUID")) {
            return PS_RECEIVE_PARAMETER_STOP;
        }
        /* The property holds the queue's GUID in network order; the reader gave host-order words. */
        unsigned char network[16];
        MIGRtps_writeGuid(network, &guid);
        if (memcmp(network, &self->property.topicQueryGuid, sizeof(network)) != 0) {
            entry->isOtherTopicQuery = QEL_TRUE;
        }
        return PS_RECEIVE_PARAMETER_OK;
    }
    case MIG_RTPS_PID_SAMPLE_SIGNATURE: {
        if (self->sampleSignaturePool == nullptr) {
            return PS_RECEIVE_PARAMETER_OK;
        }
        if (entry->signature == nullptr) {
            entry->signature =
                static_cast<PRESSampleSignature *>(REDAFastBufferPool_getBuffer(self->sampleSignaturePool, -1));
            if (entry->signature == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample signature");
                return PS_RECEIVE_PARAMETER_STOP;
            }
        }
        if (!PRESSampleSignature_deserialize(nullptr, entry->signature, stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZATION_ERROR_s, "sample signature");
            return PS_RECEIVE_PARAMETER_STOP;
        }
        return PS_RECEIVE_PARAMETER_OK;
    }
    case MIG_RTPS_PID_RELATED_EPOCH: {
        uint32_t words[2] = {};
        QELCdrStream_deserializeUnsignedLong(stream, &words[0]);
        QELCdrStream_deserializeUnsignedLong(stream, &words[1]);
        first.sampleInfoExtension[0] = reinterpret_cast<void *>(static_cast<uintptr_t>(words[0]));
        first.sampleInfoExtension[1] = reinterpret_cast<void *>(static_cast<uintptr_t>(words[1]));
        return PS_RECEIVE_PARAMETER_OK;
    }
    default:
        return PsReceive_unknownParameter(rawId);
    }
}

QELBool PsReceive_storeLocalInlineQos(const PRESPsReaderQueueLocalSample *local, PRESPsReaderQueueEntry *entry,
                                      PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (PsReceive_isZeroGuid(entry->originalVirtualWriterGuid) && writer != nullptr) {
        entry->originalVirtualWriterGuid = writer->virtualWriterGuid;
    }
    entry->isForThisReader = QEL_TRUE;
    if (!PsReceive_isZeroGuid(local->originalWriterGuid)) {
        MIGRtps_readGuid(reinterpret_cast<const unsigned char *>(&local->originalWriterGuid),
                         &entry->originalVirtualWriterGuid);
    }
    if (!PsReceive_isUnknownSn(local->originalWriterSn) && !PsReceive_isZeroSn(local->originalWriterSn)) {
        entry->originalVirtualSn = local->originalWriterSn;
    }
    if (!PsReceive_isZeroGuid(local->relatedOriginalWriterGuid)) {
        entry->relatedOriginalVirtualWriterGuid = local->relatedOriginalWriterGuid;
        entry->relatedOriginalVirtualSn = local->relatedOriginalWriterSn;
    }
    if (!PsReceive_isZeroGuid(local->sourceGuid)) {
        entry->sourceGuid = local->sourceGuid;
    }
    if (!PsReceive_isZeroGuid(local->relatedSourceGuid)) {
        entry->relatedSourceGuid = local->relatedSourceGuid;
    }
    if (!PsReceive_isZeroGuid(local->relatedReaderGuid)) {
        entry->relatedReaderGuid = local->relatedReaderGuid;
    }
    /* Only the upper half is the sample's, as of a received STATUS_INFO: the dispose and unregister bits say
     * nothing to a keyless reader. */
    if ((local->statusFlags & 0xFFFF0000u) != 0) {
        entry->embeddedSample.statusFlags = local->statusFlags & 0xFFFF0000u;
    }
    return QEL_TRUE;
}

/* Plug-ins whose samples filters may read in serialized form. */
const uint32_t kPsReceiveKindJava = 0x4A415641u;

bool PsReceive_filtersSerialized(const PRESPsReaderQueue *self)
{
    const uint32_t kind = self->typePlugin->kind;
    return kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA1 || kind == kPsReceiveKindJava ||
           kind == PRES_TYPEPLUGIN_KIND_SERIALIZED || kind == PRES_TYPEPLUGIN_KIND_DYNAMIC_DATA2 ||
           self->filterOnSerializedOnly;
}

/* A view of the payload, decoded first when protected; false (logged, reason 3) when decoding failed. */
bool PsReceive_payloadView(PRESPsReaderQueue *self, const char *payload, int32_t size,
                           PRESSecurityHandle remoteCryptoData, int32_t *reason, QELCdrStream *view)
{
    PRESReaderQueueSecurityDecodeContext &decode = self->securityDecodeContext;
    const char *start = payload;
    int32_t length = size;
    if (decode.participant != nullptr && remoteCryptoData != nullptr && !decode.isDecoded) {
        unsigned char *buffer = PRESPsReaderQueue_getDecodeBuffer(size, self);
        if (buffer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "serialized sample buffer");
            if (reason != nullptr) {
                *reason = PRES_PS_READER_QUEUE_STORE_REASON_DECODE;
            }
            return false;
        }
        decode.buffer = reinterpret_cast<char *>(buffer);
        decode.bufferLength = size;
        if (!PRESReaderQueueSecurity_decode(&decode, remoteCryptoData, payload, size)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "decode");
            if (reason != nullptr) {
                *reason = PRES_PS_READER_QUEUE_STORE_REASON_DECODE;
            }
            return false;
        }
        decode.isDecoded = QEL_TRUE;
    }
    if (decode.isDecoded) {
        start = decode.buffer;
        length = decode.bufferLength;
    }
    const uint8_t endianness = self->stream->streamEndianness;
    const uint16_t encapsulation = self->stream->encapsulationId;
    QELCdrStream_init(view);
    QELCdrStream_setBuffer(view, const_cast<char *>(start), length);
    QELCdrStream_setEndianness(view, endianness);
    view->encapsulationId = encapsulation;
    return true;
}

void PsReceive_endDecode(PRESPsReaderQueue *self)
{
    PRESReaderQueueSecurityDecodeContext &decode = self->securityDecodeContext;
    decode.isDecoded = QEL_FALSE;
    if (decode.buffer != nullptr && decode.buffer != reinterpret_cast<char *>(self->serializedSampleBuffer)) {
        QELOsapiHeap_freeBufferAligned(decode.buffer);
    }
    decode.buffer = nullptr;
    decode.bufferLength = 0;
}

/* Whether an installed query condition reads serialized data. */
bool PsReceive_hasSerializedQueryConditions(const PRESPsReaderQueue *self)
{
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        if ((self->installedQueryConditionMask & (1u << slot)) != 0 &&
            self->queryConditionFilterInfo[slot].evaluateOnSerialized) {
            return true;
        }
    }
    return false;
}

/*
 * The query conditions judge the payload while it is at hand, so that
 * admission need not serialize the sample again; the entry records the
 * epoch only when every installed condition could judge it here.
 */
void PsReceive_evaluateQueryConditions(PRESPsReaderQueue *self, PRESReaderQueueSample *sample,
                                       PRESPsReaderQueueEntry *entry, QELCdrStream *view)
{
    if (self->installedQueryConditionMask == 0 || entry->filterResult == 2 || !sample->hasData) {
        return;
    }
    PRESFilterSampleInfo origin;
    PRESPsReaderQueue_fillSampleOriginI(&origin, sample);
    const int32_t payload = QELCdrStream_getCurrentPositionOffset(view);
    bool complete = true;
    for (int32_t slot = 0; slot < self->property.maxQueryConditionFilters && slot < 32; ++slot) {
        const uint32_t bit = 1u << slot;
        if ((self->installedQueryConditionMask & bit) == 0) {
            continue;
        }
        const PRESPsReaderQueueQueryConditionContentFilterEntry &s = self->queryConditionFilterInfo[slot];
        if (!s.evaluateOnSerialized || s.evaluateSerialized == nullptr) {
            complete = false;
            continue;
        }
        QELCdrStream_setCurrentPositionOffset(view, payload);
        if (s.evaluateSerialized(s.filterContext, s.filterData, s.filterParameters, view, &origin)) {
            sample->queryConditionMask |= bit;
        } else {
            sample->queryConditionMask &= ~bit;
        }
    }
    QELCdrStream_setCurrentPositionOffset(view, payload);
    if (complete) {
        entry->queryConditionEpoch = self->queryConditionEpoch;
    }
}

/* The filters that read serialized data; false (logged) for an unknown encapsulation. */
bool PsReceive_filterSerialized(PRESPsReaderQueue *self, PRESReaderQueueSample *sample, PRESPsReaderQueueEntry *entry,
                                QELCdrStream *view)
{
    if (sample == &entry->embeddedSample) {
        if (QELCdrStream_getRemainder(view) < 4) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize encapsulation");
            return false;
        }
        const unsigned char *octets = reinterpret_cast<const unsigned char *>(view->currentPosition);
        const uint32_t id = (static_cast<uint32_t>(octets[0]) << 8) | octets[1];
        if (!QELCdrEncapsulation_isValidId(id) || id == 4 || id == 5) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize encapsulation");
            return false;
        }
        QELCdrStream_readEncapsulationHeader(view);
    }
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    if (filter != nullptr && filter->evaluatesSerialized && filter->evaluate != nullptr && sample->filterResult == 0) {
        PRESFilterSampleInfo origin;
        PRESPsReaderQueue_fillSampleOriginI(&origin, sample);
        sample->filterResult = filter->evaluate(filter->filterData, view, &origin) ? 1 : 2;
        if (sample == &entry->embeddedSample) {
            entry->filterResult = sample->filterResult;
        }
    }
    PsReceive_evaluateQueryConditions(self, sample, entry, view);
    return true;
}

} // namespace

void PRESPsReaderQueue_fillSampleOriginI(PRESFilterSampleInfo *origin, const PRESReaderQueueSample *sample)
{
    PRESCommon_fillSampleOriginRecord(
        origin, reinterpret_cast<const uint32_t *>(&sample->relatedOriginalVirtualWriterGuid),
        &sample->relatedOriginalVirtualSn, reinterpret_cast<const uint32_t *>(&sample->relatedSourceGuid),
        reinterpret_cast<const uint32_t *>(&sample->relatedReaderGuid), 0);
}

QELBool PRESPsReaderQueue_filtersSerializedI(const PRESPsReaderQueue *self)
{
    return PsReceive_filtersSerialized(self) ? QEL_TRUE : QEL_FALSE;
}

void PRESPsReaderQueue_countCachedSample(PRESPsReaderQueue *self)
{
    ++self->cachedSampleCount;
    if (self->cacheStatus != nullptr) {
        self->cacheStatus->sampleCount = self->cachedSampleCount;
        if (self->cacheStatus->peakSampleCount < self->cachedSampleCount) {
            self->cacheStatus->peakSampleCount = self->cachedSampleCount;
        }
    }
}

PRESPsReaderQueueEntry *PRESPsReaderQueue_getQueueEntry(PRESPsReaderQueue *self, int32_t *reason, QELBool withSample,
                                                        QELBool hasPayload, QELBool getDataNow, QELBool checkLimit)
{
    if (checkLimit && self->maxSamples >= 0 && self->maxSamples <= self->cachedSampleCount) {
        *reason = PRES_PS_READER_QUEUE_ENTRY_REASON_LIMIT;
        return nullptr;
    }
    PRESPsReaderQueueEntry *entry =
        static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(self->entryPool, -1));
    if (entry == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "entry");
        *reason = PRES_PS_READER_QUEUE_ENTRY_REASON_NO_MEMORY;
        return nullptr;
    }
    /* Zero is every field's start but the two below; the states are the queue's own words. */
    memset(entry, 0, sizeof(*entry));
    entry->relatedOriginalVirtualSn.high = -1;
    entry->relatedOriginalVirtualSn.low = 0xFFFFFFFFu;
    entry->encapsulationId = 0xFFFF;
    entry->groupSampleNode.viewState = &self->viewState;
    entry->groupSampleNode.instanceState = &self->instanceState;
    if (!withSample) {
        return entry;
    }
    PRESReaderQueueSample &sample = entry->embeddedSample;
    sample.entry = entry;
    sample.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    if (hasPayload) {
        sample.hasData = QEL_TRUE;
        if (getDataNow) {
            sample.data = self->typePlugin->get_sample(self->typePluginEndpointData, &sample.dataHandle);
            if (sample.data == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_CREATE_s, "sample");
                REDAFastBufferPool_returnBuffer(self->entryPool, entry);
                *reason = PRES_PS_READER_QUEUE_ENTRY_REASON_NO_MEMORY;
                return nullptr;
            }
        }
    } else {
        if (self->sharedSample == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "shared sample");
            REDAFastBufferPool_returnBuffer(self->entryPool, entry);
            *reason = PRES_PS_READER_QUEUE_ENTRY_REASON_NO_MEMORY;
            return nullptr;
        }
        sample.data = self->sharedSample;
    }
    REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &sample.node);
    PRESPsReaderQueue_countCachedSample(self);
    return entry;
}

QELBool PRESPsReaderQueue_storeInlineQos(const COMMENDReceivedSample *received,
                                         const PRESPsReaderQueueLocalSample *local, PRESPsReaderQueueEntry *entry,
                                         PRESPsReaderQueue *self, PRESPsReaderQueueRemoteWriterQueue *writer)
{
    if (local != nullptr) {
        return PsReceive_storeLocalInlineQos(local, entry, writer);
    }
    QELBool result = QEL_TRUE;
    self->reception.coherentSetSn.high = -1;
    self->reception.coherentSetSn.low = 0xFFFFFFFFu;
    memset(&self->reception.directedReaderGuid, 0, sizeof(self->reception.directedReaderGuid));
    const MIGGeneratorSample &s = received->sample;
    if ((s.flags & MIG_RTPS_DATA_FLAG_Q) != 0) {
        const int32_t length = s.inlineQos.pointer != nullptr && s.inlineQos.length > 0 ? s.inlineQos.length : 0;
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, s.inlineQos.pointer, length);
        QELCdrStream_setEndianness(&stream, (s.flags & kPsReceiveFlagLittleEndian) != 0 ? 1 : 0);
        int32_t total = 0;
        for (;;) {
            uint16_t id = 0;
            uint16_t parameterLength = 0;
            /* A header that does not fit is a list without its end. */
            if (total + 4 > length || !QELCdrStream_deserializeUnsignedShort(&stream, &id) ||
                !QELCdrStream_deserializeUnsignedShort(&stream, &parameterLength)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "sentinel not found in inline params");
                return QEL_FALSE;
            }
            if (id == MIG_RTPS_PID_SENTINEL) {
                break;
            }
            /* Headers are read aligned: the value's end is counted from where it starts, padding included. */
            const int32_t valueStart = QELCdrStream_getCurrentPositionOffset(&stream);
            total = valueStart + parameterLength;
            if (total >= length) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_TEXT_s, "sentinel not found in inline params");
                return QEL_FALSE;
            }
            /* The handler reads within the parameter only. */
            QELCdrStream value = stream;
            value.bufferLength = valueStart + parameterLength;
            const PsReceiveParameterOutcome outcome =
                PsReceive_storeParameter(self, received, entry, writer, &value, id);
            if (outcome == PS_RECEIVE_PARAMETER_STOP) {
                return QEL_FALSE;
            }
            if (outcome == PS_RECEIVE_PARAMETER_SOFT_FAILURE) {
                result = QEL_FALSE;
            }
            QELCdrStream_setCurrentPositionOffset(&stream, valueStart + parameterLength);
        }
    }
    entry->coherentSetSn = self->reception.coherentSetSn;
    if (writer != nullptr) {
        if (PsReceive_isZeroGuid(entry->originalVirtualWriterGuid)) {
            entry->originalVirtualWriterGuid = writer->virtualWriterGuid;
        }
        if (PsReceive_isZeroGuid(entry->sourceGuid)) {
            entry->sourceGuid = writer->virtualWriterGuid;
        }
    }
    const MIGRtpsGuid &directed = self->reception.directedReaderGuid;
    entry->isForThisReader =
        PsReceive_isZeroGuid(directed) || memcmp(&directed, &self->property.readerGuid, sizeof(directed)) == 0;
    return result;
}

QELBool PRESPsReaderQueue_storeBatchSampleInfo(PRESPsReaderQueueEntry *entry, PRESPsReaderQueue *self,
                                               PRESReaderQueueSample *sample, int32_t *serializedSize,
                                               const COMMENDReceivedSample *received,
                                               const PRESReaderQueueSample *previous, QELBool *endsCoherentSet)
{
    QELCdrStream *stream = self->batchSampleInfoStream;
    uint8_t ignored = 0;
    uint8_t infoFlags = 0;
    uint16_t octetsToInlineQos = 0;
    uint32_t size = 0;
    if (QELCdrStream_getRemainder(stream) < 8) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZATION_ERROR_s, "deserialize batch sample info");
        return QEL_FALSE;
    }
    QELCdrStream_deserializeOctet(stream, &ignored);
    QELCdrStream_deserializeOctet(stream, &infoFlags);
    QELCdrStream_deserializeUnsignedShort(stream, &octetsToInlineQos);
    QELCdrStream_deserializeUnsignedLong(stream, &size);
    const int32_t fixedEnd = QELCdrStream_getCurrentPositionOffset(stream);
    bool ok = true;
    if ((infoFlags & kPsReceiveBatchTimestamp) != 0) {
        uint32_t seconds = 0;
        uint32_t fraction = 0;
        ok = QELCdrStream_getRemainder(stream) >= 8 && QELCdrStream_deserializeUnsignedLong(stream, &seconds) &&
             QELCdrStream_deserializeUnsignedLong(stream, &fraction);
        sample->sourceTimestamp.sec = static_cast<int32_t>(seconds);
        sample->sourceTimestamp.frac = fraction;
        sample->hasSourceTimestamp = QEL_TRUE;
    } else if (previous != nullptr) {
        sample->sourceTimestamp = previous->sourceTimestamp;
        sample->hasSourceTimestamp = previous->hasSourceTimestamp;
    } else {
        sample->sourceTimestamp = entry->embeddedSample.sourceTimestamp;
        sample->hasSourceTimestamp = entry->embeddedSample.hasSourceTimestamp;
    }
    if ((infoFlags & kPsReceiveBatchNoData) != 0) {
        sample->discard = QEL_TRUE;
    } else if ((infoFlags & kPsReceiveBatchData) != 0) {
        sample->hasData = QEL_TRUE;
        sample->data = nullptr;
    } else {
        sample->data = self->sharedSample;
        sample->hasData = QEL_FALSE;
        size = 0;
    }
    uint32_t offset = 1;
    if (ok && (infoFlags & kPsReceiveBatchSnOffset) != 0) {
        ok = QELCdrStream_deserializeUnsignedLong(stream, &offset);
    }
    if (previous == nullptr) {
        sample->writerSn = received->sample.secondSn;
    } else {
        sample->writerSn = PRESReaderQueue_batchSampleNumber(previous->writerSn, offset);
    }
    sample->originalVirtualWriterGuid = entry->virtualWriterGuid;
    sample->virtualSn = sample->writerSn;
    memset(&sample->relatedOriginalVirtualWriterGuid, 0, sizeof(sample->relatedOriginalVirtualWriterGuid));
    memset(&sample->relatedReaderGuid, 0, sizeof(sample->relatedReaderGuid));
    memset(&sample->relatedSourceGuid, 0, sizeof(sample->relatedSourceGuid));
    sample->relatedOriginalVirtualSn.high = -1;
    sample->relatedOriginalVirtualSn.low = 0xFFFFFFFFu;
    sample->statusFlags = 0;
    sample->sourceGuid = entry->sourceGuid;
    *serializedSize = static_cast<int32_t>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size);
    sample->serializedSize = *serializedSize;
    /* octetsToInlineQos counts from the end of its own field, as writers put it: the size word is inside it. */
    const int32_t countedFrom = fixedEnd - 4;
    if (ok) {
        ok = static_cast<int32_t>(octetsToInlineQos) >= 4 &&
             QELCdrStream_setCurrentPositionOffset(stream, countedFrom) &&
             QELCdrStream_getRemainder(stream) >= static_cast<int32_t>(octetsToInlineQos) &&
             QELCdrStream_setCurrentPositionOffset(stream, countedFrom + octetsToInlineQos);
    }
    const bool ownVendor = received->vendorId == kPsReceiveOwnVendor;
    bool hasStatus = false;
    while (ok && (infoFlags & kPsReceiveBatchInlineQos) != 0) {
        uint16_t id = 0;
        uint16_t length = 0;
        if (QELCdrStream_getRemainder(stream) < 4) {
            ok = false;
            break;
        }
        QELCdrStream_deserializeUnsignedShort(stream, &id);
        QELCdrStream_deserializeUnsignedShort(stream, &length);
        if (id == MIG_RTPS_PID_SENTINEL) {
            break;
        }
        const int32_t valueStart = QELCdrStream_getCurrentPositionOffset(stream);
        if (QELCdrStream_getRemainder(stream) < static_cast<int32_t>(length)) {
            ok = false;
            break;
        }
        QELCdrStream value = *stream;
        value.bufferLength = valueStart + length;
        const uint16_t plain = id & static_cast<uint16_t>(~kPsReceiveMustUnderstand);
        const char *guidName = nullptr;
        MIGRtpsGuid *guid = nullptr;
        if (plain == MIG_RTPS_PID_ORIGINAL_WRITER_INFO) {
            ok = PsReceive_readGuid(&value, &sample->originalVirtualWriterGuid) &&
                 PsReceive_readSn(&value, &sample->virtualSn);
        } else if (plain == MIG_RTPS_PID_STATUS_INFO) {
            uint32_t status = 0;
            ok = DISCBuiltin_deserializeUnsignedLong(nullptr, &status, &value, QEL_FALSE, QEL_TRUE, nullptr);
            sample->statusFlags |= status & 0xFFFF0000u;
            hasStatus = true;
        } else if (ownVendor && plain == MIG_RTPS_PID_RELATED_ORIGINAL_WRITER_INFO) {
            ok = PsReceive_readGuid(&value, &sample->relatedOriginalVirtualWriterGuid) &&
                 PsReceive_readSn(&value, &sample->relatedOriginalVirtualSn);
        } else if (ownVendor && plain == MIG_RTPS_PID_RELATED_READER_GUID) {
            guid = &sample->relatedReaderGuid;
            guidName = "related reader GUID";
        } else if (ownVendor && plain == MIG_RTPS_PID_SOURCE_GUID) {
            guid = &sample->sourceGuid;
            guidName = "source GUID";
        } else if (ownVendor && plain == MIG_RTPS_PID_RELATED_SOURCE_GUID) {
            guid = &sample->relatedSourceGuid;
            guidName = "related source GUID";
        } else if (ownVendor && plain == MIG_RTPS_PID_RELATED_EPOCH) {
            uint32_t words[2] = {};
            ok = QELCdrStream_deserializeUnsignedLong(&value, &words[0]) &&
                 QELCdrStream_deserializeUnsignedLong(&value, &words[1]);
            sample->sampleInfoExtension[0] = reinterpret_cast<void *>(static_cast<uintptr_t>(words[0]));
            sample->sampleInfoExtension[1] = reinterpret_cast<void *>(static_cast<uintptr_t>(words[1]));
        }
        if (guid != nullptr && !PsReceive_readNamedGuid(&value, guid, guidName)) {
            return QEL_FALSE;
        }
        if (ok) {
            QELCdrStream_setCurrentPositionOffset(stream, valueStart + length);
        }
    }
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZATION_ERROR_s, "deserialize batch sample info");
        return QEL_FALSE;
    }
    if (endsCoherentSet != nullptr) {
        /* A dispose or unregister has its status; only the end of a set has neither that nor data. */
        *endsCoherentSet =
            (infoFlags & (kPsReceiveBatchNoData | kPsReceiveBatchData | kPsReceiveBatchKey)) == 0 && !hasStatus
                ? QEL_TRUE
                : QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool PRESPsReaderQueue_storeSampleData(const PRESPsReaderQueueLocalSample *local, PRESReaderQueueSample *sample,
                                          PRESPsReaderQueue *self, int32_t *reason, PRESPsReaderQueueEntry *entry,
                                          const COMMENDReceivedSample *received, PRESSecurityHandle remoteCryptoData,
                                          int32_t serializedSize)
{
    (void)received;
    if (reason != nullptr) {
        *reason = PRES_PS_READER_QUEUE_STORE_REASON_OTHER;
    }
    if (local != nullptr) {
        if (local->data == nullptr) {
            sample->data = nullptr;
            return QEL_TRUE;
        }
        if (self->typePlugin->copy_sample == nullptr ||
            !self->typePlugin->copy_sample(self->typePluginEndpointData, sample->data, local->data)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "copy local data to sample");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    QELCdrStream *stream = self->stream;
    const int32_t payloadOffset = QELCdrStream_getCurrentPositionOffset(stream);
    const int32_t size = serializedSize < 0 ? 0 : serializedSize;
    QELBool result = QEL_TRUE;
    if (QELCdrStream_getRemainder(stream) < size) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "update stream offset");
        return QEL_FALSE;
    }
    const bool serializedKind = PsReceive_filtersSerialized(self);
    const PRESPsReaderQueueContentFilter *filter =
        static_cast<const PRESPsReaderQueueContentFilter *>(self->contentFilter);
    const bool embedded = sample == &entry->embeddedSample;
    const bool contentFilter = filter != nullptr && sample->filterResult == 0;
    if (!sample->discard && serializedKind && (contentFilter || PsReceive_hasSerializedQueryConditions(self))) {
        QELCdrStream view;
        if (!PsReceive_payloadView(self, stream->currentPosition, size, remoteCryptoData, reason, &view)) {
            PsReceive_endDecode(self);
            return QEL_FALSE;
        }
        if (!PsReceive_filterSerialized(self, sample, entry, &view)) {
            PsReceive_endDecode(self);
            return QEL_FALSE;
        }
    }
    if (!sample->discard && self->computeSampleHash) {
        /* Repeated messages are told apart by this hash: over the payload after the embedded sample's header. */
        QELCdrStream view;
        if (!PsReceive_payloadView(self, stream->currentPosition, size, remoteCryptoData, reason, &view)) {
            PsReceive_endDecode(self);
            return QEL_FALSE;
        }
        const int32_t skipped = embedded && view.bufferLength >= 4 ? 4 : 0;
        QELCdrMD5_digest(sample->sampleHash, view.bufferStart + skipped, view.bufferLength - skipped);
    }
    const bool skip =
        serializedKind && entry->filterResult == 2 &&
        (self->typePlugin->kind != kPsReceiveKindJava || (filter != nullptr && filter->evaluatesSerialized));
    if (!sample->discard && !skip && self->typePlugin->deserialize != nullptr) {
        QELCdrStream view;
        if (!PsReceive_payloadView(self, stream->currentPosition, size, remoteCryptoData, reason, &view)) {
            PsReceive_endDecode(self);
            return QEL_FALSE;
        }
        QELBool drop = QEL_FALSE;
        if (self->typePlugin->deserialize(self->typePluginEndpointData, &sample->data, &drop, &view,
                                          embedded ? QEL_TRUE : QEL_FALSE, QEL_TRUE, nullptr)) {
            if (embedded) {
                entry->encapsulationId = view.encapsulationId;
            }
            if (drop) {
                sample->discard = QEL_TRUE;
            }
        } else {
            /* A payload that cannot be read is dropped, not a failure of the store. */
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZE_sss, "sample", self->property.topicName,
                    self->property.typeName);
            sample->discard = QEL_TRUE;
        }
    }
    if (!QELCdrStream_setCurrentPositionOffset(stream, payloadOffset + size)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "update stream offset");
        result = QEL_FALSE;
    }
    PsReceive_endDecode(self);
    return result;
}
