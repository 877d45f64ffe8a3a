/*
 * A Cyclone DDS writer and one of ours writing to one of our readers, over loopback: without limits the reader holds
 * each writer's samples whole and in that writer's order; with a reader that takes one remote writer, the writer
 * that came second is kept out while the first is there, and let in once the first is gone.
 */
#include <gtest/gtest.h>

#include <time.h>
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

const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain></CycloneDDS>";

double seconds()
{
    timespec t = {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

bool eventually(const std::function<bool()> &condition, double bound = kBound)
{
    const double until = seconds() + bound;
    while (!condition() && seconds() < until)
        usleep(5000);
    return condition();
}

/* The octets KeyedOctets_write writes for number. */
std::vector<unsigned char> octetsOf(uint32_t number)
{
    std::vector<unsigned char> octets(8);
    for (size_t i = 0; i < octets.size(); ++i)
        octets[i] = i < 4 ? (unsigned char)(number >> (8 * i)) : (unsigned char)(number * 7u + i);
    return octets;
}

class RemoteWriterLimitsCyclone : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        const int domain = TestDomain_for("RemoteWriterLimitsCyclone");
        ASSERT_GE(domain, 0);
        ASSERT_TRUE(cycloneDiscoveryPeer_start(domain, kCycloneConfiguration, 1000, 4,
                                               "CycloneRemoteWriterLimitsUnused", 0, 4, 0, 0));
        cycloneStarted = true;
        DDS_DomainParticipantQos qos;
        DDS_DomainParticipantQos_initialize(&qos);
        DDS_DomainParticipantFactory_get_default_participant_qos(factory, &qos);
        qos.transport_builtin.mask = 1;
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.parent.allow_interfaces",
                                                 "lo", DDS_BOOLEAN_FALSE);
        DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.transport.UDPv4.builtin.ignore_loopback_interface",
                                                 "0", DDS_BOOLEAN_FALSE);
        DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.udpv4://127.0.0.1", ',');
        DDS_StringSeq_set_length(&qos.discovery.multicast_receive_addresses, 0);
        participant = DDS_DomainParticipantFactory_create_participant(factory, domain, &qos, nullptr, 0);
        DDS_DomainParticipantQos_finalize(&qos);
        ASSERT_NE(participant, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kType), DDS_RETCODE_OK);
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
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        if (maxWriters > 0) {
            qos.reader_resource_limits.initial_remote_writers = maxWriters;
            qos.reader_resource_limits.max_remote_writers = maxWriters;
            qos.reader_resource_limits.max_remote_writers_per_sample = maxWriters;
            qos.reader_resource_limits.initial_remote_writers_per_instance = 1;
            qos.reader_resource_limits.max_remote_writers_per_instance = maxWriters;
        }
        DDS_DataReaderListener listener = {};
        listener.listener_data = &readerMatched;
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *made = DDS_Subscriber_create_datareader(subscriber, &topic->description, &qos, &listener,
                                                                DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return made;
    }

    DDS_DataWriter *makeWriter()
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
        DDS_DataWriterQos_finalize(&qos);
        return made;
    }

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
                    uint32_t number = 0;
                    for (int b = 0; b < 4 && b < sample->length; ++b)
                        number |= (uint32_t)sample->value[b] << (8 * b);
                    const bool intact =
                        sample->length == 8 &&
                        std::vector<unsigned char>(sample->value, sample->value + 8) == octetsOf(number);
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
            const std::vector<unsigned char> octets = octetsOf(n);
            ASSERT_TRUE(cycloneDiscoveryPeer_write(cyclone, key.c_str(), octets.data(), (int)octets.size())) << n;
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
        const std::vector<unsigned char> octets = octetsOf(100 + n);
        ASSERT_TRUE(cycloneDiscoveryPeer_write(cyclone, "cyclone", octets.data(), (int)octets.size())) << n;
    }
    std::map<std::string, std::vector<uint32_t>> seen = take(reader, 5);
    EXPECT_EQ(seen["ours"], (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seen.count("cyclone"), 0u) << "a writer past the limit got in";

    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, ours), DDS_RETCODE_OK);
    usleep(300000);
    for (uint32_t n = 5; n < 10; ++n) {
        const std::vector<unsigned char> octets = octetsOf(100 + n);
        ASSERT_TRUE(cycloneDiscoveryPeer_write(cyclone, "cyclone", octets.data(), (int)octets.size())) << n;
    }
    seen = take(reader, 5);
    EXPECT_EQ(seen["cyclone"], (std::vector<uint32_t>{105, 106, 107, 108, 109}))
        << "the writer kept out stayed out once the reader had room";
}

} // namespace
