#include <gtest/gtest.h>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TopicQos.h"

namespace {

TEST(TopicQosPresentation, RoundTripThroughTheCoreRecord)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_get_defaultI(&qos));
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.deadline.period = {7, 500u};
    qos.lifespan.duration = {3, 0u};
    qos.transport_priority.value = 12;
    qos.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    *DDS_DataRepresentationIdSeq_get_reference(&qos.representation.value, 0) = DDS_XCDR2_DATA_REPRESENTATION;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.topic_data.value, 2, 2));
    *DDS_OctetSeq_get_reference(&qos.topic_data.value, 0) = 9;

    PRESTopicProperty core = {};
    int word = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_to_presentation_qos(&qos, &word, &core));
    EXPECT_EQ(&word, core.callerWord);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core.reliability.kind);
    EXPECT_EQ(12, core.transportPriority);
    EXPECT_EQ(2, core.topicData.length);

    DDS_TopicQos back = DDS_TopicQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_from_presentation_qos(&back, &core));
    EXPECT_TRUE(DDS_TopicQos_equals(&back, &qos));
    DDS_TopicQos_finalize(&back);
    DDS_TopicQos_finalize(&qos);
}

TEST(TopicQosPresentation, TooManyRepresentationsStopTheConversion)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&qos.representation.value, 5, 5));
    PRESTopicProperty core = {};
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_TopicQos_to_presentation_qos(&qos, nullptr, &core));
    EXPECT_TRUE(log.contains("DDS_TopicQos_to_presentation_qos:ERROR: Failed to set representation\n")) << log.text();
    DDS_TopicQos_finalize(&qos);
}

TEST(TopicQosPresentation, SetupLendsTheTopicDataBuffer)
{
    DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
    PRESTopicProperty core = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQos_setup_presentation_qosI(&qos, &core, 64));
    EXPECT_EQ(64, core.topicData.maximum);
    EXPECT_NE(nullptr, core.topicData.buffer);
    DDS_TopicQos_finalize(&qos);
}

} // namespace
