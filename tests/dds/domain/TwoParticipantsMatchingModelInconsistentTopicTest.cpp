/*
 * What the matching model run found about a topic whose type the two participants know under different names: each
 * side counts the pair of its endpoint and the other side's on its own topic, and the pair never matches. A side
 * whose reader is still linking its remote writers when that writer's announcement arrives counts the pair from
 * both directions: twice, never more. The participants announce no type descriptions: the names alone tell the
 * types apart (the descriptions, of one structure, would match).
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Listener.h"

namespace two_participants_matching_model_inconsistent_topic {

const char *const kInconsistentTopic = "MatchModelInconsistent";

struct InconsistentHeard {
    std::mutex mutex;
    DDS_Long total = 0;
};

void InconsistentHeard_onInconsistentTopic(void *data, DDS_Topic *, const DDS_InconsistentTopicStatus *s)
{
    InconsistentHeard *heard = static_cast<InconsistentHeard *>(data);
    std::lock_guard<std::mutex> hold(heard->mutex);
    heard->total = s->total_count;
}

TEST(TwoParticipantsMatchingModelInconsistentTopic, EachSideCountsAPairOfOtherTypeNamesAndNeverMatchesIt)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModelInconsistentTopic");
    ASSERT_GE(domain, 0);
    const char *const typeNames[2] = {"DDS::KeyedOctets", "Renamed::KeyedOctets"};
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    InconsistentHeard heard[2];
    for (int p = 0; p < 2; ++p) {
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        qos.resource_limits.type_object_max_serialized_length = 0;
        participants[p] = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participants[p], nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[p], typeNames[p]), DDS_RETCODE_OK);
        DDS_TopicListener listener = {&heard[p], InconsistentHeard_onInconsistentTopic};
        topics[p] =
            DDS_DomainParticipant_create_topic(participants[p], kInconsistentTopic, typeNames[p],
                                               &DDS_TOPIC_QOS_DEFAULT, &listener, DDS_INCONSISTENT_TOPIC_STATUS);
        ASSERT_NE(topics[p], nullptr);
    }
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    MatchedCounts matched;
    DDS_DataWriter *writer = KeyedOctets_makeCountingWriter(publisher, topics[0], &matched);
    DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    const auto counts = [&](int p) {
        std::lock_guard<std::mutex> hold(heard[p].mutex);
        return heard[p].total;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] { return counts(0) >= 1 && counts(1) >= 1; }));
    /* A moment more: a second count of the same pair would show here. */
    KeyedOctets_pause(1);
    for (int p = 0; p < 2; ++p) {
        EXPECT_GE(counts(p), 1) << p;
        EXPECT_LE(counts(p), 2) << p;
    }
    EXPECT_EQ(matched.writer, 0);
    EXPECT_EQ(matched.reader, 0);
    LoopbackParticipant_deleteWith(factory, participants[0], publisher, nullptr, topics[0]);
    LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
}

} // namespace two_participants_matching_model_inconsistent_topic
