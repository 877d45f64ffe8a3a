/*
 * A long reliable stream each way between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) over loopback while both
 * lose datagrams: Cyclone drops a share of everything it sends (its own test
 * setting), and our only transport is UDPv4 behind the lossy test wrapper,
 * which also sends some datagrams twice or late. Each side's reader must get
 * the other's samples back from its heartbeats, acknowledgements and repairs:
 * every sample once, whole, and in order within its instance. Writers that
 * keep only the last sample of each instance replace some before their repair:
 * the reader is then told they are gone, and still gets, in order, every
 * sample that was not replaced, the last of each instance among them. Cyclone sends
 * a larger sample whole but repairs it in its small fragments, the first one
 * alone, so our reader asks for the rest of it by its fragment numbers.
 *
 * Our side runs in a forked child that reports "name value" lines over a pipe
 * and ends with _exit, within an alarm: a hang fails the test instead of
 * holding the program. A host without the Cyclone peer skips the test.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropLossyStream";
const char *const kReturnTopic = "InteropLossyStreamBack";
/* Probes are numbered from here, above every sample of the stream. */
const uint32_t kProbeBase = 1000000;

struct Case {
    const char *name;
    int samples;             /* each way */
    uint32_t ourDropPpm;     /* of our sends: half as many are sent twice, half as many held back */
    int cycloneDropPerMille; /* of Cyclone's sends */
    int ourSize;
    int cycloneSize; /* above Cyclone's fragment size its repairs come in fragments */
    int writerDepth; /* both writers keep the last samples of each instance; 0: keep all */
};

/*
 * A writer that keeps the last samples only: numbers below count, each at most once, whole, under the key of its
 * number and in order within it, the last of each of the three keys among them.
 */
bool inOrderEndingWithTheLast(const std::vector<Took> &took, const std::string &keyPrefix, int count)
{
    std::map<std::string, uint32_t> lastOfKey;
    for (const Took &each : took) {
        if (!each.whole || each.number >= (uint32_t)count || each.key != keyPrefix + std::to_string(each.number % 3))
            return false;
        const auto last = lastOfKey.find(each.key);
        if (last != lastOfKey.end() && last->second >= each.number)
            return false;
        lastOfKey[each.key] = each.number;
    }
    for (int number = count - 3; number < count; ++number) {
        const auto last = lastOfKey.find(keyPrefix + std::to_string(number % 3));
        if (last == lastOfKey.end() || last->second != (uint32_t)number)
            return false;
    }
    return true;
}

/* The numbers below count that never came, the first few: a failure shows where the stream stopped. */
std::string missing(const std::vector<Took> &took, int count)
{
    std::vector<bool> seen((size_t)count, false);
    for (const Took &each : took) {
        if (each.number < (uint32_t)count)
            seen[each.number] = true;
    }
    std::string text;
    int listed = 0;
    for (int i = 0; i < count && listed < 20; ++i) {
        if (!seen[(size_t)i]) {
            text += (text.empty() ? "" : " ") + std::to_string(i);
            ++listed;
        }
    }
    return text.empty() ? "-" : text;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.ourDropPpm, &udpProperty, &lossy);
    Endpoint reliable;
    Endpoint lastOnly;
    lastOnly.depth = c.writerDepth;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, lastOnly, kReturnTopic, reliable, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.writerDepth > 0)
        arguments.push_back("writer.depth=" + std::to_string(c.writerDepth));
    if (!peer.start(arguments, lossyCycloneConfiguration(c.cycloneDropPerMille))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);

    peer.send("burst " + std::to_string(c.samples) + " " + std::to_string(c.cycloneSize));
    int failedWrites = 0;
    Taken taken;
    for (int i = 0; i < c.samples; ++i) {
        if (!write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, c.ourSize))
            ++failedWrites;
        /* Taken as it comes, as an application would: the reader's queue never holds the whole stream. */
        if (i % 64 == 0) {
            takeAll(reader, &taken.ours);
            peer.poll(0);
        }
    }
    report.put("our_failed_writes", std::to_string(failedWrites));

    /* Everything, or with writers that replace samples, the last of each instance. */
    const auto complete = [&c](const std::vector<Took> &took, const char *keyPrefix) {
        return c.writerDepth == 0 ? took.size() >= (size_t)c.samples
                                  : inOrderEndingWithTheLast(took, keyPrefix, c.samples);
    };
    collectUntil(
        reader, &peer, [&](const Taken &t) { return complete(t.ours, "cyclone-") && complete(t.theirs, "ours-"); }, 90,
        &taken, kProbeBase);
    const std::vector<Took> &ours = taken.ours;
    const std::vector<Took> &theirs = taken.theirs;
    if (c.writerDepth == 0) {
        report.put("we_took", std::to_string(ours.size()));
        report.put("we_took_in_order", oncePerNumberInOrder(ours, "cyclone-", c.samples));
        report.put("we_missed", missing(ours, c.samples));
        report.put("cyclone_took", std::to_string(theirs.size()));
        report.put("cyclone_took_in_order", oncePerNumberInOrder(theirs, "ours-", c.samples));
        report.put("cyclone_missed", missing(theirs, c.samples));
    } else {
        report.put("we_took_in_order", inOrderEndingWithTheLast(ours, "cyclone-", c.samples));
        report.put("cyclone_took_in_order", inOrderEndingWithTheLast(theirs, "ours-", c.samples));
        report.put("we_took", std::to_string(ours.size()));
        report.put("cyclone_took", std::to_string(theirs.size()));
    }
    bool sizes = true;
    for (const Took &each : theirs)
        sizes = sizes && each.length == c.ourSize;
    for (const Took &each : ours)
        sizes = sizes && each.length == c.cycloneSize;
    report.put("sizes", sizes);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneLossyStream : public ::testing::TestWithParam<Case> {};

/*
 * Every sample of each side's stream reaches the other once, whole and in order within its instance, and no write
 * failed, though both sides lost a tenth of what they sent.
 */
TEST_P(CycloneLossyStream, EverySampleArrivesOnceInOrderBothWays)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneLossyStream", [c](int domain, Report report) { return exchange(domain, c, report); });
    const std::string count = std::to_string(c.samples);
    std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"our_failed_writes", "0"},
        {"we_took_in_order", "1"},
        {"cyclone_took_in_order", "1"},
        {"sizes", "1"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    if (c.writerDepth == 0) {
        expected.insert({{"we_took", count}, {"we_missed", "-"}, {"cyclone_took", count}, {"cyclone_missed", "-"}});
    }
    expectReported(text, expected, c.ourDropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneLossyStream,
                         ::testing::Values(Case{"CycloneLoses", 3000, 0, 100, 64, 64, 0},
                                           Case{"BothLose", 3000, 100000, 100, 64, 64, 0},
                                           Case{"BothLoseLargeSamples", 300, 100000, 100, 2000, 6000, 0},
                                           Case{"BothLoseKeepingTheLast", 3000, 100000, 100, 64, 64, 1}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
