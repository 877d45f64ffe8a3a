#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicData2TypePlugin.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"
#include "osapi/Types.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_DynamicData2PluginSupport *DDS_DynamicData2PluginSupport_new(const DDS_TypeCode *type,
                                                                 const DDS_DynamicDataTypeProperty *property)
{
    DDS_DynamicData2PluginSupport *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_DynamicData2PluginSupport) == nullptr)
        return nullptr;
    if (!DDS_DynamicData2PluginSupport_initialize(self, type, property)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, "DynamicData2PluginSupport");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_DynamicData2PluginSupport_initialize(DDS_DynamicData2PluginSupport *self, const DDS_TypeCode *type,
                                                     const DDS_DynamicDataTypeProperty *property)
{
    self->optimizedType =
        DDS_DynamicData2_assert_typecode(&self->programs, type, DDS_BOOLEAN_TRUE, DDS_DYNAMIC_DATA2_OPTIMIZED_LEVEL);
    if (self->optimizedType == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_ASSERT_FAILURE_s, "optimized type");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TypeCode *optimized = self->optimizedType->typeCode;
    if (optimized == nullptr || DDS_TypeCodeSupport2_getValueSize(optimized) == 0) {
        /* A type that could not be laid out (a kind dynamic data cannot hold) has no samples. */
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_ASSERT_FAILURE_s, "optimized type");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_TCError error = 0;
    if (DDS_TypeCode_equal(type, optimized, &error) && error == 0) {
        self->givenType = self->optimizedType;
    } else {
        self->givenType =
            DDS_DynamicData2_assert_typecode(nullptr, type, DDS_BOOLEAN_FALSE, DDS_DYNAMIC_DATA2_USER_LEVEL);
        if (self->givenType == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_ASSERT_FAILURE_s, "original type");
            return DDS_BOOLEAN_FALSE;
        }
    }
    self->nonZeroDefaults = DDS_DynamicData2_hasNonZeroDefaults(self->programs);
    self->keyed = DDS_TypeCode_is_type_keyed(optimized);
    error = 0;
    self->extensibility = (int32_t)DDS_TypeCode_extensibility_kind(optimized, &error);
    self->property = *property;
    error = 0;
    self->sampleUnbounded = DDS_TypeCode_is_unbounded(optimized, DDS_BOOLEAN_FALSE, &error);
    error = 0;
    self->keyUnbounded = DDS_TypeCode_is_unbounded(optimized, DDS_BOOLEAN_TRUE, &error);
    self->zeroCopy = DDS_BOOLEAN_FALSE;
    error = 0;
    if (DDS_TypeCode_is_shmem_ref_transfer_mode(optimized, &error)) {
        if (DDS_TypeCode_is_flat_data_language_binding(optimized, &error)) {
            self->zeroCopy = DDS_BOOLEAN_TRUE;
        } else {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DD2PLUGIN_LOG_ZERO_COPY_NOT_FLAT_s,
                    optimized->name != nullptr ? optimized->name : "");
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData2PluginSupport_delete(DDS_DynamicData2PluginSupport *self)
{
    if (self == nullptr)
        return;
    /* The global-list entries stay with the factory. */
    self->programs = nullptr;
    self->givenType = nullptr;
    self->optimizedType = nullptr;
    QELOsapiHeap_freeStructure(self);
}

DDS_Boolean DDS_DynamicData2PluginSupport_initialize_data(DDS_DynamicData2PluginSupport *self, DDS_DynamicData *sample,
                                                          const REDAInlineMemoryProperty *memorySettings)
{
    DDS_DynamicDataProperty property = self->property.data;
    if (memorySettings != nullptr) {
        /* An endpoint's area can be larger than any initial size a property may give (2^30 already stands for the
         * largest area, and a kept serialized sample may ask for more): taken as it is, every sample of the
         * endpoint would be refused by the property check. */
        const int32_t largestInitialSize = 1 << 30;
        property.buffer_initial_size =
            memorySettings->size > largestInitialSize ? largestInitialSize : memorySettings->size;
        property.buffer_max_size = memorySettings->maximalSize;
    }
    DDS_DynamicData2TypeEntry given;
    DDS_DynamicData2TypeEntry optimized;
    DDS_DynamicData2TypeEntry_fromListEntry(&given, self->givenType);
    DDS_DynamicData2TypeEntry_fromListEntry(&optimized, self->optimizedType);
    sample->_dynamicData2 = DDS_DynamicData2_newI(nullptr, &given, &optimized, self->programs, &property);
    if (sample->_dynamicData2 == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_CREATE_FAILURE_s, "DynamicData object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_DynamicData *DDS_DynamicData2PluginSupport_create_data(DDS_DynamicData2PluginSupport *self,
                                                           const REDAInlineMemoryProperty *memorySettings)
{
    DDS_DynamicData *sample = nullptr;
    if (QELOsapiHeap_allocateStructure(&sample, DDS_DynamicData) == nullptr)
        return nullptr;
    if (!DDS_DynamicData2PluginSupport_initialize_data(self, sample, memorySettings)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, "DynamicData object");
        QELOsapiHeap_freeStructure(sample);
        return nullptr;
    }
    return sample;
}

QELBool DDS_DynamicDataTypePlugin_copy_sample(PRESTypePluginEndpointData, void *destination, const void *source)
{
    /*
     * A reader's empty slot is no object: its sample is taken from the reader pool only when data is deserialized
     * into it. A copy has no way to put one there.
     */
    if (destination == DDS_DYNAMIC_DATA2_PLACEHOLDER_SAMPLE) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "destination");
        return QEL_FALSE;
    }
    return DDS_DynamicData_copy(static_cast<DDS_DynamicData *>(destination),
                                static_cast<const DDS_DynamicData *>(source)) == DDS_RETCODE_OK
               ? QEL_TRUE
               : QEL_FALSE;
}

DDS_DynamicData2TypePluginEndpointData *DDS_DynamicData2TypePlugin_getEndpointData(PRESTypePluginEndpointData data)
{
    return data != nullptr ? static_cast<DDS_DynamicData2TypePluginEndpointData *>(
                                 static_cast<PRESTypePluginDefaultEndpointData *>(data)->userData)
                           : nullptr;
}

QELBool DDS_DynamicData2TypePlugin_create_endpoint_sample(void *poolRecord, void *endpointData)
{
    DDS_DynamicData2TypePluginEndpointData *data = static_cast<DDS_DynamicData2TypePluginEndpointData *>(endpointData);
    DDS_DynamicData *sample = static_cast<DDS_DynamicData *>(poolRecord);
    memset(sample, 0, sizeof(*sample));
    if (!DDS_DynamicData2PluginSupport_initialize_data(data->support, sample, &data->memorySettings))
        return QEL_FALSE;
    DDS_DynamicData2 *dd = sample->_dynamicData2;
    if (dd->_memoryManager != nullptr)
        REDAInlineMemory_reset(dd->_memoryManager);
    dd->_values = nullptr;
    return QEL_TRUE;
}

void DDS_DynamicData2TypePlugin_finalize_endpoint_sample(void *poolRecord, void *)
{
    DDS_DynamicData_finalize(static_cast<DDS_DynamicData *>(poolRecord));
}
