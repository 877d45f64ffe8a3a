/*
 * One loopback participant makes and deletes writers and readers of a topic as fast as it can, from two threads, most
 * of them deleted before the other participant could acknowledge their announcements, each followed at once by a new
 * one of the same topic, while the other participant does the same with endpoints of its own. The other participant, with a writer and a reader of the topic, ends up holding exactly the endpoints that
 * live: no remote record and no match of a deleted one, and matched statuses whose counts agree with what their
 * listeners were told.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceRemote.h"
#include "support/HeldMemory.h"

namespace two_participants_endpoint_churn_test {
namespace {

using interop::databaseTableRecords;
using interop::prefixRecords;

const char *const kType = "DDS::KeyedOctets";
const char *const kTopic = "EndpointChurn";
const int kRounds = 200;
const double kSettleBound = 60;

/* What the listener of one endpoint was told: the last status and the sums of its changes. */
struct Heard {
    std::mutex lock;
    int total = 0;
    int current = 0;
    int totalChanges = 0;
    int currentChanges = 0;
    int calls = 0;

    void take(int t, int tc, int c, int cc)
    {
        std::lock_guard<std::mutex> hold(lock);
        total = t;
        current = c;
        totalChanges += tc;
        currentChanges += cc;
        ++calls;
    }
    bool is(int wantCurrent)
    {
        std::lock_guard<std::mutex> hold(lock);
        return current == wantCurrent;
    }
    std::string text()
    {
        std::lock_guard<std::mutex> hold(lock);
        return "total " + std::to_string(total) + " (changes " + std::to_string(totalChanges) + "), current " +
               std::to_string(current) + " (changes " + std::to_string(currentChanges) + "), " + std::to_string(calls) +
               " calls";
    }
};

void onPublicationMatched(void *data, DDS_DataWriter *, const DDS_PublicationMatchedStatus *status)
{
    static_cast<Heard *>(data)->take(status->total_count, status->total_count_change, status->current_count,
                                     status->current_count_change);
}

void onSubscriptionMatched(void *data, DDS_DataReader *, const DDS_SubscriptionMatchedStatus *status)
{
    static_cast<Heard *>(data)->take(status->total_count, status->total_count_change, status->current_count,
                                     status->current_count_change);
}

DDS_DataWriter *makeWriter(DDS_Publisher *publisher, DDS_Topic *topic, Heard *heard)
{
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataWriterListener listener = {};
    listener.listener_data = heard;
    listener.on_publication_matched = onPublicationMatched;
    DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher, topic, &qos, &listener,
                                                           heard != nullptr ? DDS_PUBLICATION_MATCHED_STATUS : 0);
    DDS_DataWriterQos_finalize(&qos);
    return made;
}

DDS_DataReader *makeReader(DDS_Subscriber *subscriber, DDS_Topic *topic, Heard *heard)
{
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    DDS_DataReaderListener listener = {};
    listener.listener_data = heard;
    listener.on_subscription_matched = onSubscriptionMatched;
    DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                            heard != nullptr ? DDS_SUBSCRIPTION_MATCHED_STATUS : 0);
    DDS_DataReaderQos_finalize(&qos);
    return made;
}

/* How the two participants' datagrams travel. */
struct Path {
    const char *name;
    bool lossy; /* some dropped, sent twice, held back or reordered, either way */
};

/* The two participants, each with the topic, a publisher and a subscriber. */
struct Churn {
    DDS_DomainParticipantFactory *factory = nullptr;
    LossyParticipant sides[2];
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    DDS_Publisher *publishers[2] = {};
    DDS_Subscriber *subscribers[2] = {};

