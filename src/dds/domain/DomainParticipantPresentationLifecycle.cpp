#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/ParticipantPresentation.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/DomainParticipantQos.h"
#include "netio/Configurator.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "transport/Transport.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_DomainParticipantPresentation_cache_irreversible_qos(const DDS_DomainParticipantQos *qos,
                                                                          DDS_DomainParticipantPresentation *self)
{
    if (DDS_TransportUnicastQosPolicy_copy(&self->defaultUnicast, &qos->default_unicast) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "default_unicast");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_TransportMulticastMappingQosPolicy_copy(&self->multicastMapping, &qos->multicast_mapping) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "multicast_mapping");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_DiscoveryQosPolicy_copy(&self->discovery, &qos->discovery) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "discovery");
        return DDS_RETCODE_ERROR;
    }
    self->wellKnownPorts = qos->wire_protocol.rtps_well_known_ports;
    self->reservedPortMask = qos->wire_protocol.rtps_reserved_port_mask;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_get_qos(DDS_DomainParticipantPresentation *self,
                                                           DDS_DomainParticipant *participant,
                                                           DDS_DomainParticipantQos *qos, DDS_Boolean setup,
                                                           REDAWorker *worker)
{
    PRESParticipantProperty *property = nullptr;
    if (QELOsapiHeap_allocateStructure(&property, PRESParticipantProperty) == nullptr) {
        return DDS_RETCODE_ERROR;
    }
    PRESParticipantProperty_getDefault(property);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    /* Without the buffers the setup lends, the property read leaves the variable members out. */
    if (setup &&
        DDS_DomainParticipantQos_setup_presentation_qosI(
            qos, property, DDS_DomainParticipant_get_participant_user_data_max_lengthI(participant),
            DDS_DomainParticipant_get_participant_property_list_max_lengthI(participant),
            DDS_DomainParticipant_get_participant_property_string_max_lengthI(participant)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "DDS_DomainParticipantQos");
        result = DDS_RETCODE_ERROR;
    } else if (!PRESParticipant_getProperty(self->presentationParticipant, property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "QoS");
        result = DDS_RETCODE_ERROR;
    } else if (DDS_DomainParticipantQos_from_presentation_qosI(qos, property) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "QoS");
        result = DDS_RETCODE_ERROR;
    } else if (DDS_TransportUnicastQosPolicy_copy(&qos->default_unicast, &self->defaultUnicast) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "default_unicast");
        result = DDS_RETCODE_ERROR;
    } else if (DDS_TransportMulticastMappingQosPolicy_copy(&qos->multicast_mapping, &self->multicastMapping) ==
               nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "multicast_mapping");
        result = DDS_RETCODE_ERROR;
    } else if (DDS_DiscoveryQosPolicy_copy(&qos->discovery, &self->discovery) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "discovery");
        result = DDS_RETCODE_ERROR;
    } else {
        qos->wire_protocol.rtps_well_known_ports = self->wellKnownPorts;
        qos->wire_protocol.rtps_reserved_port_mask = self->reservedPortMask;
    }
    if (setup && DDS_DomainParticipantQos_cleanup_presentation_qosI(property) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "finalize");
        result = DDS_RETCODE_ERROR;
    }
    QELOsapiHeap_freeStructure(property);
    return result;
}

