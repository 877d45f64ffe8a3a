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
 * from here; a new parameter is a new row. The discovery samples' rows carry
 * NONE: their codecs live with the discovery module, which reads the ids here.
 * Ids of the discovery lists and of inline QoS may share a number (0x800F, 0x8011):
 * a list's own reader gives it its meaning.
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
    X(RELATED_EPOCH, 0x8020, false, EPOCH)                               \
    X(PARTICIPANT_LEASE_DURATION, 0x0002, false, NONE)                   \
    X(PERSISTENCE, 0x0003, false, NONE)                                  \
    X(TIME_BASED_FILTER, 0x0004, false, NONE)                            \
    X(TOPIC_NAME, 0x0005, false, NONE)                                   \
    X(OWNERSHIP_STRENGTH, 0x0006, false, NONE)                           \
    X(TYPE_NAME, 0x0007, false, NONE)                                    \
    X(METATRAFFIC_MULTICAST_IPADDRESS, 0x000B, false, NONE)              \
    X(METATRAFFIC_UNICAST_IPADDRESS, 0x000C, false, NONE)                \
    X(METATRAFFIC_UNICAST_PORT, 0x000D, false, NONE)                     \
    X(DEFAULT_UNICAST_PORT, 0x000E, false, NONE)                         \
    X(DOMAIN_ID, 0x000F, false, NONE)                                    \
    X(EXPECTS_ACK, 0x0010, false, NONE)                                  \
    X(PARTICIPANT_MANAGER_KEY, 0x0012, false, NONE)                      \
    X(SEND_QUEUE_SIZE, 0x0013, false, NONE)                              \
    X(DOMAIN_TAG, 0x0014, true, NONE)                                    \
    X(RECEIVE_QUEUE_SIZE, 0x0018, false, NONE)                           \
    X(PROTOCOL_VERSION, 0x0015, false, NONE)                             \
    X(VENDOR_ID, 0x0016, false, NONE)                                    \
    X(RELIABILITY, 0x001A, false, NONE)                                  \
    X(LIVELINESS, 0x001B, false, NONE)                                   \
    X(DURABILITY, 0x001D, false, NONE)                                   \
    X(DURABILITY_SERVICE, 0x001E, false, NONE)                           \
    X(OWNERSHIP, 0x001F, false, NONE)                                    \
    X(PRESENTATION, 0x0021, false, NONE)                                 \
    X(DEADLINE, 0x0023, false, NONE)                                     \
    X(DESTINATION_ORDER, 0x0025, false, NONE)                            \
    X(LATENCY_BUDGET, 0x0027, false, NONE)                               \
    X(PARTITION, 0x0029, false, NONE)                                    \
    X(LIFESPAN, 0x002B, false, NONE)                                     \
    X(USER_DATA, 0x002C, false, NONE)                                    \
    X(GROUP_DATA, 0x002D, false, NONE)                                   \
    X(TOPIC_DATA, 0x002E, false, NONE)                                   \
    X(UNICAST_LOCATOR, 0x002F, false, NONE)                              \
    X(MULTICAST_LOCATOR, 0x0030, false, NONE)                            \
    X(DEFAULT_UNICAST_LOCATOR, 0x0031, false, NONE)                      \
    X(METATRAFFIC_UNICAST_LOCATOR, 0x0032, false, NONE)                  \
    X(METATRAFFIC_MULTICAST_LOCATOR, 0x0033, false, NONE)                \
    X(CONTENT_FILTER_PROPERTY, 0x0035, false, NONE)                      \
    X(EXPECTS_INLINE_QOS, 0x0043, false, NONE)                           \
    X(DEFAULT_MULTICAST_LOCATOR, 0x0048, false, NONE)                    \
    X(PARTICIPANT_GUID, 0x0050, false, NONE)                             \
    X(GROUP_ENTITY_ID, 0x0053, false, NONE)                              \
    X(BUILTIN_ENDPOINT_SET, 0x0058, false, NONE)                         \
    X(PROPERTY_LIST, 0x0059, false, NONE)                                \
    X(ENDPOINT_GUID, 0x005A, false, NONE)                                \
    X(TYPE_MAX_SIZE_SERIALIZED, 0x0060, false, NONE)                     \
    X(ENTITY_NAME, 0x0062, false, NONE)                                  \
    X(TYPE_OBJECT, 0x0072, false, NONE)                                  \
    X(DATA_REPRESENTATION, 0x0073, false, NONE)                          \
    X(TYPE_CONSISTENCY, 0x0074, false, NONE)                             \
    X(BUILTIN_ENDPOINT_QOS, 0x0077, false, NONE)                         \
    X(IDENTITY_TOKEN, 0x1001, false, NONE)                               \
    X(PERMISSIONS_TOKEN, 0x1002, false, NONE)                            \
    X(DATA_TAGS, 0x1003, false, NONE)                                    \
    X(ENDPOINT_SECURITY_INFO, 0x1004, false, NONE)                       \
    X(PARTICIPANT_SECURITY_INFO, 0x1005, false, NONE)                    \
    X(PRODUCT_VERSION, 0x8000, false, NONE)                              \
    X(PLUGIN_PROMISCUITY_KIND, 0x8001, false, NONE)                      \
    X(ENTITY_VIRTUAL_GUID, 0x8002, false, NONE)                          \
    X(SERVICE_KIND, 0x8003, false, NONE)                                 \
    X(TYPE_CODE, 0x8004, false, NONE)                                    \
    X(DISABLE_POSITIVE_ACKS, 0x8005, false, NONE)                        \
    X(LOCATOR_FILTER_LIST, 0x8006, false, NONE)                          \
    X(VENDOR_ENUMERATION, 0x800B, false, NONE)                           \
    X(VENDOR_READER_ENUMERATION, 0x800C, false, NONE)                    \
    X(UNICAST_LOCATOR_WITH_ENCAPSULATIONS, 0x8007, false, NONE)          \
    X(MULTICAST_LOCATOR_WITH_ENCAPSULATIONS, 0x8008, false, NONE)        \
    X(VENDOR_FLAG, 0x8009, false, NONE)                                  \
    X(ROLE_NAME, 0x800A, false, NONE)                                    \
    X(GROUP_VIRTUAL_GUID, 0x800D, false, NONE)                           \
    X(VENDOR_NUMBER, 0x800E, false, NONE)                                \
    X(VENDOR_DOMAIN_ID, 0x800F, false, NONE)                             \
    X(TRANSPORT_INFO_LIST, 0x8010, false, NONE)                          \
    X(DIRECT_COMMUNICATION, 0x8011, false, NONE)                         \
    X(VENDOR_NUMBER64, 0x8015, false, NONE)                              \
    X(VENDOR_DURATION, 0x8016, false, NONE)                              \
    X(VENDOR_BUILTIN_ENDPOINT_SET, 0x8017, false, NONE)                  \
    X(VENDOR_SECURITY_ATTRIBUTES, 0x8018, false, NONE)                   \
    X(VENDOR_OPTION, 0x8014, false, NONE)                                \
    X(TYPE_OBJECT_LB, 0x8021, false, NONE)

#define MIG_RTPS_PARAMETER_ID_CONSTANT(name, id, mustUnderstand, codec) constexpr uint16_t MIG_RTPS_PID_##name = id;
MIG_RTPS_PARAMETER_LIST(MIG_RTPS_PARAMETER_ID_CONSTANT)
#undef MIG_RTPS_PARAMETER_ID_CONSTANT

#endif
