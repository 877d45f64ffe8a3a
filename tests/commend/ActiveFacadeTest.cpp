#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commend/FacadeFixture.h"
#include "reda/Cursor.h"

namespace {

/* A thread factory that keeps the names of the threads it starts. */
struct NamingThreadFactory {
    QELOsapiThreadFactory parent;
    std::vector<std::string> names;

    NamingThreadFactory()
    {
        parent.createThread = &NamingThreadFactory::create;
        parent.deleteThread = QELOsapiThreadFactory_defaultDeleteThread;
        parent.userData = this;
    }
    static QELOsapiThread *create(QELOsapiThreadFactory *factory, const char *name, int32_t priority, int32_t options,
                                  int32_t stackSize, const QELOsapiCpuBitmap *cpuBitmap,
                                  QELOsapiThreadOnSpawnedMethod function, void *parameter)
    {
        ((NamingThreadFactory *)factory->userData)->names.push_back(name);
        return QELOsapiThreadFactory_defaultCreateThread(factory, name, priority, options, stackSize, cpuBitmap,
                                                         function, parameter);
    }
};

struct ThreadCounts {
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

class ActiveFacadeTest : public FacadeFixture {
protected:
    COMMENDActiveFacade *create(const COMMENDActiveFacadeProperty &property)
    {
        COMMENDActiveFacadeThreadListener listener = {
            [](COMMENDActiveFacade *, void *counts, REDAWorker *) { ++((ThreadCounts *)counts)->started; }, &threads,
            [](COMMENDActiveFacade *, void *counts, REDAWorker *) { ++((ThreadCounts *)counts)->stopped; }, &threads};
        return COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, &listener, &property,
                                       configurator, &receiveThreads.parent, nullptr, nullptr, worker);
    }
    QELNetioLocatorInfo addEntryport(COMMENDActiveFacade *facade)
    {
        const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
        REDAWeakReference entryport;
        EXPECT_TRUE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker));
        return locator;
    }
    /* Every counter of the interpreter but the PAD submessages, which the tests use as markers. */
    static uint64_t touched(const MIGInterpreterStatistics &s)
    {
        uint64_t total = s.parsedMessageCount + s.shortMessageCount + s.unknownMagicCount + s.badHeaderCount +
                         s.badSubmessageLengthCount;
        for (int id = 0; id < MIG_INTERPRETER_SUBMESSAGE_ID_COUNT; ++id) {
            total += id == MIG_RTPS_PAD ? 0 : s.submessageCount[id];
        }
        return total;
    }
    static uint64_t pads(MIGInterpreter *interpreter)
    {
        MIGInterpreterStatistics statistics;
        MIGInterpreter_getStatistics(interpreter, &statistics);
        return statistics.submessageCount[MIG_RTPS_PAD];
    }

    NamingThreadFactory receiveThreads;
    ThreadCounts threads;
};

/* An RTPS 2.3 header, then the bytes given. */
std::vector<unsigned char> message(const std::vector<unsigned char> &after)
{
    const unsigned char header[20] = {'R', 'T', 'P', 'S', 2, 3, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3};
    std::vector<unsigned char> bytes(header, header + sizeof(header));
    for (unsigned char octet : after) {
        bytes.push_back(octet);
    }
    return bytes;
}

} // namespace

TEST_F(ActiveFacadeTest, ReceiveThreadsAreNamedByIndexDomainAndParticipant)
{
    struct Case {
        int32_t participantId;
        int32_t isIndex;
        const char *first;
        const char *second;
    } const cases[] = {
        {2, 1, "qR00005p2", "qR01005p2"},
        {0x1a, 0, "qR000051a", "qR010051a"},
    };
    for (const Case &c : cases) {
        receiveThreads.names.clear();
        COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
        property.base.domainId = 5;
        property.base.participantId = c.participantId;
        property.base.participantIdIsIndex = c.isIndex;
        COMMENDActiveFacade *facade = create(property);
        ASSERT_NE(nullptr, facade);
        EXPECT_EQ(0, COMMENDActiveFacade_getReceiverThreadCount(facade, worker)); /* no entry port, no thread */
        addEntryport(facade);
        addEntryport(facade);
        EXPECT_EQ(2, COMMENDActiveFacade_getReceiverThreadCount(facade, worker));
        EXPECT_EQ((std::vector<std::string>{c.first, c.second}), receiveThreads.names);
        EXPECT_EQ(2, facade->property.receiveThreadCpuSettings.rotationIndex);
        ASSERT_TRUE(endFacade(facade));
    }
}

