#ifndef QEL_DDS_QOS_PARTICIPANTRESOURCEPROPERTY_H
#define QEL_DDS_QOS_PARTICIPANTRESOURCEPROPERTY_H

#include <stdint.h>

#include "dds/qos/AllocationSettings.h"
#include "dds/qos/PsServiceProperty.h"

/*
 * The sizing part of the presentation participant's property: its pools,
 * its tables and the data and type sizes it accepts. The presentation
 * participant's property holds it beside the participant's name, user data
 * and core QoS.
 */
struct PRESParticipantResourceLimits {
    PRESAllocationSettings asynchronousSamplePool;     /* scaled by 2 */
    PRESAllocationSettings asynchronousSampleMatchPool; /* scaled by five matches per sample */
    PRESAllocationSettings matchingPairPool;          /* scaled by 5 */
    PRESAllocationSettings localWriterPool;           /* scaled by 4 */
    PRESAllocationSettings localPublisherPool;
    PRESAllocationSettings flowControllerPool;
    PRESTableSettings matchingPairs;
    int32_t remoteParticipantDerivedCounts[3]; /* 2, 4 and 16 times the initial remote participants */
    PRESTableSettings remoteEndpoints;
    PRESTableSettings flowControllers;
    PRESTableSettings localTopics;
    PRESTableSettings localTopicTypes;
    PRESTableSettings remoteEndpointTypes;
    PRESTableSettings contentFilteredTopics;
    PRESTableSettings contentFilters;
    PRESTableSettings remoteParticipants;
    PRESTableSettings ignoredEntities;
    PRESTableSettings ignoredEntityNames;
    int32_t ignoredEntityReplacementKind; /* 0 no replacement, 1 not-alive first */
    int32_t participantUserDataMaxLength;
    int32_t topicDataMaxLength;
    int32_t typeCodeMaxSerializedLength;
    int32_t typeObjectMaxSerializedLength;
    int32_t serializedTypeObjectDynamicAllocationThreshold;
    int32_t typeObjectMaxDeserializedLength;
    int32_t deserializedTypeObjectDynamicAllocationThreshold;
    int32_t contentFilterPropertyMaxLength;
    int32_t participantPropertyListMaxLength;
    int32_t participantPropertyStringMaxLength;
    int32_t channelSeqMaxLength;
    int32_t channelFilterExpressionMaxLength;
    int32_t transportInfoListMaxLength;
    uint32_t shmemRefTransferModeMaxSegments;
};

#endif
