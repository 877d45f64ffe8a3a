/*
 * A reliable Cyclone DDS writer that writes on, a reliable reader of ours that takes everything from the start, and
 * volatile late readers of ours made one after the other beside it, in the same participant: what Cyclone sends to
 * that participant for the first reader reaches them before Cyclone knows them, since their first announcements to
 * Cyclone are lost. What was written before Cyclone knew a late reader is none of its business: it counts none of it
 * lost, and takes every sample written once both sides matched.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dds/domain/Subscriber.h"
#include "interop/CycloneOctetsSupport.h"

namespace cyclone_late_joiner_test {
namespace {

using interop::now;
using interop::Report;
using namespace octets;

/* The peer reads the first and writes the second. */
const char *const kPeerReads = "InteropLateJoinerUnused";
const char *const kTopic = "InteropLateJoiner";

int lateJoiners(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 1, &udpProperty, &lossy, nothingLost);
    DDS_DataReader *first = local.participant != nullptr ? local.reader(kTopic, Endpoint()) : nullptr;
    report.put("made", first != nullptr);
    if (first == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kPeerReads, kTopic}, local, report))
        return 1;
    const auto awaitUntil = [&](const std::function<bool()> &done) { return awaitServingPeer(&peer, done, 30, 5); };
    uint32_t next = 0;
    /* Samples next .. next + count - 1 under three keys, a millisecond apart; true once the peer wrote them. */
    const auto burst = [&](uint32_t count) {
        peer.send("burst " + std::to_string(count) + " 64 1 " + std::to_string(next) + " 3");
        next += count;
        const std::string wrote = "wrote " + std::to_string(next);
        return awaitUntil([&] { return peer.printed(wrote); });
    };
    std::vector<Took> firstTook;
    const auto firstHolds = [&] {
        takeAll(first, &firstTook);
        return firstTook.size() >= next;
    };
    bool joined = true;
    for (int joiner = 0; joiner < 2 && joined; ++joiner) {
        joined = burst(100) && awaitUntil(firstHolds);
        /* The late reader's announcements, which name the topic, do not reach Cyclone at first. */
        lossy->dropMatching = kTopic;
        lossy->dropMatchesLeft = 2;
        EndpointEvents events;
        DDS_DataReader *late = local.reader(kTopic, Endpoint(), &events);
        joined = joined && late != nullptr;
        /* Samples, with heartbeats, go on until Cyclone knows the late reader too. */
        for (const double until = now() + 30;
             joined && (events.matched != 1 || peer.lastMatched("publication") != 2) && now() < until;) {
            joined = burst(10);
        }
        joined = joined && events.matched == 1 && peer.lastMatched("publication") == 2 && awaitUntil(firstHolds);
        /* More of Cyclone's heartbeats, then samples the late reader is owed. */
        lingerServingPeer(&peer, 0.5);
        const uint32_t owedFrom = next;
        joined = joined && burst(10);
        std::vector<Took> lateTook;
        std::vector<Took> owed;
        const bool tookOwed = awaitUntil([&] {
            takeAllFrom(late, owedFrom, &lateTook, &owed);
            return owed.size() >= next - owedFrom;
        });
        std::vector<uint32_t> numbers;
        for (uint32_t n = owedFrom; n < next; ++n)
            numbers.push_back(n);
        report.put("late_took_owed", tookOwed && takenOnceInOrder(owed, "cyclone-", numbers,
                                                                  [](uint32_t number) { return (int)(number % 3); }));
        report.put("joiner_lost", std::to_string(events.lost.load()));
        joined = joined && DDS_Subscriber_delete_datareader(local.defaultSubscriber, late) == DDS_RETCODE_OK &&
                 awaitUntil([&] { return peer.lastMatched("publication") == 1; });
    }
    report.put("joined", joined);
    report.put("first_took", awaitUntil(firstHolds) && firstTook.size() == next);
    report.put("first_lost", std::to_string(local.readerEvents.lost.load()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneLateJoiner, AVolatileReaderThatHearsCycloneFirstCountsNothingWrittenBeforeItLost)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneLateJoiner", lateJoiners);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"joined", "1"},
                    {"first_took", "1"},
                    {"first_lost", "0"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    EXPECT_EQ(values.count("joiner_lost"), 2u) << text;
    EXPECT_EQ(values.count("late_took_owed"), 2u) << text;
    for (const auto &each : values) {
        if (each.first == "joiner_lost")
            EXPECT_EQ(each.second, "0") << text;
        if (each.first == "late_took_owed")
            EXPECT_EQ(each.second, "1") << text;
    }
}

} // namespace
} // namespace cyclone_late_joiner_test
