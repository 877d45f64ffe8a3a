/*
 * Keyed streams both ways over a network that loses nothing but reorders,
 * sends twice and delivers late: our participants' only transport is UDPv4
 * on loopback behind the lossy test wrapper, set to move a share of what it
 * sends behind a few of the datagrams sent after it, a share far behind, to
 * send a share twice (one copy of them late), and to hand on a share of what
 * it receives after a few of the datagrams received after it. That takes
 * every kind of traffic either way: the discovery's, DATA and DATA_FRAG,
 * HEARTBEAT and HEARTBEAT_FRAG, ACKNACK, NACK_FRAG and GAP. Once against a
 * Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c), once between
 * two participants of ours, each behind its own wrapper; there also with
 * transient-local endpoints whose readers join once the writers wrote some.
 *
 * A reliable reader gets every sample once, whole and in order within its
 * instance (keeping the last: in order, the last of each instance among
 * them), then the disposal of each instance, and its writer finally sees all
 * it holds acknowledged. A best effort reader gets no sample twice, none
 * older than one it got before within its instance, and no fragmented sample
 * made of two samples' pieces. Between ours, no reader hands on a sample of a
 * writer older than one an earlier take handed on, whatever its instance.
 *
 * Each exchange runs in a forked child within an alarm: a stall fails the
 * test instead of holding the program. A host without the Cyclone peer skips
 * the Cyclone cases.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropReordered";
const char *const kReturnTopic = "InteropReorderedBack";
const uint32_t kProbeBase = 1000000;
const int kKeys = 3;

struct Case {
    const char *name;
    int samples; /* each way */
    int size;    /* octets of each sample, both ways; above 64 KiB every one is fragmented */
    bool reliable;
    int writerDepth; /* keep last; 0: keep all */
    int joinAfter;   /* transient local: the readers are made once this many samples are written; 0: volatile */
};

/* Moves about one datagram in eight behind up to seven later ones, one in fifty behind forty, sends one in twenty
   twice. */
void reorderOnly(LossyTransport *wrapper)
{
    wrapper->dropPpm = 0;
    wrapper->holdPpm = 0;
    wrapper->duplicatePpm = 50000;
    wrapper->reorderPpm = 120000;
    wrapper->reorderWindow = 8;
    wrapper->latePpm = 20000;
    wrapper->lateBy = 40;
    wrapper->receiveReorderPpm = 100000;
    wrapper->receiveReorderBy = 4;
}

/*
 * What a reader took of a writer's numbers 0 .. count - 1 under keyPrefix and the number's key, its disposals aside:
 * a report line that is "ok" when it holds, or says what broke. Reliable keep all: each once. Keep last: each at most
 * once, the last of each key among them. Best effort: each at most once. Always whole, under its key, in order
 * within the key.
 */
std::string verdict(const std::vector<Took> &took, const std::string &keyPrefix, int count, const Case &c)
{
    std::set<uint32_t> seen;
    std::map<std::string, uint32_t> lastOfKey;
    for (const Took &each : took) {
        if (!each.valid)
            continue;
        if (!each.whole)
            return "corrupt " + std::to_string(each.number) + " length " + std::to_string(each.length);
        if (each.number >= (uint32_t)count || each.key != keyPrefix + std::to_string(each.number % kKeys))
            return "stray " + each.key + " " + std::to_string(each.number);
        if (!seen.insert(each.number).second)
            return "twice " + std::to_string(each.number);
        const auto last = lastOfKey.find(each.key);
        if (last != lastOfKey.end() && last->second > each.number)
            return "older " + std::to_string(each.number) + " after " + std::to_string(last->second);
        lastOfKey[each.key] = each.number;
    }
    if (!c.reliable)
        return "ok";
    if (c.writerDepth == 0) {
        for (int i = 0; i < count; ++i) {
            if (seen.count((uint32_t)i) == 0)
                return "missed " + std::to_string(i) + " of " + std::to_string(count) + ", took " +
                       std::to_string(seen.size());
        }
    }
    for (int number = count - kKeys; number < count; ++number) {
        if (seen.count((uint32_t)number) == 0)
            return "missed last " + std::to_string(number);
    }
    return "ok";
}

