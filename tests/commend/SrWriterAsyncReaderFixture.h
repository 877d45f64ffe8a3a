#ifndef QEL_TESTS_COMMEND_SRWRITERASYNCREADERFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERASYNCREADERFIXTURE_H

#include <vector>

#include "ManualJobDispatcher.h"
#include "SrWriterReaderFixture.h"

/*
 * The writer and reader pair of SrWriterReaderFixture with a writer that
 * publishes asynchronously, pushing on write, through a manual dispatcher
 * whose agents run only when the test runs them. The writer is made by the
 * test; it goes, with its agents and job groups, before the dispatcher.
 */
class SrWriterAsyncReaderFixture : public SrWriterReaderFixture {
protected:
    void SetUp() override
    {
        SrWriterReaderFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(ManualJobDispatcher_create(&dispatcher, &thread, &bucket, &clock.clock,
                                                           &writerEvents.base, factory, worker));
        writerFacade.jobDispatcher = dispatcher;
        srWriterProperty.pushOnWrite = QEL_TRUE;
        srWriterProperty.asynchronousPublisher = QEL_TRUE;
        srWriterProperty.flowController = bucket;
        srWriterProperty.agentThread = thread;
        srWriterProperty.jobGroupPriority = -1;
    }
    void TearDown() override
    {
        if (writerService != nullptr) {
            EXPECT_TRUE(COMMENDSrWriterService_destroyWriter(&writerService->base, kWriter, worker));
            deleteWriterService();
        }
        if (dispatcher != nullptr) {
            ManualJobDispatcher_destroy(dispatcher, thread, bucket, worker);
        }
        SrWriterReaderFixture::TearDown();
    }

    /* Runs the agent of every locator record with tokens for all its jobs. */
    void runAgents()
    {
        std::vector<QELEventJobDispatcherAgent *> agents;
        REDACursor *cursor = REDACursorPerWorker_assertCursor(writerService->writerLocatorCursor[2], worker);
        ASSERT_TRUE(REDACursor_start(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            COMMENDSrWriterServiceLocatorRW locator;
            EXPECT_TRUE(
                REDACursor_copyReadWriteArea(cursor, nullptr, &locator, (int32_t)sizeof(locator), 0, QEL_FALSE));
            if (locator.jobAgent != nullptr) {
                agents.push_back(locator.jobAgent);
            }
        }
        REDACursor_finish(cursor);
        for (QELEventJobDispatcherAgent *a : agents) {
            COMMENDSrWriterService_agentFunction(nullptr, nullptr, a->storage, 1 << 20, &a->scheduledJobs, worker);
        }
    }

    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
};

#endif
