#include <array>
#include <map>
#include <random>
#include <sstream>

#include "GeneratorFixture.h" /* hexOf */
#include "InterpreterFixture.h"
#include "mig/MigLog.h"
#include "support/ModuleLogCapture.h"

/*
 * Seeded random messages from the test's own writer of RTPS, fed to the interpreter beside a model of the
 * receiver state. The writer knows what each submessage it appends means (who sends, whom it is for, which time
 * and reply addresses are in force, whether it is malformed and what of the message that drops), so the model
 * predicts every listener call from that and from the registrations in force, which change between messages.
 */

namespace {

const MIGRtpsGuidPrefix kOwn = {0x0A0A0A0A, 0x0B0B0B0B, 0x0C0C0C0C};
const MIGRtpsGuidPrefix kZeroPrefix = {0, 0, 0};
/* The remote participants the fixture's listen() names: {host, 2, 3}. */
const uint32_t kRemoteHosts[] = {0x11, 0xC0A80001u, 0x33};

bool isReaderToWriter(uint8_t id)
{
    return id == MIG_RTPS_ACKNACK || id == MIG_RTPS_NACK_FRAG || id == MIG_RTPS_ACK_BATCH ||
           id == MIG_RTPS_ACK_SESSION || id == MIG_RTPS_APP_ACK;
}

bool isDataCarrying(uint8_t id)
{
    return id == MIG_RTPS_DATA || id == MIG_RTPS_DATA_FRAG || id == MIG_RTPS_DATA_SESSION || id == MIG_RTPS_DATA_BATCH;
}

typedef std::array<uint32_t, 5> ListenerKey; /* prefix, remote entity, local entity */

/* What the receiver holds while the writer appends submessages. */
struct ReceiverState {
    uint16_t version = 0x0203;
    MIGRtpsGuidPrefix source = {0, 0, 0};
    MIGRtpsGuidPrefix lookup = {0, 0, 0};
    MIGRtpsGuidPrefix destination = kOwn;
    bool forUs = true;
    bool timestampValid = false;
    QELNtpTime timestamp = {0, 0};
    unsigned char unicast[16] = {0};
    uint32_t unicastPort = 0;
    unsigned char multicast[16] = {0};
    uint32_t multicastPort = 0;
};

struct Counters {
    uint64_t perId[MIG_INTERPRETER_SUBMESSAGE_ID_COUNT] = {0};
    uint64_t parsed = 0;
    uint64_t badHeader = 0;
    uint64_t badLength = 0;
    uint64_t shortMessages = 0;
    uint64_t unknownMagic = 0;
};

/* The test's writer of one message and the model of what parsing it must do. */
class MessageWriter {
public:
    MessageWriter(std::map<ListenerKey, int> &listeners, std::map<int, ListenerKey> &removals, bool checkAlignment,
                  Counters *counters, std::mt19937 *random)
        : listeners_(listeners), removals_(removals), checkAlignment_(checkAlignment), counters_(counters),
          random_(random)
    {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(*random_); }

    /* The first header: from {host, 2, 3}, version 2.minor. */
    void header(uint32_t host, uint8_t minor, char magic)
    {
        const MIGRtpsGuidPrefix prefix = {host, 2, 3};
        headerBytes(prefix, 2, minor, magic);
        state_.version = (uint16_t)(0x0200 | minor);
        state_.source = prefix;
        state_.lookup = prefix;
        note("header " + hex(host) + " 2." + std::to_string(minor) + " " + magic);
    }
    /* A further header in the same buffer: a new sender, looked up as such; the rest of the state unchanged. */
    void furtherHeader(uint32_t host, uint8_t major, uint8_t minor)
    {
        const MIGRtpsGuidPrefix prefix = {host, 2, 3};
        const bool aligned =
            begin("further header " + hex(host) + " " + std::to_string(major) + "." + std::to_string(minor));
        const size_t at = bytes_.size();
        headerBytes(prefix, major, minor, 'S');
        if (!live() || !aligned) {
            return;
        }
        if (at % 4 != 0) {
            /* Not a header where it lies: a submessage of id 'R' whose length ("PS", big-endian) runs past the end. */
            ++counters_->badLength;
            drop("unaligned magic read as a submessage");
            return;
        }
        if (major != 2 || minor < 1) {
            ++counters_->badHeader;
            drop("bad header version");
            return;
        }
        state_.version = (uint16_t)(major << 8 | minor);
        state_.source = prefix;
        state_.lookup = prefix;
    }