/* Whether every key's instance was seen disposed, after its samples. */
bool allDisposed(const std::vector<Took> &took, const std::string &keyPrefix)
{
    std::map<DDS_InstanceHandle_t, std::string, bool (*)(const DDS_InstanceHandle_t &, const DDS_InstanceHandle_t &)>
        keyOf(
            [](const DDS_InstanceHandle_t &a, const DDS_InstanceHandle_t &b) { return memcmp(&a, &b, sizeof(a)) < 0; });
    std::set<std::string> disposed;
    for (const Took &each : took) {
        if (each.valid) {
            keyOf[each.instance] = each.key;
            disposed.erase(each.key);
        }
        /* A kept sample taken after the disposal came carries the instance's state then. */
        if (each.instanceState == 2 /* disposed */) {
            const auto key = keyOf.find(each.instance);
            if (key != keyOf.end())
                disposed.insert(key->second);
        }
    }
    for (int k = 0; k < kKeys; ++k) {
        if (disposed.count(keyPrefix + std::to_string(k)) == 0)
            return false;
    }
    return true;
}

/*
 * A writer's sample reaches the reader queue only after those it wrote before, whatever their instance, or not at
 * all: none taken is older than one an earlier take handed over. starts: where each take began in took.
 */
std::string afterEarlierTakes(const std::vector<Took> &took, const std::vector<size_t> &starts)
{
    int64_t newestBefore = -1;
    for (size_t t = 0; t < starts.size(); ++t) {
        const size_t end = t + 1 < starts.size() ? starts[t + 1] : took.size();
        int64_t newest = newestBefore;
        for (size_t i = starts[t]; i < end; ++i) {
            if (!took[i].valid)
                continue;
            if ((int64_t)took[i].number <= newestBefore)
                return std::to_string(took[i].number) + " after " + std::to_string(newestBefore);
            newest = std::max(newest, (int64_t)took[i].number);
        }
        newestBefore = newest;
    }
    return "ok";
}

Endpoint endpointOf(const Case &c)
{
    Endpoint e;
    e.reliable = c.reliable;
    e.depth = c.writerDepth;
    e.durable = c.joinAfter > 0;
    /* A sample larger than a fragment goes only from an asynchronous reliable writer. */
    e.asynchronous = c.reliable && c.size > 60000;
    return e;
}

/* Disposes every key's instance under prefix; true when each disposal succeeded. */
bool disposeAll(DDS_DataWriter *writer, const std::string &prefix)
{
    bool disposed = true;
    for (int k = 0; k < kKeys; ++k) {
        const std::string key = prefix + std::to_string(k);
        disposed = disposed && octets::dispose(writer, key);
    }
    return disposed;
}

