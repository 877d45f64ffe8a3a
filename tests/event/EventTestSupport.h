#ifndef QEL_TESTS_EVENT_EVENTTESTSUPPORT_H
#define QEL_TESTS_EVENT_EVENTTESTSUPPORT_H

#include <atomic>
#include <mutex>
#include <string>

#include "event/EventLog.h"
#include "log/Log.h"
#include "osapi/Clock.h"
#include "osapi/Semaphore.h"
#include "support/ManualClock.h"

/* Collects every printed log line while alive, with all event log sites enabled. */
class EventLogCapture {
public:
    EventLogCapture()
    {
        std::lock_guard<std::mutex> guard(lock());
        text().clear();
        saved_ = QELEventLog_g_masks;
        QELEventLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_LOCAL);
        QELLog_setPrintFunction(&EventLogCapture::collect);
    }
    ~EventLogCapture()
    {
        QELLog_setPrintFunction(nullptr);
        QELEventLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }
    bool contains(const std::string &part) const
    {
        std::lock_guard<std::mutex> guard(lock());
        return text().find(part) != std::string::npos;
    }

private:
    static std::mutex &lock()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::string &text()
    {
        static std::string collected;
        return collected;
    }
    static int collect(const char *line)
    {
        std::lock_guard<std::mutex> guard(lock());
        if (line != nullptr) {
            text() += line;
        }
        return 0;
    }
    QELLogModuleMasks saved_;
};

/* A semaphore the test waits on; the bound only keeps a broken build from hanging. */
class Signal {
public:
    Signal() : semaphore_(QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_COUNTING, nullptr)) {}
    ~Signal() { QELOsapiSemaphore_delete(semaphore_); }
    void give() { QELOsapiSemaphore_give(semaphore_); }
    bool wait()
    {
        const QELNtpTime bound = {30, 0};
        return QELOsapiSemaphore_take(semaphore_, &bound) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
    }

private:
    QELOsapiSemaphore *semaphore_;
};

#endif
