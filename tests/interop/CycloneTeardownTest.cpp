/*
 * Our endpoints, groups and participant deleted while traffic with a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) is in flight over loopback: Cyclone's reliable writer in the middle of a burst
 * of fragmented samples to our reader, or our asynchronous reliable writer's fragments still being repaired for
 * Cyclone's reader, some of our datagrams lost.
 *
 * Each deletion succeeds, Cyclone sees the match go (its matched count drops to zero), and what of ours stays goes on
 * with Cyclone: the writer after its reader went, the reader after its writer went.
 *
 * Our side runs in a forked child within an alarm, as the other exchanges do. A host without the Cyclone peer skips
 * the test.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropTeardown";
const char *const kReturnTopic = "InteropTeardownBack";
const uint32_t kProbeBase = 1000000;
/* Several of Cyclone's fragments each, and of ours. */
const int kSampleSize = 30001;
const int kBurst = 120;

enum class Gone { Reader, SubscriberContents, Writer, PublisherContents, Participant };

struct Case {
    const char *name;
    Gone gone;
    uint32_t dropPpm;
};

/* Polls the peer until its last reported count of that kind is zero, or the deadline. */
bool peerUnmatched(interop::PeerProcess *peer, const char *kind, double until)
{
    while (peer->lastMatched(kind) != 0 && now() < until && peer->poll(20)) {
    }
    return peer->lastMatched(kind) == 0;
}

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, c.dropPpm, &udpProperty, &lossy);
    Endpoint setup;
    setup.asynchronous = true;
    setup.promptAcks = true;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (!makeWriterAndReader(&local, kTopic, setup, kReturnTopic, setup, report, &writer, &reader))
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, kProbeBase, now() + 30, report);

    std::vector<Took> ours;
    const bool readerSide = c.gone == Gone::Reader || c.gone == Gone::SubscriberContents;
    const bool writerSide = c.gone == Gone::Writer || c.gone == Gone::PublisherContents;
    if (!writerSide) {
        /* Cyclone's burst, under way until our reader has taken a few of it. */
        peer.send("burst " + std::to_string(kBurst) + " " + std::to_string(kSampleSize));
        for (const double until = now() + 30; ours.size() < 3 && now() < until;) {
            takeAll(reader, &ours);
            usleep(1000);
        }
        report.put("we_took_some", ours.size() >= 3);
    }
    if (!readerSide) {
        /* Ours, the last of them still being repaired when the writer goes. */
        int failed = 0;
        for (int i = 0; i < kBurst / 4; ++i)
            failed += write(writer, "ours-" + std::to_string(i % 3), (uint32_t)i, kSampleSize) ? 0 : 1;
        report.put("our_failed_writes", std::to_string(failed));
    }

    /*
     * On a lossy link, not before one of ours was lost: the asynchronous writer may not have sent much yet, and the
     * deletion is to find repairs under way. The link's losses come at fixed places in its sends, so ours go on
     * until one is lost: how many datagrams the exchange so far took is no business of this test.
     */
    uint32_t more = kBurst / 4;
    for (const double lossUntil = now() + 30; lossy != nullptr && lossy->drops.load() == 0 && now() < lossUntil;) {
        if (!readerSide)
            write(writer, "ours-" + std::to_string(more % 3), more, kSampleSize);
        ++more;
        usleep(10000);
    }
    const double until = now() + 30;
    switch (c.gone) {
    case Gone::Reader:
        report.put("deleted_step", DDS_Subscriber_delete_datareader(local.defaultSubscriber, reader) == DDS_RETCODE_OK);
        break;
    case Gone::SubscriberContents:
        report.put("deleted_step", DDS_Subscriber_delete_contained_entities(local.defaultSubscriber) == DDS_RETCODE_OK);
        break;
    case Gone::Writer:
        report.put("deleted_step", DDS_Publisher_delete_datawriter(local.defaultPublisher, writer) == DDS_RETCODE_OK);
        break;
    case Gone::PublisherContents:
        report.put("deleted_step", DDS_Publisher_delete_contained_entities(local.defaultPublisher) == DDS_RETCODE_OK);
        break;
    case Gone::Participant:
        report.put("deleted_step", local.deleteAll());
        local.participant = nullptr;
        break;
    }
    /* Cyclone reports its writer's matches (our readers) as "publication", its reader's (ours) as "subscription". */
    bool unmatched = true;
    if (!writerSide)
        unmatched = peerUnmatched(&peer, "publication", until) && unmatched;
    if (!readerSide)
        unmatched = peerUnmatched(&peer, "subscription", until) && unmatched;
    report.put("cyclone_unmatched", unmatched);

    /* What stays goes on with Cyclone. */
    const double goOnUntil = now() + 30;
    if (readerSide) {
        bool probed = false;
        for (uint32_t probe = 2 * kProbeBase; !probed && now() < goOnUntil; ++probe) {
            write(writer, "probe", probe, 8);
            const double next = now() + 0.1;
            while (now() < next && peer.poll(10)) {
            }
            for (const Took &each : peerTook(peer))
                probed = probed || each.number >= 2 * kProbeBase;
        }
        report.put("goes_on", probed);
    } else if (writerSide) {
        /* Numbered past the probes: nothing of before is taken for them. */
        peer.send("burst 3 64 0 " + std::to_string(2 * kProbeBase));
        bool took = false;
        while (!took && now() < goOnUntil) {
            takeAll(reader, &ours);
            for (const Took &each : ours)
                took = took || (each.whole && each.number >= 2 * kProbeBase);
            peer.poll(10);
        }
        report.put("goes_on", took);
    } else {
        report.put("goes_on", true);
    }
    for (const std::string &line : peer.lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    report.put("deleted", local.participant == nullptr || local.deleteAll());
    if (lossy != nullptr) {
        report.put("our_drops", std::to_string(lossy->drops.load()));
        lossy->base.delete_plugin(&lossy->base, nullptr);
        lossy.reset();
    }
    return 0;
}

class CycloneTeardown : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneTeardown, DeletionsWhileTrafficFlowsAreSeenByCycloneAndTheRestGoesOn)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const std::string text =
        runExchange("CycloneTeardown", [c](int domain, Report report) { return exchange(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},         {"matched", "1"},           {"cyclone_took_probe", "1"},
        {"deleted_step", "1"}, {"cyclone_unmatched", "1"}, {"goes_on", "1"},
        {"cyclone_left", "1"}, {"deleted", "1"},
    };
    if (c.gone != Gone::Writer && c.gone != Gone::PublisherContents)
        expected["we_took_some"] = "1";
    if (c.gone != Gone::Reader && c.gone != Gone::SubscriberContents)
        expected["our_failed_writes"] = "0";
    expectReported(text, expected, c.dropPpm != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneTeardown,
                         ::testing::Values(Case{"ReaderDeleted", Gone::Reader, 0},
                                           Case{"SubscriberEmptied", Gone::SubscriberContents, 0},
                                           Case{"LossyWriterDeleted", Gone::Writer, 50000},
                                           Case{"LossyPublisherEmptied", Gone::PublisherContents, 50000},
                                           Case{"ParticipantDeleted", Gone::Participant, 0}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
