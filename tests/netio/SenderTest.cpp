#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "NetioLogCapture.h"
#include "netio/ConfiguratorI.h"
#include "netio/SenderI.h"

namespace {

class SenderTest : public NetioFixture {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        createSender(nullptr);
    }
    void TearDown() override
    {
        if (sender != nullptr) {
            EXPECT_TRUE(QELNetioSender_shutdown(sender, worker));
            REDADatabase_cleanup(database, nullptr, worker);
            EXPECT_EQ(1, senderStopped);
            QELNetioSender_delete(sender, worker);
        }
        NetioFixture::TearDown();
    }
    void createSender(const QELNetioSenderProperty *property)
    {
        QELNetioSenderListener listener = {&SenderTest::onStopped, this};
        sender = QELNetioSender_new(nullptr, tableArea, database, &listener, configurator, property, worker);
        ASSERT_NE(nullptr, sender);
    }
    static void onStopped(QELNetioSender *, void *parameter, REDAWorker *) { ++((SenderTest *)parameter)->senderStopped; }
    void setUp(FakeTransport &fake, const char *aliases = nullptr)
    {
        QELNetioAliasList list;
        memset(&list, 0, sizeof(list));
        if (aliases != nullptr) strcpy(list.text, aliases);
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, configurator, &list, nullptr, nullptr,
                                                                  &fake.plugin, worker));
    }
    static QELNetioLocatorInfo info(int32_t kind, const char *address, uint32_t port)
    {
        QELNetioLocatorInfo result;
        memset(&result, 0, sizeof(result));
        result.locator.kind = kind;
        HUVA_Transport_Address_from_string(result.locator.address, address);
        result.locator.port = port;
        return result;
    }
    REDAWeakReference add(const QELNetioLocatorInfo &locatorInfo, QELNetioSenderDestinationGroup *group = nullptr,
                          bool expected = true)
    {
        REDAWeakReference destination;
        EXPECT_EQ(expected, QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, group,
                                                          &locatorInfo, worker) != 0);
        return destination;
    }
    QELBool send(const REDAWeakReference *destinations, int32_t count, QELNetioSenderDestinationGroup *group = nullptr)
    {
        char a[] = "RTPS";
        char b[] = "-body";
        HUVA_Transport_Buffer parts[2] = {{4, a}, {5, b}};
        return QELNetioSender_send(sender, group, destinations, count, parts, 2, 0, worker);
    }

    QELNetioSender *sender = nullptr;
    int senderStopped = 0;
    FakeTransport v4{1, "udpv4", 65507, 16};
    FakeTransport extra{1, "second", 1000, 3};
};

TEST_F(SenderTest, TheSameLocatorTwiceIsOneCountedDestination)
{
    setUp(v4);
    NetioLogCapture capture;
    REDAWeakReference first = add(info(1, "127.0.0.1", 7411));
    REDAWeakReference second = add(info(1, "127.0.0.1", 7411));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &second));
    EXPECT_TRUE(capture.contains("NetioSender_Destination reused"));
    EXPECT_EQ(1, v4.created);
    QELNetioSender_removeDestination(sender, nullptr, &first, worker);
    EXPECT_EQ(0, v4.destroyed);
    EXPECT_TRUE(capture.contains("NetioSender_Destination ref count 1"));
    QELNetioSender_removeDestination(sender, nullptr, &second, worker);
    EXPECT_EQ(1, v4.destroyed);
    EXPECT_TRUE(send(&first, 1)); /* a removed destination is skipped, and that is no failure */
    EXPECT_TRUE(v4.sent.empty());
}

TEST_F(SenderTest, TwoDestinationsShareOneSendResource)
{
    setUp(v4);
    REDAWeakReference a = add(info(1, "127.0.0.1", 7411));
    REDAWeakReference b = add(info(1, "127.0.0.1", 7412));
    EXPECT_EQ(1, v4.created);
    EXPECT_EQ(1, v4.shared);
    REDAWeakReference both[2] = {a, b};
    EXPECT_TRUE(send(both, 2));
    ASSERT_EQ(2u, v4.sent.size());
    EXPECT_EQ("RTPS-body", v4.sent[0]);
    QELNetioSender_removeDestination(sender, nullptr, &a, worker);
    EXPECT_EQ(1, v4.unshared);
    EXPECT_EQ(0, v4.destroyed);
    QELNetioSender_removeDestination(sender, nullptr, &b, worker);
    EXPECT_EQ(1, v4.destroyed);
}

