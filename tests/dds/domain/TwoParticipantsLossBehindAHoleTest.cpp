/*
 * Two participants of ours over UDPv4 loopback, the writer's sends passing a test transport that drops every
 * datagram holding one chosen sample, first send and repairs alike. The writer keeps one sample, so by the time the
 * reader asks for the hole the writer has moved past it and can only announce it gone: the samples that arrived
 * behind the hole are the reader's all the same, and only the one that never came is counted lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "commend/LossyTransport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantConfigurator.h"
#include "dds/infrastructure/StringSeq.h"
#include "transport/UdpTestSupport.h"

/* Named, not anonymous: the folder's sources are compiled together. */
namespace loss_behind_a_hole {

const char *const kHoleType = "DDS::KeyedOctets";
const char *const kHoleTopic = "LossBehindAHole";

/* What the reader's listener heard: the matches, the last lost total and its writers' liveliness. */
struct HoleReaderEvents {
    MatchedCounts matched;
    std::atomic<int> lostTotal{0};
    std::atomic<int> alive{0};
    std::atomic<int> notAlive{0};
};

/* What the writer's listener heard: the matches and how often its cache emptied (every sample acknowledged). */
struct HoleWriterEvents {
    MatchedCounts matched;
    std::atomic<int> emptied{0};
};

void heardCacheChanged(void *data, DDS_DataWriter *, const DDS_ReliableWriterCacheChangedStatus *status)
{
    static_cast<HoleWriterEvents *>(data)->emptied = status->empty_reliable_writer_cache.total_count;
}

void heardLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    HoleReaderEvents *events = static_cast<HoleReaderEvents *>(data);
    events->lostTotal = status->total_count;
}

void heardLiveliness(void *data, DDS_DataReader *, const DDS_LivelinessChangedStatus *status)
{
    HoleReaderEvents *events = static_cast<HoleReaderEvents *>(data);
    events->alive = status->alive_count;
    events->notAlive = status->not_alive_count;
}

/* The octets of sample number as KeyedOctets_write lays them out: its number, then number * 7 + i. */
std::string holeOctetsOf(uint32_t number)
{
    std::string octets(4, '\0');
    octets[0] = (char)number;
    for (size_t i = 4; i < 8; ++i)
        octets += (char)(number * 7u + i);
    return octets;
}

class TwoParticipantsLossBehindAHole : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const DDS_Long domain = TestDomain_for("TwoParticipantsLossBehindAHole");
        for (int i = 0; i < 2; ++i) {
            /* No random loss: only the chosen sample's datagrams are dropped. */
            ASSERT_TRUE(LossyParticipant_create(factory, domain, 1u + (uint32_t)i, udpProperties[i], transports[i],
                                                &participants[i], nullptr,
                                                [](LossyTransport &wrapper) { wrapper.enabled = false; }));
            ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participants[i], kHoleType), DDS_RETCODE_OK);
            topics[i] = DDS_DomainParticipant_create_topic(participants[i], kHoleTopic, kHoleType,
                                                           &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
            ASSERT_NE(topics[i], nullptr);
        }
        publisher = DDS_DomainParticipant_create_publisher(participants[0], &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participants[1], &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
    }
    void TearDown() override
    {
        for (int i = 0; i < 2; ++i) {
            if (participants[i] != nullptr) {
                LoopbackParticipant_deleteGroups(participants[i], i == 0 ? publisher : nullptr,
                                                 i == 1 ? subscriber : nullptr);
                if (topics[i] != nullptr)
                    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participants[i], topics[i]), DDS_RETCODE_OK);
                EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participants[i]), DDS_RETCODE_OK);
                participants[i] = nullptr;
            }
            /* After the participant: the test owns the transport it registered. */
            if (transports[i] != nullptr) {
                transports[i]->base.delete_plugin(&transports[i]->base, nullptr);
                transports[i].reset();
            }
        }
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    UdpLoopbackProperty udpProperties[2] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> transports[2];
    DDS_DomainParticipant *participants[2] = {nullptr, nullptr};
    DDS_Topic *topics[2] = {nullptr, nullptr};
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    /* Members: the listeners may still be called until TearDown deletes the endpoints. */
    HoleReaderEvents heard;
    HoleWriterEvents writerHeard;
};