    void make(const char *suite, const Path &path)
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        const DDS_Long domain = TestDomain_for(suite);
        ASSERT_GE(domain, 0) << "no test domain left";
        for (int i = 0; i < 2; ++i) {
            LossyParticipant &side = sides[i];
            side.withLoss = path.lossy;
            side.withReorder = path.lossy;
            ASSERT_TRUE(side.create(factory, domain, 7u + (uint32_t)i, [](DDS_DomainParticipantQos &qos) {
                /* What a removal left to finalize is gone soon after, not a minute later. */
                qos.database.cleanup_period = {0, 10000000u};
            }));
            participants[i] = side.participant;
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(side.participant, kType), DDS_RETCODE_OK);
            side.topic =
                DDS_DomainParticipant_create_topic(side.participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(side.topic, nullptr);
            side.publisher =
                DDS_DomainParticipant_create_publisher(side.participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
            side.subscriber =
                DDS_DomainParticipant_create_subscriber(side.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(side.publisher, nullptr);
            ASSERT_NE(side.subscriber, nullptr);
            topics[i] = side.topic;
            publishers[i] = side.publisher;
            subscribers[i] = side.subscriber;
        }
    }
    ~Churn()
    {
        for (LossyParticipant &side : sides) {
            side.destroy(factory);
        }
    }
};

class TwoParticipantsEndpointChurn : public ::testing::TestWithParam<Path> {};

TEST_P(TwoParticipantsEndpointChurn, TheDiscovererEndsWithExactlyTheLiveEndpoints)
{
    /* Before the entities, which tell them until they are deleted. */
    Heard writerHeard, readerHeard, lastWriterHeard, lastReaderHeard;
    Churn churn;
    ASSERT_NO_FATAL_FAILURE(churn.make("TwoParticipantsEndpointChurn", GetParam()));
    /* A discovers; its writer and reader also match each other. */
    DDS_DataWriter *writer = makeWriter(churn.publishers[0], churn.topics[0], &writerHeard);
    DDS_DataReader *reader = makeReader(churn.subscribers[0], churn.topics[0], &readerHeard);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(KeyedOctets_write(writer, "a", 1), DDS_RETCODE_OK);
    const MIGRtpsGuidPrefix churner =
        interop::entityGuid(DDS_DomainParticipant_as_entityI(churn.participants[1])).prefix;
    /*
     * What A holds once its writer and reader matched each other and B knows them, before B has any endpoint: once
     * they are all gone again, A holds just as much.
     */
    DDS_DomainParticipant *a = churn.participants[0];
    const MIGRtpsGuidPrefix discoverer = interop::entityGuid(DDS_DomainParticipant_as_entityI(a)).prefix;
    ASSERT_TRUE(KeyedOctets_eventually([&] {
        return writerHeard.is(1) && readerHeard.is(1) &&
               prefixRecords(churn.participants[1], PRES_PS_SERVICE_TABLE_REMOTE_WRITER, discoverer) == 1 &&
               prefixRecords(churn.participants[1], PRES_PS_SERVICE_TABLE_REMOTE_READER, discoverer) == 1;
    }));
    const HeldMemoryTableCounts before =
        HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(a)->database,
                               DDS_DomainParticipant_get_worker_per_threadI(a));
    /* B's endpoints come and go; each made right after the last of its kind was deleted. */
    /*
     * Two threads churn on B, and one on A with endpoints of its own, which A's discovery of B's meets: what fails
     * is counted, not asserted, on a thread.
     */
    std::atomic<int> failures{0};
    const auto churnOn = [&](int side, int first) {
        for (int round = first; round < kRounds; round += 2) {
            DDS_DataWriter *w = makeWriter(churn.publishers[side], churn.topics[side], nullptr);
            if (w != nullptr && round % 3 == 0 &&
                KeyedOctets_write(w, "b" + std::to_string(round), (uint32_t)round) != DDS_RETCODE_OK) {
                ++failures;
            }
            DDS_DataReader *r = makeReader(churn.subscribers[side], churn.topics[side], nullptr);
            if (round % 4 == 1) {
                /* Some live a little, so that they are matched before they go. */
                KeyedOctets_pause(0.02);
            }
            if (w == nullptr || r == nullptr ||
                DDS_Publisher_delete_datawriter(churn.publishers[side], w) != DDS_RETCODE_OK ||
                DDS_Subscriber_delete_datareader(churn.subscribers[side], r) != DDS_RETCODE_OK) {
                ++failures;
            }
        }
    };
    {
        std::thread first([&] { churnOn(1, 0); });
        std::thread second([&] { churnOn(1, 1); });
        std::thread own([&] { churnOn(0, 0); });
        first.join();
        second.join();
        own.join();
    }
    ASSERT_EQ(failures, 0);
    /* The last of each kind lives. */
    DDS_DataWriter *lastWriter = makeWriter(churn.publishers[1], churn.topics[1], &lastWriterHeard);
    DDS_DataReader *lastReader = makeReader(churn.subscribers[1], churn.topics[1], &lastReaderHeard);
    ASSERT_NE(lastWriter, nullptr);
    ASSERT_NE(lastReader, nullptr);

