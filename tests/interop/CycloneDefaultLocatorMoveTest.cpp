/*
 * A Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) announces its endpoints without locators of their
 * own: ours reach them at the participant's default unicast locators. When the participant's next announcement
 * gives other default locators, our writer's samples and heartbeats to Cyclone's reader and our reader's
 * acknowledgements to Cyclone's writer go there; when it gives the first ones back, the stream to Cyclone resumes
 * and every sample reaches it once and in order.
 *
 * Cyclone cannot be moved while it stays up, so its own announcement, captured on the loopback of the test's
 * network namespace, is sent again with the next sequence number and its default unicast port replaced by a port
 * the test listens on; and then once more with the port Cyclone really has.
 *
 * Another participant of ours, whose reader announces no locators of its own either, is moved away and back the same
 * way: its reader follows, and our writer's samples reach it once and in order.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "interop/LoopbackCapture.h"
#include "interop/RemoteRecords.h"
#include "mig/Rtps.h"
#include "mig/RtpsParameter.h"
#include "pres/psservice/PsServiceBuiltinChannel.h"

namespace cyclone_default_locator_move_test {
namespace {

using interop::Captured;
using interop::LoopbackCapture;
using interop::now;
using interop::Report;
using namespace octets;

const char *const kTopic = "InteropDefaultLocatorMove";
const char *const kBackTopic = "InteropDefaultLocatorMoveBack";
/* Cyclone announces itself seldom: only the forged announcements move it while the test runs. */
const char *const kCycloneConfiguration =
    "<CycloneDDS><Domain id=\"any\"><General><Interfaces><NetworkInterface name=\"lo\"/></Interfaces>"
    "<AllowMulticast>false</AllowMulticast></General><Discovery><ParticipantIndex>auto</ParticipantIndex>"
    "<SPDPInterval>120 s</SPDPInterval><Peers><Peer address=\"127.0.0.1\"/></Peers></Discovery></Domain>"
    "</CycloneDDS>";
const int kEach = 8;
const uint32_t kParticipantAnnouncer = 0x000100c2u;

uint32_t big32(const std::vector<uint8_t> &m, size_t at)
{
    return (uint32_t)m[at] << 24 | (uint32_t)m[at + 1] << 16 | (uint32_t)m[at + 2] << 8 | m[at + 3];
}

uint32_t word32(const std::vector<uint8_t> &m, size_t at, bool little)
{
    return little ? (uint32_t)m[at] | (uint32_t)m[at + 1] << 8 | (uint32_t)m[at + 2] << 16 | (uint32_t)m[at + 3] << 24
                  : big32(m, at);
}

void putWord32(std::vector<uint8_t> &m, size_t at, uint32_t v, bool little)
{
    for (int i = 0; i < 4; ++i)
        m[at + (size_t)(little ? i : 3 - i)] = (uint8_t)(v >> (8 * i));
}

uint16_t word16(const std::vector<uint8_t> &m, size_t at, bool little)
{
    return little ? (uint16_t)(m[at] | m[at + 1] << 8) : (uint16_t)(m[at] << 8 | m[at + 1]);
}

MIGRtpsGuidPrefix prefixOf(const std::vector<uint8_t> &m)
{
    return {big32(m, 8), big32(m, 12), big32(m, 16)};
}

/* The submessages of a message: id, flags, where the body starts and how long it is. */
struct Sub {
    uint8_t id;
    uint8_t flags;
    size_t body;
    size_t length;
};

std::vector<Sub> subsOf(const std::vector<uint8_t> &m)
{
    std::vector<Sub> found;
    for (size_t at = 20; at + 4 <= m.size();) {
        const bool little = (m[at + 1] & 1) != 0;
        size_t length = word16(m, at + 2, little);
        if (length == 0 || at + 4 + length > m.size())
            length = m.size() - at - 4;
        found.push_back({m[at], m[at + 1], at + 4, length});
        at += 4 + length;
    }
    return found;
}

/*
 * A participant announcement (DATA of the participant announcer) made a later one: its sequence number step more,
 * every default unicast locator's port set to port (unless 0). False when m is no such announcement.
 */
