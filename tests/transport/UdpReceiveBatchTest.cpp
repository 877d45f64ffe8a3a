#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/TransportLog.h"
#include "transport/UdpI.h"
#include "transport/UdpTestSupport.h"

/* Datagrams read several to a system call and handed out one per receive, as if read one by one. */

namespace {

class UdpReceiveBatchTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        v6_ = GetParam();
        if (v6_ && !ipv6LoopbackAvailable())
            GTEST_SKIP() << "::1 is not available on this host";
        savedMasks_ = HUVA_Transport_Log_g_masks;
        HUVA_Transport_Log_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_WARNING);
        receiverProperty_ = new UdpLoopbackProperty(v6_);
        senderProperty_ = new UdpLoopbackProperty(v6_);
        senderProperty_->property.send_ping = 0;
        receiver_ = newLoopbackUdp(*receiverProperty_, v6_);
        sender_ = newLoopbackUdp(*senderProperty_, v6_);
        ASSERT_NE(nullptr, receiver_);
        ASSERT_NE(nullptr, sender_);
        loopbackAddress(loopback_, v6_);
        ASSERT_TRUE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &port_, nullptr, 0));
        ASSERT_TRUE(sender_->create_sendresource_srEA(sender_, &send_, loopback_, port_, 0));
        LogCapture::clear();
    }
    void TearDown() override
    {
        if (sender_ != nullptr) {
            if (send_ != nullptr)
                sender_->destroy_sendresource_srEA(sender_, &send_);
            sender_->delete_plugin(sender_, nullptr);
        }
        if (receiver_ != nullptr) {
            if (recv_ != nullptr)
                receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
            receiver_->delete_plugin(receiver_, nullptr);
        }
        delete senderProperty_;
        delete receiverProperty_;
        if (!IsSkipped())
            HUVA_Transport_Log_g_masks = savedMasks_;
    }
    void send(const std::string &text)
    {
        HUVA_Transport_Buffer part = {(int32_t)text.size(), const_cast<char *>(text.data())};
        ASSERT_TRUE(sender_->send(sender_, &send_, loopback_, port_, 0, &part, 1, nullptr));
    }
    /* A receive into buffer; the text handed out, or "result N" when none was. */
    std::string receive(char *buffer, int32_t size)
    {
        HUVA_Transport_Buffer threadBuffer = {size, buffer};
        HUVA_Transport_Message message;
        int32_t result = receiver_->receive_rEA(receiver_, &message, &threadBuffer, &recv_, nullptr);
        if (result != 1 || message.buffer.length < 1)
            return "result " + std::to_string(result);
        EXPECT_EQ(buffer, message.buffer.pointer);
        EXPECT_EQ(-1, message.loanToken);
        return std::string((const char *)message.buffer.pointer, (size_t)message.buffer.length);
    }

    LogCapture capture_;
    QELLogModuleMasks savedMasks_ = {};
    bool v6_ = false;
    UdpLoopbackProperty *receiverProperty_ = nullptr;
    UdpLoopbackProperty *senderProperty_ = nullptr;
    HUVA_Transport_Plugin *receiver_ = nullptr;
    HUVA_Transport_Plugin *sender_ = nullptr;
    HUVA_Transport_RecvResource_t recv_ = nullptr;
    HUVA_Transport_SendResource_t send_ = nullptr;
    int32_t port_ = 0;
    uint8_t loopback_[16];
};

std::string datagram(int i)
{
    return std::string((size_t)(20 + i), (char)('A' + i));
}

TEST_P(UdpReceiveBatchTest, QueuedDatagramsComeOutOnePerReceiveInOrderInTheCallersBuffer)
{
    /* More than two system calls' worth, so that kept datagrams run out and a new read follows. */
    const int count = 2 * HUVA_TRANSPORT_UDP_RECEIVE_BATCH + 3;
    for (int i = 0; i < count; ++i)
        send(datagram(i));
    /* Two buffers of one size taking turns, as receive threads do: each datagram lands in the one asking. */
    char first[256], second[256];
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(datagram(i), receive(i % 2 == 0 ? first : second, 256)) << i;
    }
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    EXPECT_EQ("result -1", receive(first, 256));
    EXPECT_EQ("", LogCapture::joined());
}

TEST_P(UdpReceiveBatchTest, AWakeUpBetweenKeptDatagramsLosesNoneOfThem)
{
    for (int i = 0; i < 4; ++i)
        send(datagram(i));
    char buffer[256];
    EXPECT_EQ(datagram(0), receive(buffer, sizeof(buffer)));
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    EXPECT_EQ("result -1", receive(buffer, sizeof(buffer)));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(datagram(i), receive(buffer, sizeof(buffer))) << i;
}

TEST_P(UdpReceiveBatchTest, AKeptDatagramLargerThanASmallerBufferIsDroppedAndTheNextComes)
{
    send(std::string(30, 'a'));
    send(std::string(60, 'b'));
    send(std::string(20, 'c'));
    char buffer[128];
    EXPECT_EQ(std::string(30, 'a'), receive(buffer, 128));
    LogCapture::clear();
    EXPECT_EQ(std::string(20, 'c'), receive(buffer, 40));
    EXPECT_NE(std::string::npos, LogCapture::joined().find("dropped a datagram longer than 40 bytes"));
    /* With nothing kept, a read takes the caller's size for its spare slots too. */
    send(std::string(30, 'x'));
    send(std::string(30, 'y'));
    EXPECT_EQ(std::string(30, 'x'), receive(buffer, 40));
    EXPECT_EQ(std::string(30, 'y'), receive(buffer, 40));
    send(std::string(100, 'd'));
    send(std::string(90, 'e'));
    EXPECT_EQ(std::string(100, 'd'), receive(buffer, 128));
    EXPECT_EQ(std::string(90, 'e'), receive(buffer, 128));
}

INSTANTIATE_TEST_SUITE_P(Families, UdpReceiveBatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "UDPv6" : "UDPv4"; });

} // namespace
