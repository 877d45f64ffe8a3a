#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>

#include <string>

#include "log/Log.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"
#include "transport/UdpNamespaceSupport.h"

/*
 * What an interface change does to the sockets a plug-in already has: each
 * test changes the interfaces of its own network namespace with `ip`, then
 * reports the change to the plug-in as its tracker would (the plug-ins run
 * no tracker thread, so every update happens where the test calls it).
 */
namespace {

/* Tells the plug-in that an interface changed; it re-reads the system's interfaces itself. */
void reportChange(HUVA_Transport_Plugin *plugin, int32_t kind)
{
    static const char name[] = "veth";
    struct sockaddr_in6 any;
    memset(&any, 0, sizeof(any));
    any.sin6_family = AF_INET6;
    QELOsapiSocket_InterfaceDescription description = {name, 0, (const struct sockaddr *)&any, 0};
    QELOsapiInterfaceTrackerEvent event = {kind, &description};
    HUVA_Transport_UDP_OnInterfaceChangeCallback(plugin, nullptr, &event);
}

/* Receives the next datagram of the resource, past the wake-ups a membership change sends it. */
std::string receiveText(HUVA_Transport_Plugin *plugin, HUVA_Transport_RecvResource_t *resource)
{
    char buffer[256];
    HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
    HUVA_Transport_Message message;
    for (int i = 0; i < 4; ++i) {
        if (plugin->receive_rEA(plugin, &message, &threadBuffer, resource, nullptr) == 1 && message.buffer.length > 0) {
            return std::string(buffer, (size_t)message.buffer.length);
        }
    }
    return std::string();
}

int openDescriptors()
{
    DIR *directory = opendir("/proc/self/fd");
    if (directory == nullptr)
        return -1;
    int count = 0;
    while (readdir(directory) != nullptr)
        ++count;
    closedir(directory);
    return count;
}

/*
 * A multicast send resource with a priority owns one socket per interface.
 * When its interface goes, the socket goes; when it comes back, the resource
 * sends on it again, whether or not priorities are mapped to a type of service.
 */
struct PriorityCase {
    const char *name;
    uint32_t transportPriorityMask;
};

class UdpInterfaceRewiringPriorityTest : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(UdpInterfaceRewiringPriorityTest, APrioritySendResourceSendsAgainOnAnInterfaceThatCameBack)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.82.0.1",
                                        "make the receiver and join 239.255.0.5",
                                        "make the sender and its priority resource",
                                        "the group's bytes before the change",
                                        "remove 10.82.0.1 and report it",
                                        "the resource kept a socket on the vanished interface",
                                        "a send with no interface socket succeeded",
                                        "add 10.82.0.1 again and report it",
                                        "the resource has no socket on the interface that came back",
                                        "the new socket's type of service",
                                        "the group's bytes after the change"};
    const uint32_t mask = GetParam().transportPriorityMask;
    static const int kPriority = 0x28; /* mapped onto the type of service 0x28 by the mask 0xFF */
    inOwnNetwork(steps, [mask]() -> int {
        if (!vethUp("qelr") || !ip("addr add 10.82.0.1/24 dev qelr0") || !ip("route add 224.0.0.0/4 dev qelr0")) {
            return 1;
        }
        uint8_t group[16];
        if (!HUVA_Transport_Address_from_string(group, "239.255.0.5"))
            return 2;
        const int32_t port = 7441;
        UdpOnlyOnProperty receiving("10.82.0.1");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (receiver == nullptr || !receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, group, 0))
            return 2;

        UdpOnlyOnProperty sending("10.82.0.1");
        sending.property.transport_priority_mask = mask;
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        HUVA_Transport_SendResource_t toGroup = nullptr;
        if (sender == nullptr || !sender->create_sendresource_srEA(sender, &toGroup, group, port, kPriority))
            return 3;
        HUVA_Transport_UDP_SendResource_t *resource = (HUVA_Transport_UDP_SendResource_t *)toGroup;
        char before[] = "RTPS with priority before the change";
        char after[] = "RTPS with priority after the change";
        HUVA_Transport_Buffer partBefore = {(int32_t)strlen(before), before};
        HUVA_Transport_Buffer partAfter = {(int32_t)strlen(after), after};
        if (!sender->send(sender, &toGroup, group, port, kPriority, &partBefore, 1, nullptr) ||
            receiveText(receiver, &recv) != before) {
            return 4;
        }

        if (!ip("addr del 10.82.0.1/24 dev qelr0"))
            return 5;
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
        reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
        if (((HUVA_Transport_UDP *)sender)->interfaceCount != 0)
            return 5;
        for (int32_t i = 0; i < resource->multicastSocketsCapacity; ++i) {
            if (resource->multicastSockets[i] != -1)
                return 6;
        }
        if (sender->send(sender, &toGroup, group, port, kPriority, &partBefore, 1, nullptr))
            return 7;

        if (!ip("addr add 10.82.0.1/24 dev qelr0") || !ip("route add 224.0.0.0/4 dev qelr0"))
            return 8;
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
        reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
        if (((HUVA_Transport_UDP *)sender)->interfaceCount != 1 || resource->multicastSocketsCapacity < 1 ||
            resource->multicastSockets[0] < 0) {
            return 9;
        }
        int tos = -1;
        socklen_t length = sizeof(tos);
        if (getsockopt(resource->multicastSockets[0], IPPROTO_IP, IP_TOS, &tos, &length) != 0 ||
            tos != (mask != 0 ? kPriority : 0)) {
            return 10;
        }
        if (!sender->send(sender, &toGroup, group, port, kPriority, &partAfter, 1, nullptr) ||
            receiveText(receiver, &recv) != after) {
            return 11;
        }
        sender->destroy_sendresource_srEA(sender, &toGroup);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

const PriorityCase kPriorityCases[] = {{"PrioritiesMapped", 0xFFu}, {"PrioritiesNotMapped", 0u}};

INSTANTIATE_TEST_SUITE_P(Masks, UdpInterfaceRewiringPriorityTest, ::testing::ValuesIn(kPriorityCases),
                         [](const ::testing::TestParamInfo<PriorityCase> &info) { return info.param.name; });

/*
 * A receiver serves every group shared into its resource on the resource's
 * port. When its interface is replaced by a new one with the same address
 * (the system then drops every membership of the old one), each of those
 * groups is joined on the new interface, not only the one the resource was
 * made for, and the sender sends on the new interface; whether the update ran
 * in between or only once at the end.
 */
struct ReplacementCase {
    const char *name;
    bool reportedInBetween;
};

class UdpInterfaceRewiringReplacementTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(UdpInterfaceRewiringReplacementTest, EveryGroupSharedIntoAResourceIsJoinedOnTheReplacingInterface)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.84.0.1",
                                        "make the receiver on 239.255.0.8",
                                        "share 239.255.0.9 and refuse a different port",
                                        "make the sender",
                                        "both groups' bytes before the change",
                                        "replace the veth pair by a new one with 10.84.0.1",
                                        "send after the change",
                                        "the shared group's bytes after the change",
                                        "the resource's own group's bytes after the change"};
    const bool reportedInBetween = GetParam().reportedInBetween;
    inOwnNetwork(steps, [reportedInBetween]() -> int {
        auto makePair = []() {
            return vethUp("qelw") && ip("addr add 10.84.0.1/24 dev qelw0") && ip("route add 224.0.0.0/4 dev qelw0");
        };
        if (!makePair())
            return 1;
        uint8_t own[16], shared[16];
        if (!HUVA_Transport_Address_from_string(own, "239.255.0.8") ||
            !HUVA_Transport_Address_from_string(shared, "239.255.0.9")) {
            return 2;
        }
        const int32_t port = 7447;
        UdpOnlyOnProperty receiving("10.84.0.1");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (receiver == nullptr || !receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, own, 0))
            return 2;
        if (!receiver->share_recvresource_rrEA(receiver, &recv, port, shared, 0) ||
            receiver->share_recvresource_rrEA(receiver, &recv, port + 1, shared, 0) ||
            !receiver->share_recvresource_rrEA(receiver, &recv, port, shared, 0)) {
            return 3;
        }

        UdpOnlyOnProperty sending("10.84.0.1");
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        HUVA_Transport_SendResource_t toOwn = nullptr, toShared = nullptr;
        if (sender == nullptr || !sender->create_sendresource_srEA(sender, &toOwn, own, port, 0) ||
            !sender->create_sendresource_srEA(sender, &toShared, shared, port, 0)) {
            return 4;
        }
        char toSharedText[] = "RTPS to the shared group";
        char toOwnText[] = "RTPS to the resource's own group";
        HUVA_Transport_Buffer sharedPart = {(int32_t)strlen(toSharedText), toSharedText};
        HUVA_Transport_Buffer ownPart = {(int32_t)strlen(toOwnText), toOwnText};
        /* The shared group's datagram goes first: a resource that does not hear it gets the other one instead. */
        if (!sender->send(sender, &toShared, shared, port, 0, &sharedPart, 1, nullptr) ||
            !sender->send(sender, &toOwn, own, port, 0, &ownPart, 1, nullptr) ||
            receiveText(receiver, &recv) != toSharedText || receiveText(receiver, &recv) != toOwnText) {
            return 5;
        }

        if (!ip("link del qelw0"))
            return 6;
        if (reportedInBetween) {
            reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
            reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
        }
        if (!makePair())
            return 6;
        reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
        if (!sender->send(sender, &toShared, shared, port, 0, &sharedPart, 1, nullptr) ||
            !sender->send(sender, &toOwn, own, port, 0, &ownPart, 1, nullptr)) {
            return 7;
        }
        if (receiveText(receiver, &recv) != toSharedText)
            return 8;
        if (receiveText(receiver, &recv) != toOwnText)
            return 9;
        sender->destroy_sendresource_srEA(sender, &toShared);
        sender->destroy_sendresource_srEA(sender, &toOwn);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

const ReplacementCase kReplacementCases[] = {{"ReportedInBetween", true}, {"ReportedOnceAfter", false}};

INSTANTIATE_TEST_SUITE_P(Reports, UdpInterfaceRewiringReplacementTest, ::testing::ValuesIn(kReplacementCases),
                         [](const ::testing::TestParamInfo<ReplacementCase> &info) { return info.param.name; });

/* A plug-in made before any of its interfaces existed sends to a group once one comes. */
TEST(UdpInterfaceRewiringTest, APlugInMadeWithoutInterfacesSendsToAGroupOnceOneComes)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair without an address",
                                        "make the sender on 10.87.0.1 and its group resource",
                                        "a send with no interface succeeded",
                                        "add 10.87.0.1 and report it",
                                        "make the receiver and join 239.255.0.11",
                                        "the group's bytes"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelv"))
            return 1;
        uint8_t group[16];
        if (!HUVA_Transport_Address_from_string(group, "239.255.0.11"))
            return 2;
        const int32_t port = 7451;
        UdpOnlyOnProperty sending("10.87.0.1");
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        HUVA_Transport_SendResource_t toGroup = nullptr;
        if (sender == nullptr || ((HUVA_Transport_UDP *)sender)->interfaceCount != 0 ||
            !sender->create_sendresource_srEA(sender, &toGroup, group, port, 0)) {
            return 2;
        }
        char text[] = "RTPS on the interface that came";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        if (sender->send(sender, &toGroup, group, port, 0, &part, 1, nullptr))
            return 3;
        if (!ip("addr add 10.87.0.1/24 dev qelv0") || !ip("route add 224.0.0.0/4 dev qelv0"))
            return 4;
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
        if (((HUVA_Transport_UDP *)sender)->interfaceCount != 1)
            return 4;
        UdpOnlyOnProperty receiving("10.87.0.1");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (receiver == nullptr || !receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, group, 0))
            return 5;
        if (!sender->send(sender, &toGroup, group, port, 0, &part, 1, nullptr) || receiveText(receiver, &recv) != text)
            return 6;
        sender->destroy_sendresource_srEA(sender, &toGroup);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/*
 * An update may run on the tracker's thread while a multicast receive
 * resource is being made. The print function below stands for that thread:
 * when the new resource reports itself, an interface comes and the update
 * runs, before the creation returns. The resource is joined on that interface
 * either at its creation or by the update.
 */
