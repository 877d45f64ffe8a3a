#include <string.h>

#include "cdr/Md5.h"
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "osapi/Heap.h"
#include "reda/FastBufferPool.h"
#include "xcdr/InterpreterStream.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_DynamicData2 *secondOf(const void *sample)
{
    return (sample != nullptr && sample != DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE)
               ? static_cast<const DDS_DynamicData *>(sample)->_dynamicData2
               : nullptr;
}

bool keepsSerializedForm(const DDS_DynamicData2 *dd)
{
    return dd != nullptr && (dd->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED) != 0;
}

/*
 * The accessors reach the sample's memory through the endpoint's context:
 * set around a dispatcher call when no outer call set it.
 */
class InterpreterContext {
public:
    InterpreterContext(DDS_DynamicData2TypePluginEndpointData *data, DDS_DynamicData2 *dd) : data_(data)
    {
        data_->interpreter.context.currentProgram = nullptr;
        if (!data_->interpreterContextSet && dd != nullptr) {
            data_->interpreterUserData.memory = &dd->_memoryManager;
            data_->interpreterUserData.initialize = QEL_TRUE;
            data_->interpreter.context.userParam = &data_->interpreterUserData;
            data_->interpreterContextSet = DDS_BOOLEAN_TRUE;
            owner_ = true;
        }
    }
    ~InterpreterContext()
    {
        if (owner_) {
            data_->interpreterContextSet = DDS_BOOLEAN_FALSE;
            data_->interpreter.context.userParam = nullptr;
            data_->interpreterUserData.memory = nullptr;
        }
    }
    InterpreterContext(const InterpreterContext &) = delete;
    InterpreterContext &operator=(const InterpreterContext &) = delete;

private:
    DDS_DynamicData2TypePluginEndpointData *data_;
    bool owner_ = false;
};

DDS_DynamicData2TypePluginEndpointData *dataOf(PRESTypePluginEndpointData endpointData)
{
    return DDS_DynamicData2TypePlugin_getEndpointData(endpointData);
}

/* A fresh memory for the sample from the endpoint's settings; its values are gone. */
bool recreateMemory(DDS_DynamicData2 *dd, const REDAInlineMemoryProperty *settings)
{
    if (dd->_memoryManager != nullptr)
        REDAInlineMemory_delete(dd->_memoryManager);
    dd->_values = nullptr;
    dd->_memoryManager = REDAInlineMemory_new(settings);
    if (dd->_memoryManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "DynamicData memory manager");
        return false;
    }
    return true;
}

bool reserveValues(DDS_DynamicData2 *dd, uint32_t size)
{
    if (dd->_values != nullptr || size == 0)
        return true;
    dd->_values = REDAInlineMemory_reserveBuffer(&dd->_memoryManager, (int32_t)size, QEL_TRUE);
    if (dd->_values == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_RESERVE_FAILURE_ds, (int)size,
                "the dynamic data sample's initial buffer");
        return false;
    }
    return true;
}

uint32_t valueSizeOf(const DDS_DynamicData2PluginSupport *support)
{
    return DDS_TypeCodeSupport2_getValueSize(support->optimizedType->typeCode);
}

/*
 * The values a sample is read into: the members the data lacks (a writer's
 * older type) keep them, so they are the type's defaults, as a new sample's.
 */
bool startValues(const DDS_DynamicData2TypePluginEndpointData *data, DDS_DynamicData2 *dd)
{
    memset(dd->_values, 0, valueSizeOf(data->support));
    return !data->support->nonZeroDefaults || DDS_DynamicData2_initializeValues(dd);
}

/*
 * A sample keeping its serialized form has no member values: the stored form
 * is read into the endpoint's temporary sample, whose values then stand in.
 */
DDS_DynamicData2 *deserializeKeptForm(PRESTypePluginEndpointData endpointData, DDS_DynamicData2 *kept)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data->temporarySample == nullptr || data->temporarySample->_dynamicData2 == nullptr)
        return nullptr;
    DDS_DynamicData2 *temporary = data->temporarySample->_dynamicData2;
    if (temporary->_memoryManager != nullptr)
        REDAInlineMemory_reset(temporary->_memoryManager);
    temporary->_values = nullptr;
    temporary->_flags &= ~(DDS_DYNAMIC_DATA2_FLAG_SERIALIZED | DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER);
    if (!reserveValues(temporary, valueSizeOf(data->support)) || !startValues(data, temporary))
        return nullptr;
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, static_cast<char *>(kept->_values), (int32_t)kept->_serializedLength);
    InterpreterContext context(data, temporary);
    if (!QELXCdrTypePlugin_deserializeSample(&data->interpreter, temporary->_values, &stream, QEL_TRUE, QEL_TRUE,
                                             nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sample");
        return nullptr;
    }
    return temporary;
}

