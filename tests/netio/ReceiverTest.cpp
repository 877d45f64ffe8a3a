#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <thread>

#include "FakeTransport.h"
#include "NetioFixture.h"
#include "NetioLogCapture.h"
#include "netio/ReceiverI.h"
#include "netio/Sender.h"
#include "transport/UdpTestSupport.h"

namespace {

class ReceiverTest : public NetioFixture {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        createReceiver(nullptr);
    }
    void TearDown() override
    {
        if (receiver != nullptr) {
            QELNetioReceiver_preShutdownWakeup(receiver, worker);
            EXPECT_TRUE(QELNetioReceiver_shutdown(receiver, worker));
            REDADatabase_cleanup(database, nullptr, worker);
            EXPECT_EQ(1, receiverStopped);
            QELNetioReceiver_delete(receiver, worker);
        }
        NetioFixture::TearDown();
    }
    void createReceiver(const QELNetioReceiverProperty *property)
    {
        QELNetioReceiverListener listener = {&ReceiverTest::onStopped, this};
        receiver = QELNetioReceiver_new(nullptr, tableArea, database, &listener, configurator, property, worker);
        ASSERT_NE(nullptr, receiver);
    }
    static void onStopped(QELNetioReceiver *, void *parameter, REDAWorker *)
    {
        ++((ReceiverTest *)parameter)->receiverStopped;
    }
    REDAWeakReference setUp(HUVA_Transport_Plugin *plugin)
    {
        QELNetioAliasList list;
        memset(&list, 0, sizeof(list));
        REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
        EXPECT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&handle, configurator, &list, nullptr, nullptr, plugin,
                                                                  worker));
        return handle;
    }
    /* A plug-in leaves the configurator before it is deleted. */
    void tearDown(HUVA_Transport_Plugin *plugin, const REDAWeakReference &handle)
    {
        EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handle, worker));
        plugin->delete_plugin(plugin, worker);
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
    REDAWeakReference add(const QELNetioLocatorInfo &locatorInfo)
    {
        REDAWeakReference entryport;
        EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &entryport, &locatorInfo, worker));
        return entryport;
    }
    /* The first resource's fake state. */
    FakeTransport::Resource *firstResource()
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(receiver->resourceCursor, worker);
        EXPECT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        FakeTransport::Resource *resource = nullptr;
        if (REDACursor_gotoNext(cursor)) {
            resource = (FakeTransport::Resource *)((const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor))
                           ->resourceStorage;
        }
        REDACursor_finish(cursor);
        return resource;
    }
    int32_t receive(QELNetioReceivedMessage *message, REDAWeakReference *resource, REDAWorker *by = nullptr)
    {
        HUVA_Transport_Buffer buffer = {(int32_t)sizeof(threadBuffer), threadBuffer};
        return QELNetioReceiver_receiveFast(receiver, message, resource, &buffer, by != nullptr ? by : worker);
    }

    QELNetioReceiver *receiver = nullptr;
    int receiverStopped = 0;
    FakeTransport fake{1, "udpv4", 65507};
    char threadBuffer[256];
};

TEST_F(ReceiverTest, TheSameLocatorTwiceIsOneEntryportWithTwoUses)
{
    setUp(&fake.plugin);
    NetioLogCapture capture;
    REDAWeakReference a = add(info(1, "127.0.0.1", 7411));
    REDAWeakReference b = add(info(1, "127.0.0.1", 7411));
    EXPECT_EQ(0, REDAWeakReference_compare(&a, &b));
    EXPECT_TRUE(capture.contains("NetioReceiver_Entryport reused"));
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &a, worker));
    EXPECT_TRUE(capture.contains("NetioReceiver_Entryport ref count 1"));
    EXPECT_EQ(1, QELNetioReceiver_getEntryportCount(receiver, worker));
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &b, worker));
    EXPECT_EQ(0, QELNetioReceiver_getEntryportCount(receiver, worker));
    EXPECT_EQ(1, fake.recvDestroyed);
}

