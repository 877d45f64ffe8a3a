#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include "log/LogCapture.h"
#include "osapi/InterfaceTracker.h"
#include "osapi/OsapiLogMessages.h"

namespace {

struct Addresses {
    struct sockaddr_in shared4;
    struct sockaddr_in other4;
    struct sockaddr_in6 shared6;
    Addresses()
    {
        memset(this, 0, sizeof(*this));
        shared4.sin_family = AF_INET;
        inet_pton(AF_INET, "192.168.1.5", &shared4.sin_addr);
        other4.sin_family = AF_INET;
        inet_pton(AF_INET, "192.168.1.6", &other4.sin_addr);
        shared6.sin6_family = AF_INET6;
        inet_pton(AF_INET6, "fd00::5", &shared6.sin6_addr);
    }
};

const uint32_t kUpRunning = QEL_OSAPI_INTERFACE_FLAG_UP | QEL_OSAPI_INTERFACE_FLAG_RUNNING;
const uint32_t kBroadcast = QEL_OSAPI_INTERFACE_FLAG_BROADCAST;
const uint32_t kMulticast = QEL_OSAPI_INTERFACE_FLAG_MULTICAST;

} // namespace

TEST(InterfaceTrackerMergeTest, EqualAddressesFoldByTheRules)
{
    Addresses at;
    const sockaddr *shared = (const sockaddr *)&at.shared4;
    struct Case {
        QELOsapiSocket_InterfaceDescription a;
        QELOsapiSocket_InterfaceDescription b;
        QELOsapiSocket_InterfaceDescription expected;
    };
    const Case cases[] = {
        /* One up and running, one down: the up one wins, whichever comes first. */
        {{"eth0", 2, shared, kBroadcast}, {"eth1", 5, shared, kUpRunning | kBroadcast},
         {"eth1", 5, shared, kUpRunning | kBroadcast}},
        {{"eth1", 5, shared, kUpRunning | kBroadcast}, {"eth0", 2, shared, kBroadcast},
         {"eth1", 5, shared, kUpRunning | kBroadcast}},
        /* Both up and running, different multicast capability: both flags, the multicast one's lower index. */
        {{"eth1", 5, shared, kUpRunning | kBroadcast}, {"eth0", 2, shared, kUpRunning | kBroadcast | kMulticast},
         {"eth0", 2, shared, kUpRunning | kBroadcast | kMulticast}},
        {{"eth0", 2, shared, kUpRunning | kBroadcast}, {"eth1", 5, shared, kUpRunning | kBroadcast | kMulticast},
         {"eth0", 2, shared, kUpRunning | kBroadcast | kMulticast}},
        /* Equal flags: the lower index. */
        {{"eth1", 5, shared, kUpRunning}, {"eth0", 2, shared, kUpRunning}, {"eth0", 2, shared, kUpRunning}},
        /* Up but not running against up and running. */
        {{"eth0", 2, shared, QEL_OSAPI_INTERFACE_FLAG_UP}, {"eth1", 5, shared, kUpRunning},
         {"eth1", 5, shared, kUpRunning}},
    };
    for (const Case &c : cases) {
        QELOsapiSocket_InterfaceDescription list[2] = {c.a, c.b};
        int32_t count = 2;
        QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(list, &count);
        ASSERT_EQ(count, 1);
        EXPECT_STREQ(list[0].name, c.expected.name);
        EXPECT_EQ(list[0].index, c.expected.index);
        EXPECT_EQ(list[0].flags, c.expected.flags);
    }
}

TEST(InterfaceTrackerMergeTest, RunningButNotUpKeepsTheCommonFlagsWithAWarning)
{
    LogCapture capture;
    QELOsapiLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
    Addresses at;
    const sockaddr *shared = (const sockaddr *)&at.shared4;
    QELOsapiSocket_InterfaceDescription list[2] = {
        {"eth0", 2, shared, QEL_OSAPI_INTERFACE_FLAG_RUNNING | kBroadcast | kMulticast},
        {"eth1", 5, shared, kBroadcast}};
    int32_t count = 2;
    QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(list, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].flags, kBroadcast);
    EXPECT_EQ(LogCapture::joined(),
              "QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe:Found network interface running but not up.\n");
}

TEST(InterfaceTrackerMergeTest, IPv6DuplicatesAndDistinctAddressesStay)
{
    Addresses at;
    QELOsapiSocket_InterfaceDescription list[4] = {
        {"eth0", 2, (const sockaddr *)&at.shared6, kUpRunning},
        {"eth1", 3, (const sockaddr *)&at.shared6, kUpRunning},
        {"eth2", 4, (const sockaddr *)&at.shared4, kUpRunning},
        {"eth3", 5, (const sockaddr *)&at.other4, kUpRunning},
    };
    int32_t count = 4;
    QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(list, &count);
    EXPECT_EQ(count, 4);
}

TEST(InterfaceTrackerMergeTest, LastEntryTakesTheFoldedPlaceAndIsExaminedAgain)
{
    Addresses at;
    const sockaddr *shared = (const sockaddr *)&at.shared4;
    QELOsapiSocket_InterfaceDescription list[4] = {
        {"a", 4, shared, kUpRunning},
        {"b", 3, shared, kUpRunning},
        {"c", 9, (const sockaddr *)&at.other4, kUpRunning},
        {"d", 1, shared, kUpRunning},
    };
    int32_t count = 4;
    QELOsapiInterfaceTracker_mergeDuplicatedInterfacesUnsafe(list, &count);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(list[0].name, "d");
    EXPECT_EQ(list[0].index, 1u);
    EXPECT_STREQ(list[1].name, "c");
}
