#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "FactoryParticipantFixture.h"
#include "KeyedOctetsLoopback.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/SampleInfo.h"
#include "dds/domain/StatusMask.h"
#include "dds/qos/EndpointResourceLimits.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"

namespace {
namespace instance_replacement {

constexpr DDS_Long kAlive = 1;
constexpr DDS_Long kDisposed = 2;
constexpr DDS_Long kNoWriters = 4;

enum : int { kMemory, kDatabase, kBatches };

/* The handles the writer's listener was told of, in order. */
struct Replaced {
    std::mutex lock;
    std::vector<std::string> handles;

    std::vector<std::string> taken()
    {
        std::lock_guard<std::mutex> guard(lock);
        std::vector<std::string> out;
        out.swap(handles);
        return out;
    }
};

void Replaced_onInstanceReplaced(void *data, DDS_DataWriter *, const DDS_InstanceHandle_t *handle)
{
    Replaced *self = static_cast<Replaced *>(data);
    std::lock_guard<std::mutex> guard(self->lock);
    self->handles.push_back(KeyedOctets_handleText(*handle));
}

/*
 * A keyed writer with room for two instances and one own reader of the same participant: what a write, a disposal or
 * a registration of a third key gives under each replacement kind, which instance makes room, and what the readers
 * (the one there all along and a late joiner) hold afterwards. The writer keeps its history in memory, or in a
 * database, or in memory in batches of one sample (the parameter, kMemory ...).
 */
class DataWriterInstanceReplacement : public FactoryParticipantFixture, public ::testing::WithParamInterface<int> {
public:
    void SetUp() override
    {
        FactoryParticipantFixture::SetUp();
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "KeyedOctets"), DDS_RETCODE_OK);
        octets = DDS_DomainParticipant_create_topic(participant, "Octets", "KeyedOctets", &DDS_TOPIC_QOS_DEFAULT,
                                                    nullptr, 0);
        ASSERT_NE(octets, nullptr);
    }
    void TearDown() override
    {
        removeEndpoints();
        if (octets != nullptr)
            EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, octets), DDS_RETCODE_OK);
        octets = nullptr;
        FactoryParticipantFixture::TearDown();
    }
    void removeEndpoints()
    {
        for (DDS_Publisher *p : publishers)
            EXPECT_EQ(DDS_Publisher_delete_contained_entities(p), DDS_RETCODE_OK);
        for (DDS_Subscriber *s : subscribers)
            EXPECT_EQ(DDS_Subscriber_delete_contained_entities(s), DDS_RETCODE_OK);
        writer = nullptr;
        reader = nullptr;
        writerMatched.reset();
        readerMatched.reset();
        lateMatched.reset();
        emptied = 0;
    }

    /* The writer: reliable, transient local, keep last one, two instances at most, the kind given. */
    void makeWriter(DDS_DataWriterResourceLimitsInstanceReplacementKind kind, const DDS_Duration_t &blocking,
                    bool autodispose, const std::function<void(DDS_DataWriterQos &)> &adjust = {})
    {
        DDS_DataWriterListener listener = {};
        listener.listener_data = &replaced;
        listener.on_publication_matched = [](void *data, DDS_DataWriter *w, const DDS_PublicationMatchedStatus *s) {
            MatchedCounts_onPublicationMatched(&static_cast<DataWriterInstanceReplacement *>(data)->writerMatched, w,
                                               s);
        };
        listener.listener_data = this;
        listener.on_instance_replaced = [](void *data, DDS_DataWriter *w, const DDS_InstanceHandle_t *handle) {
            Replaced_onInstanceReplaced(&static_cast<DataWriterInstanceReplacement *>(data)->replaced, w, handle);
        };
        listener.on_reliable_writer_cache_changed = [](void *data, DDS_DataWriter *,
                                                       const DDS_ReliableWriterCacheChangedStatus *status) {
            static_cast<DataWriterInstanceReplacement *>(data)->emptied =
                status->empty_reliable_writer_cache.total_count;
        };
        DDS_DataWriterQos qos;
        DDS_DataWriterQos_initialize(&qos);
        qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        qos.reliability.max_blocking_time = blocking;
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 1;
        qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
        qos.resource_limits.max_instances = 2;
        qos.resource_limits.initial_instances = 1;
        qos.writer_resource_limits.instance_replacement = kind;
        qos.writer_data_lifecycle.autodispose_unregistered_instances =
            autodispose ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        KeyedOctets_setTestWriterProtocol(qos);
        if (GetParam() == kBatches) {
            qos.batch.enable = DDS_BOOLEAN_TRUE;
            qos.batch.max_samples = 1;
        }
        if (GetParam() == kDatabase) {
            OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                     "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE);
            DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                                     OdbcTestDatabase::sqliteDsn, DDS_BOOLEAN_FALSE);
        }
        if (adjust)
            adjust(qos);
        writer = DDS_Publisher_create_datawriter(publishers[0], octets, &qos, &listener,
                                                 DDS_PUBLICATION_MATCHED_STATUS | DDS_INSTANCE_REPLACED_STATUS |
                                                     DDS_RELIABLE_WRITER_CACHE_CHANGED_STATUS);
        DDS_DataWriterQos_finalize(&qos);
        ASSERT_NE(writer, nullptr);
    }
    /* A reliable transient-local reader that keeps all; a silent one answers no heartbeat. */
    DDS_DataReader *makeReader(DDS_Subscriber *subscriber, MatchedCounts *matched, bool silent)
    {
        return KeyedOctets_makeReader(subscriber, &octets->description, matched, [&](DDS_DataReaderQos &qos) {
            qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
            if (silent) {
                qos.protocol.rtps_reliable_reader.min_heartbeat_response_delay = {3600, 0u};
                qos.protocol.rtps_reliable_reader.max_heartbeat_response_delay = {3600, 0u};
            }
        });
    }

    /* Takes until the reader held count changes; what it took is remembered, the handle of each key too. */
    std::vector<KeyedOctetsHeld> takeFrom(DDS_DataReader *from, size_t count)
    {
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(from, count);
        for (const KeyedOctetsHeld &each : took) {
            if (each.info.valid_data)
                keyOfHandle[KeyedOctets_handleText(each.info.instance_handle)] = each.key;
        }
        return took;
    }
    /* Writes and waits until the sample is acknowledged: one at a time, so that no earlier emptying is taken for it. */
    void writeAcknowledged(const std::string &key, uint32_t number)
    {
        const int before = emptied;
        ASSERT_EQ(KeyedOctets_write(writer, key, number), DDS_RETCODE_OK);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return emptied > before; }));
    }
    bool readerHeld(const std::string &key) { return !handleOf(key).empty(); }
    std::string handleOf(const std::string &key)
    {
        for (const auto &each : keyOfHandle) {
            if (each.second == key)
                return each.first;
        }
        return "";
    }
    std::vector<std::string> replacedKeys()
    {
        std::vector<std::string> keys;
        for (const std::string &handle : replaced.taken()) {
            auto found = keyOfHandle.find(handle);
            auto own = registered.find(handle);
            keys.push_back(found != keyOfHandle.end() ? found->second
                           : own != registered.end()  ? own->second
                                                      : "handle " + handle);
        }
        return keys;
    }

    DDS_Topic *octets = nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    MatchedCounts writerMatched;
    MatchedCounts readerMatched;
    MatchedCounts lateMatched;
    Replaced replaced;
    /* How often every sample of the writer was acknowledged. */
    std::atomic<int> emptied{0};
    std::map<std::string, std::string> keyOfHandle;
    std::map<std::string, std::string> registered;
};

