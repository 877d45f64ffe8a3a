#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginI.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_DynamicData1PluginContext::~DDS_DynamicData1PluginContext()
{
    if (temporaryEntries != nullptr)
        QELOsapiHeap_freeArray(temporaryEntries);
    if (temporarySupport)
        DDS_DynamicDataPluginSupport_finalize(&supportRecord);
}

bool DDS_DynamicData1PluginContext_open(DDS_DynamicData1PluginContext *self, PRESTypePluginEndpointData endpointData,
                                        const DDS_DynamicData *sample, bool receiving)
{
    self->defaults = static_cast<PRESTypePluginDefaultEndpointData *>(endpointData);
    self->own = DDS_DynamicDataTypePlugin_get_endpoint_data(endpointData);
    if (self->own != nullptr) {
        self->support = self->own->support;
        self->positions = self->own->positions;
        self->assignability = self->defaults->sampleAssignability;
        return true;
    }
    if (sample == nullptr || sample->_type == nullptr)
        return false;
    if (!DDS_DynamicDataPluginSupport_initialize(&self->supportRecord, sample->_type, &sample->_buffer.typeProperty)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_INIT_FAILURE_s, "DynamicDataPluginSupport");
        return false;
    }
    self->temporarySupport = true;
    self->support = &self->supportRecord;
    /* A reader without endpoint data accepts what its type does not know. */
    self->assignability.acceptUnknownEnumValue = QEL_TRUE;
    self->assignability.acceptUnknownUnionDiscriminator = QEL_TRUE;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    self->ownRecord.support = self->support;
    self->ownRecord.sampleUnbounded = DDS_TypeCode_is_unbounded(sample->_type, DDS_BOOLEAN_FALSE, &ex);
    if (ex != DDS_TC_ERROR_NONE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_FAILURE_s, "DDS_TypeCode_is_unbounded");
        return false;
    }
    if (self->ownRecord.sampleUnbounded) {
        self->defaultsRecord.serializedSampleMaxSize = DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED;
    } else {
        uint32_t type = DDS_TypeCodeSupport_get_type_serialized_max_size(self->support->type, DDS_BOOLEAN_FALSE,
                                                                         QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0);
        uint32_t limit = self->support->property.max_size_serialized;
        uint64_t size = 4u + (uint64_t)(type < limit ? type : limit);
        self->defaultsRecord.serializedSampleMaxSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
    }
    self->defaultsRecord.userData = &self->ownRecord;
    self->defaultsRecord.sampleAssignability = self->assignability;
    self->defaults = &self->defaultsRecord;
    self->positions = {&self->stamp, 0, nullptr};
    if (receiving && DDS_DynamicDataPluginSupport_needs_positions(self->support)) {
        DDS_Long capacity = DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(self->support->type);
        if (capacity < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error obtaining TypeCode info");
            return false;
        }
        if (capacity > 0) {
            if (QELOsapiHeap_allocateArray(&self->temporaryEntries, capacity,
                                           struct DDS_DynamicDataTypePluginStreamMemberPositionInfo) == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_NO_HEAP_ARRAY_dd, (int)capacity,
                        (int)sizeof(DDS_DynamicDataTypePluginStreamMemberPositionInfo));
                return false;
            }
            memset(self->temporaryEntries, 0, sizeof(*self->temporaryEntries) * (size_t)capacity);
        }
        self->positions = {&self->stamp, (uint32_t)capacity, self->temporaryEntries};
    }
    return true;
}

