#include <string.h>

#include "cdr/Md5.h"
#include "dds/dynamicdata/DynamicData1PluginI.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/*
 * A sample holding its received serialized form: decoded into a sample on
 * the stack, so that its key is the key of the bytes it holds.
 */
QELBool serializeKeyOfReceivedForm(PRESTypePluginEndpointData endpointData, DDS_DynamicDataPluginSupport *support,
                                   const DDS_DynamicData *sample, QELCdrStream *stream, QELBool serializeEncapsulation,
                                   QELCdrEncapsulationId encapsulationId, QELBool serializeKey)
{
    uint32_t stored = DDS_DynamicData1_storedLength(sample);
    const char *bytes = DDS_DynamicData1_storedBytes(sample);
    if (bytes == nullptr || stored < 4)
        return QEL_FALSE;
    DDS_DynamicData decoded;
    memset(&decoded, 0, sizeof(decoded));
    if (!DDS_DynamicData_initialize(&decoded, support->type, &support->property.data))
        return QEL_FALSE;
    decoded._buffer.typeProperty = support->property;
    QELCdrStream received;
    QELCdrStream_init(&received);
    QELCdrStream_setBuffer(&received, const_cast<char *>(bytes), (int32_t)stored);
    void *target = &decoded;
    QELBool ok =
        DDS_DynamicDataTypePlugin_deserialize(endpointData, &target, nullptr, &received, QEL_TRUE, QEL_TRUE, nullptr);
    if (ok)
        ok = DDS_DynamicDataTypePlugin_serialize_key(endpointData, &decoded, stream, serializeEncapsulation,
                                                     encapsulationId, serializeKey, nullptr);
    DDS_DynamicDataPluginSupport_finalize_data(support, &decoded);
    return ok;
}

} // namespace

QELBool DDS_DynamicDataTypePlugin_serialize_key(PRESTypePluginEndpointData endpointData, const void *sampleIn,
                                                QELCdrStream *stream, QELBool serializeEncapsulation,
                                                QELCdrEncapsulationId encapsulationId, QELBool serializeKey, void *)
{
    DDS_DynamicDataTypePluginEndpointData *own = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    DDS_DynamicData *sample = const_cast<DDS_DynamicData *>(static_cast<const DDS_DynamicData *>(sampleIn));
    if (own == nullptr || sample == nullptr || stream == nullptr)
        return QEL_FALSE;
    DDS_DynamicDataPluginSupport *support = own->support;
    if (DDS_DynamicData1_holdsReceivedForm(sample))
        return serializeKeyOfReceivedForm(endpointData, support, sample, stream, serializeEncapsulation,
                                          encapsulationId, serializeKey);
    const bool conversion = DDS_DynamicDataPluginSupport_needs_conversion(support) != 0;
    DDS_DynamicData1AlignedBuffer heap;
    QELCdrStream work;
    QELCdrStream *w = DDS_DynamicData1Plugin_beginWrite(own, support, sample, encapsulationId,
                                                        serializeEncapsulation != 0, conversion, stream, &work, &heap);
    if (w == nullptr)
        return QEL_FALSE;
    if (!serializeKey)
        return QEL_TRUE;
    char *payload = w->currentPosition;
    if (DDS_DynamicData_to_key_stream(sample, w) != DDS_RETCODE_OK)
        return QEL_FALSE;
    if (!conversion)
        return QEL_TRUE;
    QELCdrStream internal = *w;
    internal.bufferStart = payload;
    internal.alignmentOrigin = payload;
    internal.currentPosition = payload;
    internal.bufferLength = (int32_t)(w->currentPosition - payload);
    /* The key is written as a value of its own: alignment counts from where it starts. */
    QELCdrStream key = *stream;
    key.bufferStart = stream->currentPosition;
    key.alignmentOrigin = stream->currentPosition;
    key.bufferLength = QELCdrStream_getRemainder(stream);
    DDS_DynamicDataOptionalMemberIterator it{};
    DDS_DynamicDataOptionalMemberIterator *iterator = nullptr;
    if (sample->_optionalMemberTree != nullptr && sample->_optionalMemberTree->root != nullptr) {
        it = {sample->_optionalMemberTree, nullptr, sample->_optionalMemberTree->root->firstChild, 1, 0};
        iterator = &it;
    }
    DDS_DynamicDataTypePluginTypeInfo info{support->type, support->type, support->type, DDS_BOOLEAN_FALSE};
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    if (!DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(defaults, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr,
                                                           &internal, &key, iterator, &info, DDS_BOOLEAN_TRUE))
        return QEL_FALSE;
    stream->currentPosition = key.currentPosition;
    return QEL_TRUE;
}

