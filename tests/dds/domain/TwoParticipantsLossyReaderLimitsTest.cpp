/*
 * A reliable keep-all writer and a keep-all reader with small resource limits on the other participant, every
 * datagram either way liable to be dropped, doubled, held back or reordered. The reader is full most of the time and
 * rejects what comes; the application takes now and then, and the writer's repairs refill the room. Whatever the
 * network did, every sample arrives exactly once, in order within its instance, and none counts as lost.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "support/TestDomain.h"

namespace {

const char *const kLossyLimitsTopic = "LossyLimitsOctets";
const char *const kLossyLimitsType = "DDS::KeyedOctets";

/* What the reader's listener heard: its match, and the rejected and lost counts. */
struct LossyLimitsHeard {
    MatchedCounts matched;
    std::atomic<int> rejected{0};
    std::atomic<int> lost{0};
};

void LossyLimits_onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<LossyLimitsHeard *>(data)->matched, reader, status);
}

void LossyLimits_onSampleRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    static_cast<LossyLimitsHeard *>(data)->rejected = status->total_count;
}

void LossyLimits_onSampleLost(void *data, DDS_DataReader *, const DDS_SampleLostStatus *status)
{
    static_cast<LossyLimitsHeard *>(data)->lost = status->total_count;
}

class TwoParticipantsLossyReaderLimits : public LossyPairTest {
protected:
    /* Both sides behind lossy, reordering transports seeded with seed; the reader of the limits given. */
    void makeEndpoints(uint32_t seed, const DDS_ResourceLimitsQosPolicy &limits, DDS_Long batchSamples)
    {
        const DDS_Long domain = TestDomain_for("TwoParticipantsLossyReaderLimits");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (LossyParticipant &side : sides) {
            side.withReorder = true;
            side.quickDiscovery = true;
        }
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(sides, factory, domain, seed, kLossyLimitsTopic,
                                                            kLossyLimitsType,
                                                            DDS_KeyedOctetsTypeSupport_register_type));
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.resource_limits = limits;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        DDS_DataReaderListener listener = {};
        listener.listener_data = &heard;
        listener.on_subscription_matched = LossyLimits_onSubscriptionMatched;
        listener.on_sample_rejected = LossyLimits_onSampleRejected;
        listener.on_sample_lost = LossyLimits_onSampleLost;
        reader = DDS_Subscriber_create_datareader(sides[1].subscriber, &sides[1].topic->description, &qos, &listener,
                                                  DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS |
                                                      DDS_SAMPLE_LOST_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        ASSERT_NE(reader, nullptr);
        writer = KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &writerMatched,
                                                [&](DDS_DataWriterQos &writerQos) {
                                                    if (batchSamples > 1) {
                                                        writerQos.batch.enable = DDS_BOOLEAN_TRUE;
                                                        writerQos.batch.max_samples = batchSamples;
                                                        writerQos.batch.max_flush_delay = {0, 5000000u};
                                                    }
                                                });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && heard.matched.reader == 1; }));
    }

    LossyLimitsHeard heard;
    MatchedCounts writerMatched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * Past the samples limit, past the per-instance limit, and with batches that fit the room only in part: the reader
 * takes a few times a tenth of a second while the writer goes on, and in the end holds every sample once.
 */
TEST_F(TwoParticipantsLossyReaderLimits, AFullReaderGetsEverySampleOnceDespiteLoss)
{
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        int keys;
        DDS_Long batchSamples; /* 1: no batching */
    } cases[] = {
        {"samples", {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 3, 1},
        {"per instance", {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 2, 1, 1, 1}, 3, 1},
        {"samples, batches of 3", {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1}, 3, 3},
    };
    const uint32_t count = 60;
    uint32_t seed = 7300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        heard.matched.reset();
        heard.rejected = 0;
        heard.lost = 0;
        writerMatched.reset();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(seed, c.limits, c.batchSamples));
        seed += 10;
        std::map<std::string, std::vector<uint32_t>> expected;
        std::vector<KeyedOctetsHeld> took;
        for (uint32_t n = 0; n < count; ++n) {
            const std::string key = "k" + std::to_string(n % (uint32_t)c.keys);
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
            expected[key].push_back(n);
            if (n % 10 == 9) {
                KeyedOctets_pause(0.05);
                KeyedOctets_readOrTake(reader, true, &took);
            }
        }
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return took.size() >= count;
        });
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        EXPECT_EQ(took.size(), (size_t)count);
        EXPECT_GT(heard.rejected, 0) << "the reader was never full";
        EXPECT_EQ(heard.lost, 0);
    }
}

} // namespace