TEST_F(ActiveFacadeTest, BuffersTakeTheLargestTransportMessageOnce)
{
    COMMENDActiveFacade *facade = create(defaultActiveFacadeProperty());
    ASSERT_NE(nullptr, facade);
    addEntryport(facade);
    int32_t largest = 0;
    ASSERT_TRUE(QELNetioConfigurator_getMaxMaxMessageSize(configurator, &largest, worker));
    EXPECT_EQ(largest, facade->property.receiveBufferSize);
    REDACursor *cursor = REDACursorPerWorker_assertCursor(facade->rcvCursor, worker);
    ASSERT_TRUE(REDACursor_start(cursor, nullptr));
    REDACursor_gotoTop(cursor);
    ASSERT_TRUE(REDACursor_gotoNext(cursor));
    const COMMENDActiveFacadeReceiveBuffer *buffer =
        (const COMMENDActiveFacadeReceiveBuffer *)REDACursor_getReadOnlyArea(cursor);
    EXPECT_EQ(largest, buffer->length);
    EXPECT_EQ(0u, (uintptr_t)buffer->address % 8);
    REDACursor_finish(cursor);
    ASSERT_TRUE(endFacade(facade));
}

TEST_F(ActiveFacadeTest, OnlyMessagesLongerThanTheHeaderAreParsed)
{
    COMMENDActiveFacade *facade = create(defaultActiveFacadeProperty());
    ASSERT_NE(nullptr, facade);
    const QELNetioLocatorInfo locator = addEntryport(facade);
    MIGInterpreter *interpreter = facade->base.interpreter;
    const std::vector<unsigned char> marker = message({MIG_RTPS_PAD, 0x01, 0, 0});
    MIGInterpreterStatistics statistics;

    /* 20 bytes, then a marker: once the marker is counted, everything before it went through the thread. */
    const std::vector<unsigned char> header = message({});
    ASSERT_EQ(20u, header.size());
    ASSERT_TRUE(sendUdp(locator.locator.port, header.data(), header.size()));
    ASSERT_TRUE(sendUdp(locator.locator.port, marker.data(), marker.size()));
    /* A message's PAD is counted while it is parsed, the message itself once its parse ends: wait for both. */
    ASSERT_TRUE(eventually([&] {
        MIGInterpreter_getStatistics(interpreter, &statistics);
        return pads(interpreter) == 1 && statistics.parsedMessageCount >= 1;
    }));
    MIGInterpreter_getStatistics(interpreter, &statistics);
    EXPECT_EQ(1u, touched(statistics)); /* the marker's message only */

    const std::vector<unsigned char> oneMore = message({0});
    ASSERT_EQ(21u, oneMore.size());
    ASSERT_TRUE(sendUdp(locator.locator.port, oneMore.data(), oneMore.size()));
    ASSERT_TRUE(sendUdp(locator.locator.port, marker.data(), marker.size()));
    /* Beside the two markers, the 21-byte message reached the interpreter. */
    EXPECT_TRUE(eventually([&] {
        MIGInterpreter_getStatistics(interpreter, &statistics);
        return pads(interpreter) == 2 && touched(statistics) > 2;
    }));
    ASSERT_TRUE(endFacade(facade));
    EXPECT_EQ(threads.started.load(), threads.stopped.load());
    EXPECT_LE(2, threads.started.load()); /* the event thread and the receive thread at least */
}

TEST_F(ActiveFacadeTest, EndingStepsAreRefusedOutOfOrder)
{
    COMMENDActiveFacade *facade = create(defaultActiveFacadeProperty());
    ASSERT_NE(nullptr, facade);
    addEntryport(facade);
    {
        CommendFacadeLogCapture log;
        EXPECT_FALSE(COMMENDActiveFacade_shutdown(facade, worker));
        EXPECT_TRUE(log.contains("!precondition"));
        log.clear();
        COMMENDActiveFacade_delete(facade, worker);
        EXPECT_TRUE(log.contains("!precondition"));
    }
    ASSERT_TRUE(COMMENDActiveFacade_preShutdownWakeup(facade, worker));
    EXPECT_TRUE(COMMENDActiveFacade_preShutdownWakeup(facade, worker)); /* again: nothing more to do */
    EXPECT_EQ(0, facade->threadCount);                                  /* every thread has ended */
    {
        CommendFacadeLogCapture log;
        REDAWeakReference entryport;
        const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
        EXPECT_FALSE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker));
        EXPECT_TRUE(log.contains("!precondition"));
    }
    ASSERT_TRUE(COMMENDActiveFacade_shutdown(facade, worker));
    EXPECT_EQ(COMMEND_ACTIVE_FACADE_STATE_SHUT_DOWN, facade->state);
    EXPECT_EQ(0, facade->activeObjectCount);
    COMMENDActiveFacade_delete(facade, worker);
}

