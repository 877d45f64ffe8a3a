#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/Transport.h"
#include "transport/TransportLog.h"

namespace {

std::string hexText(const uint8_t *address)
{
    char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE];
    EXPECT_TRUE(HUVA_Transport_Address_to_string(address, text, sizeof(text)));
    return text;
}

TEST(TransportAddressTest, IPv4PrintsAsSixZeroGroupsAndItsOctetsInHex)
{
    uint8_t address[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(address, "192.168.1.3"));
    EXPECT_EQ("0000:0000:0000:0000:0000:0000:C0A8:0103", hexText(address));
    char small[39];
    EXPECT_FALSE(HUVA_Transport_Address_to_string(address, small, sizeof(small)));
}

TEST(TransportAddressTest, FamilyFormatLeavesTheFailureTextWhenTheBufferIsShort)
{
    uint8_t address[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(address, "192.168.1.3"));
    char text[40];
    EXPECT_FALSE(HUVA_Transport_Address_to_string_with_protocol_family_format(address, text, 15, 1));
    EXPECT_STREQ("<>", text);
    EXPECT_TRUE(HUVA_Transport_Address_to_string_with_protocol_family_format(address, text, 16, 1));
    EXPECT_STREQ("192.168.1.3", text);
    EXPECT_TRUE(HUVA_Transport_Address_to_string_with_protocol_family_format(address, text, 40, 2));
    EXPECT_STREQ("0000:0000:0000:0000:0000:0000:C0A8:0103", text);
    EXPECT_FALSE(HUVA_Transport_Address_to_string_with_protocol_family_format(address, text, 40, 3));
    EXPECT_STREQ("<>", text);
}

struct ParseCase {
    const char *text;
    bool ok;
    const char *expected; /* eight-group form when ok */
};

const ParseCase kParseCases[] = {
    {"1.2.3.4", true, "0000:0000:0000:0000:0000:0000:0102:0304"},
    {"1.2.3", false, nullptr},
    {"1.2.3.4.5", false, nullptr},
    {"256.1.1.1", false, nullptr},
    {"1..2.3", false, nullptr},
    {"1.2.3.4 ", false, nullptr},
    {"+1.2.3.4", false, nullptr},
    {"", false, nullptr},
    {"::", true, "0000:0000:0000:0000:0000:0000:0000:0000"},
    {"::1", true, "0000:0000:0000:0000:0000:0000:0000:0001"},
    {"ff02::1", true, "FF02:0000:0000:0000:0000:0000:0000:0001"},
    {"::ffff:10.0.0.1", true, "0000:0000:0000:0000:0000:FFFF:0A00:0001"},
    {"1:2:3:4:5:6:7:8", true, "0001:0002:0003:0004:0005:0006:0007:0008"},
    {"1:2:3:4:5:6:7:8:9", false, nullptr},
    {"1::2::3", false, nullptr},
    {"12345::", false, nullptr},
    {":1::", false, nullptr},
    {"1:2:3:4:5:6:7:", false, nullptr},
    {"fe80::1%eth0", false, nullptr},
    {"abcd:EF01::", true, "ABCD:EF01:0000:0000:0000:0000:0000:0000"},
};

TEST(TransportAddressTest, ParsesOnlyWellFormedIPv4AndIPv6Text)
{
    for (const ParseCase &c : kParseCases) {
        SCOPED_TRACE(c.text);
        uint8_t address[16];
        ASSERT_EQ(c.ok, HUVA_Transport_Address_from_string(address, c.text) != 0);
        if (c.ok) {
            EXPECT_EQ(c.expected, hexText(address));
        }
    }
}

