#ifndef QEL_TESTS_TRANSPORT_UDPTESTSUPPORT_H
#define QEL_TESTS_TRANSPORT_UDPTESTSUPPORT_H

#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "transport/Udp.h"

/* UDP plug-ins that see only the loopback interface and run no tracker thread. */
struct UdpLoopbackProperty {
    HUVA_Transport_UDP_Property_t property;
    char pattern[16];
    char *allow[1];

    explicit UdpLoopbackProperty(bool v6) { reset(v6); }
    UdpLoopbackProperty(const UdpLoopbackProperty &) = delete; /* the allow list points into the record */
    UdpLoopbackProperty &operator=(const UdpLoopbackProperty &) = delete;

    void reset(bool v6)
    {
        if (v6) {
            HUVA_Transport_UDPv6_Property_getDefault(&property);
            strcpy(pattern, "::1");
        } else {
            HUVA_Transport_UDPv4_Property_getDefault(&property);
            strcpy(pattern, "127.0.0.1");
        }
        allow[0] = pattern;
        property.parent.allow_interfaces_list = allow;
        property.parent.allow_interfaces_list_length = 1;
        property.disable_interface_tracking = 1;
    }
};

inline HUVA_Transport_Plugin *newLoopbackUdp(UdpLoopbackProperty &p, bool v6)
{
    return v6 ? HUVA_Transport_UDPv6_newI(&p.property, nullptr, nullptr, nullptr)
              : HUVA_Transport_UDPv4_newI(&p.property, nullptr, nullptr, nullptr);
}

/* True when the host can bind ::1 (IPv6 may be disabled in a container). */
inline bool ipv6LoopbackAvailable()
{
    int s = socket(AF_INET6, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    struct sockaddr_in6 a;
    memset(&a, 0, sizeof(a));
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    bool ok = bind(s, (struct sockaddr *)&a, sizeof(a)) == 0;
    close(s);
    return ok;
}

inline void loopbackAddress(uint8_t address[16], bool v6)
{
    memset(address, 0, 16);
    if (v6) {
        address[15] = 1;
    } else {
        address[12] = 127;
        address[15] = 1;
    }
}

#endif
