#include <gtest/gtest.h>

#include <vector>

#include "cdr/ParameterList.h"
#include "xcdr/InterpreterStream.h"

namespace {

struct Buffer {
    explicit Buffer(std::vector<unsigned char> bytes, uint8_t little = 1) : data(std::move(bytes))
    {
        memset(&stream, 0, sizeof(stream));
        QELXCdrStream_initializeWithBuffer(&stream, (char *)data.data(), (int32_t)data.size());
        QELCdrStream_setEndianness(&stream, little);
    }
    int32_t offset() const { return (int32_t)(stream.currentPosition - (char *)data.data()); }
    std::vector<unsigned char> data;
    QELCdrStream stream;
};

} // namespace

TEST(InterpreterStream, SerializeMemberHeaderWithAndWithoutNextInt)
{
    Buffer b(std::vector<unsigned char>(8, 0xEE));
    QELBool failed = QEL_TRUE;
    char *placeholder = QELXCdrStream_serializeMemberHeader(&b.stream, &failed, 5, QEL_FALSE, 4);
    EXPECT_FALSE(failed);
    EXPECT_EQ(placeholder, (char *)b.data.data() + 4);
    EXPECT_EQ(b.data, (std::vector<unsigned char>{0x05, 0, 0, 0x40, 0, 0, 0, 0}));

    Buffer c(std::vector<unsigned char>(4, 0xEE));
    EXPECT_EQ(QELXCdrStream_serializeMemberHeader(&c.stream, &failed, 5, QEL_FALSE, 2), nullptr);
    EXPECT_FALSE(failed);
    EXPECT_EQ(c.data, (std::vector<unsigned char>{0x05, 0, 0, 0x20}));

    Buffer big(std::vector<unsigned char>(4, 0xEE), 0);
    EXPECT_EQ(QELXCdrStream_serializeMemberHeader(&big.stream, &failed, 0x0ABCDEF, QEL_TRUE, 3), nullptr);
    EXPECT_EQ(big.data, (std::vector<unsigned char>{0xB0, 0xAB, 0xCD, 0xEF}));

    /* No room for the NEXTINT: failure, and the position stays. */
    Buffer shortBuffer(std::vector<unsigned char>(6, 0xEE));
    EXPECT_EQ(QELXCdrStream_serializeMemberHeader(&shortBuffer.stream, &failed, 5, QEL_FALSE, 4), nullptr);
    EXPECT_TRUE(failed);
    EXPECT_EQ(shortBuffer.offset(), 0);
}

struct MemberHeaderCase {
    std::vector<unsigned char> bytes;
    bool ok;
    uint32_t id;
    uint32_t length;
    bool mustUnderstand;
    int32_t bodyOffset; /* where the position is left */
};

