/*
 * Exclusive ownership across our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback: a writer of each side on
 * one topic, each side's reader hearing both (ours its own participant's
 * writer too). Once the stronger writer has written an instance, both readers
 * take only its samples of it, whichever side the stronger writer is on: each
 * side learns the other's strength from its announcement. When Cyclone's
 * stronger writer lowers its strength below ours, both readers take our
 * writer's samples once Cyclone's has written with its new strength (both
 * sides take a strength along with its writer's samples); raised again,
 * Cyclone's writer owns the instance at its next sample.
 */
#include <gtest/gtest.h>

#include <stdint.h>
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

const char *const kTopic = "InteropOwnership";
const int kSize = 64;

struct Case {
    const char *name;
    int32_t ourStrength;
    int32_t cycloneStrength;
};

/* The numbers a reader should hold: the stronger writer's first, then its later ones; none of the weaker's. */
const uint32_t kFirst = 0;
const uint32_t kWeakerFrom = 1, kStrongerFrom = 6, kEach = 5;

/* count samples of the instance "cyclone-0", numbered from first, from our writer or through the peer's. */
bool writeFrom(bool ours, DDS_DataWriter *writer, interop::PeerProcess *peer, uint32_t first, uint32_t count)
{
    if (!ours) {
        peer->send("burst " + std::to_string(count) + " " + std::to_string(kSize) + " 0 " + std::to_string(first) +
                   " 1");
        return true;
    }
    bool ok = true;
    for (uint32_t i = first; i < first + count; ++i)
        ok = write(writer, "cyclone-0", i, kSize) && ok;
    return ok;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint owned;
    owned.exclusive = true;
    owned.strength = c.ourStrength;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, owned) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kTopic, owned) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    /* Each writer with both readers, each reader with both writers. */
    if (!startPeerForBoth(&peer,
                          {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kTopic, "exclusive",
                           "writer.strength=" + std::to_string(c.cycloneStrength), "local"},
                          local, report))
        return 1;

    const bool oursStronger = c.ourStrength > c.cycloneStrength;
    Taken taken;
    bool written = writeFrom(oursStronger, writer, &peer, kFirst, 1);
    collect(reader, &peer, 1, 20, &taken);
    report.put("first_taken", taken.ours.size() == 1 && taken.theirs.size() == 1);
    written = writeFrom(!oursStronger, writer, &peer, kWeakerFrom, kEach) && written;
    written = writeFrom(oursStronger, writer, &peer, kStrongerFrom, kEach) && written;
    report.put("our_writes", written);
    std::vector<uint32_t> expected = {kFirst};
    for (uint32_t i = kStrongerFrom; i < kStrongerFrom + kEach; ++i)
        expected.push_back(i);
    collect(reader, &peer, expected.size(), 20, &taken);
    const auto instance = [](uint32_t) { return 0; };
    report.put("we_took", std::to_string(taken.ours.size()));
    report.put("we_took_strongest", takenOnceInOrder(taken.ours, "cyclone-", expected, instance));
    report.put("cyclone_took", std::to_string(taken.theirs.size()));
    report.put("cyclone_took_strongest", takenOnceInOrder(taken.theirs, "cyclone-", expected, instance));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneOwnership : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneOwnership, BothReadersTakeOnlyTheStrongerWritersSamples)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneOwnership", [c](int domain, Report report) { return exchange(domain, c, report); });
    const std::string count = std::to_string(1 + kEach);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"first_taken", "1"},
                       {"our_writes", "1"},
                       {"we_took", count},
                       {"we_took_strongest", "1"},
                       {"cyclone_took", count},
                       {"cyclone_took_strongest", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneOwnership,
                         ::testing::Values(Case{"OursStronger", 20, 10}, Case{"CyclonesStronger", 10, 20}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/* Whether took holds a sample numbered in [first, end). */
bool tookIn(const std::vector<Took> &took, uint32_t first, uint32_t end)
{
    for (const Took &each : took) {
        if (each.number >= first && each.number < end)
            return true;
    }
    return false;
}

/*
 * Cyclone's writer, stronger, owns the instance; it weakens, then grows strong again. Which writer owns the instance
 * at a reader depends on the samples that reader has received, not on those written: a weaker sample still on its
 * way when the owner weakens is rightly taken. So each step first makes sure that both readers have had our samples
 * of the step before: a probe of our writer on an instance of its own, taken by both, comes after them in our
 * writer's reliable, ordered stream.
 */
int strengthChanges(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint owned;
    owned.exclusive = true;
    owned.strength = 10;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, owned) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kTopic, owned) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForBoth(
            &peer,
            {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kTopic, "exclusive", "writer.strength=20", "local"},
            local, report))
        return 1;

    /* The numbers of each step, apart: a loop below writes at most some 200 of a kind. */
    const uint32_t oursFrom = 100, weakenedFrom = 500, strongAgain = 1000, lastStrong = 1500, oursIgnored = 2000,
                   firstProbes = 3000, laterProbes = 4000, probesEach = 1000;
    Taken taken;
    const auto bothTookIn = [](const Taken &t, uint32_t first, uint32_t end) {
        return tookIn(t.ours, first, end) && tookIn(t.theirs, first, end);
    };
    /* Probes numbered from first, one every 0.1 s, until both readers took one. */
    const auto probe = [&](uint32_t first) {
        const double deadline = now() + 20;
        for (uint32_t next = first; !bothTookIn(taken, first, first + probesEach) && now() < deadline; ++next) {
            write(writer, "probe", next, kSize);
            collectUntil(
                reader, &peer, [](const Taken &) { return true; }, 0.1, &taken);
        }
        return bothTookIn(taken, first, first + probesEach);
    };
    writeFrom(false, writer, &peer, kFirst, 1);
    collect(reader, &peer, 1, 20, &taken);
    report.put("first_taken", taken.ours.size() == 1 && taken.theirs.size() == 1 && tookIn(taken.ours, 0, 1) &&
                                  tookIn(taken.theirs, 0, 1));
    writeFrom(true, writer, &peer, kWeakerFrom, kEach);
    report.put("weaker_reached", probe(firstProbes));

    /* Weaker than ours now: once a sample of Cyclone's carried that, our samples are the ones both readers take. */
    peer.send("strength 5");
    double until = now() + 20;
    while (!peer.printed("strength 5") && now() < until && peer.poll(20)) {
    }
    report.put("weakened", peer.printed("strength 5 1"));
    uint32_t next = oursFrom, weakened = weakenedFrom;
    until = now() + 20;
    while (!bothTookIn(taken, oursFrom, weakenedFrom) && now() < until) {
        writeFrom(false, writer, &peer, weakened++, 1);
        write(writer, "cyclone-0", next++, kSize);
        collectUntil(
            reader, &peer, [](const Taken &) { return true; }, 0.1, &taken);
    }
    report.put("we_took_ours", tookIn(taken.ours, oursFrom, weakenedFrom));
    report.put("cyclone_took_ours", tookIn(taken.theirs, oursFrom, weakenedFrom));
    /* Ours that reached both readers while Cyclone's writer was the stronger: neither reader took one. */
    report.put("weaker_taken", tookIn(taken.ours, kWeakerFrom, kWeakerFrom + kEach) ||
                                   tookIn(taken.theirs, kWeakerFrom, kWeakerFrom + kEach));

    /*
     * Stronger than ours again: its next sample owns the instance, ours after it go nowhere. Our writer owns the
     * instance at both readers now, so a reader takes one of Cyclone's samples only once it knows the new strength;
     * one that left before the change is still the weaker.
     */
    peer.send("strength 30");
    until = now() + 20;
    while (!peer.printed("strength 30") && now() < until && peer.poll(20)) {
    }
    uint32_t strong = strongAgain;
    until = now() + 20;
    while (!bothTookIn(taken, strongAgain, lastStrong) && now() < until) {
        writeFrom(false, writer, &peer, strong++, 1);
        collectUntil(
            reader, &peer, [](const Taken &) { return true; }, 0.1, &taken);
    }
    report.put("strong_again_taken", bothTookIn(taken, strongAgain, lastStrong));
    for (uint32_t i = oursIgnored; i < oursIgnored + kEach; ++i)
        write(writer, "cyclone-0", i, kSize);
    report.put("ignored_reached", probe(laterProbes));
    writeFrom(false, writer, &peer, lastStrong, 1);
    collectUntil(
        reader, &peer, [&](const Taken &t) { return bothTookIn(t, lastStrong, lastStrong + 1); }, 20, &taken);
    report.put("weaker_ignored_again", bothTookIn(taken, lastStrong, lastStrong + 1) &&
                                           !tookIn(taken.ours, oursIgnored, oursIgnored + kEach) &&
                                           !tookIn(taken.theirs, oursIgnored, oursIgnored + kEach));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneOwnershipStrength, AWeakenedOwnerHandsTheInstanceToOurWriterAndTakesItBackWhenStrongAgain)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneOwnership", strengthChanges);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"first_taken", "1"},
                       {"weaker_reached", "1"},
                       {"weakened", "1"},
                       {"we_took_ours", "1"},
                       {"cyclone_took_ours", "1"},
                       {"weaker_taken", "0"},
                       {"strong_again_taken", "1"},
                       {"ignored_reached", "1"},
                       {"weaker_ignored_again", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
