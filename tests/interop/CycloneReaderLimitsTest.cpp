/*
 * A fast reliable writer and a slow keep-all reader with small resource
 * limits, between our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c), both ways, with small samples and with
 * samples of several fragments. The reader takes only what it holds, now
 * and then; what it had no room for it rejects and gets again once it took:
 * every sample arrives once, in order within its instance. Cyclone's writer
 * must not lose a sample to our reader's rejections; our writer must go on
 * once Cyclone's reader takes, and with limits of its own, block and time out
 * while that reader holds it up.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <sys/resource.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/OdbcTestDatabase.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropReaderLimits";
const char *const kReturnTopic = "InteropReaderLimitsBack";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
/* Samples of each exchange, under three keys in turn. */
const int kSamples = 13;

/* The limits of the slow reader: samples, or samples per instance (of three instances). */
struct Case {
    const char *name;
    int32_t maxSamples;
    int32_t maxPerInstance;
    int size;
    /* Ours to Cyclone only: our writer's own samples limit, 0 unlimited; it blocks 300 ms at most. */
    int32_t writerMaxSamples;
    /* Ours to Cyclone only: our writer's history in the database of this data source; null in memory. */
    const char *historyDsn = nullptr;
};

/* The processor time this process (our side alone) spent so far, in seconds: user and system, every thread. */
double processorSeconds()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return (double)usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double)usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

/* Whether our side spent half a processor or more in the second from now, the peer's lines read meanwhile. */
bool spinsForASecond(interop::PeerProcess *peer)
{
    const double before = processorSeconds();
    const double hold = now() + 1;
    while (now() < hold && peer->poll(20)) {
    }
    return processorSeconds() - before >= 0.5;
}

/* What the reader holds when full: the samples limit, or three instances' each. */
size_t roomOf(const Case &c)
{
    return c.maxSamples > 0 ? (size_t)c.maxSamples : (size_t)(3 * c.maxPerInstance);
}

