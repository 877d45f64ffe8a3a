/*
 * Readers of subscribers of group access scope (or of the highest offered one) take what their writers write,
 * whether the writer is of the reader's participant or of another one that discovered it over loopback. Neither side
 * asks for coherent or ordered access, and no endpoint group is required, so nothing the availability of the
 * writers' groups waits for is missing.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "support/OdbcTestDatabase.h"

namespace two_participants_matching_model_group_scope {

const char *const kGroupScopeTopic = "MatchModelGroupScope";
const char *const kGroupScopeType = "DDS::KeyedOctets";

struct GroupScopeCase {
    bool local; /* the writer on the reader's participant */
    DDS_PresentationQosPolicyAccessScopeKind readerScope;
    DDS_PresentationQosPolicyAccessScopeKind writerScope;
};

TEST(TwoParticipantsMatchingModelGroupScope, AReaderOfAGroupScopeSubscriberTakesWhatItsWriterWrote)
{
    const GroupScopeCase cases[] = {
        {true, DDS_TOPIC_PRESENTATION_QOS, DDS_TOPIC_PRESENTATION_QOS},
        {true, DDS_GROUP_PRESENTATION_QOS, DDS_GROUP_PRESENTATION_QOS},
        {true, DDS_HIGHEST_OFFERED_PRESENTATION_QOS, DDS_INSTANCE_PRESENTATION_QOS},
        {false, DDS_GROUP_PRESENTATION_QOS, DDS_GROUP_PRESENTATION_QOS},
        {false, DDS_HIGHEST_OFFERED_PRESENTATION_QOS, DDS_INSTANCE_PRESENTATION_QOS},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModelGroupScope");
    ASSERT_GE(domain, 0);
    for (const GroupScopeCase &c : cases) {
        SCOPED_TRACE(std::string(c.local ? "one participant" : "two participants") + ", reader scope " +
                     std::to_string(c.readerScope) + ", writer scope " + std::to_string(c.writerScope));
        DDS_DomainParticipant *participants[2] = {};
        DDS_Topic *topics[2] = {};
        const int count = c.local ? 1 : 2;
        for (int p = 0; p < count; ++p) {
            participants[p] = LoopbackParticipant_createDiscovering(factory, domain);
            ASSERT_NE(participants[p], nullptr);
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[p], kGroupScopeType), DDS_RETCODE_OK);
            topics[p] = DDS_DomainParticipant_create_topic(participants[p], kGroupScopeTopic, kGroupScopeType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[p], nullptr);
        }
        const int readerSide = c.local ? 0 : 1;
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participants[0], &publisherQos);
        publisherQos.presentation.access_scope = c.writerScope;
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participants[0], &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participants[readerSide], &subscriberQos);
        subscriberQos.presentation.access_scope = c.readerScope;
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participants[readerSide], &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        MatchedCounts matched;
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topics[readerSide]->description, &matched);
        DDS_DataWriter *writer = KeyedOctets_makeCountingWriter(publisher, topics[0], &matched);
        ASSERT_NE(reader, nullptr);
        ASSERT_NE(writer, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
        EXPECT_EQ(KeyedOctets_write(writer, "k", 5), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        EXPECT_EQ(took.size(), 1u);
        if (c.local) {
            LoopbackParticipant_deleteWith(factory, participants[0], publisher, subscriber, topics[0]);
        } else {
            LoopbackParticipant_deleteWith(factory, participants[0], publisher, nullptr, topics[0]);
            LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
        }
    }
}

/*
 * A reader of a subscriber of the highest offered scope that joins a writer below group scope after the writer's
 * first sample: the reader is volatile, so that sample is not for it, and its virtual writer queue, whose waits for
 * missing data are endless at that scope, must not wait for it before it commits the next. The writer is not in the
 * subscriber's set of group writers and sends no writer information to say that every writer is known. Topic and
 * group scope are the controls.
 */
TEST(TwoParticipantsMatchingModelGroupScope, AReaderThatJoinsLateTakesTheWritersNextSample)
{
    const GroupScopeCase cases[] = {
        {true, DDS_TOPIC_PRESENTATION_QOS, DDS_TOPIC_PRESENTATION_QOS},
        {true, DDS_GROUP_PRESENTATION_QOS, DDS_GROUP_PRESENTATION_QOS},
        {true, DDS_HIGHEST_OFFERED_PRESENTATION_QOS, DDS_INSTANCE_PRESENTATION_QOS},
    };
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModelGroupScopeLate");
    ASSERT_GE(domain, 0);
    for (const GroupScopeCase &c : cases) {
        SCOPED_TRACE("reader scope " + std::to_string(c.readerScope) + ", writer scope " +
                     std::to_string(c.writerScope));
        DDS_DomainParticipant *participant = LoopbackParticipant_createDiscovering(factory, domain);
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kGroupScopeType), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kGroupScopeTopic, kGroupScopeType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos);
        publisherQos.presentation.access_scope = c.writerScope;
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos);
        subscriberQos.presentation.access_scope = c.readerScope;
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        MatchedCounts matched;
        DDS_DataWriter *writer = KeyedOctets_makeCountingWriter(publisher, topic, &matched);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &matched);
        ASSERT_NE(reader, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
        EXPECT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        EXPECT_EQ(took.size(), 1u);
        if (!took.empty()) {
            EXPECT_EQ(took[0].number, 2u);
        }
        LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
    }
}