    /* An endpoint submessage; tail octets after the ids (data: after the entity ids), unaligned allowed. */
    void endpoint(uint8_t id, bool le, uint8_t flags, uint32_t readerId, uint32_t writerId, int32_t tailLength)
    {
        flags = (uint8_t)((flags & ~1) | (le ? 1 : 0));
        const bool data = isDataCarrying(id);
        std::vector<unsigned char> body;
        uint16_t extraFlags = 0;
        uint16_t octetsToInlineQos = 0;
        if (data) {
            extraFlags = (uint16_t)pick(0, 0xFFFF);
            /* Counted from after the field: the inline QoS starts within the tail. */
            octetsToInlineQos = (uint16_t)(8 + 4 * pick(0, tailLength / 4));
            put16(body, extraFlags, false);
            put16(body, octetsToInlineQos, le);
        }
        put32(body, readerId, false);
        put32(body, writerId, false);
        const size_t tailAt = body.size();
        for (int32_t i = 0; i < tailLength; ++i) {
            body.push_back((unsigned char)pick(0, 255));
        }
        const bool aligned = begin("endpoint 0x" + hex(id) + " flags 0x" + hex(flags) + " reader 0x" + hex(readerId) +
                                   " writer 0x" + hex(writerId) + " tail " + std::to_string(tailLength));
        lastHeaderAt_ = bytes_.size();
        submessage(id, flags, body, le);
        if (!live() || !aligned) {
            return;
        }
        count(id);
        if (!state_.forUs) {
            return;
        }
        Received expected;
        memset(&expected, 0, sizeof(expected));
        expected.id = id;
        expected.flags = flags;
        expected.readerId = readerId;
        expected.writerId = writerId;
        expected.source = state_.source;
        expected.destination = state_.destination;
        expected.timestampValid = state_.timestampValid ? QEL_TRUE : QEL_FALSE;
        expected.timestamp = state_.timestamp;
        expected.extraFlags = extraFlags;
        expected.octetsToInlineQos = data ? (uint16_t)(octetsToInlineQos - 8) : 0;
        expected.body.assign(body.begin() + (long)tailAt, body.end());
        memcpy(expected.unicastReplyAddress, state_.unicast, 16);
        expected.unicastReplyPort = state_.unicastPort;
        memcpy(expected.multicastReplyAddress, state_.multicast, 16);
        expected.multicastReplyPort = state_.multicastPort;
        expected.version = state_.version;
        const bool toWriter = isReaderToWriter(id);
        const uint32_t remote = toWriter ? readerId : writerId;
        const uint32_t local = toWriter ? writerId : readerId;
        std::vector<ListenerKey> keys = lookup(state_.lookup, remote, local);
        if (keys.empty()) {
            keys = lookup(kZeroPrefix, remote, local);
        }
        /* In key order; a listener's removal takes effect at once, also for the rest of this walk. */
        for (const ListenerKey &key : keys) {
            auto found = listeners_.find(key);
            if (found == listeners_.end()) {
                continue;
            }
            expected.tag = found->second;
            expected_.push_back(expected);
            auto removal = removals_.find(found->second);
            if (removal != removals_.end()) {
                note("  -> listener " + std::to_string(found->second) + " removes " + keyText(removal->second));
                listeners_.erase(removal->second);
                removals_.erase(removal);
            }
        }
    }
    /* An endpoint submessage whose body cannot hold what its kind starts with. */
    void shortEndpoint(uint8_t id, bool le)
    {
        std::vector<unsigned char> body((size_t)(isDataCarrying(id) ? 8 : 4), 0x5A);
        const bool aligned = begin("short endpoint 0x" + hex(id));
        submessage(id, le ? 1 : 0, body, le);
        if (live() && aligned) {
            count(id);
            ++counters_->badLength;
            drop("short endpoint submessage");
        }
    }
    void infoTs(bool le, const QELNtpTime *time, bool invalidateWithBody)
    {
        std::vector<unsigned char> body;
        uint8_t flags = le ? 1 : 0;
        if (time != nullptr) {
            put32(body, (uint32_t)time->sec, le);
            put32(body, time->frac, le);
        } else {
            flags |= MIG_RTPS_INFO_TS_FLAG_I;
            if (invalidateWithBody) {
                body.assign(8, 0x77);
            }
        }
        const bool aligned =
            begin(time != nullptr ? "INFO_TS " + std::to_string(time->sec) + "." + std::to_string(time->frac)
                                  : std::string("INFO_TS invalidate"));
        submessage(MIG_RTPS_INFO_TS, flags, body, le);
        if (live() && aligned) {
            count(MIG_RTPS_INFO_TS);
            state_.timestampValid = time != nullptr;
            if (time != nullptr) {
                state_.timestamp = *time;
            }
        }
    }
    /* An INFO_SRC: the unused first word is read as an IPv4 address in the submessage's order. */
    void infoSrc(bool le, const unsigned char address[4], uint8_t major, uint8_t minor, uint32_t host)
    {
        std::vector<unsigned char> body;
        putAddress4(body, address, le);
        body.push_back(major);
        body.push_back(minor);
        body.push_back((unsigned char)pick(0, 255));
        body.push_back((unsigned char)pick(0, 255));
        const MIGRtpsGuidPrefix prefix = {host, 2, 3};
        putPrefix(body, prefix);
        const bool aligned = begin("INFO_SRC " + hex(host) + " " + std::to_string(major) + "." + std::to_string(minor));
        submessage(MIG_RTPS_INFO_SRC, le ? 1 : 0, body, le);
        if (!live() || !aligned) {
            return;
        }
        count(MIG_RTPS_INFO_SRC);
        if (major != 2) {
            ++counters_->badHeader;
            drop("INFO_SRC of another major version");
            return;
        }
        memset(state_.unicast, 0, 16);
        memcpy(state_.unicast + 12, address, 4);
        state_.unicastPort = 0;
        memset(state_.multicast, 0, 16);
        state_.multicastPort = 0;
        state_.timestampValid = false;
        state_.version = (uint16_t)(major << 8 | minor);
        state_.source = prefix;
        state_.lookup = prefix;
    }
    /* INFO_REPLY_IP4 (wide: INFO_REPLY, 16-octet addresses in 32-octet slots). */
    void infoReply(bool wide, bool le, bool withMulticast, const unsigned char *unicast, uint32_t unicastPort,
                   const unsigned char *multicast, uint32_t multicastPort)
    {
        std::vector<unsigned char> body;
        auto locator = [&](const unsigned char *address, uint32_t port) {
            if (wide) {
                for (int i = 0; i < 16; ++i) {
                    body.push_back(le ? address[15 - i] : address[i]);
                }
                put32(body, port, le);
                body.insert(body.end(), 12, 0);
            } else {
                putAddress4(body, address + 12, le);
                put32(body, port, le);
            }
        };
        locator(unicast, unicastPort);
        if (withMulticast) {
            locator(multicast, multicastPort);
        }
        const uint8_t id = wide ? MIG_RTPS_INFO_REPLY : MIG_RTPS_INFO_REPLY_IP4;
        const bool aligned = begin(std::string(wide ? "INFO_REPLY" : "INFO_REPLY_IP4") +
                                   (withMulticast ? " with multicast" : "") + " port " + std::to_string(unicastPort));
        submessage(id, (uint8_t)((le ? 1 : 0) | (withMulticast ? MIG_RTPS_INFO_REPLY_FLAG_M : 0)), body, le);
        if (!live() || !aligned) {
            return;
        }
        count(id);
        static const unsigned char zeros[16] = {0};
        unsigned char address[16] = {0};
        memcpy(wide ? address : address + 12, wide ? unicast : unicast + 12, wide ? 16 : 4);
        if (memcmp(address, zeros, 16) != 0) {
            memcpy(state_.unicast, address, 16);
        }
        state_.unicastPort = unicastPort;
        memset(state_.multicast, 0, 16);
        state_.multicastPort = 0;
        if (withMulticast) {
            memcpy(wide ? state_.multicast : state_.multicast + 12, wide ? multicast : multicast + 12, wide ? 16 : 4);
            state_.multicastPort = multicastPort;
        }
    }
    /* An INFO submessage one octet group short of what it needs: INFO_TS, INFO_SRC, INFO_DST or the replies. */
    void shortInfo(uint8_t id, bool le, uint8_t flags, int32_t length)
    {
        std::vector<unsigned char> body((size_t)length, 0);
        const bool aligned =
            begin("short INFO 0x" + hex(id) + " flags 0x" + hex(flags) + " length " + std::to_string(length));
        submessage(id, (uint8_t)((flags & ~1) | (le ? 1 : 0)), body, le);
        if (live() && aligned) {
            count(id);
            ++counters_->badLength;
            drop("short INFO submessage");
        }
    }
    void infoDst(bool le, const MIGRtpsGuidPrefix &prefix)
    {
        std::vector<unsigned char> body;
        putPrefix(body, prefix);
        const bool aligned =
            begin("INFO_DST " + hex(prefix.hostId) + "," + hex(prefix.appId) + "," + hex(prefix.instanceId));
        submessage(MIG_RTPS_INFO_DST, le ? 1 : 0, body, le);
        if (!live() || !aligned) {
            return;
        }
        count(MIG_RTPS_INFO_DST);
        /* Zero words stand for ours. */
        MIGRtpsGuidPrefix resolved = {prefix.hostId != 0 ? prefix.hostId : kOwn.hostId,
                                      prefix.appId != 0 ? prefix.appId : kOwn.appId,
                                      prefix.instanceId != 0 ? prefix.instanceId : kOwn.instanceId};
        state_.destination = resolved;
        state_.forUs = MIGRtpsGuidPrefix_equals(&resolved, &kOwn) != 0;
    }
    /* A submessage of an id nobody handles: skipped, or the rest of the message dropped. */
    void unknown(uint8_t id, bool le, int32_t length)
    {
        std::vector<unsigned char> body((size_t)length, 0x3C);
        const bool aligned = begin("unknown id 0x" + hex(id) + " length " + std::to_string(length));
        submessage(id, le ? 1 : 0, body, le);
        if (!live() || !aligned) {
            return;
        }
        count(id);
        if (id & 0x40) {
            drop("must-understand id");
        } else if (length == 0 && id != MIG_RTPS_PAD) {
            /* Its length 0 says "to the end": what follows is its body. */
            swallowed_ = true;
            note("  -> runs to the end of the message");
        }
    }
    /* A submessage whose length runs past the message: the message's last bytes. */
    void pastTheEnd(uint8_t id, bool le)
    {
        std::vector<unsigned char> body(8, 0x11);
        const bool aligned = begin("length past the end, id 0x" + hex(id));
        submessage(id, le ? 1 : 0, body, le);
        put16At(bytes_.size() - 8 - 2, 12, le);
        if (live() && aligned) {
            ++counters_->badLength;
            drop("length past the end");
        }
    }
    /* octetsToNextHeader 0 on the last endpoint submessage, when it was the last thing written. */
    void lastRunsToTheEnd()
    {
        if (lastHeaderAt_ >= MIG_RTPS_HEADER_SIZE && lastHeaderAt_ == lastSubmessageAt_) {
            const bool le = (bytes_[lastHeaderAt_ + 1] & 1) != 0;
            put16At(lastHeaderAt_ + 2, 0, le);
            note("last submessage: octetsToNextHeader 0");
        }
    }

