#include "ConfigLoggerFixture.h"
#include <atomic>
#include <thread>

/* Starting and stopping the configured logger over a worker factory. */

namespace {

const QELLogMessage kErrorRecord = {0x2050f30u, "start-stop line\n"};

} // namespace

TEST_F(ConfigLoggerTest, StopFromAThreadWithoutAWorkerStillStopsAndAllowsARestart)
{
    ASSERT_TRUE(start());
    /* The worker factory is about to go: no hook may stay behind to reach its workers. */
    EXPECT_TRUE(HUVA_Config_Logger_stopI(nullptr));
    EXPECT_EQ(self_->flags, 0u);
    EXPECT_EQ(self_->mutex, nullptr);
    EXPECT_EQ(QELLog_g_levelHook, nullptr);

    UserDevice device;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    ASSERT_TRUE(start());
    setWorker(nullptr, worker_);
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL};
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, kErrorRecord);
    EXPECT_EQ(device.levels, (std::vector<int32_t>{HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR}));
    HUVA_Config_Logger_stopI(nullptr);
    EXPECT_EQ(device.closes, 1);
}

TEST_F(ConfigLoggerTest, SecondStartIsRefusedAndTheFirstKeepsTheLogger)
{
    ASSERT_TRUE(start());
    QELOsapiSemaphore *mutex = self_->mutex;
    REDAWorkerFactory *other = REDAWorkerFactory_new(16);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(HUVA_Config_Logger_startI(other, &AdvLoggerTest::getWorker, &AdvLoggerTest::setWorker, nullptr,
                                           &clock_.clock, nullptr, "ConfigLoggerTest"));
    EXPECT_EQ(self_->mutex, mutex);
    EXPECT_EQ(ADVLOGLogger_g_state.workerFactory, factory_);

    UserDevice device;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    setWorker(nullptr, worker_);
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL};
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, kErrorRecord);
    EXPECT_EQ(device.levels, (std::vector<int32_t>{HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR}));
    HUVA_Config_Logger_stopI(worker_);
    REDAWorkerFactory_delete(other);
}

/*
 * A stop that comes while another thread's line is still being written must
 * not close the device under that write: the device would see its write go
 * on after its close, when its owner may already have freed what it writes to.
 */
TEST_F(ConfigLoggerTest, StopWaitsForALineStillBeingWrittenBeforeClosingTheDevice)
{
    struct SlowDevice : UserDevice {
        std::atomic<bool> writing{false};
        std::atomic<bool> closed{false};
        std::atomic<bool> closedUnderWrite{false};
        static void write(HUVA_Config_LoggerDevice *device, const HUVA_Config_LoggerMessage *)
        {
            SlowDevice *self = static_cast<SlowDevice *>(static_cast<UserDevice *>(device->device_data));
            self->writing = true;
            /* Long enough for the stop to get under way; the stop itself has seconds to wait. */
            usleep(300 * 1000);
            if (self->closed) {
                self->closedUnderWrite = true;
            }
            self->writing = false;
        }
        static void close(HUVA_Config_LoggerDevice *device)
        {
            SlowDevice *self = static_cast<SlowDevice *>(static_cast<UserDevice *>(device->device_data));
            self->closed = true;
            ++self->closes;
        }
    } device;
    device.device.write = &SlowDevice::write;
    device.device.close = &SlowDevice::close;
    ASSERT_TRUE(start());
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    /* A thread without a worker writes through the global device manager, which the stop finalizes. */
    std::thread writer([] { printLine("written while the logger stops\n"); });
    for (int i = 0; i < 10000 && !device.writing; ++i) {
        usleep(1000);
    }
    ASSERT_TRUE(device.writing.load());
    EXPECT_TRUE(HUVA_Config_Logger_stopI(worker_));
    writer.join();
    EXPECT_FALSE(device.closedUnderWrite.load());
    EXPECT_EQ(device.closes, 1);
}

/*
 * A stop of a logger that never started (the globals' teardown after a failed first participant) closes the user
 * devices set before; the lines that follow go to standard output rather than nowhere.
 */
TEST_F(ConfigLoggerTest, StopBeforeTheStartSendsLaterLinesToStandardOutput)
{
    UserDevice device;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    printLine("to the device\n");
    EXPECT_TRUE(HUVA_Config_Logger_stopI(nullptr));
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(self_->demuxDevice, nullptr);
    testing::internal::CaptureStdout();
    printLine("after the stop\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "after the stop\n");
    EXPECT_EQ(device.texts, (std::vector<std::string>{"to the device\n"}));
}
