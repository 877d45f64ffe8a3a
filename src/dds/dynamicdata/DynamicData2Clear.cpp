#include <string.h>

#include "dds/dynamicdata/DynamicData2.h"
#include "dds/dynamicdata/DynamicData2Interpreter.h"
#include "dds/dynamicdata/DynamicData2MemberI.h"
#include "dds/dynamicdata/DynamicDataLog.h"
#include "reda/InlineMemory.h"
#include "xcdr/ProgramSet.h"
#include "xcdr/SampleProgram.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DYNAMICDATA);

namespace {

const uint32_t kSampleProgramKinds = QEL_XCDR_PROGRAM_INITIALIZE_SAMPLE | QEL_XCDR_PROGRAM_ALLOCATED_MEMBERS_SAMPLE;

bool isStringKind(DDS_TCKind kind)
{
    return kind == DDS_TK_STRING || kind == DDS_TK_WSTRING;
}

/* Enumerations are held as 4-byte values and put back like primitives. */
bool isPrimitiveLike(DDS_TCKind kind)
{
    return DDS_TCKind_is_primitive(kind) || kind == DDS_TK_ENUM;
}

uint32_t primitiveSize(DDS_TCKind kind)
{
    return kind == DDS_TK_ENUM ? 4u : DDS_TypeCodeSupport2_getKindSize(kind);
}

DDS_TypeCode *resolved(DDS_TypeCode *tc)
{
    return DDS_DynamicData2_resolveAlias(tc);
}

bool isAggregation(DDS_TCKind kind)
{
    return kind == DDS_TK_STRUCT || kind == DDS_TK_UNION || kind == DDS_TK_VALUE || kind == DDS_TK_SPARSE;
}

/* The annotation record that holds the member's default, or null. */
const QELCdrTypeCodeAnnotations *memberAnnotations(const DDS_DynamicData2MemberInfo *info)
{
    DDS_TCError error = 0;
    if (info->container == nullptr)
        return nullptr;
    DDS_TCKind containerKind = DDS_TypeCode_kind(info->container, &error);
    if (error != 0)
        return nullptr;
    if (isAggregation(containerKind))
        return DDS_TypeCode_member_annotations(info->container, info->memberIndex, &error);
    if (info->memberKind == DDS_TK_ENUM) {
        DDS_TypeCode *type = resolved(info->memberType);
        return type != nullptr ? DDS_TypeCode_annotations(type, &error) : nullptr;
    }
    return nullptr;
}

/* Puts a required string member back to its default text through the plug-in. */
DDS_ReturnCode_t setDefaultString(DDS_DynamicData2 *self, DDS_DynamicData2MemberValue *record)
{
    const QELCdrTypeCodeAnnotations *annotations = nullptr;
    DDS_TCError error = 0;
    if (record->info.container != nullptr) {
        DDS_TCKind containerKind = DDS_TypeCode_kind(record->info.container, &error);
        if (error == 0 && isAggregation(containerKind))
            annotations = DDS_TypeCode_member_annotations(record->info.container, record->info.memberIndex, &error);
    }
    const bool hasDefault = annotations != nullptr && annotations->defaultValue.kind != 0;
    if (record->info.memberKind == DDS_TK_STRING) {
        static const char empty[1] = {0};
        const char *text = (hasDefault && annotations->defaultValue.value.stringValue != nullptr)
                               ? annotations->defaultValue.value.stringValue
                               : empty;
        record->value = const_cast<char *>(text);
        record->length = (uint32_t)strlen(text) + 1u;
    } else {
        static const char16_t empty[1] = {0};
        const char16_t *text = (hasDefault && annotations->defaultValue.value.wideStringValue != nullptr)
                                   ? annotations->defaultValue.value.wideStringValue
                                   : empty;
        uint32_t count = 0;
        while (text[count] != 0)
            ++count;
        record->value = const_cast<char16_t *>(text);
        record->length = 2u * count + 2u;
    }
    record->capacity = record->length;
    if (self->_plugin.setPrimitive(nullptr, self, record, "DDS_DynamicData2_clear_memberI") != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "default string member value");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_DynamicData2_clear_all_members(DDS_DynamicData2 *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->_memoryManager == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self->_memoryManager");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DynamicData2_releaseCachedMember(self, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
                                             "DDS_DynamicData2_clear_all_members") != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_UNBIND_CACHED_FAILURE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (self->_flags & DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_MEMBER_BOUND_sd, "self", (int)self->_boundMemberId);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (DDS_DynamicData2_get_type_kind(self) == DDS_TK_NULL) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_NO_TYPE);
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    /* Finalizing would take the kept bytes for references to give back, initializing would write over them. */
    if (DDS_DynamicData2_refuseSerializedForm(self, "DDS_DynamicData2_clear_all_members") != DDS_RETCODE_OK)
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    if (!DDS_DynamicData2_finalizeValues(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, "members");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_DynamicData2_initializeValues(self)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "members to default values");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_DynamicData2_setPrimitiveDefault(const DDS_DynamicData2MemberInfo *info, void *destination)
{
    const uint32_t size = primitiveSize(info->memberKind);
    unsigned char bytes[16];
    memset(bytes, 0, sizeof(bytes));
    const QELCdrTypeCodeAnnotations *annotations = memberAnnotations(info);
    if (annotations != nullptr && annotations->defaultValue.kind != 0) {
        /* The record holds at most 8 bytes of a value; a long double's other bytes stay 0. */
        memcpy(bytes, annotations->defaultValue.value.bytes, sizeof(annotations->defaultValue.value.bytes));
    }
    memcpy(destination, bytes, size <= sizeof(bytes) ? size : sizeof(bytes));
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DynamicData2_clear_memberI(DDS_DynamicData2 *self, DDS_Long memberId, const char *memberName,
                                                DDS_DynamicData2MemberValue *value)
{
    DDS_DynamicData2MemberValue local;
    if (value == nullptr) {
        memset(&local, 0, sizeof(local));
        DDS_ReturnCode_t result = self->_plugin.getMemberInfo(self, &local.info, memberName, memberId, nullptr);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_INVALID_MEMBER_REQUEST);
            return result;
        }
        value = &local;
    }
    if (DDS_DynamicData2_refuseSerializedForm(self, "DDS_DynamicData2_clear_memberI") != DDS_RETCODE_OK)
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    /* A union case that is not selected has no value of its own: the body it would be located at is the selected
     * case's, which must stay as it is. */
    if (self->_plugin.kind == DDS_TK_UNION && !value->info.memberExists)
        return DDS_RETCODE_OK;
    const DDS_TCKind kind = value->info.memberKind;
    const bool primitive = isPrimitiveLike(kind);
    const bool string = isStringKind(kind);
    DDS_TypeCode *memberType = resolved(value->info.memberType);
    value->length = primitive ? primitiveSize(kind) : DDS_TypeCodeSupport2_getValueSize(memberType);