HUVA_Transport_Plugin *g_updatedWhileCreating = nullptr;

int updateWhenTheResourceReportsItself(const char *text)
{
    HUVA_Transport_Plugin *plugin = g_updatedWhileCreating;
    if (plugin != nullptr && strstr(text, "Created receive resource for multicast") != nullptr) {
        g_updatedWhileCreating = nullptr;
        if (ip("addr add 10.88.1.1/24 dev qelk0"))
            reportChange(plugin, QEL_OSAPI_INTERFACE_TRACKER_EVENT_ADDED);
    }
    return 0;
}

TEST(UdpInterfaceRewiringTest, AnUpdateWhileAMulticastResourceIsMadeJoinsItOnTheNewInterface)
{
    static const char *const steps[] = {"none",
                                        "make two veth pairs, 10.88.0.1 on the first",
                                        "make the receiver",
                                        "join 239.255.0.12 while 10.88.1.1 comes",
                                        "make the senders on each interface",
                                        "send on both interfaces",
                                        "the bytes sent on the interface that came"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelj") || !vethUp("qelk") || !ip("addr add 10.88.0.1/24 dev qelj0") ||
            !ip("route add 224.0.0.0/4 dev qelj0")) {
            return 1;
        }
        uint8_t group[16];
        if (!HUVA_Transport_Address_from_string(group, "239.255.0.12"))
            return 2;
        const int32_t port = 7453;
        UdpOnlyOnProperty receiving("10.88.*");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        if (receiver == nullptr || ((HUVA_Transport_UDP *)receiver)->interfaceCount != 1)
            return 2;
        HUVA_Transport_Log_setMasks(HUVA_TRANSPORT_SUBMODULE_MASK_UDP, QEL_LOG_VERBOSITY_STATUS_LOCAL);
        QELLog_setPrintFunction(updateWhenTheResourceReportsItself);
        g_updatedWhileCreating = receiver;
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        const bool created = receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, group, 0);
        QELLog_setPrintFunction(nullptr);
        HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
        if (!created || g_updatedWhileCreating != nullptr || ((HUVA_Transport_UDP *)receiver)->interfaceCount != 2)
            return 3;

        UdpOnlyOnProperty onFirst("10.88.0.1");
        UdpOnlyOnProperty onSecond("10.88.1.1");
        HUVA_Transport_Plugin *first = HUVA_Transport_UDPv4_newI(&onFirst.property, nullptr, nullptr, nullptr);
        HUVA_Transport_Plugin *second = HUVA_Transport_UDPv4_newI(&onSecond.property, nullptr, nullptr, nullptr);
        HUVA_Transport_SendResource_t fromFirst = nullptr, fromSecond = nullptr;
        if (first == nullptr || second == nullptr ||
            !first->create_sendresource_srEA(first, &fromFirst, group, port, 0) ||
            !second->create_sendresource_srEA(second, &fromSecond, group, port, 0)) {
            return 4;
        }
        char onNew[] = "RTPS on the interface that came";
        char onOld[] = "RTPS on the interface that was there";
        HUVA_Transport_Buffer newPart = {(int32_t)strlen(onNew), onNew};
        HUVA_Transport_Buffer oldPart = {(int32_t)strlen(onOld), onOld};
        /* The new interface's datagram goes first: a resource that does not hear it gets the other one instead. */
        if (!second->send(second, &fromSecond, group, port, 0, &newPart, 1, nullptr) ||
            !first->send(first, &fromFirst, group, port, 0, &oldPart, 1, nullptr)) {
            return 5;
        }
        if (receiveText(receiver, &recv) != onNew)
            return 6;
        first->destroy_sendresource_srEA(first, &fromFirst);
        second->destroy_sendresource_srEA(second, &fromSecond);
        first->delete_plugin(first, nullptr);
        second->delete_plugin(second, nullptr);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/*
 * A send on another thread may run while an update re-wires the per-interface
 * sockets. The factory below stands for that thread: when the update opens
 * the socket of a new interface, which it does after it replaced the socket
 * arrays and before it replaced the interface set, it sends to the group.
 */
