#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/EntityQosTestSupport.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/TopicQos.h"

namespace {

void setRepresentations(DDS_DataRepresentationQosPolicy *policy, std::initializer_list<DDS_DataRepresentationId_t> ids)
{
    ASSERT_TRUE(DDS_DataRepresentationIdSeq_ensure_length(&policy->value, (DDS_Long)ids.size(), (DDS_Long)ids.size()));
    DDS_Long i = 0;
    for (DDS_DataRepresentationId_t id : ids) {
        *DDS_DataRepresentationIdSeq_get_reference(&policy->value, i++) = id;
    }
}

TEST(DataWriterQosLifecycle, DefaultsOfTheWriter)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_EQ(0, qos.reliability.max_blocking_time.sec);
    EXPECT_EQ(100000000u, qos.reliability.max_blocking_time.nanosec);
    EXPECT_EQ(100000000u, qos.destination_order.source_timestamp_tolerance.nanosec);
    EXPECT_EQ(0, qos.destination_order.source_timestamp_tolerance.sec);
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, qos.publish_mode.flow_controller_name);
    EXPECT_EQ(DDS_STRINGMATCHFILTER_NAME, qos.multi_channel.filter_name);
    EXPECT_EQ(1024, qos.batch.max_data_bytes);
    EXPECT_TRUE(qos.batch.thread_safe_write);
    EXPECT_EQ(1, qos.topic_query_dispatch.publication_period.sec);
    EXPECT_EQ(DDS_DURATION_AUTO_SEC, qos.availability.max_data_availability_waiting_time.sec);
    EXPECT_EQ(DDS_AUTO_CDR_PADDING, qos.type_support.cdr_padding_kind);
    EXPECT_EQ(-1, qos.protocol.initial_virtual_sequence_number.high);
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(DDS_AUTO_DATA_REPRESENTATION, DDS_DataRepresentationIdSeq_get(&qos.representation.value, 0));
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosLifecycle, InitializeLeavesRepresentationEmpty)
{
    DDS_DataWriterQos qos;
    memset(&qos, 0xA5, sizeof(qos));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_initialize(&qos));
    EXPECT_EQ(0, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(DDS_RELIABLE_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_EQ(nullptr, qos.publication_name.name);
    EXPECT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_finalize(&qos));
}

TEST(DataWriterQosLifecycle, GetDefaultReleasesWhatTheQosHeld)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    qos.publication_name.name = DDS_String_dup("writer");
    qos.multi_channel.filter_name = DDS_String_dup("custom");
    qos.publish_mode.flow_controller_name = DDS_String_dup("controller");
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos.property, "a", "b", DDS_BOOLEAN_FALSE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    EXPECT_EQ(nullptr, qos.publication_name.name);
    EXPECT_EQ(DDS_STRINGMATCHFILTER_NAME, qos.multi_channel.filter_name);
    EXPECT_EQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, qos.publish_mode.flow_controller_name);
    EXPECT_EQ(0, DDS_PropertyQosPolicyHelper_get_number_of_properties(&qos.property));
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosLifecycle, CopyIsDeepAndEqual)
{
    DDS_DataWriterQos source = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos copy = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&source));
    source.publication_name.name = DDS_String_dup("writer");
    source.multi_channel.filter_name = DDS_String_dup("custom");
    source.history.depth = 9;
    source.protocol.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&source.user_data.value, 3, 3));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&source.property, "name", "value", DDS_BOOLEAN_TRUE));
    setRepresentations(&source.representation, {DDS_XCDR_DATA_REPRESENTATION, DDS_XCDR2_DATA_REPRESENTATION});

    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_copy(&copy, &source));
    EXPECT_TRUE(DDS_DataWriterQos_equals(&copy, &source));
    EXPECT_NE(source.publication_name.name, copy.publication_name.name);
    EXPECT_NE(source.multi_channel.filter_name, copy.multi_channel.filter_name);
    EXPECT_TRUE(copy.protocol.builtin_channel_endpoint);

    DDS_DataWriterQos_finalize(&source);
    EXPECT_STREQ("writer", copy.publication_name.name);
    EXPECT_STREQ("custom", copy.multi_channel.filter_name);
    EXPECT_EQ(2, DDS_DataRepresentationIdSeq_get_length(&copy.representation.value));
    EXPECT_EQ(9, copy.history.depth);
    DDS_DataWriterQos_finalize(&copy);
}

