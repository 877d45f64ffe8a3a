#include "dds/qos/EntityQosEndpointSteps.h"

#include "dds/qos/Property.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportEncapsulation.h"

bool DDS_EntityQos_get_allowed_representationsI(const char *methodName, DDS_UnsignedLong submodule,
                                                DDS_DomainParticipant *participant, const DDS_TopicDescription *topic,
                                                DDS_UnsignedLong *allowed)
{
    *allowed = DDS_DATA_REPRESENTATION_MASK_DEFAULT;
    if (topic != nullptr && participant != nullptr &&
        DDS_ParticipantServices_get()->DDS_DomainParticipant_get_topic_allowed_data_representation != nullptr &&
        !DDS_ParticipantServices_get()->DDS_DomainParticipant_get_topic_allowed_data_representation(participant, topic,
                                                                                                    allowed)) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_GET_FAILURE_s,
                           "allowed data representation");
        return false;
    }
    return true;
}

bool DDS_EntityQos_representation_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                                 const DDS_DataRepresentationQosPolicy *self,
                                                 DDS_DomainParticipant *participant,
                                                 const DDS_TopicDescription *topic)
{
    DDS_UnsignedLong allowed = 0;
    if (!DDS_EntityQos_get_allowed_representationsI(methodName, submodule, participant, topic, &allowed)) {
        return false;
    }
    if (!DDS_DataRepresentationQosPolicy_is_consistentI(self, topic, allowed)) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICY_s,
                           "representation");
        return false;
    }
    return true;
}

DDS_ReturnCode_t DDS_EntityQos_to_presentation_representationI(const char *methodName, DDS_UnsignedLong submodule,
                                                                const DDS_DataRepresentationQosPolicy *self,
                                                                PRESDataRepresentationQosPolicy *core,
                                                                DDS_DomainParticipant *participant,
                                                                const DDS_TopicDescription *topic)
{
    DDS_UnsignedLong allowedRepresentations = 0;
    if (!DDS_EntityQos_get_allowed_representationsI(methodName, submodule, participant, topic,
                                                    &allowedRepresentations)) {
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result =
        (DDS_ReturnCode_t)DDS_DataRepresentationQosPolicy_to_presentation_qos(self, core, allowedRepresentations);
    if (result != DDS_RETCODE_OK) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_SET_FAILURE_s,
                           "data representation");
    }
    return result;
}

DDS_ReturnCode_t DDS_EntityQos_setup_presentation_listsI(PRESPropertyQosPolicy *property, PRESPropertyQosPolicy *dataTags,
                                                        const DDS_EntityQosPresentationCapacity *capacity)
{
    const DDS_ReturnCode_t result = DDS_PropertyQosPolicy_setup_presentation_policyI(
        property, capacity->propertyListMaxLength, capacity->propertyStringMaxLength);
    if (result != DDS_RETCODE_OK) {
        return result;
    }
    return DDS_DataTags_setup_presentation_qosI(dataTags, capacity->dataTagListMaxLength,
                                                capacity->dataTagStringMaxLength);
}

/* A failed rule of one policy, logged by its name under the rules' method. */
static bool DDS_EntityQos_inconsistent(const char *methodName, DDS_UnsignedLong submodule, const char *policy)
{
    QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName, DDS_LOG_INCONSISTENT_POLICY_s,
                       policy);
    return false;
}

bool DDS_EntityQos_transports_are_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                              const DDS_TransportSelectionQosPolicy *selection,
                                              const DDS_TransportUnicastQosPolicy *unicast,
                                              DDS_TransportMulticastQosPolicy *multicast,
                                              const DDS_TransportEncapsulationQosPolicy *encapsulation)
{
    if (!DDS_TransportSelectionQosPolicy_is_consistentI(selection)) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "transport_selection");
    }
    if (!DDS_TransportUnicastQosPolicy_is_consistentI(unicast)) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "unicast");
    }
    if (multicast != nullptr && !DDS_TransportMulticastQosPolicy_is_consistentI(multicast)) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "multicast");
    }
    if (!DDS_TransportEncapsulationQosPolicy_is_consistentI(encapsulation)) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "encapsulation");
    }
    return true;
}

bool DDS_EntityQos_lists_are_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                         const DDS_PropertyQosPolicy *property, const DDS_DataTags *dataTags,
                                         DDS_Boolean builtinChannelEndpoint, DDS_DomainParticipant *participant,
                                         const DDS_EntityQosListLimits *limits)
{
    if (!builtinChannelEndpoint &&
        !DDS_PropertyQosPolicy_is_consistentI(
            property, limits->propertyEntityKind, DDS_EntityQos_participant_limitI(participant, limits->propertyListMaxLength),
            DDS_EntityQos_participant_limitI(participant, limits->propertyStringMaxLength))) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "property");
    }
    if (!DDS_DataTagQosPolicy_is_consistent(
            dataTags, limits->dataTagEntityKind, DDS_EntityQos_participant_limitI(participant, limits->dataTagListMaxLength),
            DDS_EntityQos_participant_limitI(participant, limits->dataTagStringMaxLength))) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "data tags");
    }
    return true;
}

bool DDS_EntityQos_availability_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                               const DDS_AvailabilityQosPolicy *availability, DDS_Boolean isWriter,
                                               DDS_DomainParticipant *participant)
{
    if (!DDS_AvailabilityQosPolicy_is_consistentI(
            availability, isWriter,
            DDS_EntityQos_participant_limitI(participant,
                                             &DDS_ParticipantServices::DDS_DomainParticipant_get_max_endpoint_groupsI),
            DDS_EntityQos_participant_limitI(
                participant,
                &DDS_ParticipantServices::DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI))) {
        return DDS_EntityQos_inconsistent(methodName, submodule, "availability");
    }
    return true;
}
