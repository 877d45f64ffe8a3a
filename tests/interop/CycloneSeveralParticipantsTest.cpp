/*
 * Four participants of ours and a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) in one domain: each of
 * our writers matches Cyclone's reader once and each of our readers Cyclone's writer once, Cyclone counts four of
 * each, Cyclone's reader takes every sample of every writer of ours once and each reader of ours every sample of
 * Cyclone's writer once. One of ours deleted leaves Cyclone with three of each, and the others go on taking.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "interop/RemoteRecords.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropSeveral";
const char *const kReturnTopic = "InteropSeveralBack";
const int kOurs = 4;
const int kSamples = 20;
/* Our writer i writes its sample n as i * kWriterStep + n, its probes from kProbeBase + i * kWriterStep on. */
const uint32_t kWriterStep = 1000;
const uint32_t kProbeBase = 500000;

/* Each participant's matched counts, "<writer>/<reader>" with a space between participants. */
std::string ourMatched(Entities *ours, const std::vector<int> &which)
{
    std::string text;
    for (int i : which)
        text += (text.empty() ? "" : " ") + std::to_string(ours[i].writerEvents.matched.load()) + "/" +
                std::to_string(ours[i].readerEvents.matched.load());
    return text;
}

/* How often each of the numbers first to first + count - 1 was taken, as text when not once each. */
std::string onceEach(const std::vector<Took> &took, uint32_t first, int count)
{
    std::map<uint32_t, int> times;
    for (const Took &each : took) {
        if (each.number < kProbeBase)
            times[each.number] += each.whole ? 1 : 1000;
    }
    std::string text;
    for (uint32_t n = first; n < first + (uint32_t)count; ++n) {
        if (times[n] != 1)
            text += " " + std::to_string(n) + "x" + std::to_string(times[n]);
        times.erase(n);
    }
    for (const auto &extra : times)
        text += " extra " + std::to_string(extra.first);
    return text.empty() ? "once" : text;
}

