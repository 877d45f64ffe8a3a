/*
 * A reliable keep-all writer whose reader on the other participant holds as
 * many samples as its resource limits allow and takes none: the writer's own
 * bounded history fills with samples the reader has not acknowledged, and a
 * write then blocks for the writer's maximum blocking time and fails with
 * TIMEOUT, the sample not written. Once the reader takes, the writer's
 * repairs bring the rest and the writer goes on; a write blocked meanwhile
 * returns as soon as there is room. Every sample written arrives once, in
 * order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
#include "support/OdbcTestDatabase.h"
#include "support/Watchdog.h"

namespace {

const DDS_Long kBlockingWriterSamples = 8;
const DDS_Long kBlockingReaderSamples = 3;
/* The reader acknowledges what it holds: the writer's history fills with as many samples more. */
const uint32_t kBlockingFill = (uint32_t)(kBlockingWriterSamples + kBlockingReaderSamples);

/* A writer's history in a fresh SQLite database rather than in memory. */
void TwoParticipantsWriterBlocking_useDatabaseHistory(DDS_DataWriterQos &qos)
{
    OdbcTestDatabase::instance().resetSqlite(OdbcTestDatabase::sqliteDsn);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                             "dds.data_writer.history.odbc_plugin.builtin", DDS_BOOLEAN_FALSE);
    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.odbc_plugin.builtin.dsn",
                                             OdbcTestDatabase::sqliteDsn, DDS_BOOLEAN_FALSE);
}

/* Where a case's writer keeps its history: in memory, or in a database. */
const struct {
    const char *name;
    void (*adjust)(DDS_DataWriterQos &);
} kHistories[] = {{"its history in memory", nullptr},
                  {"its history in a database", TwoParticipantsWriterBlocking_useDatabaseHistory}};

/* The same, the writer transient local: its history keeps acknowledged samples too. */
void TwoParticipantsWriterBlocking_useDurableDatabaseHistory(DDS_DataWriterQos &qos)
{
    TwoParticipantsWriterBlocking_useDatabaseHistory(qos);
    qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
}

class TwoParticipantsWriterBlocking : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        factory = DDS_DomainParticipantFactory_get_instance();
        ASSERT_NE(factory, nullptr);
    }
    void TearDown() override { deleteAll(); }

    /* Writer and reader as above, the writer blocking for blocking at most, asynchronous or not. */
    void makeEndpoints(DDS_Duration_t blocking, bool asynchronous,
                       const std::function<void(DDS_DataWriterQos &)> &adjust = {},
                       const std::function<void(DDS_DataReaderQos &)> &adjustReader = {})
    {
        matched.reset();
        makeDiscovering("TwoParticipantsWriterBlocking", "BlockingOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type);
        if (HasFatalFailure())
            return;
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched, [&](DDS_DataReaderQos &qos) {
            qos.resource_limits.max_samples = kBlockingReaderSamples;
            qos.resource_limits.initial_samples = 1;
            if (adjustReader)
                adjustReader(qos);
        });
        ASSERT_NE(reader, nullptr);
        DDS_DataWriterQos writerQos;
        DDS_DataWriterQos_initialize(&writerQos);
        writerQos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
        writerQos.reliability.max_blocking_time = blocking;
        writerQos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
        writerQos.resource_limits.max_samples = kBlockingWriterSamples;
        writerQos.resource_limits.max_samples_per_instance = kBlockingWriterSamples;
        writerQos.resource_limits.initial_samples = kBlockingWriterSamples;
        if (asynchronous)
            writerQos.publish_mode.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
        /* A reader that stops acknowledging is still there: it must not be counted as having acknowledged. */
        KeyedOctets_setTestWriterProtocol(writerQos);
        if (adjust)
            adjust(writerQos);
        DDS_DataWriterListener writerListener = {};
        writerListener.listener_data = &matched;
        writerListener.on_publication_matched = MatchedCounts_onPublicationMatched;
        writer = DDS_Publisher_create_datawriter(publisher, topics[0], &writerQos, &writerListener,
                                                 DDS_PUBLICATION_MATCHED_STATUS);
        DDS_DataWriterQos_finalize(&writerQos);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    }

    /* The key of sample n: two instances, so that the limits that fill are the totals, not one instance's. */
    static std::string keyOf(uint32_t n) { return n % 2 == 0 ? "even" : "odd"; }

    /* Writes samples first to last, each expected to succeed. */
    void writeAll(uint32_t first, uint32_t last)
    {
        for (uint32_t n = first; n <= last; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, keyOf(n), n), DDS_RETCODE_OK) << n;
    }

    /* Waits until the reader holds its limit of samples, read, not taken. */
    bool readerFull()
    {
        return KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(reader, false, &held);
            return held.size() == (size_t)kBlockingReaderSamples;
        });
    }

    /*
     * Writes samples 1 to last while a thread takes them, each write expected to succeed without waiting for the
     * blocking time, and expects the reader to get every one once and in order.
     */
    void writeEachAtOnceWhileTaking(uint32_t last)
    {
        std::vector<KeyedOctetsHeld> took;
        std::thread taker([&] {
            KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)last;
            });
        });
        for (uint32_t n = 1; n <= last; ++n) {
            const double started = TestClock_seconds();
            EXPECT_EQ(KeyedOctets_write(writer, keyOf(n), n), DDS_RETCODE_OK) << n;
            /* Not a measure of speed: a write that waited for its blocking time would wait three times this. */
            EXPECT_LT(TestClock_seconds() - started, kKeyedOctetsBound) << n;
        }
        taker.join();
        expectTaken(1, last, &took);
    }

    /* Takes until every sample first to last arrived; each once and in order within its instance. */
    void expectTaken(uint32_t first, uint32_t last, std::vector<KeyedOctetsHeld> *took)
    {
        KeyedOctets_eventually([&] {
            KeyedOctets_readOrTake(reader, true, took);
            return took->size() >= (size_t)(last - first + 1);
        });
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, took);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = first; n <= last; ++n)
            expected[keyOf(n)].push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(*took), expected);
        EXPECT_EQ(took->size(), (size_t)(last - first + 1));
    }

    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

