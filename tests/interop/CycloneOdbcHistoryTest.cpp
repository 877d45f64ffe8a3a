/*
 * Our transient-local reliable writer with its history in a database (SQLite, and PostgreSQL), and the same writer
 * with its history in memory beside it, to a Cyclone DDS reader (tests/interop/CycloneOctetsPeer.c) over loopback:
 * every case runs over each history, so that where the database history parts from the memory one shows.
 *
 * A late Cyclone reader gets what the writer kept (the last two of each instance, or everything), once and in order
 * within its instance, then the live samples, also when both sides lose datagrams and the repairs come from the
 * tables. Instances disposed before the reader joins and after reach it in those states.
 *
 * Our writer, in a process of its own whose participant and writer keep their GUID, is SIGKILLed in the middle of
 * its stream and started again over the same tables: a Cyclone reader that stayed up and one that joins afterwards
 * take every write returned before the kill once, in order and whole, and the restarted writer's samples after them;
 * the instance disposed before the kill stays disposed.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe, within an alarm: a hang fails the
 * test instead of holding the program. A host without the Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/OdbcTestDatabase.h"
#include "support/SelfProcess.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

const char *const kTopic = "InteropOdbcHistory";
const char *const kReturnTopic = "InteropOdbcHistoryBack";

/*
 * Where our writer keeps its history: in memory (no data source), or in a database; there with the instances' state
 * in memory, or in the tables with room in memory for one instance and one sample, so that serving a reader reads
 * them back.
 */
struct History {
    const char *name;
    const char *dsn;
    bool uncached;
};
const History kHistories[] = {{"Memory", nullptr, false},
                              {"Sqlite", OdbcTestDatabase::sqliteDsn, false},
                              {"Postgres", OdbcTestDatabase::postgresDsn, false},
                              {"SqliteUncached", OdbcTestDatabase::sqliteDsn, true},
                              {"PostgresUncached", OdbcTestDatabase::postgresDsn, true}};

/* A writer's history as given. */
void useHistory(Endpoint *setup, const History &history)
{
    setup->historyDsn = history.dsn;
    if (history.uncached)
        setup->historyAttributes = {
            {"in_memory_state", "0"}, {"instance_cache_max_size", "1"}, {"sample_cache_max_size", "1"}};
}

/*
 * The history's tables emptied, in the test's own process before the exchange's child is forked (the PostgreSQL
 * server is the program's); false when its database cannot run.
 */
bool freshHistory(const char *dsn)
{
    OdbcTestDatabase &databases = OdbcTestDatabase::instance();
    const bool ready = dsn == nullptr || databases.reset(dsn);
    EXPECT_TRUE(ready) << databases.postgresProblem();
    return ready;
}

/*
 * Runs the exchange once over each history (the databases' alone, when told), each from a fresh database, and checks
 * what each run reported.
 */
void overEachHistory(const std::function<int(int, Report, const History &)> &exchange,
                     const std::map<std::string, std::string> &expected, bool lossy, bool databasesOnly = false)
{
    for (const History &history : kHistories) {
        if (databasesOnly && history.dsn == nullptr)
            continue;
        SCOPED_TRACE(history.name);
        if (!freshHistory(history.dsn))
            return;
        const std::string text = runExchange(
            "CycloneOdbcHistory", [&](int domain, Report report) { return exchange(domain, report, history); });
        expectReported(text, expected, lossy);
    }
}

/* As in the memory-history durability cases: 0 .. 11 on the three instances in turn, 12 .. 14 all on the first. */
const int kHistory = 15;
const int kLive = 3;
int keyOf(uint32_t number)
{
    return number >= 12 && number < (uint32_t)kHistory ? 0 : (int)(number % 3);
}

/* "key:number" of each, as taken: a failure shows what came. */
std::string listed(const std::vector<Took> &took)
{
    std::string text;
    for (const Took &each : took)
        text += (text.empty() ? "" : " ") + each.key + ":" + std::to_string(each.number) + (each.whole ? "" : "(bad)");
    return text;
}

