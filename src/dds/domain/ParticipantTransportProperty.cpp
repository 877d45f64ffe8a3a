#include <stddef.h>
#include <string.h>

#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantTransportProperty.h"
#include "dds/domain/RtpsAppIdGenerator.h"
#include "dds/qos/WireProtocol.h"
#include "osapi/Heap.h"
#include "osapi/Host.h"
#include "osapi/Utility.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

enum TransportPropertyValueKind { TRANSPORT_VALUE_SIGNED, TRANSPORT_VALUE_UNSIGNED, TRANSPORT_VALUE_BOOLEAN };

/* One key of a transport property record: where its value goes and how it reads. */
struct TransportPropertyKey {
    const char *name;
    size_t offset;
    TransportPropertyValueKind kind;
};

#define DDS_UDP_PROPERTY_KEY(FIELD, KIND)                            \
    {                                                                \
#FIELD, offsetof(HUVA_Transport_UDP_Property_t, FIELD), KIND \
    }
const TransportPropertyKey DDS_UDP_PROPERTY_KEYS[] = {
    DDS_UDP_PROPERTY_KEY(send_socket_buffer_size, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(recv_socket_buffer_size, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(unicast_enabled, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(multicast_enabled, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(multicast_ttl, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(multicast_loopback_disabled, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(ignore_loopback_interface, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(ignore_nonup_interfaces, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(ignore_nonrunning_interfaces, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(no_zero_copy, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(send_blocking, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(enable_v4mapped, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(use_checksum, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(transport_priority_mask, TRANSPORT_VALUE_UNSIGNED),
    DDS_UDP_PROPERTY_KEY(transport_priority_mapping_low, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(transport_priority_mapping_high, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(send_ping, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(force_interface_poll_detection, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(interface_poll_period, TRANSPORT_VALUE_UNSIGNED),
    DDS_UDP_PROPERTY_KEY(reuse_multicast_receive_resource, TRANSPORT_VALUE_BOOLEAN),
    DDS_UDP_PROPERTY_KEY(protocol_overhead_max, TRANSPORT_VALUE_SIGNED),
    DDS_UDP_PROPERTY_KEY(disable_interface_tracking, TRANSPORT_VALUE_BOOLEAN),
};
#undef DDS_UDP_PROPERTY_KEY

/* The names a UDP property may carry, in the order that settles a tie of the closest-name search. */
const char *const DDS_UDP_PROPERTY_NAMES[] = {
    "send_socket_buffer_size",
    "recv_socket_buffer_size",
    "unicast_enabled",
    "multicast_enabled",
    "multicast_ttl",
    "multicast_loopback_disabled",
    "ignore_loopback_interface",
    "ignore_nonrunning_interfaces",
    "no_zero_copy",
    "send_blocking",
    "enable_v4mapped",
    "use_checksum",
    "transport_priority_mask",
    "transport_priority_mapping_low",
    "transport_priority_mapping_high",
    "send_ping",
    "force_interface_poll_detection",
    "interface_poll_period",
    "ignore_nonup_interfaces",
    "reuse_multicast_receive_resource",
    "protocol_overhead_max",
    "disable_interface_tracking",
    "public_address",
    "",
};

const char *const DDS_SHMEM_PROPERTY_NAMES[] = {
    "received_message_count_max",
    "receive_buffer_size",
    "enable_udp_debugging",
    "udp_debugging_address",
    "udp_debugging_port",
    "segmentKeyOffset",
    "segmentKeyFactor",
    "semaphoreKeyOffset",
    "semaphoreKeyFactor",
    "mutexKeyOffset",
    "mutexKeyFactor",
    "maxAllowedWriterDurationMillisec",
    "major_version",
    "CORE_6518_unit_test_disable_shmem",
    "host_id",
    "use_530_from_uuid_locator",
    "",
};

#define DDS_SHMEM_PROPERTY_KEY(FIELD)                                                    \
    {                                                                                    \
#FIELD, offsetof(HUVA_Transport_Shmem_Property_t, FIELD), TRANSPORT_VALUE_SIGNED \
    }
const TransportPropertyKey DDS_SHMEM_SIGNED_PROPERTY_KEYS[] = {
    DDS_SHMEM_PROPERTY_KEY(received_message_count_max),
    DDS_SHMEM_PROPERTY_KEY(receive_buffer_size),
    DDS_SHMEM_PROPERTY_KEY(segmentKeyOffset),
    DDS_SHMEM_PROPERTY_KEY(segmentKeyFactor),
    DDS_SHMEM_PROPERTY_KEY(semaphoreKeyOffset),
    DDS_SHMEM_PROPERTY_KEY(semaphoreKeyFactor),
    DDS_SHMEM_PROPERTY_KEY(mutexKeyOffset),
    DDS_SHMEM_PROPERTY_KEY(mutexKeyFactor),
};
#undef DDS_SHMEM_PROPERTY_KEY

struct TransportClassIdName {
    const char *name;
    int32_t classid;
};
const TransportClassIdName DDS_TRANSPORT_CLASSID_NAMES[] = {
    {"HUVA_TRANSPORT_CLASSID_INVALID", HUVA_TRANSPORT_CLASSID_INVALID},
    {"HUVA_TRANSPORT_CLASSID_ANY", HUVA_TRANSPORT_CLASSID_ANY},
    {"HUVA_TRANSPORT_CLASSID_UDPv4", HUVA_TRANSPORT_CLASSID_UDPv4},
    {"HUVA_TRANSPORT_CLASSID_SHMEM", HUVA_TRANSPORT_CLASSID_SHMEM},
    {"HUVA_TRANSPORT_CLASSID_SHMEM_510", HUVA_TRANSPORT_CLASSID_SHMEM_510},
    {"HUVA_TRANSPORT_CLASSID_INTRA", HUVA_TRANSPORT_CLASSID_INTRA},
    {"HUVA_TRANSPORT_CLASSID_UDPv6", HUVA_TRANSPORT_CLASSID_UDPv6},
    {"HUVA_TRANSPORT_CLASSID_UDPv6_510", HUVA_TRANSPORT_CLASSID_UDPv6_510},
    {"HUVA_TRANSPORT_CLASSID_WAN", HUVA_TRANSPORT_CLASSID_WAN},
    {"HUVA_TRANSPORT_CLASSID_DTLS", HUVA_TRANSPORT_CLASSID_DTLS},
    {"HUVA_TRANSPORT_CLASSID_RESERVED_RANGE", HUVA_TRANSPORT_CLASSID_RESERVED_RANGE},
};

const char *const DDS_TRANSPORT_MESSAGE_SIZE_MAX_NAMES[] = {
    "UDPV4_MESSAGE_SIZE_MAX_DEFAULT",
    "HUVA_TRANSPORT_UDPV4_MESSAGE_SIZE_MAX_DEFAULT",
    "UDPV4_PAYLOAD_SIZE_MAX",
    "HUVA_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX",
};
const int32_t DDS_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX = 65507;

/* One interface list of the generic record, with its keys and messages. */
struct TransportInterfaceListKeys {
    const char *name;
    const char *listName;
    const char *lengthName;
    size_t listOffset;
    size_t lengthOffset;
    size_t ownershipOffset;
    const char *outOfResources;
    const char *lengthMismatch;
};
#define DDS_TRANSPORT_LIST_KEYS(FIELD, OWNED, SPACED, MISMATCH)                                                   \
    {                                                                                                             \
        "parent." #FIELD, "parent." #FIELD "_list", "parent." #FIELD "_list_length",                              \
            offsetof(HUVA_Transport_Property_t, FIELD##_list),                                                    \
            offsetof(HUVA_Transport_Property_t, FIELD##_list_length),                                             \
            offsetof(HUVA_Transport_PropertyListOwnership, OWNED), "ERROR: Out of resources for " SPACED " list", \
            MISMATCH                                                                                              \
    }
const TransportInterfaceListKeys DDS_TRANSPORT_INTERFACE_LISTS[] = {
    DDS_TRANSPORT_LIST_KEYS(allow_interfaces, allowInterfacesList, "allow interfaces",
                            "ERROR: Specified allow_interfaces_list_lengthdifferent from number of elements in "
                            "allow_interfaces_list"),
    DDS_TRANSPORT_LIST_KEYS(deny_interfaces, denyInterfacesList, "deny interfaces",
                            "ERROR: Specified deny_interfaces_list_lengthdifferent from number of elements in "
                            "deny_interfaces_list"),
    DDS_TRANSPORT_LIST_KEYS(allow_multicast_interfaces, allowMulticastInterfacesList, "allow multicast interfaces",
                            "ERROR: Specified allow_multicast_interfaces_list_length different from number of "
                            "elements in allow_multicast_interfaces_list"),
    DDS_TRANSPORT_LIST_KEYS(deny_multicast_interfaces, denyMulticastInterfacesList, "deny multicast interfaces",
                            "ERROR: Specified deny_multicast_interfaces_list_length different from number of "
                            "elements in deny_multicast_interfaces_list"),
};
#undef DDS_TRANSPORT_LIST_KEYS

const char *DDS_TransportProperty_lookupI(DDS_PropertyQosPolicy *properties, const char *prefix, const char *key)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property_with_prefix(properties, prefix, key);
    return property != nullptr ? property->value : nullptr;
}

/* False (logged) when the value does not read as its kind. */
QELBool DDS_TransportProperty_parseI(void *field, TransportPropertyValueKind kind, const char *key, const char *value)
{
    QELBool parsed = QEL_FALSE;
    if (kind == TRANSPORT_VALUE_SIGNED) {
        parsed = QELOsapiUtility_strtol(value, (int32_t *)field);
    } else if (kind == TRANSPORT_VALUE_UNSIGNED) {
        parsed = QELOsapiUtility_strtoul(value, (uint32_t *)field);
    } else {
        QELBool flag = QEL_FALSE;
        parsed = REDAString_parseBoolean(value, &flag);
        if (parsed) {
            *(int32_t *)field = flag ? 1 : 0;
        }
    }
    if (!parsed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_ss, key, value);
    }
    return parsed;
}

/* Reads each key of the table that is present; -1 at the first that does not parse, else how many were read. */
int32_t DDS_TransportProperty_readKeysI(void *record, const TransportPropertyKey *keys, size_t keyCount,
                                        DDS_PropertyQosPolicy *properties, const char *prefix)
{
    int32_t count = 0;
    for (size_t i = 0; i < keyCount; ++i) {
        const char *value = DDS_TransportProperty_lookupI(properties, prefix, keys[i].name);
        if (value == nullptr) {
            continue;
        }
        if (!DDS_TransportProperty_parseI((char *)record + keys[i].offset, keys[i].kind, keys[i].name, value)) {
            return -1;
        }
        ++count;
    }
    return count;
}

void DDS_TransportProperty_freeListI(char ***list, int32_t *length)
{
    if (*list != nullptr) {
        for (int32_t i = 0; (*list)[i] != nullptr; ++i) {
            QELOsapiHeap_freeString((*list)[i]);
        }
        QELOsapiHeap_freeArray(*list);
    }
    *list = nullptr;
    *length = 0;
}

/*
 * The names of a comma-separated value as an array ending with a null entry.
 * False when the array or a name cannot be allocated (nothing is kept then).
 */
QELBool DDS_TransportProperty_splitI(char ***listOut, int32_t count, const char *value)
{
    char **list = nullptr;
    if (QELOsapiHeap_allocateArray(&list, count + 1, char *) == nullptr) {
        return QEL_FALSE;
    }
    memset(list, 0, sizeof(char *) * (size_t)(count + 1));
    const char *start = value;
    for (int32_t i = 0; i < count; ++i) {
        const char *end = strchr(start, ',');
        const char *next = end != nullptr ? end + 1 : start + strlen(start);
        if (end == nullptr) {
            end = next;
        }
        size_t length = (size_t)(end - start);
        if (QELOsapiHeap_allocateString(&list[i], length) == nullptr) {
            int32_t ignored = 0;
            DDS_TransportProperty_freeListI(&list, &ignored);
            return QEL_FALSE;
        }
        memcpy(list[i], start, length);
        list[i][length] = '\0';
        /* Users write "eth0, eth1": no interface name or address holds a blank, and one kept would match none. */
        const char *trimmed = QELOsapiUtility_trim(list[i]);
        memmove(list[i], trimmed, strlen(trimmed) + 1);
        start = next;
    }
    *listOut = list;
    return QEL_TRUE;
}

int32_t DDS_TransportProperty_countNamesI(const char *value)
{
    if (value[0] == '\0') {
        return 0;
    }
    int32_t count = 1;
    for (const char *c = value; *c != '\0'; ++c) {
        count += *c == ',' ? 1 : 0;
    }
    return count;
}

/*
 * Fails with the closest valid name when a property is neither a generic key
 * nor one of the transport's own: a misspelt key would otherwise be ignored
 * silently and the transport run with its default.
 */
QELBool DDS_TransportProperty_checkNamesI(DDS_PropertyQosPolicy *properties, const char *const *ownNames)
{
    const char *const *parentNames = HUVA_Transport_getParentPropertyNames();
    const char *prefixValue = DDS_TransportProperty_lookupI(properties, nullptr, "prefix");
    if (prefixValue == nullptr) {
        prefixValue = "";
    }
    DDS_Long length = DDS_PropertySeq_get_length(&properties->value);
    for (DDS_Long i = 0; i < length; ++i) {
        const char *name = DDS_PropertySeq_get_reference(&properties->value, i)->name;
        if (name == nullptr) {
            continue;
        }
        int32_t ownIndex = -1;
        int32_t ownDistance = -1;
        int32_t parentIndex = -1;
        int32_t parentDistance = -1;
        if (REDAString_validateName(&ownIndex, &ownDistance, name, ownNames, REDA_STRING_CASE_SENSITIVE) ||
            REDAString_validateName(&parentIndex, &parentDistance, name, parentNames, REDA_STRING_CASE_SENSITIVE)) {
            continue;
        }
        const char *closest = ownIndex >= 0 ? ownNames[ownIndex] : "";
        if (parentIndex >= 0 && (ownIndex < 0 || parentDistance < ownDistance)) {
            closest = parentNames[parentIndex];
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_UNEXPECTED_PROPERTY_ssss, prefixValue, name, prefixValue, closest);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_TransportProperty_parseClassIdI(int32_t *classid, const char *value)
{
    for (const TransportClassIdName &entry : DDS_TRANSPORT_CLASSID_NAMES) {
        if (strcmp(value, entry.name) == 0) {
            *classid = entry.classid;
            return QEL_TRUE;
        }
    }
    if (!QELOsapiUtility_strtol(value, classid)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_ss, "parent.classid", value);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool DDS_TransportProperty_parseMessageSizeMaxI(int32_t *size, const char *value)
{
    for (const char *name : DDS_TRANSPORT_MESSAGE_SIZE_MAX_NAMES) {
        if (REDAString_compareIgnoreCase(value, name) == 0) {
            *size = DDS_TRANSPORT_UDPV4_PAYLOAD_SIZE_MAX;
            return QEL_TRUE;
        }
    }
    return DDS_TransportProperty_parseI(size, TRANSPORT_VALUE_SIGNED, "parent.message_size_max", value);
}

/*
 * One interface list: 1 counted, 0 not there (or not splittable), -1 when the
 * names cannot be stored (logged as a warning; the set-up stops with its
 * count so far), -2 on a length that does not parse.
 */
int32_t DDS_TransportProperty_readInterfaceListI(HUVA_Transport_Property_t *property,
                                                 HUVA_Transport_PropertyListOwnership *owned,
                                                 const TransportInterfaceListKeys &keys,
                                                 DDS_PropertyQosPolicy *properties, const char *prefix,
                                                 int32_t *lengthKeysCounted)
{
    const char *value = DDS_TransportProperty_lookupI(properties, prefix, keys.name);
    if (value == nullptr) {
        value = DDS_TransportProperty_lookupI(properties, prefix, keys.listName);
    }
    if (value == nullptr) {
        return 0;
    }
    char ***list = (char ***)((char *)property + keys.listOffset);
    int32_t *length = (int32_t *)((char *)property + keys.lengthOffset);
    int32_t *ownership = (int32_t *)((char *)owned + keys.ownershipOffset);
    int32_t count = DDS_TransportProperty_countNamesI(value);
    if (count > 0) {
        char **names = nullptr;
        if (!DDS_TransportProperty_splitI(&names, count, value)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, keys.outOfResources);
            return -1;
        }
        if (*ownership) {
            DDS_TransportProperty_freeListI(list, length);
        }
        *list = names;
        *ownership = 1;
    }
    *length = count;
    const char *lengthValue = DDS_TransportProperty_lookupI(properties, prefix, keys.lengthName);
    if (lengthValue != nullptr) {
        int32_t given = 0;
        if (!DDS_TransportProperty_parseI(&given, TRANSPORT_VALUE_SIGNED, keys.lengthName, lengthValue)) {
            return -2;
        }
        if (given != count) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, keys.lengthMismatch);
        }
        ++*lengthKeysCounted;
    }
    return 1;
}

} // namespace

int32_t DDS_DomainParticipantConfigurator_setupParentTransportProperty(HUVA_Transport_Property_t *property,
                                                                       HUVA_Transport_PropertyListOwnership *owned,
                                                                       DDS_PropertyQosPolicy *properties,
                                                                       const char *prefix)
{
    int32_t count = 0;
    const char *value = DDS_TransportProperty_lookupI(properties, prefix, "parent.classid");
    if (value != nullptr) {
        if (!DDS_TransportProperty_parseClassIdI(&property->classid, value)) {
            return -1;
        }
        ++count;
    }
    const TransportPropertyKey plainKeys[] = {
        {"parent.address_bit_count", offsetof(HUVA_Transport_Property_t, address_bit_count), TRANSPORT_VALUE_SIGNED},
        {"parent.properties_bitmap", offsetof(HUVA_Transport_Property_t, properties_bitmap), TRANSPORT_VALUE_SIGNED},
        {"parent.gather_send_buffer_count_max", offsetof(HUVA_Transport_Property_t, gather_send_buffer_count_max),
         TRANSPORT_VALUE_SIGNED},
    };
    int32_t read = DDS_TransportProperty_readKeysI(property, plainKeys, sizeof(plainKeys) / sizeof(plainKeys[0]),
                                                   properties, prefix);
    if (read < 0) {
        return -1;
    }
    count += read;
    value = DDS_TransportProperty_lookupI(properties, prefix, "parent.message_size_max");
    if (value != nullptr) {
        if (!DDS_TransportProperty_parseMessageSizeMaxI(&property->message_size_max, value)) {
            return -1;
        }
        ++count;
    }
    for (const TransportInterfaceListKeys &keys : DDS_TRANSPORT_INTERFACE_LISTS) {
        int32_t lengthKeys = 0;
        int32_t listRead =
            DDS_TransportProperty_readInterfaceListI(property, owned, keys, properties, prefix, &lengthKeys);
        if (listRead == -2) {
            return -1;
        }
        if (listRead == -1) {
            return count;
        }
        if (listRead == 1 && &keys == &DDS_TRANSPORT_INTERFACE_LISTS[0]) {
            property->reserved = 0;
        }
        count += listRead + lengthKeys;
    }
    return count;
}

int32_t HUVA_Transport_setupUDPProperty(HUVA_Transport_UDP_Property_t *property,
                                        HUVA_Transport_PropertyListOwnership *owned, DDS_PropertyQosPolicy *properties,
                                        const char *prefix)
{
    int32_t count =
        DDS_DomainParticipantConfigurator_setupParentTransportProperty(&property->parent, owned, properties, prefix);
    if (count < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "parent properties");
        return -1;
    }
    if (prefix == nullptr) {
        if (!DDS_TransportProperty_checkNamesI(properties, DDS_UDP_PROPERTY_NAMES)) {
            return -1;
        }
        if (DDS_TransportProperty_lookupI(properties, nullptr, "prefix") != nullptr) {
            ++count;
        }
    }
    int32_t read = DDS_TransportProperty_readKeysI(property, DDS_UDP_PROPERTY_KEYS,
                                                   sizeof(DDS_UDP_PROPERTY_KEYS) / sizeof(DDS_UDP_PROPERTY_KEYS[0]),
                                                   properties, prefix);
    if (read < 0) {
        return -1;
    }
    count += read;
    const char *publicAddress = DDS_TransportProperty_lookupI(properties, prefix, "public_address");
    if (publicAddress != nullptr) {
        char *copy = REDAString_duplicate(publicAddress);
        if (copy == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "ERROR: Out of resources for public_address. ");
            return -1;
        }
        if (owned->publicAddress && property->public_address != nullptr) {
            QELOsapiHeap_freeString(property->public_address);
        }
        property->public_address = copy;
        owned->publicAddress = 1;
        ++count;
    }
    return count;
}

QELBool HUVA_Transport_Shmem_makeDefaultAddress(uint8_t address[16], int32_t a, uint32_t b, uint32_t c, uint32_t d,
                                                uint32_t e)
{
    address[0] = (uint8_t)((a / 8) % 8);
    address[1] = (uint8_t)(a % 8);
    for (int i = 0; i < 4; ++i) {
        address[2 + i] = (uint8_t)((b >> (3 * (3 - i))) & 7u);
    }
    for (int i = 0; i < 3; ++i) {
        address[6 + i] = (uint8_t)((c >> (3 * (2 - i))) & 7u);
    }
    address[9] = (uint8_t)(d & 7u);
    address[10] = (uint8_t)((e >> 3) & 7u);
    address[11] = (uint8_t)(e & 7u);
    return QEL_TRUE;
}

/*
 * The unique id is a digest and begins with 0xFF on one host in 256; an address beginning so reads as a multicast
 * address to every layer that sorts locators, which then gives the transport no unicast receive port, and no
 * participant of that host could be created with shared memory. Its first byte becomes 0xFE instead, the same in
 * every process of the host, so that they still reach one another.
 */
void HUVA_Transport_Shmem_addressFromUniqueId(uint8_t address[16], const uint8_t *uniqueId, size_t bytes)
{
    memcpy(address, uniqueId, bytes < 16 ? bytes : 16);
    if (bytes > 0 && address[0] == 0xFF) {
        address[0] = 0xFE;
    }
}

/* The host id of the default address; a unique-id kind may fill the address itself instead. */
static int32_t HUVA_Transport_Shmem_setupHostIdI(HUVA_Transport_Shmem_Property_t *property, uint32_t *hostId,
                                                 DDS_PropertyQosPolicy *properties,
                                                 const DDS_WireProtocolQosPolicy *wireProtocol,
                                                 DDS_RtpsAppIdGenerator *generator)
{
    const char *value = DDS_TransportProperty_lookupI(properties, nullptr, "host_id");
    if (value != nullptr) {
        return DDS_TransportProperty_parseI(hostId, TRANSPORT_VALUE_UNSIGNED, "host_id", value) ? 1 : -1;
    }
    if (wireProtocol == nullptr) {
        *hostId = 0;
        return 0;
    }
    uint32_t generatorHostId = generator != nullptr ? generator->interfaceHostId : 0;
    int32_t count = 0;
    if (wireProtocol->rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_UUID) {
        uint8_t uniqueId[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH];
        QELOsapiHost_getUniqueId(uniqueId);
        int32_t use530 = 0;
        value = DDS_TransportProperty_lookupI(properties, nullptr, "use_530_from_uuid_locator");
        if (value != nullptr) {
            if (!DDS_TransportProperty_parseI(&use530, TRANSPORT_VALUE_BOOLEAN, "use_530_from_uuid_locator", value)) {
                return -1;
            }
            ++count;
        }
        static const uint8_t loopback[4] = {127, 0, 0, 1};
        if (use530) {
            HUVA_Transport_Shmem_addressFromUniqueId(property->networkAddress, uniqueId, sizeof(uniqueId));
        } else if (memcmp(uniqueId, loopback, sizeof(loopback)) != 0) {
            int32_t bits = property->parent.address_bit_count;
            size_t bytes = (size_t)(bits < 0 ? -bits : bits) / 8;
            HUVA_Transport_Shmem_addressFromUniqueId(property->networkAddress, uniqueId,
                                                     bytes < sizeof(uniqueId) ? bytes : sizeof(uniqueId));
        } else {
            *hostId = generatorHostId;
        }
    } else if (wireProtocol->rtps_auto_id_kind == DDS_RTPS_AUTO_ID_FROM_MAC) {
        *hostId = generator != nullptr ? DDS_RtpsAppIdGenerator_generate_rtps_host_id_from_mac(generator) : 0;
    } else {
        *hostId = wireProtocol->rtps_host_id != 0 ? wireProtocol->rtps_host_id : generatorHostId;
    }
    return count;
}

int32_t HUVA_Transport_setupShmemProperty(HUVA_Transport_Shmem_Property_t *property,
                                          HUVA_Transport_PropertyListOwnership *owned,
                                          DDS_PropertyQosPolicy *properties,
                                          const DDS_WireProtocolQosPolicy *wireProtocol,
                                          DDS_RtpsAppIdGenerator *generator)
{
    int32_t count =
        DDS_DomainParticipantConfigurator_setupParentTransportProperty(&property->parent, owned, properties, nullptr);
    if (count < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PARSE_FAILURE_s, "parent properties");
        return -1;
    }
    if (!DDS_TransportProperty_checkNamesI(properties, DDS_SHMEM_PROPERTY_NAMES)) {
        return -1;
    }
    int32_t read = DDS_TransportProperty_readKeysI(
        property, DDS_SHMEM_SIGNED_PROPERTY_KEYS,
        sizeof(DDS_SHMEM_SIGNED_PROPERTY_KEYS) / sizeof(DDS_SHMEM_SIGNED_PROPERTY_KEYS[0]), properties, nullptr);
    if (read < 0) {
        return -1;
    }
    count += read;
    const TransportPropertyKey debugging = {"enable_udp_debugging",
                                            offsetof(HUVA_Transport_Shmem_Property_t, enable_udp_debugging),
                                            TRANSPORT_VALUE_BOOLEAN};
    read = DDS_TransportProperty_readKeysI(property, &debugging, 1, properties, nullptr);
    if (read < 0) {
        return -1;
    }
    count += read;
    if (property->enable_udp_debugging) {
        const char *value = DDS_TransportProperty_lookupI(properties, nullptr, "udp_debugging_address");
        if (value != nullptr) {
            if (!HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(property->udp_debugging_address, value,
                                                                             HUVA_TRANSPORT_FAMILY_IPV4)) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "resolve UDP debugging IP address");
                return -1;
            }
            ++count;
        }
        const TransportPropertyKey port = {"udp_debugging_port",
                                           offsetof(HUVA_Transport_Shmem_Property_t, udp_debugging_port),
                                           TRANSPORT_VALUE_UNSIGNED};
        read = DDS_TransportProperty_readKeysI(property, &port, 1, properties, nullptr);
        if (read < 0) {
            return -1;
        }
        count += read;
    }
    const TransportPropertyKey duration = {"maxAllowedWriterDurationMillisec",
                                           offsetof(HUVA_Transport_Shmem_Property_t, maxAllowedWriterDurationMillisec),
                                           TRANSPORT_VALUE_UNSIGNED};
    read = DDS_TransportProperty_readKeysI(property, &duration, 1, properties, nullptr);
    if (read < 0) {
        return -1;
    }
    count += read;
    const char *value = DDS_TransportProperty_lookupI(properties, nullptr, "major_version");
    if (value != nullptr) {
        int32_t majorVersion = 0;
        if (!DDS_TransportProperty_parseI(&majorVersion, TRANSPORT_VALUE_SIGNED, "major_version", value)) {
            return -1;
        }
        if (majorVersion == 1) {
            property->udp_debugging_port |= HUVA_TRANSPORT_SHMEM_PROTOCOL_VERSION_1_BIT;
        }
        ++count;
    }
    value = DDS_TransportProperty_lookupI(properties, nullptr, "CORE_6518_unit_test_disable_shmem");
    if (value != nullptr) {
        if (REDAString_compareIgnoreCase(value, "true") == 0) {
            property->disabled = 1;
        }
        ++count;
    }
    uint32_t hostId = 0;
    read = HUVA_Transport_Shmem_setupHostIdI(property, &hostId, properties, wireProtocol, generator);
    if (read < 0) {
        return -1;
    }
    count += read;
    if (QELOsapiUtility_isZeroMemory(property->networkAddress, sizeof(property->networkAddress))) {
        HUVA_Transport_Shmem_makeDefaultAddress(property->networkAddress, property->parent.classid, hostId, 0, 0, 0);
    }
    return count;
}

void HUVA_Transport_Property_cleanup(HUVA_Transport_Property_t *property, HUVA_Transport_PropertyListOwnership *owned)
{
    if (property == nullptr || owned == nullptr) {
        return;
    }
    for (const TransportInterfaceListKeys &keys : DDS_TRANSPORT_INTERFACE_LISTS) {
        int32_t *ownership = (int32_t *)((char *)owned + keys.ownershipOffset);
        if (*ownership) {
            DDS_TransportProperty_freeListI((char ***)((char *)property + keys.listOffset),
                                            (int32_t *)((char *)property + keys.lengthOffset));
            *ownership = 0;
        }
    }
    property->reserved = 0;
}

void HUVA_Transport_UDP_cleanupProperty(HUVA_Transport_UDP_Property_t *property,
                                        HUVA_Transport_PropertyListOwnership *owned)
{
    if (property == nullptr || owned == nullptr) {
        return;
    }
    if (owned->publicAddress && property->public_address != nullptr) {
        QELOsapiHeap_freeString(property->public_address);
        property->public_address = nullptr;
    }
    owned->publicAddress = 0;
    HUVA_Transport_Property_cleanup(&property->parent, owned);
}

void HUVA_Transport_Shmem_cleanupProperty(HUVA_Transport_Shmem_Property_t *property,
                                          HUVA_Transport_PropertyListOwnership *owned)
{
    if (property == nullptr || owned == nullptr) {
        return;
    }
    HUVA_Transport_Property_cleanup(&property->parent, owned);
}

static HUVA_Transport_Plugin *HUVA_Transport_UDP_createFromPropertiesI(DDS_PropertyQosPolicy *properties,
                                                                       const char *prefix, QELBool ipv6)
{
    HUVA_Transport_UDP_Property_t property;
    memset(&property, 0, sizeof(property));
    if (ipv6) {
        HUVA_Transport_UDPv6_Property_getDefault(&property);
    } else {
        HUVA_Transport_UDPv4_Property_getDefault(&property);
    }
    HUVA_Transport_PropertyListOwnership owned = {};
    HUVA_Transport_Plugin *plugin = nullptr;
    if (HUVA_Transport_setupUDPProperty(&property, &owned, properties, prefix) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                ipv6 ? "UDPv6 Transport: Properties not properly set" : "UDPv4 Transport: Properties not properly set");
    } else if (ipv6) {
        plugin = HUVA_Transport_UDPv6_newI(&property, HUVA_Transport_UDPv6_getSocketFactory(), nullptr, nullptr);
    } else {
        plugin = HUVA_Transport_UDPv4_newI(&property, HUVA_Transport_UDPv4_getSocketFactory(), nullptr, nullptr);
    }
    /* The plug-in keeps its own copy of the record. */
    HUVA_Transport_UDP_cleanupProperty(&property, &owned);
    return plugin;
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv4_create_from_properties_with_prefix(uint8_t *networkAddress,
                                                                               DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix)
{
    (void)networkAddress;
    return HUVA_Transport_UDP_createFromPropertiesI(properties, prefix, QEL_FALSE);
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv6_create_from_properties_with_prefix(uint8_t *networkAddress,
                                                                               DDS_PropertyQosPolicy *properties,
                                                                               const char *prefix)
{
    (void)networkAddress;
    return HUVA_Transport_UDP_createFromPropertiesI(properties, prefix, QEL_TRUE);
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv4_create_from_properties(uint8_t *networkAddress,
                                                                   DDS_PropertyQosPolicy *properties)
{
    return HUVA_Transport_UDPv4_create_from_properties_with_prefix(networkAddress, properties, nullptr);
}

HUVA_Transport_Plugin *HUVA_Transport_UDPv6_create_from_properties(uint8_t *networkAddress,
                                                                   DDS_PropertyQosPolicy *properties)
{
    return HUVA_Transport_UDPv6_create_from_properties_with_prefix(networkAddress, properties, nullptr);
}

HUVA_Transport_Plugin *HUVA_Transport_Shmem_create(uint8_t *networkAddress, DDS_PropertyQosPolicy *properties)
{
    (void)networkAddress;
    HUVA_Transport_Shmem_Property_t property;
    memset(&property, 0, sizeof(property));
    HUVA_Transport_Shmem_Property_getDefault(&property);
    HUVA_Transport_PropertyListOwnership owned = {};
    HUVA_Transport_Plugin *plugin = nullptr;
    if (HUVA_Transport_setupShmemProperty(&property, &owned, properties, nullptr, nullptr) < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s,
                "Shared Memory Transport: Properties not properly set");
    } else {
        plugin = HUVA_Transport_Shmem_newI(&property, nullptr);
    }
    HUVA_Transport_Shmem_cleanupProperty(&property, &owned);
    return plugin;
}