/*
 * The writer's history full of samples the reader holds no room for: a write blocks for the blocking time, then
 * fails with TIMEOUT, again and again while the reader does not take; once it takes, the writes go on, and the
 * reader gets every sample whose write succeeded, none of those that timed out.
 */
TEST_F(TwoParticipantsWriterBlocking, AFullHistoryTimesOutAfterTheBlockingTimeAndGoesOnOnceTheReaderTakes)
{
    const struct {
        const char *name;
        bool asynchronous;
        void (*adjust)(DDS_DataWriterQos &);
    } cases[] = {{"synchronous", false, nullptr},
                 {"asynchronous", true, nullptr},
                 {"synchronous, its history in a database", false, TwoParticipantsWriterBlocking_useDatabaseHistory},
                 {"synchronous, transient local, its history in a database", false,
                  TwoParticipantsWriterBlocking_useDurableDatabaseHistory}};
    const double blocking = 0.5;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints({0, 500000000u}, c.asynchronous, c.adjust));
        ASSERT_NO_FATAL_FAILURE(writeAll(1, kBlockingFill));
        ASSERT_TRUE(readerFull());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const double started = TestClock_seconds();
            EXPECT_EQ(KeyedOctets_write(writer, keyOf(1000), 1000), DDS_RETCODE_TIMEOUT) << attempt;
            const double blocked = TestClock_seconds() - started;
            EXPECT_GE(blocked, blocking - 0.05) << attempt;
            EXPECT_LT(blocked, blocking + kKeyedOctetsBound) << attempt;
        }

        std::vector<KeyedOctetsHeld> took;
        ASSERT_NO_FATAL_FAILURE(expectTaken(1, kBlockingFill, &took));
        /* Room again: the writer goes on past its history's size, the reader taking as the samples come. */
        const uint32_t last = 3 * kBlockingFill;
        std::vector<KeyedOctetsHeld> rest;
        std::thread taker([&] {
            KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &rest);
                return rest.size() >= (size_t)(last - kBlockingFill);
            });
        });
        for (uint32_t n = kBlockingFill + 1; n <= last; ++n)
            EXPECT_EQ(KeyedOctets_write(writer, keyOf(n), n), DDS_RETCODE_OK) << n;
        taker.join();
        ASSERT_NO_FATAL_FAILURE(expectTaken(kBlockingFill + 1, last, &rest));
    }
}

