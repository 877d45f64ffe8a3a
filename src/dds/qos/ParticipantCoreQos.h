#ifndef QEL_DDS_QOS_PARTICIPANTCOREQOS_H
#define QEL_DDS_QOS_PARTICIPANTCOREQOS_H

#include <stdint.h>

#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/Property.h"
#include "dds/qos/TypeSupport.h"
#include "osapi/CpuBitmap.h"
#include "osapi/NtpTime.h"

/*
 * The core participant QoS as the participant-side policies fill it: what
 * the participant announces (user data, properties, domain tag, names), the
 * wire identity, liveliness and purging, the receive pool, the event
 * thread, the database clean-up period, the user-object storage of the
 * participant-owned entities, the service and the type support. Booleans
 * are words, durations core times.
 */

/* Storage reserved with an entity for its user object: bytes and alignment. */
struct PRESUserObjectSettings {
    int32_t size;
    int32_t alignment;
};

/* A middleware thread as the core starts it. */
struct PRESThreadSettings {
    uint32_t mask;
    int32_t priority;
    int32_t stackSize;
    QELOsapiCpuBitmap cpuBitmap;
};

/* Bit 0 of the receive-pool flags: the pool is shared rather than private. */
#define PRES_RECEIVE_POOL_FLAG_SHARED 0x1u

struct PRESParticipantQos {
    PRESSequenceOctet userData;
    int32_t autoenableCreatedEntities;

    uint32_t rtpsHostId;
    uint32_t rtpsAppId;
    uint32_t rtpsInstanceId;
    int32_t rtpsAutoIdKind;
    int32_t computeCrc;
    int32_t checkCrc;

    QELNtpTime participantLivelinessLeaseDuration;
    QELNtpTime livelinessLossDetectionPeriod;
    int32_t purgeByLiveliness;
    int32_t mode; /* 1, or 0xFFFF */

    uint32_t receivePoolFlags;
    PRESThreadSettings receiveThread;
    int32_t receiveBufferSize;
    int32_t receiveBufferAlignment;
    int32_t initialReceiveThreads;
    int32_t maxReceiveThreads;
    int32_t receiveThreadLimit;

    PRESThreadSettings eventThread;
    int32_t eventInitialCount;
    int32_t eventMaxCount;
    int32_t eventIncrementCount;

    QELNtpTime databaseShutdownCleanupPeriod;

    PRESUserObjectSettings participantUserObject;
    PRESUserObjectSettings topicUserObject;
    PRESUserObjectSettings contentFilteredTopicUserObject;
    PRESUserObjectSettings flowControllerUserObject;

    PRESPropertyQosPolicy property;
    /* The value of "dds.domain_participant.domain_tag" in property, shared with it; null for none. */
    const char *domainTag;
    PRESEntityNameQosPolicy participantName;
    int32_t serviceKind;
    PRESTypeSupportQosPolicy typeSupport;
    int32_t loadServicePlugin;
    /* Whether user traffic may use unicast ports the wire protocol does not reserve. */
    int32_t userUnicast;
};

#endif
