#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pres/common/PRESLog.h"
#include "reda/FastBufferPool.h"
#include "support/CommandOutput.h"
#include "support/ModuleLogCapture.h"
#include "writer_history/DriverFixture.h"

namespace {

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

/* A security suite that signs with a fixed 4-octet value and encodes by prefixing 16 octets and flipping bits. */
struct FakeSecurity {
    static std::vector<unsigned char> &signedData()
    {
        static std::vector<unsigned char> data;
        return data;
    }
    static QELBool Sign(PRESParticipant *, REDABuffer *signature, const REDABuffer *data)
    {
        signedData().assign((const unsigned char *)data->pointer, (const unsigned char *)data->pointer + data->length);
        memcpy(signature->pointer, "SIG!", 4);
        signature->length = 4;
        return QEL_TRUE;
    }
    static uint32_t TransformedSize(PRESParticipant *, uint32_t length) { return length + 16; }
    static QELBool Encode(PRESParticipant *, REDABuffer *out, const REDABuffer *in, int32_t, PRESSecurityHandle)
    {
        if (out->length < in->length + 16) {
            return QEL_FALSE;
        }
        memset(out->pointer, 0xA5, 16);
        for (int32_t i = 0; i < in->length; ++i) {
            out->pointer[16 + i] = (char)(in->pointer[i] ^ 0xFF);
        }
        out->length = in->length + 16;
        return QEL_TRUE;
    }
    static QELBool Decode(PRESParticipant *, REDABuffer *out, const REDABuffer *in, PRESSecurityHandle,
                          PRESSecurityHandle)
    {
        if (in->length < 16) {
            return QEL_FALSE;
        }
        for (int32_t i = 16; i < in->length; ++i) {
            out->pointer[i - 16] = (char)(in->pointer[i] ^ 0xFF);
        }
        out->length = in->length - 16;
        return QEL_TRUE;
    }

    PRESSecurityPlugin plugin;
    PRESWriterHistoryDriverSecurityParticipant participant;
    PRESWriterHistoryDriverSecurity security;

    explicit FakeSecurity(bool encode)
    {
        memset(&plugin, 0, sizeof(plugin));
        plugin.sign = Sign;
        plugin.getTransformedSerializedSize = TransformedSize;
        plugin.encodeSerializedData = Encode;
        plugin.decodeSerializedData = Decode;
        memset(&participant, 0, sizeof(participant));
        participant.plugin = &plugin;
        participant.guidPrefix[0] = 0x11;
        participant.sampleSignatureCounter = {0x41, 0};
        security = {&participant, encode ? (PRESSecurityHandle)&plugin : nullptr, nullptr, nullptr};
    }
};

/* The MD5 digest of the bytes by the outside oracle. */
std::vector<unsigned char> OpensslMd5(const std::vector<unsigned char> &bytes)
{
    char path[] = "/tmp/whd_md5_XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (!bytes.empty()) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    }
    close(fd);
    std::string command = std::string("openssl dgst -md5 -r ") + path;
    const CommandResult result = runCommand(command);
    EXPECT_TRUE(result.started);
    EXPECT_GE(result.output.size(), 32u);
    char line[256] = {0};
    snprintf(line, sizeof(line), "%s", result.output.c_str());
    unlink(path);
    std::vector<unsigned char> digest;
    for (int i = 0; i < 16; ++i) {
        unsigned int byte = 0;
        sscanf(line + 2 * i, "%2x", &byte);
        digest.push_back((unsigned char)byte);
    }
    return digest;
}

struct SignedSample {
    REDAFastBufferPool *pool;
    char payload[64];
    HUVA_WriterHistory_SerializedData element;
    HUVA_WriterHistory_Sample sample;

