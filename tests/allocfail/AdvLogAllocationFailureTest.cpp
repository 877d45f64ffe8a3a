#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "advlog/AdvLoggerFixture.h"
#include "reda/FastBufferPool.h"
#include "support/FailingHeap.h"

namespace {

thread_local REDAWorker *AdvLogAllocationFailureTest_g_worker = nullptr;

void *AdvLogAllocationFailureTest_getWorker(void *)
{
    return AdvLogAllocationFailureTest_g_worker;
}

int32_t AdvLogAllocationFailureTest_setWorker(void *, REDAWorker *worker)
{
    AdvLogAllocationFailureTest_g_worker = worker;
    return 0;
}

int AdvLogAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

const bool kExhaustion[] = {false, true};

/* No logger between the tests: each one starts it itself and leaves it finalized. */
class AdvLogAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock_.clock = QELClock{};
        clock_.clock.getTime = &FixedClock::getTime;
        clock_.now = {0, 0};
        factory_ = REDAWorkerFactory_new(16);
        ASSERT_NE(factory_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(factory_, "tWorker");
        ASSERT_NE(worker_, nullptr);
        AdvLogAllocationFailureTest_g_worker = worker_;
        QELLog_setPrintFunction(AdvLogAllocationFailureTest_dropLine);
    }

    void TearDown() override
    {
        ADVLOGLogger_uninstall();
        ADVLOGLogger_finalize(worker_);
        AdvLogAllocationFailureTest_g_worker = nullptr;
        QELLog_setPrintFunction(nullptr);
        /* Nothing of the logger is left registered with the factory. */
        for (int32_t i = 0; i < factory_->maxObjectsPerWorker; ++i) {
            EXPECT_EQ(factory_->slots[i], nullptr) << "slot " << i;
        }
        REDAWorkerFactory_destroyWorker(factory_, worker_);
        REDAWorkerFactory_delete(factory_);
    }

    QELBool init()
    {
        const ADVLOGLoggerWorkerProvider provider = {AdvLogAllocationFailureTest_getWorker,
                                                     AdvLogAllocationFailureTest_setWorker, nullptr};
        return ADVLOGLogger_init(factory_, &provider, &clock_.clock, nullptr);
    }

    /* The logger as a working one has it: a device manager and a message queue for the worker. */
    void expectWhole(uint64_t k)
    {
        EXPECT_NE(ADVLOGLogger_g_state.globalDeviceMgr, nullptr) << "k " << k;
        EXPECT_NE(ADVLOGLogger_g_state.deviceMgrPerWorker, nullptr) << "k " << k;
        EXPECT_NE(ADVLOGLogger_g_state.messageQueuePerWorker, nullptr) << "k " << k;
        EXPECT_NE(ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_TRUE), nullptr) << "k " << k;
        EXPECT_NE(ADVLOGLogger_getWorkerMessageQueue(worker_), nullptr) << "k " << k;
    }

    FixedClock clock_;
    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
};

TEST_F(AdvLogAllocationFailure, CreationThatFailsCanBeRetriedAndLeavesNothingRegistered)
{
    for (bool exhausted : kExhaustion) {
        for (bool retried : {false, true}) {
            FailingHeap_sweep([&](uint64_t k) {
                QELBool started;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    started = init();
                    fired = scope.end();
                }
                EXPECT_EQ(!started, fired) << "k " << k;
                /* A failed start is either tried again or taken down; both leave the factory as they find it. */
                if (started || retried) {
                    EXPECT_TRUE(init()) << "k " << k;
                    expectWhole(k);
                }
                ADVLOGLogger_finalize(worker_);
                for (int32_t i = 0; i < factory_->maxObjectsPerWorker; ++i) {
                    EXPECT_EQ(factory_->slots[i], nullptr) << "k " << k << " slot " << i;
                }
                return fired;
            });
        }
    }
}

