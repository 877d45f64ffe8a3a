#include "dds/qos/EntityQosPresentationStandIns.h"

/* The participant services of the writer and reader conversions, over the current stand-in. */

static EntityQosPresentationParticipant *presentationStandIn()
{
    return EntityQosPresentationParticipant::current();
}

DDS_Long DDS_DomainParticipant_get_service_idI(DDS_DomainParticipant *)
{
    return presentationStandIn() != nullptr ? presentationStandIn()->serviceId : 0;
}

void DDS_DomainParticipant_before_get_participant_indexI(DDS_DomainParticipant *)
{
    if (presentationStandIn() != nullptr) {
        ++presentationStandIn()->indexPreparations;
    }
}

DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *)
{
    return presentationStandIn() != nullptr ? presentationStandIn()->participantIndex : 0;
}

DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *)
{
    return presentationStandIn() != nullptr ? presentationStandIn()->domainId : 0;
}

const DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(DDS_DomainParticipant *)
{
    return presentationStandIn() != nullptr ? &presentationStandIn()->ports : nullptr;
}

QELNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *, REDAWorker *)
{
    return presentationStandIn() != nullptr ? presentationStandIn()->configurator : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *, DDS_DomainParticipantQos *qos)
{
    EntityQosPresentationParticipant *me = presentationStandIn();
    if (me == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    if (me->getQosResult != DDS_RETCODE_OK) {
        return me->getQosResult;
    }
    return DDS_DomainParticipantQos_copy(qos, &me->qos);
}
