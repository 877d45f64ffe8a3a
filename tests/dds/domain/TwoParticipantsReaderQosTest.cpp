/*
 * What a reader keeps of a writer's samples, end to end between two of our
 * participants over UDPv4 loopback: the reader's time-based filter, its history
 * and resource limits, the writer's lifespan, and the order by source
 * timestamps of two writers on one instance; and the same scripts on a keyed
 * topic's one instance and on an unkeyed topic, whose reader keeps its instance
 * in a queue of its own. Each sample carries its number in its first four
 * octets, so that what a reader holds can be told apart.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/StatusMask.h"
#include "support/Eventually.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/QosChange.h"
#include "support/TestDomain.h"

namespace {

const char *const kReaderQosKeyedType = "DDS::KeyedOctets";
const char *const kReaderQosUnkeyedType = "DDS::Octets";
const double kReaderQosBound = 20;
const int kReaderQosMaxReaders = 2;

/* The instance states a sample's information gives. */
const DDS_Long kReaderQosAlive = 1;
const DDS_Long kReaderQosDisposed = 2;
const DDS_Long kReaderQosNew = 1;

/* The reasons a sample-rejected status names. */
const DDS_Long kReaderQosRejectedByInstancesLimit = 1;
const DDS_Long kReaderQosRejectedBySamplesLimit = 2;
const DDS_Long kReaderQosRejectedBySamplesPerInstanceLimit = 3;

/* What a reader's sample-rejected listener saw last, and how often it was called. */
struct ReaderQosRejected {
    std::atomic<int> calls{0};
    std::atomic<int> totalCount{0};
    std::atomic<int> lastReason{0};
    DDS_InstanceHandle_t lastInstance = {};
};

/* A reader's listener data: it outlives the reader, whose deletion calls the listener. */
struct ReaderQosListenerData {
    MatchedCounts matched;
    ReaderQosRejected rejected;
};

void ReaderQos_onSubscriptionMatched(void *data, DDS_DataReader *reader, const DDS_SubscriptionMatchedStatus *status)
{
    MatchedCounts_onSubscriptionMatched(&static_cast<ReaderQosListenerData *>(data)->matched, reader, status);
}

void ReaderQos_onSampleRejected(void *data, DDS_DataReader *, const DDS_SampleRejectedStatus *status)
{
    ReaderQosRejected &rejected = static_cast<ReaderQosListenerData *>(data)->rejected;
    rejected.lastInstance = status->last_instance_handle;
    rejected.lastReason = status->last_reason;
    rejected.totalCount = status->total_count;
    ++rejected.calls;
}

/* One sample a reader held: its key ("" unkeyed), number, source timestamp and instance. */
struct ReaderQosSample {
    std::string key;
    uint32_t number;
    DDS_Time_t sourceTimestamp;
    DDS_InstanceHandle_t instance;
};

/* The numbers per key of a list of held samples, in the order held. */
std::map<std::string, std::vector<uint32_t>> ReaderQos_numbersByKey(const std::vector<ReaderQosSample> &samples)
{
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (const ReaderQosSample &each : samples)
        byKey[each.key].push_back(each.number);
    return byKey;
}

uint32_t ReaderQos_numberOf(const DDS_Octet *value, DDS_Long length)
{
    uint32_t number = 0;
    for (int b = 0; b < 4 && b < length; ++b)
        number |= (uint32_t)value[b] << (8 * b);
    return number;
}

/* Everything the reader holds, read or taken, appended to held; keyed tells the sample layout. */
void ReaderQos_readOrTake(DDS_DataReader *reader, bool keyed, bool take, std::vector<ReaderQosSample> *held)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_Long size = keyed ? (DDS_Long)sizeof(DDS_KeyedOctets) : (DDS_Long)sizeof(DDS_Octets);
    if (DDS_DataReader_read_or_take_untypedI(
            reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, size, -1, DDS_ANY_STATE_MASK,
            DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK)
        return;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        if (!info->valid_data || received[i] == nullptr)
            continue;
        ReaderQosSample sample = {"", 0, info->source_timestamp, info->instance_handle};
        if (keyed) {
            const DDS_KeyedOctets *data = static_cast<const DDS_KeyedOctets *>(received[i]);
            sample.key = data->key != nullptr ? data->key : "(no key)";
            sample.number = ReaderQos_numberOf(data->value, data->length);
        } else {
            const DDS_Octets *data = static_cast<const DDS_Octets *>(received[i]);
            sample.number = ReaderQos_numberOf(data->value, data->length);
        }
        held->push_back(sample);
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
}

bool ReaderQos_eventually(const std::function<bool()> &condition)
{
    return Test_eventually(condition, kReaderQosBound, 0.005);
}

/* Reads (without taking) until the reader holds what is expected or the bound passes; what it held last. */
std::map<std::string, std::vector<uint32_t>>
ReaderQos_readUntilHolding(DDS_DataReader *reader, bool keyed, const std::map<std::string, std::vector<uint32_t>> &want)
{
    std::map<std::string, std::vector<uint32_t>> last;
    ReaderQos_eventually([&] {
        std::vector<ReaderQosSample> held;
        ReaderQos_readOrTake(reader, keyed, false, &held);
        last = ReaderQos_numbersByKey(held);
        return last == want;
    });
    return last;
}

/* Takes until count samples were taken or the bound passes, then once more a little later for late extras. */
std::vector<ReaderQosSample> ReaderQos_takeUntil(DDS_DataReader *reader, bool keyed, size_t count)
{
    std::vector<ReaderQosSample> took;
    ReaderQos_eventually([&] {
        ReaderQos_readOrTake(reader, keyed, true, &took);
        return took.size() >= count;
    });
    usleep(200000);
    ReaderQos_readOrTake(reader, keyed, true, &took);
    return took;
}

DDS_Time_t ReaderQos_realtimeNow()
{
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    return {(DDS_Long)t.tv_sec, (DDS_UnsignedLong)t.tv_nsec};
}

