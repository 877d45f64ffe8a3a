/*
 * Our participant ignores a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) whose writer and reader are
 * matched with two writers and two readers of ours: every one of those matches goes, our participant holds nothing
 * of the peer afterwards, and what the peer writes from then on reaches none of our readers while it lives on and
 * announces itself. The ignore names that participant only: a second Cyclone participant matches as any other.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/participant/RemoteParticipant.h"

namespace {

using interop::now;
using interop::Report;
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropIgnore";
const char *const kReturnTopic = "InteropIgnoreBack";

/* The prefix of the first user writer of another participant that our participant holds; all zero for none. */
MIGRtpsGuidPrefix remoteWriterPrefix(DDS_DomainParticipant *participant)
{
    MIGRtpsGuidPrefix found = {0, 0, 0};
    const MIGRtpsGuidPrefix own = interop::entityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix;
    PRESPsService *service = participant->service.service;
    REDACursor *cursor = PRESPsService_startLockedCursorI(service, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, 0,
                                                          DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr)
        return found;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if ((key->objectId & 0xC0u) == 0 && memcmp(&key->prefix, &own, sizeof(own)) != 0) {
            found = key->prefix;
            break;
        }
    }
    REDACursor_finish(cursor);
    return found;
}

/* What of the peer's prefix our participant holds: its writers and readers of the kinds given, and its participant. */
std::string heldOf(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix,
                   interop::RecordKinds kinds = interop::RecordKinds::All)
{
    return std::to_string(interop::prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, prefix, kinds)) +
           " " +
           std::to_string(interop::prefixRecords(participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, prefix, kinds)) +
           " " + std::to_string(interop::holdsRemoteParticipant(participant, prefix));
}

/* The matched counts of the four endpoints of ours, as their listeners tell. */
std::string countsOf(const Entities &local, const EndpointEvents &writer, const EndpointEvents &reader)
{
    return std::to_string(local.writerEvents.matched.load()) + " " + std::to_string(writer.matched.load()) + " " +
           std::to_string(local.readerEvents.matched.load()) + " " + std::to_string(reader.matched.load());
}

int exchange(int domain, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    EndpointEvents secondWriterEvents;
    EndpointEvents secondReaderEvents;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, Endpoint()) : nullptr;
    DDS_DataWriter *secondWriter =
        local.participant != nullptr ? local.writer(kTopic, Endpoint(), &secondWriterEvents) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kReturnTopic, Endpoint()) : nullptr;
    DDS_DataReader *secondReader =
        local.participant != nullptr ? local.reader(kReturnTopic, Endpoint(), &secondReaderEvents) : nullptr;
    report.put("made", writer != nullptr && secondWriter != nullptr && reader != nullptr && secondReader != nullptr);
    if (writer == nullptr || secondWriter == nullptr || reader == nullptr || secondReader == nullptr)
        return 1;
    const std::vector<std::string> arguments = {QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic};
    interop::PeerProcess first;
    if (!first.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const auto allMatched = [&](int count) {
        return local.matched(count) && secondWriterEvents.matched == count && secondReaderEvents.matched == count;
    };
    double until = now() + 30;
    while (!allMatched(1) && now() < until && first.poll(20)) {
    }
    report.put("first_matched", countsOf(local, secondWriterEvents, secondReaderEvents));
    const MIGRtpsGuidPrefix peer = remoteWriterPrefix(local.participant);
    report.put("first_held", heldOf(local.participant, peer, interop::RecordKinds::User));

    const MIGRtpsGuid guid = {peer, 0x000001c1u};
    report.put("ignored", PRESParticipant_ignoreRemoteParticipant(
                              DDS_DomainParticipant_get_presentation_participantI(local.participant), &guid,
                              DDS_DomainParticipant_get_worker_per_threadI(local.participant)) != 0);
    until = now() + 20;
    while (!allMatched(0) && now() < until && first.poll(20)) {
    }
    report.put("after_ignore_matched", countsOf(local, secondWriterEvents, secondReaderEvents));
    report.put("after_ignore_held", heldOf(local.participant, peer));

    /* The peer writes on and lives on for longer than its announcements take to come again. */
    std::vector<Took> took;
    first.send("burst 5 64 0 100");
    until = now() + 2;
    while (now() < until && first.poll(20)) {
        takeAll(reader, &took);
        takeAll(secondReader, &took);
    }
    report.put("peer_wrote", first.printed("wrote 105"));
    report.put("taken_after_ignore", std::to_string(took.size()));
    report.put("still_ignored",
               countsOf(local, secondWriterEvents, secondReaderEvents) + " " + heldOf(local.participant, peer));

    /* Another Cyclone participant is no ignored one. */
    interop::PeerProcess second;
    if (!second.start(arguments, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    until = now() + 30;
    while (!allMatched(1) && now() < until && second.poll(20)) {
    }
    report.put("second_matched", countsOf(local, secondWriterEvents, secondReaderEvents));
    report.put("second_left", second.stop(10));
    finish(&first, &local, &lossy, report);
    return 0;
}

TEST(CycloneIgnore, AnIgnoredCycloneParticipantLosesEveryMatchAndSendsNothingMoreWhileAnotherMatches)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const std::string text = runExchange("CycloneIgnore", exchange);
    expectReported(text,
                   {
                       {"made", "1"},
                       {"first_matched", "1 1 1 1"},
                       {"first_held", "1 1 1"},
                       {"ignored", "1"},
                       {"after_ignore_matched", "0 0 0 0"},
                       {"after_ignore_held", "0 0 0"},
                       {"peer_wrote", "1"},
                       {"taken_after_ignore", "0"},
                       {"still_ignored", "0 0 0 0 0 0 0"},
                       {"second_matched", "1 1 1 1"},
                       {"second_left", "1"},
                       {"cyclone_left", "1"},
                       {"deleted", "1"},
                   },
                   false);
}

} // namespace