TEST_F(SenderTest, ALocatorWithoutRouteFailsAndSaysSo)
{
    setUp(v4);
    NetioLogCapture capture;
    REDAWeakReference none = add(info(2, "::1", 7411), nullptr, false);
    EXPECT_EQ(nullptr, none.manager);
    EXPECT_EQ(-1, none.slot);
    EXPECT_TRUE(capture.contains("no transport for destination request udpv6://")) << capture.output();
    capture.clear();
    add(info(0x1000000, "::1", 7411), nullptr, false);
    EXPECT_FALSE(capture.contains("no transport for destination request"));
}

TEST_F(SenderTest, AFullPluginArrayReportsExcessAndStillUsesEveryPlugin)
{
    FakeTransport &second = extra;
    setUp(v4);
    setUp(second, "extra");
    NetioLogCapture capture;
    HUVA_Transport_Plugin *plugins[1];
    int32_t count = 0;
    QELBool excess = QEL_FALSE;
    REDAWeakReference destination;
    QELNetioLocatorInfo locatorInfo = info(1, "127.0.0.1", 7411);
    ASSERT_TRUE(QELNetioSender_addDestination(sender, &excess, &count, plugins, 1, &destination, nullptr, &locatorInfo,
                                              worker));
    EXPECT_EQ(1, count);
    EXPECT_TRUE(excess);
    EXPECT_TRUE(capture.contains("ignoring excess plugins > capacity 1"));
    EXPECT_TRUE(send(&destination, 1));
    EXPECT_EQ(1u, v4.sent.size());
    EXPECT_EQ(1u, second.sent.size());
    int32_t size = 0;
    int32_t gather = 0;
    ASSERT_TRUE(QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, nullptr, &destination, 1, worker));
    EXPECT_EQ(1000, size);
    EXPECT_EQ(3, gather);
    ASSERT_TRUE(QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, nullptr, nullptr, 0, worker));
    EXPECT_EQ(2147483647, size);
    EXPECT_EQ(2147483647, gather);
    QELNetioLocator locator;
    ASSERT_TRUE(QELNetioSender_getLocatorFromWR(sender, &locator, &destination, worker));
    EXPECT_EQ(7411u, locator.port);
}

/*
 * A worker's cache answers as the walk does: the plug-ins' limits as they are now, the message to every resource,
 * nothing of a removed destination.
 */
TEST_F(SenderTest, TheCachedCapabilityFollowsThePluginsLimitsAndTheDestinationsRemovals)
{
    setUp(v4);
    setUp(extra, "extra");
    const QELNetioLocatorInfo locatorInfo = info(1, "127.0.0.1", 7411);
    REDAWeakReference destination = add(locatorInfo);
    QELNetioSenderDestinationCache cache;
    memset(&cache, 0, sizeof(cache));
    const int32_t unlimited = QEL_NETIO_SENDER_CAPABILITY_UNLIMITED;
    const struct {
        const char *step;
        int32_t size;
        int32_t gather;
        size_t sends; /* by each plug-in, for each way of sending */
    } steps[] = {
        {"first query", 1000, 3, 1},
        {"same destination again", 1000, 3, 1},
        {"a plug-in's limit lowered", 900, 3, 1},
        {"destination removed", unlimited, unlimited, 0},
        {"destination added again", 900, 3, 1},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        const std::string name = step.step;
        if (name == "a plug-in's limit lowered") {
            extra.property.message_size_max = 900;
        } else if (name == "destination removed") {
            QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
        } else if (name == "destination added again") {
            destination = add(locatorInfo);
        }
        int32_t size = 0;
        int32_t gather = 0;
        ASSERT_TRUE(
            QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, nullptr, &destination, 1, worker));
        EXPECT_EQ(step.size, size);
        EXPECT_EQ(step.gather, gather);
        size = gather = 0;
        ASSERT_TRUE(
            QELNetioSender_queryLeastCommonCapabilityCached(sender, &cache, &size, &gather, &destination, 1, worker));
        EXPECT_EQ(step.size, size);
        EXPECT_EQ(step.gather, gather);
        const size_t before = v4.sent.size();
        const size_t extraBefore = extra.sent.size();
        char a[] = "RTPS";
        char b[] = "-cached";
        HUVA_Transport_Buffer parts[2] = {{4, a}, {7, b}};
        EXPECT_TRUE(send(&destination, 1));
        EXPECT_TRUE(QELNetioSender_sendCached(sender, &cache, &destination, 1, parts, 2, 0, worker));
        ASSERT_EQ(before + 2 * step.sends, v4.sent.size());
        ASSERT_EQ(extraBefore + 2 * step.sends, extra.sent.size());
        if (step.sends > 0) {
            EXPECT_EQ("RTPS-cached", v4.sent.back());
            EXPECT_EQ("RTPS-cached", extra.sent.back());
        }
    }
}

