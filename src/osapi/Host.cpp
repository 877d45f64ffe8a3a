#include "osapi/Host.h"

#include <errno.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "log/CommonMessages.h"
#include "osapi/Md5.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_ERROR_TEXT_SIZE 128
/* An address that a known network setup gives every host alike. */
#define QEL_OSAPI_HOST_SHARED_IPV4 0xC0A83765u

static void QELOsapiHost_logOsFailure(const char *operation, int error)
{
    char text[QEL_OSAPI_ERROR_TEXT_SIZE];
    QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_ERROR, QEL_LOG_OS_FAILURE_sXs,
               operation, (unsigned int)error, QELOsapiUtility_getErrorString(text, sizeof(text), error));
}

static void QELOsapiHost_logSkippedLoopback(void)
{
    QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_LOCAL,
               QEL_OSAPI_LOG_SKIPPED_INTERFACE_ss, "", "loopback interface");
}

QELBool QELOsapiHost_isLoopbackAddress(const struct sockaddr *address)
{
    if (address == nullptr) {
        return QEL_FALSE;
    }
    if (address->sa_family == AF_INET) {
        uint32_t value = ntohl(((const struct sockaddr_in *)address)->sin_addr.s_addr);
        return ((value >> 24) == 127 || value == QEL_OSAPI_HOST_SHARED_IPV4) ? QEL_TRUE : QEL_FALSE;
    }
    if (address->sa_family == AF_INET6) {
        static const uint8_t linkLocalOne[16] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        const struct in6_addr *value = &((const struct sockaddr_in6 *)address)->sin6_addr;
        return (IN6_IS_ADDR_LOOPBACK(value) || memcmp(value->s6_addr, linkLocalOne, 16) == 0) ? QEL_TRUE : QEL_FALSE;
    }
    return QEL_FALSE;
}

static bool QELOsapiHost_isUsable(const struct ifaddrs *entry, int family)
{
    return entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == family && (entry->ifa_flags & IFF_UP);
}

uint32_t QELOsapiHost_getId(int flags)
{
    uint32_t hostId = 0;
    struct ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        QELOsapiHost_logOsFailure("getifaddrs", errno);
        interfaces = nullptr;
    }
    if (interfaces != nullptr && (flags & QEL_OSAPI_HOST_ID_IPV4)) {
        for (struct ifaddrs *entry = interfaces; entry != nullptr && hostId == 0; entry = entry->ifa_next) {
            if (!QELOsapiHost_isUsable(entry, AF_INET)) {
                continue;
            }
            if (QELOsapiHost_isLoopbackAddress(entry->ifa_addr)) {
                QELOsapiHost_logSkippedLoopback();
                continue;
            }
            hostId = ntohl(((const struct sockaddr_in *)entry->ifa_addr)->sin_addr.s_addr);
        }
    }
    if (interfaces != nullptr && (flags & QEL_OSAPI_HOST_ID_IPV6) && hostId == 0) {
        for (struct ifaddrs *entry = interfaces; entry != nullptr && hostId == 0; entry = entry->ifa_next) {
            if (!QELOsapiHost_isUsable(entry, AF_INET6)) {
                continue;
            }
            if (QELOsapiHost_isLoopbackAddress(entry->ifa_addr)) {
                QELOsapiHost_logSkippedLoopback();
                continue;
            }
            const uint8_t *octets = ((const struct sockaddr_in6 *)entry->ifa_addr)->sin6_addr.s6_addr;
            hostId = (uint32_t)octets[12] | ((uint32_t)octets[13] << 8) | ((uint32_t)octets[14] << 16) |
                     ((uint32_t)octets[15] << 24);
        }
    }
    if (interfaces != nullptr) {
        freeifaddrs(interfaces);
    }
    if (hostId == 0) {
        hostId = QEL_OSAPI_HOST_DEFAULT_ID;
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_LOCAL,
                   QEL_OSAPI_LOG_DEFAULT_HOST_ID_X, hostId);
    }
    return hostId;
}

uint32_t QELOsapiHost_getDefaultId(void)
{
    return QELOsapiHost_getId(QEL_OSAPI_HOST_ID_IPV4 | QEL_OSAPI_HOST_ID_IPV6);
}

static void QELOsapiHost_copyHardwareAddress(uint8_t *address, const struct sockaddr_ll *link)
{
    size_t length = link->sll_halen < QEL_OSAPI_HOST_HW_ADDRESS_LENGTH ? link->sll_halen
                                                                         : QEL_OSAPI_HOST_HW_ADDRESS_LENGTH;
    memcpy(address, link->sll_addr, length);
}

static const struct sockaddr_ll *QELOsapiHost_linkOf(struct ifaddrs *interfaces, const char *name)
{
    for (struct ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_PACKET &&
            strcmp(entry->ifa_name, name) == 0) {
            return (const struct sockaddr_ll *)entry->ifa_addr;
        }
    }
    return nullptr;
}

/* An interface's first IPv4 or IPv6 address, null without one. */
static const struct sockaddr *QELOsapiHost_firstAddressOf(struct ifaddrs *interfaces, const char *name)
{
    for (struct ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr != nullptr && strcmp(entry->ifa_name, name) == 0 &&
            (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
            return entry->ifa_addr;
        }
    }
    return nullptr;
}

