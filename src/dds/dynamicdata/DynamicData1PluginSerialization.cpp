#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginI.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

/*
 * Samples to and from the wire. A sample whose type holds no mutable
 * aggregate and no optional member travels as its internal representation;
 * any other goes through the parametrized conversions. Received bytes are
 * untrusted: sizes come from the data only after they are checked.
 */

DDS_DynamicData1AlignedBuffer::~DDS_DynamicData1AlignedBuffer()
{
    if (bytes != nullptr)
        QELOsapiHeap_freeBufferAligned(bytes);
}

bool DDS_DynamicData1Plugin_openWorkStream(DDS_DynamicDataTypePluginEndpointData *own, QELCdrStream *output,
                                           QELCdrStream *work, DDS_DynamicData1AlignedBuffer *buffer)
{
    int32_t length = QELCdrStream_getRemainder(output);
    if (length < 0)
        length = 0;
    char *bytes = nullptr;
    if (own != nullptr && own->conversionBuffer != nullptr && own->conversionBufferLength >= (uint32_t)length) {
        bytes = own->conversionBuffer;
    } else {
        if (QELOsapiHeap_allocateBufferAligned(&buffer->bytes, length > 0 ? length : 1, 4) == nullptr)
            return false;
        bytes = buffer->bytes;
    }
    QELCdrStream_init(work);
    QELCdrStream_setBuffer(work, bytes, length);
    QELCdrStream_setEndianness(work, output->streamEndianness);
    work->zeroPadding = 1;
    return true;
}

QELCdrStream *DDS_DynamicData1Plugin_beginWrite(DDS_DynamicDataTypePluginEndpointData *own,
                                                const DDS_DynamicDataPluginSupport *support,
                                                const DDS_DynamicData *sample, QELCdrEncapsulationId encapsulationId,
                                                bool serializeEncapsulation, bool conversion, QELCdrStream *output,
                                                QELCdrStream *work, DDS_DynamicData1AlignedBuffer *buffer)
{
    QELCdrStream *w = output;
    if (conversion) {
        if (!DDS_DynamicData1Plugin_openWorkStream(own, output, work, buffer)) {
            int32_t length = QELCdrStream_getRemainder(output);
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NO_HEAP_ALIGNED_dd, (int)(length < 0 ? 0 : length), 4);
            return nullptr;
        }
        w = work;
    }
    if (serializeEncapsulation &&
        !DDS_DynamicData1Plugin_writeEncapsulation(support, sample, encapsulationId, w, output, conversion))
        return nullptr;
    return w;
}

DDS_Boolean DDS_DynamicData1Plugin_writeEncapsulation(const DDS_DynamicDataPluginSupport *support,
                                                      const DDS_DynamicData *sample, QELCdrEncapsulationId requested,
                                                      QELCdrStream *work, QELCdrStream *output, bool conversion)
{
    if (!QELCdrEncapsulation_isValidId(requested)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_INVALID_ENCAPSULATION_d, (int)requested);
        return DDS_BOOLEAN_FALSE;
    }
    int32_t kind = sample != nullptr ? DDS_DynamicData1_encapsulationKind(sample) : 1;
    if (kind < 0 || kind > 3) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, "unknown encapsulation kind");
        return DDS_BOOLEAN_FALSE;
    }
    if (!QELCdrStream_writeEncapsulationHeader(work, (QELCdrEncapsulationId)kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
        return DDS_BOOLEAN_FALSE;
    }
    if (conversion) {
        QELCdrEncapsulationId id = (QELCdrEncapsulationId)kind;
        if (support->extensibility == DDS_MUTABLE_EXTENSIBILITY && kind <= 1)
            id = kind == 0 ? QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE : QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE;
        if (!QELCdrStream_writeEncapsulationHeader(output, id)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
            return DDS_BOOLEAN_FALSE;
        }
        QELCdrStream_setEndianness(output, work->streamEndianness);
    }
    return DDS_BOOLEAN_TRUE;
}

