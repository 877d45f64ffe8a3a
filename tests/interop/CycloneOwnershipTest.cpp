/*
 * Exclusive ownership across our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback: a writer of each side on
 * one topic, each side's reader hearing both (ours its own participant's
 * writer too). Once the stronger writer has written an instance, both readers
 * take only its samples of it, whichever side the stronger writer is on: each
 * side learns the other's strength from its announcement.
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
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kTopic, "exclusive",
                     "writer.strength=" + std::to_string(c.cycloneStrength), "local"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* Each writer with both readers, each reader with both writers. */
    double until = now() + 30;
    const auto allMatched = [&]() {
        return local.matched(2) && peer.printed("matched publication 2") && peer.printed("matched subscription 2");
    };
    while (!allMatched() && now() < until && peer.poll(20)) {
    }
    report.put("matched", allMatched());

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

} // namespace
