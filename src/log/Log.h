#ifndef QEL_LOG_LOG_H
#define QEL_LOG_LOG_H

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

/* A constant log record: the high 16 bits of the code name the module. */
struct QELLogMessage {
    uint32_t code;
    const char *format; /* null: the record prints no text */
};

/*
 * The pair of process-wide masks every module with log sites owns. The logger configuration may change them while
 * other threads log: they are read and written through the accessors below, whole words at a time.
 */
struct QELLogModuleMasks {
    uint32_t submoduleMask;
    uint32_t verbosityMask;
};

inline uint32_t QELLogModuleMasks_getVerbosity(const QELLogModuleMasks &masks)
{
    return __atomic_load_n(&masks.verbosityMask, __ATOMIC_RELAXED);
}
inline uint32_t QELLogModuleMasks_getSubmodules(const QELLogModuleMasks &masks)
{
    return __atomic_load_n(&masks.submoduleMask, __ATOMIC_RELAXED);
}
inline void QELLogModuleMasks_set(QELLogModuleMasks *masks, uint32_t submoduleMask, uint32_t verbosityMask)
{
    __atomic_store_n(&masks->submoduleMask, submoduleMask, __ATOMIC_RELAXED);
    __atomic_store_n(&masks->verbosityMask, verbosityMask, __ATOMIC_RELAXED);
}
/* Whether a site of the submodule logs at the level. */
inline bool QELLogModuleMasks_enabled(const QELLogModuleMasks &masks, uint32_t submodule, uint32_t level)
{
    return (QELLogModuleMasks_getVerbosity(masks) & level) != 0 &&
           (QELLogModuleMasks_getSubmodules(masks) & submodule) != 0;
}

#define QEL_LOG_LEVEL_ERROR 0x01u
#define QEL_LOG_LEVEL_WARNING 0x02u
#define QEL_LOG_LEVEL_LOCAL 0x04u
#define QEL_LOG_LEVEL_REMOTE 0x08u
#define QEL_LOG_LEVEL_PERIODIC 0x10u

#define QEL_LOG_VERBOSITY_SILENT 0u
#define QEL_LOG_VERBOSITY_ERROR 1u
#define QEL_LOG_VERBOSITY_WARNING 3u
#define QEL_LOG_VERBOSITY_STATUS_LOCAL 7u
#define QEL_LOG_VERBOSITY_STATUS_REMOTE 15u
#define QEL_LOG_VERBOSITY_STATUS_ALL 31u

/*
 * Each module owns its mask pair and registers it here under its module id
 * (0x200..0x23f), so the logger configuration reaches every module linked into
 * the program by id without naming modules above it. A setting made for an id
 * before its module registers is kept and applied on registration.
 */
#define QEL_LOG_MODULE_ID_FIRST 0x200u
#define QEL_LOG_MODULE_ID_COUNT 64u

bool QELLog_registerModuleMasks(uint32_t moduleId, QELLogModuleMasks *masks);
/* Sets a module's pair by id; false when the id is outside the registry's range. */
bool QELLog_setModuleMasks(uint32_t moduleId, uint32_t submoduleMask, uint32_t verbosityMask);
/* The registered pair of a module, or null when no module of that id is linked in. */
QELLogModuleMasks *QELLog_getModuleMasks(uint32_t moduleId);

/*
 * Defines a module's mask pair with its setter and registers it. Use once per
 * module, in the module's own folder; declare the pair and the setter in the
 * module's log header.
 */
#define QEL_LOG_MODULE_DEFINE(MASKS, SETTER, MODULE_ID, DEFAULT_SUBMODULES)    \
    QELLogModuleMasks MASKS = {(DEFAULT_SUBMODULES), QEL_LOG_VERBOSITY_ERROR}; \
    void SETTER(uint32_t submoduleMask, uint32_t verbosityMask)                \
    {                                                                          \
        QELLogModuleMasks_set(&MASKS, submoduleMask, verbosityMask);           \
    }                                                                          \
    [[maybe_unused]] static const bool MASKS##_isRegistered = QELLog_registerModuleMasks((MODULE_ID), &MASKS);

/* The one further pair, which no log site reads; it belongs to no module. */
extern QELLogModuleMasks ReservedApiLog_g_masks;
void ReservedApiLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Low byte: 0x01 print the code, 0x02 print the text. Initially 0x12. */
extern uint32_t QELLog_g_printFormat;

typedef int (*QELLogPrintFunction)(const char *text);
typedef void (*QELLogLevelHook)(uint32_t level);
extern QELLogLevelHook QELLog_g_levelHook;

/*
 * Calls the level hook installed now, if any. The logger installs and removes
 * the hook while other threads are at their sites: the pointer is read once,
 * so that a hook removed between the test and the call is never called as null.
 */
inline void QELLog_callLevelHook(uint32_t level)
{
    QELLogLevelHook hook = __atomic_load_n(&QELLog_g_levelHook, __ATOMIC_ACQUIRE);
    if (hook != nullptr) {
        hook(level);
    }
}

int QELLog_printMessage(const char *methodName, const QELLogMessage *record, ...);
int QELLog_printFatalMessage(const char *methodName, const QELLogMessage *record, ...);
/*
 * The name a line is printed under: methodName, unless that is a lambda's own ("operator()"), for which the
 * function the lambda is written in is taken from signature (the compiler's full name of the lambda). The
 * result lives until the calling thread's next call.
 */
