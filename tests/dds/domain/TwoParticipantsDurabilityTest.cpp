/*
 * Two participants of ours in one process, made by the factory with the
 * default discovery over UDPv4 loopback: a writer that keeps its history for
 * late joiners, and readers that join after it wrote. A reader that asks for
 * the history gets what the writer still keeps, across the holes its
 * replaced samples left in the sequence numbers; a reader that does not ask
 * gets only what is written after it matched. A late joiner also ends with the
 * instances disposed before it joined in that state, with what the smaller of
 * the writer's and its own history depth allows from each of several writers,
 * without a gap or a duplicate where the history meets what the writer goes
 * on writing, and without the samples whose lifespan ended before it joined.
 */
#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "LossyParticipant.h"
#include "dds/domain/BuiltinTypes.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/qos/TransportBuiltin.h"
#include "support/LoanedSamples.h"
#include "support/MatchedCounts.h"
#include "support/TestDomain.h"

namespace {

const char *const kDurabilityTopic = "DurabilityKeyedOctets";
const char *const kDurabilityType = "DDS::KeyedOctets";
const double kDurabilityBound = 20;
const int kDurabilityPayload = 96;
/* Written before any reader exists: numbers 0 to 14. */
const uint32_t kHistoryWrites = 15;
/* Written once the late readers matched, one on each key: numbers 15 to 17. */
const uint32_t kLiveWrites = 3;
const int kMaxReaders = 2;

MatchedCounts g_durabilityWriterMatched;
MatchedCounts g_durabilityReaderMatched[kMaxReaders];

/*
 * The key of sample n: the three keys in turn, but k0 for 12 to 14. With the writer keeping the last two of each
 * key, it keeps k0 {13, 14}, k1 {7, 10} and k2 {8, 11}; the numbers it replaced (9 and 12 among them) leave holes
 * in the middle of what a late joiner is sent. The live samples, 15 to 17, go one on each key.
 */
std::string keyOf(uint32_t n)
{
    return "k" + std::to_string(n >= 12 && n < 15 ? 0 : n % 3);
}

/* Sample n's octets: n little endian in the first four, then a pattern of n and the key, to catch a mixed-up sample. */
std::vector<unsigned char> octetsOf(uint32_t n)
{
    std::vector<unsigned char> bytes((size_t)kDurabilityPayload);
    const std::string key = keyOf(n);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = (unsigned char)(n * 37u + (uint32_t)i * 11u + (unsigned char)key[1]);
    for (int i = 0; i < 4; ++i)
        bytes[(size_t)i] = (unsigned char)(n >> (8 * i));
    return bytes;
}

/* What a reader took: per key, the sample numbers in the order taken; the samples that were not whole; how many. */
struct TookSamples {
    std::map<std::string, std::vector<uint32_t>> byKey;
    std::vector<std::string> broken;
    size_t count = 0;
};

/* The numbers expected per key, from a list of sample numbers. */
std::map<std::string, std::vector<uint32_t>> byKeyOf(const std::vector<uint32_t> &numbers)
{
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (uint32_t n : numbers)
        byKey[keyOf(n)].push_back(n);
    return byKey;
}

/*
 * One read or take of everything the reader holds, appended to took. A sample is whole when its key and octets are
 * those of the number its first four octets carry.
 */
void readOrTakeOnce(DDS_DataReader *reader, bool take, TookSamples *took)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, take, [took](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
            if (sample == nullptr)
                return;
            ++took->count;
            const std::string key = sample->key != nullptr ? sample->key : "(no key)";
            if (sample->length < 4 || sample->value == nullptr) {
                took->broken.push_back(key + ": " + std::to_string(sample->length) + " octets");
                return;
            }
            const uint32_t number = KeyedOctets_numberOf(sample);
            const std::vector<unsigned char> octets(sample->value, sample->value + sample->length);
            if (key != keyOf(number) || octets != octetsOf(number))
                took->broken.push_back(key + ": number " + std::to_string(number));
            took->byKey[key].push_back(number);
        });
}

