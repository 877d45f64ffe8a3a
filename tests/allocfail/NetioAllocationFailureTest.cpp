#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "log/Log.h"
#include "netio/FakeTransport.h"
#include "netio/LocatorList.h"
#include "netio/NetioFixture.h"
#include "netio/Receiver.h"
#include "netio/Sender.h"
#include "reda/InlineList.h"
#include "support/FailingHeap.h"

/*
 * The network layer's tables, routes and resources, when the heap runs out:
 * a refused plug-in, route, destination or entry port leaves no row and no
 * transport resource behind, and the layer adds the same one next.
 */
namespace {

int dropLine(const char *)
{
    return 0;
}

struct QuietLog {
    QuietLog() { QELLog_setPrintFunction(dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

QELNetioLocatorInfo locatorInfo(int32_t kind, const char *address, uint32_t port)
{
    QELNetioLocatorInfo result;
    memset(&result, 0, sizeof(result));
    result.locator.kind = kind;
    HUVA_Transport_Address_from_string(result.locator.address, address);
    result.locator.port = port;
    return result;
}

class NetioAllocationFailure : public NetioFixture {
protected:
    void SetUp() override
    {
        NetioFixture::SetUp();
        /* Tables and pools of one row to begin with, growing by one: every new row needs the heap. */
        QELNetioConfigurator_shutdown(configurator, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioConfigurator_delete(configurator, worker);
        QELNetioConfiguratorProperty configuratorProperty = QEL_NETIO_CONFIGURATOR_PROPERTY_DEFAULT;
        configuratorProperty.installedPluginsGrowth = {1, -1, 1};
        configuratorProperty.destinationRoutingGrowth = {1, -1, 1};
        configuratorProperty.entryportRoutingGrowth = {1, -1, 1};
        QELNetioConfiguratorListener configuratorListener = {nullptr, nullptr};
        configurator =
            QELNetioConfigurator_new(&configuratorProperty, database, tableArea, &configuratorListener, worker);
        ASSERT_NE(nullptr, configurator);
        sender = newSender();
        ASSERT_NE(nullptr, sender);
        receiver = newReceiver();
        ASSERT_NE(nullptr, receiver);
    }
    void TearDown() override
    {
        deleteReceiver(receiver);
        deleteSender(sender);
        NetioFixture::TearDown();
    }
    /* A sender and a receiver whose tables and pools hold one row to begin with and grow by one. */
    QELNetioSender *newSender()
    {
        QELNetioSenderProperty property = {{1, -1, 1}, {1, -1, 1}, {1, -1, 1}};
        QELNetioSenderListener listener = {&NetioAllocationFailure::onSenderStopped, this};
        return QELNetioSender_new(nullptr, tableArea, database, &listener, configurator, &property, worker);
    }
    QELNetioReceiver *newReceiver()
    {
        QELNetioReceiverProperty property = {2u, {1, -1, 1}, {1, -1, 1}};
        QELNetioReceiverListener listener = {&NetioAllocationFailure::onReceiverStopped, this};
        return QELNetioReceiver_new(nullptr, tableArea, database, &listener, configurator, &property, worker);
    }
    void deleteSender(QELNetioSender *&made)
    {
        if (made == nullptr)
            return;
        EXPECT_TRUE(QELNetioSender_shutdown(made, worker));
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioSender_delete(made, worker);
        made = nullptr;
    }
    void deleteReceiver(QELNetioReceiver *&made)
    {
        if (made == nullptr)
            return;
        QELNetioReceiver_preShutdownWakeup(made, worker);
        EXPECT_TRUE(QELNetioReceiver_shutdown(made, worker));
        REDADatabase_cleanup(database, nullptr, worker);
        QELNetioReceiver_delete(made, worker);
        made = nullptr;
    }
    static void onSenderStopped(QELNetioSender *, void *, REDAWorker *) {}
    static void onReceiverStopped(QELNetioReceiver *, void *, REDAWorker *) {}

    void install(FakeTransport &fake, REDAWeakReference *handle = nullptr)
    {
        ASSERT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(handle, configurator, nullptr, nullptr, nullptr,
                                                                  &fake.plugin, worker));
    }
    int32_t pluginCount()
    {
        int32_t count = -1;
        EXPECT_TRUE(QELNetioConfigurator_getInstalledTransportPluginCount(configurator, &count, worker));
        return count;
    }
    /* A message sent to the destination reaches the fake whole. */
    void expectSent(const REDAWeakReference &destination)
    {
        char text[] = "RTPS-body";
        HUVA_Transport_Buffer part = {(int32_t)strlen(text), text};
        const size_t before = v4.sent.size();
        EXPECT_TRUE(QELNetioSender_send(sender, nullptr, &destination, 1, &part, 1, 0, worker));
        ASSERT_EQ(before + 1, v4.sent.size());
        EXPECT_EQ("RTPS-body", v4.sent.back());
    }

    QELNetioSender *sender = nullptr;
    QELNetioReceiver *receiver = nullptr;
    FakeTransport v4{1, "udpv4", 65507, 16};
    QuietLog quiet;
};

TEST_F(NetioAllocationFailure, APluginIsInstalledWithItsRoutesOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            REDAWeakReference handle = REDA_WEAK_REFERENCE_INITIALIZER;
            QELBool installed;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                installed = QELNetioConfiguratorUtil_setupTransportPlugin(&handle, configurator, nullptr, nullptr,
                                                                          nullptr, &v4.plugin, worker);
                fired = scope.end();
            }
            if (!installed) {
                /* Nothing of the refused plug-in stays: not the plug-in row, nor a route naming it. */
                EXPECT_EQ(0, pluginCount()) << "k " << k;
                EXPECT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(&handle, configurator, nullptr, nullptr,
                                                                          nullptr, &v4.plugin, worker))
                    << "k " << k;
            }
            EXPECT_EQ(1, pluginCount()) << "k " << k;
            /*
             * An installed plug-in whose route could not be added is still set up; the default routes are then
             * added where it has none.
             */
            EXPECT_TRUE(QELNetioConfigurator_addDefaultRoutes(configurator, worker)) << "k " << k;
            /* Both of its routes are there: a destination and an entry port of its class are accepted. */
            REDAWeakReference destination;
            QELNetioLocatorInfo to = locatorInfo(1, "127.0.0.1", 7411);
            EXPECT_TRUE(
                QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr, &to, worker))
                << "k " << k;
            REDAWeakReference entryport;
            EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &entryport, &to, worker)) << "k " << k;
            QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
            EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
            EXPECT_TRUE(QELNetioConfiguratorUtil_cleanupTransportPlugin(configurator, &handle, worker));
            EXPECT_EQ(0, pluginCount());
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    EXPECT_TRUE(v4.liveSend.empty());
    EXPECT_TRUE(v4.liveRecv.empty());
}

