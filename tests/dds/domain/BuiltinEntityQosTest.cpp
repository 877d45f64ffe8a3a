#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/BuiltinLogCapture.h"

TEST(BuiltinEntityQos, TopicIsTransientLocalReliableAndBuiltin)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    DDS_Builtin_get_default_topic_qosI(&qos);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, qos.durability.kind);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_TRUE(qos.builtin);
    /* The rest keeps the library default. */
    DDS_TopicQos defaults = DDS_TopicQos_INITIALIZER;
    DDS_TopicQos_get_defaultI(&defaults);
    EXPECT_EQ(defaults.history.kind, qos.history.kind);
    EXPECT_EQ(defaults.ownership.kind, qos.ownership.kind);
    DDS_TopicQos_finalize(&qos);
    DDS_TopicQos_finalize(&defaults);
}

TEST(BuiltinEntityQos, GroupsPresentPerTopicAutoenableAndShareTheirArea)
{
    DDS_SubscriberQos subscriber = DDS_SubscriberQos_INITIALIZER;
    subscriber.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    DDS_Builtin_get_default_subscriber_qosI(&subscriber);
    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    DDS_Builtin_get_default_publisher_qosI(&publisher);
    EXPECT_EQ(DDS_TOPIC_PRESENTATION_QOS, subscriber.presentation.access_scope);
    EXPECT_FALSE(subscriber.presentation.coherent_access);
    EXPECT_FALSE(subscriber.presentation.ordered_access);
    EXPECT_TRUE(subscriber.entity_factory.autoenable_created_entities);
    EXPECT_TRUE(subscriber.exclusive_area.use_shared_exclusive_area);
    EXPECT_EQ(DDS_TOPIC_PRESENTATION_QOS, publisher.presentation.access_scope);
    EXPECT_TRUE(publisher.entity_factory.autoenable_created_entities);
    EXPECT_TRUE(publisher.exclusive_area.use_shared_exclusive_area);
    DDS_SubscriberQos_finalize(&subscriber);
    DDS_PublisherQos_finalize(&publisher);
}

namespace {

std::vector<std::pair<std::string, std::string>> propertiesOf(DDS_PropertyQosPolicy &policy)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (DDS_Long i = 0; i < DDS_PropertySeq_get_length(&policy.value); ++i) {
        const DDS_Property_t *p = DDS_PropertySeq_get_reference(&policy.value, i);
        EXPECT_FALSE(p->propagate);
        out.emplace_back(p->name, p->value);
    }
    return out;
}

} // namespace

TEST(BuiltinEntityQos, DiscoveryReaderPropertiesCarryTheLimitsInOrder)
{
    DDS_PropertyQosPolicy participant;
    DDS_PropertyQosPolicy_initialize(&participant);
    ASSERT_TRUE(DDS_Builtin_create_participant_propertiesI(&participant, 256, 32, -1, 8));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"DiscBuiltinUserDataMaxLength", "256"},
                                                                {"DiscBuiltinPropertyListMaxLength", "32"},
                                                                {"DiscBuiltinPropertyStringMaxLength", "-1"},
                                                                {"DiscTransportInfoListMaxLength", "8"}}),
              propertiesOf(participant));
    DDS_PropertyQosPolicy_finalize(&participant);

    /* A publication reader: no content-filter limit; the channel limits only when above 0. */
    DDS_BuiltinEndpointPropertyLimits limits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 16, 0};
    DDS_PropertyQosPolicy endpoint;
    DDS_PropertyQosPolicy_initialize(&endpoint);
    ASSERT_TRUE(DDS_Builtin_create_endpoint_propertiesI(&endpoint, &limits));
    auto added = propertiesOf(endpoint);
    ASSERT_EQ(15u, added.size());
    EXPECT_EQ((std::pair<std::string, std::string>{"DiscBTOMSL", "7"}), added[6]);
    EXPECT_EQ((std::pair<std::string, std::string>{"DiscBuiltinDataTagStringMaxLength", "14"}), added[13]);
    EXPECT_EQ((std::pair<std::string, std::string>{"DiscBuiltinLocatorFilterSeqMaxLength", "16"}), added[14]);
    DDS_PropertyQosPolicy_finalize(&endpoint);

    DDS_PropertyQosPolicy topic;
    DDS_PropertyQosPolicy_initialize(&topic);
    ASSERT_TRUE(DDS_Builtin_create_topic_propertiesI(&topic, 2147483647));
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"DiscBuiltinTopicDataMaxLength", "2147483647"}}),
              propertiesOf(topic));
    /* Adding a name twice fails and names the property. */
    DdsLogCapture log;
    EXPECT_FALSE(DDS_Builtin_create_topic_propertiesI(&topic, 1));
    EXPECT_TRUE(log.contains("!create topic data max length property"));
    DDS_PropertyQosPolicy_finalize(&topic);
}

TEST(BuiltinEntityQos, ChannelCacheReaderSettings)
{
    DDS_DomainParticipantQos participantQos = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos_get_defaultI(&participantQos);
    participantQos.discovery_config.service_request_reader.min_heartbeat_response_delay.sec = 3;
    DDS_DataReaderQos request = DDS_DataReaderQos_INITIALIZER;
    DDS_DataReaderQos_get_defaultI(&request);
    request.protocol.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_Builtin_get_service_request_cache_datareader_qosI(&participantQos, &request));
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, request.durability.kind);
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, request.reliability.kind);
    EXPECT_EQ(1, request.history.depth);
    EXPECT_FALSE(request.protocol.vendor_specific_entity);
    EXPECT_EQ(3, request.protocol.rtps_reliable_reader.min_heartbeat_response_delay.sec);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{
                  {"dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size", "512"},
                  {"dds.data_reader.is_isolated", "true"}}),
              propertiesOf(request.property));

    DDS_DataReaderQos stateless = DDS_DataReaderQos_INITIALIZER;
    DDS_DataReaderQos_get_defaultI(&stateless);
    ASSERT_TRUE(DDS_Builtin_get_participant_stateless_message_cache_datareader_qosI(&stateless));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, stateless.reliability.kind);
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, stateless.durability.kind);
    EXPECT_EQ(-1, stateless.resource_limits.max_samples);
    EXPECT_EQ(1, stateless.resource_limits.initial_instances);
    EXPECT_EQ(1, stateless.reader_resource_limits.initial_remote_virtual_writers_per_instance);
    EXPECT_EQ((std::vector<std::pair<std::string, std::string>>{{"dds.data_reader.is_isolated", "true"}}),
              propertiesOf(stateless.property));
    /* The same property twice is refused and named. */
    DdsLogCapture log;
    EXPECT_FALSE(DDS_Builtin_get_participant_stateless_message_cache_datareader_qosI(&stateless));
    EXPECT_TRUE(log.contains("data reader is_isolated property"));
    DDS_DataReaderQos_finalize(&request);
    DDS_DataReaderQos_finalize(&stateless);
    DDS_DomainParticipantQos_finalize(&participantQos);
}
