#include <string.h>

#include "mig/Rtps.h"
#include "mig/RtpsParameter.h"
#include "pres/common/SampleSignature.h"
#include "pres/readerqueue/Collator.h"
#include "pres/readerqueue/CollatorInlineQosI.h"
#include "pres/readerqueue/ReaderQueueLog.h"
#include "pres/readerqueue/VirtualWriterListI.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_READER_QUEUE);

namespace {

const uint16_t PRES_CST_READER_COLLATOR_MUST_UNDERSTAND = 0x4000;

typedef PRESCstReaderCollatorParameterContext Context;

QELBool PRESCstReaderCollatorQos_guid(const unsigned char *value, MIGRtpsGuid *guid)
{
    MIGRtps_readGuid(value, guid);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_strength(Context &c, const unsigned char *value, uint16_t)
{
    c.entry->ownershipStrength = (int32_t)MIGRtps_read32(value, c.littleEndian);
    return QEL_TRUE;
}

void PRESCstReaderCollatorQos_readDuration(const Context &c, const unsigned char *value, QELNtpTime *duration)
{
    duration->sec = (int32_t)MIGRtps_read32(value, c.littleEndian);
    duration->frac = MIGRtps_read32(value + 4, c.littleEndian);
}

QELBool PRESCstReaderCollatorQos_deadline(Context &c, const unsigned char *value, uint16_t)
{
    PRESCstReaderCollatorQos_readDuration(c, value, &c.entry->deadline);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_latencyBudget(Context &c, const unsigned char *value, uint16_t)
{
    PRESCstReaderCollatorQos_readDuration(c, value, &c.entry->latencyBudget);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_lifespan(Context &c, const unsigned char *value, uint16_t)
{
    QELNtpTime lifespan;
    PRESCstReaderCollatorQos_readDuration(c, value, &lifespan);
    c.entry->lifespan = lifespan;
    PRESCstReaderCollatorRemoteWriterQueue *queue = c.remoteWriterQueue;
    if (queue != nullptr && (queue->lifespan.sec != lifespan.sec || queue->lifespan.frac != lifespan.frac)) {
        queue->lifespan = lifespan;
        if (!PRESReaderQueue_isInfiniteTime(lifespan)) {
            c.collator->hasExpiringEntries = QEL_TRUE;
        }
    }
    return QEL_TRUE;
}

/* Bitmap words, the bitmap, signature count, then four words per signature: all in the stream's order. */
QELBool PRESCstReaderCollatorQos_contentFilterInfo(Context &c, const unsigned char *value, uint16_t length)
{
    const uint32_t *ours = c.collator->contentFilterSignature;
    if (ours == nullptr) {
        return QEL_TRUE;
    }
    if (length < 4 || MIGRtps_read32(value, c.littleEndian) != 1 || length < 12) {
        c.deferredFailure = QEL_TRUE;
        return QEL_TRUE;
    }
    uint32_t bitmap = MIGRtps_read32(value + 4, c.littleEndian);
    uint32_t count = MIGRtps_read32(value + 8, c.littleEndian);
    if (count > (uint32_t)(length - 12) / 16) {
        c.deferredFailure = QEL_TRUE;
        return QEL_TRUE;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *signature = value + 12 + 16 * i;
        bool equal = true;
        for (int word = 0; word < 4 && equal; ++word) {
            equal = MIGRtps_read32(signature + 4 * word, c.littleEndian) == ours[word];
        }
        if (equal) {
            /* Position i counts from the bitmap's most significant bit; past the word there is no pass bit. */
            bool passed = i < 32 && ((bitmap >> (31 - i)) & 1u) != 0;
            c.entry->inlineContentFilterResult = passed ? 1 : 2;
            break;
        }
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_coherentSet(Context &c, const unsigned char *value, uint16_t)
{
    MIGRtps_readSequenceNumber(value, &c.data->coherentSetSn, c.littleEndian);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_directedWrite(Context &c, const unsigned char *value, uint16_t)
{
    MIGRtpsGuid *guid = &c.data->directedWriteGuid;
    guid->prefix.hostId = MIGRtps_read32(value, c.littleEndian);
    guid->prefix.appId = MIGRtps_read32(value + 4, c.littleEndian);
    guid->prefix.instanceId = MIGRtps_read32(value + 8, c.littleEndian);
    guid->objectId = MIGRtps_read32(value + 12, c.littleEndian);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_originalWriterInfo(Context &c, const unsigned char *value, uint16_t)
{
    if (c.sample != nullptr) {
        PRESCstReaderCollatorQos_guid(value, &c.sample->virtualWriterGuid);
        MIGRtps_readSequenceNumber(value + 16, &c.sample->virtualSn, c.littleEndian);
    } else {
        PRESCstReaderCollatorQos_guid(value, &c.entry->originalWriterGuid);
        MIGRtps_readSequenceNumber(value + 16, &c.entry->virtualSn, c.littleEndian);
    }
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_relatedSampleIdentity(Context &c, const unsigned char *value, uint16_t)
{
    MIGRtpsGuid *guid = c.sample != nullptr ? &c.sample->relatedWriterGuid : &c.entry->relatedWriterGuid;
    REDASequenceNumber *sn = c.sample != nullptr ? &c.sample->relatedSn : &c.entry->relatedSn;
    PRESCstReaderCollatorQos_guid(value, guid);
    MIGRtps_readSequenceNumber(value + 16, sn, c.littleEndian);
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_keyHash(Context &c, const unsigned char *value, uint16_t)
{
    const PRESCstReaderCollator *self = c.collator;
    QELBool writerXcdr2 = c.remoteWriterQueue != nullptr && c.remoteWriterQueue->sendsXcdr2;
    QELBool secondary = self->secondaryInstanceList != nullptr && !writerXcdr2;
    PRESCstReaderCollatorKeyHash *slot = secondary ? c.secondaryKeyHash : c.keyHash;
    memcpy(slot->value, value, 16);
    slot->length = 16;
    slot->kind = PRESCstReaderCollator_keyHashKind(self, writerXcdr2);
    *(secondary ? &c.secondaryKnown : &c.primaryKnown) = QEL_TRUE;
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_statusInfo(Context &c, const unsigned char *value, uint16_t)
{
    /* Status info travels most significant octet first, whatever the stream's order. */
    uint32_t statusInfo = MIGRtps_read32(value, QEL_FALSE);
    PRESCstReaderCollatorSample *sample = c.sample != nullptr ? c.sample : &c.entry->firstSample;
    sample->statusInfoFlags |= statusInfo & 0xFFFF0000u;
    c.instanceStateChange = (int32_t)(2 * (statusInfo & 1u) + ((statusInfo >> 1) & 1u));
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_relatedReader(Context &c, const unsigned char *value, uint16_t)
{
    return PRESCstReaderCollatorQos_guid(value, c.sample != nullptr ? &c.sample->relatedReaderGuid
                                                                    : &c.entry->relatedReaderGuid);
}

QELBool PRESCstReaderCollatorQos_source(Context &c, const unsigned char *value, uint16_t)
{
    return PRESCstReaderCollatorQos_guid(value, c.sample != nullptr ? &c.sample->sourceGuid : &c.entry->sourceGuid);
}

QELBool PRESCstReaderCollatorQos_relatedSource(Context &c, const unsigned char *value, uint16_t)
{
    return PRESCstReaderCollatorQos_guid(value, c.sample != nullptr ? &c.sample->relatedSourceGuid
                                                                    : &c.entry->relatedSourceGuid);
}

QELBool PRESCstReaderCollatorQos_topicQuery(Context &c, const unsigned char *value, uint16_t)
{
    MIGRtpsGuid guid;
    PRESCstReaderCollatorQos_guid(value, &guid);
    c.entry->topicQueryMatch = MIGRtpsGuid_equals(&guid, &c.collator->property.topicQueryGuid);
    c.entry->isOtherTopicQuery = c.entry->topicQueryMatch ? QEL_FALSE : QEL_TRUE;
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_sampleSignature(Context &c, const unsigned char *value, uint16_t length)
{
    PRESCstReaderCollator *self = c.collator;
    if (!self->property.deserializeSampleSignature || self->sampleSignaturePool == nullptr) {
        return QEL_TRUE;
    }
    PRESSampleSignature *signature =
        static_cast<PRESSampleSignature *>(REDAFastBufferPool_getBuffer(self->sampleSignaturePool, -1));
    if (signature == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_GET_s, "sample signature");
        return QEL_FALSE;
    }
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, reinterpret_cast<char *>(const_cast<unsigned char *>(value)), length);
    QELCdrStream_setEndianness(&stream, c.littleEndian ? 1 : 0);
    if (!PRESSampleSignature_deserialize(nullptr, signature, &stream)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_DESERIALIZATION_ERROR_s, "sample signature");
        REDAFastBufferPool_returnBuffer(self->sampleSignaturePool, signature);
        return QEL_FALSE;
    }
    if (c.entry->signature != nullptr) {
        REDAFastBufferPool_returnBuffer(self->sampleSignaturePool, c.entry->signature);
    }
    c.entry->signature = signature;
    return QEL_TRUE;
}

QELBool PRESCstReaderCollatorQos_epoch(Context &c, const unsigned char *value, uint16_t)
{
    PRESCstReaderCollatorSample *sample = c.sample != nullptr ? c.sample : &c.entry->firstSample;
    sample->extraWords[0] = MIGRtps_read32(value, c.littleEndian);
    sample->extraWords[1] = MIGRtps_read32(value + 4, c.littleEndian);
    return QEL_TRUE;
}

/* One row per inline parameter the collator reads: its presence bit, the octets its value needs. */
struct PRESCstReaderCollatorQosRow {
    uint16_t id;
    uint32_t presence;
    uint16_t minimumLength;
    bool readInBatch;
    QELBool (*handler)(Context &c, const unsigned char *value, uint16_t length);
};

#define PRES_CST_READER_COLLATOR_PID(NAME) MIG_RTPS_PID_##NAME

const PRESCstReaderCollatorQosRow PRES_CST_READER_COLLATOR_QOS_TABLE[] = {
    {0x0006, PRES_CST_READER_COLLATOR_QOS_OWNERSHIP_STRENGTH, 4, false, PRESCstReaderCollatorQos_strength},
    {0x001a, PRES_CST_READER_COLLATOR_QOS_RELIABILITY, 0, false, nullptr},
    {0x001b, PRES_CST_READER_COLLATOR_QOS_LIVELINESS, 0, false, nullptr},
    {0x001d, PRES_CST_READER_COLLATOR_QOS_DURABILITY, 0, false, nullptr},
    {0x001f, PRES_CST_READER_COLLATOR_QOS_OWNERSHIP, 0, false, nullptr},
    {0x0021, PRES_CST_READER_COLLATOR_QOS_PRESENTATION, 0, false, nullptr},
    {0x0023, PRES_CST_READER_COLLATOR_QOS_DEADLINE, 8, false, PRESCstReaderCollatorQos_deadline},
    {0x0025, PRES_CST_READER_COLLATOR_QOS_DESTINATION_ORDER, 0, false, nullptr},
    {0x0027, PRES_CST_READER_COLLATOR_QOS_LATENCY_BUDGET, 8, false, PRESCstReaderCollatorQos_latencyBudget},
    {0x0029, PRES_CST_READER_COLLATOR_QOS_PARTITION, 0, false, nullptr},
    {0x002b, PRES_CST_READER_COLLATOR_QOS_LIFESPAN, 8, false, PRESCstReaderCollatorQos_lifespan},
    {0x0049, PRES_CST_READER_COLLATOR_QOS_TRANSPORT_PRIORITY, 0, false, nullptr},
    {PRES_CST_READER_COLLATOR_PID(CONTENT_FILTER_INFO), PRES_CST_READER_COLLATOR_QOS_CONTENT_FILTER_INFO, 0, false,
     PRESCstReaderCollatorQos_contentFilterInfo},
    {PRES_CST_READER_COLLATOR_PID(COHERENT_SET), PRES_CST_READER_COLLATOR_QOS_COHERENT_SET, 8, false,
     PRESCstReaderCollatorQos_coherentSet},
    {PRES_CST_READER_COLLATOR_PID(DIRECTED_WRITE), 0, 16, false, PRESCstReaderCollatorQos_directedWrite},
    {PRES_CST_READER_COLLATOR_PID(ORIGINAL_WRITER_INFO), 0, 24, true, PRESCstReaderCollatorQos_originalWriterInfo},
    {PRES_CST_READER_COLLATOR_PID(KEY_HASH), 0, 16, true, PRESCstReaderCollatorQos_keyHash},
    {PRES_CST_READER_COLLATOR_PID(STATUS_INFO), 0, 4, true, PRESCstReaderCollatorQos_statusInfo},
    {PRES_CST_READER_COLLATOR_PID(RELATED_ORIGINAL_WRITER_INFO), 0, 24, true,
     PRESCstReaderCollatorQos_relatedSampleIdentity},
    {PRES_CST_READER_COLLATOR_PID(RELATED_READER_GUID), 0, 16, true, PRESCstReaderCollatorQos_relatedReader},
    {PRES_CST_READER_COLLATOR_PID(SOURCE_GUID), 0, 16, true, PRESCstReaderCollatorQos_source},
    {PRES_CST_READER_COLLATOR_PID(RELATED_SOURCE_GUID), 0, 16, true, PRESCstReaderCollatorQos_relatedSource},
    {PRES_CST_READER_COLLATOR_PID(TOPIC_QUERY_GUID), 0, 16, false, PRESCstReaderCollatorQos_topicQuery},
    {PRES_CST_READER_COLLATOR_PID(SAMPLE_SIGNATURE), 0, 0, false, PRESCstReaderCollatorQos_sampleSignature},
    {PRES_CST_READER_COLLATOR_PID(RELATED_EPOCH), 0, 8, true, PRESCstReaderCollatorQos_epoch},
};

#undef PRES_CST_READER_COLLATOR_PID

const PRESCstReaderCollatorQosRow *PRESCstReaderCollatorQos_find(uint16_t id)
{
    for (const PRESCstReaderCollatorQosRow &row : PRES_CST_READER_COLLATOR_QOS_TABLE) {
        if (row.id == id) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

int32_t PRESCstReaderCollator_keyHashKind(const PRESCstReaderCollator *self, QELBool xcdr2)
{
    int32_t kind = xcdr2 ? PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2 : PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR;
    return self->property.forceMd5KeyHash ? kind + 1 : kind;
}

PRESCstReaderCollatorParameterResult PRESCstReaderCollator_readParameters(Context &c, const unsigned char *list,
                                                                          int32_t length)
{
    int32_t offset = 0;
    for (;;) {
        if (length - offset < 4) {
            return PRES_CST_READER_COLLATOR_PARAMETERS_NO_SENTINEL;
        }
        uint16_t id = MIGRtps_read16(list + offset, c.littleEndian);
        uint16_t parameterLength = MIGRtps_read16(list + offset + 2, c.littleEndian);
        offset += 4;
        if (id == MIG_RTPS_PID_SENTINEL) {
            c.end = offset;
            return PRES_CST_READER_COLLATOR_PARAMETERS_OK;
        }
        const bool mustUnderstand = (id & PRES_CST_READER_COLLATOR_MUST_UNDERSTAND) != 0;
        id = (uint16_t)(id & ~PRES_CST_READER_COLLATOR_MUST_UNDERSTAND);
        if (parameterLength > length - offset) {
            return PRES_CST_READER_COLLATOR_PARAMETERS_TRUNCATED;
        }
        const unsigned char *value = list + offset;
        const PRESCstReaderCollatorQosRow *row = PRESCstReaderCollatorQos_find(id);
        if (c.sample != nullptr) {
            /* A batch sample's list: the per-sample parameters are read, every other one skipped. */
            if (row != nullptr && row->readInBatch) {
                if (parameterLength < row->minimumLength) {
                    return PRES_CST_READER_COLLATOR_PARAMETERS_TRUNCATED;
                }
                if (!row->handler(c, value, parameterLength)) {
                    return PRES_CST_READER_COLLATOR_PARAMETERS_FAILED;
                }
            }
        } else if (row != nullptr) {
            if (parameterLength < row->minimumLength) {
                return PRES_CST_READER_COLLATOR_PARAMETERS_TRUNCATED;
            }
            c.entry->inlineQosMask |= row->presence;
            if (row->handler != nullptr && !row->handler(c, value, parameterLength)) {
                return PRES_CST_READER_COLLATOR_PARAMETERS_FAILED;
            }
        } else if (mustUnderstand) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "dropping message due to incompatible inline QoS");
            return PRES_CST_READER_COLLATOR_PARAMETERS_FAILED;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_RQ_LOG_FAILURE_s, "ignoring unknown inline QoS");
        }
        offset += parameterLength;
    }
}

QELBool PRESCstReaderCollator_skipInlineParameters(QELCdrStream *stream)
{
    const unsigned char *cursor = reinterpret_cast<const unsigned char *>(stream->currentPosition);
    if (!MIGRtpsInlineQos_skip(&cursor, stream->streamEndianness == 0, QELCdrStream_getRemainder(stream))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_RQ_LOG_FAILURE_s, "deserialize inline parameter");
        return QEL_FALSE;
    }
    stream->currentPosition = reinterpret_cast<char *>(const_cast<unsigned char *>(cursor));
    return QEL_TRUE;
}
