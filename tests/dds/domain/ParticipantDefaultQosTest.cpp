#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "ParticipantTestFixture.h"
#include "dds/infrastructure/String.h"

namespace {

using ParticipantDefaultQosTest = DomainParticipantFixture;

TEST_F(ParticipantDefaultQosTest, PublisherDefaultRefusesSpinBlockingWhileBatching)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&qos);
    qos.asynchronous_publisher.asynchronous_batch_blocking_kind = DDS_SPIN_BLOCKING_KIND;
    qos.presentation.ordered_access = DDS_BOOLEAN_TRUE;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_default_publisher_qos(dds, &qos), DDS_RETCODE_UNSUPPORTED);
        EXPECT_TRUE(log.contains("unsupported batch blocking kind\n"));
    }
    DDS_PublisherQos read = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_initialize(&read);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(dds, &read), DDS_RETCODE_OK);
    EXPECT_FALSE(read.presentation.ordered_access);

    /* Without batching the same blocking kind is stored. */
    qos.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(dds, &qos), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(dds, &read), DDS_RETCODE_OK);
    EXPECT_TRUE(read.presentation.ordered_access);

    /* The sentinel puts the library defaults back. */
    ASSERT_EQ(DDS_DomainParticipant_set_default_publisher_qos(dds, &DDS_PUBLISHER_QOS_DEFAULT), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DomainParticipant_get_default_publisher_qos(dds, &read), DDS_RETCODE_OK);
    EXPECT_FALSE(read.presentation.ordered_access);
    EXPECT_FALSE(read.asynchronous_publisher.disable_asynchronous_batch);
    DDS_PublisherQos_finalize(&read);
    DDS_PublisherQos_finalize(&qos);
}

TEST_F(ParticipantDefaultQosTest, SubscriberDefaultMustBeConsistent)
{
    DDS_SubscriberQos qos = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&qos);
    qos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(dds, &qos), DDS_RETCODE_OK);
    /* More partitions than the participant's cached limit. */
    dds->cachedLimits.max_partitions = 0;
    ASSERT_TRUE(DDS_StringSeq_ensure_length(&qos.partition.name, 1, 1));
    *DDS_StringSeq_get_reference(&qos.partition.name, 0) = DDS_String_dup("p");
    qos.presentation.coherent_access = DDS_BOOLEAN_FALSE;
    {
        DdsLogCapture log;
        EXPECT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(dds, &qos), DDS_RETCODE_INCONSISTENT_POLICY);
        EXPECT_TRUE(log.contains("ERROR: Inconsistent QoS\n"));
    }
    DDS_SubscriberQos read = DDS_SubscriberQos_INITIALIZER;
    DDS_SubscriberQos_initialize(&read);
    ASSERT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(dds, &read), DDS_RETCODE_OK);
    EXPECT_TRUE(read.presentation.coherent_access);
    EXPECT_EQ(DDS_DomainParticipant_get_default_subscriber_qos(nullptr, &read), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_set_default_subscriber_qos(dds, nullptr), DDS_RETCODE_BAD_PARAMETER);
    DDS_SubscriberQos_finalize(&read);
    DDS_SubscriberQos_finalize(&qos);
}

TEST_F(ParticipantDefaultQosTest, WithoutAProfileEveryTopicNameGetsTheStoredDefault)
{
    dds->defaultDataWriterQos.history.depth = 7;
    DDS_DataWriterQos writer = DDS_DataWriterQos_INITIALIZER;
    DDS_DataWriterQos_initialize(&writer);
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos_w_topic_name(dds, &writer, "Any"), DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 7);
    writer.history.depth = 1;
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos(dds, &writer), DDS_RETCODE_OK);
    EXPECT_EQ(writer.history.depth, 7);
    DDS_DataWriterQos_finalize(&writer);

    DDS_TopicQos topic = DDS_TopicQos_INITIALIZER;
    DDS_TopicQos_initialize(&topic);
    EXPECT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(dds, &topic, "Any"), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_get_default_topic_qos_w_topic_name(dds, nullptr, "Any"),
              DDS_RETCODE_BAD_PARAMETER);
    DDS_TopicQos_finalize(&topic);
}

TEST_F(ParticipantDefaultQosTest, ProfileInformationReplacesTheCallersStrings)
{
    char *library = DDS_String_dup("old library");
    char *profile = DDS_String_dup("old profile");
    DDS_Boolean isSet = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_DomainParticipant_get_default_datareader_qos_profile_infoI(dds, &isSet, &library, &profile),
              DDS_RETCODE_OK);
    EXPECT_FALSE(isSet);
    EXPECT_EQ(library, nullptr);
    EXPECT_EQ(profile, nullptr);

    char libraryName[] = "Lib";
    char profileName[] = "Prof";
    dds->defaultDataWriterQosProfile = {libraryName, profileName, DDS_BOOLEAN_TRUE};
    ASSERT_EQ(DDS_DomainParticipant_get_default_datawriter_qos_profile_infoI(dds, &isSet, &library, &profile),
              DDS_RETCODE_OK);
    EXPECT_TRUE(isSet);
    ASSERT_NE(library, nullptr);
    EXPECT_STREQ(library, "Lib");
    EXPECT_NE(library, libraryName);
    EXPECT_STREQ(profile, "Prof");
    DDS_String_free(library);
    DDS_String_free(profile);
    dds->defaultDataWriterQosProfile = {nullptr, nullptr, DDS_BOOLEAN_FALSE};
}

} // namespace
