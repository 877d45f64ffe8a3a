#ifndef QEL_DDS_QOS_ENTITYQOSPARTICIPANT_H
#define QEL_DDS_QOS_ENTITYQOSPARTICIPANT_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/TopicDescription.h"

/* What the entity QoS checks and conversions make of the participant services (ParticipantGlue.h). */

/*
 * The participant's inputs to the locator conversions, each read once.
 * Without a participant (or without the participant layer) they are those
 * of a participant with index 0 in domain 0 on the default ports, without
 * transports: a QoS without transport settings still converts.
 */
struct DDS_EntityQosLocatorInputs {
    DDS_Long domainId;
    DDS_Long participantIndex;
    const DDS_RtpsWellKnownPorts_t *ports;
    DDS_Long maxLocators;
    REDAWorker *worker;
    QELNetioConfigurator *configurator;
};

DDS_Long DDS_EntityQos_participant_service_idI(DDS_DomainParticipant *participant);
/* Asks the participant to settle its index first, then reads the inputs. */
void DDS_EntityQos_participant_locator_inputsI(DDS_DomainParticipant *participant, DDS_EntityQosLocatorInputs *inputs);

/* A limit among the participant services, e.g. &DDS_ParticipantServices::DDS_DomainParticipant_get_max_partitionsI. */
typedef DDS_Long (*DDS_ParticipantServices::*DDS_DomainParticipantLimitGetter)(DDS_DomainParticipant *participant);

/*
 * The participant's limit through getter; without a participant or without
 * the service the largest count, which no list reaches.
 */
DDS_Long DDS_EntityQos_participant_limitI(DDS_DomainParticipant *participant, DDS_DomainParticipantLimitGetter getter);

#endif
