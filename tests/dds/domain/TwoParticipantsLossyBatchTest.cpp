/*
 * A batching writer of the keyed (or the unkeyed) octets and a reader on the other participant, over UDPv4 loopback
 * behind the lossy test transport: datagrams either way, those of batches, repairs, heartbeats and
 * acknowledgements alike, may be dropped, sent twice or held back. A reliable reader of a keep-all writer gets every
 * sample once and in order; of a keep-last writer, whose history replaces samples in the middle of batches not yet
 * acknowledged, or keeping fewer samples than a batch itself, it gets each instance's samples in order, none twice,
 * and always the last one; a best-effort reader never gets one twice nor out of order.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/TestDomain.h"

namespace {

const double kLossyBatchBound = 60;

/* A case: the writer's history and batches, the reliability, and the type. */
struct LossyBatchCase {
    const char *name;
    bool keyed;
    bool reliable;
    DDS_Long writerDepth; /* 0: keep all */
    DDS_Long maxSamples;
    DDS_Long maxBytes;
    DDS_Long readerDepth = 0; /* 0: keep all */
};

class TwoParticipantsLossyBatch : public LossyPairTest {
protected:
    /* Both participants, their topics and groups; loss on their paths unless told. */
    void makeSides(const LossyBatchCase &c, uint32_t seed, bool withLoss = true)
    {
        const char *typeName = c.keyed ? "DDS::KeyedOctets" : "DDS::Octets";
        const DDS_Long domain = TestDomain_for("TwoParticipantsLossyBatch");
        ASSERT_GE(domain, 0) << "no test domain left";
        for (LossyParticipant &side : sides) {
            side.withLoss = withLoss;
            side.quickDiscovery = true;
        }
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(sides, factory, domain, seed, "LossyBatchOctets", typeName,
                                                            c.keyed ? DDS_KeyedOctetsTypeSupport_register_type
                                                                    : DDS_OctetsTypeSupport_register_type));
        matched.reset();
    }

    void makeReader(const LossyBatchCase &c, DDS_TopicDescription *description = nullptr,
                    const std::function<void(DDS_DataReaderQos &)> &adjustReader = {})
    {
        reader = KeyedOctets_makeReader(
            sides[1].subscriber, description != nullptr ? description : &sides[1].topic->description, &matched,
            [&](DDS_DataReaderQos &qos) {
                qos.reliability.kind = c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
                qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 5000000u};
                if (c.readerDepth > 0) {
                    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    qos.history.depth = c.readerDepth;
                }
                if (adjustReader)
                    adjustReader(qos);
            });
        ASSERT_NE(reader, nullptr);
    }

    void makeWriter(const LossyBatchCase &c, const std::function<void(DDS_DataWriterQos &)> &adjustWriter = {})
    {
        writer =
            KeyedOctets_makeReliableWriter(sides[0].publisher, sides[0].topic, &matched, [&](DDS_DataWriterQos &qos) {
                qos.reliability.kind = c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
                qos.reliability.max_blocking_time = {10, 0};
                if (c.writerDepth > 0) {
                    qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    qos.history.depth = c.writerDepth;
                }
                qos.batch.enable = DDS_BOOLEAN_TRUE;
                qos.batch.max_samples = c.maxSamples;
                qos.batch.max_data_bytes = c.maxBytes;
                qos.batch.max_flush_delay = {0, 5000000u};
                qos.protocol.rtps_reliable_writer.max_nack_response_delay = {0, 5000000u};
                if (adjustWriter)
                    adjustWriter(qos);
            });
        ASSERT_NE(writer, nullptr);
    }

    void makeEndpoints(const LossyBatchCase &c, uint32_t seed,
                       const std::function<void(DDS_DataWriterQos &)> &adjustWriter = {},
                       const std::function<void(DDS_DataReaderQos &)> &adjustReader = {}, bool withLoss = true)
    {
        ASSERT_NO_FATAL_FAILURE(makeSides(c, seed, withLoss));
        ASSERT_NO_FATAL_FAILURE(makeReader(c, nullptr, adjustReader));
        ASSERT_NO_FATAL_FAILURE(makeWriter(c, adjustWriter));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }, kLossyBatchBound));
    }

    bool write(const LossyBatchCase &c, const std::string &key, uint32_t number)
    {
        return (c.keyed ? KeyedOctets_write(writer, key, number) : UnkeyedOctets_write(writer, number)) ==
               DDS_RETCODE_OK;
    }

    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/* Per key, whether the numbers increase; what is wrong else. */
