#ifndef QEL_TESTS_LOG_CONFIGLOGGERFIXTURE_H
#define QEL_TESTS_LOG_CONFIGLOGGERFIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "advlog/AdvLoggerFixture.h"
#include "cdr/CdrLog.h"
#include "commend/CommendLogI.h"
#include "dds/config/ConfigLoggerI.h"
#include "event/EventLog.h"
#include "mig/MigLog.h"
#include "netio/NetioLog.h"
#include "osapi/OsapiLogMessages.h"
#include "reda/REDALog.h"
#include "transport/TransportLog.h"
#include "xcdr/XCdrLog.h"

/* A user device that keeps what it receives. */
struct UserDevice {
    HUVA_Config_LoggerDevice device;
    std::vector<std::string> texts;
    std::vector<int32_t> levels;
    int closes = 0;

    UserDevice()
    {
        device.device_data = this;
        device.write = &UserDevice::write;
        device.close = &UserDevice::close;
    }
    static void write(HUVA_Config_LoggerDevice *device, const HUVA_Config_LoggerMessage *message)
    {
        UserDevice *self = static_cast<UserDevice *>(device->device_data);
        self->texts.push_back(message->text);
        self->levels.push_back(message->level);
    }
    static void close(HUVA_Config_LoggerDevice *device) { static_cast<UserDevice *>(device->device_data)->closes++; }
};

/*
 * The configuration record in its not-started state, with a scratch
 * directory; the logger can be started over the advanced-logger fixture's
 * worker factory. Everything is stopped and restored afterwards.
 */
class ConfigLoggerTest : public AdvLoggerTest {
protected:
    void SetUp() override
    {
        /* The advanced logger is started by the configuration itself here. */
        clock_.clock = QELClock{};
        clock_.clock.getTime = &FixedClock::getTime;
        clock_.now = {1709626150, 0};
        factory_ = REDAWorkerFactory_new(16);
        ASSERT_NE(factory_, nullptr);
        worker_ = REDAWorkerFactory_createWorker(factory_, "tWorker");
        savedFormat_ = QELLog_g_printFormat;
        savedMasks_ = ADVLOGLog_g_masks;
        savedDdsMasks_ = DDSLog_g_masks;
        char pattern[] = "/tmp/qel-config-logger-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        self_ = HUVA_Config_Logger_get_instance();
        for (QELLogModuleMasks *masks : allMasks()) {
            savedAllMasks_.push_back(*masks);
        }
    }

    /* Every module a category sets that this program links; policies set them all. */
    static std::vector<QELLogModuleMasks *> allMasks()
    {
        return {&QELOsapiLog_g_masks,
                &QELClockLog_g_masks,
                &ADVLOGLog_g_masks,
                &QELXCdrLog_g_masks,
                &QELCdrLog_g_masks,
                &MIGLog_g_masks,
                &HUVA_Transport_Log_g_masks,
                &QELNetioLog_g_masks,
                &COMMENDLog_g_masks,
                &QELEventLog_g_masks,
                &REDALog_g_masks,
                &ReservedApiLog_g_masks,
                &DDSLog_g_masks};
    }

    void TearDown() override
    {
        HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0);
        HUVA_Config_Logger_stopI(worker_);
        currentWorker_ = nullptr;
        QELLog_setPrintFunction(nullptr);
        REDAWorkerFactory_destroyWorker(factory_, worker_);
        REDAWorkerFactory_delete(factory_);
        QELLog_g_printFormat = savedFormat_;
        ADVLOGLog_g_masks = savedMasks_;
        DDSLog_g_masks = savedDdsMasks_;
        std::vector<QELLogModuleMasks *> masks = allMasks();
        for (size_t i = 0; i < masks.size(); ++i) {
            *masks[i] = savedAllMasks_[i];
        }
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    bool start()
    {
        return HUVA_Config_Logger_startI(factory_, &AdvLoggerTest::getWorker, &AdvLoggerTest::setWorker, nullptr,
                                         &clock_.clock, nullptr, "ConfigLoggerTest") == DDS_BOOLEAN_TRUE;
    }

    std::string path(const std::string &name) const { return directory_ + "/" + name; }

    static std::string readFile(const std::string &name)
    {
        std::ifstream in(name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static void printLine(const char *text)
    {
        static const QELLogMessage record = {0x20f5100u, "%s"};
        QELLog_printMessage(nullptr, &record, text);
    }

    HUVA_Config_Logger *self_ = nullptr;
    std::string directory_;
    QELLogModuleMasks savedDdsMasks_ = {};
    std::vector<QELLogModuleMasks> savedAllMasks_;
};

#endif
