/*
 * Participants of one domain with domain tags: only those whose tags are equal discover each other, and so only
 * their endpoints match.
 */
#include <gtest/gtest.h>

#include <string>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "interop/RemoteRecords.h"

namespace participant_domain_tag_test {
namespace {

const char *const kTopic = "TaggedOctets";
const char *const kType = "DDS::KeyedOctets";

/* A discovering loopback participant with the tag given ("" for none), the topic and the group of its role. */
struct TaggedParticipant {
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    MatchedCounts matched;

    bool make(DDS_DomainParticipantFactory *factory, DDS_Long domain, const std::string &tag, bool writes)
    {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        if (!tag.empty()) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.domain_participant.domain_tag", tag.c_str(),
                                                     DDS_BOOLEAN_TRUE);
        }
        participant = KeyedOctets_createParticipant(factory, domain, &qos, kType);
        if (participant == nullptr) {
            return false;
        }
        topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        if (topic == nullptr) {
            return false;
        }
        if (writes) {
            publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            return publisher != nullptr && KeyedOctets_makeCountingWriter(publisher, topic, &matched) != nullptr;
        }
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        return subscriber != nullptr && KeyedOctets_makeReader(subscriber, &topic->description, &matched) != nullptr;
    }
    void remove(DDS_DomainParticipantFactory *factory)
    {
        if (participant != nullptr) {
            LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
        }
    }
};

TEST(ParticipantDomainTag, OnlyParticipantsOfEqualTagsDiscoverEachOther)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("ParticipantDomainTag");
    ASSERT_GE(domain, 0) << "no test domain left";
    TaggedParticipant writer;
    TaggedParticipant same;
    TaggedParticipant other;
    TaggedParticipant untagged;
    ASSERT_TRUE(writer.make(factory, domain, "red", true));
    ASSERT_TRUE(same.make(factory, domain, "red", false));
    ASSERT_TRUE(other.make(factory, domain, "blue", false));
    ASSERT_TRUE(untagged.make(factory, domain, "", false));

    EXPECT_TRUE(KeyedOctets_eventually([&] { return same.matched.reader == 1 && writer.matched.writer >= 1; }))
        << "writer matched " << writer.matched.writer << ", reader of the same tag matched " << same.matched.reader;
    /* Time for the others' announcements too, which began with the one that was heard. */
    KeyedOctets_pause(1.0);
    EXPECT_EQ(writer.matched.writer, 1) << "only the reader of the same tag";
    EXPECT_EQ(other.matched.reader, 0) << "another tag";
    EXPECT_EQ(untagged.matched.reader, 0) << "no tag";
    /* Nor does the writer's participant hold a record of the others. */
    for (TaggedParticipant *each : {&other, &untagged}) {
        EXPECT_FALSE(interop::holdsRemoteParticipant(
            writer.participant, interop::entityGuid(DDS_DomainParticipant_as_entityI(each->participant)).prefix));
        EXPECT_FALSE(interop::holdsRemoteParticipant(
            each->participant, interop::entityGuid(DDS_DomainParticipant_as_entityI(writer.participant)).prefix));
    }
    EXPECT_TRUE(interop::holdsRemoteParticipant(
        writer.participant, interop::entityGuid(DDS_DomainParticipant_as_entityI(same.participant)).prefix));

    for (TaggedParticipant *each : {&untagged, &other, &same, &writer}) {
        each->remove(factory);
    }
}

} // namespace
} // namespace participant_domain_tag_test
