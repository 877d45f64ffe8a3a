#include "osapi/Interfaces.h"

#include <arpa/inet.h>
#include <errno.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_NETWORK);

#define QEL_OSAPI_INTERFACES_ERROR_TEXT_SIZE 128
#define QEL_OSAPI_INTERFACES_ADAPTER_ALIGNMENT 8

static const QELLogMessage QEL_OSAPI_LOG_INTERFACE_sssX = {0x2023001u, "interface %s: addr=%s, flag %#X\n"};

uint32_t QELOsapiInterfaces_flagsFromSystem(unsigned int systemFlags)
{
    uint32_t flags = 0;
    if (systemFlags & IFF_UP) {
        if (systemFlags & IFF_RUNNING) {
            flags |= QEL_OSAPI_INTERFACE_FLAG_UP | QEL_OSAPI_INTERFACE_FLAG_RUNNING;
        } else if (systemFlags & IFF_DORMANT) {
            flags |= QEL_OSAPI_INTERFACE_FLAG_UP;
        }
    }
    if (systemFlags & IFF_LOOPBACK) {
        flags |= QEL_OSAPI_INTERFACE_FLAG_LOOPBACK;
    } else {
        flags |= QEL_OSAPI_INTERFACE_FLAG_BROADCAST;
        if (systemFlags & IFF_MULTICAST) {
            flags |= QEL_OSAPI_INTERFACE_FLAG_MULTICAST;
        }
    }
    return flags;
}

/* IPv6 leaves out tunnel interfaces, as their addresses are reached through another interface. */
static bool QELOsapiInterfaces_isTunnel(const char *name)
{
    static const int tunnelTypes[] = {ARPHRD_TUNNEL, ARPHRD_TUNNEL6, ARPHRD_SIT, ARPHRD_IPGRE, ARPHRD_IP6GRE};
    char path[64 + IF_NAMESIZE];
    snprintf(path, sizeof(path), "/sys/class/net/%s/type", name);
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        return false;
    }
    int type = -1;
    int read = fscanf(file, "%d", &type);
    fclose(file);
    if (read != 1) {
        return false;
    }
    for (int tunnel : tunnelTypes) {
        if (type == tunnel) {
            return true;
        }
    }
    return false;
}

static bool QELOsapiInterfaces_isCandidate(const struct ifaddrs *entry, int family)
{
    return entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == family && entry->ifa_name != nullptr &&
           !(family == AF_INET6 && QELOsapiInterfaces_isTunnel(entry->ifa_name));
}

/* Copies the system's answer into the adapter buffer, growing it; gives the adapters copied, or -1. */
static int32_t QELOsapiInterfaces_fillAdapters(void **adapterBuffer, int32_t *adapterSize, int family)
{
    struct ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0) {
        int error = errno;
        char text[QEL_OSAPI_INTERFACES_ERROR_TEXT_SIZE];
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELOsapiInterfaces_getIPInterfacesWindows", QEL_LOG_OS_FAILURE_sXs,
                      "getifaddrs", (unsigned int)error, QELOsapiUtility_getErrorString(text, sizeof(text), error));
        QELOsapiHeap_freeBufferAligned(*adapterBuffer);
        *adapterBuffer = nullptr;
        *adapterSize = 0;
        return -1;
    }
    int32_t adapters = 0;
    for (struct ifaddrs *entry = all; entry != nullptr; entry = entry->ifa_next) {
        if (QELOsapiInterfaces_isCandidate(entry, family)) {
            ++adapters;
        }
    }
    uint64_t needed = (uint64_t)adapters * sizeof(QELOsapiInterfaceAdapter);
    needed = (needed + 7u) & ~(uint64_t)7u;
    if (needed > (uint64_t)*adapterSize) {
        void *grown = *adapterBuffer;
        if (QELOsapiHeap_reallocateBufferAligned(&grown, needed, QEL_OSAPI_INTERFACES_ADAPTER_ALIGNMENT) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELOsapiInterfaces_getIPInterfacesWindows",
                          QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, adapters,
                          (int)sizeof(QELOsapiInterfaceAdapter));
            freeifaddrs(all);
            return -1;
        }
        *adapterBuffer = grown;
        *adapterSize = (int32_t)needed;
    }
    QELOsapiInterfaceAdapter *records = (QELOsapiInterfaceAdapter *)*adapterBuffer;
    int32_t filled = 0;
    for (struct ifaddrs *entry = all; entry != nullptr && filled < adapters; entry = entry->ifa_next) {
        if (!QELOsapiInterfaces_isCandidate(entry, family)) {
            continue;
        }
        QELOsapiInterfaceAdapter *record = &records[filled++];
        memset(record, 0, sizeof(*record));
        snprintf(record->name, sizeof(record->name), "%s", entry->ifa_name);
        record->index = if_nametoindex(entry->ifa_name);
        record->flags = entry->ifa_flags;
        memcpy(&record->address, entry->ifa_addr,
               family == AF_INET ? sizeof(struct sockaddr_in) : sizeof(struct sockaddr_in6));
    }
    freeifaddrs(all);
    return filled;
}

QELBool QELOsapiInterfaces_getInterfaces(void **adapterBuffer, int32_t *adapterSize,
                                         QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                         int32_t familyKind, uint32_t wantedFlags, QELBool reportSkipped, void *)
{
    if (adapterBuffer == nullptr || adapterSize == nullptr || descriptions == nullptr || count == nullptr ||
        (*adapterBuffer != nullptr && *adapterSize <= 0) || (*adapterBuffer == nullptr && *adapterSize > 0)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "inconsistent buffer size");
        return QEL_FALSE;
    }
    int family;
    if (familyKind == QEL_OSAPI_INTERFACE_FAMILY_IPV4) {
        family = AF_INET;
    } else if (familyKind == QEL_OSAPI_INTERFACE_FAMILY_IPV6) {
        family = AF_INET6;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "family not supported");
        return QEL_FALSE;
    }
    return QELOsapiInterfaces_getIPInterfacesWindows(adapterBuffer, adapterSize, descriptions, count, family,
                                                     wantedFlags, reportSkipped);
}

QELBool QELOsapiInterfaces_getIPInterfacesWindows(void **adapterBuffer, int32_t *adapterSize,
                                                  QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                                  int family, uint32_t wantedFlags, QELBool reportSkipped)
{
    int32_t adapters = QELOsapiInterfaces_fillAdapters(adapterBuffer, adapterSize, family);
    if (adapters < 0) {
        return QEL_FALSE;
    }
    if (adapters > *count || *descriptions == nullptr) {
        QELOsapiSocket_InterfaceDescription *grown = *descriptions;
        int32_t size = adapters > 0 ? adapters : 1;
        if (QELOsapiHeap_reallocateArray(&grown, size, struct QELOsapiSocket_InterfaceDescription) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd, adapters,
                    (int)sizeof(QELOsapiSocket_InterfaceDescription));
            *count = 0;
            return QEL_FALSE;
        }
        *descriptions = grown;
    }
    const QELOsapiInterfaceAdapter *records = (const QELOsapiInterfaceAdapter *)*adapterBuffer;
    int32_t filled = 0;
    for (int32_t i = 0; i < adapters; ++i) {
        const QELOsapiInterfaceAdapter *record = &records[i];
        uint32_t flags = QELOsapiInterfaces_flagsFromSystem(record->flags);
        if ((flags & wantedFlags) != wantedFlags) {
            if (reportSkipped) {
                QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_SKIPPED_s, record->name);
            }
            continue;
        }
        QELOsapiSocket_InterfaceDescription *description = &(*descriptions)[filled++];
        description->flags = flags;
        description->address = (const struct sockaddr *)&record->address;
        description->index = record->index;
        description->name = record->name;
        char text[INET6_ADDRSTRLEN];
        const void *raw = family == AF_INET ? (const void *)&((const struct sockaddr_in *)&record->address)->sin_addr
                                            : (const void *)&((const struct sockaddr_in6 *)&record->address)->sin6_addr;
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_OSAPI_LOG_INTERFACE_sssX, record->name,
                inet_ntop(family, raw, text, sizeof(text)) != nullptr ? text : "Unkown addr.", flags);
    }
    *count = filled;
    return QEL_TRUE;
}

QELBool QELOsapiInterfaces_getIPv4Interfaces(void **adapterBuffer, int32_t *adapterSize,
                                             QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                             uint32_t wantedFlags, QELBool reportSkipped)
{
    if (!QELOsapiInterfaces_getInterfaces(adapterBuffer, adapterSize, descriptions, count,
                                          QEL_OSAPI_INTERFACE_FAMILY_IPV4, wantedFlags, reportSkipped, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "the IPv4 interfaces");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELOsapiInterfaces_getIPv6Interfaces(void **adapterBuffer, int32_t *adapterSize,
                                             QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                             uint32_t wantedFlags, QELBool reportSkipped)
{
    if (!QELOsapiInterfaces_getInterfaces(adapterBuffer, adapterSize, descriptions, count,
                                          QEL_OSAPI_INTERFACE_FAMILY_IPV6, wantedFlags, reportSkipped, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "the IPv6 interfaces");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

void QELOsapiInterfaces_free(void *adapterBuffer, QELOsapiSocket_InterfaceDescription *descriptions)
{
    QELOsapiHeap_freeBufferAligned(adapterBuffer);
    QELOsapiHeap_freeArray(descriptions);
}

static int QELOsapiSocketAddress_compareBytes(const uint8_t *a, const uint8_t *b, size_t length)
{
    int result = memcmp(a, b, length);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int QELOsapiSocketAddress_compare(const struct sockaddr *a, const struct sockaddr *b)
{
    unsigned int familyA = a->sa_family;
    unsigned int familyB = b->sa_family;
    if (familyA != familyB) {
        return familyA < familyB ? -1 : 1;
    }
    if (familyA == AF_INET) {
        /* Network order: the first octet is the most significant. */
        return QELOsapiSocketAddress_compareBytes((const uint8_t *)&((const struct sockaddr_in *)a)->sin_addr,
                                                  (const uint8_t *)&((const struct sockaddr_in *)b)->sin_addr, 4);
    }
    if (familyA == AF_INET6) {
        return QELOsapiSocketAddress_compareBytes((const uint8_t *)&((const struct sockaddr_in6 *)a)->sin6_addr,
                                                  (const uint8_t *)&((const struct sockaddr_in6 *)b)->sin6_addr, 16);
    }
    return 0;
}
