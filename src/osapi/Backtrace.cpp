#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "osapi/OsapiLogMessages.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"

#define QEL_OSAPI_BACKTRACE_MAX_FRAMES 50

/* Access faults: the signals whose handler prints a back-trace. */
static const int QELOsapiThread_g_faultSignals[] = {SIGSEGV, SIGBUS};

static int QELOsapiThread_g_backtraceEnabled = 0;
/* Set while our handler is in place, so that a second install does not record itself as the previous one. */
static int QELOsapiThread_g_filterInstalled = 0;
static struct sigaction QELOsapiThread_g_previousActions[sizeof(QELOsapiThread_g_faultSignals) / sizeof(int)];

QELBool QELOsapiThread_enableBacktrace(void)
{
    /* The first capture loads the unwinder: do it now, not inside a fault handler. */
    void *frames[2];
    backtrace(frames, 2);
    __atomic_store_n(&QELOsapiThread_g_backtraceEnabled, 1, __ATOMIC_RELEASE);
    return QEL_TRUE;
}

void QELOsapiThread_disableBacktrace(void)
{
    __atomic_store_n(&QELOsapiThread_g_backtraceEnabled, 0, __ATOMIC_RELEASE);
}

static bool QELOsapiThread_backtracePrints(uint32_t logLevel)
{
    return (logLevel & QELLogModuleMasks_getVerbosity(QELOsapiLog_g_masks)) &&
           (QELLogModuleMasks_getSubmodules(QELOsapiLog_g_masks) & QEL_OSAPI_SUBMODULE_MASK_THREAD);
}

void QELOsapiThread_printBacktrace(uint32_t logLevel)
{
    if (!__atomic_load_n(&QELOsapiThread_g_backtraceEnabled, __ATOMIC_ACQUIRE)) {
        QELOsapi_takeGlobalLock();
        if (!__atomic_load_n(&QELOsapiThread_g_backtraceEnabled, __ATOMIC_ACQUIRE)) {
            QELOsapiThread_enableBacktrace();
        }
        QELOsapi_giveGlobalLock();
    }
    void *frames[QEL_OSAPI_BACKTRACE_MAX_FRAMES];
    int count = backtrace(frames, QEL_OSAPI_BACKTRACE_MAX_FRAMES);
    if (count < 2 || !QELOsapiThread_backtracePrints(logLevel)) {
        return;
    }
    QELLog_debugPrint("\tBacktrace:\n");
    for (int i = 1; i < count; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr) {
            QELLog_debugPrint("\t#%d\t%s [0x%0X]\n", i, info.dli_sname, (unsigned int)(uintptr_t)info.dli_saddr);
        } else {
            QELLog_debugPrint("\t#%d\t [0x%0X]\n", i, (unsigned int)(uintptr_t)frames[i]);
        }
    }
}

static void QELOsapiThread_writeAll(const char *text, size_t length)
{
    while (length > 0) {
        ssize_t written = write(STDOUT_FILENO, text, length);
        if (written <= 0) {
            return;
        }
        text += written;
        length -= (size_t)written;
    }
}

/*
 * Runs on the faulting thread, so it uses only what is safe there: it writes
 * straight to standard output and leaves the buffered stream alone.
 */
static void QELOsapiThread_onUnhandledException(int signalNumber, siginfo_t *info, void *context)
{
    (void)info;
    (void)context;
    __atomic_store_n(&QELOsapiThread_g_filterInstalled, 0, __ATOMIC_RELEASE);
    for (size_t i = 0; i < sizeof(QELOsapiThread_g_faultSignals) / sizeof(int); ++i) {
        sigaction(QELOsapiThread_g_faultSignals[i], &QELOsapiThread_g_previousActions[i], nullptr);
    }
    if (__atomic_load_n(&QELOsapiThread_g_backtraceEnabled, __ATOMIC_ACQUIRE) &&
        QELOsapiThread_backtracePrints(QEL_LOG_LEVEL_ERROR)) {
        static const char header[] = "\tBacktrace:\n";
        QELOsapiThread_writeAll(header, sizeof(header) - 1);
        void *frames[QEL_OSAPI_BACKTRACE_MAX_FRAMES];
        int count = backtrace(frames, QEL_OSAPI_BACKTRACE_MAX_FRAMES);
        if (count > 1) {
            backtrace_symbols_fd(frames + 1, count - 1, STDOUT_FILENO);
        }
    }
    /* Hand the fault on to whoever handled it before. */
    raise(signalNumber);
}

QELBool QELOsapiThread_installExceptionFilter(void)
{
    if (__atomic_exchange_n(&QELOsapiThread_g_filterInstalled, 1, __ATOMIC_ACQ_REL) != 0) {
        return QEL_TRUE;
    }
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    action.sa_sigaction = QELOsapiThread_onUnhandledException;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(QELOsapiThread_g_faultSignals) / sizeof(int); ++i) {
        sigaction(QELOsapiThread_g_faultSignals[i], &action, &QELOsapiThread_g_previousActions[i]);
    }
    return QEL_TRUE;
}
