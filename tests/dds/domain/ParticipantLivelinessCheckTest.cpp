/*
 * The check that removes remote participants whose lease ran out runs on the event thread, and shortens its own
 * period to the shortest lease it has seen; a receive thread shortens it too when a participant with a shorter
 * lease is discovered. Participants that join one after another while the check runs every few tens of
 * milliseconds are each discovered, and kept while they announce themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"

namespace participant_liveliness_check_test {
namespace {

const char *const kTopic = "LivelinessCheckOctets";
const char *const kType = "DDS::KeyedOctets";

/* A participant on loopback with the keyed octets type; its check runs every period at most, leases as given. */
DDS_DomainParticipant *makeParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain,
                                       const DDS_Duration_t &checkPeriod, const DDS_Duration_t &lease)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.discovery_config.max_liveliness_loss_detection_period = checkPeriod;
    qos.discovery_config.participant_liveliness_lease_duration = lease;
    qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
    return KeyedOctets_createParticipant(factory, domain, &qos, kType);
}

struct Joiner {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Subscriber *subscriber = nullptr;
};

TEST(ParticipantLivelinessCheck, ParticipantsJoiningWhileTheCheckRunsAreDiscoveredAndKept)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("ParticipantLivelinessCheck");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *checking = makeParticipant(factory, domain, {0, 30000000u}, {5, 0});
    ASSERT_NE(checking, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(checking, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    MatchedCounts matched;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(checking, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(KeyedOctets_makeCountingWriter(publisher, topic, &matched), nullptr);

    /* Each with a shorter lease than the one before: each shortens the check's period when it is discovered. */
    const DDS_Duration_t leases[] = {{4, 0}, {3, 800000000u}, {3, 0}, {2, 800000000u}, {2, 0}, {1, 800000000u}};
    std::vector<Joiner> joiners;
    for (const DDS_Duration_t &lease : leases) {
        /* A few of the check's runs between two discoveries. */
        KeyedOctets_pause(0.08);
        Joiner joiner;
        joiner.participant = makeParticipant(factory, domain, {60, 0}, lease);
        ASSERT_NE(joiner.participant, nullptr);
        joiner.topic =
            DDS_DomainParticipant_create_topic(joiner.participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(joiner.topic, nullptr);
        joiner.subscriber =
            DDS_DomainParticipant_create_subscriber(joiner.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(joiner.subscriber, nullptr);
        ASSERT_NE(KeyedOctets_makeReader(joiner.subscriber, &joiner.topic->description, &matched), nullptr);
        joiners.push_back(joiner);
        const int count = (int)joiners.size();
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer == count; }))
            << "writer matched " << matched.writer << " of " << count;
    }
    /* Past several runs of the check, each joiner announcing itself well within its lease. */
    KeyedOctets_pause(0.5);
    EXPECT_EQ(matched.writer, (int)joiners.size()) << "a participant that announces itself is kept";

    for (Joiner &joiner : joiners) {
        LoopbackParticipant_deleteWith(factory, joiner.participant, nullptr, joiner.subscriber, joiner.topic);
    }
    LoopbackParticipant_deleteWith(factory, checking, publisher, nullptr, topic);
}

} // namespace
} // namespace participant_liveliness_check_test
