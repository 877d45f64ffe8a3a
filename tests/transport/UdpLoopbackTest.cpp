#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/wait.h>

#include <thread>

#include "log/LogCapture.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

namespace {

/*
 * Sends the text from a plug-in to a receive resource of its own at the address, and gives back what the resource
 * receives first after any pings ("" when a step fails).
 */
std::string sendToItself(HUVA_Transport_Plugin *plugin, const uint8_t *address, const char *text)
{
    std::string received;
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 0;
    if (!plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0)) {
        return received;
    }
    HUVA_Transport_SendResource_t send = nullptr;
    if (plugin->create_sendresource_srEA(plugin, &send, address, port, 0)) {
        std::string copy(text);
        HUVA_Transport_Buffer part = {(int32_t)copy.size(), &copy[0]};
        char buffer[128];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        if (plugin->send(plugin, &send, address, port, 0, &part, 1, nullptr) &&
            plugin->receive_rEA(plugin, &message, &threadBuffer, &recv, nullptr) == 1) {
            received.assign(buffer, (size_t)message.buffer.length);
        }
        plugin->destroy_sendresource_srEA(plugin, &send);
    }
    plugin->destroy_recvresource_rrEA(plugin, &recv);
    return received;
}

class UdpLoopbackTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        v6_ = GetParam();
        if (v6_ && !ipv6LoopbackAvailable())
            GTEST_SKIP() << "::1 is not available on this host";
        savedMasks_ = HUVA_Transport_Log_g_masks;
        HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
        property_ = new UdpLoopbackProperty(v6_);
        plugin_ = newLoopbackUdp(*property_, v6_);
        ASSERT_NE(nullptr, plugin_);
        loopbackAddress(loopback_, v6_);
    }
    void TearDown() override
    {
        if (plugin_ != nullptr) {
            if (send_ != nullptr)
                plugin_->destroy_sendresource_srEA(plugin_, &send_);
            if (recv_ != nullptr)
                plugin_->destroy_recvresource_rrEA(plugin_, &recv_);
            plugin_->delete_plugin(plugin_, nullptr);
        }
        delete property_;
        if (!IsSkipped())
            HUVA_Transport_Log_g_masks = savedMasks_;
    }
    /* A receive resource on a port the system chooses. */
    int32_t openReceiver()
    {
        int32_t port = 0;
        EXPECT_TRUE(plugin_->create_recvresource_rrEA(plugin_, &recv_, &port, nullptr, 0));
        EXPECT_GT(port, 0);
        return port;
    }
    int32_t receive(char *buffer, int32_t size, HUVA_Transport_Message *message)
    {
        HUVA_Transport_Buffer threadBuffer = {size, buffer};
        return plugin_->receive_rEA(plugin_, message, &threadBuffer, &recv_, nullptr);
    }

    LogCapture capture_;
    QELLogModuleMasks savedMasks_ = {};
    bool v6_ = false;
    UdpLoopbackProperty *property_ = nullptr;
    HUVA_Transport_Plugin *plugin_ = nullptr;
    HUVA_Transport_RecvResource_t recv_ = nullptr;
    HUVA_Transport_SendResource_t send_ = nullptr;
    uint8_t loopback_[16];
};

