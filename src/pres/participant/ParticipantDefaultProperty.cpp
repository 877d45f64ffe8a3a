#include <string.h>

#include "pres/participant/ParticipantI.h"

namespace {

void setTableDefault(PRESTableSettings *table, int32_t initial, int32_t maximal)
{
    table->allocation.initial_count = initial;
    table->allocation.max_count = maximal;
    table->allocation.incremental_count = -1;
    table->hashBuckets = 1;
}

} // namespace

void PRESParticipantProperty_getDefault(PRESParticipantProperty *property)
{
    memset(property, 0, sizeof(*property));
    property->protocolVersion = 0x0203;
    property->vendorId = 0x0101;
    property->reachabilityLeaseDuration = QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESParticipantResourceLimits &limits = property->resourceLimits;
    setTableDefault(&limits.remoteEndpoints, 8, -1);
    setTableDefault(&limits.flowControllers, 4, -1);
    setTableDefault(&limits.localTopics, 8, -1);
    setTableDefault(&limits.localTopicTypes, 8, 1024);
    setTableDefault(&limits.remoteEndpointTypes, 8, -1);
    setTableDefault(&limits.contentFilteredTopics, 4, -1);
    setTableDefault(&limits.contentFilters, 4, -1);
    setTableDefault(&limits.remoteParticipants, 8, 4096);
    setTableDefault(&limits.ignoredEntities, 8, -1);
    setTableDefault(&limits.ignoredEntityNames, 8, -1);
    limits.participantUserDataMaxLength = 256;
    limits.topicDataMaxLength = 256;
    limits.typeCodeMaxSerializedLength = 1024;
    limits.typeObjectMaxSerializedLength = 1024;
    limits.serializedTypeObjectDynamicAllocationThreshold = 1024;
    limits.typeObjectMaxDeserializedLength = 1024;
    limits.deserializedTypeObjectDynamicAllocationThreshold = 1024;
    limits.contentFilterPropertyMaxLength = 256;
    limits.participantPropertyListMaxLength = 32;
    limits.participantPropertyStringMaxLength = 1024;
    limits.channelSeqMaxLength = 32;
    limits.channelFilterExpressionMaxLength = 255;
    limits.transportInfoListMaxLength = 12;
    limits.shmemRefTransferModeMaxSegments = 500;
}
