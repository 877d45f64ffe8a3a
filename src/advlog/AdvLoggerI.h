#ifndef QEL_ADVLOG_ADVLOGGERI_H
#define QEL_ADVLOG_ADVLOGGERI_H

#include "advlog/AdvLogMessages.h"
#include "advlog/AdvLogger.h"
#include "osapi/Thread.h"

struct REDAFastBufferPool;
struct REDAObjectPerWorker;

#define ADVLOG_CONTEXT_STACK_CAPACITY 32
#define ADVLOG_CONTEXT_TEXT_SIZE 256
#define ADVLOG_PREFIX_SIZE 256
#define ADVLOG_MESSAGE_QUEUE_CAPACITY 10
#define ADVLOG_BUSY_TABLE_SIZE 64
#define ADVLOG_BLOCKING_KEY_INSIDE ((void *)(uintptr_t)22)
#define ADVLOG_TIMESTAMP_SIZE 31

struct ADVLOGContextStackEntry {
    const QELLogMessage *record;
    int32_t value;
    const char *name;
    int32_t end;       /* position in the cached text behind this entry's text; -1 while not built */
    int32_t reference; /* the entry this entry's name is shortened against */
};

struct ADVLOGContextStack {
    ADVLOGContextStackEntry *entries;
    int32_t capacity;
    int32_t count;
    char text[ADVLOG_CONTEXT_TEXT_SIZE];
};

struct ADVLOGLoggerDeviceSlot {
    int32_t number; /* -1 when free */
    ADVLOGLoggerDevice *device;
    int32_t next; /* the next occupied slot in increasing order, -1 at the end */
};

struct ADVLOGLoggerDeviceMgr {
    int32_t head; /* first occupied slot, -1 when none */
    int32_t count;
    ADVLOGLoggerDeviceSlot slots[ADVLOG_DEVICE_SLOT_COUNT];
    ADVLOGContextStack contextStack;
    ADVLOGMessageInfo line;
    uint32_t printMask;
};

struct ADVLOGLoggerMessageQueue {
    int32_t capacity;
    int32_t count;
    int32_t oldest;
    ADVLOGMessageInfo *messages;
};

struct ADVLOGLoggerState {
    REDAWorkerFactory *workerFactory;
    ADVLOGLoggerWorkerProvider provider;
    REDAObjectPerWorker *deviceMgrPerWorker;
    REDAObjectPerWorker *messageQueuePerWorker;
    ADVLOGLoggerDeviceMgr *globalDeviceMgr;
    QELOsapiThreadTssKey blockingKey;
    QELBool blockingKeyCreated;
    REDAFastBufferPool *deviceMgrPool;
    REDAFastBufferPool *messageQueuePool;
    REDAFastBufferPool *devicePool;
    uint32_t globalPrintMask;
    QELClock *clock;
    uint8_t busy[ADVLOG_BUSY_TABLE_SIZE];
    uint8_t exclusive;
};

extern ADVLOGLoggerState ADVLOGLogger_g_state;

#define ADVLOG_SUBMODULE_MASK_LOGGER 0x2u

/* Device managers. */
QELBool ADVLOGLoggerDeviceMgr_init(ADVLOGLoggerDeviceMgr *self);
void ADVLOGLoggerDeviceMgr_finalize(ADVLOGLoggerDeviceMgr *self);
QELBool ADVLOGLoggerDeviceMgr_addDevice(ADVLOGLoggerDeviceMgr *self, int32_t slot, ADVLOGLoggerDevice *device);
QELBool ADVLOGLoggerDeviceMgr_removeDevice(ADVLOGLoggerDeviceMgr *self, int32_t slot);
/* Hands a message to the manager's devices; the caller holds a busy slot for the whole print. */
void ADVLOGLoggerDeviceMgr_writeMessage(ADVLOGLoggerDeviceMgr *self, REDAWorker *worker,
                                        const ADVLOGMessageInfo *message);
/* Closes a device leaving its slot, giving a built-in one back to its pool. */
void ADVLOGLoggerDevice_release(ADVLOGLoggerDevice *device);

/* The worker's manager (made when `make`), or null. */
ADVLOGLoggerDeviceMgr *ADVLOGLogger_getWorkerDeviceMgr(REDAWorker *worker, QELBool make);
ADVLOGLoggerMessageQueue *ADVLOGLogger_getWorkerMessageQueue(REDAWorker *worker);
void *ADVLOGLogger_createDeviceMgr(void *parameter, REDAWorker *worker);
void ADVLOGLogger_destroyDeviceMgr(void *object, void *parameter, REDAWorker *worker);
void *ADVLOGLogger_createMessageQueue(void *parameter, REDAWorker *worker);
void ADVLOGLogger_destroyMessageQueue(void *object, void *parameter, REDAWorker *worker);

/* Message queues. */
QELBool ADVLOGLoggerMessageQueue_init(ADVLOGLoggerMessageQueue *self);
void ADVLOGLoggerMessageQueue_finalize(ADVLOGLoggerMessageQueue *self);
void ADVLOGLoggerMessageQueue_append(ADVLOGLoggerMessageQueue *self, const ADVLOGMessageInfo *message);

/* Context stacks. */
QELBool ADVLOGContextStack_init(ADVLOGContextStack *self, int32_t capacity);
void ADVLOGContextStack_finalize(ADVLOGContextStack *self);
QELBool ADVLOGContextStack_push(ADVLOGContextStack *self, const QELLogMessage *record, int32_t value, const char *name);
QELBool ADVLOGContextStack_pop(ADVLOGContextStack *self, const QELLogMessage *record);
/* The context text into n characters (terminator included). */
void ADVLOGContextStack_format(ADVLOGContextStack *self, char *out, int32_t n);

/* The busy table. */
int32_t ADVLOGLoggerBusyTable_enterWriter(REDAWorker *worker);
void ADVLOGLoggerBusyTable_leaveWriter(int32_t slot);
QELBool ADVLOGLoggerBusyTable_blockWriters(void);
void ADVLOGLoggerBusyTable_unblockWriters(void);

/* The prefix and the line into a message text of ADVLOG_MESSAGE_TEXT_SIZE characters. */
void ADVLOGLogger_formatLinePrefix(char *text, ADVLOGLoggerDeviceMgr *mgr, REDAWorker *worker, uint32_t mask,
                                   const char *line);

/* The blocking-key guard: true when the thread entered (and must leave). */
QELBool ADVLOGLogger_enterGuard(void);
void ADVLOGLogger_leaveGuard(void);

#endif