/*
 * A write blocked on the full history (with a blocking time far longer than the test) returns, successful, as soon
 * as the reader takes and acknowledges; its sample arrives after the others.
 */
TEST_F(TwoParticipantsWriterBlocking, ABlockedWriteReturnsOnceTheReaderTakes)
{
    for (const auto &c : kHistories) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints({(DDS_Long)kKeyedOctetsBound * 3, 0u}, false, c.adjust));
        ASSERT_NO_FATAL_FAILURE(writeAll(1, kBlockingFill));
        ASSERT_TRUE(readerFull());
        const uint32_t blockedNumber = kBlockingFill + 1;
        std::atomic<int> result{-1};
        std::atomic<double> returnedAt{0};
        std::thread blocked([&] {
            result = KeyedOctets_write(writer, keyOf(blockedNumber), blockedNumber);
            returnedAt = TestClock_seconds();
        });
        /* Not an assertion of time: a write that returned already would be one the full history did not block. */
        KeyedOctets_pause(0.3);
        EXPECT_EQ(result, -1) << "the write did not block on the full history";
        const double takingFrom = TestClock_seconds();
        std::vector<KeyedOctetsHeld> took;
        ASSERT_NO_FATAL_FAILURE(expectTaken(1, blockedNumber, &took));
        ASSERT_TRUE(KeyedOctets_eventually([&] { return result != -1; }));
        blocked.join();
        EXPECT_EQ(result, DDS_RETCODE_OK);
        EXPECT_LT(returnedAt - takingFrom, kKeyedOctetsBound);
    }
}

/*
 * Writes from threads of their own, each of its number on alternate keys, the last of them a dispose of its key
 * instead (a sample of the history as well); each result, -1 until it returned.
 */
struct ConcurrentWrites {
    std::vector<std::thread> threads;
    std::vector<std::atomic<int>> results;

    explicit ConcurrentWrites(size_t count) : results(count)
    {
        for (std::atomic<int> &result : results)
            result = -1;
    }
    ~ConcurrentWrites() { join(); }
    void start(DDS_DataWriter *writer, uint32_t first)
    {
        for (size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([this, writer, first, i] {
                const uint32_t number = first + (uint32_t)i;
                const std::string key = number % 2 == 0 ? "even" : "odd";
                results[i] =
                    i + 1 < results.size() ? KeyedOctets_write(writer, key, number) : KeyedOctets_dispose(writer, key);
            });
    }
    size_t returned() const
    {
        size_t count = 0;
        for (const std::atomic<int> &result : results)
            count += result != -1 ? 1 : 0;
        return count;
    }
    void join()
    {
        for (std::thread &thread : threads)
            thread.join();
        threads.clear();
    }
};

/*
 * Several writes (a dispose among them) blocked on the full history with an infinite blocking time, the history in
 * memory or in a database, then what holds them back goes: the writer itself (alone, with its publisher's contents or
 * with its whole participant), or the reader (alone or with its participant). Every write returns: with an error when
 * the writer went, successfully when the reader did, the history then having room for all of them.
 */
TEST_F(TwoParticipantsWriterBlocking, BlockedWritesReturnWhenTheWriterOrTheReaderGoes)
{
    enum Gone { kWriter, kPublisherContents, kWriterParticipant, kReader, kReaderParticipant };
    const struct {
        const char *name;
        Gone gone;
        DDS_ReturnCode_t expected;
    } cases[] = {
        {"the writer deleted", kWriter, DDS_RETCODE_ERROR},
        {"the publisher's contents deleted", kPublisherContents, DDS_RETCODE_ERROR},
        {"the writer's participant deleted", kWriterParticipant, DDS_RETCODE_ERROR},
        {"the reader deleted", kReader, DDS_RETCODE_OK},
        {"the reader's participant deleted", kReaderParticipant, DDS_RETCODE_OK},
    };
    const size_t kBlocked = 3;
    for (const auto &history : kHistories)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(history.name);
            TearDown();
            ASSERT_NO_FATAL_FAILURE(makeEndpoints(DDS_DURATION_INFINITE, false, history.adjust));
            ASSERT_NO_FATAL_FAILURE(writeAll(1, kBlockingFill));
            ASSERT_TRUE(readerFull());
            /* A write left blocked for ever holds the program: the watchdog ends it. */
            Watchdog watchdog(10 * (int)kKeyedOctetsBound, "writes blocked on a full history");
            ConcurrentWrites blocked(kBlocked);
            blocked.start(writer, kBlockingFill + 1);
            /* Not an assertion of time: a write that returned already would be one the full history did not block. */
            KeyedOctets_pause(0.3);
            ASSERT_EQ(blocked.returned(), 0u) << "the writes did not block on the full history";
            switch (c.gone) {
            case kWriter:
                EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
                break;
            case kPublisherContents:
                EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
                break;
            case kWriterParticipant:
                LoopbackParticipant_deleteWith(factory, participants[0], publisher, nullptr, topics[0]);
                participants[0] = nullptr;
                publisher = nullptr;
                topics[0] = nullptr;
                break;
            case kReader:
                EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
                break;
            case kReaderParticipant:
                LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
                participants[1] = nullptr;
                subscriber = nullptr;
                topics[1] = nullptr;
                break;
            }
            writer = nullptr;
            reader = nullptr;
            EXPECT_TRUE(KeyedOctets_eventually([&] { return blocked.returned() == kBlocked; }));
            blocked.join();
            for (size_t i = 0; i < kBlocked; ++i)
                EXPECT_EQ(blocked.results[i], c.expected) << i;
        }
}