/* One call of a case: write (the number given), dispose or register the key. */
struct Step {
    char call; /* 'w', 'd' or 'r' */
    const char *key;
    uint32_t number;
    DDS_ReturnCode_t result; /* for a registration: OK when it gives a handle */
    const char *replaces;    /* the key of the instance that made room, "" when none */
};

struct ReplacementCase {
    const char *name;
    DDS_DataWriterResourceLimitsInstanceReplacementKind kind;
    std::vector<Step> steps;
    /*
     * What a late joiner gets: the last sample of each key the writer still holds with data. A disposal is not
     * delivered to it, as it never held the instance.
     */
    std::map<std::string, uint32_t> lateSamples;
    /* An instance without samples goes first, whatever the kind. */
    bool replaceEmpty = false;
};

/*
 * Every case starts from a=1 then b=2, both acknowledged by the reader, so that the writer holds two instances, a
 * written least recently. A refused call leaves everything as it was.
 */
const ReplacementCase kReplacementCases[] = {
    {"UnregisteredOnlyRefusesANewKey",
     DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
     {{'w', "c", 3, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'r', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'d', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'w', "a", 4, DDS_RETCODE_OK, ""}},
     {{"a", 4}, {"b", 2}}},
    {"AliveReplacesTheLeastRecentlyWritten",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     {{'w', "a", 3, DDS_RETCODE_OK, ""},
      {'w', "c", 4, DDS_RETCODE_OK, "b"},
      {'r', "d", 0, DDS_RETCODE_OK, "a"},
      {'d', "e", 0, DDS_RETCODE_OK, "c"}},
     {}},
    {"AliveSkipsADisposedInstance",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     {{'d', "a", 0, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_OK, "b"},
      {'w', "a", 4, DDS_RETCODE_OK, ""},
      {'w', "d", 5, DDS_RETCODE_OK, "c"}},
     {{"a", 4}, {"d", 5}}},
    {"DisposedRefusesWhileNoneIsDisposed",
     DDS_DISPOSED_INSTANCE_REPLACEMENT,
     {{'w', "c", 3, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'d', "b", 0, DDS_RETCODE_OK, ""},
      {'w', "c", 4, DDS_RETCODE_OK, "b"},
      {'w', "d", 5, DDS_RETCODE_OUT_OF_RESOURCES, ""}},
     {{"a", 1}, {"c", 4}}},
    {"AliveThenDisposedTakesTheAliveFirst",
     DDS_ALIVE_THEN_DISPOSED_INSTANCE_REPLACEMENT,
     {{'d', "a", 0, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_OK, "b"},
      {'d', "c", 0, DDS_RETCODE_OK, ""},
      {'w', "d", 4, DDS_RETCODE_OK, "a"}},
     {{"d", 4}}},
    {"DisposedThenAliveTakesTheDisposedFirst",
     DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT,
     {{'d', "b", 0, DDS_RETCODE_OK, ""}, {'w', "c", 3, DDS_RETCODE_OK, "b"}, {'w', "d", 4, DDS_RETCODE_OK, "a"}},
     {{"c", 3}, {"d", 4}}},
    {"AnEmptyInstanceGoesFirst",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     {{'w', "b", 3, DDS_RETCODE_OK, ""},
      {'r', "c", 0, DDS_RETCODE_OK, "a"},
      {'w', "d", 4, DDS_RETCODE_OK, "c"},
      {'r', "e", 0, DDS_RETCODE_OK, "b"},
      {'r', "f", 0, DDS_RETCODE_OK, "e"}},
     {{"d", 4}},
     true},
    {"AWrittenInstanceIsNoLongerEmpty",
     DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
     {{'r', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'w', "a", 3, DDS_RETCODE_OK, ""},
      {'d', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""}},
     {{"a", 3}, {"b", 2}},
     true},
    {"AliveOrDisposedTakesTheOlderChange",
     DDS_ALIVE_OR_DISPOSED_INSTANCE_REPLACEMENT,
     {{'d', "a", 0, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_OK, "b"},
      {'d', "c", 0, DDS_RETCODE_OK, ""},
      {'w', "d", 4, DDS_RETCODE_OK, "a"},
      {'w', "e", 5, DDS_RETCODE_OK, "c"}},
     {{"d", 4}, {"e", 5}}},
};

