#include <zlib.h>

#include <algorithm>
#include <deque>
#include <random>
#include <sstream>

#include "GeneratorFixture.h"
#include "mig/MigLog.h"
#include "mig/RtpsBitmap.h"
#include "reda/ExclusiveArea.h"
#include "support/ModuleLogCapture.h"

/*
 * A seeded run of adds, flushes and new messages against the generator, beside a model of what each message must
 * hold. The messages the transport gets are taken apart by the test's own reader of the wire (header, submessage
 * headers, lengths and byte orders alone) and must give back, message by message, exactly the endpoint submessages
 * the model expects, each under the INFO_DST and INFO_TS in force, with no INFO submessage that repeats what is in
 * force, and every message within the transport's limits. Configurations vary the message size (so that
 * messages split), the gather and encode-buffer limits, CRCs, submessage and message protection by stand-in
 * encoders that keep the bytes, and deferred sends; destinations change and one is removed and added again.
 */

namespace {

const uint32_t kLocalWriter = 0x00000102u;
const uint32_t kLocalReader = 0x00000107u;
/* The buffers of one submessage an encoder is offered: its fixed part and its pieces. */
const int32_t kSubmessageBuffersMax = 4;

/* One endpoint submessage as the wire gives it back. */
struct WireSubmessage {
    uint8_t id = 0;
    uint8_t flags = 0; /* E included */
    MIGRtpsGuidPrefix destination = {0, 0, 0};
    bool timestampValid = false; /* compared for the data kinds only */
    QELNtpTime timestamp = {0, 0};
    uint32_t readerId = 0;
    uint32_t writerId = 0;
    std::vector<int64_t> numbers; /* the fixed fields after the entity ids, and the bits of a set */
    std::vector<unsigned char> inlineQos;
    std::vector<unsigned char> data;

