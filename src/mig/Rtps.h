#ifndef QEL_MIG_RTPS_H
#define QEL_MIG_RTPS_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "osapi/Types.h"
#include "reda/SequenceNumber.h"

/*
 * The RTPS wire format this system writes and reads. GUID prefixes, entity
 * ids and GUIDs travel big-endian; in memory they are host-order words with
 * the entity kind in the low byte of an entity id.
 */

#define MIG_RTPS_HEADER_SIZE 20
#define MIG_RTPS_SUBMESSAGE_HEADER_SIZE 4
#define MIG_RTPS_PROTOCOL_VERSION_MAJOR 2
#define MIG_RTPS_PROTOCOL_VERSION_MINOR 3
#define MIG_RTPS_VENDOR_ID_MAJOR 1
#define MIG_RTPS_VENDOR_ID_MINOR 1
/* The longest submessage whose length field can hold its size; a longer one is written with 0 and ends its message. */
#define MIG_RTPS_SUBMESSAGE_SIZE_MAX 65536

/* Submessage ids. */
#define MIG_RTPS_PAD 0x01
#define MIG_RTPS_ACKNACK 0x06
#define MIG_RTPS_HEARTBEAT 0x07
#define MIG_RTPS_GAP 0x08
#define MIG_RTPS_INFO_TS 0x09
#define MIG_RTPS_INFO_SRC 0x0C
#define MIG_RTPS_INFO_REPLY_IP4 0x0D
#define MIG_RTPS_INFO_DST 0x0E
#define MIG_RTPS_INFO_REPLY 0x0F
#define MIG_RTPS_NACK_FRAG 0x12
#define MIG_RTPS_HEARTBEAT_FRAG 0x13
#define MIG_RTPS_DATA_SESSION 0x14
#define MIG_RTPS_DATA 0x15
#define MIG_RTPS_DATA_FRAG 0x16
#define MIG_RTPS_ACK_BATCH 0x17
#define MIG_RTPS_DATA_BATCH 0x18
#define MIG_RTPS_HEARTBEAT_BATCH 0x19
#define MIG_RTPS_ACK_SESSION 0x1A
#define MIG_RTPS_HEARTBEAT_SESSION 0x1B
#define MIG_RTPS_APP_ACK 0x1C
#define MIG_RTPS_APP_ACK_CONF 0x1D
#define MIG_RTPS_HEARTBEAT_VIRTUAL 0x1E
#define MIG_RTPS_SEC_BODY 0x30
#define MIG_RTPS_SEC_PREFIX 0x31
#define MIG_RTPS_SEC_POSTFIX 0x32
#define MIG_RTPS_SRTPS_PREFIX 0x33
#define MIG_RTPS_SRTPS_POSTFIX 0x34
#define MIG_RTPS_CRC 0x80
/* Ids with this bit (and not 0x80 alone) must be understood: an unknown one drops the message. */
#define MIG_RTPS_SUBMESSAGE_ID_MUST_UNDERSTAND 0x40

/* Flags. E is bit 0 of every submessage. */
#define MIG_RTPS_FLAG_E 0x01
#define MIG_RTPS_INFO_TS_FLAG_I 0x02
#define MIG_RTPS_HEARTBEAT_FLAG_F 0x02
#define MIG_RTPS_HEARTBEAT_FLAG_L 0x04
#define MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V 0x02
#define MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W 0x04
#define MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N 0x08
#define MIG_RTPS_DATA_FLAG_Q 0x02
#define MIG_RTPS_DATA_FLAG_D 0x04
#define MIG_RTPS_DATA_FLAG_K 0x08
#define MIG_RTPS_DATA_FRAG_FLAG_Q 0x02
#define MIG_RTPS_DATA_FRAG_FLAG_K 0x04
#define MIG_RTPS_INFO_REPLY_FLAG_M 0x02
#define MIG_RTPS_APP_ACK_INTERVAL_FLAG_NO_RESPONSE 0x0001

/* Fixed sizes of the submessages the generator writes (header included). */
#define MIG_RTPS_INFO_DST_SIZE 16
#define MIG_RTPS_INFO_TS_SIZE 12
#define MIG_RTPS_INFO_TS_INVALIDATE_SIZE 4
#define MIG_RTPS_HEARTBEAT_SIZE 32
#define MIG_RTPS_HEARTBEAT_BATCH_SIZE 48
#define MIG_RTPS_CRC_SIZE 12
#define MIG_RTPS_DATA_FIXED_SIZE 24
#define MIG_RTPS_DATA_SESSION_FIXED_SIZE 32
#define MIG_RTPS_DATA_BATCH_FIXED_SIZE 40
#define MIG_RTPS_DATA_FRAG_FIXED_SIZE 36
#define MIG_RTPS_DATA_OCTETS_TO_INLINE_QOS 16
#define MIG_RTPS_DATA_SESSION_OCTETS_TO_INLINE_QOS 24
#define MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS 32
#define MIG_RTPS_DATA_FRAG_OCTETS_TO_INLINE_QOS 28

/* Parameter ids the wire layer itself reads. */
#define MIG_RTPS_PID_SENTINEL 0x0001

/* Entity ids of the builtin writers the protection test lets through. */
#define MIG_RTPS_OBJECT_ID_WRITER_SPDP 0x000100c2u
#define MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_STATELESS_MESSAGE 0x000201c3u
#define MIG_RTPS_OBJECT_ID_WRITER_PARTICIPANT_VOLATILE_MESSAGE_SECURE 0xff0202c3u

