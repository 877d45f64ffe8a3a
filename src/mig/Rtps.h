#ifndef QEL_MIG_RTPS_H
#define QEL_MIG_RTPS_H

#include <stdint.h>

#include "cdr/Guid.h"
#include "cdr/KeyHash.h"
#include "mig/RtpsParameter.h"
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

/* Flags. E is bit 0 of every submessage. */
#define MIG_RTPS_FLAG_E 0x01
#define MIG_RTPS_INFO_TS_FLAG_I 0x02
#define MIG_RTPS_ACKNACK_FLAG_F 0x02
#define MIG_RTPS_ACKNACK_FLAG_N 0x04 /* pure NACK: the lead acknowledges nothing */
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

/*
 * The submessage kinds, one row each:
 *   X(NAME, id, printed name, direction, fixed size, octets to inline QoS, flags)
 * NAME gives the constant MIG_RTPS_<NAME>. The printed name is what logs show
 * for ids 0 to 30 (ids of the protocol's first generation keep their old
 * names; the rest of that range prints "UNKNOWN"); null past it. Direction:
 * INTERPRETER (changes only the interpreter's state, or is ignored),
 * TO_READER, TO_READER_DATA (carries samples, with octets to inline QoS),
 * TO_WRITER. The fixed size is that of what the generator writes before any
 * variable part, header included; 0 when the kind has none. Octets to
 * inline QoS is the value the generator writes in that field. Flags are the
 * kind's own flags named above (E, bit 0, is every kind's).
 */
#define MIG_RTPS_SUBMESSAGE_LIST(X)                                                                                   \
    X(INVALID, 0x00, "INVALID", INTERPRETER, 0, 0, 0)                                                                 \
    X(PAD, 0x01, "PAD", INTERPRETER, 0, 0, 0)                                                                         \
    X(VAR, 0x02, "VAR", INTERPRETER, 0, 0, 0)                                                                         \
    X(ISSUE, 0x03, "ISSUE", INTERPRETER, 0, 0, 0)                                                                     \
    X(ACKNACK, 0x06, "ACK", TO_WRITER, 0, 0, MIG_RTPS_ACKNACK_FLAG_F | MIG_RTPS_ACKNACK_FLAG_N)                       \
    X(HEARTBEAT, 0x07, "HEARTBEAT", TO_READER, 32, 0, MIG_RTPS_HEARTBEAT_FLAG_F | MIG_RTPS_HEARTBEAT_FLAG_L)          \
    X(GAP, 0x08, "GAP", TO_READER, 0, 0, 0)                                                                           \
    X(INFO_TS, 0x09, "INFO_TS", INTERPRETER, 12, 0, MIG_RTPS_INFO_TS_FLAG_I)                                          \
    X(INFO_SRC, 0x0C, "INFO_SRC", INTERPRETER, 0, 0, 0)                                                               \
    X(INFO_REPLY_IP4, 0x0D, "INFO_REPLY_IP4", INTERPRETER, 0, 0, MIG_RTPS_INFO_REPLY_FLAG_M)                          \
    X(INFO_DST, 0x0E, "INFO_DST", INTERPRETER, 16, 0, 0)                                                              \
    X(INFO_REPLY, 0x0F, "INFO_REPLY", INTERPRETER, 0, 0, MIG_RTPS_INFO_REPLY_FLAG_M)                                  \
    X(FIRST_GENERATION_DATA_FRAG, 0x10, "DATA_FRAG", INTERPRETER, 0, 0, 0)                                            \
    X(FIRST_GENERATION_NOKEY_DATA_FRAG, 0x11, "NOKEY_DATA_FRAG", INTERPRETER, 0, 0, 0)                                \
    X(NACK_FRAG, 0x12, "NACK_FRAG", TO_WRITER, 0, 0, 0)                                                               \
    X(HEARTBEAT_FRAG, 0x13, "HEARTBEAT_FRAG", TO_READER, 0, 0, 0)                                                     \
    X(DATA_SESSION, 0x14, "DATA_SESSION", TO_READER_DATA, 32, 24, 0)                                                  \
    X(DATA, 0x15, "DATA", TO_READER_DATA, 24, 16, MIG_RTPS_DATA_FLAG_Q | MIG_RTPS_DATA_FLAG_D | MIG_RTPS_DATA_FLAG_K) \
    X(DATA_FRAG, 0x16, "DATA_FRAG_X", TO_READER_DATA, 36, 28, MIG_RTPS_DATA_FRAG_FLAG_Q | MIG_RTPS_DATA_FRAG_FLAG_K)  \
    X(ACK_BATCH, 0x17, "ACK_BATCH", TO_WRITER, 0, 0, 0)                                                               \
    X(DATA_BATCH, 0x18, "DATA_BATCH", TO_READER_DATA, 40, 32, 0)                                                      \
    X(HEARTBEAT_BATCH, 0x19, "HEARTBEAT_BATCH", TO_READER, 48, 0, 0)                                                  \
    X(ACK_SESSION, 0x1A, "ACK_SESSION", TO_WRITER, 0, 0, 0)                                                           \
    X(HEARTBEAT_SESSION, 0x1B, "HEARTBEAT_SESSION", TO_READER, 0, 0, 0)                                               \
    X(APP_ACK, 0x1C, "APP_ACK", TO_WRITER, 0, 0, 0)                                                                   \
    X(APP_ACK_CONF, 0x1D, "APP_ACK_CONF", TO_READER, 0, 0, 0)                                                         \
    X(HEARTBEAT_VIRTUAL, 0x1E, "HEARTBEAT_VIRTUAL", TO_READER, 0, 0,                                                  \
      MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_V | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_W | MIG_RTPS_HEARTBEAT_VIRTUAL_FLAG_N)      \
    X(SEC_BODY, 0x30, nullptr, INTERPRETER, 0, 0, 0)                                                                  \
    X(SEC_PREFIX, 0x31, nullptr, INTERPRETER, 0, 0, 0)                                                                \
    X(SEC_POSTFIX, 0x32, nullptr, INTERPRETER, 0, 0, 0)                                                               \
    X(SRTPS_PREFIX, 0x33, nullptr, INTERPRETER, 0, 0, 0)                                                              \
    X(SRTPS_POSTFIX, 0x34, nullptr, INTERPRETER, 0, 0, 0)                                                             \
    X(CRC, 0x80, nullptr, INTERPRETER, 12, 0, 0)

