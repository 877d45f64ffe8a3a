#include <gtest/gtest.h>

#include "CdrLogCapture.h"
#include "StreamTestSupport.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "reda/BufferManager.h"
#include "osapi/Heap.h"

namespace {

/* An element {short; long}: 2 + padding + 4 on the wire. */
struct Pair {
    int16_t s;
    int32_t l;
};

QELBool serializePair(void *, const void *element, QELCdrStream *stream, int32_t, int32_t, int32_t, void *)
{
    const Pair *p = (const Pair *)element;
    return QELCdrStream_serializeShort(stream, p->s) && QELCdrStream_serializeLong(stream, p->l);
}

QELBool deserializePair(void *, void *element, QELCdrStream *stream, int32_t, int32_t, void *)
{
    Pair *p = (Pair *)element;
    return QELCdrStream_deserializeShort(stream, &p->s) && QELCdrStream_deserializeLong(stream, &p->l);
}

QELBool skipPair(void *, QELCdrStream *stream, int32_t, int32_t, void *)
{
    Pair p;
    return deserializePair(nullptr, &p, stream, 0, 0, nullptr);
}

QELBool deserializePairInline(void *, void *element, QELCdrStream *stream, int32_t, int32_t, REDABufferManager *,
                              void *)
{
    return deserializePair(nullptr, element, stream, 0, 0, nullptr);
}

QELBool skipNothing(void *userData, QELCdrStream *, int32_t, int32_t, void *)
{
    ++*(int *)userData;
    return QEL_TRUE;
}

int g_boundCalls = 0;
/* A 12-byte element aligned to 8: its bound depends on the offset it starts at. */
uint32_t boundOfAligned(void *, int32_t, int32_t, uint32_t currentAlignment)
{
    ++g_boundCalls;
    return ((8u - currentAlignment % 8u) % 8u) + 12u;
}

} // namespace

TEST(CdrNonPrimitiveSequence, ElementsAtTheirStrideInBothByteOrders)
{
    const Pair pairs[2] = {{1, 2}, {-1, 0x01020304}};
    for (uint8_t little : {1, 0}) {
        TestStream t(64);
        QELCdrStream_setEndianness(&t.stream, little);
        ASSERT_TRUE(QELCdrStream_serializeNonPrimitiveSequence(&t.stream, pairs, 2, 2, sizeof(Pair), serializePair, 0,
                                                               0, 0, nullptr, nullptr));
        const char *expected = little ? "02 00 00 00 01 00 00 00 02 00 00 00 FF FF 00 00 04 03 02 01"
                                      : "00 00 00 02 00 01 00 00 00 00 00 02 FF FF 00 00 01 02 03 04";
        EXPECT_EQ(t.written(), hexBytes(expected));

        TestStream r(hexBytes(expected));
        QELCdrStream_setEndianness(&r.stream, little);
        Pair back[2] = {};
        uint32_t length = 0;
        ASSERT_TRUE(QELCdrStream_deserializeNonPrimitiveSequence(&r.stream, back, &length, 2, sizeof(Pair),
                                                                 deserializePair, 0, 0, nullptr, nullptr));
        EXPECT_EQ(back[1].l, 0x01020304);
        TestStream s(hexBytes(expected));
        QELCdrStream_setEndianness(&s.stream, little);
        ASSERT_TRUE(QELCdrStream_skipNonPrimitiveSequence(&s.stream, &length, sizeof(Pair), skipPair, 0, 0, nullptr,
                                                          nullptr));
        EXPECT_EQ(s.offset(), r.offset());
    }
}

TEST(CdrNonPrimitiveSequence, MaximumAndNullElementsFail)
{
    CdrLogCapture log;
    const Pair pairs[2] = {{1, 2}, {3, 4}};
    TestStream t(64);
    EXPECT_FALSE(QELCdrStream_serializeNonPrimitiveSequence(&t.stream, pairs, 2, 1, sizeof(Pair), serializePair, 0, 0,
                                                            0, nullptr, nullptr));
    EXPECT_TRUE(log.contains("QELCdrStream_serializeNonPrimitiveSequence"));
    EXPECT_EQ(t.offset(), 0);
    const void *elements[2] = {&pairs[0], nullptr};
    EXPECT_FALSE(QELCdrStream_serializeNonPrimitivePointerSequence(&t.stream, elements, 2, 2, serializePair, 0, 0, 0,
                                                                   nullptr, nullptr));
    TestStream r(hexBytes("03 00 00 00"));
    Pair back[2];
    uint32_t length = 0;
    EXPECT_FALSE(QELCdrStream_deserializeNonPrimitiveSequence(&r.stream, back, &length, 2, sizeof(Pair),
                                                              deserializePair, 0, 0, nullptr, nullptr));
    EXPECT_EQ(length, 3u);
}

