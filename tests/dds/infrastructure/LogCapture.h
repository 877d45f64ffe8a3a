#ifndef QEL_TESTS_DDS_INFRASTRUCTURE_LOGCAPTURE_H
#define QEL_TESTS_DDS_INFRASTRUCTURE_LOGCAPTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "support/ModuleLogCapture.h"

/* A test that collects every printed log line while it runs, with the DDS module fully verbose. */
class DDSLogCapture : public ::testing::Test {
protected:
    using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, true>;

    static std::string &text() { return Capture::text(); }

    void SetUp() override { capture_.reset(new Capture()); }
    void TearDown() override { capture_.reset(); }

    bool logged(const std::string &piece) const { return text().find(piece) != std::string::npos; }

private:
    std::unique_ptr<Capture> capture_;
};

#endif
