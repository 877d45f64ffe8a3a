#include <string.h>

#include "cdr/ParameterList.h"
#include "cdr/Stream.h"
#include "mig/RtpsParameter.h"
#include "osapi/Heap.h"
#include "pres/common/TypePlugin.h"
#include "reda/FastBufferPool.h"
#include "writer_history/WriterHistoryDriverFilter.h"
#include "writer_history/WriterHistoryDriverI.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_WRITER_HISTORY);

/*
 * Filters applied by the driver: a channel's filter to a sample being added
 * (it chooses the session), and a reader's filter to a stored sample (its
 * answer goes into the sample's filter status).
 */

namespace {

const char *const kCdrRequired = "CDR encapsulation support is required to filter on serialized data";

/* A stream over no buffer at all. */
void Filter_emptyStream(QELCdrStream *stream)
{
    memset(stream, 0, sizeof(*stream));
    QELCdrStream_init(stream);
}

/* A buffer for the serialized form of a sample being filtered: from the pool or the heap. */
struct FilterBuffer {
    char *pointer;
    int32_t size;
    QELBool pooled;
};

QELBool Filter_getBuffer(PRESWriterHistoryDriver *self, FilterBuffer *buffer, const void *userSample,
                         QELCdrEncapsulationId id)
{
    int32_t poolMax = self->property.poolBufferMaxSize;
    int32_t size = -1;
    if (poolMax >= 0) {
        if (self->typePlugin->get_serialized_sample_size == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
            return QEL_FALSE;
        }
        uint32_t computed =
            self->typePlugin->get_serialized_sample_size(self->endpointData, QEL_TRUE, id, 0, userSample);
        size = computed > 0x7FFFFFF0u ? 0x7FFFFFF0 : (int32_t)computed;
    }
    if (poolMax < 0 || size <= poolMax) {
        buffer->pooled = QEL_TRUE;
        buffer->pointer = self->serializedSamplePool != nullptr
                              ? (char *)REDAFastBufferPool_getBuffer(self->serializedSamplePool, -1)
                              : nullptr;
        buffer->size = buffer->pointer != nullptr ? REDAFastBufferPool_getBufferSize(self->serializedSamplePool) : 0;
        if (buffer->pointer == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "serialized buffer");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    buffer->pooled = QEL_FALSE;
    buffer->size = (size + 3) & ~3;
    buffer->pointer = nullptr;
    QELOsapiHeap_allocateBufferAligned(&buffer->pointer, buffer->size, 4);
    if (buffer->pointer == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "serialized buffer");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void Filter_returnBuffer(PRESWriterHistoryDriver *self, FilterBuffer *buffer)
{
    if (buffer->pointer == nullptr) {
        return;
    }
    if (buffer->pooled) {
        REDAFastBufferPool_returnBuffer(self->serializedSamplePool, buffer->pointer);
    } else {
        QELOsapiHeap_freeBufferAligned(buffer->pointer);
    }
    buffer->pointer = nullptr;
}

/* The channel filter on the sample's serialized form (no encapsulation header); 2 on failure. */
int32_t Filter_evaluateChannelSerialized(PRESWriterHistoryDriver *self, const PRESWriterHistoryDriverChannel *channel,
                                         const void *userSample, const PRESFilterSampleInfo *info, int32_t *pass)
{
    const PRESWriterHistoryDriverChannelSeq *channels = &self->property.channels;
    if (!self->hasPlainCdrEncapsulation) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, kCdrRequired);
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR;
    }
    QELCdrEncapsulationId id = self->encapsulations[self->keyEncapsulationIndex].encapsulationId;
    FilterBuffer buffer = {nullptr, 0, QEL_FALSE};
    if (!Filter_getBuffer(self, &buffer, userSample, id)) {
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR;
    }
    /* Never past the buffer, whatever the maximum size says. */
    int32_t capacity = self->serializedSampleMaxSizes[self->keyEncapsulationIndex].size;
    if (capacity <= 0 || capacity > buffer.size) {
        capacity = buffer.size;
    }
    QELCdrStream stream;
    Filter_emptyStream(&stream);
    QELCdrStream_setBuffer(&stream, buffer.pointer, capacity);
    QELCdrStream_setEndianness(&stream, QELCdrEncapsulation_isLittleEndian(id) ? 1 : 0);
    stream.encapsulationId = id;
    if (self->typePlugin->serialize == nullptr ||
        !self->typePlugin->serialize(self->endpointData, userSample, &stream, QEL_FALSE, id, QEL_TRUE,
                                     self->endpointPluginQos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_SERIALIZE_ERROR_sssd, "sample",
                PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self), (int)id);
        Filter_returnBuffer(self, &buffer);
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR;
    }
    QELCdrStream_resetPosition(&stream);
    *pass = (channels->evaluateSerialized != nullptr &&
             channels->evaluateSerialized(channels->filterContext, channels->secondFilterContext,
                                          channel->compiledFilter, &stream, info) != 0)
                ? 1
                : 0;
    Filter_returnBuffer(self, &buffer);
    return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ANSWERED;
}