/*
 * Each kind, with every sample acknowledged before the next call: the call's result, the instance the listener hears
 * replaced, what the reader takes of the new keys, and what a late joiner gets afterwards. The writer waits for its
 * acknowledgements rather than time: every sample is acknowledged before the next call, else a kind with a second
 * choice could pass over an instance whose last change is still unacknowledged.
 */
TEST_P(DataWriterInstanceReplacement, EachKindReplacesWhatItAllowsInItsOrder)
{
    for (const ReplacementCase &c : kReplacementCases) {
        SCOPED_TRACE(c.name);
        removeEndpoints();
        keyOfHandle.clear();
        registered.clear();
        replaced.taken();
        reader = makeReader(subscribers[0], &readerMatched, false);
        ASSERT_NE(reader, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeWriter(c.kind, {(DDS_Long)kKeyedOctetsBound, 0u}, false, [&](DDS_DataWriterQos &q) {
            q.writer_resource_limits.replace_empty_instances = c.replaceEmpty ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
        ASSERT_NO_FATAL_FAILURE(writeAcknowledged("a", 1));
        ASSERT_NO_FATAL_FAILURE(writeAcknowledged("b", 2));
        ASSERT_EQ(takeFrom(reader, 2).size(), 2u);
        int before = emptied;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " + s.call + " " + s.key);
            DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
            /*
             * The history times its changes by a clock of whole milliseconds, and a disposal in the same millisecond
             * as a write counts as no younger: the call waits past a tick, so that the order of the calls is that of
             * their times.
             */
            KeyedOctets_pause(0.002);
            before = emptied;
            if (s.call == 'w') {
                result = KeyedOctets_write(writer, s.key, s.number);
            } else if (s.call == 'd') {
                result = KeyedOctets_dispose(writer, s.key);
            } else {
                const std::string nil = KeyedOctets_handleText(DDS_HANDLE_NIL);
                const std::string handle = KeyedOctets_handleText(KeyedOctets_register(writer, s.key));
                result = handle != nil ? DDS_RETCODE_OK : DDS_RETCODE_OUT_OF_RESOURCES;
                if (handle != nil)
                    registered[handle] = s.key;
            }
            EXPECT_EQ(result, s.result);
            /* What the call sent is acknowledged before the next call looks for an instance to replace. */
            if (result == DDS_RETCODE_OK && s.call != 'r')
                ASSERT_TRUE(KeyedOctets_eventually([&] { return emptied > before; }));
            const std::vector<std::string> expected =
                s.replaces[0] != 0 ? std::vector<std::string>{s.replaces} : std::vector<std::string>{};
            EXPECT_EQ(replacedKeys(), expected);
            if (s.call == 'w' && s.result == DDS_RETCODE_OK) {
                std::vector<KeyedOctetsHeld> took = takeFrom(reader, 1);
                ASSERT_EQ(took.size(), 1u);
                EXPECT_EQ(took[0].key, s.key);
                EXPECT_EQ(took[0].number, s.number);
                EXPECT_EQ(took[0].info.instance_state, kAlive);
            } else if (s.call == 'd' && s.result == DDS_RETCODE_OK && readerHeld(s.key)) {
                /* A reader that never held the key has nothing to change. */
                std::vector<KeyedOctetsHeld> took = takeFrom(reader, 1);
                ASSERT_EQ(took.size(), 1u);
                EXPECT_FALSE(took[0].info.valid_data);
                EXPECT_EQ(KeyedOctets_handleText(took[0].info.instance_handle), handleOf(s.key));
                EXPECT_EQ(took[0].info.instance_state, kDisposed);
            }
        }
        /* A late joiner: what the writer still holds, nothing of a replaced instance. */
        DDS_DataReader *late = makeReader(subscribers[1], &lateMatched, false);
        ASSERT_NE(late, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 2 && lateMatched.reader == 1; }));
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(late, c.lateSamples.size());
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(late, true, &took);
        std::map<std::string, uint32_t> samples;
        for (const KeyedOctetsHeld &each : took) {
            EXPECT_TRUE(each.info.valid_data) << "a change without data";
            EXPECT_EQ(samples.count(each.key), 0u) << each.key << " twice";
            EXPECT_EQ(each.info.instance_state, kAlive);
            samples[each.key] = each.number;
        }
        EXPECT_EQ(samples, c.lateSamples);
        EXPECT_EQ(DDS_Subscriber_delete_datareader(subscribers[1], late), DDS_RETCODE_OK);
    }
}

