#include <gtest/gtest.h>
#include <pthread.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ExternalServices.h"
#include "dds/qos/DomainParticipantFactoryQos.h"

namespace {

TEST(ParticipantGlobalsLifecycle, SecondStartOnlyCountsAndLastFinishTearsDown)
{
    DDS_DomainParticipantGlobals globals{};
    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
    QELOsapiSemaphore *mutex = globals.mutex;
    ASSERT_NE(mutex, nullptr);
    ASSERT_NE(globals.systemClock, nullptr);
    EXPECT_EQ(globals.referenceCount.load(), 1u);

    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
    EXPECT_EQ(globals.referenceCount.load(), 2u);
    EXPECT_EQ(globals.mutex, mutex);

    /* Only-if-last while another holder remains changes nothing. */
    EXPECT_EQ(DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(globals.referenceCount.load(), 2u);
    EXPECT_EQ(globals.mutex, mutex);

    EXPECT_EQ(DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(globals.referenceCount.load(), 1u);
    EXPECT_NE(globals.mutex, nullptr);

    EXPECT_EQ(DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_TRUE), DDS_RETCODE_OK);
    EXPECT_EQ(globals.referenceCount.load(), 0u);
    EXPECT_EQ(globals.mutex, nullptr);
    EXPECT_EQ(globals.systemClock, nullptr);

    /* A finish with nothing held never wraps the count. */
    EXPECT_EQ(DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE), DDS_RETCODE_OK);
    EXPECT_EQ(globals.referenceCount.load(), 0u);
}

TEST(ParticipantGlobalsLifecycle, RestartAfterTearDownBuildsAgain)
{
    DDS_DomainParticipantGlobals globals{};
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
        EXPECT_NE(globals.mutex, nullptr);
        EXPECT_EQ(DDS_DomainParticipantGlobals_lock(&globals), DDS_RETCODE_OK);
        EXPECT_EQ(DDS_DomainParticipantGlobals_unlock(&globals), DDS_RETCODE_OK);
        DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(globals.mutex, nullptr);
    }
}

TEST(ParticipantGlobalsLifecycle, WorkerFactoryIsMadeOnceWithTheQosCapacity)
{
    DDS_DomainParticipantGlobals globals{};
    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
    QELOsapiSemaphore *factoryMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    qos.resource_limits.max_objects_per_thread = 7;

    DDS_Boolean existed = DDS_BOOLEAN_TRUE;
    REDAWorkerFactory *first =
        DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals, &qos, factoryMutex, &existed);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(existed);
    EXPECT_EQ(first->maxObjectsPerWorker, 7);
    EXPECT_NE(globals.callbackInfoPerWorker.load(), nullptr);

    REDAWorkerFactory *second =
        DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals, &qos, factoryMutex, &existed);
    EXPECT_EQ(second, first);
    EXPECT_TRUE(existed);

    DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(globals.workerFactory.load(), nullptr);
    QELOsapiSemaphore_delete(factoryMutex);
}

TEST(ParticipantGlobalsLifecycle, AMissingCallbackSlotIsMadeWithoutANewWorkerFactory)
{
    DDS_DomainParticipantGlobals globals{};
    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
    QELOsapiSemaphore *factoryMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    qos.resource_limits.max_objects_per_thread = 7;
    DDS_Boolean existed = DDS_BOOLEAN_TRUE;
    REDAWorkerFactory *first =
        DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals, &qos, factoryMutex, &existed);
    ASSERT_NE(first, nullptr);

    /* As after a start whose slot could not be made: the worker factory stands alone. */
    REDAWorkerFactory_destroyObjectPerWorker(first, globals.callbackInfoPerWorker.load(), nullptr);
    globals.callbackInfoPerWorker.store(nullptr);

    qos.resource_limits.max_objects_per_thread = 9;
    REDAWorkerFactory *again =
        DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals, &qos, factoryMutex, &existed);
    EXPECT_EQ(again, first);
    EXPECT_FALSE(existed);
    EXPECT_EQ(first->maxObjectsPerWorker, 7);
    EXPECT_NE(globals.callbackInfoPerWorker.load(), nullptr);

    DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(globals.workerFactory.load(), nullptr);
    QELOsapiSemaphore_delete(factoryMutex);
}