/* Takes until the reader's samples taken reach count or the bound passes. */
void takeSamplesUntil(DDS_DataReader *reader, size_t count, TookSamples *took)
{
    const double until = TestClock_seconds() + kDurabilityBound;
    while (took->count < count && TestClock_seconds() < until) {
        const size_t before = took->count;
        readOrTakeOnce(reader, true, took);
        if (took->count == before)
            usleep(10000);
    }
}

/* Reads (without taking) until what the reader holds is expected, or the bound passes; whether it was. */
bool readUntilHolding(DDS_DataReader *reader, const std::map<std::string, std::vector<uint32_t>> &expected)
{
    const double until = TestClock_seconds() + kDurabilityBound;
    for (;;) {
        TookSamples held;
        readOrTakeOnce(reader, false, &held);
        if (held.byKey == expected)
            return true;
        if (TestClock_seconds() >= until)
            return false;
        usleep(10000);
    }
}

/* Depth 0 keeps all. */
void keepDepth(DDS_HistoryQosPolicy &history, DDS_Long depth)
{
    history.kind = depth == 0 ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
    if (depth != 0)
        history.depth = depth;
}

class TwoParticipantsDurability : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        g_durabilityWriterMatched.reset();
        for (MatchedCounts &each : g_durabilityReaderMatched)
            each.reset();
    }
    void TearDown() override { deleteAll(); }

    /*
     * Both participants on loopback, each with the topic of keyed octets, A a publisher and B a subscriber. In a
     * domain reserved machine-wide; the cases take turns in it, each deleting its participants before the next
     * makes its own.
     */
    void makeParticipants()
    {
        makeDiscovering("TwoParticipantsDurability", kDurabilityTopic, kDurabilityType,
                        DDS_KeyedOctetsTypeSupport_register_type);
    }

    /* A case's own participants: the last case's deleted first, its matched counts cleared. */
    void remakeParticipants()
    {
        TearDown();
        SetUp();
        makeParticipants();
    }

    /* Reliable, keeping the last two samples of each key for late joiners; heartbeats at the pace of a test. */
    DDS_DataWriter *makeWriter(const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = {10, 0};
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 2;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        /* A reader slow to answer on a loaded machine stays active: the cases are about what it is sent. */
        KeyedOctets_setTestWriterProtocol(qos);
        if (adjust)
            adjust(qos);
        DDS_DataWriterListener listener = {};
        listener.listener_data = &g_durabilityWriterMatched;
        listener.on_publication_matched = MatchedCounts_onPublicationMatched;
        DDS_DataWriter *writer =
            DDS_Publisher_create_datawriter(publisher, topics[0], &qos, &listener, DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        return writer;
    }

    /* Reliable; depth 0 keeps all. Reader index picks its matched counts. */
    DDS_DataReader *makeReader(int index, DDS_DurabilityQosPolicyKind durability, DDS_Long depth,
                               const std::function<void(DDS_DataReaderQos &)> &adjust = {})
    {
        DDS_DataReaderQos qos;
        DDS_DataReaderQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        keepDepth(qos.history, depth);
        qos.durability.kind = durability;
        qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {0, 0u};
        qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {0, 1000000u};
        if (adjust)
            adjust(qos);
        DDS_DataReaderListener listener = {};
        listener.listener_data = &g_durabilityReaderMatched[index];
        listener.on_subscription_matched = MatchedCounts_onSubscriptionMatched;
        DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &topics[1]->description, &qos, &listener,
                                                                  DDS_SUBSCRIPTION_MATCHED_STATUS);
        DDS_DataReaderQos_finalize(&qos);
        return reader;
    }

    /* The writer matched readers readers, and each of them the writer. */
    static bool waitMatched(int readers)
    {
        const auto matched = [readers]() {
            if (g_durabilityWriterMatched.writer != readers)
                return false;
            for (int i = 0; i < readers; ++i) {
                if (g_durabilityReaderMatched[i].reader != 1)
                    return false;
            }
            return true;
        };
        const double until = TestClock_seconds() + kDurabilityBound;
        while (!matched() && TestClock_seconds() < until)
            usleep(10000);
        return matched();
    }

    static bool write(DDS_DataWriter *writer, uint32_t n)
    {
        std::string key = keyOf(n);
        std::vector<unsigned char> octets = octetsOf(n);
        DDS_KeyedOctets sample = {&key[0], (DDS_Long)octets.size(), octets.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const bool ok =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params) == DDS_RETCODE_OK;
        DDS_WriteParams_t_finalize(&params);
        return ok;
    }
};

