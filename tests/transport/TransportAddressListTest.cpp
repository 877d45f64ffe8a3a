#include <gtest/gtest.h>

#include <string>

#include "log/LogCapture.h"
#include "transport/Transport.h"

namespace {

TEST(TransportAddressListTest, CountsSingleAddressesAndRanges)
{
    LogCapture capture;
    const char *list = "239.255.0.1, [239.255.0.10,239.255.0.12]";
    int32_t count = 0;
    ASSERT_TRUE(HUVA_Transport_get_number_of_addresses_in_string(list, &count));
    EXPECT_EQ(4, count);
    char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
    const char *expected[] = {"239.255.0.1", "239.255.0.10", "239.255.0.11", "239.255.0.12"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(HUVA_Transport_get_address(list, i, text)) << i;
        EXPECT_STREQ(expected[i], text);
    }
    EXPECT_FALSE(HUVA_Transport_get_address(list, 4, text));
}

TEST(TransportAddressListTest, MalformedListsFailWithCountMinusOne)
{
    LogCapture capture;
    const char *bad[] = {"[239.255.0.12,239.255.0.10]", "[239.255.0.1,239.255.0.2", "foo",
                         "[ff02::1,ff03::2]", "[ff02::3,ff02::1]", "[239.255.0.1,ff02::1]"};
    for (const char *list : bad) {
        SCOPED_TRACE(list);
        int32_t count = 0;
        EXPECT_FALSE(HUVA_Transport_get_number_of_addresses_in_string(list, &count));
        EXPECT_EQ(-1, count);
    }
}

/*
 * [0.0.0.1,127.255.255.255] holds 2147483647 addresses, the largest count there is: an address found in or
 * after it must not push the count of what was walked past that limit.
 */
TEST(TransportAddressListTest, AnAddressAtTheLargestCountIsFound)
{
    LogCapture capture;
    struct Case {
        const char *list;
        int32_t index;
        const char *expected;
    };
    const Case cases[] = {
        {"239.255.0.1, [0.0.0.1,127.255.255.255]", 1, "0.0.0.1"},
        {"[ff02::1,ff02::2], [0.0.0.1,127.255.255.255]", 2147483646, "127.255.255.253"},
        {"[0.0.0.1,127.255.255.255], 239.255.0.1", 2147483646, "127.255.255.255"},
        {"[0.0.0.1,127.255.255.255], 239.255.0.1", 2147483647, "239.255.0.1"},
        {"[0.0.0.1,127.255.255.255], [ff02::1,ff02::2]", 2147483647, "ff02::0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.list) + " @" + std::to_string(c.index));
        char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE] = "";
        ASSERT_TRUE(HUVA_Transport_get_address(c.list, c.index, text));
        EXPECT_STREQ(c.expected, text);
    }
    int32_t count = 0;
    EXPECT_FALSE(HUVA_Transport_get_number_of_addresses_in_string("[0.0.0.1,127.255.255.255], 239.255.0.1", &count));
    EXPECT_EQ(-1, count);
}

/*
 * A single element is handed back as written, and leading zeros keep an address valid at any length: one too long
 * for the caller's text must be refused, since its cut form can be another valid address (the 64 characters
 * ending in "239.255.0.10" cut to 63 read as 239.255.0.1).
 */
TEST(TransportAddressListTest, AnElementTooLongForTheTextIsRefusedNotCut)
{
    LogCapture capture;
    struct Case {
        size_t zeros;
        bool fits;
    };
    const Case cases[] = {
        {HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE - 13, true},
        {HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE - 12, false},
        {HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE + 20, false},
    };
    for (const Case &c : cases) {
        const std::string element = std::string(c.zeros, '0') + "239.255.0.10";
        const std::string list = "239.255.0.1, " + element;
        SCOPED_TRACE(element.size());
        int32_t count = 0;
        ASSERT_TRUE(HUVA_Transport_get_number_of_addresses_in_string(list.c_str(), &count));
        EXPECT_EQ(2, count);
        char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE] = "";
        if (c.fits) {
            ASSERT_TRUE(HUVA_Transport_get_address(list.c_str(), 1, text));
            EXPECT_EQ(element, text);
        } else {
            EXPECT_FALSE(HUVA_Transport_get_address(list.c_str(), 1, text));
        }
        ASSERT_TRUE(HUVA_Transport_get_address(list.c_str(), 0, text));
        EXPECT_STREQ("239.255.0.1", text);
    }
}

TEST(TransportAddressListTest, RangeSizeOfIPv4AndIPv6)
{
    LogCapture capture;
    char text[HUVA_TRANSPORT_ADDRESS_LIST_ELEMENT_SIZE];
    int32_t size = 0;
    ASSERT_TRUE(HUVA_Transport_get_range_size("ff02::1", "ff02::3", 0, 1, text, &size));
    EXPECT_EQ(3, size);
    EXPECT_STREQ("ff02::0002", text);
    EXPECT_FALSE(HUVA_Transport_get_range_size("239.255.0.12", "239.255.0.10", 0, 0, nullptr, &size));
    EXPECT_EQ(-1, size);
    ASSERT_TRUE(HUVA_Transport_get_range_size("239.255.0.255", "239.255.1.1", 5, 6, text, &size));
    EXPECT_EQ(3, size);
    EXPECT_STREQ("239.255.1.0", text);
    EXPECT_FALSE(HUVA_Transport_get_range_size("x", "y", 0, 0, nullptr, &size));
    EXPECT_EQ(-1, size);
}

} // namespace
