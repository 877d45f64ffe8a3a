#ifndef QEL_DDS_QOS_PSSERVICEPROPERTY_H
#define QEL_DDS_QOS_PSSERVICEPROPERTY_H

#include <stdint.h>

#include "dds/qos/AllocationSettings.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "osapi/NtpTime.h"

/*
 * The publish/subscribe service's property as the participant-side
 * policies fill it and read it back: table sizes, the lengths of the data
 * discovery exchanges, two flags the service keeps unchanged, the
 * liveliness-loss detection period and the user-object storage of the
 * entities the service creates.
 */

/* A table of the core: its pool growth and its hash bucket count. */
struct PRESTableSettings {
    PRESAllocationSettings allocation;
    int32_t hashBuckets;
};

struct PRESParticipant;
struct PRESPsServiceEntityFinalizeListener;
struct PRESPsServiceStatusListener;
struct QELClock;
struct REDADatabase;
struct REDAExclusiveArea;
struct REDAWorkerFactory;

struct PRESPsServiceProperty {
    PRESParticipant *participant;
    PRESTableSettings localWriters;
    PRESTableSettings localReaders;
    PRESTableSettings remoteWriters;
    PRESTableSettings remoteReaders;
    PRESTableSettings matchingReaderWriterPairs;
    PRESTableSettings matchingWriterReaderPairs;
    PRESTableSettings localPublishers;
    PRESTableSettings localSubscribers;
    PRESTableSettings remoteTopicQueries;
    PRESAllocationSettings readConditions;
    PRESAllocationSettings queryConditions;
    int32_t maxGatherDestinations;
    int32_t subscriberGroupDataMaxLength;
    int32_t publisherGroupDataMaxLength;
    int32_t readerUserDataMaxLength;
    int32_t writerUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t partitionCumulativeCharacters;
    int32_t contentFilterPropertyMaxLength;
    int32_t reservedFlag1;
    int32_t reservedFlag2;
    int32_t writerPropertyListMaxLength;
    int32_t writerPropertyStringMaxLength;
    int32_t readerPropertyListMaxLength;
    int32_t readerPropertyStringMaxLength;
    int32_t writerDataTagListMaxLength;
    int32_t writerDataTagStringMaxLength;
    int32_t readerDataTagListMaxLength;
    int32_t readerDataTagStringMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
    int32_t maxEndpointGroups;
    int32_t maxEndpointGroupCumulativeCharacters;
    QELNtpTime livelinessLossDetectionPeriod;

    PRESUserObjectSettings publisherUserObject;
    PRESUserObjectSettings dataWriterUserObject;
    PRESUserObjectSettings subscriberUserObject;
    PRESUserObjectSettings dataReaderUserObject;
    PRESUserObjectSettings readConditionUserObject;
    PRESUserObjectSettings queryConditionUserObject;
    PRESUserObjectSettings indexConditionUserObject;

    /* What the participant layer gives the service it creates; the QoS conversions leave them alone. */
    REDAWorkerFactory *workerFactory;
    REDADatabase *database;
    QELClock *internalClock;
    REDAExclusiveArea *tableEA;
    REDAExclusiveArea *remoteEndpointEA;
    REDAExclusiveArea *blockingEA;
    const PRESPsServiceStatusListener *statusListener;
    const void *topicQueryAnnouncementHook;
    /* Told of a TopicQuery that goes, so that its announcement is withdrawn (a PRESPsServiceTopicQueryHook). */
    const void *topicQueryDeleteHook;
    const PRESPsServiceEntityFinalizeListener *entityFinalizeListener;
    void *hookParameter;
    const void *serviceListener;
    uint32_t serviceListenerMask;
    const void *builtinChannelListener;
};

#endif
