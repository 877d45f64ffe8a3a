#include <string.h>

#include "dds/dynamicdata/DynamicData1PluginLog.h"
#include "dds/dynamicdata/DynamicData1TypePlugin.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

uint32_t smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

DDS_Long typeCodeFailure(const char *what)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DD1PLUGIN_LOG_TEXT_s, what);
    return -1;
}

} // namespace

DDS_Boolean DDS_DynamicDataPluginSupport_initialize(DDS_DynamicDataPluginSupport *self, const DDS_TypeCode *type,
                                                    const DDS_DynamicDataTypeProperty *property)
{
    if (self == nullptr || type == nullptr || property == nullptr)
        return DDS_BOOLEAN_FALSE;
    memset(self, 0, sizeof(*self));
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory *factory = DDS_TypeCodeFactory_get_instance();
    self->type = DDS_TypeCodeFactory_clone_tc_optimizedI(factory, type, DDS_BOOLEAN_FALSE, &ex);
    if (self->type == nullptr || ex != DDS_TC_ERROR_NONE) {
        if (self->type != nullptr) {
            DDS_TCError ignored = DDS_TC_ERROR_NONE;
            DDS_TypeCodeFactory_delete_tc(factory, self->type, &ignored);
            self->type = nullptr;
        }
        return DDS_BOOLEAN_FALSE;
    }
    self->keyed = DDS_TypeCode_is_type_keyed(self->type);
    self->property = *property;
    DDS_Boolean unbounded = DDS_TypeCode_is_unbounded(type, DDS_BOOLEAN_FALSE, &ex);
    if (ex == DDS_TC_ERROR_NONE) {
        if (unbounded) {
            self->maxSerializedSize = DDS_DYNAMIC_DATA1_SERIALIZED_SIZE_UNBOUNDED;
        } else {
            uint64_t size = DDS_TypeCodeSupport_get_type_serialized_max_size(self->type, DDS_BOOLEAN_TRUE,
                                                                             QEL_CDR_ENCAPSULATION_ID_CDR_LE, 0);
            size = (size + 7u) & ~(uint64_t)7u;
            self->maxSerializedSize = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)size;
        }
        /* Unsigned: the "computed" setting -1 lands on the smallest of the bounds. */
        uint32_t initial = smaller((uint32_t)self->property.initialSerializedSize, self->property.max_size_serialized);
        self->property.initialSerializedSize = (int32_t)smaller(initial, self->maxSerializedSize);
        self->mutableAggregation = DDS_TypeCode_has_mutabe_aggregation_type(self->type, &ex);
    }
    if (ex == DDS_TC_ERROR_NONE)
        self->optionalMembers = DDS_TypeCode_has_optional_members(self->type, &ex);
    if (ex == DDS_TC_ERROR_NONE)
        self->extensibility = (int32_t)DDS_TypeCode_extensibility_kind(self->type, &ex);
    if (ex != DDS_TC_ERROR_NONE) {
        DDS_TCError ignored = DDS_TC_ERROR_NONE;
        DDS_TypeCodeFactory_delete_tc(factory, self->type, &ignored);
        self->type = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_DynamicDataPluginSupport *DDS_DynamicDataPluginSupport_new(const DDS_TypeCode *type,
                                                               const DDS_DynamicDataTypeProperty *property)
{
    DDS_DynamicDataPluginSupport *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct DDS_DynamicDataPluginSupport) == nullptr)
        return nullptr;
    if (!DDS_DynamicDataPluginSupport_initialize(self, type, property)) {
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

void DDS_DynamicDataPluginSupport_finalize(DDS_DynamicDataPluginSupport *self)
{
    if (self == nullptr || self->type == nullptr)
        return;
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory_get_instance(), self->type, &ex);
    self->type = nullptr;
}

void DDS_DynamicDataPluginSupport_delete(DDS_DynamicDataPluginSupport *self)
{
    if (self == nullptr)
        return;
    DDS_DynamicDataPluginSupport_finalize(self);
    QELOsapiHeap_freeStructure(self);
}

DDS_Boolean DDS_DynamicDataPluginSupport_needs_conversion(const DDS_DynamicDataPluginSupport *self)
{
    return (self->mutableAggregation || self->optionalMembers) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DynamicDataPluginSupport_needs_positions(const DDS_DynamicDataPluginSupport *self)
{
    return (DDS_DynamicDataPluginSupport_needs_conversion(self) || self->extensibility == DDS_EXTENSIBLE_EXTENSIBILITY)
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Long DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(const DDS_TypeCode *type)
{
    DDS_TCError ex = DDS_TC_ERROR_NONE;
    DDS_TCKind kind = DDS_TypeCode_kind(type, &ex);
    if (ex != DDS_TC_ERROR_NONE)
        return typeCodeFailure("error getting kind");
    switch (kind) {
    case DDS_TK_STRUCT:
    case DDS_TK_UNION:
    case DDS_TK_VALUE: {
        DDS_ExtensibilityKind extensibility = DDS_TypeCode_extensibility_kind(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeFailure("error getting extensibility kind");
        DDS_UnsignedLong count = DDS_TypeCode_member_count(type, &ex);
        if (ex != DDS_TC_ERROR_NONE)
            return typeCodeFailure("error getting member count");
        int64_t own = 0;
        if (extensibility == DDS_MUTABLE_EXTENSIBILITY) {
            own = count;
            if (kind == DDS_TK_UNION)
                own += 1;
            if (kind == DDS_TK_VALUE) {
                const DDS_TypeCode *base = DDS_TypeCode_concrete_base_type(type, &ex);
                if (ex != DDS_TC_ERROR_NONE)
                    return typeCodeFailure("error getting concrete base");
                if (base != nullptr && DDS_TypeCode_kind(base, &ex) != DDS_TK_NULL) {
                    DDS_Long inBase = DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(base);
                    if (inBase < 0)
                        return -1;
                    own += inBase;
                }
            }
        }
        int64_t largest = 0;
        for (DDS_UnsignedLong i = 0; i < count; ++i) {
            const DDS_TypeCode *member = DDS_TypeCode_member_type(type, i, &ex);
            if (ex != DDS_TC_ERROR_NONE || member == nullptr)
                return typeCodeFailure("error getting member type");
            DDS_Long inMember = DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(member);
            if (inMember < 0)
                return -1;
            if (inMember > largest)
                largest = inMember;
        }
        int64_t total = own + largest;
        return total > 0x7FFFFFFF ? -1 : (DDS_Long)total;
    }
    case DDS_TK_SEQUENCE:
    case DDS_TK_ARRAY:
    case DDS_TK_ALIAS: {
        const DDS_TypeCode *content = DDS_TypeCode_content_type(type, &ex);
        if (ex != DDS_TC_ERROR_NONE || content == nullptr)
            return typeCodeFailure("error getting content type");
        return DDS_DynamicDataTypePlugin_get_maximum_member_count_across_level(content);
    }
    default:
        return 0;
    }
}
