#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TopicQos.h"

namespace {

TEST(DataReaderQosLifecycle, DefaultsOfTheReader)
{
    DDS_DataReaderQos qos;
    memset(&qos, 0x3C, sizeof(qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_initialize(&qos));
    EXPECT_EQ(0, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&qos));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_EQ(30, qos.destination_order.source_timestamp_tolerance.sec);
    EXPECT_EQ(DDS_AUTO_TYPE_COERCION, qos.type_consistency.kind);
    EXPECT_TRUE(qos.type_consistency.ignore_sequence_bounds);
    EXPECT_EQ(3, qos.reader_resource_limits.max_remote_writers_per_sample);
    EXPECT_EQ(256, qos.protocol.rtps_reliable_reader.receive_window_size);
    EXPECT_EQ(DDS_AUTOMATIC_TRANSPORT_MULTICAST_QOS, qos.multicast.kind);
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(DDS_AUTO_DATA_REPRESENTATION, DDS_DataRepresentationIdSeq_get(&qos.representation.value, 0));
    DDS_DataReaderQos_finalize(&qos);
}

TEST(DataReaderQosLifecycle, CopyIsDeep)
{
    DDS_DataReaderQos source = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_defaultI(&source));
    source.subscription_name.role_name = DDS_String_dup("role");
    source.type_consistency.prevent_type_widening = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&source.transport_selection.enabled_transports, 1, 1));
    *DDS_StringSeq_get_reference(&source.transport_selection.enabled_transports, 0) = DDS_String_dup("udpv4");

    DDS_DataReaderQos copy = DDS_DataReaderQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_DataReaderQos_equals(&copy, &source));
    DDS_DataReaderQos_finalize(&source);
    EXPECT_STREQ("role", copy.subscription_name.role_name);
    EXPECT_STREQ("udpv4", DDS_StringSeq_get(&copy.transport_selection.enabled_transports, 0));
    EXPECT_TRUE(copy.type_consistency.prevent_type_widening);
    DDS_DataReaderQos_finalize(&copy);
}

TEST(DataReaderQosLifecycle, CopyFromTopicKeepsEveryRepresentation)
{
    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&topic.representation.value, 3, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        *DDS_DataRepresentationIdSeq_get_reference(&topic.representation.value, i) = (DDS_DataRepresentationId_t)i;
    }
    topic.transport_priority.value = 6;
    topic.lifespan.duration = {2, 0u};

    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    DDS_DataReaderQos_copy_from_topic_qosI(&qos, &topic);
    EXPECT_EQ(3, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(6, qos.transport_priority.value);
    DDS_DataReaderQos_finalize(&qos);
    DDS_TopicQos_finalize(&topic);
}

TEST(DataReaderQosLifecycle, NullArguments)
{
    PolicyLogCapture log;
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataReaderQos_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataReaderQos_copy(nullptr, &qos));
    EXPECT_TRUE(log.contains("DDS_DataReaderQos_copy:ERROR: Bad parameter: out\n")) << log.text();
}

} // namespace
