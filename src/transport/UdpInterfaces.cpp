#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include "osapi/Heap.h"
#include "osapi/Interfaces.h"
#include "osapi/Socket.h"
#include "osapi/Utility.h"
#include "reda/String.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/* The interfaces a UDP plug-in uses: query, filtering, loopback choice and their socket arrays. */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

void HUVA_Transport_UDP_List_init(HUVA_Transport_UDP_List *list)
{
    list->sentinel.list = list;
    list->sentinel.next = &list->sentinel;
    list->sentinel.previous = &list->sentinel;
    list->count = 0;
}

void HUVA_Transport_UDP_List_add(HUVA_Transport_UDP_List *list, HUVA_Transport_UDP_ListNode *node)
{
    node->list = list;
    node->previous = list->sentinel.previous;
    node->next = &list->sentinel;
    list->sentinel.previous->next = node;
    list->sentinel.previous = node;
    ++list->count;
}

void HUVA_Transport_UDP_List_remove(HUVA_Transport_UDP_List *list, HUVA_Transport_UDP_ListNode *node)
{
    if (node->list != list) return;
    node->previous->next = node->next;
    node->next->previous = node->previous;
    node->list = nullptr;
    node->next = node->previous = nullptr;
    --list->count;
}

void HUVA_Transport_UDP_logOsFailure(uint32_t level, const char *operation, int error)
{
    char text[128];
    QEL_LOG(level, QEL_LOG_OS_FAILURE_sXs, operation, (unsigned)error,
            QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

void HUVA_Transport_IP_Interface_print(const HUVA_Transport_IP_Interface_t *entry, const char *label, int32_t family)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    HUVA_Transport_Address_to_string_with_protocol_family_format(entry->address, text, sizeof(text), family);
    QELLog_debugPrint("%s: %s (%s) index %d flags %#X\n", label != nullptr ? label : "interface", text, entry->name,
                      entry->index, entry->flags);
}

QELBool HUVA_Transport_IP_query_interfaces(HUVA_Transport_UDP *self, QELOsapiInterfaceTracker *tracker,
                                           HUVA_Transport_IP_Interface_t **interfacesInOut, int32_t *countInOut,
                                           int32_t *capacityInOut, uint32_t requiredFlags, QELBool reportSkipped)
{
    if (countInOut == nullptr || capacityInOut == nullptr || interfacesInOut == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Invalid input parameters");
        return QEL_FALSE;
    }
    if (*interfacesInOut == nullptr && *capacityInOut != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "Invalid input. NULL buffers but size non zero");
        return QEL_FALSE;
    }
    int32_t familyKind = self->family == HUVA_TRANSPORT_FAMILY_IPV6 ? QEL_OSAPI_INTERFACE_FAMILY_IPV6
                                                                    : QEL_OSAPI_INTERFACE_FAMILY_IPV4;
    QELOsapiSocket_InterfaceDescription *descriptions = nullptr;
    int32_t count = 0;
    void *adapterBuffer = nullptr;
    int32_t adapterSize = 0;
    if (tracker != nullptr) {
        if (!QELOsapiInterfaceTracker_takeInterfaces(tracker, &descriptions, &count)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "loan interface array failed");
            return QEL_FALSE;
        }
    } else if (!QELOsapiInterfaces_getInterfaces(&adapterBuffer, &adapterSize, &descriptions, &count, familyKind,
                                                 requiredFlags, reportSkipped, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "get interfaces failed");
        QELOsapiInterfaces_free(adapterBuffer, descriptions);
        return QEL_FALSE;
    }
    QELBool ok = QEL_TRUE;
    if (descriptions == nullptr && count > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "interface array is null");
        ok = QEL_FALSE;
    } else if (count > *capacityInOut) {
        HUVA_Transport_IP_Interface_t *grown = nullptr;
        if (QELOsapiHeap_allocateArray(&grown, count, HUVA_Transport_IP_Interface_t) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MALLOC_FAILURE_l,
                    (unsigned long)(count * sizeof(HUVA_Transport_IP_Interface_t)));
            ok = QEL_FALSE;
        } else {
            if (*interfacesInOut != nullptr) QELOsapiHeap_freeArray(*interfacesInOut);
            *interfacesInOut = grown;
            *capacityInOut = count;
        }
    }
    if (ok) {
        int32_t copied = 0;
        for (int32_t i = 0; i < count; ++i) {
            const QELOsapiSocket_InterfaceDescription *d = &descriptions[i];
            HUVA_Transport_IP_Interface_t *entry = &(*interfacesInOut)[copied];
            memset(entry, 0, sizeof(*entry));
            if (d->address == nullptr ||
                !HUVA_Transport_SocketUtil_Address_to_transportAddress(d->address, entry->address, self->family)) {
                continue;
            }
            if (d->name != nullptr) snprintf(entry->name, sizeof(entry->name), "%s", d->name);
            entry->flags = d->flags;
            entry->index = (int32_t)d->index;
            entry->transportClassId = HUVA_TRANSPORT_CLASSID_UDPv4;
            entry->upAndRunning = ((d->flags & HUVA_TRANSPORT_INTERFACE_FLAG_UP) != 0 &&
                                   (d->flags & HUVA_TRANSPORT_INTERFACE_FLAG_RUNNING) != 0)
                                      ? 1
                                      : 0;
            if ((d->flags & requiredFlags) != requiredFlags) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, "interface mask failed");
            }
            ++copied;
        }
        *countInOut = copied;
    }
    if (tracker != nullptr) {
        QELOsapiInterfaceTracker_returnInterfaces(tracker);
    } else {
        QELOsapiInterfaces_free(adapterBuffer, descriptions);
    }
    return ok;
}