class TwoParticipantsReaderQos : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    /* Both participants on loopback with the topic, of keyed or unkeyed octets; A publishes and B subscribes. */
    void makeParticipants(bool keyedTopic)
    {
        keyed = keyedTopic;
        makeDiscovering("TwoParticipantsReaderQos", "ReaderQosOctets",
                        keyed ? kReaderQosKeyedType : kReaderQosUnkeyedType,
                        keyed ? DDS_KeyedOctetsTypeSupport_register_type : DDS_OctetsTypeSupport_register_type);
    }

    /* Reliable keep-all unless adjust says otherwise; heartbeats at the pace of a test. Index picks its counts. */
    DDS_DataWriter *makeWriter(int index, const std::function<void(DDS_DataWriterQos *)> &adjust)
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        KeyedOctets_setTestWriterProtocol(qos);
        if (adjust)
            adjust(&qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &writerMatched[index];
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* Reliable keep-all unless adjust says otherwise; its matches and rejections in readerData[index]. */
    DDS_DataReader *makeReader(int index, const std::function<void(DDS_DataReaderQos *)> &adjust)
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        if (adjust)
            adjust(&qos);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &readerData[index];
        listener.on_subscription_matched = ReaderQos_onSubscriptionMatched;
        listener.on_sample_rejected = ReaderQos_onSampleRejected;
        DDS_DataReader *reader =
            DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &qos, &listener,
                                             DDS_SUBSCRIPTION_MATCHED_STATUS | DDS_SAMPLE_REJECTED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* Writers 0 to writers - 1 each matched readers readers, and those readers each matched writers writers. */
    bool waitMatched(int writers, int readers)
    {
        return ReaderQos_eventually([&] {
            for (int w = 0; w < writers; ++w) {
                if (writerMatched[w].writer != readers)
                    return false;
            }
            for (int r = 0; r < readers; ++r) {
                if (readerData[r].matched.reader != writers)
                    return false;
            }
            return true;
        });
    }

    /* Sample number on the key (ignored unkeyed), with the source timestamp given or the writer's own (null). */
    bool write(DDS_DataWriter *writer, const std::string &key, uint32_t number, const DDS_Time_t *stamp = nullptr)
    {
        DDS_Octet octets[8] = {};
        for (int b = 0; b < 4; ++b)
            octets[b] = (DDS_Octet)(number >> (8 * b));
        std::string keyText = key;
        DDS_KeyedOctets keyedSample = {&keyText[0], (DDS_Long)sizeof(octets), octets};
        DDS_Octets unkeyedSample = {(DDS_Long)sizeof(octets), octets};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        if (stamp != nullptr)
            params.source_timestamp = *stamp;
        const void *sample = keyed ? (const void *)&keyedSample : (const void *)&unkeyedSample;
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }

    bool keyed = true;
    DDS_DataReader *readers[kReaderQosMaxReaders] = {};
    MatchedCounts writerMatched[2];
    ReaderQosListenerData readerData[kReaderQosMaxReaders];
};

/* The first number written on each key of a round: what a reader filtering by time keeps of a quick burst. */
std::map<std::string, std::vector<uint32_t>> ReaderQos_firstOfEachKey(const std::vector<std::string> &keys,
                                                                      uint32_t firstNumber)
{
    std::map<std::string, std::vector<uint32_t>> first;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (first.count(keys[i]) == 0)
            first[keys[i]].push_back(firstNumber + (uint32_t)i);
    }
    return first;
}

/*
 * A reader with a minimum separation of 1.5 s gets, of a quick burst, only the first sample of each instance (of
 * the one instance of an unkeyed topic); once the separation has passed, the first of the next burst again. A reader
 * beside it without the filter gets every sample: a best-effort writer filters for its readers' locators on its own
 * side, and must not do so for the reader that asks for everything.
 */
TEST_F(TwoParticipantsReaderQos, TimeBasedFilterKeepsOneSampleOfEachInstancePerSeparation)
{
    const struct {
        const char *name;
        bool keyedTopic;
        bool reliable;
        bool unfilteredReader;
    } cases[] = {
        {"keyed, reliable", true, true, true},
        {"unkeyed, reliable", false, true, true},
        {"unkeyed, best effort, alone", false, false, false},
        {"unkeyed, best effort, beside an unfiltered reader", false, false, true},
    };
    const DDS_Duration_t separation = {1, 500000000u};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(c.keyedTopic));
        const DDS_ReliabilityQosPolicyKind reliability =
            c.reliable ? DDS_RELIABLE_RELIABILITY_QOS : DDS_BEST_EFFORT_RELIABILITY_QOS;
        const int readerCount = c.unfilteredReader ? 2 : 1;
        for (int r = 0; r < readerCount; ++r) {
            readerData[r].matched.reset();
            DDS_DataReader *made = makeReader(r, [&](DDS_DataReaderQos *qos) {
                qos->reliability.kind = reliability;
                if (r == 0)
                    qos->time_based_filter.minimum_separation = separation;
            });
            ASSERT_NE(made, nullptr) << "reader " << r;
            readers[r] = made;
        }
        writerMatched[0].reset();
        DDS_DataWriter *writer = makeWriter(0, [&](DDS_DataWriterQos *qos) { qos->reliability.kind = reliability; });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, readerCount));

        std::vector<std::string> keys;
        for (int i = 0; i < 10; ++i)
            keys.push_back(c.keyedTopic ? "k" + std::to_string(i % 2) : "");
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(write(writer, keys[i], (uint32_t)i));
        if (c.unfilteredReader) {
            EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[1], keyed, keys.size())),
                      ReaderQos_numbersByKey([&] {
                          std::vector<ReaderQosSample> all;
                          for (size_t i = 0; i < keys.size(); ++i)
                              all.push_back({keys[i], (uint32_t)i, {}, {}});
                          return all;
                      }()));
        }
        const auto firstRound = ReaderQos_firstOfEachKey(keys, 0);
        size_t firstCount = 0;
        for (const auto &each : firstRound)
            firstCount += each.second.size();
        const std::vector<ReaderQosSample> first = ReaderQos_takeUntil(readers[0], keyed, firstCount);
        /* Every sample of the burst was received by now: the separation counts from before this. */
        const double firstTaken = TestClock_seconds();
        EXPECT_EQ(ReaderQos_numbersByKey(first), firstRound);

        const double separationSeconds = separation.sec + separation.nanosec / 1e9;
        while (TestClock_seconds() < firstTaken + separationSeconds + 0.3)
            usleep(10000);
        for (size_t i = 0; i < keys.size(); ++i)
            ASSERT_TRUE(write(writer, keys[i], 100 + (uint32_t)i));
        const auto secondRound = ReaderQos_firstOfEachKey(keys, 100);
        EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[0], keyed, firstCount)), secondRound);
        if (c.unfilteredReader) {
            EXPECT_EQ(ReaderQos_takeUntil(readers[1], keyed, keys.size()).size(), keys.size());
        }
    }
}

/*
 * A best-effort writer of an unkeyed topic filters by time on its side for the readers behind one locator. A reader
 * without the filter that joins behind the same locator as a filtering one gets every sample from then on; once it
 * is deleted, the filtering reader still gets the first sample of each burst.
 */
