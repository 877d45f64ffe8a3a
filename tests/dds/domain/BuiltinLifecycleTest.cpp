#include <gtest/gtest.h>
#include <string.h>

#include "BuiltinParticipantFixture.h"
#include "dds/domain/Builtin.h"
#include "dds/domain/BuiltinEntityQos.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"

namespace {

using BuiltinLifecycleTest = BuiltinParticipantFixture;

bool enabled(DDS_Entity *entity)
{
    return entity != nullptr && DDS_Entity_is_enabledI(entity);
}

/* Without security: one service-request reader and writer, enabled, and no participant-message endpoint. */
TEST_F(BuiltinLifecycleTest, AnEnabledParticipantWithoutSecurityHasOneServiceRequestReaderAndWriter)
{
    DDS_DomainParticipant *participant = create();
    ASSERT_NE(participant, nullptr);
    DDS_Builtin &builtin = participant->builtin;
    ASSERT_NE(builtin.service_request_reader, nullptr);
    ASSERT_NE(builtin.service_request_writer, nullptr);
    EXPECT_TRUE(enabled(&builtin.service_request_reader->entity));
    EXPECT_TRUE(enabled(&builtin.service_request_writer->entity));
    EXPECT_TRUE(enabled(&builtin.meta_subscriber->entity));
    EXPECT_TRUE(enabled(&builtin.builtin_publisher->entity));
    EXPECT_TRUE(enabled(&builtin.internal_service_request_topic->entity));
    EXPECT_EQ(builtin.service_request_reader->subscriber, builtin.meta_subscriber);
    EXPECT_EQ(builtin.service_request_writer->publisher, builtin.builtin_publisher);
    EXPECT_EQ(builtin.service_request_writer->topic, builtin.internal_service_request_topic);
    /* the reader carries the channel's listener */
    EXPECT_NE(builtin.service_request_reader->listener.on_data_available, nullptr);
    EXPECT_NE(builtin.service_request_reader->listener.on_subscription_matched, nullptr);
    for (const void *slot :
         {(const void *)builtin.secure_service_request_reader, (const void *)builtin.secure_service_request_writer,
          (const void *)builtin.participant_stateless_message_reader,
          (const void *)builtin.participant_stateless_message_writer,
          (const void *)builtin.participant_volatile_message_secure_reader,
          (const void *)builtin.participant_volatile_message_secure_writer}) {
        EXPECT_EQ(slot, nullptr);
    }
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, "DDSServiceRequest", DDS_BOOLEAN_FALSE),
              builtin.service_request_writer);

    /* the secure writer asked for directly is refused */
    DdsLogCapture log;
    EXPECT_EQ(DDS_Builtin_create_service_request_datawriter(&builtin, participant, DDS_BOOLEAN_TRUE), nullptr);
    EXPECT_TRUE(log.contains("!precondition: security is not enabled")) << log.output();
    EXPECT_EQ(builtin.secure_service_request_writer, nullptr);
}

