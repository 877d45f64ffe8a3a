#include "cdr/Md5.h"

#include <string.h>

namespace {

inline uint32_t rotateLeft(uint32_t x, uint32_t n) { return (x << n) | (x >> (32u - n)); }
inline uint32_t roundF(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t roundG(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t roundH(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t roundI(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

#define QEL_MD5_STEP(f, a, b, c, d, x, s, t) (a) = (b) + rotateLeft((a) + f((b), (c), (d)) + (x) + (uint32_t)(t), (s))

void encodeLittleEndian(unsigned char *out, const uint32_t *in, int count)
{
    for (int i = 0; i < count; ++i) {
        out[4 * i] = (unsigned char)in[i];
        out[4 * i + 1] = (unsigned char)(in[i] >> 8);
        out[4 * i + 2] = (unsigned char)(in[i] >> 16);
        out[4 * i + 3] = (unsigned char)(in[i] >> 24);
    }
}

} // namespace

void QELCdrMD5_init(QELCdrMD5Context *context)
{
    context->bitCount[0] = 0;
    context->bitCount[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
}

void QELCdrMD5_transform(QELCdrMD5Context *context, const unsigned char block[64])
{
    /* Words are read byte by byte, so a block at any address is fine. */
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        x[i] = (uint32_t)block[4 * i] | ((uint32_t)block[4 * i + 1] << 8) | ((uint32_t)block[4 * i + 2] << 16) |
               ((uint32_t)block[4 * i + 3] << 24);
    }
    uint32_t a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3];

    QEL_MD5_STEP(roundF, a, b, c, d, x[0], 7, 0xd76aa478);
    QEL_MD5_STEP(roundF, d, a, b, c, x[1], 12, 0xe8c7b756);
    QEL_MD5_STEP(roundF, c, d, a, b, x[2], 17, 0x242070db);
    QEL_MD5_STEP(roundF, b, c, d, a, x[3], 22, 0xc1bdceee);
    QEL_MD5_STEP(roundF, a, b, c, d, x[4], 7, 0xf57c0faf);
    QEL_MD5_STEP(roundF, d, a, b, c, x[5], 12, 0x4787c62a);
    QEL_MD5_STEP(roundF, c, d, a, b, x[6], 17, 0xa8304613);
    QEL_MD5_STEP(roundF, b, c, d, a, x[7], 22, 0xfd469501);
    QEL_MD5_STEP(roundF, a, b, c, d, x[8], 7, 0x698098d8);
    QEL_MD5_STEP(roundF, d, a, b, c, x[9], 12, 0x8b44f7af);
    QEL_MD5_STEP(roundF, c, d, a, b, x[10], 17, 0xffff5bb1);
    QEL_MD5_STEP(roundF, b, c, d, a, x[11], 22, 0x895cd7be);
    QEL_MD5_STEP(roundF, a, b, c, d, x[12], 7, 0x6b901122);
    QEL_MD5_STEP(roundF, d, a, b, c, x[13], 12, 0xfd987193);
    QEL_MD5_STEP(roundF, c, d, a, b, x[14], 17, 0xa679438e);
    QEL_MD5_STEP(roundF, b, c, d, a, x[15], 22, 0x49b40821);

    QEL_MD5_STEP(roundG, a, b, c, d, x[1], 5, 0xf61e2562);
    QEL_MD5_STEP(roundG, d, a, b, c, x[6], 9, 0xc040b340);
    QEL_MD5_STEP(roundG, c, d, a, b, x[11], 14, 0x265e5a51);
    QEL_MD5_STEP(roundG, b, c, d, a, x[0], 20, 0xe9b6c7aa);
    QEL_MD5_STEP(roundG, a, b, c, d, x[5], 5, 0xd62f105d);
    QEL_MD5_STEP(roundG, d, a, b, c, x[10], 9, 0x02441453);
    QEL_MD5_STEP(roundG, c, d, a, b, x[15], 14, 0xd8a1e681);
    QEL_MD5_STEP(roundG, b, c, d, a, x[4], 20, 0xe7d3fbc8);
    QEL_MD5_STEP(roundG, a, b, c, d, x[9], 5, 0x21e1cde6);
    QEL_MD5_STEP(roundG, d, a, b, c, x[14], 9, 0xc33707d6);
    QEL_MD5_STEP(roundG, c, d, a, b, x[3], 14, 0xf4d50d87);
    QEL_MD5_STEP(roundG, b, c, d, a, x[8], 20, 0x455a14ed);
    QEL_MD5_STEP(roundG, a, b, c, d, x[13], 5, 0xa9e3e905);
    QEL_MD5_STEP(roundG, d, a, b, c, x[2], 9, 0xfcefa3f8);
    QEL_MD5_STEP(roundG, c, d, a, b, x[7], 14, 0x676f02d9);
    QEL_MD5_STEP(roundG, b, c, d, a, x[12], 20, 0x8d2a4c8a);

    QEL_MD5_STEP(roundH, a, b, c, d, x[5], 4, 0xfffa3942);
    QEL_MD5_STEP(roundH, d, a, b, c, x[8], 11, 0x8771f681);
    QEL_MD5_STEP(roundH, c, d, a, b, x[11], 16, 0x6d9d6122);
    QEL_MD5_STEP(roundH, b, c, d, a, x[14], 23, 0xfde5380c);
    QEL_MD5_STEP(roundH, a, b, c, d, x[1], 4, 0xa4beea44);
    QEL_MD5_STEP(roundH, d, a, b, c, x[4], 11, 0x4bdecfa9);
    QEL_MD5_STEP(roundH, c, d, a, b, x[7], 16, 0xf6bb4b60);
    QEL_MD5_STEP(roundH, b, c, d, a, x[10], 23, 0xbebfbc70);
    QEL_MD5_STEP(roundH, a, b, c, d, x[13], 4, 0x289b7ec6);
    QEL_MD5_STEP(roundH, d, a, b, c, x[0], 11, 0xeaa127fa);
    QEL_MD5_STEP(roundH, c, d, a, b, x[3], 16, 0xd4ef3085);
    QEL_MD5_STEP(roundH, b, c, d, a, x[6], 23, 0x04881d05);
    QEL_MD5_STEP(roundH, a, b, c, d, x[9], 4, 0xd9d4d039);
    QEL_MD5_STEP(roundH, d, a, b, c, x[12], 11, 0xe6db99e5);
    QEL_MD5_STEP(roundH, c, d, a, b, x[15], 16, 0x1fa27cf8);
    QEL_MD5_STEP(roundH, b, c, d, a, x[2], 23, 0xc4ac5665);

    QEL_MD5_STEP(roundI, a, b, c, d, x[0], 6, 0xf4292244);
    QEL_MD5_STEP(roundI, d, a, b, c, x[7], 10, 0x432aff97);
    QEL_MD5_STEP(roundI, c, d, a, b, x[14], 15, 0xab9423a7);
    QEL_MD5_STEP(roundI, b, c, d, a, x[5], 21, 0xfc93a039);
    QEL_MD5_STEP(roundI, a, b, c, d, x[12], 6, 0x655b59c3);
    QEL_MD5_STEP(roundI, d, a, b, c, x[3], 10, 0x8f0ccc92);
    QEL_MD5_STEP(roundI, c, d, a, b, x[10], 15, 0xffeff47d);
    QEL_MD5_STEP(roundI, b, c, d, a, x[1], 21, 0x85845dd1);
    QEL_MD5_STEP(roundI, a, b, c, d, x[8], 6, 0x6fa87e4f);
    QEL_MD5_STEP(roundI, d, a, b, c, x[15], 10, 0xfe2ce6e0);
    QEL_MD5_STEP(roundI, c, d, a, b, x[6], 15, 0xa3014314);
    QEL_MD5_STEP(roundI, b, c, d, a, x[13], 21, 0x4e0811a1);
    QEL_MD5_STEP(roundI, a, b, c, d, x[4], 6, 0xf7537e82);
    QEL_MD5_STEP(roundI, d, a, b, c, x[11], 10, 0xbd3af235);
    QEL_MD5_STEP(roundI, c, d, a, b, x[2], 15, 0x2ad7d2bb);
    QEL_MD5_STEP(roundI, b, c, d, a, x[9], 21, 0xeb86d391);

    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
}

void QELCdrMD5_update(QELCdrMD5Context *context, const void *data, int32_t length)
{
    if (length <= 0) {
        return;
    }
    const unsigned char *input = (const unsigned char *)data;
    uint32_t used = (context->bitCount[0] >> 3) & 0x3Fu;
    uint32_t bits = (uint32_t)length << 3;
    context->bitCount[0] += bits;
    if (context->bitCount[0] < bits) {
        context->bitCount[1] += 1;
    }
    context->bitCount[1] += (uint32_t)length >> 29;

    uint32_t room = 64u - used;
    uint32_t count = (uint32_t)length;
    uint32_t i = 0;
    if (count >= room) {
        memcpy(context->buffer + used, input, room);
        QELCdrMD5_transform(context, context->buffer);
        for (i = room; i + 63 < count; i += 64) {
            QELCdrMD5_transform(context, input + i);
        }
        used = 0;
    }
    memcpy(context->buffer + used, input + i, count - i);
}

void QELCdrMD5_final(QELCdrMD5Context *context, unsigned char digest[16])
{
    static const unsigned char kPadding[64] = {0x80};
    unsigned char bits[8];
    encodeLittleEndian(bits, context->bitCount, 2);
    uint32_t used = (context->bitCount[0] >> 3) & 0x3Fu;
    uint32_t padding = used < 56 ? 56 - used : 120 - used;
    QELCdrMD5_update(context, kPadding, (int32_t)padding);
    QELCdrMD5_update(context, bits, 8);
    encodeLittleEndian(digest, context->state, 4);
    memset(context, 0, sizeof(*context));
}

void QELCdrMD5_digest(unsigned char digest[16], const void *data, int32_t length)
{
    QELCdrMD5Context context;
    QELCdrMD5_init(&context);
    QELCdrMD5_update(&context, data, length);
    QELCdrMD5_final(&context, digest);
}

void QELCdrStream_computeMD5(const QELCdrStream *stream, unsigned char digest[16])
{
    QELCdrMD5_digest(digest, stream->bufferStart, (int32_t)(stream->currentPosition - stream->bufferStart));
}

void MIGRtpsKeyHash_computeMd5(MIGRtpsKeyHash *keyHash, const void *data, int32_t length)
{
    QELCdrMD5_digest(keyHash->value, data, length);
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
    keyHash->kind |= MIG_RTPS_KEY_HASH_KIND_MD5;
}

void QELCdrStream_computeKeyHash(const QELCdrStream *keyStream, uint32_t maximumKeySize, QELBool forceMd5,
                                 MIGRtpsKeyHash *keyHash)
{
    int32_t length = (int32_t)(keyStream->currentPosition - keyStream->bufferStart);
    if (maximumKeySize <= MIG_RTPS_KEY_HASH_MAX_LENGTH && !forceMd5 && length <= MIG_RTPS_KEY_HASH_MAX_LENGTH) {
        memset(keyHash->value, 0, sizeof(keyHash->value));
        if (length > 0) {
            memcpy(keyHash->value, keyStream->bufferStart, (size_t)length);
        }
    } else {
        QELCdrStream_computeMD5(keyStream, keyHash->value);
    }
    keyHash->length = MIG_RTPS_KEY_HASH_MAX_LENGTH;
}