/*
 * Limits met while the only reader acknowledges nothing: no instance and no sample may make room, so a call that
 * needs room waits for its blocking time and fails, or fails at once when waiting cannot help; nothing the reader
 * was sent is dropped for it. A late joiner then finds exactly what the writer kept.
 */
struct UnacknowledgedCase {
    const char *name;
    DDS_DataWriterResourceLimitsInstanceReplacementKind kind;
    bool keepAll;
    DDS_Long depth;
    DDS_Long maxSamples;
    DDS_Long maxPerInstance;
    std::vector<Step> steps;
    std::map<std::string, std::vector<uint32_t>> late;
};

const UnacknowledgedCase kUnacknowledgedCases[] = {
    /* Waiting cannot bring an unregistered instance: refused at once. */
    {"UnregisteredOnly",
     DDS_UNREGISTERED_INSTANCE_REPLACEMENT,
     false,
     1,
     -1,
     -1,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "b", 2, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'r', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'w', "a", 4, DDS_RETCODE_OK, ""}},
     {{"a", {4}}, {"b", {2}}}},
    /* The alive instances wait for their acknowledgements. */
    {"AliveUnacknowledged",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     false,
     1,
     -1,
     -1,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "b", 2, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_TIMEOUT, ""},
      {'d', "c", 0, DDS_RETCODE_TIMEOUT, ""},
      {'r', "c", 0, DDS_RETCODE_OUT_OF_RESOURCES, ""},
      {'w', "b", 4, DDS_RETCODE_OK, ""}},
     {{"a", {1}}, {"b", {4}}}},
    {"DisposedUnacknowledged",
     DDS_DISPOSED_THEN_ALIVE_INSTANCE_REPLACEMENT,
     false,
     1,
     -1,
     -1,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "b", 2, DDS_RETCODE_OK, ""},
      {'d', "a", 0, DDS_RETCODE_OK, ""},
      {'w', "c", 3, DDS_RETCODE_TIMEOUT, ""}},
     {{"b", {2}}}},
    /* A keep-last history of more samples than it may hold: the oldest of another instance is not given up. */
    {"KeepLastSampleLimit",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     false,
     2,
     2,
     2,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "a", 2, DDS_RETCODE_OK, ""},
      {'w', "b", 3, DDS_RETCODE_TIMEOUT, ""},
      {'w', "a", 4, DDS_RETCODE_OK, ""}},
     {{"a", {2, 4}}}},
    {"KeepAllSampleLimit",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     true,
     1,
     3,
     2,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "a", 2, DDS_RETCODE_OK, ""},
      {'w', "a", 3, DDS_RETCODE_TIMEOUT, ""},
      {'w', "b", 4, DDS_RETCODE_OK, ""},
      {'w', "b", 5, DDS_RETCODE_TIMEOUT, ""},
      {'w', "c", 6, DDS_RETCODE_TIMEOUT, ""}},
     {{"a", {1, 2}}, {"b", {4}}}},
    /* Without a sample limit: an instance at its own limit holds back only its own writes. */
    {"KeepAllInstanceLimit",
     DDS_ALIVE_INSTANCE_REPLACEMENT,
     true,
     1,
     -1,
     2,
     {{'w', "a", 1, DDS_RETCODE_OK, ""},
      {'w', "a", 2, DDS_RETCODE_OK, ""},
      {'w', "a", 3, DDS_RETCODE_TIMEOUT, ""},
      {'w', "b", 4, DDS_RETCODE_OK, ""},
      {'w', "b", 5, DDS_RETCODE_OK, ""}},
     {{"a", {1, 2}}, {"b", {4, 5}}}},
};

