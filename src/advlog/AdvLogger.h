#ifndef QEL_ADVLOG_ADVLOGGER_H
#define QEL_ADVLOG_ADVLOGGER_H

#include <stdint.h>

#include "log/Log.h"
#include "osapi/Clock.h"
#include "osapi/Types.h"

/*
 * The advanced logger: once installed behind the print path, every line gets
 * a prefix (time stamp, worker name, activity context) and goes to up to ten
 * devices held in numbered slots. Each worker has its own device manager;
 * threads without a worker share the global one.
 */
struct REDAWorker;
struct REDAWorkerFactory;

#define ADVLOG_MESSAGE_TEXT_SIZE 1024
#define ADVLOG_LEVEL_NONE 0x4000000u
#define ADVLOG_DEVICE_SLOT_MAX 9
#define ADVLOG_DEVICE_SLOT_COUNT 10
#define ADVLOG_BUILTIN_FILE_SLOT 3
#define ADVLOG_BUILTIN_STDIO_SLOT 7
#define ADVLOG_PRINT_MASK_DEFAULT 0x400u
/* A device manager's print mask that stands for the global one. */
#define ADVLOG_PRINT_MASK_GLOBAL 0xFFFFu

/* Prefix bits of a print mask. */
#define ADVLOG_PRINT_MASK_TIMESTAMP 0x100u
#define ADVLOG_PRINT_MASK_THREAD 0x200u
#define ADVLOG_PRINT_MASK_CONTEXT 0x400u
#define ADVLOG_PRINT_MASK_NEWLINE 0x800u

/* Device kinds. */
#define ADVLOG_DEVICE_KIND_BUILTIN_FILE 1
#define ADVLOG_DEVICE_KIND_BUILTIN_STDIO 2
#define ADVLOG_DEVICE_KIND_USER_WRAPPER 101

/* Scopes of the setters. */
#define ADVLOG_SCOPE_GLOBAL 0
#define ADVLOG_SCOPE_WORKER 1

/* Operations of ADVLOGLogger_lock. */
#define ADVLOG_LOCK_ENTER_WRITER 1
#define ADVLOG_LOCK_BLOCK_WRITERS 2
#define ADVLOG_LOCK_LEAVE_WRITER 3
#define ADVLOG_LOCK_UNBLOCK_WRITERS 4

/* A busy slot whose value has this bit was not taken. */
#define ADVLOG_BUSY_SLOT_FAILED 0x80

struct ADVLOGMessageInfo {
    char text[ADVLOG_MESSAGE_TEXT_SIZE];
    uint32_t level; /* 1 error, 2 warning, 4 local, 8 remote, 16 other; ADVLOG_LEVEL_NONE */
};

struct ADVLOGLoggerDevice;
typedef void (*ADVLOGLoggerDeviceWriteFunction)(ADVLOGLoggerDevice *device, REDAWorker *worker,
                                                const ADVLOGMessageInfo *message);
typedef void (*ADVLOGLoggerDeviceCloseFunction)(ADVLOGLoggerDevice *device, REDAWorker *worker);

struct ADVLOGLoggerDevice {
    int32_t kind;
    ADVLOGLoggerDeviceWriteFunction write;
    ADVLOGLoggerDeviceCloseFunction close;
    void *data;                        /* the FILE of a file device, or the wrapped user device */
    int64_t maxCapacity;               /* bytes a file device may write in all */
    int64_t bytesWritten;              /* bytes a file device wrote so far */
    QELLogPrintFunction printFunction; /* a standard-output device's print function, captured when made */
};

/* How the logger finds the calling thread's worker. getWorker must be present. */
typedef void *(*ADVLOGLoggerGetWorkerFunction)(void *userData);
typedef int32_t (*ADVLOGLoggerSetWorkerFunction)(void *userData, REDAWorker *worker);

struct ADVLOGLoggerWorkerProvider {
    ADVLOGLoggerGetWorkerFunction getWorker;
    ADVLOGLoggerSetWorkerFunction setWorker;
    void *userData;
};

/* The logger's own record: a context entry whose name is a hierarchical name. */
static const QELLogMessage ADVLOG_LOG_HIERARCHICAL_NAME_s = {0x2050000u, "%s"};

QELBool ADVLOGLogger_preinit(void);
QELBool ADVLOGLogger_init(REDAWorkerFactory *workerFactory, const ADVLOGLoggerWorkerProvider *provider, QELClock *clock,
                          void *keyContext);
QELBool ADVLOGLogger_finalize(REDAWorker *worker);
QELBool ADVLOGLogger_install(void);
QELBool ADVLOGLogger_uninstall(void);

QELBool ADVLOGLogger_setPrintMask(uint32_t mask, REDAWorker *worker, int32_t scope);
QELBool ADVLOGLogger_setDevice(int32_t slot, ADVLOGLoggerDevice *device, REDAWorker *worker, int32_t scope);
/* The device in a slot of the global device manager, or null. */
ADVLOGLoggerDevice *ADVLOGLogger_getGlobalDevice(int32_t slot);
QELBool ADVLOGLogger_setDeviceBuiltinFile(FILE *file, int32_t maxCapacity, REDAWorker *worker, int32_t scope);
QELBool ADVLOGLogger_setDeviceBuiltinStdio(REDAWorker *worker, int32_t scope);

/* The installed print path: the message and debug print functions and the level hook. */
int ADVLOGLogger_printMessage(const char *line);
int ADVLOGLogger_printDebug(const char *text);
int ADVLOGLogger_onLevel(uint32_t level);

/*
 * Activity contexts. The name is not copied: it must stay valid until the
 * entry is left. Enter gives the worker, or null when nothing was pushed.
 */
REDAWorker *ADVLOGContext_enter(REDAWorker *worker, const QELLogMessage *record, int32_t value, const char *name);
QELBool ADVLOGContext_leave(REDAWorker *worker, const QELLogMessage *record);

QELBool ADVLOGLogger_setCurrentWorker(REDAWorker *worker);
REDAWorker *ADVLOGLogger_getCurrentWorker(void);

/* The busy table for other modules; see the ADVLOG_LOCK_* operations. */
QELBool ADVLOGLogger_lock(int32_t *slotHolder, REDAWorker *worker, int32_t operation);

/* Formatting helpers, also used directly by tests. */
int ADVLOGLogger_formatTimestamp(char *buffer, int32_t size, QELClock *clock);
int ADVLOGLogger_formatTimestampFromTime(char *buffer, int32_t size, const QELNtpTime *time);
uint32_t ADVLOGLogger_fractionToMicroseconds(uint32_t fraction);

#endif