TEST_F(ReceiverTest, TwoEntryportsShareAResourceUntilTheLastGoes)
{
    setUp(&fake.plugin);
    REDAWeakReference a = add(info(1, "127.0.0.1", 7411));
    REDAWeakReference b = add(info(1, "127.0.0.2", 7411));
    EXPECT_EQ(1, fake.recvCreated);
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &a, worker));
    EXPECT_EQ(1, fake.recvUnshared);
    EXPECT_EQ(0, fake.recvDestroyed);
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &b, worker));
    EXPECT_EQ(1, fake.unblocks);
    EXPECT_EQ(1, fake.recvDestroyed);
}

TEST_F(ReceiverTest, AServedResourceDiesWhenItsThreadLetsItGo)
{
    setUp(&fake.plugin);
    REDAWeakReference entryport = add(info(1, "127.0.0.1", 7411));
    firstResource()->queue.push_back("a message longer than twenty bytes");
    QELNetioReceivedMessage message;
    REDAWeakReference resource;
    ASSERT_EQ(1, receive(&message, &resource));
    EXPECT_EQ("a message longer than twenty bytes", std::string(message.message.buffer.pointer,
                                                                (size_t)message.message.buffer.length));
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
    EXPECT_EQ(1, fake.unblocks);
    EXPECT_EQ(0, fake.recvDestroyed); /* still served */
    QELNetioReceiver_returnLoan(receiver, &resource, &message, worker);
    QELNetioReceiver_disownResource(receiver, &resource, worker);
    EXPECT_EQ(1, fake.recvDestroyed);
}

TEST_F(ReceiverTest, ALentBufferIsRememberedAndGivenBack)
{
    fake.lend = true;
    setUp(&fake.plugin);
    add(info(1, "127.0.0.1", 7411));
    firstResource()->queue.push_back("lent by the plug-in, not copied");
    QELNetioReceivedMessage message;
    REDAWeakReference resource;
    ASSERT_EQ(1, receive(&message, &resource));
    EXPECT_EQ(7, message.message.loanToken);
    QELNetioReceiver_returnLoan(receiver, &resource, &message, worker);
    EXPECT_EQ(1, fake.released);
    QELNetioReceiver_disownResource(receiver, &resource, worker);
}

TEST_F(ReceiverTest, NothingToServeGivesZeroAndAStoppedReceiverMinusOne)
{
    QELNetioReceivedMessage message;
    REDAWeakReference resource;
    EXPECT_EQ(0, receive(&message, &resource));
    EXPECT_EQ(nullptr, resource.manager);
    EXPECT_FALSE(QELNetioReceiver_shutdown(receiver, worker)); /* not woken yet */
    ASSERT_TRUE(QELNetioReceiver_preShutdownWakeup(receiver, worker));
    EXPECT_EQ(-1, receive(&message, &resource));
}

TEST_F(ReceiverTest, TheLeastRecentlyServicedResourceIsTakenInTurn)
{
    QELNetioReceiver_preShutdownWakeup(receiver, worker);
    QELNetioReceiver_shutdown(receiver, worker);
    REDADatabase_cleanup(database, nullptr, worker);
    QELNetioReceiver_delete(receiver, worker);
    receiverStopped = 0;
    QELNetioReceiverProperty property = QEL_NETIO_RECEIVER_PROPERTY_DEFAULT;
    property.resourceSelectionPolicy = QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED;
    createReceiver(&property);
    fake.lend = false;
    setUp(&fake.plugin);
    add(info(1, "127.0.0.1", 7411));
    add(info(1, "127.0.0.1", 7412));
    REDAWeakReference served[4];
    for (REDAWeakReference &resource : served) {
        /* Every resource has a message waiting, so the choice is the policy's alone. */
        REDACursor *cursor = REDACursorPerWorker_assertCursor(receiver->resourceCursor, worker);
        ASSERT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            ((FakeTransport::Resource *)((const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor))
                 ->resourceStorage)
                ->queue.push_back("a message of more than twenty bytes");
        }
        REDACursor_finish(cursor);
        QELNetioReceivedMessage message;
        ASSERT_EQ(1, receive(&message, &resource));
        QELNetioReceiver_disownResource(receiver, &resource, worker);
    }
    EXPECT_NE(0, REDAWeakReference_compare(&served[0], &served[1]));
    EXPECT_EQ(0, REDAWeakReference_compare(&served[0], &served[2]));
    EXPECT_EQ(0, REDAWeakReference_compare(&served[1], &served[3]));
}

