#ifndef QEL_TESTS_CDR_CDRLOGCAPTURE_H
#define QEL_TESTS_CDR_CDRLOGCAPTURE_H

#include <string>

#include "log/Log.h"

/* Collects every printed log line while alive, with all CDR log sites enabled. */
class CdrLogCapture {
public:
    CdrLogCapture()
    {
        text().clear();
        saved_ = QELCdrLog_g_masks;
        QELCdrLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&CdrLogCapture::collect);
    }
    ~CdrLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELCdrLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }
    bool contains(const std::string &part) const { return text().find(part) != std::string::npos; }
    const std::string &output() const { return text(); }

private:
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *line)
    {
        if (line != nullptr) text() += line;
        return 0;
    }
    QELLogModuleMasks saved_;
};

#endif
