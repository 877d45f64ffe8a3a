#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "transport/ShmemTestSupport.h"
#include "transport/UdpTestSupport.h"

/*
 * Plug-ins and their resources are made whole or not at all when the heap
 * runs out: a refused creation leaves no socket, segment or block behind, and
 * the plug-in it was asked of makes the same resource on the same port next.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

enum class Kind { UDPv4, UDPv6, Shmem };

const char *kindName(Kind kind)
{
    return kind == Kind::UDPv4 ? "UDPv4" : kind == Kind::UDPv6 ? "UDPv6" : "shared memory";
}

/* The properties of one kind of plug-in, kept alive while plug-ins made from them live. */
struct PluginMaker {
    explicit PluginMaker(Kind kind) : kind_(kind), udp_(kind == Kind::UDPv6)
    {
        HUVA_Transport_Shmem_Property_getDefault(&shmem_);
        privateKeys(&shmem_);
        /* A second list, so that a failure copying the first meets one the plug-in must not own. */
        strcpy(denyPattern_, kind == Kind::UDPv6 ? "2001:db8::1" : "192.0.2.1");
        deny_[0] = denyPattern_;
        udp_.property.parent.deny_interfaces_list = deny_;
        udp_.property.parent.deny_interfaces_list_length = 1;
    }
    HUVA_Transport_Plugin *make()
    {
        switch (kind_) {
        case Kind::UDPv4:
            return newLoopbackUdp(udp_, false);
        case Kind::UDPv6:
            return newLoopbackUdp(udp_, true);
        default:
            return HUVA_Transport_Shmem_newI(&shmem_, nullptr);
        }
    }
    void destination(uint8_t address[16]) const
    {
        if (kind_ == Kind::Shmem) {
            memset(address, 0, 16);
        } else {
            loopbackAddress(address, kind_ == Kind::UDPv6);
        }
    }
    Kind kind_;
    UdpLoopbackProperty udp_;
    char denyPattern_[16];
    char *deny_[1];
    HUVA_Transport_Shmem_Property_t shmem_;
};

bool kindAvailable(Kind kind)
{
    return kind != Kind::UDPv6 || ipv6LoopbackAvailable();
}

const Kind kKinds[] = {Kind::UDPv4, Kind::UDPv6, Kind::Shmem};

/* A message sent through a new send resource arrives whole at the receive resource. */
void expectDelivery(PluginMaker &maker, HUVA_Transport_Plugin *plugin, HUVA_Transport_RecvResource_t *recv,
                    int32_t port)
{
    uint8_t address[16];
    maker.destination(address);
    HUVA_Transport_SendResource_t send = nullptr;
    ASSERT_TRUE(plugin->create_sendresource_srEA(plugin, &send, address, port, 0));
    static const char text[] = "after the failure";
    HUVA_Transport_Buffer part = {(int32_t)sizeof(text), (char *)text};
    EXPECT_TRUE(plugin->send(plugin, &send, address, port, 0, &part, 1, nullptr));
    char storage[256];
    HUVA_Transport_Buffer buffer = {(int32_t)sizeof(storage), storage};
    HUVA_Transport_Message message;
    memset(&message, 0, sizeof(message));
    /* A UDP receive resource may first hand back the ping of a new send resource. */
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(1, plugin->receive_rEA(plugin, &message, &buffer, recv, nullptr));
        if (message.buffer.length == (int32_t)sizeof(text))
            break;
        if (plugin->release_buffer_rEA != nullptr)
            plugin->release_buffer_rEA(plugin, recv, &message, nullptr);
    }
    ASSERT_EQ((int32_t)sizeof(text), message.buffer.length);
    EXPECT_EQ(0, memcmp(message.buffer.pointer, text, sizeof(text)));
    if (plugin->release_buffer_rEA != nullptr)
        plugin->release_buffer_rEA(plugin, recv, &message, nullptr);
    plugin->destroy_sendresource_srEA(plugin, &send);
}