void emptyTemporary(DDS_DynamicData2TypePluginEndpointData *data)
{
    if (data->temporarySample == nullptr || data->temporarySample->_dynamicData2 == nullptr)
        return;
    DDS_DynamicData2 *temporary = data->temporarySample->_dynamicData2;
    if (temporary->_memoryManager != nullptr)
        REDAInlineMemory_reset(temporary->_memoryManager);
    temporary->_values = nullptr;
}

DDS_DynamicData *readerPoolSample(DDS_DynamicData2TypePluginEndpointData *data)
{
    if (data->readerSamplePool == nullptr)
        return nullptr;
    return static_cast<DDS_DynamicData *>(
        REDAFastBufferPool_getBuffer(data->readerSamplePool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT));
}

uint32_t boundedSize(uint32_t size, QELBool overflow)
{
    return overflow ? DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED : size;
}

} // namespace

QELBool DDS_DynamicData2TypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sample,
                                             QELCdrStream *stream, QELBool serializeEncapsulation,
                                             QELCdrEncapsulationId encapsulationId, QELBool serializeSample,
                                             void *endpointPluginQos)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    DDS_DynamicData2 *dd = secondOf(sample);
    if (data == nullptr)
        return QEL_FALSE;
    if (serializeSample && keepsSerializedForm(dd)) {
        if (!serializeEncapsulation) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TEXT_s,
                    "error copying CDR buffer (batching is not supported)");
            return QEL_FALSE;
        }
        uint32_t length = dd->_serializedLength;
        if (length < 4 || (int64_t)QELCdrStream_getRemainder(stream) < (int64_t)length) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TEXT_s, "not enough space to copy CDR buffer");
            return QEL_FALSE;
        }
        const unsigned char *stored = static_cast<const unsigned char *>(dd->_values);
        /*
         * The bytes as stored, not swapped to the order the stream was left in (a reused stream keeps the order
         * of the last header it read): their own header says theirs, and the stream takes it as a header it wrote.
         */
        memcpy(stream->currentPosition, stored, length);
        QELCdrStream_setByteOrderFromEncapsulation(stream, (QELCdrEncapsulationId)((stored[0] << 8) | stored[1]));
        stream->currentPosition += 4;
        stream->savedAlignmentOrigin = stream->alignmentOrigin;
        stream->alignmentOrigin = stream->currentPosition;
        stream->currentPosition += length - 4;
        return QEL_TRUE;
    }
    InterpreterContext context(data, dd);
    return QELXCdrTypePlugin_serializeSample(&data->interpreter, dd != nullptr ? dd->_values : nullptr, stream,
                                             serializeEncapsulation, encapsulationId, serializeSample,
                                             endpointPluginQos);
}

