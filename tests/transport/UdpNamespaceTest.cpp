#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "transport/UdpI.h"
#include "transport/UdpNamespaceSupport.h"
#include "transport/UdpTestSupport.h"

namespace {

TEST(UdpNamespaceTest, AMulticastGroupReachesOnlyTheReceiversThatJoinedIt)
{
    static const char *const steps[] = {"none",
                                        "make the receiving plug-ins",
                                        "join 239.255.0.1",
                                        "join 239.255.0.2 on the same port",
                                        "make the sending plug-in",
                                        "send to the groups",
                                        "receive from 239.255.0.1",
                                        "the first group's bytes",
                                        "the second group's receiver heard the first group",
                                        "make the veth pair with 10.78.0.1"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelm") || !ip("addr add 10.78.0.1/24 dev qelm0") || !ip("route add 224.0.0.0/4 dev qelm0")) {
            return 9;
        }
        UdpOnlyOnProperty receiving("10.78.0.1");
        HUVA_Transport_Plugin *first = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        HUVA_Transport_Plugin *second = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        if (first == nullptr || second == nullptr)
            return 1;
        uint8_t groupA[16], groupB[16];
        if (!HUVA_Transport_Address_from_string(groupA, "239.255.0.1") ||
            !HUVA_Transport_Address_from_string(groupB, "239.255.0.2")) {
            return 2;
        }
        const int32_t port = 7431;
        HUVA_Transport_RecvResource_t recvA = nullptr, recvB = nullptr;
        int32_t portA = port, portB = port;
        if (!first->create_recvresource_rrEA(first, &recvA, &portA, groupA, 0))
            return 2;
        /* Both sockets are bound to the wildcard address and port: only the joined group may reach each. */
        if (!second->create_recvresource_rrEA(second, &recvB, &portB, groupB, 0))
            return 3;

        UdpOnlyOnProperty sending("10.78.0.1");
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        if (sender == nullptr)
            return 4;
        HUVA_Transport_SendResource_t toA = nullptr, toB = nullptr;
        char textA[] = "RTPS to the first group";
        char textB[] = "RTPS to the second group";
        HUVA_Transport_Buffer partA = {(int32_t)strlen(textA), textA};
        HUVA_Transport_Buffer partB = {(int32_t)strlen(textB), textB};
        if (!sender->create_sendresource_srEA(sender, &toA, groupA, port, 0) ||
            !sender->create_sendresource_srEA(sender, &toB, groupB, port, 0) ||
            !sender->send(sender, &toA, groupA, port, 0, &partA, 1, nullptr) ||
            !sender->send(sender, &toB, groupB, port, 0, &partB, 1, nullptr)) {
            return 5;
        }
        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        if (first->receive_rEA(first, &message, &threadBuffer, &recvA, nullptr) != 1)
            return 6;
        if (std::string(buffer, (size_t)message.buffer.length) != textA)
            return 7;
        /* Had the second socket heard every group joined on the host, the first group's datagram came first. */
        if (second->receive_rEA(second, &message, &threadBuffer, &recvB, nullptr) != 1 ||
            std::string(buffer, (size_t)message.buffer.length) != textB) {
            return 8;
        }
        sender->destroy_sendresource_srEA(sender, &toB);
        sender->destroy_sendresource_srEA(sender, &toA);
        second->destroy_recvresource_rrEA(second, &recvB);
        first->destroy_recvresource_rrEA(first, &recvA);
        sender->delete_plugin(sender, nullptr);
        second->delete_plugin(second, nullptr);
        first->delete_plugin(first, nullptr);
        return 0;
    });
}

struct Heard {
    std::atomic<int> up{-1};
    std::atomic<int> calls{0};
    uint8_t watched[16];
};

void onChange(void *data, HUVA_Transport_Plugin *, const HUVA_Transport_IP_Interface_t *changed)
{
    Heard *heard = (Heard *)data;
    if (memcmp(changed->address, heard->watched, 16) == 0) {
        heard->up = changed->upAndRunning;
        ++heard->calls;
    }
}

