#ifndef QEL_DDS_FACTORY_REGISTRY_H
#define QEL_DDS_FACTORY_REGISTRY_H

#include <stdint.h>

#include "osapi/Semaphore.h"
#include "reda/FastBufferPool.h"
#include "reda/InlineList.h"

/* A process-wide table of named, reference-counted values. */
typedef void *(*DDS_RegistryRecordCreateFunction)(const char *name, void *userData);
typedef void (*DDS_RegistryRecordFinalizeFunction)(const char *name, void *value, void *parameter);

struct DDS_RegistrySettings {
    int32_t maxNameLength;
    int32_t useMutex;
    REDAFastBufferPoolProperty recordPoolProperty;
    QELOsapiSemaphoreProperty mutexProperty;
};

/* What the participant factory asks for: names up to 128 characters, a mutex, a pool of 2 growing freely. */
#define DDS_REGISTRY_SETTINGS_FACTORY_DEFAULT {128, 1, {{2, -1, -1}, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE}, {0, 0}}

/* One buffer of the record pool: the record, then room for its name. */
struct DDS_RegistryRecord {
    REDAInlineListNode node; /* owning list, next, previous */
    char *name;              /* points just after the record, in the same buffer */
    void *value;
    int32_t referenceCount;
    DDS_RegistryRecordFinalizeFunction finalizeFunction;
    void *finalizeParameter;
};

struct DDS_Registry {
    REDAInlineList *records; /* newest first */
    DDS_RegistrySettings settings;
    REDAFastBufferPool *recordPool;
    QELOsapiSemaphore *mutex; /* only when settings.useMutex */
};

#define DDS_REGISTRY_STATUS_FAILURE 0
#define DDS_REGISTRY_STATUS_OK 1
#define DDS_REGISTRY_STATUS_NOT_FOUND 2

/* status (optional): 1 success, 0 failure. */
DDS_Registry *DDS_Registry_new(int32_t *status, const DDS_RegistrySettings *settings);
int32_t DDS_Registry_delete(DDS_Registry *self);
/* The value under the name, made by create(name, userData) the first time; each add takes one reference. */
void *DDS_Registry_addRecord(int32_t *status, DDS_Registry *self, const char *name,
                             DDS_RegistryRecordCreateFunction createFunction, void *userData,
                             DDS_RegistryRecordFinalizeFunction finalizeFunction, void *finalizeParameter);
/* Takes one reference on a found value; status 1 found, 2 not found. */
void *DDS_Registry_findRecord(int32_t *status, DDS_Registry *self, const char *name);
/* Drops one reference, finalizing the value with the last; 1 done, 2 not found. */
int32_t DDS_Registry_removeRecord(DDS_Registry *self, const char *name);
int32_t DDS_Registry_lock(DDS_Registry *self);
int32_t DDS_Registry_unlock(DDS_Registry *self);

#endif
