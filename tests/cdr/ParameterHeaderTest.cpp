#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/ParameterList.h"

namespace {

/* Writes one member {id, body bytes} as header, body, finish. */
void writeMember(QELCdrStream *stream, bool extended, uint32_t id, bool mustUnderstand,
                 const std::vector<unsigned char> &body)
{
    QELCdrStreamWindow window;
    char *length = QELCdrStream_serializeParameterHeader(stream, &window, extended, id, mustUnderstand);
    ASSERT_NE(length, nullptr);
    for (unsigned char b : body) {
        ASSERT_TRUE(QELCdrStream_serializeOctet(stream, b));
    }
    ASSERT_TRUE(QELCdrStream_finishParameterHeader(stream, &window, extended, length));
}

} // namespace

/* A list with a short, a must-understand, an extended member and the end, in both byte orders. */
TEST(CdrParameterHeader, ListWithShortAndExtendedHeadersInBothByteOrders)
{
    struct Case {
        uint8_t little;
        const char *bytes;
    } cases[] = {
        {1, "05 40 08 00 01 02 03 04 05 00 00 00 "
            "01 7F 08 00 45 23 01 40 04 00 00 00 AA 00 00 00 "
            "02 7F 00 00"},
        {0, "40 05 00 08 01 02 03 04 05 00 00 00 "
            "7F 01 00 08 40 01 23 45 00 00 00 04 AA 00 00 00 "
            "7F 02 00 00"},
    };
    for (const Case &c : cases) {
        TestStream t(64, 0xEE, QEL_FALSE); /* member padding is zero even without the flag */
        QELCdrStream_setEndianness(&t.stream, c.little);
        writeMember(&t.stream, false, 5, true, {1, 2, 3, 4, 5});
        writeMember(&t.stream, true, 0x12345, true, {0xAA});
        ASSERT_TRUE(QELCdrStream_serializeParameterListEnd(&t.stream));
        EXPECT_EQ(t.written(), hexBytes(c.bytes)) << (int)c.little;

        TestStream r(hexBytes(c.bytes));
        QELCdrStream_setEndianness(&r.stream, c.little);
        struct Expected {
            uint32_t id, length;
            QELBool extended, mustUnderstand;
        } expected[] = {{5, 8, 0, 1}, {0x12345, 4, 1, 1}, {QEL_CDR_PID_LIST_END, 0, 0, 1}};
        for (const Expected &e : expected) {
            QELCdrStreamWindow window;
            uint32_t id = 0, length = 0;
            QELBool extended = 9, mustUnderstand = 9;
            ASSERT_TRUE(QELCdrStream_deserializeParameterHeader(&r.stream, &window, &id, &length, &extended,
                                                                &mustUnderstand));
            EXPECT_EQ(id, e.id);
            EXPECT_EQ(length, e.length);
            EXPECT_EQ(extended, e.extended);
            EXPECT_EQ(mustUnderstand, e.mustUnderstand);
            EXPECT_EQ(r.stream.bufferLength, (int32_t)length);
            /* Body not read at all: the next header is still found. */
            QELCdrStream_restoreParameterBuffer(&r.stream, &window, length);
        }
        EXPECT_EQ(r.stream.currentPosition, r.stream.bufferStart + r.stream.bufferLength);
    }
}

TEST(CdrParameterHeader, BodyAlignmentCountsFromTheBodyStart)
{
    TestStream t(64);
    ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 1));
    QELCdrStreamWindow window;
    char *length = QELCdrStream_serializeParameterHeader(&t.stream, &window, QEL_FALSE, 1, QEL_FALSE);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(t.stream.bufferStart, (char *)t.bytes.data() + 8);
    ASSERT_TRUE(QELCdrStream_serializeUnsignedLongLong(&t.stream, 1)); /* at body offset 0, buffer offset 8 */
    EXPECT_EQ(t.stream.currentPosition - t.stream.alignmentOrigin, 8);
    ASSERT_TRUE(QELCdrStream_finishParameterHeader(&t.stream, &window, QEL_FALSE, length));
    EXPECT_EQ(t.stream.bufferStart, (char *)t.bytes.data());
    EXPECT_EQ(t.stream.bufferLength, 64);
}

TEST(CdrParameterHeader, ExtendedHeaderWithALongerExtensionSkipsTheRest)
{
    TestStream r(hexBytes("01 3F 0C 00 07 00 00 00 02 00 00 00 FF FF FF FF 11 22"));
    QELCdrStreamWindow window;
    uint32_t id = 0, length = 0;
    QELBool extended = 0;
    ASSERT_TRUE(QELCdrStream_deserializeParameterHeader(&r.stream, &window, &id, &length, &extended, nullptr));
    EXPECT_EQ(id, 7u);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(r.stream.bufferStart, (char *)r.bytes.data() + 16);
}

TEST(CdrParameterHeader, LengthsBeyondTheWindowFail)
{
    const char *inputs[] = {
        "01 00 05 00 01 02 03 04",                         /* one byte more than is left */
        "01 7F 08 00 01 00 00 00 00 00 00 80",             /* above 0x7FFFFFFF */
        "01 7F 08 00 01 00 00 00 FF FF FF FF",             /* 32-bit wrap */
        "01 3F F0 FF 01 00 00 00 00 00 00 00",             /* extension longer than the window */
        "01 00",                                           /* header cut short */
    };
    for (const char *input : inputs) {
        TestStream r(hexBytes(input));
        QELCdrStreamWindow window = {nullptr, nullptr, -7};
        uint32_t id = 0, length = 0;
        QELBool extended = 0;
        EXPECT_FALSE(QELCdrStream_deserializeParameterHeader(&r.stream, &window, &id, &length, &extended, nullptr))
            << input;
        EXPECT_EQ(r.stream.bufferLength, (int32_t)hexBytes(input).size()) << input;
        EXPECT_EQ(window.bufferLength, -7);
    }
}

TEST(CdrParameterHeader, ShortFormRefusesWhatItCannotDescribe)
{
    TestStream t(0x10100);
    EXPECT_EQ(QELCdrStream_serializeParameterHeader(&t.stream, nullptr, QEL_FALSE, 0x10000, QEL_FALSE), nullptr);
    QELCdrStreamWindow window;
    char *length = QELCdrStream_serializeParameterHeader(&t.stream, &window, QEL_FALSE, 1, QEL_FALSE);
    ASSERT_NE(length, nullptr);
    ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&t.stream, 0x10000));
    EXPECT_FALSE(QELCdrStream_finishParameterHeader(&t.stream, &window, QEL_FALSE, length));
}

TEST(CdrParameterHeader, HeaderThatDoesNotFitReturnsNull)
{
    TestStream t(6);
    EXPECT_EQ(QELCdrStream_serializeParameterHeader(&t.stream, nullptr, QEL_TRUE, 1, QEL_FALSE), nullptr);
    TestStream t2(2);
    EXPECT_EQ(QELCdrStream_serializeParameterHeader(&t2.stream, nullptr, QEL_FALSE, 1, QEL_FALSE), nullptr);
}