/* True when this entry is the first one naming its interface: the list gives each interface once this way. */
static bool QELOsapiHost_firstOfItsInterface(struct ifaddrs *interfaces, struct ifaddrs *entry)
{
    for (struct ifaddrs *earlier = interfaces; earlier != entry; earlier = earlier->ifa_next) {
        if (strcmp(earlier->ifa_name, entry->ifa_name) == 0) {
            return false;
        }
    }
    return true;
}

void QELOsapiHost_getHWAddress(uint8_t address[QEL_OSAPI_HOST_HW_ADDRESS_LENGTH])
{
    if (address == nullptr) {
        return;
    }
    memset(address, 0, QEL_OSAPI_HOST_HW_ADDRESS_LENGTH);
    struct ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        QELOsapiHost_logOsFailure("getifaddrs", errno);
        return;
    }
    for (struct ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (!QELOsapiHost_firstOfItsInterface(interfaces, entry)) {
            continue;
        }
        const struct sockaddr *first = QELOsapiHost_firstAddressOf(interfaces, entry->ifa_name);
        if (first == nullptr) {
            continue;
        }
        if (QELOsapiHost_isLoopbackAddress(first)) {
            QELOsapiHost_logSkippedLoopback();
            continue;
        }
        const struct sockaddr_ll *link = QELOsapiHost_linkOf(interfaces, entry->ifa_name);
        if (link != nullptr && link->sll_halen >= 1) {
            QELOsapiHost_copyHardwareAddress(address, link);
            break;
        }
    }
    freeifaddrs(interfaces);
}

void QELOsapiHost_getHWAddressEx(uint8_t address[QEL_OSAPI_HOST_HW_ADDRESS_LENGTH], QELBool defaultSearch)
{
    if (defaultSearch) {
        QELOsapiHost_getHWAddress(address);
        return;
    }
    if (address == nullptr) {
        return;
    }
    struct ifaddrs *interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) {
        QELOsapiHost_logOsFailure("getifaddrs", errno);
        return;
    }
    for (struct ifaddrs *entry = interfaces; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        /* Wired and wireless interfaces both present themselves as Ethernet here. */
        const struct sockaddr_ll *link = (const struct sockaddr_ll *)entry->ifa_addr;
        if (link->sll_hatype == ARPHRD_ETHER && link->sll_halen >= 1) {
            QELOsapiHost_copyHardwareAddress(address, link);
            break;
        }
    }
    freeifaddrs(interfaces);
}

void QELOsapiHost_getIdFromMacAddress(uint8_t id[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH])
{
    if (id == nullptr) {
        return;
    }
    uint8_t hardware[QEL_OSAPI_HOST_HW_ADDRESS_LENGTH] = {0};
    QELOsapiHost_getHWAddressEx(hardware, QEL_FALSE);
    if ((QELLogModuleMasks_getVerbosity(QELOsapiLog_g_masks) & QEL_LOG_LEVEL_LOCAL) &&
        (QELLogModuleMasks_getSubmodules(QELOsapiLog_g_masks) & QEL_OSAPI_SUBMODULE_MASK_HOST)) {
        QELLog_debugPrint("%s: Using hardware address %02X:%02X:%02X:%02X:%02X:%02X:%02X:%02X to generate unique "
                          "host id\n",
                          "QELOsapiHost_getIdFromMacAddress", hardware[0], hardware[1], hardware[2], hardware[3],
                          hardware[4], hardware[5], hardware[6], hardware[7]);
    }
    if (!QELOsapiUtility_isZeroMemory(hardware, sizeof(hardware))) {
        QELOsapiMd5_compute(id, hardware, sizeof(hardware));
        return;
    }
    memset(id, 0, QEL_OSAPI_HOST_UNIQUE_ID_LENGTH);
    id[0] = 127;
    id[3] = 1;
    QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_LOCAL,
               QEL_OSAPI_LOG_DEFAULT_UNIQUE_ID);
}

void QELOsapiHost_getUniqueId(uint8_t id[QEL_OSAPI_HOST_UNIQUE_ID_LENGTH])
{
    QELOsapiHost_getIdFromMacAddress(id);
}

int QELOsapiHost_getHostName(char *buffer, size_t size)
{
    if (buffer == nullptr || size == 0 || gethostname(buffer, size) != 0) {
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_HOST, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                   "gethostname");
        return -1;
    }
    /* A name that filled the buffer may come back without its terminator. */
    buffer[size - 1] = '\0';
    return 0;
}

static uint64_t QELOsapiUtility_g_guidPrefixCounter = 0;

void QELOsapiUtility_generateGuidPrefix(uint8_t prefix[QEL_OSAPI_GUID_PREFIX_LENGTH])
{
    if (prefix == nullptr) {
        return;
    }
    struct {
        uint64_t nanoseconds;
        uint64_t processId;
        uint64_t counter;
        uint64_t calendarSeconds;
        uint32_t address;
        uint32_t zero;
    } source;
    memset(&source, 0, sizeof(source));
    source.nanoseconds = QELOsapiUtility_gethrtime();
    source.processId = (uint64_t)getpid();
    source.counter = __atomic_fetch_add(&QELOsapiUtility_g_guidPrefixCounter, 1, __ATOMIC_RELAXED);
    source.calendarSeconds = (uint64_t)time(nullptr);
    source.address = (uint32_t)(uintptr_t)prefix;
    source.zero = 0;
    static_assert(sizeof(source) == 40, "the prefix source is 40 bytes");
    uint8_t digest[16];
    QELOsapiMd5_compute(digest, &source, sizeof(source));
    memcpy(prefix, digest, QEL_OSAPI_GUID_PREFIX_LENGTH);
}