/* New rows of every kind: a shared resource, a resource of its own (another priority or port), a group member. */
struct Addition {
    const char *address;
    uint32_t port;
    int32_t priority;
    bool inGroup;
};
const Addition kAdditions[] = {
    {"127.0.0.2", 7411, 0, false}, {"127.0.0.3", 7412, 9, false}, {"127.0.0.4", 7413, 0, true},
    {"127.0.0.1", 7411, 0, true},  {"127.0.0.5", 7414, 0, false},
};
const int kAdditionCount = (int)(sizeof(kAdditions) / sizeof(kAdditions[0]));

TEST_F(NetioAllocationFailure, ARefusedDestinationLeavesNoResourceAndTheOthersSend)
{
    install(v4);
    deleteSender(sender);
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            /* A new sender each time: its tables keep the rows they grew. */
            sender = newSender();
            EXPECT_NE(nullptr, sender);
            REDAWeakReference kept;
            QELNetioLocatorInfo keptInfo = locatorInfo(1, "127.0.0.1", 7411);
            EXPECT_TRUE(
                QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &kept, nullptr, &keptInfo, worker));
            QELNetioSenderDestinationGroup *group = QELNetioSender_createDestinationGroup(sender);
            EXPECT_NE(nullptr, group);
            REDAWeakReference destinations[kAdditionCount];
            QELBool added[kAdditionCount];
            size_t liveBefore[kAdditionCount];
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int i = 0; i < kAdditionCount; ++i) {
                    QELNetioLocatorInfo info = locatorInfo(1, kAdditions[i].address, kAdditions[i].port);
                    info.transport_priority = kAdditions[i].priority;
                    liveBefore[i] = v4.liveSend.size();
                    added[i] = QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destinations[i],
                                                             kAdditions[i].inGroup ? group : nullptr, &info, worker);
                }
                fired = scope.end();
            }
            for (int i = 0; i < kAdditionCount; ++i) {
                QELNetioSenderDestinationGroup *into = kAdditions[i].inGroup ? group : nullptr;
                if (!added[i]) {
                    /* Later additions may have made a resource; this one left none of its own. */
                    EXPECT_GE(v4.liveSend.size(), liveBefore[i]) << "k " << k << " addition " << i;
                    QELNetioLocatorInfo info = locatorInfo(1, kAdditions[i].address, kAdditions[i].port);
                    info.transport_priority = kAdditions[i].priority;
                    EXPECT_TRUE(QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destinations[i],
                                                              into, &info, worker))
                        << "k " << k << " addition " << i;
                }
                expectSent(destinations[i]);
            }
            expectSent(kept);
            for (int i = kAdditionCount - 1; i >= 0; --i) {
                QELNetioSender_removeDestination(sender, kAdditions[i].inGroup ? group : nullptr, &destinations[i],
                                                 worker);
            }
            /* Only the kept destination's resource is left. */
            EXPECT_EQ(1u, v4.liveSend.size()) << "k " << k;
            expectSent(kept);
            QELNetioSender_deleteDestinationGroup(sender, group);
            QELNetioSender_removeDestination(sender, nullptr, &kept, worker);
            EXPECT_TRUE(v4.liveSend.empty());
            deleteSender(sender);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(NetioAllocationFailure, ARefusedEntryportLeavesNoResourceAndTheOthersReceive)
{
    install(v4);
    deleteReceiver(receiver);
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            /* A new receiver each time: its tables keep the rows they grew. */
            receiver = newReceiver();
            EXPECT_NE(nullptr, receiver);
            REDAWeakReference kept;
            QELNetioLocatorInfo keptInfo = locatorInfo(1, "127.0.0.1", 7411);
            EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &kept, &keptInfo, worker));
            REDAWeakReference entryports[kAdditionCount];
            QELBool added[kAdditionCount];
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int i = 0; i < kAdditionCount; ++i) {
                    QELNetioLocatorInfo info = locatorInfo(1, kAdditions[i].address, kAdditions[i].port);
                    added[i] = QELNetioReceiver_addEntryport(receiver, &entryports[i], &info, worker);
                }
                fired = scope.end();
            }
            for (int i = 0; i < kAdditionCount; ++i) {
                if (!added[i]) {
                    QELNetioLocatorInfo info = locatorInfo(1, kAdditions[i].address, kAdditions[i].port);
                    EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &entryports[i], &info, worker))
                        << "k " << k << " addition " << i;
                }
            }
            /* One resource per port. */
            EXPECT_EQ(4u, v4.liveRecv.size()) << "k " << k;
            for (int i = kAdditionCount - 1; i >= 0; --i) {
                EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryports[i], worker))
                    << "k " << k << " addition " << i;
            }
            EXPECT_EQ(1u, v4.liveRecv.size()) << "k " << k;
            /* The kept entry port still hands over what arrives on its resource. */
            if (v4.liveRecv.size() == 1u) {
                v4.liveRecv[0]->queue.push_back("RTPS-after");
                char storage[64];
                HUVA_Transport_Buffer buffer = {(int32_t)sizeof(storage), storage};
                QELNetioReceivedMessage message;
                REDAWeakReference resource = REDA_WEAK_REFERENCE_INITIALIZER;
                EXPECT_EQ(1, QELNetioReceiver_receiveFast(receiver, &message, &resource, &buffer, worker));
                EXPECT_EQ(std::string("RTPS-after"),
                          std::string(message.message.buffer.pointer, (size_t)message.message.buffer.length));
                QELNetioReceiver_disownResource(receiver, &resource, worker);
            }
            EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &kept, worker));
            EXPECT_TRUE(v4.liveRecv.empty());
            deleteReceiver(receiver);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(NetioAllocationFailure, ASenderAndAReceiverAreMadeWholeOrNotAtAll)
{
    install(v4);
    deleteSender(sender);
    deleteReceiver(receiver);
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                sender = newSender();
                receiver = newReceiver();
                fired = scope.end();
            }
            if (sender == nullptr)
                sender = newSender();
            if (receiver == nullptr)
                receiver = newReceiver();
            EXPECT_NE(nullptr, sender);
            EXPECT_NE(nullptr, receiver);
            if (sender != nullptr && receiver != nullptr) {
                QELNetioLocatorInfo info = locatorInfo(1, "127.0.0.1", 7411);
                REDAWeakReference destination;
                REDAWeakReference entryport;
                EXPECT_TRUE(QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination, nullptr,
                                                          &info, worker));
                EXPECT_TRUE(QELNetioReceiver_addEntryport(receiver, &entryport, &info, worker));
                expectSent(destination);
                QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
                EXPECT_EQ(0x2042C00, QELNetioReceiver_removeEntryport(receiver, &entryport, worker));
            }
            deleteReceiver(receiver);
            deleteSender(sender);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* A database of its own, for a configurator made and deleted within one attempt. */
