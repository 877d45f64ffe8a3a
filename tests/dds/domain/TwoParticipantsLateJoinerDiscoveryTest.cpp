/*
 * A participant that joins after another has sent its initial announcements: each discovers the other at once, well
 * before the first one's next periodic announcement, and their endpoints match.
 */
#include <gtest/gtest.h>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"

namespace two_participants_late_joiner_discovery_test {
namespace {

const char *const kTopic = "LateJoinerOctets";
const char *const kType = "DDS::KeyedOctets";
/* Far below the periodic announcement (the assert period, 30 s by default) and far above loopback's discovery. */
const double kDiscoveryBound = 10;

DDS_DomainParticipant *makeParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    /* One initial announcement, soon over: the later participant cannot have heard it. */
    qos.discovery_config.initial_participant_announcements = 1;
    return KeyedOctets_createParticipant(factory, domain, &qos, kType);
}

TEST(TwoParticipantsLateJoinerDiscovery, AParticipantJoiningLaterDiscoversTheEarlierOneAtOnce)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsLateJoinerDiscovery");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *early = makeParticipant(factory, domain);
    ASSERT_NE(early, nullptr);
    DDS_Topic *earlyTopic =
        DDS_DomainParticipant_create_topic(early, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(earlyTopic, nullptr);
    MatchedCounts matched;
    DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(early, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(KeyedOctets_makeCountingWriter(publisher, earlyTopic, &matched), nullptr);
    /* Past the early participant's only initial announcement (its period is at most a second by default). */
    KeyedOctets_pause(1.5);

    DDS_DomainParticipant *late = makeParticipant(factory, domain);
    ASSERT_NE(late, nullptr);
    DDS_Topic *lateTopic = DDS_DomainParticipant_create_topic(late, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(lateTopic, nullptr);
    DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(late, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &lateTopic->description, &matched);
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }, kDiscoveryBound))
        << "writer matched " << matched.writer << ", reader matched " << matched.reader;

    LoopbackParticipant_deleteWith(factory, late, nullptr, subscriber, lateTopic);
    LoopbackParticipant_deleteWith(factory, early, publisher, nullptr, earlyTopic);
}

} // namespace
} // namespace two_participants_late_joiner_discovery_test
