#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "AtLeastFilter.h"
#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/AcknowledgmentInfo.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinTopicQueryHelper.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilter.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataReaderForwarders.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DataWriterForwarders.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GenericMessageDataReader.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/ServiceRequestEndpoints.h"
#include "dds/domain/Status.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicQuery.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "disc/simple/PresentationStandIns.h"
#include "osapi/Heap.h"
#include "pres/participant/ParticipantI.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceStatus.h"
#include "pres/psservice/PsServiceTopicQuery.h"
#include "pres/psservice/PsWriterI.h"
#include "support/KeyedXmlType.h"
#include "support/TempPath.h"
#include "support/TestDomain.h"
#include "writer_history/PRESWriterHistoryDriver.h"

namespace {

/*
 * One participant of the process factory on loopback (no discovery) with a
 * keyed and an unkeyed topic of the builtin string types, a publisher and a
 * subscriber, all enabled.
 */
class DataWriterReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_DomainParticipantQos qos;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
        qos.transport_builtin.mask = 1;
        qos.discovery_config.builtin_discovery_plugins = 0;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        participant = DDS_DomainParticipantFactory_create_participant(factory, TestDomain_for("DataWriterReader"), &qos,
                                                                      nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        keyedPlugin = PairTypePlugin::make(true);
        unkeyedPlugin = PairTypePlugin::make(false);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "KeyedPair", &keyedPlugin, nullptr), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipant_register_type(participant, "Pair", &unkeyedPlugin, nullptr), DDS_RETCODE_OK);
        keyed =
            DDS_DomainParticipant_create_topic(participant, "Keyed", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(keyed, nullptr);
        unkeyed = DDS_DomainParticipant_create_topic(participant, "Plain", "Pair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(unkeyed, nullptr);
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
            for (DDS_Topic *topic : {keyed, unkeyed}) {
                if (topic != nullptr) {
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
                }
            }
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
        dynamicType.release();
    }

    DDS_DataWriter *writerOn(DDS_Topic *topic, const DDS_DataWriterQos *qos = &DDS_DATAWRITER_QOS_DEFAULT)
    {
        return DDS_Publisher_create_datawriter(publisher, topic, qos, nullptr, 0);
    }
    DDS_DataReader *readerOn(DDS_Topic *topic, const DDS_DataReaderQos *qos = &DDS_DATAREADER_QOS_DEFAULT)
    {
        return DDS_Subscriber_create_datareader(subscriber, &topic->description, qos, nullptr, 0);
    }
    static DDS_ReturnCode_t write(DDS_DataWriter *writer, int32_t key, int32_t value,
                                  DDS_WriteParams_t *params = nullptr)
    {
        PairSample sample = {key, value};
        DDS_WriteParams_t local;
        DDS_WriteParams_t_initialize(&local);
        const DDS_ReturnCode_t result = DDS_DataWriter_write_w_params_untyped_generalI(
            writer, nullptr, &sample, params != nullptr ? params : &local);
        DDS_WriteParams_t_finalize(&local);
        return result;
    }

    /* A read or take that lends every sample the reader holds, of any state. */
    static DDS_ReturnCode_t lendAll(DDS_DataReader *reader, bool take, DDS_Boolean *isLoan, void ***received,
                                    DDS_Long *count, DDS_SampleInfoSeq *infos)
    {
        return DDS_DataReader_read_or_take_untypedI(
            reader, isLoan, received, count, infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    }

    /* Queues the samples on the reader as the samples of one remote writer. */
    void feed(DDS_DataReader *reader, std::initializer_list<PairSample> samples)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Keyed"), DDS_RETCODE_OK);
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
    static constexpr DDS_GUID_t kRemoteWriter = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}};

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *keyed = nullptr;
    DDS_Topic *unkeyed = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    DDS_ParticipantChannelOperations saved;
    PRESTypePlugin keyedPlugin;
    PRESTypePlugin unkeyedPlugin;
    KeyedXmlType dynamicType; /* released once the participant that registered it is gone */
};

TEST_F(DataWriterReaderTest, WritersAndReadersAreCreatedEnabledAndDeleted)
{
    DdsLogCapture log;
    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr) << log.output();
    EXPECT_TRUE(DDS_Entity_is_enabledI(&writer->entity));
    EXPECT_TRUE(DDS_DataWriter_is_createdI(writer));
    EXPECT_EQ(DDS_DataWriter_get_topic(writer), keyed);
    EXPECT_EQ(DDS_DataWriter_get_publisher(writer), publisher);
    EXPECT_TRUE(log.contains("created writer: topic=Keyed\n")) << log.output();
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&writer->entity);
    EXPECT_EQ(handle.value[15], 0x02u) << "a plain keyed writer";

    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader_disabledI(subscriber, &needEnable, &keyed->description,
                                                                        &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr) << log.output();
    EXPECT_TRUE(needEnable);
    EXPECT_FALSE(DDS_Entity_is_enabledI(&reader->entity));
    EXPECT_TRUE(log.contains("created reader: topic=Keyed\n")) << log.output();
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), &keyed->description);
    EXPECT_EQ(DDS_DataReader_get_subscriber(reader), subscriber);
    handle = DDS_Entity_get_instance_handle(&reader->entity);
    EXPECT_EQ(handle.value[15], 0x07u) << "a plain keyed reader";

    /* A group with endpoints cannot go; without them it can. */
    EXPECT_NE(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataWriter_destroyI(nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    publisher = nullptr;
}

TEST_F(DataWriterReaderTest, ObjectIdsFollowTheProtocolFlagsAndTheKeyKind)
{
    struct Case {
        bool keyedTopic;
        bool vendor;
        bool builtin;
        DDS_UnsignedLong expected;
    } cases[] = {
        {true, true, false, 0x1242u}, {false, false, false, 0x1203u}, {true, false, false, 0x1202u},
        {true, false, true, 0x12c2u}, {false, true, true, 0x1283u},
    };
    for (const Case &c : cases) {
        DDS_DataWriterProtocolQosPolicy protocol;
        memset(&protocol, 0, sizeof(protocol));
        protocol.rtps_object_id = 0x12;
        protocol.vendor_specific_entity = c.vendor;
        protocol.builtin_channel_endpoint = c.builtin;
        EXPECT_EQ(DDS_DataWriter_generateUserObjectId(c.keyedTopic ? keyed : unkeyed, &protocol), c.expected)
            << std::hex << c.expected;
    }
    DDS_DataReaderProtocolQosPolicy readerProtocol;
    memset(&readerProtocol, 0, sizeof(readerProtocol));
    readerProtocol.rtps_object_id = 0x12;
    EXPECT_EQ(DDS_DataReader_generateObjectId(&keyed->description, 0, &readerProtocol), 0x1207u);
    EXPECT_EQ(DDS_DataReader_generateObjectId(&unkeyed->description, 0, &readerProtocol), 0x1204u);

    /* An isolated reader or-s its own kind in. */
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, "Keyed"), DDS_RETCODE_OK);
    qos.protocol.rtps_object_id = 0x12;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.is_isolated", "YES", DDS_BOOLEAN_FALSE);
    DDS_DataReader *reader = readerOn(keyed, &qos);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(reader, nullptr);
    const DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&reader->entity);
    EXPECT_EQ(handle.value[15], 0x3Du);
    EXPECT_EQ(handle.value[14], 0x12u);
}

TEST_F(DataWriterReaderTest, ListenersMustServeTheMaskTheyAreGivenWith)
{
    DDS_DataWriterListener listener;
    memset(&listener, 0, sizeof(listener));
    struct Case {
        DDS_StatusMask mask;
        bool made;
        const char *message;
    } cases[] = {
        {0x2000, false, "listener (mask mismatch)"},
        {0, true, "STATUS_MASK_NONE"},
        {0x4, true, nullptr},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, keyed, &DDS_DATAWRITER_QOS_DEFAULT, &listener, c.mask);
        EXPECT_EQ(writer != nullptr, c.made) << c.mask;
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << log.output();
        }
        if (writer != nullptr) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
        }
    }
}

TEST_F(DataWriterReaderTest, WriteParametersAreCheckedInOrder)
{
    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr);
    struct Case {
        const char *name;
        void (*adjust)(DDS_WriteParams_t &params);
        DDS_ReturnCode_t expected;
        const char *message;
    } cases[] = {
        {"flag 0x8000", [](DDS_WriteParams_t &p) { p.flag = 0x8000; }, DDS_RETCODE_OK, nullptr},
        {"flag 0x10000", [](DDS_WriteParams_t &p) { p.flag = 0x10000; }, DDS_RETCODE_BAD_PARAMETER,
         "flag (only bits 0-15 are valid)"},
        {"related zero GUID {0,1}",
         [](DDS_WriteParams_t &p) {
             p.related_sample_identity.sequence_number = {0, 1};
         },
         DDS_RETCODE_BAD_PARAMETER, "related_sample_identity"},
        {"related unknown",
         [](DDS_WriteParams_t &p) {
             p.related_sample_identity.sequence_number = {-1, 0xFFFFFFFFu};
         },
         DDS_RETCODE_OK, nullptr},
        {"related GUID unknown SN",
         [](DDS_WriteParams_t &p) {
             p.related_sample_identity.writer_guid.value[0] = 1;
             p.related_sample_identity.sequence_number = {-1, 0xFFFFFFFFu};
         },
         DDS_RETCODE_BAD_PARAMETER, "related_sample_identity"},
        {"kind 3 handle on xcdr", [](DDS_WriteParams_t &p) { p.handle.kind = 3; }, DDS_RETCODE_BAD_PARAMETER,
         "Expected 'xcdr' instance handle"},
        {"kind 2 handle unprotected", [](DDS_WriteParams_t &p) { p.handle.kind = 2; }, DDS_RETCODE_BAD_PARAMETER,
         "Expected 'Non-Secure' instance handle"},
        {"timestamp {5, 999999999}",
         [](DDS_WriteParams_t &p) {
             p.source_timestamp = {5, 999999999u};
         },
         DDS_RETCODE_OK, nullptr},
        {"timestamp {5, 10^9}",
         [](DDS_WriteParams_t &p) {
             p.source_timestamp = {5, 1000000000u};
         },
         DDS_RETCODE_BAD_PARAMETER, "source_timestamp"},
        {"timestamp {-1, 10^9}",
         [](DDS_WriteParams_t &p) {
             p.source_timestamp = {-1, 1000000000u};
         },
         DDS_RETCODE_OK, nullptr},
    };
    for (const Case &c : cases) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        c.adjust(params);
        DdsLogCapture log;
        EXPECT_EQ(write(writer, 7, 9, &params), c.expected) << c.name << log.output();
        if (c.message != nullptr) {
            EXPECT_TRUE(log.contains(c.message)) << c.name << log.output();
        }
        DDS_WriteParams_t_finalize(&params);
    }
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, nullptr, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
}

/* The encoding and protection a writer expects of handles are asked with both arguments, or refused. */
TEST_F(DataWriterReaderTest, EncodingAndProtectionAccessorsRefuseMissingArguments)
{
    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr);
    DDS_Boolean isXcdr2 = DDS_BOOLEAN_TRUE;
    DDS_Long protection = -1;
    EXPECT_EQ(DDS_DataWriter_is_xcdr2I(writer, &isXcdr2), DDS_RETCODE_OK);
    EXPECT_EQ(isXcdr2, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(DDS_DataWriter_get_data_protection_kindI(writer, &protection), DDS_RETCODE_OK);
    EXPECT_EQ(protection, 0);
    const struct {
        const char *message;
        std::function<DDS_ReturnCode_t()> call;
    } cases[] = {
        {"self", [&] { return DDS_DataWriter_is_xcdr2I(nullptr, &isXcdr2); }},
        {"is_xcdr2", [&] { return DDS_DataWriter_is_xcdr2I(writer, nullptr); }},
        {"self", [&] { return DDS_DataWriter_get_data_protection_kindI(nullptr, &protection); }},
        {"protection_kind", [&] { return DDS_DataWriter_get_data_protection_kindI(writer, nullptr); }},
    };
    for (const auto &c : cases) {
        DdsLogCapture log;
        EXPECT_EQ(c.call(), DDS_RETCODE_BAD_PARAMETER) << c.message;
        EXPECT_TRUE(log.contains((std::string("Bad parameter: ") + c.message).c_str())) << c.message << log.output();
    }
}

TEST_F(DataWriterReaderTest, ReplaceAutoReportsTheIdentityTheWriterGave)
{
    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.replace_auto = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(write(writer, 7, 1, &params), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t self = DDS_Entity_get_instance_handle(&writer->entity);
    EXPECT_EQ(memcmp(params.identity.writer_guid.value, self.value, 16), 0);
    const DDS_SequenceNumber_t first = params.identity.sequence_number;
    EXPECT_GE(first.low, 1u);
    params.identity = DDS_AUTO_SAMPLE_IDENTITY;
    ASSERT_EQ(write(writer, 7, 2, &params), DDS_RETCODE_OK);
    EXPECT_EQ(params.identity.sequence_number.high, first.high);
    EXPECT_EQ(params.identity.sequence_number.low, first.low + 1);
    DDS_WriteParams_t_finalize(&params);
}

TEST_F(DataWriterReaderTest, DisposeAndRegisterOnUnkeyedTopicsAreWarnings)
{
    DDS_DataWriter *plain = writerOn(unkeyed);
    ASSERT_NE(plain, nullptr);
    DdsLogCapture log;
    const PairSample text = {1, 2};
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(plain, nullptr, &text, &DDS_HANDLE_NIL, nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(log.contains("disposing unkeyed instance")) << log.output();
    const DDS_InstanceHandle_t registered = DDS_DataWriter_register_instance_untypedI(plain, &text);
    EXPECT_EQ(registered.kind, 0);
    EXPECT_TRUE(log.contains("registering unkeyed instance")) << log.output();

    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr);
    log.clear();
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &DDS_HANDLE_NIL, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: data\n")) << log.output();
    /* The presentation writer registers a user-keyed instance by its sixteen key octets. */
    const uint32_t keyWords[4] = {7, 0, 0, 0};
    const DDS_InstanceHandle_t handle = DDS_DataWriter_register_instance_untypedI(writer, keyWords);
    EXPECT_NE(handle.kind, 0);
    const PairSample sample = {7, 9};
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr),
              DDS_RETCODE_OK);
}