int withCyclone(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 1, &udpProperty, &lossy, reorderOnly);
    const Endpoint setup = endpointOf(c);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, setup, kReturnTopic, setup, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (!c.reliable) {
        arguments.push_back("writer.best-effort");
        arguments.push_back("reader.best-effort");
    }
    if (c.writerDepth > 0)
        arguments.push_back("writer.depth=" + std::to_string(c.writerDepth));
    if (!peer.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    peer.send("burst " + std::to_string(c.samples) + " " + std::to_string(c.size));
    Taken taken;
    int failedWrites = 0;
    for (int i = 0; i < c.samples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % kKeys), (uint32_t)i, c.size))
            ++failedWrites;
        if (i % 16 == 0) {
            takeAll(reader, &taken.ours);
            peer.poll(0);
        }
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    const auto done = [&](const Taken &t) {
        return verdict(t.ours, "cyclone-", c.samples, c) == "ok" && verdict(t.theirs, "ours-", c.samples, c) == "ok";
    };
    /* Best effort: what came is all there is to check; the wait ends at the bound. */
    collectUntil(reader, &peer, done, c.reliable ? 60 : 3, &taken, kProbeBase);
    report.put("we_took", verdict(taken.ours, "cyclone-", c.samples, c));
    report.put("cyclone_took", verdict(taken.theirs, "ours-", c.samples, c));
    report.put("we_took_some", !taken.ours.empty());
    report.put("reordered",
               lossy->reorders > 0 && lossy->lates > 0 && lossy->duplicates > 0 && lossy->receiveReorders > 0);
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* Two participants of ours, each behind its own reordering wrapper, a writer and a reader each. */
int betweenOurs(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty[2] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> lossy[2];
    Entities side[2];
    const Endpoint setup = endpointOf(c);
    DDS_DataWriter *writer[2] = {nullptr, nullptr};
    DDS_DataReader *reader[2] = {nullptr, nullptr};
    bool made = true;
    const char *prefix[2] = {"a-", "b-"};
    int failedWrites = 0;
    for (int s = 0; s < 2; ++s) {
        side[s].participant = makeParticipant(domain, 1, &udpProperty[s], &lossy[s], reorderOnly);
        writer[s] = side[s].participant != nullptr ? side[s].writer(s == 0 ? kTopic : kReturnTopic, setup) : nullptr;
        made = made && writer[s] != nullptr;
    }
    /* A durable writer's first samples go before any reader is there: its readers join late. */
    for (int i = 0; made && i < c.joinAfter; ++i) {
        for (int s = 0; s < 2; ++s) {
            if (!write(writer[s], prefix[s] + std::to_string(i % kKeys), (uint32_t)i, c.size))
                ++failedWrites;
        }
    }
    for (int s = 0; made && s < 2; ++s) {
        reader[s] = side[s].reader(s == 0 ? kReturnTopic : kTopic, setup);
        made = made && reader[s] != nullptr;
    }
    report.put("made", made);
    if (!made)
        return 1;
    double until = now() + 30;
    while (!(side[0].matched(1) && side[1].matched(1)) && now() < until)
        usleep(10000);
    report.put("matched", side[0].matched(1) && side[1].matched(1));
    /* A volatile reader gets what is written once its writer knows it: the matches above are both sides'. */
    std::vector<Took> took[2]; /* by side[0]'s and side[1]'s readers */
    std::vector<size_t> takeStarts[2];
    const auto take = [&](int s) {
        takeStarts[s].push_back(took[s].size());
        takeAll(reader[s], &took[s], true);
    };
    for (int i = c.joinAfter; i < c.samples; ++i) {
        for (int s = 0; s < 2; ++s) {
            if (!write(writer[s], prefix[s] + std::to_string(i % kKeys), (uint32_t)i, c.size))
                ++failedWrites;
        }
        if (i % 16 == 0) {
            for (int s = 0; s < 2; ++s)
                take(s);
        }
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    const auto dataComplete = [&](int s) { return verdict(took[s], prefix[1 - s], c.samples, c) == "ok"; };
    const auto complete = [&](int s) { return dataComplete(s) && allDisposed(took[s], prefix[1 - s]); };
    until = now() + (c.reliable ? 60 : 3);
    /*
     * A writer that keeps the last sample of an instance only would replace it by its disposal, which the reader
     * would then get instead: it disposes once its last samples are in.
     */
    bool disposed = false;
    /* How often each writer's cache had emptied, all it held acknowledged, before its disposals. */
    int emptiedBefore[2] = {0, 0};
    const auto acknowledged = [&](int s) { return side[s].writerEvents.emptied > emptiedBefore[s]; };
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger)) {
        if (!disposed && (c.writerDepth == 0 || (dataComplete(0) && dataComplete(1)))) {
            disposed = true;
            for (int s = 0; s < 2; ++s) {
                emptiedBefore[s] = side[s].writerEvents.emptied;
                disposed = disposeAll(writer[s], prefix[s]) && disposed;
            }
            report.put("disposed", disposed);
            disposed = true;
        }
        for (int s = 0; s < 2; ++s)
            take(s);
        if (linger == 0 && disposed && complete(0) && complete(1) &&
            (!c.reliable || (acknowledged(0) && acknowledged(1))))
            linger = now() + 0.3;
        usleep(5000);
    }
    for (int s = 0; s < 2; ++s) {
        const std::string name = s == 0 ? "a_took" : "b_took";
        report.put(name, verdict(took[s], prefix[1 - s], c.samples, c));
        report.put(name + "_in_writer_order", afterEarlierTakes(took[s], takeStarts[s]));
        if (c.reliable) {
            report.put(name + "_disposals", allDisposed(took[s], prefix[1 - s]));
            report.put(name + "_acknowledged", acknowledged(1 - s));
        }
    }
    bool deleted = true;
    for (int s = 0; s < 2; ++s) {
        deleted = side[s].deleteAll() && deleted;
        if (lossy[s] != nullptr) {
            report.put("reordered", lossy[s]->reorders > 0 && lossy[s]->lates > 0 && lossy[s]->duplicates > 0 &&
                                        lossy[s]->receiveReorders > 0);
            lossy[s]->base.delete_plugin(&lossy[s]->base, nullptr);
            lossy[s].reset();
        }
    }
    report.put("deleted", deleted);
    return 0;
}

