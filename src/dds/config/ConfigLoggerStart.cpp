#include "dds/config/ConfigLoggerI.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG);

static void HUVA_Config_Logger_freeWrappers(ADVLOGLoggerDevice **wrappers)
{
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (wrappers[i] != nullptr) {
            QELOsapiHeap_freeStructure(wrappers[i]);
            wrappers[i] = nullptr;
        }
    }
}

/*
 * The wrappers of the demux device's devices, made before the logger starts:
 * a device whose wrapper cannot be made would otherwise be dropped, neither
 * in a slot nor closed. False (and nothing kept) when one cannot be made.
 */
static DDS_Boolean HUVA_Config_Logger_wrapDemuxDevices(HUVA_Config_Logger *self, ADVLOGLoggerDevice **wrappers)
{
    HUVA_Config_DemuxLoggerDeviceEntry *entries = self->demuxDevice->entries;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (entries[i].device == nullptr) {
            continue;
        }
        wrappers[i] = HUVA_Config_Logger_wrapDeviceI(entries[i].device);
        if (wrappers[i] == nullptr) {
            HUVA_Config_Logger_freeWrappers(wrappers);
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Moves the demux device's devices, wrapped, into the logger's slots; false when writers could not be blocked. */
static DDS_Boolean HUVA_Config_Logger_moveDemuxDevices(HUVA_Config_Logger *self, ADVLOGLoggerDevice **wrappers)
{
    HUVA_Config_DemuxLoggerDeviceEntry *entries = self->demuxDevice->entries;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (wrappers[i] != nullptr &&
            !ADVLOGLogger_setDevice(entries[i].key, wrappers[i], nullptr, ADVLOG_SCOPE_GLOBAL)) {
            QELOsapiHeap_freeStructure(wrappers[i]);
        }
        wrappers[i] = nullptr;
    }
    /* The devices now belong to the logger: empty the entries so that deleting the demux closes nothing. */
    if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        entries[i].device = nullptr;
        entries[i].key = 0;
    }
    HUVA_Config_DemuxLoggerDevice_close(&self->demuxDevice->base);
    self->demuxDevice = nullptr;
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean HUVA_Config_Logger_startI(REDAWorkerFactory *workerFactory, HUVA_Config_LoggerWorkerGetFunction getWorker,
                                      HUVA_Config_LoggerWorkerSetFunction setWorker, void *userData, QELClock *clock,
                                      void *keyContext, const char *methodName)
{
    HUVA_Config_Logger *self = HUVA_Config_Logger_get_instance();
    /*
     * The logger runs over one worker factory at a time. A second start would
     * hand it another factory's workers while the per-worker objects stay with
     * the first, and its stop would leave the first starter without a logger.
     */
    if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
        return DDS_BOOLEAN_FALSE;
    }
    if (methodName == nullptr) {
        methodName = "HUVA_Config_Logger_startI";
    }
    if (!QELOsapiThread_enableBacktrace()) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, methodName, QEL_LOG_ANY_FAILURE_s, "failed to enable Backtrace support");
    }
    if (!QELOsapiThread_installExceptionFilter()) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_LOCAL, methodName, QEL_LOG_ANY_FAILURE_s, "failed to install signal handler");
    }
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    /* Without them the start fails and the devices keep receiving lines through the demux device. */
    ADVLOGLoggerDevice *wrappers[HUVA_CONFIG_DEMUX_ENTRY_COUNT] = {};
    if (self->demuxDevice != nullptr && !HUVA_Config_Logger_wrapDemuxDevices(self, wrappers)) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG, QEL_LOG_LEVEL_ERROR, methodName,
                           QEL_LOG_CREATION_FAILURE_s, "logger device wrapper");
        QELOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    ADVLOGLoggerWorkerProvider provider = {getWorker, setWorker, userData};
    if (!ADVLOGLogger_init(workerFactory, &provider, clock, keyContext)) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG, QEL_LOG_LEVEL_ERROR, methodName,
                           QEL_LOG_INIT_FAILURE_s, "ADVLOGLogger");
        /* Nobody stops a logger that never started: undo what the failed init left. */
        HUVA_Config_Logger_freeWrappers(wrappers);
        ADVLOGLogger_finalize(nullptr);
        QELOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
        return DDS_BOOLEAN_FALSE;
    }
    if (!(self->flags & HUVA_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET)) {
        HUVA_Config_Logger_set_print_format(self, HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT);
        self->flags &= ~HUVA_CONFIG_LOGGER_FLAG_PRINT_FORMAT_SET;
    }
    if (self->demuxDevice != nullptr) {
        if (!HUVA_Config_Logger_moveDemuxDevices(self, wrappers)) {
            return DDS_BOOLEAN_FALSE;
        }
    } else if (self->outputFile != nullptr) {
        ADVLOGLogger_setDeviceBuiltinFile(self->outputFile, 0x7FFFFFFF, nullptr, ADVLOG_SCOPE_GLOBAL);
    } else {
        ADVLOGLogger_setDeviceBuiltinStdio(nullptr, ADVLOG_SCOPE_GLOBAL);
    }
    ADVLOGLogger_install();
    self->flags |= HUVA_CONFIG_LOGGER_FLAG_STARTED;
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean HUVA_Config_Logger_stopI(REDAWorker *worker)
{
    HUVA_Config_Logger *self = HUVA_Config_Logger_get_instance();
    QELOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
        /*
         * A thread without a worker stops the logger too: its worker factory
         * is about to go, and a hook left installed would reach workers and
         * per-worker objects of that factory. The worker only accompanies the
         * destruction of the per-worker objects.
         */
        ADVLOGLogger_uninstall();
        ADVLOGLogger_finalize(worker);
        self->demuxDevice = nullptr;
    } else if (self->demuxDevice != nullptr) {
        /* The print function sent lines to the devices closed here: left in place, it would drop every later line. */
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        HUVA_Config_Logger_deleteDemuxDeviceI(self);
    }
    if (self->outputFile != nullptr) {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        HUVA_Config_Logger_closeOutputFileI(self);
    }
    self->flags = 0;
    QELOsapiThread_disableBacktrace();
    return DDS_BOOLEAN_TRUE;
}
