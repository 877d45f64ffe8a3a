#include <gtest/gtest.h>

#include <poll.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "log/LogCapture.h"
#include "osapi/Socket.h"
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

/*
 * Where datagrams came one at a time, a waiting read asks for one only. A burst after that must still come out whole
 * and in order, and the reads must go back to batches once they see it.
 */
TEST_P(UdpReceiveBatchTest, ABurstAfterDatagramsThatCameOneAtATimeComesOutWholeAndInOrder)
{
    char buffer[256];
    for (int i = 0; i < 40; ++i) {
        send(datagram(i % 8));
        ASSERT_EQ(datagram(i % 8), receive(buffer, sizeof(buffer))) << i;
    }
    const HUVA_Transport_UDP_ReceiveBatch *batch = ((HUVA_Transport_UDP_RecvResource_t *)recv_)->batch;
    ASSERT_NE(nullptr, batch);
    ASSERT_GE(batch->singleWaits, 16u);
    /* The next read waits: one that did not would only find the socket empty, a system call more per datagram. */
    EXPECT_TRUE(batch->drained);
    const int count = 4 * HUVA_TRANSPORT_UDP_RECEIVE_BATCH + 3;
    for (int i = 0; i < count; ++i)
        send(datagram(i % 20));
    int32_t widest = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(datagram(i % 20), receive(buffer, sizeof(buffer))) << i;
        widest = std::max(widest, batch->count);
    }
    EXPECT_EQ(HUVA_TRANSPORT_UDP_RECEIVE_BATCH, widest);
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    EXPECT_EQ("result -1", receive(buffer, sizeof(buffer)));
    EXPECT_EQ("", LogCapture::joined());
}

/* Whether the receive thread waits in the socket itself; false when it did not within five seconds. */
bool waitsInSocket(HUVA_Transport_RecvResource_t resource, bool wanted)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        const int32_t now =
            __atomic_load_n(&((HUVA_Transport_UDP_RecvResource_t *)resource)->inBlockingRead, __ATOMIC_ACQUIRE);
        if ((now != 0) == wanted)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/*
 * After a read that emptied the socket, the next receive waits in the socket itself. An unblock must reach it
 * there (its wake-up datagram), be reported once, and leave the datagrams after it to the receives after it.
 */
TEST_P(UdpReceiveBatchTest, AThreadWaitingInTheSocketIsUnblockedOnceAndDataFollows)
{
    send(datagram(0));
    char buffer[256];
    EXPECT_EQ(datagram(0), receive(buffer, sizeof(buffer)));
    /* A minute's wait in the socket: only the wake-up datagram ends it sooner. */
    ASSERT_EQ(0, QELOsapiSocket_setReceiveTimeout(((HUVA_Transport_UDP_RecvResource_t *)recv_)->socket, 60000));
    std::string woken;
    std::thread waiter([&] {
        char own[256];
        woken = receive(own, sizeof(own));
    });
    ASSERT_TRUE(waitsInSocket(recv_, true));
    const auto unblocked = std::chrono::steady_clock::now();
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    waiter.join();
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - unblocked).count(), 30.0);
    EXPECT_EQ("result -1", woken);
    send(datagram(1));
    send(datagram(2));
    EXPECT_EQ(datagram(1), receive(buffer, sizeof(buffer)));
    EXPECT_EQ(datagram(2), receive(buffer, sizeof(buffer)));
    EXPECT_EQ("", LogCapture::joined());
}

/* Whether the thread (its id set once it runs) sleeps in the poll; false when it did not within thirty seconds. */
bool waitsInPoll(const std::atomic<pid_t> &thread)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        long number = -1;
        const std::string path = "/proc/self/task/" + std::to_string(thread.load()) + "/syscall";
        FILE *file = thread.load() != 0 ? fopen(path.c_str(), "r") : nullptr;
        if (file != nullptr) {
            if (fscanf(file, "%ld", &number) != 1)
                number = -1;
            fclose(file);
        }
#ifdef SYS_poll
        if (number == SYS_poll)
            return true;
#endif
        if (number == SYS_ppoll)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/* The socket's receive timeout is set and the last read emptied it: the next receive waits in the socket first. */
