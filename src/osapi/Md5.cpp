#include "osapi/Md5.h"

#include <string.h>

namespace {

inline uint32_t rotateLeft(uint32_t value, uint32_t count)
{
    return (value << count) | (value >> (32 - count));
}

/* One step of each round: the new value of the register the step updates. */
inline uint32_t md5StepF(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t input, uint32_t shift)
{
    return b + rotateLeft(a + (d ^ (b & (c ^ d))) + input, shift);
}

inline uint32_t md5StepG(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t input, uint32_t shift)
{
    return b + rotateLeft(a + (c ^ (d & (b ^ c))) + input, shift);
}

inline uint32_t md5StepH(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t input, uint32_t shift)
{
    return b + rotateLeft(a + (b ^ c ^ d) + input, shift);
}

inline uint32_t md5StepI(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t input, uint32_t shift)
{
    return b + rotateLeft(a + (c ^ (b | ~d)) + input, shift);
}

} // namespace

/*
 * Every profile file is digested when it loads: the 64 steps are spelled out
 * so that the word indexes, constants and shifts are immediates rather than
 * table loads and a branch per step.
 */
void QELOsapiMd5_processBlock(uint32_t state[4], const uint8_t block[64])
{
    uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = (uint32_t)block[i * 4] | ((uint32_t)block[i * 4 + 1] << 8) | ((uint32_t)block[i * 4 + 2] << 16) |
                   ((uint32_t)block[i * 4 + 3] << 24);
    }
    uint32_t a = state[0];
    uint32_t b = state[1];
    uint32_t c = state[2];
    uint32_t d = state[3];
    a = md5StepF(a, b, c, d, words[0] + 0xd76aa478u, 7);
    d = md5StepF(d, a, b, c, words[1] + 0xe8c7b756u, 12);
    c = md5StepF(c, d, a, b, words[2] + 0x242070dbu, 17);
    b = md5StepF(b, c, d, a, words[3] + 0xc1bdceeeu, 22);
    a = md5StepF(a, b, c, d, words[4] + 0xf57c0fafu, 7);
    d = md5StepF(d, a, b, c, words[5] + 0x4787c62au, 12);
    c = md5StepF(c, d, a, b, words[6] + 0xa8304613u, 17);
    b = md5StepF(b, c, d, a, words[7] + 0xfd469501u, 22);
    a = md5StepF(a, b, c, d, words[8] + 0x698098d8u, 7);
    d = md5StepF(d, a, b, c, words[9] + 0x8b44f7afu, 12);
    c = md5StepF(c, d, a, b, words[10] + 0xffff5bb1u, 17);
    b = md5StepF(b, c, d, a, words[11] + 0x895cd7beu, 22);
    a = md5StepF(a, b, c, d, words[12] + 0x6b901122u, 7);
    d = md5StepF(d, a, b, c, words[13] + 0xfd987193u, 12);
    c = md5StepF(c, d, a, b, words[14] + 0xa679438eu, 17);
    b = md5StepF(b, c, d, a, words[15] + 0x49b40821u, 22);
    a = md5StepG(a, b, c, d, words[1] + 0xf61e2562u, 5);
    d = md5StepG(d, a, b, c, words[6] + 0xc040b340u, 9);
    c = md5StepG(c, d, a, b, words[11] + 0x265e5a51u, 14);
    b = md5StepG(b, c, d, a, words[0] + 0xe9b6c7aau, 20);
    a = md5StepG(a, b, c, d, words[5] + 0xd62f105du, 5);
    d = md5StepG(d, a, b, c, words[10] + 0x02441453u, 9);
    c = md5StepG(c, d, a, b, words[15] + 0xd8a1e681u, 14);
    b = md5StepG(b, c, d, a, words[4] + 0xe7d3fbc8u, 20);
    a = md5StepG(a, b, c, d, words[9] + 0x21e1cde6u, 5);
    d = md5StepG(d, a, b, c, words[14] + 0xc33707d6u, 9);
    c = md5StepG(c, d, a, b, words[3] + 0xf4d50d87u, 14);
    b = md5StepG(b, c, d, a, words[8] + 0x455a14edu, 20);
    a = md5StepG(a, b, c, d, words[13] + 0xa9e3e905u, 5);
    d = md5StepG(d, a, b, c, words[2] + 0xfcefa3f8u, 9);
    c = md5StepG(c, d, a, b, words[7] + 0x676f02d9u, 14);
    b = md5StepG(b, c, d, a, words[12] + 0x8d2a4c8au, 20);
    a = md5StepH(a, b, c, d, words[5] + 0xfffa3942u, 4);
    d = md5StepH(d, a, b, c, words[8] + 0x8771f681u, 11);
    c = md5StepH(c, d, a, b, words[11] + 0x6d9d6122u, 16);
    b = md5StepH(b, c, d, a, words[14] + 0xfde5380cu, 23);
    a = md5StepH(a, b, c, d, words[1] + 0xa4beea44u, 4);
    d = md5StepH(d, a, b, c, words[4] + 0x4bdecfa9u, 11);
    c = md5StepH(c, d, a, b, words[7] + 0xf6bb4b60u, 16);
    b = md5StepH(b, c, d, a, words[10] + 0xbebfbc70u, 23);
    a = md5StepH(a, b, c, d, words[13] + 0x289b7ec6u, 4);
    d = md5StepH(d, a, b, c, words[0] + 0xeaa127fau, 11);
    c = md5StepH(c, d, a, b, words[3] + 0xd4ef3085u, 16);
    b = md5StepH(b, c, d, a, words[6] + 0x04881d05u, 23);
    a = md5StepH(a, b, c, d, words[9] + 0xd9d4d039u, 4);
    d = md5StepH(d, a, b, c, words[12] + 0xe6db99e5u, 11);
    c = md5StepH(c, d, a, b, words[15] + 0x1fa27cf8u, 16);
    b = md5StepH(b, c, d, a, words[2] + 0xc4ac5665u, 23);
    a = md5StepI(a, b, c, d, words[0] + 0xf4292244u, 6);
    d = md5StepI(d, a, b, c, words[7] + 0x432aff97u, 10);
    c = md5StepI(c, d, a, b, words[14] + 0xab9423a7u, 15);
    b = md5StepI(b, c, d, a, words[5] + 0xfc93a039u, 21);
    a = md5StepI(a, b, c, d, words[12] + 0x655b59c3u, 6);
    d = md5StepI(d, a, b, c, words[3] + 0x8f0ccc92u, 10);
    c = md5StepI(c, d, a, b, words[10] + 0xffeff47du, 15);
    b = md5StepI(b, c, d, a, words[1] + 0x85845dd1u, 21);
    a = md5StepI(a, b, c, d, words[8] + 0x6fa87e4fu, 6);
    d = md5StepI(d, a, b, c, words[15] + 0xfe2ce6e0u, 10);
    c = md5StepI(c, d, a, b, words[6] + 0xa3014314u, 15);
    b = md5StepI(b, c, d, a, words[13] + 0x4e0811a1u, 21);
    a = md5StepI(a, b, c, d, words[4] + 0xf7537e82u, 6);
    d = md5StepI(d, a, b, c, words[11] + 0xbd3af235u, 10);
    c = md5StepI(c, d, a, b, words[2] + 0x2ad7d2bbu, 15);
    b = md5StepI(b, c, d, a, words[9] + 0xeb86d391u, 21);
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void QELOsapiMd5_begin(QELOsapiMd5Context *self)
{
    self->state[0] = 0x67452301;
    self->state[1] = 0xefcdab89;
    self->state[2] = 0x98badcfe;
    self->state[3] = 0x10325476;
    self->length = 0;
    self->pending = 0;
}

