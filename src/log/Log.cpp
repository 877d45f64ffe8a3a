#include "log/Log.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

/* The longest line, without its terminator. */
#define QEL_LOG_LINE_ROOM 1023
/* The longest name of a fatal site, "[FATAL] " included. */
#define QEL_LOG_FATAL_NAME_ROOM 255

static const char QEL_LOG_TRUNCATION_WARNING[] = "warning: string too long, truncated to 1024\n";

uint32_t QELLog_g_printFormat = 0x12u;
QELLogLevelHook QELLog_g_levelHook = nullptr;

/* Output functions may be swapped by the logger while other threads print. */
static QELLogPrintFunction QELLog_g_printFunction = QELLog_defaultPrint;
static QELLogPrintFunction QELLog_g_debugPrintFunction = QELLog_defaultPrint;

static QELLogPrintFunction QELLog_loadFunction(QELLogPrintFunction *slot)
{
    return __atomic_load_n(slot, __ATOMIC_ACQUIRE);
}

static void QELLog_storeFunction(QELLogPrintFunction *slot, QELLogPrintFunction function)
{
    __atomic_store_n(slot, function, __ATOMIC_RELEASE);
}

/*
 * Formats behind the first `length` characters of a line of
 * QEL_LOG_LINE_ROOM characters. A text longer than the room is cut to the
 * room; one of exactly the room loses its last character. Returns the new
 * length; *truncated tells whether the text was cut, *needed (optional) what
 * the whole text would have taken.
 */
static size_t QELLog_formatIntoRoom(char *line, size_t length, const char *format, va_list args, bool *truncated,
                                    int *needed)
{
    size_t room = QEL_LOG_LINE_ROOM - length;
    int result = vsnprintf(line + length, room + 1, format, args);
    if (needed != nullptr) {
        *needed = result;
    }
    if (result <= 0) {
        line[length] = '\0';
        return length;
    }
    if ((size_t)result < room) {
        return length + (size_t)result;
    }
    *truncated = true;
    if ((size_t)result == room) {
        line[length + room - 1] = '\0';
        return length + room - 1;
    }
    return length + room;
}

int QELLog_vprintMessage(const char *methodName, const QELLogMessage *record, va_list args)
{
    char line[QEL_LOG_LINE_ROOM + 1];
    size_t length = 0;
    bool truncated = false;
    line[0] = '\0';

    if (methodName != nullptr) {
        /* Leave room for the colon: the line never exceeds its buffer. */
        size_t nameLength = strnlen(methodName, QEL_LOG_LINE_ROOM - 1);
        memcpy(line, methodName, nameLength);
        length = nameLength;
        line[length++] = ':';
        line[length] = '\0';
    }
    uint32_t printFormat = QELLog_g_printFormat;
    if (record != nullptr && (printFormat & 0x01u)) {
        char code[21];
        int codeLength = snprintf(code, sizeof(code), "QEL0x%x:", record->code);
        if (codeLength > 0) {
            size_t copy = (size_t)codeLength;
            if (copy > QEL_LOG_LINE_ROOM - length) {
                copy = QEL_LOG_LINE_ROOM - length;
            }
            memcpy(line + length, code, copy);
            length += copy;
            line[length] = '\0';
        }
    }
    if (record != nullptr && record->format != nullptr && (printFormat & 0x02u)) {
        length = QELLog_formatIntoRoom(line, length, record->format, args, &truncated, nullptr);
    }

    QELLogPrintFunction print = QELLog_loadFunction(&QELLog_g_printFunction);
    if (truncated) {
        print(QEL_LOG_TRUNCATION_WARNING);
    }
    print(line);
    return (int)length;
}

int QELLog_printMessage(const char *methodName, const QELLogMessage *record, ...)
{
    va_list args;
    va_start(args, record);
    int length = QELLog_vprintMessage(methodName, record, args);
    va_end(args);
    return length;
}

int QELLog_printFatalMessage(const char *methodName, const QELLogMessage *record, ...)
{
    char fatalName[QEL_LOG_FATAL_NAME_ROOM + 1];
    /* Cutting is wanted here: the name is bounded on purpose. */
    snprintf(fatalName, sizeof(fatalName), "[FATAL] %s", methodName != nullptr ? methodName : "");
    va_list args;
    va_start(args, record);
    int length = QELLog_vprintMessage(fatalName, record, args);
    va_end(args);
    return length;
}

