#include "ConfigLoggerFixture.h"
#include "log/LogCapture.h"
#include <atomic>
#include <thread>

/* Where lines go before and after the start: output file, user devices and the started logger's slots. */

TEST_F(ConfigLoggerTest, OutputFileThatCannotBeOpenedFailsAndLeavesStandardOutput)
{
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_name(self_, path("no/such/dir.log").c_str()));
    EXPECT_EQ(self_->outputFile, nullptr);
    testing::internal::CaptureStdout();
    printLine("to the console\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console\n");
}

TEST_F(ConfigLoggerTest, OutputFileBeforeTheStartGetsEveryLine)
{
    std::string file = path("out.log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, file.c_str()));
    printLine("first\n");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, nullptr));
    printLine("not in the file\n");
    EXPECT_EQ(readFile(file), "first\n");
}

TEST_F(ConfigLoggerTest, StartedLoggerWritesTheLineLayoutToTheFileDevice)
{
    std::string file = path("started.log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, file.c_str()));
    ASSERT_TRUE(HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    ASSERT_TRUE(start());
    static const QELLogMessage record = {0x2050f20u, "value %d\n"};
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, record, 5);
    setWorker(nullptr, worker_);
    static const QELLogMessage domain = {0x20f5000u, "D%04d"};
    ADVLOGContext_enter(worker_, &domain, 3, nullptr);
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, record, 6);
    ADVLOGContext_leave(worker_, &domain);
    HUVA_Config_Logger_stopI(worker_);
    EXPECT_EQ(readFile(file), "[2024-03-05 08:09:10.000000] TestBody:value 5\n"
                              "[2024-03-05 08:09:10.000000] [D0003] TestBody:value 6\n");
}

TEST_F(ConfigLoggerTest, UserDeviceSeesLevelFiveBeforeTheStartAndRealLevelsAfter)
{
    UserDevice device;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    printLine("before\n");
    ASSERT_TRUE(start());
    setWorker(nullptr, worker_);
    static const QELLogMessage record = {0x2050f21u, "after\n"};
    ADVLOGLog_g_masks = {0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL};
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, record);
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_LOCAL, record);
    QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_PERIODIC, record);
    ASSERT_EQ(device.levels.size(), 4u);
    EXPECT_EQ(device.levels, (std::vector<int32_t>{5, 1, 3, 5}));
    EXPECT_EQ(device.texts[0], "before\n");
    EXPECT_EQ(device.texts[1], "TestBody:after\n");
    HUVA_Config_Logger_stopI(worker_);
    EXPECT_EQ(device.closes, 1);
}

TEST_F(ConfigLoggerTest, ThirdUserDeviceBeforeTheStartIsRefused)
{
    UserDevice a;
    UserDevice b;
    UserDevice c;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 1, &a.device));
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &b.device));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_deviceI(self_, 4, &c.device));
    printLine("x\n");
    EXPECT_EQ(a.texts.size(), 1u);
    EXPECT_EQ(b.texts.size(), 1u);
    EXPECT_TRUE(c.texts.empty());
    /* The same slot replaces (and closes) the device held under it. */
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 1, &c.device));
    EXPECT_EQ(a.closes, 1);
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 1, nullptr));
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, nullptr));
    EXPECT_EQ(self_->demuxDevice, nullptr);
    EXPECT_EQ(b.closes, 1);
    EXPECT_EQ(c.closes, 1);
}

TEST_F(ConfigLoggerTest, StartedLoggerSwitchesBetweenFileAndStandardOutput)
{
    ASSERT_TRUE(start());
    ASSERT_NE(ADVLOGLogger_g_state.globalDeviceMgr->slots[ADVLOG_BUILTIN_STDIO_SLOT].device, nullptr);
    std::string file = path("switch.log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, file.c_str()));
    EXPECT_EQ(ADVLOGLogger_g_state.globalDeviceMgr->slots[ADVLOG_BUILTIN_STDIO_SLOT].number, -1);
    printLine("into the file\n");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, nullptr));
    EXPECT_EQ(ADVLOGLogger_g_state.globalDeviceMgr->slots[ADVLOG_BUILTIN_FILE_SLOT].number, -1);
    testing::internal::CaptureStdout();
    printLine("onto the console\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "onto the console\n");
    EXPECT_EQ(readFile(file), "into the file\n");
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_name(self_, path("none/x.log").c_str()));
    EXPECT_NE(ADVLOGLogger_g_state.globalDeviceMgr->slots[ADVLOG_BUILTIN_STDIO_SLOT].device, nullptr);
}

