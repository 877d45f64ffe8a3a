#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "netio/Locator.h"
#include "NetioLogCapture.h"

namespace {

QELNetioLocator locatorOf(int32_t kind, uint32_t port)
{
    QELNetioLocator locator = QEL_NETIO_LOCATOR_INVALID;
    locator.kind = kind;
    locator.port = port;
    locator.address[12] = 10;
    locator.address[15] = 1;
    return locator;
}

struct TextCase {
    int32_t kind;
    const char *alias;
    const char *expected;
};

const TextCase kTextCases[] = {
    {QEL_NETIO_LOCATOR_KIND_UDPv4, nullptr, "udpv4://10.0.0.1:7400"},
    {QEL_NETIO_LOCATOR_KIND_UDPv6, nullptr, "udpv6://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {QEL_NETIO_LOCATOR_KIND_SHMEM, nullptr, "shmem://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {QEL_NETIO_LOCATOR_KIND_WAN, nullptr, "wan://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {QEL_NETIO_LOCATOR_KIND_TLSV4_WAN, nullptr, "tlsv4_wan://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    /* The older kinds print by number alone: shared memory 2 reads as UDPv6. */
    {QEL_NETIO_LOCATOR_KIND_SHMEM_510, nullptr, "udpv6://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {99, "foo", "foo://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {99, nullptr, "99://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
    {99, "", "99://0000:0000:0000:0000:0000:0000:0A00:0001:7400"},
};

} // namespace

TEST(LocatorString, TextOfEveryScheme)
{
    for (const TextCase &c : kTextCases) {
        QELNetioLocator locator = locatorOf(c.kind, 7400);
        QELNetioAliasList aliases = {};
        if (c.alias != nullptr) {
            QELNetioAliasList_append(&aliases, c.alias);
        }
        char text[QEL_NETIO_LOCATOR_STRING_LENGTH_MAX];
        ASSERT_TRUE(QELNetioLocator_toString(&locator, c.alias != nullptr ? &aliases : nullptr, text,
                                             (int32_t)sizeof(text)))
            << c.expected;
        EXPECT_STREQ(c.expected, text);
        /* Exactly the text and its terminator fit; one less does not. */
        int32_t needed = (int32_t)strlen(c.expected) + 1;
        EXPECT_FALSE(QELNetioLocator_toString(&locator, &aliases, text, needed - 1)) << c.expected;
    }
}

TEST(LocatorString, SmallBuffersFailAtEachStep)
{
    QELNetioLocator locator = locatorOf(QEL_NETIO_LOCATOR_KIND_UDPv4, 7400);
    char text[64];
    EXPECT_FALSE(QELNetioLocator_toString(&locator, nullptr, text, 8));   /* scheme */
    EXPECT_FALSE(QELNetioLocator_toString(&locator, nullptr, text, 23));  /* address needs 16 */
    EXPECT_TRUE(QELNetioLocator_toString(&locator, nullptr, text, 24));
    QELNetioLocator wide = locator;
    memset(wide.address + 12, 255, 4);
    EXPECT_FALSE(QELNetioLocator_toString(&wide, nullptr, text, 29)); /* port needs 7 after 23 */
    EXPECT_TRUE(QELNetioLocator_toString(&wide, nullptr, text, 30));
    EXPECT_STREQ("udpv4://255.255.255.255:7400", text);
    QELNetioLocator unknown = locatorOf(99, 1);
    EXPECT_FALSE(QELNetioLocator_toString(&unknown, nullptr, text, 13)); /* "%d://" asks 14 */
}

TEST(LocatorString, PrintShowsNameTextAndEncapsulations)
{
    NetioLogCapture log;
    QELNetioLocatorInfo info = {};
    info.locator = locatorOf(QEL_NETIO_LOCATOR_KIND_UDPv4, 7400);
    const uint16_t ids[] = {1, 2};
    QELNetioLocator_addEncapsulations(&info.locator, 2, ids, nullptr);
    info.transport_priority = 3;
    QELNetioAliasList_append(&info.aliasList, "udpv4");
    QELNetioLocatorInfo_print(&info, "info", 0);
    EXPECT_TRUE(log.contains("info: locator: udpv4://10.0.0.1:7400\n")) << log.output();
    EXPECT_TRUE(log.contains("encapsulation[1]: 2\n")) << log.output();
    EXPECT_TRUE(log.contains("   transport_priority: 3\n")) << log.output();
    EXPECT_TRUE(log.contains("   aliasList: udpv4\n")) << log.output();
}

TEST(AliasList, AppendJoinsWithCommaAndRefusesOverflow)
{
    NetioLogCapture log;
    QELNetioAliasList list = {};
    EXPECT_TRUE(QELNetioAliasList_append(&list, "a"));
    EXPECT_TRUE(QELNetioAliasList_append(&list, nullptr));
    EXPECT_TRUE(QELNetioAliasList_append(&list, "b"));
    EXPECT_STREQ("a,b", list.text);

    QELNetioAliasList full = {};
    memset(full.text, 'x', 128);
    EXPECT_FALSE(QELNetioAliasList_append(&full, "y"));
    EXPECT_EQ("", log.output());
    EXPECT_EQ(128u, strlen(full.text));

    QELNetioAliasList nearlyFull = {};
    memset(nearlyFull.text, 'x', 120);
    EXPECT_FALSE(QELNetioAliasList_append(&nearlyFull, "0123456789"));
    EXPECT_EQ(128u, strlen(nearlyFull.text));
    EXPECT_EQ(std::string(120, 'x') + ",0123456", std::string(nearlyFull.text));
    EXPECT_TRUE(log.contains("alias list \"" + std::string(nearlyFull.text) + "\" appended by \"0123456789\" is too long"))
        << log.output();
}

TEST(AliasList, FromLocatorStringTakesTheSchemePart)
{
    NetioLogCapture log;
    QELNetioAliasList list = {};
    QELNetioAliasList_fromLocatorString(&list, "shmem,udp://1.2.3.4");
    EXPECT_STREQ("shmem,udp", list.text);
    QELNetioAliasList_fromLocatorString(&list, "1.2.3.4");
    EXPECT_STREQ("", list.text);
    EXPECT_FALSE(log.contains("too long"));
    std::string longAlias(129, 'q');
    QELNetioAliasList_fromLocatorString(&list, (longAlias + "://x").c_str());
    EXPECT_EQ(longAlias.substr(0, 128), std::string(list.text));
    EXPECT_TRUE(log.contains("locator string too long\n")) << log.output();
}

TEST(AliasList, CompareIsOverAllOctets)
{
    QELNetioAliasList a = {};
    QELNetioAliasList b = {};
    QELNetioAliasList_append(&a, "a");
    QELNetioAliasList_append(&b, "b");
    EXPECT_EQ(-1, QELNetioAliasList_compare(&a, &b));
    EXPECT_EQ(1, QELNetioAliasList_compare(&b, &a));
    EXPECT_EQ(0, QELNetioAliasList_compare(&a, &a));
}