/* Cyclone's burst of kSamples from first on; whether each of our readers named took each once. */
std::string burstReachesOnce(interop::PeerProcess *peer, DDS_DataReader **readers, const std::vector<int> &which,
                             uint32_t first)
{
    peer->send("burst " + std::to_string(kSamples) + " 64 0 " + std::to_string(first));
    std::vector<std::vector<Took>> took(kOurs);
    const auto all = [&] {
        for (int i : which) {
            if (took[(size_t)i].size() < (size_t)kSamples)
                return false;
        }
        return true;
    };
    double until = now() + 30;
    while (!all() && now() < until && peer->poll(10)) {
        for (int i : which)
            takeAll(readers[i], &took[(size_t)i]);
    }
    /* Time for a sample taken twice to show. */
    until = now() + 0.5;
    while (now() < until && peer->poll(10)) {
        for (int i : which)
            takeAll(readers[i], &took[(size_t)i]);
    }
    std::string text;
    for (int i : which)
        text += (text.empty() ? "" : ";") + onceEach(took[(size_t)i], first, kSamples);
    return text;
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy[kOurs];
    Entities ours[kOurs];
    DDS_DataWriter *writers[kOurs] = {};
    DDS_DataReader *readers[kOurs] = {};
    std::string indices;
    for (int i = 0; i < kOurs; ++i) {
        ours[i].participant = makeParticipant(domain, 0, &udpProperty, &lossy[i]);
        if (ours[i].participant == nullptr) {
            report.put("made", false);
            return 1;
        }
        writers[i] = ours[i].writer(kTopic, Endpoint());
        readers[i] = ours[i].reader(kReturnTopic, Endpoint());
        if (writers[i] == nullptr || readers[i] == nullptr) {
            report.put("made", false);
            return 1;
        }
        indices += (indices.empty() ? "" : " ") + std::to_string(ours[i].participant->participantIndex);
    }
    report.put("made", true);
    report.put("indices", indices);
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const std::vector<int> everyone = {0, 1, 2, 3};
    const auto allMatched = [&](const std::vector<int> &which) {
        for (int i : which) {
            if (!ours[i].matched(1))
                return false;
        }
        return peer.lastMatched("publication") == (int)which.size() &&
               peer.lastMatched("subscription") == (int)which.size();
    };
    double until = now() + 30;
    while (!allMatched(everyone) && now() < until && peer.poll(20)) {
    }
    /* Time for a second match of anyone, which would show in the counts. */
    until = now() + 1;
    while (now() < until && peer.poll(20)) {
    }
    report.put("ours_matched", ourMatched(ours, everyone));
    report.put("cyclone_matched", std::to_string(peer.lastMatched("publication")) + "/" +
                                      std::to_string(peer.lastMatched("subscription")));

    /* A volatile Cyclone reader starts after the first heartbeat it hears: each writer probes until one is taken. */
    bool probed[kOurs] = {};
    until = now() + 30;
    for (uint32_t probe = 0; now() < until; ++probe) {
        bool all = true;
        for (const Took &each : peerTook(peer)) {
            if (each.number >= kProbeBase)
                probed[(each.number - kProbeBase) / kWriterStep] = true;
        }
        for (int i = 0; i < kOurs; ++i) {
            if (!probed[i]) {
                all = false;
                write(writers[i], "probe", kProbeBase + (uint32_t)i * kWriterStep + probe % kWriterStep, 8);
            }
        }
        if (all)
            break;
        const double next = now() + 0.1;
        while (now() < next && peer.poll(10)) {
        }
    }
    for (int i = 0; i < kOurs; ++i) {
        for (int n = 0; n < kSamples; ++n) {
            if (!write(writers[i], "w" + std::to_string(i), (uint32_t)i * kWriterStep + (uint32_t)n, 64))
                report.put("failed", "our write " + std::to_string(i) + " " + std::to_string(n));
        }
    }
    const auto cycloneTookAll = [&] {
        std::string text;
        for (int i = 0; i < kOurs; ++i) {
            std::vector<Took> fromWriter;
            for (const Took &each : peerTook(peer)) {
                if (each.number < kProbeBase && each.number / kWriterStep == (uint32_t)i)
                    fromWriter.push_back(each);
            }
            text += (text.empty() ? "" : ";") + onceEach(fromWriter, (uint32_t)i * kWriterStep, kSamples);
        }
        return text;
    };
    const std::string allOnce = "once;once;once;once";
    until = now() + 30;
    while (cycloneTookAll() != allOnce && now() < until && peer.poll(20)) {
    }
    until = now() + 0.5;
    while (now() < until && peer.poll(20)) {
    }
    report.put("cyclone_took", cycloneTookAll());
    report.put("ours_took", burstReachesOnce(&peer, readers, everyone, 0));

    /* One of ours leaves: Cyclone drops exactly its writer and reader, the others keep theirs and take on. */
    report.put("one_deleted", ours[1].deleteAll());
    const std::vector<int> staying = {0, 2, 3};
    until = now() + 30;
    while (!allMatched(staying) && now() < until && peer.poll(20)) {
    }
    report.put("ours_matched_after", ourMatched(ours, staying));
    report.put("cyclone_matched_after", std::to_string(peer.lastMatched("publication")) + "/" +
                                            std::to_string(peer.lastMatched("subscription")));
    report.put("ours_took_after", burstReachesOnce(&peer, readers, staying, 100));

    for (const std::string &line : peer.lines) {
        if (line == "write failed")
            report.put("peer", line);
    }
    report.put("cyclone_left", peer.stop(10));
    bool deleted = true;
    for (int i : staying)
        deleted = ours[i].deleteAll() && deleted;
    report.put("deleted", deleted);
    return 0;
}

