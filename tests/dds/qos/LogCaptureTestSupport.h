#ifndef QEL_TESTS_DDS_QOS_LOGCAPTURETESTSUPPORT_H
#define QEL_TESTS_DDS_QOS_LOGCAPTURETESTSUPPORT_H

#include <string>

#include "log/Log.h"

/* Collects the log lines printed while it lives (method name, colon, text). */
class LogCapture {
public:
    LogCapture()
    {
        text().clear();
        QELLog_setPrintFunction(&LogCapture::collect);
    }
    ~LogCapture() { QELLog_setPrintFunction(QELLog_getDefaultPrintFunction()); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::string take()
    {
        std::string result = text();
        text().clear();
        return result;
    }

private:
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *line)
    {
        text() += line;
        return 0;
    }
};

#endif
