/* Availability: endpoint groups a writer waits for, their checks and core forms. */
#include "dds/qos/AvailabilityPolicy.h"

#include <string.h>

#include "dds/infrastructure/Duration.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

DDS_EndpointGroupSeq *groups(const DDS_AvailabilityQosPolicy *self)
{
    return const_cast<DDS_EndpointGroupSeq *>(&self->required_matched_endpoint_groups);
}

void emptyList(PRESEndpointGroupList *list)
{
    memset(list, 0, sizeof *list);
}

const DDS_Long ROLE_NAME_MAX_LENGTH = 256;

} // namespace

void DDS_AvailabilityQosPolicy_initialize(DDS_AvailabilityQosPolicy *self)
{
    self->enable_required_subscriptions = DDS_BOOLEAN_FALSE;
    self->max_data_availability_waiting_time = DDS_DURATION_AUTO_VALUE;
    self->max_endpoint_availability_waiting_time = DDS_DURATION_AUTO_VALUE;
    DDS_EndpointGroupSeq_initialize(&self->required_matched_endpoint_groups);
}

void DDS_AvailabilityQosPolicy_finalize(DDS_AvailabilityQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return;
    }
    if (DDS_EndpointGroupSeq_has_ownership(&self->required_matched_endpoint_groups)) {
        DDS_EndpointGroupSeq_finalize(&self->required_matched_endpoint_groups);
    } else {
        DDS_EndpointGroupSeq_unloan(&self->required_matched_endpoint_groups);
    }
}

DDS_AvailabilityQosPolicy *DDS_AvailabilityQosPolicy_copy(DDS_AvailabilityQosPolicy *self,
                                                          const DDS_AvailabilityQosPolicy *from)
{
    if (self == nullptr || from == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "bad parameter");
        return nullptr;
    }
    self->enable_required_subscriptions = from->enable_required_subscriptions;
    self->max_data_availability_waiting_time = from->max_data_availability_waiting_time;
    self->max_endpoint_availability_waiting_time = from->max_endpoint_availability_waiting_time;
    if (DDS_EndpointGroupSeq_copy(&self->required_matched_endpoint_groups, &from->required_matched_endpoint_groups) ==
        nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy policy");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_AvailabilityQosPolicy_equals(const DDS_AvailabilityQosPolicy *left,
                                             const DDS_AvailabilityQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->enable_required_subscriptions == right->enable_required_subscriptions &&
           DDS_Duration_equalsI(&left->max_data_availability_waiting_time, &right->max_data_availability_waiting_time) &&
           DDS_Duration_equalsI(&left->max_endpoint_availability_waiting_time,
                                &right->max_endpoint_availability_waiting_time) &&
           DDS_EndpointGroupSeq_equals(&left->required_matched_endpoint_groups,
                                       &right->required_matched_endpoint_groups);
}