TEST(TransportAllocationFailure, APluginIsMadeWholeOrNotAtAll)
{
    QuietLog quiet;
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        if (!kindAvailable(kind))
            continue;
        PluginMaker maker(kind);
        for (bool exhausted : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                HUVA_Transport_Plugin *plugin;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    plugin = maker.make();
                    fired = scope.end();
                }
                if (plugin != nullptr) {
                    /* A plug-in that came back whole opens a port and carries a message. */
                    HUVA_Transport_RecvResource_t recv = nullptr;
                    int32_t port = 7411;
                    EXPECT_TRUE(plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0)) << "k " << k;
                    if (recv != nullptr) {
                        expectDelivery(maker, plugin, &recv, port);
                        plugin->destroy_recvresource_rrEA(plugin, &recv);
                    }
                    plugin->delete_plugin(plugin, nullptr);
                }
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

TEST(TransportAllocationFailure, ARefusedReceiveResourceLeavesItsPortFree)
{
    QuietLog quiet;
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        if (!kindAvailable(kind))
            continue;
        PluginMaker maker(kind);
        HUVA_Transport_Plugin *plugin = maker.make();
        ASSERT_NE(plugin, nullptr);
        for (bool exhausted : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                HUVA_Transport_RecvResource_t recv = nullptr;
                int32_t port = 7413;
                QELBool made;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    made = plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0);
                    fired = scope.end();
                }
                EXPECT_EQ(made != QEL_FALSE, recv != nullptr) << "k " << k;
                if (!made) {
                    /* Nothing of the refused resource holds the port. */
                    port = 7413;
                    EXPECT_TRUE(plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0)) << "k " << k;
                }
                if (recv != nullptr) {
                    expectDelivery(maker, plugin, &recv, port);
                    plugin->destroy_recvresource_rrEA(plugin, &recv);
                }
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
        plugin->delete_plugin(plugin, nullptr);
    }
}

TEST(TransportAllocationFailure, ARefusedSendResourceLeavesThePluginSending)
{
    QuietLog quiet;
    for (Kind kind : kKinds) {
        SCOPED_TRACE(kindName(kind));
        if (!kindAvailable(kind))
            continue;
        PluginMaker maker(kind);
        HUVA_Transport_Plugin *plugin = maker.make();
        ASSERT_NE(plugin, nullptr);
        HUVA_Transport_RecvResource_t recv = nullptr;
        int32_t port = 7415;
        ASSERT_TRUE(plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0));
        uint8_t address[16];
        maker.destination(address);
        for (int32_t priority : {0, 5}) {
            for (bool exhausted : {false, true}) {
                FailingHeap_sweep([&](uint64_t k) {
                    HUVA_Transport_SendResource_t send = nullptr;
                    QELBool made;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        made = plugin->create_sendresource_srEA(plugin, &send, address, port, priority);
                        fired = scope.end();
                    }
                    EXPECT_EQ(made != QEL_FALSE, send != nullptr) << "k " << k;
                    if (send != nullptr)
                        plugin->destroy_sendresource_srEA(plugin, &send);
                    expectDelivery(maker, plugin, &recv, port);
                    return fired;
                });
            }
        }
        plugin->destroy_recvresource_rrEA(plugin, &recv);
        plugin->delete_plugin(plugin, nullptr);
    }
}

TEST(TransportAllocationFailure, ACopiedPropertyIsWholeOrEmpty)
{
    char first[] = "127.0.0.1";
    char second[] = "lo";
    char *allow[] = {first, second};
    char *deny[] = {second};
    HUVA_Transport_Property_t source;
    memset(&source, 0, sizeof(source));
    source.allow_interfaces_list = allow;
    source.allow_interfaces_list_length = 2;
    source.deny_multicast_interfaces_list = deny;
    source.deny_multicast_interfaces_list_length = 1;
    QuietLog quiet;
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            HUVA_Transport_Property_t copy;
            QELBool copied;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                copied = HUVA_Transport_Property_copy(&copy, &source);
                fired = scope.end();
            }
            if (copied) {
                EXPECT_EQ(2, copy.allow_interfaces_list_length);
                EXPECT_STREQ("lo", copy.allow_interfaces_list[1]);
                EXPECT_NE(copy.allow_interfaces_list, allow);
                EXPECT_STREQ("lo", copy.deny_multicast_interfaces_list[0]);
            }
            /* Failed or not, the copy owns only its own arrays: the source's are never freed. */
            HUVA_Transport_Property_finalizeLists(&copy);
            EXPECT_EQ(0, copy.allow_interfaces_list_length);
            return fired;
        });
        EXPECT_EQ(reached, 5u);
    }
    EXPECT_STREQ("lo", allow[1]);
}

} // namespace
