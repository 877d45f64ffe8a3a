#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

#include "osapi/Socket.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"

/*
 * The two socket factories: every socket a UDP plug-in uses is made and
 * configured here. Unicast receive sockets do not reuse addresses, so a
 * port taken by another socket fails; multicast ones do, and receive only
 * the groups joined on them.
 */

QEL_LOG_SITE(HUVA_Transport_Log_g_masks, HUVA_TRANSPORT_SUBMODULE_MASK_UDP);

static int HUVA_Transport_UDP_selector(HUVA_Transport_UDP *plugin)
{
    return plugin->family == HUVA_TRANSPORT_FAMILY_IPV6 ? QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6
                                                        : QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV4;
}

/* Sets a socket buffer size, and reports when the system did not give it. */
static void HUVA_Transport_UDP_setBufferSize(HUVA_Transport_UDP *plugin, int socket, uint32_t option, int32_t size,
                                             const char *name, const QELLogMessage &notSet)
{
    if (size == -1) return;
    int value = size;
    if (QELOsapiSocket46_setOption(socket, option, &value, sizeof(value), HUVA_Transport_UDP_selector(plugin)) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, name, (unsigned)errno);
    }
    int actual = 0;
    socklen_t length = sizeof(actual);
    if (QELOsapiSocket_getOption(socket, option, &actual, &length) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_GETSOCKOPT_sX, name, (unsigned)errno);
        return;
    }
    /*
     * Linux reports twice the size asked for; a cap (rmem_max, wmem_max) gives less. Twice a size the property
     * takes may pass the 32-bit range.
     */
    if (actual != size && (int64_t)actual != 2 * (int64_t)size) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, notSet, size, actual);
    }
}

int HUVA_Transport_UDPv4_Socket_bindWithIp(int socket, int32_t port, uint32_t addressHostOrder)
{
    struct sockaddr_in address;
    errno = 0;
    int bound = QELOsapiSocket_bindWithIP(socket, &address, addressHostOrder, port);
    if (bound == 0 || (port != 0 && bound != port)) {
        if (errno == EADDRINUSE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_PORT_IN_USE_X, (unsigned)port);
            return 0;
        }
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "bind", errno);
        if (port > 65535)
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_INVALID_PORT_d, port);
        return 0;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_BOUND_TO_X, (unsigned)bound);
    return bound;
}

int HUVA_Transport_UDPv6_Socket_bind_with_ip(int socket, int32_t port)
{
    struct sockaddr_in6 address;
    static const uint8_t unspecified[16] = {0};
    errno = 0;
    int bound = QELOsapiSocket6_bindWithIP(socket, &address, unspecified, port);
    if (bound == 0 || (port != 0 && bound != port)) {
        if (errno == EADDRINUSE) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_PORT_IN_USE_X, (unsigned)port);
            return 0;
        }
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "bind", errno);
        if (port > 65535)
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_INVALID_PORT_d, port);
        return 0;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, HUVA_TRANSPORT_LOG_BOUND_TO_X, (unsigned)bound);
    return bound;
}

static QELBool HUVA_Transport_UDP_SocketFactory_destroy_socket(HUVA_Transport_UDP_SocketFactory *, int socket)
{
    if (socket == -1) return QEL_TRUE;
    if (close(socket) != 0) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "close", errno);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

/* The multicast settings of a send socket bound to one interface. */
static bool HUVA_Transport_UDP_setMulticastSendOptions(HUVA_Transport_UDP *plugin, int socket,
                                                       const uint8_t *interfaceAddress, int32_t interfaceIndex)
{
    int selector = HUVA_Transport_UDP_selector(plugin);
    int result;
    if (plugin->family == HUVA_TRANSPORT_FAMILY_IPV6) {
        int index = interfaceIndex;
        result = QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF, &index, sizeof(index), selector);
    } else {
        struct ip_mreqn request;
        memset(&request, 0, sizeof(request));
        if (interfaceAddress != nullptr) memcpy(&request.imr_address, interfaceAddress + 12, 4);
        request.imr_ifindex = interfaceIndex;
        result = QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_IF, &request, sizeof(request),
                                            selector);
    }
    if (result != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_IF", (unsigned)errno);
        return false;
    }
    int ttl = plugin->property.multicast_ttl;
    if (QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, &ttl, sizeof(ttl), selector) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_TTL", (unsigned)errno);
    }
    if (plugin->property.multicast_loopback_disabled) {
        int loop = 0;
        if (QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_LOOP, &loop, sizeof(loop),
                                       selector) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_LOOPBACK off", (unsigned)errno);
        }
    }
    return true;
}