/*
 * On the full history, a write on a kept instance or on a new one, and a dispose, each wait for the blocking time and
 * time out: none of them leaves anything behind. The reader takes exactly the samples written before, all of their
 * instances alive, and once it took them the writer goes on with both keys and the new one, every sample arriving once
 * and in order. A registration adds no sample: it needs no room in a history full of samples.
 */
TEST_F(TwoParticipantsWriterBlocking, WhatTimesOutOnAFullHistoryChangesNothing)
{
    enum Operation { kWriteKept, kWriteNew, kDispose, kRegisterNew };
    const struct {
        const char *name;
        Operation operation;
    } cases[] = {
        {"a write on a kept instance", kWriteKept},
        {"a write on a new instance", kWriteNew},
        {"a dispose", kDispose},
        {"a registration of a new instance", kRegisterNew},
    };
    const double blocking = 0.3;
    for (const auto &history : kHistories)
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(history.name);
            TearDown();
            ASSERT_NO_FATAL_FAILURE(makeEndpoints({0, 300000000u}, false, history.adjust));
            ASSERT_NO_FATAL_FAILURE(writeAll(1, kBlockingFill));
            ASSERT_TRUE(readerFull());
            const double started = TestClock_seconds();
            switch (c.operation) {
            case kWriteKept:
                EXPECT_EQ(KeyedOctets_write(writer, keyOf(1000), 1000), DDS_RETCODE_TIMEOUT);
                break;
            case kWriteNew:
                EXPECT_EQ(KeyedOctets_write(writer, "new", 1000), DDS_RETCODE_TIMEOUT);
                break;
            case kDispose:
                EXPECT_EQ(KeyedOctets_dispose(writer, keyOf(1)), DDS_RETCODE_TIMEOUT);
                break;
            case kRegisterNew: {
                const DDS_InstanceHandle_t handle = KeyedOctets_register(writer, "new");
                EXPECT_NE(KeyedOctets_handleText(handle), KeyedOctets_handleText(DDS_HANDLE_NIL));
                break;
            }
            }
            const double blocked = TestClock_seconds() - started;
            if (c.operation != kRegisterNew) {
                EXPECT_GE(blocked, blocking - 0.05);
            }
            EXPECT_LT(blocked, blocking + kKeyedOctetsBound);

            std::vector<KeyedOctetsHeld> took;
            ASSERT_NO_FATAL_FAILURE(expectTaken(1, kBlockingFill, &took));
            for (const KeyedOctetsHeld &each : took) {
                EXPECT_TRUE(each.info.valid_data) << each.key;
                EXPECT_EQ(each.info.instance_state, 1) << each.key << " " << each.number;
            }
            /* Room again: both keys and the new one go on, the reader taking as the samples come. */
            const uint32_t last = kBlockingFill + 12;
            std::vector<KeyedOctetsHeld> rest;
            std::thread taker([&] {
                KeyedOctets_eventually([&] {
                    KeyedOctets_readOrTake(reader, true, &rest);
                    return rest.size() >= (size_t)(last - kBlockingFill + 1);
                });
            });
            for (uint32_t n = kBlockingFill + 1; n <= last; ++n)
                EXPECT_EQ(KeyedOctets_write(writer, keyOf(n), n), DDS_RETCODE_OK) << n;
            EXPECT_EQ(KeyedOctets_write(writer, "new", 2000), DDS_RETCODE_OK);
            taker.join();
            KeyedOctets_pause(0.2);
            KeyedOctets_readOrTake(reader, true, &rest);
            std::map<std::string, std::vector<uint32_t>> expected;
            for (uint32_t n = kBlockingFill + 1; n <= last; ++n)
                expected[keyOf(n)].push_back(n);
            expected["new"].push_back(2000);
            EXPECT_EQ(KeyedOctets_numbersByKey(rest), expected);
            for (const KeyedOctetsHeld &each : rest)
                EXPECT_EQ(each.info.instance_state, 1) << each.key << " " << each.number;
        }
}

