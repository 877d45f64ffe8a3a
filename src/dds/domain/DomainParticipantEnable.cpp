#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantActivityI.h"
#include "dds/domain/ParticipantLocatorUpdate.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "osapi/Heap.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsService.h"
#include "transport/Transport.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

/* An absent property leaves the step on; a present one must read as true. */
static DDS_Boolean DDS_DomainParticipant_stepWantedI(const DDS_DomainParticipantQos *qos, const char *name)
{
    DDS_Property_t *property =
        DDS_PropertyQosPolicyHelper_lookup_property(const_cast<DDS_PropertyQosPolicy *>(&qos->property), name);
    return property == nullptr || PRESCommon_parseBooleanTrue(property->value) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

static void DDS_DomainParticipant_autoThrottleI(DDS_DomainParticipant *self, const DDS_DomainParticipantQos *qos)
{
    DDS_Property_t *property = DDS_PropertyQosPolicyHelper_lookup_property(
        const_cast<DDS_PropertyQosPolicy *>(&qos->property), "dds.domain_participant.auto_throttle.enable");
    if (property == nullptr || !PRESCommon_parseBooleanTrue(property->value)) {
        return;
    }
    const uint64_t spins =
        DDS_DomainParticipantFactory_get_spin_per_usec(DDS_DomainParticipant_get_participant_factoryI(self));
    if (spins == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_AUTO_THROTTLE);
        return;
    }
    PRESPsService_setSpinsPerMicrosecond(self->service.service, (uint32_t)spins, (uint32_t)(spins >> 32));
}

/* The transports and discovery plug-ins from the participant's properties; OK or the failing step's code. */
static DDS_ReturnCode_t DDS_DomainParticipant_enableTransportsI(DDS_DomainParticipant *self,
                                                                DDS_DomainParticipantQos *qos, REDAWorker *worker)
{
    DDS_PropertyQosPolicy transportProperties;
    DDS_PropertyQosPolicy discoveryProperties;
    DDS_PropertyQosPolicy_initialize(&transportProperties);
    DDS_PropertyQosPolicy_initialize(&discoveryProperties);
    DDS_ReturnCode_t result = DDS_PropertyQosPolicyHelper_copy_properties_with_prefixI(
        &qos->property, &transportProperties.value, "dds.transport.", __func__, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE,
        DDS_BOOLEAN_FALSE);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "transport properties from property qos");
    } else if ((result = DDS_PropertyQosPolicyHelper_get_properties(&qos->property, &discoveryProperties.value,
                                                                    "dds.discovery.")) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "discovery-plugin properties from property qos");
    } else {
        QELClock *clock = DDS_DomainParticipant_select_internal_clockI(self->globals, qos);
        MIGRtpsGuid guid;
        PRESParticipant_getGuid(self->presentation.presentationParticipant, &guid);
        if (clock == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "internal clock");
            result = DDS_RETCODE_ERROR;
        } else if ((result = DDS_DomainParticipantConfigurator_enable(
                        &self->configurator, &guid, clock, self, &transportProperties, &discoveryProperties,
                        &qos->discovery.initial_peers, worker)) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "transport configurator");
        }
    }
    DDS_PropertyQosPolicy_finalize(&transportProperties);
    DDS_PropertyQosPolicy_finalize(&discoveryProperties);
    return result;
}

/* An index and its entry ports: OK, or the reservation's failure (logged with its advice). */
static DDS_ReturnCode_t DDS_DomainParticipant_reserveIndexI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    if (DDS_DomainParticipantPresentation_are_entryports_reserved(&self->presentation)) {
        return DDS_RETCODE_OK;
    }
    const DDS_Boolean explicitIndex =
        DDS_DomainParticipantPresentation_is_participant_index_explicit(&self->presentation);
    const DDS_ReturnCode_t result = DDS_DomainParticipant_reserve_participant_index_entryports(self, worker);
    if (result == DDS_RETCODE_OK) {
        return result;
    }
    if (result == DDS_RETCODE_NO_DATA) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_VALID_LOCATORS);
        if (explicitIndex) {
            return DDS_RETCODE_OK;
        }
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s,
                "\n  [NOTE: If the participant is running on a machine where the network interfaces can change, you "
                "should manually set wire protocol's participant id]");
        return result;
    }
    if (explicitIndex) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INDEX_IN_USE_d, (int)self->presentation.participantId);
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_AUTOMATIC_INDEX_FAILED_s,
                "\n  [NOTE: On Windows, verify at least one network interface is enabled.]");
    }
    return result;
}

