#include <string.h>

#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

/* Deep enough for any base chain a TypeCode can describe; a longer one is refused as broken. */
const int kMaxChain = 64;

/* The type and its bases, most derived first; -1 on a broken chain. */
int baseChain(const DDS_TypeCode *tc, const DDS_TypeCode **chain)
{
    int n = 0;
    while (tc != nullptr) {
        if (n == kMaxChain)
            return -1;
        chain[n++] = tc;
        if (DDS_DynamicData2_kindNoAlias(tc) != DDS_TK_VALUE)
            break;
        DDS_TCError error = 0;
        const DDS_TypeCode *base = DDS_TypeCode_get_concrete_base_type_no_alias(tc, &error);
        if (error != 0 || base == nullptr || DDS_DynamicData2_kindNoAlias(base) == DDS_TK_NULL)
            break;
        tc = base;
    }
    return n;
}

uint32_t memberCount(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    uint32_t count = DDS_TypeCode_member_count(tc, &error);
    return error == 0 ? count : 0;
}

DDS_ReturnCode_t structGetPrimitive(const int32_t *selector, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                    DDS_TCKind requestedKind, DDS_Boolean loan, const char *operation)
{
    return DDS_DynamicData2_getPrimitiveCommon(selector, self, value, requestedKind,
                                               value->info.optional ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE, loan,
                                               operation);
}

DDS_ReturnCode_t structSetPrimitive(const int32_t *selector, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                    const char *operation)
{
    return DDS_DynamicData2_setPrimitiveCommon(selector, self, value, operation);
}

DDS_ReturnCode_t structLocateMember(const int32_t *, DDS_DynamicData2 *self, DDS_DynamicData2MemberLocation *location,
                                    DDS_DynamicData2MemberValue *value, DDS_Boolean create)
{
    const DDS_TypeCode *container = value->info.container;
    if (container == nullptr || self->_values == nullptr)
        return DDS_RETCODE_ERROR;
    uint32_t index = value->info.memberIndex;
    if (index >= memberCount(container) || container->sampleAccessInfo == nullptr ||
        container->sampleAccessInfo->memberAccessInfos == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    char *address = static_cast<char *>(self->_values) + DDS_TypeCodeSupport2_getMemberOffset(container, index);
    DDS_TCError error = 0;
    DDS_Boolean byReference = DDS_TypeCodeSupport2_isMemberPointer(container, index, &error);
    if (error != 0)
        return DDS_RETCODE_ERROR;
    return DDS_DynamicData2_locateMemberCommon(self, location, value, address, byReference, create);
}

DDS_ReturnCode_t structGetMemberCount(DDS_DynamicData2 *self, uint32_t *count)
{
    const DDS_TypeCode *chain[kMaxChain];
    int n = baseChain(DDS_DynamicData2_getLaidOutType(self), chain);
    if (n < 0)
        return DDS_RETCODE_ERROR;
    uint32_t total = 0;
    for (int i = 0; i < n; ++i)
        total += memberCount(chain[i]);
    *count = total;
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicData2StructPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                               const char *name, DDS_Long id)
{
    if (name == nullptr && id == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_ID_OR_NAME_REQUIRED);
        return DDS_RETCODE_NO_DATA;
    }
    const DDS_TypeCode *chain[kMaxChain];
    int n = baseChain(DDS_DynamicData2_getLaidOutType(self), chain);
    if (n <= 0)
        return DDS_RETCODE_NO_DATA;
    uint32_t total = 0;
    for (int i = 0; i < n; ++i)
        total += memberCount(chain[i]);
    if (id > 0 && (uint32_t)id > total)
        return DDS_RETCODE_NO_DATA;
    uint32_t sum = 0;
    for (int i = 0; i < n; ++i) {
        const DDS_TypeCode *t = chain[i];
        sum += memberCount(t);
        const uint32_t first = total - sum;
        DDS_Long nameIndex = -1;
        if (name != nullptr) {
            DDS_TCError error = 0;
            nameIndex = DDS_TypeCode_find_member_by_name(t, name, &error);
            if (error != 0)
                nameIndex = -1;
        }
        const bool idBelongs = id > 0 && (uint32_t)(id - 1) >= first;
        /* A name and an id given together must name one member, wherever the id would have led. */
        if (nameIndex >= 0 && id > 0 && (uint32_t)(id - 1) != first + (uint32_t)nameIndex) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_ID_NAME_MISMATCH_ds, (int)id, name);
            return DDS_RETCODE_NO_DATA;
        }
        if (nameIndex < 0 && !idBelongs)
            continue;
        /* The walk stops here: a name given must be found in this type. */
        if (name != nullptr && nameIndex < 0)
            return DDS_RETCODE_NO_DATA;
        info->container = const_cast<DDS_TypeCode *>(t);
        info->memberIndex = nameIndex >= 0 ? (uint32_t)nameIndex : (uint32_t)(id - 1) - first;
        info->memberId = id > 0 ? id : (DDS_Long)(first + info->memberIndex + 1u);
        return DDS_RETCODE_OK;
    }
    return DDS_RETCODE_NO_DATA;
}