QELBool DDS_DynamicDataTypePlugin_deserialize_key(PRESTypePluginEndpointData endpointData, void *sampleIn,
                                                  QELCdrStream *stream, QELBool deserializeEncapsulation,
                                                  QELBool deserializeKey, void *)
{
    DDS_DynamicDataTypePluginEndpointData *own = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    DDS_DynamicData *sample = static_cast<DDS_DynamicData *>(sampleIn);
    if (own == nullptr || sample == nullptr || stream == nullptr)
        return QEL_FALSE;
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    DDS_DynamicDataPluginSupport *support = own->support;
    if (deserializeEncapsulation && !DDS_DynamicData1Plugin_readEncapsulation(stream))
        return QEL_FALSE;
    if (!deserializeKey)
        return QEL_TRUE;
    DDS_DynamicDataTypePluginTypeInfo info{support->type, support->type, support->type, DDS_BOOLEAN_TRUE};
    const uint32_t initial = (uint32_t)support->property.initialSerializedSize;
    const uint32_t limit = support->maxSerializedSize < support->property.max_size_serialized
                               ? support->maxSerializedSize
                               : support->property.max_size_serialized;
    if (initial < limit) {
        QELCdrStream rest = *stream;
        rest.bufferStart = rest.currentPosition;
        rest.bufferLength = QELCdrStream_getRemainder(stream);
        uint32_t size = 0;
        if (!DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(&size, &own->positions, nullptr, DDS_BOOLEAN_TRUE, &rest,
                                                               nullptr, &info, &defaults->sampleAssignability)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error converting from extended CDR to CDR");
            DDS_DynamicData1_dropOptionalMemberTree(sample);
            return QEL_FALSE;
        }
        if (size < initial)
            size = initial;
        if (support->property.trim && own->keyBuffer != nullptr && own->keyBufferLength > initial) {
            QELOsapiHeap_freeBufferAligned(own->keyBuffer);
            own->keyBuffer = nullptr;
            own->keyBufferLength = 0;
        }
        if (own->keyBufferLength < size) {
            if (own->keyBuffer != nullptr)
                QELOsapiHeap_freeBufferAligned(own->keyBuffer);
            own->keyBuffer = nullptr;
            own->keyBufferLength = 0;
            if (QELOsapiHeap_allocateBufferAligned(&own->keyBuffer, size, 4) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NO_HEAP_ALIGNED_dd, (int)size, 4);
                DDS_DynamicData1_dropOptionalMemberTree(sample);
                return QEL_FALSE;
            }
            own->keyBufferLength = size;
        }
    }
    if (!DDS_DynamicDataPluginSupport_needs_conversion(support))
        return DDS_DynamicData_from_key_stream(sample, stream) == DDS_RETCODE_OK ? QEL_TRUE : QEL_FALSE;

    QELCdrStream key;
    QELCdrStream_init(&key);
    QELCdrStream_setBuffer(&key, own->keyBuffer, (int32_t)own->keyBufferLength);
    QELCdrStream_setEndianness(&key, stream->streamEndianness);
    uint16_t id = stream->encapsulationId;
    key.encapsulationId = id == QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE   ? QEL_CDR_ENCAPSULATION_ID_CDR_BE
                          : id == QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE ? QEL_CDR_ENCAPSULATION_ID_CDR_LE
                                                                     : id;
    key.zeroPadding = 1;
    DDS_DynamicData1_dropOptionalMemberTree(sample);
    DDS_DynamicDataOptionalMemberIterator it{};
    DDS_DynamicDataOptionalMemberIterator *iterator = nullptr;
    if (support->optionalMembers) {
        if (!DDS_DynamicData_create_optional_member_tree(sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_CREATE_FAILURE_s, "optionalMemberTree");
            return QEL_FALSE;
        }
        it = {sample->_optionalMemberTree, sample->_optionalMemberTree->root, sample->_optionalMemberTree->root, 1, 0};
        iterator = &it;
    }
    if (!DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(nullptr, &own->positions, iterator, DDS_BOOLEAN_TRUE, stream,
                                                           &key, &info, &defaults->sampleAssignability)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error converting from extended CDR to CDR");
        DDS_DynamicData1_dropOptionalMemberTree(sample);
        return QEL_FALSE;
    }
    key.bufferLength = (int32_t)(key.currentPosition - key.bufferStart);
    key.currentPosition = key.bufferStart;
    return DDS_DynamicData_from_key_stream(sample, &key) == DDS_RETCODE_OK ? QEL_TRUE : QEL_FALSE;
}

