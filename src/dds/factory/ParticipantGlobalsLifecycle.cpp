#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryLog.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "osapi/HighResolutionClock.h"
#include "osapi/MonotonicClock.h"
#include "osapi/SystemClock.h"
#include "osapi/Utility.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static DDS_DomainParticipantGlobals DDS_DomainParticipantGlobals_g_instance;

DDS_DomainParticipantGlobals *DDS_DomainParticipantGlobals_get_instanceI(void)
{
    return &DDS_DomainParticipantGlobals_g_instance;
}

static DDS_ReturnCode_t DDS_DomainParticipantGlobals_addTypeCodeFactoryReferenceI(void)
{
    return DDS_DomainParticipantGlobals_initializeI(&DDS_DomainParticipantGlobals_g_instance);
}

static const DDS_TypeCodeFactoryGlobalsHooks DDS_DomainParticipantGlobals_g_typeCodeFactoryHooks = {
    DDS_DomainParticipantGlobals_addTypeCodeFactoryReferenceI};

/*
 * Installed before main: a TypeCode factory made before any participant
 * factory still holds its reference, which the tear-down below counts on.
 */
[[maybe_unused]] static const bool DDS_DomainParticipantGlobals_g_typeCodeFactoryHooksInstalled =
    (DDS_TypeCodeFactory_setGlobalsHooks(&DDS_DomainParticipantGlobals_g_typeCodeFactoryHooks), true);

/*
 * Makes every piece that is still missing; a piece left by an earlier holder
 * is kept, so a restart never leaks or replaces what others may still use.
 */