    bool isData() const { return id == MIG_RTPS_DATA || id == MIG_RTPS_DATA_FRAG; }
    bool operator==(const WireSubmessage &o) const
    {
        return id == o.id && flags == o.flags && MIGRtpsGuidPrefix_equals(&destination, &o.destination) &&
               (!isData() ||
                (timestampValid == o.timestampValid &&
                 (!timestampValid || (timestamp.sec == o.timestamp.sec && timestamp.frac == o.timestamp.frac)))) &&
               readerId == o.readerId && writerId == o.writerId && numbers == o.numbers && inlineQos == o.inlineQos &&
               data == o.data;
    }
    std::string describe() const
    {
        std::ostringstream out;
        out << "id 0x" << std::hex << (int)id << " flags 0x" << (int)flags << " dst " << destination.hostId << ","
            << destination.appId << "," << destination.instanceId << " reader 0x" << readerId << " writer 0x"
            << writerId << std::dec;
        if (isData()) {
            out << " ts "
                << (timestampValid ? std::to_string(timestamp.sec) + "." + std::to_string(timestamp.frac)
                                   : std::string("none"));
        }
        out << " numbers";
        for (int64_t n : numbers) {
            out << " " << n;
        }
        out << " qos " << inlineQos.size() << " data " << data.size();
        return out.str();
    }
};

/* A message as the model predicts it. */
struct ExpectedMessage {
    char magic = 'S';
    int32_t sizeMax = 0;
    std::vector<int32_t> ports;
    std::vector<WireSubmessage> submessages;
};

/* The bits of a set as numbers: base, numBits, then every set bit's number. */
std::vector<int64_t> setNumbers(int64_t base, int32_t numBits, const std::vector<uint32_t> &words)
{
    std::vector<int64_t> numbers = {base, numBits};
    for (int32_t i = 0; i < numBits; ++i) {
        if (words[(size_t)(i / 32)] & (1u << (31 - i % 32))) {
            numbers.push_back(base + i);
        }
    }
    return numbers;
}

/*
 * The test's reader of one message: the header, then submessage by submessage under the INFO state. Fails (with
 * text in *error) on anything the wire rules forbid or the generator must not write.
 */
bool readMessage(const std::vector<unsigned char> &m, bool crc, char *magic, std::vector<WireSubmessage> *out,
                 std::string *error)
{
    auto fail = [&](const std::string &text, size_t at) {
        *error = text + " at offset " + std::to_string(at);
        return false;
    };
    if (m.size() < 20 || m[0] != 'R' || m[1] != 'T' || m[2] != 'P' || (m[3] != 'S' && m[3] != 'X')) {
        return fail("bad header", 0);
    }
    *magic = (char)m[3];
    const unsigned char version[] = {2,    3,    1,    1,    0x01, 0x02, 0x03, 0x04,
                                     0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C};
    if (memcmp(m.data() + 4, version, sizeof(version)) != 0) {
        return fail("bad version, vendor or prefix", 4);
    }
    MIGRtpsGuidPrefix destination = {0, 0, 0};
    bool timestampValid = false;
    QELNtpTime timestamp = {0, 0};
    size_t at = 20;
    bool first = true;
    bool any = false;
    while (at < m.size()) {
        if (m.size() - at < 4) {
            return fail("truncated submessage header", at);
        }
        const unsigned char *s = m.data() + at;
        const uint8_t id = s[0];
        const uint8_t flags = s[1];
        const QELBool le = (flags & 1) != 0;
        size_t length = MIGRtps_read16(s + 2, le);
        if (length == 0 && id != MIG_RTPS_INFO_TS) {
            length = m.size() - at - 4;
            if (length + 4 <= MIG_RTPS_SUBMESSAGE_SIZE_MAX) {
                return fail("octetsToNextHeader 0 on a submessage that could say its length", at);
            }
        }
        if (length > m.size() - at - 4) {
            return fail("submessage past the message", at);
        }
        const size_t total = 4 + length;
        if (id != MIG_RTPS_DATA && total % 4 != 0) {
            return fail("submessage size not a multiple of 4", at);
        }
        if ((id == MIG_RTPS_CRC) != (crc && first)) {
            return fail(first ? "no CRC submessage first" : "CRC submessage after the first", at);
        }
        first = false;
        const unsigned char *b = s + 4;
        WireSubmessage w;
        w.id = id;
        w.flags = flags;
        w.destination = destination;
        w.timestampValid = timestampValid;
        w.timestamp = timestamp;
        auto sn = [&](size_t offset) {
            REDASequenceNumber value;
            MIGRtps_readSequenceNumber(b + offset, &value, le);
            return MIGRtps_snToInt64(&value);
        };
        auto u32 = [&](size_t offset) { return (int64_t)MIGRtps_read32(b + offset, le); };
        auto need = [&](size_t n) { return length == n; };
        /* A sequence-number set at offset (fragment set: 4-byte base); returns its end. */
        auto readSet = [&](size_t offset, bool fragmentSet, size_t *end) {
            const int64_t base = fragmentSet ? u32(offset) : sn(offset);
            offset += fragmentSet ? 4 : 8;
            const int32_t numBits = (int32_t)MIGRtps_read32(b + offset, le);
            offset += 4;
            if (numBits < 0 || numBits > 256 || offset + 4 * (size_t)((numBits + 31) / 32) > length) {
                *end = 0;
                return;
            }
            std::vector<uint32_t> words;
            for (int32_t i = 0; i < (numBits + 31) / 32; ++i) {
                words.push_back(MIGRtps_read32(b + offset, le));
                offset += 4;
            }
            std::vector<int64_t> numbers = setNumbers(base, numBits, words);
            w.numbers.insert(w.numbers.end(), numbers.begin(), numbers.end());
            *end = offset;
        };
        /* Walks a parameter list at offset to its sentinel; returns the offset after it, 0 when there is none. */
        auto skipQos = [&](size_t offset) -> size_t {
            while (offset + 4 <= length) {
                const uint16_t pid = MIGRtps_read16(b + offset, le);
                const uint16_t plen = MIGRtps_read16(b + offset + 2, le);
                offset += 4;
                if (pid == MIG_RTPS_PID_SENTINEL) {
                    return offset;
                }
                if (plen % 4 != 0 || offset + plen > length) {
                    return 0;
                }
                offset += plen;
            }
            return 0;
        };
        if (id != MIG_RTPS_INFO_TS && id != MIG_RTPS_INFO_DST && id != MIG_RTPS_CRC) {
            if (length < 8) {
                return fail("endpoint submessage without entity ids", at);
            }
        }
        switch (id) {
        case MIG_RTPS_CRC: {
            if (!need(8) || u32(0) != (int64_t)m.size()) {
                return fail("CRC submessage of the wrong size or covered length", at);
            }
            std::vector<unsigned char> zeroed = m;
            memset(zeroed.data() + at + 8, 0, 4);
            if ((uint32_t)u32(4) != (uint32_t)crc32(0, zeroed.data(), (uInt)zeroed.size())) {
                return fail("wrong CRC", at);
            }
            at += total;
            continue;
        }
        case MIG_RTPS_INFO_TS:
            if (flags & MIG_RTPS_INFO_TS_FLAG_I) {
                if (length != 0) {
                    return fail("invalidating INFO_TS with a body", at);
                }
                if (!timestampValid) {
                    return fail("INFO_TS invalidates what is not in force", at);
                }
                timestampValid = false;
            } else {
                if (!need(8)) {
                    return fail("INFO_TS of the wrong size", at);
                }
                QELNtpTime t = {(int32_t)u32(0), (uint32_t)u32(4)};
                if (timestampValid && t.sec == timestamp.sec && t.frac == timestamp.frac) {
                    return fail("INFO_TS repeats the timestamp in force", at);
                }
                timestamp = t;
                timestampValid = true;
            }
            at += total;
            continue;
        case MIG_RTPS_INFO_DST: {
            if (!need(12)) {
                return fail("INFO_DST of the wrong size", at);
            }
            MIGRtpsGuidPrefix p;
            MIGRtps_readGuidPrefix(b, &p);
            if (MIGRtpsGuidPrefix_equals(&p, &destination)) {
                return fail("INFO_DST repeats the destination in force", at);
            }
            destination = p;
            at += total;
            continue;
        }
        default:
            break;
        }
        w.readerId = MIGRtps_read32(b, QEL_FALSE);
        w.writerId = MIGRtps_read32(b + 4, QEL_FALSE);
        if (id == MIG_RTPS_DATA || id == MIG_RTPS_DATA_FRAG) {
            /* extraFlags and octetsToInlineQos come before the ids. */
            if (length < (id == MIG_RTPS_DATA ? 20u : 32u)) {
                return fail("short data submessage", at);
            }
            w.readerId = MIGRtps_read32(b + 4, QEL_FALSE);
            w.writerId = MIGRtps_read32(b + 8, QEL_FALSE);
            const int expectedOctets = id == MIG_RTPS_DATA ? 16 : 28;
            if (MIGRtps_read16(b + 2, le) != expectedOctets) {
                return fail("wrong octetsToInlineQos", at);
            }
            w.numbers.push_back(MIGRtps_read16(b, QEL_FALSE));
            w.numbers.push_back(sn(12));
            size_t offset = id == MIG_RTPS_DATA ? 20 : 32;
            int64_t fragmentBytes = 0;
            if (id == MIG_RTPS_DATA_FRAG) {
                const int64_t start = u32(20);
                const int64_t count = MIGRtps_read16(b + 24, le);
                const int64_t size = MIGRtps_read16(b + 26, le);
                const int64_t sampleSize = u32(28);
                w.numbers.insert(w.numbers.end(), {start, count, size, sampleSize});
                fragmentBytes = std::min(count * size, sampleSize - (start - 1) * size);
                if (start < 1 || count < 1 || fragmentBytes <= 0 || sampleSize - (start - 1 + count - 1) * size <= 0) {
                    return fail("fragments outside the sample", at);
                }
            }
            const uint8_t q = id == MIG_RTPS_DATA ? MIG_RTPS_DATA_FLAG_Q : MIG_RTPS_DATA_FRAG_FLAG_Q;
            if (flags & q) {
                size_t end = skipQos(offset);
                if (end == 0) {
                    return fail("inline QoS without its sentinel", at);
                }
                w.inlineQos.assign(b + offset, b + end);
                offset = end;
            }
            if (id == MIG_RTPS_DATA) {
                if (!(flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) && offset != length) {
                    return fail("DATA without D or K carries a payload", at);
                }
                w.data.assign(b + offset, b + length);
            } else {
                const size_t padded = ((size_t)fragmentBytes + 3) & ~(size_t)3;
                if (offset + padded != length) {
                    return fail("DATA_FRAG fragment bytes and filler do not fill it", at);
                }
                w.data.assign(b + offset, b + offset + fragmentBytes);
            }
        } else if (id == MIG_RTPS_HEARTBEAT) {
            if (!need(28)) {
                return fail("HEARTBEAT of the wrong size", at);
            }
            w.numbers = {sn(8), sn(16), u32(24)};
        } else if (id == MIG_RTPS_HEARTBEAT_BATCH || id == MIG_RTPS_HEARTBEAT_SESSION) {
            if (!need(44)) {
                return fail("heartbeat of the wrong size", at);
            }
            w.numbers = {sn(8), sn(16), sn(24), sn(32), u32(40)};
        } else if (id == MIG_RTPS_ACKNACK || id == MIG_RTPS_ACK_BATCH || id == MIG_RTPS_ACK_SESSION ||
                   id == MIG_RTPS_NACK_FRAG || id == MIG_RTPS_GAP) {
            size_t offset = 8;
            if (id == MIG_RTPS_NACK_FRAG || id == MIG_RTPS_GAP) {
                w.numbers.push_back(sn(8));
                offset = 16;
            }
            size_t end = 0;
            readSet(offset, id == MIG_RTPS_NACK_FRAG, &end);
            if (end == 0) {
                return fail("bad set", at);
            }
            if (id != MIG_RTPS_GAP) {
                w.numbers.push_back(u32(end));
                end += 4;
            }
            if (end != length) {
                return fail("set submessage of the wrong size", at);
            }
        } else {
            return fail("submessage the model never adds", at);
        }
        out->push_back(w);
        any = true;
        at += total;
        if (MIGRtps_read16(s + 2, le) == 0 && at != m.size()) {
            return fail("submessage after one that runs to the end", at);
        }
    }
    if (!any) {
        return fail("message without an endpoint submessage", at);
    }
    return true;
}

struct GeneratorModelConfig {
    const char *name;
    std::vector<int32_t> messageSizes; /* one is picked at each new message */
    int32_t gatherCountMax;
    bool crc;
    int32_t payloadMax;
    int32_t jumboPayload;               /* > 0: now and then a payload this big */
    bool deferred;                      /* sends deferred: the adds run now and then inside an exclusive area */
    int32_t gatherBufferCountMax = 128; /* the generator's: also sizes the encode buffer */
    int32_t minBufferSize = 8192;
    bool fixedMostly = false; /* mostly submessages without referenced pieces, seldom finished */
    int protection = 0;       /* submessage protection: 0 none, 1 an encoder that leaves them, 2 one that protects */
    bool messageProtection = false; /* whole messages protected, into their own bytes */
};

/*
 * A protection stand-in whose protected form of a submessage is its own bytes (after "SECS" when it marks), or
 * that leaves it unprotected.
 */
struct GeneratorModelEncoder {
    MIGMessageEncoder base;
    bool protects;
    bool marks;

    static QELBool encode(MIGMessageEncoder *self, REDABuffer *out, const REDABuffer *in, int32_t count, uint32_t,
                          MIGInterceptorHandle, const REDAInlineList *, REDAWorker *)
    {
        const GeneratorModelEncoder *encoder = reinterpret_cast<GeneratorModelEncoder *>(self);
        if (!encoder->protects) {
            return QEL_TRUE;
        }
        if (encoder->marks) {
            memcpy(out->pointer, "SECS", 4);
            out->length = 4;
        }
        for (int32_t i = 0; i < count; ++i) {
            memcpy(out->pointer + out->length, in[i].pointer, (size_t)in[i].length);
            out->length += in[i].length;
        }
        return QEL_TRUE;
    }
};

struct GeneratorModelCase {
    GeneratorModelConfig config;
    uint32_t seed;
};

void PrintTo(const GeneratorModelCase &c, std::ostream *out)
{
    *out << c.config.name << " seed " << c.seed;
}

std::string caseName(const testing::TestParamInfo<GeneratorModelCase> &info)
{
    return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
}

class GeneratorModelTest : public GeneratorFixture, public testing::WithParamInterface<GeneratorModelCase> {
protected:
    void SetUp() override
    {
        GeneratorFixture::SetUp();
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 127;
        info.locator.address[15] = 2;
        info.locator.port = 7411;
        ASSERT_TRUE(QELNetioSender_addDestination(sender.asSender(), nullptr, nullptr, nullptr, 0, &second_, nullptr,
                                                  &info, worker));
        const GeneratorModelConfig &c = GetParam().config;
        MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
        property.computeCrc = c.crc ? 1 : 0;
        property.gatherBufferCountMax = c.gatherBufferCountMax;
        property.minBufferSize = c.minBufferSize;
        encoder_.protects = c.protection == 2 || c.messageProtection;
        if (c.protection != 0) {
            property.messageEncoder = &encoder_.base;
            property.submessageProtectionBuffers = 1;
            secure_.submessageProtection = 1;
        }
        if (c.messageProtection) {
            property.messageEncoder = &encoder_.base;
            property.messageProtectionBuffers = 1;
            secure_.messageProtection = 1;
        }
        makeGenerator(&property);
        encodeBufferSize_ = std::max(property.gatherBufferCountMax * 64, property.minBufferSize);
        gatherListMax_ = property.gatherBufferCountMax;
        sender.gatherCountMax = c.gatherCountMax;
    }
    void TearDown() override
    {
        QELNetioSender_removeDestination(sender.asSender(), nullptr, &second_, worker);
        GeneratorFixture::TearDown();
        if (area_ != nullptr) {
            REDAWorkerFactory_destroyExclusiveArea(factory, area_);
        }
    }
    /* The second locator removed and added again, on the other of two ports. */
    void replaceSecond()
    {
        QELNetioSender_removeDestination(sender.asSender(), nullptr, &second_, worker);
        second_ = REDA_WEAK_REFERENCE_INITIALIZER;
        secondPort_ = secondPort_ == 7411 ? 7412 : 7411;
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        info.locator.address[12] = 127;
        info.locator.address[15] = 2;
        info.locator.port = (uint32_t)secondPort_;
        ASSERT_TRUE(QELNetioSender_addDestination(sender.asSender(), nullptr, nullptr, nullptr, 0, &second_, nullptr,
                                                  &info, worker));
    }

    REDAWeakReference second_ = REDA_WEAK_REFERENCE_INITIALIZER;
    int32_t secondPort_ = 7411;
    GeneratorModelEncoder encoder_ = {{GeneratorModelEncoder::encode}, false, false};
    MIGSecureDestination secure_ = {};
    REDAExclusiveArea *area_ = nullptr;
    int32_t encodeBufferSize_ = 0;
    int32_t gatherListMax_ = 0;
};

/* The model's message being built: its size and gather use, the INFO state in force and what it holds. */
struct ModelMessage {
    int32_t length = 0;
    int32_t encodeUsed = 0;
    int32_t gatherIndex = 1;
    int32_t protectedCount = 1; /* entries of the protected list, with submessage protection */
    MIGRtpsGuidPrefix destination = {0, 0, 0};
    bool timestampValid = false;
    QELNtpTime timestamp = {0, 0};
    std::vector<WireSubmessage> submessages;
};

/* What a model step gives: written, no room (the adder sends the message and tries once more), or failed. */
enum { MODEL_OK, MODEL_NO_ROOM, MODEL_FAILED };

struct Model {
    int32_t sizeMax = 0;
    int32_t gatherMax = 0;
    int32_t encodeSize = 0;
    bool crc = false;
    bool littleEndian = true;
    bool protection = false; /* submessages offered to an encoder */
    bool protects = false;   /* which protects them (true) or leaves them as they are */
    std::vector<int32_t> ports;
    ModelMessage message;
    std::vector<ExpectedMessage> sent;

