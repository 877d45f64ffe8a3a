#ifndef QEL_DDS_QOS_ENTITYQOSENDPOINTSTEPS_H
#define QEL_DDS_QOS_ENTITYQOSENDPOINTSTEPS_H

#include <stdint.h>

#include "dds/infrastructure/StringSeq.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/EntityQosBuiltinEndpoint.h"
#include "dds/qos/EntityQosCommon.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/EntityQosPresentationLog.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/Transport.h"

/*
 * The steps the writer's and the reader's rules and conversions into their
 * core QoS share. Both core records start with the same endpoint fields and hold
 * their transports and locators under the same names, so one template
 * serves both; each site logs under the methodName its conversion gives.
 */

/* A step into the core whose failure is logged as "ERROR: Failed to set %s\n" with its label. */
#define DDS_ENTITY_QOS_CONVERSION_STEP(METHOD, SUBMODULE, LABEL, CALL) \
    DDS_ENTITY_QOS_STEP(METHOD, SUBMODULE, DDS_LOG_SET_FAILURE_s, LABEL, CALL)

/* What an endpoint's property and data-tag lists are checked against: its entity kind and the participant's limits. */
struct DDS_EntityQosListLimits {
    DDS_Long propertyEntityKind;
    DDS_Long dataTagEntityKind;
    DDS_DomainParticipantLimitGetter propertyListMaxLength;
    DDS_DomainParticipantLimitGetter propertyStringMaxLength;
    DDS_DomainParticipantLimitGetter dataTagListMaxLength;
    DDS_DomainParticipantLimitGetter dataTagStringMaxLength;
};

/*
 * The transport rules of an endpoint, in order: selection, unicast,
 * multicast (a reader's; null for a writer, and the check fills a missing
 * receive address) and encapsulation. The first violation is logged as its
 * policy under methodName.
 */
bool DDS_EntityQos_transports_are_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                              const DDS_TransportSelectionQosPolicy *selection,
                                              const DDS_TransportUnicastQosPolicy *unicast,
                                              DDS_TransportMulticastQosPolicy *multicast,
                                              const DDS_TransportEncapsulationQosPolicy *encapsulation);

/*
 * The property list (skipped for a builtin channel endpoint), then the data
 * tags, under the participant's limits; a violation logged as "property" or
 * "data tags" under methodName.
 */
bool DDS_EntityQos_lists_are_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                         const DDS_PropertyQosPolicy *property, const DDS_DataTags *dataTags,
                                         DDS_Boolean builtinChannelEndpoint, DDS_DomainParticipant *participant,
                                         const DDS_EntityQosListLimits *limits);

/* The availability rules (a writer's or a reader's) under the participant's endpoint-group limits. */
bool DDS_EntityQos_availability_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                               const DDS_AvailabilityQosPolicy *availability, DDS_Boolean isWriter,
                                               DDS_DomainParticipant *participant);

/*
 * Marks core for the kind of its endpoint: builtin (also a refused one,
 * before the refusal), stateless (statelessFlags set and the peer named) or
 * volatile secure. False for a refused endpoint.
 */
template <typename CORE>
bool DDS_EntityQos_mark_presentation_endpointI(CORE *core, DDS_EntityQosEndpointKind endpointKind,
                                               DDS_UnsignedLong peerEntityId, uint32_t statelessFlags)
{
    if (endpointKind == DDS_ENTITY_QOS_BUILTIN_ENDPOINT || endpointKind == DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT ||
        endpointKind == DDS_ENTITY_QOS_REFUSED_ENDPOINT) {
        core->endpointKindFlags = (core->endpointKindFlags & ~PRES_ENDPOINT_KIND_FLAG_USER) |
                                  PRES_ENDPOINT_KIND_FLAG_BUILTIN;
        core->builtinMarker = 1;
    }
    if (endpointKind == DDS_ENTITY_QOS_REFUSED_ENDPOINT) {
        return false;
    }
    if (endpointKind == DDS_ENTITY_QOS_STATELESS_MESSAGE_ENDPOINT) {
        core->endpointKindFlags |= statelessFlags;
        core->peerEntityId = peerEntityId;
    } else if (endpointKind == DDS_ENTITY_QOS_SECURE_VOLATILE_ENDPOINT) {
        core->builtinMarker = 1;
    }
    return true;
}