    /*
     * By their GUIDs: counts alone are also met while A still holds one of the churned endpoints, whose deletion it
     * has yet to hear, in place of B's last one (seen once under load: settled for a moment, then A had neither).
     */
    const MIGRtpsGuid lastWriterGuid = interop::entityGuid(&lastWriter->entity);
    const MIGRtpsGuid lastReaderGuid = interop::entityGuid(&lastReader->entity);
    const auto settled = [&] {
        return interop::holdsRemoteEndpoint(a, lastWriterGuid, true) &&
               interop::holdsRemoteEndpoint(a, lastReaderGuid, false) && writerHeard.is(2) && readerHeard.is(2) &&
               lastWriterHeard.is(2) && lastReaderHeard.is(2) &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, churner) == 1 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_READER, churner) == 1 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, churner) == 1 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_READER_MATCHING, churner) == 1 &&
               databaseTableRecords(a, "DISC_RemoteWriters") == 1 && databaseTableRecords(a, "DISC_RemoteReaders") == 1;
    };
    EXPECT_TRUE(KeyedOctets_eventually(settled, kSettleBound))
        << "A's writer: " << writerHeard.text() << "; A's reader: " << readerHeard.text()
        << "; B's last writer: " << lastWriterHeard.text() << "; B's last reader: " << lastReaderHeard.text()
        << "; A holds " << prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, churner) << " writers, "
        << prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_READER, churner) << " readers, "
        << prefixRecords(a, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, churner) << " writer matches, "
        << prefixRecords(a, PRES_PS_SERVICE_TABLE_READER_MATCHING, churner) << " reader matches of B; discovery holds "
        << databaseTableRecords(a, "DISC_RemoteWriters") << " writers, "
        << databaseTableRecords(a, "DISC_RemoteReaders") << " readers";
    /* What the listeners were told adds up to what they were told last. */
    for (Heard *heard : {&writerHeard, &readerHeard, &lastWriterHeard, &lastReaderHeard}) {
        std::lock_guard<std::mutex> hold(heard->lock);
        EXPECT_EQ(heard->total, heard->totalChanges) << heard->calls;
        EXPECT_EQ(heard->current, heard->currentChanges) << heard->calls;
        EXPECT_GE(heard->total, heard->current);
    }
    /* The last two go too: nothing of B's endpoints is left. */
    ASSERT_EQ(DDS_Publisher_delete_datawriter(churn.publishers[1], lastWriter), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_Subscriber_delete_datareader(churn.subscribers[1], lastReader), DDS_RETCODE_OK);
    const auto gone = [&] {
        return writerHeard.is(1) && readerHeard.is(1) &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, churner) == 0 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_REMOTE_READER, churner) == 0 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, churner) == 0 &&
               prefixRecords(a, PRES_PS_SERVICE_TABLE_READER_MATCHING, churner) == 0 &&
               databaseTableRecords(a, "DISC_RemoteWriters") == 0 && databaseTableRecords(a, "DISC_RemoteReaders") == 0;
    };
    EXPECT_TRUE(KeyedOctets_eventually(gone, kSettleBound))
        << "A's writer: " << writerHeard.text() << "; A's reader: " << readerHeard.text();
    std::string grown;
    const auto asBefore = [&] {
        const HeldMemoryTableCounts after =
            HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(a)->database,
                                   DDS_DomainParticipant_get_worker_per_threadI(a));
        grown.clear();
        for (const auto &table : after) {
            const auto found = before.find(table.first);
            const long was = found == before.end() ? 0 : found->second;
            if (table.second > was) {
                grown += table.first + " " + std::to_string(was) + " -> " + std::to_string(table.second) + "; ";
            }
        }
        return grown.empty();
    };
    EXPECT_TRUE(KeyedOctets_eventually(asBefore, kSettleBound)) << grown;
}

