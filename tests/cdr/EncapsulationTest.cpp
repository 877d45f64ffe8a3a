#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/Stream.h"

TEST(CdrEncapsulation, GetIdFollowsExtensibilityVersionAndByteOrder)
{
    struct Case {
        QELBool little, version2;
        int32_t extensibility;
        uint16_t id;
    } cases[] = {
        {0, 0, 0, 0}, {1, 0, 0, 1}, {0, 1, 0, 6},  {1, 1, 0, 7},  {0, 0, 1, 0},  {1, 0, 1, 1},
        {0, 1, 1, 8}, {1, 1, 1, 9}, {0, 0, 2, 2},  {1, 0, 2, 3},  {0, 1, 2, 10}, {1, 1, 2, 11},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QELCdrEncapsulation_getId(c.little, c.version2, c.extensibility), c.id)
            << c.little << c.version2 << c.extensibility;
    }
    EXPECT_EQ(QELCdrEncapsulation_getId(1, 1, 3), 0xFFFF);
}

TEST(CdrEncapsulation, PrimitiveTablesCapVersion2AlignmentAtFour)
{
    /* kind: 6 double, 17 long long, 19 long double, 20 wchar, 2 long, 9 octet, 10 structure */
    struct Case {
        uint32_t kind, size1, align1, size2, align2;
    } cases[] = {{6, 8, 8, 8, 4}, {17, 8, 8, 8, 4}, {19, 16, 8, 16, 4}, {20, 4, 4, 2, 2},
                 {2, 4, 4, 4, 4}, {9, 1, 1, 1, 1},  {10, 0, 0, 0, 0},   {99, 0, 0, 0, 0}};
    for (const Case &c : cases) {
        EXPECT_EQ(QELCdrEncapsulation_getPrimitiveSize(c.kind, 0), c.size1) << c.kind;
        EXPECT_EQ(QELCdrEncapsulation_getPrimitiveAlignment(c.kind, 0), c.align1) << c.kind;
        EXPECT_EQ(QELCdrEncapsulation_getPrimitiveSize(c.kind, 1), c.size2) << c.kind;
        EXPECT_EQ(QELCdrEncapsulation_getPrimitiveAlignment(c.kind, 1), c.align2) << c.kind;
    }
}

TEST(CdrEncapsulation, HeaderIsBigEndianAndMovesTheOrigin)
{
    TestStream t(8);
    ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&t.stream, 7));
    EXPECT_EQ(t.written(), hexBytes("00 07 00 00"));
    EXPECT_EQ(t.stream.byteSwap, 0);
    EXPECT_EQ(t.stream.alignmentOrigin, t.stream.bufferStart + 4);
    EXPECT_EQ(t.stream.savedAlignmentOrigin, t.stream.bufferStart);

    TestStream be(8);
    be.stream.encapsulationOptions = 0x0102;
    ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&be.stream, 10));
    EXPECT_EQ(be.written(), hexBytes("00 0A 01 02"));
    EXPECT_EQ(be.stream.streamEndianness, 0);
    EXPECT_EQ(be.stream.byteSwap, 1);
}

TEST(CdrEncapsulation, UnknownIdentifiersAreRefusedBothWays)
{
    for (uint16_t id : {4, 5, 12, 0x100}) {
        TestStream t(8);
        EXPECT_FALSE(QELCdrStream_writeEncapsulationHeader(&t.stream, id)) << id;
        EXPECT_EQ(t.offset(), 0);
        std::vector<unsigned char> header = {(unsigned char)(id >> 8), (unsigned char)id, 0, 0};
        TestStream r(header);
        EXPECT_FALSE(QELCdrStream_readEncapsulationHeader(&r.stream)) << id;
        EXPECT_EQ(r.offset(), 0);
    }
    TestStream shortBuffer(3);
    EXPECT_FALSE(QELCdrStream_writeEncapsulationHeader(&shortBuffer.stream, 1));
}

TEST(CdrEncapsulation, ReadHeaderSetsByteOrderAndSkipsOptions)
{
    TestStream r(hexBytes("00 02 AB CD 00 00 00 05"));
    ASSERT_TRUE(QELCdrStream_readEncapsulationHeader(&r.stream));
    EXPECT_EQ(r.stream.encapsulationId, 2);
    EXPECT_EQ(r.stream.byteSwap, 1);
    EXPECT_EQ(r.stream.alignmentOrigin, r.stream.bufferStart + 4);
    int32_t value = 0;
    ASSERT_TRUE(QELCdrStream_deserializeLong(&r.stream, &value));
    EXPECT_EQ(value, 5);
}

/* Final {long 1; double 2.0}: the double aligns to 8 from the body in version 1, to 4 in version 2. */
TEST(CdrEncapsulation, FinalStructureInBothVersionsAndByteOrders)
{
    struct Case {
        uint16_t id;
        const char *bytes;
    } cases[] = {
        {1, "00 01 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40"},
        {7, "00 07 00 00 01 00 00 00 00 00 00 00 00 00 00 40"},
        {0, "00 00 00 00 00 00 00 01 00 00 00 00 40 00 00 00 00 00 00 00"},
        {6, "00 06 00 00 00 00 00 01 40 00 00 00 00 00 00 00"},
    };
    for (const Case &c : cases) {
        TestStream t(32);
        ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&t.stream, c.id));
        ASSERT_TRUE(QELCdrStream_serializeLong(&t.stream, 1));
        ASSERT_TRUE(QELCdrStream_serializeDouble(&t.stream, 2.0));
        EXPECT_EQ(t.written(), hexBytes(c.bytes)) << c.id;

        TestStream r(hexBytes(c.bytes));
        ASSERT_TRUE(QELCdrStream_readEncapsulationHeader(&r.stream));
        int32_t l = 0;
        double d = 0;
        ASSERT_TRUE(QELCdrStream_deserializeLong(&r.stream, &l));
        ASSERT_TRUE(QELCdrStream_deserializeDouble(&r.stream, &d));
        EXPECT_EQ(l, 1);
        EXPECT_EQ(d, 2.0);
        EXPECT_EQ(r.stream.currentPosition, r.stream.bufferStart + r.stream.bufferLength);
    }
}