/*
 * A keep-last writer replaces its oldest sample of an instance whether or not the reader acknowledged it: with a
 * reader that holds its limit and takes nothing, no write waits, however long the blocking time. Once the reader
 * takes, it gets, per key, numbers that only rise, each once, the last ones among them.
 */
TEST_F(TwoParticipantsWriterBlocking, AKeepLastWriterNeverWaitsForAReaderThatTakesNothing)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({(DDS_Long)kKeyedOctetsBound * 3, 0u}, false, [](DDS_DataWriterQos &qos) {
        qos.history.kind = DDS_KEEP_LAST_HISTORY_QOS;
        qos.history.depth = 2;
    }));
    const uint32_t last = 10 * kBlockingFill;
    for (uint32_t n = 1; n <= last; ++n) {
        const double started = TestClock_seconds();
        ASSERT_EQ(KeyedOctets_write(writer, keyOf(n), n), DDS_RETCODE_OK) << n;
        /* Not a measure of speed: a write that waited would wait three times this. */
        ASSERT_LT(TestClock_seconds() - started, kKeyedOctetsBound) << n;
    }
    std::vector<KeyedOctetsHeld> took;
    const auto hasLast = [&](const std::string &key, uint32_t number) {
        const auto byKey = KeyedOctets_numbersByKey(took);
        const auto found = byKey.find(key);
        return found != byKey.end() && !found->second.empty() && found->second.back() == number;
    };
    EXPECT_TRUE(KeyedOctets_eventually([&] {
        KeyedOctets_readOrTake(reader, true, &took);
        return hasLast(keyOf(last), last) && hasLast(keyOf(last - 1), last - 1);
    }));
    KeyedOctets_pause(0.2);
    KeyedOctets_readOrTake(reader, true, &took);
    for (const auto &entry : KeyedOctets_numbersByKey(took)) {
        for (size_t i = 1; i < entry.second.size(); ++i)
            EXPECT_LT(entry.second[i - 1], entry.second[i]) << entry.first << " at " << i;
        for (uint32_t number : entry.second)
            EXPECT_EQ(keyOf(number), entry.first) << number;
    }
}

/*
 * Threads of their own writing sequences on one writer, each on its key, while the reader takes a few at a time: the
 * writes keep blocking on the full history and every one is let go, successful, as room comes. The reader gets each
 * thread's samples once and in order.
 */
