#include <atomic>
#include <string.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryLog.h"
#include "dds/factory/ProcessOverrides.h"
#include "osapi/Heap.h"
#include "osapi/Osapi.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

static std::atomic<bool> DDS_DomainParticipantFactory_g_created{false};
static DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_g_instance = nullptr;

DDS_DomainParticipantFactory *DDS_FactoryXmlPlugin_factoryInstanceI(void)
{
    return DDS_DomainParticipantFactory_get_instance();
}

static const char *DDS_DomainParticipantFactory_versionTextI(void)
{
    return HUVA_Config_Version_to_string();
}

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_get_instance(void)
{
    if (DDS_DomainParticipantFactory_g_created.load(std::memory_order_acquire)) {
        return DDS_DomainParticipantFactory_g_instance;
    }
    if (QELOsapi_takeGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_DomainParticipantFactory_g_created.load(std::memory_order_acquire)
                   ? DDS_DomainParticipantFactory_g_instance
                   : nullptr;
    }
    if (!DDS_DomainParticipantFactory_g_created.load(std::memory_order_acquire)) {
        DDS_DomainParticipantFactory *factory =
            DDS_DomainParticipantFactory_newI(DDS_DomainParticipantFactory_versionTextI());
        if (factory != nullptr) {
            DDS_DomainParticipantFactory_g_instance = factory;
            DDS_DomainParticipantFactory_g_created.store(true, std::memory_order_release);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant factory");
        }
    }
    DDS_DomainParticipantFactory *result = DDS_DomainParticipantFactory_g_instance;
    if (QELOsapi_giveGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_finalize_instance(void)
{
    if (QELOsapi_takeGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantFactory *self = nullptr;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (DDS_DomainParticipantFactory_g_created.load(std::memory_order_acquire)) {
        self = DDS_DomainParticipantFactory_g_instance;
        /*
         * The count, not the list: a participant is counted before it is listed and leaves the list early in its
         * deletion, whose later steps still run its threads on the globals, while it stays counted until that
         * deletion is over. The list is also the factory mutex's, which is not held here.
         */
        if (__atomic_load_n(&self->participantCount, __ATOMIC_ACQUIRE) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_PRECONDITION_s, "no participant left");
            self = nullptr;
            result = DDS_RETCODE_PRECONDITION_NOT_MET;
        } else {
            DDS_DomainParticipantFactory_g_created.store(false, std::memory_order_release);
            DDS_DomainParticipantFactory_g_instance = nullptr;
        }
    }
    if (QELOsapi_giveGlobalLock() != 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    if (self == nullptr) {
        return result;
    }
    /* The globals' tear-down takes the process-wide lock itself, so all is undone outside it. */
    DDS_DomainParticipantFactory_finalizeI(self);
    QELOsapiHeap_freeStructure(self);
    DDS_AsyncWaitSetGlobals_delete_instance();
    DDS_DomainParticipantGlobals_finalizeI(DDS_DomainParticipantGlobals_get_instanceI(), DDS_BOOLEAN_FALSE);
    return DDS_RETCODE_OK;
}

DDS_DomainParticipantFactory *DDS_DomainParticipantFactory_newI(const char *versionText)
{
    DDS_DomainParticipantFactory *self = nullptr;
    QELOsapiHeap_reallocateTyped(&self, QELOsapiHeap_clampSize(sizeof(DDS_DomainParticipantFactory)), -1, QEL_FALSE,
                                 QEL_FALSE, "QELOsapiHeap_allocateStructure", QEL_OSAPI_HEAP_TAG_STRUCTURE,
                                 "struct DDS_DomainParticipantFactoryImpl");
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant factory");
        return nullptr;
    }
    DDS_DomainParticipantFactory_fillProcessOverridesI();
    if (DDS_DomainParticipantFactory_initializeI(self, versionText) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "participant factory");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    if (DDS_DomainParticipantGlobals_initializeI(globals) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant globals");
        DDS_DomainParticipantFactory_finalizeI(self);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    if (DDS_AsyncWaitSetGlobals_create_instance(self) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "AsyncWaitSet globals");
        DDS_DomainParticipantGlobals_finalizeI(globals, DDS_BOOLEAN_FALSE);
        DDS_DomainParticipantFactory_finalizeI(self);
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return self;
}

/* Forwarding hooks: the record's first or second {function, data} pair, called with (data, extra). */
struct DDS_DomainParticipantFactoryForwardPair {
    void (*function)(void *data, void *extra);
    void *data;
};

static DDS_Boolean DDS_DomainParticipantFactory_forwardFirstI(void *, void *record, void *extra)
{
    if (record != nullptr) {
        DDS_DomainParticipantFactoryForwardPair *pairs = static_cast<DDS_DomainParticipantFactoryForwardPair *>(record);
        if (pairs[0].function != nullptr) {
            pairs[0].function(pairs[0].data, extra);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

static DDS_Boolean DDS_DomainParticipantFactory_forwardSecondI(void *, void *record, void *extra)
{
    if (record != nullptr) {
        DDS_DomainParticipantFactoryForwardPair *pairs = static_cast<DDS_DomainParticipantFactoryForwardPair *>(record);
        if (pairs[1].function != nullptr) {
            pairs[1].function(pairs[1].data, extra);
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* Slot order of the table lower layers are handed; the entity layer's hooks are absent until it registers. */
static void DDS_DomainParticipantFactory_fillHooksI(DDS_DomainParticipantFactory *self)
{
    const DDS_EntityServices *entities = DDS_EntityServices_get();
    const DDS_DomainParticipantFactoryHookFunction functions[DDS_DOMAIN_PARTICIPANT_FACTORY_HOOK_COUNT] = {
        entities->DDS_DataReader_enable_topic_queryI,  entities->DDS_DataReader_finalize_hookI,
        entities->DDS_DataWriter_finalize_hookI,       entities->DDS_Subscriber_finalize_hookI,
        entities->DDS_Publisher_finalize_hookI,        entities->DDS_ReadCondition_finalizeI,
        entities->DDS_DataReader_finalize_topic_query, entities->DDS_EntityHooks_topicCleanupI,
        entities->DDS_EntityHooks_notifyUnlessMarkedI, entities->DDS_EntityHooks_notifyWithSecondWordI,
        DDS_DomainParticipantFactory_forwardFirstI,    DDS_DomainParticipantFactory_forwardSecondI,
    };
    for (int i = 0; i < DDS_DOMAIN_PARTICIPANT_FACTORY_HOOK_COUNT; ++i) {
        self->hooks[i].function = functions[i];
        self->hooks[i].parameter = nullptr;
    }
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_initializeI(DDS_DomainParticipantFactory *self, const char *versionText)
{
    memset(static_cast<void *>(self), 0, sizeof(*self));
    DDS_DomainParticipantFactoryQos_initialize(&self->qos);
    DDS_DomainParticipantFactoryQos_get_defaultI(&self->qos);
    DDS_DomainParticipantQos_initialize(&self->defaultParticipantQos);
    DDS_DomainParticipantQos_get_defaultI(&self->defaultParticipantQos);
    QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_FACTORY_LOG_WELCOME_s,
            versionText != nullptr ? versionText : DDS_DomainParticipantFactory_versionTextI());

    const char *failedPart = nullptr;
    REDAInlineList_init(&self->participants);
    self->mutex = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_MUTEX, nullptr);
    if (self->mutex == nullptr) {
        failedPart = "DomainParticipantFactory Mutex";
    }
    if (failedPart == nullptr) {
        DDS_DomainParticipantFactory_fillHooksI(self);
        self->qosProvider = DDS_QosProvider_new(&self->qos.profile);
        if (self->qosProvider == nullptr) {
            failedPart = "QosProvider";
        }
    }
    if (failedPart == nullptr) {
        static const DDS_RegistrySettings localSettings = DDS_REGISTRY_SETTINGS_FACTORY_DEFAULT;
        const DDS_RegistrySettings *settings = DDS_DomainParticipantFactory_g_processOverrides.registrySettings;
        self->registry = DDS_Registry_new(nullptr, settings != nullptr ? settings : &localSettings);
        if (self->registry == nullptr) {
            failedPart = "dds registry";
        }
    }
    if (failedPart == nullptr) {
        self->xmlPlugin = DDS_FactoryXmlPlugin_new(self);
        if (self->xmlPlugin == nullptr) {
            failedPart = "FactoryXmlPlugin";
        }
    }
    if (failedPart == nullptr) {
        self->defaultThreadFactory = DDS_ThreadFactoryAdapter_createDefaultFactory();
        if (self->defaultThreadFactory == nullptr) {
            failedPart = "default DDS_ThreadFactory";
        } else {
            self->threadFactory = *self->defaultThreadFactory;
        }
    }
    if (failedPart != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, failedPart);
        DDS_DomainParticipantFactory_finalizeI(self);
        return DDS_RETCODE_ERROR;
    }
    self->spinPerMicrosecond = 0;
    self->spinNotMeasured = DDS_BOOLEAN_TRUE;
    return DDS_RETCODE_OK;
}

void DDS_DomainParticipantFactory_finalizeI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        return;
    }
    if (self->defaultThreadFactory != nullptr) {
        DDS_ThreadFactoryAdapter_deleteDefaultFactory(self->defaultThreadFactory);
        self->defaultThreadFactory = nullptr;
        memset(&self->threadFactory, 0, sizeof(self->threadFactory));
    }
    DDS_FactoryXmlPlugin_delete(self->xmlPlugin);
    self->xmlPlugin = nullptr;
    if (self->registry != nullptr) {
        DDS_Registry_delete(self->registry);
        self->registry = nullptr;
    }
    DDS_QosProvider_delete(self->qosProvider);
    self->qosProvider = nullptr;
    if (self->mutex != nullptr) {
        QELOsapiSemaphore_delete(self->mutex);
        self->mutex = nullptr;
    }
    DDS_DomainParticipantQos_finalize(&self->defaultParticipantQos);
    DDS_DomainParticipantFactoryQos_finalize(&self->qos);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_lockI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr || QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_unlockI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr || QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DS_DomainParticipantFactory_unlockI", QEL_LOG_MUTEX_GIVE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