TEST(CycloneSeveralParticipants, EveryEndpointMatchesOnceAndEverySampleArrivesOnce)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneSeveralParticipants", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"indices", "0 1 2 3"},
                       {"ours_matched", "1/1 1/1 1/1 1/1"},
                       {"cyclone_matched", "4/4"},
                       {"cyclone_took", "once;once;once;once"},
                       {"ours_took", "once;once;once;once"},
                       {"one_deleted", "1"},
                       {"ours_matched_after", "1/1 1/1 1/1"},
                       {"cyclone_matched_after", "3/3"},
                       {"ours_took_after", "once;once;once"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

/*
 * Cyclone's configuration with its only peer at the port given on loopback, the domain tag given ("": none) and the
 * participant index given ("auto": the first free one).
 */
std::string cyclonePeeringWith(int port, const std::string &tag, const std::string &index = "auto")
{
    return "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
           "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>" +
           index + "</ParticipantIndex>" + (tag.empty() ? std::string() : "<Tag>" + tag + "</Tag>") +
           "<Peers><Peer address=\"127.0.0.1:" + std::to_string(port) +
           "\"/></Peers></Discovery></Domain></CycloneDDS>";
}

/*
 * A Cyclone participant that must stay apart from ours: of another domain, of our domain with another domain tag
 * (ours tagged, the stranger not), or of our domain and tag but outside the peers of ours, which takes no unknown
 * peers. The neighbour is of our domain and tag, and among our peers.
 */
struct Stranger {
    const char *name;
    bool otherDomain;
    const char *ourTag;
    bool unknownPeer;
};

const Stranger kStrangers[] = {
    {"OfAnotherDomain", true, "", false},
    {"OfAnotherTag", false, "red", false},
    {"OutsideOurPeers", false, "", true},
};

/* The stranger outside our peers (indexes 0 and 1) holds an index of its own, far past them. */
const int kUnknownPeerIndex = 10;

/*
 * A stranger that announces itself to our participant's discovery port, and to which ours announces itself, is not
 * discovered; the neighbour, set up the same way, is.
 */
int keepApart(const Stranger &stranger, int domain, Report report)
{
    const int other = stranger.otherDomain ? TestDomain_for("CycloneSeveralParticipantsOther") : domain;
    if (other < 0) {
        report.put("failed", std::string("no second test domain"));
        return 1;
    }
    const int ourPort = 7400 + 250 * domain + 10;
    /* In our domain the stranger comes after the neighbour, at index 2. */
    const int strangerPort = 7400 + 250 * other + 10 + (stranger.otherDomain ? 0 : 4);
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities ours;
    ours.participant = makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [&](DDS_DomainParticipantQos *qos) {
        /* Ours announces itself to a stranger it knows of; of one outside its peers it knows nothing. */
        const std::string peers =
            stranger.unknownPeer ? "1@builtin.udpv4://127.0.0.1"
                                 : "builtin.udpv4://127.0.0.1,rtps@udpv4://127.0.0.1:" + std::to_string(strangerPort);
        DDS_StringSeq_from_delimited_string(&qos->discovery.initial_peers, peers.c_str(), ',');
        if (stranger.unknownPeer)
            qos->discovery.accept_unknown_peers = DDS_BOOLEAN_FALSE;
        if (stranger.ourTag[0] != '\0')
            DDS_PropertyQosPolicyHelper_add_property(&qos->property, "dds.domain_participant.domain_tag",
                                                     stranger.ourTag, DDS_BOOLEAN_FALSE);
    });
    DDS_DataWriter *writer = ours.participant != nullptr ? ours.writer(kTopic, Endpoint()) : nullptr;
    DDS_DataReader *reader = ours.participant != nullptr ? ours.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    report.put("index", std::to_string(ours.participant->participantIndex));
    interop::PeerProcess neighbour;
    if (!neighbour.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic},
                         cyclonePeeringWith(ourPort, stranger.ourTag))) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    double until = now() + 30;
    while (
        !(ours.matched(1) && neighbour.lastMatched("publication") == 1 && neighbour.lastMatched("subscription") == 1) &&
        now() < until && neighbour.poll(20)) {
    }
    report.put("neighbour_matched", std::to_string(neighbour.lastMatched("publication")) + "/" +
                                        std::to_string(neighbour.lastMatched("subscription")));
    interop::PeerProcess aloof;
    const std::string aloofIndex = stranger.unknownPeer ? std::to_string(kUnknownPeerIndex) : "auto";
    if (!aloof.start({QEL_OCTETS_PEER, std::to_string(other), kTopic, kReturnTopic},
                     cyclonePeeringWith(ourPort, "", aloofIndex))) {
        report.put("peer", std::string("not started"));
        neighbour.stop(10);
        return 1;
    }
    /* The stranger's initial announcements, and some periodic ones. */
    until = now() + 3;
    while (now() < until && aloof.poll(20)) {
        neighbour.poll(0);
    }
    report.put("ours_matched", std::to_string(ours.writerEvents.matched.load()) + "/" +
                                   std::to_string(ours.readerEvents.matched.load()));
    report.put("stranger_matched", std::to_string(aloof.lastMatched("publication")) + "/" +
                                       std::to_string(aloof.lastMatched("subscription")));
    /* The neighbour alone: the stranger's announcements were turned away before anything was made of them. */
    report.put("remote_participants",
               std::to_string(interop::databaseTableRecords(ours.participant, "DISC_RemoteParticipants")));
    report.put("cyclone_left", aloof.stop(10) && neighbour.stop(10));
    report.put("deleted", ours.deleteAll());
    return 0;
}

class CycloneStranger : public ::testing::TestWithParam<Stranger> {};

TEST_P(CycloneStranger, IsNotDiscoveredWhileTheNeighbourIs)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Stranger stranger = GetParam();
    const std::string text = runExchange("CycloneSeveralParticipants", [stranger](int domain, Report report) {
        return keepApart(stranger, domain, report);
    });
    expectReported(text,
                   {
                       {"made", "1"},
                       {"index", "0"},
                       {"neighbour_matched", "1/1"},
                       {"ours_matched", "1/1"},
                       {"stranger_matched", "-1/-1"},
                       {"remote_participants", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CycloneStranger, ::testing::ValuesIn(kStrangers),
                         [](const ::testing::TestParamInfo<Stranger> &info) { return info.param.name; });

} // namespace
