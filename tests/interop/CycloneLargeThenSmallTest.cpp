/*
 * A sample of many fragments followed at once by small ones of the same key,
 * from a reliable writer that keeps the last sample of each instance, to a
 * reader that keeps as much, between our participant and a Cyclone DDS
 * participant (tests/interop/CycloneOctetsPeer.c) over loopback, both ways;
 * the large sample's first fragment lost once or not. The writer may replace
 * the large sample before it went out whole: the reader gets the last small
 * sample in the end, and what it takes on the way is whole and in order.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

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
const char *const kTopic = "InteropLargeThenSmall";
const char *const kReturnTopic = "InteropLargeThenSmallBack";
/* Probes are numbered from here, above every sample of the exchange. */
const uint32_t kProbeBase = 1000000;
/* The large sample's number and size, then the small ones' numbers after it and their size. */
const uint32_t kLarge = 7;
const int kLargeSize = 200000;
const int kSmallCount = 5;
const int kSmallSize = 64;
/* The large sample's first octets: its number, then 7 * 31 + 4 * 7 and 7 * 31 + 5 * 7. */
const char kLargeStart[6] = {7, 0, 0, 0, (char)0xf5, (char)0xfc};

struct Case {
    const char *name;
    bool ours;     /* our writer to Cyclone's reader, else Cyclone's writer to ours */
    bool loseOnce; /* the large sample's first fragment is lost once, as it leaves or as it comes */
};

/* "<numbers taken in turn>": whole ones by number, torn ones as "torn". */
std::string takenText(const std::vector<Took> &took)
{
    std::string text;
    for (const Took &each : took) {
        if (each.key == "probe" || each.number >= kProbeBase)
            continue;
        text += (text.empty() ? "" : " ") + (each.whole ? std::to_string(each.number) : std::string("torn"));
    }
    return text;
}

/* Whether the numbers taken rise and end with the last small one. */
bool risingToTheLast(const std::vector<Took> &took)
{
    uint32_t last = 0;
    bool any = false;
    for (const Took &each : took) {
        if (each.key == "probe" || each.number >= kProbeBase)
            continue;
        if (!each.whole || (any && each.number <= last))
            return false;
        last = each.number;
        any = true;
    }
    return any && last == kLarge + kSmallCount;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 1, &udpProperty, &lossy, [&c](LossyTransport *transport) {
        nothingLost(transport);
        if (!c.loseOnce)
            return;
        if (c.ours) {
            transport->dropMatching = std::string(kLargeStart, sizeof(kLargeStart));
            transport->dropMatchesLeft = 1;
        } else {
            transport->receiveDropMatching = std::string(kLargeStart, sizeof(kLargeStart));
            transport->receiveDropMatchesLeft = 1;
        }
    });
    Endpoint setup;
    setup.depth = 1;
    setup.asynchronous = true;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, setup, kReturnTopic, setup, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "depth=1"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);
    bool written = true;
    if (c.ours) {
        written = write(writer, "ours-0", kLarge, kLargeSize);
        /* The large sample on its way first (its first fragment lost, when that is asked for). */
        for (const double until = now() + 2; now() < until && (c.loseOnce ? lossy->drops == 0 : false);)
            peer.poll(5);
        peer.poll(20);
        for (int i = 1; i <= kSmallCount; ++i)
            written = write(writer, "ours-0", kLarge + (uint32_t)i, kSmallSize) && written;
    } else {
        peer.send("burst 1 " + std::to_string(kLargeSize) + " 0 " + std::to_string(kLarge) + " 1");
        peer.send("burst " + std::to_string(kSmallCount) + " " + std::to_string(kSmallSize) + " 0 " +
                  std::to_string(kLarge + 1) + " 1");
    }
    report.put("written", written);
    std::vector<Took> ours;
    awaitServingPeer(
        &peer,
        [&] {
            takeAll(reader, &ours);
            return risingToTheLast(c.ours ? peerTook(peer) : ours);
        },
        20, 10);
    /* Whatever else would come, a sample given twice or late, comes with the last one. */
    lingerServingPeer(&peer, 0.3);
    takeAll(reader, &ours);
    const std::vector<Took> taken = c.ours ? peerTook(peer) : ours;
    report.put("rising_to_the_last", risingToTheLast(taken));
    report.put("taken", takenText(taken));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneLargeThenSmall : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneLargeThenSmall, TheReaderEndsWithTheLastSmallSampleAndTakesOnlyWholeOnesInOrder)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneLargeThenSmall", [c](int domain, Report report) { return exchange(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"cyclone_took_probe", "1"},
                       {"written", "1"},
                       {"rising_to_the_last", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneLargeThenSmall,
                         ::testing::Values(Case{"OursToCyclone", true, false}, Case{"CycloneToOurs", false, false},
                                           Case{"OursToCycloneLosingAFragment", true, true},
                                           Case{"CycloneToOursLosingAFragment", false, true}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
