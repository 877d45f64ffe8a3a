#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "NetioFixture.h"
#include "netio/ConfiguratorI.h"
#include "netio/SenderI.h"
#include "transport/UdpTestSupport.h"

/*
 * A destination group of several ports on the UDP plug-in: the message goes out together and reaches each port. There
 * are more ports than the sender hands the plug-in in one call, so the message also crosses a batch boundary.
 */

namespace {

class SenderSendManyTest : public NetioFixture {
protected:
    static const int kPorts = 20;

    void SetUp() override
    {
        NetioFixture::SetUp();
        udpProperty_.property.send_ping = 0;
        udp_ = newLoopbackUdp(udpProperty_, false);
        ASSERT_NE(nullptr, udp_);
        QELNetioAliasList aliases;
        memset(&aliases, 0, sizeof(aliases));
        strcpy(aliases.text, "udpv4");
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &aliases, nullptr, nullptr,
                                                                  udp_, worker));
        sender_ = QELNetioSender_new(nullptr, tableArea, database, nullptr, configurator, nullptr, worker);
        ASSERT_NE(nullptr, sender_);
        for (int i = 0; i < kPorts; ++i) {
            ASSERT_TRUE(udp_->create_recvresource_rrEA(udp_, &receivers_[i], &ports_[i], nullptr, 0));
        }
    }
    void TearDown() override
    {
        if (sender_ != nullptr) {
            QELNetioSender_shutdown(sender_, worker);
            REDADatabase_cleanup(database, nullptr, worker);
            QELNetioSender_delete(sender_, worker);
        }
        NetioFixture::TearDown();
        if (udp_ != nullptr) {
            for (HUVA_Transport_RecvResource_t &receiver : receivers_) {
                if (receiver != nullptr)
                    udp_->destroy_recvresource_rrEA(udp_, &receiver);
            }
            udp_->delete_plugin(udp_, nullptr);
        }
    }
    REDAWeakReference add(QELNetioSenderDestinationGroup *group, uint32_t port)
    {
        QELNetioLocatorInfo info;
        memset(&info, 0, sizeof(info));
        info.locator.kind = 1;
        HUVA_Transport_Address_from_string(info.locator.address, "127.0.0.1");
        info.locator.port = port;
        REDAWeakReference destination;
        EXPECT_TRUE(
            QELNetioSender_addDestination(sender_, nullptr, nullptr, nullptr, 0, &destination, group, &info, worker));
        return destination;
    }
    /* The next message on a port; "none" when nothing is queued (a wake-up answers an empty socket at once). */
    std::string received(int i, bool expectOne = true)
    {
        char buffer[256];
        HUVA_Transport_Buffer threadBuffer = {(int32_t)sizeof(buffer), buffer};
        HUVA_Transport_Message message;
        if (!expectOne)
            udp_->unblock_receive_rrEA(udp_, &receivers_[i], nullptr);
        if (udp_->receive_rEA(udp_, &message, &threadBuffer, &receivers_[i], nullptr) != 1)
            return "none";
        return std::string(buffer, (size_t)message.buffer.length);
    }

    UdpLoopbackProperty udpProperty_{false};
    HUVA_Transport_Plugin *udp_ = nullptr;
    QELNetioSender *sender_ = nullptr;
    HUVA_Transport_RecvResource_t receivers_[kPorts] = {};
    int32_t ports_[kPorts] = {};
};

TEST_F(SenderSendManyTest, EachPortOfTheGroupGetsTheMessageOnce)
{
    QELNetioSenderDestinationGroup *group = QELNetioSender_createDestinationGroup(sender_);
    ASSERT_NE(nullptr, group);
    REDAWeakReference destinations[kPorts];
    for (int i = 0; i < kPorts; ++i)
        destinations[i] = add(group, (uint32_t)ports_[i]);
    char head[] = "RTPS", body[] = "-one-message-for-the-group";
    HUVA_Transport_Buffer parts[2] = {{4, head}, {(int32_t)strlen(body), body}};
    ASSERT_TRUE(QELNetioSender_send(sender_, group, nullptr, 0, parts, 2, 0, worker));
    for (int i = 0; i < kPorts; ++i) {
        EXPECT_EQ("RTPS-one-message-for-the-group", received(i)) << i;
        EXPECT_EQ("none", received(i, false)) << i;
    }
    /* The same through the list of destinations, without the group. */
    ASSERT_TRUE(QELNetioSender_send(sender_, nullptr, destinations, kPorts, parts, 2, 0, worker));
    for (int i = 0; i < kPorts; ++i)
        EXPECT_EQ("RTPS-one-message-for-the-group", received(i)) << i;
    for (REDAWeakReference &destination : destinations)
        QELNetioSender_removeDestination(sender_, group, &destination, worker);
    QELNetioSender_deleteDestinationGroup(sender_, group);
}

} // namespace
