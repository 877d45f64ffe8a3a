#include "dds/qos/DomainParticipantQos.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipant_get_qosI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                DDS_Boolean withVariableMembers)
{
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    DDS_DomainParticipantConcurrency_get_qos(&self->concurrency, &qos->exclusive_area);
    if (self->database.activeDatabase != nullptr) {
        DDS_DatabaseQosPolicy_from_participant_databaseI(&self->database, &qos->database, worker);
    }
    DDS_DomainParticipantConfigurator_get_qos(&self->configurator, qos, worker);
    DDS_ReturnCode_t result =
        DDS_DomainParticipantPresentation_get_qos(&self->presentation, self, qos, withVariableMembers, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "participant QoS");
        return result;
    }
    if (self->service.service != nullptr) {
        DDS_DomainParticipantService_get_qos(&self->service, qos, worker);
    }
    if (self->discovery.pluginManager != nullptr &&
        DDS_DomainParticipantDiscovery_get_qos(&self->discovery, qos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "discovery config QoS");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantLiveliness_get_qosI(&self->liveliness, qos);
    qos->wire_protocol.participant_id = self->participantIndex;
    qos->user_object = self->userObjectQos;
    qos->resource_limits.max_partitions = self->cachedLimits.max_partitions;
    qos->protocol.vendor_specific_entity = self->vendorSpecificEntity ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_get_qos(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_GET_QOS, nullptr);
    return DDS_DomainParticipant_get_qosI(self, qos, DDS_BOOLEAN_TRUE);
}

DDS_Long DDS_DomainParticipant_get_service_idI(DDS_DomainParticipant *self)
{
    return self->service.serviceClassId;
}

DDS_Long DDS_DomainParticipant_get_discovery_service_idI(DDS_DomainParticipant *self)
{
    return DDS_DomainParticipant_get_service_idI(self);
}

PRESPsService *DDS_DomainParticipant_get_ps_serviceI(DDS_DomainParticipant *self)
{
    return self->service.service;
}

REDAExclusiveArea *DDS_DomainParticipant_get_record_exclusive_areaI(DDS_DomainParticipant *self)
{
    return self->concurrency.recordEA;
}

DISCPluginManager *DDS_DomainParticipant_get_discovery_plugin_managerI(DDS_DomainParticipant *self)
{
    return self->discovery.pluginManager;
}

void DDS_DomainParticipant_before_get_participant_indexI(DDS_DomainParticipant *self)
{
    if (self->configurator.state == 1) {
        return;
    }
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    DDS_PropertyQosPolicy transportProperties;
    DDS_PropertyQosPolicy discoveryProperties;
    DDS_PropertyQosPolicy_initialize(&transportProperties);
    DDS_PropertyQosPolicy_initialize(&discoveryProperties);
    if (DDS_DomainParticipantPresentation_get_qos(&self->presentation, self, &qos, DDS_BOOLEAN_TRUE, worker) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "participant QoS");
    }
    if (DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(
            &qos.property, &transportProperties.value, "dds.transport.", __func__, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
            DDS_BOOLEAN_FALSE) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "transport properties from property qos");
    }
    if (DDS_PropertyQosPolicyHelper_get_properties(&qos.property, &discoveryProperties.value, "dds.discovery.") !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "discovery-plugin properties from property qos");
    }
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(self->presentation.presentationParticipant, &guid);
    QELClock *clock = DDS_DomainParticipant_select_internal_clockI(self->globals, &qos);
    if (clock == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "internal clock");
    } else if (DDS_DomainParticipantConfigurator_enable(&self->configurator, &guid, clock, self, &transportProperties,
                                                        &discoveryProperties, &qos.discovery.initial_peers,
                                                        worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "transport configurator");
    }
    DDS_PropertyQosPolicy_finalize(&transportProperties);
    DDS_PropertyQosPolicy_finalize(&discoveryProperties);
    DDS_DomainParticipantQos_finalize(&qos);
}