struct WorkerDatabaseHolder : WorkerDatabase {
    WorkerDatabaseHolder()
    {
        openWorkerDatabase(8, "netio");
        tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
    }
    ~WorkerDatabaseHolder()
    {
        REDADatabase_releaseExclusiveArea(database, tableArea, worker);
        REDADatabase_cleanup(database, nullptr, worker);
        closeWorkerDatabase();
    }
    REDAExclusiveArea *tableArea = nullptr;
};

TEST(NetioConfiguratorAllocationFailure, AConfiguratorIsMadeWholeOrNotAtAll)
{
    QuietLog quiet;
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            WorkerDatabaseHolder holder;
            QELNetioConfigurator *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = QELNetioConfigurator_new(nullptr, holder.database, holder.tableArea, nullptr, holder.worker);
                fired = scope.end();
            }
            if (made != nullptr) {
                FakeTransport fake{1, "udpv4", 65507, 16};
                EXPECT_TRUE(QELNetioConfiguratorUtil_setupTransportPlugin(nullptr, made, nullptr, nullptr, nullptr,
                                                                          &fake.plugin, holder.worker));
                EXPECT_TRUE(QELNetioConfigurator_shutdown(made, holder.worker));
                REDADatabase_cleanup(holder.database, nullptr, holder.worker);
                QELNetioConfigurator_delete(made, holder.worker);
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

TEST_F(NetioAllocationFailure, ARefusedRouteIsNotHalfAdded)
{
    REDAWeakReference handle;
    install(v4, &handle);
    HUVA_Transport_AddressMask_t range;
    memset(&range, 0, sizeof(range));
    HUVA_Transport_Address_from_string(range.address, "10.0.0.0");
    memset(range.mask, 0xFF, 13);
    for (bool entryport : {false, true}) {
        SCOPED_TRACE(entryport ? "entry port route" : "destination route");
        for (bool exhausted : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                QELBool added;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    added = entryport ? QELNetioConfigurator_addEntryportRoute(configurator, &range, &handle, worker)
                                      : QELNetioConfigurator_addDestinationRoute(configurator, 1, &range, &handle,
                                                                                 QEL_FALSE, worker);
                    fired = scope.end();
                }
                if (!added) {
                    added = entryport ? QELNetioConfigurator_addEntryportRoute(configurator, &range, &handle, worker)
                                      : QELNetioConfigurator_addDestinationRoute(configurator, 1, &range, &handle,
                                                                                 QEL_FALSE, worker);
                    EXPECT_TRUE(added) << "k " << k;
                }
                REDAWeakReference destination;
                QELNetioLocatorInfo to = locatorInfo(1, "10.1.2.3", 7411);
                if (!entryport) {
                    EXPECT_TRUE(QELNetioSender_addDestination(sender, nullptr, nullptr, nullptr, 0, &destination,
                                                              nullptr, &to, worker))
                        << "k " << k;
                    QELNetioSender_removeDestination(sender, nullptr, &destination, worker);
                    EXPECT_TRUE(
                        QELNetioConfigurator_removeDestinationRoutes(configurator, &handle, &range, QEL_FALSE, worker));
                } else {
                    EXPECT_TRUE(
                        QELNetioConfigurator_removeEntryportRoutesX(configurator, &handle, &range, QEL_FALSE, worker));
                }
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

int nodeCount(QELNetioDestinationList *list, REDAWorker *worker)
{
    QELNetioLocatorInlineListNode *node = nullptr;
    int count = 0;
    if (!QELNetioDestinationList_startIteration(list, &node, worker))
        return -1;
    for (; node != nullptr; node = (QELNetioLocatorInlineListNode *)REDAInlineListNode_getNext(&node->node))
        ++count;
    QELNetioDestinationList_endIteration(list, worker);
    return count;
}

TEST_F(NetioAllocationFailure, ADestinationListKeepsWhatItListedWhenANodeCannotBeHad)
{
    QELNetioLocator locators[17];
    memset(locators, 0, sizeof(locators));
    for (int i = 0; i < 17; ++i) {
        locators[i].kind = 1;
        locators[i].address[12] = 127;
        locators[i].address[15] = (uint8_t)(i + 1);
        locators[i].port = 7411;
    }
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            /* A new list each time: a pool keeps the nodes it grew. */
            QELNetioDestinationList list;
            EXPECT_TRUE(QELNetioDestinationList_init(&list, tableArea));
            EXPECT_TRUE(QELNetioDestinationList_assert(&list, &locators[0], 1, nullptr, worker));
            QELBool asserted;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                asserted = QELNetioDestinationList_assert(&list, &locators[1], 16, nullptr, worker);
                fired = scope.end();
            }
            /* A refused assertion keeps the locators it had counted: asserting again lists them all. */
            if (!asserted) {
                EXPECT_TRUE(QELNetioDestinationList_assert(&list, &locators[1], 16, nullptr, worker)) << "k " << k;
            }
            EXPECT_EQ(17, nodeCount(&list, worker)) << "k " << k;
            EXPECT_TRUE(QELNetioDestinationList_remove(&list, &locators[1], 16, QEL_TRUE, nullptr, worker));
            EXPECT_EQ(1, nodeCount(&list, worker)) << "k " << k;
            QELNetioDestinationList_finalize(&list);
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace
