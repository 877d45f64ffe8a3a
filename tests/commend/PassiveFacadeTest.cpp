#include <gtest/gtest.h>

#include <vector>

#include "commend/FacadeFixture.h"

namespace {

class PassiveFacadeTest : public FacadeFixture {
protected:
    COMMENDPassiveFacade *create()
    {
        const COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
        return COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base, configurator,
                                        worker);
    }
};

} // namespace

TEST_F(PassiveFacadeTest, NothingIsReceivedUntilTheCallerDrivesTheReceiver)
{
    COMMENDPassiveFacade *facade = create();
    ASSERT_NE(nullptr, facade);
    /* The receiver serves the least recently serviced resource first; the dispatcher is told it runs passively. */
    EXPECT_NE(0u, facade->property.receiverProperty.resourceSelectionPolicy &
                      QEL_NETIO_RECEIVER_POLICY_LEAST_RECENTLY_SERVICED);
    EXPECT_EQ(1, facade->property.jobDispatcherProperty.flags);
    const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
    REDAWeakReference entryport;
    ASSERT_TRUE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker));
    EXPECT_FALSE(portIsFree(locator.locator.port)); /* its receive resource exists */

    const std::vector<unsigned char> message = {'R', 'T', 'P', 'S',          2, 3, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                                0,   0,   3,   MIG_RTPS_PAD, 1, 0, 0};
    ASSERT_TRUE(sendUdp(locator.locator.port, message.data(), message.size()));
    MIGInterpreterStatistics statistics;
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); /* time enough for a thread, were there one */
    MIGInterpreter_getStatistics(facade->base.interpreter, &statistics);
    EXPECT_EQ(0u, statistics.parsedMessageCount);

    /* The caller's own thread receives and parses. */
    char bytes[256];
    const HUVA_Transport_Buffer buffer = {(int32_t)sizeof(bytes), bytes};
    QELNetioReceivedMessage received;
    REDAWeakReference resource;
    ASSERT_EQ(1, QELNetioReceiver_receiveFast(facade->base.receiver, &received, &resource, &buffer, worker));
    MIGInterpreter_parse(facade->base.interpreter, MIGInterpreter_getContext(facade->base.interpreter, worker),
                         &received, worker);
    QELNetioReceiver_disownResource(facade->base.receiver, &resource, worker);
    MIGInterpreter_getStatistics(facade->base.interpreter, &statistics);
    EXPECT_EQ(1u, statistics.parsedMessageCount);
    EXPECT_EQ(1u, statistics.submessageCount[MIG_RTPS_PAD]);

    /* Deleting finalizes the receiver's removed tables within the call: the port is free at once. */
    ASSERT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
    EXPECT_TRUE(portIsFree(locator.locator.port));
}

TEST_F(PassiveFacadeTest, EntryportCheckTellsWhetherTheReceiverHasAResource)
{
    COMMENDPassiveFacade *facade = create();
    ASSERT_NE(nullptr, facade);
    QELBool present = QEL_TRUE;
    ASSERT_TRUE(facade->base.checkEntryports(&facade->base, &present, nullptr, worker));
    EXPECT_FALSE(present);
    const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
    REDAWeakReference entryport;
    ASSERT_TRUE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker));
    ASSERT_TRUE(facade->base.checkEntryports(&facade->base, &present, nullptr, worker));
    EXPECT_TRUE(present);
    ASSERT_TRUE(COMMENDPassiveFacade_delete(facade, worker));
}

TEST_F(PassiveFacadeTest, CreationNeedsAPropertyAndAnIdentity)
{
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    property.base.hostId = 0;
    CommendFacadeLogCapture log;
    EXPECT_EQ(nullptr,
              COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, nullptr, configurator, worker));
    EXPECT_EQ(nullptr, COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base,
                                                configurator, worker));
    EXPECT_TRUE(log.contains("!precondition"));
    EXPECT_TRUE(COMMENDPassiveFacade_delete(nullptr, worker));
}
