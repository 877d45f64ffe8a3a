#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "reda/FastBufferPool.h"
#include "support/CommandOutput.h"
#include "support/PcapWriter.h"
#include "writer_history/DriverFixture.h"

/*
 * DATA submessages built from driver samples, read back by the outside
 * dissector: the inline QoS the driver writes must parse cleanly and carry
 * the parameters and key hashes as written.
 */

namespace {

typedef std::vector<unsigned char> Bytes;

void Put16(Bytes &out, uint16_t value, bool little)
{
    out.push_back(little ? (unsigned char)value : (unsigned char)(value >> 8));
    out.push_back(little ? (unsigned char)(value >> 8) : (unsigned char)value);
}

void Put32(Bytes &out, uint32_t value, bool little)
{
    for (int i = 0; i < 4; ++i) {
        int shift = little ? 8 * i : 24 - 8 * i;
        out.push_back((unsigned char)(value >> shift));
    }
}

void Put32Be(Bytes &out, uint32_t value)
{
    Put32(out, value, false);
}

/* One RTPS message with one DATA submessage carrying the sample's inline QoS and payload. */
Bytes RtpsMessage(const HUVA_WriterHistory_Sample &sample, uint32_t snLow)
{
    bool little = (sample.flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN) != 0;
    Bytes message = {'R', 'T', 'P', 'S', 2, 3, 0x01, 0x01};
    MIGRtpsGuid writer = TestWriterGuid();
    Put32Be(message, writer.prefix.hostId);
    Put32Be(message, writer.prefix.appId);
    Put32Be(message, writer.prefix.instanceId);

    Bytes body;
    Put16(body, 0, little);  /* extra flags */
    Put16(body, 16, little); /* octets to inline QoS */
    Put32Be(body, 0);        /* reader: unknown */
    Put32Be(body, writer.objectId);
    Put32(body, 0, little);
    Put32(body, snLow, little);
    body.insert(body.end(), sample.inlineQos, sample.inlineQos + sample.inlineQosLength);
    const HUVA_WriterHistory_SerializedData &payload = sample.serializedData[0];
    body.insert(body.end(), payload.buffer, payload.buffer + payload.length);

    uint8_t flags = little ? 0x01 : 0x00;
    if (sample.inlineQosLength > 0) {
        flags |= 0x02;
    }
    if (payload.length > 0) {
        flags |= (sample.flags & HUVA_WRITER_HISTORY_SAMPLE_FLAG_KEY_PAYLOAD) ? 0x08 : 0x04;
    }
    message.push_back(0x15);
    message.push_back(flags);
    Put16(message, (uint16_t)body.size(), little);
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

struct WireSample {
    REDAFastBufferPool *pool;
    char payload[64];
    HUVA_WriterHistory_SerializedData element;
    HUVA_WriterHistory_Sample sample;
    char keyBytes[8];
    HUVA_WriterHistory_Instance instance;

    WireSample(int32_t kind, int32_t key)
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool = REDAFastBufferPool_new(268, 4, &property);
        element = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, (int32_t)sizeof(payload), payload};
        memset(&sample, 0, sizeof(sample));
        sample.kind = kind;
        sample.coherentSetSn = {-1, 0xFFFFFFFFu};
        sample.keyHash.value[3] = (unsigned char)key;
        sample.keyHash.length = 16;
        sample.serializedData = &element;
        sample.inlineQosPool = pool;
        const char bytes[8] = {0x00, 0x01, 0x00, 0x00, (char)key, 0x00, 0x00, 0x00};
        memcpy(keyBytes, bytes, sizeof(keyBytes));
        memset(&instance, 0, sizeof(instance));
        instance.inlineKeyData = {8, keyBytes};
        instance.keyData = &instance.inlineKeyData;
    }
    ~WireSample()
    {
        if (sample.inlineQos != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, sample.inlineQos);
        }
        REDAFastBufferPool_delete(pool);
    }
};

TEST(WriterHistoryDriverWire, DissectorReadsTheInlineQosAsWritten)
{
    if (!haveTshark()) {
        GTEST_SKIP() << "tshark is not installed";
    }
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    HUVA_WriterHistory_Callbacks *cb = &fixture.store.callbacks;
    const MIGRtpsGuid other = {{0xAAu, 0xBBu, 0xCCu}, 0x302u};
    HUVA_WriterHistory_OriginalWriterInfo original = {other, {0, 9}};
    HUVA_WriterHistory_RelatedIdentity related;
    memset(&related, 0, sizeof(related));
    related.sourceGuid = other;
    related.relatedReaderGuid = {{1, 2, 3}, 0x407u};
    TestSample data = {0x21, 5};

    struct Row {
        int32_t kind;
        int32_t endianness;
        int32_t key;
        bool withIdentities;
    };
    const Row rows[] = {{HUVA_WRITER_HISTORY_KIND_WRITE, 1, 0x21, false},
                        {HUVA_WRITER_HISTORY_KIND_DISPOSE, 1, 0x22, false},
                        {HUVA_WRITER_HISTORY_KIND_UNREGISTER, 0, 0x23, false},
                        {HUVA_WRITER_HISTORY_KIND_WRITE, 0, 0x24, true}};
    std::vector<Bytes> messages;
    uint32_t sn = 1;
    for (const Row &row : rows) {
        WireSample s(row.kind, row.key);
        data.key = row.key;
        ASSERT_EQ(cb->initializeSample(cb, &s.sample, &s.instance, 1, row.endianness,
                                       row.withIdentities ? &original : nullptr, nullptr, 0,
                                       row.withIdentities ? &related : nullptr,
                                       row.kind == HUVA_WRITER_HISTORY_KIND_WRITE ? &data : nullptr),
                  0);
        messages.push_back(RtpsMessage(s.sample, sn++));
    }
    char path[] = "/tmp/whd_wire_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(PcapWriter::write(path, messages));

    const std::string tshark = std::string("tshark -n -r ") + path + " ";
    EXPECT_EQ(commandOutput(tshark + "-Y _ws.malformed -T fields -e frame.number 2>/dev/null"), "");
    std::string ids = commandOutput(tshark + "-T fields -e rtps.param.id -e rtps.param.status_info 2>/dev/null");
    EXPECT_EQ(ids, "0x0070,0x0001\t\n"
                   "0x0070,0x0071,0x0001\t0x00000001\n"
                   "0x0070,0x0071,0x0001\t0x00000002\n"
                   "0x0061,0x0070,0x8010,0x8011,0x0001\t\n");
    std::string verbose = commandOutput(tshark + "-V 2>/dev/null");
    for (const Row &row : rows) {
        char keyHash[64];
        snprintf(keyHash, sizeof(keyHash), "guid: 000000%02x:00000000:00000000:00000000\n", row.key);
        EXPECT_NE(verbose.find(keyHash), std::string::npos) << "key hash of key " << row.key;
    }
    if (!HasFailure()) {
        unlink(path);
    }
}

} // namespace