TEST(CdrNonPrimitiveSequence, HugeCountOfEmptyElementsIsSkippedInOneCall)
{
    TestStream r(hexBytes("FF FF FF 7F"));
    int calls = 0;
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_skipNonPrimitiveSequence(&r.stream, &length, 0, skipNothing, 0, 0, &calls, nullptr));
    EXPECT_EQ(length, 0x7FFFFFFFu);
    EXPECT_EQ(calls, 1);
}

TEST(CdrNonPrimitiveSequence, InlineElementsComeFromTheBufferManager)
{
    REDABufferManager manager;
    ASSERT_TRUE(REDABufferManager_createBuffer(&manager, 64));
    TestStream r(hexBytes("02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"));
    void *elements = nullptr;
    uint32_t length = 0;
    ASSERT_TRUE(QELCdrStream_deserializeNonPrimitiveSequenceInline(nullptr, &elements, &length, deserializePairInline,
                                                                   sizeof(Pair), &manager, &r.stream, nullptr));
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(((Pair *)elements)[1].l, 4);
    EXPECT_EQ((uintptr_t)elements % 8, 0u);

    /* A count the window cannot hold fails before the manager is asked. */
    TestStream huge(hexBytes("00 00 00 10 01 00 00 00"));
    char *before = manager.currentPosition;
    EXPECT_FALSE(QELCdrStream_deserializeNonPrimitiveSequenceInline(
        nullptr, &elements, &length, deserializePairInline, sizeof(Pair), &manager, &huge.stream, nullptr));
    EXPECT_EQ(manager.currentPosition, before);
    EXPECT_EQ(elements, nullptr);

    Pair copies[2] = {{5, 6}, {7, 8}};
    void *copied = nullptr;
    ASSERT_TRUE(QELCdrType_copyNonPrimitiveArrayInline(
        nullptr, &copied, copies, 2,
        [](void *, void *destination, REDABufferManager *, const void *source) -> QELBool {
            *(Pair *)destination = *(const Pair *)source;
            return QEL_TRUE;
        },
        sizeof(Pair), &manager));
    EXPECT_EQ(((Pair *)copied)[1].s, 7);
    QELOsapiHeap_freeBufferAligned(manager.bufferStart);
}

TEST(CdrNonPrimitiveSequence, DeserializedSizeAddsEachElementsExtraBytes)
{
    TestStream r(hexBytes("03 00 00 00 AA BB CC"));
    uint32_t size = 0;
    ASSERT_TRUE(QELCdrStream_getNonPrimitiveSequenceDeserializedSize(
        nullptr, &size,
        [](void *, uint32_t *extra, uint32_t, QELCdrStream *stream, void *) -> QELBool {
            uint8_t byte = 0;
            *extra = 2;
            return QELCdrStream_deserializeOctet(stream, &byte);
        },
        4, 3, &r.stream, nullptr));
    /* 3 x 4 + offset 3 rounded up to 8, plus 3 x 2 extra, minus the offset. */
    EXPECT_EQ(size, 12u + 8u + 6u - 3u);
}

TEST(CdrNonPrimitiveSequence, ArrayBoundUsesThePeriodOfTheOffsets)
{
    g_boundCalls = 0;
    EXPECT_EQ(QELCdrType_getNonPrimitiveArrayTypeSerializedSize(0, 1000, boundOfAligned, 0, 0, nullptr),
              1000u * 12u + 999u * 4u);
    EXPECT_LE(g_boundCalls, 4);
    /* The plain sum gives the same. */
    uint32_t sum = 0;
    for (int i = 0; i < 1000; ++i) sum += boundOfAligned(nullptr, 0, 0, sum);
    EXPECT_EQ(sum, 1000u * 12u + 999u * 4u);
    g_boundCalls = 0;
    EXPECT_EQ(QELCdrType_getNonPrimitiveSequenceTypeSerializedSize(1, 3, boundOfAligned, 0, 0, nullptr),
              3u + 4u + 12u + 16u + 16u);
    EXPECT_EQ(QELCdrType_getNonPrimitiveArrayTypeSerializedSize(5, 0, boundOfAligned, 0, 0, nullptr), 0u);
}