static void HUVA_Transport_IP_removeAt(HUVA_Transport_IP_Interface_t *interfaces, int32_t *count, int32_t at,
                                       int32_t family)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    HUVA_Transport_Address_to_string_with_protocol_family_format(interfaces[at].address, text, sizeof(text), family);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_SKIPPED_INTERFACE_ss, interfaces[at].name, text);
    memmove(&interfaces[at], &interfaces[at + 1], (size_t)(*count - at - 1) * sizeof(interfaces[0]));
    --*count;
}

static bool HUVA_Transport_IP_isLoopbackAddress(const uint8_t *address, int32_t family)
{
    return family == HUVA_TRANSPORT_FAMILY_IPV4 ? HUVA_Transport_Address_isIPv4Loopback(address) != 0
                                                : HUVA_Transport_Address_isIPv6Loopback(address) != 0;
}

QELBool HUVA_Transport_IP_selectValidInterfaces(HUVA_Transport_UDP *self, HUVA_Transport_IP_Interface_t *interfaces,
                                                HUVA_Transport_IP_Interface_t **loopbackOut, int32_t *countInOut,
                                                int32_t ignoreLoopback, HUVA_Transport_InterfaceFilter *filter)
{
    int32_t family = self->family;
    int32_t count = *countInOut;
    if (filter != nullptr && *filter != nullptr) {
        for (int32_t i = 0; i < count;) {
            int32_t multicast = 1;
            if (!(*filter)(filter, self, &multicast, &interfaces[i], interfaces[i].name)) {
                HUVA_Transport_IP_removeAt(interfaces, &count, i, family);
                continue;
            }
            if (!multicast) interfaces[i].flags &= ~HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST;
            ++i;
        }
    }
    bool hasPlain = false;
    bool hasPlainMulticast = false;
    bool hasLoopbackMulticast = false;
    for (int32_t i = 0; i < count; ++i) {
        if (HUVA_Transport_IP_isLoopbackAddress(interfaces[i].address, family)) {
            interfaces[i].flags |= HUVA_TRANSPORT_INTERFACE_FLAG_LOOPBACK;
        }
        bool loopback = (interfaces[i].flags & HUVA_TRANSPORT_INTERFACE_FLAG_LOOPBACK) != 0;
        bool multicast = (interfaces[i].flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) != 0;
        if (!loopback) {
            hasPlain = true;
            if (multicast) hasPlainMulticast = true;
        } else if (multicast) {
            hasLoopbackMulticast = true;
        }
    }
    bool dropLoopback = ignoreLoopback || hasPlain || hasLoopbackMulticast;
    bool dropLoopbackMulticast = ignoreLoopback || hasPlainMulticast;
    bool keptLoopback = false;
    for (int32_t i = 0; i < count;) {
        uint32_t flags = interfaces[i].flags;
        if ((flags & HUVA_TRANSPORT_INTERFACE_FLAG_LOOPBACK) != 0) {
            bool drop = (flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) != 0 ? (dropLoopbackMulticast || keptLoopback)
                                                                               : (dropLoopback || keptLoopback);
            if (drop) {
                HUVA_Transport_IP_removeAt(interfaces, &count, i, family);
                continue;
            }
            keptLoopback = true;
        }
        ++i;
    }
    if (loopbackOut != nullptr) {
        *loopbackOut = nullptr;
        for (int32_t i = 0; i < count; ++i) {
            if ((interfaces[i].flags & HUVA_TRANSPORT_INTERFACE_FLAG_LOOPBACK) != 0) {
                *loopbackOut = &interfaces[i];
                break;
            }
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
        HUVA_Transport_Address_to_string_with_protocol_family_format(interfaces[i].address, text, sizeof(text),
                                                                     family);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_INTERFACE_ssX, interfaces[i].name, text, interfaces[i].flags);
    }
    if (count == 0) {
        const char *name = HUVA_Transport_IP_get_class_name(&self->parent);
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_NO_INTERFACES_s, name != nullptr ? name : "");
    }
    *countInOut = count;
    return QEL_TRUE;
}

