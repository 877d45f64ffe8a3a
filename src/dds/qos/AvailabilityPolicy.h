#ifndef QEL_DDS_QOS_AVAILABILITYPOLICY_H
#define QEL_DDS_QOS_AVAILABILITYPOLICY_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EndpointGroup.h"
#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/* The groups of endpoints whose acknowledgement a writer waits for. */
struct DDS_AvailabilityQosPolicy {
    DDS_Boolean enable_required_subscriptions;
    DDS_Duration_t max_data_availability_waiting_time;
    DDS_Duration_t max_endpoint_availability_waiting_time;
    DDS_EndpointGroupSeq required_matched_endpoint_groups;
};

#define DDS_AVAILABILITY_QOS_POLICY_DEFAULT \
    {DDS_BOOLEAN_FALSE, DDS_DURATION_AUTO, DDS_DURATION_AUTO, DDS_SEQUENCE_INITIALIZER}

/* One core endpoint group: the role name is the policy's own text, not a copy. */
struct PRESEndpointGroup {
    char *role_name;
    DDS_Long quorum_count;
};

/* The core group list; characters is the storage of a list set up with caller storage. */
struct PRESEndpointGroupList {
    DDS_Long maximum;
    DDS_Long length;
    PRESEndpointGroup *groups;
    DDS_Long characterMaximum;
    char *characters;
};

struct PRESAvailabilityQosPolicy {
    int32_t enable_required_subscriptions;
    QELNtpTime max_data_availability_waiting_time;
    QELNtpTime max_endpoint_availability_waiting_time;
    PRESEndpointGroupList required_matched_endpoint_groups;
};

void DDS_AvailabilityQosPolicy_initialize(DDS_AvailabilityQosPolicy *self);
void DDS_AvailabilityQosPolicy_finalize(DDS_AvailabilityQosPolicy *self);
DDS_AvailabilityQosPolicy *DDS_AvailabilityQosPolicy_copy(DDS_AvailabilityQosPolicy *self,
                                                          const DDS_AvailabilityQosPolicy *from);
DDS_Boolean DDS_AvailabilityQosPolicy_equals(const DDS_AvailabilityQosPolicy *left,
                                             const DDS_AvailabilityQosPolicy *right);
QELBool DDS_AvailabilityQosPolicy_is_consistentI(const DDS_AvailabilityQosPolicy *self, DDS_Boolean isWriter,
                                                 DDS_Long maxGroups, DDS_Long maxCumulativeCharacters);
/* 0, or 1 when the core group array cannot be allocated. */
int DDS_AvailabilityQosPolicy_to_presentation_qos_policy(const DDS_AvailabilityQosPolicy *self,
                                                         PRESAvailabilityQosPolicy *core);
/* Frees the group array the conversion above allocated and empties the list. */
void DDS_AvailabilityQosPolicy_free_presentation_groupsI(PRESAvailabilityQosPolicy *core);
/* One buffer holds the group array and then the character storage; 1 when it cannot be allocated. */
int DDS_AvailabilityQosPolicy_setup_presentation_policyI(PRESEndpointGroupList *core, DDS_Long groupCapacity,
                                                         DDS_Long characterCapacity);
int DDS_AvailabilityQosPolicy_cleanup_presentation_policyI(PRESEndpointGroupList *core);

#endif