struct SendingFactory {
    HUVA_Transport_UDP_SocketFactory factory;
    HUVA_Transport_Plugin *plugin = nullptr;
    HUVA_Transport_SendResource_t resource = nullptr;
    uint8_t group[16];
    uint8_t trigger[16];
    int sendsDuringUpdate = 0;

    SendingFactory()
    {
        factory = *HUVA_Transport_UDPv4_getSocketFactory();
        factory.create_send_socket = createSendSocket;
    }

    static int createSendSocket(HUVA_Transport_UDP_SocketFactory *factory, int32_t *boundPortOut,
                                HUVA_Transport_UDP *plugin, const uint8_t *interfaceAddress,
                                const int32_t *interfaceIndex)
    {
        SendingFactory *self = (SendingFactory *)factory;
        if (self->plugin != nullptr && interfaceAddress != nullptr &&
            memcmp(interfaceAddress, self->trigger, 16) == 0) {
            char text[] = "RTPS sent during the update";
            HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
            self->plugin->send(self->plugin, &self->resource, self->group, 7443, 0, &part, 1, nullptr);
            ++self->sendsDuringUpdate;
        }
        return HUVA_Transport_UDPv4_getSocketFactory()->create_send_socket(factory, boundPortOut, plugin,
                                                                           interfaceAddress, interfaceIndex);
    }
};

