#ifndef QEL_OSAPI_INTERFACES_H
#define QEL_OSAPI_INTERFACES_H

#include <net/if.h>
#include <stdint.h>
#include <sys/socket.h>

#include "osapi/Types.h"

/*
 * The host's IPv4 or IPv6 interfaces, one description per interface
 * address. The name and address of a description point into the list's
 * adapter buffer, so a list is only valid together with that buffer.
 */
#define QEL_OSAPI_INTERFACE_FLAG_UP 0x1u
#define QEL_OSAPI_INTERFACE_FLAG_BROADCAST 0x2u /* not loopback */
#define QEL_OSAPI_INTERFACE_FLAG_LOOPBACK 0x4u
#define QEL_OSAPI_INTERFACE_FLAG_MULTICAST 0x10u
#define QEL_OSAPI_INTERFACE_FLAG_RUNNING 0x20u

/* Family kinds. */
#define QEL_OSAPI_INTERFACE_FAMILY_IPV4 1
#define QEL_OSAPI_INTERFACE_FAMILY_IPV6 2

struct QELOsapiSocket_InterfaceDescription {
    const char *name;
    uint32_t index;
    const struct sockaddr *address;
    uint32_t flags;
};

/* One interface address as the system reported it: what the adapter buffer holds. */
struct QELOsapiInterfaceAdapter {
    char name[IF_NAMESIZE];
    uint32_t index;
    uint32_t flags;
    struct sockaddr_storage address;
};

/*
 * Lists the interfaces of a family whose flags contain all wanted flags.
 * *count holds the description array's size on entry and the descriptions
 * filled on return; the buffers are reused and grown across calls.
 */
QELBool QELOsapiInterfaces_getInterfaces(void **adapterBuffer, int32_t *adapterSize,
                                         QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                         int32_t familyKind, uint32_t wantedFlags, QELBool reportSkipped,
                                         void *ignored);
/*
 * The listing itself, for a system address family (AF_INET or AF_INET6),
 * once the arguments are checked; the name is the one the transports know.
 */
QELBool QELOsapiInterfaces_getIPInterfacesWindows(void **adapterBuffer, int32_t *adapterSize,
                                                  QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                                  int family, uint32_t wantedFlags, QELBool reportSkipped);
QELBool QELOsapiInterfaces_getIPv4Interfaces(void **adapterBuffer, int32_t *adapterSize,
                                             QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                             uint32_t wantedFlags, QELBool reportSkipped);
QELBool QELOsapiInterfaces_getIPv6Interfaces(void **adapterBuffer, int32_t *adapterSize,
                                             QELOsapiSocket_InterfaceDescription **descriptions, int32_t *count,
                                             uint32_t wantedFlags, QELBool reportSkipped);
void QELOsapiInterfaces_free(void *adapterBuffer, QELOsapiSocket_InterfaceDescription *descriptions);

/* Orders socket addresses: by family, then by address bytes; -1, 0 or 1. */
int QELOsapiSocketAddress_compare(const struct sockaddr *a, const struct sockaddr *b);

/* The description flags of a system interface's flags (IFF_*). */
uint32_t QELOsapiInterfaces_flagsFromSystem(unsigned int systemFlags);

#endif
