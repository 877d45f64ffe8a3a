/*
 * What the matching model run found about a topic whose type the two participants know under different names: each
 * side counts the pair of its endpoint and the other side's on its own topic, and the pair never matches. A side
 * whose reader is still linking its remote writers when that writer's announcement arrives counts the pair from
 * both directions: twice, never more. The participants announce no type descriptions: the names alone tell the
 * types apart (the descriptions, of one structure, would match).
 */
#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <string>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "pres/common/Condition.h"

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

/* What one side's inconsistent-topic callbacks were given, by whose listener they came. */
struct InconsistentCalls {
    std::mutex mutex;
    int calls[2] = {}; /* the topic's listener, the participant's */
    DDS_Topic *topic = nullptr;
    DDS_InconsistentTopicStatus first = {};
};
InconsistentCalls g_inconsistentCalls;

template <int level>
void InconsistentCalls_on(void *, DDS_Topic *topic, const DDS_InconsistentTopicStatus *s)
{
    std::lock_guard<std::mutex> hold(g_inconsistentCalls.mutex);
    if (g_inconsistentCalls.calls[0] + g_inconsistentCalls.calls[1] == 0)
        g_inconsistentCalls.first = *s;
    ++g_inconsistentCalls.calls[level];
    g_inconsistentCalls.topic = topic;
}

/*
 * The inconsistency a side finds goes to its topic's listener, else its participant's (with the topic), and is taken
 * there: the topic's status changes and condition show nothing of it. Taken by nobody, it stays pending on the topic
 * and triggers its condition. The first call is told every count as changed.
 */
TEST(TwoParticipantsMatchingModelInconsistentTopic, TheNearestListenerTakesTheInconsistencyElseTheTopicKeepsIt)
{
    const struct {
        const char *who;
        bool topicListener;
        bool participantListener;
        int level; /* the listener that takes it, -1 for none */
    } cases[] = {{"topic", true, true, 0}, {"participant", false, true, 1}, {"nobody", false, false, -1}};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModelInconsistentTopic");
    ASSERT_GE(domain, 0);
    const char *const typeNames[2] = {"DDS::KeyedOctets", "Renamed::KeyedOctets"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        {
            std::lock_guard<std::mutex> hold(g_inconsistentCalls.mutex);
            g_inconsistentCalls.calls[0] = g_inconsistentCalls.calls[1] = 0;
            g_inconsistentCalls.topic = nullptr;
        }
        DDS_DomainParticipant *participants[2] = {};
        DDS_Topic *topics[2] = {};
        for (int p = 0; p < 2; ++p) {
            DDS_DomainParticipantQos qos;
            LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
            qos.resource_limits.type_object_max_serialized_length = 0;
            DDS_DomainParticipantListener listener;
            memset((void *)&listener, 0, sizeof(listener));
            listener.as_topiclistener.on_inconsistent_topic = InconsistentCalls_on<1>;
            const bool listens = p == 1 && c.participantListener;
            participants[p] = DDS_DomainParticipantFactory_create_participant(
                factory, domain, &qos, listens ? &listener : nullptr, listens ? DDS_INCONSISTENT_TOPIC_STATUS : 0);
            DDS_DomainParticipantQos_finalize(&qos);
            ASSERT_NE(participants[p], nullptr);
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[p], typeNames[p]), DDS_RETCODE_OK);
            DDS_TopicListener topicListener = {nullptr, InconsistentCalls_on<0>};
            const bool topicListens = p == 1 && c.topicListener;
            topics[p] = DDS_DomainParticipant_create_topic(
                participants[p], kInconsistentTopic, typeNames[p], &DDS_TOPIC_QOS_DEFAULT,
                topicListens ? &topicListener : nullptr, topicListens ? DDS_INCONSISTENT_TOPIC_STATUS : 0);
            ASSERT_NE(topics[p], nullptr);
        }
        DDS_Publisher *publisher =
            DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        MatchedCounts matched;
        ASSERT_NE(KeyedOctets_makeCountingWriter(publisher, topics[0], &matched), nullptr);
        ASSERT_NE(KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched), nullptr);
        DDS_Entity *topic = &topics[1]->entity;
        const PRESCondition *condition = topic->status_condition.parent.presentation_condition;
        const auto calls = [&] {
            std::lock_guard<std::mutex> hold(g_inconsistentCalls.mutex);
            return g_inconsistentCalls.calls[0] + g_inconsistentCalls.calls[1];
        };
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            return calls() > 0 || (DDS_Entity_get_status_changes(topic) & DDS_INCONSISTENT_TOPIC_STATUS) != 0;
        }));
        KeyedOctets_pause(0.5);
        {
            std::lock_guard<std::mutex> hold(g_inconsistentCalls.mutex);
            for (int level = 0; level < 2; ++level)
                EXPECT_EQ(g_inconsistentCalls.calls[level] > 0, level == c.level) << "level " << level;
            if (c.level >= 0) {
                EXPECT_EQ(g_inconsistentCalls.topic, topics[1]);
                EXPECT_GE(g_inconsistentCalls.first.total_count, 1);
                EXPECT_EQ(g_inconsistentCalls.first.total_count_change, g_inconsistentCalls.first.total_count);
            }
        }
        const bool kept = c.level < 0;
        EXPECT_EQ((DDS_Entity_get_status_changes(topic) & DDS_INCONSISTENT_TOPIC_STATUS) != 0, kept);
        EXPECT_EQ(__atomic_load_n(&condition->triggerValue, __ATOMIC_RELAXED), kept ? 1 : 0);
        LoopbackParticipant_deleteWith(factory, participants[0], publisher, nullptr, topics[0]);
        LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
    }
}

} // namespace two_participants_matching_model_inconsistent_topic