QELBool Filter_readWord(QELCdrStream *stream, uint32_t *value)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    QELCdrStream_getBytes(stream, value, 4);
    return QEL_TRUE;
}

QELBool Filter_readHeader(QELCdrStream *stream, uint16_t *id, uint16_t *length)
{
    if (!QELCdrStream_checkSize(stream, 4)) {
        return QEL_FALSE;
    }
    QELCdrStream_getBytes(stream, id, 2);
    QELCdrStream_getBytes(stream, length, 2);
    *id = (uint16_t)(*id & ~QEL_CDR_PID_MUST_UNDERSTAND);
    return QEL_TRUE;
}

/* A GUID parameter: its 16 octets as they stand (each word most significant octet first). */
QELBool Filter_readGuid(QELCdrStream *stream, unsigned char guid[16])
{
    if (!QELCdrStream_checkSize(stream, 16)) {
        return QEL_FALSE;
    }
    memcpy(guid, stream->currentPosition, 16);
    stream->currentPosition += 16;
    return QEL_TRUE;
}

/* Hands user data obtained from the listener back and forgets it. */
void Filter_returnUserData(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample, const void *userData)
{
    if (userData == nullptr) {
        return;
    }
    if (self->listener.onDataReturn != nullptr) {
        self->listener.onDataReturn(&self->listener, userData, &sample->cookie, self->listenerContext.listenerData);
    }
    sample->userData = nullptr;
}

HUVA_WriterHistory_SerializedData *Filter_keyPayload(PRESWriterHistoryDriver *self, HUVA_WriterHistory_Sample *sample)
{
    if (sample->serializedData == nullptr || self->keyEncapsulationIndex < 0 ||
        self->keyEncapsulationIndex >= self->encapsulationCount) {
        return nullptr;
    }
    return &sample->serializedData[self->keyEncapsulationIndex];
}

} // namespace

