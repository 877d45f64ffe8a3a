#include <string.h>

#include "osapi/Semaphore.h"
#include "pres/common/PRESLog.h"
#include "pres/common/Sequence.h"

QEL_LOG_SITE(PRESLog_g_masks, PRES_SUBMODULE_MASK_COMMON);

int32_t PRESCommon_countPackedStrings(const PRESPackedStrings *strings)
{
    if (strings->flag == 0 || strings->buffer == nullptr) {
        return 0;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < strings->length; ++i) {
        if (strings->buffer[i] == '\0') {
            ++count;
        }
    }
    return count;
}

void PRESCommon_initializeBuffer(PRESSizedBuffer *self, char *data, int32_t size)
{
    self->data = data;
    self->length = 0;
    self->size = size;
    self->capacity = size;
}

void *PRESCommon_createWorkerSemaphore(void *parameter, REDAWorker *worker)
{
    (void)parameter;
    (void)worker;
    QELOsapiSemaphore *semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
    if (semaphore == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, PRES_LOG_CREATE_s, "worker semaphore");
    }
    return semaphore;
}

void PRESCommon_deleteWorkerSemaphore(void *semaphore, void *parameter, REDAWorker *worker)
{
    (void)parameter;
    (void)worker;
    if (semaphore != nullptr) {
        QELOsapiSemaphore_delete((QELOsapiSemaphore *)semaphore);
    }
}

int32_t PRESCommon_hashStringLength(const void *string, int32_t bucketCount)
{
    if (bucketCount <= 0) {
        return 0;
    }
    return (int32_t)(strlen((const char *)string) % (size_t)bucketCount);
}