TEST_F(TwoParticipantsWriterBlocking, ThreadsBlockedOnOneWriterAllGoOnAsTheReaderTakes)
{
    for (const auto &c : kHistories) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints({(DDS_Long)kKeyedOctetsBound * 3, 0u}, false, c.adjust));
        Watchdog watchdog(20 * (int)kKeyedOctetsBound, "threads blocked on one writer");
        const uint32_t kThreads = 4;
        const uint32_t kEach = 3 * kBlockingFill;
        std::vector<std::thread> threads;
        std::vector<std::atomic<int>> failures(kThreads);
        for (uint32_t t = 0; t < kThreads; ++t) {
            failures[t] = 0;
            threads.emplace_back([&, t] {
                for (uint32_t k = 1; k <= kEach; ++k) {
                    if (KeyedOctets_write(writer, "t" + std::to_string(t), 1000 * (t + 1) + k) != DDS_RETCODE_OK)
                        ++failures[t];
                }
            });
        }
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)(kThreads * kEach);
            },
            10 * kKeyedOctetsBound);
        for (std::thread &thread : threads)
            thread.join();
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t t = 0; t < kThreads; ++t) {
            EXPECT_EQ(failures[t], 0) << t;
            for (uint32_t k = 1; k <= kEach; ++k)
                expected["t" + std::to_string(t)].push_back(1000 * (t + 1) + k);
        }
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
        EXPECT_EQ(took.size(), (size_t)(kThreads * kEach));
    }
}

/*
 * Two readers of the writer, one on a participant of its own that holds its limit and takes nothing, the other
 * taking as the samples come. Writes blocked without end on the first are let go when it goes, deleted alone or
 * with its participant; the writer then counts one reader, and the reader that stays has every sample once, in
 * order, those written while the writer was blocked among them.
 */
TEST_F(TwoParticipantsWriterBlocking, BlockedWritesGoOnWhenTheFullReaderGoesAndTheOtherLosesNothing)
{
    const struct {
        const char *name;
        bool withParticipant;
    } cases[] = {{"the full reader deleted", false}, {"the full reader's participant deleted", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        /* The fixture's full reader lives on B; the one that takes on a participant of its own. */
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(DDS_DURATION_INFINITE, false));
        DDS_DomainParticipant *third =
            LoopbackParticipant_createDiscovering(factory, TestDomain_for("TwoParticipantsWriterBlocking"));
        ASSERT_NE(third, nullptr);
        ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(third, "DDS::KeyedOctets"), DDS_RETCODE_OK);
        DDS_Topic *thirdTopic = DDS_DomainParticipant_create_topic(third, "BlockingOctets", "DDS::KeyedOctets",
                                                                   &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(thirdTopic, nullptr);
        DDS_Subscriber *thirdSubscriber =
            DDS_DomainParticipant_create_subscriber(third, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(thirdSubscriber, nullptr);
        MatchedCounts stays;
        DDS_DataReader *stayer = KeyedOctets_makeReader(thirdSubscriber, &thirdTopic->description, &stays);
        ASSERT_NE(stayer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 2 && stays.reader == 1; }));

        const uint32_t last = 3 * kBlockingFill;
        std::vector<KeyedOctetsHeld> stayed;
        std::thread taker([&] {
            KeyedOctets_eventually(
                [&] {
                    KeyedOctets_readOrTake(stayer, true, &stayed);
                    return stayed.size() >= (size_t)last;
                },
                5 * kKeyedOctetsBound);
        });
        Watchdog watchdog(10 * (int)kKeyedOctetsBound, "writes blocked on a reader that went");
        std::atomic<uint32_t> written{0};
        std::atomic<int> failed{0};
        std::thread blocked([&] {
            for (uint32_t n = 1; n <= last; ++n) {
                if (KeyedOctets_write(writer, keyOf(n), n) != DDS_RETCODE_OK)
                    ++failed;
                written = n;
            }
        });
        ASSERT_TRUE(readerFull());
        /* Not an assertion of time: writes that all returned would be ones the full history did not block. */
        KeyedOctets_pause(0.3);
        EXPECT_LT(written.load(), last) << "the writes did not block on the full reader";
        if (c.withParticipant) {
            LoopbackParticipant_deleteWith(factory, participants[1], nullptr, subscriber, topics[1]);
            participants[1] = nullptr;
            subscriber = nullptr;
            topics[1] = nullptr;
        } else {
            EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
        }
        reader = nullptr;
        EXPECT_TRUE(KeyedOctets_eventually([&] { return written == last; }));
        blocked.join();
        taker.join();
        EXPECT_EQ(failed, 0);
        EXPECT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }));
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= last; ++n)
            expected[keyOf(n)].push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(stayed), expected);
        EXPECT_EQ(stayed.size(), (size_t)last);
        LoopbackParticipant_deleteWith(factory, third, nullptr, thirdSubscriber, thirdTopic);
    }
}