/*
 * A writer keeping the last two of each key writes fifteen samples before any reader exists; then readers join on
 * the other participant, then three live samples follow. A reader asking for the history takes the six samples
 * kept (a keep-last-one reader the last of each key), each once, whole, in order within its key, then the live
 * ones; a volatile reader only the live ones, also beside a reader on the same participant that is sent the
 * history.
 */
TEST_F(TwoParticipantsDurability, LateJoinersTakeTheKeptHistoryOrOnlyLiveSamples)
{
    struct LateReader {
        DDS_DurabilityQosPolicyKind durability;
        DDS_Long depth; /* 0: keep all */
        std::vector<uint32_t> history;
    };
    const std::vector<uint32_t> kept = {7, 8, 10, 11, 13, 14};
    const std::vector<uint32_t> lastOfEachKey = {10, 11, 14};
    const std::vector<uint32_t> none;
    const struct {
        const char *name;
        std::vector<LateReader> readers;
    } cases[] = {
        {"transient local, keep all", {{DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0, kept}}},
        {"transient local, keep last 1", {{DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 1, lastOfEachKey}}},
        {"volatile, keep all", {{DDS_VOLATILE_DURABILITY_QOS, 0, none}}},
        {"transient local and volatile side by side",
         {{DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0, kept}, {DDS_VOLATILE_DURABILITY_QOS, 0, none}}},
    };
    const std::vector<uint32_t> live = {15, 16, 17};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        DDS_DataWriter *writer = makeWriter();
        ASSERT_NE(writer, nullptr);
        for (uint32_t n = 0; n < kHistoryWrites; ++n)
            ASSERT_TRUE(write(writer, n)) << n;

        const int count = (int)c.readers.size();
        DDS_DataReader *readers[kMaxReaders] = {};
        for (int r = 0; r < count; ++r) {
            readers[r] = makeReader(r, c.readers[(size_t)r].durability, c.readers[(size_t)r].depth);
            ASSERT_NE(readers[r], nullptr) << "reader " << r;
        }
        ASSERT_TRUE(waitMatched(count));

        /* The history first, all of it, before anything live is written. */
        TookSamples took[kMaxReaders];
        for (int r = 0; r < count; ++r) {
            SCOPED_TRACE("reader " + std::to_string(r));
            const LateReader &late = c.readers[(size_t)r];
            if (late.depth != 0) {
                /* Polling with takes would see earlier samples of a key before the last replaced them. */
                ASSERT_TRUE(readUntilHolding(readers[r], byKeyOf(late.history)));
            }
            takeSamplesUntil(readers[r], late.history.size(), &took[r]);
            EXPECT_EQ(took[r].byKey, byKeyOf(late.history));
        }

        for (uint32_t n : live)
            ASSERT_TRUE(write(writer, n)) << n;
        for (int r = 0; r < count; ++r) {
            SCOPED_TRACE("reader " + std::to_string(r));
            const LateReader &late = c.readers[(size_t)r];
            std::vector<uint32_t> all = late.history;
            all.insert(all.end(), live.begin(), live.end());
            takeSamplesUntil(readers[r], all.size(), &took[r]);
            /* Whatever else might still come, a duplicate or a sample of the history, would be in by now. */
            usleep(100000);
            readOrTakeOnce(readers[r], true, &took[r]);
            EXPECT_EQ(took[r].byKey, byKeyOf(all));
            EXPECT_TRUE(took[r].broken.empty()) << took[r].broken.front();
        }
    }
}

/*
 * A synchronous writer keeps a sample too large to send without fragments when no reliable reader is there to
 * refuse it for. A late joiner cannot be sent it, and is told so by a GAP: what the writer kept before and after it,
 * and what it writes live, still reach the reader (stopping at it, the writer held back everything after it).
 */
