#include <stdio.h>
#include <string.h>

#include "dds/config/ConfigLoggerI.h"
#include "osapi/File.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"

#define HUVA_CONFIG_FILE_SET_PATH_SIZE 1024
#define HUVA_CONFIG_FILE_SET_WRITE_TIMEOUT_SEC 10

struct HUVA_Config_FileSetLoggerDevice {
    HUVA_Config_LoggerDevice base;
    char *prefix;
    char *suffix;
    int32_t maxBytesPerFile; /* 0 or less: never rotate */
    int32_t maxFiles;
    int64_t bytesInFile;
    int32_t fileNumber; /* 1 to maxFiles; 0 before the first file */
    FILE *file;
    QELBool owned;
    QELOsapiSemaphore *mutex;
};

static QELBool HUVA_Config_FileSetLoggerDevice_openNextFile(HUVA_Config_FileSetLoggerDevice *self)
{
    if (self->file != nullptr) {
        QELOsapiFile_close(self->file);
        self->file = nullptr;
    }
    self->fileNumber = self->fileNumber >= self->maxFiles ? 1 : self->fileNumber + 1;
    char path[HUVA_CONFIG_FILE_SET_PATH_SIZE];
    int length = snprintf(path, sizeof(path), "%s%d%s", self->prefix, self->fileNumber, self->suffix);
    if (length < 0 || (size_t)length >= sizeof(path)) {
        /* A cut name would be another file than the one configured. */
        printf("HUVA_Config_FileSetLoggerDevice_openNextFile: failed to open '%s'\n", path);
        return QEL_FALSE;
    }
    self->file = QELOsapiFile_open(path, "w");
    self->bytesInFile = 0;
    if (self->file == nullptr) {
        printf("HUVA_Config_FileSetLoggerDevice_openNextFile: failed to open '%s'\n", path);
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

static void HUVA_Config_FileSetLoggerDevice_write(HUVA_Config_LoggerDevice *device,
                                                  const HUVA_Config_LoggerMessage *message)
{
    HUVA_Config_FileSetLoggerDevice *self = (HUVA_Config_FileSetLoggerDevice *)device;
    const QELNtpTime timeout = {HUVA_CONFIG_FILE_SET_WRITE_TIMEOUT_SEC, 0};
    if (message == nullptr || message->text == nullptr ||
        QELOsapiSemaphore_take(self->mutex, &timeout) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        return;
    }
    int64_t length = (int64_t)strlen(message->text);
    bool fits = self->maxBytesPerFile <= 0 || self->bytesInFile + length <= self->maxBytesPerFile;
    /* No file is open after a failed rotation: try the next one rather than write to nothing. */
    if ((!fits || self->file == nullptr) && !HUVA_Config_FileSetLoggerDevice_openNextFile(self)) {
        printf("HUVA_Config_FileSetLoggerDevice_write: failed to create log file\n");
    } else if (fwrite(message->text, 1, (size_t)length, self->file) == (size_t)length) {
        self->bytesInFile += length;
    }
    QELOsapiSemaphore_give(self->mutex);
}

static void HUVA_Config_FileSetLoggerDevice_close(HUVA_Config_LoggerDevice *device)
{
    HUVA_Config_FileSetLoggerDevice *self = (HUVA_Config_FileSetLoggerDevice *)device;
    if (self->file != nullptr) {
        QELOsapiFile_close(self->file);
        self->file = nullptr;
    }
    QELOsapiSemaphore_delete(self->mutex);
    self->mutex = nullptr;
    QELOsapiHeap_freeString(self->prefix);
    QELOsapiHeap_freeString(self->suffix);
    self->prefix = nullptr;
    self->suffix = nullptr;
    if (self->owned) {
        QELOsapiHeap_freeStructure(self);
    }
}

static char *HUVA_Config_FileSetLoggerDevice_copy(const char *text)
{
    size_t length = strlen(text);
    char *copy = nullptr;
    if (QELOsapiHeap_allocateString(&copy, length) != nullptr) {
        memcpy(copy, text, length + 1);
    }
    return copy;
}

HUVA_Config_LoggerDevice *HUVA_Config_FileSetLoggerDevice_new(const char *prefix, const char *suffix,
                                                              int32_t maxBytesPerFile, int32_t maxFiles)
{
    if (prefix == nullptr || suffix == nullptr || maxFiles <= 0) {
        return nullptr;
    }
    HUVA_Config_FileSetLoggerDevice *self = nullptr;
    if (QELOsapiHeap_allocateStructure(&self, struct HUVA_Config_FileSetLoggerDevice) == nullptr) {
        return nullptr;
    }
    self->base.write = HUVA_Config_FileSetLoggerDevice_write;
    self->base.close = HUVA_Config_FileSetLoggerDevice_close;
    self->owned = QEL_TRUE;
    self->maxBytesPerFile = maxBytesPerFile;
    self->maxFiles = maxFiles;
    self->prefix = HUVA_Config_FileSetLoggerDevice_copy(prefix);
    self->suffix = HUVA_Config_FileSetLoggerDevice_copy(suffix);
    /* A binary semaphore given once: unlike the mutex kind, it honours the write time-out. */
    QELOsapiSemaphoreProperty property = {0, 1};
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, &property);
    if (self->prefix == nullptr || self->suffix == nullptr || self->mutex == nullptr ||
        !HUVA_Config_FileSetLoggerDevice_openNextFile(self)) {
        HUVA_Config_FileSetLoggerDevice_close(&self->base);
        return nullptr;
    }
    return &self->base;
}

DDS_Boolean HUVA_Config_FileSetLoggerDevice_is_sameI(const HUVA_Config_LoggerDevice *device, const char *prefix,
                                                     const char *suffix, int32_t maxBytesPerFile, int32_t maxFiles)
{
    if (device == nullptr || device->write != HUVA_Config_FileSetLoggerDevice_write || prefix == nullptr ||
        suffix == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    const HUVA_Config_FileSetLoggerDevice *self = (const HUVA_Config_FileSetLoggerDevice *)device;
    return self->prefix != nullptr && self->suffix != nullptr && strcmp(self->prefix, prefix) == 0 &&
                   strcmp(self->suffix, suffix) == 0 && self->maxBytesPerFile == maxBytesPerFile &&
                   self->maxFiles == maxFiles
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}
