#ifndef QEL_TESTS_SUPPORT_MODULELOGCAPTURE_H
#define QEL_TESTS_SUPPORT_MODULELOGCAPTURE_H

#include <string>

#include "log/Log.h"

/*
 * Collects every printed log line while alive, with all of one module's log
 * sites enabled; with withDebug, debug lines too. The module's masks come
 * back as they were.
 */
template <QELLogModuleMasks *masks, void (*setMasks)(uint32_t, uint32_t), bool withDebug>
class ModuleLogCapture {
public:
    ModuleLogCapture()
    {
        text().clear();
        saved_ = *masks;
        setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(&ModuleLogCapture::collect);
        if (withDebug) {
            QELLog_setDebugPrintFunction(&ModuleLogCapture::collect);
        }
    }
    ~ModuleLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        if (withDebug) {
            QELLog_setDebugPrintFunction(nullptr);
        }
        setMasks(saved_.submoduleMask, saved_.verbosityMask);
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