TEST_F(DataWriterReaderTest, ReadAndTakeLendOrCopyAndLoansComeBackToTheirReader)
{
    DDS_DataReader *reader = readerOn(keyed);
    DDS_DataReader *other = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(other, nullptr);

    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    /* Nothing to read: 11 with both lengths 0. */
    EXPECT_EQ(lendAll(reader, true, &isLoan, &received, &count, &infos), DDS_RETCODE_NO_DATA);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);

    /*
     * Writers of one participant do not match its readers yet: the samples arrive through a remote-writer queue,
     * as a writer elsewhere would send them.
     */
    feed(reader, {{1, 1}, {2, 2}, {1, 3}});
    /* The default history keeps the last sample of each instance. */

    /* Maximum 0 lends every sample; the loan goes back only to its own reader. */
    ASSERT_EQ(lendAll(reader, false, &isLoan, &received, &count, &infos), DDS_RETCODE_OK);
    EXPECT_TRUE(isLoan);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 2);
    std::string seen;
    for (DDS_Long i = 0; i < count; ++i) {
        const PairSample *sample = static_cast<const PairSample *>(received[i]);
        seen += std::to_string(sample->key) + ":" + std::to_string(sample->value) + ",";
        EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data);
    }
    EXPECT_NE(seen.find("2:2,"), std::string::npos) << seen;
    EXPECT_NE(seen.find("1:3,"), std::string::npos) << seen;
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(other, received, count, &infos), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&infos), 0);

    /* Copies need owned buffers of one maximum, and max_samples within it. */
    DDS_SampleInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&owned, 10));
    PairSample copies[10];
    memset(copies, 0, sizeof(copies));
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 0, 10, DDS_BOOLEAN_FALSE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_PRECONDITION_NOT_MET)
        << "unowned data";
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 0, 9, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_PRECONDITION_NOT_MET)
        << "unequal maxima";
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 0, 10, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), 11, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_PRECONDITION_NOT_MET)
        << "max_samples above the maximum";
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 0, 10, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_FALSE(isLoan);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&owned), 2);
    EXPECT_EQ(copies[0].key + copies[1].key, 3);
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&owned, 0)->sample_state, 1) << "read before";
    /* Taken: nothing is left, and the lengths go back to 0. */
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 2, 10, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_SampleInfoSeq_get_length(&owned), 0);
    EXPECT_EQ(count, 0);
    DDS_SampleInfoSeq_finalize(&owned);
    DDS_SampleInfoSeq_finalize(&infos);
}

/* An enabled reader the application still holds a loan of stays, and receives, until the loan comes back. */
TEST_F(DataWriterReaderTest, AnEnabledReaderWithALoanIsDeletedOnceTheLoanReturns)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(DDS_Entity_is_enabledI(&reader->entity));
    feed(reader, {{1, 1}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    ASSERT_EQ(lendAll(reader, true, &isLoan, &received, &count, &infos), DDS_RETCODE_OK);
    ASSERT_TRUE(isLoan);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_PRECONDITION_NOT_MET);
    /* Still there: it takes the next sample. */
    feed(reader, {{2, 2}});
    PairSample copies[4];
    DDS_SampleInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&owned, 4));
    void **copied = nullptr;
    DDS_Long copiedCount = -1;
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &copied, &copiedCount, &owned, 0, 4,
                                                   DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    EXPECT_EQ(copiedCount, 1);
    EXPECT_EQ(copies[0].key, 2);
    DDS_SampleInfoSeq_finalize(&owned);
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
}

/* The presentation layer's own refusal of a lending reader is reported, under the name of what it refused. */
TEST_F(DataWriterReaderTest, AReaderDestructionTheServiceRefusesIsLoggedAndMapped)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    ASSERT_EQ(lendAll(reader, true, &isLoan, &received, &count, &infos), DDS_RETCODE_OK);
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DataReader_deleteI(reader), DDS_RETCODE_PRECONDITION_NOT_MET);
        EXPECT_TRUE(log.contains("!delete PRESLocalEndpoint\n")) << log.output();
    }
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_DataReader_deleteI(nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
}

/*
 * A keep-last reader at its samples limit whose samples are all on loan has no room for the next one: it refuses
 * it and keeps what it lent, which frees no room until the loan comes back. Then the refused sample comes again and
 * pushes out the oldest, of its own instance when the topic is keyed.
 */
TEST_F(DataWriterReaderTest, SamplesOnLoanStayWhenTheReaderHasNoRoomForTheNext)
{
    using Held = std::vector<std::pair<int32_t, int32_t>>;
    const struct {
        DDS_Topic *topic;
        Held after;
    } cases[] = {
        {keyed, {{1, 1}, {1, 2}, {2, 4}}},
        {unkeyed, {{1, 2}, {2, 3}, {2, 4}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.topic == keyed ? "keyed" : "unkeyed");
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 3;
        qos.resource_limits.max_samples = 3;
        qos.resource_limits.initial_samples = 3;
        DDS_DataReader *reader = readerOn(c.topic, &qos);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        feed(reader, {{1, 1}, {1, 2}, {2, 3}});
        const auto held = [&] {
            PairSample copies[8];
            DDS_SampleInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
            EXPECT_TRUE(DDS_SampleInfoSeq_set_maximum(&owned, 8));
            DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
            void **copied = nullptr;
            DDS_Long count = 0;
            Held out;
            if (DDS_DataReader_read_or_take_untypedI(
                    reader, &isLoan, &copied, &count, &owned, 0, 8, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample), -1,
                    DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE) == DDS_RETCODE_OK) {
                for (DDS_Long i = 0; i < count; ++i)
                    out.emplace_back(copies[i].key, copies[i].value);
            }
            DDS_SampleInfoSeq_finalize(&owned);
            return out;
        };
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = -1;
        ASSERT_EQ(lendAll(reader, false, &isLoan, &received, &count, &infos), DDS_RETCODE_OK);
        ASSERT_TRUE(isLoan);
        ASSERT_EQ(count, 3);
        const PairSample fourth = {2, 4};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &fourth, &kRemoteWriter, &params);
        const Held lent = {{1, 1}, {1, 2}, {2, 3}};
        EXPECT_EQ(held(), lent);
        ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
        DDS_SampleInfoSeq_finalize(&infos);
        EXPECT_EQ(held(), lent);
        EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &fourth, &kRemoteWriter, &params),
                  DDS_RETCODE_OK);
        DDS_WriteParams_t_finalize(&params);
        EXPECT_EQ(held(), c.after);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    }
}

TEST_F(DataWriterReaderTest, InstanceReadsCheckTheHandleAgainstTheKeyKind)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    DdsLogCapture log;
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                            DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                                                            &DDS_HANDLE_NIL, nullptr, DDS_ANY_STATE_MASK,
                                                            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("a_handle (NIL)")) << log.output();
    DDS_InstanceHandle_t xcdr2 = DDS_HANDLE_NIL;
    xcdr2.kind = 3;
    log.clear();
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &xcdr2, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("Non-Secure")) << log.output();
    EXPECT_TRUE(log.contains("xcdr2")) << log.output();
}

/* An unkeyed topic has one instance, named by the nil handle (and by its own): reading it gives its samples. */
TEST_F(DataWriterReaderTest, TheOneInstanceOfAnUnkeyedTopicIsReadByTheNilHandle)
{
    DDS_DataReader *reader = readerOn(unkeyed);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{0, 5}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_Boolean takes[] = {DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE};
    for (DDS_Boolean take : takes) {
        SCOPED_TRACE(take ? "take" : "read");
        ASSERT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                      reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample),
                      -1, &DDS_HANDLE_NIL, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take),
                  DDS_RETCODE_OK);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(static_cast<const PairSample *>(received[0])->value, 5);
        EXPECT_TRUE(DDS_SampleInfoSeq_get_reference(&infos, 0)->valid_data);
        ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0,
                                                            DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                                                            &DDS_HANDLE_NIL, nullptr, DDS_ANY_STATE_MASK,
                                                            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA)
        << "taken";
    /* The handle its samples carry names the instance too; any other handle names none of the topic's. */
    DdsLogCapture log;
    DDS_InstanceHandle_t plain = DDS_HANDLE_NIL;
    plain.kind = 1;
    plain.length = 16;
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &plain, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_NO_DATA)
        << "taken";
    DDS_InstanceHandle_t other = plain;
    other.value[15] = 1;
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &other, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("a_handle (not the instance of an unkeyed topic)")) << log.output();
    DDS_SampleInfoSeq_finalize(&infos);
}

/*
 * The standard walk over a reader's instances: from nil, each time handing back the handle the last SampleInfo gave,
 * until there is no data. It ends after the instances the reader holds, one for an unkeyed topic, and each handle it
 * gave reads and takes its instance.
 */
