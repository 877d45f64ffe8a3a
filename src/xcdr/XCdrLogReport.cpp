#include <string.h>

#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "xcdr/XCdrLog.h"
#include "xcdr/XCdrLogMessages.h"

namespace {

struct MessageRow {
    const char *tags;
    QELLogMessage record;
};

/* The aligned-allocation record of kind 1 prints an alignment of -1. */
const MessageRow kRows[QEL_XCDR_MESSAGE_MAX_KIND + 1] = {
    {"t", {QEL_LOG_PRECONDITION_s.code, QEL_LOG_PRECONDITION_s.format}},
    {"i", {QEL_OSAPI_LOG_HEAP_ALIGNED_ALLOCATION_FAILURE_dd.code, QEL_OSAPI_LOG_HEAP_ALIGNED_ALLOCATION_FAILURE_dd.format}},
    {"i", {QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d.code, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d.format}},
    {"ii", {QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd.code, QEL_OSAPI_LOG_HEAP_ARRAY_ALLOCATION_FAILURE_dd.format}},
#define QEL_XCDR_LOG_ROW(KIND, CODE, TAGS, FORMAT) {TAGS, {CODE, FORMAT}},
    QEL_XCDR_LOG_MESSAGES(QEL_XCDR_LOG_ROW)
#undef QEL_XCDR_LOG_ROW
};

int32_t tagOf(char letter)
{
    switch (letter) {
    case 't': return QEL_XCDR_LOG_ARG_TEXT;
    case 'i': return QEL_XCDR_LOG_ARG_LONG;
    case 'u': return QEL_XCDR_LOG_ARG_UNSIGNED_LONG;
    case 'I': return QEL_XCDR_LOG_ARG_LONG_LONG;
    case 'U': return QEL_XCDR_LOG_ARG_UNSIGNED_LONG_LONG;
    default: return QEL_XCDR_LOG_ARG_DOUBLE;
    }
}

const char *textOf(const QELXCdrLogArgument &a) { return a.value.text != nullptr ? a.value.text : "(null)"; }

/* Calls the printer with the arguments in the types their format expects. */
void print(const char *routine, const MessageRow &row, int32_t messageKind, const QELXCdrLogArgument *a)
{
    const QELLogMessage *r = &row.record;
    const char *tags = row.tags;
    if (messageKind == 1) {
        QELLog_printMessage(routine, r, a[0].value.longValue, -1);
    } else if (strcmp(tags, "") == 0) {
        QELLog_printMessage(routine, r);
    } else if (strcmp(tags, "t") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]));
    } else if (strcmp(tags, "tt") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]));
    } else if (strcmp(tags, "i") == 0) {
        QELLog_printMessage(routine, r, a[0].value.longValue);
    } else if (strcmp(tags, "ii") == 0) {
        QELLog_printMessage(routine, r, a[0].value.longValue, a[1].value.longValue);
    } else if (strcmp(tags, "tu") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), a[1].value.unsignedLongValue);
    } else if (strcmp(tags, "ttuu") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.unsignedLongValue,
                            a[3].value.unsignedLongValue);
    } else if (strcmp(tags, "tti") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.longValue);
    } else if (strcmp(tags, "ttIII") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), (long long)a[2].value.longLongValue,
                            (long long)a[3].value.longLongValue, (long long)a[4].value.longLongValue);
    } else if (strcmp(tags, "ttUUU") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]),
                            (unsigned long long)a[2].value.unsignedLongLongValue,
                            (unsigned long long)a[3].value.unsignedLongLongValue,
                            (unsigned long long)a[4].value.unsignedLongLongValue);
    } else if (strcmp(tags, "ttddd") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.doubleValue, a[3].value.doubleValue,
                            a[4].value.doubleValue);
    } else if (strcmp(tags, "ttiii") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.longValue, a[3].value.longValue,
                            a[4].value.longValue);
    } else if (strcmp(tags, "ttuuu") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.unsignedLongValue,
                            a[3].value.unsignedLongValue, a[4].value.unsignedLongValue);
    } else if (strcmp(tags, "ttut") == 0) {
        QELLog_printMessage(routine, r, textOf(a[0]), textOf(a[1]), a[2].value.unsignedLongValue, textOf(a[3]));
    }
}

} // namespace

void QELXCdrLog_report(const char *sourceName, const char *routineName, int32_t line, int32_t level,
                       int32_t messageKind, int32_t argumentCount, const QELXCdrLogArgument *arguments)
{
    (void)sourceName;
    (void)line;
    if (messageKind < 0 || messageKind > QEL_XCDR_MESSAGE_MAX_KIND) {
        return;
    }
    uint32_t logLevel;
    if (level == QEL_XCDR_LOG_LEVEL_ERROR) {
        logLevel = QEL_LOG_LEVEL_ERROR;
    } else if (level == QEL_XCDR_LOG_LEVEL_WARNING) {
        logLevel = QEL_LOG_LEVEL_WARNING;
    } else {
        return;
    }
    const MessageRow &row = kRows[messageKind];
    int32_t expected = (int32_t)strlen(row.tags);
    if (argumentCount != expected || (expected > 0 && arguments == nullptr)) {
        return;
    }
    for (int32_t i = 0; i < expected; ++i) {
        if (arguments[i].tag != tagOf(row.tags[i])) {
            return;
        }
    }
    if ((QELLogModuleMasks_getVerbosity(QELXCdrLog_g_masks) & logLevel) &&
        (QELLogModuleMasks_getSubmodules(QELXCdrLog_g_masks) & 0x1u)) {
        QELLog_callLevelHook(logLevel);
        print(routineName, row, messageKind, arguments);
    }
}