static DDS_ReturnCode_t DDS_DomainParticipantGlobals_createMissingI(DDS_DomainParticipantGlobals *self)
{
    if (self->mutex == nullptr) {
        self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
        if (self->mutex == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant globals mutex");
            return DDS_RETCODE_ERROR;
        }
    }
    if (self->tssFactory == nullptr) {
        self->tssFactory = QELOsapiThread_getTssFactory();
        if (self->tssFactory == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread-specific storage factory");
            return DDS_RETCODE_ERROR;
        }
    }
    if (!self->workerKeyCreated) {
        if (!QELOsapiThread_createTssKey(&self->workerKey, self->tssFactory)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "thread-specific storage");
            return DDS_RETCODE_ERROR;
        }
        self->workerKeyCreated = DDS_BOOLEAN_TRUE;
    }
    if (self->monotonicClock == nullptr) {
        self->monotonicClock = QELMonotonicClock_new();
        if (self->monotonicClock == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_CREATION_FAILURE_s, "monotonicClock");
        }
    }
    if (self->systemClock == nullptr) {
        self->systemClock = QELSystemClock_init();
        if (self->systemClock == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "systemClock");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    if (self->highResolutionClock == nullptr) {
        self->highResolutionClock = QELHighResolutionClock_new();
        if (self->highResolutionClock == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_CREATION_FAILURE_s, "highResolutionClock");
        }
    }
    /* A program without the participant layer has no id generator and creates no participant. */
    if (self->rtpsAppIdGenerator == nullptr && DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_newI != nullptr) {
        self->rtpsAppIdGenerator = DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_newI();
        if (self->rtpsAppIdGenerator == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "rtps app id generator");
            return DDS_RETCODE_OUT_OF_RESOURCES;
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_initializeI(DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_ERROR;
    }
    uint32_t count = self->referenceCount.load();
    while (count != 0) {
        if (self->referenceCount.compare_exchange_weak(count, count + 1)) {
            return DDS_RETCODE_OK;
        }
    }
    /* The first start is serialized so that two starters never build the pieces twice. */
    if (QELOsapi_takeGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (self->referenceCount.load() != 0) {
        self->referenceCount.fetch_add(1);
    } else {
        self->referenceCount.store(1);
        QELOsapiUtility_seedRandom();
        result = DDS_DomainParticipantGlobals_createMissingI(self);
        if (result != DDS_RETCODE_OK) {
            DDS_DomainParticipantGlobals_finalizeI(self, DDS_BOOLEAN_FALSE);
        }
    }
    if (QELOsapi_giveGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

static void DDS_DomainParticipantGlobals_tearDownI(DDS_DomainParticipantGlobals *self)
{
    self->referenceCount.store(0);
    DDS_TypeCodeFactory_finalize_instance();
    if (self->rtpsAppIdGenerator != nullptr) {
        if (DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_deleteI != nullptr) {
            DDS_DomainServices_get()->DDS_RtpsAppIdGenerator_deleteI(self->rtpsAppIdGenerator);
        }
        self->rtpsAppIdGenerator = nullptr;
    }
    REDAWorkerFactory *workerFactory = self->workerFactory.load();
    REDAWorker *worker = nullptr;
    if (workerFactory != nullptr && self->workerKeyCreated) {
        worker = static_cast<REDAWorker *>(QELOsapiThread_getTssValue(self->workerKey));
        /*
         * The logger goes before the worker factory it runs over. A logger
         * that other globals started stays theirs; one that is not running
         * still gets its configuration reset.
         */
        HUVA_Config_Logger *logger = HUVA_Config_Logger_get_instance();
        if (self->loggerStarted || !(logger->flags & HUVA_CONFIG_LOGGER_FLAG_STARTED)) {
            HUVA_Config_Logger_stopI(worker);
        }
        self->loggerStarted = DDS_BOOLEAN_FALSE;
    }
    if (self->monotonicClock != nullptr) {
        QELMonotonicClock_delete(self->monotonicClock);
        self->monotonicClock = nullptr;
    }
    if (self->systemClock != nullptr) {
        QELSystemClock_finalize(self->systemClock);
        self->systemClock = nullptr;
    }
    if (self->highResolutionClock != nullptr) {
        QELHighResolutionClock_delete(self->highResolutionClock);
        self->highResolutionClock = nullptr;
    }
    REDAObjectPerWorker *slot = self->callbackInfoPerWorker.load();
    if (workerFactory != nullptr && slot != nullptr) {
        REDAWorkerFactory_destroyObjectPerWorker(workerFactory, slot, worker);
    }
    self->callbackInfoPerWorker.store(nullptr);
    if (self->workerKeyCreated) {
        /* The calling thread's stored worker goes with the factory below. */
        QELOsapiThread_setTssValue(self->workerKey, nullptr);
        QELOsapiThread_deleteTssKey(self->tssFactory, self->workerKey);
        self->workerKeyCreated = DDS_BOOLEAN_FALSE;
    }
    if (workerFactory != nullptr) {
        REDAWorkerFactory_delete(workerFactory);
        self->workerFactory.store(nullptr);
    }
    self->tssFactory = nullptr;
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals *self, DDS_Boolean onlyIfLast)
{
    if (self == nullptr) {
        return DDS_RETCODE_OK;
    }
    uint32_t count = self->referenceCount.load();
    do {
        if (count == 0 || (onlyIfLast && count > 1)) {
            return DDS_RETCODE_OK;
        }
    } while (!self->referenceCount.compare_exchange_weak(count, count - 1));
    /* With two holders left, the other may be the TypeCode factory, which goes with us. */
    DDS_Boolean typeCodeFactoryHolds = DDS_TypeCodeFactory_is_initialized();
    if (count == 1 || (count == 2 && typeCodeFactoryHolds)) {
        /*
         * Starts and tear-downs meet under the process-wide lock: a holder
         * that started again meanwhile keeps the pieces it now shares.
         */
        if (QELOsapi_takeGlobalLock() != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
            return DDS_RETCODE_OK;
        }
        if (self->referenceCount.load() == count - 1) {
            DDS_DomainParticipantGlobals_tearDownI(self);
        }
        if (QELOsapi_giveGlobalLock() != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        }
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_lock(DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr || QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantGlobals_unlock(DDS_DomainParticipantGlobals *self)
{
    if (self == nullptr || QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