TEST_F(DataWriterReaderTest, TheInstanceWalkEndsAndItsHandlesNameTheirInstances)
{
    struct Case {
        const char *name;
        bool keyedTopic;
        std::vector<PairSample> samples;
        size_t instances;
    };
    const Case cases[] = {{"keyed", true, {{1, 10}, {2, 20}}, 2}, {"unkeyed", false, {{0, 5}}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_DataReader *reader = readerOn(c.keyedTopic ? keyed : unkeyed);
        ASSERT_NE(reader, nullptr);
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
        void **received = nullptr;
        DDS_Long count = 0;
        auto next = [&](const DDS_InstanceHandle_t &previous, DDS_Boolean take) {
            return DDS_DataReader_read_or_take_next_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                &previous, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take);
        };
        auto byHandle = [&](const DDS_InstanceHandle_t &handle, DDS_Boolean take) {
            return DDS_DataReader_read_or_take_instance_untypedI(
                reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                &handle, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take);
        };
        /* Each step of a walk, bounded well past the instances held: the handles it went through, and the samples. */
        auto walk = [&](DDS_Boolean take, std::vector<DDS_InstanceHandle_t> *handles, size_t *samples) {
            DDS_InstanceHandle_t previous = DDS_HANDLE_NIL;
            for (int step = 0; step < 8; ++step) {
                const DDS_ReturnCode_t result = next(previous, take);
                if (result == DDS_RETCODE_NO_DATA) {
                    return;
                }
                ASSERT_EQ(result, DDS_RETCODE_OK);
                ASSERT_GT(count, 0);
                previous = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
                for (DDS_Long i = 1; i < count; ++i) {
                    EXPECT_EQ(memcmp(&DDS_SampleInfoSeq_get_reference(&infos, i)->instance_handle, &previous,
                                     sizeof(previous)),
                              0)
                        << "one instance a step";
                }
                EXPECT_NE(previous.kind, 0) << "a held instance has a handle that is not nil";
                handles->push_back(previous);
                *samples += (size_t)count;
                ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            }
        };
        for (const PairSample &sample : c.samples) {
            feed(reader, {sample});
        }
        std::vector<DDS_InstanceHandle_t> handles;
        size_t samples = 0;
        ASSERT_NO_FATAL_FAILURE(walk(DDS_BOOLEAN_FALSE, &handles, &samples));
        EXPECT_EQ(handles.size(), c.instances) << "the walk ends after the instances held";
        EXPECT_EQ(samples, c.samples.size());
        for (const DDS_InstanceHandle_t &handle : handles) {
            ASSERT_EQ(byHandle(handle, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
            EXPECT_GT(count, 0);
            ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            ASSERT_EQ(byHandle(handle, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
            EXPECT_GT(count, 0);
            ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
            EXPECT_EQ(byHandle(handle, DDS_BOOLEAN_TRUE), DDS_RETCODE_NO_DATA) << "taken";
        }
        /* The same walk taking what it visits. */
        for (const PairSample &sample : c.samples) {
            feed(reader, {sample});
        }
        std::vector<DDS_InstanceHandle_t> taken;
        samples = 0;
        ASSERT_NO_FATAL_FAILURE(walk(DDS_BOOLEAN_TRUE, &taken, &samples));
        EXPECT_EQ(taken.size(), c.instances);
        EXPECT_EQ(samples, c.samples.size());
        EXPECT_EQ(next(DDS_HANDLE_NIL, DDS_BOOLEAN_FALSE), DDS_RETCODE_NO_DATA) << "all taken";
        DDS_SampleInfoSeq_finalize(&infos);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    }
}

TEST_F(DataWriterReaderTest, DisabledEndpointsRefuseWork)
{
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter_disabledI(publisher, &needEnable, keyed,
                                                                       &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(needEnable);
    EXPECT_FALSE(DDS_Entity_is_enabledI(&writer->entity));
    DdsLogCapture log;
    EXPECT_EQ(write(writer, 7, 9), DDS_RETCODE_NOT_ENABLED);
    EXPECT_TRUE(log.contains("not enabled\n")) << log.output();
    EXPECT_EQ(DDS_Entity_enable(&writer->entity), DDS_RETCODE_OK);
    EXPECT_EQ(write(writer, 7, 9), DDS_RETCODE_OK);

    /* A topic of another participant is refused. */
    EXPECT_EQ(DDS_Publisher_create_datawriter(publisher, nullptr, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);
}

TEST_F(DataWriterReaderTest, RemoteWriterQueuesAreAssertedOnceAndNeedAnEnabledReader)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Keyed"), DDS_RETCODE_OK);
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(reader, &kRemoteWriter), DDS_RETCODE_OK);
    EXPECT_NE(DDS_DataReader_delete_remote_writer_queue(reader, &kRemoteWriter), DDS_RETCODE_OK) << "one queue";
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(reader), DDS_RETCODE_OK);
    DDS_LongLong epoch = -1;
    EXPECT_EQ(DDS_DataReader_get_property_change_epoch(reader, &epoch), DDS_RETCODE_OK);
    EXPECT_GE(epoch, 0);
    EXPECT_EQ(DDS_DataReader_get_property_change_epoch(reader, nullptr), DDS_RETCODE_BAD_PARAMETER);

    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *disabled = DDS_Subscriber_create_datareader_disabledI(subscriber, &needEnable, &keyed->description,
                                                                          &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(disabled, nullptr);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const PairSample sample = {1, 1};
    EXPECT_EQ(DDS_DataReader_assert_remote_writer_queue(disabled, &kRemoteWriter, &qos), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_delete_remote_writer_queue(disabled, &kRemoteWriter), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_delete_all_remote_writer_queues(disabled), DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(disabled, &sample, &kRemoteWriter, &params),
              DDS_RETCODE_NOT_ENABLED);
    EXPECT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(disabled, nullptr, &kRemoteWriter, &params),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_WriteParams_t_finalize(&params);
    DDS_DataWriterQos_finalize(&qos);
}

/*
 * A dynamic-data reader's queue holds no samples of its own until data is deserialized into it: a sample added
 * as a remote writer's is refused, not copied over the queue's empty slot.
 */
TEST_F(DataWriterReaderTest, DynamicDataReaderRefusesASampleAddedAsARemoteWritersCleanly)
{
    ASSERT_TRUE(dynamicType.load(testTempPath("DataWriterReaderKeyed.xml")));
    ASSERT_EQ(dynamicType.registerWith(participant, "interop::Keyed"), DDS_RETCODE_OK);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "DynamicKeyed", "interop::Keyed",
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_DataReader *reader = readerOn(topic);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "DynamicKeyed"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    {
        KeyedSample sample(dynamicType.type);
        ASSERT_TRUE(sample.set(7, 1, "seven"));
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        EXPECT_EQ(
            DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample.data, &kRemoteWriter, &params),
            DDS_RETCODE_ERROR);
        DDS_WriteParams_t_finalize(&params);
    }
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                   nullptr, sizeof(DDS_DynamicData), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(count, 0);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/* The factory's release slots 2 to 5 are the reader, writer, subscriber and publisher hooks, in that order. */
TEST_F(DataWriterReaderTest, TheFactoryHoldsTheEntityHooksAndCreatesEndpointsForItsPlugIn)
{
    const DDS_EntityServices *services = DDS_EntityServices_get();
    EXPECT_EQ(services->DDS_Publisher_create_datawriter, DDS_Publisher_create_datawriter);
    EXPECT_EQ(services->DDS_Subscriber_create_datareader, DDS_Subscriber_create_datareader);
    EXPECT_EQ(factory->hooks[1].function, DDS_DataReader_finalize_hookI);
    EXPECT_EQ(factory->hooks[2].function, DDS_DataWriter_finalize_hookI);
    EXPECT_EQ(factory->hooks[3].function, DDS_Subscriber_finalize_hookI);
    EXPECT_EQ(factory->hooks[4].function, DDS_Publisher_finalize_hookI);

    /* A released user writer reaches the writer callback of the release listener with its storage. */
    DDS_DataWriter *writer = writerOn(keyed);
    ASSERT_NE(writer, nullptr);
    struct Seen {
        int calls = 0;
        void *object = nullptr;
    } seen;
    DDS_DomainParticipantFactoryHookNotification listener[9];
    memset(listener, 0, sizeof(listener));
    listener[6].callback = [](void *data, void *object, void *) {
        Seen *s = static_cast<Seen *>(data);
        ++s->calls;
        s->object = object;
    };
    listener[6].userData = &seen;
    EXPECT_TRUE(DDS_DataWriter_finalize_hookI(listener, writer, nullptr));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.object, DDS_Entity_get_user_objectI(&writer->entity));
    EXPECT_FALSE(DDS_DataWriter_is_createdI(writer));
    EXPECT_TRUE(DDS_DataWriter_finalize_hookI(listener, writer, nullptr));
    EXPECT_EQ(seen.calls, 1) << "released once";
    writer->created = 1; /* the publisher still owns it: its deletion in TearDown releases it for real */
}

/* Forwarders hand the writer to the callbacks; a publisher listener hears replaced instances, never removed samples. */
TEST_F(DataWriterReaderTest, ListenersHearTheirWritersStatusesThroughTheForwarders)
{
    struct Heard {
        DDS_DataWriter *matched = nullptr;
        DDS_DataWriter *replaced = nullptr;
        int removed = 0;
    } heard;
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    publisherListener.as_datawriterlistener.listener_data = &heard;
    publisherListener.as_datawriterlistener.on_instance_replaced = [](void *data, DDS_DataWriter *writer,
                                                                      const DDS_InstanceHandle_t *) {
        static_cast<Heard *>(data)->replaced = writer;
    };
    publisherListener.as_datawriterlistener.on_sample_removed = [](void *data, DDS_DataWriter *, const DDS_Cookie_t *) {
        ++static_cast<Heard *>(data)->removed;
    };
    DDS_Publisher *listened =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, &publisherListener, 0x800000);
    ASSERT_NE(listened, nullptr);
    DDS_DataWriterListener writerListener;
    memset(&writerListener, 0, sizeof(writerListener));
    writerListener.listener_data = &heard;
    writerListener.on_publication_matched = [](void *data, DDS_DataWriter *writer,
                                               const DDS_PublicationMatchedStatus *) {
        static_cast<Heard *>(data)->matched = writer;
    };
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(listened, keyed, &DDS_DATAWRITER_QOS_DEFAULT, &writerListener, 0x2000);
    ASSERT_NE(writer, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);

    const PRESPsWriterListener *own = DDS_DataWriter_get_forwardersI();
    DDS_PresentationMatchedStatus matched;
    memset(&matched, 0, sizeof(matched));
    own->onPublicationMatched(own, writer->presentation_writer, &matched, worker);
    EXPECT_EQ(heard.matched, writer);
    /* The writer's listener has no on_instance_replaced: the slot passes over it. */
    own->onInstanceReplaced(own, writer->presentation_writer,
                            reinterpret_cast<const PRESPsInstanceHandle *>(&DDS_HANDLE_NIL), worker);

    const PRESPsWriterListener *group = DDS_Publisher_get_forwardersI();
    group->onInstanceReplaced(group, writer->presentation_writer,
                              reinterpret_cast<const PRESPsInstanceHandle *>(&DDS_HANDLE_NIL), worker);
    EXPECT_EQ(heard.replaced, writer);
    EXPECT_EQ(group->onSampleRemoved, nullptr);
    EXPECT_EQ(group->onDataRequest, nullptr);
    EXPECT_EQ(heard.removed, 0);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(listened, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, listened), DDS_RETCODE_OK);
}

/*
 * The writer's own table lends the presentation cookie to on_data_request, on_data_return and on_sample_removed
 * (a request's result goes back), and carries an accepted service request; a cookie that cannot be lent still calls
 * with an empty one.
 */
TEST_F(DataWriterReaderTest, CookiesReachTheWritersListenerOnLoanAndARequestsResultComesBack)
{
    struct Heard {
        DDS_DataWriter *writer = nullptr;
        std::string calls;
        std::string cookie;
        const void *returned = nullptr;
        DDS_Long accepted = 0;
    } heard;
    static int requestResult;
    DDS_DataWriterListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &heard;
    static const auto remember = [](Heard *h, DDS_DataWriter *writer, const char *call, const DDS_Cookie_t *cookie) {
        h->writer = writer;
        h->calls += call;
        h->cookie.clear();
        DDS_OctetSeq *octets = const_cast<DDS_OctetSeq *>(&cookie->value);
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(octets); ++i) {
            h->cookie += static_cast<char>(*DDS_OctetSeq_get_reference(octets, i));
        }
    };
    listener.on_data_request = [](void *data, DDS_DataWriter *writer, const DDS_Cookie_t *cookie) -> void * {
        remember(static_cast<Heard *>(data), writer, "request,", cookie);
        return &requestResult;
    };
    listener.on_data_return = [](void *data, DDS_DataWriter *writer, void *sample, const DDS_Cookie_t *cookie) {
        remember(static_cast<Heard *>(data), writer, "return,", cookie);
        static_cast<Heard *>(data)->returned = sample;
    };
    listener.on_sample_removed = [](void *data, DDS_DataWriter *writer, const DDS_Cookie_t *cookie) {
        remember(static_cast<Heard *>(data), writer, "removed,", cookie);
    };
    listener.on_service_request_accepted = [](void *data, DDS_DataWriter *writer,
                                              const DDS_ServiceRequestAcceptedStatus *status) {
        static_cast<Heard *>(data)->writer = writer;
        static_cast<Heard *>(data)->calls += "accepted,";
        static_cast<Heard *>(data)->accepted = status->total_count;
    };
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(
        publisher, keyed, &DDS_DATAWRITER_QOS_DEFAULT, &listener,
        DDS_DATA_WRITER_PROTOCOL_STATUS | DDS_SAMPLE_REMOVED_STATUS | DDS_SERVICE_REQUEST_ACCEPTED_STATUS);
    ASSERT_NE(writer, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    const PRESPsWriterListener *own = DDS_DataWriter_get_forwardersI();

    char octets[] = "abc";
    const PRESPsWriterCookie cookies[] = {{3, 3, octets}, {0, 0, nullptr}};
    const char *expected[] = {"abc", ""};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        heard = Heard();
        EXPECT_EQ(own->onDataRequest(own, writer->presentation_writer, &cookies[i], worker), &requestResult);
        EXPECT_EQ(heard.writer, writer);
        EXPECT_EQ(heard.cookie, expected[i]);
        int sample = 0;
        own->onDataReturn(own, writer->presentation_writer, &sample, &cookies[i], worker);
        EXPECT_EQ(heard.returned, &sample);
        EXPECT_EQ(heard.cookie, expected[i]);
        own->onSampleRemoved(own, writer->presentation_writer, &cookies[i], worker);
        EXPECT_EQ(heard.cookie, expected[i]);
        EXPECT_EQ(heard.calls, "request,return,removed,");
    }
    /* The octets were lent, never copied nor freed: the presentation layer's buffer is as it was. */
    EXPECT_STREQ(octets, "abc");

    DDS_PresentationServiceRequestAcceptedStatus accepted;
    memset(&accepted, 0, sizeof(accepted));
    accepted.totalCount = 4;
    heard = Heard();
    own->onServiceRequestAccepted(own, writer->presentation_writer, &accepted, worker);
    EXPECT_EQ(heard.calls, "accepted,");
    EXPECT_EQ(heard.writer, writer);
    EXPECT_EQ(heard.accepted, 4);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

/* A publisher listener hears the statuses of its writers through the publisher table, each with the writer. */
TEST_F(DataWriterReaderTest, APublisherListenerHearsItsWritersStatusesWithTheWriter)
{
    struct Heard {
        DDS_DataWriter *writer = nullptr;
        std::string calls;
        DDS_Long count = 0;
    } heard;
    DDS_PublisherListener publisherListener;
    memset(&publisherListener, 0, sizeof(publisherListener));
    DDS_DataWriterListener &l = publisherListener.as_datawriterlistener;
    l.listener_data = &heard;
    l.on_offered_deadline_missed = [](void *data, DDS_DataWriter *w, const DDS_OfferedDeadlineMissedStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "deadline,";
        h->count = s->total_count;
    };
    l.on_offered_incompatible_qos = [](void *data, DDS_DataWriter *w, const DDS_OfferedIncompatibleQosStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "incompatible,";
        h->count = (DDS_Long)s->last_policy_id;
    };
    l.on_liveliness_lost = [](void *data, DDS_DataWriter *w, const DDS_LivelinessLostStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "liveliness,";
        h->count = s->total_count;
    };
    l.on_reliable_reader_activity_changed = [](void *data, DDS_DataWriter *w,
                                               const DDS_ReliableReaderActivityChangedStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "activity,";
        h->count = s->active_count;
    };
    l.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "matched,";
        h->count = s->current_count;
    };
    l.on_reliable_writer_cache_changed = [](void *data, DDS_DataWriter *w,
                                            const DDS_ReliableWriterCacheChangedStatus *s) {
        Heard *h = static_cast<Heard *>(data);
        h->writer = w;
        h->calls += "cache,";
        h->count = s->full_reliable_writer_cache.total_count;
    };
    DDS_Publisher *listened = DDS_DomainParticipant_create_publisher(
        participant, &DDS_PUBLISHER_QOS_DEFAULT, &publisherListener,
        DDS_OFFERED_DEADLINE_MISSED_STATUS | DDS_OFFERED_INCOMPATIBLE_QOS_STATUS | DDS_LIVELINESS_LOST_STATUS |
            DDS_RELIABLE_READER_ACTIVITY_CHANGED_STATUS | DDS_PUBLICATION_MATCHED_STATUS |
            DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
    ASSERT_NE(listened, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(listened, keyed, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    const PRESPsWriterListener *group = DDS_Publisher_get_forwardersI();

    DDS_PresentationDeadlineMissedStatus deadline;
    memset(&deadline, 0, sizeof(deadline));
    deadline.totalCount = 5;
    group->onOfferedDeadlineMissed(group, writer->presentation_writer, &deadline, worker);
    EXPECT_EQ(heard.count, 5);
    DDS_PresentationIncompatibleQosStatus incompatible;
    memset(&incompatible, 0, sizeof(incompatible));
    incompatible.totalCount = 1;
    incompatible.lastPolicyId = 11;
    group->onOfferedIncompatibleQos(group, writer->presentation_writer, &incompatible, worker);
    EXPECT_EQ(heard.count, 11);
    const PRESInconsistentTopicStatus lost = {6, 1};
    group->onLivelinessLost(group, writer->presentation_writer, &lost, worker);
    EXPECT_EQ(heard.count, 6);
    DDS_PresentationChangedStatus activity;
    memset(&activity, 0, sizeof(activity));
    activity.counts[0] = 2;
    group->onReliableReaderActivityChanged(group, writer->presentation_writer, &activity, worker);
    EXPECT_EQ(heard.count, 2);
    DDS_PresentationMatchedStatus matched;
    memset(&matched, 0, sizeof(matched));
    matched.currentCount = 3;
    group->onPublicationMatched(group, writer->presentation_writer, &matched, worker);
    EXPECT_EQ(heard.count, 3);
    DDS_PresentationReliableWriterCacheChangedStatus cache;
    memset(&cache, 0, sizeof(cache));
    cache.counters[1].count = 9;
    group->onReliableWriterCacheChanged(group, writer->presentation_writer, &cache, worker);
    EXPECT_EQ(heard.count, 9);
    EXPECT_EQ(heard.calls, "deadline,incompatible,liveliness,activity,matched,cache,");
    EXPECT_EQ(heard.writer, writer);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(listened, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, listened), DDS_RETCODE_OK);
}

/* Reader events through the subscriber table reach the subscriber listener with the reader; data on readers with the subscriber. */
TEST_F(DataWriterReaderTest, SubscriberListenersHearReaderEventsWithTheReader)
{
    struct Heard {
        DDS_DataReader *available = nullptr;
        DDS_DataReader *matched = nullptr;
        DDS_Subscriber *onReaders = nullptr;
        int lost = 0;
    } heard;
    DDS_SubscriberListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.as_datareaderlistener.listener_data = &heard;
    listener.as_datareaderlistener.on_data_available = [](void *data, DDS_DataReader *reader) {
        static_cast<Heard *>(data)->available = reader;
    };
    listener.on_data_on_readers = [](void *data, DDS_Subscriber *subscriber) {
        static_cast<Heard *>(data)->onReaders = subscriber;
    };
    DDS_Subscriber *listened =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, &listener, 0x600);
    ASSERT_NE(listened, nullptr);
    DDS_DataReaderListener readerListener;
    memset(&readerListener, 0, sizeof(readerListener));
    readerListener.listener_data = &heard;
    readerListener.on_subscription_matched = [](void *data, DDS_DataReader *reader,
                                                const DDS_SubscriptionMatchedStatus *) {
        static_cast<Heard *>(data)->matched = reader;
    };
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader_disabledI(
        listened, &needEnable, &keyed->description, &DDS_DATAREADER_QOS_DEFAULT, &readerListener, 0x4000);
    ASSERT_NE(reader, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);

    const PRESPsReaderListener *group = DDS_Subscriber_get_forwardersI();
    group->onDataAvailable(nullptr, reader->presentation_reader, worker);
    EXPECT_EQ(heard.available, reader);
    group->onDataOnReaders(nullptr, reinterpret_cast<PRESLocalEndpoint *>(listened->group), worker);
    EXPECT_EQ(heard.onReaders, listened);
    /* No on_sample_lost anywhere: the slot passes over it. */
    const PRESPsSampleLostStatus lost = {1, 1, 0};
    group->onSampleLost(nullptr, reader->presentation_reader, &lost, worker);

    const PRESPsReaderListener *own = DDS_DataReader_get_forwardersI();
    DDS_PresentationMatchedStatus matched;
    memset(&matched, 0, sizeof(matched));
    own->onSubscriptionMatched(nullptr, reader->presentation_reader, &matched, worker);
    EXPECT_EQ(heard.matched, reader);
    EXPECT_EQ(own->onDataOnReaders, nullptr);

    EXPECT_EQ(DDS_Subscriber_delete_datareader(listened, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, listened), DDS_RETCODE_OK);
}

/*
 * A subscriber listener hears its readers' statuses through the subscriber table, each with the reader; the
 * reader's own table gives a lost sample with its counts and no reason.
 */
TEST_F(DataWriterReaderTest, ASubscriberListenerHearsItsReadersStatusesWithTheReader)
{
    struct Heard {
        DDS_DataReader *reader = nullptr;
        std::string calls;
        DDS_Long count = 0;
        DDS_Long other = -1;
    };
    static Heard heard;
    heard = Heard();
    static const auto note = [](DDS_DataReader *r, const char *call, DDS_Long count, DDS_Long other) {
        heard.reader = r;
        heard.calls += call;
        heard.count = count;
        heard.other = other;
    };
    DDS_DataReaderListener callbacks;
    memset(&callbacks, 0, sizeof(callbacks));
    callbacks.on_requested_deadline_missed = [](void *, DDS_DataReader *r, const DDS_RequestedDeadlineMissedStatus *s) {
        note(r, "deadline,", s->total_count, s->total_count_change);
    };
    callbacks.on_requested_incompatible_qos = [](void *, DDS_DataReader *r,
                                                 const DDS_RequestedIncompatibleQosStatus *s) {
        note(r, "incompatible,", s->total_count, (DDS_Long)s->last_policy_id);
    };
    callbacks.on_sample_rejected = [](void *, DDS_DataReader *r, const DDS_SampleRejectedStatus *s) {
        note(r, "rejected,", s->total_count, (DDS_Long)s->last_reason);
    };
    callbacks.on_liveliness_changed = [](void *, DDS_DataReader *r, const DDS_LivelinessChangedStatus *s) {
        note(r, "liveliness,", s->alive_count, s->not_alive_count);
    };
    callbacks.on_sample_lost = [](void *, DDS_DataReader *r, const DDS_SampleLostStatus *s) {
        note(r, "lost,", s->total_count, (DDS_Long)s->last_reason);
    };
    callbacks.on_subscription_matched = [](void *, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
        note(r, "matched,", s->current_count, s->total_count);
    };
    DDS_SubscriberListener subscriberListener;
    memset(&subscriberListener, 0, sizeof(subscriberListener));
    subscriberListener.as_datareaderlistener = callbacks;
    DDS_Subscriber *listened = DDS_DomainParticipant_create_subscriber(
        participant, &DDS_SUBSCRIBER_QOS_DEFAULT, &subscriberListener,
        DDS_REQUESTED_DEADLINE_MISSED_STATUS | DDS_REQUESTED_INCOMPATIBLE_QOS_STATUS | DDS_SAMPLE_LOST_STATUS |
            DDS_SAMPLE_REJECTED_STATUS | DDS_LIVELINESS_CHANGED_STATUS | DDS_SUBSCRIPTION_MATCHED_STATUS);
    ASSERT_NE(listened, nullptr);
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(listened, &keyed->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    const PRESPsReaderListener *group = DDS_Subscriber_get_forwardersI();

    DDS_PresentationDeadlineMissedStatus deadline;
    memset(&deadline, 0, sizeof(deadline));
    deadline.totalCount = 5;
    deadline.totalCountChange = 1;
    group->onRequestedDeadlineMissed(group, reader->presentation_reader, &deadline, worker);
    EXPECT_EQ(heard.count, 5);
    EXPECT_EQ(heard.other, 1);
    DDS_PresentationIncompatibleQosStatus incompatible;
    memset(&incompatible, 0, sizeof(incompatible));
    incompatible.totalCount = 2;
    incompatible.lastPolicyId = 11;
    group->onRequestedIncompatibleQos(group, reader->presentation_reader, &incompatible, worker);
    EXPECT_EQ(heard.count, 2);
    EXPECT_EQ(heard.other, 11);
    PRESSampleRejectedStatus rejected;
    memset(&rejected, 0, sizeof(rejected));
    rejected.totalCount = 3;
    rejected.lastReason = 2;
    group->onSampleRejected(group, reader->presentation_reader, &rejected, worker);
    EXPECT_EQ(heard.count, 3);
    EXPECT_EQ(heard.other, 2);
    DDS_PresentationChangedStatus liveliness;
    memset(&liveliness, 0, sizeof(liveliness));
    liveliness.counts[0] = 4;
    liveliness.counts[1] = 1;
    group->onLivelinessChanged(group, reader->presentation_reader, &liveliness, worker);
    EXPECT_EQ(heard.count, 4);
    EXPECT_EQ(heard.other, 1);
    const PRESPsSampleLostStatus lost = {7, 2, 0};
    group->onSampleLost(group, reader->presentation_reader, &lost, worker);
    EXPECT_EQ(heard.count, 7);
    EXPECT_EQ(heard.other, 0);
    DDS_PresentationMatchedStatus matched;
    memset(&matched, 0, sizeof(matched));
    matched.currentCount = 1;
    matched.totalCount = 6;
    group->onSubscriptionMatched(group, reader->presentation_reader, &matched, worker);
    EXPECT_EQ(heard.count, 1);
    EXPECT_EQ(heard.other, 6);
    EXPECT_EQ(heard.calls, "deadline,incompatible,rejected,liveliness,lost,matched,");
    EXPECT_EQ(heard.reader, reader);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(listened, reader), DDS_RETCODE_OK);

    /* The reader's own listener. */
    heard = Heard();
    DDS_DataReader *own = DDS_Subscriber_create_datareader(listened, &keyed->description, &DDS_DATAREADER_QOS_DEFAULT,
                                                           &callbacks, DDS_SAMPLE_LOST_STATUS);
    ASSERT_NE(own, nullptr);
    const PRESPsReaderListener *readerTable = DDS_DataReader_get_forwardersI();
    readerTable->onSampleLost(readerTable, own->presentation_reader, &lost, worker);
    EXPECT_EQ(heard.calls, "lost,");
    EXPECT_EQ(heard.reader, own);
    EXPECT_EQ(heard.count, 7);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(listened, own), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, listened), DDS_RETCODE_OK);
}

