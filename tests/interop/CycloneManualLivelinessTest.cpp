/*
 * Liveliness across our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback, each way. A manual
 * writer that writes once and falls silent is not alive to the other side's
 * reader about a lease later; Cyclone's writer is alive again while it asserts
 * its liveliness without writing (its own assertion, or its participant's),
 * and ours at its next write. An automatic writer that never writes again
 * stays alive: its participant asserts it; so does a manual-by-participant
 * writer while another writer of its participant writes.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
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
const char *const kTopic = "InteropManualLiveliness";
const char *const kReturnTopic = "InteropManualLivelinessBack";
const int32_t kLeaseMs = 800;

/* Polls the peer until done holds or seconds pass; whether it held. done is asked once more after each poll. */
template <typename Done>
bool pollUntil(interop::PeerProcess *peer, double seconds, Done done)
{
    const double until = now() + seconds;
    bool held = done();
    while (!held && now() < until && peer->poll(10))
        held = done();
    return held;
}

/* Whether the peer printed the line at or after line first. */
bool printedSince(const interop::PeerProcess &peer, const std::string &line, size_t first)
{
    for (size_t i = first; i < peer.lines.size(); ++i) {
        if (peer.lines[i] == line)
            return true;
    }
    return false;
}

struct CycloneWriterCase {
    const char *name;
    const char *kind;   /* the peer's option */
    const char *assert; /* the peer's command that asserts the writer */
};

/*
 * Cyclone's manual writer writes once and is lost to our reader; it asserts its liveliness every fifth of a lease
 * for three leases, then stops.
 */
int cycloneAsserts(int domain, const CycloneWriterCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint reading;
    /* The reader's lease paces its checks of the writers' leases. */
    reading.leaseMs = kLeaseMs;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, reading) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer,
                               {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic,
                                std::string("writer.liveliness=") + c.kind, "writer.lease=" + std::to_string(kLeaseMs)},
                               local, report))
        return 1;
    std::vector<Took> took;
    peer.send("burst 1 64");
    report.put("alive_at_write", pollUntil(&peer, 20, [&] {
                   takeAll(reader, &took);
                   return !took.empty() && local.readerEvents.alive == 1;
               }));
    report.put("lost_when_silent",
               pollUntil(&peer, 20, [&] { return local.readerEvents.alive == 0 && local.readerEvents.notAlive == 1; }));

    bool aliveAgain = false;
    bool lostWhileAsserting = false;
    const double asserting = now();
    while (now() - asserting < 3 * kLeaseMs / 1000.0) {
        peer.send(c.assert);
        pollUntil(&peer, kLeaseMs / 5000.0, [] { return false; });
        if (local.readerEvents.alive == 1)
            aliveAgain = true;
        else if (aliveAgain)
            lostWhileAsserting = true;
    }
    report.put("alive_while_asserting", aliveAgain);
    report.put("lost_while_asserting", lostWhileAsserting);
    report.put("cyclone_asserted", peer.printed(std::string("asserted ") + (c.assert + 7) + " 1"));
    report.put("lost_once_stopped",
               pollUntil(&peer, 20, [&] { return local.readerEvents.alive == 0 && local.readerEvents.notAlive == 1; }));
    takeAll(reader, &took);
    report.put("took", std::to_string(took.size()));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneManualLivelinessOfCyclone : public ::testing::TestWithParam<CycloneWriterCase> {};

TEST_P(CycloneManualLivelinessOfCyclone, ASilentWriterIsLostToOurReaderAndAliveWhileItAsserts)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const CycloneWriterCase c = GetParam();
    const std::string text = runExchange("CycloneManualLiveliness",
                                         [c](int domain, Report report) { return cycloneAsserts(domain, c, report); });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"matched", "1"},
                       {"alive_at_write", "1"},
                       {"lost_when_silent", "1"},
                       {"alive_while_asserting", "1"},
                       {"lost_while_asserting", "0"},
                       {"cyclone_asserted", "1"},
                       {"lost_once_stopped", "1"},
                       {"took", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneManualLivelinessOfCyclone,
                         ::testing::Values(CycloneWriterCase{"ByTopic", "topic", "assert writer"},
                                           CycloneWriterCase{"ByParticipant", "participant", "assert participant"}),
                         [](const ::testing::TestParamInfo<CycloneWriterCase> &info) {
                             return std::string(info.param.name);
                         });

