#ifndef QEL_TESTS_COMMEND_SRWRITERASYNCREADERFIXTURE_H
#define QEL_TESTS_COMMEND_SRWRITERASYNCREADERFIXTURE_H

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

    QELEventJobDispatcher *dispatcher = nullptr;
    QELEventJobDispatcherThread *thread = nullptr;
    QELEventJobDispatcherTokenBucket *bucket = nullptr;
};

#endif
