/*
 * A participant created with DDS_PARTICIPANT_QOS_DEFAULT takes the factory's default participant QoS as it is at that
 * moment, not the library defaults.
 */
#include <gtest/gtest.h>

#include "LoopbackParticipant.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/String.h"
#include "dds/qos/DomainParticipantQos.h"

namespace participant_factory_default_qos_test {
namespace {

/* Keeps the process factory's default participant QoS and puts it back: the other tests of the program share it. */
class ParticipantFactoryDefaultQosTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_DomainParticipantQos_initialize(&saved);
        ASSERT_EQ(DDS_DomainParticipantFactory_get_default_participant_qos(factory, &saved), DDS_RETCODE_OK);
    }
    void TearDown() override
    {
        EXPECT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &saved), DDS_RETCODE_OK);
        DDS_DomainParticipantQos_finalize(&saved);
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipantQos saved;
};

TEST_F(ParticipantFactoryDefaultQosTest, TheMarkerTakesTheFactorysCurrentDefault)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, {}, &qos);
    DDS_String_free(qos.participant_name.name);
    qos.participant_name.name = DDS_String_dup("FromTheDefault");
    ASSERT_EQ(DDS_DomainParticipantFactory_set_default_participant_qos(factory, &qos), DDS_RETCODE_OK);
    DDS_DomainParticipantQos_finalize(&qos);

    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("ParticipantFactoryDefaultQos"), DDS_PARTICIPANT_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(participant, nullptr);
    DDS_DomainParticipantQos read;
    DDS_DomainParticipantQos_initialize(&read);
    ASSERT_EQ(DDS_DomainParticipant_get_qos(participant, &read), DDS_RETCODE_OK);
    ASSERT_NE(read.participant_name.name, nullptr);
    EXPECT_STREQ(read.participant_name.name, "FromTheDefault");
    EXPECT_EQ(read.transport_builtin.mask, 1u) << "the default's transports, not the library's";
    EXPECT_EQ(read.discovery_config.builtin_discovery_plugins, 0u);
    DDS_DomainParticipantQos_finalize(&read);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
}

} // namespace
} // namespace participant_factory_default_qos_test
