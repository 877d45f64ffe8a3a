#include <gtest/gtest.h>

#include "CdrLogCapture.h"
#include "StreamTestSupport.h"
#include "cdr/Sequence.h"

TEST(CdrPrimitiveSequence, DoublesAfterTheLengthAlignToEightFromTheOrigin)
{
    const double values[3] = {1.0, 2.0, -1.0};
    struct Case {
        int32_t start;
        int32_t firstElement;
    } cases[] = {{4, 8}, {8, 16}};
    for (const Case &c : cases) {
        TestStream t(64);
        t.stream.currentPosition += c.start;
        ASSERT_TRUE(QELCdrStream_serializePrimitiveSequence(&t.stream, values, 3, 3, QEL_CDR_PRIMITIVE_DOUBLE));
        EXPECT_EQ(t.offset(), c.firstElement + 24);
        EXPECT_EQ(t.bytes[c.start], 3);
        double first = 0;
        memcpy(&first, t.bytes.data() + c.firstElement, 8);
        EXPECT_EQ(first, 1.0);

        t.stream.currentPosition = t.stream.bufferStart + c.start;
        double back[3] = {0, 0, 0};
        uint32_t length = 0;
        ASSERT_TRUE(QELCdrStream_deserializePrimitiveSequence(&t.stream, back, &length, 3, QEL_CDR_PRIMITIVE_DOUBLE));
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(back[2], -1.0);
    }
}

/* Every kind: write in both byte orders, compare with the bytes laid out by hand, read back. */
TEST(CdrPrimitiveSequence, EveryKindInBothByteOrders)
{
    struct Case {
        QELCdrPrimitiveKind kind;
        std::vector<unsigned char> memory; /* two elements as they sit in memory (little-endian machine) */
        const char *little;                /* the sequence, little-endian, starting at offset 0 */
        const char *big;
    } cases[] = {
        {QEL_CDR_PRIMITIVE_CHAR, {'a', 'b'}, "02 00 00 00 61 62", "00 00 00 02 61 62"},
        {QEL_CDR_PRIMITIVE_WCHAR, {0x41, 0x00, 0x34, 0x12}, "02 00 00 00 41 00 00 00 34 12 00 00",
         "00 00 00 02 00 00 00 41 00 00 12 34"},
        {QEL_CDR_PRIMITIVE_SHORT, {0x01, 0x02, 0x03, 0x04}, "02 00 00 00 01 02 03 04", "00 00 00 02 02 01 04 03"},
        {QEL_CDR_PRIMITIVE_UNSIGNED_LONG, {1, 2, 3, 4, 5, 6, 7, 8}, "02 00 00 00 01 02 03 04 05 06 07 08",
         "00 00 00 02 04 03 02 01 08 07 06 05"},
        {QEL_CDR_PRIMITIVE_LONG_LONG, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         "02 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10",
         "00 00 00 02 00 00 00 00 08 07 06 05 04 03 02 01 10 0F 0E 0D 0C 0B 0A 09"},
        {QEL_CDR_PRIMITIVE_LONG_DOUBLE,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
          31, 32},
         "02 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C "
         "1D 1E 1F 20",
         "00 00 00 02 00 00 00 00 10 0F 0E 0D 0C 0B 0A 09 08 07 06 05 04 03 02 01 20 1F 1E 1D 1C 1B 1A 19 18 17 16 15 "
         "14 13 12 11"},
        {QEL_CDR_PRIMITIVE_BOOLEAN, {1, 0}, "02 00 00 00 01 00", "00 00 00 02 01 00"},
    };
    for (const Case &c : cases) {
        for (uint8_t little : {1, 0}) {
            std::vector<unsigned char> expected = hexBytes(little ? c.little : c.big);
            TestStream t(64);
            QELCdrStream_setEndianness(&t.stream, little);
            ASSERT_TRUE(QELCdrStream_serializePrimitiveSequence(&t.stream, c.memory.data(), 2, 2, c.kind));
            EXPECT_EQ(t.written(), expected) << c.kind << " " << (int)little;

            TestStream r(expected);
            QELCdrStream_setEndianness(&r.stream, little);
            std::vector<unsigned char> back(c.memory.size(), 0xCC);
            uint32_t length = 0;
            ASSERT_TRUE(QELCdrStream_deserializePrimitiveSequence(&r.stream, back.data(), &length, 2, c.kind));
            EXPECT_EQ(back, c.memory) << c.kind << " " << (int)little;

            TestStream skip(expected);
            QELCdrStream_setEndianness(&skip.stream, little);
            uint32_t size = 0;
            ASSERT_TRUE(QELCdrStream_skipPrimitiveSequenceAndGetSize(&skip.stream, &length, c.kind, &size));
            EXPECT_EQ(size, 2 * QELCdrPrimitiveKind_getWireSize(c.kind));
            EXPECT_EQ(skip.offset(), (int32_t)expected.size());
        }
    }
}

TEST(CdrPrimitiveSequence, LengthAboveTheMaximumLogsAndWritesNothing)
{
    CdrLogCapture log;
    const int32_t values[3] = {1, 2, 3};
    TestStream t(64);
    ASSERT_TRUE(QELCdrStream_serializePrimitiveSequence(&t.stream, values, 2, 2, QEL_CDR_PRIMITIVE_LONG));
    int32_t before = t.offset();
    EXPECT_FALSE(QELCdrStream_serializePrimitiveSequence(&t.stream, values, 3, 2, QEL_CDR_PRIMITIVE_LONG));
    EXPECT_EQ(t.offset(), before);
    EXPECT_TRUE(log.contains("sequence length (3) exceeds maximum (2)\n"));
    EXPECT_TRUE(log.contains("QELCdrStream_serializePrimitiveSequence"));
}

