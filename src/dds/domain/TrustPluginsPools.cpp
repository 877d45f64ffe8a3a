#include <string.h>

#include "dds/domain/BuiltinTopicDataPlugin.h"
#include "dds/domain/TrustPluginsI.h"
#include "dds/domain/TrustPluginsLogI.h"
#include "dds/qos/DomainParticipantResourceLimits.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* Initial and maximal count from the participant's allocation settings; growth -1. */
REDAFastBufferPoolGrowthProperty growthOf(const DDS_AllocationSettings_t &allocation)
{
    return REDAFastBufferPoolGrowthProperty{allocation.initial_count, allocation.max_count, -1};
}

/*
 * Allocates a pool record, lets fill give it its limits and initialize build
 * it; a failed initialization is logged as poolName and leaves no record.
 */
template <typename Pool, typename Fill, typename Initialize, typename Finalize>
DDS_Boolean createPool(Pool **pool, Fill fill, Initialize initialize, Finalize finalize,
                       const DDS_AllocationSettings_t &allocation, const char *poolName, const char *function)
{
    QELOsapiHeap_allocateStructure(pool, Pool);
    if (*pool == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    memset((void *)*pool, 0, sizeof(Pool));
    fill(*pool);
    const REDAFastBufferPoolGrowthProperty growth = growthOf(allocation);
    if (!initialize(*pool, &growth)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, function, QEL_LOG_CREATION_FAILURE_s, poolName);
        finalize(*pool);
        QELOsapiHeap_freeStructure(*pool);
        *pool = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

} // namespace

DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializeParticipantPool(DDS_DomainParticipantTrustPlugins *self,
                                                            const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
    return createPool(
        &self->participant_pool,
        [limits](DDS_ParticipantBuiltinTopicDataPool *pool) {
            pool->propertyListMaxLength = limits->participant_property_list_max_length;
            pool->propertyStringMaxLength = limits->participant_property_string_max_length;
            pool->userDataMaxLength = limits->participant_user_data_max_length;
            pool->transportInfoListMaxLength = limits->transport_info_list_max_length;
        },
        DDS_ParticipantBuiltinTopicDataPlugin_initializePool, DDS_ParticipantBuiltinTopicDataPlugin_finalizePool,
        limits->remote_participant_allocation, "participant builtin topic data pool", __func__);
}

DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializePublicationPool(DDS_DomainParticipantTrustPlugins *self,
                                                            const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
    return createPool(
        &self->publication_pool,
        [limits](DDS_PublicationBuiltinTopicDataPool *pool) {
            pool->userDataMaxLength = limits->writer_user_data_max_length;
            pool->groupDataMaxLength = limits->publisher_group_data_max_length;
            pool->topicDataMaxLength = limits->topic_data_max_length;
            pool->maxPartitions = limits->max_partitions;
            pool->partitionMaxCumulativeLength = limits->max_partition_cumulative_characters;
            pool->typeCodeMaxSerializedLength = limits->type_code_max_serialized_length;
            pool->typeObjectMaxSerializedLength = limits->type_object_max_serialized_length;
            pool->serializedTypeObjectDynamicAllocationThreshold =
                limits->serialized_type_object_dynamic_allocation_threshold;
            pool->typeObjectMaxDeserializedLength = limits->type_object_max_deserialized_length;
            pool->deserializedTypeObjectDynamicAllocationThreshold =
                limits->deserialized_type_object_dynamic_allocation_threshold;
            pool->propertyListMaxLength = limits->writer_property_list_max_length;
            pool->propertyStringMaxLength = limits->writer_property_string_max_length;
            pool->dataTagListMaxLength = limits->writer_data_tag_list_max_length;
            pool->dataTagStringMaxLength = limits->writer_data_tag_string_max_length;
            pool->locatorFilterSeqMaxLength = limits->channel_seq_max_length;
            pool->locatorFilterExpressionMaxLength = limits->channel_filter_expression_max_length;
        },
        DDS_PublicationBuiltinTopicDataPlugin_initializePool, DDS_PublicationBuiltinTopicDataPlugin_finalizePool,
        limits->remote_writer_allocation, "publication builtin topic data pool", __func__);
}

DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(DDS_DomainParticipantTrustPlugins *self,
                                                             const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
    return createPool(
        &self->subscription_pool,
        [limits](DDS_SubscriptionBuiltinTopicDataPool *pool) {
            pool->userDataMaxLength = limits->reader_user_data_max_length;
            pool->groupDataMaxLength = limits->subscriber_group_data_max_length;
            pool->topicDataMaxLength = limits->topic_data_max_length;
            pool->maxPartitions = limits->max_partitions;
            pool->partitionMaxCumulativeLength = limits->max_partition_cumulative_characters;
            pool->typeCodeMaxSerializedLength = limits->type_code_max_serialized_length;
            pool->typeObjectMaxSerializedLength = limits->type_object_max_serialized_length;
            pool->serializedTypeObjectDynamicAllocationThreshold =
                limits->serialized_type_object_dynamic_allocation_threshold;
            pool->typeObjectMaxDeserializedLength = limits->type_object_max_deserialized_length;
            pool->deserializedTypeObjectDynamicAllocationThreshold =
                limits->deserialized_type_object_dynamic_allocation_threshold;
            pool->propertyListMaxLength = limits->reader_property_list_max_length;
            pool->propertyStringMaxLength = limits->reader_property_string_max_length;
            pool->dataTagListMaxLength = limits->reader_data_tag_list_max_length;
            pool->dataTagStringMaxLength = limits->reader_data_tag_string_max_length;
            pool->contentFilterPropertyMaxLength = limits->contentfilter_property_max_length;
        },
        DDS_SubscriptionBuiltinTopicDataPlugin_initializePool, DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool,
        limits->remote_reader_allocation, "subscription builtin topic data pool", __func__);
}

DDS_Boolean
DDS_DomainParticipantTrustPlugins_initializePools(DDS_DomainParticipantTrustPlugins *self,
                                                  const DDS_DomainParticipantResourceLimitsQosPolicy *limits)
{
    if (!DDS_DomainParticipantTrustPlugins_initializeParticipantPool(self, limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "remote participant permissions checking pool");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipantTrustPlugins_initializePublicationPool(self, limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "remote datawriter permissions checking pool");
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_DomainParticipantTrustPlugins_initializeSubscriptionPool(self, limits)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "remote datareader permissions checking pool");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_DomainParticipantTrustPlugins_finalizePoolsI(DDS_DomainParticipantTrustPlugins *self)
{
    if (self->subscription_pool != nullptr) {
        DDS_SubscriptionBuiltinTopicDataPlugin_finalizePool(self->subscription_pool);
        QELOsapiHeap_freeStructure(self->subscription_pool);
        self->subscription_pool = nullptr;
    }
    if (self->publication_pool != nullptr) {
        DDS_PublicationBuiltinTopicDataPlugin_finalizePool(self->publication_pool);
        QELOsapiHeap_freeStructure(self->publication_pool);
        self->publication_pool = nullptr;
    }
    if (self->participant_pool != nullptr) {
        DDS_ParticipantBuiltinTopicDataPlugin_finalizePool(self->participant_pool);
        QELOsapiHeap_freeStructure(self->participant_pool);
        self->participant_pool = nullptr;
    }
}