std::string LossyBatch_orderFault(const std::map<std::string, std::vector<uint32_t>> &byKey)
{
    for (const auto &each : byKey) {
        for (size_t i = 1; i < each.second.size(); ++i) {
            if (each.second[i] <= each.second[i - 1])
                return each.first + ": " + std::to_string(each.second[i]) + " after " +
                       std::to_string(each.second[i - 1]);
        }
    }
    return "";
}

/* How many of the samples held have data, and whether one of them is damaged. */
size_t LossyBatch_validCount(const std::vector<KeyedOctetsHeld> &held, bool *damaged)
{
    size_t valid = 0;
    for (const KeyedOctetsHeld &each : held) {
        if (each.info.valid_data) {
            ++valid;
            *damaged = *damaged || each.number == 0xFFFFFFFFu;
        }
    }
    return valid;
}

TEST_F(TwoParticipantsLossyBatch, SamplesOfBatchesArriveOnceInOrderThroughLoss)
{
    const LossyBatchCase cases[] = {
        {"keyed, keep all, ten a batch", true, true, 0, 10, DDS_LENGTH_UNLIMITED},
        {"unkeyed, keep all, 200 octets a batch", false, true, 0, DDS_LENGTH_UNLIMITED, 200},
        {"keyed, keep last 3, ten a batch", true, true, 3, 10, DDS_LENGTH_UNLIMITED},
        {"unkeyed, keep last 4, ten a batch", false, true, 4, 10, DDS_LENGTH_UNLIMITED},
        {"keyed, best effort, ten a batch", true, false, 0, 10, DDS_LENGTH_UNLIMITED},
        {"keyed, keep all, ten a batch, the reader keeping 2", true, true, 0, 10, DDS_LENGTH_UNLIMITED, 2},
    };
    const uint32_t kSamples = 3000;
    const char *const keys[] = {"k0", "k1", "k2", "k3", "k4"};
    uint32_t seed = 101;
    uint64_t readerSideDrops = 0;
    for (const LossyBatchCase &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c, seed));
        seed += 2;
        std::vector<KeyedOctetsHeld> took;
        std::map<std::string, uint32_t> lastOfKey;
        for (uint32_t n = 1; n <= kSamples; ++n) {
            const std::string key = c.keyed ? keys[n % 5] : "";
            ASSERT_TRUE(write(c, key, n)) << n;
            lastOfKey[key] = n;
            if (n % 250 == 0)
                KeyedOctets_takeEither(reader, c.keyed, &took);
        }
        const auto done = [&] {
            KeyedOctets_takeEither(reader, c.keyed, &took);
            if (!c.reliable)
                return true;
            if (c.writerDepth == 0 && c.readerDepth == 0)
                return took.size() >= kSamples;
            const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
            for (const auto &each : lastOfKey) {
                const auto found = byKey.find(each.first);
                if (found == byKey.end() || found->second.empty() || found->second.back() != each.second)
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(KeyedOctets_eventually(done, kLossyBatchBound)) << took.size() << " taken";
        /* A moment more: a duplicate sent late would show here. */
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, c.keyed, &took);
        const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        EXPECT_EQ(LossyBatch_orderFault(byKey), "");
        size_t valid = 0;
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data) {
                ++valid;
                EXPECT_NE(each.number, 0xFFFFFFFFu) << "a sample's octets were damaged";
            }
        }
        if (c.reliable && c.writerDepth == 0 && c.readerDepth == 0)
            EXPECT_EQ(valid, (size_t)kSamples);
        EXPECT_GT(sides[0].lossy->drops.load(), 0u);
        readerSideDrops += sides[1].lossy->drops.load();
    }
    /*
     * The reader's side sends some 25 to 45 datagrams a case, fewer the faster the writer goes: at one in twenty
     * lost, a case may lose none of them; the cases together do.
     */
    EXPECT_GT(readerSideDrops, 0u);
}

} // namespace

