#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "cdr/Md5.h"
#include "cdr/String.h"

namespace {

/* The key stream as the plug-ins set it up: big-endian, zero padding, no header, reused. */
struct KeyStream : TestStream {
    KeyStream() : TestStream(64, 0xEE, QEL_TRUE)
    {
        setBigEndian();
        QELCdrStream_resetPosition(&stream);
        stream.inParameterList = 1;
    }
};

} // namespace

TEST(CdrKeyHash, SmallKeyIsItsBigEndianBytesPaddedWithZeros)
{
    KeyStream k;
    ASSERT_TRUE(QELCdrStream_serializeLong(&k.stream, 0x01020304));
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0xAA, sizeof(keyHash));
    QELCdrStream_computeKeyHash(&k.stream, 4, QEL_FALSE, &keyHash);
    EXPECT_EQ(std::vector<unsigned char>(keyHash.value, keyHash.value + 16),
              hexBytes("01 02 03 04 00 00 00 00 00 00 00 00 00 00 00 00"));
    EXPECT_EQ(keyHash.length, 16);
}

TEST(CdrKeyHash, UnboundedStringKeyIsHashed)
{
    KeyStream k;
    ASSERT_TRUE(QELCdrStream_serializeString(&k.stream, "abc", 0x7FFFFFFFu));
    EXPECT_EQ(k.written(), hexBytes("00 00 00 04 61 62 63 00"));
    MIGRtpsKeyHash keyHash;
    QELCdrStream_computeKeyHash(&k.stream, 0xFFFFFFFFu, QEL_FALSE, &keyHash);
    unsigned char expected[16];
    const unsigned char bytes[] = {0, 0, 0, 4, 'a', 'b', 'c', 0};
    QELCdrMD5_digest(expected, bytes, 8);
    EXPECT_EQ(memcmp(keyHash.value, expected, 16), 0);
}

TEST(CdrKeyHash, MaximumAboveSixteenHashesEvenAShortValueAndForcingHashesAlways)
{
    for (uint32_t maximum : {17u, 4u}) {
        KeyStream k;
        ASSERT_TRUE(QELCdrStream_serializeLong(&k.stream, 7));
        MIGRtpsKeyHash keyHash;
        QELCdrStream_computeKeyHash(&k.stream, maximum, maximum == 4u, &keyHash);
        unsigned char expected[16];
        QELCdrStream_computeMD5(&k.stream, expected);
        EXPECT_EQ(memcmp(keyHash.value, expected, 16), 0) << maximum;
    }
}
