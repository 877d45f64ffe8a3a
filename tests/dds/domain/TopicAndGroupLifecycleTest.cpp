#include <gtest/gtest.h>

#include "BuiltinLogCapture.h"
#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/Entity.h"
#include "support/TestDomain.h"

/*
 * The order in which an application enables what a participant that does not enable its entities made: groups,
 * topics and endpoints, each enabled by its own call, in any order the rules allow.
 */
namespace topic_and_group_lifecycle_test {
namespace {

const char *const kLifecycleType = "DDS::KeyedOctets";

/* A loopback participant without discovery that makes its entities disabled; null when it cannot be made. */
DDS_DomainParticipant *manualParticipant(DDS_DomainParticipantFactory *factory, DDS_Long domain)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, {}, &qos);
    qos.entity_factory.autoenable_created_entities = DDS_BOOLEAN_FALSE;
    return KeyedOctets_createParticipant(factory, domain, &qos, kLifecycleType);
}

bool enabled(DDS_Entity *entity)
{
    return DDS_Entity_is_enabledI(entity) != 0;
}

/*
 * A publisher and a subscriber enabled while one of their endpoints' topics is still disabled: the groups are enabled
 * and say so, the endpoints of the enabled topic are enabled with them, those of the disabled one wait (a reader of a
 * content-filtered topic of it too), and their own enables are refused as such until their topic is enabled; then
 * they are enabled by their own call, match and pass a sample, the filtered reader only the one its filter passes.
 */
TEST(TopicAndGroupLifecycle, GroupsEnabledBeforeATopicLeaveItsEndpointsWaitingForIt)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TopicAndGroupLifecycle");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participant = manualParticipant(factory, domain);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *waiting =
        DDS_DomainParticipant_create_topic(participant, "Waiting", kLifecycleType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *ready =
        DDS_DomainParticipant_create_topic(participant, "Ready", kLifecycleType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(waiting != nullptr && ready != nullptr);
    ASSERT_EQ(DDS_Entity_enable(&ready->entity), DDS_RETCODE_OK);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_TRUE(publisher != nullptr && subscriber != nullptr);
    MatchedCounts waitingCounts, readyCounts;
    DDS_DataWriter *waitingWriter = KeyedOctets_makeReliableWriter(publisher, waiting, &waitingCounts);
    DDS_DataWriter *readyWriter = KeyedOctets_makeReliableWriter(publisher, ready, &readyCounts);
    DDS_DataReader *waitingReader = KeyedOctets_makeReader(subscriber, &waiting->description, &waitingCounts);
    DDS_DataReader *readyReader = KeyedOctets_makeReader(subscriber, &ready->description, &readyCounts);
    DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "WaitingFiltered", waiting, "key = 'b'", &parameters, "DDSSQL");
    ASSERT_NE(filtered, nullptr);
    MatchedCounts filteredCounts;
    DDS_DataReader *filteredReader = KeyedOctets_makeReader(subscriber, &filtered->description, &filteredCounts);
    ASSERT_TRUE(waitingWriter != nullptr && readyWriter != nullptr && waitingReader != nullptr &&
                readyReader != nullptr && filteredReader != nullptr);

    EXPECT_EQ(DDS_Entity_enable(&publisher->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&subscriber->entity), DDS_RETCODE_OK);
    const struct {
        const char *what;
        DDS_Entity *entity;
        bool enabled;
    } states[] = {
        {"publisher", &publisher->entity, true},
        {"subscriber", &subscriber->entity, true},
        {"writer of the enabled topic", &readyWriter->entity, true},
        {"reader of the enabled topic", &readyReader->entity, true},
        {"writer of the disabled topic", &waitingWriter->entity, false},
        {"reader of the disabled topic", &waitingReader->entity, false},
        {"reader of a content-filtered topic of the disabled topic", &filteredReader->entity, false},
    };
    for (const auto &state : states) {
        EXPECT_EQ(enabled(state.entity), state.enabled) << state.what;
    }
    {
        DdsLogCapture log;
        for (DDS_Entity *entity : {&waitingWriter->entity, &waitingReader->entity, &filteredReader->entity}) {
            EXPECT_EQ(DDS_Entity_enable(entity), DDS_RETCODE_PRECONDITION_NOT_MET) << "its topic still waits";
            EXPECT_FALSE(enabled(entity));
        }
        EXPECT_TRUE(log.contains("associated topic is not enabled")) << log.output();
    }
    EXPECT_TRUE(KeyedOctets_eventually([&] { return readyCounts.both(1); }));

    ASSERT_EQ(DDS_Entity_enable(&waiting->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&waitingWriter->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&waitingReader->entity), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Entity_enable(&filteredReader->entity), DDS_RETCODE_OK);
    EXPECT_TRUE(KeyedOctets_eventually([&] { return waitingCounts.writer == 2 && waitingCounts.reader == 1; }))
        << waitingCounts.writer << " " << waitingCounts.reader;
    EXPECT_TRUE(KeyedOctets_eventually([&] { return filteredCounts.reader == 1; }));
    EXPECT_EQ(KeyedOctets_write(waitingWriter, "a", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_write(waitingWriter, "b", 2), DDS_RETCODE_OK);
    const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(waitingReader, 2);
    ASSERT_EQ(took.size(), 2u);
    EXPECT_EQ(took[0].number, 1u);
    const std::vector<KeyedOctetsHeld> passed = KeyedOctets_takeUntil(filteredReader, 1);
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_EQ(passed[0].key, "b");
    EXPECT_EQ(passed[0].number, 2u);

    LoopbackParticipant_deleteGroups(participant, publisher, subscriber);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, ready), DDS_RETCODE_OK);
    LoopbackParticipant_deleteWith(factory, participant, nullptr, nullptr, waiting);
}

} // namespace
} // namespace topic_and_group_lifecycle_test
