#ifndef QEL_DDS_CONFIG_CONFIGLOGGER_H
#define QEL_DDS_CONFIG_CONFIGLOGGER_H

#include <stdint.h>

#include "advlog/AdvLogger.h"
#include "dds/infrastructure/Types.h"
#include "osapi/Clock.h"

/*
 * The process-wide logging configuration: verbosity by category, print
 * format, and where lines go (standard output, one output file, a rotating
 * set of files, or user devices). Before the start it prints through its own
 * function; once started, through the advanced logger's device slots.
 */
struct DDS_LoggingQosPolicy;
struct QELOsapiSemaphore;
struct REDAWorker;
struct REDAWorkerFactory;

enum HUVA_Config_LogCategory {
    HUVA_CONFIG_LOG_CATEGORY_PLATFORM = 0,
    HUVA_CONFIG_LOG_CATEGORY_COMMUNICATION = 1,
    HUVA_CONFIG_LOG_CATEGORY_DATABASE = 2,
    HUVA_CONFIG_LOG_CATEGORY_ENTITIES = 3,
    HUVA_CONFIG_LOG_CATEGORY_API = 4,
    HUVA_CONFIG_LOG_CATEGORY_ALL = 5
};

enum HUVA_Config_LogVerbosity {
    HUVA_CONFIG_LOG_VERBOSITY_SILENT = 0,
    HUVA_CONFIG_LOG_VERBOSITY_ERROR = 1,
    HUVA_CONFIG_LOG_VERBOSITY_WARNING = 3,
    HUVA_CONFIG_LOG_VERBOSITY_STATUS_LOCAL = 7,
    HUVA_CONFIG_LOG_VERBOSITY_STATUS_REMOTE = 15,
    HUVA_CONFIG_LOG_VERBOSITY_STATUS_ALL = 31
};

/* Low byte: the print path's bits; second byte: the advanced logger's prefix bits. */
enum HUVA_Config_LogPrintFormat {
    HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT = 0x412,
    HUVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED = 0x512,
    HUVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE = 0xE16,
    HUVA_CONFIG_LOG_PRINT_FORMAT_VERBOSE_TIMESTAMPED = 0xF16,
    HUVA_CONFIG_LOG_PRINT_FORMAT_DEBUG = 0x22F,
    HUVA_CONFIG_LOG_PRINT_FORMAT_MINIMAL = 0x11,
    HUVA_CONFIG_LOG_PRINT_FORMAT_MAXIMAL = 0xF3F
};

/* Levels a user device receives. */
#define HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_ERROR 1
#define HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_WARNING 2
#define HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_STATUS_LOCAL 3
#define HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_STATUS_REMOTE 4
#define HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_OTHER 5

/* The slot of the rotating file set. */
#define HUVA_CONFIG_LOGGER_FILE_SET_SLOT 8

#define HUVA_CONFIG_LOGGER_FLAG_STARTED 0x1u
#define HUVA_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET 0x2u

struct HUVA_Config_LoggerMessage {
    const char *text;
    int32_t level;
    DDS_Boolean is_security_message;
};

struct HUVA_Config_LoggerDevice;
typedef void (*HUVA_Config_LoggerDeviceWriteFunction)(HUVA_Config_LoggerDevice *device,
                                                      const HUVA_Config_LoggerMessage *message);
typedef void (*HUVA_Config_LoggerDeviceCloseFunction)(HUVA_Config_LoggerDevice *device);

/* A device of the application (or of this module); close is optional. */
struct HUVA_Config_LoggerDevice {
    void *device_data; /* not used by the logger */
    HUVA_Config_LoggerDeviceWriteFunction write;
    HUVA_Config_LoggerDeviceCloseFunction close;
};

struct HUVA_Config_DemuxLoggerDevice;

struct HUVA_Config_Logger {
    uint32_t flags;
    FILE *outputFile;
    HUVA_Config_DemuxLoggerDevice *demuxDevice;
    QELOsapiSemaphore *mutex;
};

/* The thread-specific storage operations through which the logger reaches the calling thread's worker. */
typedef void *(*HUVA_Config_LoggerWorkerGetFunction)(void *userData);
typedef int32_t (*HUVA_Config_LoggerWorkerSetFunction)(void *userData, REDAWorker *worker);

HUVA_Config_Logger *HUVA_Config_Logger_get_instance(void);
DDS_Boolean HUVA_Config_Logger_set_verbosity_by_category(HUVA_Config_Logger *self, int32_t category, int32_t verbosity);
DDS_Boolean HUVA_Config_Logger_set_print_format(HUVA_Config_Logger *self, int32_t format);
/* False when a named file cannot be opened; output then goes to standard output. */
DDS_Boolean HUVA_Config_Logger_set_output_file_name(HUVA_Config_Logger *self, const char *fileName);
DDS_Boolean HUVA_Config_Logger_set_output_deviceI(HUVA_Config_Logger *self, int32_t slot,
                                                  HUVA_Config_LoggerDevice *device);
DDS_Boolean HUVA_Config_Logger_set_output_file_set(HUVA_Config_Logger *self, const char *filePrefix,
                                                   const char *fileSuffix, int32_t maxBytesPerFile, int32_t maxFiles);
DDS_Boolean HUVA_Config_Logger_set_logging_qosI(HUVA_Config_Logger *self, const DDS_LoggingQosPolicy *policy);
DDS_Boolean HUVA_Config_Logger_startI(REDAWorkerFactory *workerFactory, HUVA_Config_LoggerWorkerGetFunction getWorker,
                                      HUVA_Config_LoggerWorkerSetFunction setWorker, void *userData, QELClock *clock,
                                      void *keyContext, const char *methodName);
DDS_Boolean HUVA_Config_Logger_stopI(REDAWorker *worker);

/* The print function installed while an output file or demultiplexing device exists before the start. */
int HUVA_Config_Logger_printI(const char *line);
/* True for lines of the secure transports about engines, keys and certificates. */
DDS_Boolean HUVA_Config_Logger_isSecurityMessageI(const char *text);

/* The level a user device sees for a logger message level. */
int32_t HUVA_Config_Logger_toMessageLevelI(uint32_t advlogLevel);

/* Wraps a user device as an advanced-logger device (kind 101); closing frees the wrapper. */
ADVLOGLoggerDevice *HUVA_Config_Logger_wrapDeviceI(HUVA_Config_LoggerDevice *device);

/*
 * A rotating set of files prefix1suffix .. prefixNsuffix, each emptied when
 * reused. Opens the first file; null on failure (reported on standard output).
 */
HUVA_Config_LoggerDevice *HUVA_Config_FileSetLoggerDevice_new(const char *prefix, const char *suffix,
                                                              int32_t maxBytesPerFile, int32_t maxFiles);
/* True when the device is a file set made with these very settings. */
DDS_Boolean HUVA_Config_FileSetLoggerDevice_is_sameI(const HUVA_Config_LoggerDevice *device, const char *prefix,
                                                     const char *suffix, int32_t maxBytesPerFile, int32_t maxFiles);

#endif
