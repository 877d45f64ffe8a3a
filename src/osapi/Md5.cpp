#include "osapi/Md5.h"

#include <string.h>

namespace {

/* Per-round shift amounts and the sine-derived constants of RFC 1321. */
const uint32_t kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

const uint32_t kConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

uint32_t rotateLeft(uint32_t value, uint32_t count)
{
    return (value << count) | (value >> (32 - count));
}

} // namespace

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
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t f;
        uint32_t g;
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
        uint32_t next = d;
        d = c;
        c = b;
        b = b + rotateLeft(a + f + kConstants[i] + words[g], kShifts[i]);
        a = next;
    }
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