TEST_F(TwoParticipantsReaderQos, WriterSideTimeFilterFollowsItsReadersComingAndGoing)
{
    ASSERT_NO_FATAL_FAILURE(makeParticipants(false));
    const DDS_Duration_t separation = {1, 0u};
    const auto bestEffort = [](DDS_DataReaderQos *qos) { qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; };
    readers[0] = makeReader(0, [&](DDS_DataReaderQos *qos) {
        bestEffort(qos);
        qos->time_based_filter.minimum_separation = separation;
    });
    ASSERT_NE(readers[0], nullptr);
    DDS_DataWriter *writer =
        makeWriter(0, [](DDS_DataWriterQos *qos) { qos->reliability.kind = DDS_BEST_EFFORT_RELIABILITY_QOS; });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1, 1));

    /* A burst of ten from base on; the filtering reader then waits out the separation. */
    double lastTaken = 0;
    const auto burst = [&](uint32_t base, DDS_DataReader *unfiltered) {
        for (uint32_t n = base; n < base + 10; ++n)
            ASSERT_TRUE(write(writer, "", n));
        if (unfiltered != nullptr)
            EXPECT_EQ(ReaderQos_takeUntil(unfiltered, false, 10).size(), 10u);
        const std::map<std::string, std::vector<uint32_t>> first = {{"", {base}}};
        EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[0], false, 1)), first);
        lastTaken = TestClock_seconds();
    };
    const auto waitSeparation = [&] {
        while (TestClock_seconds() < lastTaken + separation.sec + 0.3)
            usleep(10000);
    };
    ASSERT_NO_FATAL_FAILURE(burst(0, nullptr));

    readers[1] = makeReader(1, bestEffort);
    ASSERT_NE(readers[1], nullptr);
    ASSERT_TRUE(
        ReaderQos_eventually([&] { return writerMatched[0].writer == 2 && readerData[1].matched.reader == 1; }));
    waitSeparation();
    ASSERT_NO_FATAL_FAILURE(burst(100, readers[1]));

    ASSERT_EQ(DDS_Subscriber_delete_datareader(subscriber, readers[1]), DDS_RETCODE_OK);
    readers[1] = nullptr;
    ASSERT_TRUE(ReaderQos_eventually([&] { return writerMatched[0].writer == 1; }));
    waitSeparation();
    ASSERT_NO_FATAL_FAILURE(burst(200, nullptr));
}

/*
 * A reader with a minimum separation that holds as many samples as its samples limit allows, and a quick burst on
 * one instance: the burst's samples, sooner than the separation, are dropped as the filter drops them. A keep-all
 * reader does not reject them for its limit, so a reliable keep-all writer whose history the burst fills more than
 * once is not held back by samples the reader never keeps; a keep-last reader does not make room for them by
 * dropping a sample it holds. Once the reader has taken and the separation has passed, it gets the next sample
 * written, not one of the burst sent again.
 */
TEST_F(TwoParticipantsReaderQos, AReaderAtItsSamplesLimitDropsWhatItsTimeFilterDropsAndKeepsWhatItHolds)
{
    const struct {
        const char *name;
        bool keyedTopic;
        DDS_HistoryQosPolicyKind history;
        std::vector<std::string> held; /* one sample each, the reader's samples limit */
    } cases[] = {
        {"keep all, keyed", true, DDS_KEEP_ALL_HISTORY_QOS, {"a"}},
        {"keep all, unkeyed", false, DDS_KEEP_ALL_HISTORY_QOS, {""}},
        {"keep last, keyed, the burst on one of two instances", true, DDS_KEEP_LAST_HISTORY_QOS, {"a", "b"}},
        {"keep last, unkeyed", false, DDS_KEEP_LAST_HISTORY_QOS, {""}},
    };
    const DDS_Duration_t separation = {1, 0u};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(c.keyedTopic));
        readerData[0].matched.reset();
        readerData[0].rejected.calls = 0;
        writerMatched[0].reset();
        readers[0] = makeReader(0, [&](DDS_DataReaderQos *qos) {
            qos->time_based_filter.minimum_separation = separation;
            qos->history.kind = c.history;
            qos->history.depth = 1;
            qos->resource_limits = {(DDS_Long)c.held.size(), DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1};
        });
        ASSERT_NE(readers[0], nullptr);
        DDS_DataWriter *writer = makeWriter(0, [](DDS_DataWriterQos *qos) {
            qos->resource_limits = {4, DDS_LENGTH_UNLIMITED, 4, 1, 1, 1};
            qos->protocol.rtps_reliable_writer.heartbeats_per_max_samples = 1;
            qos->reliability.max_blocking_time = {5, 0};
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, 1));

        std::map<std::string, std::vector<uint32_t>> held;
        for (size_t i = 0; i < c.held.size(); ++i) {
            ASSERT_TRUE(write(writer, c.held[i], (uint32_t)i));
            held[c.held[i]].push_back((uint32_t)i);
        }
        ASSERT_EQ(ReaderQos_readUntilHolding(readers[0], keyed, held), held);
        /* Three times the writer's history: a writer held back by the reader's acknowledgements times out. */
        const std::string &key = c.held[0];
        uint32_t n = 10;
        while (n < 22 && write(writer, key, n))
            ++n;
        EXPECT_EQ(n, 22u) << "the write of " << n << " failed";
        EXPECT_EQ(ReaderQos_readUntilHolding(readers[0], keyed, held), held);
        EXPECT_EQ(readerData[0].rejected.calls, 0);

        EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[0], keyed, c.held.size())), held);
        const double taken = TestClock_seconds();
        while (TestClock_seconds() < taken + separation.sec + 0.3)
            usleep(10000);
        ASSERT_TRUE(write(writer, key, 100));
        const std::map<std::string, std::vector<uint32_t>> next = {{key, {100}}};
        EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[0], keyed, 1)), next);
    }
}

/*
 * A keep-last reader keeps the last depth samples of each instance of a burst from a keep-all writer, each instance
 * on its own.
 */
TEST_F(TwoParticipantsReaderQos, KeepLastReaderKeepsTheLastDepthSamplesOfEachInstance)
{
    const struct {
        DDS_Long depth;
        std::map<std::string, std::vector<uint32_t>> kept;
    } cases[] = {
        {1, {{"k0", {9}}, {"k1", {11}}}},
        {3, {{"k0", {7, 8, 9}}, {"k1", {10, 11}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth));
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
        readerData[0].matched.reset();
        writerMatched[0].reset();
        DDS_DataReader *reader = makeReader(0, [&](DDS_DataReaderQos *qos) {
            qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos->history.depth = c.depth;
        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(0, nullptr);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, 1));
        for (uint32_t n = 0; n < 10; ++n)
            ASSERT_TRUE(write(writer, "k0", n));
        for (uint32_t n = 10; n < 12; ++n)
            ASSERT_TRUE(write(writer, "k1", n));
        /* Taking while the burst arrives would see samples that the later ones replace. */
        EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, c.kept), c.kept);
        usleep(200000);
        std::vector<ReaderQosSample> took;
        ReaderQos_readOrTake(reader, true, true, &took);
        EXPECT_EQ(ReaderQos_numbersByKey(took), c.kept);
    }
}