TEST_F(TwoParticipantsDurability, ALateJoinerIsToldOfAKeptSampleTooLargeToSendAndTakesTheRest)
{
    makeDiscovering(
        "TwoParticipantsDurability", kDurabilityTopic, kDurabilityType, DDS_KeyedOctetsTypeSupport_register_type,
        {{"dds.builtin_type.keyed_octets.max_size", "200000"}, {"dds.builtin_type.keyed_octets.alloc_size", "200000"}});
    ASSERT_FALSE(HasFatalFailure());
    DDS_DataWriter *writer = makeWriter();
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(write(writer, 1));
    {
        std::string key = "k0";
        std::vector<unsigned char> octets(100000, 7);
        DDS_KeyedOctets sample = {&key[0], (DDS_Long)octets.size(), octets.data()};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params), DDS_RETCODE_OK)
            << "nobody to refuse it for";
        DDS_WriteParams_t_finalize(&params);
    }
    ASSERT_TRUE(write(writer, 2));
    DDS_DataReader *reader = makeReader(0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(waitMatched(1));
    TookSamples took;
    takeSamplesUntil(reader, 2, &took);
    ASSERT_TRUE(write(writer, 4));
    takeSamplesUntil(reader, 3, &took);
    EXPECT_EQ(took.byKey, byKeyOf({1, 2, 4}));
    EXPECT_TRUE(took.broken.empty()) << took.broken.front();
}

/*
 * Writers and readers of the durability kinds beyond transient local, the reader talking to the writer itself (no
 * persistence service in between): a late joiner takes what the writer keeps, as from a transient-local one, then
 * the live samples.
 */
TEST_F(TwoParticipantsDurability, TransientAndPersistentLateJoinersTakeTheKeptHistoryFromTheWriter)
{
    const struct {
        const char *name;
        DDS_DurabilityQosPolicyKind writer;
        DDS_DurabilityQosPolicyKind reader;
    } cases[] = {
        {"transient", DDS_TRANSIENT_DURABILITY_QOS, DDS_TRANSIENT_DURABILITY_QOS},
        {"persistent", DDS_PERSISTENT_DURABILITY_QOS, DDS_PERSISTENT_DURABILITY_QOS},
        {"persistent writer, transient reader", DDS_PERSISTENT_DURABILITY_QOS, DDS_TRANSIENT_DURABILITY_QOS},
        {"persistent writer, transient-local reader", DDS_PERSISTENT_DURABILITY_QOS,
         DDS_TRANSIENT_LOCAL_DURABILITY_QOS},
    };
    const std::vector<uint32_t> kept = {7, 8, 10, 11, 13, 14};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) { qos.durability.kind = c.writer; });
        ASSERT_NE(writer, nullptr);
        for (uint32_t n = 0; n < kHistoryWrites; ++n)
            ASSERT_TRUE(write(writer, n)) << n;
        DDS_DataReader *reader = makeReader(
            0, c.reader, 0, [](DDS_DataReaderQos &qos) { qos.durability.direct_communication = DDS_BOOLEAN_TRUE; });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched(1));
        TookSamples took;
        takeSamplesUntil(reader, kept.size(), &took);
        EXPECT_EQ(took.byKey, byKeyOf(kept));
        for (uint32_t n = kHistoryWrites; n < kHistoryWrites + kLiveWrites; ++n)
            ASSERT_TRUE(write(writer, n)) << n;
        std::vector<uint32_t> all = kept;
        for (uint32_t n = kHistoryWrites; n < kHistoryWrites + kLiveWrites; ++n)
            all.push_back(n);
        takeSamplesUntil(reader, all.size(), &took);
        usleep(100000);
        readOrTakeOnce(reader, true, &took);
        EXPECT_EQ(took.byKey, byKeyOf(all));
        EXPECT_TRUE(took.broken.empty()) << took.broken.front();
    }
}

/* A reader's instance states. */
enum : DDS_Long { kDurableAlive = 1, kDurableDisposed = 2 };

/* What a reader holds of each key, read without taking: the numbers with data, and the instance state. */
struct HeldByKey {
    std::map<std::string, std::vector<uint32_t>> numbers;
    std::map<std::string, DDS_Long> states;
    std::map<std::string, DDS_Long> disposedGenerations;
    size_t changes = 0; /* samples without data */
};