TEST(UdpInterfaceRewiringTest, ASendDuringAnUpdateThatLeavesFewerInterfacesStaysInItsSocketArray)
{
    static const char *const steps[] = {"none",
                                        "make two veth pairs with 10.83.0.1 and 10.83.1.1",
                                        "make the sender on both",
                                        "make its send resource",
                                        "replace both addresses by 10.83.2.1",
                                        "the update did not send meanwhile",
                                        "the sender does not have the one new interface",
                                        "send to the group afterwards"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qels") || !vethUp("qelt") || !ip("addr add 10.83.0.1/24 dev qels0") ||
            !ip("addr add 10.83.1.1/24 dev qelt0")) {
            return 1;
        }
        UdpOnlyOnProperty sending("10.83.*");
        SendingFactory factory;
        HUVA_Transport_Plugin *sender =
            HUVA_Transport_UDPv4_newI(&sending.property, &factory.factory, nullptr, nullptr);
        if (sender == nullptr || ((HUVA_Transport_UDP *)sender)->interfaceCount != 2)
            return 2;
        if (!HUVA_Transport_Address_from_string(factory.group, "239.255.0.7") ||
            !HUVA_Transport_Address_from_string(factory.trigger, "10.83.2.1") ||
            !sender->create_sendresource_srEA(sender, &factory.resource, factory.group, 7443, 0)) {
            return 3;
        }
        factory.plugin = sender;
        if (!ip("addr del 10.83.0.1/24 dev qels0") || !ip("addr del 10.83.1.1/24 dev qelt0") ||
            !ip("addr add 10.83.2.1/24 dev qels0") || !ip("route add 224.0.0.0/4 dev qels0")) {
            return 4;
        }
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        if (factory.sendsDuringUpdate != 1)
            return 5;
        if (((HUVA_Transport_UDP *)sender)->interfaceCount != 1)
            return 6;
        factory.plugin = nullptr;
        char text[] = "RTPS after the update";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        if (!sender->send(sender, &factory.resource, factory.group, 7443, 0, &part, 1, nullptr))
            return 7;
        sender->destroy_sendresource_srEA(sender, &factory.resource);
        sender->delete_plugin(sender, nullptr);
        return 0;
    });
}