struct LateCase {
    const char *name;
    int32_t depth; /* the writer's keep-last depth; 0 keep all */
    uint32_t dropPpm;
    int size = 64; /* larger than a datagram: repairs are of fragments */
};

/* What a writer of that depth keeps of the history written. */
std::vector<uint32_t> keptOf(int32_t depth)
{
    std::vector<uint32_t> kept;
    for (int n = 0; n < kHistory; ++n) {
        int newer = 0;
        for (int later = n + 1; later < kHistory; ++later)
            newer += keyOf((uint32_t)later) == keyOf((uint32_t)n) ? 1 : 0;
        if (depth == 0 || newer < depth)
            kept.push_back((uint32_t)n);
    }
    return kept;
}

int lateJoiner(int domain, const LateCase &c, const History &history, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    Endpoint durable;
    durable.durable = true;
    durable.depth = c.depth;
    useHistory(&durable, history);
    durable.asynchronous = c.size > 60000;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    report.put("made_writer", writer != nullptr);
    if (writer == nullptr)
        return 1;
    int failedWrites = 0;
    for (int i = 0; i < kHistory; ++i)
        failedWrites += write(writer, "ours-" + std::to_string(keyOf((uint32_t)i)), (uint32_t)i, c.size) ? 0 : 1;

    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "reader.durable"},
                    lossyCycloneConfiguration((int)(c.dropPpm / 1000)))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(local.writerEvents.matched == 1 && peer.printed("matched subscription 1")) && now() < until &&
           peer.poll(20)) {
    }
    report.put("matched", local.writerEvents.matched == 1 && peer.printed("matched subscription 1"));
    const std::vector<uint32_t> kept = keptOf(c.depth);
    std::vector<Took> took = awaitPeerTook(&peer, 0, kept.size(), 30);
    report.put("cyclone_took_kept", takenOnceInOrder(took, "ours-", kept, keyOf));

    for (int i = kHistory; i < kHistory + kLive; ++i)
        failedWrites += write(writer, "ours-" + std::to_string(keyOf((uint32_t)i)), (uint32_t)i, c.size) ? 0 : 1;
    report.put("our_failed_writes", std::to_string(failedWrites));
    std::vector<uint32_t> all = kept;
    for (int i = kHistory; i < kHistory + kLive; ++i)
        all.push_back((uint32_t)i);
    awaitPeerTook(&peer, 0, all.size(), 30);
    /* Whatever would come twice comes with the last. */
    for (const double linger = now() + 0.5; now() < linger && peer.poll(10);) {
    }
    took = awaitPeerTook(&peer, 0, 0, 0);
    report.put("cyclone_took_kept_then_live", takenOnceInOrder(took, "ours-", all, keyOf));
    report.put("cyclone_took_list", listed(took));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneOdbcHistoryLateJoiner : public ::testing::TestWithParam<LateCase> {};

