#ifndef QEL_TESTS_REDA_LOGCAPTURE_H
#define QEL_TESTS_REDA_LOGCAPTURE_H

#include <string>

#include "log/Log.h"

/* Collects every printed log line while alive, with all data-structure log sites enabled. */
class LogCapture {
public:
    LogCapture()
    {
        text().clear();
        saved_ = REDALog_g_masks;
        REDALog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&LogCapture::collect);
        QELLog_setDebugPrintFunction(&LogCapture::collect);
    }
    ~LogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELLog_setDebugPrintFunction(nullptr);
        REDALog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }
    const std::string &output() const { return text(); }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
    void clear() { text().clear(); }

private:
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *line)
    {
        if (line != nullptr) {
            text() += line;
        }
        return 0;
    }
    QELLogModuleMasks saved_;
};

#endif
