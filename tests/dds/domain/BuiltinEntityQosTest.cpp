#include <gtest/gtest.h>

#include "dds/domain/BuiltinEntityQos.h"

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
