/*
 * History for late joiners between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) over loopback, both ways:
 * each side's transient-local writer keeps the last two samples of each
 * instance and writes fifteen before the other side's reader exists. A late
 * reader is given exactly the samples still kept, across the numbers that
 * newer samples of their instance replaced, and then the live ones, each once
 * and in order within its instance.
 *
 * Instances disposed before the other side's reader joins, and one written
 * again after its disposal, reach that late reader, both ways, in the states
 * the writer left them.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe
 * and ends with _exit, within an alarm: a hang fails the test instead of
 * holding the program. A host without the Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/TestDomain.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropHistory";
const char *const kReturnTopic = "InteropHistoryBack";

/*
 * Numbers 0 .. 11 go to the three instances in turn and 12 .. 14 all to the first, whose last two they replace:
 * a writer keeping two of each holds 7, 8, 10, 11, 13 and 14, and a late reader's sequence has holes where 9 and
 * 12 were. Numbers from 15 on, the live ones, go to the instances in turn again.
 */
const int kHistory = 15;
const int kLive = 3;
int keyOf(uint32_t number)
{
    return number >= 12 && number < (uint32_t)kHistory ? 0 : (int)(number % 3);
}
const std::vector<uint32_t> kKept = {7, 8, 10, 11, 13, 14};

struct Case {
    const char *name;
    uint32_t dropPpm; /* of our sends: half as many are sent twice, half as many held back; as many of Cyclone's */
    int ourSize;
    int cycloneSize;
};