TEST_F(ConfigLoggerTest, UserDeviceAfterTheStartReplacesTheBuiltinOnesUntilRemoved)
{
    ASSERT_TRUE(start());
    ADVLOGLoggerDeviceMgr *global = ADVLOGLogger_g_state.globalDeviceMgr;
    UserDevice device;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    EXPECT_EQ(global->slots[ADVLOG_BUILTIN_STDIO_SLOT].number, -1);
    EXPECT_EQ(global->slots[ADVLOG_BUILTIN_FILE_SLOT].number, -1);
    testing::internal::CaptureStdout();
    printLine("to the device\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(device.texts, (std::vector<std::string>{"to the device\n"}));
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, nullptr));
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(global->slots[2].number, -1);
    EXPECT_NE(global->slots[ADVLOG_BUILTIN_STDIO_SLOT].device, nullptr);
}

TEST_F(ConfigLoggerTest, RemovingTheFileSetBeforeTheStartKeepsTheOutputFile)
{
    std::string file = path("kept.log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, file.c_str()));
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, path("set").c_str(), ".txt", 100, 2));
    printLine("to the set\n");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
    printLine("to the file\n");
    EXPECT_EQ(readFile(file), "to the file\n");
    EXPECT_EQ(readFile(path("set1.txt")), "to the set\n");
}

/*
 * A device that logs while it writes (an error of a call it makes, say) must
 * not see its own line come back: once per line, before the start as after.
 * A device that guards its write with a lock of its own would otherwise
 * deadlock on the line that comes back.
 */
TEST_F(ConfigLoggerTest, UserDeviceThatLogsWhileItWritesGetsEachLineOnce)
{
    struct LoggingDevice : UserDevice {
        int depth = 0;
        int deepest = 0;
        static void write(HUVA_Config_LoggerDevice *device, const HUVA_Config_LoggerMessage *message)
        {
            LoggingDevice *self = static_cast<LoggingDevice *>(static_cast<UserDevice *>(device->device_data));
            ++self->depth;
            self->deepest = std::max(self->deepest, self->depth);
            UserDevice::write(device, message);
            printLine("from inside the device\n");
            --self->depth;
        }
    } device;
    device.device.write = &LoggingDevice::write;
    UserDevice other;
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 4, &other.device));
    printLine("before the start\n");
    EXPECT_EQ(device.deepest, 1);
    EXPECT_EQ(device.texts, (std::vector<std::string>{"before the start\n"}));
    EXPECT_EQ(other.texts, (std::vector<std::string>{"before the start\n"}));
    ASSERT_TRUE(start());
    printLine("after the start\n");
    EXPECT_EQ(device.deepest, 1);
    EXPECT_EQ(device.texts, (std::vector<std::string>{"before the start\n", "after the start\n"}));
    EXPECT_EQ(other.texts, device.texts);
    /* The next line is delivered as usual: nothing of the guard stays behind. */
    printLine("again\n");
    EXPECT_EQ(device.texts.size(), 3u);
    HUVA_Config_Logger_stopI(worker_);
    EXPECT_EQ(device.closes, 1);
    EXPECT_EQ(other.closes, 1);
}

/*
 * Before the start, the output file is switched while other threads log (the factory's policy applied from one
 * thread while others already print): each file holds whole lines only, and under the thread sanitizer the file
 * is handed over without a race.
 */
TEST_F(ConfigLoggerTest, OutputFileSwitchedBeforeTheStartWhileThreadsLogHoldsWholeLines)
{
    const std::string files[] = {path("a.log"), path("b.log")};
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, files[0].c_str()));
    std::atomic<bool> stop{false};
    std::atomic<long> logged{0};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 2; ++t) {
        loggers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                printLine("line\n");
                logged.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (int i = 1; i <= 200 || logged.load(std::memory_order_relaxed) < 2000; ++i) {
        ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, files[i % 2].c_str()));
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread &logger : loggers) {
        logger.join();
    }
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, nullptr));
    size_t lines = 0;
    for (const std::string &file : files) {
        std::string text = readFile(file);
        ASSERT_EQ(text.size() % 5, 0u);
        for (size_t at = 0; at < text.size(); at += 5) {
            ASSERT_EQ(text.compare(at, 5, "line\n"), 0) << file << " at " << at;
        }
        lines += text.size() / 5;
    }
    EXPECT_GT(lines, 0u);
}