TEST_P(UdpLoopbackTest, ReportsItsClassAndTheLoopbackInterface)
{
    EXPECT_STREQ(v6_ ? "udpv6" : "udpv4", plugin_->get_class_name(plugin_));
    HUVA_Transport_Interface entries[4];
    int32_t more = -1;
    int32_t count = -1;
    ASSERT_TRUE(plugin_->get_receive_interfaces(plugin_, &more, &count, entries, 4));
    ASSERT_EQ(1, count);
    EXPECT_EQ(0, more);
    EXPECT_EQ(1, entries[0].transportClassId);
    EXPECT_EQ(0, memcmp(loopback_, entries[0].address, 16));
    ASSERT_TRUE(plugin_->get_receive_interfaces(plugin_, &more, &count, entries, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, more);
    EXPECT_TRUE(HUVA_Transport_UDP_isLocalAddress(plugin_, loopback_));
}

/*
 * An application's plug-in of the UDP class, here a wrapper that copies the operations it does not replace, is no
 * UDP record: asked whether an address is its own, the answer is no, its loopback interface is not ignored, and
 * nothing past its plug-in record is read.
 */
TEST_P(UdpLoopbackTest, APluginOfTheSameClassThatIsNotThisOneOwnsNoAddress)
{
    std::unique_ptr<HUVA_Transport_Plugin> wrapper(new HUVA_Transport_Plugin(*plugin_));
    wrapper->delete_plugin = [](HUVA_Transport_Plugin *, REDAWorker *) {};
    EXPECT_FALSE(HUVA_Transport_UDP_isLocalAddress(wrapper.get(), loopback_));
    EXPECT_EQ(0, HUVA_Transport_Plugin_getPropertyField(wrapper.get()));
    EXPECT_TRUE(HUVA_Transport_UDP_isLocalAddress(plugin_, loopback_));
}

/* A public address (a NAT's outside one) is what peers are told, and data sent to it stays on this host. */
TEST_P(UdpLoopbackTest, APublicAddressIsTheOnlyReceiveInterfaceAndCountsAsOwn)
{
    UdpLoopbackProperty p(v6_);
    char publicText[] = "10.1.2.3";
    char publicText6[] = "2001:db8::5";
    p.property.public_address = v6_ ? publicText6 : publicText;
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(p, v6_);
    ASSERT_NE(nullptr, plugin);
    uint8_t publicAddress[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(publicAddress, p.property.public_address));

    HUVA_Transport_Interface entries[4];
    int32_t more = -1;
    int32_t count = -1;
    ASSERT_TRUE(plugin->get_receive_interfaces(plugin, &more, &count, entries, 4));
    ASSERT_EQ(1, count);
    EXPECT_EQ(0, more);
    EXPECT_EQ(p.property.parent.classid, entries[0].transportClassId);
    EXPECT_EQ(0, memcmp(publicAddress, entries[0].address, 16));
    ASSERT_TRUE(plugin->get_receive_interfaces(plugin, &more, &count, entries, 0));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, more);
    EXPECT_TRUE(HUVA_Transport_UDP_isLocalAddress(plugin, publicAddress));
    EXPECT_TRUE(HUVA_Transport_UDP_isLocalAddress(plugin, loopback_));

    EXPECT_EQ("RTPS to the public address", sendToItself(plugin, publicAddress, "RTPS to the public address"));
    plugin->delete_plugin(plugin, nullptr);
}

TEST_P(UdpLoopbackTest, ATooLargeMessageSizeIsReducedByTheProtocolOverhead)
{
    UdpLoopbackProperty p(v6_);
    p.property.parent.message_size_max = 65535;
    LogCapture::clear();
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(p, v6_);
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ(v6_ ? 65487 : 65507, plugin->property->message_size_max);
    EXPECT_NE(std::string::npos, LogCapture::joined().find("Reducing message_size_max from 65535"));
    plugin->delete_plugin(plugin, nullptr);
}

/*
 * Buffer sizes up to the largest the property takes, which the system caps at its own maximum: the plug-in is still
 * made and its sockets carry a message.
 */
TEST_P(UdpLoopbackTest, ABufferSizeTheSystemCapsLeavesThePlugInWorking)
{
    const int32_t sizes[] = {0x40000000, 0x7FFFFFFF};
    for (int32_t size : sizes) {
        SCOPED_TRACE(size);
        UdpLoopbackProperty p(v6_);
        p.property.send_socket_buffer_size = size;
        p.property.recv_socket_buffer_size = size;
        HUVA_Transport_Plugin *plugin = newLoopbackUdp(p, v6_);
        ASSERT_NE(nullptr, plugin);
        const char *text = "a message past the sixteen octets of control datagrams";
        EXPECT_EQ(text, sendToItself(plugin, loopback_, text));
        plugin->delete_plugin(plugin, nullptr);
    }
}

TEST_P(UdpLoopbackTest, PortZeroIsChosenAndATakenPortFails)
{
    int32_t port = openReceiver();
    HUVA_Transport_RecvResource_t second = nullptr;
    int32_t same = port;
    EXPECT_FALSE(plugin_->create_recvresource_rrEA(plugin_, &second, &same, nullptr, 0));
    EXPECT_EQ(nullptr, second);
    EXPECT_TRUE(plugin_->share_recvresource_rrEA(plugin_, &recv_, port, nullptr, 0));
    EXPECT_FALSE(plugin_->share_recvresource_rrEA(plugin_, &recv_, port + 1, nullptr, 0));
    EXPECT_TRUE(plugin_->unshare_recvresource_rrEA(plugin_, &recv_, port, nullptr, 0));
    EXPECT_FALSE(plugin_->unshare_recvresource_rrEA(plugin_, &recv_, port + 1, nullptr, 0));
}