/* Waits, within the child's alarm, until the listener reports the state for the watched address. */
bool heardState(const Heard &heard, int state)
{
    for (int i = 0; i < 1000; ++i) {
        if (heard.up == state)
            return true;
        struct timespec pause = {0, 10 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

TEST(UdpNamespaceTest, AnAddressAddedToAndRemovedFromAVethReachesTheListener)
{
    static const char *const steps[] = {
        "none",          "make the tracking plug-in", "register the listener", "make the veth pair",
        "add 10.77.0.1", "hear it up and running",    "remove 10.77.0.1",      "hear it gone"};
    inOwnNetwork(steps, []() -> int {
        HUVA_Transport_UDP_Property_t property;
        HUVA_Transport_UDPv4_Property_getDefault(&property);
        property.disable_interface_tracking = 0;
        HUVA_Transport_Plugin *plugin = HUVA_Transport_UDPv4_newI(&property, nullptr, nullptr, nullptr);
        if (plugin == nullptr)
            return 1;
        Heard heard;
        memset(heard.watched, 0, sizeof(heard.watched));
        if (!HUVA_Transport_Address_from_string(heard.watched, "10.77.0.1"))
            return 4;
        HUVA_Transport_Listener listener = {&heard, onChange};
        if (!plugin->register_listener(plugin, &listener))
            return 2;
        if (!vethUp("qelv")) {
            return 3;
        }
        if (!ip("addr add 10.77.0.1/24 dev qelv0"))
            return 4;
        if (!heardState(heard, 1))
            return 5;
        if (!ip("addr del 10.77.0.1/24 dev qelv0"))
            return 6;
        if (!heardState(heard, 0))
            return 7;
        plugin->delete_plugin(plugin, nullptr);
        return 0;
    });
}

/* A group joined before an interface came up is joined on that interface too, once the tracker reports it. */
/*
 * A UDPv4 plug-in on every interface, multicast on, that tracks interfaces and reports changes of the watched
 * address to listener (whose data is a Heard); null when it cannot be made.
 */
HUVA_Transport_Plugin *trackingReceiver(HUVA_Transport_Listener *listener, const char *watched)
{
    Heard *heard = (Heard *)listener->listenerData;
    memset(heard->watched, 0, sizeof(heard->watched));
    HUVA_Transport_UDP_Property_t receiving;
    HUVA_Transport_UDPv4_Property_getDefault(&receiving);
    receiving.multicast_enabled = 1;
    receiving.disable_interface_tracking = 0;
    HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving, nullptr, nullptr, nullptr);
    if (receiver == nullptr)
        return nullptr;
    if (!HUVA_Transport_Address_from_string(heard->watched, watched) ||
        !receiver->register_listener(receiver, listener)) {
        receiver->delete_plugin(receiver, nullptr);
        return nullptr;
    }
    return receiver;
}

TEST(UdpNamespaceTest, AGroupIsJoinedOnAMulticastInterfaceThatComesLater)
{
    static const char *const steps[] = {"none",
                                        "make the first veth pair with 10.79.0.1",
                                        "make the tracking receiver",
                                        "join 239.255.0.3",
                                        "make the second veth pair",
                                        "add 10.79.1.1 and hear it",
                                        "make the sender on 10.79.1.1",
                                        "send to the group",
                                        "receive the group's bytes on the new interface"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qeln") || !ip("addr add 10.79.0.1/24 dev qeln0")) {
            return 1;
        }
        Heard heard;
        HUVA_Transport_Listener listener = {&heard, onChange};
        HUVA_Transport_Plugin *receiver = trackingReceiver(&listener, "10.79.1.1");
        uint8_t group[16];
        if (receiver == nullptr || !HUVA_Transport_Address_from_string(group, "239.255.0.3"))
            return 2;
        const int32_t port = 7433;
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (!receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, group, 0))
            return 3;
        if (!vethUp("qelp"))
            return 4;
        if (!ip("addr add 10.79.1.1/24 dev qelp0") || !heardState(heard, 1))
            return 5;

        UdpOnlyOnProperty sending("10.79.1.1");
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        if (sender == nullptr)
            return 6;
        HUVA_Transport_SendResource_t toGroup = nullptr;
        char text[] = "RTPS to the group on the new interface";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        if (!sender->create_sendresource_srEA(sender, &toGroup, group, port, 0) ||
            !sender->send(sender, &toGroup, group, port, 0, &part, 1, nullptr)) {
            return 7;
        }
        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        /* Joining wakes the receiving thread once: that wake-up may come first. */
        int32_t received = -1;
        for (int i = 0; i < 4 && received == -1; ++i) {
            received = receiver->receive_rEA(receiver, &message, &threadBuffer, &recv, nullptr);
        }
        if (received != 1 || std::string(buffer, (size_t)message.buffer.length) != text) {
            return 8;
        }
        sender->destroy_sendresource_srEA(sender, &toGroup);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/* A receive resource shared with a second group hears it too, also on an interface that comes later. */
TEST(UdpNamespaceTest, AReceiveResourceSharedWithAnotherGroupHearsItOnEveryInterface)
{
    static const char *const steps[] = {"none",
                                        "make the first veth pair with 10.87.0.1",
                                        "make the tracking receiver",
                                        "join 239.255.0.11",
                                        "share with 239.255.0.12, again, and with the first group",
                                        "a unicast resource refuses a group, takes its own port only",
                                        "route the groups through the first pair",
                                        "receive the second group's bytes",
                                        "add 10.87.1.1 on a second pair and hear it",
                                        "receive the second group's bytes from the new interface"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelr") || !ip("addr add 10.87.0.1/24 dev qelr0")) {
            return 1;
        }
        Heard heard;
        HUVA_Transport_Listener listener = {&heard, onChange};
        HUVA_Transport_Plugin *receiver = trackingReceiver(&listener, "10.87.1.1");
        uint8_t first[16], second[16];
        if (receiver == nullptr || !HUVA_Transport_Address_from_string(first, "239.255.0.11") ||
            !HUVA_Transport_Address_from_string(second, "239.255.0.12")) {
            return 2;
        }
        const int32_t port = 7451;
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (!receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, first, 0))
            return 3;
        if (!receiver->share_recvresource_rrEA(receiver, &recv, port, second, 0) ||
            !receiver->share_recvresource_rrEA(receiver, &recv, port, second, 0) ||
            !receiver->share_recvresource_rrEA(receiver, &recv, port, first, 0)) {
            return 4;
        }
        HUVA_Transport_UDP_RecvResource_t *shared = (HUVA_Transport_UDP_RecvResource_t *)recv;
        if (shared->sharedGroupCount != 1 || memcmp(shared->sharedGroups[0], second, 16) != 0)
            return 4;
        HUVA_Transport_RecvResource_t unicastRecv = nullptr;
        int32_t unicastPort = 0;
        if (!receiver->create_recvresource_rrEA(receiver, &unicastRecv, &unicastPort, nullptr, 0) ||
            receiver->share_recvresource_rrEA(receiver, &unicastRecv, unicastPort, second, 0) ||
            !receiver->share_recvresource_rrEA(receiver, &unicastRecv, unicastPort, nullptr, 0) ||
            receiver->share_recvresource_rrEA(receiver, &unicastRecv, unicastPort + 1, nullptr, 0)) {
            return 5;
        }

        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        /* Each step sends from the given address to the second group and expects its bytes on the shared resource. */
        auto heardFrom = [&](const char *source, char *text) -> bool {
            UdpOnlyOnProperty sending(source);
            HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
            if (sender == nullptr)
                return false;
            HUVA_Transport_SendResource_t toGroup = nullptr;
            HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
            bool ok = sender->create_sendresource_srEA(sender, &toGroup, second, port, 0) &&
                      sender->send(sender, &toGroup, second, port, 0, &part, 1, nullptr);
            /* A join wakes the receiving thread once: that wake-up may come first. */
            int32_t received = -1;
            for (int i = 0; ok && i < 4 && received == -1; ++i) {
                received = receiver->receive_rEA(receiver, &message, &threadBuffer, &recv, nullptr);
            }
            ok = ok && received == 1 && std::string(buffer, (size_t)message.buffer.length) == text;
            if (toGroup != nullptr)
                sender->destroy_sendresource_srEA(sender, &toGroup);
            sender->delete_plugin(sender, nullptr);
            return ok;
        };
        char firstText[] = "RTPS to the shared group";
        if (!ip("route add 224.0.0.0/4 dev qelr0"))
            return 6;
        if (!heardFrom("10.87.0.1", firstText))
            return 7;
        if (!vethUp("qels") || !ip("addr add 10.87.1.1/24 dev qels0") || !heardState(heard, 1) ||
            !ip("route replace 224.0.0.0/4 dev qels0")) {
            return 8;
        }
        char laterText[] = "RTPS to the shared group on the new interface";
        if (!heardFrom("10.87.1.1", laterText))
            return 9;
        receiver->destroy_recvresource_rrEA(receiver, &unicastRecv);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/* A group destination with a transport priority gets a socket of its own per multicast interface, marked with it. */
/* A plain socket joined to the group on the address: the next datagram's bytes and type of service, or "" and -1. */
struct UdpNamespaceTosListener {
    int socket = -1;

    bool join(const char *groupText, const char *interfaceText, int32_t port)
    {
        socket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int on = 1;
        struct sockaddr_in any = {};
        any.sin_family = AF_INET;
        any.sin_port = htons((uint16_t)port);
        struct ip_mreq membership = {};
        struct timeval wait = {5, 0};
        return socket >= 0 && setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == 0 &&
               bind(socket, (struct sockaddr *)&any, sizeof(any)) == 0 &&
               inet_pton(AF_INET, groupText, &membership.imr_multiaddr) == 1 &&
               inet_pton(AF_INET, interfaceText, &membership.imr_interface) == 1 &&
               setsockopt(socket, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0 &&
               setsockopt(socket, IPPROTO_IP, IP_RECVTOS, &on, sizeof(on)) == 0 &&
               setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait)) == 0;
    }

    std::string next(int *tos)
    {
        char bytes[128];
        char control[64];
        struct iovec part = {bytes, sizeof(bytes)};
        struct msghdr header = {};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        *tos = -1;
        const ssize_t n = recvmsg(socket, &header, 0);
        if (n < 0)
            return "";
        for (struct cmsghdr *c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TOS)
                *tos = *(const unsigned char *)CMSG_DATA(c);
        }
        return std::string(bytes, (size_t)n);
    }

    ~UdpNamespaceTosListener()
    {
        if (socket >= 0)
            close(socket);
    }
};

