#include <stdio.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include "AdvLoggerFixture.h"
#include "log/LogCapture.h"

/* Devices sit in numbered slots and receive each line in slot order. */

static std::string readFile(FILE *file)
{
    fflush(file);
    rewind(file);
    std::string text;
    char buffer[256];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

TEST_F(AdvLoggerTest, DevicesReceiveMessagesInSlotOrder)
{
    std::vector<std::string> order;
    RecordingDevice seven("seven", &order);
    RecordingDevice three("three", &order);
    ASSERT_TRUE(ADVLOGLogger_setDevice(7, &seven.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setDevice(3, &three.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    logLine("m\n");
    EXPECT_EQ(order, (std::vector<std::string>{"three:m\n", "seven:m\n"}));

    order.clear();
    ASSERT_TRUE(ADVLOGLogger_setDevice(3, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(three.closes, 1);
    logLine("n\n");
    EXPECT_EQ(order, (std::vector<std::string>{"seven:n\n"}));
}

TEST_F(AdvLoggerTest, ReplacingADeviceClosesTheOldOne)
{
    RecordingDevice first("first");
    RecordingDevice second("second");
    ASSERT_TRUE(ADVLOGLogger_setDevice(2, &first.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setDevice(2, &second.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(first.closes, 1);
    EXPECT_EQ(ADVLOGLogger_g_state.globalDeviceMgr->count, 1);
}

TEST_F(AdvLoggerTest, InstallingTheDeviceASlotHoldsAgainKeepsItOpen)
{
    std::vector<std::string> order;
    RecordingDevice device("d", &order);
    ASSERT_TRUE(ADVLOGLogger_setDevice(2, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setDevice(2, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(device.closes, 0);
    EXPECT_EQ(ADVLOGLogger_g_state.globalDeviceMgr->count, 1);
    ADVLOGLogger_install();
    logLine("m\n");
    EXPECT_EQ(order, (std::vector<std::string>{"d:m\n"}));
    ASSERT_TRUE(ADVLOGLogger_setDevice(2, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(device.closes, 1);
}

TEST_F(AdvLoggerTest, SlotAboveNineIsRefusedWithItsMessage)
{
    LogCapture capture;
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
    RecordingDevice device("d");
    EXPECT_FALSE(ADVLOGLogger_setDevice(10, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_FALSE(ADVLOGLogger_setDevice(-1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(LogCapture::joined(), "ADVLOGLogger_setDevice:Invalid slot: 10. Should be 0 <= slot <= 9\n"
                                    "ADVLOGLogger_setDevice:Invalid slot: -1. Should be 0 <= slot <= 9\n");
}

TEST_F(AdvLoggerTest, BuiltinFileDeviceDropsWholeMessagesBeyondItsCapacity)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(ADVLOGLogger_setDeviceBuiltinFile(file, 100, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_setPrintMask(0, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_install();
    std::string ninety(89, 'a');
    logLine((ninety + "\n").c_str());
    logLine("0123456789012345678\n"); /* 20 characters: 110 would exceed 100 */
    logLine("012345678\n");           /* 10 characters: exactly 100 */
    EXPECT_EQ(readFile(file), ninety + "\n012345678\n");
    ADVLOGLogger_setDevice(ADVLOG_BUILTIN_FILE_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
    fclose(file);
}

TEST_F(AdvLoggerTest, BuiltinDeviceArgumentsAreChecked)
{
    LogCapture capture;
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
    FILE *file = tmpfile();
    EXPECT_FALSE(ADVLOGLogger_setDeviceBuiltinFile(nullptr, 100, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_FALSE(ADVLOGLogger_setDeviceBuiltinFile(file, 0, nullptr, ADVLOG_SCOPE_GLOBAL));
    EXPECT_EQ(LogCapture::joined(), "ADVLOGLogger_setDeviceBuiltinFile:Invalid paramater file == NULL\n"
                                    "ADVLOGLogger_setDeviceBuiltinFile:Invalid paramater maxCapacity <= 0\n");
    fclose(file);
}

TEST_F(AdvLoggerTest, LogCallFromInsideADeviceIsDropped)
{
    RecordingDevice device("d");
    device.logInside = true;
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    logLine("outer\n");
    EXPECT_EQ(device.texts, (std::vector<std::string>{"outer\n"}));
}

TEST_F(AdvLoggerTest, ErrorsAndWarningsAreKeptInTheWorkersQueue)
{
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    setWorker(nullptr, worker_);
    for (int i = 0; i < 12; ++i) {
        logLine(("e" + std::to_string(i) + "\n").c_str(), QEL_LOG_LEVEL_ERROR);
    }
    logLine("status\n", QEL_LOG_LEVEL_LOCAL);
    ASSERT_EQ(device.levels.size(), 13u);
    EXPECT_EQ(device.levels[0], QEL_LOG_LEVEL_ERROR);
    EXPECT_EQ(device.levels[12], QEL_LOG_LEVEL_LOCAL);
    ADVLOGLoggerMessageQueue *queue = ADVLOGLogger_getWorkerMessageQueue(worker_);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->count, 10);
    EXPECT_STREQ(queue->messages[queue->oldest].text, "e2\n");
    EXPECT_STREQ(queue->messages[(queue->oldest + 9) % 10].text, "e11\n");
}

TEST_F(AdvLoggerTest, WorkerPrintMaskOverridesTheGlobalOne)
{
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setPrintMask(0x200u, worker_, ADVLOG_SCOPE_WORKER));
    ADVLOGLogger_setPrintMask(0, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_install();
    setWorker(nullptr, worker_);
    logLine("a\n");
    std::thread([] { logLine("b\n"); }).join();
    EXPECT_EQ(device.texts, (std::vector<std::string>{"tWorker a\n", "b\n"}));
}

TEST_F(AdvLoggerTest, BlockedWritersMakeDeliveryAndEnteringFail)
{
    RecordingDevice device("d");
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_install();
    ASSERT_TRUE(ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS));
    int32_t slot = 0;
    EXPECT_FALSE(ADVLOGLogger_lock(&slot, nullptr, ADVLOG_LOCK_ENTER_WRITER));
    EXPECT_NE(slot & ADVLOG_BUSY_SLOT_FAILED, 0);
    logLine("dropped\n");
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
    ASSERT_TRUE(ADVLOGLogger_lock(&slot, nullptr, ADVLOG_LOCK_ENTER_WRITER));
    EXPECT_EQ(slot & ADVLOG_BUSY_SLOT_FAILED, 0);
    ADVLOGLogger_lock(&slot, nullptr, ADVLOG_LOCK_LEAVE_WRITER);
    logLine("kept\n");
    EXPECT_EQ(device.texts, (std::vector<std::string>{"kept\n"}));
}

TEST_F(AdvLoggerTest, SecondPreinitIsRefused)
{
    LogCapture capture;
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_WARNING};
    EXPECT_FALSE(ADVLOGLogger_preinit());
    EXPECT_EQ(LogCapture::joined(), "ADVLOGLogger_preinit:!preinit already called; failing\n");
}

TEST_F(AdvLoggerTest, WorkerDevicesTakeTheWorkersLinesAndOthersUseTheGlobalOnes)
{
    RecordingDevice global("global");
    RecordingDevice own("own");
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &global.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ASSERT_TRUE(ADVLOGLogger_setDevice(4, &own.device, worker_, ADVLOG_SCOPE_WORKER));
    ADVLOGLogger_install();
    setWorker(nullptr, worker_);
    logLine("worker\n");
    std::thread([] { logLine("other\n"); }).join();
    EXPECT_EQ(own.texts, (std::vector<std::string>{"worker\n"}));
    EXPECT_EQ(global.texts, (std::vector<std::string>{"other\n"}));
    /* The worker's device leaves with the worker's manager, before the test's device goes. */
    ASSERT_TRUE(ADVLOGLogger_setDevice(4, nullptr, worker_, 2));
    EXPECT_EQ(own.closes, 1);
    logLine("worker again\n");
    EXPECT_EQ(global.texts.back(), "worker again\n");
}

TEST_F(AdvLoggerTest, WorkerScopesNeedAWorker)
{
    LogCapture capture;
    RecordingDevice device("d");
    EXPECT_FALSE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_WORKER));
    EXPECT_FALSE(ADVLOGLogger_setDevice(1, &device.device, worker_, 2)) << "no manager made for other scopes";
    EXPECT_EQ(LogCapture::joined(), "ADVLOGLogger_setDevice:Failed to get logger\n"
                                    "ADVLOGLogger_setDevice:Failed to get logger\n");
}

namespace {

/* Counts lines from any number of threads at once. */
struct CountingDevice {
    ADVLOGLoggerDevice device;
    std::atomic<int> lines{0};
    CountingDevice()
    {
        device = ADVLOGLoggerDevice{};
        device.kind = ADVLOG_DEVICE_KIND_USER_WRAPPER;
        device.write = [](ADVLOGLoggerDevice *self, REDAWorker *, const ADVLOGMessageInfo *message) {
            if (strcmp(message->text, "parallel\n") == 0) {
                static_cast<CountingDevice *>(self->data)->lines++;
            }
        };
        device.data = this;
    }
};

} // namespace

TEST_F(AdvLoggerTest, ThreadsPrintInParallelWithoutLosingLines)
{
    CountingDevice device;
    ASSERT_TRUE(ADVLOGLogger_setDevice(1, &device.device, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_setPrintMask(0, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_install();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                logLine("parallel\n");
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(device.lines.load(), 8 * 200);
    for (int32_t i = 0; i < ADVLOG_BUSY_TABLE_SIZE; ++i) {
        EXPECT_EQ(ADVLOGLogger_g_state.busy[i], 0) << i;
    }
    ADVLOGLogger_setDevice(1, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
}

/*
 * Threads without a worker share the global manager's file device: its capacity holds for all of them together
 * (under the thread sanitizer, its byte count is kept without a race), and every line that fits arrives whole.
 */
TEST_F(AdvLoggerTest, BuiltinFileDeviceSharedByThreadsKeepsItsCapacityForAll)
{
    FILE *file = tmpfile();
    ASSERT_NE(file, nullptr);
    /* Room for exactly 300 of the 10-character lines below. */
    ASSERT_TRUE(ADVLOGLogger_setDeviceBuiltinFile(file, 3000, nullptr, ADVLOG_SCOPE_GLOBAL));
    ADVLOGLogger_setPrintMask(0, nullptr, ADVLOG_SCOPE_GLOBAL);
    ADVLOGLogger_install();
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                logLine("012345678\n");
            }
        });
    }
    for (std::thread &logger : loggers) {
        logger.join();
    }
    ADVLOGLogger_uninstall();
    std::string text = readFile(file);
    EXPECT_EQ(text.size(), 3000u);
    for (size_t at = 0; at + 10 <= text.size(); at += 10) {
        ASSERT_EQ(text.compare(at, 10, "012345678\n"), 0) << "at " << at;
    }
    ADVLOGLogger_setDevice(ADVLOG_BUILTIN_FILE_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
    fclose(file);
}