bool laterAnnouncement(std::vector<uint8_t> *m, uint32_t step, uint32_t port)
{
    for (const Sub &sub : subsOf(*m)) {
        if (sub.id != MIG_RTPS_DATA || sub.length < 20 || big32(*m, sub.body + 8) != kParticipantAnnouncer)
            continue;
        const bool little = (sub.flags & 1) != 0;
        const uint32_t low = word32(*m, sub.body + 16, little);
        putWord32(*m, sub.body + 16, low + step, little);
        size_t at = sub.body + 4 + word16(*m, sub.body + 2, little); /* octets to the inline QoS count from here */
        const size_t end = sub.body + sub.length;
        const auto skipList = [&](size_t from, bool listLittle, bool change) {
            while (from + 4 <= end) {
                const uint16_t pid = word16(*m, from, listLittle);
                const uint16_t length = word16(*m, from + 2, listLittle);
                if (pid == MIG_RTPS_PID_SENTINEL)
                    return from + 4;
                if (change && port != 0 && pid == MIG_RTPS_PID_DEFAULT_UNICAST_LOCATOR && length >= 24)
                    putWord32(*m, from + 8, port, listLittle);
                from += 4 + length;
            }
            return end;
        };
        if ((sub.flags & 0x02) != 0)
            at = skipList(at, little, false);
        if (at + 4 > end)
            return false;
        const bool payloadLittle = (*m)[at + 1] == 0x03 || (*m)[at + 1] == 0x01;
        skipList(at + 4, payloadLittle, true);
        return true;
    }
    return false;
}

/* A UDP socket of the loopback on a port of the kernel's choosing; what reaches it, from whom, and its kinds. */
struct Listener {
    int fd = -1;
    uint32_t port = 0;

    bool open()
    {
        fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(at);
        if (fd < 0 || bind(fd, (const sockaddr *)&at, sizeof(at)) != 0 ||
            getsockname(fd, (sockaddr *)&at, &length) != 0)
            return false;
        port = ntohs(at.sin_port);
        return true;
    }
    ~Listener()
    {
        if (fd >= 0)
            close(fd);
    }
    /* The submessage ids of the datagrams from prefix that arrive within seconds, until wanted are all among them. */
    std::set<uint8_t> collect(const MIGRtpsGuidPrefix &from, const std::set<uint8_t> &wanted, double seconds)
    {
        std::set<uint8_t> seen;
        std::vector<uint8_t> m(70000);
        const auto all = [&] {
            for (uint8_t id : wanted)
                if (!seen.count(id))
                    return false;
            return true;
        };
        for (const double until = now() + seconds; !all() && now() < until;) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            const ssize_t got = recv(fd, m.data(), m.size(), 0);
            if (got < 20)
                continue;
            std::vector<uint8_t> datagram(m.begin(), m.begin() + got);
            const MIGRtpsGuidPrefix sender = prefixOf(datagram);
            if (memcmp(&sender, &from, sizeof(from)) != 0)
                continue;
            for (const Sub &sub : subsOf(datagram))
                seen.insert(sub.id);
        }
        return seen;
    }
};

/* The ports of the remote reader's unicast locators as our service holds them. */
std::string readerPorts(DDS_DomainParticipant *participant, const MIGRtpsGuid &reader)
{
    PRESPsServiceLocatorList multicast;
    PRESPsServiceUnicastLocatorList unicast;
    int32_t status = 0;
    if (!PRESPsService_getRemoteReaderLocators(participant->service.service, &status, &multicast, &unicast, &reader,
                                               DDS_DomainParticipant_get_worker_per_threadI(participant)))
        return "none";
    std::string ports;
    for (int32_t i = 0; i < unicast.count; ++i)
        ports += (ports.empty() ? "" : ",") + std::to_string(unicast.entries[i].locator.port);
    return ports;
}

/* The ports of the remote participant's default unicast locators as our participant holds them. */
std::string participantPorts(DDS_DomainParticipant *participant, const MIGRtpsGuidPrefix &prefix)
{
    PRESRemoteParticipantProperty property;
    PRESRemoteParticipantProperty_initialize(&property);
    if (!PRESParticipant_getRemoteParticipantProperty(DDS_DomainParticipant_get_presentation_participantI(participant),
                                                      &property, &prefix,
                                                      DDS_DomainParticipant_get_worker_per_threadI(participant)))
        return "none";
    std::string ports;
    for (int32_t i = 0; i < property.defaultUnicastLocators.count; ++i)
        ports += (ports.empty() ? "" : ",") + std::to_string(property.defaultUnicastLocators.locator[i].port);
    return ports;
}

/* The GUID of the first user endpoint of a prefix in one of our service's remote tables; zero when none. */
MIGRtpsGuid firstUserEndpoint(DDS_DomainParticipant *participant, int32_t table, const MIGRtpsGuidPrefix &prefix)
{
    MIGRtpsGuid found = {};
    REDACursor *cursor = PRESPsService_startLockedCursorI(participant->service.service, table, 0,
                                                          DDS_DomainParticipant_get_worker_per_threadI(participant));
    if (cursor == nullptr)
        return found;
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        const MIGRtpsGuid *key = (const MIGRtpsGuid *)REDACursor_getKey(cursor);
        if (memcmp(&key->prefix, &prefix, sizeof(prefix)) == 0 && (key->objectId & 0xC0u) == 0) {
            found = *key;
            break;
        }
    }
    REDACursor_finish(cursor);
    return found;
}