/* The eight-group form of an IPv6 text or pattern, '*' groups padded with '*'; false when it is not one. */
static bool HUVA_Transport_IP_expandIPv6(const char *text, char out[40])
{
    char groups[8][5];
    int before = 0;
    int after = 0;
    char afterGroups[8][5];
    const char *p = text;
    bool gap = false;
    while (*p != '\0') {
        if (p[0] == ':' && p[1] == ':') {
            if (gap) return false;
            gap = true;
            p += 2;
            continue;
        }
        if (*p == ':') {
            ++p;
            continue;
        }
        char group[5];
        int length = 0;
        while (*p != '\0' && *p != ':') {
            if (length >= 4 || !(isxdigit((unsigned char)*p) || *p == '*')) return false;
            group[length++] = *p++;
        }
        group[length] = '\0';
        char padded[5];
        if (length > 0 && group[length - 1] == '*') {
            snprintf(padded, sizeof(padded), "%s", group);
            for (int i = length; i < 4; ++i) padded[i] = '*';
        } else {
            for (int i = 0; i < 4 - length; ++i) padded[i] = '0';
            memcpy(padded + 4 - length, group, (size_t)length);
        }
        padded[4] = '\0';
        if (before + after >= 8) return false;
        if (gap) {
            memcpy(afterGroups[after++], padded, 5);
        } else {
            memcpy(groups[before++], padded, 5);
        }
    }
    if (!gap && before != 8) return false;
    int zeros = 8 - before - after;
    char *o = out;
    for (int i = 0; i < 8; ++i) {
        const char *g = i < before ? groups[i] : i < before + zeros ? "0000" : afterGroups[i - before - zeros];
        memcpy(o, g, 4);
        o += 4;
        *o++ = i < 7 ? ':' : '\0';
    }
    return true;
}