/*
 * An interface that stays, with its address and index, but stops being able
 * to multicast: the sockets that sent groups through it close, and they come
 * back, with the memberships, once it can again. Neither change leaves a
 * socket open that nothing uses.
 */
TEST(UdpInterfaceRewiringTest, AnInterfaceThatStopsMulticastingLosesItsGroupSocketsUntilItMulticastsAgain)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 10.89.0.1",
                                        "make the receiver and join 239.255.0.13",
                                        "make the sender, a group resource and a priority one",
                                        "the group's bytes before the change",
                                        "turn multicast off and report it",
                                        "the sender kept a group socket on the interface",
                                        "turn multicast on again and report it",
                                        "the sender has no group socket on the interface",
                                        "the group's bytes from each resource after the change",
                                        "the changes left sockets open"};
    inOwnNetwork(steps, []() -> int {
        if (!vethUp("qelm") || !ip("addr add 10.89.0.1/24 dev qelm0") || !ip("route add 224.0.0.0/4 dev qelm0")) {
            return 1;
        }
        uint8_t group[16];
        if (!HUVA_Transport_Address_from_string(group, "239.255.0.13"))
            return 2;
        const int32_t port = 7461;
        const int32_t priority = 0x28;
        UdpOnlyOnProperty receiving("10.89.0.1");
        HUVA_Transport_Plugin *receiver = HUVA_Transport_UDPv4_newI(&receiving.property, nullptr, nullptr, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t recvPort = port;
        if (receiver == nullptr || !receiver->create_recvresource_rrEA(receiver, &recv, &recvPort, group, 0))
            return 2;

        UdpOnlyOnProperty sending("10.89.0.1");
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv4_newI(&sending.property, nullptr, nullptr, nullptr);
        HUVA_Transport_UDP *udp = (HUVA_Transport_UDP *)sender;
        HUVA_Transport_SendResource_t toGroup = nullptr;
        HUVA_Transport_SendResource_t withPriority = nullptr;
        if (sender == nullptr || !sender->create_sendresource_srEA(sender, &toGroup, group, port, 0) ||
            !sender->create_sendresource_srEA(sender, &withPriority, group, port, priority)) {
            return 3;
        }
        HUVA_Transport_UDP_SendResource_t *own = (HUVA_Transport_UDP_SendResource_t *)withPriority;
        char before[] = "RTPS before multicast went off";
        HUVA_Transport_Buffer partBefore = {(int32_t)strlen(before), before};
        if (!sender->send(sender, &toGroup, group, port, 0, &partBefore, 1, nullptr) ||
            receiveText(receiver, &recv) != before) {
            return 4;
        }
        const int descriptors = openDescriptors();

        if (descriptors < 0 || !ip("link set qelm0 multicast off"))
            return 5;
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        if (udp->interfaceCount != 1 || (udp->interfaces[0].flags & HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST) != 0)
            return 5;
        for (int32_t i = 0; i < udp->_multisocketCapacity; ++i) {
            if (udp->_multisocket[i] != -1)
                return 6;
        }
        for (int32_t i = 0; i < own->multicastSocketsCapacity; ++i) {
            if (own->multicastSockets[i] != -1)
                return 6;
        }

        if (!ip("link set qelm0 multicast on"))
            return 7;
        reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        if (udp->interfaceCount != 1 || udp->_multisocketCapacity < 1 || udp->_multisocket[0] < 0 ||
            own->multicastSocketsCapacity < 1 || own->multicastSockets[0] < 0) {
            return 8;
        }
        char after[] = "RTPS after multicast came back";
        char afterWithPriority[] = "RTPS with priority after multicast came back";
        HUVA_Transport_Buffer partAfter = {(int32_t)strlen(after), after};
        HUVA_Transport_Buffer partAfterWithPriority = {(int32_t)strlen(afterWithPriority), afterWithPriority};
        if (!sender->send(sender, &toGroup, group, port, 0, &partAfter, 1, nullptr) ||
            receiveText(receiver, &recv) != after ||
            !sender->send(sender, &withPriority, group, port, priority, &partAfterWithPriority, 1, nullptr) ||
            receiveText(receiver, &recv) != afterWithPriority) {
            return 9;
        }
        if (openDescriptors() != descriptors)
            return 10;
        sender->destroy_sendresource_srEA(sender, &withPriority);
        sender->destroy_sendresource_srEA(sender, &toGroup);
        receiver->destroy_recvresource_rrEA(receiver, &recv);
        sender->delete_plugin(sender, nullptr);
        receiver->delete_plugin(receiver, nullptr);
        return 0;
    });
}