static int HUVA_Transport_UDP_createSendSocket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                               HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                               const int32_t *interfaceIndex)
{
    const HUVA_Transport_UDP_Property_t *p = &plugin->property;
    bool v6 = plugin->family == HUVA_TRANSPORT_FAMILY_IPV6;
    int socket = QELOsapiSocket_create(v6 ? QEL_OSAPI_SOCKET_KIND_UDPV6 : QEL_OSAPI_SOCKET_KIND_UDPV4);
    if (socket < 0) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "socket", errno);
        return -1;
    }
    if (p->send_blocking == HUVA_TRANSPORT_UDP_SEND_BLOCKING_NEVER ||
        (p->send_blocking == HUVA_TRANSPORT_UDP_SEND_BLOCKING_UNICAST_ONLY && interfaceIndex != nullptr)) {
        if (QELOsapiSocket_setBlocking(socket, 0) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, v6 ? "BLOCK" : "setsockopt(BLOCK)",
                    (unsigned)errno);
            if (!v6) {
                HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
                return -1;
            }
        }
    }
    if (v6) {
        /* An IPv4-mapped destination is reached only through a socket of both families. */
        int only = p->enable_v4mapped ? 0 : 1;
        QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, &only, sizeof(only),
                                   QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6);
    } else if (!p->use_checksum) {
        int noCheck = 1;
        if (QELOsapiSocket_setOption(socket, QEL_OSAPI_SOCKET_OPTION_NO_CHECKSUM, &noCheck, sizeof(noCheck)) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "UDP_NOCHECKSUM", (unsigned)errno);
        }
    }
    HUVA_Transport_UDP_setBufferSize(plugin, socket, QEL_OSAPI_SOCKET_OPTION_SNDBUF, p->send_socket_buffer_size,
                                     "SENDBUF", HUVA_TRANSPORT_LOG_SEND_BUFFER_NOT_SET_dd);
    int32_t bound = 0;
    if (!v6) {
        bound = HUVA_Transport_UDPv4_Socket_bindWithIp(socket, 0, 0);
    } else if (interfaceIndex != nullptr) {
        bound = HUVA_Transport_UDPv6_Socket_bind_with_ip(socket, 0);
    }
    if (boundPortOut != nullptr) *boundPortOut = bound;
    if (interfaceIndex != nullptr &&
        !HUVA_Transport_UDP_setMulticastSendOptions(plugin, socket, interfaceAddress, *interfaceIndex)) {
        HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
        return -1;
    }
    return socket;
}

static int HUVA_Transport_UDP_createReceiveSocket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *portInOut,
                                                  HUVA_Transport_UDP *plugin, const uint8_t *multicastGroup)
{
    const HUVA_Transport_UDP_Property_t *p = &plugin->property;
    bool v6 = plugin->family == HUVA_TRANSPORT_FAMILY_IPV6;
    int selector = HUVA_Transport_UDP_selector(plugin);
    int socket = QELOsapiSocket_create(v6 ? QEL_OSAPI_SOCKET_KIND_UDPV6 : QEL_OSAPI_SOCKET_KIND_UDPV4_OVERLAPPED);
    if (socket < 0) {
        HUVA_Transport_UDP_logOsFailure(QEL_LOG_LEVEL_ERROR, "socket", errno);
        return -1;
    }
    if (v6) {
        int only = 1;
        QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, &only, sizeof(only), selector);
    }
    if (multicastGroup != nullptr) {
        int reuse = 1;
        if (QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_REUSEADDR, &reuse, sizeof(reuse), selector) !=
            0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "REUSEPORT", (unsigned)errno);
            HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
            return -1;
        }
        /* Bound to the wildcard, the socket would otherwise get every group any socket of the host joined. */
        int all = 0;
        if (QELOsapiSocket46_setOption(socket, QEL_OSAPI_SOCKET_OPTION_MULTICAST_ALL, &all, sizeof(all), selector) !=
            0) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "MULTICAST_ALL", (unsigned)errno);
        }
    }
    int32_t bound = v6 ? HUVA_Transport_UDPv6_Socket_bind_with_ip(socket, *portInOut)
                       : HUVA_Transport_UDPv4_Socket_bindWithIp(socket, *portInOut, 0);
    if (bound == 0) {
        HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
        return -1;
    }
    HUVA_Transport_UDP_setBufferSize(plugin, socket, QEL_OSAPI_SOCKET_OPTION_RCVBUF, p->recv_socket_buffer_size,
                                     "RECVBUF", HUVA_TRANSPORT_LOG_RECV_BUFFER_NOT_SET_dd);
    if ((p->parent.properties_bitmap & HUVA_TRANSPORT_PROPERTY_BIT_POLLED) != 0 &&
        QELOsapiSocket_setBlocking(socket, 0) != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, v6 ? "NO_BLOCK" : "setsockopt(NO_BLOCK)",
                (unsigned)errno);
        HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
        return -1;
    }
    if (multicastGroup != nullptr) {
        bool joined = false;
        for (int32_t i = 0; i < plugin->interfaceCount; ++i) {
            const HUVA_Transport_IP_Interface_t *entry = &plugin->interfaces[i];
            uint32_t wanted = v6 ? HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST
                                 : (HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST | HUVA_TRANSPORT_INTERFACE_FLAG_UP);
            if ((entry->flags & wanted) != wanted) continue;
            joined = true;
            if (!HUVA_Transport_UDP_setOption(plugin, entry, QEL_OSAPI_SOCKET_OPTION_ADD_MEMBERSHIP, socket,
                                              multicastGroup)) {
                int error = errno;
                if (error == EADDRNOTAVAIL || (!v6 && error == EINVAL) || error == EADDRINUSE) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                            "Multicast address may have already been added to interface.");
                    continue;
                }
                QEL_LOG(QEL_LOG_LEVEL_ERROR, HUVA_TRANSPORT_LOG_SETSOCKOPT_sX, "ADD_MEMBERSHIP", (unsigned)error);
                HUVA_Transport_Address_print(multicastGroup, "multicast_address_in", 0);
                HUVA_Transport_IP_Interface_print(entry, "interface", plugin->family);
                HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
                return -1;
            }
        }
        if (!joined) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "No interface found enabled for multicast.");
        }
    }
    *portInOut = bound;
    return socket;
}

