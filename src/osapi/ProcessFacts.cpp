#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "osapi/Host.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/ProcessFacts.h"
#include "osapi/Utility.h"

#define QEL_OSAPI_USER_NAME_MAX 256
/* The shortest room for a file time such as 2024-03-5 08:09:10Z. */
#define QEL_OSAPI_FILE_TIME_MIN_LENGTH 21

static const char QEL_OSAPI_EXECUTABLE_LINK[] = "/proc/self/exe";

/* Copies at most length - 1 characters and terminates. */
static QELBool QELOsapiUtility_copyCut(char *destination, size_t length, const char *source)
{
    if (destination == nullptr || length == 0 || source == nullptr) {
        return QEL_FALSE;
    }
    size_t copy = strnlen(source, length - 1);
    memcpy(destination, source, copy);
    destination[copy] = '\0';
    return QEL_TRUE;
}

QELBool QELOsapiUtility_getUserName(char *destination, size_t length)
{
    char storage[4096];
    struct passwd entry;
    struct passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, storage, sizeof(storage), &found) != 0 || found == nullptr) {
        return QEL_FALSE;
    }
    char name[QEL_OSAPI_USER_NAME_MAX + 1];
    size_t copy = strnlen(found->pw_name, QEL_OSAPI_USER_NAME_MAX);
    memcpy(name, found->pw_name, copy);
    name[copy] = '\0';
    return QELOsapiUtility_copyCut(destination, length, name);
}

QELBool QELOsapiUtility_getArchitecture(char *destination, size_t length)
{
    return QELOsapiUtility_copyCut(destination, length, "x64Linux");
}

QELBool QELOsapiUtility_getExecutablePath(char *destination, size_t length)
{
    if (destination == nullptr || length == 0) {
        return QEL_FALSE;
    }
    /* Read into the whole room: a path that fills it may have been cut, one byte shorter fits with its end. */
    ssize_t written = readlink(QEL_OSAPI_EXECUTABLE_LINK, destination, length);
    if (written < 0 || (size_t)written >= length) {
        destination[0] = '\0';
        QELLog_log(QELOsapiLog_g_masks, QEL_OSAPI_SUBMODULE_MASK_UTILITY, QEL_LOG_LEVEL_ERROR,
                   QEL_OSAPI_LOG_EXECUTABLE_PATH_FAILURE_s, QEL_OSAPI_EXECUTABLE_LINK);
        return QEL_FALSE;
    }
    destination[written] = '\0';
    return QEL_TRUE;
}

static QELBool QELOsapiUtility_formatFileTime(char *destination, size_t length, time_t seconds)
{
    struct tm utc;
    if (gmtime_r(&seconds, &utc) == nullptr) {
        return QEL_FALSE;
    }
    return QELOsapiUtility_snprintf(destination, length, "%02d-%02d-%d %02d:%02d:%02dZ", utc.tm_year + 1900,
                                    utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec) >= 0
               ? QEL_TRUE
               : QEL_FALSE;
}

QELBool QELOsapiUtility_getExecutableAccessTime(char *destination, size_t length)
{
    if (destination == nullptr || length < QEL_OSAPI_FILE_TIME_MIN_LENGTH) {
        return QEL_FALSE;
    }
    struct stat facts;
    if (stat(QEL_OSAPI_EXECUTABLE_LINK, &facts) != 0) {
        return QEL_FALSE;
    }
    return QELOsapiUtility_formatFileTime(destination, length, facts.st_atime);
}

QELBool QELOsapiUtility_getExecutableCreationTime(char *destination, size_t length)
{
    if (destination == nullptr || length < QEL_OSAPI_FILE_TIME_MIN_LENGTH) {
        return QEL_FALSE;
    }
    /* Birth time where the file system keeps one, else the last change of the file. */
    struct statx facts;
    if (statx(AT_FDCWD, QEL_OSAPI_EXECUTABLE_LINK, 0, STATX_BTIME | STATX_MTIME, &facts) != 0) {
        return QEL_FALSE;
    }
    time_t seconds = (facts.stx_mask & STATX_BTIME) ? (time_t)facts.stx_btime.tv_sec
                                                     : (time_t)facts.stx_mtime.tv_sec;
    return QELOsapiUtility_formatFileTime(destination, length, seconds);
}

/*
 * Rooms as the participant's system properties have always asked them of
 * the system, so the kept values are the ones it reported before.
 */
struct QELOsapiProcessFactsStorage {
    char hostName[1025];
    char userName[1025];
    char executablePath[4097];
    char architecture[1025];
    char executableCreationTime[1025];
    QELOsapiProcessFacts facts;
};

static QELOsapiProcessFactsStorage QELOsapiProcessFacts_g_storage;
static std::atomic<bool> QELOsapiProcessFacts_g_filled(false);
static pthread_mutex_t QELOsapiProcessFacts_g_lock = PTHREAD_MUTEX_INITIALIZER;

static const char *QELOsapiProcessFacts_keep(QELBool known, const char *value)
{
    return known ? value : nullptr;
}

static void QELOsapiProcessFacts_fill(QELOsapiProcessFactsStorage *storage)
{
    QELOsapiProcessFacts *facts = &storage->facts;
    facts->hostName = QELOsapiProcessFacts_keep(
        QELOsapiHost_getHostName(storage->hostName, sizeof(storage->hostName)) == 0 ? QEL_TRUE : QEL_FALSE,
        storage->hostName);
    facts->userName = QELOsapiProcessFacts_keep(
        QELOsapiUtility_getUserName(storage->userName, sizeof(storage->userName)), storage->userName);
    facts->executablePath = QELOsapiProcessFacts_keep(
        QELOsapiUtility_getExecutablePath(storage->executablePath, sizeof(storage->executablePath)),
        storage->executablePath);
    facts->architecture = QELOsapiProcessFacts_keep(
        QELOsapiUtility_getArchitecture(storage->architecture, sizeof(storage->architecture)),
        storage->architecture);
    facts->executableCreationTime = QELOsapiProcessFacts_keep(
        QELOsapiUtility_getExecutableCreationTime(storage->executableCreationTime,
                                                  sizeof(storage->executableCreationTime)),
        storage->executableCreationTime);
    facts->processId = QELOsapiProcess_getId();
}

/* A forked child is a new process: its first request reads the facts again. */
static void QELOsapiProcessFacts_forgetInChild(void)
{
    pthread_mutex_init(&QELOsapiProcessFacts_g_lock, nullptr);
    QELOsapiProcessFacts_g_filled.store(false, std::memory_order_relaxed);
}

const QELOsapiProcessFacts *QELOsapiProcessFacts_get(void)
{
    if (!QELOsapiProcessFacts_g_filled.load(std::memory_order_acquire)) {
        static bool forkHandlerInstalled = false;
        pthread_mutex_lock(&QELOsapiProcessFacts_g_lock);
        if (!QELOsapiProcessFacts_g_filled.load(std::memory_order_relaxed)) {
            if (!forkHandlerInstalled) {
                forkHandlerInstalled = pthread_atfork(nullptr, nullptr, QELOsapiProcessFacts_forgetInChild) == 0;
            }
            QELOsapiProcessFacts_fill(&QELOsapiProcessFacts_g_storage);
            QELOsapiProcessFacts_g_filled.store(true, std::memory_order_release);
        }
        pthread_mutex_unlock(&QELOsapiProcessFacts_g_lock);
    }
    return &QELOsapiProcessFacts_g_storage.facts;
}
