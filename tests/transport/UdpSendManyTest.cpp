#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

/* One message to several destinations of the UDP plug-in: each gets it, as one send per destination would give it. */

namespace {

class UdpSendManyTest : public ::testing::TestWithParam<bool> {
protected:
    static const int kReceivers = 3;

    void SetUp() override
    {
        v6_ = GetParam();
        if (v6_ && !ipv6LoopbackAvailable())
            GTEST_SKIP() << "::1 is not available on this host";
        savedMasks_ = HUVA_Transport_Log_g_masks;
        HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
        property_ = new UdpLoopbackProperty(v6_);
        property_->property.send_ping = 0;
        plugin_ = newLoopbackUdp(*property_, v6_);
        ASSERT_NE(nullptr, plugin_);
        loopbackAddress(loopback_, v6_);
        for (int i = 0; i < kReceivers; ++i) {
            ASSERT_TRUE(plugin_->create_recvresource_rrEA(plugin_, &recv_[i], &ports_[i], nullptr, 0));
            ASSERT_TRUE(plugin_->create_sendresource_srEA(plugin_, &send_[i], loopback_, ports_[i], 0));
        }
        LogCapture::clear();
    }
    void TearDown() override
    {
        if (plugin_ != nullptr) {
            for (int i = 0; i < kReceivers; ++i) {
                if (send_[i] != nullptr)
                    plugin_->destroy_sendresource_srEA(plugin_, &send_[i]);
                if (recv_[i] != nullptr)
                    plugin_->destroy_recvresource_rrEA(plugin_, &recv_[i]);
            }
            plugin_->delete_plugin(plugin_, nullptr);
        }
        delete property_;
        if (!IsSkipped())
            HUVA_Transport_Log_g_masks = savedMasks_;
    }
    HUVA_Transport_SendDestination destination(HUVA_Transport_SendResource_t resource, int32_t port)
    {
        HUVA_Transport_SendDestination result = {};
        result.resource = resource;
        memcpy(result.address, loopback_, 16);
        result.port = port;
        result.sent = QEL_FALSE;
        return result;
    }
    /* What the receiver holds next (messages of more than 16 octets: shorter ones are control datagrams); with
       expectOne false a wake-up goes first, so that an empty socket answers at once. */
    std::string received(int i, bool expectOne = true)
    {
        char buffer[2048];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        if (!expectOne)
            plugin_->unblock_receive_rrEA(plugin_, &recv_[i], nullptr);
        int32_t result = plugin_->receive_rEA(plugin_, &message, &threadBuffer, &recv_[i], nullptr);
        if (result != 1)
            return "none";
        return std::string(buffer, (size_t)message.buffer.length);
    }

    LogCapture capture_;
    QELLogModuleMasks savedMasks_ = {};
    bool v6_ = false;
    UdpLoopbackProperty *property_ = nullptr;
    HUVA_Transport_Plugin *plugin_ = nullptr;
    HUVA_Transport_RecvResource_t recv_[kReceivers] = {};
    HUVA_Transport_SendResource_t send_[kReceivers] = {};
    int32_t ports_[kReceivers] = {};
    uint8_t loopback_[16];
};

TEST_P(UdpSendManyTest, EveryDestinationGetsTheGatheredMessageOnce)
{
    char head[] = "RTPS", body[] = "-to-many-destinations";
    HUVA_Transport_Buffer parts[2] = {{4, head}, {21, body}};
    HUVA_Transport_SendDestination destinations[kReceivers];
    for (int i = 0; i < kReceivers; ++i)
        destinations[i] = destination(send_[i], ports_[i]);
    HUVA_Transport_UDP_sendMany(plugin_, destinations, kReceivers, 0, parts, 2, nullptr);
    for (int i = 0; i < kReceivers; ++i) {
        EXPECT_TRUE(destinations[i].sent) << i;
        EXPECT_EQ("RTPS-to-many-destinations", received(i)) << i;
        EXPECT_EQ("none", received(i, false)) << i;
    }
    EXPECT_EQ("", LogCapture::joined());
}

TEST_P(UdpSendManyTest, ARefusedDestinationFailsAloneAndTheOthersStillGetTheMessage)
{
    char text[] = "RTPS-to-some-destinations";
    HUVA_Transport_Buffer part = {25, text};
    /* Port 0 is refused by the system; a missing resource is refused before it. */
    HUVA_Transport_SendDestination destinations[5] = {destination(send_[0], ports_[0]), destination(send_[1], 0),
                                                      destination(send_[1], ports_[1]), destination(nullptr, ports_[2]),
                                                      destination(send_[2], ports_[2])};
    HUVA_Transport_UDP_sendMany(plugin_, destinations, 5, 0, &part, 1, nullptr);
    const bool expected[5] = {true, false, true, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], destinations[i].sent != QEL_FALSE) << i;
    for (int i = 0; i < kReceivers; ++i) {
        EXPECT_EQ("RTPS-to-some-destinations", received(i)) << i;
        EXPECT_EQ("none", received(i, false)) << i;
    }
    EXPECT_NE(std::string::npos, LogCapture::joined().find("send message size count"));
}