    explicit SignedSample(int32_t capacity = (int32_t)sizeof(payload))
    {
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        pool = REDAFastBufferPool_new(808, 4, &property);
        element = {QEL_CDR_ENCAPSULATION_ID_CDR_LE, capacity, payload};
        memset(&sample, 0, sizeof(sample));
        sample.coherentSetSn = {-1, 0xFFFFFFFFu};
        sample.keyHash.length = 16;
        sample.serializedData = &element;
        sample.inlineQosPool = pool;
    }
    ~SignedSample()
    {
        if (sample.inlineQos != nullptr) {
            REDAFastBufferPool_returnBuffer(pool, sample.inlineQos);
        }
        REDAFastBufferPool_delete(pool);
    }
};

TEST(WriterHistoryDriverSecurity, SampleHashMatchesTheOracleAfterTheHeader)
{
    struct HashCase {
        const char *name;
        std::vector<unsigned char> payload;
    };
    const HashCase cases[] = {
        {"data", {0x00, 0x01, 0x00, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00}},
        {"header only", {0x00, 0x01, 0x00, 0x00}},
        {"none", {}},
    };
    for (const HashCase &c : cases) {
        HUVA_WriterHistory_SerializedData payload = {1, (int32_t)c.payload.size(),
                                                     c.payload.empty() ? nullptr : (char *)c.payload.data()};
        MIGRtpsKeyHash hash;
        PRESWriterHistoryDriver_computeSampleHash(&hash, &payload);
        std::vector<unsigned char> body(c.payload.size() > 4 ? c.payload.begin() + 4 : c.payload.end(),
                                        c.payload.end());
        EXPECT_EQ(std::vector<unsigned char>(hash.value, hash.value + 16), OpensslMd5(body)) << c.name;
    }
}

TEST(WriterHistoryDriverSecurity, SignedWriteCarriesItsSignatureOverEpochNonceFlagsAndHash)
{
    FakeSecurity suite(false);
    DriverUnderTest fixture;
    fixture.property.computeSampleSignature = 1;
    fixture.property.disableInlineKeyHash = 1;
    fixture.security = &suite.security;
    ASSERT_NE(fixture.create(), nullptr);
    EXPECT_EQ(fixture.store.property.sampleInfoSize, 808);
    fixture.driver->signatureNonce = 0x01020304u;
    SignedSample s;
    TestSample data = {42, 7};
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, nullptr, 1, 0, nullptr,
                                                       nullptr, 0, nullptr, &data),
              0);

    std::vector<unsigned char> expectedData = {0, 0, 0, 0, 0, 0, 0, 0x42, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 0};
    std::vector<unsigned char> hash = OpensslMd5({0x2A, 0, 0, 0, 0x07, 0, 0, 0});
    expectedData.insert(expectedData.end(), hash.begin(), hash.end());
    EXPECT_EQ(FakeSecurity::signedData(), expectedData);

    /* Big-endian list: 0x8019, 20 octets: epoch 8, nonce 4, length 4, "SIG!"; then the sentinel. */
    const std::vector<unsigned char> expectedQos = {0x80, 0x19, 0x00, 0x14, 0,    0,    0,    0,   0, 0,
                                                    0,    0x42, 0x01, 0x02, 0x03, 0x04, 0,    0,   0, 0x04,
                                                    'S',  'I',  'G',  '!',  0x00, 0x01, 0x00, 0x01};
    EXPECT_EQ(std::vector<unsigned char>(s.sample.inlineQos, s.sample.inlineQos + s.sample.inlineQosLength),
              expectedQos);
}

TEST(WriterHistoryDriverSecurity, EncodedPayloadRoundTripsThroughDecode)
{
    FakeSecurity suite(true);
    DriverUnderTest fixture;
    fixture.security = &suite.security;
    ASSERT_NE(fixture.create(), nullptr);
    SignedSample s;
    TestSample data = {42, 7};
    ASSERT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, nullptr, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, &data),
              0);
    ASSERT_EQ(s.element.length, 28) << "16 octets of prefix and the 12 plain ones";

    QELCdrStream in;
    QELCdrStream_init(&in);
    QELCdrStream_setBuffer(&in, s.payload, s.element.length);
    QELCdrStream out;
    ASSERT_TRUE(PRESWriterHistoryDriver_decode(&out, &in, fixture.driver));
    const unsigned char plain[] = {0x00, 0x01, 0x00, 0x00, 0x2A, 0, 0, 0, 0x07, 0, 0, 0};
    ASSERT_EQ(out.bufferLength, 12);
    EXPECT_EQ(memcmp(out.bufferStart, plain, sizeof(plain)), 0);
    PRESWriterHistoryDriver_freeTemporaryBuffer(fixture.driver);
    EXPECT_EQ(fixture.driver->decodeBuffer.pointer, nullptr);
}

TEST(WriterHistoryDriverSecurity, EncodingThatCannotFitFailsTheSample)
{
    FakeSecurity suite(true);
    DriverUnderTest fixture;
    fixture.security = &suite.security;
    ASSERT_NE(fixture.create(), nullptr);
    SignedSample s(20); /* room for the plain sample, not for its encoding */
    TestSample data = {42, 7};
    PresCapture capture;
    EXPECT_EQ(fixture.store.callbacks.initializeSample(&fixture.store.callbacks, &s.sample, nullptr, 1, 1, nullptr,
                                                       nullptr, 0, nullptr, &data),
              2);
    EXPECT_TRUE(capture.contains("!encode_serialized_data\n"));

    char output[8];
    REDABuffer out = {(int32_t)sizeof(output), output};
    char input[4] = {1, 2, 3, 4};
    REDABuffer in = {4, input};
    EXPECT_EQ(PRESWriterHistoryDriverSecurity_encode(&suite.participant, &out, &in, nullptr), 3);
    EXPECT_EQ(out.length, 0);
}

} // namespace