    int32_t emptyLength() const { return 20 + (crc ? 12 : 0); }
    void reset()
    {
        message = ModelMessage();
        message.length = emptyLength();
        message.encodeUsed = crc ? 12 : 0;
        message.protectedCount = 1 + (crc && protection ? 1 : 0);
    }
    void flush(char magic)
    {
        if (message.length > emptyLength()) {
            ExpectedMessage m;
            m.magic = magic;
            m.sizeMax = sizeMax;
            m.ports = ports;
            m.submessages = message.submessages;
            sent.push_back(m);
        }
        reset();
    }
    /*
     * A submessage whose fixed part is encodeBytes and whose referenced pieces are entries gather entries; offered:
     * one the encoder sees (an endpoint's, not INFO_TS or INFO_DST). With protection the protected list takes the
     * submessage as one entry when protected, else as its own buffers (the fixed part and the pieces, at most 4).
     */
    int put(ModelMessage &m, int32_t size, int32_t encodeBytes, int32_t entries, bool offered = true) const
    {
        if (sizeMax - m.length < size || encodeSize - m.encodeUsed < encodeBytes ||
            m.gatherIndex + entries >= gatherMax || (protection && m.protectedCount + entries >= gatherMax)) {
            return MODEL_NO_ROOM;
        }
        const int32_t added = protects && offered ? 1 : 1 + entries;
        if (protection && 1 + entries > kSubmessageBuffersMax) {
            return MODEL_FAILED;
        }
        if (protection && m.protectedCount + added >= gatherMax) {
            return MODEL_NO_ROOM;
        }
        m.length += size;
        m.encodeUsed += encodeBytes;
        m.gatherIndex += entries > 0 ? entries + 1 : 0;
        m.protectedCount += protection ? added : 0;
        return MODEL_OK;
    }
    int putInfo(ModelMessage &m, const MIGRtpsGuidPrefix &destination, const QELNtpTime *timestamp,
                bool dataAdder) const
    {
        if (dataAdder) {
            if (timestamp != nullptr &&
                (!m.timestampValid || m.timestamp.sec != timestamp->sec || m.timestamp.frac != timestamp->frac)) {
                if (put(m, 12, 12, 0, false) != MODEL_OK) {
                    return MODEL_NO_ROOM;
                }
                m.timestampValid = true;
                m.timestamp = *timestamp;
            } else if (timestamp == nullptr && m.timestampValid) {
                if (put(m, 4, 4, 0, false) != MODEL_OK) {
                    return MODEL_NO_ROOM;
                }
                m.timestampValid = false;
            }
        }
        if (!MIGRtpsGuidPrefix_equals(&m.destination, &destination)) {
            if (put(m, 16, 16, 0, false) != MODEL_OK) {
                return MODEL_NO_ROOM;
            }
            m.destination = destination;
        }
        return MODEL_OK;
    }
    /*
     * An adder: INFO_TS and INFO_DST as needed, then the submessage that body writes into the copy of the message
     * it is given. Without room the message is sent and the whole sequence runs once more; a failure ends it.
     */
    template <typename Body>
    bool add(const MIGRtpsGuidPrefix &destination, const QELNtpTime *timestamp, bool dataAdder, Body body)
    {
        for (int attempt = 0; attempt < 2; ++attempt) {
            ModelMessage m = message;
            bool closeAfter = false;
            int result = putInfo(m, destination, timestamp, dataAdder);
            if (result == MODEL_OK) {
                result = body(m, &closeAfter);
            }
            if (result == MODEL_OK) {
                message = m;
                if (closeAfter) {
                    flush('S');
                }
                return true;
            }
            if (result == MODEL_FAILED) {
                return false;
            }
            if (attempt == 0) {
                flush('S');
            }
        }
        return false;
    }
};

TEST_P(GeneratorModelTest, MessagesHoldExactlyTheModelsSubmessages)
{
    ModuleLogCapture<&MIGLog_g_masks, &MIGLog_setMasks, false> quiet; /* the refused adds log */
    const GeneratorModelConfig &config = GetParam().config;
    std::mt19937 random(GetParam().seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };

    std::vector<char> pool((size_t)std::max(config.jumboPayload, 4096) + 1024);
    for (char &c : pool) {
        c = (char)pick(0, 255);
    }
    /* Inline-QoS pieces live as long as the run: the messages reference them until they are sent. */
    std::deque<std::vector<unsigned char>> pieces;

    const MIGRtpsGuidPrefix prefixes[] = {{0, 0, 0}, {0xA, 0xB, 0xC}, {0xA, 0xB, 0xD}, {0x1, 0xB, 0xC}};
    const QELNtpTime times[] = {{7, 9}, {7, 10}, {8, 9}, {-1, 0xFFFFFFFFu}};
    const uint32_t remoteIds[] = {0, 0x00000107u, 0x00000207u, 0x000100c7u};
    REDAWeakReference destinations[2] = {*sender.destination(), second_};
    bool inArea = false;
    int heldBack = 0; /* steps at which kept messages were still unsent */
    /* Steps inside the area after the model finished a message there: only they give a message to keep. */
    int keepable = 0;
    bool areaCounted = false;
    size_t recordsAtEntry = 0;
    if (config.deferred) {
        area_ = REDAWorkerFactory_createExclusiveArea(factory, 5);
        ASSERT_NE(nullptr, area_);
        ASSERT_TRUE(MIGGenerator_deferSends(generator, worker));
    }

    Model model;
    model.crc = config.crc;
    model.encodeSize = encodeBufferSize_;
    model.protection = config.protection != 0;
    model.protects = config.protection == 2;
    std::vector<std::string> history;
    size_t checkedRecords = 0;

    auto beginNew = [&]() {
        if (!inArea && pick(0, 7) == 0) {
            /* A removal in the middle: nothing is kept for it, and the next message goes to its successor. */
            replaceSecond();
            destinations[1] = second_;
            history.push_back("second locator replaced, port " + std::to_string(secondPort_));
        }
        sender.messageSizeMax = config.messageSizes[(size_t)pick(0, (int)config.messageSizes.size() - 1)];
        const int which = pick(0, 2); /* the first, the second or both locators */
        const REDAWeakReference *array = which == 1 ? &destinations[1] : &destinations[0];
        const int32_t count = which == 2 ? 2 : 1;
        const int endian = pick(0, 2) - 1;
        sender.apply();
        ASSERT_TRUE(MIGGenerator_beginMessage(generator, endian, nullptr, array, count, 0,
                                              config.protection != 0 || config.messageProtection ? &secure_ : nullptr,
                                              worker));
        model.sizeMax = sender.messageSizeMax;
        if (config.protection != 0 || config.messageProtection) {
            model.sizeMax = std::min(model.sizeMax, 65536); /* protected messages are no longer */
        }
        model.gatherMax = std::min(config.gatherCountMax, gatherListMax_);
        model.littleEndian = endian != MIG_GENERATOR_ENDIAN_BIG;
        model.ports.clear();
        if (which != 1) {
            model.ports.push_back(7410);
        }
        if (which != 0) {
            model.ports.push_back(secondPort_);
        }
        model.reset();
        history.push_back("begin size " + std::to_string(model.sizeMax) + " locators " + std::to_string(which) +
                          " endian " + std::to_string(endian));
    };

    /* A parameter list in the given order: some parameters, then the sentinel when last. */
    auto makeQos = [&](bool le, bool last) {
        std::vector<unsigned char> q;
        const int parameters = pick(last ? 0 : 1, 3);
        for (int i = 0; i < parameters; ++i) {
            const int kind = pick(0, 2);
            const uint16_t pid = kind == 0 ? 0x0070 : kind == 1 ? 0x0071 : (uint16_t)(0x8000 + pick(0, 0x7FF));
            const uint16_t plen = kind == 0 ? 16 : kind == 1 ? 4 : (uint16_t)(4 * pick(0, 3));
            unsigned char head[4];
            MIGRtps_write16(head, pid, le);
            MIGRtps_write16(head + 2, plen, le);
            q.insert(q.end(), head, head + 4);
            for (int k = 0; k < plen; ++k) {
                q.push_back((unsigned char)pick(0, 255));
            }
        }
        if (last) {
            unsigned char sentinel[4];
            MIGRtps_write16(sentinel, MIG_RTPS_PID_SENTINEL, le);
            MIGRtps_write16(sentinel + 2, 0, le);
            q.insert(q.end(), sentinel, sentinel + 4);
        }
        pieces.push_back(q);
        return REDABuffer{(int32_t)pieces.back().size(), (char *)pieces.back().data()};
    };

    /* A random set of 0 to 256 bits from base. */
    auto makeSet = [&](int64_t base, MIGRtpsBitmap *set) {
        memset(set, 0, sizeof(*set));
        set->lead = MIGRtps_snFromInt64(base);
        const int r = pick(0, 9);
        set->numBits = r == 0 ? 0 : r == 1 ? 256 : r == 2 ? 32 : r == 3 ? 33 : pick(1, 256);
        for (int32_t i = 0; i < set->numBits; ++i) {
            if (pick(0, 2) == 0) {
                REDASequenceNumber bit = MIGRtps_snFromInt64(base + i);
                MIGRtpsBitmap_setBit(set, &bit, QEL_TRUE);
            }
        }
        std::vector<uint32_t> words(set->bits, set->bits + 8);
        return setNumbers(base, set->numBits, words);
    };

    auto endpoint = [&](uint8_t id, uint8_t flags, uint32_t readerId, uint32_t writerId,
                        const MIGRtpsGuidPrefix &destination) {
        WireSubmessage w;
        w.id = id;
        w.flags = (uint8_t)((flags & ~MIG_RTPS_FLAG_E) | (model.littleEndian ? MIG_RTPS_FLAG_E : 0));
        w.destination = destination;
        w.readerId = readerId;
        w.writerId = writerId;
        return w;
    };

    /* While sends are deferred what was sent is a prefix of what the model sent, in order; otherwise all of it. */
    auto verify = [&](int step) {
        const size_t expectedRecords = [&]() {
            size_t n = 0;
            for (const ExpectedMessage &m : model.sent) {
                n += m.ports.size();
            }
            return n;
        }();
        auto context = [&]() {
            std::ostringstream out;
            out << "seed " << GetParam().seed << " config " << config.name << " step " << step << "\n";
            const size_t from = history.size() > 40 ? history.size() - 40 : 0;
            for (size_t i = from; i < history.size(); ++i) {
                out << "  " << i << ": " << history[i] << "\n";
            }
            return out.str();
        };
        if (inArea) {
            if (!areaCounted) {
                areaCounted = true;
                recordsAtEntry = expectedRecords;
            }
            keepable += expectedRecords > recordsAtEntry ? 1 : 0;
            ASSERT_LE(sender.messages.size(), expectedRecords) << context();
            heldBack += sender.messages.size() < expectedRecords ? 1 : 0;
        } else {
            areaCounted = false;
            ASSERT_EQ(expectedRecords, sender.messages.size()) << context();
        }
        size_t record = 0;
        for (const ExpectedMessage &expected : model.sent) {
            if (record >= sender.messages.size()) {
                break;
            }
            std::vector<int32_t> ports;
            for (size_t k = 0; k < expected.ports.size(); ++k, ++record) {
                if (record < checkedRecords) {
                    continue;
                }
                const std::vector<unsigned char> &bytes = sender.messages[record];
                ports.push_back(sender.ports[record]);
                ASSERT_LE(bytes.size(), (size_t)expected.sizeMax) << context();
                ASSERT_LE(sender.gatherLists[record].size(), (size_t)config.gatherCountMax) << context();
                char magic = 0;
                std::vector<WireSubmessage> got;
                std::string error;
                ASSERT_TRUE(readMessage(bytes, config.crc, &magic, &got, &error))
                    << error << " in message " << record << "\n"
                    << hexOf(bytes) << "\n"
                    << context();
                EXPECT_EQ(expected.magic, magic) << context();
                ASSERT_EQ(expected.submessages.size(), got.size()) << "message " << record << "\n" << context();
                for (size_t i = 0; i < got.size(); ++i) {
                    ASSERT_TRUE(expected.submessages[i] == got[i])
                        << "message " << record << " submessage " << i
                        << "\n  model: " << expected.submessages[i].describe() << "\n  wire:  " << got[i].describe()
                        << "\n"
                        << context();
                }
            }
            if (!ports.empty()) {
                std::sort(ports.begin(), ports.end());
                EXPECT_EQ(expected.ports, ports) << context();
            }
        }
        checkedRecords = record;
    };
    const int kSteps = 300;
    beginNew();
    for (int step = 0; step < kSteps && !HasFatalFailure(); ++step) {
        int op = pick(0, 99);
        if (config.fixedMostly && (op < 45 || (op >= 85 && op < 95)) && pick(0, 7) != 0) {
            op = 45 + pick(0, 39);
        }
        const MIGRtpsGuid destination = {prefixes[pick(0, 3)], remoteIds[pick(0, 3)]};
        std::ostringstream h;
        h << "dst " << destination.prefix.hostId << "," << destination.prefix.appId << ","
          << destination.prefix.instanceId << "/0x" << std::hex << destination.objectId << std::dec << " ";
        if (op < 45) {
            /* DATA or DATA_FRAG of a sample with random flags, pieces and payload. */
            const bool fragment = op >= 30;
            const bool le = pick(0, 1) == 1;
            const int content = pick(0, 3); /* nothing, D, K, both */
            uint8_t flags =
                (uint8_t)((le ? MIG_RTPS_FLAG_E : 0) | (pick(0, 1) ? MIG_RTPS_DATA_FLAG_Q : 0) |
                          (content & 1 ? MIG_RTPS_DATA_FLAG_D : 0) | (content & 2 ? MIG_RTPS_DATA_FLAG_K : 0));
            if (pick(0, 4) == 0) {
                flags |= (uint8_t)(0x10 << pick(0, 3));
            }
            int32_t length = pick(0, config.payloadMax);
            if (config.jumboPayload > 0 && pick(0, 9) == 0) {
                length = config.jumboPayload - pick(0, 200);
            }
            if (fragment && length == 0) {
                length = 1;
            }
            const int32_t offset = pick(0, (int)pool.size() - length);
            MIGGeneratorSerializedData serialized[2] = {{0, 0, nullptr}, {1, 0, nullptr}};
            const int32_t encapsulation = pick(0, 1);
            serialized[encapsulation] = {encapsulation, length, pool.data() + offset};
            serialized[1 - encapsulation] = {1 - encapsulation, 8, pool.data()};
            const int t = pick(0, 4);
            const QELNtpTime *timestamp = t < 4 ? &times[t] : nullptr;
            const int64_t high = pick(0, 2);
            REDASequenceNumber writerSn = MIGRtps_snFromInt64((high << 32) + (random() | 1u));
            const uint16_t extraFlags = (uint16_t)pick(0, 0xFFFF);
            REDABuffer inlineQos = makeQos(le, true);
            REDABuffer extra = makeQos(le, false);
            REDABuffer optional = makeQos(le, false);
            const bool withExtra = pick(0, 1) == 1;
            const bool withOptional = pick(0, 1) == 1;
            /* The reader side's form now and then: one data buffer and no serialized forms. */
            const bool single = pick(0, 4) == 0;
            const REDABuffer dataBuffer = {length, pool.data() + offset};
            MIGGeneratorSample sample;
            ASSERT_TRUE(MIGGeneratorSample_set(&sample, &writerSn, nullptr, nullptr, 0, nullptr, timestamp, nullptr,
                                               flags, extraFlags, single ? &dataBuffer : nullptr, &inlineQos,
                                               withExtra ? &extra : nullptr, withOptional ? &optional : nullptr,
                                               nullptr, single ? nullptr : serialized));
            sample.useOptionalInlineQos = pick(0, 1) ? QEL_TRUE : QEL_FALSE;
            /* The inline QoS the sample's pieces make, in their order, and how many entries they take. */
            std::vector<unsigned char> qos;
            int32_t qosPieces = 0;
            auto append = [&](const REDABuffer &b) {
                qos.insert(qos.end(), (unsigned char *)b.pointer, (unsigned char *)b.pointer + b.length);
                ++qosPieces;
            };
            if (withOptional && sample.useOptionalInlineQos) {
                append(optional);
            }
            if (withExtra) {
                append(extra);
            }
            append(inlineQos);
            const unsigned char *payload = (const unsigned char *)pool.data() + offset;
            h << (fragment ? "DATA_FRAG" : "DATA") << " flags 0x" << std::hex << (int)flags << std::dec << " sn "
              << MIGRtps_snToInt64(&writerSn) << " payload " << length << " qos " << qos.size() << " pieces "
              << qosPieces << " ts " << t << (single ? " single buffer" : " encapsulation ") << encapsulation;
            if (!fragment) {
                WireSubmessage w = endpoint(MIG_RTPS_DATA, 0, destination.objectId, kLocalWriter, destination.prefix);
                w.flags = flags;
                w.timestampValid = timestamp != nullptr;
                w.timestamp = timestamp != nullptr ? *timestamp : QELNtpTime{0, 0};
                w.numbers = {extraFlags, MIGRtps_snToInt64(&writerSn)};
                int32_t entries = 0;
                if (flags & MIG_RTPS_DATA_FLAG_Q) {
                    w.inlineQos = qos;
                    entries += qosPieces;
                }
                if ((flags & (MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K)) && length > 0) {
                    w.data.assign(payload, payload + length);
                    ++entries;
                }
                const int32_t total = 24 + (int32_t)w.inlineQos.size() + (int32_t)w.data.size();
                const bool expected = model.add(destination.prefix, timestamp, true, [&](ModelMessage &m, bool *close) {
                    const int result = model.put(m, total, 24, entries);
                    if (result == MODEL_OK) {
                        m.submessages.push_back(w);
                        *close = total > MIG_RTPS_SUBMESSAGE_SIZE_MAX;
                    }
                    return result;
                });
                history.push_back(h.str() + (expected ? "" : " (no room)"));
                int32_t size = -1;
                const bool added =
                    MIGGenerator_addData(generator, &size, &destination, kLocalWriter, &sample, encapsulation, worker);
                ASSERT_EQ(expected, added) << "seed " << GetParam().seed << " step " << step << " " << h.str();
                if (added) {
                    EXPECT_EQ(total, size) << h.str();
                }
            } else {
                const int fragmentSizes[] = {1, 3, 4, 64, 100, 512, 1024};
                const uint16_t fragmentSize = (uint16_t)fragmentSizes[pick(0, 6)];
                const int64_t fragmentCount = (length + fragmentSize - 1) / fragmentSize;
                const uint32_t firstFragment = (uint32_t)pick(1, (int)std::min<int64_t>(fragmentCount, 1 << 20));
                const int32_t most = pick(1, 8);
                const int32_t keyFlagMode = pick(0, 1);
                uint8_t fragFlags = flags;
                if (keyFlagMode == 0) {
                    const bool key = (fragFlags & MIG_RTPS_DATA_FLAG_K) != 0;
                    fragFlags &= (uint8_t) ~(MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K);
                    fragFlags |= key ? MIG_RTPS_DATA_FRAG_FLAG_K : 0;
                } else {
                    fragFlags &= (uint8_t)~MIG_RTPS_DATA_FLAG_K;
                }
                if (firstFragment > 1) {
                    fragFlags &= (uint8_t)~MIG_RTPS_DATA_FRAG_FLAG_Q;
                }
                const bool withQos = (fragFlags & MIG_RTPS_DATA_FRAG_FLAG_Q) != 0;
                const int32_t fixed = 36 + (withQos ? (int32_t)qos.size() : 0);
                const int64_t rest = length - (int64_t)(firstFragment - 1) * fragmentSize;
                int64_t fragments = 0;
                int64_t taken = 0;
                int32_t total = 0;
                h << " first " << firstFragment << " size " << fragmentSize << " most " << most << " mode "
                  << keyFlagMode;
                const bool expected = model.add(destination.prefix, timestamp, true, [&](ModelMessage &m, bool *close) {
                    const int64_t room = (int64_t)model.sizeMax - m.length - fixed;
                    bool full = false;
                    if (room < ((rest + 3) & ~3LL)) {
                        int64_t k = room < 0 ? 0 : room / fragmentSize;
                        if (k > 0 && ((k * fragmentSize + 3) & ~3LL) > room) {
                            --k;
                        }
                        if (k < most) {
                            if (k == 0) {
                                return (int)MODEL_NO_ROOM;
                            }
                            full = true;
                        } else {
                            k = most;
                        }
                        fragments = k;
                        taken = k * fragmentSize;
                    } else {
                        const int64_t k = (rest + fragmentSize - 1) / fragmentSize;
                        fragments = k > most ? most : k;
                        taken = k > most ? (int64_t)most * fragmentSize : rest;
                    }
                    taken = std::min(taken, rest);
                    const int32_t filler = (int32_t)(((taken + 3) & ~3LL) - taken);
                    total = fixed + (int32_t)taken + filler;
                    const int result = model.put(m, total, 36, (withQos ? qosPieces : 0) + 1 + (filler > 0 ? 1 : 0));
                    if (result != MODEL_OK) {
                        return result;
                    }
                    WireSubmessage w =
                        endpoint(MIG_RTPS_DATA_FRAG, 0, destination.objectId, kLocalWriter, destination.prefix);
                    w.flags = fragFlags;
                    w.timestampValid = timestamp != nullptr;
                    w.timestamp = timestamp != nullptr ? *timestamp : QELNtpTime{0, 0};
                    w.numbers = {extraFlags, MIGRtps_snToInt64(&writerSn), firstFragment, fragments, fragmentSize,
                                 length};
                    if (withQos) {
                        w.inlineQos = qos;
                    }
                    const unsigned char *from = payload + (int64_t)(firstFragment - 1) * fragmentSize;
                    w.data.assign(from, from + taken);
                    m.submessages.push_back(w);
                    *close = full || total > MIG_RTPS_SUBMESSAGE_SIZE_MAX;
                    return (int)MODEL_OK;
                });
                history.push_back(h.str() + (expected ? " fragments " + std::to_string(fragments) : " (no room)"));
                int32_t size = -1;
                int32_t written = -1;
                const bool added = MIGGenerator_addDataFrag_new(generator, &size, &destination, kLocalWriter, &sample,
                                                                most, firstFragment, fragmentSize, &written,
                                                                keyFlagMode, encapsulation, worker);
                ASSERT_EQ(expected, added) << "seed " << GetParam().seed << " step " << step << " " << h.str();
                if (added) {
                    EXPECT_EQ(total, size) << h.str();
                    EXPECT_EQ(fragments, written) << h.str();
                }
            }
        } else if (op < 55) {
            const int32_t kind = pick(1, 3);
            const uint8_t flags = (uint8_t)pick(0, 255);
            const int64_t high = pick(0, 3);
            const int shift = pick(0, 31);
            const int64_t first = (high << 32) + (int64_t)(random() >> shift);
            const int64_t values[] = {first, first + pick(-1, 300), first + pick(0, 9), first + pick(0, 900)};
            REDASequenceNumber sns[4];
            for (int i = 0; i < 4; ++i) {
                sns[i] = MIGRtps_snFromInt64(values[i]);
            }
            const uint32_t count = (uint32_t)random();
            const uint8_t id = kind == MIG_GENERATOR_HEARTBEAT_KIND_NORMAL  ? MIG_RTPS_HEARTBEAT
                               : kind == MIG_GENERATOR_HEARTBEAT_KIND_BATCH ? MIG_RTPS_HEARTBEAT_BATCH
                                                                            : MIG_RTPS_HEARTBEAT_SESSION;
            WireSubmessage w = endpoint(id, flags, destination.objectId, kLocalWriter, destination.prefix);
            w.numbers = id == MIG_RTPS_HEARTBEAT
                            ? std::vector<int64_t>{values[0], values[1], count}
                            : std::vector<int64_t>{values[0], values[1], values[2], values[3], count};
            const int32_t total = id == MIG_RTPS_HEARTBEAT ? 32 : 48;
            const bool expected = model.add(destination.prefix, nullptr, false, [&](ModelMessage &m, bool *) {
                const int result = model.put(m, total, total, 0);
                if (result == MODEL_OK) {
                    m.submessages.push_back(w);
                }
                return result;
            });
            h << "heartbeat kind " << kind;
            history.push_back(h.str() + (expected ? "" : " (no room)"));
            ASSERT_EQ(expected, MIGGenerator_addHeartbeat(generator, flags, &destination, kLocalWriter, &sns[0],
                                                          &sns[1], &sns[2], &sns[3], count, kind, worker) != 0)
                << h.str();
        } else if (op < 85) {
            /* The set-carrying kinds: GAP, ACKNACK and its batch and session forms, NACK_FRAG. */
            const int which = op < 63 ? 0 : op < 77 ? 1 : 2;
            const uint8_t flags = (uint8_t)pick(0, 255);
            const int64_t high = pick(0, 1);
            const int64_t lead = which == 2 ? pick(1, 5000) : (high << 32) + (int64_t)(random() | 1u);
            MIGRtpsBitmap set;
            std::vector<int64_t> setBits = makeSet(lead, &set);
            const uint32_t count = (uint32_t)random();
            const int32_t words = (set.numBits + 31) / 32;
            WireSubmessage w;
            int32_t total = 0;
            int32_t kind = 0;
            REDASequenceNumber start = MIGRtps_snFromInt64(lead - pick(0, 5));
            if (which == 0) {
                w = endpoint(MIG_RTPS_GAP, flags, destination.objectId, kLocalWriter, destination.prefix);
                w.numbers = {MIGRtps_snToInt64(&start)};
                w.numbers.insert(w.numbers.end(), setBits.begin(), setBits.end());
                total = 32 + 4 * words;
                h << "GAP";
            } else if (which == 1) {
                kind = pick(1, 3);
                const uint8_t id = kind == MIG_GENERATOR_ACK_KIND_NORMAL  ? MIG_RTPS_ACKNACK
                                   : kind == MIG_GENERATOR_ACK_KIND_BATCH ? MIG_RTPS_ACK_BATCH
                                                                          : MIG_RTPS_ACK_SESSION;
                w = endpoint(id, flags, kLocalReader, destination.objectId, destination.prefix);
                w.numbers = setBits;
                w.numbers.push_back(count);
                total = 28 + 4 * words;
                h << "ack kind " << kind;
            } else {
                w = endpoint(MIG_RTPS_NACK_FRAG, flags, kLocalReader, destination.objectId, destination.prefix);
                w.numbers = {MIGRtps_snToInt64(&start)};
                w.numbers.insert(w.numbers.end(), setBits.begin(), setBits.end());
                w.numbers.push_back(count);
                total = 32 + 4 * words;
                h << "NACK_FRAG";
            }
            h << " bits " << set.numBits;
            const bool expected = model.add(destination.prefix, nullptr, false, [&](ModelMessage &m, bool *) {
                const int result = model.put(m, total, total, 0);
                if (result == MODEL_OK) {
                    m.submessages.push_back(w);
                }
                return result;
            });
            history.push_back(h.str() + (expected ? "" : " (no room)"));
            int32_t size = -1;
            QELBool added = QEL_FALSE;
            if (which == 0) {
                added = MIGGenerator_addGap(generator, &size, flags, &destination, kLocalWriter, &start, &set, worker);
            } else if (which == 1) {
                added =
                    MIGGenerator_addAck(generator, &size, flags, kLocalReader, &destination, &set, count, kind, worker);
            } else {
                added =
                    MIGGenerator_addNackFrag(generator, flags, kLocalReader, &destination, &start, &set, count, worker);
                size = total;
            }
            ASSERT_EQ(expected, added != 0) << h.str();
            if (added) {
                EXPECT_EQ(total, size) << h.str();
            }
        } else if (op < 95) {
            const bool rtpx = pick(0, 4) == 0;
            history.push_back(rtpx ? "finish RTPX" : "finish");
            ASSERT_TRUE(rtpx ? MIGGenerator_finishMessageRtpx(generator, worker) : finish());
            model.flush(rtpx ? 'X' : 'S');
            if (pick(0, 1) == 0) {
                beginNew();
            }
        } else if (op < 98 || !config.deferred) {
            /* A new message: what the old one held is given up, not sent. */
            beginNew();
        } else if (!inArea) {
            history.push_back("enter area");
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area_));
            inArea = true;
        } else {
            history.push_back("leave area, send what was kept");
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area_));
            inArea = false;
            ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
        }
        verify(step);
    }
    ASSERT_TRUE(finish());
    model.flush('S');
    if (inArea) {
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area_));
        inArea = false;
        ASSERT_TRUE(MIGGenerator_sendDeferred(generator, worker));
    }
    verify(kSteps);
    EXPECT_FALSE(model.sent.empty());
    EXPECT_EQ(config.deferred && keepable > 0, heldBack > 0)
        << "messages were kept at " << heldBack << " steps of " << keepable << " that finished some in the area";
}

} // namespace

