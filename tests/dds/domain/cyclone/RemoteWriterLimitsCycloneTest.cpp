/*
 * A Cyclone DDS writer and one of ours writing to one of our readers, over loopback: without limits the reader holds
 * each writer's samples whole and in that writer's order; with a reader that takes one remote writer, the writer
 * that came second is kept out while the first is there, and let in once the first is gone.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "dds/domain/KeyedOctetsLoopback.h"
#include "dds/domain/LoopbackParticipant.h"
#include "dds/domain/cyclone/CycloneDiscoveryPeer.h"
#include "support/TestDomain.h"

namespace {

const char *const kType = "Final::KeyedOctets";
const char *const kTopic = "CycloneRemoteWriterLimits";
const double kBound = 30;

bool eventually(const std::function<bool()> &condition)
{
    return KeyedOctets_eventually(condition, kBound);
}

/* What the Cyclone writer writes of number: what KeyedOctets_write writes. */
bool cycloneWrite(int cyclone, const char *key, uint32_t number)
{
    const std::vector<DDS_Octet> octets = KeyedOctets_octetsOf(number);
    return cycloneDiscoveryPeer_write(cyclone, key, octets.data(), (int)octets.size()) != 0;
}

class RemoteWriterLimitsCyclone : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const int domain = TestDomain_for("RemoteWriterLimitsCyclone");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(cycloneDiscoveryPeer_start(domain, CYCLONE_DISCOVERY_PEER_LOOPBACK_CONFIGURATION, 1000, 4,
                                               "CycloneRemoteWriterLimitsUnused", 0, 4, 0, 0));
        cycloneStarted = true;
        DDS_DomainParticipantQos qos;
        LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
        participant = KeyedOctets_createParticipant(factory, domain, &qos, kType);
        ASSERT_NE(participant, nullptr);
        topic = DDS_DomainParticipant_create_topic(participant, kTopic, kType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        publisher = DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(publisher, nullptr);
        ASSERT_NE(subscriber, nullptr);
    }

    void TearDown() override
    {
        if (participant != nullptr)
            LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
        if (cycloneStarted)
            cycloneDiscoveryPeer_stop();
    }

    /* A reliable keep-all reader, taking at most maxWriters remote writers (-1: any). */
    DDS_DataReader *makeReader(DDS_Long maxWriters)
    {
        return KeyedOctets_makeReader(subscriber, &topic->description, &readerMatched,
                                      [maxWriters](DDS_DataReaderQos &qos) {
                                          if (maxWriters > 0) {
                                              qos.reader_resource_limits.initial_remote_writers = maxWriters;
                                              qos.reader_resource_limits.max_remote_writers = maxWriters;
                                              qos.reader_resource_limits.max_remote_writers_per_sample = maxWriters;
                                              qos.reader_resource_limits.initial_remote_writers_per_instance = 1;
                                              qos.reader_resource_limits.max_remote_writers_per_instance = maxWriters;
                                          }
                                      });
    }

    /* A reliable keep-all writer, its matches counted in writerMatched. */
    DDS_DataWriter *makeWriter() { return KeyedOctets_makeReliableWriter(publisher, topic, &writerMatched); }

    /* Numbers per key, in the order taken, until count came or the bound passed, and what came a little after. */
    static std::map<std::string, std::vector<uint32_t>> take(DDS_DataReader *reader, size_t count)
    {
        std::map<std::string, std::vector<uint32_t>> seen;
        size_t taken = 0;
        auto once = [&] {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(
                reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
                    if (sample == nullptr || !info.valid_data)
                        return;
                    const uint32_t number = KeyedOctets_numberOf(sample);
                    const bool intact = KeyedOctets_intact(sample);
                    seen[sample->key != nullptr ? sample->key : "(no key)"].push_back(intact ? number : 0xFFFFFFFFu);
                    ++taken;
                });
            return taken >= count;
        };
        eventually(once);
        usleep(300000);
        once();
        return seen;
    }

    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
    MatchedCounts readerMatched;
    MatchedCounts writerMatched;
    bool cycloneStarted = false;
};

