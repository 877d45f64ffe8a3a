#include "dds/qos/EntityQosParticipant.h"

#include "dds/qos/NetioLocator.h"
#include "dds/qos/RtpsWellKnownPorts.h"

/* The participant facts the writer and reader conversions derive core values and locators from. */

static const DDS_RtpsWellKnownPorts_t DDS_EntityQos_g_defaultPorts = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;

DDS_Long DDS_EntityQos_participant_service_idI(DDS_DomainParticipant *participant)
{
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    if (participant == nullptr || services->DDS_DomainParticipant_get_service_idI == nullptr) {
        return 0;
    }
    return services->DDS_DomainParticipant_get_service_idI(participant);
}

void DDS_EntityQos_participant_locator_inputsI(DDS_DomainParticipant *participant, DDS_EntityQosLocatorInputs *inputs)
{
    inputs->domainId = 0;
    inputs->participantIndex = 0;
    inputs->ports = &DDS_EntityQos_g_defaultPorts;
    inputs->maxLocators = PRES_LOCATOR_LIST_MAX;
    inputs->worker = nullptr;
    inputs->configurator = nullptr;
    if (participant == nullptr) {
        return;
    }
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    if (services->DDS_DomainParticipant_before_get_participant_indexI != nullptr) {
        services->DDS_DomainParticipant_before_get_participant_indexI(participant);
    }
    if (services->DDS_DomainParticipant_get_participant_indexI != nullptr) {
        inputs->participantIndex = services->DDS_DomainParticipant_get_participant_indexI(participant);
    }
    if (services->DDS_DomainParticipant_get_domain_id != nullptr) {
        inputs->domainId = services->DDS_DomainParticipant_get_domain_id(participant);
    }
    if (services->DDS_DomainParticipant_get_rtps_well_known_portsI != nullptr) {
        const DDS_RtpsWellKnownPorts_t *ports = services->DDS_DomainParticipant_get_rtps_well_known_portsI(participant);
        if (ports != nullptr) {
            inputs->ports = ports;
        }
    }
    if (services->DDS_DomainParticipant_get_max_announced_locator_list_sizeI != nullptr) {
        inputs->maxLocators = services->DDS_DomainParticipant_get_max_announced_locator_list_sizeI(participant);
    }
    if (services->DDS_DomainParticipant_get_worker_per_threadI != nullptr) {
        inputs->worker = services->DDS_DomainParticipant_get_worker_per_threadI(participant);
    }
    if (services->DDS_DomainParticipant_get_netio_configuratorI != nullptr) {
        inputs->configurator = services->DDS_DomainParticipant_get_netio_configuratorI(participant, inputs->worker);
    }
}
