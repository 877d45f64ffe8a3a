#include <stdio.h>
#include <string.h>

#include "dds/config/ConfigLoggerI.h"
#include "osapi/File.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_CONFIG);

/* A file device of the started logger may write without bound. */
#define HUVA_CONFIG_FILE_DEVICE_CAPACITY 0x7FFFFFFF

/* ---- The wrapper of a user device inside the advanced logger ---- */

struct HUVA_Config_Logger_ADVLOGLoggerDevice_impl {
    ADVLOGLoggerDevice base;
};

static void HUVA_Config_Logger_wrapperWrite(ADVLOGLoggerDevice *device, REDAWorker *, const ADVLOGMessageInfo *info)
{
    HUVA_Config_LoggerDevice *user = (HUVA_Config_LoggerDevice *)device->data;
    if (user == nullptr || user->write == nullptr) {
        return;
    }
    HUVA_Config_LoggerMessage message;
    message.text = info->text;
    message.level = HUVA_Config_Logger_toMessageLevelI(info->level);
    message.is_security_message = HUVA_Config_Logger_isSecurityMessageI(info->text);
    user->write(user, &message);
}

static void HUVA_Config_Logger_wrapperClose(ADVLOGLoggerDevice *device, REDAWorker *)
{
    HUVA_Config_LoggerDevice *user = (HUVA_Config_LoggerDevice *)device->data;
    if (user != nullptr && user->close != nullptr) {
        user->close(user);
    }
    QELOsapiHeap_freeStructure(device);
}

ADVLOGLoggerDevice *HUVA_Config_Logger_wrapDeviceI(HUVA_Config_LoggerDevice *device)
{
    HUVA_Config_Logger_ADVLOGLoggerDevice_impl *wrapper = nullptr;
    if (QELOsapiHeap_allocateStructure(&wrapper, struct HUVA_Config_Logger_ADVLOGLoggerDevice_impl) == nullptr) {
        return nullptr;
    }
    wrapper->base.kind = ADVLOG_DEVICE_KIND_USER_WRAPPER;
    wrapper->base.write = HUVA_Config_Logger_wrapperWrite;
    wrapper->base.close = HUVA_Config_Logger_wrapperClose;
    wrapper->base.data = device;
    return &wrapper->base;
}

/* Installs a wrapped user device; on failure the wrapper is freed and the device left open. */
static DDS_Boolean HUVA_Config_Logger_installWrappedDevice(int32_t slot, HUVA_Config_LoggerDevice *device)
{
    ADVLOGLoggerDevice *wrapper = HUVA_Config_Logger_wrapDeviceI(device);
    if (wrapper == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!ADVLOGLogger_setDevice(slot, wrapper, nullptr, ADVLOG_SCOPE_GLOBAL)) {
        QELOsapiHeap_freeStructure(wrapper);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

/* ---- The demultiplexing device of the configuration before the start ---- */

static void HUVA_Config_DemuxLoggerDevice_write(HUVA_Config_LoggerDevice *device,
                                                const HUVA_Config_LoggerMessage *message)
{
    HUVA_Config_DemuxLoggerDevice *self = (HUVA_Config_DemuxLoggerDevice *)device;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        HUVA_Config_LoggerDevice *entry = self->entries[i].device;
        if (entry != nullptr && entry->write != nullptr) {
            entry->write(entry, message);
        }
    }
}

void HUVA_Config_DemuxLoggerDevice_close(HUVA_Config_LoggerDevice *device)
{
    HUVA_Config_DemuxLoggerDevice *self = (HUVA_Config_DemuxLoggerDevice *)device;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        HUVA_Config_LoggerDevice *entry = self->entries[i].device;
        if (entry != nullptr && entry->close != nullptr) {
            entry->close(entry);
        }
        self->entries[i].device = nullptr;
        self->entries[i].key = 0;
    }
    QELOsapiHeap_freeStructure(self);
}

HUVA_Config_DemuxLoggerDevice *HUVA_Config_DemuxLoggerDevice_new(void)
{
    HUVA_Config_DemuxLoggerDevice *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct HUVA_Config_DemuxLoggerDevice) == nullptr) {
        return nullptr;
    }
    self->base.write = HUVA_Config_DemuxLoggerDevice_write;
    self->base.close = HUVA_Config_DemuxLoggerDevice_close;
    return self;
}

/* ---- Closing with writers blocked ---- */

