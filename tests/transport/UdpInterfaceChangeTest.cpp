#include <gtest/gtest.h>
#include <string.h>
#include <sys/socket.h>

#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

namespace {

struct ListenerRecord {
    int calls = 0;
    HUVA_Transport_IP_Interface_t last;
};

void recordChange(void *data, HUVA_Transport_Plugin *, const HUVA_Transport_IP_Interface_t *changed)
{
    ListenerRecord *record = (ListenerRecord *)data;
    ++record->calls;
    record->last = *changed;
}

TEST(UdpInterfaceChangeTest, TheListenerLearnsWhetherTheChangedInterfaceIsStillUsed)
{
    UdpLoopbackProperty property(false);
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(property, false);
    ASSERT_NE(nullptr, plugin);
    ListenerRecord record;
    HUVA_Transport_Listener listener = {&record, recordChange};
    ASSERT_TRUE(plugin->register_listener(plugin, &listener));

    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7F000001);
    QELOsapiSocket_InterfaceDescription description = {"lo", 1, (const struct sockaddr *)&address, 0x35};
    QELOsapiInterfaceTrackerEvent event = {QEL_OSAPI_INTERFACE_TRACKER_EVENT_CHANGED, &description};
    HUVA_Transport_UDP_OnInterfaceChangeCallback(plugin, nullptr, &event);
    ASSERT_EQ(1, record.calls);
    EXPECT_EQ(1, record.last.upAndRunning);
    EXPECT_EQ(1, record.last.transportClassId);

    /* An address the plug-in does not use: the update runs, and the listener hears it is not up. */
    address.sin_addr.s_addr = htonl(0x0A000001);
    event.kind = QEL_OSAPI_INTERFACE_TRACKER_EVENT_REMOVED;
    HUVA_Transport_UDP_OnInterfaceChangeCallback(plugin, nullptr, &event);
    ASSERT_EQ(2, record.calls);
    EXPECT_EQ(0, record.last.upAndRunning);
    EXPECT_EQ(1, ((HUVA_Transport_UDP *)plugin)->interfaceCount);
    plugin->delete_plugin(plugin, nullptr);
}

} // namespace