struct OurWriterCase {
    const char *name;
    DDS_LivelinessQosPolicyKind kind;
    bool lostWhenSilent;
    bool otherWrites; /* another writer of ours, on a topic Cyclone does not read, writes meanwhile */
};

/*
 * Our writer of the kind writes until Cyclone's reader took a sample, then stays silent for three leases (or until
 * Cyclone lost it).
 */
int weStaySilent(int domain, const OurWriterCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint writing;
    writing.liveliness = c.kind;
    writing.leaseMs = kLeaseMs;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, writing) : nullptr;
    /* Unused but for the probe's match. */
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    EndpointEvents otherEvents;
    DDS_DataWriter *other = c.otherWrites && local.participant != nullptr
                                ? local.writer((std::string(kTopic) + "Other").c_str(), writing, &otherEvents)
                                : nullptr;
    report.put("made", writer != nullptr && reader != nullptr && (other != nullptr) == c.otherWrites);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, 1000, now() + 30, report);
    /*
     * The other writer asserts the participant from here on, while Cyclone is still to report our writer alive: on a
     * loaded host that report may come later than a lease after the probe, and a lease without a write of either
     * writer rightly loses ours.
     */
    uint32_t otherNumber = 0;
    const auto otherAsserts = [&] {
        if (other != nullptr)
            write(other, "other", otherNumber++, 64);
    };
    bool aliveAtWrite = peer.printed("liveliness changed 1 0");
    for (const double until = now() + 20; !aliveAtWrite && now() < until;) {
        otherAsserts();
        aliveAtWrite = pollUntil(&peer, kLeaseMs / 4000.0, [&] { return peer.printed("liveliness changed 1 0"); });
    }
    report.put("cyclone_alive_at_write", aliveAtWrite);
    const size_t silentFrom = peer.lines.size();
    if (c.lostWhenSilent) {
        report.put("cyclone_lost_it",
                   pollUntil(&peer, 20, [&] { return printedSince(peer, "liveliness changed 0 1", silentFrom); }));
        report.put("we_lost_it", pollUntil(&peer, 20, [&] { return local.writerEvents.livelinessLost >= 1; }));
        const size_t writtenFrom = peer.lines.size();
        write(writer, "ours-0", 1, 64);
        report.put("cyclone_alive_again",
                   pollUntil(&peer, 20, [&] { return printedSince(peer, "liveliness changed 1 0", writtenFrom); }));
    } else {
        for (int i = 0; i < 12; ++i) {
            otherAsserts();
            pollUntil(&peer, kLeaseMs / 4000.0, [] { return false; });
        }
        report.put("cyclone_lost_it", printedSince(peer, "liveliness changed 0 1", silentFrom));
        report.put("we_lost_it", local.writerEvents.livelinessLost >= 1);
    }
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneManualLivelinessOfOurs : public ::testing::TestWithParam<OurWriterCase> {};

TEST_P(CycloneManualLivelinessOfOurs, CyclonesReaderSeesOurSilentWriterAsItsKindHasIt)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const OurWriterCase c = GetParam();
    const std::string text = runExchange("CycloneManualLiveliness",
                                         [c](int domain, Report report) { return weStaySilent(domain, c, report); });
    std::map<std::string, std::string> expected = {
        {"made", "1"},
        {"matched", "1"},
        {"cyclone_took_probe", "1"},
        {"cyclone_alive_at_write", "1"},
        {"cyclone_lost_it", c.lostWhenSilent ? "1" : "0"},
        {"we_lost_it", c.lostWhenSilent ? "1" : "0"},
        {"cyclone_left", "1"},
        {"deleted", "1"},
    };
    if (c.lostWhenSilent)
        expected["cyclone_alive_again"] = "1";
    expectReported(text, expected, false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneManualLivelinessOfOurs,
    ::testing::Values(OurWriterCase{"ByTopic", DDS_MANUAL_BY_TOPIC_LIVELINESS_QOS, true, false},
                      OurWriterCase{"ByParticipant", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, true, false},
                      OurWriterCase{"ByParticipantWhileAnotherWrites", DDS_MANUAL_BY_PARTICIPANT_LIVELINESS_QOS, false,
                                    true},
                      OurWriterCase{"Automatic", DDS_AUTOMATIC_LIVELINESS_QOS, false, false}),
    [](const ::testing::TestParamInfo<OurWriterCase> &info) { return std::string(info.param.name); });

} // namespace