TEST_F(TwoParticipantsLossBehindAHole, SamplesBehindAHoleTheWriterNoLongerHasAreTakenAndOnlyTheHoleIsLost)
{
    const uint32_t kHole = 2;
    const uint32_t kLast = 4;
    transports[0]->dropMatching = holeOctetsOf(kHole);
    transports[0]->dropMatchesLeft = 1000000; /* never delivered, however often it is sent */

    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    writerQos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
    writerQos.history.depth = 1;
    writerQos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    DDS_RtpsReliableWriterProtocol_t &protocol = writerQos.protocol.rtps_reliable_writer;
    protocol.heartbeat_period = {0, 50000000u};
    protocol.fast_heartbeat_period = {0, 20000000u};
    protocol.late_joiner_heartbeat_period = {0, 20000000u};
    DDS_DataWriterListener writerListener = {};
    writerListener.listener_data = &writerHeard;
    writerListener.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s) {
        MatchedCounts_onPublicationMatched(&static_cast<HoleWriterEvents *>(data)->matched, w, s);
    };
    writerListener.on_reliable_writer_cache_changed = heardCacheChanged;
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                        DDS_PUBLICATION_MATCHED_STATUS | DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
    DDS_DataWriterQos_finalize(&writerQos);
    ASSERT_NE(writer, nullptr);

    DDS_DataReaderQos readerQos;
    DDS_DataReaderQos_initialize(&readerQos);
    readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    readerQos.durability.kind = DDS_VOLATILE_DURABILITY_QOS;
    readerQos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
    readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
    DDS_DataReaderListener readerListener = {};
    readerListener.listener_data = &heard;
    readerListener.on_subscription_matched = [](void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
        MatchedCounts_onSubscriptionMatched(&static_cast<HoleReaderEvents *>(data)->matched, r, s);
    };
    readerListener.on_sample_lost = heardLost;
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &readerQos, &readerListener,
                                         DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_LOST_STATUS);
    DDS_DataReaderQos_finalize(&readerQos);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return writerHeard.matched.writer.load() == 1 && heard.matched.reader.load() == 1; }));

    /*
     * Sample 1 acknowledged: the reader has had a HEARTBEAT, so the one that later passes the hole is not the
     * writer's first, which would only place the reader's start and count nothing lost.
     */
    ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerHeard.emptied.load() >= 1; }));
    /* One instance: each write replaces the last in the writer's history of depth 1. */
    for (uint32_t number = 2; number <= kLast; ++number)
        ASSERT_EQ(KeyedOctets_write(writer, "k", number), DDS_RETCODE_OK);

    const std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 3);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.lostTotal.load() >= 1; }));
    /* A moment more: a late extra sample or loss would show here. */
    KeyedOctets_pause(0.2);
    std::vector<KeyedOctetsHeld> extra;
    KeyedOctets_readOrTake(reader, true, &extra);

    std::vector<uint32_t> numbers;
    for (const KeyedOctetsHeld &each : took)
        numbers.push_back(each.number);
    EXPECT_EQ((std::vector<uint32_t>{1, 3, 4}), numbers);
    EXPECT_TRUE(extra.empty());
    EXPECT_EQ(1, heard.lostTotal.load());
    EXPECT_GT(transports[0]->drops.load(), 0u);
}

/*
 * A manual writer silent past its lease is not alive to the reader; its next sample, whose first send is lost, is
 * asked for again and taken, and brings the writer back alive. The reader answers the writer's HEARTBEATs at once on
 * the receive thread, or after a delay on the event thread: either way it must not tell the writer it has no room.
 */
TEST_F(TwoParticipantsLossBehindAHole, ANotAliveWritersNextSampleLostOnceIsRepaired)
{
    const struct {
        const char *what;
        DDS_Duration_t maxResponseDelay;
    } cases[] = {
        {"HEARTBEATs answered at once", {0, 0u}},
        {"HEARTBEATs answered after a delay", {0, 1000000u}},
    };
    const DDS_Duration_t lease = {1, 0u};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        heard.matched.reset();
        heard.lostTotal = 0;
        heard.alive = 0;
        heard.notAlive = 0;
        writerHeard.matched.reset();
        writerHeard.emptied = 0;
        /* Armed below, once the writer is not alive: sample 2's first send, and that one only, is dropped. */
        transports[0]->dropMatching = holeOctetsOf(2);

        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
        writerQos.liveliness.lease_duration = lease;
        DDS_RtpsReliableWriterProtocol_t &protocol = writerQos.protocol.rtps_reliable_writer;
        protocol.heartbeat_period = {0, 50000000u};
        protocol.fast_heartbeat_period = {0, 20000000u};
        protocol.late_joiner_heartbeat_period = {0, 20000000u};
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &writerHeard;
        writerListener.on_publication_matched = [](void *data, DDS_DataWriter *w,
                                                   const DDS_PublicationMatchedStatus *s) {
            MatchedCounts_onPublicationMatched(&static_cast<HoleWriterEvents *>(data)->matched, w, s);
        };
        DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);

        DDS_DataReaderQos readerQos;
        DDS_DataReaderQos_initialize(&readerQos);
        readerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        readerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        /* The reader's lease paces its checks of its writers' leases. */
        readerQos.liveliness.lease_duration = lease;
        readerQos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        readerQos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = c.maxResponseDelay;
        DDS_DataReaderListener readerListener = {};
        readerListener.listener_data = &heard;
        readerListener.on_subscription_matched = [](void *data, DDS_DataReader *r,
                                                    const DDS_SubscriptionMatchedStatus *s) {
            MatchedCounts_onSubscriptionMatched(&static_cast<HoleReaderEvents *>(data)->matched, r, s);
        };
        readerListener.on_liveliness_changed = heardLiveliness;
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &readerQos, &readerListener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_LIVELINESS_CHANGED_STATUS);
        DDS_DataReaderQos_finalize(&readerQos);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return writerHeard.matched.writer.load() == 1 && heard.matched.reader.load() == 1; }));

        ASSERT_EQ(KeyedOctets_write(writer, "k", 1), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].number, 1u);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return heard.notAlive.load() == 1; }))
            << "the silent writer was never not alive";

        transports[0]->dropMatchesLeft = 1;
        ASSERT_EQ(KeyedOctets_write(writer, "k", 2), DDS_RETCODE_OK);
        /* Besides the instance's change without data that the writer's lost liveliness made. */
        took.clear();
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return !KeyedOctets_numbersByKey(took).empty();
        })) << "the lost sample was never repaired";
        EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"k", {2}}}));
        EXPECT_EQ(transports[0]->dropMatchesLeft.load(), 0) << "the first send was not dropped";
        EXPECT_TRUE(KeyedOctets_eventually([&] { return heard.alive.load() == 1 && heard.notAlive.load() == 0; }))
            << "alive " << heard.alive.load() << ", not alive " << heard.notAlive.load();
    }
}

} // namespace loss_behind_a_hole