DDS_ReturnCode_t DDS_DynamicData2StructPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                            const char *name, DDS_Long id, const uint32_t *index)
{
    const DDS_TypeCode *type = DDS_DynamicData2_getLaidOutType(self);
    if (index != nullptr) {
        id = (DDS_Long)(*index + 1u);
        name = nullptr;
    }
    DDS_ReturnCode_t result = DDS_DynamicData2StructPlugin_findMemberInType(self, info, name, id);
    if (result != DDS_RETCODE_OK) {
        if (index != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_INDEX_ds, (int)*index,
                    DDS_DynamicData2_typeName(type, "NULL"));
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_sds, name != nullptr ? name : "NULL", (int)id,
                    DDS_DynamicData2_typeName(type, "NULL"));
        }
        return result;
    }
    DDS_TCError error = 0;
    info->memberName = DDS_TypeCode_member_name(info->container, info->memberIndex, &error);
    info->memberType = error == 0 ? DDS_TypeCode_member_type(info->container, info->memberIndex, &error) : nullptr;
    if (error != 0 || info->memberName == nullptr || info->memberType == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_INDEX_ds, (int)info->memberIndex,
                DDS_DynamicData2_typeName(type, "NULL"));
        return DDS_RETCODE_NO_DATA;
    }
    info->memberKind = DDS_DynamicData2_kindNoAlias(info->memberType);
    result = DDS_DynamicData2_getMemberElementInfo(self, info);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "element information");
        return result;
    }
    DDS_Boolean required = DDS_TypeCode_is_member_required(info->container, info->memberIndex, &error);
    info->optional = required ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    if (!info->optional) {
        info->memberExists = DDS_BOOLEAN_TRUE;
        return DDS_RETCODE_OK;
    }
    DDS_DynamicData2MemberLocation location = {nullptr, nullptr};
    result = DDS_DynamicData2_locateInfoMember(self, info, nullptr, &location, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "member location");
        return result;
    }
    info->memberExists = location.value != nullptr ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2StructPlugin_isMemberKey(DDS_DynamicData2 *self, DDS_Boolean *isKey, const char *name,
                                                          DDS_Long id)
{
    DDS_DynamicData2MemberInfo info;
    memset(&info, 0, sizeof(info));
    if (DDS_DynamicData2StructPlugin_getMemberInfo(self, &info, name, id, nullptr) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_sds, name != nullptr ? name : "NULL", (int)id,
                DDS_DynamicData2_typeName(DDS_DynamicData2_getLaidOutType(self), "NULL"));
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_TCError error = 0;
    *isKey = DDS_TypeCode_is_member_key(info.container, info.memberIndex, &error);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2StructPlugin_getMemberTypeI(DDS_TypeCode **type, const DDS_TypeCode *tc,
                                                             const DDS_DynamicData2MemberInfo *info)
{
    *type = nullptr;
    const DDS_TypeCode *chain[kMaxChain];
    int n = baseChain(tc, chain);
    if (n < 0 || info->memberId <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "member type");
        return DDS_RETCODE_ERROR;
    }
    uint32_t position = (uint32_t)(info->memberId - 1);
    for (int i = n - 1; i >= 0; --i) {
        uint32_t count = memberCount(chain[i]);
        if (position < count) {
            DDS_TCError error = 0;
            DDS_TypeCode *member = DDS_TypeCode_member_type(chain[i], position, &error);
            DDS_TypeCode *resolved = error == 0 ? DDS_DynamicData2_resolveAlias(member) : nullptr;
            if (resolved == nullptr) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "member type");
                return DDS_RETCODE_ERROR;
            }
            *type = resolved;
            return DDS_RETCODE_OK;
        }
        position -= count;
    }
    return DDS_RETCODE_OK;
}

void DDS_DynamicData2StructPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind)
{
    plugin->kind = kind;
    plugin->getPrimitive = structGetPrimitive;
    plugin->setPrimitive = structSetPrimitive;
    plugin->getMemberInfo = DDS_DynamicData2StructPlugin_getMemberInfo;
    plugin->locateMember = structLocateMember;
    plugin->isMemberKey = DDS_DynamicData2StructPlugin_isMemberKey;
    plugin->findMemberInType = DDS_DynamicData2StructPlugin_findMemberInType;
    plugin->getMemberType = DDS_DynamicData2StructPlugin_getMemberTypeI;
    plugin->getMemberCount = structGetMemberCount;
}