TEST_P(UdpLoopbackTest, AGatherListArrivesAsOneMessageAfterThePingIsSwallowed)
{
    int32_t port = openReceiver();
    /* Creating the send resource pings the destination; receive must skip that ping. */
    ASSERT_TRUE(plugin_->create_sendresource_srEA(plugin_, &send_, loopback_, port, 0));
    char a[] = "RTPS";
    char b[] = "-gathered-";
    char c[] = "-message-of-three-parts";
    HUVA_Transport_Buffer parts[3] = {{4, a}, {10, b}, {23, c}};
    ASSERT_TRUE(plugin_->send(plugin_, &send_, loopback_, port, 0, parts, 3, nullptr));
    char buffer[128];
    HUVA_Transport_Message message;
    ASSERT_EQ(1, receive(buffer, sizeof(buffer), &message));
    EXPECT_EQ(-1, message.loanToken);
    EXPECT_EQ(buffer, message.buffer.pointer);
    ASSERT_EQ(37, message.buffer.length);
    EXPECT_EQ("RTPS-gathered--message-of-three-parts", std::string(buffer, 37));
    EXPECT_TRUE(plugin_->share_sendresource_srEA(plugin_, &send_, loopback_, port, 0));
    EXPECT_FALSE(plugin_->share_sendresource_srEA(plugin_, &send_, loopback_, port, 7));
}

/* Type of service of a priority's own socket, through the mask and the mapping; IPv6 sockets keep none. */
TEST_P(UdpLoopbackTest, APrioritySendResourceSendsFromItsOwnSocketWithTheMappedTypeOfService)
{
    struct Case {
        uint32_t mask;
        int32_t low, high;
        int32_t priority;
        int tos; /* -1: no socket of its own */
    };
    const Case cases[] = {
        {0xFF, 0, 255, 0, -1},       {0xFF, 0, 255, 0x28, 0x28},
        {0xFF, 0, 255, 0x1FC, 0xFC}, {0xFFFF0000u, 0, 255, 0x40000000, 0x3F},
        {0, 0, 255, 0x28, 0},
    };
    const int32_t port = openReceiver();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.priority);
        UdpLoopbackProperty p(v6_);
        p.property.transport_priority_mask = c.mask;
        p.property.transport_priority_mapping_low = c.low;
        p.property.transport_priority_mapping_high = c.high;
        HUVA_Transport_Plugin *plugin = newLoopbackUdp(p, v6_);
        ASSERT_NE(nullptr, plugin);
        HUVA_Transport_SendResource_t send = nullptr;
        LogCapture::clear();
        ASSERT_TRUE(plugin->create_sendresource_srEA(plugin, &send, loopback_, port, c.priority));
        const int socket = ((HUVA_Transport_UDP_SendResource_t *)send)->socket;
        if (c.tos < 0) {
            EXPECT_EQ(-1, socket);
        } else {
            ASSERT_GE(socket, 0);
            if (v6_) {
                EXPECT_EQ(c.mask != 0,
                          LogCapture::joined().find("socket priority disabled for IPv6") != std::string::npos);
            } else {
                int tos = -1;
                socklen_t length = sizeof(tos);
                ASSERT_EQ(0, getsockopt(socket, IPPROTO_IP, IP_TOS, &tos, &length));
                EXPECT_EQ(c.tos, tos);
            }
        }
        char text[] = "RTPS with a priority";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        ASSERT_TRUE(plugin->send(plugin, &send, loopback_, port, c.priority, &part, 1, nullptr));
        char buffer[128];
        HUVA_Transport_Message message;
        ASSERT_EQ(1, receive(buffer, sizeof(buffer), &message));
        EXPECT_EQ(std::string(text), std::string(buffer, (size_t)message.buffer.length));
        plugin->destroy_sendresource_srEA(plugin, &send);
        plugin->delete_plugin(plugin, nullptr);
    }
}

