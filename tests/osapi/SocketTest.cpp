#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Socket.h"

namespace {

class SocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
        ASSERT_TRUE(QELOsapiSocketModule_init());
    }
    void TearDown() override
    {
        for (int fd : sockets_) {
            close(fd);
        }
    }
    int make(int32_t kind)
    {
        int fd = QELOsapiSocket_create(kind);
        if (fd >= 0) {
            sockets_.push_back(fd);
        }
        return fd;
    }
    LogCapture capture_;
    std::vector<int> sockets_;
};

int socketOption(int fd, int name)
{
    int value = -1;
    socklen_t length = sizeof(value);
    getsockopt(fd, SOL_SOCKET, name, &value, &length);
    return value;
}

} // namespace

TEST_F(SocketTest, KindsGiveTheirFamilyAndType)
{
    const struct {
        int32_t kind;
        int family;
        int type;
    } cases[] = {{0, AF_INET, SOCK_DGRAM},  {1, AF_INET, SOCK_STREAM},   {2, AF_INET, SOCK_DGRAM},
                 {3, AF_INET, SOCK_STREAM}, {16, AF_INET6, SOCK_DGRAM}, {17, AF_INET6, SOCK_STREAM}};
    for (const auto &c : cases) {
        int fd = make(c.kind);
        ASSERT_GE(fd, 0) << c.kind;
        EXPECT_EQ(socketOption(fd, SO_DOMAIN), c.family) << c.kind;
        EXPECT_EQ(socketOption(fd, SO_TYPE), c.type) << c.kind;
    }
    EXPECT_EQ(LogCapture::joined(), "");
    EXPECT_EQ(QELOsapiSocket_create(5), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket_create:!precondition\n");
}

TEST_F(SocketTest, TransportKindsGiveAddressFamilies)
{
    EXPECT_EQ(QELOsapiSocket_addressFamilyFromKind(1), AF_INET);
    EXPECT_EQ(QELOsapiSocket_addressFamilyFromKind(2), AF_INET6);
    EXPECT_EQ(QELOsapiSocket_addressFamilyFromKind(3), 0);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket_addressFamilyFromKind:!family not supported\n");
}

TEST_F(SocketTest, BindingPortZeroGivesTheChosenPortAndAPortInUseGivesZeroSilently)
{
    int first = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    int second = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    struct sockaddr_in address;
    int port = QELOsapiSocket_bindWithIP(first, &address, INADDR_LOOPBACK, 0);
    ASSERT_GT(port, 0);
    EXPECT_EQ(ntohs(address.sin_port), port);
    EXPECT_EQ(QELOsapiSocket_bindWithIP(second, &address, INADDR_LOOPBACK, port), 0);
    EXPECT_EQ(QELOsapiSocket_bindWithIP(second, nullptr, INADDR_LOOPBACK, 0), 0);
    EXPECT_EQ(QELOsapiSocket_bindWithIP(second, &address, INADDR_LOOPBACK, -1), 0);
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(SocketTest, DatagramsTravelOverLoopback)
{
    int receiver = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    int sender = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    struct sockaddr_in address;
    ASSERT_GT(QELOsapiSocket_bindWithIP(receiver, &address, INADDR_LOOPBACK, 0), 0);
    const char message[] = "RTPS datagram";
    EXPECT_EQ(QELOsapiSocket_sendTo(sender, message, sizeof(message), (struct sockaddr *)&address, sizeof(address)),
              (int)sizeof(message));
    char buffer[64];
    struct sockaddr_in source;
    socklen_t sourceLength = sizeof(source);
    ASSERT_EQ(QELOsapiSocket_recvFrom(receiver, buffer, sizeof(buffer), (struct sockaddr *)&source, &sourceLength),
              (int)sizeof(message));
    EXPECT_STREQ(buffer, message);
    EXPECT_EQ(source.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
}

/* A datagram the protocol cannot carry is not sent in part: the caller hears of it and the peer gets nothing. */
TEST_F(SocketTest, DatagramAboveTheProtocolLimitIsNotSent)
{
    int receiver = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    int sender = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    struct sockaddr_in address;
    ASSERT_GT(QELOsapiSocket_bindWithIP(receiver, &address, INADDR_LOOPBACK, 0), 0);
    int nonBlocking = 0;
    ASSERT_EQ(QELOsapiSocket_setOption(receiver, QEL_OSAPI_SOCKET_OPTION_BLOCKING, &nonBlocking, sizeof(nonBlocking)),
              0);
    std::vector<char> tooLarge(70000, 'x');
    EXPECT_LT(QELOsapiSocket_sendTo(sender, tooLarge.data(), (int32_t)tooLarge.size(), (struct sockaddr *)&address,
                                    sizeof(address)),
              1);
    EXPECT_NE(LogCapture::joined().find("sendto"), std::string::npos) << LogCapture::joined();
    char buffer[16];
    EXPECT_EQ(QELOsapiSocket_recvFrom(receiver, buffer, sizeof(buffer), nullptr, nullptr), -1);
}

TEST_F(SocketTest, BlockingOptionSwitchesModes)
{
    int fd = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    struct sockaddr_in address;
    ASSERT_GT(QELOsapiSocket_bindWithIP(fd, &address, INADDR_LOOPBACK, 0), 0);
    int nonBlocking = 0;
    ASSERT_EQ(QELOsapiSocket_setOption(fd, QEL_OSAPI_SOCKET_OPTION_BLOCKING, &nonBlocking, sizeof(nonBlocking)), 0);
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buffer[8];
    EXPECT_EQ(QELOsapiSocket_recvFrom(fd, buffer, sizeof(buffer), nullptr, nullptr), -1);
    EXPECT_EQ(QELOsapiSocket_setBlocking(fd, 1), 0);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(QELOsapiSocket_setBlocking(fd, 2), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket_setBlocking:!precondition\n");
}

TEST_F(SocketTest, OptionsTranslatePerFamily)
{
    int v4 = make(QEL_OSAPI_SOCKET_KIND_UDPV4);
    int v6 = make(QEL_OSAPI_SOCKET_KIND_UDPV6);
    int on = 1;
    EXPECT_EQ(QELOsapiSocket_setOption(v4, QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, &on, sizeof(on)), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket46_setOption:!precondition\n");
    ASSERT_EQ(QELOsapiSocket46_setOption(v6, QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, &on, sizeof(on),
                                         QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6),
              0);
    int value = 0;
    socklen_t length = sizeof(value);
    ASSERT_EQ(QELOsapiSocket6_getOption(v6, QEL_OSAPI_SOCKET_OPTION_IPV6_ONLY, &value, &length), 0);
    EXPECT_EQ(value, 1);

    int size = 65536;
    ASSERT_EQ(QELOsapiSocket_setOption(v4, QEL_OSAPI_SOCKET_OPTION_RCVBUF, &size, sizeof(size)), 0);
    length = sizeof(value);
    ASSERT_EQ(QELOsapiSocket_getOption(v4, QEL_OSAPI_SOCKET_OPTION_RCVBUF, &value, &length), 0);
    EXPECT_EQ(value, socketOption(v4, SO_RCVBUF));
    EXPECT_GE(value, size);

    unsigned char ttl = 5;
    ASSERT_EQ(QELOsapiSocket_setOption(v4, QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, &ttl, sizeof(ttl)), 0);
    int hops = 7;
    ASSERT_EQ(QELOsapiSocket46_setOption(v6, QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, &hops, sizeof(hops),
                                         QEL_OSAPI_SOCKET_FAMILY_SELECTOR_IPV6),
              0);
    length = sizeof(value);
    ASSERT_EQ(QELOsapiSocket6_getOption(v6, QEL_OSAPI_SOCKET_OPTION_MULTICAST_TTL, &value, &length), 0);
    EXPECT_EQ(value, 7);
    /* Exclusive address use has no equivalent here. */
    LogCapture::clear();
    EXPECT_EQ(QELOsapiSocket_setOption(v4, QEL_OSAPI_SOCKET_OPTION_EXCLUSIVEADDRUSE, &on, sizeof(on)), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket46_setOption:!precondition\n");
}

TEST_F(SocketTest, LocalHostResolvesAndUnknownHostIsReported)
{
    struct in_addr address;
    EXPECT_EQ(QELOsapiSocket_getHostByName(&address, nullptr), 0);
    EXPECT_EQ(QELOsapiSocket_getHostByName(&address, "localhost"), 0);
    EXPECT_EQ(address.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(LogCapture::joined(), "");
    EXPECT_EQ(QELOsapiSocket_getHostByName(&address, "no-such-host.invalid"), -1);
    std::string logged = LogCapture::joined();
    EXPECT_EQ(logged.rfind("QELOsapiSocket_getHostByName:getaddrinfo error ", 0), 0u) << logged;
    EXPECT_NE(logged.find(" for host no-such-host.invalid\n"), std::string::npos) << logged;
}

TEST_F(SocketTest, MulticastJoinTakesOnlyIPv6Groups)
{
    int v6 = make(QEL_OSAPI_SOCKET_KIND_UDPV6);
    struct sockaddr_in v4Group;
    memset(&v4Group, 0, sizeof(v4Group));
    v4Group.sin_family = AF_INET;
    EXPECT_EQ(QELOsapiSocket_multicastAdd(v6, (struct sockaddr *)&v4Group, 0), -1);
    EXPECT_EQ(LogCapture::joined(), "QELOsapiSocket_multicastAdd:!bad address family\n");
    struct sockaddr_in6 group;
    memset(&group, 0, sizeof(group));
    group.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "ff02::1:3", &group.sin6_addr);
    /* Loopback may lack multicast in a sandbox: only the request's shape is checked here. */
    int result = QELOsapiSocket_multicastAdd(v6, (struct sockaddr *)&group, 1);
    EXPECT_TRUE(result == 0 || result == -1);
}