/* IPv4 224.0.0.0/4 in the last four bytes, or an IPv6 multicast address. */
static DDS_Boolean DDS_DomainParticipantPresentation_isMulticastI(const QELNetioLocator &locator)
{
    static const unsigned char zeros[12] = {0};
    if (memcmp(locator.address, zeros, sizeof(zeros)) == 0 && (locator.address[12] & 0xF0) == 0xE0) {
        return DDS_BOOLEAN_TRUE;
    }
    return locator.address[0] == 0xFF ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_enable(DDS_DomainParticipantPresentation *self,
                                                          DDS_Long participantIndex,
                                                          const DDS_DomainParticipantQos *qos, DDS_Boolean *enabledNow,
                                                          REDAWorker *worker)
{
    (void)participantIndex;
    if (self->defaultUnicastLocators.count == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_DEFAULT_UNICAST_LOCATORS);
    }
    if (self->metatrafficUnicastLocators.count == 0 && self->metatrafficMulticastLocators.count == 0) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_PARTICIPANT_LOG_NO_DISCOVERY_LOCATORS);
    }
    for (DDS_Long i = 0; i < self->metatrafficMulticastLocators.count; ++i) {
        const QELNetioLocator &locator = self->metatrafficMulticastLocators.locator[i];
        if (!DDS_DomainParticipantPresentation_isMulticastI(locator)) {
            char text[HUVA_TRANSPORT_ADDRESS_STRING_BUFFER_SIZE] = {0};
            HUVA_Transport_Address_to_string(locator.address, text, sizeof(text));
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_INVALID_MULTICAST_GROUP_s, text);
            return DDS_RETCODE_ERROR;
        }
    }
    const DDS_Long capacity = qos->resource_limits.transport_info_list_max_length;
    PRESTransportInfoSeq transportInfo = {0, 0, nullptr};
    QELNetioTransportInfo *infos = nullptr;
    if (capacity == 0) {
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_PARTICIPANT_LOG_NO_TRANSPORT_INFO);
    } else {
        if (QELOsapiHeap_allocateArray(&infos, capacity, QELNetioTransportInfo) == nullptr) {
            return DDS_RETCODE_ERROR;
        }
        int32_t count = 0;
        if (!QELNetioConfigurator_getTransportInfo(self->configurator, infos, &count, capacity, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_TRANSPORT_INFO_FAILURE);
            QELOsapiHeap_freeArray(infos);
            return DDS_RETCODE_ERROR;
        }
        static_assert(sizeof(QELNetioTransportInfo) == sizeof(PRESTransportInfo), "one entry, two names");
        transportInfo.maximum = capacity;
        transportInfo.length = count;
        transportInfo.elements = reinterpret_cast<PRESTransportInfo *>(infos);
    }
    QELBool enabled = QEL_FALSE;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!PRESParticipant_enable(self->presentationParticipant, &enabled, &self->defaultUnicastLocators,
                                &self->metatrafficUnicastLocators, &self->metatrafficMulticastLocators, &transportInfo,
                                worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_CREATION_FAILURE_s, "enable");
        result = DDS_RETCODE_ERROR;
    }
    if (enabledNow != nullptr) {
        *enabledNow = enabled ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    if (infos != nullptr) {
        QELOsapiHeap_freeArray(infos);
    }
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_wakeup(DDS_DomainParticipantPresentation *self, REDAWorker *worker)
{
    if (self->presentationParticipant == nullptr) {
        return DDS_RETCODE_OK;
    }
    int32_t status = 0;
    if (!PRESParticipant_preShutdownWakeup(self->presentationParticipant, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "wake up participant core for shutdown");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_checkShutdownPrecondition(DDS_DomainParticipantPresentation *self,
                                                                             REDAWorker *worker)
{
    if (self->presentationParticipant != nullptr && PRESParticipant_hasTopic(self->presentationParticipant, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "participant has outstanding topics");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_prefinalize(DDS_DomainParticipantPresentation *self,
                                                               REDAWorker *worker)
{
    if (self->presentationParticipant == nullptr) {
        return DDS_RETCODE_OK;
    }
    int32_t status = 0;
    if (!PRESParticipant_shutdown(self->presentationParticipant, &status, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "shut down participant core");
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_finalize(DDS_DomainParticipantPresentation *self, REDAWorker *worker)
{
    if (self->presentationParticipant != nullptr) {
        int32_t status = 0;
        if (!PRESParticipant_delete(self->presentationParticipant, &status, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_DESTRUCTION_FAILURE_s, "participant core");
            return DDS_ReturnCode_from_presentation_retcode(status);
        }
        self->presentationParticipant = nullptr;
    }
    DDS_TransportUnicastQosPolicy_finalize(&self->defaultUnicast);
    DDS_TransportMulticastMappingQosPolicy_finalize(&self->multicastMapping);
    DDS_DiscoveryQosPolicy_finalize(&self->discovery);
    memset(self, 0, sizeof(*self));
    return DDS_RETCODE_OK;
}

DDS_Boolean
DDS_DomainParticipantPresentation_is_participant_index_explicit(const DDS_DomainParticipantPresentation *self)
{
    return self->participantIdExplicit;
}

DDS_Boolean DDS_DomainParticipantPresentation_is_locator_ping_disabled(const DDS_DomainParticipantPresentation *self)
{
    return self->locatorPingDisabled;
}