static bool QELLog_isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

const char *QELLog_methodNameOf(const char *methodName, const char *signature)
{
    if (methodName == nullptr || signature == nullptr || strcmp(methodName, "operator()") != 0) {
        return methodName;
    }
    /*
     * The outermost function's parameter list opens at the first '(' outside template arguments that follows its
     * name (or its template arguments): "auto f(int)::(anonymous class)::operator()(int) const",
     * "f(int)::<lambda(int)>", "walk<g()::<lambda(int)> >(...)::<lambda()>". A '(' after a space opens
     * "(anonymous namespace)" instead.
     */
    int angles = 0;
    for (const char *open = signature; *open != '\0'; ++open) {
        if (*open == '<' || *open == '>') {
            angles += *open == '<' ? 1 : (angles > 0 ? -1 : 0);
            continue;
        }
        if (*open != '(' || angles > 0) {
            continue;
        }
        const char *end = open;
        if (end > signature && end[-1] == '>') {
            int depth = 0;
            do {
                --end;
                depth += *end == '>' ? 1 : *end == '<' ? -1 : 0;
            } while (end > signature && depth > 0);
        }
        const char *begin = end;
        while (begin > signature && QELLog_isNameChar(begin[-1])) {
            --begin;
        }
        /* No name, or a call operator's own: the lambda is written in a function object, not a named function. */
        if (begin == end || (end - begin == 8 && memcmp(begin, "operator", 8) == 0)) {
            continue;
        }
        thread_local char enclosing[QEL_LOG_FATAL_NAME_ROOM + 1];
        size_t length = (size_t)(end - begin);
        if (length > QEL_LOG_FATAL_NAME_ROOM) {
            length = QEL_LOG_FATAL_NAME_ROOM;
        }
        memcpy(enclosing, begin, length);
        enclosing[length] = '\0';
        return enclosing;
    }
    return methodName;
}

int QELLog_debugPrint(const char *format, ...)
{
    char text[QEL_LOG_LINE_ROOM + 1];
    bool truncated = false;
    int needed = 0;
    text[0] = '\0';
    if (format == nullptr) {
        return -1;
    }
    va_list args;
    va_start(args, format);
    QELLog_formatIntoRoom(text, 0, format, args, &truncated, &needed);
    va_end(args);

    QELLogPrintFunction print = QELLog_loadFunction(&QELLog_g_debugPrintFunction);
    if (truncated) {
        print(QEL_LOG_TRUNCATION_WARNING);
    }
    print(text);
    return truncated ? -1 : needed;
}

void QELLog_setPrintFunction(QELLogPrintFunction function)
{
    QELLogPrintFunction chosen = function != nullptr ? function : QELLog_defaultPrint;
    if (QELLog_loadFunction(&QELLog_g_debugPrintFunction) == QELLog_loadFunction(&QELLog_g_printFunction)) {
        QELLog_storeFunction(&QELLog_g_debugPrintFunction, chosen);
    }
    QELLog_storeFunction(&QELLog_g_printFunction, chosen);
}

void QELLog_setDebugPrintFunction(QELLogPrintFunction function)
{
    QELLog_storeFunction(&QELLog_g_debugPrintFunction, function != nullptr ? function : QELLog_defaultPrint);
}

void QELLog_setLevelHook(QELLogLevelHook hook)
{
    __atomic_store_n(&QELLog_g_levelHook, hook, __ATOMIC_RELEASE);
}

QELLogPrintFunction QELLog_getDefaultPrintFunction(void)
{
    return QELLog_defaultPrint;
}

/* Standard output always exists here: no console has to be made first. */
int QELLog_defaultPrint(const char *text)
{
    if (text == nullptr) {
        return 0;
    }
    return fprintf(stdout, "%s", text);
}

int QELLog_reopenStdStream(const char *mode, int fileDescriptor, FILE **stream)
{
    if (mode == nullptr || stream == nullptr || fileDescriptor < 0) {
        return -1;
    }
    int copy = dup(fileDescriptor);
    if (copy < 0) {
        return -1;
    }
    FILE *opened = fdopen(copy, mode);
    if (opened == nullptr) {
        close(copy);
        return -1;
    }
    setvbuf(opened, nullptr, _IONBF, 0);
    *stream = opened;
    return 0;
}

void QELLog_flush(void)
{
    fflush(stdout);
}