TEST_P(CycloneOdbcHistoryLateJoiner, GetsTheKeptSamplesOnceInOrderThenTheLiveOnes)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const LateCase c = GetParam();
    overEachHistory(
        [&](int domain, Report report, const History &history) { return lateJoiner(domain, c, history, report); },
        {
            {"made_writer", "1"},
            {"matched", "1"},
            {"cyclone_took_kept", "1"},
            {"our_failed_writes", "0"},
            {"cyclone_took_kept_then_live", "1"},
            {"cyclone_left", "1"},
            {"deleted", "1"},
        },
        c.dropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneOdbcHistoryLateJoiner,
                         ::testing::Values(LateCase{"KeepLastTwo", 2, 0}, LateCase{"KeepAll", 0, 0},
                                           LateCase{"KeepLastTwoLossy", 2, 100000}, LateCase{"KeepAllLossy", 0, 100000},
                                           LateCase{"KeepLastTwoFragmentedLossy", 2, 100000, 100000},
                                           LateCase{"KeepAllFragmentedLossy", 0, 100000, 100000}),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

/*
 * The writer writes on, numbers 0 .. kStreamed - 1 on the three instances in turn, two milliseconds apart, while a
 * Cyclone reader joins: the historical samples served from the history and the live ones meet in its stream without
 * a sample lost, given twice or out of order within its instance (keep all); a keep-last writer may have replaced
 * what the reader had not been given yet, but not the last of each instance, nor put one out of order.
 */
const uint32_t kStreamed = 400;
const uint32_t kJoinAfter = 60;

int joinWhileWriting(int domain, const LateCase &c, const History &history, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    Endpoint durable;
    durable.durable = true;
    durable.depth = c.depth;
    useHistory(&durable, history);
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    report.put("made_writer", writer != nullptr);
    if (writer == nullptr)
        return 1;
    std::atomic<uint32_t> written{0};
    std::atomic<int> failed{0};
    std::thread writing([&] {
        for (uint32_t n = 0; n < kStreamed; ++n) {
            if (!write(writer, "ours-" + std::to_string(n % 3), n, c.size))
                ++failed;
            written = n + 1;
            usleep(2000);
        }
    });
    while (written < kJoinAfter)
        usleep(1000);
    /*
     * A Cyclone reader that joins a stream holds the live samples apart while it catches up on the history, and a
     * sample its catch-up store turned away when full is lost for good: once in step with the writer, the reader
     * acknowledges it without ever taking it. Here the catch-up, slowed by the losses and the peer's pace of asking,
     * can outlast the 128 samples the store holds by default; the peer's holds the whole stream.
     */
    interop::PeerProcess peer;
    const bool started = peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "reader.durable"},
                                    lossyCycloneConfiguration((int)(c.dropPpm / 1000), (int)kStreamed));
    writing.join();
    if (!started) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    report.put("our_failed_writes", std::to_string(failed.load()));
    std::vector<Took> took;
    for (const double until = now() + 60; now() < until && peer.poll(10);) {
        took = awaitPeerTook(&peer, 0, 0, 0);
        bool last = false;
        for (const Took &each : took)
            last = last || each.number == kStreamed - 1;
        if (last && (c.depth != 0 || took.size() >= kStreamed))
            break;
    }
    for (const double linger = now() + 0.5; now() < linger && peer.poll(10);) {
    }
    took = awaitPeerTook(&peer, 0, 0, 0);
    std::string verdict = "ok";
    std::map<std::string, uint32_t> lastOfKey;
    std::map<uint32_t, int> seen;
    for (const Took &each : took) {
        const auto last = lastOfKey.find(each.key);
        if (!each.whole || each.number >= kStreamed || each.key != "ours-" + std::to_string(each.number % 3) ||
            seen[each.number]++ != 0 || (last != lastOfKey.end() && last->second > each.number)) {
            verdict = "wrong at " + each.key + ":" + std::to_string(each.number);
            break;
        }
        lastOfKey[each.key] = each.number;
    }
    for (uint32_t n = c.depth == 0 ? 0 : kStreamed - 3; verdict == "ok" && n < kStreamed; ++n) {
        if (seen.count(n) == 0)
            verdict = "missing " + std::to_string(n);
    }
    report.put("cyclone_took", verdict);
    report.put("cyclone_took_count", std::to_string(took.size()));
    /* A rare failure here has to be read from its report alone: what came, in the order it came. */
    if (verdict != "ok")
        report.put("cyclone_took_list", listed(took));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneOdbcHistoryJoinWhileWriting : public ::testing::TestWithParam<LateCase> {};