/*
 * Records the new output file with writers blocked, closing the previous one:
 * the print function reads the field from other threads. When writers cannot
 * be blocked the previous file is left open rather than pulled away from under
 * them, and the new one is recorded all the same.
 */
static void HUVA_Config_Logger_replaceOutputFile(HUVA_Config_Logger *self, FILE *file)
{
    if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
        __atomic_store_n(&self->outputFile, file, __ATOMIC_RELEASE);
        return;
    }
    if (self->outputFile != nullptr) {
        QELOsapiFile_close(self->outputFile);
    }
    __atomic_store_n(&self->outputFile, file, __ATOMIC_RELEASE);
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
}

DDS_Boolean HUVA_Config_Logger_closeOutputFileI(HUVA_Config_Logger *self)
{
    if (self->outputFile == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
        return DDS_BOOLEAN_FALSE;
    }
    QELOsapiFile_close(self->outputFile);
    __atomic_store_n(&self->outputFile, (FILE *)nullptr, __ATOMIC_RELEASE);
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean HUVA_Config_Logger_deleteDemuxDeviceI(HUVA_Config_Logger *self)
{
    if (self->demuxDevice == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
        return DDS_BOOLEAN_FALSE;
    }
    HUVA_Config_DemuxLoggerDevice_close(&self->demuxDevice->base);
    self->demuxDevice = nullptr;
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
    return DDS_BOOLEAN_TRUE;
}

/* Closes the device of one demux entry with writers blocked and frees the entry. */
static DDS_Boolean HUVA_Config_Logger_deleteDemuxEntry(HUVA_Config_DemuxLoggerDeviceEntry *entry)
{
    if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (entry->device != nullptr && entry->device->close != nullptr) {
        entry->device->close(entry->device);
    }
    entry->device = nullptr;
    entry->key = 0;
    ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
    return DDS_BOOLEAN_TRUE;
}

/* ---- The print function before the start ---- */

/*
 * Set while this thread hands a line to the output: a device that logs from
 * inside its write would otherwise get its own line back, nested once per
 * free busy slot, and deadlock if it holds a lock of its own while writing.
 * The started logger drops such lines the same way.
 */
static thread_local bool HUVA_Config_Logger_g_printing = false;

int HUVA_Config_Logger_printI(const char *line)
{
    HUVA_Config_Logger *self = HUVA_Config_Logger_get_instance();
    int32_t busySlot = 0;
    if (line == nullptr || HUVA_Config_Logger_g_printing ||
        !ADVLOGLogger_lock(&busySlot, nullptr, ADVLOG_LOCK_ENTER_WRITER)) {
        return 0;
    }
    HUVA_Config_Logger_g_printing = true;
    int written = 0;
    /* Changed by the configuring thread with writers blocked: read once each, inside the busy slot. */
    HUVA_Config_DemuxLoggerDevice *demux = __atomic_load_n(&self->demuxDevice, __ATOMIC_ACQUIRE);
    FILE *file = __atomic_load_n(&self->outputFile, __ATOMIC_ACQUIRE);
    if (demux != nullptr) {
        HUVA_Config_LoggerMessage message;
        message.text = line;
        message.level = HUVA_CONFIG_LOGGER_MESSAGE_LEVEL_OTHER;
        message.is_security_message = HUVA_Config_Logger_isSecurityMessageI(line);
        demux->base.write(&demux->base, &message);
        written = (int)strlen(line);
    } else if (file != nullptr) {
        written = fprintf(file, "%s", line);
        fflush(file);
    }
    HUVA_Config_Logger_g_printing = false;
    ADVLOGLogger_lock(&busySlot, nullptr, ADVLOG_LOCK_LEAVE_WRITER);
    return written;
}

/* ---- Output settings ---- */

DDS_Boolean HUVA_Config_Logger_set_output_file_name(HUVA_Config_Logger *self, const char *fileName)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    FILE *file = fileName != nullptr ? QELOsapiFile_open(fileName, "a") : nullptr;
    /* Output still falls back to standard output, but the caller learns that the file was not opened. */
    DDS_Boolean result = (fileName == nullptr || file != nullptr) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (self->demuxDevice != nullptr) {
        if (!HUVA_Config_Logger_closeOutputFileI(self)) {
            if (file != nullptr) {
                QELOsapiFile_close(file);
            }
            return DDS_BOOLEAN_FALSE;
        }
        __atomic_store_n(&self->outputFile, file, __ATOMIC_RELEASE);
        return result;
    }
    if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
        QELBool installed = file != nullptr ? ADVLOGLogger_setDeviceBuiltinFile(file, HUVA_CONFIG_FILE_DEVICE_CAPACITY,
                                                                                nullptr, ADVLOG_SCOPE_GLOBAL)
                                            : ADVLOGLogger_setDeviceBuiltinStdio(nullptr, ADVLOG_SCOPE_GLOBAL);
        if (!installed) {
            if (file != nullptr) {
                QELOsapiFile_close(file);
            }
            return DDS_BOOLEAN_FALSE;
        }
        /* The other built-in device leaves; the new one is in place whatever happens to it. */
        ADVLOGLogger_setDevice(file != nullptr ? ADVLOG_BUILTIN_STDIO_SLOT : ADVLOG_BUILTIN_FILE_SLOT, nullptr, nullptr,
                               ADVLOG_SCOPE_GLOBAL);
    } else if (file != nullptr) {
        /* The file is in place before the print function that writes to it. */
        HUVA_Config_Logger_replaceOutputFile(self, file);
        QELLog_setPrintFunction(HUVA_Config_Logger_printI);
        return result;
    } else {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
    }
    HUVA_Config_Logger_replaceOutputFile(self, file);
    return result;
}