/* Discovery, the presentation participant, the service and the channels, in order; OK or the first failure. */
static DDS_ReturnCode_t DDS_DomainParticipant_enablePartsI(DDS_DomainParticipant *self, DDS_DomainParticipantQos *qos,
                                                           REDAWorker *worker)
{
    PRESParticipant *presentationParticipant = self->presentation.presentationParticipant;
    const DDS_Duration_t &period = qos->discovery_config.default_domain_announcement_period;
    const DDS_Boolean broadcast = (qos->transport_builtin.mask & 0x1u) != 0 &&
                                  period.sec != DDS_DURATION_INFINITE_SEC &&
                                  period.nanosec != DDS_DURATION_INFINITE_NSEC;
    DDS_ReturnCode_t result = DDS_DomainParticipantDiscovery_enableI(
        &self->discovery, broadcast, &self->presentation.discovery.initial_peers, &self->presentation.wellKnownPorts,
        presentationParticipant, self->configurator.netio_configurator, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "discovery");
        return result;
    }
    DDS_Boolean enabledNow = DDS_BOOLEAN_FALSE;
    result =
        DDS_DomainParticipantPresentation_enable(&self->presentation, self->participantIndex, qos, &enabledNow, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "participant");
        return result;
    }
    if ((result = DDS_DomainParticipantService_enable(&self->service, worker)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "service");
        return result;
    }
    if (DDS_DomainParticipant_stepWantedI(qos, "dds.domain_participant.auto_enable_builtin_entities") &&
        (result = DDS_Builtin_enableI(&self->builtin, self, enabledNow)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "builtin entities");
        return result;
    }
    if (self->trustPluginsChannel.channel != nullptr &&
        (result = DDS_DomainParticipantTrustPluginsChannel_enableI(&self->trustPluginsChannel, presentationParticipant,
                                                                   worker)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "trust plugins channel");
        return result;
    }
    if (DDS_DomainParticipant_stepWantedI(qos, "dds.domain_participant.auto_enable_liveliness") &&
        (result = DDS_DomainParticipantLiveliness_enableI(&self->liveliness, presentationParticipant, worker)) !=
            DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "liveliness");
        return result;
    }
    if (self->locatorPing.channel != nullptr &&
        (result = DDS_DomainParticipantLocatorPing_enableI(&self->locatorPing, presentationParticipant, worker)) !=
            DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ENABLE_FAILURE_s, "locator ping");
        return result;
    }
    if (!PRESParticipant_postEnable(presentationParticipant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "PRESParticipant_postEnable");
        return DDS_RETCODE_ERROR;
    }
    DDS_DomainParticipantMonitoring *monitoring = DDS_DomainParticipant_get_monitoringI(self);
    if (monitoring != nullptr && self->monitoringListenerRecord.callbacks[0] != nullptr) {
        self->monitoringListenerRecord.callbacks[0](self, self->monitoringListenerRecord.listener_data);
    }
    int32_t status = 0;
    /* The participant stays enabled; the entities that could not follow it make enabling report the failure. */
    if (enabledNow && !PRESParticipant_enableAllEntities(presentationParticipant, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "enable");
        return DDS_RETCODE_ERROR;
    }
    if (enabledNow && monitoring != nullptr) {
        DDS_DomainParticipantMonitoring_participantNotifyEnableContainedEntities(monitoring, self);
    }
    /* The transports keep their own copy of the listener; a participant without it only misses interface changes. */
    const HUVA_Transport_Listener networkListener = {self, DDS_DomainParticipant_onNetworkInterfaceChanged};
    if (DDS_DomainParticipantConfigurator_setup_transports_listener(&self->configurator, &networkListener) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "installing transport listener");
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_TOPIC_LOG_ENABLED);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipant_enableI(DDS_DomainParticipant *self)
{
    DDS_DomainParticipantActivity activity(self, DDS_PARTICIPANT_ACTIVITY_ENABLE, nullptr);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    DDS_DomainParticipantQos *qos = nullptr;
    QELOsapiHeap_allocateStructure(&qos, DDS_DomainParticipantQos);
    if (qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "participant qos");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DomainParticipantQos_initialize(qos) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "participant qos");
        QELOsapiHeap_freeStructure(qos);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    bool transportsKept = false;
    if (DDS_DomainParticipant_is_enabledI(self)) {
        DDS_DomainParticipantQos_finalize(qos);
        QELOsapiHeap_freeStructure(qos);
        return DDS_RETCODE_OK;
    }
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->concurrency.tableEA, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else if ((result = DDS_DomainParticipant_get_qosI(self, qos, DDS_BOOLEAN_TRUE)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "participant QoS");
    } else {
        DDS_DomainParticipant_autoThrottleI(self, qos);
        if (self->configurator.state != 1) {
            result = DDS_DomainParticipant_enableTransportsI(self, qos, worker);
        }
        if (result == DDS_RETCODE_OK) {
            result = DDS_DomainParticipant_reserveIndexI(self, worker);
        }
        if (result == DDS_RETCODE_OK) {
            /* From here on the transports stay whatever happens. */
            transportsKept = true;
            result = DDS_DomainParticipant_enablePartsI(self, qos, worker);
        }
    }
    DDS_DomainParticipantPresentation_release_builtin_entryports(&self->presentation, worker);
    if (result != DDS_RETCODE_OK && !transportsKept) {
        DDS_DomainParticipantPresentation_release_user_entryports(&self->presentation, worker);
        if (DDS_DomainParticipantPresentation_wait_for_released_entryports(&self->presentation, nullptr, worker) ==
                DDS_RETCODE_OK &&
            DDS_DomainParticipantConfigurator_disable(&self->configurator, worker) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "disable transport configurator");
        }
    }
    DDS_DomainParticipantQos_finalize(qos);
    QELOsapiHeap_freeStructure(qos);
    return result;
}
