#ifndef QEL_TESTS_DDS_XML_LOGCAPTURE_H
#define QEL_TESTS_DDS_XML_LOGCAPTURE_H

#include <string>

#include "dds/infrastructure/DDSLogMessages.h"
#include "log/Log.h"

/* Collects every printed log and debug line while alive; warnings of the DDS module included. */
class LogCapture {
public:
    LogCapture()
    {
        text().clear();
        savedMasks_ = DDSLog_g_masks;
        DDSLog_g_masks.verbosityMask = QEL_LOG_VERBOSITY_WARNING;
        QELLog_setPrintFunction(&LogCapture::print);
        QELLog_setDebugPrintFunction(&LogCapture::print);
    }
    ~LogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELLog_setDebugPrintFunction(nullptr);
        DDSLog_g_masks = savedMasks_;
    }
    static std::string &text()
    {
        static std::string captured;
        return captured;
    }
    bool contains(const std::string &piece) const { return text().find(piece) != std::string::npos; }
    void clear() { text().clear(); }

private:
    static int print(const char *line)
    {
        text() += line;
        return 0;
    }
    QELLogModuleMasks savedMasks_;
};

#endif
