/*
 * Two participants of a process whose signal handlers do not restart system calls, while signals land on every
 * thread (the participants' receive, event and database threads included) many times a millisecond: discovery,
 * reliable data over each transport, a write that blocks on a full history and the deletions all end as they would
 * without the signals. Nothing is lost, nothing stalls, and a blocked write times out only after its whole blocking
 * time.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "support/OdbcTestDatabase.h"
#include "support/SelfProcess.h"
#include "support/SignalStorm.h"
#include "support/Watchdog.h"

namespace {

class TwoParticipantsUnderSignals : public ::testing::Test, protected LoopbackPair {
protected:
    void SetUp() override
    {
        if (QEL_SIGNAL_STORM_UNSUPPORTED)
            GTEST_SKIP() << QEL_SIGNAL_STORM_UNSUPPORTED_REASON;
        SignalStorm_start(&storm);
    }
    void TearDown() override
    {
        if (QEL_SIGNAL_STORM_UNSUPPORTED)
            return;
        {
            /* Deleting the participants stops their threads, which must end under the signals too. */
            Watchdog bound(120, "deleting the participants under signals");
            deleteAll();
        }
        SignalStorm_stop(&storm);
    }

    /* Both participants with the transports of mask (shared memory's queue as large as given), a reader, a writer. */
    void makeEndpoints(DDS_Long transports, const char *sharedQueueBytes,
                       const std::function<void(DDS_DataReaderQos &)> &adjustReader,
                       const std::function<void(DDS_DataWriterQos &)> &adjustWriter)
    {
        matched.reset();
        LoopbackProperties properties;
        if (sharedQueueBytes != nullptr)
            properties.push_back({"dds.transport.shmem.builtin.receive_buffer_size", sharedQueueBytes});
        makeDiscovering("TwoParticipantsUnderSignals", "SignalledOctets", "DDS::KeyedOctets",
                        DDS_KeyedOctetsTypeSupport_register_type, properties,
                        [transports](DDS_DomainParticipantQos *qos) { qos->transport_builtin.mask = transports; });
        if (HasFatalFailure())
            return;
        reader = KeyedOctets_makeReader(subscriber, &topics[1]->description, &matched, adjustReader);
        ASSERT_NE(reader, nullptr);
        writer = KeyedOctets_makeReliableWriter(publisher, topics[0], &matched, adjustWriter);
        ASSERT_NE(writer, nullptr);
        ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.both(1); }));
    }

    SignalStorm storm;
    MatchedCounts matched;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
};

} // namespace

/* Every sample written arrives once and in order, over UDP alone and with shared memory beside it. */
TEST_F(TwoParticipantsUnderSignals, ReliableSamplesAllArriveInOrderOverEachTransport)
{
    const struct {
        const char *name;
        DDS_Long transports;
        const char *sharedQueueBytes; /* a large queue: its memory takes many signals' time to reserve */
    } cases[] = {{"UDPv4", 1, nullptr}, {"UDPv4 and shared memory", 3, "67108864"}};
    const uint32_t count = 300;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        deleteAll();
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(c.transports, c.sharedQueueBytes, {}, {}));
        for (uint32_t n = 1; n <= count; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, "signalled", n), DDS_RETCODE_OK) << n;
        std::vector<KeyedOctetsHeld> took = KeyedOctets_takeUntil(reader, count);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::vector<uint32_t> expected;
        for (uint32_t n = 1; n <= count; ++n)
            expected.push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(took)["signalled"], expected);
        EXPECT_EQ(took.size(), (size_t)count);
    }
    EXPECT_GT(SignalStorm_delivered().load(), 0u);
}

/*
 * A keep-all writer whose reader holds its limit and takes none: a write blocks for the whole blocking time before it
 * fails with TIMEOUT, however often it is interrupted; once the reader takes, a blocked write goes on with OK. The
 * writer's history in memory, and in a database (whose connection's calls are interrupted too).
 */