TEST_P(CycloneOdbcHistoryJoinWhileWriting, HistoryAndLiveSamplesMeetOnceInOrder)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const LateCase c = GetParam();
    overEachHistory(
        [&](int domain, Report report, const History &history) { return joinWhileWriting(domain, c, history, report); },
        {
            {"made_writer", "1"},
            {"our_failed_writes", "0"},
            {"cyclone_took", "ok"},
            {"cyclone_left", "1"},
            {"deleted", "1"},
        },
        c.dropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneOdbcHistoryJoinWhileWriting,
                         ::testing::Values(LateCase{"KeepLastTwo", 2, 0}, LateCase{"KeepAll", 0, 0},
                                           LateCase{"KeepLastTwoLossy", 2, 100000},
                                           LateCase{"KeepAllLossy", 0, 100000}),
                         [](const ::testing::TestParamInfo<LateCase> &info) { return std::string(info.param.name); });

/* What the peer took of one of our instances (its "states" option): numbers in the order taken, the last state. */
struct PeerInstance {
    std::vector<uint32_t> numbers;
    bool whole = true;
    std::string state;
};

/*
 * The instances the peer took of ours, by key. A disposal reaches the peer's application with the sample before it
 * or on its own, as it comes while the peer takes or not: the last state, not each, is what the writer decided.
 */
std::map<std::string, PeerInstance> peerInstances(const interop::PeerProcess &peer)
{
    std::map<std::string, PeerInstance> byKey;
    for (const std::string &line : peer.lines) {
        std::istringstream in(line);
        std::string word, key;
        if (!(in >> word >> key) || (word != "took" && word != "instance"))
            continue;
        PeerInstance &instance = byKey[key];
        uint32_t number = 0, length = 0;
        std::string verdict;
        if (word == "took" && in >> number >> length >> verdict >> instance.state) {
            instance.numbers.push_back(number);
            instance.whole = instance.whole && verdict == "ok";
        } else if (word == "instance") {
            in >> instance.state;
        }
    }
    return byKey;
}

/* The same as text, keys in order: "ours-1 1,6 alive;ours-2 - disposed" ("-" no sample, "(bad)" one torn). */
std::string peerInstanceLines(const interop::PeerProcess &peer)
{
    std::string text;
    for (const auto &each : peerInstances(peer)) {
        std::string numbers;
        for (uint32_t number : each.second.numbers)
            numbers += (numbers.empty() ? "" : ",") + std::to_string(number);
        text += (text.empty() ? "" : ";") + each.first + " " + (numbers.empty() ? "-" : numbers) +
                (each.second.whole ? "" : "(bad)") + " " + each.second.state;
    }
    return text;
}

/* Waits until the peer printed the lines expected about our instances, then a little longer; what it printed. */
std::string settledInstanceLines(interop::PeerProcess *peer, const std::string &expected)
{
    for (const double until = now() + 20; peerInstanceLines(*peer) != expected && now() < until && peer->poll(10);) {
    }
    for (const double linger = now() + 0.5; now() < linger && peer->poll(10);) {
    }
    return peerInstanceLines(*peer);
}

struct InstancesCase {
    const char *name;
    int32_t depth;
    const char *before; /* what the late reader takes of the instances as left before it joined */
    const char *after;  /* and in all, once the writer changed them again */
};

/*
 * Our transient-local writer writes ours-0, writes and disposes ours-1, writes ours-2 twice, and writes ours-3,
 * disposes it and writes it again, before Cyclone's reader exists. Once it joined, ours-0 is disposed, ours-1
 * written again and ours-3 disposed again.
 */
int instancesExchange(int domain, const InstancesCase &c, const History &history, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint durable;
    durable.durable = true;
    durable.depth = c.depth;
    useHistory(&durable, history);
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    report.put("made_writer", writer != nullptr);
    if (writer == nullptr)
        return 1;
    report.put("wrote_before", write(writer, "ours-0", 0, 64) && write(writer, "ours-1", 1, 64) &&
                                   dispose(writer, "ours-1") && write(writer, "ours-2", 2, 64) &&
                                   write(writer, "ours-2", 3, 64) && write(writer, "ours-3", 4, 64) &&
                                   dispose(writer, "ours-3") && write(writer, "ours-3", 5, 64));
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "reader.durable", "states"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(local.writerEvents.matched == 1 && peer.printed("matched subscription 1")) && now() < until &&
           peer.poll(20)) {
    }
    report.put("matched", local.writerEvents.matched == 1 && peer.printed("matched subscription 1"));
    report.put("cyclone_saw_before", settledInstanceLines(&peer, c.before));
    report.put("wrote_after", dispose(writer, "ours-0") && write(writer, "ours-1", 6, 64) && dispose(writer, "ours-3"));
    report.put("cyclone_saw_after", settledInstanceLines(&peer, c.after));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneOdbcHistoryInstances : public ::testing::TestWithParam<InstancesCase> {};