QELBool DDS_AvailabilityQosPolicy_is_consistentI(const DDS_AvailabilityQosPolicy *self, DDS_Boolean isWriter,
                                                 DDS_Long maxGroups, DDS_Long maxCumulativeCharacters)
{
    static const char *const METHOD = "DDS_AvailabilityQosPolicy_is_consistentI";
    const DDS_Long count = DDS_EndpointGroupSeq_get_length(groups(self));
    if (count > maxGroups) {
        DDS_QosPolicy_logInconsistentPairI(METHOD, "number of endpoint groups",
                                           "DDS_DomainParticipantQos.resource_limits.max_endpoint_groups");
        return QEL_FALSE;
    }
    if (isWriter && count > 0 && !self->enable_required_subscriptions) {
        DDS_QosPolicy_logInconsistentPairI(METHOD, "enable_required_subscriptions", "required_matched_endpoint_groups");
        return QEL_FALSE;
    }
    int64_t characters = 0;
    for (DDS_Long i = 0; i < count; i++) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups(self), i);
        if (group->quorum_count == 0 || group->quorum_count == DDS_LENGTH_UNLIMITED) {
            DDS_QosPolicy_logInconsistentI(METHOD, "endpoint_group.quorum_count");
            return QEL_FALSE;
        }
        if (group->role_name == nullptr || strlen(group->role_name) >= (size_t)ROLE_NAME_MAX_LENGTH) {
            DDS_QosPolicy_logInconsistentI(METHOD, "endpoint_group.role_name");
            return QEL_FALSE;
        }
        characters += (int64_t)strlen(group->role_name) + 1;
        if (characters > maxCumulativeCharacters) {
            DDS_QosPolicy_logInconsistentPairI(
                METHOD, "endpoint group cumulative characters",
                "DDS_DomainParticipantQos.resource_limits.max_endpoint_group_cumulative_characters");
            return QEL_FALSE;
        }
        for (DDS_Long j = 0; j < count; j++) {
            const DDS_EndpointGroup_t *other = DDS_EndpointGroupSeq_get_reference(groups(self), j);
            if (j != i && other->role_name != nullptr && strcmp(other->role_name, group->role_name) == 0) {
                DDS_QosPolicy_logInconsistentI(METHOD, "endpoint_group.role_name (duplicate role name)");
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

int DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const DDS_AvailabilityQosPolicy *self,
                                                         PRESAvailabilityQosPolicy *core)
{
    core->enable_required_subscriptions = self->enable_required_subscriptions ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->max_data_availability_waiting_time, &core->max_data_availability_waiting_time);
    DDS_Duration_to_ntp_time(&self->max_endpoint_availability_waiting_time,
                             &core->max_endpoint_availability_waiting_time);
    PRESEndpointGroupList *list = &core->required_matched_endpoint_groups;
    const DDS_Long length = DDS_EndpointGroupSeq_get_length(groups(self));
    if (length == 0) {
        emptyList(list);
        return 0;
    }
    const DDS_Long maximum = DDS_EndpointGroupSeq_get_maximum(groups(self));
    PRESEndpointGroup *array = nullptr;
    if (QELOsapiHeap_allocateArray(&array, maximum, struct PRESEndpointGroup) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        emptyList(list);
        return 1;
    }
    list->maximum = maximum;
    list->length = length;
    list->groups = array;
    list->characterMaximum = 0;
    list->characters = nullptr;
    for (DDS_Long i = 0; i < length; i++) {
        const DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups(self), i);
        array[i].role_name = group->role_name;
        array[i].quorum_count = group->quorum_count;
    }
    return 0;
}

void DDS_AvailabilityQosPolicy_free_presentation_groupsI(PRESAvailabilityQosPolicy *core)
{
    if (core->required_matched_endpoint_groups.groups != nullptr) {
        QELOsapiHeap_freeArray(core->required_matched_endpoint_groups.groups);
    }
    emptyList(&core->required_matched_endpoint_groups);
}

int DDS_AvailabilityQosPolicy_setup_presentation_policyI(PRESEndpointGroupList *core, DDS_Long groupCapacity,
                                                         DDS_Long characterCapacity)
{
    /* The groups hold pointers, so the buffer is aligned for them; a size past 32 bits is refused. */
    const uint64_t groupBytes = (uint64_t)(groupCapacity < 0 ? 0 : groupCapacity) * sizeof(PRESEndpointGroup);
    const uint64_t total = groupBytes + (uint64_t)(characterCapacity < 0 ? 0 : characterCapacity);
    unsigned char *buffer = nullptr;
    if (total > QEL_OSAPI_HEAP_MAX_SIZE ||
        QELOsapiHeap_allocateBufferAligned(&buffer, total, alignof(PRESEndpointGroup)) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "allocation failure");
        return 1;
    }
    core->maximum = groupCapacity;
    core->length = 0;
    core->groups = (PRESEndpointGroup *)buffer;
    core->characterMaximum = characterCapacity;
    core->characters = (char *)(buffer + groupBytes);
    return 0;
}

int DDS_AvailabilityQosPolicy_cleanup_presentation_policyI(PRESEndpointGroupList *core)
{
    if (core->groups != nullptr) {
        QELOsapiHeap_freeBufferAligned(core->groups);
    }
    emptyList(core);
    return 0;
}