std::string idsText(const std::set<uint8_t> &ids)
{
    std::string text;
    for (uint8_t id : ids)
        text += std::to_string(id) + ",";
    return text;
}

int moved(int domain, const Report &report)
{
    LoopbackCapture capture;
    if (!capture.start()) {
        report.put("failed", std::string("no packet socket on the loopback"));
        return 1;
    }
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities local;
    local.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Endpoint setup;
    setup.promptAcks = true;
    DDS_DataWriter *writer = local.participant != nullptr ? local.writer(kTopic, setup) : nullptr;
    DDS_DataReader *reader = local.participant != nullptr ? local.reader(kBackTopic, setup) : nullptr;
    /* Another participant of ours: its reader announces no locators of its own either. */
    Entities other;
    other.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    DDS_DataReader *otherReader = other.participant != nullptr ? other.reader(kTopic, setup) : nullptr;
    interop::PeerProcess peer;
    if (writer == nullptr || reader == nullptr || otherReader == nullptr ||
        !peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kBackTopic}, kCycloneConfiguration)) {
        report.put("failed", std::string("entities or peer not made"));
        return 1;
    }
    const auto matched = [&] {
        return local.writerEvents.matched == 2 && local.readerEvents.matched == 1 && other.readerEvents.matched == 1 &&
               peer.printed("matched publication 1") && peer.printed("matched subscription 1");
    };
    for (const double until = now() + 30; !matched() && now() < until && peer.poll(20);) {
    }
    report.put("matched", matched());
    const auto cycloneTookOurs = [&](size_t count) {
        for (const double until = now() + 30; peerTook(peer).size() < count && now() < until;)
            peer.poll(20);
        return peerTook(peer).size();
    };
    for (int i = 0; i < kEach; ++i)
        write(writer, "k" + std::to_string(i % 3), (uint32_t)i, 64);
    report.put("before_taken", std::to_string(cycloneTookOurs(kEach)));
    usleep(200000);

    const MIGRtpsGuid ours = interop::entityGuid(DDS_DomainParticipant_as_entityI(local.participant));
    /* Our participant's metatraffic unicast port, participant index 0. */
    const int metatraffic = 7400 + 250 * domain + 10;
    const MIGRtpsGuid otherGuid = interop::entityGuid(DDS_DomainParticipant_as_entityI(other.participant));
    std::vector<uint8_t> announcement;
    std::vector<uint8_t> otherAnnouncement;
    for (const Captured &each : capture.stop()) {
        std::vector<uint8_t> copy = each.bytes;
        const MIGRtpsGuidPrefix sender = prefixOf(copy);
        /* Those that went to our participant: one to the other may name it as the one it is for. */
        if (each.port != metatraffic || !laterAnnouncement(&copy, 0, 0) ||
            memcmp(&sender, &ours.prefix, sizeof(sender)) == 0)
            continue;
        (memcmp(&sender, &otherGuid.prefix, sizeof(sender)) == 0 ? otherAnnouncement : announcement) = each.bytes;
    }
    report.put("announcement", !announcement.empty() && !otherAnnouncement.empty());
    if (announcement.empty() || otherAnnouncement.empty())
        return 1;
    const MIGRtpsGuidPrefix cyclone = prefixOf(announcement);
    const MIGRtpsGuid cycloneReader =
        firstUserEndpoint(local.participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, cyclone);
    const std::string cyclonePorts = readerPorts(local.participant, cycloneReader);
    report.put("reader_ports_first", cyclonePorts);
    const MIGRtpsGuid otherReaderGuid =
        firstUserEndpoint(local.participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, otherGuid.prefix);
    const std::string otherReaderPorts = readerPorts(local.participant, otherReaderGuid);

    Listener listener;
    if (!listener.open()) {
        report.put("failed", std::string("no socket"));
        return 1;
    }
    std::vector<uint8_t> away = announcement;
    laterAnnouncement(&away, 1, listener.port);
    interop::sendDatagram(away, "127.0.0.1", metatraffic);
    for (const double until = now() + 10;
         readerPorts(local.participant, cycloneReader) != std::to_string(listener.port) && now() < until;)
        usleep(20000);
    report.put("participant_ports_moved", participantPorts(local.participant, cyclone));
    report.put("reader_moved", readerPorts(local.participant, cycloneReader) == std::to_string(listener.port));
    /*
     * Our samples (and heartbeats) follow the reader; Cyclone's samples make our reader acknowledge at the new port.
     * The record the test watched may move before our writer sends there: it heartbeats the reader every 20 ms, so
     * what it writes after its first heartbeat to the new port must go there too.
     */
    std::set<uint8_t> reached = listener.collect(ours.prefix, {MIG_RTPS_HEARTBEAT}, 10);
    for (int i = kEach; i < 2 * kEach; ++i)
        write(writer, "k" + std::to_string(i % 3), (uint32_t)i, 64);
    peer.send("burst " + std::to_string(kEach) + " 64 0 0");
    for (uint8_t id : listener.collect(ours.prefix, {MIG_RTPS_DATA, MIG_RTPS_ACKNACK}, 15))
        reached.insert(id);
    report.put("reached", idsText(reached));
    report.put("samples_at_new_port", reached.count(MIG_RTPS_DATA) == 1);
    report.put("acks_at_new_port", reached.count(MIG_RTPS_ACKNACK) == 1);

    /* The other participant of ours announced elsewhere and then back: its reader follows both times. */
    std::vector<uint8_t> otherAway = otherAnnouncement;
    laterAnnouncement(&otherAway, 1, 65500);
    interop::sendDatagram(otherAway, "127.0.0.1", metatraffic);
    for (const double until = now() + 10; readerPorts(local.participant, otherReaderGuid) != "65500" && now() < until;)
        usleep(20000);
    report.put("other_reader_moved", readerPorts(local.participant, otherReaderGuid) == "65500");
    std::vector<uint8_t> otherBack = otherAnnouncement;
    laterAnnouncement(&otherBack, 2, 0);
    interop::sendDatagram(otherBack, "127.0.0.1", metatraffic);
    for (const double until = now() + 10;
         readerPorts(local.participant, otherReaderGuid) != otherReaderPorts && now() < until;)
        usleep(20000);
    report.put("other_reader_back", readerPorts(local.participant, otherReaderGuid) == otherReaderPorts);

    /* Back where Cyclone is, two numbers on: the samples it missed are repaired and the stream goes on. */
    std::vector<uint8_t> restored = announcement;
    laterAnnouncement(&restored, 2, 0);
    interop::sendDatagram(restored, "127.0.0.1", metatraffic);
    for (const double until = now() + 10;
         readerPorts(local.participant, cycloneReader) != cyclonePorts && now() < until;)
        usleep(20000);
    report.put("reader_back", readerPorts(local.participant, cycloneReader) == cyclonePorts);
    for (int i = 2 * kEach; i < 3 * kEach; ++i)
        write(writer, "k" + std::to_string(i % 3), (uint32_t)i, 64);
    report.put("after_taken", std::to_string(cycloneTookOurs(3 * kEach)));
    report.put("once_in_order", oncePerNumberInOrder(peerTook(peer), "k", 3 * kEach));
    std::vector<Took> otherTook;
    for (const double until = now() + 30; otherTook.size() < (size_t)(3 * kEach) && now() < until; usleep(5000))
        takeAll(otherReader, &otherTook);
    report.put("other_once_in_order", oncePerNumberInOrder(otherTook, "k", 3 * kEach));
    report.put("other_deleted", other.deleteAll());
    finish(&peer, &local, &lossy, report);
    return 0;
}

TEST(CycloneDefaultLocatorMove, EndpointsWithoutLocatorsFollowTheParticipantsDefaultLocators)
{
    const int domain = TestDomain_for("CycloneDefaultLocatorMove");
    ASSERT_GE(domain, 0) << "no test domain left";
    std::string text;
    if (!interop::ranInOwnNetwork(
            150, [domain](const Report &report) { return moved(domain, report); }, &text))
        return;
    expectReported(text,
                   {{"matched", "1"},
                    {"before_taken", std::to_string(kEach)},
                    {"announcement", "1"},
                    {"reader_moved", "1"},
                    {"samples_at_new_port", "1"},
                    {"acks_at_new_port", "1"},
                    {"reader_back", "1"},
                    {"after_taken", std::to_string(3 * kEach)},
                    {"once_in_order", "1"},
                    {"other_reader_moved", "1"},
                    {"other_reader_back", "1"},
                    {"other_once_in_order", "1"},
                    {"other_deleted", "1"},
                    {"cyclone_left", "1"},
                    {"deleted", "1"}},
                   false);
}

} // namespace
} // namespace cyclone_default_locator_move_test