/*
 * The late reader takes what the writer kept of each instance and its state (a keep-last writer's disposal replaced
 * the sample before it), then the live disposals and the sample of ours-1 reborn.
 */
TEST_P(CycloneOdbcHistoryInstances, DisposedBeforeAndAfterTheReaderJoins)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const InstancesCase c = GetParam();
    overEachHistory([&](int domain, Report report,
                        const History &history) { return instancesExchange(domain, c, history, report); },
                    {
                        {"made_writer", "1"},
                        {"wrote_before", "1"},
                        {"matched", "1"},
                        {"cyclone_saw_before", c.before},
                        {"wrote_after", "1"},
                        {"cyclone_saw_after", c.after},
                        {"cyclone_left", "1"},
                        {"deleted", "1"},
                    },
                    false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneOdbcHistoryInstances,
    ::testing::Values(InstancesCase{"KeepLastOne", 1, "ours-0 0 alive;ours-1 - disposed;ours-2 3 alive;ours-3 5 alive",
                                    "ours-0 0 disposed;ours-1 6 alive;ours-2 3 alive;ours-3 5 disposed"},
                      InstancesCase{"KeepAll", 0, "ours-0 0 alive;ours-1 1 disposed;ours-2 2,3 alive;ours-3 4,5 alive",
                                    "ours-0 0 disposed;ours-1 1,6 alive;ours-2 2,3 alive;ours-3 4,5 disposed"}),
    [](const ::testing::TestParamInfo<InstancesCase> &info) { return std::string(info.param.name); });

/*
 * The writer killed and restarted: its first life writes three samples of "gone" (0 .. 2), disposes it (operation 3),
 * then numbers from 4 on under "ours-<n % 3>", reporting each operation that returned; it is SIGKILLed at a seeded
 * point. The second life, over the same tables and under the same GUIDs, writes two samples numbered from
 * kSecondLife, then two more once told.
 */
const uint32_t kGoneWrites = 3;
const uint32_t kDisposal = 3;
const uint32_t kSecondLife = 1000000;
/* What the second life reports once it restored and wrote its first two samples, and once it wrote the others. */
const uint32_t kRestored = 0xFFFFFFF0u;
const uint32_t kWroteLater = 0xFFFFFFF1u;
/* The writer's participant and writer: the same GUID in both lives. */
const DDS_UnsignedLong kHostId = 0x0D0DC001u;
const DDS_UnsignedLong kAppId = 0x0D0DC002u;
const uint32_t kObjectId = 0x61;

struct KilledCase {
    const char *name;
    unsigned seed;            /* of the kill's point, and the participant's instance word */
    int size;                 /* larger than a datagram: the kill may land inside a sample's fragments */
    uint32_t dropPpm = 0;     /* of our sends and of Cyclone's: repairs after the restart come from the tables */
    int32_t commitVolume = 1; /* the writes the history commits at once: those not committed at the kill are lost */
    int32_t depth = 0;        /* the writer's keep-last depth; 0 keep all */
};

std::string killedKeyOf(uint32_t n)
{
    return n < kGoneWrites ? "gone" : "ours-" + std::to_string(n % 3);
}

bool report32(int fd, uint32_t value)
{
    return write(fd, &value, sizeof(value)) == (ssize_t)sizeof(value);
}