/* Instances are visited one at a time in handle order, and one instance is taken by its handle. */
TEST_F(DataWriterReaderTest, InstancesAreReadOneByOneAndTakenByHandle)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 10}, {2, 20}});
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    ASSERT_EQ(DDS_DataReader_read_or_take_next_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &DDS_HANDLE_NIL, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 1);
    const DDS_InstanceHandle_t first = DDS_SampleInfoSeq_get_reference(&infos, 0)->instance_handle;
    const int32_t firstKey = static_cast<const PairSample *>(received[0])->key;
    EXPECT_NE(first.kind, 0);
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);

    ASSERT_EQ(DDS_DataReader_read_or_take_next_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &first, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<const PairSample *>(received[0])->key, 3 - firstKey) << "the other instance";
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);

    ASSERT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &first, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(static_cast<const PairSample *>(received[0])->key, firstKey);
    EXPECT_EQ(DDS_SampleInfoSeq_get_reference(&infos, 0)->sample_state, 1) << "read before it was taken";
    ASSERT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DataReader_read_or_take_instance_untypedI(
                  reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
                  &first, nullptr, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_NO_DATA);
    DDS_SampleInfoSeq_finalize(&infos);
}

/* A topic made with a listener by the application hears an inconsistent topic that a peer reports. */
TEST_F(DataWriterReaderTest, ATopicsOwnListenerHearsAnInconsistentTopic)
{
    struct Heard {
        int calls = 0;
        DDS_Topic *topic = nullptr;
        DDS_InconsistentTopicStatus status = {};
    } heard;
    DDS_TopicListener listener = {};
    listener.listener_data = &heard;
    listener.on_inconsistent_topic = [](void *data, DDS_Topic *topic, const DDS_InconsistentTopicStatus *status) {
        Heard *h = static_cast<Heard *>(data);
        ++h->calls;
        h->topic = topic;
        h->status = *status;
    };
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "Heard", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT,
                                                          &listener, DDS_INCONSISTENT_TOPIC_STATUS);
    ASSERT_NE(topic, nullptr);
    listener.on_inconsistent_topic = nullptr;
    DDS_TopicListener read = {};
    ASSERT_EQ(DDS_Topic_get_listenerXI(topic, &read), DDS_RETCODE_OK);
    EXPECT_EQ(read.listener_data, &heard);
    EXPECT_NE(read.on_inconsistent_topic, nullptr) << "the topic keeps a copy of the application's listener";

    const PRESInconsistentTopicStatus status = {4, 2};
    DDS_TopicListener_forwardOnInconsistentTopicI(nullptr,
                                                  static_cast<PRESTopic *>(topic->description.presentation_topic),
                                                  &status, DDS_DomainParticipant_get_worker_per_threadI(participant));
    EXPECT_EQ(heard.calls, 1);
    EXPECT_EQ(heard.topic, topic);
    EXPECT_EQ(heard.status.total_count, 4);
    EXPECT_EQ(heard.status.total_count_change, 2);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/* Where a writer's QoS comes from, and which topics and publishers it may be made with. */
