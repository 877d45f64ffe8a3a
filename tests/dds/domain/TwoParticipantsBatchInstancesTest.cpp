/*
 * A batching writer of the keyed octets and a reader on the other
 * participant, over UDPv4 loopback: samples of several instances gathered in
 * one batch arrive each once, in order, under their own instance, with the
 * source timestamps they were written with; disposals between the writes of a
 * batch reach the reader in their place, and an instance written again after
 * its disposal is alive again.
 */
#include <gtest/gtest.h>

#include <time.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/ContentFilteredTopic.h"

namespace {

const DDS_Long kBatchAlive = 1;
const DDS_Long kBatchDisposed = 2;

/* How a case gathers its batches. */
struct BatchShape {
    const char *name;
    bool reliable;
    DDS_Long maxSamples;
    DDS_Long maxBytes;
    bool asynchronous = false; /* the batches leave from the publisher's thread, through the default controller */
};

const BatchShape kBatchShapes[] = {
    {"reliable, ten samples a batch", true, 10, DDS_LENGTH_UNLIMITED},
    {"best effort, ten samples a batch", false, 10, DDS_LENGTH_UNLIMITED},
    {"reliable, 256 octets a batch", true, DDS_LENGTH_UNLIMITED, 256},
    {"reliable asynchronous, ten samples a batch", true, 10, DDS_LENGTH_UNLIMITED, true},
    {"best effort asynchronous, 256 octets a batch", false, DDS_LENGTH_UNLIMITED, 256, true},
};

long long Batch_nanoseconds(const DDS_Time_t &t)
{
    return (long long)t.sec * 1000000000ll + (long long)t.nanosec;
}

DDS_Time_t Batch_time(long long nanoseconds)
{
    return {(DDS_Long)(nanoseconds / 1000000000ll), (DDS_UnsignedLong)(nanoseconds % 1000000000ll)};
}

long long Batch_realtimeNow()
{
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    return (long long)t.tv_sec * 1000000000ll + t.tv_nsec;
}

class TwoParticipantsBatchInstances : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    /*
     * The writer's batches: flushed 5 ms after their first sample unless full first; resolution given; the writer's
     * QoS then tweaked as given.
     */
    void makeEndpoints(const BatchShape &shape, DDS_Duration_t resolution,
                       const std::function<void(DDS_DataWriterQos &)> &tweak = nullptr,
                       const std::function<void(DDS_DataReaderQos &)> &readerTweak = nullptr)
    {
        matched.reset();
        makeDiscovering("TwoParticipantsBatchInstances", "BatchInstancesOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        const DDS_ReliabilityQosPolicyKind reliability =
            shape.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        rejected = 0;
        lost = 0;
        DDS_DataReaderListener listener = {};
        listener.listener_data = this;
        listener.on_subscription_matched = [](void *data, DDS_DataReader *r, const DDS_SubscriptionMatchedStatus *s) {
            MatchedCounts_onSubscriptionMatched(&static_cast<TwoParticipantsBatchInstances *>(data)->matched, r, s);
        };
        listener.on_sample_rejected = [](void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *s) {
            static_cast<TwoParticipantsBatchInstances *>(data)->rejected = s->total_count;
        };
        listener.on_sample_lost = [](void *data, DDS_DataReader *, const DDS_SampleLostStatus *s) {
            static_cast<TwoParticipantsBatchInstances *>(data)->lost = s->total_count;
        };
        reader = KeyedOctets_makeReader(
            subscriber, &topics[1]->description, &matched,
            [&](DDS_DataReaderQos &qos) {
                qos.reliability.kind = reliability;
                if (readerTweak)
                    readerTweak(qos);
            },
            &listener, DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS | DDS_SAMPLE_LOST_STATUS);
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = reliability;
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.batch.enable = shape.maxSamples != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        writerQos.batch.max_samples = shape.maxSamples;
        writerQos.batch.max_data_bytes = shape.maxBytes;
        writerQos.batch.max_flush_delay = {0, 5000000u};
        writerQos.batch.source_timestamp_resolution = resolution;
        writerQos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
        writerQos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
        writerQos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
        if (shape.asynchronous)
            writerQos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        if (tweak)
            tweak(writerQos);
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &matched;
        writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    }

    MatchedCounts matched;
    /* The reader's sample-rejected and sample-lost totals. */
    std::atomic<int> rejected{0};
    std::atomic<int> lost{0};
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * Samples of three instances, each written with a source timestamp of its own a millisecond after the one before:
 * with a zero resolution each arrives with its own stamp; with a resolution of a second, a sample may carry the
 * stamp of an earlier one of its batch, never a later one nor one more than the resolution before its own.
 */
TEST_F(TwoParticipantsBatchInstances, BatchedSamplesOfSeveralInstancesKeepTheirSourceTimestamps)
{
    const struct {
        const char *name;
        DDS_Duration_t resolution;
        long long tolerance;
    } resolutions[] = {{"zero resolution", {0, 0u}, 0}, {"a second's resolution", {1, 0u}, 1000000000ll}};
    const uint32_t kSamples = 25;
    const char *const keys[] = {"k0", "k1", "k2"};
    for (const BatchShape &shape : kBatchShapes) {
        for (const auto &r : resolutions) {
            SCOPED_TRACE(std::string(shape.name) + ", " + r.name);
            TearDown();
            ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, r.resolution));
            /* In the past, well inside any tolerance for stamps ahead of the receiver's clock. */
            const long long base = Batch_realtimeNow() - 5000000000ll;
            std::map<std::string, std::vector<uint32_t>> expected;
            std::map<uint32_t, long long> stamps;
            for (uint32_t n = 0; n < kSamples; ++n) {
                const std::string key = keys[n % 3];
                stamps[n] = base + (long long)n * 1000000ll;
                const DDS_Time_t stamp = Batch_time(stamps[n]);
                ASSERT_EQ(KeyedOctets_write(writer, key, n, &stamp), DDS_RETCODE_OK) << n;
                expected[key].push_back(n);
            }
            std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, kSamples);
            KeyedOctets_pause(0.2);
            KeyedOctets_readOrTake(reader, true, &took);
            EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
            ASSERT_EQ(took.size(), (size_t)kSamples);
            /* A take gives the instances one after the other: the stamps increase within each. */
            std::map<std::string, long long> previousOfKey;
            for (const KeyedOctetsHeld &each : took) {
                long long &previous = previousOfKey[each.key];
                ASSERT_TRUE(stamps.count(each.number) == 1) << each.number;
                const long long written = stamps[each.number];
                const long long received = Batch_nanoseconds(each.info.source_timestamp);
                /* The wire's fractions of a second round the nanoseconds. */
                EXPECT_LE(received, written + 2000) << each.number;
                EXPECT_GE(received, written - r.tolerance - 2000) << each.number;
                EXPECT_GE(received, previous - 2000) << each.number << ": a stamp older than the one before";
                previous = received;
            }
        }
    }
}