/* One life of the writer, in a process of its own. */
int killedWriterLife(int domain, const History &history, const KilledCase &c, int life, int reports, int go)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [&c](DDS_DomainParticipantQos *qos) {
        qos->wire_protocol.rtps_host_id = kHostId;
        qos->wire_protocol.rtps_app_id = kAppId;
        qos->wire_protocol.rtps_instance_id = c.seed;
    });
    Endpoint durable;
    durable.durable = true;
    useHistory(&durable, history);
    durable.objectId = kObjectId;
    durable.asynchronous = c.size > 60000;
    durable.checkpointVolume = c.commitVolume;
    durable.depth = c.depth;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, durable) : nullptr;
    if (writer == nullptr)
        return 2;
    if (life == 1) {
        /* Told once the reader that stays up matched: it takes the stream as it is written. */
        if (interop::readLine(go, 60) != "write")
            return 6;
        for (uint32_t n = 0;; ++n) {
            bool done = false;
            if (n == kDisposal) {
                done = octets::dispose(writer, "gone");
            } else {
                done = octets::write(writer, killedKeyOf(n), n, c.size);
            }
            if (!done || !report32(reports, n))
                return 4;
            usleep(c.size > 60000 ? 5000 : 2000);
        }
    }
    for (uint32_t n = kSecondLife; n < kSecondLife + 2; ++n) {
        if (!octets::write(writer, killedKeyOf(n), n, c.size))
            return 4;
    }
    if (!report32(reports, kRestored))
        return 5;
    char byte = 0;
    if (read(go, &byte, 1) != 1)
        return 6;
    for (uint32_t n = kSecondLife + 2; n < kSecondLife + 4; ++n) {
        if (!octets::write(writer, killedKeyOf(n), n, c.size))
            return 4;
    }
    if (!report32(reports, kWroteLater))
        return 5;
    /* Serves the readers' repairs until told to end. */
    while (read(go, &byte, 1) > 0) {
    }
    const bool deleted = local.deleteAll();
    if (lossy != nullptr)
        lossy->base.delete_plugin(&lossy->base, nullptr);
    return deleted ? 0 : 1;
}

/*
 * Whether what a peer took is every operation returned before the kill once (the one in flight besides, perhaps;
 * of those committed, when the history commits several at once; with required false, any of them), in order
 * within its key and whole, then the second life's four samples (with restarted false, any of them), "gone"
 * disposed and the others alive; else what is wrong.
 */
std::string checkKilledStream(const interop::PeerProcess &peer, uint32_t reported, uint32_t committed,
                              bool required = true, bool restarted = true)
{
    const std::map<std::string, PeerInstance> instances = peerInstances(peer);
    std::map<uint32_t, int> seen;
    for (const auto &each : instances) {
        const PeerInstance &instance = each.second;
        if (!instance.whole)
            return "a torn sample of " + each.first;
        if (!std::is_sorted(instance.numbers.begin(), instance.numbers.end()) ||
            std::adjacent_find(instance.numbers.begin(), instance.numbers.end()) != instance.numbers.end())
            return each.first + " taken twice or out of order";
        for (uint32_t n : instance.numbers) {
            if (killedKeyOf(n) != each.first || n == kDisposal || (n > reported + 1 && n < kSecondLife) ||
                n >= kSecondLife + 4)
                return std::to_string(n) + " on " + each.first;
            ++seen[n];
        }
        if (each.second.state != (each.first == "gone" ? "disposed" : "alive"))
            return each.first + " " + each.second.state;
    }
    for (uint32_t n = 0; required && n <= committed; ++n) {
        if (n != kDisposal && seen.count(n) == 0)
            return "write " + std::to_string(n) + " missing; " + std::to_string(reported) + " returned";
    }
    for (uint32_t n = kSecondLife; restarted && n < kSecondLife + 4; ++n) {
        if (seen.count(n) == 0)
            return "restarted write " + std::to_string(n) + " missing";
    }
    return !required || instances.count("gone") != 0 ? "ok" : "gone never taken";
}