namespace {

/*
 * The writer's history takes samples out of batches it already sent, before the reader acknowledged them: keep last
 * replaces them, lifespan expires them, a disposal purges its instance. Through loss, the reader's delivery must not
 * wait for them: a sample written afterwards still arrives, and nothing arrives twice or out of order.
 */
TEST_F(TwoParticipantsLossyBatch, SamplesTakenOutOfSentBatchesHoldNothingUp)
{
    const struct {
        LossyBatchCase shape;
        DDS_Duration_t lifespan;
        bool disposes;
        DDS_Long keys;
    } cases[] = {
        {{"keep last 1 of one instance", true, true, 1, 10, DDS_LENGTH_UNLIMITED}, DDS_DURATION_INFINITE, false, 1},
        {{"unkeyed, keep last 1", false, true, 1, 10, DDS_LENGTH_UNLIMITED}, DDS_DURATION_INFINITE, false, 1},
        {{"keep all, a lifespan of 100 ms", true, true, 0, 10, DDS_LENGTH_UNLIMITED}, {0, 100000000u}, false, 3},
        {{"keep last 2, disposals purged at once", true, true, 2, 10, DDS_LENGTH_UNLIMITED},
         DDS_DURATION_INFINITE,
         true,
         4},
    };
    const uint32_t kSamples = 2000;
    uint32_t seed = 301;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape.name);
        TearDown();
        /* A finite lifespan or purge delay has the writer prune its history before each heartbeat it sends. */
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.shape, seed, [&](DDS_DataWriterQos &qos) {
            qos.lifespan.duration = c.lifespan;
            qos.writer_data_lifecycle.autopurge_disposed_instances_delay = {0, 0u};
        }));
        seed += 2;
        std::vector<KeyedOctetsHeld> took;
        uint32_t n = 1;
        for (; n <= kSamples; ++n) {
            const std::string key = "k" + std::to_string(n % (uint32_t)c.keys);
            ASSERT_TRUE(write(c.shape, key, n)) << n;
            if (c.disposes && n % 7 == 0)
                ASSERT_EQ(KeyedOctets_dispose(writer, key), DDS_RETCODE_OK) << n;
            if (n % 250 == 0)
                KeyedOctets_takeEither(reader, c.shape.keyed, &took);
        }
        /* A sample now and then until one arrives: delivery stuck behind a hole would never give it. */
        const uint32_t firstLate = n;
        const auto lateArrived = [&] {
            for (const KeyedOctetsHeld &each : took) {
                if (each.info.valid_data && each.number >= firstLate && each.number != 0xFFFFFFFFu)
                    return true;
            }
            return false;
        };
        double nextWrite = 0;
        EXPECT_TRUE(KeyedOctets_eventually(
            [&] {
                if (TestClock_seconds() >= nextWrite) {
                    EXPECT_TRUE(write(c.shape, "k0", n)) << n;
                    ++n;
                    nextWrite = TestClock_seconds() + 0.1;
                }
                KeyedOctets_takeEither(reader, c.shape.keyed, &took);
                return lateArrived();
            },
            kLossyBatchBound))
            << took.size() << " taken";
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, c.shape.keyed, &took);
        EXPECT_EQ(LossyBatch_orderFault(KeyedOctets_numbersByKey(took)), "");
        bool damaged = false;
        LossyBatch_validCount(took, &damaged);
        EXPECT_FALSE(damaged);
    }
}

/*
 * A reader that filters by content or by time on a batching writer's samples: the samples it filters out of a batch
 * leave no hole its reliable delivery waits for. The filtered reader gets each sample of its instance once and in
 * order; the time-filtered one gets samples in order, and always a sample written long after the others.
 */
TEST_F(TwoParticipantsLossyBatch, ReadersThatFilterBatchedSamplesGetTheRestThroughLoss)
{
    const struct {
        const char *name;
        bool byContent;
        DDS_Long writerDepth;
    } cases[] = {
        {"by content, keep all", true, 0},
        {"by content, keep last 2", true, 2},
        {"by time, keep all", false, 0},
    };
    const uint32_t kSamples = 2000;
    uint32_t seed = 501;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const LossyBatchCase shape = {c.name, true, true, c.writerDepth, 10, DDS_LENGTH_UNLIMITED};
        ASSERT_NO_FATAL_FAILURE(makeSides(shape, seed));
        seed += 2;
        DDS_ContentFilteredTopic *filtered = nullptr;
        if (c.byContent) {
            DDS_StringSeq parameters = DDS_SEQUENCE_INITIALIZER;
            filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
                sides[1].participant, "LossyBatchK1", sides[1].topic, "key = 'k1'", &parameters, "DDSSQL");
            ASSERT_NE(filtered, nullptr);
            ASSERT_NO_FATAL_FAILURE(makeReader(shape, &filtered->description));
        } else {
            ASSERT_NO_FATAL_FAILURE(makeReader(shape, nullptr, [](DDS_DataReaderQos &qos) {
                qos.time_based_filter.minimum_separation = {0, 2000000u};
            }));
        }
        ASSERT_NO_FATAL_FAILURE(makeWriter(shape));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }, kLossyBatchBound));
        std::vector<KeyedOctetsHeld> took;
        for (uint32_t n = 1; n <= kSamples; ++n) {
            ASSERT_TRUE(write(shape, "k" + std::to_string(n % 3), n)) << n;
            if (n % 250 == 0)
                KeyedOctets_takeEither(reader, true, &took);
        }
        KeyedOctets_pause(0.1);
        /* The next number of k1's. */
        uint32_t last = kSamples + 1;
        while (last % 3 != 1)
            ++last;
        ASSERT_TRUE(write(shape, "k1", last));
        const auto lastArrived = [&] {
            KeyedOctets_takeEither(reader, true, &took);
            for (const KeyedOctetsHeld &each : took) {
                if (each.info.valid_data && each.number == last)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(KeyedOctets_eventually(lastArrived, kLossyBatchBound)) << took.size() << " taken";
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, true, &took);
        const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        EXPECT_EQ(LossyBatch_orderFault(byKey), "");
        bool damaged = false;
        const size_t valid = LossyBatch_validCount(took, &damaged);
        EXPECT_FALSE(damaged);
        if (c.byContent) {
            EXPECT_EQ(byKey.size(), 1u);
            if (c.writerDepth == 0)
                EXPECT_EQ(valid, (size_t)(last / 3 + 1)) << "each sample of k1 once";
        }
        reader = nullptr;
        LoopbackParticipant_deleteGroups(sides[1].participant, nullptr, sides[1].subscriber);
        sides[1].subscriber = nullptr;
        if (filtered != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(sides[1].participant, filtered),
                      DDS_RETCODE_OK);
    }
}