/* A group destination with a transport priority gets a socket of its own per multicast interface, marked with it. */
TEST(UdpNamespaceTest, APriorityGroupDestinationSendsFromMarkedSocketsOfItsOwn)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.88.0.1",
                                        "join 239.255.0.13 on a socket that reports the type of service",
                                        "make the prioritized sender",
                                        "make the group's send resources, with a priority and without",
                                        "one marked socket of its own, none without a priority",
                                        "send to the group through both",
                                        "the prioritized datagram, marked",
                                        "the plain datagram, unmarked"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelt") || !ip("addr add 10.88.0.1/24 dev qelt0") || !ip("route add 224.0.0.0/4 dev qelt0")) {
            return 1;
        }
        const int32_t port = 7453;
        UdpNamespaceTosListener listener;
        uint8_t group[16];
        if (!listener.join("239.255.0.13", "10.88.0.1", port) ||
            !HUVA_Transport_Address_from_string(group, "239.255.0.13")) {
            return 2;
        }
        UdpOnlyOnProperty sending("10.88.0.1");
        sending.property.transport_priority_mask = 0xFF;
        sending.property.transport_priority_mapping_low = 0;
        sending.property.transport_priority_mapping_high = 255;
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        if (sender == nullptr)
            return 3;
        HUVA_Transport_SendResource_t prioritized = nullptr, plain = nullptr;
        if (!sender->create_sendresource_srEA(sender, &prioritized, group, port, 0x28) ||
            !sender->create_sendresource_srEA(sender, &plain, group, port, 0)) {
            return 4;
        }
        const HUVA_Transport_UDP_SendResource_t *own = (const HUVA_Transport_UDP_SendResource_t *)prioritized;
        int marked = 0;
        for (int32_t i = 0; own->multicastSockets != nullptr && i < own->multicastSocketsCapacity; ++i) {
            if (own->multicastSockets[i] < 0)
                continue;
            int tos = -1;
            socklen_t length = sizeof(tos);
            if (getsockopt(own->multicastSockets[i], IPPROTO_IP, IP_TOS, &tos, &length) != 0 || tos != 0x28)
                return 5;
            ++marked;
        }
        if (marked != 1 || ((const HUVA_Transport_UDP_SendResource_t *)plain)->multicastSockets != nullptr)
            return 5;
        char markedText[] = "RTPS to the group with a priority";
        char plainText[] = "RTPS to the group without";
        HUVA_Transport_Buffer markedPart = {(int32_t)strlen(markedText), markedText};
        HUVA_Transport_Buffer plainPart = {(int32_t)strlen(plainText), plainText};
        if (!sender->send(sender, &prioritized, group, port, 0x28, &markedPart, 1, nullptr) ||
            !sender->send(sender, &plain, group, port, 0, &plainPart, 1, nullptr)) {
            return 6;
        }
        int tos = -1;
        if (listener.next(&tos) != markedText || tos != 0x28)
            return 7;
        if (listener.next(&tos) != plainText || tos != 0)
            return 8;
        sender->destroy_sendresource_srEA(sender, &plain);
        sender->destroy_sendresource_srEA(sender, &prioritized);
        sender->delete_plugin(sender, nullptr);
        return 0;
    });
}

