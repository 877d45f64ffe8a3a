#include <gtest/gtest.h>

#include "dds/domain/ParticipantConfigurator.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/qos/DomainParticipantQos.h"
#include "event/ActiveDatabase.h"
#include "log/Log.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"
#include "reda/Worker.h"
#include "support/FailingHeap.h"

namespace {

int DdsEntitiesPartsTest_dropLine(const char *)
{
    return 0;
}

/* The areas and the database part of a participant, its clean-up thread running: what the configurator is made on. */
class DdsEntitiesParticipantParts : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(DdsEntitiesPartsTest_dropLine);
        factory_ = REDAWorkerFactory_new(64);
        ASSERT_NE(factory_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(factory_, "partsSweep");
        ASSERT_NE(worker_, nullptr);
        const DDS_ExclusiveAreaQosPolicy areaPolicy = {DDS_BOOLEAN_FALSE, -1};
        ASSERT_EQ(DDS_DomainParticipantConcurrency_initialize(&areas_, factory_, &areaPolicy), DDS_RETCODE_OK);
        DDS_DatabaseQosPolicy databasePolicy;
        DDS_DatabaseQosPolicy_initialize(&databasePolicy);
        databasePolicy.shutdown_timeout = {10, 0u};
        ASSERT_EQ(DDS_DomainParticipantDatabase_initialize(&database_, 0, 0, DDS_BOOLEAN_TRUE, &databasePolicy,
                                                           areas_.databaseEA, factory_, nullptr, nullptr, worker_),
                  DDS_RETCODE_OK);
        DDS_DatabaseQosPolicy_finalize(&databasePolicy);
        DDS_DomainParticipantQos_initialize(&qos_);
        made_ = true;
    }
    void TearDown() override
    {
        if (made_) {
            DDS_DomainParticipantQos_finalize(&qos_);
            /* The active database refuses a shutdown until its thread runs. */
            for (int i = 0; i < 500 && __atomic_load_n(&database_.activeDatabase->state, __ATOMIC_SEQ_CST) !=
                                           QEL_EVENT_ACTIVE_DATABASE_STATE_RUNNING;
                 ++i) {
                const QELNtpTime pause = {0, 10 * QEL_NTP_TIME_FRAC_PER_MILLISECOND};
                QELOsapiThread_sleep(&pause);
            }
            /* Every table a configurator made is gone: the thread finds the database empty and ends. */
            EXPECT_EQ(DDS_DomainParticipantDatabase_prefinalize(&database_, worker_), DDS_RETCODE_OK);
            EXPECT_EQ(DDS_DomainParticipantDatabase_finalize(&database_, worker_), DDS_RETCODE_OK);
            DDS_DomainParticipantConcurrency_finalize(&areas_, factory_);
        }
        if (worker_ != nullptr) {
            REDAWorkerFactory_destroyWorker(factory_, worker_);
        }
        if (factory_ != nullptr) {
            REDAWorkerFactory_delete(factory_);
        }
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
    }

    /* The configurator on the database's shutdown semaphore, as a participant makes it. */
    DDS_ReturnCode_t initializeConfigurator(DDS_DomainParticipantConfigurator *configurator)
    {
        const DDS_Duration_t timeout = {10, 0u};
        return DDS_DomainParticipantConfigurator_initialize(configurator, &qos_, database_.activeDatabase,
                                                            areas_.tableEA, database_.shutdownSemaphore, &timeout,
                                                            worker_);
    }

    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    DDS_DomainParticipantConcurrency areas_ = {};
    DDS_DomainParticipantDatabase database_ = {};
    DDS_DomainParticipantQos qos_;
    bool made_ = false;
};

/*
 * A configurator that fails half made leaves no table in the database and no give on the semaphore the database's
 * shutdown waits on (a give left there would end that wait before the clean-up thread did).
 */
TEST_F(DdsEntitiesParticipantParts, ConfiguratorFailingAtEachAllocationLeavesNothingBehind)
{
    const uint64_t reached = FailingHeap_sweep([this](uint64_t k) {
        DDS_DomainParticipantConfigurator configurator;
        DDS_ReturnCode_t result;
        bool fired;
        {
            FailingHeapScope scope(k);
            result = initializeConfigurator(&configurator);
            fired = scope.end();
        }
        if (result == DDS_RETCODE_OK) {
            EXPECT_NE(configurator.netio_configurator, nullptr) << "k " << k;
            EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&configurator, worker_), DDS_RETCODE_OK) << "k " << k;
        } else {
            EXPECT_EQ(result, DDS_RETCODE_OUT_OF_RESOURCES) << "k " << k;
            EXPECT_TRUE(fired) << "k " << k;
            const QELNtpTime none = {0, 0};
            EXPECT_EQ(QELOsapiSemaphore_take(database_.shutdownSemaphore, &none), QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT)
                << "a give left behind, k " << k;
        }
        return fired;
    });
    EXPECT_GT(reached, 10u);
    DDS_DomainParticipantConfigurator configurator;
    ASSERT_EQ(initializeConfigurator(&configurator), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipantConfigurator_finalize(&configurator, worker_), DDS_RETCODE_OK);
}

/*
 * A participant whose next part fails unwinds its database part at once, its clean-up thread maybe not yet begun:
 * the thread must be stopped all the same, so that the part is deleted whole and no thread is left on its areas.
 */
TEST_F(DdsEntitiesParticipantParts, DatabaseUnwoundRightAfterItsCreationStopsItsThread)
{
    for (int i = 0; i < 5; ++i) {
        DDS_DatabaseQosPolicy databasePolicy;
        DDS_DatabaseQosPolicy_initialize(&databasePolicy);
        DDS_DomainParticipantDatabase part;
        ASSERT_EQ(DDS_DomainParticipantDatabase_initialize(&part, 0, 1, DDS_BOOLEAN_TRUE, &databasePolicy,
                                                           areas_.databaseEA, factory_, nullptr, nullptr, worker_),
                  DDS_RETCODE_OK);
        DDS_DatabaseQosPolicy_finalize(&databasePolicy);
        EXPECT_EQ(DDS_DomainParticipantDatabase_prefinalize(&part, worker_), DDS_RETCODE_OK) << "round " << i;
        const DDS_ReturnCode_t finalized = DDS_DomainParticipantDatabase_finalize(&part, worker_);
        EXPECT_EQ(finalized, DDS_RETCODE_OK) << "round " << i;
        if (finalized != DDS_RETCODE_OK) {
            break;
        }
    }
}

} // namespace