/*
 * IPv6 interfaces are told apart by index, and an interface with two
 * addresses is listed twice. An update that finds both again keeps their
 * sockets where they are: repeated updates open no socket without closing one.
 */
TEST(UdpInterfaceRewiringTest, UpdatesOfAnIPv6InterfaceWithTwoAddressesKeepItsSockets)
{
    static const char *const steps[] = {"none",
                                        "make the veth pair with 2001:db8::1 and 2001:db8::2",
                                        "make the IPv6 sender and a priority resource",
                                        "count the open descriptors",
                                        "updates opened sockets they never close",
                                        "send to the group afterwards"};
    inOwnNetwork(steps, []() -> int {
        if (!ip("link add qelu0 type veth peer name qelu1") || !ip("link set qelu0 addrgenmode none") ||
            !ip("link set qelu1 addrgenmode none") || !ip("link set qelu1 up") || !ip("link set qelu0 up") ||
            !ip("-6 addr add 2001:db8::1/64 dev qelu0 nodad") || !ip("-6 addr add 2001:db8::2/64 dev qelu0 nodad")) {
            return 1;
        }
        HUVA_Transport_UDP_Property_t property;
        HUVA_Transport_UDPv6_Property_getDefault(&property);
        property.multicast_enabled = 1;
        property.disable_interface_tracking = 1;
        HUVA_Transport_Plugin *sender = HUVA_Transport_UDPv6_newI(&property, nullptr, nullptr, nullptr);
        if (sender == nullptr || ((HUVA_Transport_UDP *)sender)->interfaceCount != 2)
            return 2;
        uint8_t group[16];
        HUVA_Transport_SendResource_t toGroup = nullptr;
        if (!HUVA_Transport_Address_from_string(group, "ff15::7") ||
            !sender->create_sendresource_srEA(sender, &toGroup, group, 7445, 3)) {
            return 2;
        }
        const int before = openDescriptors();
        if (before < 0)
            return 3;
        for (int i = 0; i < 3; ++i)
            reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED);
        if (openDescriptors() != before)
            return 4;
        char text[] = "RTPS after the updates";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        if (!sender->send(sender, &toGroup, group, 7445, 3, &part, 1, nullptr))
            return 5;
        sender->destroy_sendresource_srEA(sender, &toGroup);
        sender->delete_plugin(sender, nullptr);
        return 0;
    });
}