DDS_Boolean DDS_DynamicData1Plugin_receive(DDS_DynamicData1PluginContext *context, DDS_DynamicData *sample,
                                           QELCdrStream *stream, bool keepSerialized)
{
    const DDS_DynamicDataPluginSupport *support = context->support;
    DDS_DynamicDataBuffer *buffer = &sample->_buffer;
    buffer->trailingWord = 0;
    /* Counts and member offsets cached over the previous content would send the walker to wrong places. */
    sample->_cache.memberCount = -1;
    sample->_cache.walkerWord = 0;
    sample->_cache.positionCount = 0;
    uint32_t capacity = buffer->capacity > (uint32_t)buffer->originOffset ? buffer->capacity - buffer->originOffset : 0;
    uint32_t limit = support->maxSerializedSize < support->property.max_size_serialized
                         ? support->maxSerializedSize
                         : support->property.max_size_serialized;
    bool mayGrow = (uint32_t)support->property.initialSerializedSize < limit;
    int32_t remaining = QELCdrStream_getRemainder(stream);
    if (remaining < 0)
        remaining = 0;
    const uint16_t receivedId = stream->encapsulationId;
    DDS_DynamicDataTypePluginTypeInfo info{support->type, support->type, support->type, DDS_BOOLEAN_TRUE};
    uint32_t size = capacity;
    if (mayGrow || capacity == 0) {
        if (keepSerialized) {
            uint64_t needed = (uint64_t)remaining + 4u;
            if (needed > limit) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error storing input serialized buffer");
                return DDS_BOOLEAN_FALSE;
            }
            size = (uint32_t)needed;
        } else {
            QELCdrStream rest = *stream;
            rest.bufferStart = rest.currentPosition;
            rest.bufferLength = remaining;
            size = 0;
            if (!DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(&size, &context->positions, nullptr,
                                                                   DDS_BOOLEAN_FALSE, &rest, nullptr, &info,
                                                                   &context->assignability)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error converting from extended CDR to CDR");
                return DDS_BOOLEAN_FALSE;
            }
        }
        int32_t phase = (int32_t)((stream->currentPosition - stream->alignmentOrigin) & 7);
        if (!DDS_DynamicDataBuffer_prepare_receive(buffer, phase, size)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error resizing deserialization buffer");
            return DDS_BOOLEAN_FALSE;
        }
    }
    QELCdrStream output;
    QELCdrStream_init(&output);
    QELCdrStream_setBuffer(&output, (char *)buffer->storage + buffer->originOffset, (int32_t)size);
    output.alignmentOrigin = (char *)buffer->storage;
    QELCdrStream_setEndianness(&output, stream->streamEndianness);
    output.zeroPadding = 1;
    if (keepSerialized) {
        if (size < 4) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_SERIALIZATION_ERROR_s, "cdr encapsulation");
            return DDS_BOOLEAN_FALSE;
        }
        if ((uint64_t)remaining + 4u > size) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error storing input serialized buffer");
            return DDS_BOOLEAN_FALSE;
        }
        unsigned char *out = (unsigned char *)output.bufferStart;
        out[0] = (unsigned char)(receivedId >> 8);
        out[1] = (unsigned char)receivedId;
        out[2] = 0;
        out[3] = 0;
        memcpy(out + 4, stream->currentPosition, (size_t)remaining);
        stream->currentPosition += remaining;
        DDS_DynamicDataBuffer_set_length(buffer, (uint32_t)remaining + 4u);
        buffer->trailingWord = 1;
        return DDS_BOOLEAN_TRUE;
    }
    int32_t kind = receivedId == QEL_CDR_ENCAPSULATION_ID_PL_CDR_BE   ? 0
                   : receivedId == QEL_CDR_ENCAPSULATION_ID_PL_CDR_LE ? 1
                                                                      : receivedId;
    DDS_DynamicDataBuffer_reset_encapsulation(buffer, kind);
    DDS_DynamicData1_dropOptionalMemberTree(sample);
    DDS_DynamicDataOptionalMemberIterator it{};
    DDS_DynamicDataOptionalMemberIterator *iterator = nullptr;
    if (support->optionalMembers) {
        if (!DDS_DynamicData_create_optional_member_tree(sample)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_CREATE_FAILURE_s, "optionalMemberTree");
            return DDS_BOOLEAN_FALSE;
        }
        DDS_DynamicDataOptionalMemberTree *tree = sample->_optionalMemberTree;
        it = {tree, tree->root, tree->root, 1, 0};
        iterator = &it;
    }
    int32_t release = iterator != nullptr ? it.tree->recursiveRelease : 0;
    if (iterator != nullptr)
        it.tree->recursiveRelease = 1;
    DDS_Boolean ok = DDS_DynamicDataTypePlugin_parametrized_cdr_to_cdr(
        nullptr, &context->positions, iterator, DDS_BOOLEAN_FALSE, stream, &output, &info, &context->assignability);
    if (iterator != nullptr)
        it.tree->recursiveRelease = release;
    if (!ok) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, "error converting from extended CDR to CDR");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_DynamicDataBuffer_set_length(buffer, (uint32_t)(output.currentPosition - output.bufferStart));
    return DDS_BOOLEAN_TRUE;
}
