#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinParameter.h"

namespace {

using Bytes = std::vector<unsigned char>;

const MIGRtpsGuid kGuid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x0D0E0F10u};
const Bytes kGuidNetworkOrder = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

struct ParameterCase {
    const char *title;
    bool bigEndian;
    uint16_t id;
    DISCBuiltinValueSerializer serializer;
    const void *value;
    Bytes expected;
};

const DISCBuiltinOriginalWriterInfo kOriginalWriterInfo = {kGuid, {1, 0x00000005u}};
const REDASequenceNumber kSequenceNumber = {0, 0x01020304u};
const DISCBuiltinSampleIdentity kSampleIdentity = {kGuid, -2, 0x00000005u};
/* an access scope written as held, a flag of 1 and one of 2 (only exactly 1 is true) */
const int32_t kPresentationFields[3] = {7, 1, 2};
const uint32_t kWord = 0x01020304u;

TEST(DISCBuiltinSerializeParameter, WritesHeaderInStreamOrderAndValueAsItsSerializerSays)
{
    const ParameterCase cases[] = {
        {"GUID, little-endian list", false, 0x0050, DISCBuiltin_serializeGuid, &kGuid,
         concat({{0x50, 0x00, 0x10, 0x00}, kGuidNetworkOrder})},
        {"GUID, big-endian list", true, 0x0050, DISCBuiltin_serializeGuid, &kGuid,
         concat({{0x00, 0x50, 0x00, 0x10}, kGuidNetworkOrder})},
        {"original writer info, little-endian", false, 0x0061, DISCBuiltin_serializeOriginalWriterInfo,
         &kOriginalWriterInfo, concat({{0x61, 0x00, 0x18, 0x00}, kGuidNetworkOrder, {1, 0, 0, 0, 5, 0, 0, 0}})},
        {"original writer info, big-endian", true, 0x800F, DISCBuiltin_serializeOriginalWriterInfo,
         &kOriginalWriterInfo, concat({{0x80, 0x0F, 0x00, 0x18}, kGuidNetworkOrder, {0, 0, 0, 1, 0, 0, 0, 5}})},
        {"sample identity, big-endian", true, 0x800F, DISCBuiltin_serializeSampleIdentity, &kSampleIdentity,
         concat({{0x80, 0x0F, 0x00, 0x18}, kGuidNetworkOrder, {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 5}})},
        {"sample identity, little-endian", false, 0x0061, DISCBuiltin_serializeSampleIdentity, &kSampleIdentity,
         concat({{0x61, 0x00, 0x18, 0x00}, kGuidNetworkOrder, {0xFE, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0}})},
        {"kind and two flags, padded to the parameter's 4",
         false,
         0x0021,
         DISCBuiltin_serializeKindAndTwoFlags,
         kPresentationFields,
         {0x21, 0x00, 0x08, 0x00, 7, 0, 0, 0, 1, 0, 0, 0}},
        {"GUID words follow the stream's order",
         false,
         0x0057,
         DISCBuiltin_serializeGuidWords,
         &kGuid,
         {0x57, 0x00, 0x10, 0x00, 4, 3, 2, 1, 8, 7, 6, 5, 12, 11, 10, 9, 16, 15, 14, 13}},
        {"sequence number, little-endian",
         false,
         0x0052,
         DISCBuiltin_serializeSequenceNumber,
         &kSequenceNumber,
         {0x52, 0x00, 0x08, 0x00, 0, 0, 0, 0, 4, 3, 2, 1}},
        {"word is most significant octet first in either order",
         false,
         0x0071,
         DISCBuiltin_serializeUnsignedLong,
         &kWord,
         {0x71, 0x00, 0x04, 0x00, 1, 2, 3, 4}},
    };
    for (const ParameterCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(64);
        if (c.bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(DISCBuiltin_serializeParameter(&out.stream, c.value, c.serializer, c.id, QEL_FALSE, 1, QEL_TRUE,
                                                   nullptr, nullptr));
        EXPECT_EQ(out.written(), c.expected);
        /* The window is restored: what follows is written after the parameter. */
        EXPECT_EQ(out.stream.bufferStart, (char *)out.bytes.data());
        EXPECT_EQ(out.stream.bufferLength, 64);
    }
}

/* Writes three octets: the parameter pads them to four. */
QELBool threeOctets(void *, const void *, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    for (unsigned char octet : {0xA1, 0xA2, 0xA3}) {
        if (!QELCdrStream_serializeOctet(stream, octet)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* Records where alignment counts from, then aligns a word. */
QELBool alignedWord(void *endpointData, const void *, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool,
                    void *)
{
    *(int32_t *)endpointData = (int32_t)(stream->currentPosition - stream->alignmentOrigin);
    return QELCdrStream_serializeUnsignedLong(stream, 0x11223344u);
}

QELBool failing(void *, const void *, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    return QELCdrStream_serializeOctet(stream, 0x77) && QEL_FALSE;
}

TEST(DISCBuiltinSerializeParameter, PadsTheValueWithZerosEvenOverStaleBytes)
{
    TestStream out(16, 0xEE, QEL_FALSE);
    ASSERT_TRUE(DISCBuiltin_serializeParameter(&out.stream, nullptr, threeOctets, 0x8001, QEL_FALSE, 1, QEL_TRUE,
                                               nullptr, nullptr));
    EXPECT_EQ(out.written(), (Bytes{0x01, 0x80, 0x04, 0x00, 0xA1, 0xA2, 0xA3, 0x00}));
}

TEST(DISCBuiltinSerializeParameter, AlignmentInsideTheValueCountsFromItsFirstOctet)
{
    TestStream out(32);
    ASSERT_TRUE(QELCdrStream_serializeUnsignedShort(&out.stream, 0xBBBB));
    int32_t offsetInValue = -1;
    ASSERT_TRUE(DISCBuiltin_serializeParameter(&out.stream, nullptr, alignedWord, 0x0002, QEL_FALSE, 1, QEL_TRUE,
                                               &offsetInValue, nullptr));
    EXPECT_EQ(offsetInValue, 0);
    /* Header at 2, value at 6 with no padding before the word; the closing padding counts from the list's origin. */
    EXPECT_EQ(out.written(), (Bytes{0xBB, 0xBB, 0x02, 0x00, 0x06, 0x00, 0x44, 0x33, 0x22, 0x11, 0x00, 0x00}));
}

struct FailureCase {
    const char *title;
    int32_t capacity;
    DISCBuiltinValueSerializer serializer;
};

TEST(DISCBuiltinSerializeParameter, AFailedParameterRewindsToItsHeader)
{
    const FailureCase cases[] = {
        {"no room for the header", 3, DISCBuiltin_serializeGuid},
        {"no room for the value", 8 + 19, DISCBuiltin_serializeGuid},
        {"no room for the padding", 8 + 6, threeOctets},
        {"serializer fails", 64, failing},
        {"no serializer", 64, nullptr},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(c.capacity);
        if (c.capacity >= 8) {
            ASSERT_TRUE(DISCBuiltin_serializeParameter(&out.stream, &kWord, DISCBuiltin_serializeUnsignedLong, 0x0071,
                                                       QEL_FALSE, 1, QEL_TRUE, nullptr, nullptr));
        }
        const int32_t before = out.offset();
        EXPECT_FALSE(DISCBuiltin_serializeParameter(&out.stream, &kGuid, c.serializer, 0x0050, QEL_FALSE, 1, QEL_TRUE,
                                                    nullptr, nullptr));
        EXPECT_EQ(out.offset(), before);
        EXPECT_EQ(out.stream.bufferStart, (char *)out.bytes.data());
        EXPECT_EQ(out.stream.bufferLength, c.capacity);
    }
}

TEST(DISCBuiltinSerializeParameter, ExtendedHeaderCarries32BitIdAndLength)
{
    TestStream out(64);
    out.setBigEndian();
    ASSERT_TRUE(DISCBuiltin_serializeExtendedParameter(&out.stream, &kGuid, DISCBuiltin_serializeGuid, 0x00012345u,
                                                       QEL_FALSE, 1, QEL_TRUE, nullptr, nullptr));
    EXPECT_EQ(out.written(),
              concat({{0x3f, 0x01, 0x00, 0x08, 0x00, 0x01, 0x23, 0x45, 0x00, 0x00, 0x00, 0x10}, kGuidNetworkOrder}));
}

TEST(DISCBuiltinSerializeParameter, AShortHeaderRefusesAValueLongerThan16BitsCanSay)
{
    TestStream out(0x10010);
    EXPECT_FALSE(DISCBuiltin_patchParameterLength(&out.stream, 0, 0x10000u, QEL_FALSE, QEL_TRUE));
    EXPECT_EQ(out.offset(), 0);
    ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&out.stream, 12));
    EXPECT_TRUE(DISCBuiltin_patchParameterLength(&out.stream, 0, 0x10000u, QEL_TRUE, QEL_TRUE));
    EXPECT_EQ(out.offset(), 12);
    EXPECT_EQ(Bytes(out.bytes.begin() + 8, out.bytes.begin() + 12), (Bytes{0x00, 0x00, 0x01, 0x00}));
}

TEST(DISCBuiltinDeserializeGuid, ReadsNetworkOrderInEitherStreamOrder)
{
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TestStream in(kGuidNetworkOrder);
        if (bigEndian) {
            in.setBigEndian();
        }
        MIGRtpsGuid guid = {};
        ASSERT_TRUE(DISCBuiltin_deserializeGuid(nullptr, &guid, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(memcmp(&guid, &kGuid, sizeof(guid)), 0);
        EXPECT_EQ(in.offset(), 16);
    }
    TestStream shortInput(Bytes(kGuidNetworkOrder.begin(), kGuidNetworkOrder.begin() + 15));
    MIGRtpsGuid guid = {};
    EXPECT_FALSE(DISCBuiltin_deserializeGuid(nullptr, &guid, &shortInput.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(shortInput.offset(), 0);
}

} // namespace
