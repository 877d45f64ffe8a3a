#ifndef QEL_XCDR_XCDRLOG_H
#define QEL_XCDR_XCDRLOG_H

#include "log/Log.h"
#include <stdint.h>

/* This module's mask pair (defined and registered in XCdrLogMasks.cpp). */
extern QELLogModuleMasks QELXCdrLog_g_masks;
void QELXCdrLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/*
 * The interpreter's message reporter. Sites pass a message kind (0-42) and
 * tagged arguments; a kind whose argument count or tags do not match is
 * dropped, so a faulty site can never print through a wrong format.
 */

#define QEL_XCDR_LOG_ARG_TEXT 0
#define QEL_XCDR_LOG_ARG_LONG 1
#define QEL_XCDR_LOG_ARG_UNSIGNED_LONG 2
#define QEL_XCDR_LOG_ARG_LONG_LONG 3
#define QEL_XCDR_LOG_ARG_UNSIGNED_LONG_LONG 4
#define QEL_XCDR_LOG_ARG_DOUBLE 5

struct QELXCdrLogArgument {
    int32_t tag;
    union {
        const char *text;
        int32_t longValue;
        uint32_t unsignedLongValue;
        int64_t longLongValue;
        uint64_t unsignedLongLongValue;
        double doubleValue;
    } value;
};

#define QEL_XCDR_LOG_LEVEL_ERROR 1
#define QEL_XCDR_LOG_LEVEL_WARNING 2

/* Message kinds the code names (the others are used by number where they are reported). */
#define QEL_XCDR_MESSAGE_PRECONDITION 0
#define QEL_XCDR_MESSAGE_NO_SPACE_ALIGNED 1
#define QEL_XCDR_MESSAGE_NO_SPACE_STRUCTURE 2
#define QEL_XCDR_MESSAGE_NO_SPACE_ARRAY 3
#define QEL_XCDR_MESSAGE_MAX_KIND 42

void QELXCdrLog_report(const char *sourceName, const char *routineName, int32_t line, int32_t level,
                       int32_t messageKind, int32_t argumentCount, const QELXCdrLogArgument *arguments);

inline QELXCdrLogArgument QELXCdrLog_text(const char *text)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_TEXT;
    a.value.text = text;
    return a;
}
inline QELXCdrLogArgument QELXCdrLog_long(int32_t value)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_LONG;
    a.value.longValue = value;
    return a;
}
inline QELXCdrLogArgument QELXCdrLog_unsignedLong(uint32_t value)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_UNSIGNED_LONG;
    a.value.unsignedLongValue = value;
    return a;
}
inline QELXCdrLogArgument QELXCdrLog_longLong(int64_t value)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_LONG_LONG;
    a.value.longLongValue = value;
    return a;
}
inline QELXCdrLogArgument QELXCdrLog_unsignedLongLong(uint64_t value)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_UNSIGNED_LONG_LONG;
    a.value.unsignedLongLongValue = value;
    return a;
}
inline QELXCdrLogArgument QELXCdrLog_double(double value)
{
    QELXCdrLogArgument a;
    a.tag = QEL_XCDR_LOG_ARG_DOUBLE;
    a.value.doubleValue = value;
    return a;
}

/* One report with the calling routine's name: QEL_XCDR_REPORT(level, kind, args...). */
#define QEL_XCDR_REPORT(LEVEL, KIND, ...)                                                                   \
    do {                                                                                                    \
        const QELXCdrLogArgument qelXcdrArgs_[] = {__VA_ARGS__};                                            \
        QELXCdrLog_report(__FILE__, __func__, __LINE__, (LEVEL), (KIND),                                     \
                          (int32_t)(sizeof(qelXcdrArgs_) / sizeof(qelXcdrArgs_[0])), qelXcdrArgs_);          \
    } while (0)
#define QEL_XCDR_REPORT0(LEVEL, KIND) QELXCdrLog_report(__FILE__, __func__, __LINE__, (LEVEL), (KIND), 0, nullptr)

#endif
