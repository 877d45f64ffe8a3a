#include <string.h>

#include "dds/dynamicdata/DynamicData1FrontI.h"
#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2PluginLog.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

DDS_DynamicData2 *secondOf(const DDS_DynamicData *self)
{
    return self != nullptr ? self->_dynamicData2 : nullptr;
}

/* The selector's other setting: the sample is kept serialized by the first generation. */
bool firstGeneration()
{
    return DDS_DynamicData_is_first_generation_enabled() != DDS_BOOLEAN_FALSE;
}

} // namespace

DDS_Boolean DDS_DynamicData_initialize_ex(DDS_DynamicData *self, const DDS_TypeCode *type,
                                          const DDS_DynamicDataProperty *property, DDS_Boolean cloneType)
{
    if (firstGeneration())
        return DDS_DynamicData1_initialize_ex(self, type, property, cloneType);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    self->_dynamicData2 = DDS_DynamicData2_newI(type, nullptr, nullptr, nullptr, property);
    if (self->_dynamicData2 == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_DynamicData_initialize(DDS_DynamicData *self, const DDS_TypeCode *type,
                                       const DDS_DynamicDataProperty *property)
{
    if (firstGeneration())
        return DDS_DynamicData1_initialize_ex(self, type, property, DDS_BOOLEAN_FALSE);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    self->_dynamicData2 = DDS_DynamicData2_new(type, property);
    if (self->_dynamicData2 == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_INITIALIZE_FAILURE_s, "DDS_DynamicData2");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DynamicData_finalize(DDS_DynamicData *self)
{
    if (firstGeneration()) {
        DDS_DynamicData1_finalize(self);
        return;
    }
    DDS_DynamicData2_delete(secondOf(self));
}

DDS_ReturnCode_t DDS_DynamicData_copy(DDS_DynamicData *self, const DDS_DynamicData *source)
{
    if (firstGeneration())
        return DDS_DynamicData1_copy(self, source);
    return DDS_DynamicData2_copy(secondOf(self), secondOf(source));
}

DDS_ReturnCode_t DDS_DynamicData_clear_all_members(DDS_DynamicData *self)
{
    if (firstGeneration())
        return DDS_DynamicData1_clear_all_members(self);
    return DDS_DynamicData2_clear_all_members(secondOf(self));
}

DDS_TCKind DDS_DynamicData_get_type_kind(const DDS_DynamicData *self)
{
    if (firstGeneration())
        return DDS_DynamicData1_get_type_kind(self);
    return DDS_DynamicData2_get_type_kind(secondOf(self));
}

DDS_UnsignedLong DDS_DynamicData_get_member_count(const DDS_DynamicData *self)
{
    if (firstGeneration())
        return DDS_DynamicData1_get_member_count(const_cast<DDS_DynamicData *>(self));
    return DDS_DynamicData2_get_member_count(secondOf(self));
}

DDS_ReturnCode_t DDS_DynamicData_unbind_complex_member(DDS_DynamicData *self, DDS_DynamicData *value)
{
    if (firstGeneration())
        return DDS_DynamicData1_unbind_complex_member(self, value);
    return DDS_DynamicData2_unbind_complex_member(secondOf(self), secondOf(value));
}

DDS_ReturnCode_t DDS_DynamicData_to_stream(DDS_DynamicData *self, QELCdrStream *stream)
{
    if (!firstGeneration())
        return DDS_RETCODE_UNSUPPORTED;
    return DDS_DynamicData1_to_stream(self, stream);
}

DDS_ReturnCode_t DDS_DynamicData_from_stream(DDS_DynamicData *self, QELCdrStream *stream)
{
    if (!firstGeneration())
        return DDS_RETCODE_UNSUPPORTED;
    return DDS_DynamicData1_from_stream(self, stream);
}

DDS_ReturnCode_t DDS_DynamicData_to_key_stream(DDS_DynamicData *self, QELCdrStream *stream)
{
    if (!firstGeneration())
        return DDS_RETCODE_UNSUPPORTED;
    return DDS_DynamicData1_to_key_stream(self, stream);
}

DDS_ReturnCode_t DDS_DynamicData_from_key_stream(DDS_DynamicData *self, QELCdrStream *stream)
{
    if (!firstGeneration())
        return DDS_RETCODE_UNSUPPORTED;
    return DDS_DynamicData1_from_key_stream(self, stream);
}

DDS_Boolean DDS_DynamicDataCache_ensure_length(DDS_DynamicDataCache *cache, const DDS_TypeCode *type)
{
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(type, &error);
    if (error != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TYPECODE_ERROR_ds, (int)error, "kind");
        return DDS_BOOLEAN_FALSE;
    }
    const DDS_TypeCode *resolved = type;
    while (DDS_TypeCode_kind(resolved, &error) == DDS_TK_ALIAS && error == 0)
        resolved = DDS_TypeCode_content_type(resolved, &error);
    uint64_t need = 0;
    if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        need = DDS_TypeCode_total_member_count(resolved, &error);
        if (error != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TYPECODE_ERROR_ds, (int)error, "total_member_count");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (kind == DDS_TK_SEQUENCE) {
        need = DDS_TypeCode_length(resolved, &error);
        if (error != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TYPECODE_ERROR_ds, (int)error, "length");
            return DDS_BOOLEAN_FALSE;
        }
    } else if (kind == DDS_TK_ARRAY) {
        need = DDS_TypeCode_element_count(resolved, &error);
        if (error != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD2PLUGIN_LOG_TYPECODE_ERROR_ds, (int)error, "element_count");
            return DDS_BOOLEAN_FALSE;
        }
    } else {
        return DDS_BOOLEAN_TRUE;
    }
    if (need == 0)
        return DDS_BOOLEAN_TRUE;
    /* An unbounded sequence or a count whose bytes exceed 32 bits cannot be held. */
    if (need * sizeof(DDS_Long) > 0xFFFFFFFFull)
        return DDS_BOOLEAN_FALSE;
    if (cache->positions == nullptr) {
        if (QELOsapiHeap_allocateArray(&cache->positions, need, DDS_Long) == nullptr)
            return DDS_BOOLEAN_FALSE;
    } else if (cache->capacity < need) {
        if (QELOsapiHeap_reallocateArray(&cache->positions, need, DDS_Long) == nullptr)
            return DDS_BOOLEAN_FALSE;
    }
    cache->capacity = (uint32_t)need;
    return DDS_BOOLEAN_TRUE;
}