/*
 * One writer of ours, its history 32 samples deep, to readers in two other participants of ours, each of the three
 * behind its own wrapper: the writer makes room only with samples both readers acknowledged, and blocks a write
 * while it has none.
 */
int oneWriterTwoReaders(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty[3] = {UdpLoopbackProperty{false}, UdpLoopbackProperty{false},
                                          UdpLoopbackProperty{false}};
    std::unique_ptr<LossyTransport> lossy[3];
    Entities side[3];
    Endpoint writerSetup = endpointOf(c);
    writerSetup.maxSamples = 32;
    const Endpoint readerSetup = endpointOf(c);
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader[3] = {nullptr, nullptr, nullptr};
    bool made = true;
    for (int s = 0; s < 3; ++s) {
        side[s].participant = makeParticipant(domain, 1, &udpProperty[s], &lossy[s], reorderOnly);
        made = made && side[s].participant != nullptr;
    }
    writer = made ? side[0].writer(kTopic, writerSetup) : nullptr;
    for (int s = 1; made && s < 3; ++s)
        reader[s] = side[s].reader(kTopic, readerSetup);
    made = made && writer != nullptr && reader[1] != nullptr && reader[2] != nullptr;
    report.put("made", made);
    if (!made)
        return 1;
    const auto matched = [&] {
        return side[0].writerEvents.matched == 2 && side[1].readerEvents.matched == 1 &&
               side[2].readerEvents.matched == 1;
    };
    double until = now() + 30;
    while (!matched() && now() < until)
        usleep(10000);
    report.put("matched", matched());
    std::vector<Took> took[3];
    int failedWrites = 0;
    for (int i = 0; i < c.samples; ++i) {
        if (!write(writer, "a-" + std::to_string(i % kKeys), (uint32_t)i, c.size))
            ++failedWrites;
        if (i % 16 == 0) {
            for (int s = 1; s < 3; ++s)
                takeAll(reader[s], &took[s]);
        }
    }
    report.put("our_failed_writes", std::to_string(failedWrites));
    const auto complete = [&] {
        return verdict(took[1], "a-", c.samples, c) == "ok" && verdict(took[2], "a-", c.samples, c) == "ok";
    };
    until = now() + 60;
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger)) {
        for (int s = 1; s < 3; ++s)
            takeAll(reader[s], &took[s]);
        if (linger == 0 && complete())
            linger = now() + 0.3;
        usleep(5000);
    }
    report.put("first_took", verdict(took[1], "a-", c.samples, c));
    report.put("second_took", verdict(took[2], "a-", c.samples, c));
    bool deleted = true;
    for (int s = 0; s < 3; ++s) {
        deleted = side[s].deleteAll() && deleted;
        if (lossy[s] != nullptr) {
            lossy[s]->base.delete_plugin(&lossy[s]->base, nullptr);
            lossy[s].reset();
        }
    }
    report.put("deleted", deleted);
    return 0;
}