TEST(InterpreterStream, DeserializeMemberHeaderLengthCodes)
{
    const MemberHeaderCase cases[] = {
        {{0x07, 0, 0, 0x50, 3, 0, 0, 0, 1, 2, 3}, true, 7, 7, false, 4},   /* LC 5: NEXTINT + 4, position at it */
        {{0x07, 0, 0, 0x40, 3, 0, 0, 0, 1, 2, 3}, true, 7, 3, false, 8},   /* LC 4: position after NEXTINT */
        {{0x01, 0, 0, 0x80 | 0x30, 1, 2, 3, 4, 5, 6, 7, 8}, true, 1, 8, true, 4}, /* LC 3, must understand */
        {{0x02, 0, 0, 0x60, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 2, 12, false, 4}, /* LC 6: 4 x 2 + 4 */
        {{0x02, 0, 0, 0x70, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true, 2, 12, false, 4}, /* LC 7: 8 x 1 + 4 */
        {{0x07, 0, 0, 0x50, 8, 0, 0, 0, 1, 2, 3}, false, 0, 0, false, 0},  /* body past the data */
        {{0x07, 0, 0, 0x70, 0xFF, 0xFF, 0xFF, 0xFF}, false, 0, 0, false, 0}, /* 8 x NEXTINT overflows 32 bits */
        {{0x07, 0, 0, 0x40, 3, 0}, false, 0, 0, false, 0},                 /* truncated NEXTINT */
        {{0x07, 0, 0, 0x10}, false, 0, 0, false, 0},                       /* LC 1 body missing */
    };
    for (const MemberHeaderCase &c : cases) {
        Buffer b(c.bytes);
        QELCdrStreamWindow window = {};
        uint32_t id = 0, length = 0;
        QELBool mustUnderstand = QEL_FALSE;
        QELBool ok = QELXCdrStream_deserializeMemberHeader(&b.stream, &window, &id, &length, &mustUnderstand);
        ASSERT_EQ(ok != 0, c.ok) << (int)c.bytes[3];
        EXPECT_EQ(b.offset(), c.bodyOffset);
        if (!c.ok) continue;
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(mustUnderstand != 0, c.mustUnderstand);
        EXPECT_EQ(b.stream.bufferLength, (int32_t)c.length);
        EXPECT_EQ(b.stream.bufferStart, b.stream.currentPosition);
        EXPECT_EQ(window.bufferLength, (int32_t)c.bytes.size());
    }
}

TEST(InterpreterStream, EncapsulationHeaderLeavesTheOrigin)
{
    Buffer b({0x00, 0x0B, 0x00, 0x00}, 0);
    ASSERT_TRUE(QELCdrStream_deserializeEncapsulation(&b.stream));
    EXPECT_EQ(b.stream.encapsulationId, 11);
    EXPECT_EQ(b.stream.streamEndianness, 1);
    EXPECT_EQ(b.stream.alignmentOrigin, (char *)b.data.data());

    Buffer out(std::vector<unsigned char>(4, 0xEE));
    out.stream.encapsulationId = 7;
    ASSERT_TRUE(QELCdrStream_serializeEncapsulation(&out.stream));
    EXPECT_EQ(out.data, (std::vector<unsigned char>{0, 7, 0, 0}));
    Buffer tooShort({0, 7, 0});
    EXPECT_FALSE(QELCdrStream_deserializeEncapsulation(&tooShort.stream));
    EXPECT_EQ(tooShort.offset(), 0);
}

TEST(InterpreterStream, ParameterHeadersRoundTripAndSkip)
{
    Buffer b(std::vector<unsigned char>(32, 0xEE));
    b.stream.zeroPadding = 1;
    QELCdrStreamWindow window = {};
    char *lengthPosition = QELXCdrStream_serializeParameterHeader(&b.stream, &window, QEL_FALSE, 3, QEL_TRUE);
    ASSERT_NE(lengthPosition, nullptr);
    unsigned char octet = 9;
    ASSERT_TRUE(QELCdrStream_serializePrimitive(&b.stream, &octet, 1, 1));
    ASSERT_TRUE(QELXCdrStream_finishParameterHeader(&b.stream, &window, QEL_FALSE, lengthPosition));
    EXPECT_EQ(b.stream.bufferLength, 32);
    EXPECT_EQ(b.stream.bufferStart, (char *)b.data.data());
    ASSERT_TRUE(QELCdrStream_serializeParameterListEnd(&b.stream));
    EXPECT_EQ(std::vector<unsigned char>(b.data.begin(), b.data.begin() + 12),
              (std::vector<unsigned char>{0x03, 0x40, 4, 0, 9, 0, 0, 0, 0x02, 0x7F, 0, 0}));

    Buffer r(std::vector<unsigned char>(b.data.begin(), b.data.begin() + 12));
    QELBool sentinel = QEL_TRUE;
    ASSERT_TRUE(QELXCdrStream_skipParameter(&r.stream, &sentinel));
    EXPECT_FALSE(sentinel);
    EXPECT_EQ(r.offset(), 8);
    EXPECT_EQ(r.stream.bufferLength, 12);
    ASSERT_TRUE(QELXCdrStream_skipParameter(&r.stream, &sentinel));
    EXPECT_TRUE(sentinel);
    Buffer plainSentinel({0x02, 0x3F, 0, 0});
    ASSERT_TRUE(QELXCdrStream_skipParameter(&plainSentinel.stream, &sentinel));
    EXPECT_TRUE(sentinel);
    EXPECT_FALSE(QELXCdrStream_skipParameter(&r.stream, &sentinel));

    /* A length past the data fails without moving. */
    Buffer bad({0x03, 0x40, 8, 0, 1, 2});
    uint32_t id = 0, length = 0;
    QELBool extended = QEL_FALSE;
    EXPECT_FALSE(QELXCdrStream_deserializeParameterHeader(&bad.stream, &window, &id, &length, &extended, nullptr));
    EXPECT_EQ(bad.offset(), 0);
}

TEST(InterpreterStream, CountingStreamsPassOverHeaders)
{
    Buffer b(std::vector<unsigned char>(40, 0));
    ASSERT_TRUE(QELCdrStream_incrementCurrentPosition(&b.stream, 1));
    ASSERT_TRUE(QELXCdrStream_skipMemberHeader(&b.stream, 4));
    EXPECT_EQ(b.offset(), 12);
    ASSERT_TRUE(QELXCdrStream_skipMemberHeader(&b.stream, 2));
    EXPECT_EQ(b.offset(), 16);
    QELCdrStreamWindow window = {};
    ASSERT_TRUE(QELXCdrStream_skipParameterHeader(&b.stream, &window, QEL_TRUE));
    EXPECT_EQ(b.offset(), 28);
    EXPECT_EQ(b.stream.bufferStart, b.stream.currentPosition); /* the window starts at the position */
    EXPECT_EQ(b.stream.bufferLength, 40 - 28);
    EXPECT_EQ(b.stream.alignmentOrigin, b.stream.currentPosition);
    EXPECT_EQ(window.bufferLength, 40);
    ASSERT_TRUE(QELXCdrStream_skipParameterHeader(&b.stream, nullptr, QEL_FALSE));
    EXPECT_FALSE(QELXCdrStream_skipParameterHeader(&b.stream, nullptr, QEL_TRUE));
}