/*
 * The enabled transports, then the participant's locator inputs into
 * *inputs, then (when the QoS names unicast settings or transports) the
 * unicast locators; with unicastReplacesMulticast, unicast locators found
 * empty the multicast ones.
 */
template <typename QOS, typename CORE>
DDS_ReturnCode_t DDS_EntityQos_to_presentation_unicastI(const char *methodName, DDS_UnsignedLong submodule,
                                                        const QOS *self, CORE *core, DDS_DomainParticipant *participant,
                                                        DDS_Boolean builtin, DDS_Boolean unicastReplacesMulticast,
                                                        DDS_EntityQosLocatorInputs *inputs)
{
    if (DDS_TransportSelectionQosPolicy_to_presentation_qos_policy(&self->transport_selection,
                                                                   core->enabledTransports) != DDS_RETCODE_OK) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName,
                           DDS_LOG_ENABLED_TRANSPORTS_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_EntityQos_participant_locator_inputsI(participant, inputs);
    /* The sequence getters take their sequence as writable; they do not change it. */
    QOS *qos = const_cast<QOS *>(self);
    if (DDS_TransportUnicastSettingsSeq_get_length(&qos->unicast.value) == 0 &&
        DDS_StringSeq_get_length(&qos->transport_selection.enabled_transports) == 0) {
        return DDS_RETCODE_OK;
    }
    const DDS_ReturnCode_t result = DDS_TransportUnicastQosPolicy_to_default_locators(
        &self->unicast, &core->unicastLocators, inputs->maxLocators, inputs->domainId, inputs->participantIndex,
        inputs->ports, core->enabledTransports, inputs->configurator, builtin, inputs->worker);
    if (result != DDS_RETCODE_OK) {
        QELLog_logWithName(DDSLog_g_masks, submodule, QEL_LOG_LEVEL_ERROR, methodName,
                           DDS_LOG_UNICAST_LOCATORS_FAILURE);
        return result;
    }
    if (unicastReplacesMulticast && core->unicastLocators.count > 0) {
        core->multicastLocators.count = 0;
    }
    return DDS_RETCODE_OK;
}

/*
 * The representations the topic allows into *allowed: the default mask
 * without a topic or participant. False after "ERROR: Failed to get allowed
 * data representation\n" under methodName.
 */
bool DDS_EntityQos_get_allowed_representationsI(const char *methodName, DDS_UnsignedLong submodule,
                                                DDS_DomainParticipant *participant, const DDS_TopicDescription *topic,
                                                DDS_UnsignedLong *allowed);

/* The representation policy under what the topic allows; a violation logged as the policy "representation". */
bool DDS_EntityQos_representation_is_consistentI(const char *methodName, DDS_UnsignedLong submodule,
                                                 const DDS_DataRepresentationQosPolicy *self,
                                                 DDS_DomainParticipant *participant,
                                                 const DDS_TopicDescription *topic);

/* The room of the core property and data-tag lists, property first; 0 or the first failing code. */
DDS_ReturnCode_t DDS_EntityQos_setup_presentation_listsI(PRESPropertyQosPolicy *property, PRESPropertyQosPolicy *dataTags,
                                                        const DDS_EntityQosPresentationCapacity *capacity);

/*
 * The allowed representations, then the representation policy under them
 * into the core; a failure is logged under methodName and its code returned.
 */
DDS_ReturnCode_t DDS_EntityQos_to_presentation_representationI(const char *methodName, DDS_UnsignedLong submodule,
                                                                const DDS_DataRepresentationQosPolicy *self,
                                                                PRESDataRepresentationQosPolicy *core,
                                                                DDS_DomainParticipant *participant,
                                                                const DDS_TopicDescription *topic);

#endif