int32_t PRESWriterHistoryDriver_evaluateSample(const HUVA_WriterHistory_Callbacks *callbacks, const void *userSample,
                                               const PRESWriterHistoryDriverFilterParams *params, int32_t sessionIndex,
                                               int32_t *pass, int32_t *cacheable)
{
    PRESWriterHistoryDriver *self = PRESWriterHistoryDriver_fromCallbacks(callbacks);
    const PRESWriterHistoryDriverChannelSeq *channels = &self->property.channels;
    if (sessionIndex < 0 || sessionIndex >= channels->count || channels->elements == nullptr) {
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_NOT_POSSIBLE;
    }
    const PRESWriterHistoryDriverChannel *channel = &channels->elements[sessionIndex];
    if (userSample == nullptr && (params == nullptr || !channel->metaData)) {
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_NOT_POSSIBLE;
    }
    if (channel->acceptAll) {
        *pass = 1;
        return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ANSWERED;
    }
    PRESFilterSampleInfo info;
    PRESFilterSampleInfo_initialize(&info);
    if (params != nullptr) {
        PRESCommon_fillSampleOriginRecord(&info, params->relatedSampleWriterGuid, &params->relatedSampleSn,
                                          params->relatedSourceGuid, params->relatedReaderGuid, params->priority);
    }
    if (userSample != nullptr && PRESWriterHistoryDriver_mustFilterSerialized(self) && channels->serializedSupport) {
        int32_t result = Filter_evaluateChannelSerialized(self, channel, userSample, &info, pass);
        if (result != PRES_WRITER_HISTORY_DRIVER_EVALUATE_ANSWERED) {
            return result;
        }
    } else {
        if (channels->evaluate == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_PRECONDITION);
            return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR;
        }
        *pass = channels->evaluate(channels->filterContext, channels->secondFilterContext, channel->compiledFilter,
                                   userSample, &info) != 0
                    ? 1
                    : 0;
    }
    if (cacheable != nullptr) {
        *cacheable = channel->filterFlag;
    }
    return PRES_WRITER_HISTORY_DRIVER_EVALUATE_ANSWERED;
}

int32_t PRESWriterHistoryDriver_evaluateSampleCallback(const HUVA_WriterHistory_Callbacks *callbacks, int32_t *accepted,
                                                       int32_t sessionIndex, const void *userData,
                                                       HUVA_WriterHistory_Instance *)
{
    /* The stores know no related identity: the meta data is the unknown one. */
    PRESWriterHistoryDriverFilterParams params;
    memset(&params, 0, sizeof(params));
    params.relatedSampleSn.high = -1;
    params.relatedSampleSn.low = 0xFFFFFFFFu;
    int32_t pass = 0;
    int32_t result = PRESWriterHistoryDriver_evaluateSample(callbacks, userData, &params, sessionIndex, &pass, nullptr);
    if (result == PRES_WRITER_HISTORY_DRIVER_EVALUATE_ERROR) {
        return PRES_WRITER_HISTORY_DRIVER_CALLBACK_ERROR;
    }
    /* A sample the channel cannot judge goes to the session. */
    *accepted = result == PRES_WRITER_HISTORY_DRIVER_EVALUATE_NOT_POSSIBLE ? 1 : pass;
    return PRES_WRITER_HISTORY_DRIVER_CALLBACK_OK;
}

void PRESWriterHistoryDriver_initializeFilterSampleInfoFromSample(PRESWriterHistoryDriver *,
                                                                  const HUVA_WriterHistory_Sample *sample,
                                                                  PRESFilterSampleInfo *info)
{
    if (!(sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_INLINE_QOS) || sample->inlineQos == nullptr) {
        return;
    }
    int32_t capacity = sample->inlineQosPool != nullptr
                           ? REDAFastBufferPool_getBufferSize((REDAFastBufferPool *)sample->inlineQosPool)
                           : sample->inlineQosLength;
    QELCdrStream stream;
    Filter_emptyStream(&stream);
    QELCdrStream_setBuffer(&stream, sample->inlineQos, capacity);
    QELCdrStream_setEndianness(&stream, (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);

    uint16_t id = MIG_RTPS_PID_SENTINEL;
    uint16_t length = 0;
    if (!Filter_readHeader(&stream, &id, &length)) {
        return;
    }
    int32_t offset = 0;
    int32_t found = 0;
    while (id != MIG_RTPS_PID_SENTINEL) {
        int32_t next = offset + 4 + length;
        if (next >= sample->inlineQosLength) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, PRES_WH_LOG_TEXT_s, "sentinel not found in inline params");
            return;
        }
        if (id == MIG_RTPS_PID_RELATED_ORIGINAL_WRITER_INFO) {
            uint32_t high = 0;
            uint32_t low = 0;
            if (Filter_readGuid(&stream, info->relatedSampleWriterGuid) && Filter_readWord(&stream, &high) &&
                Filter_readWord(&stream, &low)) {
                info->relatedSampleSn.high = (int32_t)high;
                info->relatedSampleSn.low = low;
            }
            ++found;
        } else if (id == MIG_RTPS_PID_RELATED_SOURCE_GUID) {
            Filter_readGuid(&stream, info->relatedSourceGuid);
            ++found;
        } else if (id == MIG_RTPS_PID_RELATED_READER_GUID) {
            Filter_readGuid(&stream, info->relatedReaderGuid);
            ++found;
        }
        if (found == 3) {
            return;
        }
        if (!QELCdrStream_setCurrentPositionOffset(&stream, next) || !Filter_readHeader(&stream, &id, &length)) {
            return;
        }
        offset = next;
    }
}

