#ifndef QEL_DDS_QOS_PARTICIPANTPROPERTY_H
#define QEL_DDS_QOS_PARTICIPANTPROPERTY_H

#include "dds/qos/DataHolder.h"
#include "dds/qos/Locator.h"
#include "dds/qos/NetioLocator.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/ParticipantResourceProperty.h"

/* The protocol engine's own property; the participant hands it on unread. */
struct COMMENDActiveFacadeProperty;

#define PRES_PARTICIPANT_MANAGER_KEY_MAX 8
#define PRES_PARTICIPANT_SECURITY_WORD_COUNT 4

/*
 * The presentation participant's property as the participant QoS fills it:
 * the core participant QoS, then the sizes of the participant's pools and
 * tables and the data it accepts.
 */
struct PRESParticipantProperty {
    int32_t isPassive; /* nonzero: the participant runs without threads of its own */
    PRESParticipantQos qos;
    PRESParticipantResourceLimits resourceLimits;

    /* What the participant announces of itself on the wire. */
    uint16_t protocolVersion; /* 0x0203 */
    uint16_t vendorId;        /* 0x0101 */
    int32_t managerKeyCount;
    uint32_t managerKeys[PRES_PARTICIPANT_MANAGER_KEY_MAX];
    uint32_t productVersion;
    int32_t pluginPromiscuityKind;
    uint32_t builtinEndpointMask;
    uint32_t builtinEndpointQosMask;
    uint32_t vendorBuiltinEndpointMask;
    /* How long a ping from a peer keeps one of this participant's locators reachable for it; infinite: no pings. */
    QELNtpTime reachabilityLeaseDuration;
    PRESTransportInfoSeq transportInfo;
    PRESLocatorQosPolicy metatrafficUnicastLocators;
    PRESLocatorQosPolicy metatrafficMulticastLocators;
    PRESLocatorQosPolicy defaultUnicastLocators;
    PRESLocatorQosPolicy defaultMulticastLocators;
    int32_t remoteParticipantLivelinessCheck;

    /*
     * Security: the tokens the plug-ins issued (the participant gives them
     * back through its security table when it is deleted), their attribute
     * words, and whether a suite is in use.
     */
    DDS_DataHolder_t identityToken;
    DDS_DataHolder_t permissionsToken;
    uint32_t securityWords[PRES_PARTICIPANT_SECURITY_WORD_COUNT];
    int32_t securityEnabled;
    /*
     * Bytes that protection adds to a message: of its submessages, and of the whole message when the participant
     * protects RTPS messages; each read only when its flag is set. A writer reserves them on top of the RTPS overhead.
     */
    int32_t submessageProtectionOverheadSet;
    int32_t submessageProtectionOverhead;
    int32_t messageProtectionOverheadSet;
    int32_t messageProtectionOverhead;
    /* Nonzero: enable announces the shared-memory locator matching property unless the list sets it. */
    int32_t shmemCompatibility;

    /* The protocol engine's property; null takes the engine's defaults. */
    COMMENDActiveFacadeProperty *facadeProperty;
};

#endif
