#include <gtest/gtest.h>
#include <zlib.h>

#include <string.h>

#include <random>
#include <vector>

#include "cdr/Md5.h"
#include "mig/Crc32.h"
#include "mig/Rtps.h"
#include "reda/Buffer.h"

TEST(Crc32, CheckValueAndZlibOverRandomGatherSplits)
{
    EXPECT_EQ(0xCBF43926u, MIGCrc32_update(0, "123456789", 9));
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<unsigned char> message(random() % 3000);
        for (unsigned char &byte : message) {
            byte = (unsigned char)random();
        }
        uint32_t expected = (uint32_t)crc32(0L, message.data(), (uInt)message.size());
        uint32_t chained = 0;
        size_t offset = 0;
        while (offset < message.size()) {
            size_t piece = 1 + random() % 40;
            if (piece > message.size() - offset) {
                piece = message.size() - offset;
            }
            chained = MIGCrc32_update(chained, message.data() + offset, piece);
            offset += piece;
        }
        ASSERT_EQ(expected, chained) << "size " << message.size();
    }
}

TEST(SubmessageName, TableAndOutside)
{
    EXPECT_STREQ("ACK", MIGRtps_getSubmessageName(6));
    EXPECT_STREQ("DATA_FRAG_X", MIGRtps_getSubmessageName(22));
    EXPECT_STREQ("HEARTBEAT_VIRTUAL", MIGRtps_getSubmessageName(30));
    EXPECT_EQ(nullptr, MIGRtps_getSubmessageName(31));
    EXPECT_EQ(nullptr, MIGRtps_getSubmessageName(-1));
}

TEST(InlineQosSkip, WalksToTheSentinelOrFails)
{
    struct Case {
        std::vector<unsigned char> bytes;
        bool bigEndian;
        bool ok;
        size_t consumed;
    };
    const Case cases[] = {
        {{0x70, 0, 4, 0, 1, 2, 3, 4, 1, 0, 0, 0}, false, true, 12},
        {{0, 0x70, 0, 4, 1, 2, 3, 4, 0, 1, 0, 0}, true, true, 12},
        {{0x70, 0, 3, 0, 1, 2, 3, 4, 1, 0, 0, 0}, false, false, 0}, /* length not a multiple of 4 */
        {{0x70, 0, 8, 0, 1, 2, 3, 4, 1, 0, 0, 0}, false, false, 0}, /* runs past the end */
        {{0x70, 0, 4, 0, 1, 2, 3, 4, 1, 0}, false, false, 0},       /* sentinel header cut */
        {{}, false, false, 0},
    };
    for (const Case &c : cases) {
        const unsigned char *cursor = c.bytes.data();
        EXPECT_EQ(c.ok, (bool)MIGRtpsInlineQos_skip(&cursor, c.bigEndian, (int32_t)c.bytes.size()));
        if (c.ok) {
            EXPECT_EQ(c.bytes.data() + c.consumed, cursor);
        }
    }
}

TEST(KeyHashToString, NeedsTwiceTheLengthPlusFive)
{
    MIGRtpsKeyHash keyHash = {{0xAB, 0x01, 0xFF}, 3, 0};
    char text[16];
    REDABuffer buffer = {10, text};
    EXPECT_EQ(nullptr, MIGRtpsKeyHash_toString(&keyHash, &buffer));
    buffer.length = 11;
    EXPECT_EQ(text, MIGRtpsKeyHash_toString(&keyHash, &buffer));
    EXPECT_STREQ("(03)ab01ff", text);
    EXPECT_EQ(11, buffer.length);
    MIGRtpsKeyHash tooLong = {{0}, 17, 0};
    buffer.length = 16;
    EXPECT_EQ(nullptr, MIGRtpsKeyHash_toString(&tooLong, &buffer));
}

TEST(KeyHashToString, PrintsTheDigestTheKeyHashFunctionsMake)
{
    MIGRtpsKeyHash keyHash;
    memset(&keyHash, 0, sizeof(keyHash));
    MIGRtpsKeyHash_computeMd5(&keyHash, "abc", 3);
    char text[40];
    REDABuffer buffer = {(int32_t)sizeof(text), text};
    ASSERT_EQ(text, MIGRtpsKeyHash_toString(&keyHash, &buffer));
    EXPECT_STREQ("(16)900150983cd24fb0d6963f7d28e17f72", text);
    EXPECT_EQ(MIG_RTPS_KEY_HASH_KIND_MD5, keyHash.kind & MIG_RTPS_KEY_HASH_KIND_MD5);
}

#include "mig/MigLog.h"

TEST(MigLog, CodesAreUniqueAndOfTheModule)
{
    const uint32_t codes[] = {
#define MIG_TEST_CODE(NAME, CODE, FORMAT) CODE,
        MIG_LOG_MESSAGES(MIG_TEST_CODE)
#undef MIG_TEST_CODE
    };
    const size_t count = sizeof(codes) / sizeof(codes[0]);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(0x20Au, codes[i] >> 16);
        for (size_t j = i + 1; j < count; ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
}