TEST_P(UdpLoopbackTest, UnblockMakesTheNextReceiveReturnMinusOneOnce)
{
    int32_t port = openReceiver();
    ASSERT_TRUE(plugin_->unblock_receive_rrEA(plugin_, &recv_, nullptr));
    char buffer[64];
    HUVA_Transport_Message message;
    EXPECT_EQ(-1, receive(buffer, sizeof(buffer), &message));
    EXPECT_EQ(0, message.buffer.length);
    EXPECT_EQ(nullptr, message.buffer.pointer);
    /* The wake-up was consumed: the next receive waits for, and gets, real data. */
    UdpLoopbackProperty other(v6_);
    other.property.send_ping = 0;
    ASSERT_TRUE(plugin_->create_sendresource_srEA(plugin_, &send_, loopback_, port, 0));
    char data[] = "twenty-bytes-of-data";
    HUVA_Transport_Buffer part = {20, data};
    ASSERT_TRUE(plugin_->send(plugin_, &send_, loopback_, port, 0, &part, 1, nullptr));
    EXPECT_EQ(1, receive(buffer, sizeof(buffer), &message));
    EXPECT_EQ(20, message.buffer.length);
}

TEST_P(UdpLoopbackTest, UnblockWakesAThreadBlockedInReceive)
{
    openReceiver();
    int32_t result = 0;
    std::thread receiver([&] {
        char buffer[64];
        HUVA_Transport_Message message;
        result = receive(buffer, sizeof(buffer), &message);
    });
    ASSERT_TRUE(plugin_->unblock_receive_rrEA(plugin_, &recv_, nullptr));
    receiver.join();
    EXPECT_EQ(-1, result);
}

TEST_P(UdpLoopbackTest, SmallControlDatagramsAndTruncatedOnesAreNotPassedOn)
{
    int32_t port = openReceiver();
    UdpLoopbackProperty quiet(v6_);
    quiet.property.send_ping = 0;
    HUVA_Transport_Plugin *sender = newLoopbackUdp(quiet, v6_);
    ASSERT_NE(nullptr, sender);
    HUVA_Transport_SendResource_t resource = nullptr;
    ASSERT_TRUE(sender->create_sendresource_srEA(sender, &resource, loopback_, port, 0));
    char twelve[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    char unknown[16] = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'n', 'g'};
    char tooLong[40];
    memset(tooLong, 'x', sizeof(tooLong));
    char wanted[24];
    memset(wanted, 'w', sizeof(wanted));
    HUVA_Transport_Buffer parts[4] = {{12, twelve}, {16, unknown}, {40, tooLong}, {24, wanted}};
    for (HUVA_Transport_Buffer &part : parts) {
        ASSERT_TRUE(sender->send(sender, &resource, loopback_, port, 0, &part, 1, nullptr));
    }
    LogCapture::clear();
    char buffer[32];
    HUVA_Transport_Message message;
    ASSERT_EQ(1, receive(buffer, sizeof(buffer), &message));
    EXPECT_EQ(24, message.buffer.length);
    EXPECT_EQ('w', buffer[0]);
    std::string log = LogCapture::joined();
    EXPECT_NE(std::string::npos, log.find("got unknown message"));
    EXPECT_NE(std::string::npos, log.find("dropped a datagram longer than 32 bytes"));
    sender->destroy_sendresource_srEA(sender, &resource);
    sender->delete_plugin(sender, nullptr);
}

