#ifndef QEL_TESTS_PRES_PARTICIPANT_FLOWCONTROLLERFIXTURE_H
#define QEL_TESTS_PRES_PARTICIPANT_FLOWCONTROLLERFIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include "commend/Commend.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "osapi/MonotonicClock.h"
#include "pres/participant/ParticipantFixture.h"

/* The participant's tables with a real job dispatcher behind a facade head, for the flow controllers' buckets. */
class FlowControllerFixture : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        clock = QELMonotonicClock_new();
        const REDAFastBufferPoolGrowthProperty growth = {8, -1, -1};
        generator = QELEventPassiveGenerator_new(clock, &growth);
        const QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        dispatcher = QELEventJobDispatcher_new(clock, &generator->parent, factory, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, &property, worker);
        ASSERT_NE(nullptr, dispatcher);
        memset(&facade, 0, sizeof(facade));
        facade.jobDispatcher = dispatcher;
        participant->facade = &facade;
    }
    void TearDown() override
    {
        if (dispatcher != nullptr) {
            EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
            EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
            EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        }
        QELEventPassiveGenerator_delete(generator);
        QELMonotonicClock_delete(clock);
        ParticipantTablesFixture::TearDown();
    }

    QELClock *clock = nullptr;
    QELEventPassiveGenerator *generator = nullptr;
    QELEventJobDispatcher *dispatcher = nullptr;
    COMMENDFacade facade;
};

#endif
