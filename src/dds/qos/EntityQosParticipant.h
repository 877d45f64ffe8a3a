#ifndef QEL_DDS_QOS_ENTITYQOSPARTICIPANT_H
#define QEL_DDS_QOS_ENTITYQOSPARTICIPANT_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantGlue.h"
#include "dds/qos/TopicDescription.h"

/*
 * What the entity QoS checks ask of a domain participant: the resource
 * limits of its QoS and what it knows of a topic's type. Like the services
 * of ParticipantGlue.h they are weak references, absent from programs
 * without the participant layer (the QoS tool); a check then treats the
 * limit as not set and the topic's type as plain, which is what a QoS
 * checked before any participant exists needs.
 */

DDS_Long DDS_DomainParticipant_get_writer_user_data_max_lengthI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_reader_user_data_max_lengthI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_topic_data_max_lengthI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_publisher_group_data_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_writer_property_list_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_writer_property_string_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_reader_property_list_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_reader_property_string_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_writer_data_tag_list_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_writer_data_tag_string_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_reader_data_tag_list_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_reader_data_tag_string_max_lengthI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_max_endpoint_groupsI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_max_endpoint_group_cumulative_charactersI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_max_partitionsI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_max_partition_cumulative_charactersI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;

DDS_Boolean DDS_DomainParticipant_is_flat_data_topic(DDS_DomainParticipant *participant,
                                                     const DDS_TopicDescription *topic) QEL_WEAK_SERVICE;
/* True with the type's allowed-representation mask in *mask; false when it cannot be computed. */
DDS_Boolean DDS_DomainParticipant_get_topic_allowed_data_representation(DDS_DomainParticipant *participant,
                                                                        const DDS_TopicDescription *topic,
                                                                        DDS_UnsignedLong *mask) QEL_WEAK_SERVICE;

/* What the conversions into the core writer and reader QoS ask of the participant. */
struct DDS_DomainParticipantQos;
struct DDS_RtpsWellKnownPorts_t;
struct QELNetioConfigurator;

DDS_Long DDS_DomainParticipant_get_service_idI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
/* Settles the participant index before locators are derived from it. */
void DDS_DomainParticipant_before_get_participant_indexI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_participant_indexI(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
DDS_Long DDS_DomainParticipant_get_domain_id(DDS_DomainParticipant *participant) QEL_WEAK_SERVICE;
const DDS_RtpsWellKnownPorts_t *DDS_DomainParticipant_get_rtps_well_known_portsI(DDS_DomainParticipant *participant)
    QEL_WEAK_SERVICE;
QELNetioConfigurator *DDS_DomainParticipant_get_netio_configuratorI(DDS_DomainParticipant *participant,
                                                                    REDAWorker *worker) QEL_WEAK_SERVICE;
/* 0, or the code of the failure to copy the participant's QoS into qos. */
DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *participant, DDS_DomainParticipantQos *qos)
    QEL_WEAK_SERVICE;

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

typedef DDS_Long (*DDS_DomainParticipantLimitGetter)(DDS_DomainParticipant *participant);

/*
 * The participant's limit through getter; without a participant or without
 * the service the largest count, which no list reaches.
 */
DDS_Long DDS_EntityQos_participant_limitI(DDS_DomainParticipant *participant, DDS_DomainParticipantLimitGetter getter);

#endif
