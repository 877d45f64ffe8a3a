#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "pres/common/PRESLog.h"
#include "pres/common/SampleSignature.h"
#include "reda/Buffer.h"
#include "support/ModuleLogCapture.h"

namespace {

using Bytes = std::vector<unsigned char>;
using PRESLogCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

PRESSampleSignature makeSignature(int64_t epoch, uint32_t nonce, uint32_t length)
{
    PRESSampleSignature signature;
    memset(&signature, 0, sizeof(signature));
    signature.epoch = epoch;
    signature.nonce = nonce;
    signature.length = length;
    for (uint32_t i = 0; i < PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH; ++i) {
        signature.value[i] = (unsigned char)(0x61 + i % 26);
    }
    signature.flag = 1;
    return signature;
}

struct SerializeCase {
    const char *title;
    bool bigEndian;
    int32_t startOffset; /* bytes written before the signature */
    int64_t epoch;
    uint32_t nonce;
    uint32_t length;
    Bytes expected; /* from the start of the buffer */
};

TEST(PRESSampleSignature, SerializesEpochNonceLengthAndValueInTheStreamsOrder)
{
    const SerializeCase cases[] = {
        {"big-endian", true, 0, 1, 0x01020304u, 3, {0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 3, 4, 0, 0, 0, 3, 'a', 'b', 'c'}},
        {"little-endian", false, 0, 1, 0x01020304u, 3, {1, 0, 0, 0, 0, 0, 0, 0, 4, 3, 2, 1, 3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty value: 16 bytes",
         false,
         0,
         -2,
         0u,
         0,
         {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"epoch aligned to 8 from the origin", true, 1, 2, 5u, 1, {0xEE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
                                                                   0,    0, 2, 0, 0, 0, 5, 0, 0, 0, 1, 'a'}},
    };
    for (const SerializeCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(64);
        if (c.bigEndian) {
            out.setBigEndian();
        }
        for (int32_t i = 0; i < c.startOffset; ++i) {
            ASSERT_TRUE(QELCdrStream_serializeOctet(&out.stream, 0xEE));
        }
        const PRESSampleSignature signature = makeSignature(c.epoch, c.nonce, c.length);
        ASSERT_TRUE(PRESSampleSignature_serialize(nullptr, &signature, &out.stream));
        EXPECT_EQ(out.written(), c.expected);

        TestStream in(c.expected);
        if (c.bigEndian) {
            in.setBigEndian();
        }
        in.stream.currentPosition += c.startOffset;
        PRESSampleSignature back = makeSignature(0, 0, 0);
        memset(back.value, 0, sizeof(back.value));
        ASSERT_TRUE(PRESSampleSignature_deserialize(nullptr, &back, &in.stream));
        EXPECT_EQ(back.epoch, c.epoch);
        EXPECT_EQ(back.nonce, c.nonce);
        EXPECT_EQ(back.length, c.length);
        EXPECT_EQ(memcmp(back.value, signature.value, c.length), 0);
        EXPECT_EQ(back.flag, 0u);
        EXPECT_EQ(in.offset(), (int32_t)c.expected.size());
    }
}

TEST(PRESSampleSignature, TheLargestValueTakes528Bytes)
{
    TestStream out(600);
    const PRESSampleSignature signature = makeSignature(7, 8, PRES_SAMPLE_SIGNATURE_VALUE_MAX_LENGTH);
    ASSERT_TRUE(PRESSampleSignature_serialize(nullptr, &signature, &out.stream));
    EXPECT_EQ(out.offset(), 528);
}

struct ShortStreamCase {
    int32_t capacity;
    const char *field;
};

TEST(PRESSampleSignature, AShortStreamFailsAtTheFieldThatDoesNotFit)
{
    const ShortStreamCase cases[] = {
        {7, "sampleSignature epoch"},
        {11, "sampleSignature nonce"},
        {15, "sampleSignature length"},
        {18, "sampleSignature value"},
    };
    const PRESSampleSignature signature = makeSignature(1, 2, 3);
    TestStream full(64);
    ASSERT_TRUE(PRESSampleSignature_serialize(nullptr, &signature, &full.stream));
    for (const ShortStreamCase &c : cases) {
        SCOPED_TRACE(c.field);
        TestStream out(c.capacity);
        PRESLogCapture log;
        EXPECT_FALSE(PRESSampleSignature_serialize(nullptr, &signature, &out.stream));
        EXPECT_NE(log.output().find(std::string("serialization error: ") + c.field), std::string::npos) << log.output();
        log.clear();
        TestStream in(Bytes(full.bytes.begin(), full.bytes.begin() + c.capacity));
        PRESSampleSignature back = makeSignature(0, 0, 0);
        EXPECT_FALSE(PRESSampleSignature_deserialize(nullptr, &back, &in.stream));
        EXPECT_NE(log.output().find(std::string("deserialization error: ") + c.field), std::string::npos)
            << log.output();
    }
}

TEST(PRESSampleSignature, ALengthAbove512IsRefusedBothWays)
{
    /* Received: epoch, nonce, then a length of 513. */
    TestStream in(Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0});
    PRESSampleSignature back = makeSignature(0, 0, 0);
    PRESLogCapture log;
    EXPECT_FALSE(PRESSampleSignature_deserialize(nullptr, &back, &in.stream));
    EXPECT_NE(log.output().find("available space 512 < 513"), std::string::npos) << log.output();
    EXPECT_EQ(back.length, 0u);

    PRESSampleSignature tooLong = makeSignature(1, 1, 513);
    TestStream out(1024);
    EXPECT_FALSE(PRESSampleSignature_serialize(nullptr, &tooLong, &out.stream));
}

TEST(PRESRelatedEpoch, WritesHighThenLowEachAlignedTo4)
{
    const PRESRelatedEpoch epoch = {-1, 0x01020304u};
    TestStream big(16);
    big.setBigEndian();
    ASSERT_TRUE(QELCdrStream_serializeOctet(&big.stream, 9));
    ASSERT_TRUE(PRESRelatedEpoch_serialize(nullptr, &epoch, &big.stream));
    EXPECT_EQ(big.written(), (Bytes{9, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4}));
    TestStream little(8);
    ASSERT_TRUE(PRESRelatedEpoch_serialize(nullptr, &epoch, &little.stream));
    EXPECT_EQ(little.written(), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    TestStream tooShort(6);
    PRESLogCapture log;
    EXPECT_FALSE(PRESRelatedEpoch_serialize(nullptr, &epoch, &tooShort.stream));
    EXPECT_NE(log.output().find("serialization error: relatedEpoch.low"), std::string::npos);
}

MIGRtpsKeyHash keyHash(uint8_t kind)
{
    MIGRtpsKeyHash hash;
    for (int i = 0; i < 16; ++i) {
        hash.value[i] = (unsigned char)(0xA0 + i);
    }
    hash.length = 16;
    hash.kind = kind;
    return hash;
}

struct MarshallCase {
    const char *title;
    int32_t capacity;
    bool withHash;
    uint8_t kind;
    bool succeeds;
    int32_t written;
    const char *field;
};

TEST(PRESSampleSignatureUtil, MarshallsTheSignedDataBigEndian)
{
    const MarshallCase cases[] = {
        {"hash that is not an MD5 digest", 32, true, 0, true, 16, nullptr},
        {"no hash", 32, false, 0, true, 16, nullptr},
        {"MD5 hash", 32, true, 1, true, 32, nullptr},
        {"room for the header only", 16, true, 1, false, 0, "sample hash value"},
        {"no room for the epoch", 7, false, 0, false, 0, "epoch"},
        {"no room for the status info", 15, false, 0, false, 0, "status info"},
    };
    for (const MarshallCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<char> bytes(40, (char)0xEE);
        REDABuffer buffer = {c.capacity, bytes.data()};
        const MIGRtpsKeyHash hash = keyHash(c.kind);
        PRESLogCapture log;
        const QELBool ok = PRESSampleSignatureUtil_marshallSampleSignatureDataI(
            &buffer, 0x0102030405060708LL, 0x0A0B0C0Du, 3u, c.withHash ? &hash : nullptr);
        EXPECT_EQ(ok != 0, c.succeeds);
        if (!c.succeeds) {
            EXPECT_NE(log.output().find(std::string("serialization error: ") + c.field), std::string::npos)
                << log.output();
            continue;
        }
        EXPECT_EQ(buffer.length, c.written);
        Bytes expected = {1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D, 0, 0, 0, 3};
        if (c.written == 32) {
            for (unsigned char octet : hash.value) {
                expected.push_back(octet);
            }
        }
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + buffer.length), expected);
    }
}

} // namespace