#define MIG_RTPS_SEQUENCE_NUMBER_UNKNOWN {-1, 0xFFFFFFFFu}

/* The printable name of ids 0 to 30, else null. */
const char *MIGRtps_getSubmessageName(int32_t id);

/*
 * Walks a parameter list of at most length bytes from *cursor; on the
 * sentinel the cursor stands after its header and the result is true. False
 * for a header that does not fit, a length not a multiple of 4 or a
 * parameter past length.
 */
QELBool MIGRtpsInlineQos_skip(const unsigned char **cursor, QELBool bigEndian, int32_t length);

struct REDABuffer;
/* "(nn)" and the n value bytes in hexadecimal; null unless buffer->length >= 2n + 5, which it then becomes. */
char *MIGRtpsKeyHash_toString(const MIGRtpsKeyHash *keyHash, REDABuffer *buffer);

/* ---- Byte helpers shared by the writers and readers of the wire format ---- */

inline uint32_t MIGRtps_swap32(uint32_t value)
{
    return __builtin_bswap32(value);
}

inline uint16_t MIGRtps_swap16(uint16_t value)
{
    return (uint16_t)__builtin_bswap16(value);
}

/* Host order is little-endian here: a value is swapped for big-endian data. */
inline void MIGRtps_write32(unsigned char *out, uint32_t value, QELBool littleEndian)
{
    uint32_t wire = littleEndian ? value : MIGRtps_swap32(value);
    __builtin_memcpy(out, &wire, 4);
}

inline void MIGRtps_write16(unsigned char *out, uint16_t value, QELBool littleEndian)
{
    uint16_t wire = littleEndian ? value : MIGRtps_swap16(value);
    __builtin_memcpy(out, &wire, 2);
}

inline uint32_t MIGRtps_read32(const unsigned char *in, QELBool littleEndian)
{
    uint32_t wire;
    __builtin_memcpy(&wire, in, 4);
    return littleEndian ? wire : MIGRtps_swap32(wire);
}

inline uint16_t MIGRtps_read16(const unsigned char *in, QELBool littleEndian)
{
    uint16_t wire;
    __builtin_memcpy(&wire, in, 2);
    return littleEndian ? wire : MIGRtps_swap16(wire);
}

inline void MIGRtps_writeSequenceNumber(unsigned char *out, const REDASequenceNumber *sn, QELBool littleEndian)
{
    MIGRtps_write32(out, (uint32_t)sn->high, littleEndian);
    MIGRtps_write32(out + 4, sn->low, littleEndian);
}

inline void MIGRtps_readSequenceNumber(const unsigned char *in, REDASequenceNumber *sn, QELBool littleEndian)
{
    sn->high = (int32_t)MIGRtps_read32(in, littleEndian);
    sn->low = MIGRtps_read32(in + 4, littleEndian);
}

inline void MIGRtps_writeGuidPrefix(unsigned char *out, const MIGRtpsGuidPrefix *prefix)
{
    MIGRtps_write32(out, prefix->hostId, QEL_FALSE);
    MIGRtps_write32(out + 4, prefix->appId, QEL_FALSE);
    MIGRtps_write32(out + 8, prefix->instanceId, QEL_FALSE);
}

inline void MIGRtps_readGuidPrefix(const unsigned char *in, MIGRtpsGuidPrefix *prefix)
{
    prefix->hostId = MIGRtps_read32(in, QEL_FALSE);
    prefix->appId = MIGRtps_read32(in + 4, QEL_FALSE);
    prefix->instanceId = MIGRtps_read32(in + 8, QEL_FALSE);
}

inline void MIGRtps_writeGuid(unsigned char *out, const MIGRtpsGuid *guid)
{
    MIGRtps_writeGuidPrefix(out, &guid->prefix);
    MIGRtps_write32(out + 12, guid->objectId, QEL_FALSE);
}

inline void MIGRtps_readGuid(const unsigned char *in, MIGRtpsGuid *guid)
{
    MIGRtps_readGuidPrefix(in, &guid->prefix);
    guid->objectId = MIGRtps_read32(in + 12, QEL_FALSE);
}

inline QELBool MIGRtpsGuidPrefix_equals(const MIGRtpsGuidPrefix *a, const MIGRtpsGuidPrefix *b)
{
    return a->hostId == b->hostId && a->appId == b->appId && a->instanceId == b->instanceId;
}

inline QELBool MIGRtpsGuid_equals(const MIGRtpsGuid *a, const MIGRtpsGuid *b)
{
    return MIGRtpsGuidPrefix_equals(&a->prefix, &b->prefix) && a->objectId == b->objectId;
}

inline QELBool MIGRtpsGuid_isZero(const MIGRtpsGuid *guid)
{
    return guid->prefix.hostId == 0 && guid->prefix.appId == 0 && guid->prefix.instanceId == 0 &&
           guid->objectId == 0;
}

/* A sequence number as one signed 64-bit value, and back. */
inline int64_t MIGRtps_snToInt64(const REDASequenceNumber *sn)
{
    return (int64_t)(((uint64_t)(uint32_t)sn->high << 32) | sn->low);
}

inline REDASequenceNumber MIGRtps_snFromInt64(int64_t value)
{
    REDASequenceNumber sn;
    sn.high = (int32_t)(uint32_t)((uint64_t)value >> 32);
    sn.low = (uint32_t)(uint64_t)value;
    return sn;
}

#endif
