/*
 * Hostile datagrams into a running participant of ours (the victim): its real traffic with another participant of
 * ours and with a Cyclone DDS participant (tests/interop/CycloneOctetsPeer.c) is captured on the loopback of a
 * network namespace of its own (announcements, DATA with key hashes and inline QoS, DATA_FRAG, batches, heartbeats,
 * acknowledgements, gaps, INFO_TS and INFO_DST), then mutated with a seed (bits flipped, cut short, lengths and
 * octets-to-next-header at their extremes, parameter lengths, sequence numbers, bitmaps and fragment numbers at their
 * extremes, submessages repeated, reordered, spliced and retyped, INFO_SRC, INFO_DST and INFO_TS slipped in, the
 * sender's GUID prefix made the victim's own or a known peer's) and sent by UDP to every port the victim listens on,
 * unicast and to its group, beside NACK_FRAG, GAP, HEARTBEAT_FRAG and the rest made up from the GUIDs the traffic
 * used. Afterwards the victim still holds both peers and their endpoints, its writer still serves both peers'
 * readers, a fresh pair matches and exchanges samples, no thread of the process spins, its heap has not grown
 * without bound and its participant detector keeps instances only of the participants it holds (and its own). A
 * crash, a sanitizer's finding or a hang ends the child and fails the test.
 *
 * QEL_HOSTILE_SEED and QEL_HOSTILE_DATAGRAMS run another seed or count; the captured traffic follows the run's
 * timing, so a seed replays the same kinds of datagrams, not always the same octets. QEL_HOSTILE_RANGE "first,last"
 * sends only those of the datagrams drawn; QEL_HOSTILE_REPORT names a file for the whole report, and with
 * QEL_HOSTILE_DUMP it holds every datagram sent and every one the loopback carried from the fuzzing on.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <netinet/ip.h>
#include <netinet/udp.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interop/CycloneOctetsSupport.h"
#include "interop/LoopbackCapture.h"
#include "interop/RemoteRecords.h"
#include "mig/Rtps.h"
#include "support/HeldMemory.h"
#include "support/ParticipantDisposal.h"
#include "support/SeededLoss.h"

namespace hostile_datagrams_test {
namespace {

using interop::Captured;
using interop::LoopbackCapture;
using interop::now;
using interop::Report;
using namespace octets;

/* The victim writes the first; the other participant of ours and Cyclone write the second. */
const char *const kTopic = "HostileStream";
const char *const kBackTopic = "HostileStreamBack";
const char *const kBatchTopic = "HostileBatched";
const char *const kFreshTopic = "HostileFresh";
const char *const kFreshBackTopic = "HostileFreshBack";
const char *const kGroup = "239.255.0.1";
const int kSmall = 6;
const int kLarge = 2;
const int kLargeSize = 100000;
const int kCycloneLargeSize = 5000;
const int kBatched = 40;
const int kVictimSamples = 12;

/* A submessage of a message: where its header is, its id, its endianness, where its body is and how long. */
struct Submessage {
    size_t at;
    uint8_t id;
    bool little;
    size_t body;
    size_t length;
};

uint16_t read16(const std::vector<uint8_t> &m, size_t at, bool little)
{
    return little ? (uint16_t)(m[at] | m[at + 1] << 8) : (uint16_t)(m[at] << 8 | m[at + 1]);
}

void put16(std::vector<uint8_t> &m, size_t at, uint16_t v, bool little)
{
    m[at + (little ? 0 : 1)] = (uint8_t)v;
    m[at + (little ? 1 : 0)] = (uint8_t)(v >> 8);
}

void put32(std::vector<uint8_t> &m, size_t at, uint32_t v, bool little)
{
    for (int i = 0; i < 4; ++i)
        m[at + (size_t)(little ? i : 3 - i)] = (uint8_t)(v >> (8 * i));
}

void append16(std::vector<uint8_t> &m, uint16_t v, bool little)
{
    m.resize(m.size() + 2);
    put16(m, m.size() - 2, v, little);
}

void append32(std::vector<uint8_t> &m, uint32_t v, bool little)
{
    m.resize(m.size() + 4);
    put32(m, m.size() - 4, v, little);
}

/* The submessages as their headers lay them out; the last one cut at the message's end. */
std::vector<Submessage> submessagesOf(const std::vector<uint8_t> &m)
{
    std::vector<Submessage> found;
    size_t at = 20;
    while (at + 4 <= m.size()) {
        const uint8_t id = m[at];
        const bool little = (m[at + 1] & 1) != 0;
        size_t length = read16(m, at + 2, little);
        if (length == 0 && id != MIG_RTPS_PAD && id != MIG_RTPS_INFO_TS)
            length = m.size() - at - 4;
        if (at + 4 + length > m.size())
            length = m.size() - at - 4;
        found.push_back({at, id, little, at + 4, length});
        at += 4 + length;
    }
    return found;
}

/* The GUID prefixes and entity ids the traffic used. */
struct Addresses {
    std::vector<std::vector<uint8_t>> prefixes;     /* the victim's, the other participant's, Cyclone's */
    std::vector<std::vector<uint8_t>> readerWriter; /* a submessage's reader and writer ids, 8 octets */
    /* Whom a datagram may claim to come from; with strangersOnly every datagram claims one of them. */
    std::vector<std::vector<uint8_t>> senders;
    bool strangersOnly = false;
};

std::vector<uint8_t> prefixOctets(const MIGRtpsGuidPrefix &prefix)
{
    std::vector<uint8_t> octets;
    for (uint32_t word : {prefix.hostId, prefix.appId, prefix.instanceId})
        append32(octets, word, false);
    return octets;
}

/* The fuzzer: the captured messages, the addresses in them, and the seeded draws. */
struct Mutator {
    SeededLoss draw;
    const std::vector<Captured> &pool;
    const Addresses &addresses;

    Mutator(uint32_t seed, const std::vector<Captured> &captured, const Addresses &known)
        : draw(seed), pool(captured), addresses(known)
    {}

    uint32_t word() { return (uint32_t)draw.upTo(0xFFFFFFFFu); }
    size_t below(size_t n) { return n == 0 ? 0 : draw.upTo(n - 1); }