/*
 * A keep-all reader whose resource limits a burst from a reliable keep-all writer exceeds: it holds what fits and
 * reports the rejections with the limit's reason and the instance. Past the samples limits, once it takes, the
 * writer's repairs bring the rest, every sample once and in order within its instance; past the instances limit,
 * the new instance's sample is refused for good and the instances it holds go on.
 */
TEST_F(TwoParticipantsReaderQos, KeepAllReaderRejectsPastItsLimitsAndGetsTheRestOnceItTakes)
{
    const size_t kAnyHeld = (size_t)-1;
    const struct {
        const char *name;
        DDS_ResourceLimitsQosPolicy limits;
        std::vector<std::string> keys;
        DDS_Long reason;
        size_t held;             /* when the first rejection is reported */
        const char *rejectedKey; /* null: any key */
        std::vector<std::string> refusedKeys;
    } cases[] = {
        {"per instance",
         {DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 3, 1, 1, 1},
         std::vector<std::string>(8, "k0"),
         kReaderQosRejectedBySamplesPerInstanceLimit,
         3,
         "k0",
         {}},
        {"samples",
         {4, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         {"k0", "k1", "k2", "k0", "k1", "k2", "k0", "k1", "k2"},
         kReaderQosRejectedBySamplesLimit,
         4,
         nullptr,
         {}},
        {"instances",
         {DDS_LENGTH_UNLIMITED, 2, DDS_LENGTH_UNLIMITED, 1, 1, 1},
         {"k0", "k1", "k2", "k0", "k1"},
         kReaderQosRejectedByInstancesLimit,
         kAnyHeld,
         "k2",
         {"k2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
        readerData[0].matched.reset();
        readerData[0].rejected.calls = 0;
        readerData[0].rejected.lastReason = 0;
        writerMatched[0].reset();
        DDS_DataReader *reader = makeReader(0, [&](DDS_DataReaderQos *qos) { qos->resource_limits = c.limits; });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writer = makeWriter(0, nullptr);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, 1));
        std::vector<ReaderQosSample> written;
        std::vector<ReaderQosSample> reaching;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            ASSERT_TRUE(write(writer, c.keys[i], (uint32_t)i));
            written.push_back({c.keys[i], (uint32_t)i, {}, {}});
            if (std::find(c.refusedKeys.begin(), c.refusedKeys.end(), c.keys[i]) == c.refusedKeys.end())
                reaching.push_back(written.back());
        }
        ASSERT_TRUE(ReaderQos_eventually([&] { return readerData[0].rejected.calls > 0; }));
        EXPECT_EQ(readerData[0].rejected.lastReason, c.reason);
        EXPECT_GE(readerData[0].rejected.totalCount, 1);
        if (c.held != kAnyHeld) {
            std::vector<ReaderQosSample> held;
            ReaderQos_readOrTake(reader, true, false, &held);
            EXPECT_EQ(held.size(), c.held);
        }

        const std::vector<ReaderQosSample> took = ReaderQos_takeUntil(reader, true, reaching.size());
        EXPECT_EQ(ReaderQos_numbersByKey(took), ReaderQos_numbersByKey(reaching));
        /* The instance the status names: one of those taken of its key, or, refused for good, none taken. */
        bool named = false;
        for (const ReaderQosSample &each : took) {
            if (memcmp(each.instance.value, readerData[0].rejected.lastInstance.value, 16) == 0 &&
                (c.rejectedKey == nullptr || each.key == c.rejectedKey))
                named = true;
        }
        const bool refused = std::find(c.refusedKeys.begin(), c.refusedKeys.end(),
                                       c.rejectedKey != nullptr ? c.rejectedKey : "") != c.refusedKeys.end();
        EXPECT_EQ(named, !refused);
        const DDS_Octet zeros[16] = {};
        EXPECT_NE(memcmp(readerData[0].rejected.lastInstance.value, zeros, 16), 0);
    }
}

/*
 * An unkeyed keep-all reader past its samples limit rejects naming that limit; once it takes, the writer's repairs
 * bring the rest, every sample once and in order.
 */
TEST_F(TwoParticipantsReaderQos, UnkeyedKeepAllReaderRejectsPastItsSamplesLimit)
{
    ASSERT_NO_FATAL_FAILURE(makeParticipants(false));
    DDS_DataReader *reader = makeReader(0, [](DDS_DataReaderQos *qos) {
        qos->resource_limits = {3, DDS_LENGTH_UNLIMITED, DDS_LENGTH_UNLIMITED, 1, 1, 1};
    });
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(0, nullptr);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1, 1));
    std::vector<ReaderQosSample> written;
    for (uint32_t i = 0; i < 8; ++i) {
        ASSERT_TRUE(write(writer, "", i));
        written.push_back({"", i, {}, {}});
    }
    ASSERT_TRUE(ReaderQos_eventually([&] { return readerData[0].rejected.calls > 0; }));
    EXPECT_EQ(readerData[0].rejected.lastReason, kReaderQosRejectedBySamplesLimit);
    EXPECT_GE(readerData[0].rejected.totalCount, 1);
    const std::vector<ReaderQosSample> took = ReaderQos_takeUntil(reader, false, written.size());
    EXPECT_EQ(ReaderQos_numbersByKey(took), ReaderQos_numbersByKey(written));
}

/*
 * A transient-local writer's samples whose lifespan expired before a reader joined do not reach it; a sample
 * written later, still alive, does.
 */
TEST_F(TwoParticipantsReaderQos, ALateJoinerGetsNoSampleWhoseLifespanExpired)
{
    ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
    const double lifespan = 2;
    DDS_DataWriter *writer = makeWriter(0, [](DDS_DataWriterQos *qos) {
        qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos->history.depth = 4;
        qos->lifespan.duration = {2, 0u};
    });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(write(writer, "k0", 0));
    ASSERT_TRUE(write(writer, "k1", 1));
    const double expired = TestClock_seconds() + lifespan + 0.4;
    while (TestClock_seconds() < expired)
        usleep(10000);
    ASSERT_TRUE(write(writer, "k0", 2));
    DDS_DataReader *reader =
        makeReader(0, [](DDS_DataReaderQos *qos) { qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; });
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched(1, 1));
    const std::map<std::string, std::vector<uint32_t>> alive = {{"k0", {2}}};
    EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(reader, true, 1)), alive);
}

