#ifndef QEL_TESTS_COMMEND_MANUAL_JOB_DISPATCHER_H
#define QEL_TESTS_COMMEND_MANUAL_JOB_DISPATCHER_H

#include <gtest/gtest.h>

#include "event/JobDispatcher.h"

/*
 * A job dispatcher whose one thread runs only when the test runs it, with one
 * token bucket that gives one token a period: what the tests of the writer's
 * agents drive by hand. Call it under ASSERT_NO_FATAL_FAILURE.
 */
inline void ManualJobDispatcher_create(QELEventJobDispatcher **dispatcher, QELEventJobDispatcherThread **thread,
                                       QELEventJobDispatcherTokenBucket **bucket, QELClock *clock,
                                       QELEventGenerator *events, REDAWorkerFactory *factory, REDAWorker *worker)
{
    QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
    *dispatcher = QELEventJobDispatcher_new(clock, events, factory, nullptr, nullptr, nullptr, nullptr, nullptr,
                                            &property, worker);
    ASSERT_NE(nullptr, *dispatcher);
    QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
    threadProperty.noThread = 1;
    *thread = QELEventJobDispatcher_assertThread(*dispatcher, nullptr, nullptr, &threadProperty, worker);
    ASSERT_NE(nullptr, *thread);
    const QELEventJobDispatcherTokenBucketProperty bucketProperty = {1, 1, -1, -1, -1, {1, 0}};
    *bucket = QELEventJobDispatcher_assertTokenBucket(*dispatcher, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                      &bucketProperty, worker);
    ASSERT_NE(nullptr, *bucket);
}

/* Gives back what ManualJobDispatcher_create made, the writer's agents and job groups already gone. */
inline void ManualJobDispatcher_destroy(QELEventJobDispatcher *dispatcher, QELEventJobDispatcherThread *thread,
                                        QELEventJobDispatcherTokenBucket *bucket, REDAWorker *worker)
{
    EXPECT_TRUE(QELEventJobDispatcher_removeTokenBucket(dispatcher, bucket, worker));
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
    QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker);
    QELEventJobDispatcher_shutdown(dispatcher, worker);
    QELEventJobDispatcher_delete(dispatcher, worker);
}

#endif