QELBool DDS_DynamicData2TypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sample, QELBool *,
                                               QELCdrStream *stream, QELBool deserializeEncapsulation,
                                               QELBool deserializeSample, void *endpointPluginQos)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr || sample == nullptr)
        return QEL_FALSE;
    int64_t remainder = QELCdrStream_getRemainder(stream);
    char *savedOrigin = stream->alignmentOrigin;
    QELCdrEncapsulationId id = stream->encapsulationId;
    uint16_t options = stream->encapsulationOptions;
    if (deserializeEncapsulation) {
        if (!QELCdrStream_deserializeEncapsulation(stream)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_DESERIALIZATION_ERROR_s, "cdr encapsulation");
            return QEL_FALSE;
        }
        id = stream->encapsulationId;
        options = stream->encapsulationOptions;
        stream->alignmentOrigin = stream->currentPosition;
    } else {
        remainder += 4; /* room for a header */
    }
    if (!deserializeSample)
        return QEL_TRUE;

    void *previous = *sample;
    DDS_DynamicData *target = static_cast<DDS_DynamicData *>(previous);
    bool fromPool = previous == DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE || previous == stream->bufferStart;
    if (fromPool) {
        target = readerPoolSample(data);
        if (target == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_GET_FAILURE_s, "sample");
            return QEL_FALSE;
        }
    }
    DDS_DynamicData2 *dd = secondOf(target);
    if (dd == nullptr)
        return QEL_FALSE;
    uint32_t size = (uint32_t)remainder;

    enum Mode { DESERIALIZE, COPY, REFER } mode = DESERIALIZE;
    bool keep = fromPool && data->keepSerialized && endpointPluginQos != nullptr &&
                *static_cast<const unsigned char *>(endpointPluginQos) == 0;
    REDAInlineMemoryProperty settings = data->memorySettings;
    uint32_t needed = valueSizeOf(data->support);
    bool ok = true;
    if (keep) {
        /* A sample read without its header (a batch's) has none in the caller's buffer to refer to: it is copied
         * behind one made from the stream's encapsulation. */
        mode = previous == DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE || !deserializeEncapsulation ? COPY : REFER;
        needed = mode == COPY ? size : 0;
        if ((uint64_t)(uint32_t)settings.maximalSize < size) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TEXT_s, "error storing input serialized buffer");
            ok = false;
        } else if (mode == COPY) {
            int32_t oneBlock = REDAInlineMemory_getSizeForOneBlock((int32_t)size);
            if (oneBlock > settings.size)
                settings.size = oneBlock;
        }
    }
    if (ok) {
        bool recreate;
        if (keep) {
            int32_t capacity = dd->_memoryManager != nullptr ? REDAInlineMemory_getTotalSize(dd->_memoryManager) : 0;
            recreate = (mode == COPY && (uint32_t)capacity < size) ||
                       (data->support->property.trim && capacity > settings.size);
        } else {
            recreate = data->support->property.trim != 0;
        }
        if ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) != 0) {
            dd->_values = nullptr; /* the caller's buffer of an earlier use is not ours to return */
            dd->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER;
        }
        if (recreate || dd->_memoryManager == nullptr) {
            ok = recreateMemory(dd, &settings);
        } else if (dd->_values != nullptr && mode == DESERIALIZE) {
            /* The values are read afresh: the texts and sequences the old ones refer to go back with them, or each
             * message would leave the previous one's behind in the sample's memory. */
            REDAInlineMemory_reset(dd->_memoryManager);
            dd->_values = nullptr;
        } else if (dd->_values != nullptr && REDAInlineMemBlock_getSize(dd->_values) != (int32_t)needed) {
            REDAInlineMemory_returnBuffer(dd->_values);
            dd->_values = nullptr;
        }
    }
    if (ok)
        ok = reserveValues(dd, needed);
    if (ok && mode == COPY) {
        char *stored = static_cast<char *>(dd->_values);
        /* A fresh header of the source's encapsulation, then the payload as received. */
        unsigned char header[4] = {(unsigned char)(id >> 8), (unsigned char)(id & 0xFFu), (unsigned char)(options >> 8),
                                   (unsigned char)(options & 0xFFu)};
        memcpy(stored, header, 4);
        int32_t payload = QELCdrStream_getRemainder(stream);
        if (payload < 0 || (uint32_t)payload + 4u > size) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
            ok = false;
        } else {
            memcpy(stored + 4, stream->currentPosition, (size_t)payload);
            stream->currentPosition += payload;
            dd->_serializedLength = (uint32_t)payload + 4u;
            dd->_flags |= DDS_DYNAMIC_DATA2_FLAG_SERIALIZED;
        }
    } else if (ok && mode == REFER) {
        dd->_values = stream->currentPosition - 4;
        dd->_flags |= DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER | DDS_DYNAMIC_DATA2_FLAG_SERIALIZED;
        dd->_serializedLength = size;
        stream->currentPosition += QELCdrStream_getRemainder(stream);
    } else if (ok) {
        dd->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_SERIALIZED;
        ok = startValues(data, dd);
        InterpreterContext context(data, dd);
        ok = ok && QELXCdrTypePlugin_deserializeSample(&data->interpreter, dd->_values, stream, QEL_FALSE, QEL_TRUE,
                                                       endpointPluginQos) != 0;
    }
    if (ok && deserializeEncapsulation)
        stream->alignmentOrigin = savedOrigin;
    if (fromPool)
        *sample = target;
    return ok ? QEL_TRUE : QEL_FALSE;
}

uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_max_size(PRESTypePluginEndpointData endpointData,
                                                                   QELBool includeEncapsulation,
                                                                   QELCdrEncapsulationId encapsulationId,
                                                                   uint32_t currentAlignment)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return 0;
    if (data->support->sampleUnbounded)
        return DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED;
    data->interpreter.context.currentProgram = nullptr;
    QELBool overflow = QEL_FALSE;
    uint32_t size = QELXCdrTypePlugin_getSerializedSampleMaxSize(&data->interpreter, &overflow, includeEncapsulation,
                                                                 encapsulationId, currentAlignment);
    return boundedSize(size, overflow);
}

uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_min_size(PRESTypePluginEndpointData endpointData,
                                                                   QELBool includeEncapsulation,
                                                                   QELCdrEncapsulationId encapsulationId,
                                                                   uint32_t currentAlignment)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return 0;
    data->interpreter.context.currentProgram = nullptr;
    return QELXCdrTypePlugin_getSerializedSampleMinSize(&data->interpreter, includeEncapsulation, encapsulationId,
                                                        currentAlignment);
}

uint32_t DDS_DynamicData2TypePlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                               QELBool includeEncapsulation,
                                                               QELCdrEncapsulationId encapsulationId,
                                                               uint32_t currentAlignment, const void *sample)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    DDS_DynamicData2 *dd = secondOf(sample);
    if (data == nullptr || dd == nullptr)
        return 0;
    data->interpreter.context.currentProgram = nullptr;
    if (keepsSerializedForm(dd))
        return includeEncapsulation ? dd->_serializedLength : dd->_serializedLength - 4u;
    InterpreterContext context(data, dd);
    return QELXCdrTypePlugin_getSerializedSampleSize(&data->interpreter, includeEncapsulation, encapsulationId,
                                                     currentAlignment, dd->_values);
}

uint32_t DDS_DynamicData2TypePlugin_get_serialized_key_max_size(PRESTypePluginEndpointData endpointData,
                                                                QELBool includeEncapsulation,
                                                                QELCdrEncapsulationId encapsulationId,
                                                                uint32_t currentAlignment)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return 0;
    if (data->support->keyUnbounded)
        return DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED;
    data->interpreter.context.currentProgram = nullptr;
    QELBool overflow = QEL_FALSE;
    uint32_t size = QELXCdrTypePlugin_getSerializedKeyMaxSize(&data->interpreter, &overflow, includeEncapsulation,
                                                              encapsulationId, currentAlignment);
    return boundedSize(size, overflow);
}

uint32_t DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(PRESTypePluginEndpointData endpointData,
                                                                            QELCdrEncapsulationId encapsulationId,
                                                                            uint32_t)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return 0;
    if (data->support->keyUnbounded)
        return DDS_DYNAMIC_DATA2_SERIALIZED_SIZE_UNBOUNDED;
    data->interpreter.context.currentProgram = nullptr;
    QELBool overflow = QEL_FALSE;
    uint32_t size =
        QELXCdrTypePlugin_getSerializedSampleMaxSizeForKeyHash(&data->interpreter, &overflow, encapsulationId);
    return boundedSize(size, overflow);
}

QELBool DDS_DynamicData2TypePlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sample,
                                                 QELCdrStream *stream, QELBool serializeEncapsulation,
                                                 QELCdrEncapsulationId encapsulationId, QELBool serializeKey,
                                                 void *endpointPluginQos)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    DDS_DynamicData2 *dd = secondOf(sample);
    if (data == nullptr)
        return QEL_FALSE;
    bool kept = keepsSerializedForm(dd);
    if (kept) {
        /* The key comes from the stored form: every such sample would otherwise share one key. */
        dd = deserializeKeptForm(endpointData, dd);
        if (dd == nullptr)
            return QEL_FALSE;
    }
    QELBool ok;
    {
        InterpreterContext context(data, dd);
        ok = QELXCdrTypePlugin_serializeKey(&data->interpreter, dd != nullptr ? dd->_values : nullptr, stream,
                                            serializeEncapsulation, encapsulationId, serializeKey, endpointPluginQos);
    }
    if (kept)
        emptyTemporary(data);
    return ok;
}

QELBool DDS_DynamicData2TypePlugin_deserialize_key_sample(PRESTypePluginEndpointData endpointData, void *sample,
                                                          QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                          QELBool deserializeKey, void *)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return QEL_FALSE;
    if (!deserializeKey)
        return QEL_TRUE;
    DDS_DynamicData2 *dd = secondOf(sample);
    if (dd == nullptr)
        return QEL_FALSE;
    uint32_t needed = valueSizeOf(data->support);
    if ((dd->_flags & DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER) != 0) {
        dd->_values = nullptr;
        dd->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER;
    }
    if (data->support->property.trim || dd->_memoryManager == nullptr) {
        if (!recreateMemory(dd, &data->memorySettings))
            return QEL_FALSE;
    } else if (dd->_values != nullptr) {
        REDAInlineMemory_reset(dd->_memoryManager);
        dd->_values = nullptr;
    }
    if (!reserveValues(dd, needed))
        return QEL_FALSE;
    memset(dd->_values, 0, needed);
    dd->_flags &= ~DDS_DYNAMIC_DATA2_FLAG_SERIALIZED;
    InterpreterContext context(data, dd);
    return QELXCdrTypePlugin_deserializeKeySample(&data->interpreter, dd->_values, stream, deserializeEncapsulation,
                                                  deserializeKey);
}