TEST_F(DataWriterReaderTest, WriterCreationResolvesTheQosAndChecksTopicAndPublisher)
{
    /* The topic's policies over the publisher's default. */
    DDS_TopicQos topicQos;
    DDS_TopicQos_initialize(&topicQos);
    ASSERT_EQ(DDS_Topic_get_qosI(keyed, &topicQos, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    topicQos.history.depth = 7;
    topicQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    DDS_Topic *deep = DDS_DomainParticipant_create_topic(participant, "Deep", "KeyedPair", &topicQos, nullptr, 0);
    DDS_TopicQos_finalize(&topicQos);
    ASSERT_NE(deep, nullptr);
    DDS_DataWriter *fromTopic = writerOn(deep, &DDS_DATAWRITER_QOS_USE_TOPIC_QOS);
    ASSERT_NE(fromTopic, nullptr);
    const PRESPsWriter *record = reinterpret_cast<const PRESPsWriter *>(
        reinterpret_cast<const char *>(fromTopic->presentation_writer) - offsetof(PRESPsWriter, endpointEntity));
    EXPECT_EQ(record->qos.history.depth, 7);
    DDS_DataWriter *fromDefault = writerOn(deep);
    ASSERT_NE(fromDefault, nullptr);
    record = reinterpret_cast<const PRESPsWriter *>(reinterpret_cast<const char *>(fromDefault->presentation_writer) -
                                                    offsetof(PRESPsWriter, endpointEntity));
    EXPECT_EQ(record->qos.history.depth, 1);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, fromTopic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, fromDefault), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, deep), DDS_RETCODE_OK);

    /* An enabled publisher refuses a disabled topic; a disabled publisher takes it, and its writer cannot be enabled. */
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Topic *dormant = DDS_DomainParticipant_create_topic_disabledI(participant, &needEnable, "Dormant", "KeyedPair",
                                                                      &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(dormant, nullptr);
    DdsLogCapture log;
    EXPECT_EQ(writerOn(dormant), nullptr);
    EXPECT_TRUE(log.contains("ERROR: topic is not enabled\n")) << log.output();
    DDS_Publisher *idle = DDS_DomainParticipant_create_publisher_disabledI(participant, &needEnable,
                                                                           &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(idle, nullptr);
    DDS_DataWriter *waiting =
        DDS_Publisher_create_datawriter_disabledI(idle, &needEnable, dormant, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(waiting, nullptr);
    EXPECT_FALSE(needEnable);
    log.clear();
    EXPECT_EQ(DDS_Entity_enable(&waiting->entity), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_TRUE(log.contains("parent publisher")) << log.output();
    EXPECT_FALSE(DDS_Entity_is_enabledI(&waiting->entity));
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, waiting), DDS_RETCODE_PRECONDITION_NOT_MET)
        << "a writer of another publisher";
    EXPECT_EQ(DDS_Publisher_delete_datawriter(idle, waiting), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, idle), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, dormant), DDS_RETCODE_OK);

    /* A publisher that disables asynchronous writing refuses asynchronous writers only. */
    DDS_PublisherQos syncOnlyQos;
    DDS_PublisherQos_initialize(&syncOnlyQos);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &syncOnlyQos), DDS_RETCODE_OK);
    syncOnlyQos.asynchronous_publisher.disable_asynchronous_write = DDS_BOOLEAN_TRUE;
    DDS_Publisher *syncOnly = DDS_DomainParticipant_create_publisher(participant, &syncOnlyQos, nullptr, 0);
    DDS_PublisherQos_finalize(&syncOnlyQos);
    ASSERT_NE(syncOnly, nullptr);
    DDS_DataWriterQos asyncQos;
    DDS_DataWriterQos_initialize(&asyncQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &asyncQos, "Keyed"), DDS_RETCODE_OK);
    asyncQos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    log.clear();
    EXPECT_EQ(DDS_Publisher_create_datawriter(syncOnly, keyed, &asyncQos, nullptr, 0), nullptr);
    EXPECT_TRUE(log.contains("inconsistent QoS policy: publish_mode\n")) << log.output();
    DDS_DataWriter *asyncElsewhere = writerOn(keyed, &asyncQos);
    EXPECT_NE(asyncElsewhere, nullptr) << log.output();
    DDS_DataWriterQos_finalize(&asyncQos);
    DDS_DataWriter *syncWriter =
        DDS_Publisher_create_datawriter(syncOnly, keyed, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    EXPECT_NE(syncWriter, nullptr) << log.output();
    if (asyncElsewhere != nullptr) {
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, asyncElsewhere), DDS_RETCODE_OK);
    }
    if (syncWriter != nullptr) {
        EXPECT_EQ(DDS_Publisher_delete_datawriter(syncOnly, syncWriter), DDS_RETCODE_OK);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, syncOnly), DDS_RETCODE_OK);

    /* Null arguments, in order. */
    for (const char *name : {"self", "topic", "qos"}) {
        log.clear();
        const std::string which = name;
        EXPECT_EQ(DDS_Publisher_create_datawriter(which == "self" ? nullptr : publisher,
                                                  which == "topic" ? nullptr : keyed,
                                                  which == "qos" ? nullptr : &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0),
                  nullptr);
        EXPECT_TRUE(log.contains("ERROR: Bad parameter: " + which + "\n")) << log.output();
    }
}

/* Only endpoints of the service-request type narrow to the typed service-request endpoints. */
TEST_F(DataWriterReaderTest, ServiceRequestEndpointsNarrowByTheirTopicsType)
{
    DDS_Topic *requests = DDS_DomainParticipant_create_topic(participant, "Requests", "DDS_ServiceRequest",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(requests, nullptr);
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataWriter *typed = DDS_Publisher_create_datawriter_disabledI(publisher, &needEnable, requests,
                                                                      &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataWriter *other = DDS_Publisher_create_datawriter_disabledI(publisher, &needEnable, keyed,
                                                                      &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *typedReader = DDS_Subscriber_create_datareader_disabledI(
        subscriber, &needEnable, &requests->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *otherReader = DDS_Subscriber_create_datareader_disabledI(
        subscriber, &needEnable, &keyed->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(typed, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(typedReader, nullptr);
    ASSERT_NE(otherReader, nullptr);
    DdsLogCapture log;
    EXPECT_EQ(DDS_ServiceRequestDataWriter_narrow(typed), typed);
    EXPECT_EQ(DDS_ServiceRequestDataWriter_narrow(other), nullptr);
    EXPECT_TRUE(log.contains("wrong type writer")) << log.output();
    EXPECT_EQ(DDS_ServiceRequestDataWriter_narrow(nullptr), nullptr);
    EXPECT_TRUE(log.contains("null writer")) << log.output();
    EXPECT_EQ(DDS_ServiceRequestDataReader_narrow(typedReader), typedReader);
    EXPECT_EQ(DDS_ServiceRequestDataReader_narrow(otherReader), nullptr);
    EXPECT_TRUE(log.contains("wrong type reader")) << log.output();

    /* Sequences that own their buffers hold no loan. */
    DDS_ServiceRequestSeq data = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    EXPECT_EQ(DDS_ServiceRequestDataReader_return_loan(typedReader, &data, &infos), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_ServiceRequestDataReader_return_loan(typedReader, nullptr, &infos), DDS_RETCODE_BAD_PARAMETER);

    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, typed), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, other), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, typedReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, otherReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, requests), DDS_RETCODE_OK);
}

/* The factory's hooks see a writer's creation: a skip makes none, and the after-hook still runs. */
TEST_F(DataWriterReaderTest, CreationHooksMaySkipAWriter)
{
    struct Seen {
        int before = 0;
        int after = 0;
        void *made = reinterpret_cast<void *>(1);
        bool skip = true;
        bool listenerWasNull = false;
    } seen;
    DDS_DomainParticipantFactoryEntityListener saved = factory->participantListener;
    factory->participantListener.listenerData = &seen;
    factory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAWRITER] = reinterpret_cast<void *>(
        +[](void *, void *, void *, void *listener, DDS_StatusMask *, DDS_Boolean *skip, void *data) -> void * {
            Seen *s = static_cast<Seen *>(data);
            ++s->before;
            s->listenerWasNull = static_cast<DDS_DataWriterListener *>(listener)->on_publication_matched == nullptr;
            *skip = s->skip;
            return s;
        });
    factory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_DATAWRITER] =
        reinterpret_cast<void *>(+[](void *endpoint, DDS_Boolean, void *cookie, void *data) {
            Seen *s = static_cast<Seen *>(data);
            EXPECT_EQ(cookie, data);
            ++s->after;
            s->made = endpoint;
        });
    DdsLogCapture log;
    EXPECT_EQ(writerOn(keyed), nullptr);
    EXPECT_TRUE(log.contains("!create DataWriter\n")) << log.output();
    EXPECT_EQ(seen.before, 1);
    EXPECT_EQ(seen.after, 1);
    EXPECT_EQ(seen.made, nullptr);
    EXPECT_TRUE(seen.listenerWasNull) << "a listener of nulls without one given";

    seen.skip = false;
    DDS_DataWriter *writer = writerOn(keyed);
    factory->participantListener = saved;
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(seen.made, writer);
    /* With a before-hook the writer has a listener copy, so the presentation writer has the forwarders. */
    const PRESPsWriter *record = reinterpret_cast<const PRESPsWriter *>(
        reinterpret_cast<const char *>(writer->presentation_writer) - offsetof(PRESPsWriter, endpointEntity));
    EXPECT_EQ(record->head.listener, DDS_DataWriter_get_forwardersI());
    DDS_DataWriter *plain = writerOn(keyed);
    ASSERT_NE(plain, nullptr);
    record = reinterpret_cast<const PRESPsWriter *>(reinterpret_cast<const char *>(plain->presentation_writer) -
                                                    offsetof(PRESPsWriter, endpointEntity));
    EXPECT_EQ(record->head.listener, nullptr) << "no listener, no hook: no forwarders";
}

/*
 * A reader's creation hooks work on copies the creation then uses: what the before-hook changes in the QoS is the
 * reader's, the after-hook sees the reader made, and a skip makes none.
 */
TEST_F(DataWriterReaderTest, CreationHooksShapeOrSkipAReader)
{
    struct Seen {
        int before = 0;
        int after = 0;
        void *made = reinterpret_cast<void *>(1);
        bool skip = false;
    } seen;
    DDS_DomainParticipantFactoryEntityListener saved = factory->participantListener;
    factory->participantListener.listenerData = &seen;
    factory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAREADER] = reinterpret_cast<void *>(
        +[](void *, void *, void *qos, void *, DDS_StatusMask *, DDS_Boolean *skip, void *data) -> void * {
            Seen *s = static_cast<Seen *>(data);
            ++s->before;
            static_cast<DDS_DataReaderQos *>(qos)->type_consistency.kind = DDS_DISALLOW_TYPE_COERCION;
            *skip = s->skip;
            return s;
        });
    factory->participantListener.slots[DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_DATAREADER] =
        reinterpret_cast<void *>(+[](void *endpoint, DDS_Boolean, void *cookie, void *data) {
            Seen *s = static_cast<Seen *>(data);
            EXPECT_EQ(cookie, data);
            ++s->after;
            s->made = endpoint;
        });
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(seen.made, reader);
    EXPECT_EQ(reader->type_consistency_kind, (DDS_Long)DDS_DISALLOW_TYPE_COERCION);
    EXPECT_EQ(DDS_DATAREADER_QOS_DEFAULT.type_consistency.kind, DDS_AUTO_TYPE_COERCION)
        << "the caller's QoS is untouched";

    seen.skip = true;
    DdsLogCapture log;
    EXPECT_EQ(readerOn(keyed), nullptr);
    factory->participantListener = saved;
    EXPECT_EQ(seen.made, nullptr);
    EXPECT_EQ(seen.before, 2);
    EXPECT_EQ(seen.after, 2);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
}

/* Publishers list their writers and subscribers their readers; a loaned sequence keeps what fits. */
TEST_F(DataWriterReaderTest, GroupsListTheirEndpoints)
{
    DDS_DataWriter *writers[3] = {writerOn(keyed), writerOn(keyed), writerOn(unkeyed)};
    for (DDS_DataWriter *w : writers) {
        ASSERT_NE(w, nullptr);
    }
    DDS_DataWriterSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Publisher_get_all_datawriters(publisher, &owned), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataWriterSeq_get_length(&owned), 3);
    for (DDS_DataWriter *w : writers) {
        bool found = false;
        for (DDS_Long i = 0; i < 3; ++i) {
            found = found || DDS_DataWriterSeq_get(&owned, i) == w;
        }
        EXPECT_TRUE(found);
    }
    DDS_DataWriterSeq_finalize(&owned);
    DDS_DataWriter *buffer[2] = {nullptr, nullptr};
    DDS_DataWriterSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataWriterSeq_loan_contiguous(&loaned, buffer, 0, 2));
    DdsLogCapture log;
    EXPECT_EQ(DDS_Publisher_get_all_datawriters(publisher, &loaned), DDS_RETCODE_OUT_OF_RESOURCES);
    EXPECT_EQ(DDS_DataWriterSeq_get_length(&loaned), 2);
    EXPECT_TRUE(log.contains("sequence out of space")) << log.output();
    DDS_DataWriterSeq_unloan(&loaned);

    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader_disabledI(subscriber, &needEnable, &keyed->description,
                                                                        &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    DDS_DataReaderSeq readers = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_Subscriber_get_all_datareaders(subscriber, &readers), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReaderSeq_get_length(&readers), 1);
    EXPECT_EQ(DDS_DataReaderSeq_get(&readers, 0), reader);
    DDS_DataReaderSeq_finalize(&readers);
}

TEST(WriteParamsTest, InitializeGivesTheDefaultsAndCopiesOwnTheirCookie)
{
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    EXPECT_FALSE(params.replace_auto);
    EXPECT_TRUE(DDS_SampleIdentity_equalsI(&params.identity, &DDS_AUTO_SAMPLE_IDENTITY));
    EXPECT_TRUE(DDS_SampleIdentity_equalsI(&params.related_sample_identity, &DDS_AUTO_SAMPLE_IDENTITY));
    EXPECT_EQ(params.source_timestamp.sec, -1);
    EXPECT_EQ(params.handle.kind, 0);
    EXPECT_EQ(DDS_OctetSeq_get_length(&params.cookie.value), 0);
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&params.cookie.value, 3, 3));
    *DDS_OctetSeq_get_reference(&params.cookie.value, 1) = 0x5A;
    params.flag = 0x8000;
    DDS_WriteParams_t copy;
    DDS_WriteParams_t_initialize(&copy);
    ASSERT_EQ(DDS_WriteParams_copy(&copy, &params), &copy);
    EXPECT_EQ(copy.flag, 0x8000u);
    ASSERT_EQ(DDS_OctetSeq_get_length(&copy.cookie.value), 3);
    EXPECT_EQ(*DDS_OctetSeq_get_reference(&copy.cookie.value, 1), 0x5A);
    EXPECT_NE(DDS_OctetSeq_get_reference(&copy.cookie.value, 0), DDS_OctetSeq_get_reference(&params.cookie.value, 0));
    EXPECT_EQ(DDS_WriteParams_copy(nullptr, &params), nullptr);

    /* A locally queued sample's information carries the parameters; a negative second is no timestamp. */
    params.source_timestamp = {-5, 7};
    params.identity.writer_guid.value[15] = 0x02;
    params.identity.sequence_number = {0, 9};
    DDS_SampleInfo info;
    DDS_WriteParams_to_sample_infoI(&params, &info);
    EXPECT_EQ(info.source_timestamp.sec, -1);
    EXPECT_EQ(info.source_timestamp.nanosec, 0u);
    EXPECT_EQ(info.flag, 0x8000u);
    EXPECT_EQ(info.virtual_writer_guid.objectId, 0x02u) << "host word order";
    EXPECT_EQ(info.original_virtual_sequence_number.low, 9u);
    DDS_WriteParams_t_finalize(&copy);
    DDS_WriteParams_t_finalize(&params);
}

} // namespace

