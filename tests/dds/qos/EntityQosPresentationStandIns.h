#ifndef QEL_TESTS_DDS_QOS_ENTITYQOSPRESENTATIONSTANDINS_H
#define QEL_TESTS_DDS_QOS_ENTITYQOSPRESENTATIONSTANDINS_H

#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/RtpsWellKnownPorts.h"

/*
 * What a participant tells the writer and reader conversions: its service
 * id, index, domain, ports, transports and its own QoS. The services of
 * EntityQosParticipant.h for the conversions read the one current instance.
 */
struct EntityQosPresentationParticipant {
    DDS_Long serviceId = 7;
    DDS_Long participantIndex = 3;
    DDS_Long domainId = 2;
    DDS_RtpsWellKnownPorts_t ports = DDS_RTPS_WELL_KNOWN_PORTS_DEFAULT;
    QELNetioConfigurator *configurator = nullptr;
    DDS_ReturnCode_t getQosResult = DDS_RETCODE_OK;
    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
    int indexPreparations = 0;

    EntityQosPresentationParticipant() { current() = this; }
    ~EntityQosPresentationParticipant()
    {
        DDS_DomainParticipantQos_finalize(&qos);
        current() = nullptr;
    }
    EntityQosPresentationParticipant(const EntityQosPresentationParticipant &) = delete;
    EntityQosPresentationParticipant &operator=(const EntityQosPresentationParticipant &) = delete;
    static EntityQosPresentationParticipant *&current()
    {
        static EntityQosPresentationParticipant *instance = nullptr;
        return instance;
    }
};

#endif