HeldByKey heldByKey(DDS_DataReader *reader)
{
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, false, &held);
    HeldByKey by;
    by.numbers = KeyedOctets_numbersByKey(held);
    for (const KeyedOctetsHeld &each : held) {
        if (!each.info.valid_data) {
            ++by.changes;
            continue;
        }
        by.states[each.key] = each.info.instance_state;
        by.disposedGenerations[each.key] = each.info.disposed_generation_count;
    }
    return by;
}

/* Reads until the reader holds the numbers given, or the bound passes; what it then holds. */
HeldByKey readUntilNumbers(DDS_DataReader *reader, const std::map<std::string, std::vector<uint32_t>> &expected)
{
    HeldByKey held;
    KeyedOctets_eventually([&] {
        held = heldByKey(reader);
        return held.numbers == expected;
    });
    /* Anything more the writer would wrongly send, a duplicate or a replaced sample, would be in by now. */
    KeyedOctets_pause(0.2);
    return heldByKey(reader);
}

/* The instance state of the key's instance as the reader holds it, with or without data; 0 when none is held. */
DDS_Long instanceStateOf(DDS_DataReader *reader, const std::string &key)
{
    DDS_Long state = 0;
    std::vector<KeyedOctetsHeld> held;
    KeyedOctets_readOrTake(reader, false, &held);
    for (const KeyedOctetsHeld &each : held) {
        char keyText[64] = {};
        DDS_Octet value[8] = {};
        DDS_KeyedOctets holder = {keyText, 0, value};
        if (DDS_DataReader_get_key_value_untypedI(reader, &holder, &each.info.instance_handle) == DDS_RETCODE_OK &&
            key == keyText)
            state = each.info.instance_state;
    }
    return state;
}

/*
 * Instances written and disposed, and written again, before a reader exists: the late joiner ends with each
 * instance in the state the writer left it, with the samples the writer still keeps of it (as many as its own depth
 * allows). An instance whose last change is its disposal reads disposed; one written again after its disposal reads
 * alive, its sample counting the disposal the reader was sent.
 */
TEST_F(TwoParticipantsDurability, ALateJoinerSeesTheInstancesDisposedBeforeItJoined)
{
    enum Op { Write, Dispose };
    struct Step {
        Op op;
        const char *key;
        uint32_t number;
    };
    struct Expected {
        const char *key;
        std::vector<uint32_t> numbers;
        DDS_Long state;
        DDS_Long disposedGenerations; /* of the last sample held */
    };
    const struct {
        const char *name;
        DDS_Long writerDepth;
        DDS_Long readerDepth; /* 0: keep all */
        std::vector<Step> steps;
        std::vector<Expected> expected;
    } cases[] = {
        {"keep last 2, one of three disposed",
         2,
         0,
         {{Write, "k0", 1}, {Write, "k1", 2}, {Write, "k2", 3}, {Dispose, "k1", 0}, {Write, "k2", 4}},
         {{"k0", {1}, kDurableAlive, 0}, {"k1", {2}, kDurableDisposed, 0}, {"k2", {3, 4}, kDurableAlive, 0}}},
        {"keep last 3, disposed and written again",
         3,
         0,
         {{Write, "k1", 1}, {Dispose, "k1", 0}, {Write, "k1", 2}},
         {{"k1", {1, 2}, kDurableAlive, 1}}},
        {"keep last 3, keep-last-1 reader, disposed and written again",
         3,
         1,
         {{Write, "k1", 1}, {Dispose, "k1", 0}, {Write, "k1", 2}},
         {{"k1", {2}, kDurableAlive, 1}}},
        {"keep last 2, keep-last-1 reader, disposed",
         2,
         1,
         {{Write, "k0", 1}, {Write, "k0", 2}, {Write, "k1", 3}, {Dispose, "k1", 0}},
         {{"k0", {2}, kDurableAlive, 0}, {"k1", {3}, kDurableDisposed, 0}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) { qos.history.depth = c.writerDepth; });
        ASSERT_NE(writer, nullptr);
        for (const Step &step : c.steps) {
            if (step.op == Write)
                ASSERT_EQ(KeyedOctets_write(writer, step.key, step.number), DDS_RETCODE_OK) << step.number;
            else
                ASSERT_EQ(KeyedOctets_dispose(writer, step.key), DDS_RETCODE_OK) << step.key;
        }
        DDS_DataReader *reader = makeReader(0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS, c.readerDepth);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched(1));

        std::map<std::string, std::vector<uint32_t>> numbers;
        for (const Expected &e : c.expected) {
            if (!e.numbers.empty())
                numbers[e.key] = e.numbers;
        }
        /*
         * The samples first: an instance passes through the states of the history as it comes (alive, disposed, alive
         * again), so its state is waited for only once the history is in.
         */
        const HeldByKey held = readUntilNumbers(reader, numbers);
        EXPECT_EQ(held.numbers, numbers);
        for (const Expected &e : c.expected) {
            SCOPED_TRACE(e.key);
            EXPECT_TRUE(KeyedOctets_eventually([&] { return instanceStateOf(reader, e.key) == e.state; }))
                << "state " << instanceStateOf(reader, e.key);
        }
        for (const Expected &e : c.expected) {
            SCOPED_TRACE(e.key);
            EXPECT_EQ(instanceStateOf(reader, e.key), e.state);
            const auto generations = held.disposedGenerations.find(e.key);
            if (generations != held.disposedGenerations.end())
                EXPECT_EQ(generations->second, e.disposedGenerations);
        }
    }
}

