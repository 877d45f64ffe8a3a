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
