/*
 * QoS changed on our enabled endpoints while a Cyclone DDS participant
 * (tests/interop/CycloneOctetsPeer.c) is matched with them over loopback.
 * Our publisher's or subscriber's partition moved away from Cyclone's: ours
 * no longer matches Cyclone's endpoint, announces the new partition, and
 * what either side writes meanwhile does not cross; moved back, ours matches
 * again and samples flow again. Cyclone takes the announced partition in
 * without matching anew (it refuses partition changes of its own entities as
 * unsupported), so its matched count stays: the capture shows what ours
 * announced. Our writer's or reader's user data, our publisher's or
 * subscriber's group data or our participant's user data changed is what
 * Cyclone's discovery shows of ours next; and the user data Cyclone sets,
 * changes and takes away again on its participant, its writer or its reader
 * is what our records of them hold next.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "interop/RemoteRecords.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsServiceRemote.h"
#include "reda/Cursor.h"
#include "support/QosChange.h"

namespace {

using interop::now;
using interop::Report;
/* The exchanges' common pieces. */
using namespace octets;

/* Ours to Cyclone on the first, Cyclone to ours on the second. */
const char *const kTopic = "InteropQosChange";
const char *const kReturnTopic = "InteropQosChangeBack";
/* The numbers of samples written while unmatched, and from the match restored on. */
const uint32_t kApart = 500;
const uint32_t kAgain = 1000;
/* What a QoS change that was taken reports. */
const int32_t kChanged = PRES_PS_SERVICE_RETCODE_OK;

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

/* Whether the peer printed the line at or after line first; the index after it in *next. */
bool printedFrom(const interop::PeerProcess &peer, const std::string &line, size_t first, size_t *next)
{
    for (size_t i = first; i < peer.lines.size(); ++i) {
        if (peer.lines[i] == line) {
            *next = i + 1;
            return true;
        }
    }
    return false;
}

struct Case {
    const char *name;
    bool publisher; /* ours writes, and its publisher moves; else ours reads, and its subscriber moves */
};