QELBool DDS_DynamicData2TypePlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void **sample, QELBool *,
                                                   QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                   QELBool deserializeKey, void *endpointPluginQos)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr)
        return QEL_FALSE;
    if (!deserializeKey) {
        return DDS_DynamicData2TypePlugin_deserialize_key_sample(
            endpointData, nullptr, stream, deserializeEncapsulation, deserializeKey, endpointPluginQos);
    }
    if (sample == nullptr)
        return QEL_FALSE;
    void *target = *sample;
    if (target == DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE || target == stream->bufferStart) {
        target = readerPoolSample(data);
        if (target == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_GET_FAILURE_s, "key sample");
            return QEL_FALSE;
        }
    }
    QELBool ok = DDS_DynamicData2TypePlugin_deserialize_key_sample(
        endpointData, target, stream, deserializeEncapsulation, deserializeKey, endpointPluginQos);
    *sample = target;
    return ok;
}

QELBool DDS_DynamicData2TypePlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                       const void *instance, QELCdrEncapsulationId encapsulationId)
{
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    DDS_DynamicData2 *dd = secondOf(instance);
    if (data == nullptr || dd == nullptr || keyHash == nullptr)
        return QEL_FALSE;
    bool kept = keepsSerializedForm(dd);
    if (kept) {
        /* The hash of a kept sample is the hash of its deserialized values. */
        dd = deserializeKeptForm(endpointData, dd);
        if (dd == nullptr)
            return QEL_FALSE;
    }
    QELCdrEncapsulationId id = encapsulationId < 6 ? QEL_CDR_ENCAPSULATION_ID_CDR_BE : QEL_CDR_ENCAPSULATION_ID_CDR2_BE;
    QELCdrStream *stream = &defaults->keyStream;
    char *savedBuffer = stream->bufferStart;
    int32_t savedLength = stream->bufferLength;
    unsigned char *temporary = nullptr;
    QELBool ok;
    {
        InterpreterContext context(data, dd);
        QELCdrStream_resetPosition(stream);
        ok = QELXCdrTypePlugin_serializeKeyForKeyHash(&data->interpreter, dd->_values, stream, id);
        if (!ok) {
            uint32_t exact =
                QELXCdrTypePlugin_getSerializedSampleSize(&data->interpreter, QEL_FALSE, id, 0, dd->_values);
            if (exact > (uint32_t)savedLength && exact <= 0x7FFFFFFFu &&
                QELOsapiHeap_allocateBufferNotAligned(&temporary, exact) != nullptr) {
                memset(temporary, 0, exact);
                QELCdrStream_setBuffer(stream, reinterpret_cast<char *>(temporary), (int32_t)exact);
                ok = QELXCdrTypePlugin_serializeKeyForKeyHash(&data->interpreter, dd->_values, stream, id);
            }
        }
    }
    if (ok) {
        bool version2 = encapsulationId >= 6;
        uint32_t maximum =
            DDS_DynamicData2TypePlugin_get_serialized_key_max_size_for_keyhash(endpointData, version2 ? 6 : 0, 0);
        QELCdrStream_computeKeyHash(stream, maximum, defaults->forceMd5KeyHash, keyHash);
    }
    QELCdrStream_setBuffer(stream, savedBuffer, savedLength);
    if (temporary != nullptr)
        QELOsapiHeap_freeBufferNotAligned(temporary);
    if (kept)
        emptyTemporary(data);
    return ok;
}

QELBool DDS_DynamicData2TypePlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                                QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                                QELBool streamHasEncapsulation, void *endpointPluginQos)
{
    DDS_DynamicData2TypePluginEndpointData *data = dataOf(endpointData);
    if (data == nullptr || data->temporarySample == nullptr)
        return QEL_FALSE;
    void *sample = data->temporarySample;
    QELBool ok = DDS_DynamicData2TypePlugin_deserialize(endpointData, &sample, nullptr, stream, streamHasEncapsulation,
                                                        QEL_TRUE, endpointPluginQos);
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sample");
    } else if (!DDS_DynamicData2TypePlugin_instance_to_keyhash(endpointData, keyHash, data->temporarySample,
                                                               stream->encapsulationId)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TEXT_s, "error generating keyhash");
        ok = QEL_FALSE;
    }
    emptyTemporary(data);
    return ok;
}
