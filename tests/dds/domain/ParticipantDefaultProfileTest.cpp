#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"
#include "support/TestDomain.h"

namespace {

/*
 * The process factory reading only the document a test gives it; a participant created meanwhile takes the
 * document's default profile as its own defaults.
 */
class ParticipantDefaultProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        ASSERT_EQ(DDS_DomainParticipantFactoryQos_copy(&savedQos, &factory->qos), DDS_RETCODE_OK);
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &savedQos), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&savedQos);
        DDS_ParticipantChannel_g_operations = saved;
    }
    void useDocument(const char *text)
    {
        DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
        DDS_DomainParticipantFactoryQos_get_defaultI(&qos);
        qos.resource_limits.max_objects_per_thread = factory->qos.resource_limits.max_objects_per_thread;
        qos.profile.skip_working_directory_files = DDS_BOOLEAN_TRUE;
        qos.profile.skip_environment_list = DDS_BOOLEAN_TRUE;
        qos.profile.skip_resource_file = DDS_BOOLEAN_TRUE;
        if (text != nullptr) {
            ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.profile.xml_string_list, 1, 1));
            DDS_String_replace(DDS_StringSeq_get_reference(&qos.profile.xml_string_list, 0), text);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_set_qos(factory, &qos), DDS_RETCODE_OK);
        DDS_DomainParticipantFactoryQos_finalize(&qos);
    }
    void create()
    {
        participant = LoopbackParticipant_create(factory, TestDomain_for("ParticipantDefaultProfile"), {});
        ASSERT_NE(participant, nullptr);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_ParticipantChannelOperations saved;
    DDS_DomainParticipantFactoryQos savedQos = DDS_DomainParticipantFactoryQos_INITIALIZER;
};

/* A default QoS profile gives the participant its publisher and writer defaults; what it leaves out stays. */
TEST_F(ParticipantDefaultProfileTest, TheDefaultProfileSetsTheParticipantsDefaults)
{
    useDocument("<dds><qos_library name=\"Lib\"><qos_profile name=\"Chosen\" is_default_qos=\"true\">"
                "<publisher_qos><entity_factory><autoenable_created_entities>false</autoenable_created_entities>"
                "</entity_factory></publisher_qos>"
                "<datawriter_qos><history><depth>4</depth></history></datawriter_qos>"
                "<datareader_qos topic_filter=\"Fast*\"><history><depth>9</depth></history></datareader_qos>"
                "</qos_profile></qos_library></dds>");
    create();

    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&publisher);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(participant, &publisher), DDS_RETCODE_OK);
    EXPECT_FALSE(publisher.entity_factory.autoenable_created_entities);
    DDS_PublisherQos_finalize(&publisher);
    DDS_SubscriberQos subscriber = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&subscriber);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriber), DDS_RETCODE_OK);
    EXPECT_TRUE(subscriber.entity_factory.autoenable_created_entities);
    DDS_SubscriberQos_finalize(&subscriber);

    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos_initialize(&writer);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant, &writer, "Any"),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 4);
    DDS_DataWriterQos_finalize(&writer);
    /* The reader defaults follow the profile by topic name. */
    const struct {
        const char *topic;
        DDS_Long depth;
    } readers[] = {{"FastLane", 9}, {"Slow", 1}};
    for (const auto &c : readers) {
        DDS_DataReaderQos reader = DDS_DataReaderQos_INITIALIZER;
        DDS_DataReaderQos_initialize(&reader);
        ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos_w_topic_name(participant, &reader, c.topic),
                  DDS_RETCODE_OK);
        EXPECT_EQ(reader.history.depth, c.depth) << c.topic;
        DDS_DataReaderQos_finalize(&reader);
    }
}

/* Groups made under a default profile keep taking their endpoint defaults from it, by topic name. */
TEST_F(ParticipantDefaultProfileTest, GroupsTakeTheirEndpointDefaultsFromTheDefaultProfile)
{
    useDocument("<dds><qos_library name=\"Lib\"><qos_profile name=\"Chosen\" is_default_qos=\"true\">"
                "<datawriter_qos topic_filter=\"Fast*\"><history><depth>6</depth></history></datawriter_qos>"
                "<datareader_qos topic_filter=\"Fast*\"><history><depth>9</depth></history></datareader_qos>"
                "</qos_profile></qos_library></dds>");
    create();
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    const struct {
        const char *topic;
        DDS_Long writerDepth;
        DDS_Long readerDepth;
    } cases[] = {{"FastLane", 6, 9}, {"Slow", 1, 1}};
    for (const auto &c : cases) {
        DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
        DDS_DataWriterQos_initialize(&writer);
        ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &writer, c.topic), DDS_RETCODE_OK);
        EXPECT_EQ(writer.history.depth, c.writerDepth) << c.topic;
        DDS_DataWriterQos_finalize(&writer);
        DDS_DataReaderQos reader = DDS_DataReaderQos_INITIALIZER;
        DDS_DataReaderQos_initialize(&reader);
        ASSERT_EQ(DDS_Subscriber_get_default_datareader_qos_w_topic_name(subscriber, &reader, c.topic), DDS_RETCODE_OK);
        EXPECT_EQ(reader.history.depth, c.readerDepth) << c.topic;
        DDS_DataReaderQos_finalize(&reader);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
}

/* Without a default profile the participant keeps the library defaults. */
TEST_F(ParticipantDefaultProfileTest, WithoutADefaultProfileTheLibraryDefaultsStay)
{
    useDocument("<dds><qos_library name=\"Lib\"><qos_profile name=\"NotChosen\">"
                "<datawriter_qos><history><depth>4</depth></history></datawriter_qos>"
                "</qos_profile></qos_library></dds>");
    create();
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos_initialize(&writer);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(participant, &writer, "Any"),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 1);
    DDS_DataWriterQos_finalize(&writer);
}

} // namespace
