#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "cdr/StreamTestSupport.h"
#include "disc/BuiltinParameter.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(DISCBuiltinParameterList, AnEmptyListIsTheSentinelInTheStreamsOrder)
{
    for (bool bigEndian : {false, true}) {
        TestStream out(8);
        if (bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(DISCBuiltin_serializeSentinel(&out.stream));
        EXPECT_EQ(out.written(), bigEndian ? (Bytes{0x00, 0x01, 0x00, 0x00}) : (Bytes{0x01, 0x00, 0x00, 0x00}));
    }
    TestStream tooShort(3);
    EXPECT_FALSE(DISCBuiltin_serializeSentinel(&tooShort.stream));
    EXPECT_EQ(tooShort.offset(), 0);
}

TEST(DISCBuiltinParameterList, StringParametersCountTheirZeroAndPad)
{
    struct Case {
        const char *title;
        bool bigEndian;
        const char *text;
        Bytes expected;
    } cases[] = {
        {"abc, little-endian", false, "abc", {0x05, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00}},
        {"abc, big-endian", true, "abc", {0x00, 0x05, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 'a', 'b', 'c', 0x00}},
        {"empty string", false, "", {0x05, 0x00, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        TestStream out(32);
        if (c.bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(DISCBuiltin_serializeStringParameter(&out.stream, c.text, 256, 5));
        EXPECT_EQ(out.written(), c.expected);
    }
    /* The bound counts the zero: "abcd" needs 5. */
    TestStream out(32);
    EXPECT_FALSE(DISCBuiltin_serializeStringParameter(&out.stream, "abcd", 4, 5));
    EXPECT_EQ(out.offset(), 0);
    EXPECT_TRUE(DISCBuiltin_serializeStringParameter(&out.stream, "abcd", 5, 5));
}

TEST(DISCBuiltinParameterList, PrimitiveParametersTakeTheirKindsSizeUnaligned)
{
    const int64_t longLong = 0x0102030405060708LL;
    const int32_t word = 0x01020304;
    struct Case {
        const char *title;
        QELCdrPrimitiveKind kind;
        const void *value;
        Bytes expected;
    } cases[] = {
        {"long long", QEL_CDR_PRIMITIVE_LONG_LONG, &longLong, {0x02, 0x00, 0x08, 0x00, 8, 7, 6, 5, 4, 3, 2, 1}},
        {"long", QEL_CDR_PRIMITIVE_LONG, &word, {0x02, 0x00, 0x04, 0x00, 4, 3, 2, 1}},
        {"enumeration", QEL_CDR_PRIMITIVE_ENUM, &word, {0x02, 0x00, 0x04, 0x00, 4, 3, 2, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        /* Behind 4 octets, the 8-octet value lies at 8 mod 8... */
        TestStream out(32);
        ASSERT_TRUE(DISCBuiltin_serializePrimitiveParameter(&out.stream, c.value, c.kind, 2));
        EXPECT_EQ(out.written(), c.expected);
        /* ...and behind 8 more at 4 mod 8: still no padding before it. */
        TestStream shifted(32);
        ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&shifted.stream, 0));
        ASSERT_TRUE(DISCBuiltin_serializePrimitiveParameter(&shifted.stream, c.value, c.kind, 2));
        EXPECT_EQ(Bytes(shifted.bytes.begin() + 4, shifted.bytes.begin() + shifted.offset()), c.expected);
    }
}

TEST(DISCBuiltinParameterList, EightOctetSequenceElementsAlignFromTheValue)
{
    const uint64_t values[] = {0x1111111111111111ULL};
    TestStream out(64);
    ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&out.stream, 0));
    /* The value starts at 8: the count at 8, the element at 12 of the value's own 4... aligned to 8 from it. */
    ASSERT_TRUE(DISCBuiltin_serializeStringParameterWithLength(&out.stream, values, 1, 4,
                                                               QEL_CDR_PRIMITIVE_UNSIGNED_LONG_LONG, 9));
    EXPECT_EQ(Bytes(out.bytes.begin() + 4, out.bytes.begin() + 8), (Bytes{0x09, 0x00, 0x10, 0x00}));
    EXPECT_EQ(Bytes(out.bytes.begin() + 8, out.bytes.begin() + 16), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(out.offset(), 4 + 4 + 16);
}

QELBool writeTwoWords(void *, const void *sample, QELCdrStream *stream, QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    const uint32_t *words = (const uint32_t *)sample;
    return DISCBuiltin_serializeParameter(stream, &words[0], DISCBuiltin_serializeUnsignedLong, 0x0071, QEL_FALSE, 3,
                                          QEL_TRUE, nullptr, nullptr) &&
           DISCBuiltin_serializeParameter(stream, &words[1], DISCBuiltin_serializeUnsignedLong, 0x8005, QEL_FALSE, 3,
                                          QEL_TRUE, nullptr, nullptr);
}

QELBool writeNothingAndFail(void *, const void *, QELCdrStream *, QELBool, QELCdrEncapsulationId, QELBool, void *)
{
    return QEL_FALSE;
}

/* What a reader saw, and how it answers. */
struct Seen {
    uint32_t id;
    uint32_t length;
    int32_t window;
    Bytes value;
};
struct ReaderLog {
    std::vector<Seen> seen;
    bool defaultsSet = false;
    uint32_t refuseId = 0;
    int32_t consume = -1; /* octets to take; -1 all */
};

QELBool recordingReader(void *endpointData, QELBool *accepted, void *, QELCdrStream *stream, uint32_t id,
                        uint32_t length, QELBool, QELBool, void *)
{
    ReaderLog *log = (ReaderLog *)endpointData;
    const int32_t take = log->consume < 0 ? stream->bufferLength
                                          : (log->consume < stream->bufferLength ? log->consume : stream->bufferLength);
    log->seen.push_back(
        {id, length, stream->bufferLength,
         Bytes((unsigned char *)stream->currentPosition, (unsigned char *)stream->currentPosition + take)});
    stream->currentPosition += take;
    *accepted = id == log->refuseId ? QEL_FALSE : QEL_TRUE;
    return QEL_TRUE;
}

void setDefaults(void *sample)
{
    ((ReaderLog *)sample)->defaultsSet = true;
}

bool readList(const Bytes &input, ReaderLog *log, bool bigEndian = false)
{
    TestStream in(input);
    if (bigEndian) {
        in.setBigEndian();
    }
    return DISCBuiltin_deserializeParameterList(log, &in.stream, setDefaults, recordingReader, QEL_FALSE, QEL_TRUE, log,
                                                nullptr) != QEL_FALSE;
}

TEST(DISCBuiltinParameterList, WritesThenReadsBackInEitherOrder)
{
    const uint32_t words[2] = {0x01020304u, 0xA0B0C0D0u};
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        TestStream out(64);
        if (bigEndian) {
            out.setBigEndian();
        }
        ASSERT_TRUE(DISCBuiltin_serializeParameterList(&out.stream, words, writeTwoWords, QEL_FALSE, 3, QEL_TRUE,
                                                       nullptr, nullptr));
        ASSERT_EQ(out.offset(), 20);
        ReaderLog log;
        ASSERT_TRUE(readList(out.written(), &log, bigEndian));
        EXPECT_TRUE(log.defaultsSet);
        ASSERT_EQ(log.seen.size(), 2u);
        EXPECT_EQ(log.seen[0].id, 0x71u);
        EXPECT_EQ(log.seen[0].value, (Bytes{1, 2, 3, 4}));
        /* The vendor bit moves from 15 to 31. */
        EXPECT_EQ(log.seen[1].id, 0x80000005u);
        EXPECT_EQ(log.seen[1].value, (Bytes{0xA0, 0xB0, 0xC0, 0xD0}));
    }
    TestStream out(64);
    EXPECT_FALSE(DISCBuiltin_serializeParameterList(&out.stream, words, writeNothingAndFail, QEL_FALSE, 3, QEL_TRUE,
                                                    nullptr, nullptr));
    EXPECT_EQ(out.offset(), 0);
}

TEST(DISCBuiltinParameterList, ReaderIdsAndWalk)
{
    struct Case {
        const char *title;
        Bytes input;
        bool ok;
        std::vector<uint32_t> ids;
        std::vector<int32_t> windows;
    } cases[] = {
        {"must-understand bit 14 moves to 30",
         {0x99, 0x40, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         true,
         {0x40000099u},
         {0}},
        {"both high bits", {0x99, 0xC0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, true, {0xC0000099u}, {0}},
        {"extended header keeps the 32-bit id",
         {0x01, 0x3f, 0x08, 0x00, 0x45, 0x23, 0x01, 0x80, 0x04, 0x00, 0x00, 0x00, 1, 2, 3, 4, 0x01, 0x00, 0x00, 0x00},
         true,
         {0x80012345u},
         {4}},
        {"0x7f01 is an extended header",
         {0x01, 0x7f, 0x08, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         true,
         {5u},
         {0}},
        {"0xbf01 is an extended header",
         {0x01, 0xbf, 0x08, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         true,
         {5u},
         {0}},
        {"marker length 12 skips 4 octets",
         {0x01, 0x3f, 0x0c, 0x00, 0x05, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00,
          0xEE, 0xEE, 0xEE, 0xEE, 9,    9,    9,    9,    0x01, 0x00, 0x00, 0x00},
         true,
         {5u},
         {4}},
        {"the window is the declared value, not the rest of the buffer",
         {0x05, 0x00, 0x04, 0x00, 1, 2, 3, 4, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00},
         true,
         {5u, 6u},
         {4, 0}},
        {"no sentinel", {0x05, 0x00, 0x04, 0x00, 1, 2, 3, 4}, false, {5u}, {4}},
        {"length past the data", {0x05, 0x00, 0x08, 0x00, 1, 2, 3, 4}, false, {}, {}},
        {"sentinel with a length past the data", {0x01, 0x00, 0x04, 0x00}, false, {}, {}},
        {"negative extended length",
         {0x01, 0x3f, 0x08, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00},
         false,
         {},
         {}},
        {"truncated header", {0x05, 0x00, 0x04}, false, {}, {}},
        {"nothing after the sentinel is read", {0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x04, 0x00}, true, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.title);
        ReaderLog log;
        EXPECT_EQ(readList(c.input, &log), c.ok);
        EXPECT_TRUE(log.defaultsSet);
        std::vector<uint32_t> ids;
        std::vector<int32_t> windows;
        for (const Seen &s : log.seen) {
            ids.push_back(s.id);
            windows.push_back(s.window);
        }
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(windows, c.windows);
    }
}

TEST(DISCBuiltinParameterList, AReaderThatTakesLessDoesNotDisturbTheWalkAndARefusalFails)
{
    const Bytes input = {0x05, 0x00, 0x08, 0x00, 1, 2, 3, 4, 5,    6,    7,    8,
                         0x06, 0x00, 0x04, 0x00, 9, 9, 9, 9, 0x01, 0x00, 0x00, 0x00};
    ReaderLog partial;
    partial.consume = 2;
    ASSERT_TRUE(readList(input, &partial));
    ASSERT_EQ(partial.seen.size(), 2u);
    EXPECT_EQ(partial.seen[1].id, 6u);
    EXPECT_EQ(partial.seen[1].value, (Bytes{9, 9}));

    ReaderLog refusing;
    refusing.refuseId = 5;
    EXPECT_FALSE(readList(input, &refusing));
    EXPECT_EQ(refusing.seen.size(), 1u);
}

TEST(DISCBuiltinParameterList, AFailedParameterIsOverwrittenByTheNextOne)
{
    TestStream out(12);
    EXPECT_FALSE(DISCBuiltin_serializeStringParameter(&out.stream, "too long for this", 64, 5));
    EXPECT_EQ(out.offset(), 0);
    ASSERT_TRUE(DISCBuiltin_serializeStringParameter(&out.stream, "abc", 64, 5));
    EXPECT_EQ(out.written(), (Bytes{0x05, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00}));
}

} // namespace