TEST(ParticipantGlobalsLifecycle, WorkerFactoryRefusedWhenGlobalsNeverStarted)
{
    DDS_DomainParticipantGlobals globals{};
    QELOsapiSemaphore *factoryMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    EXPECT_EQ(DDS_DomainParticipantGlobals_initializeWorkerFactoryI(&globals, &qos, factoryMutex, &existed), nullptr);
    /* The factory mutex was given back. */
    EXPECT_EQ(QELOsapiSemaphore_take(factoryMutex, nullptr), QEL_OSAPI_SEMAPHORE_STATUS_OK);
    QELOsapiSemaphore_give(factoryMutex);
    QELOsapiSemaphore_delete(factoryMutex);
}

/* The participant layer's id generator lives exactly as long as the globals: made at the first start, deleted last. */
TEST(ParticipantGlobalsLifecycle, TheAppIdGeneratorOfTheParticipantLayerGoesWithTheLastFinish)
{
    static int made;
    static int deleted;
    static char generator;
    made = 0;
    deleted = 0;
    DDS_DomainServices services{};
    services.DDS_RtpsAppIdGenerator_newI = []() {
        ++made;
        return (DDS_RtpsAppIdGenerator *)&generator;
    };
    services.DDS_RtpsAppIdGenerator_deleteI = [](DDS_RtpsAppIdGenerator *self) {
        EXPECT_EQ((DDS_RtpsAppIdGenerator *)&generator, self);
        ++deleted;
    };
    const DDS_DomainServices *previous = DDS_DomainServices_get();
    DDS_DomainServices_register(&services);
    DDS_DomainParticipantGlobals globals{};
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
        ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
        EXPECT_EQ(round, made);
        EXPECT_EQ((DDS_RtpsAppIdGenerator *)&generator, globals.rtpsAppIdGenerator);
        DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(round - 1, deleted);
        DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(round, deleted);
        EXPECT_EQ(nullptr, globals.rtpsAppIdGenerator);
    }
    DDS_DomainServices_register(previous);
}

static void *startAndFinishManyTimes(void *parameter)
{
    DDS_DomainParticipantGlobals *globals = static_cast<DDS_DomainParticipantGlobals *>(parameter);
    for (int i = 0; i < 1000; ++i) {
        DDS_DomainParticipantGlobals_initializeI(globals);
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE);
    }
    return nullptr;
}

TEST(ParticipantGlobalsLifecycle, ConcurrentStartsAndFinishesLeaveNothingBehind)
{
    DDS_DomainParticipantGlobals globals{};
    pthread_t threads[8];
    for (pthread_t &thread : threads) {
        ASSERT_EQ(pthread_create(&thread, nullptr, startAndFinishManyTimes, &globals), 0);
    }
    for (pthread_t &thread : threads) {
        pthread_join(thread, nullptr);
    }
    EXPECT_EQ(globals.referenceCount.load(), 0u);
    EXPECT_EQ(globals.mutex, nullptr);
    EXPECT_EQ(globals.systemClock, nullptr);
}

TEST(ParticipantGlobalsLifecycle, ConcurrentHoldersKeepTheCountExact)
{
    DDS_DomainParticipantGlobals globals{};
    ASSERT_EQ(DDS_DomainParticipantGlobals_initializeI(&globals), DDS_RETCODE_OK);
    QELOsapiSemaphore *mutex = globals.mutex;
    pthread_t threads[8];
    for (pthread_t &thread : threads) {
        ASSERT_EQ(pthread_create(&thread, nullptr, startAndFinishManyTimes, &globals), 0);
    }
    for (pthread_t &thread : threads) {
        pthread_join(thread, nullptr);
    }
    /* The first holder kept the globals alive throughout. */
    EXPECT_EQ(globals.referenceCount.load(), 1u);
    EXPECT_EQ(globals.mutex, mutex);
    DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
    EXPECT_EQ(globals.mutex, nullptr);
}

static void *getFactory(void *parameter)
{
    *static_cast<DDS_DomainParticipantFactory **>(parameter) = DDS_DomainParticipantFactory_get_instance();
    return nullptr;
}

TEST(ParticipantFactoryInstance, EveryThreadGetsTheSameFactory)
{
    DDS_DomainParticipantFactory *seen[8] = {};
    pthread_t threads[8];
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(pthread_create(&threads[i], nullptr, getFactory, &seen[i]), 0);
    }
    for (pthread_t &thread : threads) {
        pthread_join(thread, nullptr);
    }
    for (DDS_DomainParticipantFactory *factory : seen) {
        EXPECT_NE(factory, nullptr);
        EXPECT_EQ(factory, seen[0]);
    }
}

}  // namespace
