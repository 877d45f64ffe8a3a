#ifndef QEL_MIG_RTPS_PARAMETER_H
#define QEL_MIG_RTPS_PARAMETER_H

#include <stdint.h>

/*
 * The RTPS parameter ids, one row each:
 *   X(NAME, id, must understand, value codec)
 * NAME gives the constant MIG_RTPS_PID_<NAME>. "Must understand" says whether
 * the id travels with the must-understand bit (0x4000): a receiver that does
 * not know such a parameter drops what carries it. The value codec names the
 * value's wire form; a layer that writes or reads values expands the list
 * with its own serializer for each form:
 *   NONE                  no value (or one written by hand where it is used)
 *   UNSIGNED_LONG         a 32-bit word, most significant octet first
 *   SEQUENCE_NUMBER       high then low, in the stream's order
 *   GUID                  16 octets in network order
 *   GUID_WORDS            four 32-bit words in the stream's order
 *   ORIGINAL_WRITER_INFO  a GUID in network order, then a sequence number
 *   KEY_HASH              the 16 octets of the key hash
 *   SAMPLE_SIGNATURE      the sample signature record
 *   EPOCH                 a sequence number, high then low
 * Every layer that writes, reads, checks or prints a parameter takes the id
 * from here; a new parameter is a new row.
 */
#define MIG_RTPS_PARAMETER_LIST(X)                                       \
    X(SENTINEL, 0x0001, false, NONE)                                     \
    X(CONTENT_FILTER_INFO, 0x0055, false, NONE)                          \
    X(COHERENT_SET, 0x0056, false, SEQUENCE_NUMBER)                      \
    X(DIRECTED_WRITE, 0x0057, false, GUID_WORDS)                         \
    X(ORIGINAL_WRITER_INFO, 0x0061, false, ORIGINAL_WRITER_INFO)         \
    X(KEY_HASH, 0x0070, false, KEY_HASH)                                 \
    X(STATUS_INFO, 0x0071, false, UNSIGNED_LONG)                         \
    X(RELATED_ORIGINAL_WRITER_INFO, 0x800F, false, ORIGINAL_WRITER_INFO) \
    X(RELATED_READER_GUID, 0x8010, false, GUID)                          \
    X(SOURCE_GUID, 0x8011, false, GUID)                                  \
    X(RELATED_SOURCE_GUID, 0x8012, false, GUID)                          \
    X(TOPIC_QUERY_GUID, 0x8013, false, GUID)                             \
    X(SAMPLE_SIGNATURE, 0x8019, false, SAMPLE_SIGNATURE)                 \
    X(RELATED_EPOCH, 0x8020, false, EPOCH)

#define MIG_RTPS_PARAMETER_ID_CONSTANT(name, id, mustUnderstand, codec) constexpr uint16_t MIG_RTPS_PID_##name = id;
MIG_RTPS_PARAMETER_LIST(MIG_RTPS_PARAMETER_ID_CONSTANT)
#undef MIG_RTPS_PARAMETER_ID_CONSTANT

#endif