/*
 * Writes and disposals of two instances in a quick sequence, a batch's worth, held by the reader until the last one
 * arrived and then taken at once: each instance's samples in the order written, nothing of one under the other,
 * each sample in the generation its disposals before it make (a disposal the reader held no sample for in between
 * is told by that count alone); k1 alive again past its disposal, k0 disposed at its end, by a change without data.
 * Unbatched first, as the reference the batched cases must match.
 */
TEST_F(TwoParticipantsBatchInstances, DisposalsBetweenBatchedWritesArriveInTheirPlace)
{
    /* A number of 0 disposes the key. */
    const struct {
        const char *key;
        uint32_t number;
    } steps[] = {
        {"k0", 1}, {"k1", 2}, {"k0", 3}, {"k0", 0}, {"k1", 4}, {"k0", 5},
        {"k1", 0}, {"k0", 6}, {"k1", 7}, {"k1", 8}, {"k0", 0},
    };
    const BatchShape shapes[] = {{"unbatched", true, 0, 0}, kBatchShapes[0], kBatchShapes[1],
                                 kBatchShapes[2],           kBatchShapes[3], kBatchShapes[4]};
    for (const BatchShape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}));
        /* Per key: each sample's number and the disposals written before it. */
        std::map<std::string, std::vector<std::pair<uint32_t, DDS_Long>>> expected;
        std::map<std::string, DDS_Long> disposedBefore;
        for (const auto &step : steps) {
            if (step.number == 0) {
                ASSERT_EQ(KeyedOctets_dispose(writer, step.key), DDS_RETCODE_OK) << step.key;
                ++disposedBefore[step.key];
            } else {
                ASSERT_EQ(KeyedOctets_write(writer, step.key, step.number), DDS_RETCODE_OK) << step.number;
                expected[step.key].push_back({step.number, disposedBefore[step.key]});
            }
        }
        const auto arrivedAll = [&](const std::vector<KeyedOctetsHeld> &held) {
            bool last = false;
            size_t valid = 0;
            for (const KeyedOctetsHeld &each : held) {
                valid += each.info.valid_data ? 1 : 0;
                last = last || (!each.info.valid_data && each.info.instance_state == kBatchDisposed &&
                                each.info.disposed_generation_count == 1);
            }
            return valid == 8 && last;
        };
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(reader, false, &held);
            return arrivedAll(held);
        }));
        KeyedOctets_pause(0.2);
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_readOrTake(reader, true, &took);

        std::map<std::string, std::string> keyOfHandle;
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data)
                keyOfHandle[KeyedOctets_handleText(each.info.instance_handle)] = each.key;
        }
        std::map<std::string, std::vector<std::pair<uint32_t, DDS_Long>>> seen;
        std::map<std::string, const KeyedOctetsHeld *> lastOfKey;
        for (const KeyedOctetsHeld &each : took) {
            const std::string key = keyOfHandle[KeyedOctets_handleText(each.info.instance_handle)];
            lastOfKey[key] = &each;
            if (each.info.valid_data)
                seen[key].push_back({each.number, each.info.disposed_generation_count});
        }
        EXPECT_EQ(seen, expected);
        ASSERT_EQ(lastOfKey.size(), 2u);
        EXPECT_FALSE(lastOfKey["k0"]->info.valid_data);
        EXPECT_EQ(lastOfKey["k0"]->info.instance_state, kBatchDisposed);
        EXPECT_TRUE(lastOfKey["k1"]->info.valid_data);
        EXPECT_EQ(lastOfKey["k1"]->info.instance_state, kBatchAlive);
    }
}