static DDS_Boolean HUVA_Config_Logger_installBuiltinForOutput(HUVA_Config_Logger *self)
{
    if (self->outputFile != nullptr) {
        return ADVLOGLogger_setDeviceBuiltinFile(self->outputFile, HUVA_CONFIG_FILE_DEVICE_CAPACITY, nullptr,
                                                 ADVLOG_SCOPE_GLOBAL)
                   ? DDS_BOOLEAN_TRUE
                   : DDS_BOOLEAN_FALSE;
    }
    return ADVLOGLogger_setDeviceBuiltinStdio(nullptr, ADVLOG_SCOPE_GLOBAL) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_Boolean HUVA_Config_Logger_set_output_deviceI(HUVA_Config_Logger *self, int32_t slot,
                                                  HUVA_Config_LoggerDevice *device)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
        if (device != nullptr) {
            if (!HUVA_Config_Logger_installWrappedDevice(slot, device)) {
                return DDS_BOOLEAN_FALSE;
            }
            ADVLOGLogger_setDevice(ADVLOG_BUILTIN_STDIO_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
            ADVLOGLogger_setDevice(ADVLOG_BUILTIN_FILE_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
            return DDS_BOOLEAN_TRUE;
        }
        DDS_Boolean installed = HUVA_Config_Logger_installBuiltinForOutput(self);
        DDS_Boolean removed =
            ADVLOGLogger_setDevice(slot, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        return (installed && removed) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (device != nullptr) {
        if (self->demuxDevice == nullptr) {
            /* Published whole: the print function may already run on other threads, for the output file. */
            __atomic_store_n(&self->demuxDevice, HUVA_Config_DemuxLoggerDevice_new(), __ATOMIC_RELEASE);
            if (self->demuxDevice == nullptr) {
                /* Lines keep going where they went: to the output file when there is one. */
                QELLog_setPrintFunction(self->outputFile != nullptr ? HUVA_Config_Logger_printI
                                                                    : QELLog_getDefaultPrintFunction());
                return DDS_BOOLEAN_FALSE;
            }
        }
        HUVA_Config_DemuxLoggerDeviceEntry *entries = self->demuxDevice->entries;
        HUVA_Config_DemuxLoggerDeviceEntry *chosen = nullptr;
        for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
            if (entries[i].device != nullptr && entries[i].key == slot) {
                HUVA_Config_Logger_deleteDemuxEntry(&entries[i]);
                chosen = &entries[i];
                break;
            }
        }
        for (int i = 0; chosen == nullptr && i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
            if (entries[i].device == nullptr) {
                chosen = &entries[i];
            }
        }
        if (chosen == nullptr) {
            QELLog_setPrintFunction(HUVA_Config_Logger_printI);
            /* Both entries are taken: the caller keeps the device and must know it was not added. */
            return DDS_BOOLEAN_FALSE;
        }
        /* Filled with writers blocked: the demux device may be writing to the other entry meanwhile. */
        if (!ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_BLOCK_WRITERS)) {
            QELLog_setPrintFunction(HUVA_Config_Logger_printI);
            return DDS_BOOLEAN_FALSE;
        }
        chosen->device = device;
        chosen->key = slot;
        ADVLOGLogger_lock(nullptr, nullptr, ADVLOG_LOCK_UNBLOCK_WRITERS);
        /* The device is in place before the print function that hands it the lines. */
        QELLog_setPrintFunction(HUVA_Config_Logger_printI);
        return DDS_BOOLEAN_TRUE;
    }
    if (self->demuxDevice == nullptr) {
        QELLog_setPrintFunction(self->outputFile != nullptr ? HUVA_Config_Logger_printI
                                                            : QELLog_getDefaultPrintFunction());
        return DDS_BOOLEAN_TRUE;
    }
    HUVA_Config_DemuxLoggerDeviceEntry *entries = self->demuxDevice->entries;
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (entries[i].device != nullptr && entries[i].key == slot) {
            HUVA_Config_Logger_deleteDemuxEntry(&entries[i]);
        }
    }
    for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
        if (entries[i].device != nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    QELLog_setPrintFunction(self->outputFile != nullptr ? HUVA_Config_Logger_printI : QELLog_getDefaultPrintFunction());
    return HUVA_Config_Logger_deleteDemuxDeviceI(self);
}

/* The user device of a slot: in the started logger's global slots, or among the demux device's entries. */
static HUVA_Config_LoggerDevice *HUVA_Config_Logger_slotDevice(HUVA_Config_Logger *self, int32_t slot)
{
    if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
        ADVLOGLoggerDevice *device = ADVLOGLogger_getGlobalDevice(slot);
        if (device == nullptr || device->kind != ADVLOG_DEVICE_KIND_USER_WRAPPER) {
            return nullptr;
        }
        return (HUVA_Config_LoggerDevice *)device->data;
    }
    if (self->demuxDevice != nullptr) {
        for (int i = 0; i < HUVA_CONFIG_DEMUX_ENTRY_COUNT; ++i) {
            if (self->demuxDevice->entries[i].device != nullptr && self->demuxDevice->entries[i].key == slot) {
                return self->demuxDevice->entries[i].device;
            }
        }
    }
    return nullptr;
}

