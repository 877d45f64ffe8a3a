#include <string.h>

#include "advlog/AdvLoggerI.h"
#include "log/CommonMessages.h"
#include "reda/FastBufferPool.h"

QEL_LOG_SITE(ADVLOGLog_g_masks, ADVLOG_SUBMODULE_MASK_LOGGER);

static void ADVLOGLoggerDeviceBuiltin_fileWrite(ADVLOGLoggerDevice *device, REDAWorker *,
                                                const ADVLOGMessageInfo *message)
{
    if ((QELLogModuleMasks_getVerbosity(ADVLOGLog_g_masks) & QEL_LOG_LEVEL_LOCAL) &&
        (QELLogModuleMasks_getSubmodules(ADVLOGLog_g_masks) & ADVLOG_SUBMODULE_MASK_LOGGER)) {
        /* Dropped by the logger itself while this thread is inside a write; kept for a debugger's eye. */
        QELLog_debugPrint("ADVLOGLoggerDeviceBuiltin_fileWrite=%p\n", device->data);
    }
    size_t length = strnlen(message->text, sizeof(message->text));
    /*
     * Threads without a worker share this device: the bytes of a message are
     * taken from the capacity before it is written, so that together they never
     * exceed it, and given back when the write fails.
     */
    int64_t used = __atomic_load_n(&device->bytesWritten, __ATOMIC_RELAXED);
    do {
        if (used + (int64_t)length > device->maxCapacity) {
            return;
        }
    } while (!__atomic_compare_exchange_n(&device->bytesWritten, &used, used + (int64_t)length, true, __ATOMIC_RELAXED,
                                          __ATOMIC_RELAXED));
    if (fwrite(message->text, 1, length, (FILE *)device->data) != length) {
        __atomic_fetch_sub(&device->bytesWritten, (int64_t)length, __ATOMIC_RELAXED);
    }
}

static void ADVLOGLoggerDeviceBuiltin_stdioWrite(ADVLOGLoggerDevice *device, REDAWorker *,
                                                 const ADVLOGMessageInfo *message)
{
    if (device->printFunction != nullptr) {
        device->printFunction(message->text);
    }
}

static void ADVLOGLoggerDeviceBuiltin_close(ADVLOGLoggerDevice *, REDAWorker *) {}

/* The manager a setter acts on, or null. */
static ADVLOGLoggerDeviceMgr *ADVLOGLogger_getScopeDeviceMgr(REDAWorker *worker, int32_t scope)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    ADVLOGLoggerDeviceMgr *mgr = nullptr;
    if (scope == ADVLOG_SCOPE_GLOBAL) {
        mgr = state->globalDeviceMgr;
    } else if (worker != nullptr) {
        mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, scope == ADVLOG_SCOPE_WORKER ? QEL_TRUE : QEL_FALSE);
    }
    return mgr;
}

QELBool ADVLOGLogger_setPrintMask(uint32_t mask, REDAWorker *worker, int32_t scope)
{
    if (scope == ADVLOG_SCOPE_WORKER) {
        ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getWorkerDeviceMgr(worker, QEL_TRUE);
        if (mgr == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, ADVLOG_LOG_GET_FAILURE_s, "logger");
            return QEL_FALSE;
        }
        __atomic_store_n(&mgr->printMask, mask, __ATOMIC_RELAXED);
        return QEL_TRUE;
    }
    /* The factory's logging policy may change the format while other threads print. */
    __atomic_store_n(&ADVLOGLogger_g_state.globalPrintMask, mask, __ATOMIC_RELAXED);
    return QEL_TRUE;
}

