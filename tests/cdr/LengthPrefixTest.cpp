#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/ParameterList.h"

TEST(CdrLengthPrefix, FillLengthCountsTheBytesAfterThePlaceholder)
{
    TestStream t(16);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 9));
    char *placeholder = QELCdrStream_reserveLength(&t.stream);
    ASSERT_NE(placeholder, nullptr);
    ASSERT_TRUE(QELCdrStream_fillLength(&t.stream, placeholder));
    EXPECT_EQ(t.written(), hexBytes("09 00 00 00 00 00 00 00"));
    ASSERT_TRUE(QELCdrStream_serializeShort(&t.stream, 0x0102));
    ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 3));
    ASSERT_TRUE(QELCdrStream_fillLength(&t.stream, placeholder));
    EXPECT_EQ(t.written(), hexBytes("09 00 00 00 00 00 00 03 01 02 03"));
    EXPECT_FALSE(QELCdrStream_fillLength(&t.stream, t.stream.currentPosition - 2));
}

/* The version 2 bodies of the issue, assembled from a delimiter and a member header word. */
TEST(CdrLengthPrefix, AppendableAndMutableVersion2Bodies)
{
    TestStream appendable(16);
    ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&appendable.stream, QEL_CDR_ENCAPSULATION_ID_D_CDR2_LE));
    char *delimiter = QELCdrStream_reserveLength(&appendable.stream);
    ASSERT_TRUE(QELCdrStream_serializeLong(&appendable.stream, 1));
    ASSERT_TRUE(QELCdrStream_fillLength(&appendable.stream, delimiter));
    EXPECT_EQ(appendable.written(), hexBytes("00 09 00 00 04 00 00 00 01 00 00 00"));

    TestStream mutableType(16);
    ASSERT_TRUE(QELCdrStream_writeEncapsulationHeader(&mutableType.stream, QEL_CDR_ENCAPSULATION_ID_PL_CDR2_LE));
    delimiter = QELCdrStream_reserveLength(&mutableType.stream);
    ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&mutableType.stream, 0x20000000u)); /* 4-byte body, id 0 */
    ASSERT_TRUE(QELCdrStream_serializeLong(&mutableType.stream, 1));
    ASSERT_TRUE(QELCdrStream_fillLength(&mutableType.stream, delimiter));
    EXPECT_EQ(mutableType.written(), hexBytes("00 0B 00 00 08 00 00 00 00 00 00 20 01 00 00 00"));

    TestStream r(mutableType.written());
    ASSERT_TRUE(QELCdrStream_readEncapsulationHeader(&r.stream));
    QELCdrStreamWindow window;
    uint32_t length = 0;
    char *body = nullptr;
    ASSERT_TRUE(QELCdrStream_deserializeLengthPrefixedBuffer(&r.stream, &length, &body, &window));
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(body, r.stream.bufferStart);
    EXPECT_EQ(r.stream.bufferLength, 8);
    QELCdrStream_restoreParameterBuffer(&r.stream, &window, length);
    EXPECT_EQ(r.offset(), 16);
}

TEST(CdrLengthPrefix, PrefixLargerThanWhatIsLeftFails)
{
    for (const char *input : {"05 00 00 00 01 02 03 04", "F0 FF FF 7F 00 00 00 00", "FF FF FF FF 00 00 00 00"}) {
        TestStream r(hexBytes(input));
        QELCdrStreamWindow window;
        uint32_t length = 0;
        EXPECT_FALSE(QELCdrStream_deserializeLengthPrefixedBuffer(&r.stream, &length, nullptr, &window)) << input;
        EXPECT_EQ(r.stream.bufferLength, 8);
    }
    /* Without a window the length is only reported. */
    TestStream r(hexBytes("05 00 00 00"));
    uint32_t length = 0;
    EXPECT_TRUE(QELCdrStream_deserializeLengthPrefixedBuffer(&r.stream, &length, nullptr, nullptr));
    EXPECT_EQ(length, 5u);
}
