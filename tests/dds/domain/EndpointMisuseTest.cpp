#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MisuseFixture.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Condition.h"
#include "dds/domain/GenericMessageDataReader.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "pres/psservice/PsReader.h"

/*
 * What an application can get wrong calling writers and readers: nulls, another participant's endpoints, handles that
 * name no instance of the writer, loans given back to the wrong reader or twice. Each is refused with its code, and
 * the endpoints work on afterwards.
 */
namespace {

constexpr DDS_GUID_t kRemoteWriter = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}};

class EndpointMisuseTest : public MisuseFixture {
protected:
    /* Queues the samples on the reader as one remote writer's. */
    void feed(DDS_DataReader *reader, std::initializer_list<PairSample> samples)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], &qos, "Keyed"), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
        DDS_DataWriterQos_finalize(&qos);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        for (const PairSample &sample : samples) {
            ASSERT_EQ(
                DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params),
                DDS_RETCODE_OK);
        }
        DDS_WriteParams_t_finalize(&params);
    }
    /* A loan of everything the reader holds, read (not taken); its code. */
    static DDS_ReturnCode_t lend(DDS_DataReader *reader, DDS_SampleInfoSeq *infos, void ***received, DDS_Long *count)
    {
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        return DDS_DataReader_read_or_take_untypedI(reader, &isLoan, received, count, infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                    nullptr, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
    }
    /* The number of samples a loan of everything finds, the loan given back at once; -1 when the read fails. */
    static DDS_Long held(DDS_DataReader *reader)
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_ReturnCode_t result = lend(reader, &infos, &received, &count);
        if (result == DDS_RETCODE_NO_DATA) {
            return 0;
        }
        if (result != DDS_RETCODE_OK ||
            DDS_DataReader_return_loan_untypedI(reader, received, count, &infos) != DDS_RETCODE_OK) {
            return -1;
        }
        DDS_SampleInfoSeq_finalize(&infos);
        return count;
    }
};

