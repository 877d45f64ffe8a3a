#include <gtest/gtest.h>

#include <string.h>

#include <memory>

#include "cdr/KeyHash.h"

namespace {

struct KeyHashCopyCase {
    uint8_t length;
    uint8_t expectedLength;
    size_t octetsCopied;
};

TEST(MIGRtpsKeyHashCopy, CopiesAtMostSixteenOctetsAndKeepsTheLengthAndKind)
{
    const KeyHashCopyCase cases[] = {{0, 0, 0}, {5, 5, 5}, {16, 16, 16}, {20, 20, 16}, {255, 255, 16}};
    for (const auto &row : cases) {
        MIGRtpsKeyHash source;
        for (int i = 0; i < MIG_RTPS_KEY_HASH_MAX_LENGTH; ++i) {
            source.value[i] = (unsigned char)(0xA0 + i);
        }
        source.length = row.length;
        source.kind = MIG_RTPS_KEY_HASH_KIND_MD5;
        /* A record of its own on the heap: a write past it is caught by the address sanitizer. */
        std::unique_ptr<MIGRtpsKeyHash> destination(new MIGRtpsKeyHash);
        memset(destination->value, 0x11, sizeof(destination->value));
        destination->length = 3;
        destination->kind = 0;
        MIGRtpsKeyHash_copy(destination.get(), &source);
        EXPECT_EQ(row.expectedLength, destination->length) << (int)row.length;
        EXPECT_EQ(MIG_RTPS_KEY_HASH_KIND_MD5, destination->kind) << (int)row.length;
        for (size_t i = 0; i < MIG_RTPS_KEY_HASH_MAX_LENGTH; ++i) {
            EXPECT_EQ(i < row.octetsCopied ? source.value[i] : 0x11, destination->value[i])
                << (int)row.length << " octet " << i;
        }
    }
}

} // namespace
