#include <gtest/gtest.h>

#include <atomic>

#include "BuiltinLogCapture.h"
#include "dds/domain/ParticipantParts.h"
#include "osapi/Thread.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"

namespace {

class ParticipantPartsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(64);
        worker = REDAWorkerFactory_createWorker(factory, "partsTest");
    }
    void TearDown() override
    {
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
};

TEST_F(ParticipantPartsTest, SeparateAreasTakeTheirLevels)
{
    DDS_DomainParticipantConcurrency part;
    const DDS_ExclusiveAreaQosPolicy policy = {DDS_BOOLEAN_FALSE, -1};
    ASSERT_EQ(DDS_DomainParticipantConcurrency_initialize(&part, factory, &policy), DDS_RETCODE_OK);
    REDAExclusiveArea *const areas[] = {part.tableEA, part.recordEA, part.remoteEndpointEA, part.blockingEA,
                                        part.databaseEA};
    const int32_t levels[] = {10, 40, 40, 40, 50};
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_NE(areas[i], nullptr);
        EXPECT_EQ(areas[i]->level, levels[i]) << i;
        for (size_t j = 0; j < i; ++j) {
            EXPECT_NE(areas[i], areas[j]);
        }
    }
    EXPECT_EQ(part.defaultPublisherLevel, 30);
    EXPECT_EQ(part.defaultSubscriberLevel, 20);
    DDS_ExclusiveAreaQosPolicy read = {DDS_BOOLEAN_TRUE, 0};
    DDS_DomainParticipantConcurrency_get_qos(&part, &read);
    EXPECT_FALSE(read.use_shared_exclusive_area);
    EXPECT_EQ(read.level, -1);
    DDS_DomainParticipantConcurrency_finalize(&part, factory);
    EXPECT_EQ(part.tableEA, nullptr);
    EXPECT_EQ(part.databaseEA, nullptr);
}

TEST_F(ParticipantPartsTest, SharedAreaPlaysEveryRole)
{
    DDS_DomainParticipantConcurrency part;
    const DDS_ExclusiveAreaQosPolicy policy = {DDS_BOOLEAN_TRUE, 25};
    ASSERT_EQ(DDS_DomainParticipantConcurrency_initialize(&part, factory, &policy), DDS_RETCODE_OK);
    EXPECT_EQ(part.tableEA->level, 25);
    EXPECT_EQ(part.recordEA, part.tableEA);
    EXPECT_EQ(part.remoteEndpointEA, part.tableEA);
    EXPECT_EQ(part.blockingEA, part.tableEA);
    EXPECT_EQ(part.databaseEA, part.tableEA);
    DDS_ExclusiveAreaQosPolicy read = {DDS_BOOLEAN_FALSE, 0};
    DDS_DomainParticipantConcurrency_get_qos(&part, &read);
    EXPECT_TRUE(read.use_shared_exclusive_area);
    EXPECT_EQ(read.level, 25);
    /* The one area is destroyed once. */
    DDS_DomainParticipantConcurrency_finalize(&part, factory);
    DDS_DomainParticipantConcurrency_finalize(&part, factory);
}

TEST_F(ParticipantPartsTest, HalfMadeConcurrencyPartFinalizes)
{
    DDS_DomainParticipantConcurrency part = {};
    part.tableEA = REDAWorkerFactory_createExclusiveArea(factory, 10);
    DDS_DomainParticipantConcurrency_finalize(&part, factory);
    EXPECT_EQ(part.tableEA, nullptr);
    DDS_DomainParticipantConcurrency_finalize(nullptr, factory);
}

std::atomic<int> g_threadHookCalls{0};
void ParticipantPartsTest_threadHook(void *data, REDAWorker *)
{
    EXPECT_EQ(data, &g_threadHookCalls);
    ++g_threadHookCalls;
}

TEST_F(ParticipantPartsTest, DatabaseThreadStartsAndEndsThroughItsListener)
{
    DDS_DomainParticipantConcurrency areas;
    const DDS_ExclusiveAreaQosPolicy policy = {DDS_BOOLEAN_FALSE, -1};
    ASSERT_EQ(DDS_DomainParticipantConcurrency_initialize(&areas, factory, &policy), DDS_RETCODE_OK);
    DDS_DatabaseQosPolicy databasePolicy;
    DDS_DatabaseQosPolicy_initialize(&databasePolicy);
    databasePolicy.shutdown_timeout = {10, 0u};
    const DDS_DomainParticipantDatabaseThreadHook hook = {ParticipantPartsTest_threadHook, &g_threadHookCalls};
    g_threadHookCalls = 0;
    DDS_DomainParticipantDatabase part;
    ASSERT_EQ(DDS_DomainParticipantDatabase_initialize(&part, 3, 2, DDS_BOOLEAN_TRUE, &databasePolicy,
                                                       areas.databaseEA, factory, &hook, nullptr, worker),
              DDS_RETCODE_OK);
    ASSERT_NE(part.activeDatabase, nullptr);
    EXPECT_EQ(part.shutdownTimeout.sec, 10);
    DDS_DomainParticipantDatabase_set_participant(&part, nullptr);
    /* The active database refuses a shutdown until its thread runs. */
    for (int i = 0; i < 500 && __atomic_load_n(&part.activeDatabase->state, __ATOMIC_SEQ_CST) !=
                                   QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING;
         ++i) {
        const QELNtpTime pause = {0, 10 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
        QELOsapiThread_sleep(&pause);
    }
    /* The thread gives the semaphore as it ends: prefinalize returns once it has. */
    EXPECT_EQ(DDS_DomainParticipantDatabase_prefinalize(&part, worker), DDS_RETCODE_OK);
    /* Deleting waits for the thread's last steps, the factory's hook among them. */
    EXPECT_EQ(DDS_DomainParticipantDatabase_finalize(&part, worker), DDS_RETCODE_OK);
    EXPECT_EQ(g_threadHookCalls.load(), 2);
    EXPECT_EQ(part.listener, nullptr);
    EXPECT_EQ(part.timer, nullptr);
    /* A part never made finalizes as well. */
    DDS_DomainParticipantDatabase untouched = {};
    EXPECT_EQ(DDS_DomainParticipantDatabase_prefinalize(&untouched, worker), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantDatabase_finalize(&untouched, worker), DDS_RETCODE_OK);
    DDS_DatabaseQosPolicy_finalize(&databasePolicy);
    DDS_DomainParticipantConcurrency_finalize(&areas, factory);
}

} // namespace