    /* The expected end of the parse: the counters of a message parsed to its end or dropped. */
    void finish()
    {
        if (!dropped_ && !unaligned_) {
            ++counters_->parsed;
        }
    }

    const std::vector<unsigned char> &bytes() const { return bytes_; }
    const std::vector<Received> &expected() const { return expected_; }
    const std::string &history() const { return history_; }

private:
    bool live() const { return !dropped_ && !unaligned_ && !swallowed_; }
    void drop(const std::string &why)
    {
        dropped_ = true;
        note("  -> dropped: " + why);
    }
    /* Starts a submessage: false when it lies at an unaligned position that ends the parse. */
    bool begin(const std::string &text)
    {
        lastSubmessageAt_ = bytes_.size();
        note(text + (live() ? "" : " (not parsed)"));
        if (bytes_.size() % 4 != 0 && checkAlignment_ && live()) {
            unaligned_ = true;
            note("  -> unaligned: the parse ends");
            return false;
        }
        return true;
    }
    void count(uint8_t id)
    {
        if (id < MIG_INTERPRETER_SUBMESSAGE_ID_COUNT) {
            ++counters_->perId[id];
        }
    }
    void note(const std::string &text) { history_ += "    " + text + "\n"; }
    std::vector<ListenerKey> lookup(const MIGRtpsGuidPrefix &prefix, uint32_t remote, uint32_t local) const
    {
        std::vector<ListenerKey> keys;
        for (const auto &entry : listeners_) {
            const ListenerKey &k = entry.first;
            if (k[0] == prefix.hostId && k[1] == prefix.appId && k[2] == prefix.instanceId && k[3] == remote &&
                (local == 0 || k[4] == local)) {
                keys.push_back(k);
            }
        }
        return keys;
    }
    static std::string keyText(const ListenerKey &k) { return hex(k[0]) + "/" + hex(k[3]) + "/" + hex(k[4]); }
    void submessage(uint8_t id, uint8_t flags, const std::vector<unsigned char> &body, bool le)
    {
        bytes_.push_back(id);
        bytes_.push_back(flags);
        put16(bytes_, (uint16_t)body.size(), le);
        bytes_.insert(bytes_.end(), body.begin(), body.end());
    }
    void headerBytes(const MIGRtpsGuidPrefix &prefix, uint8_t major, uint8_t minor, char magic)
    {
        const unsigned char head[] = {'R', 'T', 'P', (unsigned char)magic, major, minor};
        bytes_.insert(bytes_.end(), head, head + sizeof(head));
        bytes_.push_back((unsigned char)pick(0, 255));
        bytes_.push_back((unsigned char)pick(0, 255));
        putPrefix(bytes_, prefix);
    }
    static void put16(std::vector<unsigned char> &out, uint16_t value, bool le)
    {
        unsigned char b[2];
        MIGRtps_write16(b, value, le ? QEL_TRUE : QEL_FALSE);
        out.insert(out.end(), b, b + 2);
    }
    static void put32(std::vector<unsigned char> &out, uint32_t value, bool le)
    {
        unsigned char b[4];
        MIGRtps_write32(b, value, le ? QEL_TRUE : QEL_FALSE);
        out.insert(out.end(), b, b + 4);
    }
    void put16At(size_t at, uint16_t value, bool le) { MIGRtps_write16(bytes_.data() + at, value, le); }
    static void putPrefix(std::vector<unsigned char> &out, const MIGRtpsGuidPrefix &prefix)
    {
        put32(out, prefix.hostId, false);
        put32(out, prefix.appId, false);
        put32(out, prefix.instanceId, false);
    }
    /* An IPv4 address a.b.c.d as the 32-bit word a.b.c.d in the submessage's order. */
    static void putAddress4(std::vector<unsigned char> &out, const unsigned char address[4], bool le)
    {
        put32(out, (uint32_t)address[0] << 24 | (uint32_t)address[1] << 16 | (uint32_t)address[2] << 8 | address[3],
              le);
    }
    static std::string hex(uint32_t value)
    {
        char text[16];
        snprintf(text, sizeof(text), "%X", value);
        return text;
    }