/*
 * A lifespan shorter than the time a batch stays open: a sample of the batch whose lifespan passed before the batch
 * left does not reach the reader, the later ones do, each once; whether the expired one is the only sample of its
 * instance in the batch or the first of a run of the same instance.
 */
TEST_F(TwoParticipantsBatchInstances, SamplesOfABatchWhoseLifespanPassedBeforeItLeftAreNotDelivered)
{
    const struct {
        const char *name;
        bool reliable;
        const char *keys[3];
        bool asynchronous;
    } cases[] = {
        {"reliable, instances apart", true, {"k0", "k1", "k0"}, false},
        {"best effort, instances apart", false, {"k0", "k1", "k0"}, false},
        {"reliable, one instance", true, {"k0", "k0", "k0"}, false},
        {"best effort, one instance", false, {"k0", "k0", "k0"}, false},
        {"reliable asynchronous, one instance", true, {"k0", "k0", "k0"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const BatchShape shape = {c.name, c.reliable, 3, DDS_LENGTH_UNLIMITED, c.asynchronous};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}, [](DDS_DataWriterQos &qos) {
            qos.lifespan.duration = {0, 400000000u};
            qos.batch.max_flush_delay = DDS_DURATION_INFINITE;
        }));
        /* The first of the batch waits there past its lifespan; the third fills the batch, which then leaves. */
        ASSERT_EQ(KeyedOctets_write(writer, c.keys[0], 1), DDS_RETCODE_OK);
        KeyedOctets_pause(0.8);
        ASSERT_EQ(KeyedOctets_write(writer, c.keys[1], 2), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, c.keys[2], 3), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 2);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<std::string, std::vector<uint32_t>> expected;
        expected[c.keys[1]].push_back(2);
        expected[c.keys[2]].push_back(3);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * The flush delay outlasts the lifespan: a batch left by that delay carries no sample whose lifespan passed in it,
 * a batch all of whose samples expired sends nothing, and the writer's next batch arrives whole.
 */
