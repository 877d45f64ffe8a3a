#include <gtest/gtest.h>
#include <string.h>

#include "BuiltinParticipantFixture.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/TopicQuery.h"
#include "dds/infrastructure/String.h"
#include "osapi/Heap.h"
#include "pres/psservice/PsReaderTopicQuery.h"

namespace {

constexpr DDS_GUID_t kQueryGuid = {
    {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0, 0, 0, 9}};

/* A selection with an expression, two parameters and the given class. */
void makeSelection(DDS_TopicQuerySelection *selection, const char *className)
{
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(selection));
    if (className != nullptr) {
        DDS_String_replace(&selection->filter_class_name, className);
    }
    DDS_String_replace(&selection->filter_expression, "x > %0 and y < %1");
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&selection->filter_parameters, 2, 2));
    DDS_String_replace(DDS_StringSeq_get_reference(&selection->filter_parameters, 0), "1");
    DDS_String_replace(DDS_StringSeq_get_reference(&selection->filter_parameters, 1), "'two'");
    selection->kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
}

using BuiltinTopicQueryPresTest = BuiltinParticipantFixture;

/*
 * A reader's query becomes a service request and, received, the presentation
 * layer's TopicQuery sample: GUIDs in host order, the selection with its
 * class defaulted to "DDSSQL", the reader's epoch; the loan return frees it.
 */
TEST_F(BuiltinTopicQueryPresTest, AQueryTravelsFromReaderDataToThePresentationSample)
{
    DDS_DomainParticipant *participant = create();
    ASSERT_NE(participant, nullptr);
    DDS_DataReader *reader = participant->builtin.service_request_reader;
    ASSERT_NE(reader, nullptr);
    DDS_TopicQuerySelection selection;
    makeSelection(&selection, nullptr);
    DDS_TopicQueryData data;
    const DDS_GUID_t readerGuid = {
        {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32, 0x33, 0x34, 0, 0, 1, 7}};
    ASSERT_EQ(DDS_TopicQueryHelper_initialize_topic_query_data(&data, reader, &selection, &readerGuid), DDS_RETCODE_OK);
    EXPECT_STREQ(data.topic_query_selection.filter_class_name, "DDSSQL");
    EXPECT_STREQ(data.topic_name, "PRESServiceRequest");
    EXPECT_EQ(memcmp(&data.original_related_reader_guid, &readerGuid, sizeof(readerGuid)), 0);
    DDS_LongLong epoch = 0;
    ASSERT_EQ(DDS_DataReader_get_property_change_epoch(reader, &epoch), DDS_RETCODE_OK);
    EXPECT_EQ(data.sync_sequence_number.high, (DDS_Long)((uint64_t)epoch >> 32));
    EXPECT_EQ(data.sync_sequence_number.low, (DDS_UnsignedLong)epoch);
    data.sync_sequence_number = {1, 0x80000002u}; /* words on both halves */

    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    ASSERT_EQ(DDS_TopicQueryHelper_initialize_service_request(&data, &request, &kQueryGuid), DDS_RETCODE_OK);
    DDS_SampleInfo info;
    memset(&info, 0, sizeof(info));
    info.valid_data = DDS_BOOLEAN_TRUE;
    info.instance_handle.value[0] = 0x5A;
    info.instance_handle.length = 16;
    DDS_GUID_to_presentation_guidI(&readerGuid, &info.related_subscription_guid);

    PRESTopicQueryServiceRequest pres;
    memset(&pres, 0, sizeof(pres));
    ASSERT_TRUE(DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(&info, &pres, &request));
    EXPECT_EQ(pres.topicQueryGuid.prefix.hostId, 0x11121314u);
    EXPECT_EQ(pres.topicQueryGuid.prefix.appId, 0x21222324u);
    EXPECT_EQ(pres.topicQueryGuid.objectId, 9u);
    EXPECT_EQ(pres.readerGuid.objectId, 0x107u);
    EXPECT_EQ(pres.requestHandle.value[0], 0x5A);
    EXPECT_EQ(pres.requestHandle.length, 16);
    EXPECT_EQ(pres.readerEpoch, (int64_t)0x180000002LL);
    EXPECT_STREQ(pres.selection.filterClassName, "DDSSQL");
    EXPECT_STREQ(pres.selection.filterExpression, "x > %0 and y < %1");
    ASSERT_EQ(pres.selection.filterParameters.length, 2);
    EXPECT_STREQ(((char **)pres.selection.filterParameters.buffer)[0], "1");
    EXPECT_STREQ(((char **)pres.selection.filterParameters.buffer)[1], "'two'");
    EXPECT_EQ(pres.selection.kind, DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS);
    EXPECT_TRUE(DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(nullptr, &pres));
    EXPECT_EQ(pres.selection.filterExpression, nullptr);

    /* a dispose only names the query: GUIDs and handle, no selection */
    info.valid_data = DDS_BOOLEAN_FALSE;
    PRESTopicQueryServiceRequest disposed;
    memset(&disposed, 0, sizeof(disposed));
    ASSERT_TRUE(DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(&info, &disposed, &request));
    EXPECT_EQ(disposed.topicQueryGuid.objectId, 9u);
    EXPECT_EQ(disposed.selection.filterExpression, nullptr);
    EXPECT_EQ(disposed.readerEpoch, 0);

    /* a body that is not a topic query is refused, and what was filled is released by the loan return */
    info.valid_data = DDS_BOOLEAN_TRUE;
    DDS_OctetSeq_set_length(&request.request_body, 3);
    DdsLogCapture log;
    PRESTopicQueryServiceRequest broken;
    memset(&broken, 0, sizeof(broken));
    EXPECT_FALSE(DDS_TopicQueryBuiltinChannelPlugin_transformSampleToPres(&info, &broken, &request));
    EXPECT_TRUE(log.contains("retrieve topic query data from service request")) << log.output();
    EXPECT_TRUE(DDS_TopicQueryBuiltinChannelPlugin_returnPresSampleLoan(nullptr, &broken));

    DDS_ServiceRequest_finalize(&request);
    DDS_TopicQueryData_finalize(&data);
    DDS_TopicQuerySelection_finalize(&selection);
}

