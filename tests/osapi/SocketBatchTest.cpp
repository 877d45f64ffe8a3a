#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "osapi/Socket.h"

namespace {

/* Loopback sockets bound to ports the system chooses, closed at the end. */
class SocketBatchTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (int fd : sockets_)
            close(fd);
    }
    int bound(struct sockaddr_in *address)
    {
        int fd = QELOsapiSocket_create(QEL_OSAPI_SOCKET_KIND_UDPV4);
        EXPECT_GE(fd, 0);
        sockets_.push_back(fd);
        EXPECT_GT(QELOsapiSocket_bindWithIP(fd, address, INADDR_LOOPBACK, 0), 0);
        return fd;
    }
    std::vector<int> sockets_;
};

void addressTo(QELOsapiSocketDatagram *datagram, const struct sockaddr_in &address)
{
    memset(&datagram->address, 0, sizeof(datagram->address));
    memcpy(&datagram->address, &address, sizeof(address));
    datagram->addressLength = sizeof(address);
}

} // namespace

TEST_F(SocketBatchTest, GatherListsToSeveralDestinationsLeaveInOneCallAndArriveWholeInOrder)
{
    struct sockaddr_in a = {}, b = {}, from = {};
    int receiverA = bound(&a);
    int receiverB = bound(&b);
    int sender = bound(&from);
    char head[] = "RTPS", one[] = "-first", two[] = "-second-longer", three[] = "-3";
    struct iovec first[2] = {{head, 4}, {one, 6}};
    struct iovec second[2] = {{head, 4}, {two, 14}};
    struct iovec third[2] = {{head, 4}, {three, 2}};
    QELOsapiSocketDatagram out[3] = {};
    out[0].parts = first;
    out[1].parts = second;
    out[2].parts = third;
    for (QELOsapiSocketDatagram &each : out)
        each.partCount = 2;
    addressTo(&out[0], a);
    addressTo(&out[1], b);
    addressTo(&out[2], a);
    ASSERT_EQ(3, QELOsapiSocket_sendMessages(sender, out, 3));
    EXPECT_EQ(10, out[0].length);
    EXPECT_EQ(18, out[1].length);
    EXPECT_EQ(6, out[2].length);

    /* Room for more than is queued: the call hands back what there is, each into its own buffer. */
    char buffers[4][32];
    struct iovec parts[4];
    QELOsapiSocketDatagram in[4] = {};
    for (int i = 0; i < 4; ++i) {
        parts[i] = {buffers[i], sizeof(buffers[i])};
        in[i].parts = &parts[i];
        in[i].partCount = 1;
    }
    ASSERT_EQ(2, QELOsapiSocket_recvMessagesNoWait(receiverA, in, 4));
    EXPECT_EQ("RTPS-first", std::string(buffers[0], (size_t)in[0].length));
    EXPECT_EQ("RTPS-3", std::string(buffers[1], (size_t)in[1].length));
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(in[i].truncated);
        ASSERT_EQ(sizeof(struct sockaddr_in), in[i].addressLength);
        const struct sockaddr_in *source = (const struct sockaddr_in *)&in[i].address;
        EXPECT_EQ(from.sin_port, source->sin_port);
        EXPECT_EQ(htonl(INADDR_LOOPBACK), source->sin_addr.s_addr);
    }
    ASSERT_EQ(1, QELOsapiSocket_recvMessagesNoWait(receiverB, in, 4));
    EXPECT_EQ("RTPS-second-longer", std::string(buffers[0], (size_t)in[0].length));

    /* Nothing queued: at once, EAGAIN. */
    errno = 0;
    EXPECT_EQ(-1, QELOsapiSocket_recvMessagesNoWait(receiverA, in, 4));
    EXPECT_EQ(EAGAIN, errno);
}

TEST_F(SocketBatchTest, ADatagramLargerThanItsBufferIsMarkedTruncatedAndTheOthersAreNot)
{
    struct sockaddr_in to = {}, from = {};
    int receiver = bound(&to);
    int sender = bound(&from);
    const std::string sizes[] = {std::string(8, 'a'), std::string(40, 'b'), std::string(16, 'c')};
    for (const std::string &each : sizes) {
        ASSERT_EQ((int)each.size(),
                  QELOsapiSocket_sendTo(sender, each.data(), (int32_t)each.size(), (struct sockaddr *)&to, sizeof(to)));
    }
    char buffers[3][16];
    struct iovec parts[3];
    QELOsapiSocketDatagram in[3] = {};
    for (int i = 0; i < 3; ++i) {
        parts[i] = {buffers[i], sizeof(buffers[i])};
        in[i].parts = &parts[i];
        in[i].partCount = 1;
    }
    ASSERT_EQ(3, QELOsapiSocket_recvMessagesNoWait(receiver, in, 3));
    const struct {
        int32_t length;
        bool truncated;
        char fill;
    } expected[] = {{8, false, 'a'}, {16, true, 'b'}, {16, false, 'c'}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(expected[i].length, in[i].length) << i;
        EXPECT_EQ(expected[i].truncated, in[i].truncated != QEL_FALSE) << i;
        EXPECT_EQ(std::string((size_t)expected[i].length, expected[i].fill),
                  std::string(buffers[i], (size_t)in[i].length));
    }
}

