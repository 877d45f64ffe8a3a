#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/TransportAddress.h"

TEST(TransportAddressTest, AddressTexts)
{
    DDS_Octet address[16];
    memset(address, 0xAA, sizeof(address));
    ASSERT_TRUE(HUVA_Transport_Address_from_string(address, "192.168.1.20"));
    static const DDS_Octet V4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 192, 168, 1, 20};
    EXPECT_EQ(0, memcmp(V4, address, 16));
    ASSERT_TRUE(HUVA_Transport_Address_from_string(address, "ff02::1"));
    EXPECT_EQ(0xFF, address[0]);
    EXPECT_EQ(0x01, address[15]);
    EXPECT_FALSE(HUVA_Transport_Address_from_string(address, "host.name"));
    EXPECT_FALSE(HUVA_Transport_Address_from_string(address, ""));
    EXPECT_FALSE(HUVA_Transport_Address_from_string(address, nullptr));
}

TEST(TransportAddressTest, LocatorStringsSplitAtTheSeparator)
{
    char aliasBuffer[QEL_NETIO_ALIAS_MAX_LENGTH + 1];
    const char *alias = "unset";
    const char *address = nullptr;
    ASSERT_TRUE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, "udpv4://10.0.0.1", "://"));
    EXPECT_STREQ("udpv4", alias);
    EXPECT_STREQ("10.0.0.1", address);
    ASSERT_TRUE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, "10.0.0.1", "://"));
    EXPECT_EQ(nullptr, alias);
    EXPECT_STREQ("10.0.0.1", address);
    ASSERT_TRUE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, "shmem://", "://"));
    EXPECT_STREQ("", address);
    EXPECT_FALSE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, "://10.0.0.1", "://"));
    const std::string longest = std::string(128, 'a') + "://x";
    EXPECT_TRUE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, longest.c_str(), "://"));
    EXPECT_EQ(128u, strlen(alias));
    const std::string overlong = std::string(129, 'a') + "://x";
    EXPECT_FALSE(QELNetioConfigurator_splitLocatorString(&alias, &address, aliasBuffer, overlong.c_str(), "://"));
}