TEST_F(EndpointMisuseTest, NullsAreRefusedAndTheEndpointsWorkOn)
{
    DDS_DataWriter *writer = writerOf(0);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader = readerOf(0);
    ASSERT_NE(reader, nullptr);
    PairSample sample = {1, 1};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    DDS_PublisherQos publisherQos;
    DDS_PublisherQos_initialize(&publisherQos);
    DDS_SubscriberQos subscriberQos;
    DDS_SubscriberQos_initialize(&subscriberQos);
    DDS_DataWriterSeq writerList = DDS_SEQUENCE_INITIALIZER;
    DDS_DataReaderSeq readerList = DDS_SEQUENCE_INITIALIZER;
    DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;
    DDS_Long keyKind = 0;
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    DDS_SubscriberListener subscriberListener;
    DDS_LongLong epoch = 0;
    DdsLogCapture log;
    expectNulls({
        {"writer: no publisher",
         [&] { return DDS_Publisher_create_datawriter(nullptr, keyed[0], &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0); }},
        {"writer: no topic",
         [&] {
             return DDS_Publisher_create_datawriter(publishers[0], nullptr, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
         }},
        {"writer: no qos",
         [&] { return DDS_Publisher_create_datawriter(publishers[0], keyed[0], nullptr, nullptr, 0); }},
        {"reader: no subscriber",
         [&] {
             return DDS_Subscriber_create_datareader(nullptr, &keyed[0]->description, &DDS_DATAREADER_QOS_DEFAULT,
                                                     nullptr, 0);
         }},
        {"reader: no topic",
         [&] {
             return DDS_Subscriber_create_datareader(subscribers[0], nullptr, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
         }},
        {"reader: no qos",
         [&] { return DDS_Subscriber_create_datareader(subscribers[0], &keyed[0]->description, nullptr, nullptr, 0); }},
    });
    expectCodes({
        {"write: no self",
         [&] { return DDS_DataWriter_write_w_params_untyped_generalI(nullptr, nullptr, &sample, &params); },
         DDS_RETCODE_BAD_PARAMETER},
        {"write: no sample",
         [&] { return DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, nullptr, &params); },
         DDS_RETCODE_BAD_PARAMETER},
        {"write: no params",
         [&] { return DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"dispose: no self",
         [&] { return DDS_DataWriter_dispose_untyped_generalI(nullptr, nullptr, &sample, &nil, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"dispose: no handle",
         [&] { return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"dispose: no sample, nil handle",
         [&] { return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &nil, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"delete writer: no publisher", [&] { return DDS_Publisher_delete_datawriter(nullptr, writer); },
         DDS_RETCODE_BAD_PARAMETER},
        {"delete reader: no subscriber", [&] { return DDS_Subscriber_delete_datareader(nullptr, reader); },
         DDS_RETCODE_BAD_PARAMETER},
        {"read: no self",
         [&] {
             return DDS_DataReader_read_or_take_untypedI(
                 nullptr, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                 DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"read: no info sequence",
         [&] {
             return DDS_DataReader_read_or_take_untypedI(
                 reader, &isLoan, &received, &count, nullptr, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                 DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"read instance: no handle",
         [&] {
             return DDS_DataReader_read_or_take_instance_untypedI(
                 reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                 nullptr, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"read next instance: no handle",
         [&] {
             return DDS_DataReader_read_or_take_next_instance_untypedI(
                 reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                 nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"return loan: no self", [&] { return DDS_DataReader_return_loan_untypedI(nullptr, received, 0, &infos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"return loan: no info sequence",
         [&] { return DDS_DataReader_return_loan_untypedI(reader, received, 0, nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"return loan: nothing lent", [&] { return DDS_DataReader_return_loan_untypedI(reader, nullptr, 0, &infos); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"key value: no self", [&] { return DDS_DataReader_get_key_value_untypedI(nullptr, &sample, &nil); },
         DDS_RETCODE_BAD_PARAMETER},
        {"key value: no holder", [&] { return DDS_DataReader_get_key_value_untypedI(reader, nullptr, &nil); },
         DDS_RETCODE_BAD_PARAMETER},
        {"key value: no handle", [&] { return DDS_DataReader_get_key_value_untypedI(reader, &sample, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"key value: nil handle", [&] { return DDS_DataReader_get_key_value_untypedI(reader, &sample, &nil); },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue: no guid", [&] { return DDS_DataReader_assert_remote_writer_queue(reader, nullptr, &writerQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue: no qos", [&] { return DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue sample: no sample",
         [&] {
             return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, nullptr, &kRemoteWriter, &params);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue delete: no guid", [&] { return DDS_DataReader_delete_remote_writer_queue(reader, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"publisher qos: no qos", [&] { return DDS_Publisher_get_qos(publishers[0], nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"publisher qos: no self", [&] { return DDS_Publisher_get_qos(nullptr, &publisherQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscriber qos: no qos", [&] { return DDS_Subscriber_get_qos(subscribers[0], nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscriber qos: no self", [&] { return DDS_Subscriber_get_qos(nullptr, &subscriberQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default writer qos: no qos",
         [&] { return DDS_Publisher_get_default_datawriter_qos_w_topic_name(publishers[0], nullptr, "Keyed"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"writers: no sequence", [&] { return DDS_Publisher_get_all_datawriters(publishers[0], nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"writers: no self", [&] { return DDS_Publisher_get_all_datawriters(nullptr, &writerList); },
         DDS_RETCODE_BAD_PARAMETER},
        {"readers: no sequence", [&] { return DDS_Subscriber_get_all_datareaders(subscribers[0], nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"readers: no self", [&] { return DDS_Subscriber_get_all_datareaders(nullptr, &readerList); },
         DDS_RETCODE_BAD_PARAMETER},
        {"notify readers: no self", [&] { return DDS_Subscriber_notify_datareaders(nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"contained entities: no publisher", [&] { return DDS_Publisher_delete_contained_entities(nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"contained entities: no subscriber", [&] { return DDS_Subscriber_delete_contained_entities(nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"condition handler: no condition", [&] { return DDS_Condition_set_handler(nullptr, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"key kind: no description", [&] { return DDS_TopicDescription_get_key_kind(nullptr, &keyKind); },
         DDS_RETCODE_ERROR},
        {"key kind: no key kind", [&] { return DDS_TopicDescription_get_key_kind(&keyed[0]->description, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"writer qos from topic: no writer qos",
         [&] { return DDS_Publisher_copy_from_topic_qos(publishers[0], nullptr, &topicQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"writer qos from topic: no topic qos",
         [&] { return DDS_Publisher_copy_from_topic_qos(publishers[0], &writerQos, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"reader qos from topic: no reader qos",
         [&] { return DDS_Subscriber_copy_from_topic_qos(subscribers[0], nullptr, &topicQos); },
         DDS_RETCODE_BAD_PARAMETER},
        {"reader qos from topic: no topic qos",
         [&] { return DDS_Subscriber_copy_from_topic_qos(subscribers[0], &readerQos, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default reader qos: no qos",
         [&] { return DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], nullptr, "Keyed"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default reader qos: no self",
         [&] { return DDS_Subscriber_get_default_datareader_qos_w_topic_name(nullptr, &readerQos, "Keyed"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"default writer qos: no self",
         [&] { return DDS_Publisher_get_default_datawriter_qos_w_topic_name(nullptr, &writerQos, "Keyed"); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscriber listener: no listener", [&] { return DDS_Subscriber_get_listenerX(subscribers[0], nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"subscriber listener: no self", [&] { return DDS_Subscriber_get_listenerX(nullptr, &subscriberListener); },
         DDS_RETCODE_BAD_PARAMETER},
        {"property epoch: no epoch", [&] { return DDS_DataReader_get_property_change_epoch(reader, nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"property epoch: no self", [&] { return DDS_DataReader_get_property_change_epoch(nullptr, &epoch); },
         DDS_RETCODE_BAD_PARAMETER},
        {"queues: no self", [&] { return DDS_DataReader_delete_all_remote_writer_queues(nullptr); },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue dispose: no self",
         [&] {
             return DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(nullptr, &kRemoteWriter, &params,
                                                                                    1);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"queue dispose: no params",
         [&] {
             return DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, nullptr, 1);
         },
         DDS_RETCODE_BAD_PARAMETER},
        {"status condition: no self",
         [&] { return DDS_StatusCondition_set_enabled_statuses(nullptr, DDS_DATA_AVAILABLE_STATUS, DDS_BOOLEAN_TRUE); },
         DDS_RETCODE_BAD_PARAMETER},
        {"entity lock: no self", [&] { return DDS_Entity_lock(nullptr); }, DDS_RETCODE_BAD_PARAMETER},
        {"entity unlock: no self", [&] { return DDS_Entity_unlock(nullptr); }, DDS_RETCODE_BAD_PARAMETER},
    });
    EXPECT_EQ(DDS_WriteParams_copy(nullptr, &params), nullptr) << "write params copy: no self";
    EXPECT_EQ(DDS_WriteParams_copy(&params, nullptr), nullptr) << "write params copy: no source";
    EXPECT_FALSE(DDS_WriteParams_is_consistent(nullptr, DDS_BOOLEAN_FALSE, 0)) << "write params: none";
    EXPECT_FALSE(DDS_Entity_is_user(nullptr));
    EXPECT_FALSE(DDS_Entity_is_vendor_specific(nullptr));
    const DDS_InstanceHandle_t noHandle = DDS_Entity_get_instance_handle(nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&noHandle, &DDS_HANDLE_NIL));
    EXPECT_EQ(DDS_ServiceRequestDataReader_narrow(reader), nullptr) << "a reader of another type";
    EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_narrow(reader), nullptr) << "a reader of another type";
    EXPECT_EQ(DDS_ServiceRequestDataWriter_narrow(writer), nullptr) << "a writer of another type";
    EXPECT_EQ(DDS_Topic_narrow(nullptr), nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_narrow(nullptr), nullptr);
    EXPECT_EQ(DDS_ContentFilteredTopic_narrow(&keyed[0]->description), nullptr) << "a topic";
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&DDS_HANDLE_NIL, &nil)) << "nothing wrote the handle";
    const DDS_InstanceHandle_t none = DDS_DataWriter_register_instance_untypedI(writer, nullptr);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&none, &DDS_HANDLE_NIL)) << "register: no sample";
    EXPECT_TRUE(log.contains("Bad parameter")) << log.output();

    /* Both still work. */
    EXPECT_EQ(write(writer, 1, 2), DDS_RETCODE_OK);
    feed(reader, {{1, 1}, {2, 2}});
    EXPECT_EQ(held(reader), 2);
    DDS_SampleInfoSeq_finalize(&infos);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_DataReaderQos_finalize(&readerQos);
    DDS_TopicQos_finalize(&topicQos);
    DDS_PublisherQos_finalize(&publisherQos);
    DDS_SubscriberQos_finalize(&subscriberQos);
    DDS_DataWriterSeq_finalize(&writerList);
    DDS_DataReaderSeq_finalize(&readerList);
    DDS_WriteParams_t_finalize(&params);
}

TEST_F(EndpointMisuseTest, AnotherParticipantsEndpointsAreNotDeleted)
{
    DDS_DataWriter *writerB = writerOf(1);
    ASSERT_NE(writerB, nullptr);
    DDS_DataReader *readerB = readerOf(1);
    ASSERT_NE(readerB, nullptr);
    DdsLogCapture log;
    expectCodes({
        {"B's writer", [&] { return DDS_Publisher_delete_datawriter(publishers[0], writerB); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"B's reader", [&] { return DDS_Subscriber_delete_datareader(subscribers[0], readerB); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
    });
    EXPECT_EQ(write(writerB, 1, 1), DDS_RETCODE_OK);
    feed(readerB, {{3, 3}});
    EXPECT_GE(held(readerB), 1);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], readerB), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[1], writerB), DDS_RETCODE_OK);
}

/* Handles are the writer's own: one of another writer, or one no writer gave, changes nothing. */
TEST_F(EndpointMisuseTest, HandlesThatNameNoInstanceOfTheWriterAreRefused)
{
    DDS_Topic *topics[2] = {};
    DDS_DataWriter *writers[2] = {};
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[i], "KeyedOctets"), DDS_RETCODE_OK);
        topics[i] = DDS_DomainParticipant_create_topic(participants[i], "Octets", "KeyedOctets", &DDS_TOPIC_QOS_DEFAULT,
                                                       nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
        writers[i] = writerOf(i, topics[i]);
        ASSERT_NE(writers[i], nullptr);
    }
    DDS_DataWriter *writer = writers[0];
    DDS_DataWriter *unkeyedWriter = writerOf(0, plain[0]);
    ASSERT_NE(unkeyedWriter, nullptr);
    char keyOne[] = "one";
    char keyTwo[] = "two";
    DDS_Octet octets[4] = {1, 2, 3, 4};
    DDS_KeyedOctets one = {keyOne, 4, octets};
    DDS_KeyedOctets two = {keyTwo, 4, octets};
    const DDS_InstanceHandle_t own = DDS_DataWriter_register_instance_untypedI(writer, &one);
    ASSERT_FALSE(DDS_InstanceHandle_equalsI(&own, &DDS_HANDLE_NIL));
    const DDS_InstanceHandle_t foreign = DDS_DataWriter_register_instance_untypedI(writers[1], &two);
    ASSERT_FALSE(DDS_InstanceHandle_equalsI(&foreign, &DDS_HANDLE_NIL));
    DDS_InstanceHandle_t unknown = own;
    unknown.value[0] ^= 0xFF;
    const DDS_InstanceHandle_t nil = DDS_HANDLE_NIL;

    struct HandleCase {
        const char *what;
        const DDS_KeyedOctets *sample;
        const DDS_InstanceHandle_t *handle;
    };
    const HandleCase cases[] = {
        {"another writer's instance", &two, &foreign},
        {"an unknown instance", &two, &unknown},
        {"an unknown instance, no sample", nullptr, &unknown},
    };
    DdsLogCapture log;
    for (const HandleCase &c : cases) {
        EXPECT_NE(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, c.sample, c.handle, nullptr), DDS_RETCODE_OK)
            << "dispose " << c.what;
        if (c.sample != nullptr) {
            DDS_WriteParams_t params;
            DDS_WriteParams_t_initialize(&params);
            params.handle = *c.handle;
            EXPECT_NE(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, c.sample, &params),
                      DDS_RETCODE_OK)
                << "write " << c.what;
            DDS_WriteParams_t_finalize(&params);
        }
    }
    /* Unkeyed topics have no instances to dispose or register: a warning, and nothing else. */
    PairSample pair = {1, 1};
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(unkeyedWriter, nullptr, &pair, &nil, nullptr), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t unkeyedHandle = DDS_DataWriter_register_instance_untypedI(unkeyedWriter, &pair);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&unkeyedHandle, &DDS_HANDLE_NIL));

    /* The writer's own instance still takes writes and a dispose; B's is still B's. */
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.handle = own;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &one, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &one, &own, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writers[1], nullptr, &two, &foreign, nullptr), DDS_RETCODE_OK);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[i], writers[i]), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topics[i]), DDS_RETCODE_OK);
    }
}

/* A loan goes back once, to its own reader, with its own samples; a reader holding one is not deleted. */
TEST_F(EndpointMisuseTest, LoansGoBackOnceToTheirReader)
{
    DDS_DataReader *reader = readerOf(0);
    ASSERT_NE(reader, nullptr);
    DDS_DataReader *readerB = readerOf(1);
    ASSERT_NE(readerB, nullptr);
    DDS_DataReader *unkeyedReader = readerOf(0, &plain[0]->description);
    ASSERT_NE(unkeyedReader, nullptr);
    feed(reader, {{1, 1}, {2, 2}});
    feed(readerB, {{3, 3}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **received = nullptr;
    DDS_Long count = 0;
    ASSERT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
    ASSERT_EQ(count, 2);
    DDS_SampleInfoSeq infosB = DDS_SEQUENCE_INITIALIZER;
    void **receivedB = nullptr;
    DDS_Long countB = 0;
    ASSERT_EQ(lend(readerB, &infosB, &receivedB, &countB), DDS_RETCODE_OK);
    ASSERT_EQ(countB, 1);
    const DDS_InstanceHandle_t instance = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
    DDS_InstanceHandle_t unknown = instance;
    unknown.value[0] ^= 0xFF;
    PairSample key = {0, 0};
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **more = nullptr;
    DDS_Long moreCount = 0;
    DDS_SampleInfoSeq moreInfos = DDS_SEQUENCE_INITIALIZER;

    DdsLogCapture log;
    expectCodes({
        {"to another participant's reader",
         [&] { return DDS_DataReader_return_loan_untypedI(readerB, received, count, &infos); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"with another loan's samples",
         [&] { return DDS_DataReader_return_loan_untypedI(reader, receivedB, count, &infos); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"with another loan's information",
         [&] { return DDS_DataReader_return_loan_untypedI(reader, received, count, &infosB); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"into a lent information sequence", [&] { return lend(reader, &infos, &more, &moreCount); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"deleting the lending reader", [&] { return DDS_Subscriber_delete_datareader(subscribers[0], reader); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"deleting its subscriber",
         [&] { return DDS_DomainParticipant_delete_subscriber(participants[0], subscribers[0]); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"key of an unknown instance", [&] { return DDS_DataReader_get_key_value_untypedI(reader, &key, &unknown); },
         DDS_RETCODE_BAD_PARAMETER},
        {"key on an unkeyed topic",
         [&] { return DDS_DataReader_get_key_value_untypedI(unkeyedReader, &key, &instance); }, DDS_RETCODE_OK},
        {"read of an unknown instance",
         [&] {
             return DDS_DataReader_read_or_take_instance_untypedI(
                 reader, &isLoan, &more, &moreCount, &moreInfos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample),
                 -1, &unknown, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
         },
         DDS_RETCODE_BAD_PARAMETER},
    });
    EXPECT_EQ(key.key, 0) << "nothing written into the holder";

    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_PRECONDITION_NOT_MET)
        << "a second time";
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(readerB, receivedB, countB, &infosB), DDS_RETCODE_OK);
    /* Every sample is still there to lend again, and the reader goes. */
    EXPECT_EQ(held(reader), 2);
    EXPECT_EQ(held(readerB), 1);
    DDS_SampleInfoSeq_finalize(&infos);
    DDS_SampleInfoSeq_finalize(&infosB);
    DDS_SampleInfoSeq_finalize(&moreInfos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
}

/* Deleting a subscriber's readers while one lends samples leaves that reader, and its loan, as they were. */
TEST_F(EndpointMisuseTest, DeletingContainedReadersStopsAtALoan)
{
    DDS_DataReader *reader = readerOf(0);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **received = nullptr;
    DDS_Long count = 0;
    ASSERT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
    DdsLogCapture log;
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscribers[0]), DDS_RETCODE_PRECONDITION_NOT_MET);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscribers[0], &readers), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    DDS_DataReaderSeq_finalize(&readers);
    EXPECT_EQ(static_cast<const PairSample *>(received[0])->key, 1) << "the loan still holds its sample";
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    feed(reader, {{2, 2}});
    EXPECT_EQ(held(reader), 2);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscribers[0]), DDS_RETCODE_OK);
}

/* The entities of a participant that does not enable what it makes refuse work until they are enabled. */
TEST_F(EndpointMisuseTest, DisabledEntitiesRefuseWorkUntilEnabled)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, {}, &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *c =
        DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("Misuse"), &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(DDS_DomainParticipant_register_type(c, "KeyedPair", &keyedPlugin, nullptr), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(c, "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(c, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(c, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    PairSample sample = {1, 1};
    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    handle.kind = 1;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **received = nullptr;
    DDS_Long count = 0;
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    DdsLogCapture log;
    expectCodes({
        {"enable a writer under a disabled publisher", [&] { return DDS_Entity_enable(&writer->entity); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"enable a reader under a disabled subscriber", [&] { return DDS_Entity_enable(&reader->entity); },
         DDS_RETCODE_PRECONDITION_NOT_MET},
        {"write", [&] { return write(writer, 1, 1); }, DDS_RETCODE_NOT_ENABLED},
        {"dispose", [&] { return DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &handle, nullptr); },
         DDS_RETCODE_NOT_ENABLED},
        {"read", [&] { return lend(reader, &infos, &received, &count); }, DDS_RETCODE_NOT_ENABLED},
        {"return loan", [&] { return DDS_DataReader_return_loan_untypedI(reader, received, 0, &infos); },
         DDS_RETCODE_NOT_ENABLED},
        {"key value", [&] { return DDS_DataReader_get_key_value_untypedI(reader, &sample, &handle); },
         DDS_RETCODE_NOT_ENABLED},
        {"queue", [&] { return DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &writerQos); },
         DDS_RETCODE_NOT_ENABLED},
        {"queue sample",
         [&] {
             return DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params);
         },
         DDS_RETCODE_NOT_ENABLED},
        {"notify readers", [&] { return DDS_Subscriber_notify_datareaders(subscriber); }, DDS_RETCODE_NOT_ENABLED},
    });
    const DDS_InstanceHandle_t registered = DDS_DataWriter_register_instance_untypedI(writer, &sample);
    EXPECT_TRUE(DDS_InstanceHandle_equalsI(&registered, &DDS_HANDLE_NIL)) << "register";
    /* Enabled from the top down, they work. */
    for (DDS_Entity *entity :
         {&topic->entity, &publisher->entity, &subscriber->entity, &writer->entity, &reader->entity}) {
        EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_OK);
    }
    EXPECT_EQ(write(writer, 1, 1), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_notify_datareaders(subscriber), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_WriteParams_t_finalize(&params);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(c, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(c, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(c, topic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, c), DDS_RETCODE_OK);
}

/* A queued dispose or unregister carries no data: the handle of its parameters names the instance it changes. */
TEST_F(EndpointMisuseTest, QueuedDisposeAndUnregisterChangeTheInstanceTheirHandleNames)
{
    DDS_DataReader *reader = readerOf(0);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}, {2, 2}});
    /* The handle of each key, and the instance state of each key after each change. */
    auto states = [&](DDS_InstanceHandle_t *handles) {
        std::string seen;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        void **received = nullptr;
        DDS_Long count = 0;
        EXPECT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            if (info->valid_data) {
                const int32_t key = static_cast<const PairSample *>(received[i])->key;
                if (handles != nullptr && key >= 1 && key <= 2) {
                    handles[key - 1] = info->instance_handle;
                }
                seen += std::to_string(key) + ":" + std::to_string(info->instance_state) + ",";
            }
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
        return seen;
    };
    DDS_InstanceHandle_t handles[2] = {DDS_HANDLE_NIL, DDS_HANDLE_NIL};
    EXPECT_EQ(states(handles), "1:1,2:1,");
    ASSERT_NE(handles[0].kind, 0);
    ASSERT_NE(handles[1].kind, 0);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.handle = handles[0];
    EXPECT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, &params,
                                                                              PRES_PS_READER_ADD_SAMPLE_DISPOSE),
              DDS_RETCODE_OK);
    EXPECT_EQ(states(nullptr), "1:2,2:1,") << "key 1 disposed, key 2 alive";
    params.handle = handles[1];
    EXPECT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, &params,
                                                                              PRES_PS_READER_ADD_SAMPLE_UNREGISTER),
              DDS_RETCODE_OK);
    EXPECT_EQ(states(nullptr), "1:2,2:4,") << "key 2 without writers";
    /* Only those two bits carry no data: any other kind is refused, and the instances stay as they are. */
    DdsLogCapture log;
    for (DDS_Long kind : {PRES_PS_READER_ADD_SAMPLE_DATA, 4, 99, -1}) {
        params.handle = handles[0];
        EXPECT_EQ(
            DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, &params, kind),
            DDS_RETCODE_BAD_PARAMETER)
            << "kind " << kind;
    }
    EXPECT_EQ(states(nullptr), "1:2,2:4,") << "unchanged";
    DDS_WriteParams_t_finalize(&params);
}

} // namespace

namespace {

/* A max_samples below LENGTH_UNLIMITED asks for no sample: nothing is copied past the caller's buffer, and nothing is
 * taken from the reader. */
TEST_F(EndpointMisuseTest, MaxSamplesBelowUnlimitedCopiesNothing)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &qos, "Plain"), DDS_RETCODE_OK);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *readers[2] = {
        DDS_Subscriber_create_datareader(subscribers[0], &keyed[0]->description, &qos, nullptr, 0),
        DDS_Subscriber_create_datareader(subscribers[0], &plain[0]->description, &qos, nullptr, 0)};
    DDS_DataReaderQos_finalize(&qos);
    constexpr DDS_Long kMaximum = 2;
    for (DDS_DataReader *reader : readers) {
        ASSERT_NE(reader, nullptr);
        feed(reader, {{1, 1}, {1, 2}, {1, 3}, {1, 4}});
        for (DDS_Long maxSamples : {-2, INT32_MIN}) {
            SCOPED_TRACE(std::string(reader == readers[0] ? "keyed" : "unkeyed") + ", max_samples " +
                         std::to_string(maxSamples));
            PairSample copies[kMaximum] = {};
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, kMaximum));
            DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
            void **received = nullptr;
            DDS_Long count = -1;
            EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, kMaximum,
                                                           DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), maxSamples,
                                                           DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                           DDS_BOOLEAN_TRUE),
                      DDS_RETCODE_NO_DATA);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);
            DDS_SampleInfoSeq_finalize(&infos);
        }
        EXPECT_EQ(held(reader), 4) << "nothing taken";
    }
}

} // namespace

namespace {

/* The values a lent read or take of every instance returns in the sample states given (-1 without data). */
DDS_ReturnCode_t Misuse_readValues(DDS_DataReader *reader, bool take, DDS_Long maxSamples,
                                   DDS_UnsignedLong sampleStates, std::vector<int32_t> *values)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_Boolean takeFlag = take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), maxSamples,
        sampleStates, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, takeFlag);
    if (result == DDS_RETCODE_OK) {
        for (DDS_Long i = 0; i < count; ++i) {
            const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
            values->push_back(info->valid_data ? static_cast<const PairSample *>(received[i])->value : -1);
        }
        EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    return result;
}

/*
 * Samples a read keeps on loan stay whole while another take removes them from the reader, lent or copied: the loan
 * still shows them, goes back afterwards, and the reader then holds nothing and can be deleted.
 */
TEST_F(EndpointMisuseTest, ALentReadStaysWholeWhileATakeRemovesItsSamples)
{
    for (bool keyedTopic : {true, false}) {
        for (bool lentTake : {true, false}) {
            SCOPED_TRACE(std::string(keyedTopic ? "keyed" : "unkeyed") + (lentTake ? ", lent take" : ", copied take"));
            DDS_DataReaderQos qos;
            DDS_DataReaderQos_initialize(&qos);
            ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &qos, "Plain"),
                      DDS_RETCODE_OK);
            qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
            DDS_DataReader *reader = DDS_Subscriber_create_datareader(
                subscribers[0], keyedTopic ? &keyed[0]->description : &plain[0]->description, &qos, nullptr, 0);
            DDS_DataReaderQos_finalize(&qos);
            ASSERT_NE(reader, nullptr);
            feed(reader, {{1, 11}, {2, 12}, {1, 13}});
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            void **received = nullptr;
            DDS_Long count = 0;
            ASSERT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
            ASSERT_EQ(count, 3);
            std::vector<int32_t> taken;
            if (lentTake) {
                EXPECT_EQ(Misuse_readValues(reader, true, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, &taken),
                          DDS_RETCODE_OK);
            } else {
                PairSample copies[4] = {};
                DDS_SampleInfoSeq copiedInfos = DDS_SEQUENCE_INITIALIZER;
                ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&copiedInfos, 4));
                DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
                void **none = nullptr;
                DDS_Long copied = 0;
                EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &none, &copied, &copiedInfos, 0, 4,
                                                               DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
                                                               DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                               DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
                          DDS_RETCODE_OK);
                EXPECT_FALSE(isLoan);
                for (DDS_Long i = 0; i < copied; ++i)
                    taken.push_back(copies[i].value);
                DDS_SampleInfoSeq_finalize(&copiedInfos);
            }
            std::sort(taken.begin(), taken.end());
            EXPECT_EQ(taken, (std::vector<int32_t>{11, 12, 13}));
            std::vector<int32_t> lent;
            for (DDS_Long i = 0; i < count; ++i) {
                ASSERT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data);
                lent.push_back(static_cast<const PairSample *>(received[i])->value);
            }
            std::sort(lent.begin(), lent.end());
            EXPECT_EQ(lent, (std::vector<int32_t>{11, 12, 13})) << "the loan still shows what it lent";
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            DDS_SampleInfoSeq_finalize(&infos);
            EXPECT_EQ(held(reader), 0);
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
        }
    }
}

/*
 * A copy into the application's own buffer: a max_samples beyond its room is refused and reads nothing; LENGTH_UNLIMITED
 * copies as many as it holds and leaves the rest unread; max_samples 0 returns nothing and reads nothing.
 */
TEST_F(EndpointMisuseTest, ACopyReadsNoMoreThanItsBufferHolds)
{
    for (bool keyedTopic : {true, false}) {
        SCOPED_TRACE(keyedTopic ? "keyed" : "unkeyed");
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &qos, "Plain"),
                  DDS_RETCODE_OK);
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(
            subscribers[0], keyedTopic ? &keyed[0]->description : &plain[0]->description, &qos, nullptr, 0);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        feed(reader, {{1, 1}, {1, 2}, {1, 3}, {1, 4}});
        const struct {
            const char *what;
            DDS_Long maxSamples;
            DDS_ReturnCode_t result;
            DDS_Long copied;
        } cases[] = {
            {"beyond the buffer", 3, DDS_RETCODE_PRECONDITION_NOT_MET, 0},
            {"none", 0, DDS_RETCODE_NO_DATA, 0},
            {"unlimited", DDS_LENGTH_UNLIMITED, DDS_RETCODE_OK, 2},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            PairSample copies[3] = {};
            DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 2));
            DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
            void **received = nullptr;
            DDS_Long count = 0;
            EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 2,
                                                           DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), c.maxSamples,
                                                           DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                           DDS_BOOLEAN_FALSE),
                      c.result);
            EXPECT_EQ(count, c.copied);
            EXPECT_EQ(copies[2].value, 0) << "nothing copied past the buffer";
            DDS_SampleInfoSeq_finalize(&infos);
            std::vector<int32_t> unread;
            Misuse_readValues(reader, false, DDS_LENGTH_UNLIMITED, 2 /* not read */, &unread);
            EXPECT_EQ(unread.size(), (size_t)(4 - c.copied)) << "what was not copied is still unread";
            /* Make them unread again for the next case: take and feed anew. */
            std::vector<int32_t> all;
            Misuse_readValues(reader, true, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, &all);
            EXPECT_EQ(all.size(), 4u);
            feed(reader, {{1, 1}, {1, 2}, {1, 3}, {1, 4}});
        }
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
    }
}

} // namespace

namespace {

/*
 * A read or take of one instance that asks for no sample (max_samples 0, or below LENGTH_UNLIMITED) returns nothing
 * of an instance the reader holds, as a read of every instance does, and leaves it unread; only a handle that names
 * no instance of the reader is refused.
 */
TEST_F(EndpointMisuseTest, AnInstanceReadAskingForNoSampleFindsItsInstance)
{
    DDS_DataReader *reader = readerOf(0);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}, {2, 2}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **received = nullptr;
    DDS_Long count = 0;
    ASSERT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
    ASSERT_EQ(count, 2);
    const DDS_InstanceHandle_t held = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    DDS_InstanceHandle_t unknown = held;
    unknown.value[0] ^= 0xFF;
    /* Make both samples unread again: take them and feed them anew. */
    std::vector<int32_t> all;
    ASSERT_EQ(Misuse_readValues(reader, true, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, &all), DDS_RETCODE_OK);
    feed(reader, {{1, 1}, {2, 2}});

    const struct {
        const char *what;
        const DDS_InstanceHandle_t *handle;
        DDS_Long maxSamples;
        bool lend;
        DDS_ReturnCode_t result;
    } cases[] = {
        {"held, none, lent", &held, 0, true, DDS_RETCODE_NO_DATA},
        {"held, none, copied", &held, 0, false, DDS_RETCODE_NO_DATA},
        {"held, below unlimited, lent", &held, -2, true, DDS_RETCODE_NO_DATA},
        {"held, below unlimited, copied", &held, -2, false, DDS_RETCODE_NO_DATA},
        {"unknown, none", &unknown, 0, true, DDS_RETCODE_BAD_PARAMETER},
        {"unknown, one", &unknown, 1, true, DDS_RETCODE_BAD_PARAMETER},
    };
    DdsLogCapture log;
    for (const auto &c : cases) {
        for (bool take : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (take ? ", take" : ", read"));
            PairSample copies[2] = {};
            DDS_SampleInfoSeq instanceInfos = DDS_SEQUENCE_INITIALIZER;
            if (!c.lend)
                ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&instanceInfos, 2));
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **got = nullptr;
            DDS_Long gotCount = -1;
            EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                          reader, &isLoan, &got, &gotCount, &instanceInfos, 0, c.lend ? 0 : 2, DDS_BOOLEAN_TRUE,
                          c.lend ? nullptr : copies, sizeof(PairSample), c.maxSamples, c.handle, nullptr,
                          DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                          take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE),
                      c.result);
            DDS_SampleInfoSeq_finalize(&instanceInfos);
            std::vector<int32_t> unread;
            Misuse_readValues(reader, false, DDS_LENGTH_UNLIMITED, 2 /* not read */, &unread);
            EXPECT_EQ(unread.size(), 2u) << "nothing read or taken";
            ASSERT_EQ(Misuse_readValues(reader, true, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, &all), DDS_RETCODE_OK);
            feed(reader, {{1, 1}, {2, 2}});
        }
    }
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
}

} // namespace

