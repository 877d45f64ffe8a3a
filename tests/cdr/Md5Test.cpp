#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "Md5OracleTable.h"
#include "StreamTestSupport.h"
#include "cdr/Md5.h"

namespace {

std::string hex(const unsigned char *digest)
{
    char text[33];
    for (int i = 0; i < 16; ++i) snprintf(text + 2 * i, 3, "%02x", digest[i]);
    return std::string(text, 32);
}

} // namespace

TEST(CdrMd5, RfcTestValues)
{
    struct Case {
        const char *input, *digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case &c : cases) {
        unsigned char digest[16];
        QELCdrMD5_digest(digest, c.input, (int32_t)strlen(c.input));
        EXPECT_EQ(hex(digest), c.digest) << c.input;
    }
}

/* Every length 0..200 of pseudo-random bytes against the digests of an outside implementation. */
TEST(CdrMd5, AgreesWithTheOracleForEveryLengthUpTo200)
{
    Md5OracleInput generator;
    for (int length = 0; length <= 200; ++length) {
        std::vector<unsigned char> data((size_t)length);
        for (unsigned char &b : data) b = generator.next();
        unsigned char digest[16];
        QELCdrMD5_digest(digest, data.data(), length);
        EXPECT_EQ(hex(digest), kMd5OracleDigests[length]) << length;
    }
}

TEST(CdrMd5, PiecesGiveTheSameDigestAsTheWhole)
{
    std::vector<unsigned char> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = (unsigned char)(i * 7 + 3);
    unsigned char whole[16];
    QELCdrMD5_digest(whole, data.data(), (int32_t)data.size());
    for (int piece : {1, 63, 64, 65}) {
        QELCdrMD5Context context;
        QELCdrMD5_init(&context);
        for (size_t at = 0; at < data.size(); at += (size_t)piece) {
            int32_t n = (int32_t)std::min<size_t>((size_t)piece, data.size() - at);
            QELCdrMD5_update(&context, data.data() + at, n);
            QELCdrMD5_update(&context, data.data(), 0);
            QELCdrMD5_update(&context, data.data(), -5);
        }
        unsigned char digest[16];
        QELCdrMD5_final(&context, digest);
        EXPECT_EQ(hex(digest), hex(whole)) << piece;
    }
    /* A block at an odd address. */
    QELCdrMD5Context a, b;
    QELCdrMD5_init(&a);
    QELCdrMD5_init(&b);
    QELCdrMD5_transform(&a, data.data() + 1);
    std::vector<unsigned char> copy(data.begin() + 1, data.begin() + 65);
    QELCdrMD5_transform(&b, copy.data());
    EXPECT_EQ(memcmp(a.state, b.state, sizeof(a.state)), 0);
}

TEST(CdrMd5, StreamDigestCoversStartToPositionAndLeavesTheStream)
{
    TestStream t(32);
    ASSERT_TRUE(QELCdrStream_serializeChar(&t.stream, 'a'));
    ASSERT_TRUE(QELCdrStream_serializeChar(&t.stream, 'b'));
    ASSERT_TRUE(QELCdrStream_serializeChar(&t.stream, 'c'));
    unsigned char digest[16];
    QELCdrStream_computeMD5(&t.stream, digest);
    EXPECT_EQ(hex(digest), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(t.offset(), 3);
}

TEST(CdrMd5, KeyHashRecordKeepsTheOtherKindBits)
{
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    keyHash.kind = 0x80;
    MIGRtpsKeyHash_computeMd5(&keyHash, "abc", 3);
    EXPECT_EQ(hex(keyHash.value), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(keyHash.length, 16);
    EXPECT_EQ(keyHash.kind, 0x81);
}
