#include <gtest/gtest.h>

#include <string.h>

#include "dds/domain/BuiltinChannelTypes.h"
#include "dds/infrastructure/String.h"

TEST(BuiltinChannelTypes, ServiceRequestInitializeAndNames)
{
    DDS_ServiceRequest request;
    memset(&request, 0x5A, sizeof(request));
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    EXPECT_EQ(DDS_SERVICE_ID_UNKNOWN, request.service_id);
    EXPECT_EQ(0, request.instance_id.value[15]);
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&request.request_body));
    const DDS_Octet body[] = {1, 2};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&request.request_body, body, 2));
    /* Without allocation the body keeps its buffer and only loses its length. */
    ASSERT_TRUE(DDS_ServiceRequest_initialize_ex(&request, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&request.request_body));
    EXPECT_GE(DDS_OctetSeq_get_maximum(&request.request_body), 2);
    DDS_ServiceRequest_finalize_ex(&request, DDS_BOOLEAN_TRUE);
    DDS_ServiceRequest_finalize(nullptr);
    EXPECT_FALSE(DDS_ServiceRequest_initialize(nullptr));
    EXPECT_STREQ("DDS_ServiceRequest", DDS_ServiceRequestTypeSupport_get_type_name());
    EXPECT_STREQ("ParticipantGenericMessage", DDS_ParticipantGenericMessageTypeSupport_get_type_name());
}

TEST(BuiltinChannelTypes, TopicQuerySelectionCopyKeepsAbsentClassNameAbsent)
{
    DDS_TopicQuerySelection source;
    DDS_TopicQuerySelection destination;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&source));
    EXPECT_EQ(nullptr, source.filter_class_name);
    EXPECT_STREQ("", source.filter_expression);
    EXPECT_EQ(0x7FFFFFFFu, source.filter_parameters.absolute_maximum);
    const DDS_ElementAllocationParams_t withOptional = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE};
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize_w_params(&destination, &withOptional));
    ASSERT_NE(nullptr, destination.filter_class_name);
    ASSERT_NE(nullptr, DDS_String_replace(&destination.filter_class_name, "OLD"));

    ASSERT_NE(nullptr, DDS_String_replace(&source.filter_expression, "x > %0"));
    ASSERT_TRUE(DDS_StringSeq_set_length(&source.filter_parameters, 1));
    *DDS_StringSeq_get_reference(&source.filter_parameters, 0) = DDS_String_dup("4");
    source.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    ASSERT_TRUE(DDS_TopicQuerySelection_copy(&destination, &source));
    EXPECT_EQ(nullptr, destination.filter_class_name);
    EXPECT_STREQ("x > %0", destination.filter_expression);
    EXPECT_STREQ("4", *DDS_StringSeq_get_reference(&destination.filter_parameters, 0));
    EXPECT_EQ(DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS, destination.kind);

    ASSERT_NE(nullptr, DDS_String_replace(&source.filter_class_name, "DDSSQL"));
    ASSERT_TRUE(DDS_TopicQuerySelection_copy(&destination, &source));
    EXPECT_STREQ("DDSSQL", destination.filter_class_name);
    EXPECT_FALSE(DDS_TopicQuerySelection_copy(nullptr, &source));
    DDS_TopicQuerySelection_finalize(&source);
    DDS_TopicQuerySelection_finalize(&destination);
    EXPECT_EQ(nullptr, destination.filter_expression);

    EXPECT_EQ(nullptr, DDS_TOPIC_QUERY_SELECTION_EMPTY.filter_expression);
    EXPECT_STREQ("1 = 1", DDS_TOPIC_QUERY_SELECTION_ALL_SAMPLES.filter_expression);
}

TEST(BuiltinChannelTypes, TopicQueryDataLifecycle)
{
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    EXPECT_EQ(-1, data.sync_sequence_number.high);
    EXPECT_EQ(0xFFFFFFFFu, data.sync_sequence_number.low);
    EXPECT_EQ(0x7344, data.topic_query_selection.filter_parameters.magic);
    ASSERT_TRUE(DDS_TopicQueryData_initialize(&data));
    EXPECT_EQ(0, data.sync_sequence_number.high);
    EXPECT_STREQ("", data.topic_name);
    ASSERT_NE(nullptr, DDS_String_replace(&data.topic_query_selection.filter_class_name, "C"));
    DDS_TopicQueryData_finalize_optional_members(&data);
    EXPECT_EQ(nullptr, data.topic_query_selection.filter_class_name);
    EXPECT_STREQ("", data.topic_name);
    DDS_TopicQueryData_finalize(&data);
    EXPECT_EQ(nullptr, data.topic_name);
    EXPECT_EQ(nullptr, data.topic_query_selection.filter_expression);
}

TEST(BuiltinChannelTypes, GenericMessageInitializeAndOptionalMembers)
{
    DDS_ParticipantGenericMessage message;
    const DDS_ElementAllocationParams_t params = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
    ASSERT_EQ(0, DDS_ParticipantGenericMessagePluginSupport_initialize_data_w_params(&message, &params));
    EXPECT_EQ(1, DDS_ParticipantGenericMessagePluginSupport_initialize_data_w_params(nullptr, &params));
    EXPECT_STREQ("", message.message_class_id);
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&message.message_data, 2));
    DDS_ParticipantGenericMessage_finalize_optional_members(&message);
    EXPECT_EQ(2, DDS_DataHolderSeq_get_length(&message.message_data));
    DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);

    char *classId = nullptr;
    ASSERT_TRUE(DDS_GenericMessageClassId_initialize_w_params(&classId, &params));
    EXPECT_STREQ("", classId);
    DDS_String_free(classId);
}
