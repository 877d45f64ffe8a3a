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

/* The pair of process-wide masks every module with log sites owns. */
struct QELLogModuleMasks {
    uint32_t submoduleMask;
    uint32_t verbosityMask;
};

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

extern QELLogModuleMasks QELOsapiLog_g_masks;      /* 0x202 */
extern QELLogModuleMasks QELClockLog_g_masks;      /* 0x203 */
extern QELLogModuleMasks REDALog_g_masks;          /* 0x204 */
extern QELLogModuleMasks ADVLOGLog_g_masks;        /* 0x205 */
extern QELLogModuleMasks QELEventLog_g_masks;      /* 0x206 */
extern QELLogModuleMasks QELCdrLog_g_masks;        /* 0x207 */
extern QELLogModuleMasks HUVA_Transport_Log_g_masks; /* 0x208 */
extern QELLogModuleMasks QELNetioLog_g_masks;      /* 0x209 */
extern QELLogModuleMasks MIGLog_g_masks;           /* 0x20a */
extern QELLogModuleMasks COMMENDLog_g_masks;       /* 0x20b */
extern QELLogModuleMasks DISCLog_g_masks;          /* 0x20c */
extern QELLogModuleMasks PRESLog_g_masks;          /* 0x20d */
extern QELLogModuleMasks DDSLog_g_masks;           /* 0x20f */
extern QELLogModuleMasks DLDRIVEROdbcLog_g_masks;  /* 0x215 */
extern QELLogModuleMasks WriterHistoryLog_g_masks; /* 0x216 */
extern QELLogModuleMasks QELXMLLog_g_masks;        /* 0x21b */
extern QELLogModuleMasks QELXMLUTILSLog_g_masks;   /* 0x22a */
extern QELLogModuleMasks QELXCdrLog_g_masks;       /* 0x22c */
extern QELLogModuleMasks ReservedApiLog_g_masks;   /* no log sites */

/* Low byte: 0x01 print the code, 0x02 print the text. Initially 0x12. */
extern uint32_t QELLog_g_printFormat;

typedef int (*QELLogPrintFunction)(const char *text);
typedef void (*QELLogLevelHook)(uint32_t level);
extern QELLogLevelHook QELLog_g_levelHook;

int QELLog_printMessage(const char *methodName, const QELLogMessage *record, ...);
int QELLog_printFatalMessage(const char *methodName, const QELLogMessage *record, ...);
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

void QELOsapiLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void QELClockLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void ADVLOGLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void COMMENDLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void QELNetioLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void HUVA_Transport_Log_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void MIGLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void QELCdrLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void QELXCdrLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void REDALog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void QELEventLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void DISCLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void PRESLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void WriterHistoryLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void DDSLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
void ReservedApiLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/*
 * A log site. It costs two mask tests when disabled: nothing is formatted and
 * no function is called. The emitting function's own name goes on the line.
 *   QELLog_log(QELOsapiLog_g_masks, 0x2, QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "size < 1");
 */
#define QELLog_log(MASKS, SUBMODULE, LEVEL, RECORD, ...)                                    \
    do {                                                                                    \
        if (((MASKS).verbosityMask & (LEVEL)) && ((MASKS).submoduleMask & (SUBMODULE))) {   \
            if (QELLog_g_levelHook != nullptr) QELLog_g_levelHook(LEVEL);                   \
            QELLog_printMessage(__func__, &(RECORD), ##__VA_ARGS__);                        \
        }                                                                                   \
    } while (0)

/* A site that prints under a name its caller gives (an operation reporting for another). */
#define QELLog_logWithName(MASKS, SUBMODULE, LEVEL, METHOD, RECORD, ...)                    \
    do {                                                                                    \
        if (((MASKS).verbosityMask & (LEVEL)) && ((MASKS).submoduleMask & (SUBMODULE))) {   \
            if (QELLog_g_levelHook != nullptr) QELLog_g_levelHook(LEVEL);                   \
            QELLog_printMessage((METHOD), &(RECORD), ##__VA_ARGS__);                        \
        }                                                                                   \
    } while (0)

/* A fatal site: always at the error level. */
#define QELLog_logFatal(MASKS, SUBMODULE, RECORD, ...)                                      \
    do {                                                                                    \
        if (((MASKS).verbosityMask & QEL_LOG_LEVEL_ERROR) && ((MASKS).submoduleMask & (SUBMODULE))) { \
            if (QELLog_g_levelHook != nullptr) QELLog_g_levelHook(QEL_LOG_LEVEL_ERROR);     \
            QELLog_printFatalMessage(__func__, &(RECORD), ##__VA_ARGS__);                   \
        }                                                                                   \
    } while (0)

#endif
