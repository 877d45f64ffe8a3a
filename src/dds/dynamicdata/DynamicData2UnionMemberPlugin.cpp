#include <string.h>

#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "xcdr/Program.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const int32_t kDiscriminatorEntry = 0;
const int32_t kBodyEntry = 1;

DDS_TCKind discriminatorKind(const DDS_TypeCode *tc)
{
    DDS_TCError error = 0;
    return DDS_DynamicData2_kindNoAlias(DDS_TypeCode_discriminator_type(tc, &error));
}

DDS_ReturnCode_t locateDiscriminator(DDS_DynamicData2 *self, DDS_DynamicData2MemberLocation *location,
                                     DDS_Boolean create)
{
    DDS_DynamicData2MemberValue value;
    memset(&value, 0, sizeof(value));
    value.info.memberKind = discriminatorKind(DDS_DynamicData2_getLaidOutType(self));
    value.length = DDS_TypeCodeSupport2_getKindSize(value.info.memberKind);
    location->value = nullptr;
    location->referenceSlot = nullptr;
    return self->_plugin.locateMember(&kDiscriminatorEntry, self, location, &value, create);
}

/* The current discriminator as a long label: 0, the locate result, or 1 when it cannot be converted. */
DDS_ReturnCode_t currentLabel(DDS_DynamicData2 *self, DDS_Long *label, DDS_Boolean create, bool *located)
{
    DDS_DynamicData2MemberLocation location;
    *located = false;
    DDS_ReturnCode_t result = locateDiscriminator(self, &location, create);
    if (result != DDS_RETCODE_OK)
        return result;
    if (location.value == nullptr)
        return DDS_RETCODE_ERROR;
    *located = true;
    DDS_TCKind kind = discriminatorKind(DDS_DynamicData2_getLaidOutType(self));
    return DDS_TypeCodeSupport2_copyPrimitive(label, location.value, DDS_TK_LONG, kind) ? DDS_RETCODE_OK
                                                                                        : DDS_RETCODE_ERROR;
}

/* Whether the label selects the member at index: one of its labels, or any label of no case for the default member. */
bool selects(const DDS_TypeCode *tc, uint32_t index, DDS_Long label)
{
    DDS_TCError error = 0;
    DDS_Long selected = DDS_TypeCode_find_union_member_by_label(tc, label, &error);
    return error == 0 && selected >= 0 && (uint32_t)selected == index;
}

DDS_ReturnCode_t unionGetPrimitive(const int32_t *selector, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                   DDS_TCKind requestedKind, DDS_Boolean loan, const char *operation)
{
    if (selector != nullptr && *selector == kDiscriminatorEntry) {
        return DDS_DynamicData2_getPrimitiveCommon(selector, self, value, requestedKind, DDS_BOOLEAN_TRUE, loan,
                                                   operation);
    }
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    DDS_Long current = -1;
    bool located = false;
    if (currentLabel(self, &current, DDS_BOOLEAN_FALSE, &located) != DDS_RETCODE_OK)
        current = -1;
    DDS_TCError error = 0;
    DDS_Long selected = located ? DDS_TypeCode_find_union_member_by_label(tc, current, &error) : -1;
    if (error == 0 && selected >= 0 && (uint32_t)selected == value->info.memberIndex) {
        return DDS_DynamicData2_getPrimitiveCommon(&kBodyEntry, self, value, requestedKind, DDS_BOOLEAN_TRUE, loan,
                                                   operation);
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_DYNAMICDATA_LOG_UNION_NOT_SELECTED_sdd,
            value->info.memberName != nullptr ? value->info.memberName : "NULL", (int)value->info.memberId,
            (int)current);
    return DDS_RETCODE_NO_DATA;
}