/*
 * Group memberships belong to the interface, not to one of its addresses. When
 * one of an interface's two addresses goes, the group is still heard there.
 */
struct AddressRemovalCase {
    const char *family;
    const char *setUp[7]; /* ip(8) commands, in order */
    const char *removal;
    const char *group;
    HUVA_Transport_Plugin *(*make)(const HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *,
                                   HUVA_Transport_InterfaceFilter *, QELClock *);
    void (*getDefault)(HUVA_Transport_UDP_Property_t *);
};

TEST(UdpInterfaceRewiringTest, AGroupIsStillHeardOnAnInterfaceThatLostOneOfItsTwoAddresses)
{
    static const AddressRemovalCase cases[] = {
        {"IPv4",
         {"link add qelr0 type veth peer name qelr1", "link set qelr1 up", "link set qelr0 up",
          "addr add 10.88.0.1/24 dev qelr0", "addr add 10.88.0.2/24 dev qelr0", "route add 224.0.0.0/4 dev qelr0",
          nullptr},
         "addr del 10.88.0.2/24 dev qelr0",
         "239.255.0.13",
         HUVA_Transport_UDPv4_newI,
         HUVA_Transport_UDPv4_Property_getDefault},
        {"IPv6",
         {"link add qelr0 type veth peer name qelr1", "link set qelr0 addrgenmode none", "link set qelr1 up",
          "link set qelr0 up", "-6 addr add fd00:88::1/64 dev qelr0 nodad", "-6 addr add fd00:88::2/64 dev qelr0 nodad",
          nullptr},
         "-6 addr del fd00:88::2/64 dev qelr0",
         "ff02::ffff:239.255.0.13",
         HUVA_Transport_UDPv6_newI,
         HUVA_Transport_UDPv6_Property_getDefault},
    };
    static const char *const steps[] = {"none",
                                        "make the veth pair with two addresses",
                                        "make the receiver and the sender on both addresses",
                                        "join the group",
                                        "remove the second address and report it",
                                        "send to the group",
                                        "the group's bytes after the change"};
    for (const AddressRemovalCase &c : cases) {
        SCOPED_TRACE(c.family);
        static const AddressRemovalCase *current;
        current = &c;
        inOwnNetwork(steps, []() -> int {
            const AddressRemovalCase &c = *current;
            for (int i = 0; c.setUp[i] != nullptr; ++i) {
                if (!ip(c.setUp[i]))
                    return 1;
            }
            HUVA_Transport_UDP_Property_t property;
            c.getDefault(&property);
            char name[] = "qelr0";
            char *allow[1] = {name};
            property.parent.allow_interfaces_list = allow;
            property.parent.allow_interfaces_list_length = 1;
            property.disable_interface_tracking = 1;
            HUVA_Transport_Plugin *receiver = c.make(&property, nullptr, nullptr, nullptr);
            HUVA_Transport_Plugin *sender = c.make(&property, nullptr, nullptr, nullptr);
            if (receiver == nullptr || sender == nullptr || ((HUVA_Transport_UDP *)receiver)->interfaceCount != 2)
                return 2;
            uint8_t group[16];
            if (!HUVA_Transport_Address_from_string(group, c.group))
                return 3;
            const int32_t port = 7453;
            int32_t bound = port;
            HUVA_Transport_RecvResource_t recv = nullptr;
            if (!receiver->create_recvresource_rrEA(receiver, &recv, &bound, group, 0))
                return 3;
            if (!ip(c.removal))
                return 4;
            reportChange(receiver, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
            reportChange(sender, QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED);
            if (((HUVA_Transport_UDP *)receiver)->interfaceCount != 1)
                return 4;
            HUVA_Transport_SendResource_t toGroup = nullptr;
            char text[] = "RTPS to the group on the remaining address";
            HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
            if (!sender->create_sendresource_srEA(sender, &toGroup, group, port, 0) ||
                !sender->send(sender, &toGroup, group, port, 0, &part, 1, nullptr)) {
                return 5;
            }
            if (receiveText(receiver, &recv) != text)
                return 6;
            sender->destroy_sendresource_srEA(sender, &toGroup);
            receiver->destroy_recvresource_rrEA(receiver, &recv);
            sender->delete_plugin(sender, nullptr);
            receiver->delete_plugin(receiver, nullptr);
            return 0;
        });
    }
}

} // namespace
