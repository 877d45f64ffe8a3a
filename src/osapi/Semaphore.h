#ifndef QEL_OSAPI_SEMAPHORE_H
#define QEL_OSAPI_SEMAPHORE_H

#include <stdint.h>

#include "osapi/NtpTime.h"
#include "osapi/Types.h"

/* Kinds of semaphore. */
#define QEL_OSAPI_SEMAPHORE_KIND_BINARY 0x2020008u
#define QEL_OSAPI_SEMAPHORE_KIND_COUNTING 0x2020009u
#define QEL_OSAPI_SEMAPHORE_KIND_MUTEX 0x202000Au

/* Results of take and give. */
#define QEL_OSAPI_SEMAPHORE_STATUS_OK 0x20200F8u
#define QEL_OSAPI_SEMAPHORE_STATUS_TIMEOUT 0x20200F9u
#define QEL_OSAPI_SEMAPHORE_STATUS_ERROR 0x20200FFu

/* Optional creation settings: the second word is the initial count. */
struct QELOsapiSemaphoreProperty {
    int32_t options;
    int32_t initialCount;
};

struct QELOsapiSemaphore;

/* Binary and counting semaphores start unsignalled without a property; the mutex kind is recursive. */
QELOsapiSemaphore *QELOsapiSemaphore_new(uint32_t kind, const QELOsapiSemaphoreProperty *property);
void QELOsapiSemaphore_delete(QELOsapiSemaphore *self);
/* A null time-out, or seconds 0x7FFFFFFF, waits forever; the mutex kind ignores it. */
uint32_t QELOsapiSemaphore_take(QELOsapiSemaphore *self, const QELNtpTime *timeout);
uint32_t QELOsapiSemaphore_give(QELOsapiSemaphore *self);

/* The process-wide recursive lock, made on first use and never destroyed. */
struct QELOsapiGlobalLock;
/* Takes a lock record, making it on first use; exactly one thread makes it. */
int QELOsapi_globalLock(QELOsapiGlobalLock *lock);
int QELOsapi_takeGlobalLock(void);
int QELOsapi_giveGlobalLock(void);

#endif