    std::map<ListenerKey, int> &listeners_;
    std::map<int, ListenerKey> &removals_; /* by tag: the registration its listener removes when next called */
    const bool checkAlignment_;
    Counters *counters_;
    std::mt19937 *random_;
    std::vector<unsigned char> bytes_;
    ReceiverState state_;
    std::vector<Received> expected_;
    std::string history_;
    bool dropped_ = false;
    bool unaligned_ = false;
    bool swallowed_ = false;
    size_t lastHeaderAt_ = 0;
    size_t lastSubmessageAt_ = 0;
};

std::string describe(const Received &r)
{
    std::ostringstream out;
    out << "tag " << r.tag << " id 0x" << std::hex << (int)r.id << " flags 0x" << (int)r.flags << " reader 0x"
        << r.readerId << " writer 0x" << r.writerId << " source " << r.source.hostId << "," << r.source.appId << ","
        << r.source.instanceId << " dst " << r.destination.hostId << " version 0x" << r.version << std::dec << " ts "
        << (r.timestampValid ? std::to_string(r.timestamp.sec) + "." + std::to_string(r.timestamp.frac) : "none")
        << " unicast " << (int)r.unicastReplyAddress[0] << ".." << (int)r.unicastReplyAddress[12] << "."
        << (int)r.unicastReplyAddress[15] << ":" << r.unicastReplyPort << " multicast "
        << (int)r.multicastReplyAddress[0] << ".." << (int)r.multicastReplyAddress[15] << ":" << r.multicastReplyPort
        << " body " << r.body.size();
    if (r.id == MIG_RTPS_DATA || r.id == MIG_RTPS_DATA_FRAG || r.id == MIG_RTPS_DATA_SESSION ||
        r.id == MIG_RTPS_DATA_BATCH) {
        out << " extra 0x" << std::hex << r.extraFlags << std::dec << " toQos " << r.octetsToInlineQos;
    }
    return out.str();
}

bool sameCall(const Received &a, const Received &b)
{
    const bool data = isDataCarrying(a.id);
    return a.tag == b.tag && a.id == b.id && a.flags == b.flags && a.readerId == b.readerId &&
           a.writerId == b.writerId && MIGRtpsGuidPrefix_equals(&a.source, &b.source) &&
           MIGRtpsGuidPrefix_equals(&a.destination, &b.destination) && a.timestampValid == b.timestampValid &&
           (!a.timestampValid || (a.timestamp.sec == b.timestamp.sec && a.timestamp.frac == b.timestamp.frac)) &&
           (!data || (a.extraFlags == b.extraFlags && a.octetsToInlineQos == b.octetsToInlineQos)) &&
           a.body == b.body && memcmp(a.unicastReplyAddress, b.unicastReplyAddress, 16) == 0 &&
           a.unicastReplyPort == b.unicastReplyPort &&
           memcmp(a.multicastReplyAddress, b.multicastReplyAddress, 16) == 0 &&
           a.multicastReplyPort == b.multicastReplyPort && a.version == b.version;
}

struct InterpreterModelCase {
    bool checkAlignment;
    uint32_t seed;
};

void PrintTo(const InterpreterModelCase &c, std::ostream *out)
{
    *out << (c.checkAlignment ? "aligned" : "unaligned") << " seed " << c.seed;
}

/*
 * The fixture's recording listener that also removes a registration when called, as a protocol service may when
 * what it hears ends a match; the registration cursor is not the parse's, so the parse goes on.
 */
struct RemovingListener {
    RecordingListener recording; /* first: the interpreter calls recording.base */
    MIGInterpreter *interpreter;
    std::map<int, ListenerKey> removals;