const char *QELLog_methodNameOf(const char *methodName, const char *signature);
int QELLog_vprintMessage(const char *methodName, const QELLogMessage *record, va_list args);
int QELLog_debugPrint(const char *format, ...);
void QELLog_setPrintFunction(QELLogPrintFunction function);
void QELLog_setDebugPrintFunction(QELLogPrintFunction function);
void QELLog_setLevelHook(QELLogLevelHook hook);
QELLogPrintFunction QELLog_getDefaultPrintFunction(void);
int QELLog_defaultPrint(const char *text);
void QELLog_flush(void);
/* Puts a stream opened on the descriptor in place of *stream, unbuffered; 0 or -1. */
int QELLog_reopenStdStream(const char *mode, int fileDescriptor, FILE **stream);

/*
 * The emitting function's name: within a lambda, the function the lambda is written in. Only functions whose name
 * is as long as "operator()" refer to their full signature, so the others' stay out of the program.
 */
#define QEL_LOG_METHOD_NAME \
    (sizeof(__func__) == sizeof("operator()") ? QELLog_methodNameOf(__func__, __PRETTY_FUNCTION__) : __func__)

/*
 * A log site. It costs two mask tests when disabled: nothing is formatted and
 * no function is called. The emitting function's own name goes on the line.
 *   QELLog_log(QELOsapiLog_g_masks, 0x2, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "size < 1");
 */
#define QELLog_log(MASKS, SUBMODULE, LEVEL, RECORD, ...)                        \
    do {                                                                        \
        if (QELLogModuleMasks_enabled((MASKS), (SUBMODULE), (LEVEL))) {         \
            QELLog_callLevelHook(LEVEL);                                        \
            QELLog_printMessage(QEL_LOG_METHOD_NAME, &(RECORD), ##__VA_ARGS__); \
        }                                                                       \
    } while (0)

/* Declares one record of a module's message register: REGISTER(QEL_LOG_MESSAGE_DECLARE). */
#define QEL_LOG_MESSAGE_DECLARE(NAME, CODE, FORMAT) static const QELLogMessage NAME = {CODE, FORMAT};

/*
 * A source file's log site: the module masks and the submodule its lines count
 * under, named once near the top of the file; QEL_LOG then logs through them.
 * Headers never name a site, and a source that logs under several submodules
 * calls QELLog_log.
 *   QEL_LOG_SITE(REDALog_g_masks, REDA_SUBMODULE_MASK_TABLE);
 *   QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "size < 1");
 * In a unity build (several sources compiled as one unit) the build defines
 * QEL_UNITY_FILE_ID anew before each source, so that each source's site keeps
 * names of its own; a source compiled alone uses the undefined id's spelling.
 */
#define QEL_LOG_SITE_NAME_JOIN(NAME, ID) NAME##_##ID
#define QEL_LOG_SITE_NAME(NAME, ID) QEL_LOG_SITE_NAME_JOIN(NAME, ID)
#define QEL_LOG_SITE_MASKS QEL_LOG_SITE_NAME(QELLogSite_masks, QEL_UNITY_FILE_ID)
#define QEL_LOG_SITE_SUBMODULE QEL_LOG_SITE_NAME(QELLogSite_submodule, QEL_UNITY_FILE_ID)
#define QEL_LOG_SITE(MASKS, SUBMODULE)                              \
    [[maybe_unused]] static QELLogModuleMasks &QEL_LOG_SITE_MASKS() \
    {                                                               \
        return (MASKS);                                             \
    }                                                               \
    [[maybe_unused]] static constexpr uint32_t QEL_LOG_SITE_SUBMODULE = (SUBMODULE)
#define QEL_LOG(LEVEL, RECORD, ...) \
    QELLog_log(QEL_LOG_SITE_MASKS(), QEL_LOG_SITE_SUBMODULE, (LEVEL), RECORD, ##__VA_ARGS__)
/* The site's line printed under a name its caller gives (an operation reporting for another). */
#define QEL_LOG_NAMED(LEVEL, METHOD, RECORD, ...) \
    QELLog_logWithName(QEL_LOG_SITE_MASKS(), QEL_LOG_SITE_SUBMODULE, (LEVEL), (METHOD), RECORD, ##__VA_ARGS__)
/* The site's fatal line: always at the error level. */
#define QEL_LOG_FATAL(RECORD, ...) QELLog_logFatal(QEL_LOG_SITE_MASKS(), QEL_LOG_SITE_SUBMODULE, RECORD, ##__VA_ARGS__)

/* A site that prints under a name its caller gives (an operation reporting for another). */
#define QELLog_logWithName(MASKS, SUBMODULE, LEVEL, METHOD, RECORD, ...) \
    do {                                                                 \
        if (QELLogModuleMasks_enabled((MASKS), (SUBMODULE), (LEVEL))) {  \
            QELLog_callLevelHook(LEVEL);                                 \
            QELLog_printMessage((METHOD), &(RECORD), ##__VA_ARGS__);     \
        }                                                                \
    } while (0)

/* A fatal site: always at the error level. */
#define QELLog_logFatal(MASKS, SUBMODULE, RECORD, ...)                               \
    do {                                                                             \
        if (QELLogModuleMasks_enabled((MASKS), (SUBMODULE), QEL_LOG_LEVEL_ERROR)) {  \
            QELLog_callLevelHook(QEL_LOG_LEVEL_ERROR);                               \
            QELLog_printFatalMessage(QEL_LOG_METHOD_NAME, &(RECORD), ##__VA_ARGS__); \
        }                                                                            \
    } while (0)

#endif