TEST_F(ReceiverTest, AnUnroutedLocatorGetsAHeadAndNoResource)
{
    REDAWeakReference entryport = add(info(1, "127.0.0.1", 7411));
    EXPECT_NE(nullptr, entryport.manager);
    EXPECT_EQ(0, QELNetioReceiver_getEntryportCount(receiver, worker));
    QELBool present = QEL_TRUE;
    ASSERT_TRUE(QELNetioReceiver_checkEntryports(receiver, &present, nullptr, worker));
    EXPECT_FALSE(present);
}

TEST_F(ReceiverTest, ARefusedResourceFailsTheEntryport)
{
    fake.refuseCreate = true;
    setUp(&fake.plugin);
    REDAWeakReference entryport;
    QELNetioLocatorInfo locatorInfo = info(1, "127.0.0.1", 7411);
    EXPECT_FALSE(QELNetioReceiver_addEntryport(receiver, &entryport, &locatorInfo, worker));
    EXPECT_EQ(-1, entryport.slot);
}

/*
 * A locator that two plug-ins serve gets a resource on each; when one of them refuses, the entry port is not made
 * and the resource the other one already gave is released again.
 */
TEST_F(ReceiverTest, AnEntryportOfTwoPluginsIsMadeOnBothOrOnNeither)
{
    FakeTransport second{1, "udpv4", 65507};
    setUp(&fake.plugin);
    REDAWeakReference secondHandle = setUp(&second.plugin);
    REDAWeakReference both = add(info(1, "127.0.0.1", 7411));
    EXPECT_EQ(1, fake.recvCreated);
    EXPECT_EQ(1, second.recvCreated);
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &both, worker));
    EXPECT_EQ(1, fake.recvDestroyed);
    EXPECT_EQ(1, second.recvDestroyed);

    /* Either plug-in may be asked first: refuse on each in turn. */
    for (FakeTransport *refusing : {&second, &fake}) {
        refusing->refuseCreate = true;
        REDAWeakReference entryport;
        QELNetioLocatorInfo locatorInfo = info(1, "127.0.0.1", 7412);
        EXPECT_FALSE(QELNetioReceiver_addEntryport(receiver, &entryport, &locatorInfo, worker));
        EXPECT_EQ(-1, entryport.slot);
        EXPECT_EQ(fake.recvCreated, fake.recvDestroyed);
        EXPECT_EQ(second.recvCreated, second.recvDestroyed);
        EXPECT_EQ(0, QELNetioReceiver_getEntryportCount(receiver, worker)); /* no resource is left */
        refusing->refuseCreate = false;
    }
    /* One of the two rounds had a resource to give back. */
    EXPECT_EQ(3, fake.recvCreated + second.recvCreated);

    /* Nothing of the refused attempts is left: the locator can be added afresh. */
    REDAWeakReference again = add(info(1, "127.0.0.1", 7412));
    EXPECT_EQ(2, QELNetioReceiver_getEntryportCount(receiver, worker)); /* a resource on each plug-in */
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &again, worker));
    EXPECT_EQ(fake.recvCreated, fake.recvDestroyed);
    EXPECT_EQ(second.recvCreated, second.recvDestroyed);
    tearDown(&second.plugin, secondHandle); /* it goes before the fixture does */
}

/*
 * What a caller may hand back besides a live entry port: the empty reference a refused add gave, or one removed
 * already while the same locator was added again since. Neither may touch the entry port that holds the locator now.
 */
