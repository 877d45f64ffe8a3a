#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinLogCapture.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"
#include "dds/infrastructure/String.h"

namespace {

/* A topic query's data as a reader issues it: class, expression, two parameters, epoch, topic and reader. */
struct QueryData {
    DDS_TopicQueryData data;
    QueryData()
    {
        DDS_TopicQueryData_initialize(&data);
        DDS_String_replace(&data.topic_query_selection.filter_class_name, "DDSSQL");
        DDS_String_replace(&data.topic_query_selection.filter_expression, "x > %0 AND y < %1");
        DDS_StringSeq *parameters = &data.topic_query_selection.filter_parameters;
        DDS_StringSeq_ensure_length(parameters, 2, 2);
        *DDS_StringSeq_get_reference(parameters, 0) = DDS_String_dup("5");
        *DDS_StringSeq_get_reference(parameters, 1) = DDS_String_dup("'a'");
        data.topic_query_selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
        data.sync_sequence_number = {3, 7u};
        DDS_String_replace(&data.topic_name, "Square");
        data.original_related_reader_guid.value[15] = 0x07;
    }
    ~QueryData() { DDS_TopicQueryData_finalize(&data); }
};

} // namespace

TEST(BuiltinTopicQueryHelper, AServiceRequestCarriesTheQueryAndGivesItBack)
{
    QueryData sent;
    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    DDS_GUID_t guid = {};
    guid.value[0] = 0xAB;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQueryHelper_initialize_service_request(&sent.data, &request, &guid));
    EXPECT_EQ(DDS_SERVICE_ID_TOPIC_QUERY, request.service_id);
    EXPECT_EQ(0, memcmp(&guid, &request.instance_id, sizeof(guid)));
    EXPECT_LT(4, DDS_OctetSeq_get_length(&request.request_body));

    QueryData received;
    ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&received.data, &request));
    const DDS_TopicQuerySelection &got = received.data.topic_query_selection;
    EXPECT_STREQ("DDSSQL", got.filter_class_name);
    EXPECT_STREQ("x > %0 AND y < %1", got.filter_expression);
    ASSERT_EQ(2, DDS_StringSeq_get_length(const_cast<DDS_StringSeq *>(&got.filter_parameters)));
    EXPECT_STREQ("'a'", *DDS_StringSeq_get_reference(const_cast<DDS_StringSeq *>(&got.filter_parameters), 1));
    EXPECT_EQ(DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS, got.kind);
    EXPECT_EQ(3, received.data.sync_sequence_number.high);
    EXPECT_EQ(7u, received.data.sync_sequence_number.low);
    EXPECT_STREQ("Square", received.data.topic_name);
    EXPECT_EQ(0x07, received.data.original_related_reader_guid.value[15]);
    DDS_ServiceRequest_finalize(&request);
}

TEST(BuiltinTopicQueryHelper, RequestsOfAnotherServiceOrACutBodyAreRefused)
{
    DdsLogCapture log;
    QueryData sent;
    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    const DDS_GUID_t guid = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TopicQueryHelper_initialize_service_request(&sent.data, &request, &guid));
    QueryData received;
    request.service_id = DDS_SERVICE_ID_LOCATOR_REACHABILITY;
    EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&received.data, &request));
    EXPECT_TRUE(log.contains("invalid service request sample. Service ID does not correspond with topic query"));
    request.service_id = DDS_SERVICE_ID_TOPIC_QUERY;
    DDS_OctetSeq_set_length(&request.request_body, 10);
    EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&received.data, &request));
    EXPECT_TRUE(log.contains("deserialize TopicQuery from cdr buffer"));
    DDS_OctetSeq_set_length(&request.request_body, 0);
    EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&received.data, &request));
    DDS_ServiceRequest_finalize(&request);
}

TEST(BuiltinTopicQueryHelper, OnlyTheConstantSelectionsMayLackAnExpression)
{
    DdsLogCapture log;
    EXPECT_TRUE(DDS_TopicQueryHelper_topic_query_selection_is_consistentI(&DDS_TOPIC_QUERY_SELECTION_EMPTY));
    EXPECT_TRUE(DDS_TopicQueryHelper_topic_query_selection_is_consistentI(&DDS_TOPIC_QUERY_SELECTION_ALL_SAMPLES));
    DDS_TopicQuerySelection copy = DDS_TOPIC_QUERY_SELECTION_EMPTY;
    EXPECT_FALSE(DDS_TopicQueryHelper_topic_query_selection_is_consistentI(&copy));
    EXPECT_TRUE(log.contains("filter_expression cannot be NULL"));
    char expression[] = "1 = 1";
    copy.filter_expression = expression;
    EXPECT_TRUE(DDS_TopicQueryHelper_topic_query_selection_is_consistentI(&copy));
}