    DDS_DynamicData2MemberLocation location = {nullptr, nullptr};
    DDS_ReturnCode_t result = self->_plugin.locateMember(nullptr, self, &location, value, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "member location");
        return result;
    }
    if (location.value == nullptr)
        return DDS_RETCODE_OK;

    QELXCdrInterpreterPrograms programs;
    memset(&programs, 0, sizeof(programs));
    bool programsMade = false;
    DDS_DynamicData2InterpreterUserData userData = {&self->_memoryManager, QEL_TRUE};
    if (!primitive && !string) {
        if (self->_programs == nullptr || memberType == nullptr ||
            !QELXCdrInterpreterPrograms_initializeWithProgramSet(&programs, memberType, &self->_programs->programs,
                                                                 kSampleProgramKinds)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "resultPrograms");
            return DDS_RETCODE_ERROR;
        }
        programsMade = true;
        QELXCdrSampleContext context = {&userData, 0, 0, QEL_XCDR_BINDING_DYNAMIC_DATA};
        const QELXCdrProgram *finalize = programs.programs[QEL_XCDR_SLOT_ALLOCATED_MEMBERS];
        if (finalize == nullptr ||
            !QELXCdrSampleInterpreter_finalizeSample(location.value, memberType, finalize, nullptr, &context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_DYNAMICDATA_LOG_FINALIZE_FAILURE_s, "member");
            QELXCdrInterpreterPrograms_finalize(&programs);
            return DDS_RETCODE_ERROR;
        }
    }

    if (location.referenceSlot != nullptr) {
        REDAInlineMemory_returnBuffer(location.value);
        const uint32_t none = 0;
        memcpy(location.referenceSlot, &none, sizeof(none));
        if (programsMade)
            QELXCdrInterpreterPrograms_finalize(&programs);
        if (value->info.optional || !string)
            return DDS_RETCODE_OK;
        return setDefaultString(self, value);
    }

    if (primitive) {
        if (!DDS_DynamicData2_setPrimitiveDefault(&value->info, location.value)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "clear primitive member");
            return DDS_RETCODE_ERROR;
        }
        return DDS_RETCODE_OK;
    }
    result = DDS_RETCODE_OK;
    if (programsMade) {
        QELXCdrSampleContext context = {&userData, 0, 1, QEL_XCDR_BINDING_DYNAMIC_DATA};
        const QELXCdrProgram *initialize = programs.programs[QEL_XCDR_SLOT_INITIALIZE_SAMPLE];
        if (initialize == nullptr || !QELXCdrSampleInterpreter_initializeSampleWInstruction(
                                         location.value, memberType, initialize, QEL_TRUE, -1, -1, &context)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INITIALIZE_FAILURE_s, "member");
            result = DDS_RETCODE_ERROR;
        }
        QELXCdrInterpreterPrograms_finalize(&programs);
    }
    return result;
}
