#include <string.h>

#include "dds/factory/FactoryLog.h"
#include "dds/factory/Registry.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static QELBool DDS_Registry_prepareRecordBuffer(void *buffer, void *)
{
    DDS_RegistryRecord *record = static_cast<DDS_RegistryRecord *>(buffer);
    record->name = reinterpret_cast<char *>(record + 1);
    return QEL_TRUE;
}

DDS_Registry *DDS_Registry_new(int32_t *status, const DDS_RegistrySettings *settings)
{
    const char *failedPart = nullptr;
    DDS_Registry *self = nullptr;
    if (status != nullptr) {
        *status = DDS_REGISTRY_STATUS_FAILURE;
    }
    if (settings == nullptr || settings->maxNameLength < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "settings");
        return nullptr;
    }
    QELOsapiHeap_allocateStructure(&self, struct DDS_Registry);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry");
        return nullptr;
    }
    self->settings = *settings;
    QELOsapiHeap_allocateStructure(&self->records, struct REDAInlineList);
    if (self->records == nullptr) {
        failedPart = "dds registry list";
    } else {
        REDAInlineList_init(self->records);
        self->recordPool = REDAFastBufferPool_newWithNotification(
            (int32_t)(sizeof(DDS_RegistryRecord) + (size_t)settings->maxNameLength + 1), (int32_t)alignof(void *),
            DDS_Registry_prepareRecordBuffer, nullptr, nullptr, nullptr, &settings->recordPoolProperty);
        if (self->recordPool == nullptr) {
            failedPart = "dds registry record pool";
        } else if (settings->useMutex) {
            self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, &settings->mutexProperty);
            if (self->mutex == nullptr) {
                failedPart = "dds registry mutex";
            }
        }
    }
    if (failedPart != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, failedPart);
        DDS_Registry_delete(self);
        return nullptr;
    }
    if (status != nullptr) {
        *status = DDS_REGISTRY_STATUS_OK;
    }
    return self;
}

int32_t DDS_Registry_delete(DDS_Registry *self)
{
    if (self == nullptr) {
        return 1;
    }
    if (self->records != nullptr) {
        if (REDAInlineList_getSize(self->records) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_REGISTRY_NOT_EMPTY);
        }
        /* The remaining records live in the pool's buffers, which go with the pool: nothing uses the list after. */
        QELOsapiHeap_freeStructure(self->records);
        self->records = nullptr;
    }
    if (self->recordPool != nullptr) {
        REDAFastBufferPool_delete(self->recordPool);
        self->recordPool = nullptr;
    }
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
    QELOsapiHeap_freeStructure(self);
    return 1;
}

int32_t DDS_Registry_lock(DDS_Registry *self)
{
    if (self->mutex == nullptr) {
        return 1;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_FACTORY_LOG_REGISTRY_LOCKING);
    return QELOsapiSemaphore_take(self->mutex, nullptr) == QEL_OSAPI_SEMAPHORE_STATUS_OK ? 1 : 0;
}

int32_t DDS_Registry_unlock(DDS_Registry *self)
{
    if (self->mutex == nullptr) {
        return 1;
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_FACTORY_LOG_REGISTRY_UNLOCKING);
    return QELOsapiSemaphore_give(self->mutex) == QEL_OSAPI_SEMAPHORE_STATUS_OK ? 1 : 0;
}

static DDS_RegistryRecord *DDS_Registry_findRecordEA(DDS_Registry *self, const char *name)
{
    size_t nameLength = strlen(name);
    int32_t steps = REDAInlineList_getSize(self->records);
    for (REDAInlineListNode *node = REDAInlineList_getFirst(self->records); node != nullptr && steps > 0;
         node = REDAInlineListNode_getNext(node), --steps) {
        DDS_RegistryRecord *record = reinterpret_cast<DDS_RegistryRecord *>(node);
        if (strlen(record->name) == nameLength && memcmp(record->name, name, nameLength) == 0) {
            return record;
        }
    }
    return nullptr;
}

void *DDS_Registry_addRecord(int32_t *status, DDS_Registry *self, const char *name,
                             DDS_RegistryRecordCreateFunction createFunction, void *userData,
                             DDS_RegistryRecordFinalizeFunction finalizeFunction, void *finalizeParameter)
{
    if (status != nullptr) {
        *status = DDS_REGISTRY_STATUS_FAILURE;
    }
    if (self == nullptr || name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return nullptr;
    }
    if (strlen(name) > (size_t)self->settings.maxNameLength) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name length too long");
        return nullptr;
    }
    DDS_Registry_lock(self);
    void *value = nullptr;
    DDS_RegistryRecord *record = DDS_Registry_findRecordEA(self, name);
    if (record != nullptr) {
        ++record->referenceCount;
        value = record->value;
    } else {
        record = static_cast<DDS_RegistryRecord *>(
            REDAFastBufferPool_getBuffer(self->recordPool, REDA_FAST_BUFFER_POOL_BUFFER_SIZE_DEFAULT));
        if (record == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "dds registry record");
            DDS_Registry_unlock(self);
            return nullptr;
        }
        memcpy(record->name, name, strlen(name) + 1);
        record->value = createFunction != nullptr ? createFunction(record->name, userData) : nullptr;
        record->finalizeFunction = finalizeFunction;
        record->finalizeParameter = finalizeParameter;
        record->referenceCount = 1;
        REDAInlineList_addNodeToFrontEA(self->records, &record->node);
        value = record->value;
    }
    DDS_Registry_unlock(self);
    if (status != nullptr) {
        *status = DDS_REGISTRY_STATUS_OK;
    }
    return value;
}

void *DDS_Registry_findRecord(int32_t *status, DDS_Registry *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        if (status != nullptr) {
            *status = DDS_REGISTRY_STATUS_FAILURE;
        }
        return nullptr;
    }
    DDS_Registry_lock(self);
    void *value = nullptr;
    int32_t result = DDS_REGISTRY_STATUS_OK;
    DDS_RegistryRecord *record = DDS_Registry_findRecordEA(self, name);
    if (record != nullptr) {
        ++record->referenceCount;
        value = record->value;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_FACTORY_LOG_RECORD_NOT_FOUND_s, name);
        result = DDS_REGISTRY_STATUS_NOT_FOUND;
    }
    DDS_Registry_unlock(self);
    if (status != nullptr) {
        *status = result;
    }
    return value;
}

int32_t DDS_Registry_removeRecord(DDS_Registry *self, const char *name)
{
    if (self == nullptr || name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "name");
        return DDS_REGISTRY_STATUS_NOT_FOUND;
    }
    DDS_Registry_lock(self);
    DDS_RegistryRecord *record = DDS_Registry_findRecordEA(self, name);
    if (record == nullptr) {
        DDS_Registry_unlock(self);
        return DDS_REGISTRY_STATUS_NOT_FOUND;
    }
    if (record->referenceCount-- == 1) {
        if (record->finalizeFunction != nullptr) {
            record->finalizeFunction(record->name, record->value, record->finalizeParameter);
        }
        REDAInlineList_removeNodeEA(&record->node);
        REDAFastBufferPool_returnBuffer(self->recordPool, record);
    }
    DDS_Registry_unlock(self);
    return 1;
}