/* Both writers write their own key and a shared one, in turns: the reader holds every sample, each key in order. */
TEST_F(RemoteWriterLimitsCyclone, EachWritersSamplesComeWholeAndInItsOrder)
{
    DDS_DataReader *reader = makeReader(-1);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *ours = makeWriter();
    ASSERT_NE(ours, nullptr);
    const int cyclone = cycloneDiscoveryPeer_addWriter(kTopic);
    ASSERT_GE(cyclone, 0);
    ASSERT_TRUE(eventually([&] {
        int writer = 0, unused = 0;
        cycloneDiscoveryPeer_matched(cyclone, &writer, &unused);
        return readerMatched.reader == 2 && writer == 1;
    }));
    std::map<std::string, std::vector<uint32_t>> written;
    for (uint32_t n = 0; n < 40; ++n) {
        const std::string key = n % 4 < 2 ? "shared" : n % 2 == 0 ? "ours" : "cyclone";
        if (n % 2 == 0) {
            ASSERT_EQ(KeyedOctets_write(ours, key, n), DDS_RETCODE_OK) << n;
        } else {
            ASSERT_TRUE(cycloneWrite(cyclone, key.c_str(), n)) << n;
        }
        written[key].push_back(n);
    }
    std::map<std::string, std::vector<uint32_t>> seen = take(reader, 40);
    EXPECT_EQ(seen["ours"], written["ours"]);
    EXPECT_EQ(seen["cyclone"], written["cyclone"]);
    /* The shared key: every sample once, each writer's in its own order. */
    std::vector<uint32_t> even, odd;
    for (uint32_t n : seen["shared"])
        (n % 2 == 0 ? even : odd).push_back(n);
    std::vector<uint32_t> writtenEven, writtenOdd;
    for (uint32_t n : written["shared"])
        (n % 2 == 0 ? writtenEven : writtenOdd).push_back(n);
    EXPECT_EQ(even, writtenEven);
    EXPECT_EQ(odd, writtenOdd);
}

/*
 * The reader takes one remote writer: the Cyclone writer, second to come, is kept out while ours is there; once ours
 * is deleted, what the Cyclone writer writes reaches the reader, in order.
 */
TEST_F(RemoteWriterLimitsCyclone, ACycloneWriterRefusedAtTheLimitIsLetInWhenOursLeaves)
{
    DDS_DataReader *reader = makeReader(1);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *ours = makeWriter();
    ASSERT_NE(ours, nullptr);
    ASSERT_TRUE(eventually([&] { return readerMatched.reader == 1; }));
    const int cyclone = cycloneDiscoveryPeer_addWriter(kTopic);
    ASSERT_GE(cyclone, 0);
    ASSERT_TRUE(eventually([&] {
        int writer = 0, unused = 0;
        cycloneDiscoveryPeer_matched(cyclone, &writer, &unused);
        return writer == 1;
    }));
    usleep(300000);
    for (uint32_t n = 0; n < 5; ++n) {
        ASSERT_EQ(KeyedOctets_write(ours, "ours", n), DDS_RETCODE_OK) << n;
        ASSERT_TRUE(cycloneWrite(cyclone, "cyclone", 100 + n)) << n;
    }
    std::map<std::string, std::vector<uint32_t>> seen = take(reader, 5);
    EXPECT_EQ(seen["ours"], (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seen.count("cyclone"), 0u) << "a writer past the limit got in";

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, ours), DDS_RETCODE_OK);
    usleep(300000);
    for (uint32_t n = 5; n < 10; ++n) {
        ASSERT_TRUE(cycloneWrite(cyclone, "cyclone", 100 + n)) << n;
    }
    seen = take(reader, 5);
    EXPECT_EQ(seen["cyclone"], (std::vector<uint32_t>{105, 106, 107, 108, 109}))
        << "the writer kept out stayed out once the reader had room";
}

} // namespace
