#include "ConfigLoggerFixture.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "event/EventLog.h"
#include "log/LogCapture.h"
#include "osapi/OsapiLogMessages.h"
#include "xml/XmlLog.h"
#include <atomic>
#include <thread>

/* Verbosity by category, print format and the logging policy. */

TEST_F(ConfigLoggerTest, CategoryAllSetsEveryModuleOfTheTable)
{
    std::vector<QELLogModuleMasks *> modules = allMasks();
    for (QELLogModuleMasks *masks : modules) {
        *masks = {0x1u, 0u};
    }
    QELLogModuleMasks xmlSaved = QELXMLLog_g_masks;
    EXPECT_TRUE(HUVA_Config_Logger_set_verbosity_by_category(self_, HUVA_CONFIG_LOG_CATEGORY_ALL,
                                                             HUVA_CONFIG_LOG_VERBOSITY_WARNING));
    for (QELLogModuleMasks *masks : modules) {
        EXPECT_EQ(masks->submoduleMask, 0xFFFFFFFFu);
        EXPECT_EQ(masks->verbosityMask, 3u);
    }
    EXPECT_EQ(QELXMLLog_g_masks.verbosityMask, xmlSaved.verbosityMask);
    *modules[0] = {0x1u, 0u};
    *modules[9] = {0x1u, 0u};
    EXPECT_TRUE(HUVA_Config_Logger_set_verbosity_by_category(self_, HUVA_CONFIG_LOG_CATEGORY_PLATFORM, 7));
    EXPECT_EQ(QELOsapiLog_g_masks.verbosityMask, 7u);
    EXPECT_EQ(QELEventLog_g_masks.verbosityMask, 0u);
}

TEST(LogModuleRegistry, EveryLinkedModuleRegistersItsPairUnderItsId)
{
    struct Row {
        uint32_t id;
        QELLogModuleMasks *masks;
    };
    const Row rows[] = {
        {0x202u, &QELOsapiLog_g_masks},        {0x203u, &QELClockLog_g_masks}, {0x204u, &REDALog_g_masks},
        {0x205u, &ADVLOGLog_g_masks},          {0x206u, &QELEventLog_g_masks}, {0x207u, &QELCdrLog_g_masks},
        {0x208u, &HUVA_Transport_Log_g_masks}, {0x209u, &QELNetioLog_g_masks}, {0x20au, &MIGLog_g_masks},
        {0x20bu, &COMMENDLog_g_masks},         {0x20fu, &DDSLog_g_masks},      {0x21bu, &QELXMLLog_g_masks},
        {0x22cu, &QELXCdrLog_g_masks},
    };
    for (const Row &row : rows) {
        EXPECT_EQ(QELLog_getModuleMasks(row.id), row.masks) << std::hex << row.id;
    }
}

TEST_F(ConfigLoggerTest, ACategorySettingReachesAModuleThatRegistersLater)
{
    static QELLogModuleMasks presentation = {0xFFFFu, QEL_LOG_VERBOSITY_ERROR};
    /* A registration lasts as long as the process: a repeated run of the program's tests finds this one's. */
    if (QELLog_getModuleMasks(0x20du) == &presentation) {
        GTEST_SKIP() << "the presentation id was registered by an earlier repetition of this test";
    }
    /* No presentation module is linked into this program: its id holds the setting until it registers. */
    ASSERT_EQ(QELLog_getModuleMasks(0x20du), nullptr);
    EXPECT_TRUE(HUVA_Config_Logger_set_verbosity_by_category(self_, HUVA_CONFIG_LOG_CATEGORY_ENTITIES, 7));
    EXPECT_TRUE(QELLog_registerModuleMasks(0x20du, &presentation));
    EXPECT_EQ(presentation.submoduleMask, 0xFFFFFFFFu);
    EXPECT_EQ(presentation.verbosityMask, 7u);
}

TEST_F(ConfigLoggerTest, BadArgumentsAreNamed)
{
    LogCapture capture;
    DDSLog_g_masks = {0xFFFFFFu, QEL_LOG_VERBOSITY_ERROR};
    EXPECT_FALSE(HUVA_Config_Logger_set_verbosity_by_category(self_, 9, 1));
    EXPECT_FALSE(HUVA_Config_Logger_set_print_format(nullptr, 0x412));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, ".txt", 0, 0));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, "log", nullptr, 100, 3));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, "log", ".txt", 0, 3));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, "log", ".txt", 100, 0));
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, "log", ".txt", 100, -2));
    EXPECT_EQ(LogCapture::joined(), "HUVA_Config_Logger_set_verbosity_by_category:ERROR: Bad parameter: category\n"
                                    "HUVA_Config_Logger_set_print_format:ERROR: Bad parameter: self\n"
                                    "HUVA_Config_Logger_set_output_file_set:ERROR: Bad parameter: file_preffix\n"
                                    "HUVA_Config_Logger_set_output_file_set:ERROR: Bad parameter: file_suffix\n"
                                    "HUVA_Config_Logger_set_output_file_set:ERROR: Bad parameter: max_capacity\n"
                                    "HUVA_Config_Logger_set_output_file_set:ERROR: Bad parameter: max_files\n"
                                    "HUVA_Config_Logger_set_output_file_set:ERROR: Bad parameter: max_files\n");
}

