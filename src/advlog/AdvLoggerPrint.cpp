#include <stdio.h>
#include <string.h>
#include <time.h>

#include "advlog/AdvLoggerI.h"
#include "reda/Worker.h"

uint32_t ADVLOGLogger_fractionToMicroseconds(uint32_t f)
{
    /* f * 10^6 / 2^32 without a multiplication: 10^6 / 2^32 = (2^12 - the listed powers) / 2^24. */
    uint32_t value = f - f / (1u << 14) - f / (1u << 13) - f / (1u << 12) - f / (1u << 10) - f / (1u << 9) -
                     f / (1u << 8) - f / (1u << 7) - f / (1u << 5) + 2048u;
    return value / (1u << 12);
}

int ADVLOGLogger_formatTimestampFromTime(char *buffer, int32_t size, const QELNtpTime *time)
{
    if (buffer == nullptr || size < ADVLOG_TIMESTAMP_SIZE) {
        return 0;
    }
    uint32_t seconds = (uint32_t)time->sec;
    uint32_t microseconds = ADVLOGLogger_fractionToMicroseconds(time->frac);
    /* Taking the million without carrying the second would put the stamp almost a second early. */
    if (microseconds >= 1000000u && time->sec != QEL_NTP_TIME_SEC_MAX) {
        microseconds -= 1000000u;
        ++seconds;
    }
    char date[24];
    time_t calendar = (time_t)seconds;
    struct tm broken;
    size_t dateLength = 0;
    if (gmtime_r(&calendar, &broken) != nullptr) {
        dateLength = strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &broken);
    }
    int length;
    if (dateLength > 0) {
        length = snprintf(buffer, (size_t)size, "[%s.%06u]", date, microseconds);
    } else {
        length = snprintf(buffer, (size_t)size, "[%10.10u.%6.6u]", seconds, microseconds);
    }
    if (length < 0 || length >= size) {
        buffer[size - 1] = '\0';
        return size - 1;
    }
    return length;
}

int ADVLOGLogger_formatTimestamp(char *buffer, int32_t size, QELClock *clock)
{
    if (buffer == nullptr || size < ADVLOG_TIMESTAMP_SIZE) {
        return 0;
    }
    QELNtpTime now = {0, 0};
    if (clock == nullptr || clock->getTime == nullptr || !clock->getTime(clock, &now)) {
        return snprintf(buffer, (size_t)size, "[%s]", "<CLOCK NOT AVAIL>");
    }
    return ADVLOGLogger_formatTimestampFromTime(buffer, size, &now);
}

/* Appends text within the room; gives the new length. */
static int32_t ADVLOGLogger_append(char *buffer, int32_t length, int32_t size, const char *text)
{
    int32_t room = size - 1 - length;
    if (room <= 0 || text == nullptr) {
        return length;
    }
    size_t copy = strnlen(text, (size_t)room);
    memcpy(buffer + length, text, copy);
    length += (int32_t)copy;
    buffer[length] = '\0';
    return length;
}

void ADVLOGLogger_formatLinePrefix(char *text, ADVLOGLoggerDeviceMgr *mgr, REDAWorker *worker, uint32_t mask,
                                   const char *line)
{
    char prefix[ADVLOG_PREFIX_SIZE];
    int32_t length = 0;
    prefix[0] = '\0';
    if (mask & ADVLOG_PRINT_MASK_TIMESTAMP) {
        char stamp[ADVLOG_TIMESTAMP_SIZE];
        stamp[0] = '\0';
        ADVLOGLogger_formatTimestamp(stamp, (int32_t)sizeof(stamp), ADVLOGLogger_g_state.clock);
        length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, stamp);
        length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, " ");
    }
    if (mask & ADVLOG_PRINT_MASK_THREAD) {
        const char *name = worker != nullptr ? REDAWorker_getName(worker) : nullptr;
        length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, name != nullptr ? name : "<THREAD?>");
        length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, " ");
    }
    if ((mask & ADVLOG_PRINT_MASK_CONTEXT) && mgr != nullptr && mgr->contextStack.count > 0) {
        /* "[" before and "] " after the context must fit as well, and the line end that the mask may ask for. */
        int32_t room = ADVLOG_PREFIX_SIZE - 1 - length - 3 + 1;
        if (mask & ADVLOG_PRINT_MASK_NEWLINE) {
            room -= 3;
        }
        if (room > 3) {
            char context[ADVLOG_CONTEXT_TEXT_SIZE];
            ADVLOGContextStack_format(&mgr->contextStack, context, room);
            length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, "[");
            length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, context);
            length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, "] ");
        }
    }
    if (mask & ADVLOG_PRINT_MASK_NEWLINE) {
        length = ADVLOGLogger_append(prefix, length, ADVLOG_PREFIX_SIZE, "\n  ");
    }
    int32_t total = 0;
    text[0] = '\0';
    total = ADVLOGLogger_append(text, total, ADVLOG_MESSAGE_TEXT_SIZE, prefix);
    ADVLOGLogger_append(text, total, ADVLOG_MESSAGE_TEXT_SIZE, line);
}