    static void onSubmessage(MIGInterpreterListener *self, MIGInterpreterContext *context,
                             const QELNtpTime *receptionTime, const void *registrationData, REDAWorker *worker)
    {
        RecordingListener::onSubmessage(self, context, receptionTime, registrationData, worker);
        RemovingListener *l = reinterpret_cast<RemovingListener *>(self);
        int tag;
        memcpy(&tag, registrationData, sizeof(tag));
        auto removal = l->removals.find(tag);
        if (removal != l->removals.end()) {
            const ListenerKey &k = removal->second;
            MIGInterpreterListenerKey key = {k[0], k[1], k[2], k[3], k[4]};
            MIGInterpreter_remove(l->interpreter, &key, worker);
            l->removals.erase(removal);
        }
    }
};

class InterpreterModelTest : public InterpreterFixture, public testing::WithParamInterface<InterpreterModelCase> {
protected:
    bool listenRemoving(const ListenerKey &k, int tag)
    {
        MIGInterpreterListenerKey key = {k[0], k[1], k[2], k[3], k[4]};
        unsigned char data[MIG_INTERPRETER_REGISTRATION_DATA_SIZE] = {0};
        memcpy(data, &tag, sizeof(tag));
        return MIGInterpreter_assertListener(interpreter, &key, &removing.recording.base, data, worker) != 0;
    }
    RemovingListener removing = {{{RemovingListener::onSubmessage}, &calls}, nullptr, {}};
};

TEST_P(InterpreterModelTest, ListenerCallsFollowTheReceiverState)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet; /* malformed input logs */
    MIGInterpreterProperty property = MIG_INTERPRETER_PROPERTY_DEFAULT;
    property.checkAlignment = GetParam().checkAlignment ? 1 : 0;
    makeInterpreter(&property);
    removing.interpreter = interpreter;
    std::mt19937 random(GetParam().seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    const uint32_t writers[] = {0x102, 0xFF0003C2u};
    const uint32_t readers[] = {0x107, 0x207, 0x307};
    const uint8_t writerToReader[] = {MIG_RTPS_HEARTBEAT,
                                      MIG_RTPS_GAP,
                                      MIG_RTPS_HEARTBEAT_FRAG,
                                      MIG_RTPS_DATA_SESSION,
                                      MIG_RTPS_DATA,
                                      MIG_RTPS_DATA_FRAG,
                                      MIG_RTPS_DATA_BATCH,
                                      MIG_RTPS_HEARTBEAT_BATCH,
                                      MIG_RTPS_HEARTBEAT_SESSION,
                                      MIG_RTPS_APP_ACK_CONF,
                                      MIG_RTPS_HEARTBEAT_VIRTUAL};
    const uint8_t readerToWriter[] = {MIG_RTPS_ACKNACK, MIG_RTPS_NACK_FRAG, MIG_RTPS_ACK_BATCH, MIG_RTPS_ACK_SESSION,
                                      MIG_RTPS_APP_ACK};
    const uint8_t skipped[] = {0x00, 0x02, 0x03, 0x04, 0x05, 0x0A, 0x0B, 0x10,
                               0x11, 0x1F, 0x2F, 0x35, 0x3F, 0x81, 0xA5, 0xBF};
    const uint8_t dropping[] = {0x40, 0x41, 0x55, 0x7F, 0xC0, 0xFF};
    const QELNtpTime times[] = {{5, 1}, {5, 2}, {6, 1}, {-2, 0x80000000u}};

    std::map<ListenerKey, int> listeners;
    std::map<int, ListenerKey> removals; /* the model's copy of removing.removals */
    Counters counters;
    int nextTag = 1;
    std::vector<std::string> history;

    for (int round = 0; round < 150 && !HasFatalFailure(); ++round) {
        /* Registrations come and go between messages. */
        for (int r = pick(0, 3); r > 0; --r) {
            const uint32_t host = pick(0, 3) == 0 ? 0 : kRemoteHosts[pick(0, 1)];
            const bool toWriter = pick(0, 1) == 1;
            const uint32_t remote = toWriter ? readers[pick(0, 1)] : writers[pick(0, 1)];
            const uint32_t local = toWriter ? writers[pick(0, 1)] : readers[pick(0, 1)];
            const ListenerKey key = {host, host == 0 ? 0u : 2u, host == 0 ? 0u : 3u, remote, local};
            auto found = listeners.find(key);
            std::ostringstream h;
            h << "  listener " << std::hex << host << "/" << remote << "/" << local << std::dec;
            if (found != listeners.end() && pick(0, 1) == 0) {
                MIGInterpreterListenerKey k = {key[0], key[1], key[2], key[3], key[4]};
                ASSERT_TRUE(MIGInterpreter_remove(interpreter, &k, worker)) << h.str();
                listeners.erase(found);
                history.push_back(h.str() + " removed");
            } else {
                const int tag = found != listeners.end() && pick(0, 1) == 0 ? found->second : nextTag++;
                const bool accepted = found == listeners.end() || found->second == tag;
                ASSERT_EQ(accepted, listenRemoving(key, tag)) << h.str();
                if (found == listeners.end()) {
                    listeners[key] = tag;
                }
                history.push_back(h.str() + " tag " + std::to_string(tag) + (accepted ? "" : " refused"));
            }
        }

        /* Now and then a listener is to remove a registration, often one of the same remote entity, or itself. */
        if (!listeners.empty() && pick(0, 3) == 0) {
            auto from = listeners.begin();
            std::advance(from, pick(0, (int)listeners.size() - 1));
            auto target = listeners.begin();
            std::advance(target, pick(0, (int)listeners.size() - 1));
            ListenerKey key = target->first;
            if (pick(0, 1) == 0) {
                key = from->first; /* itself */
            }
            removals[from->second] = key;
            removing.removals[from->second] = key;
            history.push_back("  listener " + std::to_string(from->second) + " is to remove a registration");
        }
        /* Now and then the datagram is not an RTPS message at all: what its writer models is then thrown away. */
        const int damage = pick(0, 39);
        const bool damaged = damage < 3;
        Counters unused = counters;
        std::map<ListenerKey, int> unusedListeners = listeners;
        std::map<int, ListenerKey> unusedRemovals = removals;
        MessageWriter w(damaged ? unusedListeners : listeners, damaged ? unusedRemovals : removals,
                        GetParam().checkAlignment, damaged ? &unused : &counters, &random);
        const uint32_t sender = kRemoteHosts[pick(0, 2)];
        const uint8_t minor = (uint8_t)pick(1, 5);
        w.header(sender, minor, pick(0, 3) == 0 ? 'X' : 'S');
        unsigned char address16[16];
        unsigned char multicast16[16];
        for (int step = pick(0, 12); step > 0; --step) {
            const bool le = pick(0, 1) == 1;
            const int op = pick(0, 99);
            if (op < 35) {
                const bool toWriter = pick(0, 3) == 0;
                const uint8_t id = toWriter ? readerToWriter[pick(0, 4)] : writerToReader[pick(0, 10)];
                const uint32_t readerId = toWriter ? readers[pick(0, 1)] : (pick(0, 2) == 0 ? 0 : readers[pick(0, 2)]);
                const uint32_t writerId = toWriter ? (pick(0, 2) == 0 ? 0 : writers[pick(0, 1)]) : writers[pick(0, 1)];
                int32_t tail = 4 * pick(0, 12);
                if (pick(0, 5) == 0) {
                    tail += pick(1, 3); /* a payload that leaves the next submessage unaligned */
                }
                w.endpoint(id, le, (uint8_t)pick(0, 255), readerId, writerId, tail);
            } else if (op < 45) {
                const int t = pick(0, 5);
                w.infoTs(le, t < 4 ? &times[t] : nullptr, t == 5);
            } else if (op < 53) {
                const unsigned char address[4] = {(unsigned char)pick(0, 255), 10, 0, (unsigned char)pick(0, 3)};
                const bool badMajor = pick(0, 9) == 0;
                const uint8_t minor = (uint8_t)pick(0, 4);
                w.infoSrc(le, address, badMajor ? 3 : 2, minor, kRemoteHosts[pick(0, 2)]);
            } else if (op < 65) {
                MIGRtpsGuidPrefix prefix = kOwn;
                switch (pick(0, 4)) {
                case 0:
                    prefix = kZeroPrefix;
                    break;
                case 1:
                    prefix.appId = 0;
                    break;
                case 2:
                    prefix.instanceId ^= 1;
                    break;
                case 3:
                    prefix = {kRemoteHosts[pick(0, 2)], 2, 3};
                    break;
                default:
                    break;
                }
                w.infoDst(le, prefix);
            } else if (op < 73) {
                for (int i = 0; i < 16; ++i) {
                    address16[i] = (unsigned char)(pick(0, 3) == 0 ? 0 : pick(0, 255));
                    multicast16[i] = (unsigned char)pick(0, 255);
                }
                if (pick(0, 3) == 0) {
                    memset(address16, 0, 16); /* puts back the address in force */
                }
                const bool wide = pick(0, 1) == 1;
                const bool withMulticast = pick(0, 1) == 1;
                const uint32_t port = (uint32_t)pick(0, 65535);
                w.infoReply(wide, le, withMulticast, address16, port, multicast16, (uint32_t)pick(0, 65535));
            } else if (op < 81) {
                w.unknown(skipped[pick(0, 15)], le, 4 * pick(0, 4));
            } else if (op < 83) {
                w.unknown(dropping[pick(0, 5)], le, 4 * pick(0, 4));
            } else if (op < 86) {
                w.unknown(MIG_RTPS_PAD, le, 4 * pick(0, 3));
            } else if (op < 88) {
                const uint32_t host = kRemoteHosts[pick(0, 2)];
                const uint8_t major = pick(0, 5) == 0 ? 1 : 2;
                w.furtherHeader(host, major, (uint8_t)pick(0, 3));
            } else if (op < 94) {
                struct Short {
                    uint8_t id;
                    uint8_t flags;
                    int32_t length;
                };
                const Short cases[] = {{MIG_RTPS_INFO_TS, 0, 4},
                                       {MIG_RTPS_INFO_SRC, 0, 16},
                                       {MIG_RTPS_INFO_DST, 0, 8},
                                       {MIG_RTPS_INFO_REPLY_IP4, 0, 4},
                                       {MIG_RTPS_INFO_REPLY_IP4, MIG_RTPS_INFO_REPLY_FLAG_M, 12},
                                       {MIG_RTPS_INFO_REPLY, 0, 28},
                                       {MIG_RTPS_INFO_REPLY, MIG_RTPS_INFO_REPLY_FLAG_M, 60}};
                const Short &c = cases[pick(0, 6)];
                w.shortInfo(c.id, le, c.flags, c.length);
            } else if (op < 97) {
                w.shortEndpoint(pick(0, 1) ? writerToReader[pick(0, 10)] : readerToWriter[pick(0, 4)], le);
            } else {
                w.pastTheEnd(pick(0, 1) ? MIG_RTPS_HEARTBEAT : MIG_RTPS_DATA, le);
                break;
            }
        }
        if (pick(0, 2) == 0) {
            w.lastRunsToTheEnd();
        }
        w.finish();
        history.push_back("message " + std::to_string(round) + "\n" + w.history());

        std::vector<unsigned char> bytes = w.bytes();
        std::vector<Received> none;
        const std::vector<Received> *expected = &w.expected();
        if (damaged) {
            expected = &none;
            if (damage == 0) {
                bytes.resize((size_t)pick(0, 19));
                ++counters.shortMessages;
                history.back() += "    -> cut to " + std::to_string(bytes.size()) + " octets\n";
            } else if (damage == 1) {
                bytes[pick(0, 3)] ^= 0x20;
                ++counters.unknownMagic;
                history.back() += "    -> magic damaged\n";
            } else {
                bytes[4] = 1; /* major version 1 */
                ++counters.badHeader;
                history.back() += "    -> header version 1\n";
            }
        }

        calls.clear();
        parse(bytes);
        auto context = [&]() {
            std::ostringstream out;
            out << "seed " << GetParam().seed << (GetParam().checkAlignment ? " aligned" : " unaligned") << " message "
                << round << "\n";
            const size_t from = history.size() > 12 ? history.size() - 12 : 0;
            for (size_t i = from; i < history.size(); ++i) {
                out << history[i] << "\n";
            }
            out << hexOf(bytes) << "\n";
            return out.str();
        };
        ASSERT_EQ(expected->size(), calls.size()) << context();
        for (size_t i = 0; i < calls.size(); ++i) {
            ASSERT_TRUE(sameCall((*expected)[i], calls[i])) << "call " << i << "\n  model: " << describe((*expected)[i])
                                                            << "\n  got:   " << describe(calls[i]) << "\n"
                                                            << context();
        }
        const MIGInterpreterStatistics s = statistics();
        ASSERT_EQ(counters.parsed, s.parsedMessageCount) << context();
        ASSERT_EQ(counters.badHeader, s.badHeaderCount) << context();
        ASSERT_EQ(counters.badLength, s.badSubmessageLengthCount) << context();
        ASSERT_EQ(counters.shortMessages, s.shortMessageCount) << context();
        ASSERT_EQ(counters.unknownMagic, s.unknownMagicCount) << context();
        for (int id = 0; id < MIG_INTERPRETER_SUBMESSAGE_ID_COUNT; ++id) {
            ASSERT_EQ(counters.perId[id], s.submessageCount[id]) << "id " << id << "\n" << context();
        }
    }
}

std::vector<InterpreterModelCase> interpreterCases()
{
    std::vector<InterpreterModelCase> cases;
    for (bool checkAlignment : {true, false}) {
        for (uint32_t seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
            cases.push_back({checkAlignment, seed});
        }
    }
    return cases;
}

std::string interpreterCaseName(const testing::TestParamInfo<InterpreterModelCase> &info)
{
    return std::string(info.param.checkAlignment ? "aligned" : "unaligned") + "_seed" + std::to_string(info.param.seed);
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Runs, InterpreterModelTest, testing::ValuesIn(interpreterCases()), interpreterCaseName);