TEST_F(TwoParticipantsBatchInstances, ABatchFlushedAfterItsSamplesExpiredSendsOnlyTheLiveOnes)
{
    const struct {
        const char *name;
        bool reliable;
    } cases[] = {{"reliable", true}, {"best effort", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const BatchShape shape = {c.name, c.reliable, 100, DDS_LENGTH_UNLIMITED};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}, [](DDS_DataWriterQos &qos) {
            qos.lifespan.duration = {0, 300000000u};
            qos.batch.max_flush_delay = {1, 0u};
        }));
        /* Flushed a second after 1: by then 1 expired, 2 and 3 did not. */
        ASSERT_EQ(KeyedOctets_write(writer, "k0", 1), DDS_RETCODE_OK);
        KeyedOctets_pause(0.8);
        ASSERT_EQ(KeyedOctets_write(writer, "k0", 2), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "k1", 3), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 2);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<std::string, std::vector<uint32_t>> expected = {{"k0", {2}}, {"k1", {3}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);

        /* A batch whose only samples all expire before the delay: nothing of it; then a batch that lives. */
        ASSERT_EQ(KeyedOctets_write(writer, "k0", 4), DDS_RETCODE_OK);
        ASSERT_EQ(KeyedOctets_write(writer, "k1", 5), DDS_RETCODE_OK);
        KeyedOctets_pause(1.5);
        took.clear();
        KeyedOctets_readOrTake(reader, true, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{}));
        ASSERT_EQ(KeyedOctets_write(writer, "k1", 6), DDS_RETCODE_OK);
        KeyedOctets_pause(0.8);
        ASSERT_EQ(KeyedOctets_write(writer, "k1", 7), DDS_RETCODE_OK);
        took = KeyedOctets_takeUntil(reader, 1);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        expected = {{"k1", {7}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * Readers that take only part of what comes, by their resource limits or their time-based filter, from a best-effort
 * writer, unbatched and in one batch: a sample the limits leave out is counted once rejected and once lost (its
 * writer never sends it again), whether it came alone or with others of a batch the reader could take only part of or
 * none of; samples the filter leaves out are neither, and the reader keeps of a batch the ones it keeps of the same
 * samples unbatched.
 */
TEST_F(TwoParticipantsBatchInstances, AReaderCountsEverySampleOfABatchItLeftOut)
{
    const struct {
        const char *name;
        bool byLimits;
        std::function<void(DDS_DataReaderQos &)> reader;
    } readers[] = {
        {"four samples at most", true,
         [](DDS_DataReaderQos &qos) {
             qos.resource_limits.max_samples = 4;
             qos.resource_limits.max_samples_per_instance = 4;
             qos.resource_limits.initial_samples = 4;
         }},
        {"two samples of an instance at most", true,
         [](DDS_DataReaderQos &qos) { qos.resource_limits.max_samples_per_instance = 2; }},
        {"one instance at most", true,
         [](DDS_DataReaderQos &qos) {
             qos.resource_limits.max_instances = 1;
             qos.resource_limits.initial_instances = 1;
         }},
        {"a sample of an instance a minute", false,
         [](DDS_DataReaderQos &qos) {
             qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
             qos.history.depth = 1;
             qos.time_based_filter.minimum_separation = {60, 0u};
         }},
    };
    const uint32_t kSamples = 10;
    const char *const keys[kSamples] = {"k0", "k1", "k0", "k0", "k1", "k0", "k1", "k1", "k0", "k0"};
    const BatchShape shapes[] = {{"unbatched", false, 0, 0}, {"ten samples a batch", false, 10, DDS_LENGTH_UNLIMITED}};
    for (const auto &r : readers) {
        SCOPED_TRACE(r.name);
        std::map<std::string, std::vector<uint32_t>> unbatched;
        for (const BatchShape &shape : shapes) {
            SCOPED_TRACE(shape.name);
            TearDown();
            ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}, nullptr, r.reader));
            for (uint32_t n = 0; n < kSamples; ++n)
                ASSERT_EQ(KeyedOctets_write(writer, keys[n], n + 1), DDS_RETCODE_OK) << n;
            /* Everything is decided once the last sample arrived or was counted. */
            EXPECT_TRUE(KeyedOctets_eventually([&] {
                std::vector<KeyedOctetsHeld> held;
                KeyedOctets_readOrTake(reader, false, &held);
                return !held.empty() || rejected > 0;
            }));
            KeyedOctets_pause(0.5);
            std::vector<KeyedOctetsHeld> took;
            KeyedOctets_readOrTake(reader, true, &took);
            const std::map<std::string, std::vector<uint32_t>> kept = KeyedOctets_numbersByKey(took);
            const int leftOut = (int)kSamples - (int)took.size();
            EXPECT_GT(leftOut, 0) << "the reader kept everything";
            if (r.byLimits) {
                EXPECT_EQ(rejected, leftOut);
                EXPECT_EQ(lost, leftOut);
            } else {
                EXPECT_EQ(rejected, 0);
                EXPECT_EQ(lost, 0);
                if (shape.maxSamples == 0)
                    unbatched = kept;
                else
                    EXPECT_EQ(kept, unbatched);
            }
        }
    }
}

