#include "mig/Crc32.h"

#include <string.h>

namespace {

struct Crc32Tables {
    uint32_t table[8][256];
};

/* Table k, entry b: the register after byte b followed by k zero bytes. */
constexpr Crc32Tables makeTables()
{
    Crc32Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t crc = b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1u) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        t.table[0][b] = crc;
    }
    for (uint32_t b = 0; b < 256; ++b) {
        for (int k = 1; k < 8; ++k) {
            uint32_t previous = t.table[k - 1][b];
            t.table[k][b] = (previous >> 8) ^ t.table[0][previous & 0xFFu];
        }
    }
    return t;
}

constexpr Crc32Tables kTables = makeTables();

} // namespace

uint32_t MIGCrc32_update(uint32_t crc, const void *data, size_t length)
{
    const unsigned char *in = (const unsigned char *)data;
    uint32_t c = ~crc;
    while (length >= 8) {
        uint32_t low;
        uint32_t high;
        memcpy(&low, in, 4); /* the host is little-endian */
        memcpy(&high, in + 4, 4);
        low ^= c;
        c = kTables.table[7][low & 0xFFu] ^ kTables.table[6][(low >> 8) & 0xFFu] ^
            kTables.table[5][(low >> 16) & 0xFFu] ^ kTables.table[4][low >> 24] ^
            kTables.table[3][high & 0xFFu] ^ kTables.table[2][(high >> 8) & 0xFFu] ^
            kTables.table[1][(high >> 16) & 0xFFu] ^ kTables.table[0][high >> 24];
        in += 8;
        length -= 8;
    }
    while (length-- > 0) {
        c = kTables.table[0][(c ^ *in++) & 0xFFu] ^ (c >> 8);
    }
    return ~c;
}