/*
 * A participant deleted, and made again, while the other churns its endpoints: each deletion succeeds in the middle
 * of the announcements it is still receiving, and the other ends up holding none of the deleted participants.
 */
TEST(TwoParticipantsEndpointChurnDeletion, AParticipantDeletedWhileEndpointsChurnLeavesNothing)
{
    Churn churn;
    ASSERT_NO_FATAL_FAILURE(churn.make("TwoParticipantsEndpointChurnDeletion", {"Loopback", false}));
    /* One writer of B lives throughout: each life of A is known to have heard B once it holds that one. */
    ASSERT_NE(makeWriter(churn.publishers[1], churn.topics[1], nullptr), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread churning([&] {
        for (int round = 0; !stop; ++round) {
            DDS_DataWriter *w = makeWriter(churn.publishers[1], churn.topics[1], nullptr);
            DDS_DataReader *r = makeReader(churn.subscribers[1], churn.topics[1], nullptr);
            if (w != nullptr &&
                KeyedOctets_write(w, "c" + std::to_string(round % 7), (uint32_t)round) != DDS_RETCODE_OK) {
                ++failures;
            }
            if (w == nullptr || r == nullptr ||
                DDS_Publisher_delete_datawriter(churn.publishers[1], w) != DDS_RETCODE_OK ||
                DDS_Subscriber_delete_datareader(churn.subscribers[1], r) != DDS_RETCODE_OK) {
                ++failures;
            }
        }
    });
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop = true;
            thread.join();
        }
    } joiner{stop, churning};
    DDS_DomainParticipant *b = churn.participants[1];
    for (int life = 0; life < 6; ++life) {
        SCOPED_TRACE("life " + std::to_string(life));
        LossyParticipant &a = churn.sides[0];
        if (life > 0) {
            ASSERT_TRUE(
                a.create(churn.factory, TestDomain_for("TwoParticipantsEndpointChurnDeletion"), 20u + (uint32_t)life));
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(a.participant, kType), DDS_RETCODE_OK);
            a.topic =
                DDS_DomainParticipant_create_topic(a.participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            a.subscriber =
                DDS_DomainParticipant_create_subscriber(a.participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(a.topic, nullptr);
            ASSERT_NE(a.subscriber, nullptr);
        }
        ASSERT_NE(makeReader(a.subscriber, a.topic, nullptr), nullptr);
        const MIGRtpsGuidPrefix prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(a.participant)).prefix;
        const MIGRtpsGuidPrefix other = interop::entityGuid(DDS_DomainParticipant_as_entityI(b)).prefix;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            return interop::holdsRemoteParticipant(b, prefix) &&
                   prefixRecords(a.participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, other) > 0;
        }));
        a.destroy(churn.factory);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(b, prefix); }));
    }
    EXPECT_EQ(failures, 0);
}

/*
 * A participant whose announcements of itself stop reaching the other while its endpoint announcements still do: the
 * other drops it with its lease in the middle of those, and holds nothing of it after; heard again, it is known
 * again. Round after round.
 */