static uint32_t ADVLOGLogger_effectiveMask(const ADVLOGLoggerDeviceMgr *mgr)
{
    /* Read once per line: each line is laid out by one mask, whatever changes meanwhile. */
    uint32_t mask = __atomic_load_n(&mgr->printMask, __ATOMIC_RELAXED);
    return mask == ADVLOG_PRINT_MASK_GLOBAL ? __atomic_load_n(&ADVLOGLogger_g_state.globalPrintMask, __ATOMIC_RELAXED)
                                            : mask;
}

/*
 * Where a print goes: the worker's device manager and its pending line, else
 * the global manager with the caller's local line. NULL when neither exists.
 */
static ADVLOGLoggerDeviceMgr *ADVLOGLogger_chooseOutput(REDAWorker *worker, QELBool createWorkerMgr,
                                                        ADVLOGMessageInfo *local, ADVLOGMessageInfo **message)
{
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, createWorkerMgr);
    if (mgr != nullptr) {
        *message = &mgr->line;
        return mgr;
    }
    local->level = ADVLOG_LEVEL_NONE;
    *message = local;
    return ADVLOGLogger_g_state.globalDeviceMgr;
}

/*
 * Enters the busy table for the whole of one print, from the look-up of the
 * managers to the last use of the worker's line and queue: the logger's
 * finalize blocks writers before it frees them, so a print that is under way
 * on another thread is finished first, and one that comes later is dropped.
 * Gives false (and leaves the guard) when the print must be dropped.
 */
static QELBool ADVLOGLogger_enterPrint(REDAWorker *worker, int32_t *busySlot)
{
    *busySlot = ADVLOGLoggerBusyTable_enterWriter(worker);
    if (*busySlot & ADVLOG_BUSY_SLOT_FAILED) {
        ADVLOGLogger_leaveGuard();
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static void ADVLOGLogger_leavePrint(int32_t busySlot)
{
    ADVLOGLoggerBusyTable_leaveWriter(busySlot);
    ADVLOGLogger_leaveGuard();
}

int ADVLOGLogger_printMessage(const char *line)
{
    if (!ADVLOGLogger_enterGuard()) {
        return 0;
    }
    REDAWorker *worker = ADVLOGLogger_getCurrentWorker();
    int32_t busySlot;
    if (!ADVLOGLogger_enterPrint(worker, &busySlot)) {
        return 0;
    }
    ADVLOGMessageInfo local;
    ADVLOGMessageInfo *message;
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_chooseOutput(worker, QEL_TRUE, &local, &message);
    if (mgr == nullptr) {
        ADVLOGLogger_leavePrint(busySlot);
        return 0;
    }
    /* Only a worker's own line keeps its errors and warnings for later. */
    ADVLOGLoggerMessageQueue *queue = (message != &local) ? ADVLOGLogger_getWorkerMessageQueue(worker) : nullptr;
    ADVLOGLogger_formatLinePrefix(message->text, mgr, worker, ADVLOGLogger_effectiveMask(mgr),
                                  line != nullptr ? line : "");
    ADVLOGLoggerDeviceMgr_writeMessage(mgr, worker, message);
    if (queue != nullptr && (message->level == QEL_LOG_LEVEL_ERROR || message->level == QEL_LOG_LEVEL_WARNING)) {
        ADVLOGLoggerMessageQueue_append(queue, message);
    }
    message->level = ADVLOG_LEVEL_NONE;
    ADVLOGLogger_leavePrint(busySlot);
    return 1;
}

int ADVLOGLogger_onLevel(uint32_t level)
{
    if (!ADVLOGLogger_enterGuard()) {
        return 1;
    }
    REDAWorker *worker = ADVLOGLogger_getCurrentWorker();
    int32_t busySlot;
    if (!ADVLOGLogger_enterPrint(worker, &busySlot)) {
        return -1;
    }
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, QEL_TRUE);
    int result = -1;
    if (mgr != nullptr) {
        mgr->line.level = level;
        result = 1;
    }
    ADVLOGLogger_leavePrint(busySlot);
    return result;
}

int ADVLOGLogger_printDebug(const char *text)
{
    if (!ADVLOGLogger_enterGuard()) {
        return 0;
    }
    REDAWorker *worker = ADVLOGLogger_getCurrentWorker();
    int32_t busySlot;
    if (!ADVLOGLogger_enterPrint(worker, &busySlot)) {
        return 0;
    }
    ADVLOGMessageInfo local;
    ADVLOGMessageInfo *message;
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_chooseOutput(worker, QEL_FALSE, &local, &message);
    if (mgr == nullptr) {
        ADVLOGLogger_leavePrint(busySlot);
        return 0;
    }
    snprintf(message->text, sizeof(message->text), "%s", text != nullptr ? text : "");
    ADVLOGLoggerDeviceMgr_writeMessage(mgr, worker, message);
    ADVLOGLogger_leavePrint(busySlot);
    return 1;
}
