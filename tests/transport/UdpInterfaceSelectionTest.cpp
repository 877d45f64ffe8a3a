#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

/*
 * Which interfaces a UDP plug-in uses: the allow and deny lists of its
 * property (for all traffic and for multicast), and the choice of at most one
 * loopback interface, only where nothing better exists.
 */
namespace {

/* The four lists of one property, and what they give for one interface. */
struct ListsCase {
    const char *name;
    int32_t family;
    const char *address;
    const char *interfaceName;
    std::vector<const char *> allow, deny, allowMulticast, denyMulticast;
    int32_t allowed, multicast;
};

std::vector<char *> patterns(const std::vector<const char *> &texts)
{
    std::vector<char *> out;
    for (const char *text : texts)
        out.push_back(const_cast<char *>(text));
    return out;
}

TEST(UdpInterfaceSelectionTest, AllowAndDenyListsDecideUseAndMulticast)
{
    const ListsCase cases[] = {
        {"no lists", 1, "10.0.0.1", "eth0", {}, {}, {}, {}, 1, 1},
        {"allowed by address", 1, "192.168.1.5", "eth0", {"192.168.*"}, {}, {}, {}, 1, 1},
        {"not allowed", 1, "10.0.0.1", "eth0", {"192.168.*"}, {}, {}, {}, 0, 0},
        {"allowed by name", 1, "10.0.0.1", "eth0", {"eth*"}, {}, {}, {}, 1, 1},
        {"an element of a pattern list", 1, "10.0.0.7", "eth0", {"172.16.0.1,10.0.0.*"}, {}, {}, {}, 1, 1},
        {"denied", 1, "10.0.0.1", "eth0", {}, {"10.0.0.1"}, {}, {}, 0, 0},
        {"allowed then denied", 1, "10.0.0.1", "eth0", {"10.*"}, {"eth0"}, {}, {}, 0, 0},
        {"denied multicast only", 1, "10.0.0.1", "eth0", {}, {}, {}, {"10.0.0.1"}, 1, 0},
        {"not allowed multicast", 1, "10.1.0.1", "eth1", {}, {}, {"10.0.*"}, {}, 1, 0},
        {"allowed multicast", 1, "10.0.3.1", "eth1", {}, {}, {"10.0.*"}, {}, 1, 1},
        {"allowed then denied multicast", 1, "10.0.0.5", "eth0", {}, {}, {"10.*"}, {"10.0.0.5"}, 1, 0},
        {"allowed multicast, another denied", 1, "10.0.0.6", "eth0", {}, {}, {"10.*"}, {"10.0.0.5"}, 1, 1},
        {"IPv6 group wildcard", 2, "fe80::1", "eth0", {"fe80::*"}, {}, {}, {}, 1, 1},
        {"IPv6 group wildcard elsewhere", 2, "2001:db8::1", "eth0", {"fe80::*"}, {}, {}, {}, 0, 0},
        {"IPv6 written out in capitals", 2, "fe80::1", "eth0", {"FE80:0:0:0:0:0:0:1"}, {}, {}, {}, 1, 1},
        {"IPv6 partial group wildcard", 2, "fe80::1", "eth0", {"f*::1"}, {}, {}, {}, 1, 1},
        {"IPv6 other last group", 2, "2001:db8::5", "eth0", {"2001:db8::"}, {}, {}, {}, 0, 0},
        {"IPv6 denied multicast", 2, "2001:db8::5", "eth0", {}, {}, {}, {"2001:db8:0::5"}, 1, 0},
    };
    for (const ListsCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char *> allow = patterns(c.allow), deny = patterns(c.deny);
        std::vector<char *> allowMulticast = patterns(c.allowMulticast), denyMulticast = patterns(c.denyMulticast);
        HUVA_Transport_Property_t property;
        memset(&property, 0, sizeof(property));
        property.allow_interfaces_list = allow.data();
        property.allow_interfaces_list_length = (int32_t)allow.size();
        property.deny_interfaces_list = deny.data();
        property.deny_interfaces_list_length = (int32_t)deny.size();
        property.allow_multicast_interfaces_list = allowMulticast.data();
        property.allow_multicast_interfaces_list_length = (int32_t)allowMulticast.size();
        property.deny_multicast_interfaces_list = denyMulticast.data();
        property.deny_multicast_interfaces_list_length = (int32_t)denyMulticast.size();
        HUVA_Transport_IP_Interface_t entry;
        memset(&entry, 0, sizeof(entry));
        ASSERT_TRUE(HUVA_Transport_Address_from_string(entry.address, c.address));
        int32_t multicast = -1;
        EXPECT_EQ(c.allowed,
                  HUVA_Transport_IP_isAddressAllowed(&multicast, &entry, c.interfaceName, &property, c.family));
        EXPECT_EQ(c.multicast, multicast);
    }
}

const uint32_t kUp = HUVA_TRANSPORT_INTERFACE_FLAG_UP | HUVA_TRANSPORT_INTERFACE_FLAG_RUNNING;
const uint32_t kPlain = kUp | HUVA_TRANSPORT_INTERFACE_FLAG_NOT_LOOPBACK;
const uint32_t kMulticast = HUVA_TRANSPORT_INTERFACE_FLAG_MULTICAST;

struct Offered {
    const char *name;
    const char *address;
    uint32_t flags;
};

/* Refuses eth1, and keeps eth0 off multicast. */
QELBool refuseEth1AndEth0Multicast(void *, HUVA_Transport_UDP *, int32_t *multicastOut,
                                   const HUVA_Transport_IP_Interface_t *, const char *name)
{
    if (strcmp(name, "eth1") == 0)
        return QEL_FALSE;
    if (strcmp(name, "eth0") == 0)
        *multicastOut = 0;
    return QEL_TRUE;
}

struct SelectionCase {
    const char *name;
    std::vector<Offered> offered;
    int32_t ignoreLoopback;
    bool filtered;
    std::vector<std::string> kept; /* "name flags" in order */
    const char *loopback;          /* the loopback out, or null */
};

TEST(UdpInterfaceSelectionTest, AtMostOneLoopbackInterfaceStaysAndOnlyWhereNothingBetterExists)
{
    const SelectionCase cases[] = {
        {"a plain interface wins over the loopback",
         {{"lo", "127.0.0.1", kUp}, {"eth0", "10.0.0.1", kPlain | kMulticast}},
         0,
         false,
         {"eth0 0x33"},
         nullptr},
        {"a loopback-only host keeps it", {{"lo", "127.0.0.1", kUp}}, 0, false, {"lo 0x25"}, "lo"},
        {"ignored loopback leaves nothing", {{"lo", "127.0.0.1", kUp}}, 1, false, {}, nullptr},
        {"only the first loopback stays",
         {{"lo", "127.0.0.1", kUp}, {"lo:1", "127.0.0.2", kUp}},
         0,
         false,
         {"lo 0x25"},
         "lo"},
        {"a multicast loopback stays beside a plain interface without multicast",
         {{"lo", "127.0.0.1", kUp | kMulticast}, {"eth0", "10.0.0.1", kPlain}},
         0,
         false,
         {"lo 0x35", "eth0 0x23"},
         "lo"},
        {"a multicast loopback goes beside a plain multicast interface",
         {{"lo", "127.0.0.1", kUp | kMulticast}, {"eth0", "10.0.0.1", kPlain | kMulticast}},
         0,
         false,
         {"eth0 0x33"},
         nullptr},
        {"the filter refuses one and keeps another off multicast",
         {{"eth0", "10.0.0.1", kPlain | kMulticast},
          {"eth1", "10.0.1.1", kPlain | kMulticast},
          {"eth2", "10.0.2.1", kPlain | kMulticast}},
         0,
         true,
         {"eth0 0x23", "eth2 0x33"},
         nullptr},
    };
    UdpLoopbackProperty property(false);
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(property, false);
    ASSERT_NE(nullptr, plugin);
    HUVA_Transport_InterfaceFilter filter = refuseEth1AndEth0Multicast;
    for (const SelectionCase &c : cases) {
        SCOPED_TRACE(c.name);
        HUVA_Transport_IP_Interface_t interfaces[4];
        memset(interfaces, 0, sizeof(interfaces));
        int32_t count = 0;
        for (const Offered &o : c.offered) {
            HUVA_Transport_IP_Interface_t *entry = &interfaces[count++];
            snprintf(entry->name, sizeof(entry->name), "%s", o.name);
            ASSERT_TRUE(HUVA_Transport_Address_from_string(entry->address, o.address));
            entry->flags = o.flags;
        }
        HUVA_Transport_IP_Interface_t *loopback = &interfaces[3];
        ASSERT_TRUE(HUVA_Transport_IP_selectValidInterfaces((HUVA_Transport_UDP *)plugin, interfaces, &loopback, &count,
                                                            c.ignoreLoopback, c.filtered ? &filter : nullptr));
        std::vector<std::string> kept;
        for (int32_t i = 0; i < count; ++i) {
            char text[64];
            snprintf(text, sizeof(text), "%s %#x", interfaces[i].name, interfaces[i].flags);
            kept.push_back(text);
        }
        EXPECT_EQ(c.kept, kept);
        if (c.loopback == nullptr) {
            EXPECT_EQ(nullptr, loopback);
        } else {
            ASSERT_NE(nullptr, loopback);
            EXPECT_STREQ(c.loopback, loopback->name);
        }
    }
    plugin->delete_plugin(plugin, nullptr);
}

} // namespace