/*
 * One or two transient-local writers of the topic, each with its own history depth, write five samples on each of
 * two keys of their own before a reader joins: the reader ends with, of each key, the last of the samples as many as
 * the smaller of the writer's and its own depth allow (keep all: every one), each once and in order.
 */
TEST_F(TwoParticipantsDurability, ALateJoinerKeepsWhatTheSmallerOfTheTwoHistoriesAllows)
{
    const struct {
        const char *name;
        std::vector<DDS_Long> writerDepths; /* 0: keep all */
        DDS_Long readerDepth;
    } cases[] = {
        {"keep-all writer, keep-last-2 reader", {0}, 2},
        {"keep-last-3 writer, keep-all reader", {3}, 0},
        {"keep-last-3 writer, keep-last-1 reader", {3}, 1},
        {"keep-last-1 and keep-all writers, keep-all reader", {1, 0}, 0},
        {"keep-last-3 and keep-last-1 writers, keep-last-2 reader", {3, 1}, 2},
    };
    const uint32_t kPerKey = 5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        std::map<std::string, std::vector<uint32_t>> expected;
        for (size_t w = 0; w < c.writerDepths.size(); ++w) {
            const DDS_Long depth = c.writerDepths[w];
            DDS_DataWriter *writer = makeWriter([depth](DDS_DataWriterQos &qos) { keepDepth(qos.history, depth); });
            ASSERT_NE(writer, nullptr);
            for (uint32_t i = 0; i < 2 * kPerKey; ++i) {
                const std::string key = "w" + std::to_string(w) + "k" + std::to_string(i % 2);
                const uint32_t number = (uint32_t)w * 100u + i;
                ASSERT_EQ(KeyedOctets_write(writer, key, number), DDS_RETCODE_OK);
                expected[key].push_back(number);
            }
            DDS_Long kept = depth;
            if (c.readerDepth != 0 && (kept == 0 || c.readerDepth < kept))
                kept = c.readerDepth;
            for (uint32_t k = 0; k < 2 && kept != 0; ++k) {
                std::vector<uint32_t> &numbers = expected["w" + std::to_string(w) + "k" + std::to_string(k)];
                numbers.erase(numbers.begin(), numbers.end() - kept);
            }
        }
        DDS_DataReader *reader = makeReader(0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS, c.readerDepth);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(
            KeyedOctets_eventually([&] { return g_durabilityReaderMatched[0].reader == (int)c.writerDepths.size(); }));
        const HeldByKey held = readUntilNumbers(reader, expected);
        EXPECT_EQ(held.numbers, expected);
        EXPECT_EQ(held.changes, 0u);
        for (const auto &each : held.states)
            EXPECT_EQ(each.second, kDurableAlive) << each.first;
    }
}

/*
 * A reader joins while the writer keeps writing one key: what it takes is one run of numbers up to the last written,
 * with nothing twice or out of order where the history sent to it meets the live samples, whether the writer sends on
 * the writing thread or asynchronously. A keep-all writer has kept everything, so its run is every number from the
 * first, consecutive.
 */
