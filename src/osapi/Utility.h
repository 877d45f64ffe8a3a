#ifndef QEL_OSAPI_UTILITY_H
#define QEL_OSAPI_UTILITY_H

#include <stdarg.h>
#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/*
 * Bounded formatting. With a null buffer the result is the length the full
 * text needs (terminator not counted); otherwise the length written, or -1
 * when the text and its terminator do not fit (the buffer is then not to be
 * used, although it is always terminated).
 */
int QELOsapiUtility_vsnprintf(char *buffer, size_t size, const char *format, va_list args);
int QELOsapiUtility_snprintf(char *buffer, size_t size, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
int QELOsapiUtility_snprintfEx(char *buffer, size_t size, int ignored, const char *format, ...)
    __attribute__((format(printf, 4, 5)));

/*
 * Number parsing. Base 0 for the 32-bit forms ("0x" hexadecimal, leading 0
 * octal). Results are clamped to 32 bits the way a 32-bit runtime saturates.
 * The output is written only on success.
 */
QELBool QELOsapiUtility_strtol(const char *text, int32_t *value);
QELBool QELOsapiUtility_strtoul(const char *text, uint32_t *value);
/* The same in base 10 only, as "%u" and "%d" read where long is 32 bits. */
QELBool QELOsapiUtility_strtoulDecimal(const char *text, uint32_t *value);
QELBool QELOsapiUtility_strtolDecimal(const char *text, int32_t *value);
QELBool QELOsapiUtility_strtoll(const char *text, int64_t *value);
QELBool QELOsapiUtility_strtoull(const char *text, uint64_t *value, int radix);
QELBool QELOsapiUtility_strtod(const char *text, double *value);
QELBool QELOsapiUtility_parseHex(const char *text, uint32_t *value);

/*
 * Decimal text as atoi reads it where long is 32 bits: blanks, a sign and digits, the rest ignored, 0 without
 * digits; beyond the 32-bit range the result saturates instead of keeping its low bits.
 */
int32_t QELOsapiUtility_atoi(const char *text);

/* True when every byte of the block is 0. */
QELBool QELOsapiUtility_isZeroMemory(const void *memory, size_t length);

/*
 * Bounded string copies: the destination holds n+1 characters. A null result
 * means the text was cut (and terminated at position n).
 */
char *QELOsapiUtility_strcpy(char *destination, size_t n, const char *source);
char *QELOsapiUtility_strncpy(char *destination, size_t n, const char *source, size_t count);
char *QELOsapiUtility_strcat(char *destination, size_t n, const char *source);

/* Re-entrant tokenizer: a null text continues from the cursor. */
char *QELOsapiUtility_strtok(char *text, const char *delimiters, char **cursor);

/* Cuts trailing blanks in place and returns the first non-blank position. */
char *QELOsapiUtility_trim(char *text);

/* The system's text for an error number; "Unknown error" when it has none. */
const char *QELOsapiUtility_getErrorString(char *buffer, size_t size, int errorCode);

/*
 * UTF-16 units to UTF-8, each unit on its own. A negative size means no
 * bound. Returns the bytes written (or needed for a null destination), -1
 * when the room is too small, -2 for a surrogate unit. No terminator.
 */
int QELOsapiUtility_stringUtf16ToUtf8(char *destination, int size, const char16_t *units, int count);

/* Facts about the running process: 1 or 0. */
QELBool QELOsapiUtility_getUserName(char *destination, size_t length);
QELBool QELOsapiUtility_getArchitecture(char *destination, size_t length);
QELBool QELOsapiUtility_getExecutablePath(char *destination, size_t length);
QELBool QELOsapiUtility_getExecutableAccessTime(char *destination, size_t length);
QELBool QELOsapiUtility_getExecutableCreationTime(char *destination, size_t length);

uint32_t QELOsapiUtility_ntohl(uint32_t value);
uint64_t QELOsapiUtility_pointerToUInt64(const void *pointer);

/*
 * A configuration value from a file (preferred) or an environment variable,
 * into a buffer of at least QEL_OSAPI_ENV_VALUE_MIN_LENGTH characters. File
 * contents are folded: comments dropped, runs of blanks become one separator.
 */
#define QEL_OSAPI_ENV_VALUE_MIN_LENGTH 4096

char *QELOsapi_envVarOrFileGet(char *buffer, int length, const char *variableName, const char *filePath,
                               char separator, char commentCharacter);

/* Nanoseconds of the monotonic counter, at microsecond resolution; 0 on failure. */
uint64_t QELOsapiUtility_gethrtime(void);
/* The wall-clock time; the report flag logs a failure. 1 or 0. */
QELBool QELOsapiUtility_getTimeAdv(QELNtpTime *time, QELBool report);
QELBool QELOsapiUtility_getTime(QELNtpTime *time);
/* The time as "YYYY-MM-DD hh:mm:ss.uuuuuu" in UTC; needs a size of 29 or more. 1 or 0. */
QELBool QELOsapiUtility_formatTime(char *buffer, size_t size, const QELNtpTime *time);

/*
 * Random numbers. Each thread has its own generator, seeded from the time
 * in seconds by its first use or by seedRandom.
 */
void QELOsapiUtility_seedRandom(void);
/* 1 to 32767. */
int32_t QELOsapiUtility_random(void);
/* low + round(r / 32767 * (high - low)) for a random r in 1..32767. */
int32_t QELOsapiUtility_randomInRange(int32_t low, int32_t high);
/* A random duration from 0 up to maximum. */
void QELOsapiUtility_getRandomDuration(QELNtpTime *duration, const QELNtpTime *maximum);
/* Doublings from 1 until count is reached; one fewer when floor is set and count is no power of two. */
int32_t QELOsapiUtility_log2(uint32_t count, QELBool floor);

#endif