TEST(TransportAddressTest, MulticastMappedAndLoopbackTests)
{
    struct Case {
        const char *text;
        bool multicast;
        bool mapped;
    } cases[] = {
        {"239.255.0.1", true, false}, {"0.0.0.0", false, false}, {"127.0.0.1", false, false},
        {"ff02::1", true, false},     {"::ffff:10.0.0.1", false, true}, {"224.0.0.0", true, false},
        {"240.0.0.1", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        uint8_t address[16];
        ASSERT_TRUE(HUVA_Transport_Address_from_string(address, c.text));
        EXPECT_EQ(c.multicast, HUVA_Transport_Address_isMulticast(address) != 0);
        EXPECT_EQ(c.mapped, HUVA_Transport_Address_isIPv4Mapped(address) != 0);
    }
    uint8_t loop[16];
    ASSERT_TRUE(HUVA_Transport_Address_from_string(loop, "::1"));
    EXPECT_TRUE(HUVA_Transport_Address_isIPv6Loopback(loop));
    ASSERT_TRUE(HUVA_Transport_Address_from_string(loop, "127.0.0.1"));
    EXPECT_TRUE(HUVA_Transport_Address_isIPv4Loopback(loop));
    EXPECT_EQ(0x7F000001u, HUVA_Transport_Address_getIPv4(loop));
}

TEST(TransportAddressTest, NetworkAddressAndMaskCutsAtTheBitBoundary)
{
    uint8_t address[16];
    memset(address, 0xAB, sizeof(address));
    HUVA_Transport_AddressMask_t pair;

    HUVA_Transport_Address_toNetworkAddressAndMask(&pair, address, 32);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(i < 12 ? 0xFF : 0x00, pair.mask[i]) << i;
        EXPECT_EQ(i < 12 ? 0xAB : 0x00, pair.address[i]) << i;
    }
    HUVA_Transport_Address_toNetworkAddressAndMask(&pair, address, 128);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, pair.mask[i]);
    HUVA_Transport_Address_toNetworkAddressAndMask(&pair, address, -96);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(i >= 12 ? 0xFF : 0x00, pair.mask[i]) << i;
    HUVA_Transport_Address_toNetworkAddressAndMask(&pair, address, 28); /* 100 prefix bits: 12 bytes and 4 bits */
    EXPECT_EQ(0xF0, pair.mask[12]);
    EXPECT_EQ(0xA0, pair.address[12]);
    EXPECT_EQ(0x00, pair.mask[13]);
    HUVA_Transport_Address_toNetworkAddressAndMask(&pair, address, -28);
    EXPECT_EQ(0x0F, pair.mask[3]);
    EXPECT_EQ(0x0B, pair.address[3]);
    EXPECT_EQ(0xFF, pair.mask[4]);
}

TEST(TransportAddressTest, LowBitsEqualComparesOnlyTheLastBits)
{
    uint8_t a[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 10, 0, 0, 1};
    uint8_t b[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 0, 0, 1};
    EXPECT_TRUE(HUVA_Transport_Address_lowBitsEqual(a, b, 32));
    EXPECT_FALSE(HUVA_Transport_Address_lowBitsEqual(a, b, 33));
    EXPECT_FALSE(HUVA_Transport_Address_lowBitsEqual(a, b, 128));
    b[15] = 3;
    EXPECT_TRUE(HUVA_Transport_Address_lowBitsEqual(a, b, 1));
    EXPECT_FALSE(HUVA_Transport_Address_lowBitsEqual(a, b, 2));
}

TEST(TransportAddressTest, SocketUtilConvertsNumericTextAndRejectsAnUnknownFamily)
{
    LogCapture capture;
    uint8_t address[16];
    ASSERT_TRUE(HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(address, "127.0.0.1", 1));
    EXPECT_EQ(0x7F000001u, HUVA_Transport_Address_getIPv4(address));
    ASSERT_TRUE(HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(address, "::1", 2));
    EXPECT_TRUE(HUVA_Transport_Address_isIPv6Loopback(address));
    EXPECT_FALSE(HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(address, "::1", 3));
}

/* A name is resolved, and what an earlier conversion left in the address is not kept. */
TEST(TransportAddressTest, SocketUtilResolvesAHostNameAndConvertsSocketAddresses)
{
    LogCapture capture;
    uint8_t address[16];
    memset(address, 0xEE, sizeof(address));
    ASSERT_TRUE(HUVA_Transport_SocketUtil_StringAddress_to_transportAddress(address, "localhost", 1));
    const uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 127, 0, 0, 1};
    EXPECT_EQ(0, memcmp(loopback, address, 16));

    struct sockaddr_in v4;
    memset(&v4, 0, sizeof(v4));
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(0x0A010203);
    memset(address, 0xEE, sizeof(address));
    ASSERT_TRUE(HUVA_Transport_SocketUtil_Address_to_transportAddress((const struct sockaddr *)&v4, address, 1));
    const uint8_t expected4[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 1, 2, 3};
    EXPECT_EQ(0, memcmp(expected4, address, 16));

    struct sockaddr_in6 v6;
    memset(&v6, 0, sizeof(v6));
    v6.sin6_family = AF_INET6;
    ASSERT_EQ(1, inet_pton(AF_INET6, "2001:db8::9", &v6.sin6_addr));
    ASSERT_TRUE(HUVA_Transport_SocketUtil_Address_to_transportAddress((const struct sockaddr *)&v6, address, 2));
    EXPECT_EQ(0, memcmp(&v6.sin6_addr, address, 16));
    EXPECT_FALSE(HUVA_Transport_SocketUtil_Address_to_transportAddress((const struct sockaddr *)&v6, address, 3));
}

} // namespace