namespace {

/* Cookies of the sizes that matter to a writer: a few octets, the history's cookie buffer size, and longer. */
struct CookieCase {
    const char *name;
    std::string octets;
};

std::vector<CookieCase> DataWriterReaderTest_cookieCases()
{
    std::string buffer(128, '\0');
    std::string longer(300, '\0');
    for (size_t i = 0; i < longer.size(); ++i) {
        longer[i] = static_cast<char>(i * 7 + 1);
        if (i < buffer.size()) {
            buffer[i] = static_cast<char>(255 - i);
        }
    }
    return {{"a few octets, one of them zero", std::string("a\0c", 3)},
            {"as long as the history's cookie buffers", buffer},
            {"longer than those buffers", longer}};
}

void DataWriterReaderTest_setCookie(DDS_WriteParams_t *params, const std::string &octets)
{
    ASSERT_TRUE(DDS_OctetSeq_from_array(&params->cookie.value, reinterpret_cast<const DDS_Octet *>(octets.data()),
                                        static_cast<DDS_Long>(octets.size())));
}

std::string DataWriterReaderTest_octetsOf(const DDS_Cookie_t *cookie)
{
    DDS_OctetSeq *value = const_cast<DDS_OctetSeq *>(&cookie->value);
    std::string octets;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(value); ++i) {
        octets += static_cast<char>(*DDS_OctetSeq_get_reference(value, i));
    }
    return octets;
}

} // namespace

TEST(WriteParamsTest, TheCookieReachesThePresentationParametersOctetForOctet)
{
    std::vector<CookieCase> cases = DataWriterReaderTest_cookieCases();
    cases.insert(cases.begin(), {"none", std::string()});
    for (const CookieCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        DataWriterReaderTest_setCookie(&params, c.octets);
        PRESPsWriteParams presentation;
        QELNtpTime time = {0, 0};
        PRESPsWriteCookie cookie;
        memset(&cookie, 0x5c, sizeof(cookie));
        DDS_WriteParams_to_presentation_paramsI(&params, &presentation, &time, &cookie);
        ASSERT_EQ(presentation.cookie, &cookie) << "the cookie lives in the caller's buffer";
        ASSERT_EQ(cookie.length, static_cast<int32_t>(c.octets.size()));
        if (!c.octets.empty()) {
            EXPECT_EQ(std::string(static_cast<const char *>(cookie.value), c.octets.size()), c.octets);
        }
        DDS_WriteParams_t_finalize(&params);
    }
}

/*
 * A cookie given with a write is kept with the sample and comes back to the writer's listener, length and octets,
 * when keep-last replaces the sample; a sample written without one is removed unheard.
 */
TEST_F(DataWriterReaderTest, AWritesCookieComesBackToTheListenerWhenItsSampleIsRemoved)
{
    std::vector<std::string> heard;
    DDS_DataWriterListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &heard;
    listener.on_sample_removed = [](void *data, DDS_DataWriter *, const DDS_Cookie_t *cookie) {
        static_cast<std::vector<std::string> *>(data)->push_back(DataWriterReaderTest_octetsOf(cookie));
    };
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    /* Kept for late joiners, a sample stays until the next write of its instance replaces it. */
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    qos.history.depth = 1;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, keyed, &qos, &listener, DDS_SAMPLE_REMOVED_STATUS);
    DDS_DataWriterQos_finalize(&qos);
    ASSERT_NE(writer, nullptr);

    const std::vector<CookieCase> cases = DataWriterReaderTest_cookieCases();
    std::vector<std::string> expected;
    int32_t value = 0;
    for (const CookieCase &c : cases) {
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        DataWriterReaderTest_setCookie(&params, c.octets);
        ASSERT_EQ(write(writer, 1, ++value, &params), DDS_RETCODE_OK) << c.name;
        EXPECT_EQ(heard.size(), expected.size()) << "only the sample this write replaced is gone: " << c.name;
        /* The history holds its own copy: what the application does with its cookie afterwards is its business. */
        std::fill(DDS_OctetSeq_get_reference(&params.cookie.value, 0),
                  DDS_OctetSeq_get_reference(&params.cookie.value, 0) + c.octets.size(), 0xEE);
        DDS_WriteParams_t_finalize(&params);
        expected.push_back(c.octets);
    }
    ASSERT_EQ(write(writer, 1, ++value), DDS_RETCODE_OK);
    ASSERT_EQ(write(writer, 1, ++value), DDS_RETCODE_OK);
    ASSERT_EQ(heard.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(heard[i].size(), expected[i].size()) << cases[i].name;
        EXPECT_EQ(heard[i], expected[i]) << cases[i].name;
    }
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

namespace {

/* A reader on a content-filtered topic is made on the related topic and keeps only the samples the filter passes. */
TEST_F(DataWriterReaderTest, AReaderOnAContentFilteredTopicTakesOnlyMatchingSamples)
{
    DDS_ContentFilteredTopic *filtered = createAtLeastTenTopic(participant, keyed);
    ASSERT_NE(filtered, nullptr);

    DdsLogCapture log;
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &filtered->description,
                                                              &DDS_DATAREADER_QOS_USE_TOPIC_QOS, nullptr, 0);
    ASSERT_NE(reader, nullptr) << log.output();
    EXPECT_TRUE(DDS_Entity_is_enabledI(&reader->entity));
    EXPECT_EQ(DDS_DataReader_get_topicdescription(reader), &filtered->description);
    EXPECT_TRUE(log.contains("created reader: topic=Keyed\n")) << log.output();
    EXPECT_EQ(DDS_Entity_get_instance_handle(&reader->entity).value[15], 0x07u) << "a keyed reader, as its topic";

    feed(reader, {{1, 3}, {2, 12}, {3, 10}, {4, 9}, {5, 40}});
    PairSample copies[10];
    memset(copies, 0, sizeof(copies));
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 10));
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 10, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    std::string seen;
    for (DDS_Long i = 0; i < count; ++i) {
        seen += std::to_string(copies[i].key) + ":" + std::to_string(copies[i].value) + ",";
    }
    EXPECT_EQ(seen, "2:12,3:10,5:40,");
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* A batching writer's writes and disposes go into its open batch and report the identities the writer gave them. */
TEST_F(DataWriterReaderTest, BatchingWritersWriteAndDisposeIntoTheirBatch)
{
    for (const bool batching : {false, true}) {
        SCOPED_TRACE(batching ? "batching" : "plain");
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Keyed"), DDS_RETCODE_OK);
        qos.batch.enable = batching ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        DdsLogCapture log;
        DDS_DataWriter *writer = writerOn(keyed, &qos);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr) << log.output();
        const PRESPsWriter *presentation = reinterpret_cast<const PRESPsWriter *>(
            reinterpret_cast<const char *>(writer->presentation_writer) - offsetof(PRESPsWriter, endpointEntity));
        ASSERT_NE(presentation->historyDriver, nullptr);
        QELBool flushPending = QEL_FALSE;
        EXPECT_EQ(PRESWriterHistoryDriver_getBatchInProgress(presentation->historyDriver, &flushPending), nullptr);

        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        params.replace_auto = DDS_BOOLEAN_TRUE;
        ASSERT_EQ(write(writer, 7, 1, &params), DDS_RETCODE_OK) << log.output();
        EXPECT_EQ(PRESWriterHistoryDriver_getBatchInProgress(presentation->historyDriver, &flushPending) != nullptr,
                  batching)
            << "only a batching writer holds an open batch";
        const DDS_InstanceHandle_t self = DDS_Entity_get_instance_handle(&writer->entity);
        EXPECT_EQ(memcmp(params.identity.writer_guid.value, self.value, 16), 0);
        const DDS_SequenceNumber_t first = params.identity.sequence_number;
        EXPECT_GE(first.low, 1u);
        params.identity = DDS_AUTO_SAMPLE_IDENTITY;
        ASSERT_EQ(write(writer, 8, 2, &params), DDS_RETCODE_OK) << log.output();
        EXPECT_EQ(params.identity.sequence_number.high, first.high);
        EXPECT_EQ(params.identity.sequence_number.low, first.low + 1);
        /* An identity of the application's own is the one the sample is written with, in a batch too. */
        DDS_SampleIdentity given = DDS_AUTO_SAMPLE_IDENTITY;
        memset(given.writer_guid.value, 0, 16);
        given.writer_guid.value[0] = 0x0A;
        given.writer_guid.value[15] = 0x03;
        given.sequence_number = {0, 40};
        params.identity = given;
        ASSERT_EQ(write(writer, 9, 3, &params), DDS_RETCODE_OK) << log.output();
        EXPECT_EQ(memcmp(params.identity.writer_guid.value, given.writer_guid.value, 16), 0);
        EXPECT_EQ(params.identity.sequence_number.high, 0);
        EXPECT_EQ(params.identity.sequence_number.low, 40u);
        DDS_WriteParams_t_finalize(&params);

        const PairSample key = {7, 0};
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &key, &DDS_HANDLE_NIL, nullptr),
                  DDS_RETCODE_OK)
            << log.output();
        EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK) << log.output();
    }
}

} // namespace

namespace {

/* Unreachable destinations and application acknowledgments reach the writer's listener converted; never a publisher's. */
TEST_F(DataWriterReaderTest, UnreachableDestinationsAndAcknowledgmentsReachTheWritersListener)
{
    struct Heard {
        DDS_DataWriter *writer = nullptr;
        DDS_Locator_t locator = DDS_LOCATOR_INITIALIZER;
        std::string encapsulations;
        DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
        DDS_SampleIdentity identity = {};
        std::string cookie;
        std::string response;
        bool valid = false;
        int calls = 0;
    } heard;
    DDS_DataWriterListener listener;
    memset(&listener, 0, sizeof(listener));
    listener.listener_data = &heard;
    listener.on_destination_unreachable = [](void *data, DDS_DataWriter *writer, const DDS_InstanceHandle_t *handle,
                                             const DDS_Locator_t *locator) {
        Heard *h = static_cast<Heard *>(data);
        ++h->calls;
        h->writer = writer;
        h->handle = *handle;
        h->locator.kind = locator->kind;
        h->locator.port = locator->port;
        memcpy(h->locator.address, locator->address, 16);
        DDS_EncapsulationIdSeq *ids = const_cast<DDS_EncapsulationIdSeq *>(&locator->encapsulations);
        for (DDS_Long i = 0; i < DDS_EncapsulationIdSeq_get_length(ids); ++i) {
            h->encapsulations += std::to_string(*DDS_EncapsulationIdSeq_get_reference(ids, i)) + ",";
        }
    };
    listener.on_application_acknowledgment = [](void *data, DDS_DataWriter *writer,
                                                const DDS_AcknowledgmentInfo *info) {
        Heard *h = static_cast<Heard *>(data);
        ++h->calls;
        h->writer = writer;
        h->handle = info->subscription_handle;
        h->identity = info->sample_identity;
        h->valid = info->valid_response_data;
        DDS_OctetSeq *cookie = const_cast<DDS_OctetSeq *>(&info->cookie.value);
        DDS_OctetSeq *response = const_cast<DDS_OctetSeq *>(&info->response_data.value);
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(cookie); ++i) {
            h->cookie += static_cast<char>(*DDS_OctetSeq_get_reference(cookie, i));
        }
        for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(response); ++i) {
            h->response += static_cast<char>(*DDS_OctetSeq_get_reference(response, i));
        }
    };
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, keyed, &DDS_DATAWRITER_QOS_DEFAULT, &listener, 0x40400000u);
    ASSERT_NE(writer, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    const PRESPsWriterListener *own = DDS_DataWriter_get_forwardersI();
    const PRESPsWriterListener *group = DDS_Publisher_get_forwardersI();
    EXPECT_EQ(group->onDestinationUnreachable, nullptr);
    EXPECT_EQ(group->onApplicationAcknowledgment, nullptr);

    DDS_InstanceHandle_t handle = DDS_HANDLE_NIL;
    handle.value[0] = 0x5a;
    struct LocatorCase {
        int32_t encapsulationCount;
        const char *expected;
    } locatorCases[] = {{0, ""}, {2, "1,6,"}, {8, "1,6,2,3,4,5,7,8,"}, {9, "1,6,2,3,4,5,7,8,"}};
    for (const LocatorCase &c : locatorCases) {
        heard = Heard();
        QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
        locator.kind = 1;
        locator.port = 7411;
        locator.address[12] = 127;
        locator.address[15] = 1;
        const uint16_t ids[] = {1, 6, 2, 3, 4, 5, 7, 8};
        memcpy(locator.encapsulations, ids, sizeof(ids));
        locator.encapsulationCount = c.encapsulationCount;
        own->onDestinationUnreachable(own, writer->presentation_writer,
                                      reinterpret_cast<const PRESPsInstanceHandle *>(&handle), &locator, worker);
        EXPECT_EQ(heard.calls, 1);
        EXPECT_EQ(heard.writer, writer);
        EXPECT_EQ(heard.handle.value[0], 0x5a);
        EXPECT_EQ(heard.locator.kind, 1);
        EXPECT_EQ(heard.locator.port, 7411u);
        EXPECT_EQ(heard.locator.address[12], 127);
        EXPECT_EQ(heard.locator.address[15], 1);
        EXPECT_EQ(heard.encapsulations, c.expected) << c.encapsulationCount;
    }

    char cookie[] = "ck";
    char response[] = "resp";
    struct AckCase {
        int32_t responseFlag;
        bool withOctets;
        bool valid;
        const char *cookie;
        const char *response;
    } ackCases[] = {{1, true, true, "ck", "resp"}, {0, true, false, "ck", "resp"}, {2, false, false, "", ""}};
    for (const AckCase &c : ackCases) {
        heard = Heard();
        PRESPsWriterAppAckRecord record;
        memset(&record, 0, sizeof(record));
        static_assert(sizeof(record.readerHandle) == sizeof(handle), "one handle layout");
        memcpy(&record.readerHandle, &handle, sizeof(handle));
        record.writerGuid = {{0x01020304u, 0x05060708u, 0x090a0b0cu}, 0x0d0e0f10u};
        record.sn = {2, 7};
        record.responseFlag = c.responseFlag;
        if (c.withOctets) {
            record.cookie = {2, 2, cookie};
            record.responseData = {4, 4, response};
        }
        own->onApplicationAcknowledgment(own, writer->presentation_writer, &record, worker);
        EXPECT_EQ(heard.calls, 1);
        EXPECT_EQ(heard.writer, writer);
        EXPECT_EQ(heard.handle.value[0], 0x5a);
        EXPECT_EQ(heard.identity.writer_guid.value[0], 0x01) << "network order";
        EXPECT_EQ(heard.identity.writer_guid.value[3], 0x04);
        EXPECT_EQ(heard.identity.writer_guid.value[15], 0x10);
        EXPECT_EQ(heard.identity.sequence_number.high, 2);
        EXPECT_EQ(heard.identity.sequence_number.low, 7u);
        EXPECT_EQ(heard.valid, c.valid);
        EXPECT_EQ(heard.cookie, c.cookie);
        EXPECT_EQ(heard.response, c.response);
    }
    DdsLogCapture log;
    DDS_AckResponseData_t_finalize(nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: self")) << log.output();
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
}

} // namespace

