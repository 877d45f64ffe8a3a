#ifndef QEL_TESTS_DDS_INFRASTRUCTURE_LOGCAPTURE_H
#define QEL_TESTS_DDS_INFRASTRUCTURE_LOGCAPTURE_H

#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/* Collects every printed log line while a test runs, with the DDS module fully verbose. */
class DDSLogCapture : public ::testing::Test {
protected:
    static std::string &text()
    {
        static std::string captured;
        return captured;
    }

    static int capture(const char *line)
    {
        text() += line;
        return 0;
    }

    void SetUp() override
    {
        text().clear();
        saved_ = DDSLog_g_masks;
        DDSLog_g_masks.submoduleMask = 0xFFFFFFFFu;
        DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_STATUS_ALL;
        QELLog_setPrintFunction(capture);
        QELLog_setDebugPrintFunction(capture);
    }

    void TearDown() override
    {
        DDSLog_g_masks = saved_;
        QELLog_setPrintFunction(nullptr);
        QELLog_setDebugPrintFunction(nullptr);
    }

    bool logged(const std::string &piece) const { return text().find(piece) != std::string::npos; }

private:
    QELLogModuleMasks saved_{};
};

#endif