namespace {

/*
 * A reader's max_samples_per_read bounds every read and take, lent or copied, of every instance, one instance or the
 * next instance, whatever larger max_samples or room the caller gives: successive takes still give every sample once.
 */
TEST_F(EndpointMisuseTest, MaxSamplesPerReadBoundsEveryRead)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscribers[0], &qos, "Keyed"), DDS_RETCODE_OK);
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.reader_resource_limits.max_samples_per_read = 2;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscribers[0], &keyed[0]->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}});
    DDS_InstanceHandle_t first = DDS_HANDLE_NIL;
    {
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        void **received = nullptr;
        DDS_Long count = 0;
        ASSERT_EQ(lend(reader, &infos, &received, &count), DDS_RETCODE_OK);
        EXPECT_EQ(count, 2) << "a loan of LENGTH_UNLIMITED";
        first = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
        ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    const struct {
        const char *what;
        int operation; /* 0 every instance, 1 the first instance, 2 the next instance from nil */
        bool lend;
        DDS_Long maxSamples;
    } cases[] = {
        {"lent, max 3", 0, true, 3},          {"copied into room for 4", 0, false, DDS_LENGTH_UNLIMITED},
        {"one instance, lent", 1, true, -1},  {"one instance, copied", 1, false, 4},
        {"next instance, lent", 2, true, -1}, {"next instance, copied", 2, false, DDS_LENGTH_UNLIMITED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PairSample copies[4] = {};
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (!c.lend)
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 4));
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        const DDS_Long maximum = c.lend ? 0 : 4;
        void *buffer = c.lend ? nullptr : copies;
        DDS_ReturnCode_t result;
        if (c.operation == 0) {
            result = DDS_DataReader_read_or_take_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample),
                c.maxSamples, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE);
        } else if (c.operation == 1) {
            result = DDS_DataReader_read_or_take_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample),
                c.maxSamples, &first, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                DDS_BOOLEAN_FALSE);
        } else {
            result = DDS_DataReader_read_or_take_next_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, maximum, DDS_BOOLEAN_TRUE, buffer, sizeof(PairSample),
                c.maxSamples, &DDS_HANDLE_NIL, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                DDS_BOOLEAN_FALSE);
        }
        EXPECT_EQ(result, DDS_RETCODE_OK);
        EXPECT_EQ(count, 2);
        if (c.lend && result == DDS_RETCODE_OK)
            EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
    }
    std::vector<int32_t> taken;
    for (int i = 0;
         i < 5 && Misuse_readValues(reader, true, DDS_LENGTH_UNLIMITED, DDS_ANY_STATE_MASK, &taken) == DDS_RETCODE_OK;
         ++i) {
    }
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<int32_t>{1, 2, 3, 4, 5})) << "every sample taken once, two at a time";
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
}

} // namespace
