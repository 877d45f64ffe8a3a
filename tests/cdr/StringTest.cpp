#include <gtest/gtest.h>

#include "CdrLogCapture.h"
#include "StreamTestSupport.h"
#include "cdr/String.h"
#include "osapi/Heap.h"

TEST(CdrString, AbcEmptyAndNullInBothByteOrders)
{
    struct Case {
        const char *value;
        uint8_t little;
        const char *bytes;
    } cases[] = {
        {"abc", 1, "04 00 00 00 61 62 63 00"}, {"abc", 0, "00 00 00 04 61 62 63 00"},
        {"", 1, "01 00 00 00 00"},             {nullptr, 1, "00 00 00 00"},
        {nullptr, 0, "00 00 00 00"},
    };
    for (const Case &c : cases) {
        TestStream t(32);
        QELCdrStream_setEndianness(&t.stream, c.little);
        ASSERT_TRUE(QELCdrStream_serializeString(&t.stream, c.value, 100));
        EXPECT_EQ(t.written(), hexBytes(c.bytes));
        TestStream r(hexBytes(c.bytes));
        QELCdrStream_setEndianness(&r.stream, c.little);
        char buffer[8] = "zzzzzzz";
        ASSERT_TRUE(QELCdrStream_deserializeString(&r.stream, buffer, sizeof(buffer)));
        EXPECT_STREQ(buffer, c.value != nullptr ? c.value : "");
    }
}

TEST(CdrString, WriterRefusesALengthAboveTheMaximumWithoutALog)
{
    CdrLogCapture log;
    TestStream t(32);
    EXPECT_FALSE(QELCdrStream_serializeString(&t.stream, "abcd", 4));
    EXPECT_TRUE(QELCdrStream_serializeString(&t.stream, "abcd", 5));
    EXPECT_EQ(log.output(), "");
}

TEST(CdrString, ReaderRefusesWhatIsNotThereOrNotTerminated)
{
    struct Case {
        const char *bytes;
        uint32_t capacity;
        bool bytesInWindow; /* skipping and length reading only look at the window */
    } cases[] = {
        {"04 00 00 00 61 62 63 64", 8, true},              /* last byte not zero */
        {"05 00 00 00 61 62 63 64 00", 4, true},           /* longer than the capacity */
        {"F0 FF FF 7F 61 62 63 00", 0xFFFFFFFFu, false},   /* far beyond the window */
        {"06 00 00 00 61 62 63 00", 8, false},             /* two bytes beyond the window */
    };
    for (const Case &c : cases) {
        TestStream r(hexBytes(c.bytes));
        char buffer[16];
        EXPECT_FALSE(QELCdrStream_deserializeString(&r.stream, buffer, c.capacity)) << c.bytes;
        TestStream s(hexBytes(c.bytes));
        EXPECT_EQ(QELCdrStream_skipString(&s.stream, 100) != 0, c.bytesInWindow) << c.bytes;
        TestStream l(hexBytes(c.bytes));
        uint32_t length = 0;
        EXPECT_EQ(QELCdrStream_deserializeStringLength(&l.stream, 0xFFFFFFFFu, &length) != 0, c.bytesInWindow)
            << c.bytes;
        EXPECT_LE(l.offset(), (int32_t)hexBytes(c.bytes).size());
    }
}

TEST(CdrString, HugeLengthInAnEightByteBufferFailsWithoutAllocating)
{
    TestStream r(hexBytes("F0 FF FF 7F 61 62 63 00"));
    char *string = nullptr;
    EXPECT_FALSE(QELCdrStream_deserializeAndAllocateString(&r.stream, &string, 0x7FFFFFFFu, QEL_TRUE));
    EXPECT_EQ(string, nullptr);
    EXPECT_EQ(r.offset(), 0);
    TestStream w(hexBytes("F0 FF FF 7F 61 00 62 00"));
    QELCdrWchar *wide = nullptr;
    EXPECT_FALSE(QELCdrStream_deserializeAndAllocateWstring(&w.stream, &wide, 0x7FFFFFFFu, QEL_TRUE));
    EXPECT_EQ(wide, nullptr);
}