void QELOsapiMd5_add(QELOsapiMd5Context *self, const void *data, size_t length)
{
    const uint8_t *bytes = (const uint8_t *)data;
    self->length += length;
    if (self->pending > 0) {
        size_t taken = 64 - self->pending < length ? 64 - self->pending : length;
        memcpy(self->block + self->pending, bytes, taken);
        self->pending += taken;
        bytes += taken;
        length -= taken;
        if (self->pending < 64) {
            return;
        }
        QELOsapiMd5_processBlock(self->state, self->block);
        self->pending = 0;
    }
    while (length >= 64) {
        QELOsapiMd5_processBlock(self->state, bytes);
        bytes += 64;
        length -= 64;
    }
    memcpy(self->block, bytes, length);
    self->pending = length;
}

void QELOsapiMd5_end(QELOsapiMd5Context *self, uint8_t digest[16])
{
    /* Padding: a 1 bit, zeros, then the bit length, little-endian. */
    uint8_t tail[128] = {0};
    memcpy(tail, self->block, self->pending);
    tail[self->pending] = 0x80;
    size_t tailLength = self->pending < 56 ? 64 : 128;
    uint64_t bits = self->length * 8u;
    for (int i = 0; i < 8; ++i) {
        tail[tailLength - 8 + i] = (uint8_t)(bits >> (8 * i));
    }
    QELOsapiMd5_processBlock(self->state, tail);
    if (tailLength == 128) {
        QELOsapiMd5_processBlock(self->state, tail + 64);
    }
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            digest[i * 4 + j] = (uint8_t)(self->state[i] >> (8 * j));
        }
    }
}

void QELOsapiMd5_compute(uint8_t digest[16], const void *data, size_t length)
{
    QELOsapiMd5Context context;
    QELOsapiMd5_begin(&context);
    QELOsapiMd5_add(&context, data, length);
    QELOsapiMd5_end(&context, digest);
}