TEST_F(ActiveFacadeTest, CreationNeedsAPropertyAConfiguratorAndAnIdentity)
{
    COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    CommendFacadeLogCapture log;
    EXPECT_EQ(nullptr, COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, nullptr,
                                               configurator, nullptr, nullptr, nullptr, worker));
    EXPECT_EQ(nullptr, COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, &property,
                                               nullptr, nullptr, nullptr, nullptr, worker));
    property.base.appId = 0;
    EXPECT_EQ(nullptr, COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, &property,
                                               configurator, nullptr, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("!precondition"));
}

TEST_F(ActiveFacadeTest, RemovingAnEntryportFreesItsResourceAtOnce)
{
    COMMENDActiveFacade *facade = create(defaultActiveFacadeProperty());
    ASSERT_NE(nullptr, facade);
    const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
    REDAWeakReference entryport;
    ASSERT_TRUE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker));
    QELBool present = QEL_FALSE;
    ASSERT_TRUE(facade->base.checkEntryports(&facade->base, &present, nullptr, worker));
    EXPECT_TRUE(present);
    facade->base.removeEntryport(&facade->base, &entryport, worker);
    /* The clean-up thread, woken, lets the port go without waiting for its hour-long period. */
    EXPECT_TRUE(eventually([&] { return portIsFree(locator.locator.port); }));
    ASSERT_TRUE(endFacade(facade));
}

TEST(FacadeAgentOrder, NullFirstThenBytesAsUnsigned)
{
    const unsigned char low[4] = {0, 0, 0, 1};
    const unsigned char high[4] = {0x80, 0, 0, 0};
    EXPECT_EQ(0, COMMENDFacade_compareAgents(nullptr, nullptr));
    EXPECT_EQ(-1, COMMENDFacade_compareAgents(nullptr, low));
    EXPECT_EQ(1, COMMENDFacade_compareAgents(low, nullptr));
    EXPECT_EQ(-1, COMMENDFacade_compareAgents(low, high));
    EXPECT_EQ(1, COMMENDFacade_compareAgents(high, low));
    EXPECT_EQ(0, COMMENDFacade_compareAgents(high, high));
}

TEST_F(ActiveFacadeTest, AFailedCreationEndsEveryPartItHadBuilt)
{
    /*
     * Worker factories with few per-worker slots make the later parts fail
     * one by one; each half-built facade must end without waiting forever and
     * leave no table behind (the fixture's database stops only when empty).
     */
    const COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    int failures = 0;
    for (int32_t slots = 0; slots <= 4; ++slots) {
        REDAWorkerFactory *small = REDAWorkerFactory_new(slots);
        ASSERT_NE(nullptr, small);
        COMMENDActiveFacade *facade =
            COMMENDActiveFacade_new(small, activeDatabase, tableArea, clock, clock, nullptr, &property, configurator,
                                    nullptr, nullptr, nullptr, worker);
        if (facade == nullptr) {
            ++failures;
        } else {
            ASSERT_TRUE(endFacade(facade));
        }
        REDAWorkerFactory_delete(small);
    }
    EXPECT_LE(1, failures);
}

TEST_F(ActiveFacadeTest, TheWakeUpWaitsForAnEventThreadStillStarting)
{
    /*
     * The event thread lets its generator's creation go on before it reports its start: a listener that takes its
     * time there keeps the thread running, uncounted, while the facade is woken for shutdown.
     */
    ThreadCounts slow;
    const COMMENDActiveFacadeThreadListener listener = {
        [](COMMENDActiveFacade *, void *counts, REDAWorker *) {
            ++((ThreadCounts *)counts)->started;
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        },
        &slow, [](COMMENDActiveFacade *, void *counts, REDAWorker *) { ++((ThreadCounts *)counts)->stopped; }, &slow};
    const COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
    COMMENDActiveFacade *facade = COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, &listener,
                                                          &property, configurator, nullptr, nullptr, nullptr, worker);
    ASSERT_NE(nullptr, facade);
    ASSERT_TRUE(eventually([&] { return slow.started.load() >= 1; }));
    ASSERT_TRUE(COMMENDActiveFacade_preShutdownWakeup(facade, worker));
    /* Every thread that started has ended: nothing of the facade runs on while it is taken down. */
    EXPECT_EQ(slow.started.load(), slow.stopped.load());
    EXPECT_EQ(0, facade->threadCount);
    ASSERT_TRUE(COMMENDActiveFacade_shutdown(facade, worker));
    COMMENDActiveFacade_delete(facade, worker);
}
