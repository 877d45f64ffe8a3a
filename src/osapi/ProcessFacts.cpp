#include <fcntl.h>
#include <pwd.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "osapi/OsapiLogMessages.h"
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