/*
 * Readers of one instance each, by content filters, beside the unfiltered reader of the same batching writer: each
 * gets exactly its instance's samples of the mixed batches, once and in order, and the disposal of its instance in
 * the last batch ends it there; the unfiltered one gets all, and counts none rejected or lost. Unbatched first, as
 * the reference.
 */
TEST_F(TwoParticipantsBatchInstances, ContentFilteredReadersGetTheirOwnSamplesOfMixedBatches)
{
    const uint32_t kSamples = 60;
    const char *const keys[] = {"k0", "k1", "k2"};
    const BatchShape shapes[] = {{"unbatched", true, 0, 0}, kBatchShapes[0], kBatchShapes[1],
                                 kBatchShapes[2],           kBatchShapes[3], kBatchShapes[4]};
    for (const BatchShape &shape : shapes) {
        SCOPED_TRACE(shape.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}));
        DDS_ContentFilteredTopic *filtered[2] = {};
        DDS_DataReader *filteredReaders[2] = {};
        MatchedCounts filteredMatched[2];
        const DDS_ReliabilityQosPolicyKind reliability =
            shape.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        for (int f = 0; f < 2; ++f) {
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            const std::string name = "BatchInstancesK" + std::to_string(f);
            const std::string expression = std::string("key = '") + keys[f] + "'";
            filtered[f] = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                participants[1], name.c_str(), topics[1], expression.c_str(), &parameters, "DDSSQL");
            ASSERT_NE(filtered[f], nullptr);
            filteredReaders[f] =
                KeyedOctets_makeReader(subscriber, &filtered[f]->description, &filteredMatched[f],
                                       [&](DDS_DataReaderQos &qos) { qos.reliability.kind = reliability; });
            ASSERT_NE(filteredReaders[f], nullptr);
        }
        ASSERT_TRUE(KeyedOctets_eventually(
            [&] { return matched.writer == 3 && filteredMatched[0].reader == 1 && filteredMatched[1].reader == 1; }));
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= kSamples; ++n) {
            const char *key = keys[(n * 7) % 3];
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
            expected[key].push_back(n);
        }
        /* The first reader's instance ends in the last batch. */
        ASSERT_EQ(KeyedOctets_dispose(writer, keys[0]), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> all = KeyedOctets_takeUntil(reader, kSamples + 1);
        std::vector<KeyedOctetsHeld> took[2];
        for (int f = 0; f < 2; ++f)
            took[f] = KeyedOctets_takeUntil(filteredReaders[f], expected[keys[f]].size() + (f == 0 ? 1 : 0));
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &all);
        EXPECT_EQ(KeyedOctets_numbersByKey(all), expected);
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(keys[f]);
            KeyedOctets_readOrTake(filteredReaders[f], true, &took[f]);
            const std::map<std::string, std::vector<uint32_t>> own = {{keys[f], expected[keys[f]]}};
            EXPECT_EQ(KeyedOctets_numbersByKey(took[f]), own);
            ASSERT_FALSE(took[f].empty());
            const DDS_SampleInfo &last = took[f].back().info;
            EXPECT_EQ(last.valid_data ? kBatchAlive : last.instance_state, f == 0 ? kBatchDisposed : kBatchAlive);
        }
        EXPECT_EQ(lost, 0);
        EXPECT_EQ(rejected, 0);
        for (int f = 0; f < 2; ++f) {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, filteredReaders[f]), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participants[1], filtered[f]), DDS_RETCODE_OK);
        }
    }
}