/*
 * Samples a reader holds without taking them leave its queue once their lifespan passes, each at its own time:
 * the one written a second later is still there when the first has gone.
 */
TEST_F(TwoParticipantsReaderQos, UntakenSamplesLeaveTheReaderWhenTheirLifespanPasses)
{
    ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
    const double lifespan = 2;
    DDS_DataReader *reader = makeReader(0, nullptr);
    ASSERT_NE(reader, nullptr);
    DDS_DataWriter *writer = makeWriter(0, [](DDS_DataWriterQos *qos) { qos->lifespan.duration = {2, 0u}; });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1, 1));

    const double firstWritten = TestClock_seconds();
    ASSERT_TRUE(write(writer, "k0", 0));
    const std::map<std::string, std::vector<uint32_t>> first = {{"k0", {0}}};
    ASSERT_EQ(ReaderQos_readUntilHolding(reader, true, first), first);
    while (TestClock_seconds() < firstWritten + 1)
        usleep(10000);
    const double secondWritten = TestClock_seconds();
    ASSERT_TRUE(write(writer, "k1", 1));
    const std::map<std::string, std::vector<uint32_t>> both = {{"k0", {0}}, {"k1", {1}}};
    ASSERT_EQ(ReaderQos_readUntilHolding(reader, true, both), both);

    const std::map<std::string, std::vector<uint32_t>> second = {{"k1", {1}}};
    EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, second), second);
    EXPECT_GE(TestClock_seconds() - firstWritten, lifespan - 0.1);
    const std::map<std::string, std::vector<uint32_t>> none;
    EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, none), none);
    EXPECT_GE(TestClock_seconds() - secondWritten, lifespan - 0.1);
}

/*
 * A writer's lifespan changed while a reader holds its samples and its history keeps them for late joiners: a lifespan
 * shortened below the samples' age expires them on both sides; one lengthened keeps them on both sides past the
 * lifespan they were written with.
 */
TEST_F(TwoParticipantsReaderQos, AChangedLifespanRulesTheSamplesAlreadyHeldAndKept)
{
    const struct {
        const char *name;
        bool keyedTopic;
        DDS_Duration_t written;
        QELNtpTime changed;
        bool kept;
    } cases[] = {
        {"keyed, shortened", true, {60, 0u}, {1, 0u}, false},
        {"keyed, lengthened", true, {2, 0u}, {60, 0u}, true},
        {"unkeyed, shortened", false, {60, 0u}, {1, 0u}, false},
        {"unkeyed, lengthened", false, {2, 0u}, {60, 0u}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(c.keyedTopic));
        readerData[0].matched.reset();
        readerData[1].matched.reset();
        writerMatched[0].reset();
        readers[0] = makeReader(0, nullptr);
        ASSERT_NE(readers[0], nullptr);
        DDS_DataWriter *writer = makeWriter(0, [&](DDS_DataWriterQos *qos) {
            qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            qos->lifespan.duration = c.written;
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, 1));
        const std::string key = c.keyedTopic ? "k" : "";
        ASSERT_TRUE(write(writer, key, 0));
        ASSERT_TRUE(write(writer, key, 1));
        const std::map<std::string, std::vector<uint32_t>> both = {{key, {0, 1}}};
        ASSERT_EQ(ReaderQos_readUntilHolding(readers[0], keyed, both), both);
        ASSERT_EQ(QosChange_writer(participants[0], writer,
                                   [&](PRESPsWriterQos &qos) {
                                       qos.lifespan = c.changed;
                                       return QosChangeDo::Set;
                                   }),
                  PRES_PS_SERVICE_RETCODE_OK);
        /* Past the shortened lifespan and the one the samples were written with. */
        const double changedAt = TestClock_seconds();
        while (TestClock_seconds() < changedAt + 3)
            usleep(10000);
        const std::map<std::string, std::vector<uint32_t>> none;
        const auto &want = c.kept ? both : none;
        EXPECT_EQ(ReaderQos_readUntilHolding(readers[0], keyed, want), want);

        readers[1] =
            makeReader(1, [](DDS_DataReaderQos *qos) { qos->durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; });
        ASSERT_NE(readers[1], nullptr);
        ASSERT_TRUE(waitMatched(1, 2));
        /* Kept samples come before the next one written, in order. */
        ASSERT_TRUE(write(writer, key, 2));
        std::map<std::string, std::vector<uint32_t>> late = want;
        late[key].push_back(2);
        EXPECT_EQ(ReaderQos_numbersByKey(ReaderQos_takeUntil(readers[1], keyed, late[key].size())), late);
    }
}

/*
 * Two writers on one instance, each writing with source timestamps of its own: a keep-last-one reader ordering by
 * source timestamp keeps the newer sample when an older one arrives after it, and takes a newer one after that; a
 * reader ordering by reception takes whatever came last. A later sample of another instance from the second
 * writer tells that its older sample has been received.
 */