/* Cyclone's writer to our slow reader: it takes only once it holds what it has room for, or everything left. */
int cycloneToOurs(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint slow;
    slow.maxSamples = c.maxSamples > 0 ? c.maxSamples : -1;
    slow.maxSamplesPerInstance = c.maxPerInstance > 0 ? c.maxPerInstance : -1;
    slow.promptAcks = true;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, slow) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, local, report))
        return 1;
    peer.send("burst " + std::to_string(kSamples) + " " + std::to_string(c.size));
    std::vector<Took> took;
    bool full = false;
    const double until = now() + 40;
    while (took.size() < (size_t)kSamples && now() < until) {
        size_t held = 0;
        LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, false,
                                                  [&](const DDS_KeyedOctets *, const DDS_SampleInfo &) { ++held; });
        if (held >= roomOf(c) && !full) {
            /* Full the first time: it takes nothing for a second, and nothing of ours turns in a loop meanwhile. */
            full = true;
            report.put("we_spin", spinsForASecond(&peer));
        }
        if (held >= roomOf(c) || held + took.size() >= (size_t)kSamples)
            takeAll(reader, &took);
        else
            peer.poll(10);
    }
    /* Anything given twice would come now. */
    const double linger = now() + 0.3;
    while (now() < linger) {
        takeAll(reader, &took);
        peer.poll(10);
    }
    report.put("cyclone_wrote", peer.printed("wrote " + std::to_string(kSamples)));
    report.put("reader_filled", full);
    report.put("we_took", std::to_string(took.size()));
    report.put("we_took_in_order", oncePerNumberInOrder(took, "cyclone-", kSamples));
    report.put("we_rejected", local.readerEvents.rejected > 0);
    report.put("our_reason", std::to_string(local.readerEvents.lastRejectedReason.load()));
    report.put("we_lost", std::to_string(local.readerEvents.lost.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* The rejections Cyclone's reader reported last ("rejected <total> <reason>"): total and reason, or zeros. */
std::pair<int, int> cycloneRejected(const interop::PeerProcess &peer)
{
    std::pair<int, int> last = {0, 0};
    for (const std::string &line : peer.lines) {
        int total = 0, reason = 0;
        if (sscanf(line.c_str(), "rejected %d %d", &total, &reason) == 2)
            last = {total, reason};
    }
    return last;
}

/*
 * Our writer to Cyclone's slow reader, which takes only when told: the burst first (with limits of our own, a write
 * may time out, and the test then asks no more of it until the reader took), then takes each time its reader is
 * full or holds the rest.
 */
int oursToCyclone(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint fast;
    fast.asynchronous = c.size > 65000;
    if (c.writerMaxSamples > 0) {
        fast.maxSamples = c.writerMaxSamples;
        fast.maxSamplesPerInstance = c.writerMaxSamples;
        fast.maxBlockingMs = 300;
    }
    fast.historyDsn = c.historyDsn;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, fast) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "hold"};
    if (c.maxSamples > 0)
        arguments.push_back("reader.max-samples=" + std::to_string(c.maxSamples));
    if (c.maxPerInstance > 0)
        arguments.push_back("reader.max-per-instance=" + std::to_string(c.maxPerInstance));
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* The probe is held like the rest: matched once the peer rejects or holds it; it is taken with the first take. */
    const auto bothMatched = [&] {
        return local.matched(1) && peer.printed("matched publication 1") && peer.printed("matched subscription 1");
    };
    double until = now() + 30;
    while (!bothMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", bothMatched());
    /* A volatile Cyclone reader starts after what the first heartbeat it hears announces: wait for it to hold one. */
    peer.send("take");
    bool probed = false;
    for (uint32_t probe = kProbeBase; !probed && now() < until; ++probe) {
        write(writer, "probe", probe, 8);
        peer.send("take");
        const double next = now() + 0.1;
        while (now() < next && peer.poll(10)) {
        }
        for (const Took &each : peerTook(peer))
            probed = probed || each.number >= kProbeBase;
    }
    report.put("cyclone_took_probe", probed);

    std::vector<uint32_t> written;
    int timedOut = 0;
    for (int i = 0; i < kSamples; ++i) {
        const std::vector<unsigned char> octets = payloadOf((uint32_t)i, c.size);
        const std::string key = "ours-" + std::to_string(i % 3);
        DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), (DDS_Long)octets.size(),
                                  const_cast<unsigned char *>(octets.data())};
        DDS_WriteParams_t params;
        DDS_WriteParams_t_initialize(&params);
        const DDS_ReturnCode_t result =
            DDS_DataWriter_write_w_params_untyped_generalI(writer, nullptr, &sample, &params);
        DDS_WriteParams_t_finalize(&params);
        if (result == DDS_RETCODE_OK) {
            written.push_back((uint32_t)i);
        } else if (result == DDS_RETCODE_TIMEOUT) {
            ++timedOut;
        } else {
            report.put("write_failed", std::to_string(result));
        }
    }
    report.put("our_timeouts", std::to_string(timedOut));

    /*
     * Cyclone's reader full, and taking nothing for a second: our writer does not turn in a loop meanwhile. (Cyclone
     * answers no heartbeat while its reader is full: it keeps what it could not store and tries it again itself.)
     */
    until = now() + 20;
    while (cycloneRejected(peer).first == 0 && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_rejected", cycloneRejected(peer).first > 0);
    report.put("we_spin", spinsForASecond(&peer));
    report.put("cyclone_reason", std::to_string(cycloneRejected(peer).second));

    /* Then it takes, again and again, until it holds every sample written. */
    std::vector<Took> theirs;
    until = now() + 40;
    int takes = 0;
    while (now() < until) {
        theirs.clear();
        for (const Took &each : peerTook(peer)) {
            if (each.number < kProbeBase)
                theirs.push_back(each);
        }
        if (theirs.size() >= written.size())
            break;
        int answered = 0;
        for (const std::string &line : peer.lines)
            answered += line == "taken";
        if (answered >= takes) {
            peer.send("take");
            ++takes;
        }
        peer.poll(20);
    }
    const double linger = now() + 0.3;
    while (now() < linger && peer.poll(20)) {
    }
    peer.send("take");
    const double lastTake = now() + 0.3;
    while (now() < lastTake && peer.poll(20)) {
    }
    theirs.clear();
    for (const Took &each : peerTook(peer)) {
        if (each.number < kProbeBase)
            theirs.push_back(each);
    }
    report.put("cyclone_took_written",
               takenOnceInOrder(theirs, "ours-", written, [](uint32_t n) { return (int)(n % 3); }));
    report.put("cyclone_took", std::to_string(theirs.size()));
    report.put("our_written", std::to_string(written.size()));
    /* Everything written acknowledged at last: our writer's history of unacknowledged samples emptied. */
    until = now() + 10;
    while (local.writerEvents.emptied == 0 && now() < until && peer.poll(20)) {
    }
    report.put("our_writer_emptied", local.writerEvents.emptied > 0);
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* The numbers of the samples with data taken, by key. */
std::map<std::string, std::vector<uint32_t>> numbersByKey(const std::vector<Took> &took)
{
    std::map<std::string, std::vector<uint32_t>> byKey;
    for (const Took &each : took) {
        if (each.valid)
            byKey[each.key].push_back(each.number);
    }
    return byKey;
}

/* "key:n,n;key:n" of the numbers by key. */
std::string numbersText(const std::map<std::string, std::vector<uint32_t>> &byKey)
{
    std::string text;
    for (const auto &each : byKey) {
        text += (text.empty() ? "" : ";") + each.first + ":";
        for (size_t i = 0; i < each.second.size(); ++i)
            text += (i == 0 ? "" : ",") + std::to_string(each.second[i]);
    }
    return text;
}

/*
 * Cyclone's writer to our reader of two instances at most: the sample of a third key is rejected for the instances
 * limit (and not given again); once Cyclone unregisters one of the two (disposing it, as its writer disposes what it
 * unregisters) and our reader took its change, that instance is gone, and a sample of the third key is accepted.
 */
int instancesToOurs(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint slow;
    slow.maxInstances = 2;
    slow.promptAcks = true;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, slow) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, local, report))
        return 1;
    /* 0, 1 and 2 under cyclone-0, -1 and -2: the last one has no instance left. */
    peer.send("burst 3 64");
    std::vector<Took> took;
    double until = now() + 20;
    while ((took.size() < 2 || local.readerEvents.rejected == 0) && now() < until) {
        takeAll(reader, &took, true);
        peer.poll(10);
    }
    report.put("first_rejected_reason", std::to_string(local.readerEvents.lastRejectedReason.load()));
    peer.send("unregister 0");
    until = now() + 20;
    bool unregistered = false;
    while (!unregistered && now() < until) {
        takeAll(reader, &took, true);
        for (const Took &each : took)
            unregistered = unregistered || (!each.valid && each.instanceState != 1);
        peer.poll(10);
    }
    report.put("unregistered", unregistered);
    const int rejectedThen = local.readerEvents.rejected;
    /* 5 under cyclone-2 and 7 under cyclone-1. */
    peer.send("burst 1 64 0 5");
    peer.send("burst 1 64 0 7");
    until = now() + 20;
    while (numbersByKey(took).size() < 3 && now() < until) {
        takeAll(reader, &took, true);
        peer.poll(10);
    }
    const double linger = now() + 0.3;
    while (now() < linger) {
        takeAll(reader, &took, true);
        peer.poll(10);
    }
    report.put("we_took", numbersText(numbersByKey(took)));
    report.put("rejected_after", std::to_string(local.readerEvents.rejected - rejectedThen));
    report.put("we_lost", std::to_string(local.readerEvents.lost.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneReaderInstancesLimit, ANewKeyIsAcceptedOnceCycloneUnregistersAnInstance)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneReaderLimits", instancesToOurs);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"first_rejected_reason", "1"},
                       {"unregistered", "1"},
                       {"we_took", "cyclone-0:0;cyclone-1:1,7;cyclone-2:5"},
                       {"rejected_after", "0"},
                       {"we_lost", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

class CycloneReaderLimitsToOurs : public ::testing::TestWithParam<Case> {};
class CycloneReaderLimitsToCyclone : public ::testing::TestWithParam<Case> {};

/* Cyclone's writer to our slow reader: every sample once, in order, none lost to the rejections. */
TEST_P(CycloneReaderLimitsToOurs, CycloneWriterToOurSlowReader)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneReaderLimits", [c](int domain, Report report) { return cycloneToOurs(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_wrote", "1"},
                       {"reader_filled", "1"},
                       {"we_spin", "0"},
                       {"we_took", std::to_string(kSamples)},
                       {"we_took_in_order", "1"},
                       {"we_rejected", "1"},
                       {"our_reason", c.maxSamples > 0 ? "2" : "3"},
                       {"we_lost", "0"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

/* Our writer to Cyclone's slow reader: every sample written once, in order; with limits of our own, timeouts. */
TEST_P(CycloneReaderLimitsToCyclone, OurWriterToSlowCycloneReader)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    /* Emptied here, before the exchange's child is forked: the PostgreSQL server is the program's. */
    if (c.historyDsn != nullptr)
        ASSERT_TRUE(OdbcTestDatabase::instance().reset(c.historyDsn)) << OdbcTestDatabase::instance().postgresProblem();
    const std::string text =
        runExchange("CycloneReaderLimits", [c](int domain, Report report) { return oursToCyclone(domain, c, report); });
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    const std::string written =
        values.count("our_written") != 0 ? interop::reportValue(values, "our_written") : std::string("?");
    std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"cyclone_rejected", "1"},
        {"cyclone_reason", c.maxSamples > 0 ? "2" : "3"},
        {"we_spin", "0"},
        {"cyclone_took_written", "1"},
        {"cyclone_took", written},
        {"our_writer_emptied", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    if (c.writerMaxSamples == 0) {
        expected["our_timeouts"] = "0";
        expected["our_written"] = std::to_string(kSamples);
    }
    expectReported(text, expected, false);
    EXPECT_EQ(values.count("write_failed"), 0u) << text;
    if (c.writerMaxSamples > 0)
        EXPECT_NE(interop::reportValue(values, "our_timeouts"), "0") << text;
}

const Case kReaderCases[] = {
    {"Samples", 4, 0, 64, 0},
    {"PerInstance", 0, 1, 64, 0},
    /* Ours of two of our fragments; Cyclone's of many of its own. */
    {"SamplesFragmented", 3, 0, 100000, 0},
};

std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneReaderLimitsToOurs, ::testing::ValuesIn(kReaderCases), caseName);
INSTANTIATE_TEST_SUITE_P(Cases, CycloneReaderLimitsToCyclone, ::testing::ValuesIn(kReaderCases), caseName);
/* The same writer over each history: where the database one parts from the memory one shows. */
INSTANTIATE_TEST_SUITE_P(WriterLimited, CycloneReaderLimitsToCyclone,
                         ::testing::Values(Case{"SamplesWriterLimited", 2, 0, 64, 4},
                                           Case{"SamplesWriterLimitedSqlite", 2, 0, 64, 4, OdbcTestDatabase::sqliteDsn},
                                           Case{"SamplesWriterLimitedPostgres", 2, 0, 64, 4,
                                                OdbcTestDatabase::postgresDsn}),
                         caseName);

} // namespace