TEST_F(TwoParticipantsDurability, AReaderJoiningWhileTheWriterWritesTakesOneRunWithoutGapOrDuplicate)
{
    const struct {
        const char *name;
        DDS_Long writerDepth; /* 0: keep all */
        bool asynchronous;
    } cases[] = {{"keep all", 0, false},
                 {"keep last 2", 2, false},
                 {"keep all, asynchronous", 0, true},
                 {"keep last 2, asynchronous", 2, true}};
    const uint32_t kWrites = 600;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
            keepDepth(qos.history, c.writerDepth);
            if (c.asynchronous)
                qos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        });
        ASSERT_NE(writer, nullptr);
        std::atomic<uint32_t> written{0};
        std::atomic<bool> failed{false};
        std::thread writing([&] {
            for (uint32_t n = 1; n <= kWrites; ++n) {
                if (KeyedOctets_write(writer, "k", n) != DDS_RETCODE_OK) {
                    failed = true;
                    return;
                }
                written = n;
                usleep(2000);
            }
        });
        KeyedOctets_eventually([&] { return written >= kWrites / 6; });
        DDS_DataReader *reader = makeReader(0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0);
        std::vector<KeyedOctetsHeld> took;
        if (reader != nullptr) {
            /* Taking while the writer writes: the reader's queue sees history and live samples mixed. */
            KeyedOctets_eventually(
                [&] {
                    KeyedOctets_readOrTake(reader, true, &took);
                    return written == kWrites || failed;
                },
                60);
        }
        writing.join();
        ASSERT_FALSE(failed);
        ASSERT_NE(reader, nullptr);
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &took);
            return !took.empty() && took.back().number == kWrites;
        });
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::vector<uint32_t> numbers;
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data)
                numbers.push_back(each.number);
        }
        ASSERT_FALSE(numbers.empty());
        if (c.writerDepth == 0)
            EXPECT_EQ(numbers.front(), 1u);
        EXPECT_EQ(numbers.back(), kWrites);
        /*
         * A keep-last writer may replace a sample before it went out (an asynchronous sender behind the writing thread
         * on a loaded host) and then passes it by: its run may have holes, but nothing twice or out of order.
         */
        bool run = true;
        for (size_t i = 1; i < numbers.size(); ++i)
            run = run && (c.writerDepth == 0 ? numbers[i] == numbers[i - 1] + 1 : numbers[i] > numbers[i - 1]);
        EXPECT_TRUE(run) << ::testing::PrintToString(numbers);
    }
}

/*
 * A writer whose samples live 3 s serves a late joiner only what is still alive: a sample written 4 s before the
 * reader joins is not sent to it, whether the writer keeps all or the last two, and whether what is written once the
 * reader matched goes on the same key or another; the live sample arrives.
 */
