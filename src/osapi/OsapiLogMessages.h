#ifndef QEL_OSAPI_OSAPILOGMESSAGES_H
#define QEL_OSAPI_OSAPILOGMESSAGES_H

#include "log/Log.h"

/* This module's mask pair (defined and registered in OsapiLogMasks.cpp). */
extern QELLogModuleMasks QELOsapiLog_g_masks;
void QELOsapiLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);
extern QELLogModuleMasks QELClockLog_g_masks;
void QELClockLog_setMasks(uint32_t submoduleMask, uint32_t verbosityMask);

/* Submodules of the OS layer (module 0x202). */
#define QEL_OSAPI_SUBMODULE_MASK_UTILITY 0x1u
#define QEL_OSAPI_SUBMODULE_MASK_MEMORY 0x2u
#define QEL_OSAPI_SUBMODULE_MASK_NETWORK 0x4u
#define QEL_OSAPI_SUBMODULE_MASK_SEMAPHORE 0x8u
#define QEL_OSAPI_SUBMODULE_MASK_THREAD 0x10u
#define QEL_OSAPI_SUBMODULE_MASK_HOST 0x20u
#define QEL_OSAPI_SUBMODULE_MASK_SHARED_MEMORY 0x40u
#define QEL_OSAPI_SUBMODULE_MASK_THREAD_FACTORY 0x80u
#define QEL_OSAPI_SUBMODULE_MASK_LIBRARY 0x100u
#define QEL_OSAPI_SUBMODULE_MASK_COMPRESSION 0x200u

/* Utility submodule. */
static const QELLogMessage QEL_OSAPI_LOG_ENV_VAR_NOT_FOUND_s = {0x2021000u, "environment variable %s not found\n"};
static const QELLogMessage QEL_OSAPI_LOG_ENV_VAR_TOO_LONG_sd = {
    0x2021001u, "environment variable %s longer than %d characters\n"};
static const QELLogMessage QEL_OSAPI_LOG_ENV_VAR_SET_FAILURE_s = {0x2021002u,
                                                                 "error setting environment variable %s\n"};
static const QELLogMessage QEL_OSAPI_LOG_USING_ENV_VAR_s = {0x2021003u, "using environment variable %s\n"};
static const QELLogMessage QEL_OSAPI_LOG_FILE_NOT_FOUND_s = {0x2021004u, "file %s not found\n"};
static const QELLogMessage QEL_OSAPI_LOG_FILE_TOO_LONG_sd = {0x2021005u, "file %s longer than %d item characters\n"};
static const QELLogMessage QEL_OSAPI_LOG_USING_FILE_s = {0x2021006u, "using file %s\n"};
static const QELLogMessage QEL_OSAPI_LOG_FILE_READ_ERROR_ds = {0x2021007u, "error %d reading file %s\n"};
static const QELLogMessage QEL_OSAPI_LOG_OPERATION_NOT_SUPPORTED = {0x2021008u, "operation not supported\n"};
static const QELLogMessage QEL_OSAPI_LOG_CLOCK_CALIBRATION_FAILURE = {0x2021009u,
                                                                      "unable to calibrate real-time clock\n"};
static const QELLogMessage QEL_OSAPI_LOG_HARDWARE_TIME_FAILURE = {0x202100au, "unable to get hardware time\n"};
static const QELLogMessage QEL_OSAPI_LOG_NEGATIVE_TIME_xX = {0x202100bu, "now {%08x,%08X} < 0\n"};
static const QELLogMessage QEL_OSAPI_LOG_EXECUTABLE_PATH_FAILURE_s = {0x202100cu, "!get executable path '%s'\n"};
static const QELLogMessage QEL_OSAPI_LOG_NORMALIZE_PATH_FAILURE_s = {0x202100du, "!normalize path '%s'\n"};
static const QELLogMessage QEL_OSAPI_LOG_SNPRINTF_FAILURE_ddd = {
    0x202100eu, "snprintf(max size %d, int value %d) failed with return value %d\n"};