/* A read of one datagram takes another system call than a batch; its records must come back the same. */
TEST_F(SocketBatchTest, AReadOfOneDatagramFillsItsRecordAsABatchDoes)
{
    struct sockaddr_in to = {}, from = {};
    int receiver = bound(&to);
    int sender = bound(&from);
    ASSERT_EQ(0, QELOsapiSocket_setReceiveTimeout(receiver, 20));
    for (const std::string &each : {std::string(8, 'a'), std::string(40, 'b')}) {
        ASSERT_EQ((int)each.size(),
                  QELOsapiSocket_sendTo(sender, each.data(), (int32_t)each.size(), (struct sockaddr *)&to, sizeof(to)));
    }
    const struct {
        bool wait;
        int32_t length;
        bool truncated;
        char fill;
    } expected[] = {{false, 8, false, 'a'}, {true, 16, true, 'b'}};
    for (const auto &each : expected) {
        char buffer[16];
        struct iovec part = {buffer, sizeof(buffer)};
        QELOsapiSocketDatagram in = {};
        in.parts = &part;
        in.partCount = 1;
        in.truncated = !each.truncated ? QEL_TRUE : QEL_FALSE;
        ASSERT_EQ(1, each.wait ? QELOsapiSocket_recvMessagesWaitForFirst(receiver, &in, 1)
                               : QELOsapiSocket_recvMessagesNoWait(receiver, &in, 1))
            << each.fill;
        EXPECT_EQ(each.length, in.length) << each.fill;
        EXPECT_EQ(each.truncated, in.truncated != QEL_FALSE) << each.fill;
        EXPECT_EQ(std::string((size_t)each.length, each.fill), std::string(buffer, (size_t)in.length));
        ASSERT_EQ(sizeof(struct sockaddr_in), in.addressLength);
        const struct sockaddr_in *source = (const struct sockaddr_in *)&in.address;
        EXPECT_EQ(from.sin_port, source->sin_port);
        EXPECT_EQ(htonl(INADDR_LOOPBACK), source->sin_addr.s_addr);
    }
    /* Nothing queued: at once without waiting, after the socket's receive timeout with it; EAGAIN either way. */
    char buffer[16];
    struct iovec part = {buffer, sizeof(buffer)};
    QELOsapiSocketDatagram in = {};
    in.parts = &part;
    in.partCount = 1;
    errno = 0;
    EXPECT_EQ(-1, QELOsapiSocket_recvMessagesNoWait(receiver, &in, 1));
    EXPECT_EQ(EAGAIN, errno);
    errno = 0;
    EXPECT_EQ(-1, QELOsapiSocket_recvMessagesWaitForFirst(receiver, &in, 1));
    EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << errno;
}

TEST_F(SocketBatchTest, BadArgumentsAndAClosedSocketFailWithErrno)
{
    struct sockaddr_in to = {};
    int receiver = bound(&to);
    QELOsapiSocketDatagram none = {};
    const std::function<int()> calls[] = {
        [&] { return QELOsapiSocket_recvMessagesNoWait(receiver, nullptr, 1); },
        [&] { return QELOsapiSocket_recvMessagesNoWait(receiver, &none, 0); },
        [&] { return QELOsapiSocket_recvMessagesNoWait(receiver, &none, 1); }, /* no buffer to land in */
        [&] { return QELOsapiSocket_sendMessages(receiver, nullptr, 1); },
    };
    for (size_t i = 0; i < sizeof(calls) / sizeof(calls[0]); ++i) {
        errno = 0;
        EXPECT_EQ(-1, calls[i]()) << i;
        EXPECT_EQ(EINVAL, errno) << i;
    }
    EXPECT_EQ(0, QELOsapiSocket_sendMessages(receiver, &none, 0));

    /* The second datagram's destination refuses it: one left, and the count says so. */
    char data[] = "payload";
    struct iovec part = {data, 7};
    QELOsapiSocketDatagram out[2] = {};
    out[0].parts = &part;
    out[0].partCount = 1;
    addressTo(&out[0], to);
    out[1] = out[0];
    out[1].addressLength = 3; /* not an address */
    EXPECT_EQ(1, QELOsapiSocket_sendMessages(receiver, out, 2));
    EXPECT_EQ(7, out[0].length);
    EXPECT_EQ(-1, out[1].length);
    errno = 0;
    EXPECT_EQ(-1, QELOsapiSocket_sendMessages(-1, out, 1));
    EXPECT_EQ(EBADF, errno);
}
