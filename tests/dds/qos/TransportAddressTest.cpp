#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dds/qos/TransportAddress.h"
#include "netio/Configurator.h"
#include "transport/Transport.h"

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
    char aliasBuffer[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1];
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

namespace {

struct AddressListRow {
    const char *text;
    int valid;
    DDS_Long count;
};

const AddressListRow ADDRESS_LIST_ROWS[] = {
    {"239.0.0.1", 1, 1},
    {"239.0.0.1, [239.0.0.5,239.0.0.7],ff02::1", 1, 5},
    {"[239.255.0.1,239.255.0.10]", 1, 10},
    {"[ff02::1,ff02::100]", 1, 256},
    {"", 1, 0},
    {" , ,", 0, 0},
    {"[239.0.0.7,239.0.0.5]", 0, 0},
    {"[239.0.0.1,239.0.0.5", 0, 0},
    {"[239.0.0.1,ff02::1]", 0, 0},
    {"[239.0.0.1]", 0, 0},
    {"host.name", 0, 0},
    {"[::,ffff::]", 0, 0},
};

} // namespace

TEST(TransportAddressTest, AddressListsAreCountedWithTheirRanges)
{
    for (const AddressListRow &row : ADDRESS_LIST_ROWS) {
        DDS_Long count = -7;
        EXPECT_EQ(row.valid, HUVA_Transport_get_number_of_addresses_in_string(row.text, &count)) << row.text;
        if (row.valid) {
            EXPECT_EQ(row.count, count) << row.text;
        }
    }
}

TEST(TransportAddressTest, AddressByIndexExpandsRanges)
{
    const char *list = "239.0.0.1, [239.0.0.5,239.0.0.7],ff02::1,::ffff:192.168.100.200";
    char buffer[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
    static const char *const EXPECTED[] = {"239.0.0.1", "239.0.0.5", "239.0.0.6", "239.0.0.7", "ff02::1",
                                           "::ffff:192.168.100.200"};
    for (DDS_Long i = 0; i < 6; i++) {
        ASSERT_EQ(1, HUVA_Transport_get_address(list, i, buffer)) << i;
        EXPECT_STREQ(EXPECTED[i], buffer);
    }
    EXPECT_EQ(0, HUVA_Transport_get_address(list, 6, buffer));
    EXPECT_EQ(0, HUVA_Transport_get_address(list, -1, buffer));
}
