#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryLog.h"
#include "dds/factory/ProcessOverrides.h"
#include "dds/qos/DomainParticipantFactoryQos.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static void *DDS_DomainParticipantGlobals_createCallbackInfo(void *, REDAWorker *)
{
    DDS_DomainParticipantGlobalsCallbackInfo *info = nullptr;
    QELOsapiHeap_allocateStructure(&info, struct DDS_DomainParticipantGlobalsCallbackInfo);
    return info;
}

static void DDS_DomainParticipantGlobals_destroyCallbackInfo(void *object, void *, REDAWorker *)
{
    QELOsapiHeap_freeStructure(object);
}

static void *DDS_DomainParticipantGlobals_tssGetWorker(void *userData)
{
    DDS_DomainParticipantGlobals *self = static_cast<DDS_DomainParticipantGlobals *>(userData);
    /* A deleted key may already name another module's storage. */
    return self->workerKeyCreated ? QELOsapiThread_getTssValue(self->workerKey) : nullptr;
}

static DDS_ReturnCode_t DDS_DomainParticipantGlobals_tssSetWorker(void *userData, REDAWorker *worker)
{
    return DDS_DomainParticipantGlobals_set_worker_per_threadI(static_cast<DDS_DomainParticipantGlobals *>(userData),
                                                              worker);
}

static void DDS_DomainParticipantGlobals_giveMutexes(DDS_DomainParticipantGlobals *self,
                                                     QELOsapiSemaphore *factoryMutex)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    if (QELOsapiSemaphore_give(factoryMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
}

REDAWorkerFactory *DDS_DomainParticipantGlobals_initializeWorkerFactoryI(DDS_DomainParticipantGlobals *self,
                                                                        const DDS_DomainParticipantFactoryQos *qos,
                                                                        QELOsapiSemaphore *factoryMutex,
                                                                        DDS_Boolean *existed)
{
    if (self == nullptr || qos == nullptr || factoryMutex == nullptr || existed == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                self == nullptr  ? "self"
                : qos == nullptr ? "qos"
                                 : "factory mutex");
        return nullptr;
    }
    REDAWorkerFactory *workerFactory = self->workerFactory.load(std::memory_order_acquire);
    if (workerFactory != nullptr && self->callbackInfoPerWorker.load(std::memory_order_acquire) != nullptr) {
        *existed = DDS_BOOLEAN_TRUE;
        return workerFactory;
    }
    if (QELOsapiSemaphore_take(factoryMutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return nullptr;
    }
    if (self->mutex == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s,
                "Potential library mismatch.\nThis may happen if your application uses the static and "
                "the shared QEL core\nlibraries simultaneously.\nFor example, using the shared QEL "
                "Monitoring library\nand linking statically with the QEL core libraries will cause "
                "this mismatch");
        if (QELOsapiSemaphore_give(factoryMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
        return nullptr;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        if (QELOsapiSemaphore_give(factoryMutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
        return nullptr;
    }
    workerFactory = self->workerFactory.load();
    if (workerFactory != nullptr && self->callbackInfoPerWorker.load() != nullptr) {
        *existed = DDS_BOOLEAN_TRUE;
        DDS_DomainParticipantGlobals_giveMutexes(self, factoryMutex);
        return workerFactory;
    }
    *existed = DDS_BOOLEAN_FALSE;
    if (workerFactory == nullptr) {
        workerFactory = REDAWorkerFactory_new(qos->resource_limits.max_objects_per_thread);
        if (workerFactory == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "workerFactory");
            DDS_DomainParticipantGlobals_giveMutexes(self, factoryMutex);
            return nullptr;
        }
        QELClock *clock = DDS_DomainParticipantFactory_g_processOverrides.clocks[0] != nullptr
                              ? DDS_DomainParticipantFactory_g_processOverrides.clocks[0]
                              : self->systemClock;
        /* Refused while other globals run the process logger; those globals keep it. */
        self->loggerStarted = HUVA_Config_Logger_startI(
            workerFactory, DDS_DomainParticipantGlobals_tssGetWorker, DDS_DomainParticipantGlobals_tssSetWorker,
            self, clock, self->tssFactory, "DDS_DomainParticipantGlobals_initializeWorkerFactoryI");
    }
    REDAObjectPerWorker *slot = REDAWorkerFactory_createObjectPerWorker(
        workerFactory, nullptr, DDS_DomainParticipantGlobals_createCallbackInfo, nullptr,
        DDS_DomainParticipantGlobals_destroyCallbackInfo, nullptr);
    if (slot == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "callbackInfoPerWorker");
    }
    /* The slot is published last: a reader that sees both may use both without a lock. */
    self->workerFactory.store(workerFactory, std::memory_order_release);
    self->callbackInfoPerWorker.store(slot, std::memory_order_release);
    DDS_DomainParticipantGlobals_giveMutexes(self, factoryMutex);
    return workerFactory;
}