TEST_F(ConfigLoggerTest, MinimalFormatPrintsTheCodeWithoutText)
{
    LogCapture capture;
    EXPECT_TRUE(HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL));
    EXPECT_EQ(QELLog_g_printFormat, 0x11u);
    EXPECT_EQ(ADVLOGLogger_g_state.globalPrintMask, 0u);
    static const QELLogMessage record = {0x2050f10u, "text\n"};
    QELLog_printMessage("site", &record);
    EXPECT_EQ(LogCapture::joined(), "site:QEL0x2050f10:");
    HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
}

TEST_F(ConfigLoggerTest, PolicyWithUnlimitedBytesAppendsToOneFile)
{
    std::string file = path("all.log");
    {
        std::ofstream existing(file);
        existing << "before\n";
    }
    DDS_LoggingQosPolicy policy = DDS_LOGGING_QOS_POLICY_DEFAULT;
    policy.output_file = const_cast<char *>(file.c_str());
    policy.max_bytes_per_file = -1;
    policy.print_format = 0x412;
    ASSERT_TRUE(HUVA_Config_Logger_set_logging_qosI(self_, &policy));
    printLine("one\n");
    printLine("two\n");
    EXPECT_EQ(readFile(file), "before\none\ntwo\n");
}

TEST_F(ConfigLoggerTest, PolicyWithAFileThatCannotBeOpenedFails)
{
    std::string file = path("missing-dir/all.log");
    DDS_LoggingQosPolicy policy = DDS_LOGGING_QOS_POLICY_DEFAULT;
    policy.output_file = const_cast<char *>(file.c_str());
    EXPECT_FALSE(HUVA_Config_Logger_set_logging_qosI(self_, &policy));
    EXPECT_EQ(self_->outputFile, nullptr);
}

TEST(ConfigLoggerSecurityTest, SecureTransportLinesAboutKeysAreFlagged)
{
    struct Case {
        const char *text;
        DDS_Boolean expected;
    };
    static const Case cases[] = {
        {"HUVA_Transport_TLS_connect:bad certificate\n", DDS_BOOLEAN_TRUE},
        {"QELTLS_init:OpenSSL failure\n", DDS_BOOLEAN_TRUE},
        {"HUVA_Transport_DTLS_recv:Bad DTLS record\n", DDS_BOOLEAN_TRUE},
        {"HUVA_Transport_TLS_send:timeout\n", DDS_BOOLEAN_FALSE},
        {"REDATable_create:key missing\n", DDS_BOOLEAN_FALSE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(HUVA_Config_Logger_isSecurityMessageI(c.text), c.expected) << c.text;
    }
}

/*
 * The factory's logging policy may change the print format while threads log: each line is laid out whole by one
 * format or the other (under the thread sanitizer, the format is read and written without a race).
 */
TEST_F(ConfigLoggerTest, PrintFormatChangedWhileThreadsLogLaysOutEachLineByOneFormat)
{
    struct CheckingDevice {
        HUVA_Config_LoggerDevice device;
        std::atomic<long> plain{0};
        std::atomic<long> stamped{0};
        std::atomic<long> other{0};
        static void write(HUVA_Config_LoggerDevice *device, const HUVA_Config_LoggerMessage *message)
        {
            CheckingDevice *self = static_cast<CheckingDevice *>(device->device_data);
            std::string text = message->text;
            if (text == "line\n") {
                ++self->plain;
            } else if (text == "[2024-03-05 08:09:10.000000] line\n") {
                ++self->stamped;
            } else {
                ++self->other;
            }
        }
    } device;
    device.device.device_data = &device;
    device.device.write = &CheckingDevice::write;
    device.device.close = nullptr;
    ASSERT_TRUE(start());
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(self_, 2, &device.device));
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 2; ++t) {
        loggers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                printLine("line\n");
            }
        });
    }
    for (int i = 0; i < 2000 || device.plain.load() + device.stamped.load() < 2000; ++i) {
        HUVA_Config_Logger_set_print_format(self_, i % 2 == 0 ? HUVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED
                                                              : HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread &logger : loggers) {
        logger.join();
    }
    HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
    EXPECT_EQ(device.other.load(), 0);
    EXPECT_GT(device.plain.load() + device.stamped.load(), 0);
    HUVA_Config_Logger_stopI(worker_);
}
