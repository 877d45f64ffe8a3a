#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryLog.h"
#include "dds/qos/EntityQosCommon.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* Only its address matters: it stands for the library defaults. */
static const char DDS_PARTICIPANT_QOS_DEFAULT_g_marker = 0;
const DDS_DomainParticipantQos *const DDS_PARTICIPANT_QOS_DEFAULT =
    reinterpret_cast<const DDS_DomainParticipantQos *>(&DDS_PARTICIPANT_QOS_DEFAULT_g_marker);

static DDS_Boolean DDS_DomainParticipantFactory_applyLoggingI(const DDS_LoggingQosPolicy *policy)
{
    return HUVA_Config_Logger_set_logging_qosI(HUVA_Config_Logger_get_instance(), policy);
}

static void DDS_DomainParticipantFactory_giveMutexI(DDS_DomainParticipantFactory *self, const char *what)
{
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, what);
    }
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_qos(DDS_DomainParticipantFactory *self,
                                                      const DDS_DomainParticipantFactoryQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_DomainParticipantFactoryQos_is_consistentI(qos)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_INCONSISTENT_QOS);
        return DDS_RETCODE_INCONSISTENT_POLICY;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantGlobals *globals = DDS_DomainParticipantGlobals_get_instanceI();
    if (globals->mutex == nullptr ||
        QELOsapiSemaphore_take(globals->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock globals");
        DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    REDAWorkerFactory *workerFactory = globals->workerFactory.load();
    if (workerFactory != nullptr && !DDS_DomainParticipantFactoryQos_check_immutableI(
                                        &self->qos, qos,
                                        /* Marked by any thread asking for a worker, outside the factory's mutex. */
                                        __atomic_load_n(&self->inUse, __ATOMIC_RELAXED) ? &self->inUse : nullptr,
                                        workerFactory->maxObjectsPerWorker)) {
        if (QELOsapiSemaphore_give(globals->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unlock globals");
        }
        DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
        return DDS_RETCODE_IMMUTABLE_POLICY;
    }
    if (QELOsapiSemaphore_give(globals->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unlock globals");
        DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    if (!DDS_LoggingQosPolicy_equals(&self->qos.logging, &qos->logging) &&
        !DDS_DomainParticipantFactory_applyLoggingI(&qos->logging)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set logging qos policy");
        DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    /* Copied aside first: a copy that fails halfway leaves the factory's QoS as it was. */
    DDS_DomainParticipantFactoryQos taken = DDS_DomainParticipantFactoryQos_INITIALIZER;
    DDS_ReturnCode_t copied = DDS_DomainParticipantFactoryQos_copy(&taken, qos);
    if (copied == DDS_RETCODE_OK) {
        copied = DDS_QosProvider_set_profile_policy(self->qosProvider, &taken.profile);
    }
    if (copied == DDS_RETCODE_OK) {
        DDS_DomainParticipantFactoryQos_finalize(&self->qos);
        self->qos = taken;
    } else {
        DDS_DomainParticipantFactoryQos_finalize(&taken);
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unlock factory");
        return DDS_RETCODE_ERROR;
    }
    /* A copy that could not keep the user's files must not look like success. */
    if (copied != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "factory qos");
        return DDS_RETCODE_ERROR;
    }
    return DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_TRUE);
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profilesI(DDS_DomainParticipantFactory *self, DDS_Boolean reload)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_TAKE_FAILURE);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!DDS_QosProvider_has_root(self->qosProvider) || reload) {
        result = DDS_QosProvider_load_profilesI(self->qosProvider, reload);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "load profiles");
        } else {
            const DDS_DomainParticipantQos *participantQos =
                DDS_QosProvider_get_default_participant_qos(self->qosProvider);
            if (participantQos != nullptr) {
                result = DDS_DomainParticipantFactory_set_default_participant_qos(self, participantQos);
                if (result != DDS_RETCODE_OK) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set default DomainParticipant Qos");
                }
            }
            if (result == DDS_RETCODE_OK) {
                result = DDS_DomainParticipantFactory_apply_default_factory_profileI(self);
                if (result != DDS_RETCODE_OK) {
                    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set default DomainParticipantFactory Qos");
                }
            }
            /*
             * Profiles whose defaults could not be taken are a failed load: kept, the next operation would find
             * them loaded and go on with the defaults of before, silently.
             */
            if (result != DDS_RETCODE_OK) {
                DDS_QosProvider_unload_profilesI(self->qosProvider);
            }
        }
    }
    if (QELOsapiSemaphore_give(self->mutex) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_MUTEX_GIVE_FAILURE);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_load_profiles(DDS_DomainParticipantFactory *self)
{
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_apply_default_factory_profileI(DDS_DomainParticipantFactory *self)
{
    int32_t flags[2] = {0, 0};
    const DDS_DomainParticipantFactoryQos *profileQos =
        DDS_QosProvider_get_default_participant_factory_qos(self->qosProvider, flags);
    if (profileQos == nullptr) {
        return DDS_RETCODE_OK;
    }
    if (flags[1]) {
        if (!DDS_DomainParticipantFactory_applyLoggingI(&profileQos->logging)) {
            return DDS_RETCODE_ERROR;
        }
        if (DDS_LoggingQosPolicy_copy(&self->qos.logging, &profileQos->logging) == nullptr) {
            return DDS_RETCODE_ERROR;
        }
    }
    if (flags[0]) {
        self->qos.entity_factory.autoenable_created_entities =
            profileQos->entity_factory.autoenable_created_entities;
    }
    return DDS_RETCODE_OK;
}

DDS_XMLObject *DDS_DomainParticipantFactory_get_default_profileI(DDS_DomainParticipantFactory *self)
{
    return self != nullptr ? DDS_QosProvider_get_default_profile(self->qosProvider) : nullptr;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_get_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                          DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (DDS_DomainParticipantFactory_load_profilesI(self, DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_LOADING_PROFILES);
        return DDS_RETCODE_ERROR;
    }
    /* Under the factory's mutex: a set on another thread frees the policies it replaces. */
    if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
        return DDS_RETCODE_ERROR;
    }
    const DDS_ReturnCode_t result = DDS_DomainParticipantQos_copy(qos, &self->defaultParticipantQos);
    DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantFactory_set_default_participant_qos(DDS_DomainParticipantFactory *self,
                                                                          const DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantQos defaults = DDS_DomainParticipantQos_INITIALIZER;
    if (qos == DDS_PARTICIPANT_QOS_DEFAULT) {
        DDS_DomainParticipantQos_get_defaultI(&defaults);
        qos = &defaults;
    }
    DDS_ReturnCode_t result;
    if (DDS_DomainParticipantQos_is_consistentI(qos, nullptr)) {
        DDS_DomainParticipantQos staged = DDS_DomainParticipantQos_INITIALIZER;
        if (QELOsapiSemaphore_take(self->mutex, nullptr) != QEL_OSAPI_SEMAPHORE_STATUS_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "lock factory");
            result = DDS_RETCODE_ERROR;
        } else {
            result = DDS_EntityQos_replaceI(&self->defaultParticipantQos, &staged, qos, DDS_DomainParticipantQos_copy,
                                            DDS_DomainParticipantQos_finalize);
            DDS_DomainParticipantFactory_giveMutexI(self, "unlock factory");
        }
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_FACTORY_LOG_INCONSISTENT_QOS);
        result = DDS_RETCODE_INCONSISTENT_POLICY;
    }
    DDS_DomainParticipantQos_finalize(&defaults);
    return result;
}
