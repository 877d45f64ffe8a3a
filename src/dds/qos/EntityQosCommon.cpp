#include "dds/qos/EntityQosCommon.h"

#include <stdint.h>
#include <string.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/Transport.h"
#include "dds/qos/TypeSupport.h"

/* Most members compared by a copy are a few words: compared in place rather than through a call. */
static inline bool DDS_EntityQos_sameBytes(const char *left, const char *right, size_t size)
{
    if (size > 64 || size % sizeof(uint64_t) != 0) {
        return memcmp(left, right, size) == 0;
    }
    uint64_t differing = 0;
    for (size_t at = 0; at < size; at += sizeof(uint64_t)) {
        uint64_t a;
        uint64_t b;
        memcpy(&a, left + at, sizeof(a));
        memcpy(&b, right + at, sizeof(b));
        differing |= a ^ b;
    }
    return differing == 0;
}

DDS_ReturnCode_t DDS_EntityQos_copy_stepsI(const char *methodName, DDS_UnsignedLong submodule, void *out,
                                           const void *in, const DDS_EntityQosCopyStep *steps, size_t count)
{
    return DDS_EntityQos_copy_steps_overI(methodName, submodule, out, in, nullptr, steps, count);
}

DDS_ReturnCode_t DDS_EntityQos_copy_steps_overI(const char *methodName, DDS_UnsignedLong submodule, void *out,
                                                const void *in, const void *unchanged,
                                                const DDS_EntityQosCopyStep *steps, size_t count)
{
    if (out == nullptr || in == nullptr) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s,
                           out == nullptr ? "out" : "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (out == in) {
        return DDS_RETCODE_OK;
    }
    char *target = static_cast<char *>(out);
    const char *source = static_cast<const char *>(in);
    for (size_t i = 0; i < count; ++i) {
        const DDS_EntityQosCopyStep *step = &steps[i];
        if (step->copy == nullptr) {
            memmove(target + step->offset, source + step->offset, step->size);
            continue;
        }
        if (unchanged != nullptr &&
            DDS_EntityQos_sameBytes(source + step->offset, static_cast<const char *>(unchanged) + step->offset,
                                    step->size)) {
            continue;
        }
        if (!step->copy(target + step->offset, source + step->offset) && step->label != nullptr) {
            QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_COPY_FAILURE_s,
                               step->label);
            return DDS_RETCODE_ERROR;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_EntityQos_initialize_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                                   const void *initializer, size_t size,
                                                   const DDS_EntityQosOwnedMember *members, size_t count)
{
    if (self == nullptr) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s,
                           "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    memcpy(self, initializer, size);
    char *record = static_cast<char *>(self);
    for (size_t i = 0; i < count; ++i) {
        if (members[i].initialize != nullptr) {
            members[i].initialize(record + members[i].offset + members[i].valueOffset);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_EntityQos_finalize_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                                 const DDS_EntityQosOwnedMember *members, size_t count)
{
    if (self == nullptr) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_BAD_PARAMETER_s,
                           "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    char *record = static_cast<char *>(self);
    for (size_t i = 0; i < count; ++i) {
        members[i].finalize(record + members[i].offset);
    }
    return DDS_RETCODE_OK;
}

void DDS_EntityQos_take_membersI(void *target, const void *source, const DDS_EntityQosTakenMember *members,
                                 size_t count)
{
    char *to = static_cast<char *>(target);
    const char *from = static_cast<const char *>(source);
    for (size_t i = 0; i < count; ++i) {
        memcpy(to + members[i].targetOffset, from + members[i].sourceOffset, members[i].size);
    }
}

DDS_ReturnCode_t DDS_EntityQos_reset_membersI(const char *methodName, DDS_UnsignedLong submodule, void *self,
                                              const void *initializer, size_t size,
                                              const DDS_EntityQosOwnedMember *members, size_t count)
{
    const DDS_ReturnCode_t result = DDS_EntityQos_finalize_membersI(methodName, submodule, self, members, count);
    if (result == DDS_RETCODE_OK) {
        memcpy(self, initializer, size);
    }
    return result;
}

DDS_Boolean DDS_EntityQos_equals_membersI(const void *left, const void *right, const DDS_EntityQosSavedMember *members,
                                          size_t count)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    const char *a = static_cast<const char *>(left);
    const char *b = static_cast<const char *>(right);
    for (size_t i = 0; i < count; ++i) {
        if (!members[i].equals(a + members[i].offset, b + members[i].offset)) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_EntityQos_save_membersI(const void *self, const void *base, const DDS_EntityQosSavedMember *members,
                                 size_t count, QELXMLSaveContext *context)
{
    const char *value = static_cast<const char *>(self);
    const char *reference = static_cast<const char *>(base);
    for (size_t i = 0; i < count && !context->error; ++i) {
        if (members[i].save == nullptr) {
            continue;
        }
        const void *member = value + members[i].offset;
        const void *baseMember = reference != nullptr ? reference + members[i].offset : nullptr;
        if (baseMember == nullptr || !members[i].equals(member, baseMember)) {
            members[i].save(member, baseMember, context);
        }
    }
}

DDS_Boolean DDS_EntityQos_boolean_equalsI(const DDS_Boolean *left, const DDS_Boolean *right)
{
    return *left == *right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_EntityQos_property_equalsI(const DDS_PropertyQosPolicy *left, const DDS_PropertyQosPolicy *right)
{
    return DDS_PropertyQosPolicy_equals(left, right, DDS_BOOLEAN_FALSE);
}

DDS_Boolean DDS_EntityQos_type_support_equalsI(const DDS_TypeSupportQosPolicy *left,
                                               const DDS_TypeSupportQosPolicy *right)
{
    return left->plugin_data == right->plugin_data && left->cdr_padding_kind == right->cdr_padding_kind
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_EntityQos_save_unicastI(const DDS_TransportUnicastQosPolicy *self, const DDS_TransportUnicastQosPolicy *base,
                                 QELXMLSaveContext *context)
{
    DDS_TransportUnicastQosPolicy_save("unicast", self, base, context);
}

DDS_Long DDS_EntityQos_participant_limitI(DDS_DomainParticipant *participant, DDS_DomainParticipantLimitGetter getter)
{
    DDS_Long (*service)(DDS_DomainParticipant *) = getter != nullptr ? DDS_ParticipantServices_get()->*getter : nullptr;
    if (participant == nullptr || service == nullptr) {
        return INT32_MAX;
    }
    return service(participant);
}

DDS_Long DDS_EntityQos_octet_lengthI(const DDS_OctetSeq *value)
{
    return DDS_OctetSeq_get_length(const_cast<DDS_OctetSeq *>(value));
}

bool DDS_EntityQos_octets_within_limitI(const char *methodName, DDS_UnsignedLong submodule, const DDS_OctetSeq *value,
                                        DDS_DomainParticipant *participant, DDS_DomainParticipantLimitGetter getter,
                                        const char *name, const char *limitName)
{
    if (DDS_EntityQos_octet_lengthI(value) <= DDS_EntityQos_participant_limitI(participant, getter)) {
        return true;
    }
    QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICIES_ss,
                       name, limitName);
    return false;
}

bool DDS_EntityQos_group_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                        const DDS_OctetSeq *groupData, DDS_DomainParticipantLimitGetter groupDataLimit,
                                        const char *limitName, const DDS_PartitionQosPolicy *partition,
                                        const DDS_PresentationQosPolicy *presentation,
                                        DDS_DomainParticipant *participant)
{
    if (!DDS_EntityQos_octets_within_limitI(methodName, submodule, groupData, participant, groupDataLimit,
                                            "group_data.value.length", limitName)) {
        return false;
    }
    const char *failed = nullptr;
    if (!DDS_PartitionQosPolicy_is_consistent(
            partition,
            DDS_EntityQos_participant_limitI(participant,
                                             &DDS_ParticipantServices::DDS_DomainParticipant_get_max_partitionsI),
            DDS_EntityQos_participant_limitI(
                participant,
                &DDS_ParticipantServices::DDS_DomainParticipant_get_max_partition_cumulative_charactersI))) {
        failed = "partition";
    } else if (presentation->access_scope < DDS_INSTANCE_PRESENTATION_QOS ||
               presentation->access_scope > DDS_HIGHEST_OFFERED_PRESENTATION_QOS) {
        /* An unknown scope would pass as a default and fail every group made with it later. */
        failed = "presentation.access_scope";
    }
    if (failed != nullptr) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICY_s,
                           failed);
        return false;
    }
    return true;
}