TEST_F(TwoParticipantsReaderQos, BySourceTimestampAnOlderSampleArrivingLaterReplacesNothing)
{
    const struct {
        const char *name;
        DDS_DestinationOrderQosPolicyKind order;
        uint32_t afterOlder;
    } cases[] = {
        {"by source timestamp", DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS, 0},
        {"by reception timestamp", DDS_BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
        readerData[0].matched.reset();
        DDS_DataReader *reader = makeReader(0, [&](DDS_DataReaderQos *qos) {
            qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos->history.depth = 1;
            qos->destination_order.kind = c.order;
        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriter *writers[2] = {};
        for (int w = 0; w < 2; ++w) {
            writerMatched[w].reset();
            writers[w] = makeWriter(w, [](DDS_DataWriterQos *qos) {
                qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
            });
            ASSERT_NE(writers[w], nullptr) << w;
        }
        ASSERT_TRUE(waitMatched(2, 1));

        /* Past stamps, each writer's own increasing: well inside any tolerance for stamps ahead of reception. */
        const DDS_Time_t now = ReaderQos_realtimeNow();
        const auto before = [&now](DDS_Long sec, DDS_UnsignedLong nanosec) {
            DDS_Time_t t = {now.sec - sec, now.nanosec};
            if (t.nanosec < nanosec) {
                t.sec -= 1;
                t.nanosec += 1000000000u;
            }
            t.nanosec -= nanosec;
            return t;
        };
        const DDS_Time_t newer = before(1, 0);
        const DDS_Time_t older = before(2, 0);
        const DDS_Time_t marker = before(1, 500000000u);
        const DDS_Time_t newest = before(0, 500000000u);

        ASSERT_TRUE(write(writers[0], "k0", 0, &newer));
        const std::map<std::string, std::vector<uint32_t>> firstHeld = {{"k0", {0}}};
        ASSERT_EQ(ReaderQos_readUntilHolding(reader, true, firstHeld), firstHeld);

        ASSERT_TRUE(write(writers[1], "k0", 1, &older));
        ASSERT_TRUE(write(writers[1], "k1", 2, &marker));
        const std::map<std::string, std::vector<uint32_t>> afterOlder = {{"k0", {c.afterOlder}}, {"k1", {2}}};
        EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, afterOlder), afterOlder);

        ASSERT_TRUE(write(writers[1], "k0", 3, &newest));
        const std::map<std::string, std::vector<uint32_t>> afterNewest = {{"k0", {3}}, {"k1", {2}}};
        EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, afterNewest), afterNewest);
        std::vector<ReaderQosSample> took;
        ReaderQos_readOrTake(reader, true, true, &took);
        for (const ReaderQosSample &each : took) {
            const DDS_Time_t &expected = each.number == 3 ? newest : marker;
            /* The wire's fractions of a second round the nanoseconds. */
            const long long apart = ((long long)each.sourceTimestamp.sec - expected.sec) * 1000000000ll +
                                    ((long long)each.sourceTimestamp.nanosec - (long long)expected.nanosec);
            EXPECT_LE(apart < 0 ? -apart : apart, 1000) << each.number;
        }
    }
}

/* A writer whose clock starts at the epoch (a simulation's time) stamps its first samples zero. */
TEST_F(TwoParticipantsReaderQos, BySourceTimestampSamplesStampedAtTheEpochAreKept)
{
    ASSERT_NO_FATAL_FAILURE(makeParticipants(true));
    readerData[0].matched.reset();
    DDS_DataReader *reader = makeReader(0, [](DDS_DataReaderQos *qos) {
        qos->history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
    });
    ASSERT_NE(reader, nullptr);
    writerMatched[0].reset();
    DDS_DataWriter *writer = makeWriter(
        0, [](DDS_DataWriterQos *qos) { qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; });
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(waitMatched(1, 1));
    const DDS_Time_t epoch = {0, 0u}, second = {1, 0u};
    ASSERT_TRUE(write(writer, "k0", 0, &epoch));
    ASSERT_TRUE(write(writer, "k1", 1, &epoch));
    ASSERT_TRUE(write(writer, "k0", 2, &second));
    const std::map<std::string, std::vector<uint32_t>> held = {{"k0", {0, 2}}, {"k1", {1}}};
    EXPECT_EQ(ReaderQos_readUntilHolding(reader, true, held), held);
}

/*
 * What a reader holds, read without taking, as words: the sample's number ("-" for a change without data), the
 * instance's state (a alive, d disposed, w without writers), then the generations before the sample's when any.
 */
template <typename Sample>
std::string ReaderQos_heldWords(DDS_DataReader *reader)
{
    std::string words;
    LoanedSamples_readOrTake<Sample>(reader, false, [&](const Sample *sample, const DDS_SampleInfo &info) {
        const char state = info.instance_state == kReaderQosAlive      ? 'a'
                           : info.instance_state == kReaderQosDisposed ? 'd'
                                                                       : 'w';
        const DDS_Long generations = info.disposed_generation_count + info.no_writers_generation_count;
        words += std::string(words.empty() ? "" : " ") +
                 (sample != nullptr ? std::to_string(ReaderQos_numberOf(sample->value, sample->length)) : "-") + state +
                 (generations > 0 ? std::to_string(generations) : "");
    });
    return words;
}

/*
 * One read or take in the states given (max -1: everything) as words: the sample's number ("-" for a change without
 * data), N when its view is NEW; "(code)" when the read gives no samples.
 */
template <typename Sample>
std::string ReaderQos_selectedWords(DDS_DataReader *reader, bool take, DDS_Long max, DDS_UnsignedLong samples,
                                    DDS_UnsignedLong views, DDS_UnsignedLong instances)
{
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    void **received = nullptr;
    DDS_Long count = 0;
    const DDS_ReturnCode_t result = DDS_DataReader_read_or_take_untypedI(
        reader, &isLoan, &received, &count, &infos, 0, 0, DDS_BOOLEAN_TRUE, nullptr, sizeof(Sample), max, samples,
        views, instances, take ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK)
        return "(" + std::to_string(result) + ")";
    std::string words;
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_SampleInfo *info = DDS_SampleInfoSeq_get_reference(&infos, i);
        const Sample *sample = info->valid_data ? static_cast<const Sample *>(received[i]) : nullptr;
        words += std::string(words.empty() ? "" : " ") +
                 (sample != nullptr ? std::to_string(ReaderQos_numberOf(sample->value, sample->length)) : "-") +
                 (info->view_state == kReaderQosNew ? "N" : "");
    }
    DDS_DataReader_return_loan_untypedI(reader, received, count, &infos);
    return words;
}

/*
 * Reads and takes by sample, view and instance state select alike from a keyed topic's one instance and from an
 * unkeyed topic's: what is not read yet, what is new, what is alive, the change without data once the writer went,
 * and the next generation's first sample, new again. A second reader, read instead, tells what arrived.
 */
