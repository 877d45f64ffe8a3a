#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/Stream.h"

/* One value of every width after an octet, so each is written at its own padding, in both byte orders. */
TEST(CdrStreamValues, PrimitivesAtEveryAlignmentInBothByteOrders)
{
    struct Case {
        uint8_t little;
        const char *bytes;
    } cases[] = {
        {1, "07 00 FE FF 00 00 00 00 04 03 02 01 00 00 00 00 88 77 66 66 55 44 33 22 01 00 00 80 3F"},
        {0, "07 00 FF FE 00 00 00 00 01 02 03 04 00 00 00 00 22 33 44 55 66 66 77 88 01 3F 80 00 00"},
    };
    for (const Case &c : cases) {
        TestStream t(64);
        QELCdrStream_setEndianness(&t.stream, c.little);
        ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 7));
        ASSERT_TRUE(QELCdrStream_serializeShort(&t.stream, -2));
        ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&t.stream, 0)); /* pads 0 after the short */
        ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&t.stream, 0x01020304u));
        ASSERT_TRUE(QELCdrStream_serializeUnsignedLongLong(&t.stream, 0x2233445566667788ull)); /* pads 4 */
        ASSERT_TRUE(QELCdrStream_serializeBoolean(&t.stream, 1));
        ASSERT_TRUE(QELCdrStream_serializeFloat(&t.stream, 1.0f)); /* pads 3 */
        std::vector<unsigned char> expected = hexBytes(c.bytes);
        expected.insert(expected.begin() + 25, {0, 0, 0});
        EXPECT_EQ(t.written(), expected) << (int)c.little;

        TestStream r(expected);
        QELCdrStream_setEndianness(&r.stream, c.little);
        uint8_t o = 0, b = 0;
        int16_t s = 0;
        uint32_t u0 = 9, u = 0;
        uint64_t ll = 0;
        float f = 0;
        ASSERT_TRUE(QELCdrStream_deserializeOctet(&r.stream, &o));
        ASSERT_TRUE(QELCdrStream_deserializeShort(&r.stream, &s));
        ASSERT_TRUE(QELCdrStream_deserializeUnsignedLong(&r.stream, &u0));
        ASSERT_TRUE(QELCdrStream_deserializeUnsignedLong(&r.stream, &u));
        ASSERT_TRUE(QELCdrStream_deserializeUnsignedLongLong(&r.stream, &ll));
        ASSERT_TRUE(QELCdrStream_deserializeBoolean(&r.stream, &b));
        ASSERT_TRUE(QELCdrStream_deserializeFloat(&r.stream, &f));
        EXPECT_EQ(o, 7);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(u0, 0u);
        EXPECT_EQ(u, 0x01020304u);
        EXPECT_EQ(ll, 0x2233445566667788ull);
        EXPECT_EQ(b, 1);
        EXPECT_EQ(f, 1.0f);
        EXPECT_FALSE(QELCdrStream_deserializeOctet(&r.stream, &o));
    }
}

TEST(CdrStreamValues, AValueThatDoesNotFitFailsWithoutMoving)
{
    TestStream t(6);
    ASSERT_TRUE(QELCdrStream_serializeShort(&t.stream, 1));
    EXPECT_FALSE(QELCdrStream_serializeUnsignedLongLong(&t.stream, 1));
    EXPECT_EQ(t.offset(), 2);
    EXPECT_FALSE(QELCdrStream_serializeUnsignedLong(&t.stream, 1) && QELCdrStream_serializeOctet(&t.stream, 1));
}

TEST(CdrStreamValues, ShortAsLongZeroExtendsAndKeepsTheLowHalf)
{
    TestStream t(8);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 1));
    ASSERT_TRUE(QELCdrStream_serializeShortAsLong(&t.stream, 0xBEEF));
    EXPECT_EQ(t.written(), hexBytes("01 00 00 00 00 00 BE EF"));
    TestStream r(hexBytes("00 01 BE EF"));
    r.setBigEndian();
    uint16_t value = 0;
    ASSERT_TRUE(QELCdrStream_deserializeLongAsShort(&r.stream, &value));
    EXPECT_EQ(value, 0xBEEF);
    EXPECT_FALSE(QELCdrStream_deserializeLongAsShort(&r.stream, &value));
}

TEST(CdrStreamValues, LongLongIsRawEightBytesReversedWhenSwapping)
{
    TestStream t(8);
    t.setBigEndian();
    uint64_t value = 0x0102030405060708ull;
    QELCdrStream_serializeLongLong(&t.stream, &value);
    EXPECT_EQ(t.written(), hexBytes("01 02 03 04 05 06 07 08"));
    QELCdrStream_resetPosition(&t.stream);
    uint64_t back = 0;
    QELCdrStream_deserializeLongLong(&t.stream, &back);
    EXPECT_EQ(back, value);
}

TEST(CdrStreamValues, LookUnsignedLongNeverMoves)
{
    TestStream r(hexBytes("01 05 00 00 00 02 00 00"));
    r.stream.currentPosition += 1;
    uint32_t value = 0;
    ASSERT_TRUE(QELCdrStream_lookUnsignedLong(&r.stream, &value));
    EXPECT_EQ(value, 0x200u);
    EXPECT_EQ(r.offset(), 1);
    r.stream.currentPosition += 4;
    EXPECT_FALSE(QELCdrStream_lookUnsignedLong(&r.stream, &value));
    EXPECT_EQ(r.offset(), 5);
}

TEST(CdrStreamValues, ByEndianIsAlwaysMostSignificantFirstAndUnaligned)
{
    for (uint8_t little : {0, 1}) {
        TestStream t(5);
        QELCdrStream_setEndianness(&t.stream, little);
        t.stream.currentPosition += 1;
        ASSERT_TRUE(QELCdrStream_serializeUnsignedLongByEndian(nullptr, 0x0A0B0C0Du, &t.stream));
        EXPECT_EQ(std::vector<unsigned char>(t.bytes.begin() + 1, t.bytes.begin() + 5), hexBytes("0A 0B 0C 0D"));
        EXPECT_FALSE(QELCdrStream_serializeUnsignedLongByEndian(nullptr, 1, &t.stream));
        t.stream.currentPosition = t.stream.bufferStart + 1;
        uint32_t back = 0;
        ASSERT_TRUE(QELCdrStream_deserializeUnsignedLongByEndian(nullptr, &back, &t.stream));
        EXPECT_EQ(back, 0x0A0B0C0Du);
    }
}