QELBool HUVA_Transport_IP_isAddressContainedInList(const char *text, char **patterns, int32_t patternCount,
                                                   int32_t family)
{
    if (text == nullptr || patterns == nullptr) return QEL_FALSE;
    if (family != HUVA_TRANSPORT_FAMILY_IPV4 && family != HUVA_TRANSPORT_FAMILY_IPV6) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_FAMILY_NOT_SUPPORTED, "family not supported");
    }
    char expanded[40];
    bool textExpanded = family != HUVA_TRANSPORT_FAMILY_IPV4 && HUVA_Transport_IP_expandIPv6(text, expanded);
    for (int32_t i = 0; i < patternCount; ++i) {
        const char *pattern = patterns[i];
        if (pattern == nullptr) continue;
        if (textExpanded) {
            char expandedPattern[40];
            if (HUVA_Transport_IP_expandIPv6(pattern, expandedPattern)) {
                bool equal = true;
                for (int k = 0; k < 39 && equal; ++k) {
                    char a = expandedPattern[k];
                    equal = a == '*' || tolower((unsigned char)a) == tolower((unsigned char)expanded[k]);
                }
                if (equal) return QEL_TRUE;
            }
        }
        if (REDAString_hasMatchingElementWithPattern(pattern, text, ',')) return QEL_TRUE;
    }
    return QEL_FALSE;
}

static bool HUVA_Transport_IP_listMatches(char **list, int32_t length, const char *addressText, const char *name,
                                          int32_t family)
{
    if (HUVA_Transport_IP_isAddressContainedInList(addressText, list, length, family)) return true;
    return name != nullptr && name[0] != '\0' && HUVA_Transport_IP_isAddressContainedInList(name, list, length, family);
}

QELBool HUVA_Transport_IP_isAddressAllowed(int32_t *multicastOut, const HUVA_Transport_IP_Interface_t *interfaceEntry,
                                           const char *interfaceName, const HUVA_Transport_Property_t *property,
                                           int32_t family)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    HUVA_Transport_Address_to_string_with_protocol_family_format(interfaceEntry->address, text, sizeof(text), family);
    int32_t allowed = 1;
    if (property->allow_interfaces_list_length > 0) {
        allowed = HUVA_Transport_IP_listMatches(property->allow_interfaces_list, property->allow_interfaces_list_length,
                                                text, interfaceName, family);
    }
    if (allowed && property->deny_interfaces_list_length > 0 &&
        HUVA_Transport_IP_listMatches(property->deny_interfaces_list, property->deny_interfaces_list_length, text,
                                      interfaceName, family)) {
        allowed = 0;
    }
    int32_t multicast = allowed;
    if (allowed) {
        /* As for all traffic, the deny list takes back what the allow list let through. */
        if (property->allow_multicast_interfaces_list_length > 0 &&
            !HUVA_Transport_IP_listMatches(property->allow_multicast_interfaces_list,
                                           property->allow_multicast_interfaces_list_length, text, interfaceName,
                                           family)) {
            multicast = 0;
        } else if (property->deny_multicast_interfaces_list_length > 0 &&
                   HUVA_Transport_IP_listMatches(property->deny_multicast_interfaces_list,
                                                 property->deny_multicast_interfaces_list_length, text, interfaceName,
                                                 family)) {
            multicast = 0;
        }
    }
    if (interfaceName != nullptr && interfaceName[0] != '\0') {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_INTERFACE_ALLOWED_ssdd, text, interfaceName, allowed,
                multicast);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_INTERFACE_ALLOWED_sdd, text, allowed, multicast);
    }
    if (multicastOut != nullptr) *multicastOut = multicast;
    return allowed;
}

QELBool HUVA_Transport_IP_interfacesAreEqual(const HUVA_Transport_IP_Interface_t *a,
                                             const HUVA_Transport_IP_Interface_t *b, int32_t family)
{
    if (family == HUVA_TRANSPORT_FAMILY_IPV4) return memcmp(a->address + 12, b->address + 12, 4) == 0;
    if (family == HUVA_TRANSPORT_FAMILY_IPV6) return a->index == b->index;
    QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_FAMILY_NOT_SUPPORTED, "family not supported");
    return QEL_FALSE;
}

