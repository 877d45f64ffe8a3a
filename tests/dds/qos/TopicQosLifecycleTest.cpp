#include <gtest/gtest.h>

#include <string.h>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TopicQos.h"

namespace {

TEST(TopicQosLifecycle, DefaultsOfTheTopic)
{
    DDS_TopicQos qos;
    memset(&qos, 0x5A, sizeof(qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_initialize(&qos));
    EXPECT_EQ(0, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_EQ(100000000u, qos.reliability.max_blocking_time.nanosec);
    EXPECT_EQ(30, qos.destination_order.source_timestamp_tolerance.sec);
    EXPECT_FALSE(qos.builtin);
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(DDS_AUTO_DATA_REPRESENTATION, DDS_DataRepresentationIdSeq_get(&qos.representation.value, 0));
    DDS_TopicQos_finalize(&qos);
}

TEST(TopicQosLifecycle, CopyIsDeepAndCarriesTheBuiltinFlag)
{
    DDS_TopicQos source = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&source));
    source.builtin = DDS_BOOLEAN_TRUE;
    source.history.depth = 4;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&source.topic_data.value, 2, 2));
    *DDS_OctetSeq_get_reference(&source.topic_data.value, 1) = 7;

    DDS_TopicQos copy = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_TopicQos_equals(&copy, &source));
    DDS_TopicQos_finalize(&source);
    EXPECT_TRUE(copy.builtin);
    EXPECT_EQ(4, copy.history.depth);
    ASSERT_EQ(2, DDS_OctetSeq_get_length(&copy.topic_data.value));
    EXPECT_EQ(7, DDS_OctetSeq_get(&copy.topic_data.value, 1));
    EXPECT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&copy.representation.value));
    DDS_TopicQos_finalize(&copy);
}

TEST(TopicQosLifecycle, NullArguments)
{
    PolicyLogCapture log;
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TopicQos_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TopicQos_finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TopicQos_copy(&qos, nullptr));
    EXPECT_TRUE(log.contains("DDS_TopicQos_copy:ERROR: Bad parameter: in\n")) << log.text();
}

} // namespace