/* The two families' factories share one implementation; the plug-in's family decides the socket kind. */
int HUVA_Transport_UDPv4_SocketFactory_create_send_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                                          HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                                          const int32_t *interfaceIndex)
{
    return HUVA_Transport_UDP_createSendSocket(factory, boundPortOut, plugin, interfaceAddress, interfaceIndex);
}

int HUVA_Transport_UDPv4_SocketFactory_create_receive_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *portInOut,
                                                             HUVA_Transport_UDP *plugin, const uint8_t *multicastGroup)
{
    return HUVA_Transport_UDP_createReceiveSocket(factory, portInOut, plugin, multicastGroup);
}

QELBool HUVA_Transport_UDPv4_SocketFactory_destroy_socket(HUVA_Transport_UDP_SocketFactory *factory, int socket)
{
    return HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
}

int HUVA_Transport_UDPv6_SocketFactory_create_send_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                                          HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                                          const int32_t *interfaceIndex)
{
    return HUVA_Transport_UDP_createSendSocket(factory, boundPortOut, plugin, interfaceAddress, interfaceIndex);
}

int HUVA_Transport_UDPv6_SocketFactory_create_receive_socket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *portInOut,
                                                             HUVA_Transport_UDP *plugin, const uint8_t *multicastGroup)
{
    return HUVA_Transport_UDP_createReceiveSocket(factory, portInOut, plugin, multicastGroup);
}

QELBool HUVA_Transport_UDPv6_SocketFactory_destroy_socket(HUVA_Transport_UDP_SocketFactory *factory, int socket)
{
    return HUVA_Transport_UDP_SocketFactory_destroy_socket(factory, socket);
}

static HUVA_Transport_UDP_SocketFactory HUVA_Transport_UDPv4_g_socketFactory = {
    HUVA_Transport_UDPv4_SocketFactory_create_send_socket, HUVA_Transport_UDPv4_SocketFactory_create_receive_socket,
    HUVA_Transport_UDPv4_SocketFactory_destroy_socket};
static HUVA_Transport_UDP_SocketFactory HUVA_Transport_UDPv6_g_socketFactory = {
    HUVA_Transport_UDPv6_SocketFactory_create_send_socket, HUVA_Transport_UDPv6_SocketFactory_create_receive_socket,
    HUVA_Transport_UDPv6_SocketFactory_destroy_socket};

HUVA_Transport_UDP_SocketFactory *HUVA_Transport_UDPv4_getSocketFactory(void)
{
    return &HUVA_Transport_UDPv4_g_socketFactory;
}

HUVA_Transport_UDP_SocketFactory *HUVA_Transport_UDPv6_getSocketFactory(void)
{
    return &HUVA_Transport_UDPv6_g_socketFactory;
}

QELBool HUVA_Transport_UDP_setOption(HUVA_Transport_UDP *self, const HUVA_Transport_IP_Interface_t *interfaceEntry,
                                     uint32_t option, int socket, const uint8_t *groupAddress)
{
    int result;
    if (self->family == HUVA_TRANSPORT_FAMILY_IPV6) {
        struct ipv6_mreq request;
        memset(&request, 0, sizeof(request));
        memcpy(&request.ipv6mr_multiaddr, groupAddress, 16);
        request.ipv6mr_interface = (unsigned)interfaceEntry->index;
        result = QELOsapiSocket46_setOption(socket, option, &request, sizeof(request),
                                            QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6);
    } else {
        /* Memberships by interface index: two interfaces may share an address. */
        struct ip_mreqn request;
        memset(&request, 0, sizeof(request));
        memcpy(&request.imr_multiaddr, groupAddress + 12, 4);
        memcpy(&request.imr_address, interfaceEntry->address + 12, 4);
        request.imr_ifindex = interfaceEntry->index;
        result = QELOsapiSocket46_setOption(socket, option, &request, sizeof(request),
                                            QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV4);
    }
    if (result != 0) {
        int error = errno;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, HUVA_TRANSPORT_LOG_MULTICAST_SET_OPTION_sxx, __func__, option, (unsigned)error);
        errno = error;
        return QEL_FALSE;
    }
    return QEL_TRUE;
}