TEST_P(UdpSendManyTest, ABadGatherListSendsNothing)
{
    char text[] = "RTPS";
    HUVA_Transport_Buffer negative = {-1, text};
    HUVA_Transport_SendDestination one[1] = {destination(send_[0], ports_[0])};
    one[0].sent = QEL_TRUE;
    HUVA_Transport_UDP_sendMany(plugin_, one, 1, 0, &negative, 1, nullptr);
    EXPECT_FALSE(one[0].sent);
    HUVA_Transport_UDP_sendMany(plugin_, one, 1, 0, nullptr, 1, nullptr);
    EXPECT_FALSE(one[0].sent);
    EXPECT_EQ("none", received(0, false));
}

/*
 * A gather list as long as the system takes in one call (1024 parts) leaves as one datagram holding every part in
 * order, through the single send and through sendMany alike; one part more is refused whole, by both, before
 * anything is handed to the system: no datagram cut short, none sent with parts missing.
 */
TEST_P(UdpSendManyTest, AGatherListUpToTheSystemsLimitLeavesWholeAndALongerOneNotAtAll)
{
    for (const int count : {1024, 1025}) {
        SCOPED_TRACE(count);
        std::vector<char> octets((size_t)count);
        std::vector<HUVA_Transport_Buffer> parts((size_t)count);
        for (int i = 0; i < count; ++i) {
            octets[(size_t)i] = i < 4 ? "RTPS"[i] : (char)('a' + i % 26);
            parts[(size_t)i] = {1, &octets[(size_t)i]};
        }
        const std::string whole(octets.begin(), octets.end());
        const bool fits = count <= 1024;
        EXPECT_EQ(fits, plugin_->send(plugin_, &send_[0], loopback_, ports_[0], 0, parts.data(), count, nullptr) !=
                            QEL_FALSE);
        HUVA_Transport_SendDestination destinations[2] = {destination(send_[1], ports_[1]),
                                                          destination(send_[2], ports_[2])};
        HUVA_Transport_UDP_sendMany(plugin_, destinations, 2, 0, parts.data(), count, nullptr);
        for (int i = 0; i < kReceivers; ++i) {
            if (i > 0)
                EXPECT_EQ(fits, destinations[i - 1].sent != QEL_FALSE) << i;
            EXPECT_EQ(fits ? whole : std::string("none"), received(i, fits)) << i;
            EXPECT_EQ("none", received(i, false)) << i;
        }
    }
}

TEST_P(UdpSendManyTest, OnlyAPlugInWhoseSendIsItsOwnOffersIt)
{
    EXPECT_EQ(&HUVA_Transport_UDP_sendMany, HUVA_Transport_Plugin_getSendMany(plugin_));
    /* A wrapper that copied the table and replaced send must see every destination itself. */
    HUVA_Transport_Plugin wrapper = *plugin_;
    wrapper.send = [](HUVA_Transport_Plugin *, const HUVA_Transport_SendResource_t *, const uint8_t *, int32_t, int32_t,
                      const HUVA_Transport_Buffer *, int32_t, REDAWorker *) -> QELBool { return QEL_TRUE; };
    EXPECT_EQ(nullptr, HUVA_Transport_Plugin_getSendMany(&wrapper));
    EXPECT_EQ(nullptr, HUVA_Transport_Plugin_getSendMany(nullptr));
}

INSTANTIATE_TEST_SUITE_P(Families, UdpSendManyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "UDPv6" : "UDPv4"; });

} // namespace