TEST_F(ReceiverTest, RemovingAnEntryportNeverMadeOrAlreadyGoneLeavesTheLiveOneAlone)
{
    setUp(&fake.plugin);
    REDAWeakReference gone = add(info(1, "127.0.0.1", 7411));
    ASSERT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &gone, worker));
    ASSERT_EQ(1, fake.recvDestroyed);
    REDAWeakReference live = add(info(1, "127.0.0.1", 7411));
    fake.refuseCreate = true;
    REDAWeakReference refused;
    QELNetioLocatorInfo refusedInfo = info(1, "127.0.0.1", 7412);
    ASSERT_FALSE(QELNetioReceiver_addEntryport(receiver, &refused, &refusedInfo, worker));
    fake.refuseCreate = false;

    struct Case {
        const char *name;
        const REDAWeakReference *entryport;
        int32_t result;
    } cases[] = {
        {"left by a refused add", &refused, 0x2042C00},
        {"removed before", &gone, 0x2042C07},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, QELNetioReceiver_removeEntryport(receiver, c.entryport, worker));
        EXPECT_EQ(1, QELNetioReceiver_getEntryportCount(receiver, worker));
        EXPECT_EQ(1, fake.recvDestroyed);
        EXPECT_EQ(0, fake.recvUnshared);
        EXPECT_EQ(1, fake.unblocks);
    }
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &live, worker));
    EXPECT_EQ(2, fake.recvDestroyed);
}

/*
 * An entry port on two plug-ins, one of whose resources cannot be woken: the removal says so, and still releases
 * the other plug-in's resource. Left to a pair record whose head is gone, nothing would ever release it (the
 * wake-up before shutdown takes pairs with their heads), and its socket would keep the port.
 */