TEST_F(TwoParticipantsUnderSignals, ABlockedWriteEndsAfterItsBlockingTimeOrWithRoom)
{
    const struct {
        const char *name;
        const char *dsn; /* the history's database, or null for memory */
    } cases[] = {{"its history in memory", nullptr},
                 {"its history in SQLite", OdbcTestDatabase::sqliteDsn},
                 {"its history in PostgreSQL", OdbcTestDatabase::postgresDsn}};
    const DDS_Long writerSamples = 8;
    const DDS_Long readerSamples = 3;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        deleteAll();
        if (c.dsn != nullptr) {
            /* The test's own tools (a server started, a shell run) are not what is tested: no signals meanwhile. */
            SignalStorm_stop(&storm);
            const bool ready = OdbcTestDatabase::instance().reset(c.dsn);
            SignalStorm_start(&storm);
            if (!ready) {
                ADD_FAILURE() << OdbcTestDatabase::instance().postgresProblem();
                continue;
            }
        }
        ASSERT_NO_FATAL_FAILURE(makeEndpoints(
            1, nullptr,
            [&](DDS_DataReaderQos &qos) {
                qos.resource_limits.max_samples = readerSamples;
                qos.resource_limits.initial_samples = 1;
            },
            [&](DDS_DataWriterQos &qos) {
                qos.reliability.max_blocking_time = {0, 500000000u};
                qos.resource_limits.max_samples = writerSamples;
                qos.resource_limits.max_samples_per_instance = writerSamples;
                qos.resource_limits.initial_samples = writerSamples;
                if (c.dsn != nullptr) {
                    DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_writer.history.plugin_name",
                                                             "dds.data_writer.history.odbc_plugin.builtin",
                                                             DDS_BOOLEAN_FALSE);
                    DDS_PropertyQosPolicyHelper_add_property(
                        &qos.property, "dds.data_writer.history.odbc_plugin.builtin.dsn", c.dsn, DDS_BOOLEAN_FALSE);
                }
            }));
        /* The reader acknowledges what it holds: the writer's history fills with as many samples more. */
        const uint32_t fill = (uint32_t)(writerSamples + readerSamples);
        for (uint32_t n = 1; n <= fill; ++n)
            ASSERT_EQ(KeyedOctets_write(writer, n % 2 == 0 ? "even" : "odd", n), DDS_RETCODE_OK) << n;
        ASSERT_TRUE(KeyedOctets_eventually([&] {
            std::vector<KeyedOctetsHeld> held;
            KeyedOctets_readOrTake(reader, false, &held);
            return held.size() == (size_t)readerSamples;
        }));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const double started = TestClock_seconds();
            EXPECT_EQ(KeyedOctets_write(writer, "odd", 1001), DDS_RETCODE_TIMEOUT) << attempt;
            const double blocked = TestClock_seconds() - started;
            EXPECT_GE(blocked, 0.5 - 0.01) << attempt;
            EXPECT_LT(blocked, kKeyedOctetsBound) << attempt;
        }
        std::vector<KeyedOctetsHeld> took;
        std::thread taker([&] {
            SignalStorm_sleepMs(200);
            KeyedOctets_eventually([&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)fill + 1;
            });
        });
        EXPECT_EQ(KeyedOctets_write(writer, "even", 1002), DDS_RETCODE_OK);
        taker.join();
        std::vector<uint32_t> odd, even;
        for (uint32_t n = 1; n <= fill; ++n)
            (n % 2 == 0 ? even : odd).push_back(n);
        even.push_back(1002);
        std::map<std::string, std::vector<uint32_t>> expected = {{"even", even}, {"odd", odd}};
        EXPECT_EQ(KeyedOctets_numbersByKey(took), expected);
    }
}

namespace {

/* The peer process's orders: "<domain>,<descriptor of the go pipe's read end>". */
const char *const kUnderSignalsPeerVariable = "QEL_TWO_PROCESSES_UNDER_SIGNALS_PEER";
const uint32_t kUnderSignalsSamples = 300;

/* A participant that talks over shared memory only, discovery included. */
DDS_DomainParticipant *TwoProcessesUnderSignals_createParticipant(DDS_Long domain)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeDiscoveringQos(factory, &qos);
    qos.transport_builtin.mask = DDS_TRANSPORTBUILTIN_SHMEM;
    DDS_StringSeq_from_delimited_string(&qos.discovery.initial_peers, "builtin.shmem://", ',');
    return KeyedOctets_createParticipant(factory, domain, &qos, "DDS::KeyedOctets");
}

/* Whether the parent closed the go pipe within the seconds given; a signal does not end the wait. */
bool TwoProcessesUnderSignals_toldToEnd(int fd, double seconds)
{
    const double until = TestClock_seconds() + seconds;
    while (TestClock_seconds() < until) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, 100) > 0)
            return true;
    }
    return false;
}

} // namespace