char *heapString(const char *text)
{
    char *copy = nullptr;
    QELOsapiHeap_allocateString(&copy, strlen(text));
    strcpy(copy, text);
    return copy;
}

/* The GUID and selection of a topic query come from its presentation query; NULL arguments are refused. */
TEST(BuiltinTopicQuery, GuidAndSelectionComeFromThePresentationQuery)
{
    PRESTopicQuery presentation;
    memset(&presentation, 0, sizeof(presentation));
    presentation.guid.prefix.hostId = 0x01020304u;
    presentation.guid.objectId = 0x000001C7u;
    presentation.selection.filterExpression = heapString("a = %0");
    char **parameters = nullptr;
    QELOsapiHeap_allocateArray(&parameters, 2, char *);
    parameters[0] = heapString("5");
    parameters[1] = heapString("");
    presentation.selection.filterParameters.buffer = parameters;
    presentation.selection.filterParameters.length = 2;
    presentation.selection.filterParameters.maximum = 2;
    presentation.selection.kind = 1;
    DDS_TopicQuery query;
    memset(&query, 0, sizeof(query));
    query.presentation_topic_query = &presentation;

    DDS_GUID_t guid;
    ASSERT_EQ(DDS_TopicQuery_get_guid(&query, &guid), DDS_RETCODE_OK);
    EXPECT_EQ(guid.value[0], 0x01);
    EXPECT_EQ(guid.value[3], 0x04);
    EXPECT_EQ(guid.value[14], 0x01);
    EXPECT_EQ(guid.value[15], 0xC7);

    DDS_TopicQuerySelection selection;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&selection));
    DDS_String_replace(&selection.filter_class_name, "stale");
    ASSERT_EQ(DDS_TopicQuery_get_selection(&query, &selection), DDS_RETCODE_OK);
    EXPECT_EQ(selection.filter_class_name, nullptr);
    EXPECT_STREQ(selection.filter_expression, "a = %0");
    ASSERT_EQ(DDS_StringSeq_get_length(&selection.filter_parameters), 2);
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&selection.filter_parameters, 0), "5");
    EXPECT_STREQ(*DDS_StringSeq_get_reference(&selection.filter_parameters, 1), "");
    EXPECT_EQ(selection.kind, 1);
    DDS_TopicQuerySelection_finalize(&selection);

    DdsLogCapture log;
    EXPECT_EQ(DDS_TopicQuery_get_guid(nullptr, &guid), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_guid(&query, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_TopicQuery_get_selection(&query, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: guid")) << log.output();
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: selection")) << log.output();
    PRESTopicQuerySelection_finalize(&presentation.selection);
}

} // namespace