TEST_P(DataWriterInstanceReplacement, AWriterWhoseReaderAcknowledgesNothingGivesUpNothing)
{
    if (GetParam() == kBatches)
        GTEST_SKIP() << "a batching writer takes a sample into its open batch and refuses the next: below";
    for (const UnacknowledgedCase &c : kUnacknowledgedCases) {
        SCOPED_TRACE(c.name);
        removeEndpoints();
        keyOfHandle.clear();
        registered.clear();
        replaced.taken();
        reader = makeReader(subscribers[0], &readerMatched, true);
        ASSERT_NE(reader, nullptr);
        ASSERT_NO_FATAL_FAILURE(makeWriter(c.kind, {0, 100000000u}, false, [&](DDS_DataWriterQos &qos) {
            qos.history.kind = c.keepAll ? DDS_KEEP_ALL_HISTORY_QOS : DDS_KEEP_LAST_HISTORY_QOS;
            qos.history.depth = c.depth;
            qos.resource_limits.max_samples = c.maxSamples;
            qos.resource_limits.initial_samples = 1;
            if (c.maxSamples >= 0)
                qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = c.maxSamples;
            qos.resource_limits.max_samples_per_instance = c.maxPerInstance;
        }));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step &s = c.steps[i];
            SCOPED_TRACE(std::string("step ") + std::to_string(i) + " " + s.call + " " + s.key);
            DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
            if (s.call == 'w') {
                result = KeyedOctets_write(writer, s.key, s.number);
            } else if (s.call == 'd') {
                result = KeyedOctets_dispose(writer, s.key);
            } else {
                const std::string nil = KeyedOctets_handleText(DDS_HANDLE_NIL);
                result = KeyedOctets_handleText(KeyedOctets_register(writer, s.key)) != nil
                             ? DDS_RETCODE_OK
                             : DDS_RETCODE_OUT_OF_RESOURCES;
            }
            EXPECT_EQ(result, s.result);
            EXPECT_EQ(replaced.taken(), std::vector<std::string>{});
        }
        /*
         * What was sent has reached the reader there all along before the late joiner comes: a sample still on its way
         * would reach the late joiner too, as it is matched at once, and be taken for one the history kept.
         */
        uint32_t last = 0;
        for (const Step &s : c.steps) {
            if (s.call == 'w' && s.result == DDS_RETCODE_OK)
                last = s.number;
        }
        std::vector<KeyedOctetsHeld> sent;
        EXPECT_TRUE(KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, &sent);
            for (const KeyedOctetsHeld &each : sent) {
                if (each.info.valid_data && each.number == last)
                    return true;
            }
            return false;
        }));
        DDS_DataReader *late = makeReader(subscribers[1], &lateMatched, false);
        ASSERT_NE(late, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 2 && lateMatched.reader == 1; }));
        size_t wanted = 0;
        for (const auto &each : c.late)
            wanted += each.second.size();
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(late, wanted);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(late, true, &took);
        EXPECT_EQ(KeyedOctets_numbersByKey(took), c.late);
        for (const KeyedOctetsHeld &each : took)
            EXPECT_TRUE(each.info.valid_data) << "a change without data";
    }
}

