#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/SubscriberQos.h"

namespace {

TEST(SubscriberQosPresentation, RoundTripThroughTheCoreRecord)
{
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    qos.presentation.access_scope = DDS_TOPIC_PRESENTATION_QOS;
    qos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    qos.subscriber_name.name = DDS_String_dup("subscriber");
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 2, 2));
    *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup("a");
    *DDS_StringSeq_get_reference(&qos.partition.name, 1) = DDS_String_dup("b*");

    char partitions[64];
    PRESPsReaderGroupProperty core = {};
    core.partition.buffer = partitions;
    core.partition.maximum = sizeof(partitions);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_setup_presentation_qosI(&qos, &core, 16));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_to_presentation_qos(&qos, 3, &core, "name"));
    EXPECT_STREQ("name", core.name);
    EXPECT_EQ(3, core.builtinMarker);
    EXPECT_STREQ("a,b*", core.partition.buffer);
    EXPECT_STREQ("subscriber", core.subscriberName.name);
    EXPECT_EQ(0, core.autoenableCreatedEntities);

    DDS_SubscriberQos back = DDS_SubscriberQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_from_presentation_qos(&back, &core));
    EXPECT_TRUE(DDS_PresentationQosPolicy_equals(&back.presentation, &qos.presentation));
    EXPECT_TRUE(DDS_PartitionQosPolicy_equals(&back.partition, &qos.partition));
    EXPECT_FALSE(back.entity_factory.autoenable_created_entities);
    EXPECT_STREQ("subscriber", back.subscriber_name.name);

    EXPECT_EQ(DDS_RETCODE_OK, DDS_SubscriberQos_cleanup_presentation_qosI(&core));
    EXPECT_EQ(nullptr, core.subscriberName.name);
    DDS_SubscriberQos_finalize(&back);
    DDS_SubscriberQos_finalize(&qos);
}

TEST(SubscriberQosPresentation, PartitionsWithoutRoomFail)
{
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup("a");
    PRESPsReaderGroupProperty core = {};
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_SubscriberQos_to_presentation_qos(&qos, 0, &core, nullptr));
    EXPECT_TRUE(log.contains("DDS_SubscriberQos_to_presentation_qos:ERROR: Failed to set partition\n")) << log.text();
    DDS_SubscriberQos_finalize(&qos);
}

} // namespace