bool nextReceiveWaitsInSocket(HUVA_Transport_RecvResource_t resource)
{
    const HUVA_Transport_UDP_RecvResource_t *udp = (HUVA_Transport_UDP_RecvResource_t *)resource;
    return udp->blockingReads == 1 && udp->batch != nullptr && udp->batch->drained;
}

/*
 * A wait in the socket that times out is no failure: the receive goes on waiting in the poll, for data or a wake-up.
 * The wait in the socket lasts a tenth of a second, too short to be seen for sure on a busy host: that the receive
 * waits there first follows from the resource's state before it starts, and the poll it waits in after that lasts.
 */
TEST_P(UdpReceiveBatchTest, AWaitInTheSocketThatTimesOutGoesOnWaitingForDataAndWakeUps)
{
    send(datagram(0));
    char buffer[256];
    EXPECT_EQ(datagram(0), receive(buffer, sizeof(buffer)));
    ASSERT_TRUE(nextReceiveWaitsInSocket(recv_));
    std::string got;
    std::atomic<pid_t> thread{0};
    std::thread waiter([&] {
        thread = (pid_t)syscall(SYS_gettid);
        char own[256];
        got = receive(own, sizeof(own));
    });
    ASSERT_TRUE(waitsInPoll(thread));
    send(datagram(1));
    waiter.join();
    EXPECT_EQ(datagram(1), got);
    ASSERT_TRUE(nextReceiveWaitsInSocket(recv_));
    thread = 0;
    std::thread sleeper([&] {
        thread = (pid_t)syscall(SYS_gettid);
        char own[256];
        got = receive(own, sizeof(own));
    });
    ASSERT_TRUE(waitsInPoll(thread));
    ASSERT_TRUE(receiver_->unblock_receive_rrEA(receiver_, &recv_, nullptr));
    sleeper.join();
    EXPECT_EQ("result -1", got);
    EXPECT_EQ("", LogCapture::joined());
}

/* Whether a datagram is queued on the resource's socket within five seconds (loopback delivery may lag the send). */
bool datagramQueued(HUVA_Transport_RecvResource_t resource)
{
    struct pollfd watched = {((HUVA_Transport_UDP_RecvResource_t *)resource)->socket, POLLIN, 0};
    return poll(&watched, 1, 5000) == 1;
}

/*
 * A polled receive has no poll to wait in: after a read that emptied the socket, a datagram queued since must come
 * out of the next receive, not be reported as nothing to read.
 */
TEST_P(UdpReceiveBatchTest, APolledReceiveReadsWhatCameAfterTheReadThatEmptiedTheSocket)
{
    receiver_->destroy_recvresource_rrEA(receiver_, &recv_);
    receiver_->delete_plugin(receiver_, nullptr);
    receiverProperty_->property.parent.properties_bitmap |= HUVA_TRANSPORT_PROPERTY_BIT_POLLED;
    receiver_ = newLoopbackUdp(*receiverProperty_, v6_);
    ASSERT_NE(nullptr, receiver_);
    int32_t port = port_;
    ASSERT_TRUE(receiver_->create_recvresource_rrEA(receiver_, &recv_, &port, nullptr, 0));
    LogCapture::clear();
    char buffer[256];
    EXPECT_EQ("result 1", receive(buffer, sizeof(buffer)));
    /* Bursts that the last read of takes fewer datagrams than a batch holds. */
    const int bursts[] = {1, 3, HUVA_TRANSPORT_UDP_RECEIVE_BATCH + 1};
    int next = 0;
    for (int burst : bursts) {
        for (int i = 0; i < burst; ++i)
            send(datagram(next + i));
        ASSERT_TRUE(datagramQueued(recv_));
        for (int i = 0; i < burst; ++i)
            EXPECT_EQ(datagram(next + i), receive(buffer, sizeof(buffer))) << burst << " " << i;
        next += burst;
        send(datagram(next));
        ASSERT_TRUE(datagramQueued(recv_));
        EXPECT_EQ(datagram(next), receive(buffer, sizeof(buffer))) << burst;
        ++next;
        EXPECT_EQ("result 1", receive(buffer, sizeof(buffer))) << burst;
    }
    EXPECT_EQ("", LogCapture::joined());
}

INSTANTIATE_TEST_SUITE_P(Families, UdpReceiveBatchTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "UDPv6" : "UDPv4"; });

} // namespace