TEST(CdrPrimitiveSequence, ReceivedLengthsAreCheckedBeforeAnyCopy)
{
    struct Case {
        const char *bytes;
        uint32_t maximum;
    } cases[] = {
        {"03 00 00 00 01 00 00 00 02 00 00 00", 10}, /* 3 longs, only 2 there */
        {"03 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00", 2}, /* above the maximum */
        {"00 00 00 40 01 00 00 00", 0xFFFFFFFFu},     /* 2^30 longs: the byte count overflows 32 bits */
        {"FF FF FF FF", 0xFFFFFFFFu},
        {"01 00", 10},                                /* length cut short */
    };
    for (const Case &c : cases) {
        TestStream r(hexBytes(c.bytes));
        int32_t out[4] = {0, 0, 0, 0};
        uint32_t length = 77;
        EXPECT_FALSE(QELCdrStream_deserializePrimitiveSequence(&r.stream, out, &length, c.maximum,
                                                               QEL_CDR_PRIMITIVE_LONG))
            << c.bytes;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(out[0], 0);
        if (c.maximum == 2) {
            continue; /* skipping knows no maximum */
        }
        TestStream s(hexBytes(c.bytes));
        uint32_t size = 0;
        EXPECT_FALSE(QELCdrStream_skipPrimitiveSequenceAndGetSize(&s.stream, nullptr, QEL_CDR_PRIMITIVE_LONG, &size))
            << c.bytes;
        EXPECT_LE(s.offset(), (int32_t)hexBytes(c.bytes).size());
        TestStream skip(hexBytes(c.bytes));
        EXPECT_FALSE(QELCdrStream_skipPrimitiveSequence(&skip.stream, nullptr, QEL_CDR_PRIMITIVE_LONG)) << c.bytes;
    }
}

TEST(CdrPrimitiveSequence, CopyBetweenOppositeByteOrdersReversesEachElement)
{
    const char16_t characters[2] = {0x0102, 0x0304};
    TestStream source(32);
    ASSERT_TRUE(QELCdrStream_serializePrimitiveArray(&source.stream, characters, 2, QEL_CDR_PRIMITIVE_WCHAR));
    QELCdrStream_resetPosition(&source.stream);
    TestStream destination(32);
    destination.setBigEndian();
    ASSERT_TRUE(QELCdrStream_copyPrimitiveArray(&destination.stream, &source.stream, 2, QEL_CDR_PRIMITIVE_WCHAR));
    EXPECT_EQ(destination.written(), hexBytes("00 00 01 02 00 00 03 04"));

    /* Same order: one block copy of the sequence. */
    TestStream seq(32);
    const uint16_t shorts[2] = {0x0102, 0x0304};
    ASSERT_TRUE(QELCdrStream_serializePrimitiveSequence(&seq.stream, shorts, 2, 2, QEL_CDR_PRIMITIVE_UNSIGNED_SHORT));
    QELCdrStream_resetPosition(&seq.stream);
    TestStream copy(32);
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_copyPrimitiveSequence(&copy.stream, &seq.stream, &length, 2,
                                                   QEL_CDR_PRIMITIVE_UNSIGNED_SHORT));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(copy.written(), hexBytes("02 00 00 00 02 01 04 03"));
    TestStream full(6);
    QELCdrStream_resetPosition(&seq.stream);
    EXPECT_FALSE(QELCdrStream_copyPrimitiveSequence(&full.stream, &seq.stream, &length, 2,
                                                    QEL_CDR_PRIMITIVE_UNSIGNED_SHORT));
}

TEST(CdrPrimitiveSequence, PointerVariantsStopAtTheFirstNullElement)
{
    int32_t a = 1, b = 2;
    const void *elements[3] = {&a, nullptr, &b};
    TestStream t(32);
    EXPECT_FALSE(QELCdrStream_serializePrimitivePointerSequence(&t.stream, elements, 3, 3, QEL_CDR_PRIMITIVE_LONG));
    EXPECT_EQ(t.written(), hexBytes("03 00 00 00 01 00 00 00"));

    TestStream r(hexBytes("02 00 00 00 05 00 00 00 06 00 00 00"));
    int32_t x = 0, y = 0;
    void *targets[2] = {&x, &y};
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_deserializePrimitivePointerSequence(&r.stream, targets, &length, 2,
                                                                 QEL_CDR_PRIMITIVE_LONG));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, 6);
    TestStream r2(hexBytes("02 00 00 00 05 00 00 00 06 00 00 00"));
    void *withNull[2] = {&x, nullptr};
    EXPECT_FALSE(QELCdrStream_deserializePrimitivePointerSequence(&r2.stream, withNull, &length, 2,
                                                                  QEL_CDR_PRIMITIVE_LONG));
    EXPECT_EQ(length, 2u);
}

TEST(CdrPrimitiveSequence, UnknownKindMovesNothingAndCannotBeSwapped)
{
    int32_t value = 1;
    TestStream t(8);
    EXPECT_TRUE(QELCdrStream_serializePrimitiveArray(&t.stream, &value, 1, 14));
    EXPECT_EQ(t.offset(), 0);
    t.setBigEndian();
    EXPECT_FALSE(QELCdrStream_serializePrimitiveArray(&t.stream, &value, 1, 14));
    EXPECT_EQ(QELCdrPrimitiveKind_getWireSize(-1), 0u);
}