/*
 * A transient-local reader that joins after the writer's history was written in batches, through loss: with a depth
 * per instance below the batch's size, the history kept holds batches most of whose samples were replaced; the
 * reader gets each instance's last samples, once each and in order.
 */
TEST_F(TwoParticipantsLossyBatch, LateJoinerGetsTheKeptSamplesOfBatchesOnce)
{
    const struct {
        LossyBatchCase shape;
        DDS_Long readerDepth; /* 0: keep all */
    } cases[] = {
        {{"keyed, writer keeps 2", true, true, 2, 10, DDS_LENGTH_UNLIMITED}, 0},
        {{"keyed, writer keeps 3, reader 1", true, true, 3, 10, DDS_LENGTH_UNLIMITED}, 1},
        {{"unkeyed, writer keeps 3", false, true, 3, 10, DDS_LENGTH_UNLIMITED}, 0},
    };
    const uint32_t kSamples = 97;
    uint32_t seed = 701;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shape.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeSides(c.shape, seed));
        seed += 2;
        ASSERT_NO_FATAL_FAILURE(makeWriter(
            c.shape, [](DDS_DataWriterQos &qos) { qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; }));
        const DDS_Long keys = c.shape.keyed ? 3 : 1;
        std::map<std::string, std::vector<uint32_t>> written;
        for (uint32_t n = 1; n <= kSamples; ++n) {
            const std::string key = c.shape.keyed ? "k" + std::to_string(n % (uint32_t)keys) : "";
            ASSERT_TRUE(write(c.shape, key, n)) << n;
            written[key].push_back(n);
        }
        /* Past the flush delay: the history holds whole batches before the reader comes. */
        KeyedOctets_pause(0.1);
        std::map<std::string, std::vector<uint32_t>> expected;
        const size_t kept = (size_t)(c.readerDepth > 0 ? c.readerDepth : c.shape.writerDepth);
        for (const auto &each : written)
            expected[each.first].assign(each.second.end() - (long)kept, each.second.end());
        ASSERT_NO_FATAL_FAILURE(makeReader(c.shape, nullptr, [&](DDS_DataReaderQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            if (c.readerDepth > 0) {
                qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                qos.history.depth = c.readerDepth;
            }
        }));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }, kLossyBatchBound));
        std::vector<KeyedOctetsHeld> took;
        const auto allKept = [&] {
            std::vector<KeyedOctetsHeld> held;
            if (c.shape.keyed)
                KeyedOctets_readOrTake(reader, false, &held);
            else
                UnkeyedOctets_readOrTake(reader, false, &held);
            const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(held);
            for (const auto &each : expected) {
                const auto found = byKey.find(each.first);
                if (found == byKey.end() || found->second.empty() || found->second.back() != each.second.back())
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(KeyedOctets_eventually(allKept, kLossyBatchBound));
        KeyedOctets_pause(0.3);
        KeyedOctets_takeEither(reader, c.shape.keyed, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

} // namespace

namespace {

/*
 * A writer deleted while its batch is open, its flush delay infinite: the samples the application wrote into the batch
 * were accepted, and reach the reader before the writer's end, its disposals with them when it disposes its
 * instances, without them when it does not or has no instances.
 */
TEST_F(TwoParticipantsLossyBatch, SamplesInTheOpenBatchOfADeletedWriterArrive)
{
    const struct {
        const char *name;
        bool keyed;
        bool autodispose;
    } cases[] = {
        {"keyed, disposing its instances", true, true},
        {"keyed, not disposing them", true, false},
        {"unkeyed", false, false},
    };
    uint32_t seed = 951;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        const LossyBatchCase shape = {c.name, c.keyed, true, 0, 100, DDS_LENGTH_UNLIMITED};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            shape, seed,
            [&](DDS_DataWriterQos &qos) {
                qos.batch.max_flush_delay = DDS_DURATION_INFINITE;
                qos.writer_data_lifecycle.autodispose_unregistered_instances = c.autodispose;
            },
            {}, false));
        seed += 2;
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= 5; ++n) {
            const std::string key = c.keyed ? "k" + std::to_string(n % 2) : "";
            ASSERT_TRUE(write(shape, key, n));
            expected[key].push_back(n);
        }
        ASSERT_EQ(DDS_Publisher_delete_datawriter(sides[0].publisher, writer), DDS_RETCODE_OK);
        writer = nullptr;
        std::vector<KeyedOctetsHeld> took;
        const auto disposals = [&] {
            size_t count = 0;
            for (const KeyedOctetsHeld &each : took)
                count += !each.info.valid_data && each.info.instance_state == 2 ? 1 : 0;
            return count;
        };
        bool damaged = false;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, c.keyed, &took);
            return LossyBatch_validCount(took, &damaged) >= 5 && disposals() >= (c.autodispose ? 2u : 0u);
        })) << took.size()
            << " taken";
        KeyedOctets_pause(0.2);
        KeyedOctets_takeEither(reader, c.keyed, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        EXPECT_FALSE(damaged);
        EXPECT_EQ(disposals(), c.autodispose ? 2u : 0u);
    }
}

} // namespace