/* The heap labels these arrays with this name. */
typedef int32_t QEL_INT32;

QELBool HUVA_Transport_UDP_allocateIntArray(HUVA_Transport_UDP *self, int32_t count, int **arrayOut,
                                            int32_t *capacityOut)
{
    if ((self->spareIntArray == nullptr) != (self->spareIntArrayCapacity == 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "inconsistent array size");
    }
    if (self->spareIntArray != nullptr && self->spareIntArrayCapacity >= count) {
        *arrayOut = self->spareIntArray;
        *capacityOut = self->spareIntArrayCapacity;
        self->spareIntArray = nullptr;
        self->spareIntArrayCapacity = 0;
        return QEL_TRUE;
    }
    int *array = nullptr;
    if (QELOsapiHeap_allocateArray(&array, count > 0 ? count : 1, QEL_INT32) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_NO_SPACE_ARRAY_dd, count, (int)sizeof(int32_t));
        return QEL_FALSE;
    }
    *arrayOut = array;
    *capacityOut = count > 0 ? count : 1;
    return QEL_TRUE;
}

void HUVA_Transport_UDP_freeIntArray(HUVA_Transport_UDP *self, int32_t capacity, int *array)
{
    if ((array == nullptr) != (capacity == 0)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "inconsistent array size");
    }
    if (array == nullptr) return;
    if (capacity > self->spareIntArrayCapacity) {
        if (self->spareIntArray != nullptr) QELOsapiHeap_freeArray(self->spareIntArray);
        self->spareIntArray = array;
        self->spareIntArrayCapacity = capacity;
    } else {
        QELOsapiHeap_freeArray(array);
    }
}