enum MIGRtpsSubmessageDirection {
    MIG_RTPS_SUBMESSAGE_INTERPRETER,
    MIG_RTPS_SUBMESSAGE_TO_READER,
    MIG_RTPS_SUBMESSAGE_TO_READER_DATA,
    MIG_RTPS_SUBMESSAGE_TO_WRITER
};

#define MIG_RTPS_SUBMESSAGE_ID_CONSTANT(name, id, printed, direction, fixedSize, octetsToInlineQos, flags) \
    constexpr uint8_t MIG_RTPS_##name = id;
MIG_RTPS_SUBMESSAGE_LIST(MIG_RTPS_SUBMESSAGE_ID_CONSTANT)
#undef MIG_RTPS_SUBMESSAGE_ID_CONSTANT

/* An id's row: its direction (INTERPRETER for an id with no row), fixed size and octets to inline QoS. */
constexpr MIGRtpsSubmessageDirection MIGRtps_getSubmessageDirection(uint8_t id)
{
    switch (id) {
#define MIG_RTPS_SUBMESSAGE_DIRECTION_CASE(name, id, printed, direction, fixedSize, octetsToInlineQos, flags) \
    case id:                                                                                                  \
        return MIG_RTPS_SUBMESSAGE_##direction;
        MIG_RTPS_SUBMESSAGE_LIST(MIG_RTPS_SUBMESSAGE_DIRECTION_CASE)
#undef MIG_RTPS_SUBMESSAGE_DIRECTION_CASE
    default:
        return MIG_RTPS_SUBMESSAGE_INTERPRETER;
    }
}