int exchange(int domain, const Case &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint inAlpha;
    inAlpha.partition = "alpha";
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (local.participant != nullptr && c.publisher)
        writer = local.writer(kTopic, inAlpha);
    else if (local.participant != nullptr)
        reader = local.reader(kReturnTopic, inAlpha);
    report.put("made", writer != nullptr || reader != nullptr);
    if (writer == nullptr && reader == nullptr)
        return 1;
    PRESPsGroupEntity *group = c.publisher ? local.publishers.back()->group : local.subscribers.back()->group;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic,
                     std::string(c.publisher ? "reader" : "writer") + ".partition=alpha"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    /* The count of Cyclone's endpoint that ours matches. */
    const std::string peerSide = c.publisher ? "matched subscription " : "matched publication ";
    const std::atomic<int> &ourMatched = c.publisher ? local.writerEvents.matched : local.readerEvents.matched;
    std::vector<Took> ours;
    const auto crossed = [&](uint32_t from, uint32_t below) {
        if (!c.publisher)
            takeAll(reader, &ours);
        for (const Took &each : c.publisher ? peerTook(peer) : ours) {
            if (each.number >= from && each.number < below)
                return true;
        }
        return false;
    };
    /* Samples numbered from first, one a tenth of a second, until one crossed: a volatile reader starts late. */
    const auto flows = [&](uint32_t first) {
        uint32_t number = first;
        for (const double until = now() + 20; !crossed(first, UINT32_MAX) && now() < until; ++number) {
            if (c.publisher)
                write(writer, "ours-0", number, 64);
            else
                peer.send("burst 1 64 0 " + std::to_string(number) + " 1");
            pollUntil(&peer, 0.1, [&] { return crossed(first, UINT32_MAX); });
        }
        return crossed(first, UINT32_MAX);
    };
    size_t next = 0;
    report.put("matched",
               pollUntil(&peer, 30, [&] { return ourMatched == 1 && printedFrom(peer, peerSide + "1", 0, &next); }));
    report.put("flowed", flows(0));

    report.put("moved_away", QosChange_partition(local.participant, group, c.publisher, "beta") == kChanged);
    report.put("unmatched", pollUntil(&peer, 10, [&] { return ourMatched == 0; }));
    /* Written while apart: half a second to see it cross, were it to. */
    if (c.publisher)
        write(writer, "ours-0", kApart, 64);
    else
        peer.send("burst 1 64 0 " + std::to_string(kApart) + " 1");
    pollUntil(&peer, 0.5, [&] { return crossed(kApart, kAgain); });
    report.put("crossed_while_apart", crossed(kApart, kAgain));

    report.put("moved_back", QosChange_partition(local.participant, group, c.publisher, "alpha") == kChanged);
    report.put("matched_again", pollUntil(&peer, 10, [&] { return ourMatched == 1; }));
    report.put("flowed_again", flows(kAgain));
    /* Our writer starts the reader it matches again after what it wrote before; Cyclone's writer, still matched
       with our reader all along, hands it what it wrote meanwhile. */
    if (c.publisher)
        report.put("crossed_at_all", crossed(kApart, kAgain));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneQosChange : public ::testing::TestWithParam<Case> {};

TEST_P(CycloneQosChange, AMovedPartitionUnmatchesAndMovedBackMatchesAgain)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const Case c = GetParam();
    const int domain = TestDomain_for("CycloneQosChange");
    ASSERT_GE(domain, 0) << "no test domain left";
    using interop::kSkip;
    interop::CapturedRun captured;
    captured.start(
        "/tmp/qel-qoschange-XXXXXX", 150,
        [&](const std::string &file, const Report &report) {
            if (!interop::enterOwnNetwork())
                return kSkip;
            interop::Capture capture;
            if (!capture.start("lo", file)) {
                report.put("failed", std::string("tshark did not start capturing"));
                return 1;
            }
            const int status = exchange(domain, c, report);
            capture.stop();
            return status;
        },
        kSkip);
    if (captured.skipped != nullptr)
        GTEST_SKIP() << captured.skipped;
    EXPECT_EQ(captured.exitStatus, 0) << captured.all;
    std::map<std::string, std::string> expected = {
        {"made", "1"},         {"matched", "1"},       {"flowed", "1"},
        {"moved_away", "1"},   {"unmatched", "1"},     {"crossed_while_apart", "0"},
        {"moved_back", "1"},   {"matched_again", "1"}, {"flowed_again", "1"},
        {"cyclone_left", "1"}, {"deleted", "1"}};
    if (c.publisher)
        expected["crossed_at_all"] = "0";
    expectReported(captured.all, expected, false);
    /* What our participant announced of its endpoint's partition, each change once. */
    std::istringstream announced(
        captured.fields("rtps.param.partition_num && !(rtps.vendorId == 0x0110)", "rtps.param.partition"));
    std::string partitions, line, last;
    while (std::getline(announced, line)) {
        if (line != last)
            partitions += (partitions.empty() ? "" : ",") + line;
        last = line;
    }
    EXPECT_EQ(partitions, "alpha,beta,alpha") << captured.captureFile;
    captured.failed = HasFailure();
    captured.finish();
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneQosChange,
                         ::testing::Values(Case{"OurPublisher", true}, Case{"OurSubscriber", false}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

/* Whose user or group data of ours a change sets. */
enum class DataOf { Writer, Publisher, Reader, Subscriber, Participant };

/* A change of our writer, reader, their group or our participant, and what Cyclone's discovery shows of it. */
struct DataCase {
    const char *name;
    DataOf of;
    const char *before;
    const char *after;
};

int dataExchange(int domain, const DataCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    const bool ofReader = c.of == DataOf::Reader || c.of == DataOf::Subscriber;
    Endpoint withData;
    withData.userData = c.of == DataOf::Writer ? "before" : nullptr;
    DDS_DataWriter *writer = nullptr;
    DDS_DataReader *reader = nullptr;
    if (local.participant != nullptr && !ofReader)
        writer = local.writer(kTopic, withData);
    if (local.participant != nullptr && ofReader)
        reader = local.reader(kReturnTopic, withData);
    report.put("made", writer != nullptr || reader != nullptr);
    if (writer == nullptr && reader == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic, "publications"},
                    kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const std::string announced = c.of == DataOf::Participant ? std::string("participant ")
                                  : ofReader                  ? std::string("subscription ") + kReturnTopic + " "
                                                              : std::string("publication ") + kTopic + " ";
    const EndpointEvents &events = ofReader ? local.readerEvents : local.writerEvents;
    size_t next = 0;
    report.put("announced", pollUntil(&peer, 30, [&] {
                   return events.matched == 1 && printedFrom(peer, announced + c.before, 0, &next);
               }));
    const auto toAfter = [](PRESSequenceOctet &octets) {
        return QosChange_putText(octets, "after") ? QosChangeDo::Set : QosChangeDo::Look;
    };
    int32_t changed = -1;
    switch (c.of) {
    case DataOf::Writer:
        changed =
            QosChange_writer(local.participant, writer, [&](PRESPsWriterQos &qos) { return toAfter(qos.user_data); });
        break;
    case DataOf::Reader:
        changed =
            QosChange_reader(local.participant, reader, [&](PRESPsReaderQos &qos) { return toAfter(qos.user_data); });
        break;
    case DataOf::Publisher:
    case DataOf::Subscriber: {
        const bool publisher = c.of == DataOf::Publisher;
        changed = QosChange_group(
            local.participant, publisher ? local.publishers.back()->group : local.subscribers.back()->group, publisher,
            [&](PRESPartitionQosPolicy &, PRESSequenceOctet &groupData) { return toAfter(groupData); });
        break;
    }
    case DataOf::Participant:
        changed = QosChange_participant(
            local.participant, [&](PRESParticipantProperty &property) { return toAfter(property.qos.userData); });
        break;
    }
    report.put("changed", changed == kChanged);
    report.put("announced_again",
               pollUntil(&peer, 10, [&] { return printedFrom(peer, announced + c.after, next, &next); }));
    /* The change keeps the match. */
    report.put(
        "still_matched",
        events.matched == 1 &&
            !printedFrom(peer, std::string("matched ") + (ofReader ? "publication 0" : "subscription 0"), 0, &next));
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneDataChange : public ::testing::TestWithParam<DataCase> {};

TEST_P(CycloneDataChange, ReachesCyclonesDiscovery)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const DataCase c = GetParam();
    const std::string text =
        runExchange("CycloneDataChange", [c](int domain, Report report) { return dataExchange(domain, c, report); });
    expectReported(text,
                   {{"made", "1"},
                    {"announced", "1"},
                    {"changed", "1"},
                    {"announced_again", "1"},
                    {"still_matched", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycloneDataChange,
    ::testing::Values(
        DataCase{"WritersUserData", DataOf::Writer, "user_data before group_data -", "user_data after group_data -"},
        DataCase{"PublishersGroupData", DataOf::Publisher, "user_data - group_data -", "user_data - group_data after"},
        DataCase{"ReadersUserData", DataOf::Reader, "user_data - group_data -", "user_data after group_data -"},
        DataCase{"SubscribersGroupData", DataOf::Subscriber, "user_data - group_data -",
                 "user_data - group_data after"},
        DataCase{"ParticipantsUserData", DataOf::Participant, "user_data -", "user_data after"}),
    [](const ::testing::TestParamInfo<DataCase> &info) { return std::string(info.param.name); });

/* User data Cyclone sets on its participant, its writer or its reader at run time, and what our records hold next. */
enum class CycloneDataOf { Participant, Writer, Reader };

struct CycloneDataCase {
    const char *name;
    CycloneDataOf of;
};

/*
 * The user data of the first remote user writer (writer true) or reader we hold that is not ours, and its GUID; false
 * when there is none.
 */
bool cycloneEndpointUserData(DDS_DomainParticipant *participant, bool writer, MIGRtpsGuid *guid, std::string *userData)
{
    const MIGRtpsGuidPrefix ours = interop::entityGuid(DDS_DomainParticipant_as_entityI(participant)).prefix;
    PRESPsService *service = participant->service.service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    REDACursor *cursor = PRESPsService_startLockedCursorI(
        service, writer ? PRES_PS_SERVICE_TABLE_REMOTE_WRITER : PRES_PS_SERVICE_TABLE_REMOTE_READER, 0, worker);
    if (cursor == nullptr)
        return false;
    bool found = false;
    REDACursor_gotoTop(cursor);
    while (!found && REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if (key == nullptr || memcmp(&key->prefix, &ours, sizeof(ours)) == 0 || (key->objectId & 0xC0u) != 0)
            continue;
        void *area = REDACursor_modifyReadWriteArea(cursor, nullptr);
        if (area == nullptr)
            continue;
        const PRESSequenceOctet &held = writer ? ((const PRESPsServiceRemoteWriterRW *)area)->userData
                                               : ((const PRESPsServiceRemoteReaderRW *)area)->userData;
        *guid = *key;
        userData->assign(held.length > 0 && held.buffer != nullptr
                             ? std::string((const char *)held.buffer, (size_t)held.length)
                             : std::string());
        REDACursor_finishReadWriteArea(cursor);
        found = true;
    }
    REDACursor_finish(cursor);
    return found;
}

int cycloneDataExchange(int domain, const CycloneDataCase &c, Report report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    const bool ofReader = c.of == CycloneDataOf::Reader;
    DDS_DataReader *reader = nullptr;
    DDS_DataWriter *writer = nullptr;
    if (local.participant != nullptr && !ofReader)
        reader = local.reader(kReturnTopic, Endpoint());
    if (local.participant != nullptr && ofReader)
        writer = local.writer(kTopic, Endpoint());
    report.put("made", reader != nullptr || writer != nullptr);
    if (reader == nullptr && writer == nullptr)
        return 1;
    interop::PeerProcess peer;
    if (!peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kReturnTopic}, kCycloneConfiguration)) {
        report.put("peer", std::string("not started"));
        return 1;
    }
    const EndpointEvents &events = ofReader ? local.writerEvents : local.readerEvents;
    MIGRtpsGuid endpointGuid = {};
    std::string held;
    report.put("matched", pollUntil(&peer, 30, [&] {
                   return events.matched == 1 &&
                          cycloneEndpointUserData(local.participant, !ofReader, &endpointGuid, &held);
               }));
    const auto seen = [&](std::string *text) {
        if (c.of != CycloneDataOf::Participant)
            return cycloneEndpointUserData(local.participant, !ofReader, &endpointGuid, text);
        std::vector<DDS_Octet> octets;
        if (!interop::remoteParticipantUserData(local.participant, endpointGuid.prefix, 256, &octets))
            return false;
        text->assign(octets.begin(), octets.end());
        return true;
    };
    const char *const kinds[] = {"participant", "writer", "reader"};
    const std::string kind = kinds[(int)c.of];
    /* Set, changed, and taken away again: each is what we hold next. */
    const char *const texts[] = {"cyclone before", "cyclone after", ""};
    size_t next = 0;
    for (size_t i = 0; i < sizeof(texts) / sizeof(texts[0]); ++i) {
        const std::string text = texts[i];
        peer.send("user-data " + kind + (text.empty() ? "" : " " + text));
        report.put("set_" + std::to_string(i),
                   pollUntil(&peer, 10, [&] { return printedFrom(peer, "user-data " + kind + " 1", next, &next); }));
        report.put("held_" + std::to_string(i), pollUntil(&peer, 10, [&] { return seen(&held) && held == text; })
                                                    ? std::string("1")
                                                    : "'" + held + "'");
    }
    /* The changes keep the match. */
    report.put("still_matched", events.matched == 1);
    finish(&peer, &local, &lossy, report);
    return 0;
}

class CycloneOwnDataChange : public ::testing::TestWithParam<CycloneDataCase> {};

TEST_P(CycloneOwnDataChange, ReachesOurRecordsOfIt)
{
    if (access(QEL_OCTETS_PEER, X_OK) != 0)
        GTEST_SKIP() << "no Cyclone peer";
    const CycloneDataCase c = GetParam();
    const std::string text = runExchange(
        "CycloneOwnDataChange", [c](int domain, Report report) { return cycloneDataExchange(domain, c, report); });
    expectReported(text,
                   {{"made", "1"},
                    {"matched", "1"},
                    {"set_0", "1"},
                    {"held_0", "1"},
                    {"set_1", "1"},
                    {"held_1", "1"},
                    {"set_2", "1"},
                    {"held_2", "1"},
                    {"still_matched", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

INSTANTIATE_TEST_SUITE_P(Cases, CycloneOwnDataChange,
                         ::testing::Values(CycloneDataCase{"ParticipantsUserData", CycloneDataOf::Participant},
                                           CycloneDataCase{"WritersUserData", CycloneDataOf::Writer},
                                           CycloneDataCase{"ReadersUserData", CycloneDataOf::Reader}),
                         [](const ::testing::TestParamInfo<CycloneDataCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
