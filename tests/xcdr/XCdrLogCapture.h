#ifndef QEL_TESTS_XCDR_XCDRLOGCAPTURE_H
#define QEL_TESTS_XCDR_XCDRLOGCAPTURE_H

#include <string>

#include "log/Log.h"

/* Collects every printed log line while alive, with all interpreter log sites enabled. */
class XCdrLogCapture {
public:
    XCdrLogCapture()
    {
        text().clear();
        saved_ = QELXCdrLog_g_masks;
        QELXCdrLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&XCdrLogCapture::collect);
    }
    ~XCdrLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELXCdrLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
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