TEST(DataWriterQosLifecycle, CopyOntoItselfKeepsEveryMember)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    qos.publication_name.name = DDS_String_dup("writer");
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_PropertyQosPolicyHelper_add_property(&qos.property, "name", "value", DDS_BOOLEAN_TRUE));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_copy(&qos, &qos));
    EXPECT_STREQ("writer", qos.publication_name.name);
    ASSERT_EQ(1, DDS_PropertySeq_get_length(&qos.property.value));
    EXPECT_STREQ("value", DDS_PropertySeq_get_reference(&qos.property.value, 0)->value);
    DDS_DataWriterQos_finalize(&qos);
}

TEST(DataWriterQosLifecycle, EqualityNoticesEachKindOfMember)
{
    DDS_DataWriterQos left = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos right = DDS_DataWriterQos_INITIALIZER;
    EXPECT_TRUE(DDS_DataWriterQos_equals(&left, &right));
    right.service.kind = DDS_ROUTING_SERVICE_QOS;
    EXPECT_FALSE(DDS_DataWriterQos_equals(&left, &right));
    right.service.kind = DDS_NO_SERVICE_QOS;
    right.writer_resource_limits.max_batches = 3;
    EXPECT_FALSE(DDS_DataWriterQos_equals(&left, &right));
}

TEST(DataWriterQosLifecycle, NullArgumentsAreBadParameters)
{
    PolicyLogCapture log;
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataWriterQos_initialize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataWriterQos_finalize(nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataWriterQos_copy(nullptr, &qos));
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_copy:ERROR: Bad parameter: out\n")) << log.text();
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DataWriterQos_copy(&qos, nullptr));
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_copy:ERROR: Bad parameter: in\n")) << log.text();
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_initialize:ERROR: Bad parameter: self\n")) << log.text();
}

TEST(DataWriterQosLifecycle, CopyFromTopicKeepsTheFirstRepresentation)
{
    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    topic.history.depth = 5;
    topic.reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    topic.ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
    setRepresentations(&topic.representation,
                       {DDS_XCDR2_DATA_REPRESENTATION, DDS_XCDR_DATA_REPRESENTATION, DDS_XML_DATA_REPRESENTATION});

    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataWriterQos_get_defaultI(&qos));
    DDS_DataWriterQos_copy_from_topic_qosI(&qos, &topic);
    EXPECT_EQ(5, qos.history.depth);
    EXPECT_EQ(DDS_BEST_EFFORT_RELIABILITY_QOS, qos.reliability.kind);
    EXPECT_EQ(DDS_EXCLUSIVE_OWNERSHIP_QOS, qos.ownership.kind);
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(&qos.representation.value));
    EXPECT_EQ(DDS_XCDR2_DATA_REPRESENTATION, DDS_DataRepresentationIdSeq_get(&qos.representation.value, 0));
    DDS_DataWriterQos_finalize(&qos);
    DDS_DataRepresentationQosPolicy_finalize(&topic.representation);
}

} // namespace

namespace {

TEST(DataWriterQosLifecycle, FailedMemberCopyStopsTheCopyWithItsLabel)
{
    DDS_DataWriterQos source = DDS_DataWriterQos_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&source.user_data.value, 3, 3));
    source.history.depth = 4;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&source.transport_selection.enabled_transports, 1, 1));
    *DDS_StringSeq_get_reference(&source.transport_selection.enabled_transports, 0) = DDS_String_dup("udpv4");

    /* A destination lending a one-octet buffer cannot take three octets. */
    DDS_Octet lent[1];
    DDS_DataWriterQos target = DDS_DataWriterQos_INITIALIZER;
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&target.user_data.value, lent, 0, 1));

    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_DataWriterQos_copy(&target, &source));
    EXPECT_TRUE(log.contains("DDS_DataWriterQos_copy:ERROR: Failed to copy user_data\n")) << log.text();
    EXPECT_EQ(4, target.history.depth);
    EXPECT_EQ(0, DDS_StringSeq_get_length(&target.transport_selection.enabled_transports));

    DDS_OctetSeq_unloan(&target.user_data.value);
    DDS_DataWriterQos_finalize(&target);
    DDS_DataWriterQos_finalize(&source);
}

} // namespace
