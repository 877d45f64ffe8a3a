#include <gtest/gtest.h>
#include <pthread.h>
#include <string.h>

#include "GlobalsFixture.h"

namespace {

using WorkerPerThread = GlobalsFixture;

TEST_F(WorkerPerThread, SameThreadGetsSameWorkerNamedByThreadId)
{
    REDAWorker *worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals_);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals_), worker);

    char expected[20];
    snprintf(expected, sizeof(expected), "U%016llx", (unsigned long long)QELOsapiThread_getCurrentId());
    EXPECT_STREQ(REDAWorker_getName(worker), expected);
    EXPECT_EQ(strlen(REDAWorker_getName(worker)), 17u);
}

struct OtherThreadResult {
    DDS_DomainParticipantGlobals *globals;
    REDAWorker *worker;
};

static void *getWorkerOnOtherThread(void *parameter)
{
    OtherThreadResult *result = static_cast<OtherThreadResult *>(parameter);
    result->worker = DDS_DomainParticipantGlobals_get_worker_per_threadI(result->globals);
    return nullptr;
}

TEST_F(WorkerPerThread, EachThreadHasItsOwnWorker)
{
    REDAWorker *mine = DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals_);
    OtherThreadResult other = {&globals_, nullptr};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, getWorkerOnOtherThread, &other), 0);
    pthread_join(thread, nullptr);
    ASSERT_NE(other.worker, nullptr);
    EXPECT_NE(other.worker, mine);
    EXPECT_STRNE(REDAWorker_getName(other.worker), REDAWorker_getName(mine));
}

TEST_F(WorkerPerThread, SetKeepsTheStoredWorker)
{
    REDAWorker *worker = REDAWorkerFactory_createWorker(workerFactory_, "given");
    ASSERT_EQ(DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals_, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantGlobals_set_worker_per_threadI(&globals_, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals_), worker);
}

}  // namespace
