/*
 * Destination order by source timestamp between our participant and a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) over loopback, both sides' endpoints ordering by source timestamp.
 *
 * Cyclone's writer to our reader (a tolerance of 10 s): Cyclone stamps each sample and disposal as told, in the past
 * or ahead of the clock. Our reader keeps, of each instance, only what is stamped no earlier than the newest change
 * it kept: an older sample is dropped, an older disposal too (the instance stays alive), a disposal stamped later
 * disposes it, a sample older than that disposal leaves it disposed, a newer one revives it in its next generation.
 * A sample stamped further ahead than the tolerance is dropped and leaves the order as it was. Another instance's
 * first sample is kept however old: the order is the instance's.
 *
 * Our writer to Cyclone's reader: our writer stamps one instance's sample ahead of the clock and another's as the
 * clock says, then is deleted while the first stamp is still ahead. Its disposals at deletion are stamped no
 * earlier than each instance's last sample, and Cyclone's reader, which drops a change older than what it holds,
 * sees both instances disposed.
 */
#include <gtest/gtest.h>

#include <stdint.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "support/LoanedSamples.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropDestinationOrder";
const char *const kReturnTopic = "InteropDestinationOrderBack";

/*
 * One command to the peer and what our reader takes of it, as "key:number@state/disposed generation" words (number
 * 0 for a change without data). Each command is followed by a sample of the key cyclone-2 stamped by the clock, the
 * marker that tells that the command's changes are in.
 */
struct Step {
    const char *command;
    const char *taken;
};

const Step kSteps[] = {
    {"stamped 0 0", "cyclone-0:0@1/0"},       {"stamped 3 2000", ""},
    {"stamped 6 -2000", "cyclone-0:6@1/0"},   {"dispose 0 0", ""},
    {"dispose 0 -3000", "cyclone-0:0@2/0"},   {"stamped 9 -2500", ""},
    {"stamped 12 -4000", "cyclone-0:12@1/1"}, {"stamped 15 -60000", ""},
    {"stamped 18 -5000", "cyclone-0:18@1/1"}, {"stamped 1 5000", "cyclone-1:1@1/0"},
};

/* The report's name of a step's command: its words joined by '_'. */
std::string stepName(const std::string &command)
{
    std::string name = command;
    for (char &c : name)
        c = c == ' ' ? '_' : c;
    return name;
}

/* What our reader holds now, taken, as the words of a step; the marker's samples counted apart. */
void takeWords(DDS_DataReader *reader, std::string *words, int *markers)
{
    LoanedSamples_readOrTake<DDS_KeyedOctets>(
        reader, true, [&](const DDS_KeyedOctets *sample, const DDS_SampleInfo &info) {
            std::string key = keyOfTaken(reader, sample, info);
            uint32_t number = 0;
            if (sample != nullptr && !followsPattern(sample->value, sample->length, &number))
                key += "(bad)";
            if (key == "cyclone-2") {
                ++*markers;
                return;
            }
            *words += (words->empty() ? "" : " ") + key + ":" + std::to_string(number) + "@" +
                      std::to_string(info.instance_state) + "/" + std::to_string(info.disposed_generation_count);
        });
}

int cycloneToOurs(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint ordered;
    ordered.sourceOrderToleranceMs = 10000;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, ordered) : nullptr;
    report.put("made", reader != nullptr);
    if (reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!startPeerForOurReader(&peer, {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "by-source"},
                               local, report))
        return 1;
    int marker = 2;
    int markersTaken = 0;
    for (const Step &step : kSteps) {
        peer.send(step.command);
        const std::string markerCommand = "stamped " + std::to_string(marker);
        peer.send(markerCommand + " 0");
        marker += 3;
        std::string words;
        const int wanted = markersTaken + 1;
        double until = now() + 10;
        while (markersTaken < wanted && now() < until && peer.poll(10))
            takeWords(reader, &words, &markersTaken);
        /* A change that should not come would come with the marker or just after it. */
        until = now() + 0.2;
        while (now() < until && peer.poll(10))
            takeWords(reader, &words, &markersTaken);
        const std::string command = step.command;
        const size_t space = command.find(' ');
        const std::string answer = (command.compare(0, space, "dispose") == 0 ? "disposed " : "stamped ") +
                                   command.substr(space + 1, command.find(' ', space + 1) - space - 1) + " 1";
        report.put(stepName(command), words);
        report.put("cyclone_did_" + stepName(command), peer.printed(answer));
    }
    report.put("markers", std::to_string(markersTaken));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDestinationOrder, OurReaderKeepsCyclonesChangesInTheirSourceOrder)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDestinationOrder", cycloneToOurs);
    std::map<std::string, std::string> expected = {{"made", "1"},
                                                   {"matched", "1"},
                                                   {"markers", std::to_string(sizeof(kSteps) / sizeof(kSteps[0]))},
                                                   {"cyclone_left", "1"},
                                                   {"deleted", "1"}};
    for (const Step &step : kSteps) {
        expected[stepName(step.command)] = step.taken;
        expected["cyclone_did_" + stepName(step.command)] = "1";
    }
    expectReported(text, expected, false);
}

/* The wall clock plus the milliseconds given, as a source timestamp. */
DDS_Time_t stampIn(int64_t milliseconds)
{
    timespec t = {};
    clock_gettime(CLOCK_REALTIME, &t);
    const int64_t nanoseconds = (int64_t)t.tv_sec * 1000000000ll + t.tv_nsec + milliseconds * 1000000ll;
    return {(DDS_Long)(nanoseconds / 1000000000ll), (DDS_UnsignedLong)(nanoseconds % 1000000000ll)};
}

int oursToCyclone(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint ordered;
    ordered.sourceOrderToleranceMs = 100;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, ordered) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    report.put("made", writer != nullptr && reader != nullptr);
    if (writer == nullptr || reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "by-source"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    matchAndProbe(&local, writer, &peer, 1000, now() + 30, report);
    const bool written =
        writeStamped(writer, "ours-0", 0, stampIn(0)) && writeStamped(writer, "ours-1", 1, stampIn(3000));
    report.put("our_writes", written);
    double until = now() + 10;
    const auto tookBoth = [&] {
        std::set<uint32_t> numbers;
        for (const Took &each : peerTook(peer))
            numbers.insert(each.number);
        return numbers.count(0) == 1 && numbers.count(1) == 1;
    };
    while (!tookBoth() && now() < until && peer.poll(10)) {
    }
    report.put("cyclone_took", tookBoth());
    report.put("our_writer_deleted",
               DDS_Publisher_delete_datawriter(local.publishers.front(), writer) == DDS_RETCODE_OK);
    const std::string expected = "ours-0:disposed ours-1:disposed probe:disposed";
    until = now() + 10;
    double linger = 0;
    while (now() < until && (linger == 0 || now() < linger) && peer.poll(10)) {
        if (linger == 0 && peerChanges(peer) == expected)
            linger = now() + 0.3;
    }
    report.put("cyclone_saw", peerChanges(peer));
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDestinationOrder, CycloneSeesOurDisposalsAtDeletionAfterSamplesStampedAhead)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneDestinationOrder", oursToCyclone);
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"cyclone_took_probe", "1"},
                    {"our_writes", "1"},
                    {"cyclone_took", "1"},
                    {"our_writer_deleted", "1"},
                    {"cyclone_saw", "ours-0:disposed ours-1:disposed probe:disposed"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

} // namespace