/*
 * Whether a keep-last writer's late reader, joined after the restart, took per key exactly the last depth samples of
 * the operations stored before it joined (those returned before the kill, the one in flight if the reader has it,
 * the second life's first two), then the two written after; "gone" with its disposal among its last; else what.
 */
std::string keptAfterTheKill(const interop::PeerProcess &peer, uint32_t reported, int32_t depth)
{
    const std::map<std::string, PeerInstance> instances = peerInstances(peer);
    bool inFlight = false;
    for (const auto &each : instances)
        inFlight = inFlight || std::find(each.second.numbers.begin(), each.second.numbers.end(), reported + 1) !=
                                   each.second.numbers.end();
    std::map<std::string, std::vector<uint32_t>> stored;
    for (uint32_t n = 0; n <= reported + (inFlight ? 1 : 0); ++n)
        stored[n == kDisposal ? "gone" : killedKeyOf(n)].push_back(n);
    for (uint32_t n = kSecondLife; n < kSecondLife + 2; ++n)
        stored[killedKeyOf(n)].push_back(n);
    for (auto &each : stored) {
        std::vector<uint32_t> &numbers = each.second;
        if (numbers.size() > (size_t)depth)
            numbers.erase(numbers.begin(), numbers.end() - depth);
        numbers.erase(std::remove(numbers.begin(), numbers.end(), kDisposal), numbers.end());
    }
    for (uint32_t n = kSecondLife + 2; n < kSecondLife + 4; ++n)
        stored[killedKeyOf(n)].push_back(n);
    const auto text = [](const std::vector<uint32_t> &numbers) {
        std::string listed;
        for (uint32_t n : numbers)
            listed += (listed.empty() ? "" : ",") + std::to_string(n);
        return listed;
    };
    for (const auto &each : stored) {
        const auto found = instances.find(each.first);
        const std::vector<uint32_t> none;
        const std::vector<uint32_t> &took = found != instances.end() ? found->second.numbers : none;
        if (took != each.second)
            return each.first + " took " + text(took) + ", kept " + text(each.second);
    }
    const auto gone = instances.find("gone");
    if (gone == instances.end() || gone->second.state != "disposed")
        return "gone not disposed";
    return instances.size() == stored.size() ? "ok" : "an instance never written";
}

/* Reads the peer until it took the sample numbered number, or the seconds passed. */
bool awaitPeerNumber(interop::PeerProcess *peer, uint32_t number, double seconds)
{
    const auto took = [&] {
        for (const Took &each : peerTook(*peer)) {
            if (each.number == number)
                return true;
        }
        return false;
    };
    for (const double until = now() + seconds; !took() && now() < until && peer->poll(10);) {
    }
    return took();
}