DDS_ReturnCode_t unionSetPrimitive(const int32_t *, DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *value,
                                   const char *operation)
{
    /* A value the common set would refuse (of another size, past its bound; or a kept serialized form, whose first
     * bytes would be taken for the discriminator) must not switch the discriminator nor clear the selected member. */
    DDS_ReturnCode_t result = DDS_DynamicData2_checkValueToSet(self, value, operation);
    if (result != DDS_RETCODE_OK)
        return result;
    /* Nor may the label: an enumeration's discriminator holds one of its enumerators, a boolean's 0 or 1, or no
     * sample with it could be written or read. */
    {
        DDS_TCError error = 0;
        const DDS_TypeCode *discriminator =
            DDS_TypeCode_discriminator_type(DDS_DynamicData2_getLaidOutType(self), &error);
        const DDS_TCKind labelKind = DDS_DynamicData2_kindNoAlias(discriminator);
        const DDS_Long label = value->info.memberId;
        if ((labelKind == DDS_TK_ENUM && !DDS_DynamicData2_isEnumerator(discriminator, label)) ||
            (labelKind == DDS_TK_BOOLEAN && label != 0 && label != 1)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_TEXT_s,
                          "The label is no value of the discriminator's type");
            return DDS_RETCODE_BAD_PARAMETER;
        }
    }
    DDS_DynamicData2MemberLocation location;
    result = locateDiscriminator(self, &location, DDS_BOOLEAN_TRUE);
    if (result != DDS_RETCODE_OK || location.value == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, "member location");
        return result != DDS_RETCODE_OK ? result : DDS_RETCODE_ERROR;
    }
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    const DDS_TCKind kind = discriminatorKind(tc);
    DDS_Long current = 0;
    if (!DDS_TypeCodeSupport2_copyPrimitive(&current, location.value, DDS_TK_LONG, kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "current discriminator value");
        return DDS_RETCODE_ERROR;
    }
    if (current != value->info.memberId) {
        if (!DDS_DynamicData2_finalizeValues(self)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "clear previous union member");
            return DDS_RETCODE_ERROR;
        }
        memset(self->_values, 0, DDS_TypeCodeSupport2_getValueSize(tc));
        DDS_Long label = value->info.memberId;
        if (!DDS_TypeCodeSupport2_copyPrimitive(self->_values, &label, kind, DDS_TK_LONG)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "discriminator value");
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_DynamicData2_setPrimitiveCommon(&kBodyEntry, self, value, operation);
}

DDS_ReturnCode_t unionLocateMember(const int32_t *selector, DDS_DynamicData2 *self,
                                   DDS_DynamicData2MemberLocation *location, DDS_DynamicData2MemberValue *value,
                                   DDS_Boolean create)
{
    const DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    if (tc == nullptr || self->_values == nullptr || tc->sampleAccessInfo == nullptr ||
        tc->sampleAccessInfo->memberAccessInfos == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    char *values = static_cast<char *>(self->_values);
    if (selector != nullptr && *selector == kDiscriminatorEntry)
        return DDS_DynamicData2_locateMemberCommon(self, location, value, values, DDS_BOOLEAN_FALSE, create);
    DDS_TCKind kind = value->info.memberKind;
    DDS_Boolean byReference = (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_DynamicData2_locateMemberCommon(
        self, location, value, values + DDS_TypeCodeSupport2_getMemberOffset(tc, kBodyEntry), byReference, create);
}

DDS_ReturnCode_t unionIsMemberKey(DDS_DynamicData2 *, DDS_Boolean *, const char *, DDS_Long)
{
    QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_UNSUPPORTED_s, "for unions");
    return DDS_RETCODE_UNSUPPORTED;
}

DDS_ReturnCode_t unionGetMemberType(DDS_TypeCode **type, const DDS_TypeCode *tc, const DDS_DynamicData2MemberInfo *info)
{
    DDS_TCError error = 0;
    DDS_TypeCode *member = DDS_TypeCode_member_type(tc, info->memberIndex, &error);
    *type = error == 0 ? DDS_DynamicData2_resolveAlias(member) : nullptr;
    return *type != nullptr ? DDS_RETCODE_OK : DDS_RETCODE_ERROR;
}

DDS_ReturnCode_t unionGetMemberCount(DDS_DynamicData2 *self, uint32_t *count)
{
    *count = self->_values != nullptr ? 1u : 0u;
    return DDS_RETCODE_OK;
}

/* Name, type, kind and element information of the member at info->memberIndex. */
DDS_ReturnCode_t describeMember(DDS_DynamicData2 *self, const DDS_TypeCode *tc, DDS_DynamicData2MemberInfo *info)
{
    DDS_TCError error = 0;
    info->memberName = DDS_TypeCode_member_name(tc, info->memberIndex, &error);
    info->memberType = error == 0 ? DDS_TypeCode_member_type(tc, info->memberIndex, &error) : nullptr;
    if (error != 0 || info->memberName == nullptr || info->memberType == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_INDEX_ds, (int)info->memberIndex,
                DDS_DynamicData2_typeName(tc, "NULL"));
        return DDS_RETCODE_NO_DATA;
    }
    info->memberKind = DDS_DynamicData2_kindNoAlias(info->memberType);
    info->optional = DDS_BOOLEAN_FALSE;
    if (DDS_DynamicData2_getMemberElementInfo(self, info) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "element information");
        return DDS_RETCODE_ERROR;
    }
    DDS_Long current = 0;
    bool located = false;
    const bool labelRead = currentLabel(self, &current, DDS_BOOLEAN_FALSE, &located) == DDS_RETCODE_OK;
    /* Selected by whatever label the discriminator holds (another of its labels, one of no case for the default
     * member), the member has the body's value. */
    const bool selected = labelRead && selects(tc, info->memberIndex, current);
    info->memberExists = selected ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    /* The body of a member that is not selected holds another member's bytes, not this sequence's length. */
    if (info->memberKind == DDS_TK_SEQUENCE && !selected)
        info->elementCount = 0;
    return DDS_RETCODE_OK;
}

} // namespace