TEST_F(AdvLogAllocationFailure, PerWorkerObjectsAndDevicesFailCleanly)
{
    std::vector<std::string> order;
    RecordingDevice global("global", &order);
    RecordingDevice own("own", &order);
    for (bool exhausted : kExhaustion) {
        ASSERT_TRUE(init());
        FailingHeap_sweep([&](uint64_t k) {
            ADVLOGLoggerDeviceMgr *mgr;
            ADVLOGLoggerMessageQueue *queue;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                mgr = ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_TRUE);
                queue = ADVLOGLogger_getWorkerMessageQueue(worker_);
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_NE(mgr, nullptr);
                EXPECT_NE(queue, nullptr);
            }
            /* Made on a later request when not made now; taken back for the next attempt. */
            expectWhole(k);
            REDAWorkerFactory_destroyObjectPerWorker(factory_, ADVLOGLogger_g_state.deviceMgrPerWorker, worker_);
            REDAWorkerFactory_destroyObjectPerWorker(factory_, ADVLOGLogger_g_state.messageQueuePerWorker, worker_);
            ADVLOGLogger_g_state.deviceMgrPerWorker = nullptr;
            ADVLOGLogger_g_state.messageQueuePerWorker = nullptr;
            EXPECT_TRUE(init());
            return fired;
        });
        /* Devices of both scopes, and the built-in file device, installed while the heap fails. */
        FILE *file = tmpfile();
        ASSERT_NE(file, nullptr);
        FailingHeap_sweep([&](uint64_t k) {
            QELBool set[3];
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                set[0] = ADVLOGLogger_setDevice(1, &global.device, worker_, ADVLOG_SCOPE_GLOBAL);
                set[1] = ADVLOGLogger_setDevice(2, &own.device, worker_, ADVLOG_SCOPE_WORKER);
                set[2] = ADVLOGLogger_setDeviceBuiltinFile(file, 1 << 20, worker_, ADVLOG_SCOPE_GLOBAL);
                fired = scope.end();
            }
            if (!fired) {
                EXPECT_TRUE(set[0] && set[1] && set[2]) << set[0] << set[1] << set[2] << " k " << k;
            }
            EXPECT_TRUE(ADVLOGLogger_setDevice(1, &global.device, worker_, ADVLOG_SCOPE_GLOBAL));
            EXPECT_TRUE(ADVLOGLogger_setDevice(2, &own.device, worker_, ADVLOG_SCOPE_WORKER));
            /* The worker's line reaches its own device. */
            ADVLOGLogger_install();
            order.clear();
            static const QELLogMessage line = {0x2050f01u, "through the devices\n"};
            QELLog_printMessage("AdvLogAllocationFailure", &line);
            ADVLOGLogger_uninstall();
            QELLog_setPrintFunction(AdvLogAllocationFailureTest_dropLine);
            EXPECT_FALSE(order.empty()) << "k " << k;
            for (int32_t slot : {1, 2}) {
                EXPECT_TRUE(ADVLOGLogger_setDevice(slot, nullptr, worker_,
                                                   slot == 1 ? ADVLOG_SCOPE_GLOBAL : ADVLOG_SCOPE_WORKER));
            }
            EXPECT_TRUE(ADVLOGLogger_setDevice(ADVLOG_BUILTIN_FILE_SLOT, nullptr, worker_, ADVLOG_SCOPE_GLOBAL));
            return fired;
        });
        fclose(file);
        ADVLOGLogger_finalize(worker_);
    }
}

/* A worker's first line makes its device manager and message queue: when they cannot be made the line still goes. */
TEST_F(AdvLogAllocationFailure, AWorkersFirstLineGoesOutWhileTheHeapFails)
{
    std::vector<std::string> order;
    RecordingDevice global("global", &order);
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            EXPECT_TRUE(init());
            EXPECT_TRUE(ADVLOGLogger_setDevice(1, &global.device, worker_, ADVLOG_SCOPE_GLOBAL));
            ADVLOGLogger_install();
            order.clear();
            static const QELLogMessage line = {0x2050f02u, "first line of the worker\n"};
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                QELLog_printMessage("AdvLogAllocationFailure", &line);
                fired = scope.end();
            }
            ADVLOGLogger_uninstall();
            QELLog_setPrintFunction(AdvLogAllocationFailureTest_dropLine);
            EXPECT_EQ(order.size(), 1u) << "k " << k;
            EXPECT_TRUE(ADVLOGLogger_setDevice(1, nullptr, worker_, ADVLOG_SCOPE_GLOBAL));
            ADVLOGLogger_finalize(worker_);
            return fired;
        });
    }
}

/* Device managers handed out by the pool and not given back. */
int32_t AdvLogAllocationFailureTest_managersInUse()
{
    const REDAFastBufferPool *pool = ADVLOGLogger_g_state.deviceMgrPool;
    return pool->bufferCount - (pool->freeTop + 1);
}

/*
 * Entering a worker's first context makes its device manager while the logger is installed: a manager that cannot
 * be made logs from inside the logger, and that line must not make (and lose) another manager for the worker.
 */
TEST_F(AdvLogAllocationFailure, AWorkersFirstContextLeavesNoManagerBehindWhileTheHeapFails)
{
    static const QELLogMessage domain = {0x20f5000u, "D%04d"};
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            EXPECT_TRUE(init());
            ADVLOGLogger_install();
            const int32_t inUse = AdvLogAllocationFailureTest_managersInUse();
            REDAWorker *entered;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                entered = ADVLOGContext_enter(worker_, &domain, 7, "ignored");
                fired = scope.end();
            }
            ADVLOGLogger_uninstall();
            QELLog_setPrintFunction(AdvLogAllocationFailureTest_dropLine);
            ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker_, QEL_FALSE);
            EXPECT_EQ(AdvLogAllocationFailureTest_managersInUse(), inUse + (mgr != nullptr ? 1 : 0)) << "k " << k;
            if (entered != nullptr) {
                EXPECT_TRUE(mgr != nullptr && mgr->contextStack.count == 1) << "k " << k;
            }
            ADVLOGLogger_finalize(worker_);
            return fired;
        });
    }
}

} // namespace