QELBool ADVLOGLogger_setDevice(int32_t slot, ADVLOGLoggerDevice *device, REDAWorker *worker, int32_t scope)
{
    ADVLOGLoggerState *state = &ADVLOGLogger_g_state;
    if (state->globalDeviceMgr == nullptr || (scope == ADVLOG_SCOPE_WORKER && state->workerFactory == nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "ADVLOG logger not fully initialized");
        return QEL_FALSE;
    }
    if (slot < 0 || slot > ADVLOG_DEVICE_SLOT_MAX) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, ADVLOG_LOG_INVALID_SLOT_dd, slot, ADVLOG_DEVICE_SLOT_MAX);
        return QEL_FALSE;
    }
    ADVLOGLoggerDeviceMgr *mgr = ADVLOGLogger_getScopeDeviceMgr(worker, scope);
    if (mgr == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, ADVLOG_LOG_GET_FAILURE_s, "logger");
        return QEL_FALSE;
    }
    if (device == nullptr) {
        /* Emptying an empty slot has nothing to wait for; otherwise only blocked writers make it fail. */
        if (mgr->slots[slot].number < 0) {
            return QEL_TRUE;
        }
        return ADVLOGLoggerDeviceMgr_removeDevice(mgr, slot);
    }
    return ADVLOGLoggerDeviceMgr_addDevice(mgr, slot, device);
}

ADVLOGLoggerDevice *ADVLOGLogger_getGlobalDevice(int32_t slot)
{
    ADVLOGLoggerDeviceMgr *global = ADVLOGLogger_g_state.globalDeviceMgr;
    if (global == nullptr || slot < 0 || slot > ADVLOG_DEVICE_SLOT_MAX || global->slots[slot].number < 0) {
        return nullptr;
    }
    return global->slots[slot].device;
}

static ADVLOGLoggerDevice *ADVLOGLogger_getBuiltinDevice(void)
{
    if (ADVLOGLogger_g_state.globalDeviceMgr == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "ADVLOG logger not initialized");
        return nullptr;
    }
    ADVLOGLoggerDevice *device =
        (ADVLOGLoggerDevice *)REDAFastBufferPool_getBuffer(ADVLOGLogger_g_state.devicePool, -1);
    if (device == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, ADVLOG_LOG_GET_FAILURE_s, "built-in device");
        return nullptr;
    }
    memset(device, 0, sizeof(*device));
    device->close = ADVLOGLoggerDeviceBuiltin_close;
    return device;
}

static QELBool ADVLOGLogger_installBuiltinDevice(ADVLOGLoggerDevice *device, int32_t slot, REDAWorker *worker,
                                                 int32_t scope)
{
    if (!ADVLOGLogger_setDevice(slot, device, worker, scope)) {
        REDAFastBufferPool_returnBuffer(ADVLOGLogger_g_state.devicePool, device);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool ADVLOGLogger_setDeviceBuiltinFile(FILE *file, int32_t maxCapacity, REDAWorker *worker, int32_t scope)
{
    if (ADVLOGLogger_g_state.globalDeviceMgr == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_FAILURE_s, "ADVLOG logger not initialized");
        return QEL_FALSE;
    }
    if (file == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, ADVLOG_LOG_INVALID_PARAMETER_s, "file == NULL");
        return QEL_FALSE;
    }
    if (maxCapacity <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, ADVLOG_LOG_INVALID_PARAMETER_s, "maxCapacity <= 0");
        return QEL_FALSE;
    }
    ADVLOGLoggerDevice *device = ADVLOGLogger_getBuiltinDevice();
    if (device == nullptr) {
        return QEL_FALSE;
    }
    device->kind = ADVLOG_DEVICE_KIND_BUILTIN_FILE;
    device->write = ADVLOGLoggerDeviceBuiltin_fileWrite;
    device->data = file;
    device->maxCapacity = maxCapacity;
    device->bytesWritten = 0;
    return ADVLOGLogger_installBuiltinDevice(device, ADVLOG_BUILTIN_FILE_SLOT, worker, scope);
}

QELBool ADVLOGLogger_setDeviceBuiltinStdio(REDAWorker *worker, int32_t scope)
{
    ADVLOGLoggerDevice *device = ADVLOGLogger_getBuiltinDevice();
    if (device == nullptr) {
        return QEL_FALSE;
    }
    device->kind = ADVLOG_DEVICE_KIND_BUILTIN_STDIO;
    device->write = ADVLOGLoggerDeviceBuiltin_stdioWrite;
    device->printFunction = QELLog_getDefaultPrintFunction();
    return ADVLOGLogger_installBuiltinDevice(device, ADVLOG_BUILTIN_STDIO_SLOT, worker, scope);
}