TEST_F(TwoParticipantsReaderQos, KeyedAndUnkeyedReadsSelectAlikeByState)
{
    const DDS_UnsignedLong any = DDS_ANY_STATE_MASK;
    const DDS_UnsignedLong read = 1, notRead = 2, isNew = 1, notNew = 2, alive = 1, noWriters = 4;
    /* 'r' read, 't' take, 'x' the writer deleted without disposing, 'w' a new writer writes number 2. */
    const struct {
        char op;
        DDS_Long max;
        DDS_UnsignedLong samples, views, instances;
        const char *expected;
    } steps[] = {
        {'r', 1, notRead, any, any, "0N"},
        {'r', -1, notRead, any, any, "1"},
        {'r', -1, any, isNew, any, "(11)"},
        {'r', -1, read, notNew, alive, "0 1"},
        {'x', 0, 0, 0, 0, ""},
        {'r', -1, any, any, alive, "(11)"},
        {'r', -1, notRead, any, noWriters, "-"},
        {'t', -1, read, notNew, noWriters, "0 1 -"},
        {'r', -1, any, any, any, "(11)"},
        {'w', 0, 0, 0, 0, ""},
        {'r', -1, any, isNew, alive, "2N"},
    };
    for (bool keyedTopic : {true, false}) {
        SCOPED_TRACE(keyedTopic ? "keyed" : "unkeyed");
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeParticipants(keyedTopic));
        for (ReaderQosListenerData &each : readerData)
            each.matched.reset();
        writerMatched[0].reset();
        DDS_DataReader *reader = makeReader(0, nullptr);
        DDS_DataReader *witness = makeReader(1, nullptr);
        ASSERT_NE(witness, nullptr);
        const auto makeOne = [&] {
            writerMatched[0].reset();
            return makeWriter(0, [](DDS_DataWriterQos *qos) {
                qos->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
            });
        };
        DDS_DataWriter *writer = makeOne();
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(waitMatched(1, 2));
        const auto select = [&](bool take, DDS_Long max, DDS_UnsignedLong samples, DDS_UnsignedLong views,
                                DDS_UnsignedLong instances) {
            return keyed ? ReaderQos_selectedWords<DDS_KeyedOctets>(reader, take, max, samples, views, instances)
                         : ReaderQos_selectedWords<DDS_Octets>(reader, take, max, samples, views, instances);
        };
        const auto witnessHolds = [&](const char *words) {
            const bool held = ReaderQos_eventually([&] {
                return (keyed ? ReaderQos_heldWords<DDS_KeyedOctets>(witness)
                              : ReaderQos_heldWords<DDS_Octets>(witness)) == words;
            });
            usleep(300000);
            return held;
        };
        ASSERT_TRUE(write(writer, "k", 0));
        ASSERT_TRUE(write(writer, "k", 1));
        ASSERT_TRUE(witnessHolds("0a 1a"));
        for (const auto &step : steps) {
            SCOPED_TRACE(std::string(1, step.op) + " " + step.expected);
            switch (step.op) {
            case 'x':
                ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
                ASSERT_TRUE(witnessHolds("0w 1w -w"));
                break;
            case 'w':
                writer = makeOne();
                ASSERT_NE(writer, nullptr);
                ASSERT_TRUE(waitMatched(1, 2));
                ASSERT_TRUE(write(writer, "k", 2));
                ASSERT_TRUE(witnessHolds("0a 1a 2a1"));
                break;
            default:
                EXPECT_EQ(select(step.op == 't', step.max, step.samples, step.views, step.instances), step.expected);
                break;
            }
        }
    }
}

/*
 * The same script on a keyed topic whose writers write one key and on an unkeyed one, whose reader keeps its one
 * instance in a queue of its own: after each step both readers hold the same samples in the same states. Keep-last
 * depth across two writers, order by source timestamp (also against the last sample of a batch), lifespan, a writer's departure and its lost liveliness
 * under keep-last, the time-based filter across a writer's departure, and an exclusive owner's departure.
 */
