#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "CdrModelEncoder.h"
#include "cdr/Md5.h"
#include "cdr/Stream.h"

/*
 * MD5 against a second implementation written the textbook way (a loop
 * over the 64 steps with the sine-derived constants computed at run time),
 * for random inputs given in random pieces at odd addresses, and the key
 * hash of a serialized key against its rule.
 */

namespace {

struct Md5Reference {
    uint32_t k[64];
    Md5Reference()
    {
        for (int i = 0; i < 64; ++i)
            k[i] = (uint32_t)(uint64_t)floor(fabs(sin((double)(i + 1))) * 4294967296.0);
    }
    std::vector<unsigned char> digest(const std::vector<unsigned char> &input) const
    {
        static const int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        std::vector<unsigned char> message = input;
        uint64_t bits = (uint64_t)input.size() * 8;
        message.push_back(0x80);
        while (message.size() % 64 != 56)
            message.push_back(0);
        for (int i = 0; i < 8; ++i)
            message.push_back((unsigned char)(bits >> (8 * i)));
        uint32_t h[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
        for (size_t block = 0; block < message.size(); block += 64) {
            uint32_t w[16];
            for (int i = 0; i < 16; ++i) {
                const unsigned char *p = &message[block + 4 * (size_t)i];
                w[i] = (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
            }
            uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
            for (int i = 0; i < 64; ++i) {
                uint32_t f;
                int g;
                if (i < 16) {
                    f = (b & c) | (~b & d);
                    g = i;
                } else if (i < 32) {
                    f = (d & b) | (~d & c);
                    g = (5 * i + 1) % 16;
                } else if (i < 48) {
                    f = b ^ c ^ d;
                    g = (3 * i + 5) % 16;
                } else {
                    f = c ^ (b | ~d);
                    g = (7 * i) % 16;
                }
                uint32_t sum = a + f + k[i] + w[g];
                a = d;
                d = c;
                c = b;
                b = b + ((sum << shifts[i]) | (sum >> (32 - shifts[i])));
            }
            h[0] += a;
            h[1] += b;
            h[2] += c;
            h[3] += d;
        }
        std::vector<unsigned char> out;
        for (uint32_t word : h) {
            for (int i = 0; i < 4; ++i)
                out.push_back((unsigned char)(word >> (8 * i)));
        }
        return out;
    }
};

std::vector<unsigned char> md5ModelBytes(CdrModelRandom &random, size_t length)
{
    std::vector<unsigned char> data(length);
    for (unsigned char &b : data)
        b = (unsigned char)random.next();
    return data;
}

} // namespace

TEST(CdrMd5Model, ReferenceKnowsTheRfcValue)
{
    Md5Reference reference;
    EXPECT_EQ(reference.k[0], 0xd76aa478u);
    EXPECT_EQ(reference.k[63], 0xeb86d391u);
    std::vector<unsigned char> abc = {'a', 'b', 'c'};
    std::vector<unsigned char> want = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                       0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    EXPECT_EQ(reference.digest(abc), want);
}

/* Random inputs up to a few blocks long, fed in random pieces (empty and negative lengths among them). */
TEST(CdrMd5Model, RandomPiecesAtOddAddressesAgreeWithTheReference)
{
    Md5Reference reference;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        CdrModelRandom random(seed);
        size_t length = random.chance(20) ? random.below(4000) : random.below(300);
        std::vector<unsigned char> data = md5ModelBytes(random, length);
        std::vector<unsigned char> want = reference.digest(data);
        /* The input at an odd address: whole blocks taken straight from it are not word aligned. */
        size_t shift = 1 + random.below(7);
        CdrExactWindow odd(data.data(), data.size(), shift);
        QELCdrMD5Context context;
        QELCdrMD5_init(&context);
        size_t at = 0;
        while (at < length) {
            size_t piece = random.chance(30) ? random.below(200) : random.below(70);
            if (piece > length - at)
                piece = length - at;
            QELCdrMD5_update(&context, odd.start + at, (int32_t)piece);
            if (random.chance(10))
                QELCdrMD5_update(&context, odd.start, -(int32_t)random.below(5));
            at += piece;
        }
        unsigned char digest[16];
        QELCdrMD5_final(&context, digest);
        ASSERT_EQ(std::vector<unsigned char>(digest, digest + 16), want) << "seed " << seed << " length " << length;
        QELCdrMD5_digest(digest, odd.start, (int32_t)length);
        ASSERT_EQ(std::vector<unsigned char>(digest, digest + 16), want) << "seed " << seed;
    }
}

/* The digest of a stream covers its start to its position; the key hash follows the size rule. */
TEST(CdrMd5Model, StreamDigestAndKeyHashFollowTheirRules)
{
    Md5Reference reference;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        CdrModelRandom random(seed);
        /* A key of long and string members, big-endian, as the key-hash streams write it. */
        CdrExactWindow window(nullptr, 256, seed % 8);
        QELCdrStream s;
        QELCdrStream_init(&s);
        QELCdrStream_setBuffer(&s, (char *)window.start, (int32_t)window.size);
        QELCdrStream_setEndianness(&s, 0);
        s.zeroPadding = QEL_TRUE;
        CdrModelEncoder model;
        model.little = false;
        uint32_t members = random.below(5);
        for (uint32_t i = 0; i < members; ++i) {
            if (random.chance(60)) {
                uint32_t value = random.next();
                ASSERT_TRUE(QELCdrStream_serializeUnsignedLong(&s, value));
                model.align(4);
                model.put(value, 4);
            } else {
                uint8_t value = (uint8_t)random.next();
                ASSERT_TRUE(QELCdrStream_serializeOctet(&s, value));
                model.put(value, 1);
            }
        }
        std::vector<unsigned char> key = model.bytes;
        ASSERT_EQ(std::vector<unsigned char>(window.start, window.start + key.size()), key);

        unsigned char digest[16];
        QELCdrStream_computeMD5(&s, digest);
        EXPECT_EQ(std::vector<unsigned char>(digest, digest + 16), reference.digest(key));
        EXPECT_EQ(QELCdrStream_getCurrentPositionOffset(&s), (int32_t)key.size());

        uint32_t maximum = (uint32_t)key.size() + random.below(12);
        QELBool force = random.chance(20) ? QEL_TRUE : QEL_FALSE;
        MIGRtpsKeyHash hash;
        memset(&hash, 0x5A, sizeof(hash));
        QELCdrStream_computeKeyHash(&s, maximum, force, &hash);
        std::vector<unsigned char> want;
        if (maximum <= 16 && !force) {
            want = key;
            want.resize(16, 0);
        } else {
            want = reference.digest(key);
        }
        EXPECT_EQ(std::vector<unsigned char>(hash.value, hash.value + 16), want)
            << "seed " << seed << " maximum " << maximum << " force " << force;
        EXPECT_EQ(hash.length, 16);

        MIGRtpsKeyHash record;
        memset(&record, 0, sizeof(record));
        record.kind = (uint8_t)(random.next() & 0xFEu);
        uint8_t kind = record.kind;
        MIGRtpsKeyHash_computeMd5(&record, key.data(), (int32_t)key.size());
        EXPECT_EQ(std::vector<unsigned char>(record.value, record.value + 16), reference.digest(key));
        EXPECT_EQ(record.length, 16);
        EXPECT_EQ(record.kind, kind | MIG_RTPS_KEY_HASH_KIND_MD5);
    }
}
