#include <cstdlib>
#include <gtest/gtest.h>

#include <vector>

#include "commend/FacadeFixture.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "support/SelfProcess.h"

/*
 * The facades when the heap runs out: each is made whole or not at all. A
 * refused passive one leaves no receive resource holding a port, and the
 * facade made next receives and parses in the caller's thread; a refused
 * active one leaves none of its threads running.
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

class CommendFacadeAllocationFailure : public FacadeFixture {
protected:
    COMMENDPassiveFacade *create()
    {
        const COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
        return COMMENDPassiveFacade_new(factory, database, tableArea, clock, clock, &property.base, configurator,
                                        worker);
    }
    /* A PAD message through an entry port of the facade, received and parsed in this thread. */
    void expectReceives(COMMENDPassiveFacade *facade, uint64_t k)
    {
        const QELNetioLocatorInfo locator = loopbackLocator(freeUdpPort(udp));
        REDAWeakReference entryport;
        ASSERT_TRUE(facade->base.addEntryport(&facade->base, &entryport, &locator, worker)) << "k " << k;
        const std::vector<unsigned char> message = {'R', 'T', 'P', 'S',          2, 3, 1, 1, 0, 0, 0, 1, 0, 0, 0, 2, 0,
                                                    0,   0,   3,   MIG_RTPS_PAD, 1, 0, 0};
        ASSERT_TRUE(sendUdp(locator.locator.port, message.data(), message.size()));
        char bytes[256];
        const HUVA_Transport_Buffer buffer = {(int32_t)sizeof(bytes), bytes};
        QELNetioReceivedMessage received;
        REDAWeakReference resource;
        ASSERT_EQ(1, QELNetioReceiver_receiveFast(facade->base.receiver, &received, &resource, &buffer, worker))
            << "k " << k;
        MIGInterpreter_parse(facade->base.interpreter, MIGInterpreter_getContext(facade->base.interpreter, worker),
                             &received, worker);
        QELNetioReceiver_disownResource(facade->base.receiver, &resource, worker);
        MIGInterpreterStatistics statistics;
        MIGInterpreter_getStatistics(facade->base.interpreter, &statistics);
        EXPECT_EQ(1u, statistics.submessageCount[MIG_RTPS_PAD]) << "k " << k;
    }
    COMMENDActiveFacade *createActive()
    {
        const COMMENDActiveFacadeProperty property = defaultActiveFacadeProperty();
        return COMMENDActiveFacade_new(factory, activeDatabase, tableArea, clock, clock, nullptr, &property,
                                       configurator, nullptr, nullptr, nullptr, worker);
    }
    QuietLog quiet;
};

TEST_F(CommendFacadeAllocationFailure, APassiveFacadeIsMadeWholeOrNotAtAll)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            COMMENDPassiveFacade *facade;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                facade = create();
                fired = scope.end();
            }
            REDADatabase_cleanup(database, nullptr, worker);
            if (facade == nullptr)
                facade = create();
            EXPECT_NE(nullptr, facade) << "k " << k;
            if (facade != nullptr) {
                expectReceives(facade, k);
                EXPECT_TRUE(COMMENDPassiveFacade_delete(facade, worker)) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 0u) << "exhausted " << exhausted;
    }
}

/* Each attempt starts and joins the facade's threads: every third allocation unless a full sweep is asked for. */
uint64_t activeStep()
{
    return getenv("QEL_ALLOCFAIL_FULL") != nullptr ? 1 : 3;
}

TEST_F(CommendFacadeAllocationFailure, AnActiveFacadeIsMadeWholeOrLeavesNothingRunning)
{
    for (bool exhausted : {false, true}) {
        const uint64_t reached = FailingHeap_sweep(
            [&](uint64_t k) {
                const size_t threads = SelfProcess_threadCount();
                COMMENDActiveFacade *facade;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    facade = createActive();
                    fired = scope.end();
                }
                if (facade == nullptr) {
                    EXPECT_TRUE(eventually([&] { return SelfProcess_threadCount() == threads; }))
                        << SelfProcess_threadCount() << " threads, " << threads << " before, k " << k;
                    facade = createActive();
                }
                EXPECT_NE(nullptr, facade) << "k " << k;
                if (facade != nullptr) {
                    EXPECT_TRUE(endFacade(facade)) << "k " << k;
                }
                return fired && !HasFailure();
            },
            activeStep());
        EXPECT_GT(reached, 100u) << "exhausted " << exhausted;
    }
}

} // namespace
