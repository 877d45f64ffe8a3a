#ifndef QEL_TESTS_DDS_QOS_POLICYLOGCAPTURE_H
#define QEL_TESTS_DDS_QOS_POLICYLOGCAPTURE_H

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/*
 * Collects every log line printed while it lives, with the DDS module's
 * masks opened to all levels and submodules; restores both on destruction.
 */
class PolicyLogCapture {
public:
    PolicyLogCapture() : savedMasks_(DDSLog_g_masks)
    {
        lines().clear();
        DDSLog_g_masks.submoduleMask = 0xFFFFFFFFu;
        DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_STATUS_ALL;
        QELLog_setPrintFunction(&PolicyLogCapture::collect);
    }
    ~PolicyLogCapture()
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        DDSLog_g_masks = savedMasks_;
    }
    PolicyLogCapture(const PolicyLogCapture &) = delete;
    PolicyLogCapture &operator=(const PolicyLogCapture &) = delete;

    const std::string &text() const { return lines(); }
    bool contains(const std::string &piece) const { return lines().find(piece) != std::string::npos; }
    void clear() { lines().clear(); }

private:
    static std::string &lines()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *text)
    {
        lines() += text;
        return 0;
    }
    QELLogModuleMasks savedMasks_;
};

#endif