const Case kCases[] = {
    {"ReliableKeepAll", 2000, 64, true, 0, 0},        {"ReliableKeepAllFragmented", 60, 70000, true, 0, 0},
    {"ReliableKeepLast", 2000, 64, true, 1, 0},       {"BestEffort", 2000, 64, false, 0, 0},
    {"BestEffortFragmented", 60, 70000, false, 0, 0}, {"ReliableKeepLastFragmented", 60, 70000, true, 1, 0},
    {"DurableKeepAll", 2000, 64, true, 0, 500},       {"DurableKeepLast", 2000, 64, true, 2, 500},
};

class CycloneReorderingNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneReorderingNetwork, EachReaderGetsTheStreamOnceInOrder)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text = runExchange("CycloneReorderingNetwork",
                                         [c](int domain, Report report) { return withCyclone(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},         {"matched", "1"},       {"cyclone_took_probe", "1"}, {"our_failed_writes", "0"},
        {"we_took", "ok"},     {"cyclone_took", "ok"}, {"cyclone_left", "1"},       {"deleted", "1"},
        {"we_took_some", "1"}, {"reordered", "1"},
    };
    expectReported(text, expected, false);
}

/* The peer's endpoints are volatile. */
std::vector<Case> volatileCases()
{
    std::vector<Case> cases;
    for (const Case &each : kCases) {
        if (each.joinAfter == 0)
            cases.push_back(each);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneReorderingNetwork, ::testing::ValuesIn(volatileCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

class TwoParticipantsReorderingNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(TwoParticipantsReorderingNetwork, EachReaderGetsTheStreamOnceInOrder)
{
    const Case c = GetParam();
    const std::string text = runExchange("TwoParticipantsReorderingNetwork",
                                         [c](int domain, Report report) { return betweenOurs(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"our_failed_writes", "0"},
        {"disposed", "1"},
        {"a_took", "ok"},
        {"b_took", "ok"},
        {"reordered", "1"},
        {"deleted", "1"},
        {"a_took_in_writer_order", "ok"},
        {"b_took_in_writer_order", "ok"},
    };
    if (c.reliable) {
        expected["a_took_disposals"] = "1";
        expected["b_took_disposals"] = "1";
        expected["a_took_acknowledged"] = "1";
        expected["b_took_acknowledged"] = "1";
    }
    expectReported(text, expected, false);
}

INSTANTIATE_TEST_SUITE_P(Cases, TwoParticipantsReorderingNetwork, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

class OneWriterTwoReadersReorderingNetwork : public ::testing::TestWithParam<Case> {};

TEST_P(OneWriterTwoReadersReorderingNetwork, BothReadersGetEverySampleOnceInOrder)
{
    const Case c = GetParam();
    const std::string text = runExchange("OneWriterTwoReadersReorderingNetwork", [c](int domain, Report report) {
        return oneWriterTwoReaders(domain, c, report);
    });
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"our_failed_writes", "0"},
                    {"first_took", "ok"},
                    {"second_took", "ok"},
                    {"deleted", "1"}},
                   false);
}

/* Reliable and keeping all: the writer's full history waits for both readers' acknowledgements. */
std::vector<Case> keepAllCases()
{
    std::vector<Case> cases;
    for (const Case &each : kCases) {
        if (each.reliable && each.writerDepth == 0 && each.joinAfter == 0)
            cases.push_back(each);
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, OneWriterTwoReadersReorderingNetwork, ::testing::ValuesIn(keepAllCases()),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
