#include <gtest/gtest.h>

#include "CdrLogCapture.h"
#include "StreamTestSupport.h"
#include "cdr/String.h"
#include "osapi/Heap.h"

TEST(CdrStringArray, SequenceOfStringsRealignsEachLength)
{
    void *strings[3] = {(void *)"a", (void *)"", nullptr};
    TestStream t(64);
    ASSERT_TRUE(QELCdrStream_serializeStringSequence(&t.stream, strings, 3, 3, 10, 0));
    EXPECT_EQ(t.written(), hexBytes("03 00 00 00 02 00 00 00 61 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(QELCdrType_getStringSequenceSerializedSize(0, strings, 3, 0), (uint32_t)t.offset());

    TestStream r(t.written());
    void *back[3] = {nullptr, nullptr, nullptr};
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_deserializeStringSequence(&r.stream, back, &length, 3, 10, 0, QEL_TRUE));
    EXPECT_EQ(length, 3u);
    EXPECT_STREQ((char *)back[0], "a");
    EXPECT_STREQ((char *)back[1], "");
    EXPECT_STREQ((char *)back[2], "");
    QELCdrType_finalizeStringArray(back, 3, 0);
    EXPECT_EQ(back[0], nullptr);

    TestStream s(t.written());
    ASSERT_TRUE(QELCdrStream_skipStringSequence(&s.stream, &length, 10, 0));
    EXPECT_EQ(s.offset(), t.offset());
}

TEST(CdrStringArray, WideStringArrayRoundTripsThroughPointers)
{
    QELCdrWchar first[] = {0x263A, 0};
    QELCdrWchar second[] = {0};
    void *a = first, *b = second;
    void *const *elements[2] = {&a, &b};
    TestStream t(64);
    t.setBigEndian();
    ASSERT_TRUE(QELCdrStream_serializeStringPointerSequence(&t.stream, elements, 2, 2, 5, 1));
    EXPECT_EQ(t.written(), hexBytes("00 00 00 02 00 00 00 02 00 00 26 3A 00 00 00 00 00 00 00 01 00 00 00 00"));
    EXPECT_EQ(QELCdrType_getStringPointerSequenceSerializedSize(0, elements, 2, 1), (uint32_t)t.offset());

    TestStream r(t.written());
    r.setBigEndian();
    void *x = nullptr, *y = nullptr;
    void **targets[2] = {&x, &y};
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_deserializeStringPointerSequence(&r.stream, targets, &length, 2, 5, 1, QEL_TRUE));
    EXPECT_EQ(((QELCdrWchar *)x)[0], 0x263A);
    EXPECT_EQ(QELCdrWstring_length((QELCdrWchar *)y), 0u);
    QELOsapiHeap_freeArray(x);
    QELOsapiHeap_freeArray(y);

    void *const *withNull[2] = {&a, nullptr};
    TestStream n(64);
    EXPECT_FALSE(QELCdrStream_serializeStringPointerArray(&n.stream, withNull, 2, 5, 1));
}

TEST(CdrStringArray, SequenceWritersLogUnderTheirOwnNames)
{
    CdrLogCapture log;
    void *strings[2] = {(void *)"a", (void *)"b"};
    TestStream t(64);
    EXPECT_FALSE(QELCdrStream_serializeStringSequence(&t.stream, strings, 2, 1, 10, 0));
    EXPECT_TRUE(log.contains("QELCdrStream_serializeStringSequence"));
    EXPECT_TRUE(log.contains("sequence length (2) exceeds maximum (1)\n"));
    EXPECT_EQ(t.offset(), 0);
    EXPECT_FALSE(QELCdrStream_serializeStringPointerSequence(&t.stream, nullptr, 1, 2, 10, 0));
}

TEST(CdrStringArray, SkipStringSequenceRefusesACountThatCannotBeThere)
{
    TestStream r(hexBytes("FF FF FF 7F 00 00 00 00"));
    EXPECT_FALSE(QELCdrStream_skipStringSequence(&r.stream, nullptr, 100, 0));
    TestStream over(hexBytes("01 00 00 00 05 00 00 00 61 62 63 64 00"));
    EXPECT_FALSE(QELCdrStream_skipStringArray(&over.stream, 1, 4, 0) &&
                 QELCdrStream_skipStringArray(&over.stream, 1, 4, 0));
}

TEST(CdrStringArray, TypeBoundsOfStringArraysAndSequences)
{
    struct Case {
        uint32_t offset, count, maximum;
        int32_t wide;
        uint32_t array, sequence;
    } cases[] = {
        {0, 3, 5, 0, 33, 37},  /* 4 + 5 + 2 x 12; the sequence adds its length */
        {1, 3, 5, 0, 36, 40},  /* 3 bytes of padding first */
        {0, 0, 5, 0, 0, 4},
        {0, 2, 3, 1, 4 + 12 + 16, 8 + 12 + 16},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QELCdrType_getStringArrayTypeSerializedSize(c.offset, c.count, c.maximum, c.wide), c.array);
        EXPECT_EQ(QELCdrType_getStringSequenceTypeSerializedSize(c.offset, c.count, c.maximum, c.wide), c.sequence);
    }
}

TEST(CdrStringArray, InitializeAllocatesEveryEntryAndFinalizeFreesThem)
{
    void *array[3];
    ASSERT_TRUE(QELCdrType_initializeStringArray(array, 3, 8, 0));
    for (void *entry : array) {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(((char *)entry)[0], '\0');
    }
    EXPECT_TRUE(QELCdrType_finalizeStringArray(array, 3, 0));
    ASSERT_TRUE(QELCdrType_initializeStringArray(array, 2, 4, 1));
    EXPECT_EQ(((QELCdrWchar *)array[1])[3], 0);
    QELCdrType_finalizeStringArray(array, 2, 1);
    EXPECT_EQ(array[1], nullptr);
}

TEST(CdrStringArray, CopyStringReallocatesFirstAndChecksTheCapacity)
{
    char *destination = nullptr;
    EXPECT_FALSE(QELCdrType_copyString(&destination, "hello", 3, QEL_TRUE));
    ASSERT_NE(destination, nullptr); /* reallocated before the capacity check */
    EXPECT_TRUE(QELCdrType_copyString(&destination, "hello", 6, QEL_TRUE));
    EXPECT_STREQ(destination, "hello");
    EXPECT_FALSE(QELCdrType_copyString(&destination, nullptr, 6, QEL_FALSE));
    char *none = nullptr;
    EXPECT_FALSE(QELCdrType_copyString(&none, "x", 6, QEL_FALSE));
    QELOsapiHeap_freeString(destination);
}