/*
 * Samples larger than a batch may hold leave each in a batch of its own, between batches of small ones: every one
 * arrives once, whole and in order, reliable or best effort.
 */
TEST_F(TwoParticipantsBatchInstances, SamplesLargerThanABatchLeaveAloneAndWhole)
{
    const struct {
        const char *name;
        bool reliable;
    } cases[] = {{"reliable", true}, {"best effort", false}};
    const DDS_Long kLarge = 600;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const BatchShape shape = {c.name, c.reliable, DDS_LENGTH_UNLIMITED, 256};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(shape, {0, 0u}));
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= 20; ++n) {
            const std::string key = n % 2 == 0 ? "k0" : "k1";
            ASSERT_EQ(KeyedOctets_write(writer, key, n, nullptr, kLarge), DDS_RETCODE_OK) << n;
            expected[key].push_back(n);
        }
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 20, kLarge);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took, kLarge);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * A transient-local batching writer whose lifespan runs out for the first half of a batch it keeps: a reader that
 * joins then gets only the batch's samples still alive, once each and in order.
 */
TEST_F(TwoParticipantsBatchInstances, ALateJoinerGetsOnlyTheLiveSamplesOfAKeptBatch)
{
    const BatchShape shape = {"reliable, four samples a batch", true, 4, DDS_LENGTH_UNLIMITED};
    ASSERT_NO_FATAL_FAILURE(makeEndpoints(
        shape, {0, 0u},
        [](DDS_DataWriterQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            qos.lifespan.duration = {4, 0u};
            qos.batch.max_flush_delay = DDS_DURATION_INFINITE;
        },
        [](DDS_DataReaderQos &qos) { qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }));
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 1), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 2), DDS_RETCODE_OK);
    KeyedOctets_pause(3);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 3), DDS_RETCODE_OK);
    ASSERT_EQ(KeyedOctets_write(writer, "k0", 4), DDS_RETCODE_OK);
    /* The reader there from the start got all four; 1 and 2 expire about a second later, 3 and 4 four. */
    std::vector<KeyedOctetsHeld> first = KeyedOctets_takeUntil(reader, 4);
    EXPECT_EQ(KeyedOctets_numbersByKey(first), (std::map<std::string, std::vector<uint32_t>>{{"k0", {1, 2, 3, 4}}}));
    KeyedOctets_pause(1.5);
    MatchedCounts lateMatched;
    DDS_DataReader *late =
        KeyedOctets_makeReader(subscriber, &topics[1]->description, &lateMatched, [](DDS_DataReaderQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        });
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return lateMatched.reader == 1; }));
    std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(late, 2);
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(late, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"k0", {3, 4}}}));
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, late), DDS_RETCODE_OK);
}

} // namespace