namespace {

/*
 * A reader's topic query is announced as a service request of its GUID on the participant's service-request
 * writer and withdrawn by disposing it; without that writer both fail, and a query never announced sends nothing.
 */
TEST_F(DataWriterReaderTest, TopicQueriesAreAnnouncedAndWithdrawnOnTheServiceRequestWriter)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    /* The query's GUID and selection are those of the presentation query behind it. */
    PRESTopicQuery presentation;
    memset(&presentation, 0, sizeof(presentation));
    presentation.guid.prefix.hostId = 0x09080706u;
    presentation.guid.prefix.appId = 0x05040302u;
    presentation.guid.prefix.instanceId = 0x01000102u;
    presentation.guid.objectId = 0x000000c1u;
    QELOsapiHeap_allocateString(&presentation.selection.filterExpression, strlen("key > 3"));
    strcpy(presentation.selection.filterExpression, "key > 3");
    presentation.selection.kind = DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS;
    DDS_TopicQuery query;
    memset(&query, 0, sizeof(query));
    query.handle = DDS_HANDLE_NIL;
    query.reader = reader;
    query.presentation_topic_query = &presentation;
    const DDS_GUID_t queryGuid = {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 0, 0, 0, 0xc1}};

    /* The request carries the query's GUID and its data: the selection, the reader's topic and GUID. */
    DDS_ServiceRequest request;
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    ASSERT_EQ(DDS_DataReader_initialize_service_request_for_topic_query(reader, &request, &query, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(request.service_id, DDS_SERVICE_ID_TOPIC_QUERY);
    EXPECT_EQ(memcmp(&request.instance_id, &queryGuid, sizeof(queryGuid)), 0);
    DDS_TopicQueryData data = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&data, &request));
    EXPECT_STREQ(data.topic_name, "Keyed");
    EXPECT_STREQ(data.topic_query_selection.filter_expression, "key > 3");
    EXPECT_EQ(data.topic_query_selection.kind, DDS_TOPIC_QUERY_SELECTION_KIND_CONTINUOUS);
    DDS_GUID_t readerGuid;
    DDS_Entity_get_guidI(&reader->entity, &readerGuid);
    EXPECT_EQ(memcmp(&data.original_related_reader_guid, &readerGuid, sizeof(readerGuid)), 0);
    DDS_TopicQueryData_finalize(&data);

    /* A selection given replaces the query's own. */
    DDS_TopicQuerySelection other;
    ASSERT_TRUE(DDS_TopicQuerySelection_initialize(&other));
    DDS_String_free(other.filter_expression);
    other.filter_expression = DDS_String_dup("value < 2");
    DDS_ServiceRequest_finalize(&request);
    ASSERT_TRUE(DDS_ServiceRequest_initialize(&request));
    ASSERT_EQ(DDS_DataReader_initialize_service_request_for_topic_query(reader, &request, &query, &other),
              DDS_RETCODE_OK);
    DDS_TopicQueryData replaced = DDS_TOPIC_QUERY_DATA_INITIALIZER;
    ASSERT_TRUE(DDS_TopicQueryHelper_topic_query_data_from_service_request(&replaced, &request));
    EXPECT_STREQ(replaced.topic_query_selection.filter_expression, "value < 2");
    DDS_TopicQueryData_finalize(&replaced);
    DDS_TopicQuerySelection_finalize(&other);

    /* Without a service-request writer. */
    DDS_Builtin *builtin = DDS_DomainParticipant_get_builtin_recordI(participant);
    DDS_DataWriter *builtinWriter = builtin->service_request_writer;
    builtin->service_request_writer = nullptr;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DataReader_dispose_topic_query(reader, &query), DDS_RETCODE_OK) << "never announced";
        EXPECT_EQ(log.output(), "");
        EXPECT_EQ(DDS_DataReader_announce_topic_query(reader, &query, nullptr), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("ERROR: Failed to get service request writer")) << log.output();
        EXPECT_EQ(memcmp(&query.handle, &DDS_HANDLE_NIL, sizeof(DDS_HANDLE_NIL)), 0);
    }

    /* With one: the handle of the announced instance is kept, and the dispose names it. */
    DDS_Topic *requests = DDS_DomainParticipant_create_topic(participant, "Requests", "DDS_ServiceRequest",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(requests, nullptr);
    /* Requests have no size bound: larger ones than this come from the heap. */
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writerQos, "Requests"), DDS_RETCODE_OK);
    DDS_PropertyQosPolicyHelper_add_property(&writerQos.property,
                                             "dds.data_writer.history.memory_manager.fast_pool.pool_buffer_max_size",
                                             "1024", DDS_BOOLEAN_FALSE);
    DDS_DataWriter *writer = writerOn(requests, &writerQos);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);
    builtin->service_request_writer = writer;
    EXPECT_EQ(DDS_DataReader_announce_topic_query(reader, &query, nullptr), DDS_RETCODE_OK);
    const DDS_InstanceHandle_t expected = DDS_ServiceRequestDataWriter_register_instance(writer, &request);
    EXPECT_NE(memcmp(&query.handle, &DDS_HANDLE_NIL, sizeof(DDS_HANDLE_NIL)), 0);
    EXPECT_EQ(memcmp(query.handle.value, expected.value, sizeof(expected.value)), 0)
        << "the instance of the query's GUID";
    EXPECT_EQ(DDS_DataReader_dispose_topic_query(reader, &query), DDS_RETCODE_OK);

    /* The factory's hooks: enabling announces; releasing withdraws, then tells the listener's topic-query pair. */
    const DDS_EntityServices *services = DDS_EntityServices_get();
    ASSERT_NE(services->DDS_DataReader_enable_topic_queryI, nullptr);
    ASSERT_NE(services->DDS_DataReader_finalize_topic_query, nullptr);
    int released = 0;
    query.user_object = &released;
    DDS_DomainParticipantFactoryHookNotification listeners[9];
    memset(listeners, 0, sizeof(listeners));
    listeners[8].callback = [](void *data, void *userObject, void *) {
        EXPECT_EQ(data, userObject);
        ++*static_cast<int *>(data);
    };
    listeners[8].userData = &released;
    query.handle = DDS_HANDLE_NIL;
    EXPECT_TRUE(services->DDS_DataReader_enable_topic_queryI(nullptr, &query, nullptr));
    EXPECT_NE(memcmp(&query.handle, &DDS_HANDLE_NIL, sizeof(DDS_HANDLE_NIL)), 0);
    EXPECT_TRUE(services->DDS_DataReader_finalize_topic_query(listeners, &query, nullptr));
    EXPECT_EQ(released, 1);

    builtin->service_request_writer = nullptr;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DataReader_dispose_topic_query(reader, &query), DDS_RETCODE_ERROR);
        EXPECT_TRUE(log.contains("ERROR: Failed to get service request writer")) << log.output();
        EXPECT_FALSE(services->DDS_DataReader_finalize_topic_query(listeners, &query, nullptr));
        EXPECT_TRUE(log.contains("!dispose TopicQuery")) << log.output();
        EXPECT_EQ(released, 1) << "a query still announced is not released";
        query.handle = DDS_HANDLE_NIL;
        EXPECT_FALSE(services->DDS_DataReader_enable_topic_queryI(nullptr, &query, nullptr));
        EXPECT_TRUE(log.contains("!announce TopicQuery")) << log.output();
    }
    builtin->service_request_writer = builtinWriter;
    DDS_ServiceRequest_finalize(&request);
    PRESTopicQuerySelection_finalize(&presentation.selection);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, requests), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* The typed readers lend or copy by their sequence's shape, and lent sequences go back through return_loan. */
TEST_F(DataWriterReaderTest, TypedReadersLendOrCopyThroughTheUntypedReads)
{
    DDS_Topic *requests = DDS_DomainParticipant_create_topic(participant, "Requests", "DDS_ServiceRequest",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(requests, nullptr);
    DDS_Topic *messages = DDS_DomainParticipant_create_topic(participant, "Messages", "ParticipantGenericMessage",
                                                             &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(messages, nullptr);
    /* Neither type has a size bound: the builtin readers' buffer bound, and every message kept. */
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, "Messages"),
              DDS_RETCODE_OK);
    DDS_PropertyQosPolicyHelper_add_property(&readerQos.property,
                                             "dds.data_reader.history.memory_manager.fast_pool.pool_buffer_max_size",
                                             "512", DDS_BOOLEAN_FALSE);
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    readerQos.resource_limits.max_samples = 16;
    readerQos.resource_limits.max_samples_per_instance = 16;
    readerQos.resource_limits.initial_samples = 4;
    DDS_DataReader *requestReader = readerOn(requests, &readerQos);
    DDS_DataReader *reader = readerOn(messages, &readerQos);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(requestReader, nullptr);
    ASSERT_NE(reader, nullptr);
    DdsLogCapture log;
    EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_narrow(requestReader), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: wrong type reader")) << log.output();
    EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_narrow(nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: null reader")) << log.output();
    EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_narrow(reader), reader);
    EXPECT_EQ(DDS_ServiceRequestDataReader_narrow(reader), nullptr);
    EXPECT_EQ(DDS_ServiceRequestDataReader_narrow(requestReader), requestReader);

    /* Nothing to read: 11 with the length 0. */
    DDS_ServiceRequestSeq requestData = DDS_SEQUENCE_INITIALIZER;
    DDS_SampleInfoSeq requestInfos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_ServiceRequestSeq_set_maximum(&requestData, 2));
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&requestInfos, 2));
    EXPECT_EQ(DDS_ServiceRequestDataReader_read_next_instance(requestReader, &requestData, &requestInfos, -1,
                                                              &DDS_HANDLE_NIL, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                              DDS_ANY_STATE_MASK),
              DDS_RETCODE_NO_DATA);
    EXPECT_EQ(DDS_ServiceRequestSeq_get_length(&requestData), 0);
    EXPECT_EQ(DDS_ServiceRequestDataReader_read_next_instance(requestReader, nullptr, &requestInfos, -1,
                                                              &DDS_HANDLE_NIL, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                              DDS_ANY_STATE_MASK),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_ServiceRequestSeq_finalize(&requestData);
    DDS_SampleInfoSeq_finalize(&requestInfos);

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Messages"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    auto feedMessages = [&](DDS_UnsignedLong first, DDS_UnsignedLong count) {
        for (DDS_UnsignedLong n = first; n < first + count; ++n) {
            DDS_ParticipantGenericMessage message;
            memset(&message, 0, sizeof(message));
            ASSERT_TRUE(DDS_ParticipantGenericMessage_t_initialize_ex(&message, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
            message.message_identity.sequence_number.low = n;
            ASSERT_EQ(
                DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &message, &kRemoteWriter, &params),
                DDS_RETCODE_OK)
                << log.output();
            DDS_ParticipantGenericMessage_t_finalize_ex(&message, DDS_BOOLEAN_TRUE);
        }
    };

    struct Case {
        const char *name;
        DDS_Long maximum; /* 0 lends */
        DDS_Long maxSamples;
        const char *expected;
    } cases[] = {{"lent take of everything", 0, -1, "1,2,3,"},
                 {"copied take up to the maximum", 2, -1, "1,2,"},
                 {"lent take of max_samples", 0, 1, "1,"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        feedMessages(1, 3);
        DDS_ParticipantGenericMessageSeq data = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
        if (c.maximum > 0) {
            ASSERT_TRUE(DDS_ParticipantGenericMessageSeq_set_maximum(&data, c.maximum));
            ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, c.maximum));
        }
        ASSERT_EQ(DDS_ParticipantGenericMessageDataReader_take(reader, &data, &infos, c.maxSamples, DDS_ANY_STATE_MASK,
                                                               DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK),
                  DDS_RETCODE_OK)
            << log.output();
        EXPECT_EQ(DDS_ParticipantGenericMessageSeq_has_ownership(&data), c.maximum > 0);
        std::string seen;
        for (DDS_Long i = 0; i < DDS_ParticipantGenericMessageSeq_get_length(&data); ++i) {
            seen +=
                std::to_string(
                    DDS_ParticipantGenericMessageSeq_get_reference(&data, i)->message_identity.sequence_number.low) +
                ",";
        }
        EXPECT_EQ(seen, c.expected);
        EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_return_loan(reader, &data, &infos), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_ParticipantGenericMessageSeq_get_length(&data), c.maximum > 0 ? 2 : 0)
            << "a loan goes back, copies stay";
        EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_return_loan(reader, nullptr, &infos),
                  DDS_RETCODE_BAD_PARAMETER);
        DDS_ParticipantGenericMessageSeq_finalize(&data);
        DDS_SampleInfoSeq_finalize(&infos);
        /* What the case left is taken away for the next one. */
        DDS_ParticipantGenericMessageSeq rest = DDS_SEQUENCE_INITIALIZER;
        DDS_SampleInfoSeq restInfos = DDS_SEQUENCE_INITIALIZER;
        if (DDS_ParticipantGenericMessageDataReader_take(reader, &rest, &restInfos, -1, DDS_ANY_STATE_MASK,
                                                         DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK) == DDS_RETCODE_OK) {
            EXPECT_EQ(DDS_ParticipantGenericMessageDataReader_return_loan(reader, &rest, &restInfos), DDS_RETCODE_OK);
        }
        DDS_ParticipantGenericMessageSeq_finalize(&rest);
        DDS_SampleInfoSeq_finalize(&restInfos);
    }
    DDS_WriteParams_t_finalize(&params);

    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, requestReader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, requests), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, messages), DDS_RETCODE_OK);
}

} // namespace

