/*
 * Batching writers of the keyed octets whose batch bounds let a batch grow past one message of their transport
 * (UDPv4 at a message_size_max of 1400, which leaves 888 octets of a message to a sample): every batch leaves whole,
 * so a reader of ours takes each sample once and in order, and the write of a sample that no message carries alone
 * fails.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"

namespace {

const LoopbackProperties kSmallMessages = {
    {"dds.transport.UDPv4.builtin.parent.message_size_max", "1400"},
    {"dds.builtin_type.keyed_octets.max_size", "8192"},
};

const char *const kKeys[] = {"a", "b", "c"};

/* How a case's writer gathers and sends its batches. */
struct BatchWriterKind {
    const char *name;
    bool reliable;
    bool asynchronous;
    bool turbo; /* adaptive batches of up to 32725 octets instead of the batch QoS */
};

const BatchWriterKind kWriterKinds[] = {
    {"reliable", true, false, false},      {"reliable asynchronous", true, true, false},
    {"best effort", false, false, false},  {"best effort asynchronous", false, true, false},
    {"reliable turbo", true, false, true},
};

/* One sample a reader took: its key, number and length, and whether its octets are those written for its number. */
struct TakenSample {
    std::string key;
    uint32_t number;
    DDS_Long length;
    bool intact;
};

class TwoParticipantsBatchMessageSize : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    /* A batching writer of the kind (batches of up to maxDataBytes, flushed 5 ms after their first sample) and a
     * reader of its reliability, matched. */
    void makeEndpoints(const BatchWriterKind &kind, DDS_Long maxDataBytes)
    {
        matched.reset();
        makeDiscovering("TwoParticipantsBatchMessageSize", "BatchMessageSizeOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type, kSmallMessages);
        if (HasFatalFailure())
            return;
        const DDS_ReliabilityQosPolicyKind reliability =
            kind.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched,
                                        [&](DDS_DataReaderQos &qos) { qos.reliability.kind = reliability; });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = reliability;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        KeyedOctets_setTestWriterProtocol(qos);
        if (kind.turbo) {
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.enable_turbo_mode", "1",
                                                     DDS_BOOLEAN_FALSE);
        } else {
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_data_bytes = maxDataBytes;
            qos.batch.max_flush_delay = {0, 5000000u};
        }
        if (kind.asynchronous)
            qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        DDS_DataWriterListener listener = {};
        listener.listener_data = &matched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    }

    /* Takes until count samples with data were taken or the bound passed, then what comes in a moment more. */
    std::vector<TakenSample> takeUntil(size_t count)
    {
        std::vector<TakenSample> took;
        const auto takeAll = [&] {
            LoanedSamples_readOrTake<DDS_KeyedOctets>(
                reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
                    if (sample != nullptr)
                        took.push_back({sample->key != nullptr ? sample->key : "", KeyedOctets_numberOf(sample),
                                        sample->length, KeyedOctets_intact(sample, sample->length)});
                });
        };
        KeyedOctets_eventually([&] {
            takeAll();
            return took.size() >= count;
        });
        KeyedOctets_pause(0.2);
        takeAll();
        return took;
    }

    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * Batches of up to 8192 octets of 100-octet samples over three instances: each batch is flushed before a sample
 * would take it past one message, so each sample arrives once, whole, in its instance's order. The turbo writer
 * writes fast enough for its adaptive size to reach its 32725 octets.
 */
TEST_F(TwoParticipantsBatchMessageSize, BatchesBoundedAboveTheMessageSizeLeaveWhole)
{
    const DDS_Long kLength = 100;
    for (const BatchWriterKind &kind : kWriterKinds) {
        SCOPED_TRACE(kind.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(kind, 8192));
        const uint32_t samples = kind.turbo ? 900 : 90;
        std::map<std::string, std::vector<uint32_t>> expected;
        uint32_t refused = 0;
        for (uint32_t n = 1; n <= samples; ++n) {
            const char *key = kKeys[n % 3];
            refused += KeyedOctets_write(writer, key, n, nullptr, kLength) != DDS_RETCODE_OK ? 1 : 0;
            expected[key].push_back(n);
        }
        EXPECT_EQ(refused, 0u) << "writes refused";
        std::map<std::string, std::vector<uint32_t>> byKey;
        for (const TakenSample &each : takeUntil(samples)) {
            EXPECT_TRUE(each.intact && each.length == kLength) << "sample " << each.number;
            byKey[each.key].push_back(each.number);
        }
        EXPECT_EQ(byKey, expected);
    }
}

/*
 * A sample of 2000 octets, larger than a message, after three small ones of the same instance that share a batch
 * and before a fifth. Alone in a batch it would leave in fragments, which carry no batch and which a reader takes
 * under the batch's number, one it already had: so its write fails, the writer's batches stay as they were, and
 * the reader takes the four small ones, whole and in order.
 */
TEST_F(TwoParticipantsBatchMessageSize, ASampleLargerThanAMessageIsRefusedAndTheRestArrive)
{
    const DDS_Long kSmall = 8;
    const DDS_Long kLarge = 2000;
    const uint32_t kLargeNumber = 4;
    for (const BatchWriterKind &kind : kWriterKinds) {
        SCOPED_TRACE(kind.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(kind, 8192));
        for (uint32_t n = 1; n <= 5; ++n) {
            const bool large = n == kLargeNumber;
            EXPECT_EQ(KeyedOctets_write(writer, "a", n, nullptr, large ? kLarge : kSmall),
                      large ? DDS_RETCODE_ERROR : DDS_RETCODE_OK)
                << n;
        }
        std::vector<uint32_t> numbers;
        for (const TakenSample &each : takeUntil(4)) {
            EXPECT_TRUE(each.intact && each.length == kSmall)
                << "sample " << each.number << " of " << each.length << " octets";
            numbers.push_back(each.number);
        }
        EXPECT_EQ(numbers, (std::vector<uint32_t>{1, 2, 3, 5}));
    }
}

} // namespace
