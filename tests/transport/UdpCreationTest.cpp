#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

/*
 * A UDP plug-in is created whole or not at all: each refused creation names
 * its reason and leaves nothing behind (the leak check sees the lists, the
 * sockets and the mutex of a half-built plug-in).
 */
namespace {

int refuseSocket(HUVA_Transport_UDP_SocketFactory *, int32_t *, HUVA_Transport_UDP *, const uint8_t *, const int32_t *)
{
    return -1;
}

struct RefusalCase {
    const char *name;
    bool v6;
    /* The family's own creation, or the common one with the factory given as is. */
    bool common;
    void (*change)(HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *);
    bool passFactory;
    const char *message;
};

TEST(UdpCreationTest, ARefusedCreationNamesItsReasonAndLeavesNothingBehind)
{
    const RefusalCase cases[] = {
        {"an IPv6 class id for IPv4", false, false,
         [](HUVA_Transport_UDP_Property_t *p, HUVA_Transport_UDP_SocketFactory *) {
             p->parent.classid = HUVA_TRANSPORT_CLASSID_UDPv6;
         },
         false, "class id not supported"},
        {"an IPv4 class id for IPv6", true, false,
         [](HUVA_Transport_UDP_Property_t *p, HUVA_Transport_UDP_SocketFactory *) {
             p->parent.classid = HUVA_TRANSPORT_CLASSID_UDPv4;
         },
         false, "class id not supported"},
        {"no family for the class id", false, true,
         [](HUVA_Transport_UDP_Property_t *p, HUVA_Transport_UDP_SocketFactory *) {
             p->parent.classid = HUVA_TRANSPORT_CLASSID_WAN;
         },
         true, "family parameter not valid"},
        {"a broken rule", false, false,
         [](HUVA_Transport_UDP_Property_t *p, HUVA_Transport_UDP_SocketFactory *) { p->send_blocking = 7; }, false,
         "Invalid transport properties."},
        {"no socket factory", false, true, [](HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *) {},
         false, "null socket factory"},
        {"a factory without a receive socket", false, true,
         [](HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *f) {
             f->create_receive_socket = nullptr;
         },
         true, "HUVA_Transport_UDP_SocketFactory_is_valid"},
        {"no default unicast socket", true, false,
         [](HUVA_Transport_UDP_Property_t *, HUVA_Transport_UDP_SocketFactory *f) {
             f->create_send_socket = refuseSocket;
         },
         true, "default unicast socket"},
    };
    LogCapture capture;
    HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
    for (const RefusalCase &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.v6 && !ipv6LoopbackAvailable())
            continue;
        UdpLoopbackProperty p(c.v6);
        HUVA_Transport_UDP_SocketFactory factory =
            *(c.v6 ? HUVA_Transport_UDPv6_getSocketFactory() : HUVA_Transport_UDPv4_getSocketFactory());
        c.change(&p.property, &factory);
        LogCapture::clear();
        HUVA_Transport_UDP_SocketFactory *given = c.passFactory ? &factory : nullptr;
        HUVA_Transport_Plugin *plugin = c.common
                                            ? HUVA_Transport_UDP_newI(&p.property, given, nullptr, nullptr)
                                            : (c.v6 ? HUVA_Transport_UDPv6_newI(&p.property, given, nullptr, nullptr)
                                                    : HUVA_Transport_UDPv4_newI(&p.property, given, nullptr, nullptr));
        EXPECT_EQ(nullptr, plugin);
        EXPECT_NE(std::string::npos, LogCapture::joined().find(c.message)) << LogCapture::joined();
        if (plugin != nullptr)
            plugin->delete_plugin(plugin, nullptr);
    }
}

/* A listener registered as none is told of no change, and the update still runs. */
TEST(UdpCreationTest, ARemovedListenerHearsNoMoreChanges)
{
    UdpLoopbackProperty p(false);
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(p, false);
    ASSERT_NE(nullptr, plugin);
    int calls = 0;
    HUVA_Transport_Listener listener = {
        &calls, [](void *data, HUVA_Transport_Plugin *, const HUVA_Transport_IP_Interface_t *) { ++*(int *)data; }};
    ASSERT_TRUE(plugin->register_listener(plugin, &listener));
    HUVA_Transport_UDP_OnInterfaceChangeCallback(plugin, nullptr, nullptr);
    EXPECT_EQ(1, calls);
    ASSERT_TRUE(plugin->register_listener(plugin, nullptr));
    HUVA_Transport_UDP_OnInterfaceChangeCallback(plugin, nullptr, nullptr);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(1, ((HUVA_Transport_UDP *)plugin)->interfaceCount);
    plugin->delete_plugin(plugin, nullptr);
}

} // namespace