/* A generator whose encoder protects submessages, and normal heartbeats to a destination that asks for that. */
class GeneratorProtectionTest : public GeneratorFixture {
protected:
    void makeProtectingGenerator(GeneratorModelEncoder &encoder, bool computeCrc)
    {
        MIGGeneratorProperty property = MIG_GENERATOR_PROPERTY_DEFAULT;
        property.messageEncoder = &encoder.base;
        property.submessageProtectionBuffers = 1;
        property.computeCrc = computeCrc ? 1 : 0;
        makeGenerator(&property);
        sender.messages.clear();
        sender.gatherLists.clear();
    }
    void addProtectedHeartbeats(int32_t endianness, uint32_t heartbeats)
    {
        MIGSecureDestination secure;
        memset(&secure, 0, sizeof(secure));
        secure.submessageProtection = 1;
        ASSERT_TRUE(begin(endianness, &secure));
        const MIGRtpsGuid destination = {{0xA, 0xB, 0xC}, 0};
        const REDASequenceNumber first = {0, 1};
        for (uint32_t count = 0; count < heartbeats; ++count) {
            ASSERT_TRUE(MIGGenerator_addHeartbeat(generator, 0, &destination, kLocalWriter, &first, &first, nullptr,
                                                  nullptr, count, MIG_GENERATOR_HEARTBEAT_KIND_NORMAL, worker))
                << count;
        }
        ASSERT_TRUE(finish());
    }
};