QELBool PRESWriterHistoryDriver_getSerializedSampleStreamForFilter(PRESWriterHistoryDriver *self, QELCdrStream *stream,
                                                                   HUVA_WriterHistory_Sample *sample)
{
    Filter_emptyStream(stream);
    HUVA_WriterHistory_SerializedData *payload = Filter_keyPayload(self, sample);
    if (payload == nullptr) {
        return QEL_TRUE;
    }
    const void *requested = nullptr;
    QELBool ok = QEL_TRUE;
    if (payload->buffer == nullptr || payload->length == 0) {
        if (self->listener.onDataRequest != nullptr) {
            requested =
                self->listener.onDataRequest(&self->listener, &sample->cookie, self->listenerContext.listenerData);
            sample->userData = requested;
        }
        if (requested == nullptr) {
            return QEL_TRUE;
        }
        if (!PRESWriterHistoryDriver_serializeSample(
                self, payload, sample, self->encapsulations[self->keyEncapsulationIndex].encapsulationId)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "serialize sample");
            Filter_returnUserData(self, sample, requested);
            return QEL_FALSE;
        }
    }
    QELCdrStream in;
    Filter_emptyStream(&in);
    QELCdrStream_setBuffer(&in, payload->buffer, payload->length);
    QELCdrStream_setEndianness(&in, (sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) ? 1 : 0);
    if (self->cryptoHandle != nullptr) {
        if (!PRESWriterHistoryDriver_decode(stream, &in, self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "decoded serialized sample stream");
            PRESWriterHistoryDriver_freeTemporaryBuffer(self);
            ok = QEL_FALSE;
        }
    } else {
        *stream = in;
    }
    Filter_returnUserData(self, sample, requested);
    return ok;
}