QELBool HUVA_Transport_UDP_setTransportPriority(HUVA_Transport_UDP *self, int socket, int32_t value)
{
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV6) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "socket priority disabled for IPv6");
        return QEL_FALSE;
    }
    int tos = value;
    if (QELOsapiSocket_setOption(socket, QEL_OSAPI_SOCKET_OPTION_TOS, &tos, sizeof(tos)) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "TOS", (unsigned)errno);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool HUVA_Transport_UDP_initialize_interfaces(HUVA_Transport_UDP *self)
{
    HUVA_Transport_UDP_Property_t *p = &self->property;
    self->unicastSocket =
        self->_socketFactory->create_send_socket(self->_socketFactory, &self->unicastPort, self, nullptr, nullptr);
    if (self->unicastSocket < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "default unicast socket");
        return QEL_FALSE;
    }
    int32_t selector = self->family == HUVA_TRANSPORT_FAMILY_IPV6 ? QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6
                                                                  : QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV4;
    if (p->multicast_enabled) {
        if (self->family == HUVA_TRANSPORT_FAMILY_IPV6 && self->unicastPort == 0) {
            struct sockaddr_in6 any;
            static const uint8_t unspecified[16] = {0};
            self->unicastPort = QELOsapiSocket6_bindWithIP(self->unicastSocket, &any, unspecified, 0);
        }
        /* The multicast TTL of the default socket is 0: its multicast sends (unblocks) stay on the host. */
        int ttl = 0;
        if (QELOsapiSocket46_setOption(self->unicastSocket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, &ttl, sizeof(ttl),
                                       selector) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_TTL", (unsigned)errno);
        }
        int loop = 1;
        if (QELOsapiSocket46_setOption(self->unicastSocket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_LOOP, &loop,
                                       sizeof(loop), selector) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_LOOPBACK on", (unsigned)errno);
        }
    }
    if (p->ignore_nonup_interfaces != 1) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_DEPRECATED_s, "ignore_nonup_interfaces");
    }
    uint32_t mask = HUVA_TRANSPORT_INTERFACE_FLAG_UP;
    if (p->ignore_nonrunning_interfaces) mask |= HUVA_TRANSPORT_INTERFACE_FLAG_RUNNING;
    if (!p->disable_interface_tracking) {
        QELOsapiInterfaceTrackerProperty trackerProperty;
        memset(&trackerProperty, 0, sizeof(trackerProperty));
        trackerProperty.familyKind = self->family == HUVA_TRANSPORT_FAMILY_IPV6 ? QEL_OSAPI_INTERFACE_FAMILY_IPV6
                                                                                : QEL_OSAPI_INTERFACE_FAMILY_IPV4;
        trackerProperty.mode =
            p->force_interface_poll_detection ? QEL_OSAPI_INTERFACE_TRACKER_MODE_POLL : QEL_OSAPI_INTERFACE_TRACKER_MODE_AUTO;
        trackerProperty.wantedFlags = mask;
        trackerProperty.pollingPeriodMs = (int32_t)(p->interface_poll_period > 0x7FFFFFFFu ? 0x7FFFFFFFu
                                                                                          : p->interface_poll_period);
        const char *name = HUVA_Transport_IP_get_class_name(&self->parent);
        if (snprintf(trackerProperty.threadName, 16, "qIpM%s", name != nullptr ? name : "") < 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "initialize IP Mobility thread name");
            return QEL_FALSE;
        }
        QELOsapiInterfaceTrackerListener trackerListener = {self, HUVA_Transport_UDP_OnInterfaceChangeCallback};
        self->interfaceTracker = QELOsapiInterfaceTracker_new(&trackerListener, &trackerProperty);
        if (self->interfaceTracker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "interface tracker");
            return QEL_FALSE;
        }
    } else {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "no interface tracking enabled");
    }
    int32_t count = 0;
    if (!HUVA_Transport_IP_query_interfaces(self, self->interfaceTracker, &self->interfaces, &count,
                                            &self->interfacesCapacity, mask, QEL_FALSE)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "query interfaces failed");
        return QEL_FALSE;
    }
    if (!HUVA_Transport_IP_selectValidInterfaces(self, self->interfaces, &self->loopbackInterface, &count,
                                                 self->ignoreLoopback, self->interfaceFilter)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "select interfaces failed");
        return QEL_FALSE;
    }
    self->interfaceCount = count;
    if (p->multicast_enabled && count > 0) {
        if (!HUVA_Transport_UDP_allocateIntArray(self, count, &self->_multisocket, &self->_multisocketCapacity)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s, "allocateIntArray failed");
            return QEL_FALSE;
        }
        for (int32_t i = 0; i < self->_multisocketCapacity; ++i) self->_multisocket[i] = -1;
        bool first = true;
        for (int32_t i = 0; i < count; ++i) {
            HUVA_Transport_IP_Interface_t *entry = &self->interfaces[i];
            uint32_t wanted = HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST | HUVA_TRANSPORT_INTERFACE_FLAG_UP;
            if ((entry->flags & wanted) != wanted) continue;
            self->_multisocket[i] = self->_socketFactory->create_send_socket(self->_socketFactory, nullptr, self,
                                                                             entry->address, &entry->index);
            if (self->_multisocket[i] < 0) {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "multicast socket");
                HUVA_Transport_IP_Interface_print(entry, "interface", self->family);
                return QEL_FALSE;
            }
            if (first) {
                first = false;
                int result;
                if (self->family == HUVA_TRANSPORT_FAMILY_IPV6) {
                    int index = entry->index;
                    result = QELOsapiSocket46_setOption(self->unicastSocket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF,
                                                        &index, sizeof(index), selector);
                } else {
                    struct ip_mreqn request;
                    memset(&request, 0, sizeof(request));
                    memcpy(&request.imr_address, entry->address + 12, 4);
                    request.imr_ifindex = entry->index;
                    result = QELOsapiSocket46_setOption(self->unicastSocket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF,
                                                        &request, sizeof(request), selector);
                }
                if (result != 0) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_IF", (unsigned)errno);
                }
            }
        }
    }
    return QEL_TRUE;
}