/* "key:number" of each, as taken: a failure shows what came. */
std::string listed(const std::vector<Took> &took)
{
    std::string text;
    for (const Took &each : took)
        text += (text.empty() ? "" : " ") + each.key + ":" + std::to_string(each.number) + (each.whole ? "" : "(bad)");
    return text;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    Endpoint kept;
    kept.durable = true;
    kept.depth = 2;
    kept.asynchronous = true;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, kept) : nullptr;
    report.put("made_writer", writer != nullptr);
    if (writer == nullptr)
        return 1;
    int failedWrites = 0;
    for (int i = 0; i < kHistory; ++i)
        failedWrites += write(writer, "ours-" + std::to_string(keyOf((uint32_t)i)), (uint32_t)i, c.ourSize) ? 0 : 1;

    /* Cyclone's reader joins after our samples; its writer writes its own before our reader exists. */
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "durable"},
                    lossyCycloneConfiguration((int)(c.dropPpm / 1000)))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const std::string size = std::to_string(c.cycloneSize);
    peer.send("burst 12 " + size + " 0 0 3");
    peer.send("burst 3 " + size + " 0 12 1");
    double until = now() + 30;
    while (!(peer.printed("wrote 15") && peer.printed("matched subscription 1")) && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_wrote_history", peer.printed("wrote 15"));
    Endpoint late;
    late.durable = true;
    DDS_DataReader *reader = local.reader(kReturnTopic, late);
    report.put("made_reader", reader != nullptr);
    if (reader == nullptr)
        return 1;
    while (!(local.matched(1) && peer.printed("matched publication 1")) && now() < until && peer.poll(20)) {
    }
    report.put("matched",
               local.matched(1) && peer.printed("matched publication 1") && peer.printed("matched subscription 1"));

    Taken taken;
    collect(reader, &peer, kKept.size(), 30, &taken);
    report.put("we_took_history", std::to_string(taken.ours.size()));
    report.put("we_took_kept", takenOnceInOrder(taken.ours, "cyclone-", kKept, keyOf));
    report.put("cyclone_took_history", std::to_string(taken.theirs.size()));
    report.put("cyclone_took_kept", takenOnceInOrder(taken.theirs, "ours-", kKept, keyOf));

    peer.send("burst " + std::to_string(kLive) + " " + size + " 0 " + std::to_string(kHistory) + " 3");
    for (int i = kHistory; i < kHistory + kLive; ++i)
        failedWrites += write(writer, "ours-" + std::to_string(keyOf((uint32_t)i)), (uint32_t)i, c.ourSize) ? 0 : 1;
    report.put("our_failed_writes", std::to_string(failedWrites));
    std::vector<uint32_t> all = kKept;
    for (int i = kHistory; i < kHistory + kLive; ++i)
        all.push_back((uint32_t)i);
    collect(reader, &peer, all.size(), 30, &taken);
    report.put("we_took", std::to_string(taken.ours.size()));
    report.put("we_took_kept_then_live", takenOnceInOrder(taken.ours, "cyclone-", all, keyOf));
    report.put("cyclone_took", std::to_string(taken.theirs.size()));
    report.put("cyclone_took_kept_then_live", takenOnceInOrder(taken.theirs, "ours-", all, keyOf));
    report.put("we_took_list", listed(taken.ours));
    report.put("cyclone_took_list", listed(taken.theirs));
    bool sizes = true;
    for (const Took &each : taken.ours)
        sizes = sizes && each.length == c.cycloneSize;
    for (const Took &each : taken.theirs)
        sizes = sizes && each.length == c.ourSize;
    report.put("sizes", sizes);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneDurability : public ::testing::TestWithParam<Case> {};

/*
 * Each side's late reader takes the six samples the other's writer kept, and none it replaced, then the three live
 * ones: small samples, small ones while both sides lose datagrams, and samples of several fragments each.
 */
TEST_P(CycloneDurability, LateReadersGetTheKeptSamplesThenTheLiveOnes)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneDurability", [c](int domain, Report report) { return exchange(domain, c, report); });
    const std::string kKeptCount = std::to_string(kKept.size());
    const std::string kAllCount = std::to_string(kKept.size() + kLive);
    const std::map<std::string, std::string> expected = {
        {"made_writer", "1"},
        {"cyclone_wrote_history", "1"},
        {"made_reader", "1"},
        {"matched", "1"},
        {"we_took_history", kKeptCount},
        {"we_took_kept", "1"},
        {"cyclone_took_history", kKeptCount},
        {"cyclone_took_kept", "1"},
        {"our_failed_writes", "0"},
        {"we_took", kAllCount},
        {"we_took_kept_then_live", "1"},
        {"cyclone_took", kAllCount},
        {"cyclone_took_kept_then_live", "1"},
        {"sizes", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    expectReported(text, expected, c.dropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneDurability,
                         ::testing::Values(Case{"Small", 0, 64, 64}, Case{"SmallLossy", 100000, 64, 64},
                                           Case{"Fragmented", 0, 70000, 30001}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/*
 * What list gives once it settles: step runs until list gives expected and then a little longer, for anything more (a
 * duplicate, a disposal sent again, a sample the writer replaced) to come; 20 s at most.
 */
std::string settledList(const std::string &expected, const std::function<void()> &step,
                        const std::function<std::string()> &list)
{
    double until = now() + 20;
    bool lingering = false;
    while (now() < until) {
        step();
        if (!lingering && list() == expected) {
            lingering = true;
            until = now() + 0.3;
        }
    }
    return list();
}

/* What the late readers end with: Cyclone's instances at ours, and ours at Cyclone's. */
const char *const kCycloneInstancesSeen = "cyclone-0 0 alive;cyclone-1 1 disposed;cyclone-2 2,5 alive";
const char *const kOurInstancesSeen = "instance ours-1 disposed;took ours-0 0 64 ok;took ours-2 3 64 ok";

/* Cyclone's instances as our late reader ends with them: "<key> <numbers ,-separated> <state>", ';' between. */
std::string instancesListed(const std::vector<Took> &took)
{
    const auto handleOf = [](const Took &each) {
        return std::string((const char *)each.instance.value, sizeof(each.instance.value));
    };
    std::map<std::string, std::string> keyOfHandle;
    for (const Took &each : took) {
        if (each.valid)
            keyOfHandle[handleOf(each)] = each.key;
    }
    std::map<std::string, std::pair<std::string, int>> byKey;
    for (const Took &each : took) {
        const auto key = keyOfHandle.find(handleOf(each));
        auto &entry = byKey[key != keyOfHandle.end() ? key->second : "(unknown)"];
        if (each.valid)
            entry.first += (entry.first.empty() ? "" : ",") + std::to_string(each.number) + (each.whole ? "" : "(bad)");
        entry.second = each.instanceState;
    }
    std::string text;
    for (const auto &each : byKey) {
        text += (text.empty() ? "" : ";") + each.first + " " + (each.second.first.empty() ? "-" : each.second.first) +
                (each.second.second == 1   ? " alive"
                 : each.second.second == 2 ? " disposed"
                                           : " no_writers");
    }
    return text;
}

/*
 * Cyclone's transient-local writer, keeping all, writes cyclone-0, -1 and -2, disposes cyclone-1, disposes cyclone-2
 * and writes it again, all before our reader exists: our late reader ends with every sample once and each instance
 * in the state Cyclone left it.
 */
int disposedExchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    report.put("made_participant", local.participant != nullptr);
    if (local.participant == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "durable", "writer.kept=all"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    peer.send("burst 3 64 0 0 3");
    peer.send("dispose 1");
    peer.send("dispose 2");
    peer.send("burst 1 64 0 5 3");
    double until = now() + 30;
    while (!peer.printed("wrote 6") && now() < until && peer.poll(20)) {
    }
    report.put("cyclone_wrote",
               peer.printed("wrote 6") && peer.printed("disposed 1 1") && peer.printed("disposed 2 1"));
    Endpoint late;
    late.durable = true;
    DDS_DataReader *reader = local.reader(kReturnTopic, late);
    report.put("made_reader", reader != nullptr);
    if (reader == nullptr)
        return 1;
    while (!(local.readerEvents.matched == 1 && peer.printed("matched publication 1")) && now() < until &&
           peer.poll(20)) {
    }
    report.put("matched", local.readerEvents.matched == 1 && peer.printed("matched publication 1"));
    std::vector<Took> took;
    report.put("we_saw", settledList(
                             kCycloneInstancesSeen,
                             [&] {
                                 takeAll(reader, &took, true);
                                 peer.poll(10);
                             },
                             [&] { return instancesListed(took); }));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDurabilityDisposed, OurLateReaderSeesTheInstancesCycloneDisposedBeforeItJoined)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDurability", disposedExchange);
    expectReported(text,
                   {
                       {"made_participant", "1"},
                       {"cyclone_wrote", "1"},
                       {"made_reader", "1"},
                       {"matched", "1"},
                       {"we_saw", kCycloneInstancesSeen},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

/* The peer's lines about the instances of ours it took, sorted: "took <key> <number> <length> ok" or "instance <key>
   <state>", ';' between. */
std::string peerInstancesListed(const interop::PeerProcess &peer)
{
    std::vector<std::string> lines;
    for (const std::string &line : peer.lines) {
        if (line.compare(0, 10, "took ours-") == 0 || line.compare(0, 14, "instance ours-") == 0)
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : ";") + line;
    return text;
}

/*
 * Our transient-local writer, keeping the last sample of each instance, writes ours-0, writes and disposes ours-1,
 * and writes, disposes and writes again ours-2, before Cyclone's reader exists: what it keeps, the disposal that
 * replaced ours-1's sample among it, reaches that late reader, which ends with ours-1 disposed and nothing the
 * writer no longer kept.
 */
int disposedToCycloneExchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint lastOne;
    lastOne.durable = true;
    lastOne.depth = 1;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, lastOne) : nullptr;
    report.put("made_writer", writer != nullptr);
    if (writer == nullptr)
        return 1;
    const bool done = write(writer, "ours-0", 0, 64) && write(writer, "ours-1", 1, 64) && dispose(writer, "ours-1") &&
                      write(writer, "ours-2", 2, 64) && dispose(writer, "ours-2") && write(writer, "ours-2", 3, 64);
    report.put("wrote", done);
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "durable"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (!(local.writerEvents.matched == 1 && peer.printed("matched subscription 1")) && now() < until &&
           peer.poll(20)) {
    }
    report.put("matched", local.writerEvents.matched == 1 && peer.printed("matched subscription 1"));
    report.put("cyclone_saw",
               settledList(
                   kOurInstancesSeen, [&] { peer.poll(10); }, [&] { return peerInstancesListed(peer); }));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDurabilityDisposed, CycloneLateReaderSeesTheInstancesWeDisposedBeforeItJoined)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDurability", disposedToCycloneExchange);
    expectReported(text,
                   {
                       {"made_writer", "1"},
                       {"wrote", "1"},
                       {"matched", "1"},
                       {"cyclone_saw", kOurInstancesSeen},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