int killedExchange(int domain, const History &history, const KilledCase &c, Report report)
{
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic,
                                                kReturnTopic,    "reader.durable",       "states"};
    const std::string configuration = lossyCycloneConfiguration((int)(c.dropPpm / 1000));
    interop::PeerProcess stayed;
    if (!stayed.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    std::mt19937 random(c.seed);
    const uint32_t killAfter = 40 + random() % 200;
    OurLife first;
    if (!first.start([&](int reports, int go) { return killedWriterLife(domain, history, c, 1, reports, go); }))
        return 1;
    for (const double until = now() + 30;
         !stayed.printed("matched subscription 1") && now() < until && stayed.poll(20);) {
    }
    report.put("stayed_matched", stayed.printed("matched subscription 1"));
    interop::writeLine(first.go, "write");
    uint32_t reported = 0, n = 0;
    bool going = true;
    while (reported < killAfter && (going = SelfProcess_readReport(first.reports, &n, 30))) {
        reported = n;
        stayed.poll(0);
    }
    report.put("first_wrote", going);
    first.kill();
    /* Reports still in the pipe are operations that returned before the kill. */
    while (read(first.reports, &n, sizeof(n)) == (ssize_t)sizeof(n))
        reported = n;
    report.put("reported", std::to_string(reported));

    OurLife second;
    if (!second.start([&](int reports, int go) { return killedWriterLife(domain, history, c, 2, reports, go); }))
        return 1;
    report.put("restored", SelfProcess_readReport(second.reports, &n, 30) && n == kRestored);
    /*
     * Over a lossy link the reader that stayed up is not held to the restarted writer's samples: it kept our
     * participant and its endpoints from the first life, with the counts of their heartbeats and acknowledgements,
     * which the second life starts again from the beginning; what it lost waits until it takes those counts for new
     * again (seconds, or as long as the first life ran). What it takes must still be right.
     */
    const bool lossy = c.dropPpm != 0;
    if (!lossy)
        report.put("stayed_took_restart", awaitPeerNumber(&stayed, kSecondLife + 1, 60));
    interop::PeerProcess joined;
    if (!joined.start(arguments, configuration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    report.put("joined_took_restart", awaitPeerNumber(&joined, kSecondLife + 1, 30));
    interop::writeLine(second.go, "later");
    report.put("wrote_later", SelfProcess_readReport(second.reports, &n, 30) && n == kWroteLater);
    const bool stayedTook = lossy || awaitPeerNumber(&stayed, kSecondLife + 3, 60);
    const bool joinedTook = awaitPeerNumber(&joined, kSecondLife + 3, 30);
    report.put("took_later", stayedTook && joinedTook);
    /* Whatever would come twice comes with the last. */
    for (const double linger = now() + 0.5; now() < linger;) {
        stayed.poll(5);
        joined.poll(5);
    }
    /* The disposal counts as one write of "gone"'s and is committed with the others. */
    const uint32_t committed = reported - (uint32_t)(c.commitVolume - 1);
    if (c.depth == 0) {
        report.put("stayed", checkKilledStream(stayed, reported, committed, !lossy, !lossy));
        report.put("joined", checkKilledStream(joined, reported, committed));
    } else {
        /* A keep-last writer may replace what the reader that stayed up had not acknowledged yet. */
        report.put("stayed", checkKilledStream(stayed, reported, committed, false, !lossy));
        report.put("joined", keptAfterTheKill(joined, reported, c.depth));
    }
    report.put("second_ended", second.end(20));
    report.put("cyclone_left", stayed.stop(10) && joined.stop(10));
    return 0;
}

class CycloneOdbcHistoryKilled : public ::testing::TestWithParam<KilledCase> {};

/* Over each database history: a memory history forgets what it held with its process, so it has no case here. */
TEST_P(CycloneOdbcHistoryKilled, EveryReturnedWriteReachesCycloneReadersOnceAfterTheRestart)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const KilledCase c = GetParam();
    std::map<std::string, std::string> expected = {
        {"first_wrote", "1"},  {"stayed_matched", "1"}, {"restored", "1"}, {"joined_took_restart", "1"},
        {"wrote_later", "1"},  {"took_later", "1"},     {"stayed", "ok"},  {"joined", "ok"},
        {"second_ended", "1"}, {"cyclone_left", "1"},
    };
    if (c.dropPpm == 0)
        expected["stayed_took_restart"] = "1";
    overEachHistory(
        [&](int domain, Report report, const History &history) { return killedExchange(domain, history, c, report); },
        expected, false, true);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneOdbcHistoryKilled,
                         ::testing::Values(KilledCase{"Small1", 1, 64}, KilledCase{"Small2", 2, 64},
                                           KilledCase{"Fragmented", 3, 100000}, KilledCase{"SmallLossy", 4, 64, 100000},
                                           KilledCase{"CommittedByFour", 5, 64, 0, 4},
                                           KilledCase{"CommittedByFourLossy", 6, 64, 100000, 4},
                                           KilledCase{"KeepLastTwo", 7, 64, 0, 1, 2},
                                           KilledCase{"KeepLastOneLossy", 8, 64, 100000, 1, 1}),
                         [](const ::testing::TestParamInfo<KilledCase> &info) { return std::string(info.param.name); });

} // namespace