TEST_F(TwoParticipantsDurability, ALateJoinerIsNotSentAKeptSampleWhoseLifespanIsOver)
{
    const struct {
        const char *name;
        DDS_Long writerDepth; /* 0: keep all */
        const char *liveKey;
    } cases[] = {
        {"keep all, same key", 0, "k0"}, {"keep all, other key", 0, "k1"}, {"keep last 2, other key", 2, "k1"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(remakeParticipants());
        DDS_DataWriter *writer = makeWriter([&](DDS_DataWriterQos &qos) {
            keepDepth(qos.history, c.writerDepth);
            qos.lifespan.duration = {3, 0};
        });
        ASSERT_NE(writer, nullptr);
        ASSERT_EQ(KeyedOctets_write(writer, "k0", 1), DDS_RETCODE_OK);
        KeyedOctets_pause(4);
        DDS_DataReader *reader = makeReader(0, DDS_TRANSIENT_LOCAL_DURABILITY_QOS, 0);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(waitMatched(1));
        ASSERT_EQ(KeyedOctets_write(writer, c.liveKey, 2), DDS_RETCODE_OK);
        const std::map<std::string, std::vector<uint32_t>> expected = {{c.liveKey, {2}}};
        const HeldByKey held = readUntilNumbers(reader, expected);
        EXPECT_EQ(held.numbers, expected);
    }
}

/*
 * Both participants behind the lossy transport (datagrams dropped, sent twice, held back, discovery's too): a late
 * joiner still takes what the writer kept, keeping all or the last two of each of four keys, then what it writes
 * live: every sample once and in order within its key (keeping two, the last of each key at least, as the writer
 * may replace a live sample not yet repaired).
 */
TEST(TwoParticipantsDurabilityLossy, ALateJoinerOverALossyLinkTakesTheKeptHistoryThenTheLiveSamplesOnce)
{
    const struct {
        const char *name;
        DDS_Long writerDepth; /* 0: keep all */
    } cases[] = {{"keep all", 0}, {"keep last 2", 2}};
    const uint32_t kHistory = 200;
    const uint32_t kLive = 100;
    const uint32_t kKeys = 4;
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    const DDS_Long domain = TestDomain_for("TwoParticipantsDurability");
    ASSERT_GE(domain, 0) << "no test domain left";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LossyParticipant sides[2];
        for (LossyParticipant &side : sides)
            side.quickDiscovery = true;
        MatchedCounts writerMatched;
        MatchedCounts readerMatched;
        ASSERT_NO_FATAL_FAILURE(LossyParticipant_createPair(sides, factory, domain, 7u, kDurabilityTopic,
                                                            kDurabilityType, DDS_KeyedOctetsTypeSupport_register_type));
        DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(
            sides[0].publisher, sides[0].topic, &writerMatched, [&](DDS_DataWriterQos &q) {
                q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (c.writerDepth != 0) {
                    q.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
                    q.history.depth = c.writerDepth;
                }
            });
        ASSERT_NE(writer, nullptr);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 0; n < kHistory; ++n) {
            const std::string key = "k" + std::to_string(n % kKeys);
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
            expected[key].push_back(n);
        }
        if (c.writerDepth != 0) {
            for (auto &each : expected)
                each.second.erase(each.second.begin(), each.second.end() - c.writerDepth);
        }
        DDS_DataReader *reader = KeyedOctets_makeReader(
            sides[1].subscriber, &sides[1].topic->description, &readerMatched,
            [](DDS_DataReaderQos &q) { q.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS; });
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }, 60));
        size_t historyCount = 0;
        for (const auto &each : expected)
            historyCount += each.second.size();
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, historyCount);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected) << "the history alone";
        for (uint32_t n = kHistory; n < kHistory + kLive; ++n) {
            const std::string key = "k" + std::to_string(n % kKeys);
            ASSERT_EQ(KeyedOctets_write(writer, key, n), DDS_RETCODE_OK) << n;
            expected[key].push_back(n);
        }
        /* Keeping the last two, the writer may replace a live sample before a repair reaches the reader. */
        const auto lastOfEachTaken = [&] {
            const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
            for (const auto &each : expected) {
                const auto taken = byKey.find(each.first);
                if (taken == byKey.end() || taken->second.empty() || taken->second.back() != each.second.back())
                    return false;
            }
            return true;
        };
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return c.writerDepth == 0 ? took.size() >= historyCount + kLive : lastOfEachTaken();
            },
            60);
        /* A duplicate that came late over the lossy link would show by then. */
        KeyedOctets_pause(0.5);
        KeyedOctets_readOrTake(reader, true, &took);
        const std::map<std::string, std::vector<uint32_t>> byKey = KeyedOctets_numbersByKey(took);
        if (c.writerDepth == 0) {
            EXPECT_EQ(byKey, expected);
            EXPECT_EQ(took.size(), historyCount + kLive);
        } else {
            /* Then each key's run is what was written, some live ones perhaps left out, once and in order. */
            EXPECT_TRUE(lastOfEachTaken()) << ::testing::PrintToString(byKey);
            for (const auto &each : byKey) {
                const std::vector<uint32_t> &written = expected[each.first];
                EXPECT_TRUE(std::includes(written.begin(), written.end(), each.second.begin(), each.second.end()) &&
                            std::adjacent_find(each.second.begin(), each.second.end(),
                                               [](uint32_t a, uint32_t b) { return a >= b; }) == each.second.end())
                    << each.first << ": " << ::testing::PrintToString(each.second);
            }
        }
        for (LossyParticipant &side : sides)
            side.destroy(factory);
    }
}

} // namespace