/*
 * The writer goes after it replaced an instance: what it still held is disposed when it disposes what it unregisters,
 * and loses its writer otherwise; the instance it replaced has lost its writer either way.
 */
TEST_P(DataWriterInstanceReplacement, AWriterThatGoesLeavesEachInstanceAsItHeldIt)
{
    for (bool autodispose : {true, false}) {
        SCOPED_TRACE(autodispose ? "disposing" : "not disposing");
        removeEndpoints();
        keyOfHandle.clear();
        registered.clear();
        replaced.taken();
        reader = makeReader(subscribers[0], &readerMatched, false);
        ASSERT_NE(reader, nullptr);
        ASSERT_NO_FATAL_FAILURE(
            makeWriter(DDS_ALIVE_INSTANCE_REPLACEMENT, {(DDS_Long)kKeyedOctetsBound, 0u}, autodispose));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
        ASSERT_NO_FATAL_FAILURE(writeAcknowledged("a", 1));
        ASSERT_NO_FATAL_FAILURE(writeAcknowledged("b", 2));
        ASSERT_EQ(KeyedOctets_write(writer, "c", 3), DDS_RETCODE_OK);
        ASSERT_EQ(takeFrom(reader, 3).size(), 3u);
        EXPECT_EQ(replacedKeys(), std::vector<std::string>{"a"});
        /* A disposed instance changes no more. */
        ASSERT_EQ(KeyedOctets_dispose(writer, "b"), DDS_RETCODE_OK);
        std::vector<KeyedOctetsHeld> took = takeFrom(reader, 1);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(KeyedOctets_handleText(took[0].info.instance_handle), handleOf("b"));
        EXPECT_EQ(took[0].info.instance_state, kDisposed);
        ASSERT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
        writer = nullptr;
        std::map<std::string, DDS_Long> states;
        took = KeyedOctets_takeUntil(reader, 2);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        for (const KeyedOctetsHeld &each : took) {
            auto found = keyOfHandle.find(KeyedOctets_handleText(each.info.instance_handle));
            ASSERT_NE(found, keyOfHandle.end());
            EXPECT_FALSE(each.info.valid_data);
            EXPECT_EQ(states.count(found->second), 0u) << found->second << " changed twice";
            states[found->second] = each.info.instance_state;
        }
        const DDS_Long held = autodispose ? kDisposed : kNoWriters;
        const std::map<std::string, DDS_Long> expected = {{"a", kNoWriters}, {"c", held}};
        EXPECT_EQ(states, expected);
    }
}