/*
 * A reader that sends no positive acknowledgements and takes as the samples come: the writer keeps each sample for its
 * keep duration instead, so a write on the full history waits until the oldest one's is over and then succeeds, long
 * before its blocking time. The reader gets every sample once and in order.
 */
TEST_F(TwoParticipantsWriterBlocking, AWriteToAReaderWithoutPositiveAcknowledgementsWaitsForTheKeepDuration)
{
    for (const auto &c : kHistories) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            {(DDS_Long)kKeyedOctetsBound * 3, 0u}, false,
            [&](DDS_DataWriterQos &qos) {
                DDS_RtpsReliableWriterProtocol_t &protocol = qos.protocol.rtps_reliable_writer;
                protocol.disable_positive_acks_min_sample_keep_duration = {0, 200000000u};
                protocol.disable_positive_acks_max_sample_keep_duration = {0, 200000000u};
                protocol.disable_positive_acks_enable_adaptive_sample_keep_duration = DDS_BOOLEAN_FALSE;
                if (c.adjust)
                    c.adjust(qos);
            },
            [](DDS_DataReaderQos &qos) {
                qos.protocol.disable_positive_acks = DDS_BOOLEAN_TRUE;
                qos.resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
            }));
        ASSERT_NO_FATAL_FAILURE(writeEachAtOnceWhileTaking(3 * kBlockingFill));
    }
}

/*
 * The instance limits of a keep-all writer: an instance that holds its limit of samples its reader has not
 * acknowledged holds back writes on it alone, which time out, while another instance takes a write at once; a key
 * past the instances limit is refused, registered or written. Once the reader takes, the full instance goes on, and
 * the reader gets every sample whose write succeeded once, in order.
 */
TEST_F(TwoParticipantsWriterBlocking, AFullInstanceHoldsBackOnlyItsOwnWrites)
{
    const DDS_Long kPerInstance = 3;
    for (const auto &c : kHistories) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints({0, 300000000u}, false, [&](DDS_DataWriterQos &qos) {
            qos.resource_limits.max_samples_per_instance = kPerInstance;
            qos.resource_limits.max_instances = 2;
            qos.resource_limits.initial_instances = 2;
            if (c.adjust)
                c.adjust(qos);
        }));
        /* The reader holds, and acknowledges, the first three; the instance's limit of them waits in the writer. */
        const uint32_t fill = (uint32_t)(kBlockingReaderSamples + kPerInstance);
        for (uint32_t n = 1; n <= fill; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "full", n), DDS_RETCODE_OK) << n;
        ASSERT_TRUE(readerFull());
        EXPECT_EQ(KeyedOctets_write(writer, "full", 100), DDS_RETCODE_TIMEOUT);
        const double started = TestClock_seconds();
        EXPECT_EQ(KeyedOctets_write(writer, "other", 1), DDS_RETCODE_OK);
        /* Not a measure of speed: a write held back by the other instance would time out instead. */
        EXPECT_LT(TestClock_seconds() - started, kKeyedOctetsBound);
        const DDS_ReturnCode_t third = KeyedOctets_write(writer, "third", 1);
        EXPECT_TRUE(third == DDS_RETCODE_TIMEOUT || third == DDS_RETCODE_OUT_OF_RESOURCES) << third;
        EXPECT_EQ(KeyedOctets_handleText(KeyedOctets_register(writer, "third")),
                  KeyedOctets_handleText(DDS_HANDLE_NIL));

        std::vector<KeyedOctetsHeld> took;
        std::thread taker([&] {
            KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)(fill + 2 + 2);
            });
        });
        for (uint32_t n = fill + 1; n <= fill + 2; ++n)
            EXPECT_EQ(KeyedOctets_write(writer, "full", n), DDS_RETCODE_OK) << n;
        EXPECT_EQ(KeyedOctets_write(writer, "other", 2), DDS_RETCODE_OK);
        taker.join();
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::map<std::string, std::vector<uint32_t>> expected;
        for (uint32_t n = 1; n <= fill + 2; ++n)
            expected["full"].push_back(n);
        expected["other"] = {1, 2};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

/*
 * A transient-local keep-all writer keeps what its readers acknowledged for late joiners, but not at the cost of new
 * writes: a full history makes room from its acknowledged samples. With a reader that takes as the samples come, every
 * write succeeds, far past the history's size, without waiting for its blocking time, and the reader gets every sample
 * once and in order.
 */
