#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginI.h"
#include "dds/dynamicdata/DynamicDataBuffer.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

/* The sample buffer's trailing word marks a sample that holds a received serialized form. */
#define DDS_DYNAMIC_DATA1_RECEIVED_FORM 1

int32_t DDS_DynamicData1_encapsulationKind(const DDS_DynamicData *sample)
{
    int32_t id = sample->_buffer.encapsulationId;
    return id == 0x7FFFFFFF ? 1 : id;
}

DDS_Boolean DDS_DynamicData1_holdsReceivedForm(const DDS_DynamicData *sample)
{
    return sample->_buffer.trailingWord == DDS_DYNAMIC_DATA1_RECEIVED_FORM ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

uint32_t DDS_DynamicData1_storedLength(const DDS_DynamicData *sample)
{
    const DDS_DynamicDataBuffer *buffer = &sample->_buffer;
    int32_t section = buffer->currentSection == 2 ? 1 : 0;
    return buffer->sections[section].endOffset;
}

const char *DDS_DynamicData1_storedBytes(const DDS_DynamicData *sample)
{
    return sample->_buffer.storage != nullptr ? (const char *)sample->_buffer.storage + sample->_buffer.originOffset
                                              : nullptr;
}

void DDS_DynamicData1_dropOptionalMemberTree(DDS_DynamicData *sample)
{
    if (sample->_optionalMemberTree != nullptr) {
        DDS_DynamicDataOptionalMemberTree_delete(sample->_optionalMemberTree);
        sample->_optionalMemberTree = nullptr;
        sample->_optionalMemberNode = nullptr;
    }
}

DDS_DynamicData *DDS_DynamicDataPluginSupport_create_data(DDS_DynamicDataPluginSupport *self)
{
    if (self == nullptr)
        return nullptr;
    uint32_t size = (uint32_t)self->property.initialSerializedSize;
    if (self->maxSerializedSize < size)
        size = self->maxSerializedSize;
    DDS_DynamicData *sample = nullptr;
    if (QELOsapiHeap_allocateStructure(&sample, DDS_DynamicData) == nullptr)
        return nullptr;
    if (!DDS_DynamicData_initialize(sample, self->type, &self->property.data)) {
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    uint64_t rounded = ((uint64_t)size + 7u) & ~(uint64_t)7u;
    unsigned char *buffer = nullptr;
    if (rounded > 0x7FFFFFF8u ||
        (rounded != 0 && QELOsapiHeap_allocateBufferAligned(&buffer, (uint32_t)rounded, 8) == nullptr)) {
        DDS_DynamicData_finalize(sample);
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    if (DDS_DynamicData_set_buffer_ex(sample, buffer, (DDS_UnsignedLong)rounded, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE) !=
        DDS_RETCODE_OK) {
        if (buffer != nullptr)
            QELOsapiHeap_freeBufferAligned(buffer);
        DDS_DynamicData_finalize(sample);
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    sample->_buffer.typeProperty = self->property;
    return sample;
}

void DDS_DynamicDataPluginSupport_finalize_data(DDS_DynamicDataPluginSupport *, DDS_DynamicData *sample)
{
    if (sample == nullptr)
        return;
    if (!sample->_buffer.owned && sample->_buffer.storage != nullptr) {
        QELOsapiHeap_freeBufferAligned(sample->_buffer.storage);
        sample->_buffer.storage = nullptr;
    }
    DDS_DynamicData_finalize(sample);
}

void DDS_DynamicDataPluginSupport_delete_data(DDS_DynamicDataPluginSupport *self, DDS_DynamicData *sample)
{
    if (sample == nullptr)
        return;
    DDS_DynamicDataPluginSupport_finalize_data(self, sample);
    QELOsapiHeap_freeStructure(sample);
}

uint32_t DDS_DynamicDataTypePlugin_get_serialized_sample_size(PRESTypePluginEndpointData endpointData,
                                                              QELBool includeEncapsulation,
                                                              QELCdrEncapsulationId encapsulationId,
                                                              uint32_t currentAlignment, const void *sampleIn)
{
    const DDS_DynamicData *sample = static_cast<const DDS_DynamicData *>(sampleIn);
    if (sample == nullptr)
        return 1;
    if (DDS_DynamicData1_holdsReceivedForm(sample))
        return DDS_DynamicData1_storedLength(sample);
    (void)endpointData;
    uint32_t overhead = 0;
    if (includeEncapsulation) {
        if (!QELCdrEncapsulation_isValidId(encapsulationId)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_INVALID_ENCAPSULATION_d, (int)encapsulationId);
            return 1;
        }
        overhead = QEL_CDR_ENCAPSULATION_HEADER_SIZE + (currentAlignment & 1u);
        currentAlignment = 0;
    }
    uint64_t size = DDS_DynamicData_get_serialized_size(const_cast<DDS_DynamicData *>(sample),
                                                        DDS_DynamicData1_encapsulationKind(sample), DDS_BOOLEAN_TRUE);
    uint64_t total = ((size + currentAlignment + 3u) & ~(uint64_t)3u) - currentAlignment + overhead;
    return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total;
}