/* The property decides whether enabling makes the builtin endpoints at all; the value is read in any letter case. */
TEST_F(BuiltinLifecycleTest, TheAutoEnablePropertyDecidesWhetherBuiltinEndpointsExist)
{
    const struct {
        const char *value;
        bool endpoints;
    } cases[] = {{"false", false}, {"0", false}, {"no", false}, {"YES", true}, {"True", true}, {"1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        DDS_DomainParticipant *participant = create({{"dds.domain_participant.auto_enable_builtin_entities", c.value}});
        ASSERT_NE(participant, nullptr);
        EXPECT_EQ(participant->builtin.service_request_reader != nullptr, c.endpoints);
        EXPECT_EQ(participant->builtin.service_request_writer != nullptr, c.endpoints);
        EXPECT_EQ(participant->builtin.meta_subscriber != nullptr, c.endpoints);
    }
}

/* Shutdown deletes everything and clears every slot but the filter; a second shutdown finds nothing to do. */
TEST_F(BuiltinLifecycleTest, ShutdownClearsEverySlotButTheServiceIdFilter)
{
    DDS_DomainParticipant *participant = create();
    ASSERT_NE(participant, nullptr);
    DDS_Builtin &builtin = participant->builtin;
    builtin.service_id_filter = 7;
    /* the user's reader of service requests, which no enable step makes */
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    DDS_Subscriber *subscriber = DDS_DomainParticipant_get_builtin_subscriberI(
        participant, &created, &needEnable, DDS_BOOLEAN_TRUE, DDS_BUILTIN_SUBSCRIBER_KIND);
    ASSERT_NE(subscriber, nullptr);
    ASSERT_EQ(DDS_Entity_enable(&subscriber->entity), DDS_RETCODE_OK);
    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    ASSERT_TRUE(DDS_Builtin_get_service_request_datareader_qosI(DDS_BOOLEAN_FALSE, participant, &qos));
    qos.protocol.rtps_object_id = DDS_RTPS_AUTO_ID; /* the internal reader has the fixed one */
    builtin.service_request_user_reader =
        DDS_Subscriber_create_datareader(subscriber, &builtin.service_request_topic->description, &qos, nullptr, 0);
    DDS_DataReaderQos_finalize(&qos);
    ASSERT_NE(builtin.service_request_user_reader, nullptr);

    ASSERT_EQ(DDS_Builtin_shutdownI(&builtin, participant), DDS_RETCODE_OK);
    DDS_Builtin expected;
    memset(&expected, 0, sizeof(expected));
    expected.service_id_filter = 7;
    EXPECT_EQ(memcmp(&builtin, &expected, sizeof(expected)), 0);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, "DDSServiceRequest", DDS_BOOLEAN_FALSE), nullptr);
    EXPECT_EQ(DDS_Builtin_lookup_datawriterI(&builtin, "DDSServiceRequest", DDS_BOOLEAN_TRUE), nullptr);
    EXPECT_EQ(DDS_Builtin_shutdownI(&builtin, participant), DDS_RETCODE_OK);
}

/*
 * With the entity factory's autoenable off the DCPS topics stay disabled, but
 * the service-request channel is made and enabled; an internal topic deleted
 * by hand before enabling is made again.
 */
TEST_F(BuiltinLifecycleTest, EnablingRemakesAMissingInternalTopicAndLeavesTheDcpsTopicsAlone)
{
    DDS_DomainParticipant *participant = create({}, false, true);
    ASSERT_NE(participant, nullptr);
    DDS_Builtin &builtin = participant->builtin;
    ASSERT_EQ(builtin.service_request_reader, nullptr);
    ASSERT_NE(builtin.internal_service_request_topic, nullptr);
    ASSERT_EQ(DDS_DomainParticipant_delete_topic(participant, builtin.internal_service_request_topic), DDS_RETCODE_OK);
    builtin.internal_service_request_topic = nullptr;

    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK);
    ASSERT_NE(builtin.internal_service_request_topic, nullptr);
    EXPECT_TRUE(enabled(&builtin.internal_service_request_topic->entity));
    ASSERT_NE(builtin.service_request_reader, nullptr);
    EXPECT_TRUE(enabled(&builtin.service_request_reader->entity));
    EXPECT_TRUE(enabled(&builtin.service_request_writer->entity));
    EXPECT_TRUE(enabled(&builtin.service_request_topic->entity));
    if (builtin.participant_topic != nullptr) {
        EXPECT_FALSE(enabled(&builtin.participant_topic->entity));
    }
}

/* A participant whose builtin entities exist only in part shuts down what exists. */
TEST_F(BuiltinLifecycleTest, ShutdownOfAHalfBuiltParticipantDeletesWhatExists)
{
    DDS_DomainParticipant *participant = create({}, false, true);
    ASSERT_NE(participant, nullptr);
    DDS_Builtin &builtin = participant->builtin;
    DDS_Boolean created = DDS_BOOLEAN_FALSE;
    DDS_Boolean needEnable = DDS_BOOLEAN_FALSE;
    ASSERT_NE(DDS_DomainParticipant_get_builtin_subscriberI(participant, &created, &needEnable, DDS_BOOLEAN_TRUE,
                                                            DDS_BUILTIN_META_SUBSCRIBER_KIND),
              nullptr);
    ASSERT_TRUE(DDS_Builtin_create_service_request_datareader(participant, &builtin, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(builtin.builtin_publisher, nullptr);
    ASSERT_EQ(DDS_Builtin_shutdownI(&builtin, participant), DDS_RETCODE_OK);
    DDS_Builtin expected;
    memset(&expected, 0, sizeof(expected));
    EXPECT_EQ(memcmp(&builtin, &expected, sizeof(expected)), 0);
}

} // namespace