TEST(CdrString, AllocatingReaderReallocatesThenStillHonoursTheMaximum)
{
    TestStream r(hexBytes("05 00 00 00 61 62 63 64 00"));
    char *string = nullptr;
    ASSERT_NE(QELOsapiHeap_allocateString(&string, 1), nullptr);
    EXPECT_FALSE(QELCdrStream_deserializeAndAllocateString(&r.stream, &string, 4, QEL_TRUE));
    ASSERT_NE(string, nullptr); /* reallocated to 5 bytes */
    QELCdrStream_resetPosition(&r.stream);
    ASSERT_TRUE(QELCdrStream_deserializeAndAllocateString(&r.stream, &string, 5, QEL_TRUE));
    EXPECT_STREQ(string, "abcd");
    QELOsapiHeap_freeString(string);
}

TEST(CdrString, WideStringIsACountAndFourBytesPerCharacter)
{
    const QELCdrWchar value[] = {0x41, 0x42, 0};
    for (uint8_t little : {1, 0}) {
        TestStream t(32);
        QELCdrStream_setEndianness(&t.stream, little);
        ASSERT_TRUE(QELCdrStream_serializeWstring(&t.stream, value, 3));
        const char *expected = little ? "03 00 00 00 41 00 00 00 42 00 00 00 00 00 00 00"
                                      : "00 00 00 03 00 00 00 41 00 00 00 42 00 00 00 00";
        EXPECT_EQ(t.written(), hexBytes(expected));
        TestStream r(hexBytes(expected));
        QELCdrStream_setEndianness(&r.stream, little);
        QELCdrWchar *back = nullptr;
        ASSERT_TRUE(QELCdrStream_deserializeAndAllocateWstring(&r.stream, &back, 3, QEL_TRUE));
        EXPECT_EQ(QELCdrWstring_length(back), 2u);
        EXPECT_EQ(back[1], 0x42);
        QELOsapiHeap_freeArray(back);
        TestStream s(hexBytes(expected));
        QELCdrStream_setEndianness(&s.stream, little);
        uint32_t size = 0;
        ASSERT_TRUE(QELCdrStream_getWstringSerializedByteLength(&s.stream, 0, &size));
        EXPECT_EQ(size, 12u);
    }
    CdrLogCapture log;
    TestStream t(32);
    EXPECT_FALSE(QELCdrStream_serializeWstring(&t.stream, value, 2));
    EXPECT_TRUE(log.contains("sequence length (3) exceeds maximum (2)\n"));
    EXPECT_TRUE(log.contains("QELCdrStream_serializePrimitiveSequence"));
}

TEST(CdrString, WideStringWithoutTerminatorIsRefused)
{
    TestStream r(hexBytes("02 00 00 00 41 00 00 00 42 00 00 00"));
    QELCdrWchar buffer[4] = {9, 9, 9, 9};
    EXPECT_FALSE(QELCdrStream_deserializeWstring(&r.stream, buffer, 4));
    buffer[0] = 9;
    TestStream zero(hexBytes("00 00 00 00"));
    EXPECT_TRUE(QELCdrStream_deserializeWstring(&zero.stream, buffer, 4));
    EXPECT_EQ(buffer[0], 9); /* count 0 leaves the buffer alone */
}

TEST(CdrString, CopyStringAndCopyWstringCopyBetweenStreams)
{
    TestStream source(hexBytes("00 00 00 04 61 62 63 00"));
    source.setBigEndian();
    TestStream destination(16);
    ASSERT_TRUE(QELCdrStream_copyString(&destination.stream, &source.stream, 4));
    EXPECT_EQ(destination.written(), hexBytes("04 00 00 00 61 62 63 00"));
    TestStream source2(hexBytes("04 00 00 00 61 62 63 00"));
    TestStream small(16);
    EXPECT_FALSE(QELCdrStream_copyString(&small.stream, &source2.stream, 3));

    TestStream wide(hexBytes("02 00 00 00 41 00 00 00 00 00 00 00"));
    TestStream wideOut(16);
    wideOut.setBigEndian();
    ASSERT_TRUE(QELCdrStream_copyWstring(&wideOut.stream, &wide.stream, 2));
    EXPECT_EQ(wideOut.written(), hexBytes("00 00 00 02 00 00 00 41 00 00 00 00"));
}