TEST(TwoParticipantsEndpointChurnLease, AParticipantDroppedInTheMiddleOfItsEndpointAnnouncementsLeavesNothing)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsEndpointChurnLease");
    ASSERT_GE(domain, 0) << "no test domain left";
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> lossy[2];
    DDS_DomainParticipant *participants[2] = {};
    DDS_Topic *topics[2] = {};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    struct Cleanup {
        DDS_DomainParticipantFactory *factory;
        DDS_DomainParticipant **participants;
        DDS_Topic **topics;
        DDS_Publisher *&publisher;
        DDS_Subscriber *&subscriber;
        std::unique_ptr<LossyTransport> *lossy;
        ~Cleanup()
        {
            for (int i = 0; i < 2; ++i) {
                if (participants[i] != nullptr) {
                    LoopbackParticipant_deleteGroups(participants[i], i == 0 ? publisher : nullptr,
                                                     i == 0 ? subscriber : nullptr);
                    if (topics[i] != nullptr) {
                        EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topics[i]), DDS_RETCODE_OK);
                    }
                    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]),
                              DDS_RETCODE_OK);
                }
                if (lossy[i] != nullptr) {
                    lossy[i]->base.delete_plugin(&lossy[i]->base, nullptr);
                }
            }
        }
    } cleanup{factory, participants, topics, publisher, subscriber, lossy};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(LossyParticipant_create(
            factory, domain, 30u + (uint32_t)i, udpProperties[i], lossy[i], &participants[i],
            [](DDS_DomainParticipantQos &qos) {
                qos.discovery_config.participant_liveliness_lease_duration = {1, 0u};
                qos.discovery_config.participant_liveliness_assert_period = {0, 200000000u};
                qos.discovery_config.max_liveliness_loss_detection_period = {0, 50000000u};
            },
            [i](LossyTransport &wrapper) {
                wrapper.enabled = false;
                /*
                 * Once switched on by the counts: the churner's participant announcements (from 0x000100c2) on its
                 * way out, and its liveliness messages (from 0x000200c2) on the other's way in.
                 */
                if (i == 0) {
                    wrapper.dropMatching = std::string("\x00\x01\x00\xc2", 4);
                } else {
                    wrapper.receiveDropMatching = std::string("\x00\x02\x00\xc2", 4);
                }
            }));
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[i], kType), DDS_RETCODE_OK);
        topics[i] =
            DDS_DomainParticipant_create_topic(participants[i], kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topics[i], nullptr);
    }
    publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    subscriber = DDS_DomainParticipant_create_subscriber(participants[0], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    DDS_DomainParticipant *discoverer = participants[1];
    const MIGRtpsGuidPrefix prefix = interop::entityGuid(DDS_DomainParticipant_as_entityI(participants[0])).prefix;
    /* One writer lives throughout: each time the churner is known again, so is that writer. */
    DDS_DataWriter *lasting = makeWriter(publisher, topics[0], nullptr);
    ASSERT_NE(lasting, nullptr);
    const MIGRtpsGuid lastingGuid = interop::entityGuid(&lasting->entity);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::thread churning([&] {
        while (!stop) {
            DDS_DataWriter *w = makeWriter(publisher, topics[0], nullptr);
            DDS_DataReader *r = makeReader(subscriber, topics[0], nullptr);
            if (w == nullptr || r == nullptr || DDS_Publisher_delete_datawriter(publisher, w) != DDS_RETCODE_OK ||
                DDS_Subscriber_delete_datareader(subscriber, r) != DDS_RETCODE_OK) {
                ++failures;
            }
        }
    });
    struct Joiner {
        std::atomic<bool> &stop;
        std::thread &thread;
        ~Joiner()
        {
            stop = true;
            thread.join();
        }
    } joiner{stop, churning};
    const auto leftOf = [&] {
        return prefixRecords(discoverer, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix) +
               prefixRecords(discoverer, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix) +
               prefixRecords(discoverer, PRES_PS_SERVICE_TABLE_WRITER_MATCHING, prefix) +
               prefixRecords(discoverer, PRES_PS_SERVICE_TABLE_READER_MATCHING, prefix) +
               (int)databaseTableRecords(discoverer, "DISC_RemoteWriters") +
               (int)databaseTableRecords(discoverer, "DISC_RemoteReaders");
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        lossy[0]->dropMatchesLeft = 0;
        lossy[1]->receiveDropMatchesLeft = 0;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return interop::holdsRemoteParticipant(discoverer, prefix); }, 30));
        ASSERT_TRUE(
            KeyedOctets_eventually([&] { return interop::holdsRemoteEndpoint(discoverer, lastingGuid, true); }, 30));
        lossy[0]->dropMatchesLeft = 1 << 30;
        lossy[1]->receiveDropMatchesLeft = 1 << 30;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return !interop::holdsRemoteParticipant(discoverer, prefix); }, 30));
        /* The endpoint announcements that come after it went are not taken. */
        EXPECT_TRUE(KeyedOctets_eventually([&] { return leftOf() == 0; }, 30)) << leftOf() << " records left";
    }
    EXPECT_EQ(failures, 0);
}

const Path kPaths[] = {{"Loopback", false}, {"Lossy", true}};

INSTANTIATE_TEST_SUITE_P(Paths, TwoParticipantsEndpointChurn, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path> &info) { return std::string(info.param.name); });

} // namespace
} // namespace two_participants_endpoint_churn_test
