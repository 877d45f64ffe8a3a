#ifndef QEL_TESTS_DDS_QOS_ENTITYQOSPARTICIPANTSTANDINS_H
#define QEL_TESTS_DDS_QOS_ENTITYQOSPARTICIPANTSTANDINS_H

#include "dds/qos/EntityQosParticipant.h"
#include "dds/qos/ParticipantGlueStandIns.h"

/*
 * The participant limits and type facts the entity QoS checks ask for. The
 * services of EntityQosParticipant.h read the one current instance, so a
 * test may pass any participant handle (the policy stand-in's, which the
 * channel and publish-mode checks need).
 */
struct EntityQosLimitValues {
    DDS_Long writerUserDataMaxLength = 256;
    DDS_Long readerUserDataMaxLength = 256;
    DDS_Long topicDataMaxLength = 256;
    DDS_Long publisherGroupDataMaxLength = 256;
    DDS_Long subscriberGroupDataMaxLength = 256;
    DDS_Long writerPropertyListMaxLength = 32;
    DDS_Long writerPropertyStringMaxLength = 1024;
    DDS_Long readerPropertyListMaxLength = 32;
    DDS_Long readerPropertyStringMaxLength = 1024;
    DDS_Long writerDataTagListMaxLength = 8;
    DDS_Long writerDataTagStringMaxLength = 256;
    DDS_Long readerDataTagListMaxLength = 8;
    DDS_Long readerDataTagStringMaxLength = 256;
    DDS_Long maxEndpointGroups = 32;
    DDS_Long maxEndpointGroupCumulativeCharacters = 1024;
    DDS_Long maxPartitions = 64;
    DDS_Long maxPartitionCumulativeCharacters = 256;
    DDS_Boolean flatDataTopic = DDS_BOOLEAN_FALSE;
    DDS_Boolean allowedRepresentationKnown = DDS_BOOLEAN_TRUE;
    DDS_UnsignedLong allowedRepresentationMask = 5u;
};

/* The values above as the current ones while it lives, and a participant handle to pass. */
struct EntityQosStandInLimits : EntityQosLimitValues {
    StandInParticipant participant;

    EntityQosStandInLimits() { current() = this; }
    ~EntityQosStandInLimits() { current() = nullptr; }
    EntityQosStandInLimits(const EntityQosStandInLimits &) = delete;
    EntityQosStandInLimits &operator=(const EntityQosStandInLimits &) = delete;
    DDS_DomainParticipant *handle() { return participant.handle(); }
    static EntityQosStandInLimits *&current()
    {
        static EntityQosStandInLimits *instance = nullptr;
        return instance;
    }
};

#endif