namespace {

/* A short then an octet: the phases run 0, 3, 7, 3, 7 ..., a period of two elements after the first. */
uint32_t shortThenOctet(void *, int32_t, int32_t, uint32_t currentAlignment)
{
    uint32_t end = ((currentAlignment + 1u) & ~1u) + 2u + 1u;
    return end - currentAlignment;
}

} // namespace

TEST(CdrNonPrimitiveSequence, ArrayBoundMatchesThePlainSumWhenPeriodsLeaveARemainder)
{
    for (uint32_t start = 0; start < 8; ++start) {
        for (uint32_t count = 0; count < 24; ++count) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < count; ++i)
                sum += shortThenOctet(nullptr, 0, 0, start + sum);
            EXPECT_EQ(sum,
                      QELCdrType_getNonPrimitiveArrayTypeSerializedSize(start, count, shortThenOctet, 0, 0, nullptr))
                << "start " << start << " count " << count;
        }
    }
}

TEST(CdrNonPrimitiveSequence, PeriodTrackerPhaseFollowsTheEncapsulationsLargestAlignment)
{
    /* A long then a double: the element size depends on the start offset modulo 8 in version 1, modulo 4 in 2. */
    struct Case {
        QELCdrEncapsulationId encapsulation;
        int32_t doubleAlignment;
    } cases[] = {{QEL_CDR_ENCAPSULATION_ID_CDR_LE, 8}, {QEL_CDR_ENCAPSULATION_ID_CDR2_LE, 4}};
    for (const Case &c : cases) {
        for (int32_t total : {1, 2, 3, 7, 10}) {
            TestStream plain(std::vector<unsigned char>(400, 0));
            TestStream tracked(std::vector<unsigned char>(400, 0));
            for (TestStream *t : {&plain, &tracked}) {
                t->stream.encapsulationId = c.encapsulation;
                ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&t->stream, 4)); /* behind a sequence length */
            }
            auto element = [&](QELCdrStream *stream) {
                ASSERT_TRUE(QELCdrStream_align(stream, 4));
                ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(stream, 4));
                ASSERT_TRUE(QELCdrStream_align(stream, c.doubleAlignment));
                ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(stream, 8));
            };
            for (int32_t i = 0; i < total; ++i)
                element(&plain.stream);
            QELCdrPeriodTracker tracker;
            QELCdrPeriodTracker_init(&tracker);
            QELBool done = QEL_FALSE;
            for (;;) {
                ASSERT_TRUE(QELCdrPeriodTracker_advance(&tracker, &tracked.stream, &done, total));
                if (done)
                    break;
                element(&tracked.stream);
            }
            EXPECT_EQ(total, tracker.count) << c.encapsulation << " " << total;
            EXPECT_EQ(plain.offset(), tracked.offset()) << c.encapsulation << " " << total;
        }
    }
}

TEST(CdrNonPrimitiveSequence, PeriodTrackerPassesWholePeriodsAtOnce)
{
    /* 10 elements of 6 bytes at 4-byte alignment: phases repeat every 2 elements (12 bytes). */
    TestStream t(hexBytes(std::string(60 * 3, '0').c_str()));
    QELCdrPeriodTracker tracker;
    QELCdrPeriodTracker_init(&tracker);
    QELBool done = QEL_FALSE;
    int visited = 0;
    for (;;) {
        ASSERT_TRUE(QELCdrPeriodTracker_advance(&tracker, &t.stream, &done, 10));
        if (done) break;
        ++visited;
        ASSERT_TRUE(QELCdrStream_align(&t.stream, 4));
        ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&t.stream, 6));
    }
    EXPECT_EQ(tracker.count, 10);
    EXPECT_LT(visited, 10);
    EXPECT_EQ(t.offset(), 9 * 8 + 6);
}

namespace {

/* A Pair's bytes at an offset: padding to 2, the short, padding to 4, the long. */
uint32_t pairSize(void *, int32_t, int32_t, uint32_t offset, const void *)
{
    uint32_t end = ((offset + 1u) & ~1u) + 2u;
    end = ((end + 3u) & ~3u) + 4u;
    return end - offset;
}

} // namespace