DDS_Boolean HUVA_Config_Logger_set_output_file_set(HUVA_Config_Logger *self, const char *filePrefix,
                                                   const char *fileSuffix, int32_t maxBytesPerFile, int32_t maxFiles)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (filePrefix == nullptr) {
        if (fileSuffix == nullptr && maxBytesPerFile == 0 && maxFiles == 0) {
            return HUVA_Config_Logger_set_output_deviceI(self, HUVA_CONFIG_LOGGER_FILE_SET_SLOT, nullptr);
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "file_preffix");
        return DDS_BOOLEAN_FALSE;
    }
    if (fileSuffix == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "file_suffix");
        return DDS_BOOLEAN_FALSE;
    }
    if (maxBytesPerFile == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "max_capacity");
        return DDS_BOOLEAN_FALSE;
    }
    if (maxFiles <= 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "max_files");
        return DDS_BOOLEAN_FALSE;
    }
    /*
     * The same set again (the factory hands over its whole logging policy
     * when any part of it changes) keeps the set in place: made anew, it
     * would empty its first file, losing what was logged, while the set it
     * replaces still had lines to flush into that file at its old offset.
     */
    if (HUVA_Config_FileSetLoggerDevice_is_sameI(HUVA_Config_Logger_slotDevice(self, HUVA_CONFIG_LOGGER_FILE_SET_SLOT),
                                                 filePrefix, fileSuffix, maxBytesPerFile, maxFiles)) {
        /* As installing it would: a built-in output put back meanwhile (by the policy's file name) leaves again. */
        if (self->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED) {
            ADVLOGLogger_setDevice(ADVLOG_BUILTIN_STDIO_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
            ADVLOGLogger_setDevice(ADVLOG_BUILTIN_FILE_SLOT, nullptr, nullptr, ADVLOG_SCOPE_GLOBAL);
        }
        return DDS_BOOLEAN_TRUE;
    }
    HUVA_Config_LoggerDevice *device =
        HUVA_Config_FileSetLoggerDevice_new(filePrefix, fileSuffix, maxBytesPerFile, maxFiles);
    if (device == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!HUVA_Config_Logger_set_output_deviceI(self, HUVA_CONFIG_LOGGER_FILE_SET_SLOT, device)) {
        device->close(device);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