/*
 * Reliable data from a writer in another process over shared memory, both processes under signals: every sample
 * arrives once and in order, and the other process ends cleanly.
 */
TEST(TwoProcessesUnderSignals, ReliableSamplesCrossSharedMemoryBetweenProcesses)
{
    if (QEL_SIGNAL_STORM_UNSUPPORTED)
        GTEST_SKIP() << QEL_SIGNAL_STORM_UNSUPPORTED_REASON;
    const DDS_Long domain = TestDomain_for("TwoProcessesUnderSignals");
    ASSERT_GE(domain, 0) << "no test domain left";
    int goPipe[2];
    ASSERT_EQ(pipe2(goPipe, O_CLOEXEC), 0);
    fcntl(goPipe[0], F_SETFD, 0);
    const pid_t peer =
        SelfProcess_start("test_dds_domain", "TwoProcessesUnderSignalsPeer.WritesAsTold", kUnderSignalsPeerVariable,
                          std::to_string(domain) + "," + std::to_string(goPipe[0]));
    close(goPipe[0]);
    ASSERT_GT(peer, 0);
    SignalStorm storm;
    SignalStorm_start(&storm);
    {
        Watchdog bound(180, "the reader of the two processes under signals");
        DDS_DomainParticipant *participant = TwoProcessesUnderSignals_createParticipant(domain);
        ASSERT_NE(participant, nullptr);
        DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "SignalledOctets", "DDS::KeyedOctets",
                                                              &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(topic, nullptr);
        DDS_Subscriber *subscriber =
            DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(subscriber, nullptr);
        MatchedCounts matched;
        DDS_DataReader *reader = KeyedOctets_makeReader(subscriber, &topic->description, &matched);
        ASSERT_NE(reader, nullptr);
        /* The writer's process starts its participant meanwhile: a wider bound than for one process. */
        std::vector<KeyedOctetsHeld> took;
        KeyedOctets_eventually(
            [&] {
                KeyedOctets_readOrTake(reader, true, &took);
                return took.size() >= (size_t)kUnderSignalsSamples;
            },
            60);
        KeyedOctets_pause(0.2);
        KeyedOctets_readOrTake(reader, true, &took);
        std::vector<uint32_t> expected;
        for (uint32_t n = 1; n <= kUnderSignalsSamples; ++n)
            expected.push_back(n);
        EXPECT_EQ(KeyedOctets_numbersByKey(took)["signalled"], expected);
        EXPECT_EQ(took.size(), (size_t)kUnderSignalsSamples);
        close(goPipe[1]);
        int status = -1;
        SelfProcess_awaitExit(peer, 60, &status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer's process ended with " << status;
        LoopbackParticipant_deleteWith(DDS_DomainParticipantFactory_get_instance(), participant, nullptr, subscriber,
                                       topic);
    }
    SignalStorm_stop(&storm);
}

/* The writer's side of the test above, in the process it starts. */
TEST(TwoProcessesUnderSignalsPeer, WritesAsTold)
{
    const char *text = getenv(kUnderSignalsPeerVariable);
    if (text == nullptr) {
        GTEST_SKIP() << "run by the two-process test under signals only";
    }
    int domain = -1, go = -1;
    ASSERT_EQ(sscanf(text, "%d,%d", &domain, &go), 2) << text;
    SignalStorm storm;
    SignalStorm_start(&storm);
    DDS_DomainParticipant *participant = TwoProcessesUnderSignals_createParticipant(domain);
    ASSERT_NE(participant, nullptr);
    DDS_Topic *topic = DDS_DomainParticipant_create_topic(participant, "SignalledOctets", "DDS::KeyedOctets",
                                                          &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    MatchedCounts matched;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &matched);
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return matched.writer == 1; }, 60));
    for (uint32_t n = 1; n <= kUnderSignalsSamples; ++n)
        ASSERT_EQ(KeyedOctets_write(writer, "signalled", n), DDS_RETCODE_OK) << n;
    /* The writer stays until the reader took everything: its repairs may still be needed. */
    EXPECT_TRUE(TwoProcessesUnderSignals_toldToEnd(go, 120));
    LoopbackParticipant_deleteWith(DDS_DomainParticipantFactory_get_instance(), participant, publisher, nullptr, topic);
    SignalStorm_stop(&storm);
}
