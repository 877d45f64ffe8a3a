#include "AdvLoggerFixture.h"

/* Initialising the logger again over another worker factory. */

TEST_F(AdvLoggerTest, InitOverAnotherFactoryRegistersItsOwnPerWorkerObjects)
{
    REDAWorkerFactory *other = REDAWorkerFactory_new(16);
    ASSERT_NE(other, nullptr);
    REDAWorker *otherWorker = REDAWorkerFactory_createWorker(other, "tOther");
    ASSERT_NE(otherWorker, nullptr);
    ADVLOGLoggerWorkerProvider provider = {&AdvLoggerTest::getWorker, &AdvLoggerTest::setWorker, nullptr};
    REDAObjectPerWorker *firstSlots[] = {ADVLOGLogger_g_state.deviceMgrPerWorker,
                                         ADVLOGLogger_g_state.messageQueuePerWorker};
    ADVLOGLog_g_masks = {0u, 0u}; /* the "init already called" warning is expected */
    ASSERT_TRUE(ADVLOGLogger_init(other, &provider, &clock_.clock, nullptr));

    const REDAObjectPerWorker *slots[] = {ADVLOGLogger_g_state.deviceMgrPerWorker,
                                          ADVLOGLogger_g_state.messageQueuePerWorker};
    for (const REDAObjectPerWorker *slot : slots) {
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(other->slots[slot->index], slot);
    }

    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(0, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    setWorker(nullptr, otherWorker);
    logLine("on the other factory\n");
    EXPECT_EQ(device.levels, (std::vector<uint32_t>{QEL_LOG_LEVEL_ERROR}));
    EXPECT_NE(REDAWorker_findObject(otherWorker, ADVLOGLogger_g_state.deviceMgrPerWorker), nullptr);

    ADVLOGLogger_uninstall();
    ADVLOGLogger_setDevice(0, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_finalize(otherWorker);
    setWorker(nullptr, nullptr);
    REDAWorkerFactory_delete(other);
    /* The first factory still holds the descriptors the logger forgot. */
    for (REDAObjectPerWorker *slot : firstSlots) {
        REDAWorkerFactory_destroyObjectPerWorker(factory_, slot, worker_);
    }
}
