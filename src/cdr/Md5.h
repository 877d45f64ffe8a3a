#ifndef QEL_CDR_MD5_H
#define QEL_CDR_MD5_H

#include <stdint.h>

#include "cdr/KeyHash.h"
#include "cdr/Stream.h"

/*
 * The MD5 message digest of RFC 1321, with the streaming context the key
 * hashes and type identifiers use. The digest is A, B, C, D, each
 * little-endian.
 */
struct QELCdrMD5Context {
    uint32_t bitCount[2]; /* low word first */
    uint32_t state[4];
    unsigned char buffer[64];
};

void QELCdrMD5_init(QELCdrMD5Context *context);
/* A length of 0 or less hashes nothing. */
void QELCdrMD5_update(QELCdrMD5Context *context, const void *data, int32_t length);
void QELCdrMD5_final(QELCdrMD5Context *context, unsigned char digest[16]);
void QELCdrMD5_transform(QELCdrMD5Context *context, const unsigned char block[64]);
void QELCdrMD5_digest(unsigned char digest[16], const void *data, int32_t length);
/* The digest of the bytes from bufferStart to currentPosition; the stream is not changed. */
void QELCdrStream_computeMD5(const QELCdrStream *stream, unsigned char digest[16]);

void MIGRtpsKeyHash_computeMd5(MIGRtpsKeyHash *keyHash, const void *data, int32_t length);

/*
 * The key hash of a key serialized big-endian (no encapsulation header) into
 * keyStream: the bytes zero-padded to 16 when the key type's maximum
 * serialized size is at most 16 (or MD5 is not forced), the MD5 of them
 * otherwise. The length becomes 16.
 */
void QELCdrStream_computeKeyHash(const QELCdrStream *keyStream, uint32_t maximumKeySize, QELBool forceMd5,
                                 MIGRtpsKeyHash *keyHash);

#endif