int32_t PRESWriterHistoryDriver_evaluateFilter(PRESWriterHistoryDriver *self, int32_t *pass,
                                               HUVA_WriterHistory_Sample *sample, const PRESWriterReaderFilter *filter)
{
    PRESFilterSampleInfo info;
    PRESFilterSampleInfo_initialize(&info);
    if (!(sample->flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_WRITE)) {
        /* Disposes, unregisters and coherent-set ends carry no data to filter. */
        *pass = 1;
        return PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED;
    }
    int32_t result = PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED;
    const void *requested = nullptr;
    QELCdrStream stream;
    Filter_emptyStream(&stream);

    if (PRESWriterHistoryDriver_mustFilterSerialized(self) && filter->serializedSupport) {
        if (!self->hasPlainCdrEncapsulation) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_TEXT_s, kCdrRequired);
            return PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED;
        }
        if (!PRESWriterHistoryDriver_getSerializedSampleStreamForFilter(self, &stream, sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "serialized sample stream for filter");
            return PRES_WRITER_HISTORY_DRIVER_FILTER_FAILED;
        }
        if (stream.bufferStart == nullptr || stream.bufferLength == 0) {
            /* Without a payload there is nothing to judge: the reader filters the sample itself. */
            result = PRES_WRITER_HISTORY_DRIVER_FILTER_UNEVALUATED;
        } else if (!QELCdrStream_checkSize(&stream, QEL_CDR_ENCAPSULATION_HEADER_SIZE) ||
                   !QELCdrEncapsulation_isValidId(((uint8_t)stream.currentPosition[0] << 8) |
                                                  (uint8_t)stream.currentPosition[1])) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_FAILURE_s, "deserialize encapsulation");
        } else {
            uint16_t options =
                (uint16_t)(((uint8_t)stream.currentPosition[2] << 8) | (uint8_t)stream.currentPosition[3]);
            /* Its byte order, its encoding version and the alignment origin past it, as every reader of it needs. */
            QELCdrStream_readEncapsulationHeader(&stream);
            stream.encapsulationOptions = options;
            PRESWriterHistoryDriver_initializeFilterSampleInfoFromSample(self, sample, &info);
            *pass = (filter->evaluateSerialized != nullptr &&
                     filter->evaluateSerialized(filter->context, filter->secondContext, filter->compiledFilter, &stream,
                                                &info) != 0)
                        ? 1
                        : 0;
            result = PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED;
        }
    } else {
        HUVA_WriterHistory_SerializedData *payload = Filter_keyPayload(self, sample);
        const void *userSample = nullptr;
        if (payload == nullptr || payload->buffer == nullptr || payload->length == 0) {
            if (self->listener.onDataRequest != nullptr) {
                requested =
                    self->listener.onDataRequest(&self->listener, &sample->cookie, self->listenerContext.listenerData);
                sample->userData = requested;
            }
            userSample = requested;
            if (userSample == nullptr) {
                result = PRES_WRITER_HISTORY_DRIVER_FILTER_UNEVALUATED;
            }
        } else if (!PRESWriterHistoryDriver_getSerializedSampleStreamForFilter(self, &stream, sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_GET_s, "serialized sample stream for filter");
        } else {
            if (self->sharedFilterSample == nullptr && self->typePlugin->create_sample != nullptr) {
                self->sharedFilterSample = self->typePlugin->create_sample(self->endpointData);
            }
            if (self->sharedFilterSample == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_CREATE_s, "shared sample to deserialize data");
            } else {
                if (self->typePlugin->finalize_sample != nullptr) {
                    self->typePlugin->finalize_sample(self->sharedFilterSample, QEL_TRUE);
                }
                QELBool drop = QEL_FALSE;
                void *shared = self->sharedFilterSample;
                if (self->typePlugin->deserialize == nullptr ||
                    !self->typePlugin->deserialize(self->endpointData, &shared, &drop, &stream, QEL_TRUE, QEL_TRUE,
                                                   self->endpointPluginQos)) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_WH_LOG_DESERIALIZE_ERROR_sss, "sample",
                            PRESWriterHistoryDriver_getTopicName(self), PRESWriterHistoryDriver_getTypeName(self));
                } else {
                    userSample = self->sharedFilterSample;
                }
            }
        }
        if (userSample != nullptr) {
            PRESWriterHistoryDriver_initializeFilterSampleInfoFromSample(self, sample, &info);
            *pass = (filter->evaluate != nullptr && filter->evaluate(filter->context, filter->secondContext,
                                                                     filter->compiledFilter, userSample, &info) != 0)
                        ? 1
                        : 0;
            result = PRES_WRITER_HISTORY_DRIVER_FILTER_EVALUATED;
        }
    }
    PRESWriterHistoryDriver_freeTemporaryBuffer(self);
    Filter_returnUserData(self, sample, requested);
    return result;
}

void PRESWriterHistoryDriver_destroySharedFilterSample(PRESWriterHistoryDriver *self)
{
    if (self->sharedFilterSample != nullptr && self->typePlugin != nullptr &&
        self->typePlugin->destroy_sample != nullptr) {
        self->typePlugin->destroy_sample(self->endpointData, self->sharedFilterSample);
    }
    self->sharedFilterSample = nullptr;
}
