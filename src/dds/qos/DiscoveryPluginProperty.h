#ifndef QEL_DDS_QOS_DISCOVERYPLUGINPROPERTY_H
#define QEL_DDS_QOS_DISCOVERYPLUGINPROPERTY_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/PsServiceProperty.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/qos/Transport.h"
#include "osapi/NtpTime.h"

/*
 * The properties of the builtin discovery plug-ins as the participant-side
 * policies fill them: the simple participant discovery, the simple endpoint
 * discovery and the plug-in manager. Booleans are words.
 */

/* How a builtin reader reassembles fragmented samples. */
struct DISCFragmentationSettings {
    int32_t disableFragmentationSupport;
    int32_t initialFragmentedSamples;
    int32_t maxFragmentedSamples;
    int32_t reserved; /* not set by the policies */
    int32_t maxFragmentedSamplesPerRemoteWriter;
    int32_t maxFragmentsPerSample;
    int32_t dynamicallyAllocateFragmentedSamples;
};

/* A builtin discovery reader. */
struct DISCBuiltinReaderSettings {
    int32_t transportPriority;
    char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    PRESReliableReaderProtocol reliableReader;
    PRESResourceLimitsQosPolicy resourceLimits;
    PRESReaderResourceLimits readerResourceLimits;
    DISCFragmentationSettings fragmentation;
};

/* A builtin discovery writer. */
struct DISCBuiltinWriterSettings {
    int32_t transportPriority;
    char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE];
    QELNtpTime latencyBudget;
    PRESReliableWriterProtocol reliableWriter;
    PRESWriterDataLifecycleQosPolicy writerDataLifecycle;
    PRESPublishModeQosPolicy publishMode;
    PRESResourceLimitsQosPolicy resourceLimits;
};

/* The participant announcer. */
struct DISCSelfAnnouncerSettings {
    int32_t transportPriority;
    char aliasList[DDS_TRANSPORT_ALIAS_LIST_SIZE];
};

/* Sizes of the variable-length data discovery exchanges; both simple plug-ins carry them. */
struct DISCDiscoveryDataLimits {
    int32_t participantUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t publisherGroupDataMaxLength;
    int32_t subscriberGroupDataMaxLength;
    int32_t writerUserDataMaxLength;
    int32_t readerUserDataMaxLength;
    int32_t maxPartitions;
    int32_t maxPartitionCumulativeCharacters;
    int32_t typeCodeMaxSerializedLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t reserved; /* not set by the policies */
    int32_t contentFilterPropertyMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
};

struct DISCSimpleParticipantDiscoveryPluginProperty {
    MIGRtpsGuidPrefix guidPrefix; /* the local participant's */
    int32_t serviceClassId;       /* the service that holds the plug-in's groups and remote endpoints */
    int32_t paOnlyMode;           /* KVD client without simple participant discovery */
    DISCDiscoveryDataLimits dataLimits;
    int32_t remoteParticipantInitialCount;
    int32_t remoteParticipantMaxCount;
    int32_t participantPropertyListMaxLength;
    int32_t participantPropertyStringMaxLength;
    int32_t transportInfoListMaxLength;
    int32_t acceptUnknownPeers;
    DISCSelfAnnouncerSettings selfAnnouncer;
    DISCBuiltinReaderSettings participantReader;
    DISCBuiltinWriterSettings participantWriter;
    DISCBuiltinWriterSettings participantStateWriter;
    DISCBuiltinReaderSettings participantProxyReader;
    QELNtpTime participantLivelinessLeaseDuration;
    QELNtpTime participantLivelinessAssertPeriod;
    QELNtpTime minInitialParticipantAnnouncementPeriod;
    QELNtpTime maxInitialParticipantAnnouncementPeriod;
    QELNtpTime defaultDomainAnnouncementPeriod;
    int32_t initialParticipantAnnouncements;
    int32_t initialParticipantAnnouncementsOnEnable;
    int32_t sendParticipantAnnouncementOnDiscovery;
    int32_t broadcastParticipantAnnouncementOnDiscovery;
    int32_t cdrPaddingKind; /* of the participant data: the type support's padding kind */
};

struct DISCSimpleEndpointDiscoveryPluginProperty {
    MIGRtpsGuidPrefix guidPrefix; /* the local participant's */
    int32_t serviceClassId;       /* the service whose local endpoints the plug-in announces */
    /* Handle only remote participants whose discovery info is {2, non-zero, ...}. */
    int32_t participantInfoGating;
    DISCDiscoveryDataLimits dataLimits;
    DISCBuiltinReaderSettings publicationReader;
    DISCBuiltinReaderSettings subscriptionReader;
    DISCBuiltinWriterSettings publicationWriter;
    DISCBuiltinWriterSettings subscriptionWriter;
    PRESAsynchronousPublisherQosPolicy asynchronousPublisher;
    int32_t writerPropertyListMaxLength;
    int32_t writerPropertyStringMaxLength;
    int32_t readerPropertyListMaxLength;
    int32_t readerPropertyStringMaxLength;
    int32_t writerDataTagListMaxLength;
    int32_t writerDataTagStringMaxLength;
    int32_t readerDataTagListMaxLength;
    int32_t readerDataTagStringMaxLength;
    int32_t typeObjectLbSerializationThreshold;
    int32_t typeObjectLbSerializationAlgorithm; /* -1: the default one */
    int32_t endpointDiscoveryFlag;
    int32_t cdrPaddingKind; /* of the endpoint data: the type support's padding kind */
};

struct DISCPluginManagerProperty {
    MIGRtpsGuidPrefix guidPrefix; /* the local participant's */
    int32_t domainId;
    const char *domainTag; /* null: none; the manager keeps its own copy */
    /* How many endpoint plug-ins should accept each remote participant; negative: all. */
    int32_t desiredEndpointRedundancy;
    int32_t reservedDiscoveryLength; /* 256 by default */
    PRESAllocationSettings cookieEntityAllocation; /* the nodes recording what each cookie holds */
    PRESTableSettings remoteParticipants;
    PRESTableSettings remoteWriters;
    PRESTableSettings remoteReaders;
    PRESTableSettings cookies;
    /* Compare a remote participant's domain id and tag with ours before anything else is done with it. */
    int32_t checkDomain;
    int32_t endpointDiscoveryEnabled;
};

#endif