/*
 * A group-scope publisher's writers number their samples in one sequence. Here a writer of a second topic takes
 * every other number, and the subscriber has no reader of that topic unless the case asks for one. A reader that
 * joins later, matched only with a writer created later, must still get that writer's sample: the earlier writer,
 * which delivered everything it had, must not leave the reader waiting for the numbers the second topic's writer
 * took, whether the writers keep their samples in memory or in the database. The two readers of the first topic are
 * kept apart by liveliness and latency budget.
 */
TEST(TwoParticipantsMatchingModelGroupScope, AReaderThatJoinsLateIsNotHeldByNumbersOfATopicItDoesNotRead)
{
    struct OtherTopicCase {
        bool database; /* both topics' writers keep their samples in the database history */
        bool readsOther;
    };
    const OtherTopicCase cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsMatchingModelGroupScopeOtherTopic");
    ASSERT_GE(domain, 0);
    for (const OtherTopicCase &c : cases) {
        const bool readsOther = c.readsOther;
        SCOPED_TRACE(c.database ? "database history" : "in-memory history");
        SCOPED_TRACE(readsOther ? "with a reader of the other topic" : "without a reader of the other topic");
        if (c.database) {
            OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
        }
        DDS_DomainParticipant *participant = LoopbackParticipant_createDiscovering(factory, domain);
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kGroupScopeType), DDS_RETCODE_OK);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, kGroupScopeTopic, kGroupScopeType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        DDS_Topic *other = DDS_DomainParticipant_create_topic(participant, "MatchModelGroupScopeOther", kGroupScopeType,
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        ASSERT_NE(other, nullptr);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos);
        publisherQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
        DDS_Publisher *publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos);
        subscriberQos.presentation.access_scope = DDS_GROUP_PRESENTATION_QOS;
        DDS_Subscriber *subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
        MatchedCounts first, late, otherMatched;
        DDS_DataReader *firstReader = KeyedOctets_makeReader(subscriber, &topic->description, &first);
        DDS_DataReader *lateReader =
            KeyedOctets_makeReader(subscriber, &topic->description, &late, [](DDS_DataReaderQos &q) {
                q.liveliness.lease_duration = {6, 0u};
                q.latency_budget.duration = {2, 0u};
            });
        if (readsOther) {
            ASSERT_NE(KeyedOctets_makeReader(subscriber, &other->description, &otherMatched), nullptr);
        }
        ASSERT_NE(firstReader, nullptr);
        ASSERT_NE(lateReader, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        DDS_Publisher_get_default_datawriter_qos_w_topic_name(publisher, &qos, kGroupScopeTopic);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        const std::pair<const char *, const char *> databaseHistory[] = {
            {"dds.data_writer.history.plugin_name", "dds.data_writer.history.odbc_plugin.builtin"},
            {"dds.data_writer.history.odbc_plugin.builtin.dsn", OdbcTestDatabase::sqliteDsn},
            {"dds.data_writer.history.odbc_plugin.builtin.shared", "1"},
        };
        for (const auto &property : databaseHistory) {
            if (c.database) {
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, property.first, property.second,
                                                         DDS_BOOLEAN_FALSE);
            }
        }
        DDS_DataWriterListener listener = {};
        listener.listener_data = &first;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriter *otherWriter = DDS_Publisher_create_datawriter(publisher, other, &qos, nullptr, 0);
        ASSERT_NE(writer, nullptr);
        ASSERT_NE(otherWriter, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return first.both(1); }));
        for (uint32_t round = 0; round < 5; ++round) {
            EXPECT_EQ(KeyedOctets_write(writer, "a" + std::to_string(round), round), DDS_RETCODE_OK);
            EXPECT_EQ(KeyedOctets_write(otherWriter, "b" + std::to_string(round), 100 + round), DDS_RETCODE_OK);
            EXPECT_EQ(KeyedOctets_takeUntil(firstReader, 1).size(), 1u);
        }
        qos.liveliness.lease_duration = {3, 0u};
        qos.latency_budget.duration = {1, 0u};
        listener.listener_data = &late;
        DDS_DataWriter *lateWriter =
            DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(lateWriter, nullptr);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return late.both(1); }));
        EXPECT_EQ(KeyedOctets_write(lateWriter, "k", 5), DDS_RETCODE_OK);
        const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(lateReader, 1);
        EXPECT_EQ(took.size(), 1u);
        if (!took.empty()) {
            EXPECT_EQ(took[0].number, 5u);
        }
        EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, other), DDS_RETCODE_OK);
        LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
    }
}

} // namespace two_participants_matching_model_group_scope
