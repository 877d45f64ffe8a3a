#include <string.h>

#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/FactoryLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_DomainParticipantFactoryEntityListener *DDS_DomainParticipantFactory_get_participant_listener(
    DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return &self->participantListener;
}

DDS_Registry *DDS_DomainParticipantFactory_get_registry(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->registry;
}

DDS_QosProvider *DDS_DomainParticipantFactory_get_qos_providerI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->qosProvider;
}

void DDS_DomainParticipantFactory_get_thread_factory(DDS_ThreadFactory *out, DDS_DomainParticipantFactory *self)
{
    if (out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "out");
        return;
    }
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        memset(out, 0, sizeof(*out));
        return;
    }
    *out = self->threadFactory;
}

void *DDS_DomainParticipantFactory_get_service_hook_paramI(DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? self->serviceHookParameter : nullptr;
}

DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_topic_query_hookI(
    DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? &self->hooks[0] : nullptr;
}

DDS_DomainParticipantFactoryHook *
DDS_DomainParticipantFactory_get_topic_query_finalize_hookI(DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? &self->hooks[6] : nullptr;
}

DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_reader_policies_hookI(
    DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? &self->hooks[1] : nullptr;
}

DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_topic_finalize_hookI(
    DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? &self->hooks[7] : nullptr;
}

DDS_DomainParticipantFactoryHook *DDS_DomainParticipantFactory_get_forwarding_hookI(
    DDS_DomainParticipantFactory *self)
{
    return self != nullptr && self->forwardingHookGate != nullptr ? &self->hooks[10] : nullptr;
}

DDS_DomainParticipantFactoryParticipantSharedRecord *DDS_DomainParticipantFactory_get_participant_shared_recordI(
    DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? &self->participantShared : nullptr;
}

void DDS_DomainParticipantFactory_set_participant_discovery_plugin_flagI(DDS_DomainParticipantFactory *self)
{
    if (self != nullptr) {
        /* Participants made on several threads at once set it together. */
        __atomic_store_n(&self->participantDiscoveryPluginCreated, DDS_BOOLEAN_TRUE, __ATOMIC_RELAXED);
    }
}

void DDS_DomainParticipantFactory_set_endpoint_discovery_plugin_flagI(DDS_DomainParticipantFactory *self)
{
    if (self != nullptr) {
        __atomic_store_n(&self->endpointDiscoveryPluginCreated, DDS_BOOLEAN_TRUE, __ATOMIC_RELAXED);
    }
}

REDAWorkerFactory *DDS_DomainParticipantFactory_get_worker_factoryI(DDS_DomainParticipantFactory *self,
                                                                   DDS_Boolean *existed)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    DDS_Boolean ignored = DDS_BOOLEAN_FALSE;
    /* Every thread that asks for a worker marks the factory; the mark only ever goes from false to true. */
    __atomic_store_n(&self->inUse, DDS_BOOLEAN_TRUE, __ATOMIC_RELAXED);
    return DDS_DomainParticipantGlobals_initializeWorkerFactoryI(DDS_DomainParticipantGlobals_get_instanceI(),
                                                                 &self->qos, self->mutex,
                                                                 existed != nullptr ? existed : &ignored);
}

REDAWorker *DDS_DomainParticipantFactory_get_workerI(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "factory instance");
        return nullptr;
    }
    DDS_Boolean existed = DDS_BOOLEAN_FALSE;
    if (DDS_DomainParticipantFactory_get_worker_factoryI(self, &existed) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "worker factory");
        return nullptr;
    }
    return DDS_DomainParticipantGlobals_get_worker_per_threadI(DDS_DomainParticipantGlobals_get_instanceI());
}

uint64_t DDS_DomainParticipantFactory_get_spin_per_usec(DDS_DomainParticipantFactory *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    DDS_Boolean locked = QELOsapiSemaphore_take(self->mutex, nullptr) == QEL_OSAPI_SEMAPHORE_STATUS_OK;
    if (!locked) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
    }
    if (self->spinNotMeasured) {
        QELClock *clock = DDS_DomainParticipantGlobals_get_instanceI()->highResolutionClock;
        uint64_t spin = 0;
        if (clock == nullptr || !QELClock_getSpinPerMicrosecond(clock, &spin)) {
            spin = 0;
        }
        self->spinPerMicrosecond = spin;
        self->spinNotMeasured = DDS_BOOLEAN_FALSE;
    }
    uint64_t result = self->spinPerMicrosecond;
    if (locked && QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unlock factory");
    }
    return result;
}
