#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "advlog/AdvLogger.h"
#include "dds/config/ConfigLogger.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "log/CommonMessages.h"

/* The globals start the process logger with their worker factory and must stop it before that factory goes. */

namespace {

/* A user device that keeps every line with the level it came with. */
struct KeptLines {
    HUVA_Config_LoggerDevice device;
    std::vector<std::string> texts;
    std::vector<int32_t> levels;
    int closes = 0;

    KeptLines()
    {
        device.device_data = this;
        device.write = &KeptLines::write;
        device.close = &KeptLines::close;
    }
    static void write(HUVA_Config_LoggerDevice *device, const HUVA_Config_LoggerMessage *message)
    {
        KeptLines *self = static_cast<KeptLines *>(device->device_data);
        self->texts.push_back(message->text);
        self->levels.push_back(message->level);
    }
    static void close(HUVA_Config_LoggerDevice *device) { static_cast<KeptLines *>(device->device_data)->closes++; }

    /* The level the line containing `part` arrived with, or 0 when it never arrived. */
    int32_t levelOf(const std::string &part) const
    {
        for (size_t i = 0; i < texts.size(); ++i) {
            if (texts[i].find(part) != std::string::npos) {
                return levels[i];
            }
        }
        return 0;
    }
};

const int32_t KEPT_LINES_SLOT = 1;

bool loggerStarted()
{
    return (HUVA_Config_Logger_get_instance()->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) != 0;
}

void logError(const char *text)
{
    QELLog_log(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN, QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, text);
}

REDAWorkerFactory *startWithWorkerFactory(DDS_DomainParticipantGlobals *globals, QELOsapiSemaphore *factoryMutex)
{
    if (DDS_DomainParticipantGlobals_initializeI(globals) != DDS_RETCODE_OK) {
        return nullptr;
    }
    DDS_DomainParticipantFactoryQos qos = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    return DDS_DomainParticipantGlobals_initializeWorkerFactoryI(globals, &qos, factoryMutex, &existed);
}

/* What went wrong in the copy of the program; its assertions would not reach the parent. */
std::string childFaults;

void check(bool holds, const char *what)
{
    if (!holds) {
        childFaults += what;
        childFaults += "\n";
    }
}

/*
 * Start, tear down from a thread that never asked for a worker, log, and
 * start again on the same record. Runs in a fresh copy of the program, the
 * only place where no other globals already started the process logger.
 */
void tearDownWithoutAWorkerThenRestart()
{
    DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
    QELOsapiSemaphore *factoryMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    DDS_DomainParticipantGlobals globals{};

    check(!loggerStarted(), "logger started before the globals");
    check(startWithWorkerFactory(&globals, factoryMutex) != nullptr, "first start failed");
    check(loggerStarted() && QELLog_g_levelHook != nullptr, "first start did not start the logger");
    DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
    check(!loggerStarted(), "logger still started after the tear-down");
    check(QELLog_g_levelHook == nullptr, "level hook still installed after the tear-down");
    logError("after the tear-down");

    KeptLines lines;
    check(HUVA_Config_Logger_set_output_deviceI(HUVA_Config_Logger_get_instance(), KEPT_LINES_SLOT, &lines.device),
          "user device refused");
    check(startWithWorkerFactory(&globals, factoryMutex) != nullptr, "restart failed");
    check(loggerStarted(), "restart did not start the logger");
    check(DDS_DomainParticipantGlobals_get_worker_per_threadI(&globals) != nullptr, "no worker after the restart");
    logError("after the restart");
    check(lines.levelOf("after the restart") == HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR,
          "line after the restart missing or not at error level");
    DDS_DomainParticipantGlobals_finalizeI(&globals, DDS_BOOLEAN_FALSE);
    check(!loggerStarted(), "logger still started after the second tear-down");
    check(lines.closes == 1, "user device not closed exactly once");

    QELOsapiSemaphore_delete(factoryMutex);
    fputs(childFaults.c_str(), stderr);
    exit(childFaults.empty() ? 0 : 1);
}

TEST(ParticipantGlobalsLogger, TearDownWithoutAWorkerStopsTheLoggerAndARestartLogsAgain)
{
    const std::string savedStyle = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(tearDownWithoutAWorkerThenRestart(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, savedStyle.c_str());
}

TEST(ParticipantGlobalsLogger, HolderThatDidNotStartTheLoggerLeavesItRunning)
{
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    /* The process globals start the logger with their worker factory. */
    ASSERT_NE(DDS_DomainParticipantFactory_get_workerI(factory), nullptr);
    ASSERT_TRUE(loggerStarted());
    /* Log captures of other tests may have taken the print path over. */
    ADVLOGLogger_install();
    QELLogModuleMasks savedMasks = DDSLog_g_masks;
    DDSLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
    KeptLines lines;
    HUVA_Config_Logger *logger = HUVA_Config_Logger_get_instance();
    ASSERT_TRUE(HUVA_Config_Logger_set_output_deviceI(logger, KEPT_LINES_SLOT, &lines.device));

    QELOsapiSemaphore *factoryMutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    {
        DDS_DomainParticipantGlobals other{};
        EXPECT_NE(startWithWorkerFactory(&other, factoryMutex), nullptr);
        DDS_DomainParticipantGlobals_finalizeI(&other, DDS_BOOLEAN_FALSE);
    }
    QELOsapiSemaphore_delete(factoryMutex);

    EXPECT_TRUE(loggerStarted());
    EXPECT_NE(QELLog_g_levelHook, nullptr);
    /* The line reaches the device through this thread's worker of the process globals. */
    logError("still the process logger");
    EXPECT_EQ(lines.levelOf("still the process logger"), HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR);

    EXPECT_TRUE(HUVA_Config_Logger_set_output_deviceI(logger, KEPT_LINES_SLOT, nullptr));
    EXPECT_EQ(lines.closes, 1);
    DDSLog_g_masks = savedMasks;
}

}  // namespace
