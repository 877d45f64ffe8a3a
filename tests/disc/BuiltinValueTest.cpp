#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinParameter.h"

namespace {

using Bytes = std::vector<unsigned char>;

/* Writes value with the serializer, compares, reads it back into readBack with the reader. */
struct RoundTrip {
    const char *title;
    bool bigEndian;
    DISCBuiltinValueSerializer write;
    DISCBuiltinValueDeserializer read;
    const void *value;
    size_t size;
    Bytes expected;
};

const uint16_t kValueVendor = 0x0101;
const uint16_t kValueVersion = 0x0203;
const uint32_t kValueWord = 0x01020304u;
const QELNtpTime kValueDuration = {1, 0x80000000u};
const QELNtpTime kValueInfinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
const uint32_t kValueTrue = 1;
const QELNetioLocator kValueLocator = {1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}, 7410, 0, {0}};
const QELNetioLocator kValueLocatorWithIds = {16, {0xA}, 0x0102, 2, {0x0001, 0x0203}};

TEST(DISCBuiltinValues, WriteAndReadBackInBothOrders)
{
    const RoundTrip cases[] = {
        {"vendor id, LE",
         false,
         DISCBuiltin_serializeShortBigEndian,
         DISCBuiltin_deserializeShortBigEndian,
         &kValueVendor,
         2,
         {0x01, 0x01}},
        {"protocol version, BE",
         true,
         DISCBuiltin_serializeShortBigEndian,
         DISCBuiltin_deserializeShortBigEndian,
         &kValueVersion,
         2,
         {0x02, 0x03}},
        {"protocol version, LE",
         false,
         DISCBuiltin_serializeShortBigEndian,
         DISCBuiltin_deserializeShortBigEndian,
         &kValueVersion,
         2,
         {0x02, 0x03}},
        {"word, LE",
         false,
         DISCBuiltin_serializeUnsignedLong,
         DISCBuiltin_deserializeUnsignedLong,
         &kValueWord,
         4,
         {1, 2, 3, 4}},
        {"word, BE",
         true,
         DISCBuiltin_serializeUnsignedLong,
         DISCBuiltin_deserializeUnsignedLong,
         &kValueWord,
         4,
         {1, 2, 3, 4}},
        {"duration, LE",
         false,
         DISCBuiltin_serializeDuration,
         DISCBuiltin_deserializeDuration,
         &kValueDuration,
         sizeof(kValueDuration),
         {1, 0, 0, 0, 0, 0, 0, 0x80}},
        {"duration, BE",
         true,
         DISCBuiltin_serializeDuration,
         DISCBuiltin_deserializeDuration,
         &kValueDuration,
         sizeof(kValueDuration),
         {0, 0, 0, 1, 0x80, 0, 0, 0}},
        {"infinite duration",
         false,
         DISCBuiltin_serializeDuration,
         DISCBuiltin_deserializeDuration,
         &kValueInfinite,
         sizeof(kValueInfinite),
         {0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"boolean", false, DISCBuiltin_serializeBoolean, DISCBuiltin_deserializeBoolean, &kValueTrue, 4, {1}},
        {"locator, LE",
         false,
         DISCBuiltin_serializeLocator,
         DISCBuiltin_deserializeLocator,
         &kValueLocator,
         sizeof(kValueLocator),
         {1, 0, 0, 0, 0xF2, 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}},
        {"locator, BE",
         true,
         DISCBuiltin_serializeLocator,
         DISCBuiltin_deserializeLocator,
         &kValueLocator,
         sizeof(kValueLocator),
         {0, 0, 0, 1, 0, 0, 0x1C, 0xF2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1}},
        {"locator with ids, LE",
         false,
         DISCBuiltin_serializeLocatorWithEncapsulations,
         DISCBuiltin_deserializeLocatorWithEncapsulations,
         &kValueLocatorWithIds,
         sizeof(kValueLocatorWithIds),
         {16, 0, 0, 0, 2, 1, 0, 0, 0xA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 3, 2}},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(64);
        if (c.bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(c.write(nullptr, c.value, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
        EXPECT_EQ(out.written(), c.expected);
        TestStream in(c.expected);
        if (c.bigEndian) {
            in.setBigEndian();
        }
        /* Zero-filled: a locator reader leaves the unused id slots alone. */
        std::vector<unsigned char> back(c.size, 0);
        ASSERT_TRUE(c.read(nullptr, back.data(), &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(in.offset(), (int32_t)c.expected.size());
        EXPECT_EQ(memcmp(back.data(), c.value, c.size), 0);
        /* One octet short: the reader refuses. */
        TestStream truncated(Bytes(c.expected.begin(), c.expected.end() - 1));
        if (c.bigEndian) {
            truncated.setBigEndian();
        }
        EXPECT_FALSE(c.read(nullptr, back.data(), &truncated.stream, QEL_FALSE, QEL_TRUE, nullptr));
    }
}

TEST(DISCBuiltinValues, BooleansAreOneOnlyWhenExactlyOne)
{
    const uint32_t two = 2;
    TestStream out(4);
    ASSERT_TRUE(DISCBuiltin_serializeBoolean(nullptr, &two, &out.stream, QEL_FALSE, 3, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{0}));
    for (unsigned char octet : {0, 2, 0xFF}) {
        TestStream in(Bytes{octet});
        uint32_t held = 7;
        ASSERT_TRUE(DISCBuiltin_deserializeBoolean(nullptr, &held, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        EXPECT_EQ(held, 0u);
    }
    TestStream empty(Bytes{});
    uint32_t held = 7;
    EXPECT_FALSE(DISCBuiltin_deserializeBoolean(nullptr, &held, &empty.stream, QEL_FALSE, QEL_TRUE, nullptr));
    EXPECT_EQ(held, 0u);
}

TEST(DISCBuiltinValues, ALocatorWithoutIdsLeavesTheSequenceOut)
{
    TestStream out(64);
    ASSERT_TRUE(DISCBuiltin_serializeLocatorWithEncapsulations(nullptr, &kValueLocator, &out.stream, QEL_FALSE, 3,
                                                               QEL_TRUE, nullptr));
    EXPECT_EQ(out.offset(), 24);
    /* The reader always wants the count, and at most eight ids. */
    Bytes nine(24, 0);
    nine.insert(nine.end(), {9, 0, 0, 0});
    nine.insert(nine.end(), 18, 0);
    TestStream in(nine);
    QELNetioLocator back = {};
    EXPECT_FALSE(
        DISCBuiltin_deserializeLocatorWithEncapsulations(nullptr, &back, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
}

TEST(DISCBuiltinValues, AnIpv4AddressFillsTheLastFourAddressOctets)
{
    for (bool bigEndian : {false, true}) {
        TestStream in(bigEndian ? Bytes{10, 0, 0, 1} : Bytes{1, 0, 0, 10});
        if (bigEndian) {
            in.setBigEndian();
        }
        QELNetioLocator locator;
        memset(&locator, 0xAB, sizeof(locator));
        locator.kind = 1;
        ASSERT_TRUE(DISCBuiltin_deserializeIpv4Address(nullptr, &locator, &in.stream, QEL_FALSE, QEL_TRUE, nullptr));
        const unsigned char expected[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1};
        EXPECT_EQ(memcmp(locator.address, expected, 16), 0);
        EXPECT_EQ(locator.kind, 1);
    }
}

TEST(DISCBuiltinValues, AlignedGuidWritesWordsInStreamOrder)
{
    const MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090A0B0Cu}, 0x0D0E0F10u};
    TestStream out(32);
    out.setBigEndian();
    ASSERT_TRUE(QELCdrStream_serializeOctet(&out.stream, 0xAA));
    ASSERT_TRUE(DISCBuiltin_serializeAlignedGuid(nullptr, &guid, &out.stream, QEL_FALSE, 2, QEL_TRUE, nullptr));
    EXPECT_EQ(out.written(), (Bytes{0xAA, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
}

TEST(DISCBuiltinValues, AlignedSizesCountPaddingFromTheOffset)
{
    struct Case {
        uint32_t (*size)(uint32_t);
        uint32_t octets;
    } cases[] = {
        {DISCBuiltin_getParameterHeaderAlignedSize, 4}, {DISCBuiltin_getUnsignedLongAlignedSize, 4},
        {DISCBuiltin_getDurationAlignedSize, 8},        {DISCBuiltin_getGuidAlignedSize, 16},
        {DISCBuiltin_getLocatorAlignedSize, 24},        {DISCBuiltin_getLocatorWithEncapsulationsAlignedSize, 44},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.size(0), c.octets);
        EXPECT_EQ(c.size(4), c.octets);
        EXPECT_EQ(c.size(1), c.octets + 3);
        EXPECT_EQ(c.size(6), c.octets + 2);
    }
}

} // namespace