QELBool DDS_DynamicDataTypePlugin_serialize(PRESTypePluginEndpointData endpointData, const void *sampleIn,
                                            QELCdrStream *stream, QELBool serializeEncapsulation,
                                            QELCdrEncapsulationId encapsulationId, QELBool serializeSample, void *)
{
    DDS_DynamicData *sample = const_cast<DDS_DynamicData *>(static_cast<const DDS_DynamicData *>(sampleIn));
    if (stream == nullptr || (sample == nullptr && serializeSample))
        return QEL_FALSE;
    DDS_DynamicData1PluginContext context;
    if (!DDS_DynamicData1PluginContext_open(&context, endpointData, sample, false))
        return QEL_FALSE;
    const DDS_DynamicDataPluginSupport *support = context.support;

    if (serializeSample && DDS_DynamicData1_holdsReceivedForm(sample)) {
        uint32_t stored = DDS_DynamicData1_storedLength(sample);
        const char *bytes = DDS_DynamicData1_storedBytes(sample);
        if (!serializeEncapsulation) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s,
                    "error copying CDR buffer (batching is not supported)");
            return QEL_FALSE;
        }
        if (stored < 4 || !QELCdrStream_checkSize(stream, stored)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "not enough space to copy CDR buffer");
            return QEL_FALSE;
        }
        memcpy(stream->currentPosition, bytes, 4);
        stream->currentPosition += 4;
        stream->savedAlignmentOrigin = stream->alignmentOrigin;
        stream->alignmentOrigin = stream->currentPosition;
        memcpy(stream->currentPosition, bytes + 4, stored - 4);
        stream->currentPosition += stored - 4;
        return QEL_TRUE;
    }

    const bool conversion = DDS_DynamicDataPluginSupport_needs_conversion(support) != 0;
    DDS_DynamicData1AlignedBuffer buffer;
    QELCdrStream work;
    QELCdrStream *w = DDS_DynamicData1Plugin_beginWrite(
        context.own, support, sample, encapsulationId, serializeEncapsulation != 0, conversion, stream, &work, &buffer);
    if (w == nullptr)
        return QEL_FALSE;
    if (!serializeSample)
        return QEL_TRUE;
    char *payload = w->currentPosition;
    if (DDS_DynamicData_to_stream(sample, w) != DDS_RETCODE_OK)
        return QEL_FALSE;
    if (!conversion)
        return QEL_TRUE;
    QELCdrStream internal = *w;
    internal.bufferStart = payload;
    internal.alignmentOrigin = payload;
    internal.currentPosition = payload;
    internal.bufferLength = (int32_t)(w->currentPosition - payload);
    DDS_DynamicDataOptionalMemberIterator it{};
    DDS_DynamicDataOptionalMemberIterator *iterator = nullptr;
    if (sample->_optionalMemberTree != nullptr && sample->_optionalMemberTree->root != nullptr) {
        it = {sample->_optionalMemberTree, nullptr, sample->_optionalMemberTree->root->firstChild, 1, 0};
        iterator = &it;
    }
    DDS_DynamicDataTypePluginTypeInfo info{support->type, support->type, support->type, DDS_BOOLEAN_TRUE};
    if (!DDS_DynamicDataTypePlugin_cdr_to_parametrized_cdr(context.defaults, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE,
                                                           nullptr, &internal, stream, iterator, &info,
                                                           DDS_BOOLEAN_TRUE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error converting from CDR to extended CDR");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

DDS_Boolean DDS_DynamicData1Plugin_readEncapsulation(QELCdrStream *stream)
{
    if (!QELCdrStream_readEncapsulationHeader(stream)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "cdr encapsulation");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

QELBool DDS_DynamicDataTypePlugin_deserialize(PRESTypePluginEndpointData endpointData, void **sampleRef, QELBool *,
                                              QELCdrStream *stream, QELBool deserializeEncapsulation,
                                              QELBool deserializeSample, void *endpointPluginQos)
{
    if (stream == nullptr || sampleRef == nullptr || *sampleRef == nullptr)
        return QEL_FALSE;
    DDS_DynamicData *sample = static_cast<DDS_DynamicData *>(*sampleRef);
    DDS_DynamicData1PluginContext context;
    if (!DDS_DynamicData1PluginContext_open(&context, endpointData, sample, true))
        return QEL_FALSE;
    const DDS_DynamicDataPluginSupport *support = context.support;
    const bool keep = context.own != nullptr && context.own->keepSerialized && endpointPluginQos != nullptr &&
                      *static_cast<const unsigned char *>(endpointPluginQos) == 0;
    /* A failed deserialization leaves no optional-member tree that could describe the bytes. */
    if (deserializeEncapsulation && !DDS_DynamicData1Plugin_readEncapsulation(stream)) {
        DDS_DynamicData1_dropOptionalMemberTree(sample);
        return QEL_FALSE;
    }
    if (!deserializeSample)
        return QEL_TRUE;
    if (!DDS_DynamicDataPluginSupport_needs_positions(support) && !keep) {
        /* Decoded now: a received form kept by an earlier call must not be sent in its place. */
        sample->_buffer.trailingWord = 0;
        if (DDS_DynamicData_from_stream(sample, stream) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_DESERIALIZATION_ERROR_s, "sample");
            DDS_DynamicData1_dropOptionalMemberTree(sample);
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    if (!DDS_DynamicData1Plugin_receive(&context, sample, stream, keep)) {
        DDS_DynamicData1_dropOptionalMemberTree(sample);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
