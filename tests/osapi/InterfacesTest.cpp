#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <string.h>

#include <string>

#include "log/LogCapture.h"
#include "osapi/Interfaces.h"
#include "osapi/OsapiLogMessages.h"

namespace {

struct sockaddr_in v4(const char *text)
{
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    inet_pton(AF_INET, text, &address.sin_addr);
    return address;
}

struct sockaddr_in6 v6(const char *text)
{
    struct sockaddr_in6 address;
    memset(&address, 0, sizeof(address));
    address.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &address.sin6_addr);
    return address;
}

class InterfacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
    }
    void TearDown() override
    {
        QELOsapiInterfaces_free(buffer_, descriptions_);
    }
    LogCapture capture_;
    void *buffer_ = nullptr;
    int32_t size_ = 0;
    QELOsapiSocket_InterfaceDescription *descriptions_ = nullptr;
    int32_t count_ = 0;
};

} // namespace

TEST_F(InterfacesTest, IPv4ListHoldsLoopbackWithItsFlags)
{
    ASSERT_TRUE(QELOsapiInterfaces_getIPv4Interfaces(&buffer_, &size_, &descriptions_, &count_, 0, QEL_FALSE));
    ASSERT_GT(size_, 0);
    const QELOsapiSocket_InterfaceDescription *loopback = nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        const struct sockaddr_in *address = (const struct sockaddr_in *)descriptions_[i].address;
        ASSERT_EQ(address->sin_family, AF_INET);
        if (address->sin_addr.s_addr == htonl(INADDR_LOOPBACK)) {
            loopback = &descriptions_[i];
        }
    }
    ASSERT_NE(loopback, nullptr);
    EXPECT_STREQ(loopback->name, "lo");
    EXPECT_EQ(loopback->index, if_nametoindex("lo"));
    EXPECT_EQ(loopback->flags, QEL_OSAPI_INTERFACE_FLAG_UP | QEL_OSAPI_INTERFACE_FLAG_RUNNING |
                                   QEL_OSAPI_INTERFACE_FLAG_LOOPBACK);
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(InterfacesTest, IPv6ListHoldsOnlyIPv6AddressesWithTheLoopbackAmongThem)
{
    ASSERT_TRUE(QELOsapiInterfaces_getIPv6Interfaces(&buffer_, &size_, &descriptions_, &count_, 0, QEL_FALSE));
    if (count_ == 0) {
        GTEST_SKIP() << "no IPv6 address on this host";
    }
    const struct sockaddr_in6 loopbackAddress = v6("::1");
    const QELOsapiSocket_InterfaceDescription *loopback = nullptr;
    for (int32_t i = 0; i < count_; ++i) {
        const struct sockaddr_in6 *address = (const struct sockaddr_in6 *)descriptions_[i].address;
        ASSERT_EQ(address->sin6_family, AF_INET6);
        EXPECT_EQ(descriptions_[i].index, if_nametoindex(descriptions_[i].name)) << descriptions_[i].name;
        if (memcmp(&address->sin6_addr, &loopbackAddress.sin6_addr, sizeof(loopbackAddress.sin6_addr)) == 0) {
            loopback = &descriptions_[i];
        }
    }
    if (loopback == nullptr) {
        GTEST_SKIP() << "the loopback interface has no IPv6 address here";
    }
    EXPECT_STREQ(loopback->name, "lo");
    EXPECT_NE(loopback->flags & QEL_OSAPI_INTERFACE_FLAG_LOOPBACK, 0u);
    EXPECT_EQ(LogCapture::joined(), "");
}

TEST_F(InterfacesTest, BuffersAreReusedAcrossCallsAndWantedFlagsFilter)
{
    ASSERT_TRUE(QELOsapiInterfaces_getInterfaces(&buffer_, &size_, &descriptions_, &count_,
                                                 QEL_OSAPI_INTERFACE_FAMILY_IPV4, 0, QEL_FALSE, nullptr));
    void *firstBuffer = buffer_;
    int32_t all = count_;
    ASSERT_TRUE(QELOsapiInterfaces_getInterfaces(&buffer_, &size_, &descriptions_, &count_,
                                                 QEL_OSAPI_INTERFACE_FAMILY_IPV4, QEL_OSAPI_INTERFACE_FLAG_LOOPBACK,
                                                 QEL_FALSE, nullptr));
    EXPECT_EQ(buffer_, firstBuffer);
    EXPECT_LE(count_, all);
    for (int32_t i = 0; i < count_; ++i) {
        EXPECT_NE(descriptions_[i].flags & QEL_OSAPI_INTERFACE_FLAG_LOOPBACK, 0u);
    }
}

TEST_F(InterfacesTest, SystemFlagsMapToDescriptionFlags)
{
    const struct {
        unsigned int system;
        uint32_t expected;
    } cases[] = {
        {IFF_UP | IFF_RUNNING | IFF_LOOPBACK, 0x25},
        {IFF_UP | IFF_RUNNING | IFF_MULTICAST | IFF_BROADCAST, 0x33},
        {IFF_UP | 0x20000u /* dormant */, 0x3},
        {IFF_UP, 0x2},
        {IFF_MULTICAST, 0x12},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QELOsapiInterfaces_flagsFromSystem(c.system), c.expected) << std::hex << c.system;
    }
}

TEST_F(InterfacesTest, BadArgumentsAreRefused)
{
    int32_t size = 64;
    EXPECT_FALSE(QELOsapiInterfaces_getInterfaces(&buffer_, &size, &descriptions_, &count_,
                                                  QEL_OSAPI_INTERFACE_FAMILY_IPV4, 0, QEL_FALSE, nullptr));
    EXPECT_FALSE(QELOsapiInterfaces_getInterfaces(&buffer_, &size_, &descriptions_, &count_, 3, 0, QEL_FALSE, nullptr));
    EXPECT_EQ(LogCapture::joined(), "QELOsapiInterfaces_getInterfaces:!inconsistent buffer size\n"
                                    "QELOsapiInterfaces_getInterfaces:!family not supported\n");
}

TEST_F(InterfacesTest, AddressesOrderByFamilyThenBytes)
{
    struct sockaddr_in a = v4("10.0.0.1");
    struct sockaddr_in b = v4("10.0.0.2");
    struct sockaddr_in c = v4("9.255.255.255");
    struct sockaddr_in6 d = v6("fe80::1");
    struct sockaddr_in6 e = v6("fe80::2");
    const struct {
        const void *left;
        const void *right;
        int expected;
    } cases[] = {{&a, &b, -1}, {&b, &a, 1}, {&a, &a, 0}, {&c, &a, -1},
                 {&a, &d, -1}, {&d, &e, -1}, {&e, &d, 1}, {&d, &d, 0}};
    for (const auto &cs : cases) {
        EXPECT_EQ(QELOsapiSocketAddress_compare((const struct sockaddr *)cs.left, (const struct sockaddr *)cs.right),
                  cs.expected);
    }
}