namespace {

/* A dispose on an unkeyed topic adds nothing to the writer's history: the next write takes the next number. */
TEST_F(DataWriterReaderTest, AnUnkeyedDisposeLeavesNoSample)
{
    DDS_DataWriter *writer = writerOn(unkeyed);
    ASSERT_NE(writer, nullptr);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.replace_auto = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(write(writer, 1, 1, &params), DDS_RETCODE_OK);
    const DDS_SequenceNumber_t first = params.identity.sequence_number;
    const PairSample sample = {1, 1};
    for (int i = 0; i < 3; ++i) {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &DDS_HANDLE_NIL, nullptr),
                  DDS_RETCODE_OK);
        EXPECT_TRUE(log.contains("disposing unkeyed instance")) << log.output();
    }
    params.identity = DDS_AUTO_SAMPLE_IDENTITY;
    ASSERT_EQ(write(writer, 1, 2, &params), DDS_RETCODE_OK);
    EXPECT_EQ(params.identity.sequence_number.high, first.high);
    EXPECT_EQ(params.identity.sequence_number.low, first.low + 1);
    DDS_WriteParams_t_finalize(&params);
}

/* Copies stop at the owned maximum even when more samples are there; the rest stay for the next read. */
TEST_F(DataWriterReaderTest, CopiesStopAtTheOwnedMaximum)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    feed(reader,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}, {11, 11}, {12, 12}});
    struct Case {
        DDS_Long maxSamples;
        DDS_Long expected;
    } cases[] = {{-1, 10}, {3, 3}};
    for (const Case &c : cases) {
        DDS_SampleInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
        ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&owned, 10));
        PairSample copies[10];
        memset(copies, 0, sizeof(copies));
        DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
        void **received = nullptr;
        DDS_Long count = -1;
        EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(
                      reader, &isLoan, &received, &count, &owned, 0, 10, DDS_BOOLEAN_TRUE, copies, sizeof(PairSample),
                      c.maxSamples, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
                  DDS_RETCODE_OK);
        EXPECT_FALSE(isLoan);
        EXPECT_EQ(count, c.expected) << c.maxSamples;
        EXPECT_EQ(DDS_SampleInfoSeq_get_length(&owned), c.expected);
        DDS_SampleInfoSeq_finalize(&owned);
    }
    /* Read, not taken: a lending read still finds all twelve. */
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    ASSERT_EQ(lendAll(reader, false, &isLoan, &received, &count, &infos), DDS_RETCODE_OK);
    EXPECT_TRUE(isLoan);
    EXPECT_EQ(count, 12);
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
}

} // namespace

namespace {

/*
 * The instance of the key among every sample a lending read (or take) finds, nil when none; count is how many it
 * found.
 */
DDS_InstanceHandle_t instanceOfKey(DDS_DataReader *reader, int32_t key, DDS_Boolean take, DDS_Long *count)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    *count = -1;
    DDS_InstanceHandle_t found = DDS_HANDLE_NIL;
    EXPECT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, count, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                   nullptr, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take),
              DDS_RETCODE_OK);
    for (DDS_Long i = 0; i < *count; ++i) {
        if (static_cast<const PairSample *>(received[i])->key == key) {
            found = DDS_SampleInfoSeq_get_reference(&infos, i)->instance_handle;
        }
    }
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, *count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    return found;
}

/* The keys a lending read with the given state masks finds, sorted; "x" is a sample without data, "none" nothing. */
std::string keysReadWith(DDS_DataReader *reader, DDS_UnsignedLong sampleStates, DDS_UnsignedLong viewStates,
                         DDS_UnsignedLong instanceStates)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = -1;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(PairSample), -1,
        sampleStates, viewStates, instanceStates, DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK) {
        DDS_SampleInfoSeq_finalize(&infos);
        return result == DDS_RETCODE_NO_DATA ? "none" : "error " + std::to_string(result);
    }
    std::vector<std::string> keys;
    for (DDS_Long i = 0; i < count; ++i) {
        const bool valid = DDS_SampleInfoSeq_get_reference(&infos, i)->valid_data;
        keys.push_back(valid ? std::to_string(static_cast<const PairSample *>(received[i])->key) : "x");
    }
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, received, count, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    std::sort(keys.begin(), keys.end());
    std::string text;
    for (const std::string &key : keys) {
        text += key + ",";
    }
    return text;
}

} // namespace

/* A read selects by the sample, view and instance states it is given; bits outside a kind's states are ignored. */
TEST_F(DataWriterReaderTest, ReadsSelectTheSampleViewAndInstanceStatesTheyAreGiven)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 1}, {2, 2}});
    ASSERT_EQ(keysReadWith(reader, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK), "1,2,");
    feed(reader, {{3, 3}, {2, 4}});
    /* Everything read once; then instance 1 is disposed (its read sample stays) and a new instance 4 arrives. */
    DDS_Long count = -1;
    const DDS_InstanceHandle_t first = instanceOfKey(reader, 1, DDS_BOOLEAN_FALSE, &count);
    ASSERT_NE(first.kind, 0);
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    params.handle = first;
    ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, &params,
                                                                              PRES_PS_READER_ADD_SAMPLE_DISPOSE),
              DDS_RETCODE_OK);
    feed(reader, {{4, 4}});

    /* In order: a read marks what it finds read and its instances not new, which the later rows see. */
    struct Case {
        DDS_UnsignedLong sample;
        DDS_UnsignedLong view;
        DDS_UnsignedLong instance;
        const char *expected;
    } cases[] = {
        {1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "1,2,3,"},
        {0xfff1u, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "1,2,3,"},
        {DDS_ANY_STATE_MASK, 2, 1, "2,3,"},
        {2, 2, DDS_ANY_STATE_MASK, "x,"},
        {2, 1, 2, "none"},
        {2, 1, 1, "4,"},
        {2, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "none"},
        {DDS_ANY_STATE_MASK, 1, DDS_ANY_STATE_MASK, "none"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, 2, "1,x,"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, 4, "none"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, 6, "1,x,"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, 0xfff9u, "2,3,4,"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "1,2,3,4,x,"},
        {0, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "none"},
        {DDS_ANY_STATE_MASK, 0, DDS_ANY_STATE_MASK, "none"},
        {DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, 0, "none"},
        {0xfffcu, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, "none"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(keysReadWith(reader, c.sample, c.view, c.instance), c.expected)
            << std::hex << c.sample << "/" << c.view << "/" << c.instance;
    }
}

/* A filter whose compile refuses the expression's parameters makes no content-filtered topic, and leaves none behind. */
TEST_F(DataWriterReaderTest, AFilterThatRefusesItsParametersMakesNoFilteredTopic)
{
    DDS_ContentFilter filter;
    memset(&filter, 0, sizeof(filter));
    filter.compile = AtLeastFilter::compile;
    filter.evaluate = AtLeastFilter::evaluate;
    filter.finalize = AtLeastFilter::finalize;
    ASSERT_EQ(DDS_ContentFilter_register_filter(participant, "AtLeast", &filter, AtLeastFilter::evaluateSerialized,
                                                nullptr, nullptr, 0),
              DDS_RETCODE_OK);
    DDS_StringSeq none = DDS_SEQUENCE_INITIALIZER;
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_create_contentfilteredtopic_with_filter(participant, "Refused", keyed,
                                                                            "value >= %0", &none, "AtLeast"),
              nullptr)
        << log.output();
    /* The name is free again: the same topic with its parameter is made. */
    DDS_StringSeq one = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&one, 1, 1));
    *DDS_StringSeq_get_reference(&one, 0) = DDS_String_dup("10");
    DDS_ContentFilteredTopic *made = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "Refused", keyed, "value >= %0", &one, "AtLeast");
    DDS_StringSeq_finalize(&one);
    ASSERT_NE(made, nullptr) << log.output();
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, made), DDS_RETCODE_OK);
}

/* Strings read as copies land in the application's elements, whether an element held a string before or not. */
TEST_F(DataWriterReaderTest, StringsReadAsCopiesFillTheApplicationsElements)
{
    ASSERT_EQ(DDS_StringTypeSupport_register_type(participant, "DDS::String"), DDS_RETCODE_OK);
    DDS_Topic *text =
        DDS_DomainParticipant_create_topic(participant, "Text", "DDS::String", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(text, nullptr);
    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &readerQos, "Text"), DDS_RETCODE_OK);
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReader *reader = readerOn(text, &readerQos);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);

    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, "Text"), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &kRemoteWriter, &qos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&qos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const std::string longer(300, 'x');
    for (const char *sent : {"first", "", longer.c_str()}) {
        char *sample = const_cast<char *>(sent);
        ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &kRemoteWriter, &params),
                  DDS_RETCODE_OK)
            << sent;
    }
    DDS_WriteParams_t_finalize(&params);

    char *copies[3] = {nullptr, DDS_String_dup(longer.c_str()), nullptr};
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&infos, 3));
    DDS_Boolean isLoan = DDS_BOOLEAN_TRUE;
    void **received = nullptr;
    DDS_Long count = -1;
    DdsLogCapture log;
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &infos, 0, 3, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(char *), -1, DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK)
        << log.output();
    EXPECT_FALSE(isLoan);
    ASSERT_EQ(count, 3);
    ASSERT_NE(copies[0], nullptr);
    ASSERT_NE(copies[1], nullptr);
    ASSERT_NE(copies[2], nullptr);
    EXPECT_STREQ(copies[0], "first");
    EXPECT_STREQ(copies[1], "");
    EXPECT_EQ(std::string(copies[2]), longer);
    for (char *copy : copies) {
        DDS_String_free(copy);
    }
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, text), DDS_RETCODE_OK);
}

/* A copy of samples with and without data keeps each sample beside its own information. */
TEST_F(DataWriterReaderTest, CopiesOfSamplesWithoutDataStayBesideTheirInformation)
{
    DDS_DataReader *reader = readerOn(keyed);
    ASSERT_NE(reader, nullptr);
    feed(reader, {{1, 10}, {2, 20}, {3, 30}});
    DDS_Long count = -1;
    const DDS_InstanceHandle_t second = instanceOfKey(reader, 2, DDS_BOOLEAN_TRUE, &count);
    ASSERT_EQ(count, 3);
    ASSERT_NE(second.kind, 0);
    /* Instance 2 is disposed between two new samples of the others: a sample without data in the middle. */
    feed(reader, {{1, 11}});
    DDS_WriteParams_t params = DDS_WRITEPARAMS_DEFAULT;
    params.handle = second;
    ASSERT_EQ(DDS_DataReader_add_dispose_or_unregister_to_remote_writer_queue(reader, &kRemoteWriter, &params,
                                                                              PRES_PS_READER_ADD_SAMPLE_DISPOSE),
              DDS_RETCODE_OK);
    feed(reader, {{3, 31}});

    DDS_SampleInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_SampleInfoSeq_set_maximum(&owned, 10));
    PairSample copies[10];
    memset(copies, 0, sizeof(copies));
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &received, &count, &owned, 0, 10, DDS_BOOLEAN_TRUE,
                                                   copies, sizeof(PairSample), -1, 2, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_BOOLEAN_TRUE),
              DDS_RETCODE_OK);
    ASSERT_EQ(count, DDS_SampleInfoSeq_get_length(&owned)) << "one information per sample";
    std::vector<std::string> seen;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&owned, i);
        const bool ofSecond = memcmp(info->instance_handle.value, second.value, 16) == 0;
        seen.push_back(info->valid_data ? std::to_string(copies[i].key) + ":" + std::to_string(copies[i].value)
                                        : std::string("disposed ") + (ofSecond ? "2" : "?"));
    }
    std::sort(seen.begin(), seen.end());
    std::string sorted;
    for (const std::string &each : seen) {
        sorted += each + ",";
    }
    EXPECT_EQ(sorted, "1:11,3:31,disposed 2,");
    DDS_SampleInfoSeq_finalize(&owned);
}
