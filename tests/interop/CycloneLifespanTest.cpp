/*
 * The lifespan of a Cyclone DDS writer's samples (tests/interop/CycloneOctetsPeer.c),
 * announced with the writer, as our reader applies it over loopback: a
 * sample held unread goes once its lifespan from its admission is over,
 * while one taken within it is handed over. Our reader counts the lifespan
 * from the sample's admission, not from its source time (Cyclone's reader
 * counts from the source time): a sample stamped long before it was written
 * is kept as long as a fresh one.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Cyclone to ours; the peer's reader, on the first, hears nothing. */
const char *const kTopic = "InteropLifespan";
const char *const kReturnTopic = "InteropLifespanBack";

struct Case {
    const char *name;
    int lifespanMs;                          /* the peer's writer's; 0: infinite */
    std::vector<std::pair<int, int>> writes; /* number, age of its source time in milliseconds */
    const char *taken;                       /* the numbers our reader takes, in order */
    bool heldUntilExpired;                   /* our reader first holds them unread until they are gone */
};

/* The numbers of the valid samples our reader holds, ' ' between; taken or only read. */
std::string numbersHeld(DDS_DataReader *reader, bool take)
{
    std::string numbers;
    LoanedSamples_readOrTake<DDS_KeyedOctets>(reader, take, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &) {
        uint32_t number = 0;
        if (sample == nullptr)
            return;
        numbers += numbers.empty() ? "" : " ";
        numbers += followsPattern(sample->value, sample->length, &number) ? std::to_string(number) : "bad";
    });
    return numbers;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    if (c.lifespanMs > 0)
        arguments.push_back("writer.lifespan=" + std::to_string(c.lifespanMs));
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, arguments, local, report))
        return 1;
    double until = 0;
    bool written = true;
    for (const auto &write : c.writes) {
        const std::string line = "stamped " + std::to_string(write.first);
        peer.send(line + " " + std::to_string(write.second));
        until = now() + 10;
        while (!peer.printed(line) && now() < until && peer.poll(10)) {
        }
        written = written && peer.printed(line + " 1");
    }
    report.put("cyclone_wrote", written);
    const std::string last = std::to_string(c.writes.back().first);
    const auto endsWithLast = [&last](const std::string &numbers) {
        return numbers.size() >= last.size() && numbers.compare(numbers.size() - last.size(), last.size(), last) == 0 &&
               (numbers.size() == last.size() || numbers[numbers.size() - last.size() - 1] == ' ');
    };
    if (c.heldUntilExpired) {
        /* Held unread until the last sample is there, then until none is left. */
        until = now() + 10;
        std::string held;
        while (!endsWithLast(held = numbersHeld(reader, false)) && now() < until)
            usleep(10000);
        report.put("held", held);
        until = now() + 10;
        while (!(held = numbersHeld(reader, false)).empty() && now() < until)
            usleep(10000);
        report.put("held_at_the_end", held);
    }
    /* Taken until the last sample written comes (in order after the others), then a little longer. */
    std::string taken;
    until = now() + 10;
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger)) {
        const std::string more = numbersHeld(reader, true);
        taken += (taken.empty() || more.empty() ? "" : " ") + more;
        if (linger == 0 && (c.heldUntilExpired || endsWithLast(taken)))
            linger = now() + 0.3;
        usleep(10000);
    }
    report.put("taken", taken);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneLifespan : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneLifespan, OurReaderDropsWhatOutlivedItsLifespan)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneLifespan", [c](int domain, Report report) { return exchange(domain, c, report); });
    std::map<std::string, std::string> expected = {{"made", "1"},      {"matched", "1"},      {"cyclone_wrote", "1"},
                                                   {"taken", c.taken}, {"cyclone_left", "1"}, {"deleted", "1"}};
    if (c.heldUntilExpired) {
        std::string all;
        for (const auto &write : c.writes)
            all += (all.empty() ? "" : " ") + std::to_string(write.first);
        expected["held"] = all;
        expected["held_at_the_end"] = "";
    }
    expectReported(text, expected, false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneLifespan,
    ::testing::Values(Case{"ExpiresWhileHeld", 1500, {{0, 0}, {1, 0}}, "", true},
                      Case{"TakenWithinItsLifespan", 60000, {{0, 0}, {1, 0}}, "0 1", false},
                      /* Admitted now: a source time older than the lifespan does not shorten it. */
                      Case{"CountedFromAdmission", 1500, {{0, 3000}, {1, 0}}, "", true}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