/* One message to a group and to unicast destinations together: each gets it once, the group through its interface. */
TEST(UdpNamespaceTest, SendingToSeveralDestinationsTogetherReachesAGroupAmongThem)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.86.0.1",
                                        "make the receivers of the group and of the unicast ports",
                                        "make the sender and its resources",
                                        "send to all three",
                                        "the group's bytes",
                                        "the unicast ports' bytes"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelq") || !ip("addr add 10.86.0.1/24 dev qelq0") || !ip("route add 224.0.0.0/4 dev qelq0")) {
            return 1;
        }
        UdpOnlyOnProperty receiving("10.86.0.1");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        uint8_t group[16], unicast[16];
        if (receiver == nullptr || !HUVA_Transport_Address_from_string(group, "239.255.0.10") ||
            !HUVA_Transport_Address_from_string(unicast, "10.86.0.1")) {
            return 2;
        }
        HUVA_Transport_RecvResource_t recv[3] = {nullptr, nullptr, nullptr};
        int32_t ports[3] = {7449, 0, 0};
        if (!receiver->create_recvresource_rrEA(receiver, &recv[0], &ports[0], group, 0) ||
            !receiver->create_recvresource_rrEA(receiver, &recv[1], &ports[1], nullptr, 0) ||
            !receiver->create_recvresource_rrEA(receiver, &recv[2], &ports[2], nullptr, 0)) {
            return 2;
        }
        UdpOnlyOnProperty sending("10.86.0.1");
        sending.property.send_ping = 0;
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        if (sender == nullptr || HUVA_Transport_Plugin_getSendMany(sender) == nullptr)
            return 3;
        HUVA_Transport_SendResource_t toGroup = nullptr, toUnicast = nullptr;
        if (!sender->create_sendresource_srEA(sender, &toGroup, group, ports[0], 0) ||
            !sender->create_sendresource_srEA(sender, &toUnicast, unicast, ports[1], 0)) {
            return 3;
        }
        HUVA_Transport_SendDestination destinations[3] = {};
        const uint8_t *addresses[3] = {unicast, group, unicast};
        HUVA_Transport_SendResource_t resources[3] = {toUnicast, toGroup, toUnicast};
        const int32_t destinationPorts[3] = {ports[1], ports[0], ports[2]};
        for (int i = 0; i < 3; ++i) {
            destinations[i].resource = resources[i];
            memcpy(destinations[i].address, addresses[i], 16);
            destinations[i].port = destinationPorts[i];
        }
        char text[] = "RTPS to a group and two ports";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        HUVA_Transport_Plugin_getSendMany(sender)(sender, destinations, 3, 0, &part, 1, nullptr);
        for (const HUVA_Transport_SendDestination &d : destinations) {
            if (!d.sent)
                return 4;
        }
        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        for (int i = 0; i < 3; ++i) {
            if (receiver->receive_rEA(receiver, &message, &threadBuffer, &recv[i], nullptr) != 1 ||
                std::string(buffer, (size_t)message.buffer.length) != text) {
                return i == 0 ? 5 : 6;
            }
        }
        sender->destroy_sendresource_srEA(sender, &toUnicast);
        sender->destroy_sendresource_srEA(sender, &toGroup);
        sender->delete_plugin(sender, nullptr);
        for (HUVA_Transport_RecvResource_t &r : recv)
            receiver->destroy_recvresource_rrEA(receiver, &r);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/* An interface of two addresses for one family, and the group its datagrams go to. */
