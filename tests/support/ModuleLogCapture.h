#ifndef QEL_TESTS_SUPPORT_MODULELOGCAPTURE_H
#define QEL_TESTS_SUPPORT_MODULELOGCAPTURE_H

#include <mutex>
#include <string>

#include "log/Log.h"

/*
 * Collects every printed log line while alive, with all of one module's
 * submodules enabled at the given verbosity; with withDebug, debug lines too.
 * The module's masks and the output functions come back as they were. Lines
 * may come from other threads of the code under test: collecting and the
 * queries below hold one lock.
 */
template <QELLogModuleMasks *masks, void (*setMasks)(uint32_t, uint32_t), bool withDebug,
          uint32_t verbosity = QEL_LOG_VERBOSITY_STATUS_ALL>
class ModuleLogCapture {
public:
    ModuleLogCapture()
    {
        text().clear();
        saved_ = *masks;
        setMasks(0xFFFFFFFFu, verbosity);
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
    ModuleLogCapture(const ModuleLogCapture &) = delete;
    ModuleLogCapture &operator=(const ModuleLogCapture &) = delete;

    /* What was printed so far; the same text for every capture of this kind. */
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    const std::string &output() const { return text(); }
    bool contains(const std::string &part) const
    {
        std::lock_guard<std::mutex> guard(lock());
        return text().find(part) != std::string::npos;
    }
    void clear()
    {
        std::lock_guard<std::mutex> guard(lock());
        text().clear();
    }
    /*
     * Takes the output back: the process logger installs its own print function when the first participant of the
     * process starts it, so a capture made before that participant sees nothing printed afterwards.
     */
    void collectAgain() { QELLog_setPrintFunction(&ModuleLogCapture::collect); }
    /* What was printed since the last take. */
    std::string take()
    {
        std::lock_guard<std::mutex> guard(lock());
        std::string result = text();
        text().clear();
        return result;
    }

private:
    static std::mutex &lock()
    {
        static std::mutex instance;
        return instance;
    }
    static int collect(const char *line)
    {
        if (line != nullptr) {
            std::lock_guard<std::mutex> guard(lock());
            text() += line;
        }
        return 0;
    }
    QELLogModuleMasks saved_;
};

#endif