TEST_F(TwoParticipantsReaderQos, KeyedAndUnkeyedReadersHoldAlike)
{
    /*
     * 'w' writer writes number (stamped `seconds` before the script began when positive), 'x' deletes writer, 's'
     * stays silent for `seconds`, 'h' only waits; then the reader holds `held`, or `unkeyedHeld` when given and the
     * topic is unkeyed.
     */
    struct Step {
        char op;
        int writer;
        uint32_t number;
        double seconds;
        const char *held;
        const char *unkeyedHeld = nullptr;
    };
    using ReaderAdjust = std::function<void(DDS_DataReaderQos *)>;
    using WriterAdjust = std::function<void(int, DDS_DataWriterQos *)>;
    const auto keepLast = [](DDS_Long depth) {
        return [depth](DDS_DataReaderQos *qos) {
            qos->history.kind = DDS_KEEP_LAST_HISTORY_QOS;
            qos->history.depth = depth;
        };
    };
    const struct {
        const char *what;
        int writers;
        ReaderAdjust reader;
        WriterAdjust writer;
        std::vector<Step> steps;
    } cases[] = {
        {"keep last 2 of two writers",
         2,
         keepLast(2),
         nullptr,
         {{'w', 0, 0, 0, "0a"},
          {'w', 1, 1, 0, "0a 1a"},
          {'w', 0, 2, 0, "1a 2a"},
          {'w', 1, 3, 0, "2a 3a"},
          {'w', 0, 4, 0, "3a 4a"}}},
        {"by source timestamp, an older sample of another writer left out",
         2,
         [](DDS_DataReaderQos *qos) { qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; },
         [](int, DDS_DataWriterQos *qos) {
             qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
         },
         {{'w', 0, 0, 1.0, "0a"}, {'w', 1, 1, 2.0, "0a"}, {'w', 1, 2, 0.5, "0a 2a"}}},
        {"by source timestamp, a sample older than the last of a batch left out",
         2,
         [](DDS_DataReaderQos *qos) { qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS; },
         [](int w, DDS_DataWriterQos *qos) {
             qos->destination_order.kind = DDS_BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS;
             if (w == 0) {
                 /* Both samples leave in one batch, at the second write. */
                 qos->batch.enable = DDS_BOOLEAN_TRUE;
                 qos->batch.max_samples = 2;
                 qos->batch.max_flush_delay = DDS_DURATION_INFINITE;
                 qos->batch.source_timestamp_resolution = {0, 0u};
             }
         },
         {{'w', 0, 0, 3.0, ""}, {'w', 0, 1, 1.0, "0a 1a"}, {'w', 1, 2, 2.0, "0a 1a"}, {'w', 1, 3, 0.5, "0a 1a 3a"}}},
        {"lifespan",
         1,
         nullptr,
         [](int, DDS_DataWriterQos *qos) {
             qos->lifespan.duration = {1, 500000000u};
         },
         {{'w', 0, 0, 0, "0a"},
          {'s', 0, 0, 0.75, "0a"},
          {'w', 0, 1, 0, "0a 1a"},
          {'h', 0, 0, 0, "1a"},
          {'h', 0, 0, 0, ""}}},
        {"keep last 1, the writer deleted without disposing, then another",
         1,
         keepLast(1),
         [](int, DDS_DataWriterQos *qos) {
             qos->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
         },
         {{'w', 0, 0, 0, "0a"}, {'x', 0, 0, 0, "0w -w"}, {'w', 1, 1, 0, "1a1"}}},
        /* The filter's wait is over once the instance has no writers: the next writer's first sample comes at once. */
        {"time-based filter, the writer deleted without disposing, then another",
         1,
         [](DDS_DataReaderQos *qos) {
             qos->time_based_filter.minimum_separation = {30, 0u};
         },
         [](int, DDS_DataWriterQos *qos) {
             qos->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
         },
         {{'w', 0, 0, 0, "0a"}, {'w', 0, 1, 0, "0a"}, {'x', 0, 0, 0, "0w -w"}, {'w', 1, 2, 0, "0a 2a1"}}},
        {"keep last 2, liveliness lost and back",
         1,
         [&](DDS_DataReaderQos *qos) {
             keepLast(2)(qos);
             qos->liveliness.lease_duration = {0, 500000000u};
         },
         [](int, DDS_DataWriterQos *qos) {
             qos->liveliness.kind = DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS;
             qos->liveliness.lease_duration = {0, 500000000u};
         },
         {{'w', 0, 0, 0, "0a"}, {'w', 0, 1, 0, "0a 1a"}, {'h', 0, 0, 0, "0w 1w -w"}, {'w', 0, 2, 0, "1a 2a1"}}},
        {"exclusive, the owner deleted without disposing",
         2,
         [](DDS_DataReaderQos *qos) { qos->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS; },
         [](int w, DDS_DataWriterQos *qos) {
             qos->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
             qos->ownership_strength.value = w == 0 ? 20 : 10;
             qos->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
         },
         {{'w', 0, 0, 0, "0a"},
          {'w', 1, 1, 0, "0a"},
          {'w', 0, 2, 0, "0a 2a"},
          {'x', 0, 0, 0, "0a 2a"},
          {'w', 1, 3, 0, "0a 2a 3a"}}},
        /*
         * Not alike: the unkeyed reader's instance has every matched live writer for its own, one that never wrote
         * too, where a keyed instance has the writers that wrote it.
         */
        {"the one writer that wrote deleted without disposing beside one that never wrote",
         2,
         nullptr,
         [](int, DDS_DataWriterQos *qos) {
             qos->writer_data_lifecycle.autodispose_unregistered_instances = DDS_BOOLEAN_FALSE;
         },
         {{'w', 0, 0, 0, "0a"}, {'x', 0, 0, 0, "0w -w", "0a"}, {'w', 1, 1, 0, "0a 1a1", "0a 1a"}}},
        /* Not alike: the unkeyed reader's one instance is bounded by the samples limit alone. */
        {"keep all, two samples an instance",
         1,
         [](DDS_DataReaderQos *qos) { qos->resource_limits.max_samples_per_instance = 2; },
         nullptr,
         {{'w', 0, 0, 0, "0a"}, {'w', 0, 1, 0, "0a 1a"}, {'w', 0, 2, 0, "0a 1a", "0a 1a 2a"}}},
        {"exclusive, the owner misses its deadline beside a stronger writer that never wrote",
         3,
         [](DDS_DataReaderQos *qos) {
             qos->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
             qos->deadline.period = {2, 0u};
         },
         [](int w, DDS_DataWriterQos *qos) {
             qos->ownership.kind = DDS_EXCLUSIVE_OWNERSHIP_QOS;
             qos->ownership_strength.value = w == 0 ? 20 : w == 1 ? 10 : 30;
             qos->deadline.period = {2, 0u};
         },
         /* Half a period between the owner's miss and the next one. */
         {{'w', 0, 0, 0, "0a"}, {'w', 1, 1, 0, "0a"}, {'s', 0, 0, 3.0, "0a"}, {'w', 1, 2, 0, "0a 2a"}}},
    };
    for (const auto &c : cases)
        for (bool keyedTopic : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (keyedTopic ? ", keyed" : ", unkeyed"));
            TearDown();
            ASSERT_NO_FATAL_FAILURE(makeParticipants(keyedTopic));
            readerData[0].matched.reset();
            DDS_DataReader *reader = makeReader(0, c.reader);
            ASSERT_NE(reader, nullptr);
            /* A writer made again after its deletion takes the next index. */
            DDS_DataWriter *writers[4] = {};
            const auto makeAt = [&](int w) {
                writerMatched[w % 2].reset();
                writers[w] = makeWriter(w % 2, [&](DDS_DataWriterQos *qos) {
                    if (c.writer)
                        c.writer(w, qos);
                });
                return writers[w] != nullptr;
            };
            for (int w = 0; w < c.writers; ++w)
                ASSERT_TRUE(makeAt(w)) << w;
            ASSERT_TRUE(ReaderQos_eventually([&] {
                return readerData[0].matched.reader == c.writers && writerMatched[0].writer == 1 &&
                       (c.writers < 2 || writerMatched[1].writer == 1);
            }));
            const DDS_Time_t start = ReaderQos_realtimeNow();
            const auto held = [&] {
                return keyed ? ReaderQos_heldWords<DDS_KeyedOctets>(reader) : ReaderQos_heldWords<DDS_Octets>(reader);
            };
            for (const Step &step : c.steps) {
                SCOPED_TRACE(std::string(1, step.op) + std::to_string(step.writer) + ":" + std::to_string(step.number));
                switch (step.op) {
                case 'w': {
                    if (writers[step.writer] == nullptr) {
                        ASSERT_TRUE(makeAt(step.writer));
                        ASSERT_TRUE(ReaderQos_eventually([&] { return writerMatched[step.writer % 2].writer == 1; }));
                    }
                    DDS_Time_t stamp = start;
                    const long long before = (long long)(step.seconds * 1e9);
                    const long long at = (long long)start.sec * 1000000000ll + start.nanosec - before;
                    stamp.sec = (DDS_Long)(at / 1000000000ll);
                    stamp.nanosec = (DDS_UnsignedLong)(at % 1000000000ll);
                    ASSERT_TRUE(write(writers[step.writer], "k", step.number, step.seconds > 0 ? &stamp : nullptr));
                    break;
                }
                case 'x':
                    ASSERT_EQ(DDS_Publisher_delete_datawriter(publisher, writers[step.writer]), DDS_RETCODE_OK);
                    writers[step.writer] = nullptr;
                    /*
                     * Nothing of a writer deleted without disposing reaches the reader before discovery tells of it:
                     * till then an owner's rival is still outranked.
                     */
                    ASSERT_TRUE(ReaderQos_eventually([&] { return readerData[0].matched.reader == c.writers - 1; }));
                    break;
                case 's': {
                    const double until = TestClock_seconds() + step.seconds;
                    while (TestClock_seconds() < until)
                        usleep(10000);
                    break;
                }
                default:
                    break;
                }
                const std::string expected = !keyed && step.unkeyedHeld != nullptr ? step.unkeyedHeld : step.held;
                std::string last;
                ReaderQos_eventually([&] { return (last = held()) == expected; });
                EXPECT_EQ(last, expected);
            }
        }
}

} // namespace
