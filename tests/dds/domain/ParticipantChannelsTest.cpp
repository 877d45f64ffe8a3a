#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "BuiltinLogCapture.h"
#include "dds/domain/ParticipantChannels.h"
#include "dds/qos/DomainParticipantQos.h"

/*
 * The liveliness and locator-ping parts over channel operations the test
 * installs: creation records the property it was given and hands out a
 * token channel, deletion counts.
 */
class ParticipantChannelsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = DDS_ParticipantChannel_g_operations;
        ASSERT_EQ(DDS_DomainParticipantQos_initialize(&qos), DDS_RETCODE_OK);
        created = 0;
        deleted = 0;
    }
    void TearDown() override
    {
        DDS_ParticipantChannel_g_operations = saved;
        DDS_DomainParticipantQos_finalize(&qos);
    }
    static void installFakes()
    {
        DDS_ParticipantChannel_g_operations.interParticipantNew =
            [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
               const PRESInterParticipantProperty *property, REDAWorker *) {
                livelinessProperty = *property;
                ++created;
                return (PRESInterParticipant *)&token;
            };
        DDS_ParticipantChannel_g_operations.interParticipantDelete = [](PRESInterParticipant *, REDAWorker *) {
            ++deleted;
            return QEL_TRUE;
        };
        DDS_ParticipantChannel_g_operations.locatorPingNew =
            [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
               const PRESLocatorPingChannelProperty *property, REDAWorker *) {
                pingProperty = *property;
                ++created;
                return (PRESLocatorPingChannel *)&token;
            };
        DDS_ParticipantChannel_g_operations.locatorPingDelete = [](PRESLocatorPingChannel *, REDAWorker *) {
            ++deleted;
            return QEL_TRUE;
        };
    }

    DDS_ParticipantChannelOperations saved;
    DDS_DomainParticipantQos qos;
    static int token;
    static int created;
    static int deleted;
    static PRESInterParticipantProperty livelinessProperty;
    static PRESLocatorPingChannelProperty pingProperty;
};
int ParticipantChannelsTest::token;
int ParticipantChannelsTest::created;
int ParticipantChannelsTest::deleted;
PRESInterParticipantProperty ParticipantChannelsTest::livelinessProperty;
PRESLocatorPingChannelProperty ParticipantChannelsTest::pingProperty;

TEST_F(ParticipantChannelsTest, LocatorPingPeriodsMustLieBetweenANanosecondAndAYear)
{
    installFakes();
    const DDS_Duration_t second = {1, 0};
    struct Case {
        DDS_Duration_t assertPeriod;
        DDS_Duration_t changePeriod;
        const char *refused; /* the policy named, or null when accepted */
    } cases[] = {
        {{0, 1}, second, nullptr},
        {{31536000, 0}, {31536000, 0}, nullptr},
        {{0, 0}, second, "locator_reachability_assert_period"},
        {{31536000, 1}, second, "locator_reachability_assert_period"},
        {DDS_DURATION_INFINITE, second, "locator_reachability_assert_period"},
        {second, {0, 0}, "locator_reachability_change_detection_period"},
        {second, {31536001, 0}, "locator_reachability_change_detection_period"},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        created = 0;
        qos.discovery_config.locator_reachability_assert_period = c.assertPeriod;
        qos.discovery_config.locator_reachability_change_detection_period = c.changePeriod;
        PRESLocatorPingChannel *channel = (PRESLocatorPingChannel *)&log;
        const DDS_ReturnCode_t result =
            DDS_DomainParticipantLocatorPing_initialize(&channel, &qos, 1, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (c.refused == nullptr) {
            EXPECT_EQ(result, DDS_RETCODE_OK) << c.assertPeriod.sec;
            EXPECT_EQ(channel, (PRESLocatorPingChannel *)&token);
            QELNtpTime expected;
            DDS_Duration_to_ntp_time(&c.assertPeriod, &expected);
            EXPECT_EQ(memcmp(&pingProperty.pingPeriod, &expected, sizeof(expected)), 0);
            EXPECT_EQ(pingProperty.serviceId, 1);
        } else {
            EXPECT_EQ(result, DDS_RETCODE_ERROR) << c.refused;
            EXPECT_EQ(channel, nullptr);
            EXPECT_EQ(created, 0);
            EXPECT_TRUE(log.contains(std::string("inconsistent QoS policy: ") + c.refused + "\n")) << log.output();
        }
    }
}

TEST_F(ParticipantChannelsTest, LivelinessChannelGetsTheServiceAndKeepsTheLimitForTheQos)
{
    installFakes();
    qos.resource_limits.inter_participant_data_max_length = 321;
    DDS_DomainParticipantLiveliness part;
    ASSERT_EQ(DDS_DomainParticipantLiveliness_initialize(&part, &qos, 7, nullptr, nullptr, nullptr, nullptr, nullptr),
              DDS_RETCODE_OK);
    EXPECT_EQ(livelinessProperty.serviceId, 7);
    EXPECT_EQ(part.channel, (PRESInterParticipant *)&token);

    DDS_DomainParticipantQos back;
    ASSERT_EQ(DDS_DomainParticipantQos_initialize(&back), DDS_RETCODE_OK);
    DDS_DomainParticipantLiveliness_get_qosI(&part, &back);
    EXPECT_EQ(back.resource_limits.inter_participant_data_max_length, 321);
    DDS_DomainParticipantQos_finalize(&back);

    EXPECT_EQ(DDS_DomainParticipantLiveliness_finalizeI(&part, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(part.channel, nullptr);
    EXPECT_EQ(DDS_DomainParticipantLiveliness_finalizeI(&part, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(deleted, 1);
}

TEST_F(ParticipantChannelsTest, PartsWithoutAChannelShutDownAndFinalizeQuietly)
{
    DdsLogCapture log;
    /* a channel that cannot be made */
    DDS_ParticipantChannel_g_operations.interParticipantNew =
        [](PRESParticipant *, COMMENDFacade *, REDAExclusiveArea *, REDAExclusiveArea *,
           const PRESInterParticipantProperty *, REDAWorker *) { return (PRESInterParticipant *)nullptr; };
    DDS_DomainParticipantLiveliness liveliness;
    EXPECT_EQ(
        DDS_DomainParticipantLiveliness_initialize(&liveliness, &qos, 1, nullptr, nullptr, nullptr, nullptr, nullptr),
        DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("!create liveliness\n"));
    EXPECT_EQ(liveliness.channel, nullptr);
    DDS_DomainParticipantLocatorPing ping{};
    log.clear();
    EXPECT_EQ(DDS_DomainParticipantLiveliness_shutdownI(&liveliness, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantLiveliness_finalizeI(&liveliness, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantLocatorPing_shutdownI(&ping, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantLocatorPing_finalizeI(&ping, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantLiveliness_shutdownI(nullptr, nullptr), DDS_RETCODE_OK);
    EXPECT_EQ(log.output(), "");
}
