#include <gtest/gtest.h>

#include "FactoryTestSupport.h"
#include "QosProviderFixture.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PublisherQos.h"
#include "dds/qos/SubscriberQos.h"
#include "dds/qos/TopicQos.h"

namespace {

class QosProviderLookup : public QosProviderFixture {
protected:
    void SetUp() override
    {
        QosProviderFixture::SetUp();
        addString("<dds><qos_library name=\"L\">"
                  "<qos_profile name=\"P\"><datawriter_qos><history><kind>KEEP_ALL_HISTORY_QOS</kind></history>"
                  "</datawriter_qos><datawriter_qos topic_filter=\"A*\"><history><depth>7</depth></history>"
                  "</datawriter_qos></qos_profile>"
                  "<datawriter_qos name=\"Bare\"><history><depth>5</depth></history></datawriter_qos>"
                  "</qos_library>"
                  "</dds>");
        ASSERT_EQ(load(), DDS_RETCODE_OK);
    }
};

TEST_F(QosProviderLookup, ProfileElementIsChosenByTopic)
{
    DDS_DataWriterQos qos = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &qos, "L", "P", "Alpha"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.depth, 7);
    ASSERT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &qos, "L", "P", "Beta"), DDS_RETCODE_OK);
    EXPECT_EQ(qos.history.kind, DDS_KEEP_ALL_HISTORY_QOS);
    DDS_DataWriterQos_finalize(&qos);
}

TEST_F(QosProviderLookup, BareElementAnswersItsKindAndDefaultsOtherwise)
{
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    ASSERT_EQ(DDS_QosProvider_get_datawriter_qos_from_profile(provider_, &writer, "L", "Bare", "Anything"),
              DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 5);
    DDS_DataWriterQos_finalize(&writer);

    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    DDS_TopicQos defaults = DDS_TopicQos_INITIALIZER;
    DDS_TopicQos_get_defaultI(&defaults);
    topic.history.depth = 99;
    ASSERT_EQ(DDS_QosProvider_get_topic_qos_from_profile(provider_, &topic, "L", "Bare", nullptr), DDS_RETCODE_OK);
    EXPECT_TRUE(DDS_TopicQos_equals(&topic, &defaults));
    DDS_TopicQos_finalize(&topic);
    DDS_TopicQos_finalize(&defaults);
}

/* The named object's kind decides the answer of a topic lookup: its own QoS, the defaults, or not found. */
TEST_F(QosProviderLookup, TheNamedObjectsKindDecidesTheTopicAnswer)
{
    /* A second source: the fixture's string pieces make up one document. */
    addUrl("str://\"<dds><qos_library name=\"Q\">"
           "<topic_qos name=\"T\"><history><depth>3</depth></history></topic_qos>"
           "<participant_factory_qos name=\"F\"/>"
           "<qos_profile name=\"P\"><topic_qos name=\"Inner\"><history><depth>4</depth></history></topic_qos>"
           "</qos_profile>"
           "</qos_library></dds>\"");
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    const struct {
        const char *library;
        const char *profile;
        DDS_ReturnCode_t result;
        DDS_Long depth; /* 1: the library default */
    } cases[] = {
        {"Q", "T", DDS_RETCODE_OK, 3},
        {"Q", "P", DDS_RETCODE_OK, 4},
        {"L", "Bare", DDS_RETCODE_OK, 1},     /* a writer element answers a topic lookup with the defaults */
        {"Q", "F", DDS_RETCODE_ERROR, 0},     /* a factory element is not a profile */
        {"Q::P", "Inner", DDS_RETCODE_ERROR, 0}, /* a profile is not a library */
        {"Q", "Missing", DDS_RETCODE_ERROR, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.library) + "::" + c.profile);
        FactoryLogCapture log;
        DDS_TopicQos qos = DDS_TopicQos_INITIALIZER;
        qos.history.depth = 99;
        EXPECT_EQ(DDS_QosProvider_get_topic_qos_from_profile(provider_, &qos, c.library, c.profile, "Any"), c.result);
        if (c.result == DDS_RETCODE_OK) {
            EXPECT_EQ(qos.history.depth, c.depth);
        } else {
            EXPECT_EQ(log.count(std::string("ERROR: Profile '") + c.library + "::" + c.profile + "' not found\n"),
                      2u)
                << log.output();
        }
        DDS_TopicQos_finalize(&qos);
    }
}

TEST_F(QosProviderLookup, UnknownNamesAreReportedTwice)
{
    const struct {
        const char *library;
        const char *profile;
    } cases[] = {{"L", "Nope"}, {"Nope", "P"}, {"L", "P::Deeper"}};
    for (const auto &c : cases) {
        FactoryLogCapture log;
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        EXPECT_EQ(DDS_QosProvider_get_datareader_qos_from_profile(provider_, &qos, c.library, c.profile, nullptr),
                  DDS_RETCODE_ERROR);
        std::string message = std::string("ERROR: Profile '") + c.library + "::" + c.profile + "' not found\n";
        EXPECT_EQ(log.count(message), 2u) << log.output();
        DDS_DataReaderQos_finalize(&qos);
    }
}

