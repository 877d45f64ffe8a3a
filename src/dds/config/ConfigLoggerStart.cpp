#include "dds/config/ConfigLoggerI.h"
#include "log/CommonMessages.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "osapi/Thread.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG);

/* Moves the demux device's devices into the logger's slots; false when writers could not be blocked. */
static DDS_Boolean HUVA_Config_Logger_moveDemuxDevices(HUVA_Config_Logger *self)
{
    HUVA_Config_DemuxLoggerDeviceEntry *entries = self->demuxDevice->entries;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (entries[i].device == nullptr) {
            continue;
        }
        ADVLOGLoggerDevice *wrapper = HUVA_Config_Logger_wrapDeviceI(entries[i].device);
        if (wrapper != nullptr && !ADVLOGLogger_setDevice(entries[i].key, wrapper, nullptr, ADVLOG_SCOPE_GLOBAL)) {
            QELOsapiHeap_freeStructure(wrapper);
        }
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
    ADVLOGLoggerWorkerProvider provider = {getWorker, setWorker, userData};
    if (!ADVLOGLogger_init(workerFactory, &provider, clock, keyContext)) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG, QEL_LOG_LEVEL_ERROR, methodName,
                           QEL_LOG_INIT_FAILURE_s, "ADVLOGLogger");
        /* Nobody stops a logger that never started: undo what the failed init left. */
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
        if (!HUVA_Config_Logger_moveDemuxDevices(self)) {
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
    } else {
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
