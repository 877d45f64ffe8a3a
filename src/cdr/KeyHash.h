#ifndef QEL_CDR_KEY_HASH_H
#define QEL_CDR_KEY_HASH_H

#include <stddef.h>
#include <stdint.h>

/*
 * A 16-byte instance key hash: value, number of valid bytes, kind (bit 0:
 * the value is an MD5 digest). One record for the key-hash functions below
 * the wire layer and for the wire layer itself; only the value travels, so
 * the length fits a byte (never above 16) and the kind keeps the MD5 mark.
 * No padding: histories compare and copy it as plain bytes.
 */
#define MIG_RTPS_KEY_HASH_MAX_LENGTH 16
#define MIG_RTPS_KEY_HASH_KIND_MD5 0x01u

struct MIGRtpsKeyHash {
    unsigned char value[MIG_RTPS_KEY_HASH_MAX_LENGTH];
    uint8_t length;
    uint8_t kind;
};

static_assert(offsetof(MIGRtpsKeyHash, length) == MIG_RTPS_KEY_HASH_MAX_LENGTH, "key hash value is 16 bytes");
static_assert(offsetof(MIGRtpsKeyHash, kind) == MIG_RTPS_KEY_HASH_MAX_LENGTH + 1, "kind follows the length byte");
static_assert(sizeof(MIGRtpsKeyHash) == MIG_RTPS_KEY_HASH_MAX_LENGTH + 2, "key hash has no padding");

/*
 * Copies the length byte, the kind and the valid octets. The record holds 16
 * octets whatever a received length byte says: at most 16 are copied, and a
 * length above 16 is kept, so the copy still matches no real key hash.
 */
inline void MIGRtpsKeyHash_copy(MIGRtpsKeyHash *destination, const MIGRtpsKeyHash *source)
{
    destination->length = source->length;
    destination->kind = source->kind;
    size_t count = source->length < MIG_RTPS_KEY_HASH_MAX_LENGTH ? source->length : MIG_RTPS_KEY_HASH_MAX_LENGTH;
    for (size_t i = 0; i < count; ++i) {
        destination->value[i] = source->value[i];
    }
}

#endif
