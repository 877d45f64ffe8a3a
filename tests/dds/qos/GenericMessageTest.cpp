#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/GenericMessage.h"

namespace {

TEST(ServiceRequest, InitialiseCopyAndSequence)
{
    DDS_ServiceRequest request;
    memset(&request, 0x33, sizeof(request));
    request.request_body.magic = 0;
    const DDS_ElementAllocationParams_t settings = DDS_ELEMENT_ALLOCATION_PARAMS_DEFAULT;
    ASSERT_TRUE(DDS_ServiceRequest_initialize_w_params(&request, &settings));
    EXPECT_EQ(request.service_id, 0);
    EXPECT_EQ(request.instance_id.value[7], 0);
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&request.request_body), 0);

    const DDS_Octet body[2] = {0xAB, 0xCD};
    DDS_ServiceRequest source = {4, {{1}}, DDS_SEQUENCE_INITIALIZER};
    ASSERT_TRUE(DDS_OctetSeq_from_array(&source.request_body, body, 2));
    ASSERT_TRUE(DDS_ServiceRequest_copy(&request, &source));
    EXPECT_EQ(request.service_id, 4);
    EXPECT_EQ(request.instance_id.value[0], 1);
    EXPECT_EQ(DDS_OctetSeq_get(&request.request_body, 1), 0xCD);

    DDS_ServiceRequestSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ServiceRequestSeq_set_length(&seq, 1));
    ASSERT_TRUE(DDS_ServiceRequest_copy(DDS_ServiceRequestSeq_get_reference(&seq, 0), &source));
    EXPECT_TRUE(DDS_ServiceRequestSeq_finalize(&seq));
    DDS_OctetSeq_finalize(&request.request_body);
    DDS_OctetSeq_finalize(&source.request_body);
}

TEST(ParticipantGenericMessage, InitialiseCopyFinalize)
{
    DDS_ParticipantGenericMessage message;
    memset(&message, 0, sizeof(message));
    ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    EXPECT_STREQ(message.message_class_id, "");
    EXPECT_EQ(DDS_DataHolderSeq_get_maximum(&message.message_data), 0);
    EXPECT_EQ(message.message_data.element_allocation.member_storage, 1);

    DDS_ParticipantGenericMessage source;
    memset(&source, 0, sizeof(source));
    ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&source, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    source.message_identity.sequence_number.low = 9;
    source.source_endpoint_key.value[3] = 0x42;
    DDS_String_replace(&source.message_class_id, "dds.sec.auth_request");
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&source.message_data, 1));
    DDS_String_replace(&DDS_DataHolderSeq_get_reference(&source.message_data, 0)->class_id, "token");

    ASSERT_TRUE(DDS_ParticipantGenericMessage_copy(&message, &source));
    EXPECT_EQ(message.message_identity.sequence_number.low, 9u);
    EXPECT_EQ(message.source_endpoint_key.value[3], 0x42);
    EXPECT_STREQ(message.message_class_id, "dds.sec.auth_request");
    EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&message.message_data, 0)->class_id, "token");

    DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);
    EXPECT_EQ(message.message_class_id, nullptr);
    EXPECT_EQ(DDS_DataHolderSeq_get_maximum(&message.message_data), 0);
    DDS_ParticipantGenericMessage_t_finalize_ex(&source, DDS_BOOLEAN_TRUE);
    DDS_ParticipantGenericMessage_t_finalize_ex(nullptr, DDS_BOOLEAN_TRUE);
}

TEST(ParticipantGenericMessageSeq, SlotsArePreparedAndReleased)
{
    DDS_ParticipantGenericMessageSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ParticipantGenericMessageSeq_set_length(&seq, 2));
    DDS_ParticipantGenericMessage *second = DDS_ParticipantGenericMessageSeq_get_reference(&seq, 1);
    EXPECT_STREQ(second->message_class_id, "");
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&second->message_data, 1));
    DDS_ParticipantGenericMessageSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_ParticipantGenericMessageSeq_copy(&copy, &seq), &copy);
    EXPECT_EQ(DDS_DataHolderSeq_get_length(&DDS_ParticipantGenericMessageSeq_get_reference(&copy, 1)->message_data), 1);
    EXPECT_TRUE(DDS_ParticipantGenericMessageSeq_finalize(&copy));
    EXPECT_TRUE(DDS_ParticipantGenericMessageSeq_finalize(&seq));
}

} // namespace
