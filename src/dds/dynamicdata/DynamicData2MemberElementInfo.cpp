#include <string.h>

#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

DDS_TypeCode *DDS_DynamicData2_getLaidOutType(const DDS_DynamicData2 *self)
{
    if (self == nullptr || self->_optimizedType.typeCode == nullptr)
        return nullptr;
    return DDS_DynamicData2_resolveAlias(self->_optimizedType.typeCode);
}

DDS_TypeCode *DDS_DynamicData2_resolveAlias(const DDS_TypeCode *tc)
{
    if (tc == nullptr)
        return nullptr;
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_kind(tc, &error);
    if (error != 0)
        return nullptr;
    if (kind != DDS_TK_ALIAS)
        return const_cast<DDS_TypeCode *>(tc);
    DDS_TypeCode *resolved = DDS_TypeCode_resolve_alias(tc, &error);
    return error == 0 ? resolved : nullptr;
}

DDS_TCKind DDS_DynamicData2_kindNoAlias(const DDS_TypeCode *tc)
{
    if (tc == nullptr)
        return DDS_TK_NULL;
    DDS_TCError error = 0;
    DDS_TCKind kind = DDS_TypeCode_get_kind_no_alias(tc, &error);
    return error == 0 ? kind : DDS_TK_NULL;
}

const char *DDS_DynamicData2_typeName(const DDS_TypeCode *tc, const char *fallback)
{
    if (tc == nullptr)
        return fallback;
    DDS_TCError error = 0;
    const char *name = DDS_TypeCode_name(tc, &error);
    return (error == 0 && name != nullptr) ? name : fallback;
}

DDS_ReturnCode_t DDS_DynamicData2_locateInfoMember(DDS_DynamicData2 *self, const DDS_DynamicData2MemberInfo *info,
                                                   const int32_t *selector, DDS_DynamicData2MemberLocation *location,
                                                   DDS_Boolean create)
{
    location->value = nullptr;
    location->referenceSlot = nullptr;
    /* Whether a member is there and how many elements it has are in the values: a kept serialized form has none, and
     * its bytes read at the members' offsets would be read past the end of the message. */
    DDS_ReturnCode_t refused = DDS_DynamicData2_refuseSerializedForm(self, "DDS_DynamicData2_locateInfoMember");
    if (refused != DDS_RETCODE_OK)
        return refused;
    DDS_DynamicData2MemberValue value;
    memset(&value, 0, sizeof(value));
    value.info = *info;
    value.length = DDS_TypeCodeSupport2_getKindSize(info->memberKind);
    if (value.length == 0 && info->memberType != nullptr)
        value.length = DDS_TypeCodeSupport2_getValueSize(info->memberType);
    return self->_plugin.locateMember(selector, self, location, &value, create);
}

DDS_ReturnCode_t DDS_DynamicData2_getMemberElementInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info)
{
    info->elementCount = 0;
    info->elementKind = DDS_TK_NULL;
    if (info->memberKind != DDS_TK_SEQUENCE && info->memberKind != DDS_TK_ARRAY)
        return DDS_RETCODE_OK;
    DDS_TCError error = 0;
    const DDS_TypeCode *memberType = DDS_DynamicData2_resolveAlias(info->memberType);
    if (memberType == nullptr)
        return DDS_RETCODE_ERROR;
    info->elementKind = DDS_DynamicData2_kindNoAlias(DDS_TypeCode_content_type(memberType, &error));
    if (error != 0)
        return DDS_RETCODE_ERROR;
    if (info->memberKind == DDS_TK_ARRAY) {
        info->elementCount = DDS_TypeCode_element_count(memberType, &error);
        return error == 0 ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
    }
    DDS_DynamicData2MemberLocation location;
    DDS_ReturnCode_t result = DDS_DynamicData2_locateInfoMember(self, info, nullptr, &location, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK)
        return result;
    if (location.value != nullptr) {
        DDS_DynamicData2SequenceMember sequence;
        memcpy(&sequence, location.value, sizeof(sequence));
        info->elementCount = sequence.length;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2_refuseSerializedForm(const DDS_DynamicData2 *self, const char *operation)
{
    if ((self->_flags & DDS_DYNAMIC_DATA2_FLAG_SERIALIZED) == 0)
        return DDS_RETCODE_OK;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_SERIALIZED_FORM);
    return DDS_RETCODE_PRECONDITION_NOT_MET;
}

bool DDS_DynamicData2_isEnumerator(const DDS_TypeCode *enumeration, DDS_Long value)
{
    const DDS_TypeCode *type = DDS_DynamicData2_resolveAlias(enumeration);
    DDS_TCError error = 0;
    const uint32_t count = type != nullptr ? DDS_TypeCode_member_count(type, &error) : 0u;
    for (uint32_t i = 0; error == 0 && i < count; ++i) {
        if (DDS_TypeCode_member_ordinal(type, i, &error) == value && error == 0)
            return true;
    }
    return false;
}