constexpr int32_t MIGRtps_getSubmessageFixedSize(uint8_t id)
{
    switch (id) {
#define MIG_RTPS_SUBMESSAGE_FIXED_SIZE_CASE(name, id, printed, direction, fixedSize, octetsToInlineQos, flags) \
    case id:                                                                                                   \
        return fixedSize;
        MIG_RTPS_SUBMESSAGE_LIST(MIG_RTPS_SUBMESSAGE_FIXED_SIZE_CASE)
#undef MIG_RTPS_SUBMESSAGE_FIXED_SIZE_CASE
    default:
        return 0;
    }
}

constexpr int32_t MIGRtps_getSubmessageOctetsToInlineQos(uint8_t id)
{
    switch (id) {
#define MIG_RTPS_SUBMESSAGE_INLINE_QOS_CASE(name, id, printed, direction, fixedSize, octetsToInlineQos, flags) \
    case id:                                                                                                   \
        return octetsToInlineQos;
        MIG_RTPS_SUBMESSAGE_LIST(MIG_RTPS_SUBMESSAGE_INLINE_QOS_CASE)
#undef MIG_RTPS_SUBMESSAGE_INLINE_QOS_CASE
    default:
        return 0;
    }
}

/* Ids with this bit (and not 0x80 alone) must be understood: an unknown one drops the message. */
#define MIG_RTPS_SUBMESSAGE_ID_MUST_UNDERSTAND 0x40

/* Fixed sizes of the submessages the generator writes (header included), from their rows. */
#define MIG_RTPS_INFO_DST_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_INFO_DST)
#define MIG_RTPS_INFO_TS_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_INFO_TS)
/* An INFO_TS with the I flag is its header alone. */
#define MIG_RTPS_INFO_TS_INVALIDATE_SIZE MIG_RTPS_SUBMESSAGE_HEADER_SIZE
#define MIG_RTPS_HEARTBEAT_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_HEARTBEAT)
#define MIG_RTPS_HEARTBEAT_BATCH_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_HEARTBEAT_BATCH)
#define MIG_RTPS_CRC_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_CRC)
#define MIG_RTPS_DATA_FIXED_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_DATA)
#define MIG_RTPS_DATA_SESSION_FIXED_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_DATA_SESSION)
#define MIG_RTPS_DATA_BATCH_FIXED_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_DATA_BATCH)
#define MIG_RTPS_DATA_FRAG_FIXED_SIZE MIGRtps_getSubmessageFixedSize(MIG_RTPS_DATA_FRAG)
#define MIG_RTPS_DATA_OCTETS_TO_INLINE_QOS MIGRtps_getSubmessageOctetsToInlineQos(MIG_RTPS_DATA)
#define MIG_RTPS_DATA_SESSION_OCTETS_TO_INLINE_QOS MIGRtps_getSubmessageOctetsToInlineQos(MIG_RTPS_DATA_SESSION)
#define MIG_RTPS_DATA_BATCH_OCTETS_TO_INLINE_QOS MIGRtps_getSubmessageOctetsToInlineQos(MIG_RTPS_DATA_BATCH)
#define MIG_RTPS_DATA_FRAG_OCTETS_TO_INLINE_QOS MIGRtps_getSubmessageOctetsToInlineQos(MIG_RTPS_DATA_FRAG)

/*
 * Entity kinds: the low six bits of the kind octet, the low octet of an
 * entity id. Bit 0x80 of the octet marks a builtin entity, 0x40 a
 * vendor-specific one.
 */
#define MIG_RTPS_ENTITY_KIND_MASK 0x3Fu
#define MIG_RTPS_ENTITY_KIND_WRITER_WITH_KEY 0x02u
#define MIG_RTPS_ENTITY_KIND_WRITER_NO_KEY 0x03u
#define MIG_RTPS_ENTITY_KIND_READER_NO_KEY 0x04u
#define MIG_RTPS_ENTITY_KIND_READER_WITH_KEY 0x07u
#define MIG_RTPS_ENTITY_KIND_ISOLATED_READER_NO_KEY 0x3Cu
#define MIG_RTPS_ENTITY_KIND_ISOLATED_READER_WITH_KEY 0x3Du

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