/*
 * Arrays and element-pointer sequences: the sizes add up to what is written
 * from every start offset, and the bytes come back through the element
 * pointers or are passed over.
 */
TEST(CdrNonPrimitiveSequence, SizesMatchTheBytesWrittenAndPointersComeBack)
{
    const Pair pairs[3] = {{1, 2}, {-1, 0x01020304}, {7, -8}};
    const void *pointers[3] = {&pairs[0], &pairs[1], &pairs[2]};
    for (uint32_t start = 0; start < 4; ++start) {
        SCOPED_TRACE(start);
        TestStream t(128);
        for (uint32_t i = 0; i < start; ++i) {
            ASSERT_TRUE(QELCdrStream_serializeOctet(&t.stream, 0xAB));
        }
        int64_t before = t.offset();
        ASSERT_TRUE(QELCdrStream_serializeNonPrimitivePointerSequence(&t.stream, pointers, 3, 3, serializePair, 0, 0, 0,
                                                                      nullptr, nullptr));
        int64_t sequenceBytes = t.offset() - before;
        EXPECT_EQ(QELCdrType_getNonPrimitivePointerSequenceSerializedSize(start, 3, sizeof(Pair), pairSize, 0, 0,
                                                                          pointers, nullptr),
                  (uint32_t)sequenceBytes);
        EXPECT_EQ(
            QELCdrType_getNonPrimitiveSequenceSerializedSize(start, 3, sizeof(Pair), pairSize, 0, 0, pairs, nullptr),
            (uint32_t)sequenceBytes);
        /* The array is the elements alone, from where the stream is. */
        before = t.offset();
        for (const Pair &p : pairs) {
            ASSERT_TRUE(serializePair(nullptr, &p, &t.stream, 0, 0, 0, nullptr));
        }
        uint32_t arrayBytes = (uint32_t)(t.offset() - before);
        uint32_t arrayStart = (uint32_t)before;
        EXPECT_EQ(
            QELCdrType_getNonPrimitiveArraySerializedSize(arrayStart, 3, sizeof(Pair), pairSize, 0, 0, pairs, nullptr),
            arrayBytes);
        EXPECT_EQ(QELCdrType_getNonPrimitivePointerArraySerializedSize(arrayStart, 3, sizeof(Pair), pairSize, 0, 0,
                                                                       pointers, nullptr),
                  arrayBytes);

        TestStream r(t.written());
        for (uint32_t i = 0; i < start; ++i) {
            uint8_t skipped = 0;
            ASSERT_TRUE(QELCdrStream_deserializeOctet(&r.stream, &skipped));
        }
        Pair back[3] = {};
        void *const targets[3] = {&back[0], &back[1], &back[2]};
        uint32_t length = 0;
        ASSERT_TRUE(QELCdrStream_deserializeNonPrimitivePointerSequence(&r.stream, targets, &length, 3, deserializePair,
                                                                        0, 0, nullptr, nullptr));
        EXPECT_EQ(length, 3u);
        EXPECT_EQ(back[1].l, 0x01020304);
        EXPECT_EQ(back[2].s, 7);
        ASSERT_TRUE(QELCdrStream_skipNonPrimitiveArray(&r.stream, 3, sizeof(Pair), skipPair, 0, 0, nullptr, nullptr));
        EXPECT_EQ(r.offset(), t.offset());
    }
}

TEST(CdrNonPrimitiveSequence, PointerSequenceRefusesAboveItsMaximumAndMissingElements)
{
    TestStream r(hexBytes("02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"));
    Pair back[2] = {};
    void *const targets[2] = {&back[0], nullptr};
    uint32_t length = 0;
    EXPECT_FALSE(QELCdrStream_deserializeNonPrimitivePointerSequence(&r.stream, targets, &length, 1, deserializePair, 0,
                                                                     0, nullptr, nullptr));
    EXPECT_EQ(length, 2u);
    TestStream again(hexBytes("02 00 00 00 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00"));
    EXPECT_FALSE(QELCdrStream_deserializeNonPrimitivePointerSequence(&again.stream, targets, &length, 2,
                                                                     deserializePair, 0, 0, nullptr, nullptr));
    EXPECT_EQ(back[0].l, 2);
}