TEST_F(QosProviderLookup, MissingLibraryNameHasNoDefault)
{
    FactoryLogCapture log;
    EXPECT_EQ(DDS_QosProvider_get_profile_xml_objectI(provider_, nullptr, "P"), nullptr);
    EXPECT_TRUE(log.contains("ERROR: library not found\n"));
    EXPECT_EQ(DDS_QosProvider_get_profile_xml_objectI(provider_, "L", nullptr), nullptr);
    EXPECT_TRUE(log.contains("ERROR: profile not found\n"));
}

TEST_F(QosProviderLookup, FirstLookupLoadsWhenNothingIsLoaded)
{
    DDS_QosProvider_unload_profilesI(provider_);
    ASSERT_FALSE(DDS_QosProvider_has_root(provider_));
    EXPECT_NE(DDS_QosProvider_get_profile_xml_objectI(provider_, "L", "P"), nullptr);
    EXPECT_TRUE(DDS_QosProvider_has_root(provider_));
}

TEST_F(QosProviderLookup, AFailedFirstLoadIsReportedAsALoadFailure)
{
    DDS_QosProvider_unload_profilesI(provider_);
    setenv("HUVA_QOS_PROFILES", "missing.xml", 1);
    FactoryLogCapture log;
    EXPECT_EQ(DDS_QosProvider_get_profile_xml_objectI(provider_, "L", "P"), nullptr);
    EXPECT_TRUE(log.contains("DDS_QosProvider_load_profilesI:ERROR: loading profiles\n")) << log.output();
    EXPECT_TRUE(log.contains("DDS_QosProvider_get_profile_xml_objectI:ERROR: loading profiles\n")) << log.output();
    EXPECT_FALSE(log.contains("not found")) << log.output();
    EXPECT_FALSE(DDS_QosProvider_has_root(provider_));
}

}  // namespace

namespace {

/* A bare element of each kind answers a lookup of its kind; a lookup of another kind gets that kind's defaults. */
TEST_F(QosProviderLookup, BareElementsOfEveryKindAnswerTheirOwnKind)
{
    addUrl("str://\"<dds><qos_library name=\"E\">"
           "<publisher_qos name=\"Pub\"><entity_factory><autoenable_created_entities>false"
           "</autoenable_created_entities></entity_factory></publisher_qos>"
           "<subscriber_qos name=\"Sub\"><entity_factory><autoenable_created_entities>false"
           "</autoenable_created_entities></entity_factory></subscriber_qos>"
           "<datareader_qos name=\"Reader\"><history><depth>6</depth></history></datareader_qos>"
           "<reader_qos name=\"OldReader\"><history><depth>8</depth></history></reader_qos>"
           "<participant_qos name=\"Part\"><participant_name><name>named</name></participant_name>"
           "</participant_qos>"
           "</qos_library></dds>\"");
    ASSERT_EQ(load(), DDS_RETCODE_OK);
    FactoryLogCapture log;

    DDS_PublisherQos publisher = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&publisher);
    ASSERT_EQ(DDS_QosProvider_get_publisher_qos_from_profile(provider_, &publisher, "E", "Pub"), DDS_RETCODE_OK);
    EXPECT_FALSE(publisher.entity_factory.autoenable_created_entities);
    ASSERT_EQ(DDS_QosProvider_get_publisher_qos_from_profile(provider_, &publisher, "E", "Sub"), DDS_RETCODE_OK);
    EXPECT_TRUE(publisher.entity_factory.autoenable_created_entities);
    DDS_PublisherQos_finalize(&publisher);

    DDS_SubscriberQos subscriber = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&subscriber);
    ASSERT_EQ(DDS_QosProvider_get_subscriber_qos_from_profile(provider_, &subscriber, "E", "Sub"), DDS_RETCODE_OK);
    EXPECT_FALSE(subscriber.entity_factory.autoenable_created_entities);
    ASSERT_EQ(DDS_QosProvider_get_subscriber_qos_from_profile(provider_, &subscriber, "E", "Pub"), DDS_RETCODE_OK);
    EXPECT_TRUE(subscriber.entity_factory.autoenable_created_entities);
    DDS_SubscriberQos_finalize(&subscriber);

    const struct {
        const char *name;
        DDS_Long depth;
    } readers[] = {{"Reader", 6}, {"OldReader", 8}, {"Pub", 1}};
    for (const auto &c : readers) {
        SCOPED_TRACE(c.name);
        DDS_DataReaderQos reader = DDS_DataReaderQos_INITIALIZER;
        DDS_DataReaderQos_initialize(&reader);
        reader.history.depth = 99;
        ASSERT_EQ(DDS_QosProvider_get_datareader_qos_from_profile(provider_, &reader, "E", c.name, "Any"),
                  DDS_RETCODE_OK);
        EXPECT_EQ(reader.history.depth, c.depth);
        DDS_DataReaderQos_finalize(&reader);
    }

    DDS_DomainParticipantQos participant = DDS_DomainParticipantQos_INITIALIZER;
    DDS_DomainParticipantQos_initialize(&participant);
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, "E", "Part"), DDS_RETCODE_OK);
    EXPECT_STREQ(participant.participant_name.name, "named");
    ASSERT_EQ(DDS_QosProvider_get_participant_qos_from_profile(provider_, &participant, "E", "Reader"), DDS_RETCODE_OK);
    EXPECT_EQ(participant.participant_name.name, nullptr);
    DDS_DomainParticipantQos_finalize(&participant);
    EXPECT_FALSE(log.contains("ERROR")) << log.output();
}

} // namespace
