#include <gtest/gtest.h>
#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/participant/LocatorPingChannel.h"
#include "pres/participant/Participant.h"
#include "support/TestDomain.h"

namespace {

/*
 * A loopback participant with the real builtin channels: a finite
 * reachability lease makes it build, enable and install the locator-ping
 * channel (its reader and writer endpoints in the service).
 */
DDS_DomainParticipant *createWithLease(DDS_DomainParticipantFactory *factory, const DDS_Duration_t &lease,
                                       bool discovery)
{
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
    qos.transport_builtin.mask = 1;
    if (!discovery) {
        qos.discovery_config.builtin_discovery_plugins = 0;
    }
    qos.discovery_config.locator_reachability_lease_duration = lease;
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces", "lo",
                                             DDS_BOOLEAN_FALSE);
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant(
        factory, TestDomain_for("ParticipantLocatorPingTest"), &qos, nullptr, 0);
    DDS_DomainParticipantQos_finalize(&qos);
    return participant;
}

TEST(ParticipantLocatorPingTest, AFiniteReachabilityLeaseEnablesTheParticipantWithItsPingChannel)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const struct {
        DDS_Duration_t lease;
        bool discovery;
        bool pings;
    } cases[] = {
        {{2, 0}, true, true},
        {{2, 0}, false, true},
        {DDS_DURATION_INFINITE, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "lease " << c.lease.sec << " discovery " << c.discovery);
        DDS_DomainParticipant *participant = createWithLease(factory, c.lease, c.discovery);
        ASSERT_NE(participant, nullptr);
        PRESLocatorPingChannel *channel = participant->locatorPing.channel;
        PRESParticipant *presentation = participant->presentation.presentationParticipant;
        ASSERT_NE(presentation, nullptr);
        if (c.pings) {
            ASSERT_NE(channel, nullptr);
            EXPECT_TRUE(channel->enabled);
            EXPECT_EQ(presentation->locatorPingChannel, (void *)channel);
            ASSERT_NE(channel->reader, nullptr);
            EXPECT_NE(channel->reader->reader, nullptr);
            ASSERT_NE(channel->writer, nullptr);
            EXPECT_NE(channel->writer->writer, nullptr);
            /* ping reader and writer announced beside the participant's other builtin endpoints */
            EXPECT_EQ(presentation->property.vendorBuiltinEndpointMask & 0xCu, 0xCu);
        } else {
            EXPECT_EQ(channel, nullptr);
            EXPECT_EQ(presentation->locatorPingChannel, nullptr);
        }
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    }
}

} // namespace