QELBool DDS_DynamicDataTypePlugin_instance_to_keyhash(PRESTypePluginEndpointData endpointData, MIGRtpsKeyHash *keyHash,
                                                      const void *instance, QELCdrEncapsulationId)
{
    PRESTypePluginDefaultEndpointData *defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    const DDS_DynamicData *sample = static_cast<const DDS_DynamicData *>(instance);
    if (defaults == nullptr || keyHash == nullptr || sample == nullptr)
        return QEL_FALSE;
    QELCdrStream *stream = &defaults->keyStream;
    /*
     * Only the bytes from the start to the position count, and padding is
     * written as zeros: the rest of the buffer (0x7FFFFBFF bytes for an
     * unbounded key) is not cleared on every hash.
     */
    stream->currentPosition = stream->bufferStart;
    stream->alignmentOrigin = stream->bufferStart;
    stream->zeroPadding = 1;
    QELBool ok = DDS_DynamicDataTypePlugin_serialize_key(endpointData, sample, stream, QEL_FALSE, 0, QEL_TRUE, nullptr);
    char *ownBuffer = stream->bufferStart;
    int32_t ownLength = stream->bufferLength;
    DDS_DynamicData1AlignedBuffer larger;
    if (!ok) {
        /* A key longer than the key-hash stream: once more in a buffer as large as the sample. */
        uint64_t needed =
            DDS_DynamicData1_holdsReceivedForm(sample)
                ? DDS_DynamicData1_storedLength(sample)
                : DDS_DynamicData_get_serialized_size(const_cast<DDS_DynamicData *>(sample),
                                                      DDS_DynamicData1_encapsulationKind(sample), DDS_BOOLEAN_TRUE);
        needed = (needed + 3u) & ~(uint64_t)3u;
        if (needed <= (uint64_t)ownLength || needed > 0x7FFFFFFFu)
            return QEL_FALSE;
        if (QELOsapiHeap_allocateBufferAligned(&larger.bytes, (uint32_t)needed, 4) == nullptr)
            return QEL_FALSE;
        memset(larger.bytes, 0, (size_t)needed);
        QELCdrStream_setBuffer(stream, larger.bytes, (int32_t)needed);
        ok = DDS_DynamicDataTypePlugin_serialize_key(endpointData, sample, stream, QEL_FALSE, 0, QEL_TRUE, nullptr);
    }
    if (ok)
        QELCdrStream_computeKeyHash(stream, defaults->serializedKeyMaxSize, defaults->forceMd5KeyHash, keyHash);
    if (larger.bytes != nullptr)
        QELCdrStream_setBuffer(stream, ownBuffer, ownLength);
    return ok;
}

QELBool DDS_DynamicDataTypePlugin_serialized_sample_to_keyhash(PRESTypePluginEndpointData endpointData,
                                                               QELCdrStream *stream, MIGRtpsKeyHash *keyHash,
                                                               QELBool deserializeEncapsulation, void *)
{
    DDS_DynamicDataTypePluginEndpointData *own = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    if (own == nullptr || stream == nullptr || keyHash == nullptr)
        return QEL_FALSE;
    DDS_DynamicDataPluginSupport *support = own->support;
    DDS_DynamicData sample;
    memset(&sample, 0, sizeof(sample));
    if (!DDS_DynamicData_initialize(&sample, support->type, &support->property.data))
        return QEL_FALSE;
    sample._buffer.typeProperty = support->property;
    void *target = &sample;
    if (!DDS_DynamicDataTypePlugin_deserialize(endpointData, &target, nullptr, stream, deserializeEncapsulation,
                                               QEL_TRUE, nullptr)) {
        DDS_DynamicDataPluginSupport_finalize_data(support, &sample);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sample");
        return QEL_FALSE;
    }
    QELBool ok = DDS_DynamicDataTypePlugin_instance_to_keyhash(endpointData, keyHash, &sample, 0);
    DDS_DynamicDataPluginSupport_finalize_data(support, &sample);
    if (!ok)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error generating keyhash");
    return ok;
}
