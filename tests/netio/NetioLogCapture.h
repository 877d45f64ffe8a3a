#ifndef QEL_TESTS_NETIO_NETIOLOGCAPTURE_H
#define QEL_TESTS_NETIO_NETIOLOGCAPTURE_H

#include <string>

#include "log/Log.h"

/* Collects every printed log and debug line while alive, with all network I/O log sites enabled. */
class NetioLogCapture {
public:
    NetioLogCapture()
    {
        text().clear();
        saved_ = QELNetioLog_g_masks;
        QELNetioLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&NetioLogCapture::collect);
        QELLog_setDebugPrintFunction(&NetioLogCapture::collect);
    }
    ~NetioLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELLog_setDebugPrintFunction(nullptr);
        QELNetioLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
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
