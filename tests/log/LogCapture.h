#ifndef QEL_TESTS_LOG_LOGCAPTURE_H
#define QEL_TESTS_LOG_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "log/Log.h"

/*
 * Collects what the print path hands to its output functions while in
 * scope, and puts the output functions, print format and the masks of every
 * registered module back afterwards.
 */
class LogCapture {
public:
    LogCapture() : savedFormat_(QELLog_g_printFormat)
    {
        for (uint32_t i = 0; i < QEL_LOG_MODULE_ID_COUNT; ++i) {
            QELLogModuleMasks *masks = QELLog_getModuleMasks(QEL_LOG_MODULE_ID_FIRST + i);
            savedMasks_[i] = masks != nullptr ? *masks : QELLogModuleMasks{};
        }
        clear();
        QELLog_setPrintFunction(&LogCapture::printLine);
        QELLog_setDebugPrintFunction(&LogCapture::printDebug);
    }
    ~LogCapture()
    {
        QELLog_setDebugPrintFunction(nullptr);
        QELLog_setPrintFunction(nullptr);
        QELLog_g_printFormat = savedFormat_;
        for (uint32_t i = 0; i < QEL_LOG_MODULE_ID_COUNT; ++i) {
            QELLogModuleMasks *masks = QELLog_getModuleMasks(QEL_LOG_MODULE_ID_FIRST + i);
            if (masks != nullptr) {
                *masks = savedMasks_[i];
            }
        }
    }

    static std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> guard(mutex());
        return storage();
    }
    static std::vector<std::string> debugLines()
    {
        std::lock_guard<std::mutex> guard(mutex());
        return debugStorage();
    }
    static std::string joined()
    {
        std::string all;
        for (const std::string &line : lines()) {
            all += line;
        }
        return all;
    }
    static std::string debugJoined()
    {
        std::string all;
        for (const std::string &line : debugLines()) {
            all += line;
        }
        return all;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> guard(mutex());
        storage().clear();
        debugStorage().clear();
    }
    static int printLine(const char *text)
    {
        std::lock_guard<std::mutex> guard(mutex());
        storage().push_back(text != nullptr ? text : "");
        return 0;
    }
    static int printDebug(const char *text)
    {
        std::lock_guard<std::mutex> guard(mutex());
        debugStorage().push_back(text != nullptr ? text : "");
        return 0;
    }

private:
    static std::mutex &mutex()
    {
        static std::mutex instance;
        return instance;
    }
    static std::vector<std::string> &storage()
    {
        static std::vector<std::string> instance;
        return instance;
    }
    static std::vector<std::string> &debugStorage()
    {
        static std::vector<std::string> instance;
        return instance;
    }

    uint32_t savedFormat_;
    QELLogModuleMasks savedMasks_[QEL_LOG_MODULE_ID_COUNT];
};

#endif