struct TwoAddressInterface {
    const char *family;
    const char *setUp[6]; /* ip(8) commands, in order */
    const char *group;
    HUVA_Transport_Plugin *(*make)(const HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *,
                                   HUVA_Transport_InterfaceFilter *, QELClock *);
    void (*getDefault)(HUVA_Transport_UDP_Property_t *);
};

/*
 * An interface with two addresses (every IPv6 one has a link-local address besides its others; an IPv4 one may carry
 * a second address) is listed once per address: a datagram to a group still leaves it once, so a member hears it once.
 */
TEST(UdpNamespaceTest, AGroupDatagramLeavesAnInterfaceOfTwoAddressesOnce)
{
    static const TwoAddressInterface cases[] = {
        {"IPv6",
         {"link add qelm6 type veth peer name qelm7", "link set qelm6 addrgenmode none", "link set qelm7 up",
          "link set qelm6 up", "-6 addr add fd00:77::1/64 dev qelm6 nodad", "-6 addr add fe80::77/64 dev qelm6 nodad"},
         "ff02::ffff:239.255.0.1",
         HUVA_Transport_UDPv6_newI,
         HUVA_Transport_UDPv6_Property_getDefault},
        {"IPv4",
         {"link add qelm6 type veth peer name qelm7", "link set qelm7 up", "link set qelm6 up",
          "addr add 10.77.0.1/24 dev qelm6", "addr add 10.77.0.2/24 dev qelm6", "route add 224.0.0.0/4 dev qelm6"},
         "239.255.0.1",
         HUVA_Transport_UDPv4_newI,
         HUVA_Transport_UDPv4_Property_getDefault},
    };
    static const char *const steps[] = {"none",
                                        "make the plug-ins",
                                        "join the group",
                                        "send to the group twice",
                                        "receive the first datagram",
                                        "the next datagram is the second, not the first again",
                                        "make the veth pair with two addresses"};
    for (const TwoAddressInterface &c : cases) {
        SCOPED_TRACE(c.family);
        static const TwoAddressInterface *current;
        current = &c;
        inOwnNetwork(steps, []() -> int {
            const TwoAddressInterface &c = *current;
            for (const char *command : c.setUp) {
                if (!ip(command))
                    return 6;
            }
            HUVA_Transport_UDP_Property_t property;
            c.getDefault(&property);
            char name[] = "qelm6";
            char *allow[1] = {name};
            property.parent.allow_interfaces_list = allow;
            property.parent.allow_interfaces_list_length = 1;
            property.disable_interface_tracking = 1;
            HUVA_Transport_Plugin *receiver = c.make(&property, nullptr, nullptr, nullptr);
            HUVA_Transport_Plugin *sender = c.make(&property, nullptr, nullptr, nullptr);
            if (receiver == nullptr || sender == nullptr)
                return 1;
            uint8_t group[16];
            if (!HUVA_Transport_Address_from_string(group, c.group))
                return 2;
            const int32_t port = 7437;
            int32_t bound = port;
            HUVA_Transport_RecvResource_t joined = nullptr;
            if (!receiver->create_recvresource_rrEA(receiver, &joined, &bound, group, 0))
                return 2;
            HUVA_Transport_SendResource_t toGroup = nullptr;
            char first[] = "RTPS first to the group";
            char second[] = "RTPS second to the group";
            HUVA_Transport_Buffer firstPart = {(int32_t)strlen(first), first};
            HUVA_Transport_Buffer secondPart = {(int32_t)strlen(second), second};
            if (!sender->create_sendresource_srEA(sender, &toGroup, group, port, 0) ||
                !sender->send(sender, &toGroup, group, port, 0, &firstPart, 1, nullptr) ||
                !sender->send(sender, &toGroup, group, port, 0, &secondPart, 1, nullptr)) {
                return 3;
            }
            char buffer[128];
            HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
            HUVA_Transport_Message message;
            if (receiver->receive_rEA(receiver, &message, &threadBuffer, &joined, nullptr) != 1 ||
                std::string(buffer, (size_t)message.buffer.length) != first) {
                return 4;
            }
            /* Sent once per address, the first datagram's second copy came before the second datagram. */
            if (receiver->receive_rEA(receiver, &message, &threadBuffer, &joined, nullptr) != 1 ||
                std::string(buffer, (size_t)message.buffer.length) != second) {
                return 5;
            }
            sender->destroy_sendresource_srEA(sender, &toGroup);
            receiver->destroy_recvresource_rrEA(receiver, &joined);
            sender->delete_plugin(sender, nullptr);
            receiver->delete_plugin(receiver, nullptr);
            return 0;
        });
    }
}

} // namespace