static const QELLogMessage QEL_OSAPI_LOG_STRCAT_FAILURE_sds = {
    0x202100fu, "strcat(dest %s, max size %d, src %s) returned NULL\n"};

/* Memory submodule: the heap's own reports. */
static const QELLogMessage QEL_OSAPI_LOG_HEAP_INCONSISTENT_REALLOC_Xss = {
    0x2022004u, "inconsistent realloc/alloc: block id %#X being realloced with \"%s\" and was allocated with \"%s\"\n"};
static const QELLogMessage QEL_OSAPI_LOG_HEAP_INCONSISTENT_FREE_Xss = {
    0x2022005u, "inconsistent free/alloc: block id %#X being freed with \"%s\" and was allocated with \"%s\"\n"};
static const QELLogMessage QEL_OSAPI_LOG_HEAP_SYSTEM_ALIGNMENT_dd = {
    0x2022006u, "system alignment does not match expected value of %d, changing expected alignment to %d\n"};

/* Thread submodule. */
static const QELLogMessage QEL_OSAPI_LOG_THREAD_START_FAILURE_sXsl = {
    0x2025000u, "OS %s() failure, error %#X: %s, thread stack size %ld\n"};
static const QELLogMessage QEL_OSAPI_LOG_THREAD_PRIORITY_FAILURE_sXsd = {
    0x2025001u, "OS %s() failure, error %#X: %s, thread priority %d\n"};

/* Host submodule. */
static const QELLogMessage QEL_OSAPI_LOG_SKIPPED_INTERFACE_ss = {0x2026000u, "skipped interface %s, (%s)\n"};
static const QELLogMessage QEL_OSAPI_LOG_DEFAULT_HOST_ID_X = {
    0x2026001u, "no valid interface was found, using default host-id (%#X)\n"};
static const QELLogMessage QEL_OSAPI_LOG_DEFAULT_UNIQUE_ID = {
    0x2026002u, "no hardware address was found, using default host-id\n"};

/* Library submodule. */
static const QELLogMessage QEL_OSAPI_LOG_LIBRARY_EXTENSION_GIVEN = {
    0x2029000u,
    "library extension specified by user. Consider removing extension to prevent library mismatches (release vs. "
    "debug)\n"};
static const QELLogMessage QEL_OSAPI_LOG_LIBRARY_MODE_UNSUPPORTED_s = {
    0x2029001u, "the mode %s is not supported for this architecture\n"};
static const QELLogMessage QEL_OSAPI_LOG_LIBRARY_OPEN_FAILURE_s = {0x2029002u, "!open library=%s\n"};
static const QELLogMessage QEL_OSAPI_LOG_LIBRARY_SYMBOL_FAILURE_s = {0x2029003u, "!get symbol=%s\n"};
static const QELLogMessage QEL_OSAPI_LOG_LIBRARY_CLOSE_FAILURE = {0x2029004u, "!close ibrary\n"};

/* Compression submodule. */
static const QELLogMessage QEL_OSAPI_LOG_COMPRESSION_INVALID_LEVEL = {0x202A000u,
                                                                     "Passed non valid compression level\n"};
static const QELLogMessage QEL_OSAPI_LOG_COMPRESSION_BUFFER_TOO_SMALL = {0x202A001u,
                                                                        "The output buffer length is not enough\n"};
static const QELLogMessage QEL_OSAPI_LOG_COMPRESSION_OUT_OF_MEMORY = {
    0x202A002u, "There is not enough memory to compress the data\n"};
static const QELLogMessage QEL_OSAPI_LOG_COMPRESSION_DATA_CORRUPTED = {0x202A003u, "The input data was corrupted\n"};
static const QELLogMessage QEL_OSAPI_LOG_COMPRESSION_LIBRARY_ERROR = {0x202A004u,
                                                                     "Error in the compression library\n"};

#endif