TEST_F(ReceiverTest, AnUnblockThatFailsOnOnePluginStillReleasesTheOtherPluginsResource)
{
    FakeTransport second{1, "udpv4", 65507};
    setUp(&fake.plugin);
    REDAWeakReference secondHandle = setUp(&second.plugin);
    /* Either plug-in's pair may come first: fail on each in turn, each round on a port of its own. */
    uint32_t port = 7411;
    for (FakeTransport *failing : {&fake, &second}) {
        FakeTransport *other = failing == &fake ? &second : &fake;
        REDAWeakReference entryport = add(info(1, "127.0.0.1", port++));
        failing->unblockFails = true;
        const int otherDestroyed = other->recvDestroyed;
        EXPECT_EQ(0x2042C01, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
        EXPECT_EQ(otherDestroyed + 1, other->recvDestroyed);
        failing->unblockFails = false;
    }
    /* Each round leaves the resource it could not wake, whose thread may still be in it: the test's to free. */
    EXPECT_EQ(2, QELNetioReceiver_getEntryportCount(receiver, worker));
    EXPECT_EQ(2, fake.recvDestroyed + second.recvDestroyed); /* the other plug-in's, once a round */
    for (FakeTransport *plugin : {&fake, &second}) {
        EXPECT_EQ(1u, plugin->liveRecv.size());
        for (FakeTransport::Resource *left : plugin->liveRecv)
            delete left;
    }
    tearDown(&second.plugin, secondHandle);
}

TEST_F(ReceiverTest, TheWakeUpSkipsAnEntryportItCannotRemoveAndReportsIt)
{
    fake.unblockFails = true;
    setUp(&fake.plugin);
    add(info(1, "127.0.0.1", 7411));
    add(info(1, "127.0.0.1", 7412));
    FakeTransport::Resource *first = firstResource();
    NetioLogCapture capture;
    EXPECT_FALSE(QELNetioReceiver_preShutdownWakeup(receiver, worker));
    EXPECT_TRUE(capture.contains("!unblock_receive_rrEA"));
    EXPECT_EQ(2, fake.unblocks); /* both entry ports were tried: the loop went on past the first */
    /* The plug-in resources the failed unblocks left are the test's to free. */
    FakeTransport::Resource *second = nullptr;
    REDACursor *cursor = REDACursorPerWorker_assertCursor(receiver->resourceCursor, worker);
    ASSERT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
    REDACursor_gotoTop(cursor);
    while (REDACursor_gotoNext(cursor)) {
        FakeTransport::Resource *r =
            (FakeTransport::Resource *)((const QELNetioReceiverResourceRO *)REDACursor_getReadOnlyArea(cursor))->resourceStorage;
        if (r != first) second = r;
    }
    REDACursor_finish(cursor);
    delete first;
    delete second;
}

TEST_F(ReceiverTest, DeleteBeforeFinalizationIsRefused)
{
    NetioLogCapture capture;
    QELNetioReceiver_delete(receiver, worker);
    EXPECT_TRUE(capture.contains("!precondition"));
}

/* Over the loopback interface with the UDP plug-in: a real blocking receive. */
TEST_F(ReceiverTest, RemovingTheEntryportWakesABlockedThreadAndTheResourceDiesOnDisown)
{
    UdpLoopbackProperty property(false);
    HUVA_Transport_Plugin *udp = newLoopbackUdp(property, false);
    ASSERT_NE(nullptr, udp);
    REDAWeakReference handle = setUp(udp);
    REDAWeakReference entryport = add(info(1, "127.0.0.1", 0));
    ASSERT_EQ(1, QELNetioReceiver_getEntryportCount(receiver, worker));
    REDAWorker *threadWorker = REDAWorkerFactory_createWorker(factory, "receive thread");
    int32_t result = 0;
    std::thread thread([&] {
        QELNetioReceivedMessage message;
        REDAWeakReference resource;
        HUVA_Transport_Buffer buffer = {(int32_t)sizeof(threadBuffer), threadBuffer};
        result = QELNetioReceiver_receiveFast(receiver, &message, &resource, &buffer, threadWorker);
    });
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
    thread.join();
    EXPECT_TRUE(result == -1 || result == 0); /* woken, or it found the resource already gone */
    EXPECT_EQ(0, QELNetioReceiver_getEntryportCount(receiver, worker));
    tearDown(udp, handle);
}

TEST_F(ReceiverTest, AMessageTravelsFromSenderToReceiverOverLoopback)
{
    UdpLoopbackProperty property(false);
    HUVA_Transport_Plugin *udp = newLoopbackUdp(property, false);
    ASSERT_NE(nullptr, udp);
    REDAWeakReference handle = setUp(udp);
    /* A fixed free port: ask the system for one first. */
    HUVA_Transport_RecvResource_t probe = nullptr;
    int32_t port = 0;
    ASSERT_TRUE(udp->create_recvresource_rrEA(udp, &probe, &port, nullptr, 0));
    udp->destroy_recvresource_rrEA(udp, &probe);
    REDAWeakReference entryport = add(info(1, "127.0.0.1", (uint32_t)port));
    ASSERT_EQ(1, QELNetioReceiver_getEntryportCount(receiver, worker));

    QELNetioSender *sender = QELNetioSender_new(nullptr, tableArea, database, nullptr, configurator, nullptr, worker);
    ASSERT_NE(nullptr, sender);
    REDAWeakReference destination;
    QELNetioLocatorInfo target = info(1, "127.0.0.1", (uint32_t)port);
    ASSERT_TRUE(QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &target,
                                              worker));
    char text[] = "RTPS\x02\x01\x01\x01 twelve-byte-prefix and a body";
    HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
    ASSERT_TRUE(QELNetioSender_send(sender, nullptr, &destination, 1, &part, 1, 0, worker));

    QELNetioReceivedMessage message;
    REDAWeakReference resource;
    ASSERT_EQ(1, receive(&message, &resource));
    EXPECT_EQ(std::string(text), std::string(message.message.buffer.pointer, (size_t)message.message.buffer.length));
    QELNetioReceiver_returnLoan(receiver, &resource, &message, worker);
    QELNetioReceiver_disownResource(receiver, &resource, worker);

    QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
    QELNetioSender_shutdown(sender, worker);
    REDADatabase_cleanup(database, nullptr, worker);
    QELNetioSender_delete(sender, worker);
    EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
    tearDown(udp, handle);
}

} // namespace