TEST_F(SenderTest, AGroupHoldsEachDestinationOnceWithItsUses)
{
    setUp(v4);
    QELNetioSenderDestinationGroup *group = QELNetioSender_createDestinationGroup(sender);
    ASSERT_NE(nullptr, group);
    REDAWeakReference a = add(info(1, "127.0.0.1", 7411), group);
    add(info(1, "127.0.0.1", 7411), group);
    ASSERT_EQ(1, REDAInlineList_getSize(&group->nodes));
    EXPECT_EQ(2, ((QELNetioSenderGroupNode *)REDAInlineList_getFirst(&group->nodes))->useCount);
    EXPECT_TRUE(send(nullptr, 0, group));
    EXPECT_EQ(1u, v4.sent.size());
    QELNetioSender_removeDestination(sender, group, &a, worker);
    QELNetioSender_removeDestination(sender, group, &a, worker);
    EXPECT_EQ(0, REDAInlineList_getSize(&group->nodes));
    QELNetioSender_deleteDestinationGroup(sender, group);
}

TEST_F(SenderTest, AFailedAddUndoesThePairsItMade)
{
    QELNetioSender_shutdown(sender, worker);
    REDADatabase_cleanup(database, nullptr, worker);
    QELNetioSender_delete(sender, worker);
    senderStopped = 0;
    QELNetioSenderProperty property = QEL_NETIO_SENDER_PROPERTY_DEFAULT;
    property.groupNodeGrowth = {1, 1, 0};
    createSender(&property);
    setUp(v4);
    QELNetioSenderDestinationGroup *group = QELNetioSender_createDestinationGroup(sender);
    add(info(1, "127.0.0.1", 7411), group);
    NetioLogCapture capture;
    QELNetioLocatorInfo second = info(1, "127.0.0.1", 7412);
    add(second, group, false); /* no group node left */
    EXPECT_EQ(1, v4.unshared); /* the shared resource's extra use was given back */
    /* Nothing of the failed destination is left: adding it again makes a new head. */
    capture.clear();
    add(second);
    EXPECT_FALSE(capture.contains("reused"));
    QELNetioSender_deleteDestinationGroup(sender, group);
}

/*
 * A plug-in that refuses a send resource is passed over: the destination goes through the others (the plug-in
 * array still lists it), and only when every plug-in refuses is there no destination.
 */
TEST_F(SenderTest, APluginThatRefusesItsSendResourceIsPassedOver)
{
    setUp(v4);
    setUp(extra, "extra");
    extra.refuseCreate = true;
    NetioLogCapture capture;
    HUVA_Transport_Plugin *plugins[2] = {nullptr, nullptr};
    int32_t count = 0;
    QELBool excess = QEL_FALSE;
    REDAWeakReference destination;
    QELNetioLocatorInfo locatorInfo = info(1, "127.0.0.1", 7411);
    ASSERT_TRUE(QELNetioSender_addDestination(sender, &excess, &count, plugins, 2, &destination, nullptr, &locatorInfo,
                                              worker));
    EXPECT_TRUE(capture.contains("!create NetioSender_SendResource")) << capture.output();
    EXPECT_EQ(2, count);
    EXPECT_FALSE(excess);
    EXPECT_EQ(1, v4.created);
    EXPECT_EQ(0, extra.created);
    EXPECT_TRUE(send(&destination, 1));
    EXPECT_EQ(1u, v4.sent.size());
    EXPECT_TRUE(extra.sent.empty());
    int32_t size = 0;
    int32_t gather = 0;
    ASSERT_TRUE(QELNetioSender_queryLeastCommonCapability(sender, &size, &gather, nullptr, &destination, 1, worker));
    EXPECT_EQ(65507, size); /* the refusing plug-in's smaller limits do not count */
    EXPECT_EQ(16, gather);
    QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
    EXPECT_EQ(1, v4.destroyed);

    v4.refuseCreate = true;
    capture.clear();
    REDAWeakReference none = add(info(1, "127.0.0.1", 7412), nullptr, false);
    EXPECT_EQ(-1, none.slot);
    EXPECT_TRUE(capture.contains("no transport for destination request")) << capture.output();
    /* Nothing of it is left: once a plug-in accepts, the locator is a new destination. */
    v4.refuseCreate = false;
    capture.clear();
    add(info(1, "127.0.0.1", 7412));
    EXPECT_FALSE(capture.contains("reused"));
    EXPECT_EQ(2, v4.created);
}

} // namespace