namespace {

/*
 * A writer that batches adaptively by its turbo properties instead of its batch QoS is made and enabled whatever bound
 * its properties give a batch's payload (the default, a size, or one that bounds nothing and is taken as the default),
 * and every sample reaches a reliable reader once and in order.
 */
TEST_F(TwoParticipantsLossyBatch, TurboModeWritersDeliverEverySampleWhateverTheirBatchBound)
{
    const struct {
        const char *maxDataBytes;
        const char *samplesPerReevaluation;
    } cases[] = {
        {nullptr, nullptr}, {"1000", "10"}, {"0", "10"}, {"-1", "10"}, {"-5", "0"},
    };
    const uint32_t kSamples = 400;
    uint32_t seed = 1201;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("max_data_bytes ") + (c.maxDataBytes != nullptr ? c.maxDataBytes : "absent") +
                     ", samples_per_reevaluation " +
                     (c.samplesPerReevaluation != nullptr ? c.samplesPerReevaluation : "absent"));
        TearDown();
        const LossyBatchCase shape = {"turbo", true, true, 0, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED};
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            shape, seed,
            [&](DDS_DataWriterQos &qos) {
                qos.batch.enable = DDS_BOOLEAN_FALSE;
                DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.enable_turbo_mode", "true",
                                                         DDS_BOOLEAN_FALSE);
                if (c.maxDataBytes != nullptr)
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.turbo_mode.max_data_bytes",
                                                             c.maxDataBytes, DDS_BOOLEAN_FALSE);
                if (c.samplesPerReevaluation != nullptr)
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property,
                                                             "dds.data_writer.turbo_mode.samples_per_reevaluation",
                                                             c.samplesPerReevaluation, DDS_BOOLEAN_FALSE);
            },
            {}, false));
        seed += 2;
        std::vector<KeyedOctetsHeld> took;
        for (uint32_t n = 1; n <= kSamples; ++n) {
            ASSERT_TRUE(write(shape, "k" + std::to_string(n % 3), n)) << n;
        }
        bool damaged = false;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_takeEither(reader, true, &took);
            return LossyBatch_validCount(took, &damaged) >= kSamples;
        })) << took.size()
            << " taken";
        KeyedOctets_pause(0.2);
        KeyedOctets_takeEither(reader, true, &took);
        EXPECT_EQ(LossyBatch_orderFault(KeyedOctets_numbersByKey(took)), "");
        EXPECT_EQ(LossyBatch_validCount(took, &damaged), (size_t)kSamples);
        EXPECT_FALSE(damaged);
    }
}

} // namespace