TEST_F(TwoParticipantsWriterBlocking, ADurableWriterMakesRoomFromAcknowledgedSamples)
{
    for (const auto &c : kHistories) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            {(DDS_Long)kKeyedOctetsBound * 3, 0u}, false,
            [&](DDS_DataWriterQos &qos) {
                qos.durability.kind = DDS_TRANSIENT_LOCAL_DURABILITY_QOS;
                if (c.adjust)
                    c.adjust(qos);
            },
            [](DDS_DataReaderQos &qos) { qos.resource_limits.max_samples = DDS_LENGTH_UNLIMITED; }));
        ASSERT_NO_FATAL_FAILURE(writeEachAtOnceWhileTaking(4 * kBlockingFill));
    }
}

/*
 * A batching writer whose history fills with batches the reader holds no room for: the batch it is filling when it is
 * deleted can no longer be flushed. Deleting the writer gives back what that batch held too (the sanitizer's leak
 * check sees what stays behind).
 */
TEST_F(TwoParticipantsWriterBlocking, ABatchingWriterDeletedWithAFullHistoryGivesBackItsOpenBatch)
{
    ASSERT_NO_FATAL_FAILURE(makeEndpoints({0, 0u}, false, [](DDS_DataWriterQos &qos) {
        qos.batch.enable = DDS_BOOLEAN_TRUE;
        qos.batch.max_samples = 2;
        qos.writer_resource_limits.initial_batches = 4;
        qos.writer_resource_limits.max_batches = 4;
        qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 2;
        qos.resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
        qos.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
    }));
    /* The writer goes without disposing: the history has room for nothing more, and no flush either. */
    uint32_t n = 1;
    while (n < 100 && KeyedOctets_write(writer, keyOf(n), n) == DDS_RETCODE_OK)
        ++n;
    EXPECT_LT(n, 100u) << "the history never filled";
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    writer = nullptr;
}

using BlockingPresLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, true>;

/*
 * With the presentation layer's remote-level messages on, a write that times out on the full history names the reader
 * that holds it back, unbatched or batched, with what that reader described of itself (its name, its queue size) and
 * no failure to read its record.
 */
TEST_F(TwoParticipantsWriterBlocking, ATimedOutWriteReportsTheReaderHoldingItBack)
{
    const struct {
        const char *name;
        void (*adjust)(DDS_DataWriterQos &);
    } cases[] = {
        {"unbatched", nullptr},
        {"batched",
         [](DDS_DataWriterQos &qos) {
             qos.batch.enable = DDS_BOOLEAN_TRUE;
             qos.batch.max_samples = 2;
             qos.resource_limits.max_samples = DDS_LENGTH_UNLIMITED;
             qos.resource_limits.max_samples_per_instance = DDS_LENGTH_UNLIMITED;
             qos.writer_resource_limits.initial_batches = 4;
             qos.writer_resource_limits.max_batches = 4;
             qos.protocol.rtps_reliable_writer.heartbeats_per_max_samples = 2;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints({0, 200000000u}, false, c.adjust, [](DDS_DataReaderQos &qos) {
            qos.subscription_name.name = DDS_String_dup("the full reader");
        }));
        Watchdog watchdog(10 * (int)kKeyedOctetsBound, "writes on a full history");
        BlockingPresLogCapture log;
        log.collectAgain();
        DDS_ReturnCode_t result = DDS_RETCODE_OK;
        for (uint32_t n = 1; n < 100 && result == DDS_RETCODE_OK; ++n)
            result = KeyedOctets_write(writer, keyOf(n), n);
        EXPECT_EQ(result, DDS_RETCODE_TIMEOUT);
        EXPECT_TRUE(log.contains("Timeout due to remote reader")) << log.output();
        EXPECT_TRUE(log.contains("\tRemote reader: \"the full reader")) << log.output();
        /* The reader announces a queue of one sample; none at all would mean its description was not read. */
        EXPECT_TRUE(log.contains("\tReader's max samples: 1\n")) << log.output();
        EXPECT_FALSE(log.contains("pres psRemoteReader")) << log.output();
    }
}

} // namespace
