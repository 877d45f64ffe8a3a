#ifndef QEL_TRANSPORT_UDP_H
#define QEL_TRANSPORT_UDP_H

#include <stdint.h>

#include "osapi/Types.h"
#include "transport/Transport.h"

struct QELClock;

/*
 * The built-in UDP transport plug-in: one implementation for IPv4 (class id
 * 1) and IPv6 (class ids 2 and 5), the system's sockets made by a socket
 * factory.
 */
struct HUVA_Transport_UDP;

struct HUVA_Transport_UDP_Property_t {
    HUVA_Transport_Property_t parent;
    int32_t send_socket_buffer_size; /* -1 leaves the system's size */
    int32_t recv_socket_buffer_size;
    int32_t unicast_enabled;
    int32_t multicast_enabled;
    int32_t multicast_ttl;
    int32_t multicast_loopback_disabled;
    int32_t ignore_loopback_interface; /* -1 automatic, 0 use, 1 ignore */
    int32_t ignore_nonup_interfaces;   /* deprecated */
    int32_t ignore_nonrunning_interfaces;
    int32_t no_zero_copy;
    int32_t send_blocking; /* 0 never, 1 always, 2 unicast only */
    int32_t enable_v4mapped;
    int32_t use_checksum;
    uint32_t transport_priority_mask;
    int32_t transport_priority_mapping_low;
    int32_t transport_priority_mapping_high;
    int32_t send_ping;
    int32_t force_interface_poll_detection;
    uint32_t interface_poll_period; /* milliseconds */
    int32_t reuse_multicast_receive_resource;
    int32_t protocol_overhead_max;
    int32_t disable_interface_tracking;
    char *public_address; /* null when none */
};

#define HUVA_TRANSPORT_UDP_SEND_BLOCKING_NEVER 0
#define HUVA_TRANSPORT_UDP_SEND_BLOCKING_ALWAYS 1
#define HUVA_TRANSPORT_UDP_SEND_BLOCKING_UNICAST_ONLY 2

/* The family defaults. */
void HUVA_Transport_UDPv4_Property_getDefault(HUVA_Transport_UDP_Property_t *propertyOut);
void HUVA_Transport_UDPv6_Property_getDefault(HUVA_Transport_UDP_Property_t *propertyOut);
/* Every rule; each broken one is reported. */
QELBool HUVA_Transport_UDP_Property_verify(const HUVA_Transport_UDP_Property_t *property);

/* The sockets of a plug-in: made, configured and closed here. */
struct HUVA_Transport_UDP_SocketFactory;
typedef int (*HUVA_Transport_UDP_CreateSendSocketFcn)(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                                      HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                                      const int32_t *interfaceIndex);
typedef int (*HUVA_Transport_UDP_CreateReceiveSocketFcn)(HUVA_Transport_UDP_SocketFactory *factory,
                                                         int32_t *portInOut, HUVA_Transport_UDP *plugin,
                                                         const uint8_t *multicastGroup);
typedef QELBool (*HUVA_Transport_UDP_DestroySocketFcn)(HUVA_Transport_UDP_SocketFactory *factory, int socket);
struct HUVA_Transport_UDP_SocketFactory {
    HUVA_Transport_UDP_CreateSendSocketFcn create_send_socket;
    HUVA_Transport_UDP_CreateReceiveSocketFcn create_receive_socket;
    HUVA_Transport_UDP_DestroySocketFcn destroy_socket;
};

HUVA_Transport_UDP_SocketFactory *HUVA_Transport_UDPv4_getSocketFactory(void);
HUVA_Transport_UDP_SocketFactory *HUVA_Transport_UDPv6_getSocketFactory(void);

/*
 * An interface filter: a pointer to a variable holding the function; 1 when
 * the interface may be used, multicastOut cleared when it may not carry multicast.
 */
typedef QELBool (*HUVA_Transport_InterfaceFilterFcn)(void *filterVariable, HUVA_Transport_UDP *plugin,
                                                     int32_t *multicastOut,
                                                     const HUVA_Transport_IP_Interface_t *interfaceEntry,
                                                     const char *interfaceName);
typedef HUVA_Transport_InterfaceFilterFcn HUVA_Transport_InterfaceFilter;

HUVA_Transport_Plugin *HUVA_Transport_UDPv4_newI(const HUVA_Transport_UDP_Property_t *property,
                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                 HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock);
HUVA_Transport_Plugin *HUVA_Transport_UDPv6_newI(const HUVA_Transport_UDP_Property_t *property,
                                                 HUVA_Transport_UDP_SocketFactory *socketFactory,
                                                 HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock);
HUVA_Transport_Plugin *HUVA_Transport_UDP_newI(const HUVA_Transport_UDP_Property_t *property,
                                               HUVA_Transport_UDP_SocketFactory *socketFactory,
                                               HUVA_Transport_InterfaceFilter *interfaceFilter, QELClock *clock);

const char *HUVA_Transport_IP_get_class_name(HUVA_Transport_Plugin *plugin);
QELBool HUVA_Transport_UDP_isLocalAddress(HUVA_Transport_Plugin *plugin, const uint8_t *address);
int32_t HUVA_Transport_Plugin_getPropertyField(HUVA_Transport_Plugin *plugin);

QELBool HUVA_Transport_IP_isAddressAllowed(int32_t *multicastOut, const HUVA_Transport_IP_Interface_t *interfaceEntry,
                                           const char *interfaceName, const HUVA_Transport_Property_t *property,
                                           int32_t family);
QELBool HUVA_Transport_IP_isAddressContainedInList(const char *text, char **patterns, int32_t patternCount,
                                                   int32_t family);
QELBool HUVA_Transport_IP_interfacesAreEqual(const HUVA_Transport_IP_Interface_t *a,
                                             const HUVA_Transport_IP_Interface_t *b, int32_t family);

/* The type of service a transport priority maps to. */
int32_t HUVA_Transport_UDP_mapTransportPriority(const HUVA_Transport_UDP_Property_t *property, int32_t priority);

/* The 16-octet ping sent to a new unicast destination. */
#define HUVA_TRANSPORT_UDP_PING_SIZE 16
extern const uint8_t HUVA_Transport_UDP_g_pingMessage[HUVA_TRANSPORT_UDP_PING_SIZE];
#define HUVA_TRANSPORT_UDP_UNBLOCK_MESSAGE_SIZE 12

#endif
