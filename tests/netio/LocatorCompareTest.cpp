#include <gtest/gtest.h>
#include <string.h>

#include "netio/Locator.h"
#include "netio/NetioLog.h"

namespace {

QELNetioLocator ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint32_t port)
{
    QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
    locator.kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    locator.address[12] = a;
    locator.address[13] = b;
    locator.address[14] = c;
    locator.address[15] = d;
    locator.port = port;
    return locator;
}

} // namespace

TEST(LocatorCompare, KindThenAddressThenPort)
{
    QELNetioLocator base = ipv4(10, 0, 0, 1, 7400);
    QELNetioLocator otherKind = base;
    otherKind.kind = QEL_NETIO_LOCATOR_KIND_SHMEM;
    QELNetioLocator otherPort = ipv4(10, 0, 0, 1, 7401);
    EXPECT_EQ(0, QELNetioLocator_compare(&base, &base));
    EXPECT_EQ(-1, QELNetioLocator_compare(&base, &otherKind));
    EXPECT_EQ(1, QELNetioLocator_compare(&otherKind, &base));
    EXPECT_EQ(-1, QELNetioLocator_compare(&base, &otherPort));
    QELNetioLocator lowKindHighPort = ipv4(10, 0, 0, 1, 9999);
    EXPECT_EQ(-1, QELNetioLocator_compare(&lowKindHighPort, &otherKind));
}

TEST(LocatorCompare, AddressWordsAreReadInHostOrder)
{
    /* 10.0.0.2 against 11.0.0.1: on a little-endian host the last octet weighs most. */
    QELNetioLocator a = ipv4(10, 0, 0, 2, 1);
    QELNetioLocator b = ipv4(11, 0, 0, 1, 1);
    uint32_t wordA;
    uint32_t wordB;
    memcpy(&wordA, a.address + 12, 4);
    memcpy(&wordB, b.address + 12, 4);
    EXPECT_EQ(wordA < wordB ? -1 : 1, QELNetioLocator_compare(&a, &b));
}

TEST(LocatorCompare, EncapsulationsCountOnlyWhenAsked)
{
    QELNetioLocator a = ipv4(10, 0, 0, 1, 7400);
    QELNetioLocator b = a;
    const uint16_t idsA[] = {1, 2};
    const uint16_t idsB[] = {1, 3};
    QELNetioLocator_addEncapsulations(&a, 2, idsA, nullptr);
    QELNetioLocator_addEncapsulations(&b, 2, idsB, nullptr);
    EXPECT_EQ(0, QELNetioLocator_compare(&a, &b));
    EXPECT_EQ(-1, QELNetioLocator_compareWithEncapsulations(&a, &b));
    EXPECT_EQ(0, QELNetioLocator_compareEx(&a, &b, QEL_FALSE));
    QELNetioLocator c = ipv4(10, 0, 0, 1, 7400);
    QELNetioLocator_addEncapsulations(&c, 1, idsA, nullptr);
    EXPECT_EQ(1, QELNetioLocator_compareWithEncapsulations(&a, &c)); /* two ids after one */
}

TEST(LocatorCompare, AddEncapsulationsSkipsListedAndOverflowsPastEight)
{
    QELNetioLocator locator = ipv4(1, 2, 3, 4, 5);
    const uint16_t eight[] = {1, 2, 3, 4, 5, 6, 7, 8};
    QELBool overflow = QEL_TRUE;
    QELNetioLocator_addEncapsulations(&locator, 8, eight, &overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(8, locator.encapsulationCount);
    const uint16_t again[] = {3};
    QELNetioLocator_addEncapsulations(&locator, 1, again, &overflow);
    EXPECT_FALSE(overflow);
    EXPECT_EQ(8, locator.encapsulationCount);
    const uint16_t ninth[] = {9};
    QELNetioLocator_addEncapsulations(&locator, 1, ninth, &overflow);
    EXPECT_TRUE(overflow);
    EXPECT_EQ(8, locator.encapsulationCount);
    EXPECT_EQ(8, locator.encapsulations[7]);
}

TEST(LocatorCompare, IsInArrayAndMulticast)
{
    QELNetioLocator array[] = {ipv4(10, 0, 0, 1, 1), ipv4(10, 0, 0, 2, 1)};
    QELNetioLocator probe = ipv4(10, 0, 0, 2, 1);
    EXPECT_TRUE(QELNetioLocator_isInArray(array, 2, &probe));
    EXPECT_FALSE(QELNetioLocator_isInArray(array, 1, &probe));
    QELNetioLocator group = ipv4(239, 255, 0, 1, 7400);
    EXPECT_TRUE(QELNetioLocator_isMulticast(&group));
    EXPECT_FALSE(QELNetioLocator_isMulticast(&probe));
    QELNetioLocator v6 = QEL_NETIO_LOCATOR_INVALID;
    v6.address[0] = 0xFF;
    EXPECT_TRUE(QELNetioLocator_isMulticast(&v6));
    v6.address[0] = 0xFE;
    EXPECT_FALSE(QELNetioLocator_isMulticast(&v6));
}

TEST(LocatorCompare, ResourceKeyHeadSortsBeforeItsResources)
{
    QELNetioLocatorResourceKey head = {};
    head.locatorInfo.locator = ipv4(10, 0, 0, 1, 7400);
    head.resourceWR = REDA_WEAK_REFERENCE_INITIALIZER;
    QELNetioLocatorResourceKey resource = head;
    resource.resourceWR.slot = 0;
    resource.resourceWR.epoch = 1;
    QELNetioLocatorResourceKey nextLocator = head;
    nextLocator.locatorInfo.locator.port = 7401;
    EXPECT_EQ(-1, QELNetioLocatorResourceKey_compare(&head, &resource));
    EXPECT_EQ(-1, QELNetioLocatorResourceKey_compare(&resource, &nextLocator));
    QELNetioLocatorResourceKey aliased = head;
    ASSERT_TRUE(QELNetioAliasList_append(&aliased.locatorInfo.aliasList, "udp"));
    EXPECT_EQ(-1, QELNetioLocatorResourceKey_compare(&head, &aliased));
    QELNetioLocatorResourceKey prioritized = head;
    prioritized.locatorInfo.transport_priority = -1;
    EXPECT_EQ(1, QELNetioLocatorResourceKey_compare(&head, &prioritized));
}

TEST(NetioLog, CodesAreUnique)
{
    const uint32_t codes[] = {
#define QEL_TEST_CODE(NAME, CODE, FORMAT) CODE,
        QEL_NETIO_LOG_MESSAGES(QEL_TEST_CODE)
#undef QEL_TEST_CODE
    };
    for (size_t i = 0; i < sizeof(codes) / sizeof(codes[0]); ++i) {
        EXPECT_EQ(0x209u, codes[i] >> 16);
        for (size_t j = i + 1; j < sizeof(codes) / sizeof(codes[0]); ++j) {
            EXPECT_NE(codes[i], codes[j]);
        }
    }
}