DDS_Long DDS_DynamicData2UnionPlugin_findMemberIndex(const DDS_TypeCode *tc, const char *name, DDS_Long id)
{
    DDS_Long byName = -1;
    if (name != nullptr) {
        DDS_TCError error = 0;
        byName = DDS_TypeCode_find_member_by_name(tc, name, &error);
        if (error != 0)
            byName = -1;
        if (id == 0)
            return byName;
    }
    DDS_TCError error = 0;
    DDS_Long byLabel = DDS_TypeCode_find_union_member_by_label(tc, id, &error);
    if (error != 0)
        byLabel = -1;
    if (name != nullptr && byName != byLabel) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_ID_NAME_MISMATCH_ds, (int)id, name);
        return -1;
    }
    return byLabel;
}

DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_findMemberInType(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                              const char *name, DDS_Long id)
{
    DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    info->container = tc;
    DDS_Long index = tc != nullptr ? DDS_DynamicData2UnionPlugin_findMemberIndex(tc, name, id) : -1;
    if (index < 0)
        return DDS_RETCODE_NO_DATA;
    info->memberIndex = (uint32_t)index;
    if (id != 0 || name == nullptr) {
        info->memberId = id;
        return DDS_RETCODE_OK;
    }
    /* Found by name alone: choose a label that selects the member, the current one when it does. */
    DDS_DynamicData2MemberLocation location;
    DDS_ReturnCode_t result = locateDiscriminator(self, &location, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK || location.value == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "discriminator location");
        return result != DDS_RETCODE_OK ? result : DDS_RETCODE_ERROR;
    }
    DDS_Long current = 0;
    if (!DDS_TypeCodeSupport2_copyPrimitive(&current, location.value, DDS_TK_LONG, discriminatorKind(tc))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "member label");
        return DDS_RETCODE_ERROR;
    }
    DDS_TCError error = 0;
    /* A label that already selects the member is kept: the discriminator a writer chose stays as it is. */
    if (selects(tc, (uint32_t)index, current)) {
        info->memberId = current;
    } else if (DDS_TypeCode_default_index(tc, &error) == index && error == 0) {
        const QELXCdrProgram *program = DDS_DynamicData2_getProgram(self, QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE);
        info->memberId = program != nullptr ? program->defaultDiscriminator : current;
    } else {
        error = 0;
        info->memberId = DDS_TypeCode_member_label(tc, (uint32_t)index, 0, &error);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DynamicData2UnionPlugin_getMemberInfo(DDS_DynamicData2 *self, DDS_DynamicData2MemberInfo *info,
                                                           const char *name, DDS_Long id, const uint32_t *index)
{
    DDS_TypeCode *tc = DDS_DynamicData2_getLaidOutType(self);
    if (index != nullptr) {
        if (*index != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_UNION_INDEX_d, (int)*index);
            return DDS_RETCODE_ERROR;
        }
        DDS_DynamicData2MemberLocation location;
        DDS_ReturnCode_t result = locateDiscriminator(self, &location, DDS_BOOLEAN_FALSE);
        if (result != DDS_RETCODE_OK || location.value == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, "discriminator location");
            return result != DDS_RETCODE_OK ? result : DDS_RETCODE_ERROR;
        }
        DDS_Long current = 0;
        if (!DDS_TypeCodeSupport2_copyPrimitive(&current, location.value, DDS_TK_LONG, discriminatorKind(tc))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_GET_FAILURE_s, "discriminator value");
            return DDS_RETCODE_ERROR;
        }
        DDS_TCError error = 0;
        DDS_Long found = DDS_TypeCode_find_union_member_by_label(tc, current, &error);
        if (error != 0 || found < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_ID_ds, (int)current,
                    DDS_DynamicData2_typeName(tc, "NULL"));
            return DDS_RETCODE_NO_DATA;
        }
        info->container = tc;
        info->memberId = current;
        info->memberIndex = (uint32_t)found;
    } else {
        DDS_ReturnCode_t result = DDS_DynamicData2UnionPlugin_findMemberInType(self, info, name, id);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_MEMBER_sds, name != nullptr ? name : "NULL", (int)id,
                    DDS_DynamicData2_typeName(tc, "NULL"));
            return result;
        }
    }
    return describeMember(self, tc, info);
}

void DDS_DynamicData2UnionPlugin_initialize(DDS_DynamicData2Plugin *plugin, DDS_TCKind kind)
{
    plugin->kind = kind;
    plugin->getPrimitive = unionGetPrimitive;
    plugin->setPrimitive = unionSetPrimitive;
    plugin->getMemberInfo = DDS_DynamicData2UnionPlugin_getMemberInfo;
    plugin->locateMember = unionLocateMember;
    plugin->isMemberKey = unionIsMemberKey;
    plugin->findMemberInType = DDS_DynamicData2UnionPlugin_findMemberInType;
    plugin->getMemberType = unionGetMemberType;
    plugin->getMemberCount = unionGetMemberCount;
}