TEST_P(UdpLoopbackTest, IgnoringLoopbackSendsNothingToAnOwnAddressAndReportsSuccess)
{
    UdpLoopbackProperty polled(v6_);
    polled.property.parent.properties_bitmap = HUVA_TRANSPORT_PROPERTY_BIT_POLLED;
    HUVA_Transport_Plugin *receiver = newLoopbackUdp(polled, v6_);
    ASSERT_NE(nullptr, receiver);
    HUVA_Transport_RecvResource_t resource = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(receiver->create_recvresource_rrEA(receiver, &resource, &port, nullptr, 0));

    UdpLoopbackProperty ignoring(v6_);
    ignoring.property.ignore_loopback_interface = 1;
    HUVA_Transport_Plugin *sender = newLoopbackUdp(ignoring, v6_);
    ASSERT_NE(nullptr, sender);
    HUVA_Transport_SendResource_t sendResource = nullptr;
    ASSERT_TRUE(sender->create_sendresource_srEA(sender, &sendResource, loopback_, port, 0));
    char data[32] = "must not arrive";
    HUVA_Transport_Buffer part = {32, data};
    EXPECT_TRUE(sender->send(sender, &sendResource, loopback_, port, 0, &part, 1, nullptr));

    char buffer[64];
    HUVA_Transport_Buffer threadBuffer = {64, buffer};
    HUVA_Transport_Message message;
    /* Non-blocking: nothing pending gives 1 with an empty message. */
    EXPECT_EQ(1, receiver->receive_rEA(receiver, &message, &threadBuffer, &resource, nullptr));
    EXPECT_EQ(0, message.buffer.length);
    sender->destroy_sendresource_srEA(sender, &sendResource);
    sender->delete_plugin(sender, nullptr);
    receiver->destroy_recvresource_rrEA(receiver, &resource);
    receiver->delete_plugin(receiver, nullptr);
}

/*
 * A destination port that no datagram can carry (a peer's locator past the last port number) is refused, where
 * cut to 16 bits it would have reached whatever listens on the port it wraps to: here this plug-in's own receive port.
 * A message to the port itself still arrives, and is the first that does.
 */
TEST_P(UdpLoopbackTest, ADestinationPortPastTheLastPortNumberIsRefusedInsteadOfWrapped)
{
    const int32_t port = openReceiver();
    ASSERT_TRUE(plugin_->create_sendresource_srEA(plugin_, &send_, loopback_, port, 0));
    const int32_t wrapping[] = {port + 65536, port + 2 * 65536, port - 65536};
    char stray[] = "RTPS-sent-to-a-wrapped-port";
    HUVA_Transport_Buffer strayPart = {(int32_t)sizeof(stray), stray};
    for (int32_t wrapped : wrapping) {
        SCOPED_TRACE(wrapped);
        HUVA_Transport_SendResource_t refused = nullptr;
        EXPECT_FALSE(plugin_->create_sendresource_srEA(plugin_, &refused, loopback_, wrapped, 0));
        if (refused != nullptr)
            plugin_->destroy_sendresource_srEA(plugin_, &refused);
        EXPECT_FALSE(plugin_->share_sendresource_srEA(plugin_, &send_, loopback_, wrapped, 0));
        EXPECT_FALSE(plugin_->send(plugin_, &send_, loopback_, wrapped, 0, &strayPart, 1, nullptr));
        HUVA_Transport_SendDestination many[2] = {};
        many[0].resource = send_;
        memcpy(many[0].address, loopback_, 16);
        many[0].port = wrapped;
        HUVA_Transport_Plugin_getSendMany(plugin_)(plugin_, many, 1, 0, &strayPart, 1, nullptr);
        EXPECT_FALSE(many[0].sent);
    }
    char marker[] = "RTPS-sent-to-the-port-itself";
    HUVA_Transport_Buffer markerPart = {(int32_t)sizeof(marker), marker};
    ASSERT_TRUE(plugin_->send(plugin_, &send_, loopback_, port, 0, &markerPart, 1, nullptr));
    char buffer[128];
    HUVA_Transport_Message message;
    ASSERT_EQ(1, receive(buffer, sizeof(buffer), &message));
    EXPECT_EQ(std::string(marker, sizeof(marker)), std::string(buffer, (size_t)message.buffer.length));
}

TEST_P(UdpLoopbackTest, MulticastDestinationsNeedMulticastEnabled)
{
    UdpLoopbackProperty unicastOnly(v6_);
    unicastOnly.property.multicast_enabled = 0;
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(unicastOnly, v6_);
    ASSERT_NE(nullptr, plugin);
    uint8_t group[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(group, v6_ ? "ff02::1" : "239.255.0.1"));
    HUVA_Transport_SendResource_t resource = nullptr;
    EXPECT_FALSE(plugin->create_sendresource_srEA(plugin, &resource, group, 7400, 0));
    EXPECT_EQ(nullptr, resource);
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 0;
    EXPECT_FALSE(plugin->create_recvresource_rrEA(plugin, &recv, &port, group, 0));
    plugin->delete_plugin(plugin, nullptr);
}