/*
 * With submessage protection each submessage takes at least one entry of the protected list, where only those
 * with payloads take entries of the gather list: a message of many small submessages fills the protected list
 * first. That is a full message, as any other lack of room: the adder sends it and goes on in the next one.
 * Before, the adder failed and every later one too, until the caller finished the message.
 */
TEST_F(GeneratorProtectionTest, FullProtectedListSendsTheMessageAndTheAdderGoesOn)
{
    for (bool protects : {false, true}) {
        SCOPED_TRACE(protects ? "protected" : "left unprotected");
        GeneratorModelEncoder encoder = {{GeneratorModelEncoder::encode}, protects, false};
        makeProtectingGenerator(encoder, false);
        const uint32_t heartbeats = 300;
        ASSERT_NO_FATAL_FAILURE(addProtectedHeartbeats(MIG_GENERATOR_ENDIAN_LITTLE, heartbeats));
        ASSERT_GT(sender.messages.size(), 1u);
        uint32_t next = 0;
        for (size_t m = 0; m < sender.messages.size(); ++m) {
            EXPECT_LE(sender.gatherLists[m].size(), (size_t)sender.gatherCountMax);
            std::vector<WireSubmessage> got;
            char magic = 0;
            std::string error;
            ASSERT_TRUE(readMessage(sender.messages[m], false, &magic, &got, &error)) << error;
            for (const WireSubmessage &w : got) {
                ASSERT_EQ(MIG_RTPS_HEARTBEAT, w.id);
                EXPECT_EQ(next++, (uint32_t)w.numbers.back());
                EXPECT_EQ(0xAu, w.destination.hostId);
            }
        }
        EXPECT_EQ(heartbeats, next);
    }
}

