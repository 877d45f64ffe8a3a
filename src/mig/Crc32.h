#ifndef QEL_MIG_CRC32_H
#define QEL_MIG_CRC32_H

#include <stddef.h>
#include <stdint.h>

/*
 * CRC-32 of the IEEE 802.3 polynomial (reflected 0xEDB88320, complemented in
 * and out), the value zlib's crc32 gives. Chainable: pass the result of the
 * previous piece, 0 to start.
 */
uint32_t MIGCrc32_update(uint32_t crc, const void *data, size_t length);

#endif