/* With enable_v4mapped an IPv6 plug-in reaches an IPv4 peer through the peer's IPv4-mapped address. */
TEST(UdpV4MappedTest, AnIPv6PlugInSendsToAnIPv4PeerThroughItsMappedAddress)
{
    if (!ipv6LoopbackAvailable())
        GTEST_SKIP() << "::1 is not available on this host";
    UdpLoopbackProperty receiving(false);
    HUVA_Transport_Plugin *receiver = newLoopbackUdp(receiving, false);
    ASSERT_NE(nullptr, receiver);
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(receiver->create_recvresource_rrEA(receiver, &recv, &port, nullptr, 0));

    uint8_t mapped[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(mapped, "::ffff:127.0.0.1"));
    ASSERT_TRUE(HUVA_Transport_Address_isIPv4Mapped(mapped));
    UdpLoopbackProperty refusing(true);
    HUVA_Transport_Plugin *plain = newLoopbackUdp(refusing, true);
    ASSERT_NE(nullptr, plain);
    HUVA_Transport_SendResource_t refused = nullptr;
    EXPECT_FALSE(plain->create_sendresource_srEA(plain, &refused, mapped, port, 0));
    plain->delete_plugin(plain, nullptr);

    UdpLoopbackProperty sending(true);
    sending.property.enable_v4mapped = 1;
    HUVA_Transport_Plugin *sender = newLoopbackUdp(sending, true);
    ASSERT_NE(nullptr, sender);
    HUVA_Transport_SendResource_t send = nullptr;
    ASSERT_TRUE(sender->create_sendresource_srEA(sender, &send, mapped, port, 0));
    EXPECT_TRUE(sender->share_sendresource_srEA(sender, &send, mapped, port, 0));
    char text[] = "RTPS from IPv6 to an IPv4 peer";
    HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
    ASSERT_TRUE(sender->send(sender, &send, mapped, port, 0, &part, 1, nullptr));
    char buffer[128];
    HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
    HUVA_Transport_Message message;
    ASSERT_EQ(1, receiver->receive_rEA(receiver, &message, &threadBuffer, &recv, nullptr)); /* past the pings */
    EXPECT_EQ(std::string(text), std::string(buffer, (size_t)message.buffer.length));
    sender->destroy_sendresource_srEA(sender, &send);
    sender->delete_plugin(sender, nullptr);
    receiver->destroy_recvresource_rrEA(receiver, &recv);
    receiver->delete_plugin(receiver, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, UdpLoopbackTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "UDPv6" : "UDPv4"; });

} // namespace

namespace {

class UdpTwoProcessTest : public ::testing::TestWithParam<bool> {};

TEST_P(UdpTwoProcessTest, AnotherProcessSendsToThisOne)
{
    bool v6 = GetParam();
    if (v6 && !ipv6LoopbackAvailable())
        GTEST_SKIP() << "::1 is not available on this host";
    UdpLoopbackProperty property(v6);
    HUVA_Transport_Plugin *plugin = newLoopbackUdp(property, v6);
    ASSERT_NE(nullptr, plugin);
    HUVA_Transport_RecvResource_t recv = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(plugin->create_recvresource_rrEA(plugin, &recv, &port, nullptr, 0));
    uint8_t loopback[16];
    loopbackAddress(loopback, v6);
    pid_t child = fork();
    if (child == 0) {
        UdpLoopbackProperty own(v6);
        HUVA_Transport_Plugin *sender = newLoopbackUdp(own, v6);
        HUVA_Transport_SendResource_t resource = nullptr;
        char text[] = "RTPS from the other process";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        bool ok = sender != nullptr && sender->create_sendresource_srEA(sender, &resource, loopback, port, 0) &&
                  sender->send(sender, &resource, loopback, port, 0, &part, 1, nullptr);
        _exit(ok ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status));
    char buffer[128];
    HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
    HUVA_Transport_Message message;
    ASSERT_EQ(1, plugin->receive_rEA(plugin, &message, &threadBuffer, &recv, nullptr)); /* the ping is skipped */
    EXPECT_EQ("RTPS from the other process", std::string(buffer, (size_t)message.buffer.length));
    plugin->destroy_recvresource_rrEA(plugin, &recv);
    plugin->delete_plugin(plugin, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Families, UdpTwoProcessTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "UDPv6" : "UDPv4"; });

} // namespace