/*
 * A batching writer whose open batch holds a sample its instance has no room for yet: the write that put it there
 * succeeded, the next ones wait for their blocking time, and once the reader that held the instance full is gone,
 * the batch goes out and the writer goes on; it can be deleted at any time.
 */
TEST_P(DataWriterInstanceReplacement, ABatchWaitingForRoomHoldsTheWriterBackUntilThereIsRoom)
{
    if (GetParam() != kBatches)
        GTEST_SKIP() << "batches only";
    for (bool readerGoes : {true, false}) {
        SCOPED_TRACE(readerGoes ? "the reader goes" : "the writer goes");
        removeEndpoints();
        keyOfHandle.clear();
        reader = makeReader(subscribers[0], &readerMatched, true);
        ASSERT_NE(reader, nullptr);
        ASSERT_NO_FATAL_FAILURE(
            makeWriter(DDS_ALIVE_INSTANCE_REPLACEMENT, {0, 100000000u}, false, [&](DDS_DataWriterQos &qos) {
                qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
                qos.resource_limits.max_samples_per_instance = 2;
            }));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
        EXPECT_EQ(KeyedOctets_write(writer, "a", 1), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(writer, "a", 2), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(writer, "a", 3), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(writer, "b", 4), DDS_RETCODE_TIMEOUT);
        EXPECT_EQ(KeyedOctets_write(writer, "b", 5), DDS_RETCODE_TIMEOUT);
        if (!readerGoes) {
            EXPECT_EQ(DDS_Publisher_delete_datawriter(publishers[0], writer), DDS_RETCODE_OK);
            writer = nullptr;
            continue;
        }
        ASSERT_EQ(DDS_Subscriber_delete_datareader(subscribers[0], reader), DDS_RETCODE_OK);
        reader = nullptr;
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 0; }));
        EXPECT_EQ(KeyedOctets_write(writer, "b", 6), DDS_RETCODE_OK);
        EXPECT_EQ(KeyedOctets_write(writer, "b", 7), DDS_RETCODE_OK);
        reader = makeReader(subscribers[1], &lateMatched, false);
        ASSERT_NE(reader, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && lateMatched.reader == 1; }));
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, 4);
        KeyedOctets_pause(0.3);
        KeyedOctets_readOrTake(reader, true, &took);
        const std::map<std::string, std::vector<uint32_t>> expected = {{"a", {2, 3}}, {"b", {6, 7}}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * The handle of a replaced instance names an instance the writer no longer holds: a write or a disposal by it is
 * refused and reaches no reader, until the key is registered again, under the same handle.
 */
TEST_P(DataWriterInstanceReplacement, TheHandleOfAReplacedInstanceIsRefusedUntilItsKeyComesBack)
{
    reader = makeReader(subscribers[0], &readerMatched, false);
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeWriter(DDS_ALIVE_INSTANCE_REPLACEMENT, {(DDS_Long)kKeyedOctetsBound, 0u}, false));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
    const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, "a");
    ASSERT_NE(KeyedOctets_handleText(handle), KeyedOctets_handleText(DDS_HANDLE_NIL));
    ASSERT_NO_FATAL_FAILURE(writeAcknowledged("a", 1));
    ASSERT_NO_FATAL_FAILURE(writeAcknowledged("b", 2));
    ASSERT_EQ(takeFrom(reader, 2).size(), 2u);
    ASSERT_NO_FATAL_FAILURE(writeAcknowledged("c", 3));
    ASSERT_EQ(takeFrom(reader, 1).size(), 1u);
    EXPECT_EQ(replacedKeys(), std::vector<std::string>{"a"});
    EXPECT_EQ(KeyedOctets_handleText(handle), handleOf("a"));

    std::string key = "a";
    DDS_Octet octets[8] = {9, 0, 0, 0, 9 * 7 + 4, 9 * 7 + 5, 9 * 7 + 6, 9 * 7 + 7};
    DDS_KeyedOctets sample = {&key[0], 8, octets};
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    params.handle = handle;
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, nullptr, &handle, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DataWriter_dispose_untyped_generalI(writer, nullptr, &sample, &handle, nullptr),
              DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(replacedKeys(), std::vector<std::string>{});

    /* Back under the same handle, in the place of the least recently written. */
    EXPECT_EQ(KeyedOctets_handleText(KeyedOctets_register(writer, "a")), KeyedOctets_handleText(handle));
    EXPECT_EQ(replacedKeys(), std::vector<std::string>{"b"});
    EXPECT_EQ(DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params), DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    std::vector<KeyedOctetsHeld> took = takeFrom(reader, 1);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &took);
    ASSERT_EQ(took.size(), 1u);
    EXPECT_EQ(took[0].key, "a");
    EXPECT_EQ(took[0].number, 9u);
    EXPECT_EQ(KeyedOctets_handleText(took[0].info.instance_handle), KeyedOctets_handleText(handle));
    EXPECT_EQ(took[0].info.instance_state, kAlive);
}