/*
 * An adder that finds the message full sends it and writes its submessage into the next one. The send's reset
 * forgot whose submessage the adder was writing, and the retried submessage went out unprotected.
 */
TEST_F(GeneratorProtectionTest, SubmessageRetriedInTheNextMessageIsStillProtected)
{
    GeneratorModelEncoder encoder = {{GeneratorModelEncoder::encode}, true, true};
    makeProtectingGenerator(encoder, false);
    sender.messageSizeMax = 20 + 16 + 2 * (4 + 32); /* INFO_DST and two protected heartbeats */
    ASSERT_NO_FATAL_FAILURE(addProtectedHeartbeats(MIG_GENERATOR_ENDIAN_LITTLE, 5));
    ASSERT_EQ(3u, sender.messages.size());
    int heartbeats = 0;
    for (size_t m = 0; m < sender.messages.size(); ++m) {
        const std::vector<unsigned char> bytes = body(m);
        ASSERT_EQ(MIG_RTPS_INFO_DST, bytes.at(0));
        for (size_t at = 16; at < bytes.size(); at += 4 + 32, ++heartbeats) {
            ASSERT_LE(at + 36, bytes.size());
            EXPECT_EQ(0, memcmp(bytes.data() + at, "SECS", 4)) << "message " << m << ": " << hexOf(bytes);
            EXPECT_EQ(MIG_RTPS_HEARTBEAT, bytes[at + 4]);
        }
    }
    EXPECT_EQ(5, heartbeats);
}

