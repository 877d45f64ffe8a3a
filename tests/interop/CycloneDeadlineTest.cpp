/*
 * Deadlines across our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback, each way. A writer keeps
 * writing one instance well within the deadline and stops writing a second:
 * while it does, the reader that requested the deadline and the writer that
 * offered it report missed deadlines of the second instance only, again each
 * period; once it stops writing the first as well, that one is missed too.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropDeadline";
const char *const kReturnTopic = "InteropDeadlineBack";
const int32_t kDeadlineMs = 300;
/* The instance kept alive is written this often, for this long: several deadlines of the other pass. */
const int kKeptEveryMs = 50;
const int kKeptWrites = 30;

bool sameHandle(const DDS_InstanceHandle_t &left, const DDS_InstanceHandle_t &right)
{
    return memcmp(left.value, right.value, sizeof(left.value)) == 0;
}

/* The names of the instances reported, "other" for one of neither: each once, ',' between, in the order given. */
std::string namesOf(const std::vector<DDS_InstanceHandle_t> &reported, const std::vector<DDS_InstanceHandle_t> &known,
                    const std::vector<std::string> &names)
{
    std::set<std::string> seen;
    std::string listing;
    for (const DDS_InstanceHandle_t &each : reported) {
        std::string name = "other";
        for (size_t i = 0; i < known.size(); ++i) {
            if (sameHandle(each, known[i]))
                name = names[i];
        }
        if (seen.insert(name).second)
            listing += (listing.empty() ? "" : ",") + name;
    }
    return listing;
}

/* What the peer said of its deadlines of one side ("offered" or "requested") from line first on. */
struct PeerDeadlines {
    unsigned total = 0;
    std::string keys; /* each key once, ',' between */
};

PeerDeadlines peerDeadlines(const interop::PeerProcess &peer, const char *side, size_t first)
{
    PeerDeadlines found;
    std::set<std::string> seen;
    for (size_t i = first; i < peer.lines.size(); ++i) {
        char word[32] = "", key[64] = "";
        unsigned total = 0;
        if (sscanf(peer.lines[i].c_str(), "deadline %31s %u %63s", word, &total, key) == 3 &&
            side == std::string(word)) {
            found.total = total;
            if (seen.insert(key).second)
                found.keys += (found.keys.empty() ? "" : ",") + std::string(key);
        }
    }
    return found;
}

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

/* Cyclone's writer offers a shorter deadline than our reader requests; it keeps cyclone-0 alive, not cyclone-1. */
int cycloneWrites(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint requesting;
    requesting.deadlineMs = kDeadlineMs;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, requesting) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer,
                               {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic,
                                "writer.deadline=" + std::to_string(kDeadlineMs / 3)},
                               local, report))
        return 1;
    /* Both instances, then at once only the first, numbered from 100 on. */
    peer.send("burst 2 64 0 0 3");
    peer.send("burst " + std::to_string(kKeptWrites) + " 64 " + std::to_string(kKeptEveryMs) + " 100 1");
    const std::string lastWrote = "wrote " + std::to_string(100 + kKeptWrites);
    std::vector<Took> took;
    pollUntil(&peer, 30, [&] {
        takeAll(reader, &took);
        return peer.printed(lastWrote);
    });
    takeAll(reader, &took);
    int totalWhileKept = 0;
    const std::vector<DDS_InstanceHandle_t> missedWhileKept = local.readerEvents.instancesMissed(&totalWhileKept);
    const std::vector<std::string> keys = {"cyclone-0", "cyclone-1"};
    std::vector<DDS_InstanceHandle_t> handles(keys.size());
    bool found[2] = {false, false};
    for (const Took &each : took) {
        for (size_t i = 0; i < keys.size(); ++i) {
            if (!found[i] && each.key == keys[i]) {
                handles[i] = each.instance;
                found[i] = true;
            }
        }
    }
    report.put("took_both", found[0] && found[1]);
    report.put("missed_while_kept", namesOf(missedWhileKept, handles, keys));
    report.put("missed_again_while_kept", totalWhileKept >= 2);
    /* Nothing written any more: the first instance's deadline passes as well. */
    const bool firstMissed = pollUntil(&peer, 10, [&] {
        return namesOf(local.readerEvents.instancesMissed(), handles, keys).find(keys[0]) != std::string::npos;
    });
    report.put("kept_missed_once_stopped", firstMissed);
    finish(&peer, &local, &lossy, report);
    return 0;
}

