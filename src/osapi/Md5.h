#ifndef QEL_OSAPI_MD5_H
#define QEL_OSAPI_MD5_H

#include <stddef.h>
#include <stdint.h>

/* The MD5 digest (RFC 1321) of a block, for host identities and GUID prefixes. */
void QELOsapiMd5_compute(uint8_t digest[16], const void *data, size_t length);

/* The same digest taken over pieces given one after the other (a file read in chunks). */
struct QELOsapiMd5Context {
    uint32_t state[4];
    uint64_t length;  /* bytes given so far */
    uint8_t block[64]; /* the bytes of an unfinished block */
    size_t pending;
};
void QELOsapiMd5_begin(QELOsapiMd5Context *self);
void QELOsapiMd5_add(QELOsapiMd5Context *self, const void *data, size_t length);
void QELOsapiMd5_end(QELOsapiMd5Context *self, uint8_t digest[16]);

/* One 64-byte block folded into the four state words: the step every MD5 context of the system shares. */
void QELOsapiMd5_processBlock(uint32_t state[4], const uint8_t block[64]);

#endif