/*
 * A message whose submessages were protected is sent from the protected list. The CRC submessage was not in it,
 * so such messages left without their CRC, and the CRC was computed over bytes that were never sent.
 */
TEST_F(GeneratorProtectionTest, ProtectedMessageCarriesTheCrcOfWhatIsSent)
{
    for (bool marks : {false, true}) {
        SCOPED_TRACE(marks ? "protected form longer" : "protected form as long");
        GeneratorModelEncoder encoder = {{GeneratorModelEncoder::encode}, true, marks};
        makeProtectingGenerator(encoder, true);
        ASSERT_NO_FATAL_FAILURE(addProtectedHeartbeats(MIG_GENERATOR_ENDIAN_BIG, 3));
        ASSERT_EQ(1u, sender.messages.size());
        const std::vector<unsigned char> &bytes = sender.messages[0];
        ASSERT_EQ((size_t)(20 + 12 + 16 + 3 * ((marks ? 4 : 0) + 32)), bytes.size());
        ASSERT_EQ(MIG_RTPS_CRC, bytes[20]) << hexOf(bytes);
        EXPECT_EQ(bytes.size(), MIGRtps_read32(bytes.data() + 24, QEL_FALSE));
        std::vector<unsigned char> zeroed = bytes;
        memset(zeroed.data() + 28, 0, 4);
        EXPECT_EQ((uint32_t)crc32(0, zeroed.data(), (uInt)zeroed.size()), MIGRtps_read32(bytes.data() + 28, QEL_FALSE));
        if (!marks) {
            std::vector<WireSubmessage> got;
            char magic = 0;
            std::string error;
            EXPECT_TRUE(readMessage(bytes, true, &magic, &got, &error)) << error;
            EXPECT_EQ(3u, got.size());
        }
    }
}

const GeneratorModelConfig kGeneratorConfigs[] = {
    {"roomy", {65507}, 128, false, 300, 0, false},
    {"small", {120, 200, 333}, 128, false, 260, 0, false},
    {"fewEntriesWithCrc", {600, 1500}, 6, true, 500, 0, false},
    {"longSubmessages", {70000}, 128, false, 200, 65700, false},
    {"roomyDeferred", {65507, 9000}, 128, true, 300, 0, true},
    {"longDeferred", {70000}, 128, true, 200, 65700, true},
    {"smallEncodeBuffer", {65507}, 128, false, 40, 0, false, 16, 0, true},
    {"protected", {65507, 3000}, 128, false, 200, 0, false, 128, 8192, true, 2},
    {"protectedFewEntries", {65507}, 12, false, 100, 0, false, 128, 8192, false, 2},
    {"protectedFewEntriesWithCrc", {65507, 700}, 10, true, 100, 0, false, 128, 8192, true, 2},
    {"protectedWithCrc", {65507, 2000}, 128, true, 100, 0, false, 128, 8192, false, 2},
    {"leftUnprotected", {65507, 1000}, 128, false, 100, 0, true, 128, 8192, true, 1},
    {"messageProtected", {70000, 5000}, 128, true, 300, 65700, false, 128, 8192, false, 0, true},
    {"everythingProtected", {65507, 400}, 16, true, 200, 0, true, 128, 8192, false, 2, true},
};

std::vector<GeneratorModelCase> generatorCases()
{
    std::vector<GeneratorModelCase> cases;
    for (const GeneratorModelConfig &config : kGeneratorConfigs) {
        for (uint32_t seed : {1u, 2u, 3u, 4u}) {
            cases.push_back({config, seed});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Runs, GeneratorModelTest, testing::ValuesIn(generatorCases()), caseName);