/* Our writer offers the deadline Cyclone's reader requests; it keeps ours-0 alive, not ours-1. */
int weWrite(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint offering;
    offering.deadlineMs = kDeadlineMs;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, offering) : nullptr;
    report.put("made", writer != nullptr);
    if (writer == nullptr)
        return 1;
    std::vector<DDS_InstanceHandle_t> handles;
    const std::vector<std::string> keys = {"ours-0", "ours-1"};
    for (const std::string &key : keys) {
        DDS_KeyedOctets sample = {const_cast<char *>(key.c_str()), 0, nullptr};
        handles.push_back(DDS_DataWriter_register_instance_untypedI(writer, &sample));
    }
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic,
                     "reader.deadline=" + std::to_string(kDeadlineMs)},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    report.put("matched", pollUntil(&peer, 30, [&] {
                   return local.writerEvents.matched == 1 && peer.printed("matched subscription 1");
               }));
    /* Both instances until Cyclone's reader took each: a volatile reader starts after the first heartbeat it hears. */
    uint32_t number = 0;
    const auto peerTookBoth = [&] {
        bool taken[2] = {false, false};
        for (const Took &each : peerTook(peer)) {
            for (size_t i = 0; i < keys.size(); ++i)
                taken[i] = taken[i] || each.key == keys[i];
        }
        return taken[0] && taken[1];
    };
    for (const double until = now() + 20; !peerTookBoth() && now() < until;) {
        for (const std::string &key : keys)
            write(writer, key, number++, 64);
        pollUntil(&peer, 0.05, [] { return false; });
    }
    report.put("cyclone_took_both", peerTookBoth());
    const size_t peerFrom = peer.lines.size();
    int totalBefore = 0;
    const size_t oursFrom = local.writerEvents.instancesMissed(&totalBefore).size();
    for (int i = 0; i < kKeptWrites; ++i) {
        write(writer, keys[0], number++, 64);
        pollUntil(&peer, kKeptEveryMs / 1000.0, [] { return false; });
    }
    int total = 0;
    const std::vector<DDS_InstanceHandle_t> all = local.writerEvents.instancesMissed(&total);
    const std::vector<DDS_InstanceHandle_t> missedWhileKept(all.begin() + (long)oursFrom, all.end());
    const PeerDeadlines cycloneWhileKept = peerDeadlines(peer, "requested", peerFrom);
    report.put("missed_while_kept", namesOf(missedWhileKept, handles, keys));
    report.put("missed_again_while_kept", total - totalBefore >= 2);
    report.put("cyclone_missed_while_kept", cycloneWhileKept.keys);
    report.put("cyclone_missed_again_while_kept", cycloneWhileKept.total >= 2);
    /* Nothing written any more: the first instance's deadline passes as well, on both sides. */
    const bool firstMissed = pollUntil(&peer, 10, [&] {
        return namesOf(local.writerEvents.instancesMissed(), handles, keys).find(keys[0]) != std::string::npos &&
               peerDeadlines(peer, "requested", peerFrom).keys.find(keys[0]) != std::string::npos;
    });
    report.put("kept_missed_once_stopped", firstMissed);
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDeadline, OurReaderMissesOnlyTheInstanceCyclonesWriterStopped)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDeadline", cycloneWrites);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"took_both", "1"},
                    {"missed_while_kept", "cyclone-1"},
                    {"missed_again_while_kept", "1"},
                    {"kept_missed_once_stopped", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

TEST(CycloneDeadline, OurWriterAndCyclonesReaderMissOnlyTheInstanceWeStopped)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDeadline", weWrite);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"cyclone_took_both", "1"},
                    {"missed_while_kept", "ours-1"},
                    {"missed_again_while_kept", "1"},
                    {"cyclone_missed_while_kept", "ours-1"},
                    {"cyclone_missed_again_while_kept", "1"},
                    {"kept_missed_once_stopped", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

} // namespace