/*
 * A batching writer at its instance limit whose open batch holds samples of instances new to it: those instances have
 * nothing in the history yet, and a further new key must not take the place of one of them. The open batch goes out
 * first, whole; the new key then waits for an instance to make room, and gets it once the reader acknowledged.
 */
TEST_P(DataWriterInstanceReplacement, ANewKeyNeverTakesThePlaceOfAnInstanceWaitingInTheOpenBatch)
{
    if (GetParam() != kBatches)
        GTEST_SKIP() << "batches only";
    reader = makeReader(subscribers[0], &readerMatched, false);
    ASSERT_NE(reader, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeWriter(DDS_ALIVE_INSTANCE_REPLACEMENT, {(DDS_Long)kKeyedOctetsBound, 0u}, false,
                                       [&](DDS_DataWriterQos &qos) {
                                           qos.batch.max_samples = 3;
                                           qos.batch.max_flush_delay = {1, 0u};
                                       }));
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 1 && readerMatched.reader == 1; }));
    const int before = emptied;
    EXPECT_EQ(KeyedOctets_write(writer, "a", 1), DDS_RETCODE_OK);
    EXPECT_EQ(KeyedOctets_write(writer, "b", 2), DDS_RETCODE_OK);
    /*
     * The write of c sends the batch and then asks for room once: refused while a and b are not acknowledged, taken
     * when the reader's acknowledgement came in between (the writing thread held back under load). Either way the
     * batch went out whole and c took no place it waited in.
     */
    const DDS_ReturnCode_t third = KeyedOctets_write(writer, "c", 3);
    std::vector<KeyedOctetsHeld> took;
    if (third != DDS_RETCODE_OK) {
        took = takeFrom(reader, 2);
        EXPECT_EQ(KeyedOctets_numbersByKey(took),
                  (std::map<std::string, std::vector<uint32_t>>{{"a", {1}}, {"b", {2}}}));
        EXPECT_EQ(replacedKeys(), std::vector<std::string>{});
        ASSERT_TRUE(KeyedOctets_eventually([&] { return emptied > before; }));
        EXPECT_EQ(KeyedOctets_write(writer, "c", 3), DDS_RETCODE_OK);
        took = takeFrom(reader, 1);
    } else {
        took = takeFrom(reader, 3);
        EXPECT_EQ(KeyedOctets_numbersByKey(took),
                  (std::map<std::string, std::vector<uint32_t>>{{"a", {1}}, {"b", {2}}, {"c", {3}}}));
        took.erase(
            std::remove_if(took.begin(), took.end(), [](const KeyedOctetsHeld &each) { return each.key != "c"; }),
            took.end());
    }
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(reader, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"c", {3}}}));
    EXPECT_EQ(replacedKeys(), std::vector<std::string>{"a"});

    DDS_DataReader *late = makeReader(subscribers[1], &lateMatched, false);
    ASSERT_NE(late, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return writerMatched.writer == 2 && lateMatched.reader == 1; }));
    took = KeyedOctets_takeUntil(late, 2);
    KeyedOctets_pause(0.3);
    KeyedOctets_readOrTake(late, true, &took);
    EXPECT_EQ(KeyedOctets_numbersByKey(took), (std::map<std::string, std::vector<uint32_t>>{{"b", {2}}, {"c", {3}}}));
}

INSTANTIATE_TEST_SUITE_P(Histories, DataWriterInstanceReplacement, ::testing::Values(kMemory, kDatabase, kBatches),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == kMemory     ? "Memory"
                                                : info.param == kDatabase ? "Database"
                                                                          : "Batches");
                         });

} // namespace instance_replacement
} // namespace