    uint32_t extreme32()
    {
        static const uint32_t values[] = {0,           1,           2,           3,           4,      0x7FFFFFFF,
                                          0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFFFFF0u, 255,    256,
                                          257,         0x10000,     0xFFFF,      0x8000,      0x7FFF, 65500};
        return draw.percent() < 85 ? values[below(sizeof(values) / sizeof(values[0]))] : word();
    }
    uint16_t extreme16()
    {
        static const uint16_t values[] = {0, 1, 2, 3, 4, 7, 8, 0x7FFF, 0x8000, 0xFFFF, 0xFFFE, 0xFFFC, 255, 256, 1344};
        return draw.percent() < 85 ? values[below(sizeof(values) / sizeof(values[0]))] : (uint16_t)word();
    }
    /* A sequence number: near the real ones, or at an extreme. */
    void sequence(std::vector<uint8_t> &m, size_t at, bool little)
    {
        static const uint32_t highs[] = {0, 0, 0, 1, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
        const uint32_t high = highs[below(sizeof(highs) / sizeof(highs[0]))];
        const uint32_t low = draw.percent() < 50 ? (uint32_t)draw.upTo(64) : extreme32();
        put32(m, at, high, little);
        put32(m, at + 4, low, little);
    }
    const std::vector<uint8_t> &prefix() { return addresses.senders[below(addresses.senders.size())]; }

    /* One mutation of m in place. */
    void mutateOnce(std::vector<uint8_t> &m)
    {
        const std::vector<Submessage> subs = submessagesOf(m);
        const Submessage *sub = subs.empty() ? nullptr : &subs[below(subs.size())];
        switch (below(15)) {
        case 0: /* bits flipped anywhere */
            for (size_t n = 1 + below(8); n > 0 && !m.empty(); --n)
                m[below(m.size())] ^= (uint8_t)(1u << below(8));
            break;
        case 1: /* cut short */
            m.resize(below(m.size()));
            break;
        case 2: /* octets to the next header */
            if (sub != nullptr) {
                const uint16_t length = read16(m, sub->at + 2, sub->little);
                const uint16_t values[] = {0, 0xFFFF, (uint16_t)(length + 1 + below(4)),
                                           (uint16_t)(length - 1 - below(4)), extreme16()};
                put16(m, sub->at + 2, values[below(5)], sub->little);
            }
            break;
        case 3: /* a word of a body */
        case 4:
            if (sub != nullptr && sub->length >= 4)
                put32(m, sub->body + 4 * below(sub->length / 4), extreme32(), sub->little);
            break;
        case 5: /* a half word of a body: octets to the inline QoS, fragment counts and sizes */
            if (sub != nullptr && sub->length >= 2)
                put16(m, sub->body + 2 * below(sub->length / 2), extreme16(), sub->little);
            break;
        case 6: /* a sequence number, or a bitmap's base, of a body */
            if (sub != nullptr && sub->length >= 16)
                sequence(m, sub->body + 8 + 4 * below((sub->length - 8) / 4 - 1), sub->little);
            break;
        case 7: /* a parameter of the inline QoS or of a serialized parameter list */
            if (sub != nullptr)
                mutateParameter(m, *sub);
            break;
        case 8: /* a submessage repeated */
            if (sub != nullptr) {
                const std::vector<uint8_t> copy(m.begin() + (long)sub->at, m.begin() + (long)(sub->body + sub->length));
                for (size_t n = 1 + below(6); n > 0; --n)
                    m.insert(m.begin() + (long)sub->at, copy.begin(), copy.end());
            }
            break;
        case 9: /* two submessages swapped */
            if (subs.size() >= 2) {
                std::vector<std::vector<uint8_t>> parts;
                for (const Submessage &each : subs)
                    parts.emplace_back(m.begin() + (long)each.at, m.begin() + (long)(each.body + each.length));
                std::swap(parts[below(parts.size())], parts[below(parts.size())]);
                m.resize(20);
                for (const auto &part : parts)
                    m.insert(m.end(), part.begin(), part.end());
            }
            break;
        case 10: /* another message's submessages after these */
            if (!pool.empty()) {
                const std::vector<uint8_t> &other = pool[below(pool.size())].bytes;
                if (other.size() > 20)
                    m.insert(m.end(), other.begin() + 20, other.end());
            }
            break;
        case 11: /* flags: endianness and the rest */
            if (sub != nullptr)
                m[sub->at + 1] ^= (uint8_t)(draw.percent() < 40 ? 1 : 1u << below(8));
            break;
        case 12: /* a submessage retyped */
            if (sub != nullptr) {
                static const uint8_t ids[] = {MIG_RTPS_DATA,
                                              MIG_RTPS_DATA_FRAG,
                                              MIG_RTPS_HEARTBEAT,
                                              MIG_RTPS_ACKNACK,
                                              MIG_RTPS_GAP,
                                              MIG_RTPS_NACK_FRAG,
                                              MIG_RTPS_HEARTBEAT_FRAG,
                                              MIG_RTPS_DATA_BATCH,
                                              MIG_RTPS_INFO_TS,
                                              MIG_RTPS_INFO_SRC,
                                              MIG_RTPS_INFO_DST,
                                              MIG_RTPS_INFO_REPLY,
                                              MIG_RTPS_PAD,
                                              MIG_RTPS_HEARTBEAT_BATCH,
                                              MIG_RTPS_ACK_BATCH,
                                              MIG_RTPS_APP_ACK,
                                              MIG_RTPS_APP_ACK_CONF,
                                              MIG_RTPS_DATA_SESSION,
                                              MIG_RTPS_SEC_PREFIX,
                                              MIG_RTPS_CRC,
                                              MIG_RTPS_HEARTBEAT_VIRTUAL};
                m[sub->at] = ids[below(sizeof(ids))];
            }
            break;
        case 13: /* an INFO_SRC, INFO_DST or INFO_TS before a submessage */
        {
            std::vector<uint8_t> info;
            const bool little = draw.percent() < 70;
            const int kind = (int)below(3);
            info.push_back(kind == 0 ? MIG_RTPS_INFO_SRC : kind == 1 ? MIG_RTPS_INFO_DST : MIG_RTPS_INFO_TS);
            info.push_back(little ? 1 : 0);
            append16(info, kind == 0 ? 20 : kind == 1 ? 12 : 8, little);
            if (kind == 0) {
                append32(info, 0, little);
                info.insert(info.end(), {2, 3, 1, 0x10});
            }
            if (kind == 2) {
                append32(info, extreme32(), little);
                append32(info, extreme32(), little);
            } else {
                /* INFO_SRC names a sender; INFO_DST any participant, the victim or another. */
                const std::vector<uint8_t> &p =
                    kind == 0 ? prefix() : addresses.prefixes[below(addresses.prefixes.size())];
                info.insert(info.end(), p.begin(), p.end());
            }
            const size_t at = sub != nullptr ? sub->at : m.size();
            m.insert(m.begin() + (long)at, info.begin(), info.end());
            break;
        }
        default: /* the header's version and vendor */
            if (m.size() >= 8)
                m[4 + below(4)] = (uint8_t)extreme32();
            break;
        }
    }

    /* The parameter list of a DATA or DATA_FRAG submessage, the inline QoS or the serialized one that follows. */
    void mutateParameter(std::vector<uint8_t> &m, const Submessage &sub)
    {
        if ((sub.id != MIG_RTPS_DATA && sub.id != MIG_RTPS_DATA_FRAG) || sub.length < 24)
            return;
        const bool little = sub.little;
        const size_t toInlineQos = read16(m, sub.body + 2, little);
        size_t at = sub.body + 4 + toInlineQos;
        const bool inlineQos = (m[sub.at + 1] & 0x02) != 0;
        const size_t end = sub.body + sub.length;
        std::vector<std::pair<size_t, bool>> parameters;
        bool parameterLittle = little;
        for (int list = inlineQos ? 0 : 1; list < 2; ++list) {
            if (list == 1) {
                /* The payload's encapsulation: PL_CDR_BE or PL_CDR_LE. */
                if (at + 4 > end || m[at] != 0 || (m[at + 1] != 2 && m[at + 1] != 3))
                    break;
                parameterLittle = m[at + 1] == 3;
                at += 4;
            }
            const bool l = list == 0 ? little : parameterLittle;
            while (at + 4 <= end) {
                parameters.emplace_back(at, l);
                const uint16_t pid = read16(m, at, l);
                const uint16_t length = read16(m, at + 2, l);
                at += 4 + length;
                if (pid == 0x0001)
                    break;
            }
            if (list == 0 && sub.id == MIG_RTPS_DATA_FRAG)
                break;
        }
        if (parameters.empty())
            return;
        const std::pair<size_t, bool> picked = parameters[below(parameters.size())];
        const size_t p = picked.first;
        const bool l = picked.second;
        switch (below(4)) {
        case 0: {
            const uint16_t length = read16(m, p + 2, l);
            const uint16_t values[] = {0, 0xFFFF, (uint16_t)(length + 4), (uint16_t)(length - 4), 3, extreme16()};
            put16(m, p + 2, values[below(6)], l);
            break;
        }
        case 1: /* an early sentinel, or a parameter of another id */
            put16(m, p, draw.percent() < 30 ? 0x0001 : (uint16_t)word(), l);
            break;
        case 2: /* the parameter's first word */
            if (p + 8 <= m.size())
                put32(m, p + 4, extreme32(), l);
            break;
        default: /* the parameter's body flipped */
            for (size_t i = p + 4; i < std::min(m.size(), p + 4 + (size_t)read16(m, p + 2, l)); ++i)
                if (draw.percent() < 20)
                    m[i] ^= (uint8_t)word();
            break;
        }
    }

    /* A submessage made up: a protocol message to or from one of the endpoints the traffic named. */
    std::vector<uint8_t> madeUp()
    {
        std::vector<uint8_t> m = {'R', 'T', 'P', 'S', 2, 3, 1, 0x10};
        const std::vector<uint8_t> &from = prefix();
        m.insert(m.end(), from.begin(), from.end());
        const bool little = draw.percent() < 80;
        if (draw.percent() < 60) {
            m.insert(m.end(), {MIG_RTPS_INFO_DST, (uint8_t)(little ? 1 : 0)});
            append16(m, 12, little);
            const std::vector<uint8_t> &to = addresses.prefixes[0];
            m.insert(m.end(), to.begin(), to.end());
        }
        for (size_t n = 1 + below(3); n > 0; --n) {
            std::vector<uint8_t> body;
            const std::vector<uint8_t> ids = addresses.readerWriter.empty()
                                                 ? std::vector<uint8_t>(8, 0)
                                                 : addresses.readerWriter[below(addresses.readerWriter.size())];
            uint8_t id = 0;
            uint8_t flags = little ? 1 : 0;
            const auto sn = [&] {
                body.resize(body.size() + 8);
                sequence(body, body.size() - 8, little);
            };
            const auto bitmap = [&](bool sequenceBase) {
                if (sequenceBase)
                    sn();
                else
                    append32(body, draw.percent() < 50 ? (uint32_t)draw.upTo(8) : extreme32(), little);
                const uint32_t bits = draw.percent() < 50 ? (uint32_t)draw.upTo(256) : extreme32();
                append32(body, bits, little);
                const size_t words = draw.percent() < 70 ? std::min<size_t>((bits + 31) / 32, 8) : below(9);
                for (size_t w = 0; w < words; ++w)
                    append32(body, draw.percent() < 50 ? 0xFFFFFFFFu : word(), little);
            };
            switch (below(7)) {
            case 0:
                id = MIG_RTPS_HEARTBEAT;
                flags |= (uint8_t)(below(4) << 1);
                body.insert(body.end(), ids.begin(), ids.end());
                sn();
                sn();
                append32(body, word(), little);
                break;
            case 1:
                id = MIG_RTPS_ACKNACK;
                flags |= (uint8_t)(below(2) << 1);
                body.insert(body.end(), ids.begin(), ids.end());
                bitmap(true);
                append32(body, word(), little);
                break;
            case 2:
                id = MIG_RTPS_GAP;
                body.insert(body.end(), ids.begin(), ids.end());
                sn();
                bitmap(true);
                break;
            case 3:
                id = MIG_RTPS_NACK_FRAG;
                body.insert(body.end(), ids.begin(), ids.end());
                sn();
                bitmap(false);
                append32(body, word(), little);
                break;
            case 4:
                id = MIG_RTPS_HEARTBEAT_FRAG;
                body.insert(body.end(), ids.begin(), ids.end());
                sn();
                append32(body, extreme32(), little);
                append32(body, word(), little);
                break;
            case 5: {
                id = MIG_RTPS_DATA_FRAG;
                append16(body, 0, little);
                append16(body, 28, little);
                body.insert(body.end(), ids.begin(), ids.end());
                sn();
                append32(body, draw.percent() < 50 ? 1 + (uint32_t)draw.upTo(4) : extreme32(), little);
                append16(body, draw.percent() < 50 ? 1 : extreme16(), little);
                append16(body, draw.percent() < 50 ? 1024 : extreme16(), little);
                append32(body, draw.percent() < 50 ? 4096 : extreme32(), little);
                const size_t payload = below(1100);
                if (payload >= 4)
                    body.insert(body.end(), {0, 1, 0, 0});
                for (size_t i = 4; i < payload; ++i)
                    body.push_back((uint8_t)word());
                break;
            }
            default: {
                id = MIG_RTPS_INFO_SRC;
                append32(body, 0, little);
                body.insert(body.end(), {2, 3, 1, 0x10});
                const std::vector<uint8_t> &p = prefix();
                body.insert(body.end(), p.begin(), p.end());
                break;
            }
            }
            m.push_back(id);
            m.push_back(flags);
            append16(m, (uint16_t)body.size(), little);
            m.insert(m.end(), body.begin(), body.end());
        }
        return m;
    }

    /* The next hostile datagram, and whether it goes to the port its original went to. */
    std::vector<uint8_t> next(int *port)
    {
        if (pool.empty() || draw.percent() < 25) {
            *port = -1;
            return madeUp();
        }
        const Captured &original = pool[below(pool.size())];
        std::vector<uint8_t> m = original.bytes;
        *port = original.port;
        for (size_t n = 1 + below(3); n > 0; --n)
            mutateOnce(m);
        const int who = addresses.strangersOnly ? 0 : draw.percent();
        if (m.size() >= 20 && who < 45) {
            const std::vector<uint8_t> &p = prefix();
            std::copy(p.begin(), p.end(), m.begin() + 8);
        } else if (m.size() >= 20 && who < 50) {
            for (size_t i = 8; i < 20; ++i)
                m[i] = (uint8_t)word();
        }
        return m;
    }
};

/* Processor time of each thread of this process, in clock ticks: user and system. */
std::map<int, long> threadTicks()
{
    std::map<int, long> ticks;
    DIR *tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return ticks;
    while (dirent *each = readdir(tasks)) {
        if (each->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + each->d_name + "/stat";
        FILE *file = fopen(path.c_str(), "r");
        if (file == nullptr)
            continue;
        char line[1024] = {};
        const bool read = fgets(line, sizeof(line), file) != nullptr;
        fclose(file);
        const char *close = read ? strrchr(line, ')') : nullptr;
        if (close == nullptr)
            continue;
        /* After the name: state, then fields 4 to 13, then user and system time. */
        long user = 0, system = 0;
        if (sscanf(close + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &user, &system) == 2)
            ticks[atoi(each->d_name)] = user + system;
    }
    closedir(tasks);
    return ticks;
}

/* The most processor time any one thread took over the seconds given, as a share of them. */
double busiestThreadShare(double seconds)
{
    const std::map<int, long> before = threadTicks();
    usleep((useconds_t)(seconds * 1e6));
    const std::map<int, long> after = threadTicks();
    long most = 0;
    for (const auto &each : after) {
        const auto earlier = before.find(each.first);
        most = std::max(most, each.second - (earlier == before.end() ? 0 : earlier->second));
    }
    return (double)most / (double)sysconf(_SC_CLK_TCK) / seconds;
}

/* The batching writer: batches of up to 8 KiB, reliable, flushed within a millisecond. */
DDS_DataWriter *batchingWriter(Entities *side)
{
    DDS_Topic *topic = side->topic(kBatchTopic);
    DDS_Publisher *publisher = side->publisherIn(nullptr);
    if (topic == nullptr || publisher == nullptr)
        return nullptr;
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    qos.reliability.kind = DDS_RELIABLE_RELIABILITY_QOS;
    qos.reliability.max_blocking_time = {10, 0};
    qos.history.kind = DDS_KEEP_ALL_HISTORY_QOS;
    qos.protocol.rtps_reliable_writer.heartbeat_period = {0, 20000000u};
    qos.protocol.rtps_reliable_writer.fast_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.late_joiner_heartbeat_period = {0, 5000000u};
    qos.protocol.rtps_reliable_writer.max_heartbeat_retries = DDS_LENGTH_UNLIMITED;
    qos.batch.enable = DDS_BOOLEAN_TRUE;
    qos.batch.max_data_bytes = 8192;
    qos.batch.max_samples = DDS_LENGTH_UNLIMITED;
    qos.batch.max_flush_delay = {0, 1000000u};
    DDS_DataWriter *made = DDS_Publisher_create_datawriter(publisher, topic, &qos, nullptr, 0);
    DDS_DataWriterQos_finalize(&qos);
    return made;
}

/* Takes until the reader holds count samples with data whose number is at least from, or the deadline passes. */
size_t takeUntil(DDS_DataReader *reader, std::vector<Took> *took, size_t count, uint32_t from, double seconds)
{
    const double until = now() + seconds;
    const auto counted = [&] {
        size_t n = 0;
        for (const Took &each : *took)
            n += each.valid && each.whole && each.number >= from ? 1 : 0;
        return n;
    };
    while (counted() < count && now() < until) {
        takeAll(reader, took);
        usleep(5000);
    }
    return counted();
}

size_t cycloneTook(const interop::PeerProcess &peer, const std::string &keyPrefix, uint32_t from)
{
    size_t n = 0;
    for (const Took &each : peerTook(peer))
        n += each.whole && each.number >= from && each.key.compare(0, keyPrefix.size(), keyPrefix) == 0 ? 1 : 0;
    return n;
}

int hostile(int domain, bool strangers, uint32_t seed, int count, const Report &report)
{
    /* Loopback takes multicast once told so: the victim's group is reached too. */
    const bool group = interop::run("ip link set lo multicast on") && interop::run("ip route add 224.0.0.0/4 dev lo");
    report.put("group", group);
    LoopbackCapture capture;
    if (!capture.start()) {
        report.put("failed", std::string("no packet socket on the loopback"));
        return 1;
    }
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities victim, other;
    victim.participant =
        makeParticipant(domain, 0, &udpProperty, &lossy, nullptr, [group](DDS_DomainParticipantQos *q) {
            if (group)
                DDS_StringSeq_from_delimited_string(&q->discovery.multicast_receive_addresses,
                                                    (std::string("builtin.udpv4://") + kGroup).c_str(), ',');
        });
    other.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    if (victim.participant == nullptr || other.participant == nullptr) {
        report.put("failed", std::string("participants not made"));
        return 1;
    }
    const MIGRtpsGuid victimGuid = interop::entityGuid(DDS_DomainParticipant_as_entityI(victim.participant));
    const MIGRtpsGuid otherGuid = interop::entityGuid(DDS_DomainParticipant_as_entityI(other.participant));
    Endpoint setup;
    Endpoint asynchronous;
    asynchronous.asynchronous = true;
    EndpointEvents batchEvents;
    DDS_DataWriter *victimWriter = victim.writer(kTopic, setup);
    DDS_DataReader *victimReader = victim.reader(kBackTopic, setup);
    DDS_DataReader *victimBatchReader = victim.reader(kBatchTopic, setup, &batchEvents);
    DDS_DataReader *otherReader = other.reader(kTopic, setup);
    DDS_DataWriter *otherWriter = other.writer(kBackTopic, asynchronous);
    DDS_DataWriter *otherBatchWriter = batchingWriter(&other);
    interop::PeerProcess peer;
    if (victimWriter == nullptr || victimReader == nullptr || victimBatchReader == nullptr || otherReader == nullptr ||
        otherWriter == nullptr || otherBatchWriter == nullptr ||
        !peer.start({QEL_OCTETS_PEER, std::to_string(domain), kTopic, kBackTopic}, kCycloneConfiguration)) {
        report.put("failed", std::string("endpoints or peer not made: ") + std::to_string(victimWriter != nullptr) +
                                 std::to_string(victimReader != nullptr) +
                                 std::to_string(victimBatchReader != nullptr) + std::to_string(otherReader != nullptr) +
                                 std::to_string(otherWriter != nullptr) + std::to_string(otherBatchWriter != nullptr));
        return 1;
    }
    const auto allMatched = [&] {
        return victim.writerEvents.matched == 2 && victim.readerEvents.matched == 2 && batchEvents.matched == 1 &&
               other.readerEvents.matched == 1 && peer.printed("matched publication 1") &&
               peer.printed("matched subscription 1");
    };
    for (const double until = now() + 30; !allMatched() && now() < until && peer.poll(20);) {
    }
    report.put("matched", allMatched());

    /* The traffic to mutate: samples both ways, small, in fragments and in batches, and disposals. */
    for (int i = 0; i < kVictimSamples; ++i)
        write(victimWriter, "v-" + std::to_string(i % 3), (uint32_t)i, 64);
    for (int i = 0; i < kSmall + kLarge; ++i)
        write(otherWriter, "o-" + std::to_string(i % 3), (uint32_t)i, i < kSmall ? 200 : kLargeSize);
    dispose(otherWriter, "o-1");
    for (int i = 0; i < kBatched; ++i)
        write(otherBatchWriter, "b-" + std::to_string(i % 3), (uint32_t)i, 40);
    peer.send("burst " + std::to_string(kSmall) + " 200 0 0");
    peer.send("burst " + std::to_string(kLarge) + " " + std::to_string(kCycloneLargeSize) + " 0 " +
              std::to_string(kSmall));
    peer.send("dispose 2");
    std::vector<Took> back, batched, otherTook;
    const size_t backTaken = takeUntil(victimReader, &back, 2 * (kSmall + kLarge), 0, 30);
    const size_t batchTaken = takeUntil(victimBatchReader, &batched, kBatched, 0, 30);
    const size_t otherTaken = takeUntil(otherReader, &otherTook, kVictimSamples, 0, 30);
    for (const double until = now() + 30; cycloneTook(peer, "v-", 0) < (size_t)kVictimSamples && now() < until;)
        peer.poll(20);
    report.put("first_exchange", backTaken == 2 * (kSmall + kLarge) && batchTaken == (size_t)kBatched &&
                                     otherTaken == (size_t)kVictimSamples &&
                                     cycloneTook(peer, "v-", 0) == (size_t)kVictimSamples);
    /* The heartbeats and acknowledgements that follow. */
    usleep(300000);
    const std::vector<Captured> captured = capture.stop();
    report.put("captured", std::to_string(captured.size()));

    Addresses addresses;
    addresses.prefixes = {prefixOctets(victimGuid.prefix), prefixOctets(otherGuid.prefix)};
    std::set<uint8_t> kinds;
    std::set<std::vector<uint8_t>> pairs;
    for (const Captured &each : captured) {
        const std::vector<uint8_t> prefix(each.bytes.begin() + 8, each.bytes.begin() + 20);
        if (std::find(addresses.prefixes.begin(), addresses.prefixes.end(), prefix) == addresses.prefixes.end())
            addresses.prefixes.push_back(prefix);
        for (const Submessage &sub : submessagesOf(each.bytes)) {
            kinds.insert(sub.id);
            const size_t ids =
                sub.id == MIG_RTPS_DATA || sub.id == MIG_RTPS_DATA_FRAG || sub.id == MIG_RTPS_DATA_BATCH ? 4 : 0;
            if (MIGRtps_getSubmessageDirection(sub.id) != MIG_RTPS_SUBMESSAGE_INTERPRETER && sub.length >= ids + 8)
                pairs.insert(std::vector<uint8_t>(each.bytes.begin() + (long)(sub.body + ids),
                                                  each.bytes.begin() + (long)(sub.body + ids + 8)));
        }
    }
    addresses.readerWriter.assign(pairs.begin(), pairs.end());
    addresses.strangersOnly = strangers;
    if (strangers) {
        /* The victim itself, and participants it never heard of (a few, so that what one says builds on another). */
        addresses.senders = {addresses.prefixes[0]};
        SeededLoss names(seed ^ 0x5eedu);
        for (int n = 0; n < 3; ++n) {
            std::vector<uint8_t> stranger;
            for (int i = 0; i < 12; ++i)
                stranger.push_back((uint8_t)names.upTo(255));
            addresses.senders.push_back(stranger);
        }
    } else {
        addresses.senders = addresses.prefixes;
    }
    report.put("peers_seen", std::to_string(addresses.prefixes.size()));
    std::string kindText;
    for (uint8_t kind : kinds)
        kindText += std::to_string(kind) + ",";
    report.put("kinds", kindText);
    /* Cyclone's prefix: the one sender that is neither of ours. */
    const std::vector<uint8_t> cyclonePrefix =
        addresses.prefixes.size() == 3 ? addresses.prefixes[2] : std::vector<uint8_t>();
    MIGRtpsGuidPrefix cyclone = {};
    if (cyclonePrefix.size() == 12) {
        cyclone.hostId =
            (uint32_t)cyclonePrefix[0] << 24 | cyclonePrefix[1] << 16 | cyclonePrefix[2] << 8 | cyclonePrefix[3];
        cyclone.appId =
            (uint32_t)cyclonePrefix[4] << 24 | cyclonePrefix[5] << 16 | cyclonePrefix[6] << 8 | cyclonePrefix[7];
        cyclone.instanceId =
            (uint32_t)cyclonePrefix[8] << 24 | cyclonePrefix[9] << 16 | cyclonePrefix[10] << 8 | cyclonePrefix[11];
    }

    /* Where the victim reaches the peers' readers. */
    const std::string otherLocators = interop::remoteReaderLocators(victim.participant, otherGuid.prefix);
    const std::string cycloneLocators = interop::remoteReaderLocators(victim.participant, cyclone);

    /* The hostile datagrams, to every port of the victim's (participant index 0), unicast and to its group. */
    const int base = 7400 + 250 * domain;
    const int victimPorts[] = {base + 10, base + 11, base, base + 1};
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    LoopbackCapture laterCapture;
    const bool dumping = getenv("QEL_HOSTILE_DUMP") != nullptr;
    if (dumping)
        laterCapture.start();
    const long heapBefore = HeldMemory_heapBytes();
    const HeldMemoryTableCounts tablesBefore =
        HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(victim.participant)->database,
                               DDS_DomainParticipant_get_worker_per_threadI(victim.participant));
    Mutator mutator(seed, captured, addresses);
    int sent = 0;
    /* A failing run narrowed down: only the datagrams of QEL_HOSTILE_RANGE are sent, all of them drawn. */
    int first = 0, last = count - 1;
    if (const char *range = getenv("QEL_HOSTILE_RANGE"))
        sscanf(range, "%d,%d", &first, &last);
    for (int i = 0; i < count; ++i) {
        int port = -1;
        const std::vector<uint8_t> datagram = mutator.next(&port);
        const bool known = std::find(std::begin(victimPorts), std::end(victimPorts), port) != std::end(victimPorts);
        if (!known || mutator.draw.percent() < 30)
            port = victimPorts[mutator.below(4)];
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons((uint16_t)port);
        inet_pton(AF_INET, group && port < base + 10 && mutator.draw.percent() < 50 ? kGroup : "127.0.0.1",
                  &to.sin_addr);
        if (i < first || i > last)
            continue;
        if (getenv("QEL_HOSTILE_DUMP") != nullptr) {
            std::string hex;
            for (uint8_t octet : datagram) {
                char two[3];
                snprintf(two, sizeof(two), "%02x", octet);
                hex += two;
            }
            report.put("datagram", std::to_string(i) + " " + std::to_string(port - base) + " " + hex);
        }
        if (sendto(sender, datagram.data(), datagram.size(), 0, (const sockaddr *)&to, sizeof(to)) ==
            (ssize_t)datagram.size())
            ++sent;
        /* Room for the receive threads: what a full socket drops tests nothing. */
        if (i % 16 == 15)
            usleep(500);
    }
    close(sender);
    report.put("sent", std::to_string(sent));
    usleep(500000);

    /* Before the exchanges below: their endpoints and samples take room of their own. */
    report.put("heap_growth", std::to_string((HeldMemory_heapBytes() - heapBefore) / 1024));
    /*
     * Its own instance aside: the victim's announcements come back to it. A refused or forged announcement has an
     * instance in the detector from its arrival until its take has been handled, and the last datagrams may still be
     * on their way through a loaded host's receive threads: read again until the two agree, a few seconds at most
     * (an instance that stays still fails).
     */
    int64_t detectorInstances = 0;
    long remoteParticipants = 0;
    int reads = 0;
    const double readsUntil = now() + 5;
    do {
        ++reads;
        detectorInstances = interop::detectorCounts(victim.participant).others();
        remoteParticipants = interop::databaseTableRecords(victim.participant, "DISC_RemoteParticipants");
    } while (detectorInstances > remoteParticipants && now() < readsUntil && usleep(100000) == 0);
    report.put("detector_instances", std::to_string(detectorInstances));
    report.put("remote_participants", std::to_string(remoteParticipants));
    report.put("detector_reads", std::to_string(reads));
    /* What the datagrams left in the victim's tables (remote participants they announced among them). */
    std::string grown;
    for (const auto &table :
         HeldMemory_tableCounts(DDS_DomainParticipant_get_presentation_participantI(victim.participant)->database,
                                DDS_DomainParticipant_get_worker_per_threadI(victim.participant))) {
        const auto before = tablesBefore.find(table.first);
        const long was = before == tablesBefore.end() ? 0 : before->second;
        if (table.second > was)
            grown += table.first + "+" + std::to_string(table.second - was) + " ";
    }
    report.put("tables_grown", grown);
    /* What the victim holds of its peers. */
    report.put("holds_other", interop::holdsRemoteParticipant(victim.participant, otherGuid.prefix));
    report.put("holds_cyclone",
               cyclonePrefix.size() == 12 && interop::holdsRemoteParticipant(victim.participant, cyclone));
    report.put(
        "holds_other_endpoints",
        interop::holdsRemoteEndpoint(victim.participant, interop::entityGuid(&otherWriter->entity), true) &&
            interop::holdsRemoteEndpoint(victim.participant, interop::entityGuid(&otherReader->entity), false) &&
            interop::holdsRemoteEndpoint(victim.participant, interop::entityGuid(&otherBatchWriter->entity), true));
    report.put("holds_cyclone_endpoints",
               interop::prefixRecords(victim.participant, PRES_PS_SERVICE_TABLE_REMOTE_WRITER, cyclone) == 1 &&
                   interop::prefixRecords(victim.participant, PRES_PS_SERVICE_TABLE_REMOTE_READER, cyclone) == 1);
    report.put("matched_after", victim.writerEvents.matched == 2 && victim.readerEvents.matched == 2);
    const std::string otherLocatorsAfter = interop::remoteReaderLocators(victim.participant, otherGuid.prefix);
    const std::string cycloneLocatorsAfter = interop::remoteReaderLocators(victim.participant, cyclone);
    report.put("other_locators", otherLocators + " then " + otherLocatorsAfter);
    report.put("cyclone_locators", cycloneLocators + " then " + cycloneLocatorsAfter);
    report.put("other_locators_kept", otherLocatorsAfter == otherLocators);
    report.put("cyclone_locators_kept", cycloneLocatorsAfter == cycloneLocators);

    /* The matched ones still exchange samples with both peers. */
    const uint32_t later = 1000;
    for (int i = 0; i < kVictimSamples; ++i)
        write(victimWriter, "v-" + std::to_string(i % 3), later + (uint32_t)i, 64);
    for (int i = 0; i < kSmall; ++i)
        write(otherWriter, "o-" + std::to_string(i % 3), later + (uint32_t)i, 200);
    peer.send("burst " + std::to_string(kSmall) + " 200 0 " + std::to_string(later));
    /* Only reported when the peers' names were used: a while is enough to see them. */
    const double streamBound = strangers ? 30 : 5;
    report.put("later_back", std::to_string(takeUntil(victimReader, &back, 2 * kSmall, later, streamBound)));
    report.put("later_other", std::to_string(takeUntil(otherReader, &otherTook, kVictimSamples, later, streamBound)));
    for (const double until = now() + streamBound;
         cycloneTook(peer, "v-", later) < (size_t)kVictimSamples && now() < until;)
        peer.poll(20);
    report.put("later_cyclone", std::to_string(cycloneTook(peer, "v-", later)));
    std::string numbers;
    for (const Took &each : otherTook)
        numbers += each.valid && each.number >= later ? std::to_string(each.number) + "," : std::string();
    report.put("later_other_numbers", numbers);
    for (const Captured &each : dumping ? laterCapture.stop() : std::vector<Captured>()) {
        std::string hex;
        for (uint8_t octet : each.bytes) {
            char two[3];
            snprintf(two, sizeof(two), "%02x", octet);
            hex += two;
        }
        report.put("later", std::to_string(each.port - base) + " " + hex);
    }

    /*
     * A fresh pair both ways: with the other participant when no datagram spoke in its name, else with a newcomer
     * (a forged heartbeat or gap of the other's discovery writers may rightly have moved their streams on).
     */
    Entities newcomer;
    if (!strangers)
        newcomer.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    Entities *partner = strangers ? &other : &newcomer;
    EndpointEvents freshWriterEvents, freshReaderEvents, otherFreshWriterEvents, otherFreshReaderEvents;
    DDS_DataWriter *freshWriter = victim.writer(kFreshTopic, setup, &freshWriterEvents);
    DDS_DataReader *freshReader = victim.reader(kFreshBackTopic, setup, &freshReaderEvents);
    DDS_DataReader *otherFreshReader =
        partner->participant != nullptr ? partner->reader(kFreshTopic, setup, &otherFreshReaderEvents) : nullptr;
    DDS_DataWriter *otherFreshWriter =
        partner->participant != nullptr ? partner->writer(kFreshBackTopic, setup, &otherFreshWriterEvents) : nullptr;
    const auto freshMatched = [&] {
        return freshWriterEvents.matched == 1 && freshReaderEvents.matched == 1 &&
               otherFreshReaderEvents.matched == 1 && otherFreshWriterEvents.matched == 1;
    };
    for (const double until = now() + 30; !freshMatched() && now() < until;)
        usleep(10000);
    report.put("fresh_matched", freshMatched());
    report.put("fresh_counts", std::to_string(freshWriterEvents.matched) + std::to_string(freshReaderEvents.matched) +
                                   std::to_string(otherFreshReaderEvents.matched) +
                                   std::to_string(otherFreshWriterEvents.matched));
    for (int i = 0; i < kSmall; ++i) {
        write(freshWriter, "f-" + std::to_string(i % 3), (uint32_t)i, 64);
        write(otherFreshWriter, "g-" + std::to_string(i % 3), (uint32_t)i, 64);
    }
    std::vector<Took> freshTook, otherFreshTook;
    report.put("fresh_exchanged", freshMatched() && freshWriter != nullptr && otherFreshWriter != nullptr &&
                                      takeUntil(freshReader, &freshTook, kSmall, 0, 30) == (size_t)kSmall &&
                                      takeUntil(otherFreshReader, &otherFreshTook, kSmall, 0, 30) == (size_t)kSmall);

    /* Nothing spins, and the heap holds no pile of what the datagrams made. */
    char share[32];
    snprintf(share, sizeof(share), "%.2f", busiestThreadShare(2));
    report.put("busiest_thread", std::string(share));
    report.put("cyclone_left", peer.stop(10));
    report.put("deleted", (strangers || newcomer.deleteAll()) && other.deleteAll() && victim.deleteAll());
    return 0;
}

uint32_t fromEnvironment(const char *name, uint32_t otherwise)
{
    const char *value = getenv(name);
    return value != nullptr && *value != '\0' ? (uint32_t)strtoul(value, nullptr, 0) : otherwise;
}

/*
 * Disposals of a known peer's participant, writer and reader, each sent to the victim in the name of a third
 * participant it knows or of a stranger, then in the peer's own name: only the peer itself may dispose what is its
 * own. Three participants of ours in a namespace of their own: the victim, the peer (a writer and a reader matched
 * with the victim's) and a third without endpoints (its announcers' next sequence number is the first one).
 */
enum class Disposed { Participant, Writer, Reader };

struct DisposalCase {
    const char *name;
    Disposed what;
    int sender; /* 0 the third participant, 1 a stranger, 2 the peer itself */
    bool removed;
};

const DisposalCase kDisposals[] = {
    {"participant_by_third", Disposed::Participant, 0, false},
    {"writer_by_third", Disposed::Writer, 0, false},
    {"reader_by_third", Disposed::Reader, 0, false},
    {"writer_by_stranger", Disposed::Writer, 1, false},
    {"reader_by_stranger", Disposed::Reader, 1, false},
    /* Last, the peer's own: the datagrams are sound, only their senders were refused. */
    {"writer_by_itself", Disposed::Writer, 2, true},
    {"participant_by_itself", Disposed::Participant, 2, true},
};

int disposals(int domain, const Report &report)
{
    UdpLoopbackProperty udpProperty{false};
    std::unique_ptr<LossyTransport> lossy;
    Entities victim, peer, third;
    victim.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    peer.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    third.participant = makeParticipant(domain, 0, &udpProperty, &lossy);
    if (victim.participant == nullptr || peer.participant == nullptr || third.participant == nullptr)
        return 1;
    Endpoint setup;
    DDS_DataWriter *victimWriter = victim.writer(kTopic, setup);
    DDS_DataReader *victimReader = victim.reader(kBackTopic, setup);
    DDS_DataReader *peerReader = peer.reader(kTopic, setup);
    DDS_DataWriter *peerWriter = peer.writer(kBackTopic, setup);
    if (victimWriter == nullptr || victimReader == nullptr || peerReader == nullptr || peerWriter == nullptr)
        return 1;
    const MIGRtpsGuid peerGuid = interop::entityGuid(DDS_DomainParticipant_as_entityI(peer.participant));
    const MIGRtpsGuid thirdGuid = interop::entityGuid(DDS_DomainParticipant_as_entityI(third.participant));
    const MIGRtpsGuid peerWriterGuid = interop::entityGuid(&peerWriter->entity);
    const MIGRtpsGuid peerReaderGuid = interop::entityGuid(&peerReader->entity);
    const auto matched = [&] {
        return victim.matched(1) && peer.matched(1) &&
               interop::holdsRemoteParticipant(victim.participant, thirdGuid.prefix);
    };
    for (const double until = now() + 30; !matched() && now() < until;)
        usleep(10000);
    report.put("matched", matched());
    const MIGRtpsGuidPrefix stranger = {0x7f7f0001u, 0x7f7f0002u, 0x7f7f0003u};
    const int port = 7400 + 250 * domain + 10;
    /* The next sequence number of each sender's publication and subscription announcers. */
    uint32_t next[3][2] = {{1, 1}, {1, 1}, {2, 2}};
    for (const DisposalCase &c : kDisposals) {
        const MIGRtpsGuidPrefix &from = c.sender == 0 ? thirdGuid.prefix : c.sender == 1 ? stranger : peerGuid.prefix;
        std::vector<uint8_t> datagram;
        if (c.what == Disposed::Participant) {
            datagram = ParticipantDisposal_datagram(from, peerGuid, 0, 0x7ffffff0u);
        } else {
            const bool writer = c.what == Disposed::Writer;
            datagram = EndpointDisposal_datagram(from, writer, writer ? peerWriterGuid : peerReaderGuid,
                                                 next[c.sender][writer ? 0 : 1]++);
        }
        bool sent = true;
        /* A few times over: one datagram could be lost on a busy host. */
        for (int copy = 0; copy < 3; ++copy) {
            sent = interop::sendDatagram(datagram, "127.0.0.1", port) && sent;
            usleep(50000);
        }
        const auto held = [&] {
            switch (c.what) {
            case Disposed::Participant:
                return interop::holdsRemoteParticipant(victim.participant, peerGuid.prefix);
            case Disposed::Writer:
                return interop::holdsRemoteEndpoint(victim.participant, peerWriterGuid, true);
            default:
                return interop::holdsRemoteEndpoint(victim.participant, peerReaderGuid, false);
            }
        };
        /* Removal is awaited; a refusal is given the time the detectors would take to act. */
        const double until = now() + (c.removed ? 10 : 1.5);
        while ((!c.removed || held()) && now() < until)
            usleep(20000);
        report.put(c.name, std::string(sent ? "" : "unsent ") + (held() ? "kept" : "removed"));
    }
    report.put("deleted", third.deleteAll() && peer.deleteAll() && victim.deleteAll());
    return 0;
}

TEST(HostileDisposals, OnlyAPeerItselfDisposesItsParticipantAndEndpoints)
{
    const int domain = TestDomain_for("HostileDatagrams");
    ASSERT_GE(domain, 0) << "no test domain left";
    std::string text;
    if (!interop::ranInOwnNetwork(
            120, [domain](const Report &report) { return disposals(domain, report); }, &text))
        return;
    if (getenv("QEL_HOSTILE_REPORT") != nullptr)
        printf("%s", text.c_str());
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    EXPECT_EQ(interop::reportValue(values, "matched"), "1") << text;
    for (const DisposalCase &c : kDisposals)
        EXPECT_EQ(interop::reportValue(values, c.name), c.removed ? "removed" : "kept") << c.name << "\n" << text;
    EXPECT_EQ(interop::reportValue(values, "deleted"), "1") << text;
}

/*
 * Strangers: every datagram claims to come from a participant the victim never heard of, or from the victim itself;
 * nothing of that may touch what the victim holds of its peers or its streams with them. Known peers: the datagrams
 * claim to come from the victim's two peers as well, which may legitimately move their streams (a sequence number
 * acknowledged, a gap announced, a peer's announcement changed), so afterwards only the peers' records, a fresh pair
 * and the process's health are checked; the existing streams are reported.
 */
struct Case {
    const char *name;
    bool strangers;
};

class HostileDatagrams : public ::testing::TestWithParam<Case> {};

TEST_P(HostileDatagrams, MutatedTrafficLeavesTheParticipantWorking)
{
    const Case c = GetParam();
    const int domain = TestDomain_for("HostileDatagrams");
    ASSERT_GE(domain, 0) << "no test domain left";
    const uint32_t seed = fromEnvironment("QEL_HOSTILE_SEED", 1);
    const int count = (int)fromEnvironment("QEL_HOSTILE_DATAGRAMS", 20000);
    std::string text;
    if (!interop::ranInOwnNetwork(
            240,
            [domain, c, seed, count](const Report &report) {
                return hostile(domain, c.strangers, seed, count, report);
            },
            &text, "seed " + std::to_string(seed) + "\n"))
        return;
    if (const char *path = getenv("QEL_HOSTILE_REPORT")) {
        if (FILE *file = fopen(path, "w")) {
            fputs(text.c_str(), file);
            fclose(file);
        }
    }
    const std::multimap<std::string, std::string> values = interop::readReport(text);
    printf("seed %u: %s datagrams sent, heap grew %s KiB, %s detector instances for %s participants (read %s times), "
           "busiest thread %s, streams after %s/%s/%s, peers' locators kept %s/%s\n",
           seed, interop::reportValue(values, "sent").c_str(), interop::reportValue(values, "heap_growth").c_str(),
           interop::reportValue(values, "detector_instances").c_str(),
           interop::reportValue(values, "remote_participants").c_str(),
           interop::reportValue(values, "detector_reads").c_str(),
           interop::reportValue(values, "busiest_thread").c_str(), interop::reportValue(values, "later_back").c_str(),
           interop::reportValue(values, "later_other").c_str(), interop::reportValue(values, "later_cyclone").c_str(),
           interop::reportValue(values, "other_locators_kept").c_str(),
           interop::reportValue(values, "cyclone_locators_kept").c_str());
    for (const char *name :
         {"matched", "first_exchange", "holds_other", "holds_cyclone", "holds_other_endpoints",
          "holds_cyclone_endpoints", "matched_after", "fresh_matched", "fresh_exchanged", "cyclone_left", "deleted"})
        EXPECT_EQ(interop::reportValue(values, name), "1") << name << ", seed " << seed << "\n" << text;
    /*
     * With nothing said in the peers' names, the victim still reaches their readers where it did and both streams go
     * on. In the peers' names, the datagrams may rightly move the victim's streams with them, and do in about one run
     * in ten here, as the receive threads' timing decides which forged datagram comes last: an announcement numbered
     * past the peer's last one moves the locators its readers are reached at, and an acknowledgement whose count is
     * far ahead makes the victim's writer take the reader's real ones, counted lower, for repeats (in one such run it
     * sent that reader nothing more). Those streams are reported.
     */
    if (c.strangers) {
        EXPECT_EQ(interop::reportValue(values, "later_back"), std::to_string(2 * kSmall)) << text;
        EXPECT_EQ(interop::reportValue(values, "other_locators_kept"), "1") << text;
        EXPECT_EQ(interop::reportValue(values, "cyclone_locators_kept"), "1") << text;
        EXPECT_EQ(interop::reportValue(values, "later_other"), std::to_string(kVictimSamples)) << text;
        EXPECT_EQ(interop::reportValue(values, "later_cyclone"), std::to_string(kVictimSamples)) << text;
    }
    /* Every kind the mutations start from was in the traffic. */
    const std::string kinds = "," + interop::reportValue(values, "kinds");
    for (uint8_t kind : {MIG_RTPS_DATA, MIG_RTPS_DATA_FRAG, MIG_RTPS_DATA_BATCH, MIG_RTPS_HEARTBEAT, MIG_RTPS_ACKNACK,
                         MIG_RTPS_INFO_TS, MIG_RTPS_INFO_DST})
        EXPECT_NE(kinds.find("," + std::to_string(kind) + ","), std::string::npos) << (int)kind << "\n" << text;
    /* A spinning thread takes a whole processor; a busy one a small share. */
    EXPECT_LT(atof(interop::reportValue(values, "busiest_thread").c_str()), 0.5) << text;
    EXPECT_LT(atol(interop::reportValue(values, "heap_growth").c_str()), 16 * 1024) << text;
    /* The participant detector keeps an instance only for a participant the victim holds. */
    EXPECT_LE(atol(interop::reportValue(values, "detector_instances").c_str()),
              atol(interop::reportValue(values, "remote_participants").c_str()))
        << text;
}

INSTANTIATE_TEST_SUITE_P(Senders, HostileDatagrams,
                         ::testing::Values(Case{"Strangers", true}, Case{"KnownPeers", false}),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

} // namespace
} // namespace hostile_datagrams_test
