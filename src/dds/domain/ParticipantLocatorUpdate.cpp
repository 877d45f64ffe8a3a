#include <string.h>

#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/ParticipantLocatorUpdate.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/PluginGlueLogI.h"
#include "dds/infrastructure/ReturnCode.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/ParticipantProperty.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "netio/Locator.h"
#include "osapi/Heap.h"
#include "pres/participant/Participant.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

namespace {

/* After an interface change every list may hold this many, whatever the first reservation kept. */
const DDS_Long kUpdatedUnicastLocatorsMax = DDS_PARTICIPANT_ANNOUNCED_LOCATORS_MAX;

DDS_Boolean isDestroying(DDS_DomainParticipant *self)
{
    return __atomic_load_n(&self->destroying, __ATOMIC_ACQUIRE);
}

/*
 * A new list's entry ports replace the old ones only when all could be
 * opened; otherwise the old ports and cache stay while the property already
 * announces the new list.
 */
void replaceUnicastEntryports(DDS_DomainParticipantPresentation *self, const PRESLocatorQosPolicy *locators,
                              PRESLocatorQosPolicy *cache, DDS_DomainParticipantEntryportList *held,
                              const char *aliases, const char *failure, REDAWorker *worker)
{
    DDS_DomainParticipantEntryportList fresh;
    memset(&fresh, 0, sizeof(fresh));
    if (DDS_DomainParticipantPresentation_add_entryport_list(locators, &fresh, self, aliases, worker)) {
        DDS_DomainParticipantPresentation_remove_entryport_list(self, held, worker);
        *cache = *locators;
        *held = fresh;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, failure);
    }
}

/* Unicast locators of an endpoint with unicast settings or a transport selection; 0 or the computation's code. */
DDS_ReturnCode_t recomputeUnicast(DDS_DomainParticipant *participant, DDS_TransportUnicastQosPolicy *unicast,
                                  DDS_TransportSelectionQosPolicy *selection, DDS_Octet builtinPort,
                                  PRESLocatorQosPolicy *locators, const char *enabledTransports, REDAWorker *worker)
{
    if (DDS_TransportUnicastSettingsSeq_get_length(&unicast->value) == 0 &&
        DDS_StringSeq_get_length(&selection->enabled_transports) == 0) {
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipantPresentation &presentation = participant->presentation;
    const DDS_ReturnCode_t result = DDS_TransportUnicastQosPolicy_to_default_locators(
        unicast, locators, presentation.maxAnnouncedLocatorListSize, participant->domainId,
        DDS_DomainParticipant_get_participant_indexI(participant), &presentation.wellKnownPorts, enabledTransports,
        presentation.configurator, builtinPort ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE, worker);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_UNICAST_LOCATORS_FAILURE);
    }
    return result;
}

/* Walks one kind of local endpoint; 0, or the first failure's code (1 when the walk cannot start). */
template <typename Update>
DDS_Long updateEndpoints(PRESPsService *service, bool readers, const char *iteratorName, const char *failure,
                         Update update, REDAWorker *worker)
{
    int32_t status = 0;
    REDACursor *iterator = readers ? PRESPsService_getLocalReaderIterator(service, &status, worker)
                                   : PRESPsService_getLocalWriterIterator(service, &status, worker);
    if (iterator == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, iteratorName);
        return 1;
    }
    DDS_Long result = 0;
    for (;;) {
        int32_t anonymous = 0;
        int32_t reliable = 0;
        PRESPsEndpointEntity *endpoint =
            readers ? PRESPsService_getNextLocalReader(service, &status, &anonymous, &reliable, iterator)
                    : PRESPsService_getNextLocalWriter(service, &status, &anonymous, &reliable, iterator);
        if (endpoint == nullptr) {
            break;
        }
        if (endpoint->ddsObject == nullptr) {
            continue;
        }
        result = update(&endpoint->head);
        if (result != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_UPDATE_LOCATORS_FAILURE_s, failure);
            break;
        }
    }
    PRESPsService_finishIterator(nullptr, iterator);
    return result;
}

} // namespace

DDS_EntityQosPresentationCapacity DDS_DomainParticipant_endpoint_capacityI(DDS_DomainParticipant *participant,
                                                                           bool writer)
{
    const DDS_DomainParticipantCachedLimits &limits = participant->cachedLimits;
    DDS_EntityQosPresentationCapacity capacity;
    capacity.userDataMaxLength = writer ? limits.writer_user_data_max_length : limits.reader_user_data_max_length;
    capacity.propertyListMaxLength =
        writer ? limits.writer_property_list_max_length : limits.reader_property_list_max_length;
    capacity.propertyStringMaxLength =
        writer ? limits.writer_property_string_max_length : limits.reader_property_string_max_length;
    capacity.dataTagListMaxLength =
        writer ? limits.writer_data_tag_list_max_length : limits.reader_data_tag_list_max_length;
    capacity.dataTagStringMaxLength =
        writer ? limits.writer_data_tag_string_max_length : limits.reader_data_tag_string_max_length;
    capacity.endpointGroupMaxCount = limits.max_endpoint_groups;
    capacity.endpointGroupMaxCharacters = limits.max_endpoint_group_cumulative_characters;
    return capacity;
}

void DDS_DomainParticipant_onNetworkInterfaceChanged(void *listenerData, HUVA_Transport_Plugin *,
                                                     const HUVA_Transport_IP_Interface_t *)
{
    DDS_DomainParticipant *self = static_cast<DDS_DomainParticipant *>(listenerData);
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, QEL_LOG_ANY_s, "network change detected");
    /* Destruction takes the lock to set the flag: a participant going away is not waited for. */
    if (self == nullptr || isDestroying(self)) {
        return;
    }
    DDS_Entity *entity = DDS_DomainParticipant_as_entityI(self);
    if (DDS_Entity_lock(entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_LOCK_ENTITY_FAILURE);
        return;
    }
    if (!isDestroying(self) && DDS_Entity_is_enabledI(entity)) {
        REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
        if (worker == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "worker");
        } else if (DDS_DomainParticipant_update_participant_locatorsI(worker, self) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_UPDATE_LOCATORS_FAILURE_s, "update participant locators");
        } else if (DDS_DomainParticipant_update_local_endpoint_locatorsI(worker, self) != 0) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_UPDATE_LOCATORS_FAILURE_s, "update endpoint locators");
        }
    }
    if (DDS_Entity_unlock(entity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_UNLOCK_ENTITY_FAILURE);
    }
}

DDS_Long DDS_DomainParticipant_update_participant_locatorsI(REDAWorker *worker, DDS_DomainParticipant *participant)
{
    if (DDS_DomainParticipantPresentation_update_participant_locatorsI(
            &participant->presentation, participant, DDS_DomainParticipant_get_participant_indexI(participant),
            worker) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PLUGIN_GLUE_LOG_UPDATE_LOCATORS_FAILURE_s, "participant locators");
        return 1;
    }
    return 0;
}

DDS_ReturnCode_t DDS_DomainParticipantPresentation_update_participant_locatorsI(DDS_DomainParticipantPresentation *self,
                                                                                DDS_DomainParticipant *participant,
                                                                                DDS_Long participantIndex,
                                                                                REDAWorker *worker)
{
    PRESParticipantProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESParticipantProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_OUT_OF_RESOURCES_s, "participant property");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    memset(property, 0, sizeof(*property));
    DDS_DomainParticipantQos qos;
    DDS_DomainParticipantQos_initialize(&qos);
    const DDS_DomainParticipantCachedLimits &limits = participant->cachedLimits;
    DDS_ReturnCode_t result = DDS_DomainParticipantQos_setup_presentation_qosI(
        &qos, property, limits.participant_user_data_max_length, limits.participant_property_list_max_length,
        limits.participant_property_string_max_length);
    PRESLocatorQosPolicy locators;
    memset(&locators, 0, sizeof(locators));
    char aliases[QEL_NETIO_ALIAS_LIST_LENGTH_MAX + 1] = {0};
    do {
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "DDS_DomainParticipantQos");
            break;
        }
        if (!PRESParticipant_getProperty(self->presentationParticipant, property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "PRESParticipant QoS");
            result = DDS_RETCODE_ERROR;
            break;
        }
        result = DDS_TransportUnicastQosPolicy_to_default_locators(
            &self->defaultUnicast, &locators, kUpdatedUnicastLocatorsMax, self->domainId, participantIndex,
            &self->wellKnownPorts, "", self->configurator, DDS_BOOLEAN_FALSE, worker);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "default unicast locators");
            break;
        }
        property->defaultUnicastLocators = locators;
        replaceUnicastEntryports(self, &locators, &self->defaultUnicastLocators, &self->userUnicastEntryports, "",
                                 "default unicast entryports", worker);

        result = (DDS_ReturnCode_t)DDS_DiscoveryQosPolicy_to_unicast_locators(
            &self->discovery.enabled_transports, &locators, aliases, &self->wellKnownPorts, kUpdatedUnicastLocatorsMax,
            self->domainId, participantIndex, self->configurator, worker);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "metatraffic unicast locators");
            break;
        }
        property->metatrafficUnicastLocators = locators;
        replaceUnicastEntryports(self, &locators, &self->metatrafficUnicastLocators, &self->builtinUnicastEntryports,
                                 aliases, "metatraffic unicast entryports", worker);

        result = (DDS_ReturnCode_t)DDS_DiscoveryQosPolicy_to_multicast_locators(
            &self->discovery, &locators, aliases, &self->wellKnownPorts, 1, self->domainId, self->configurator, worker);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "metatraffic multicast locators");
            break;
        }
        property->metatrafficMulticastLocators = locators;
        if (locators.count > 0) {
            REDAWeakReference fresh = REDA_WEAK_REFERENCE_INITIALIZER;
            if (DDS_DomainParticipantPresentation_add_entryport(&locators.locator[0], worker, &fresh, self, nullptr)) {
                DDS_DomainParticipantPresentation_remove_entryport(self, &self->builtinMulticastEntryport, worker);
                self->metatrafficMulticastLocators = locators;
                self->builtinMulticastEntryport = fresh;
            } else {
                QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "metatraffic multicast entryports");
            }
        }
        /* The default multicast list stays as announced: nothing here derives it anew. */
        int32_t status = 0;
        if (!PRESParticipant_setProperty(self->presentationParticipant, &status, property, worker)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "participant QoS");
            result = DDS_ReturnCode_from_presentation_retcode(status);
            break;
        }
    } while (false);
    DDS_DomainParticipantQos_cleanup_presentation_qosI(property);
    DDS_DomainParticipantQos_finalize(&qos);
    QELOsapiHeap_freeStructure(property);
    return result;
}

DDS_Long DDS_DomainParticipant_update_local_endpoint_locatorsI(REDAWorker *worker, DDS_DomainParticipant *participant)
{
    PRESPsService *service = participant->service.service;
    if (service == nullptr) {
        return 1;
    }
    const DDS_Long readers = updateEndpoints(
        service, true, "presReader iterator", "reader locators",
        [&](PRESLocalEndpoint *endpoint) {
            return (DDS_Long)DDS_DomainParticipant_update_local_reader_locatorsI(worker, endpoint, participant);
        },
        worker);
    if (readers != 0) {
        return readers;
    }
    return updateEndpoints(
        service, false, "writer iterator", "writer locators",
        [&](PRESLocalEndpoint *endpoint) {
            return (DDS_Long)DDS_DomainParticipant_update_local_writer_locatorsI(worker, endpoint, participant);
        },
        worker);
}

DDS_ReturnCode_t DDS_DomainParticipant_update_local_writer_locatorsI(REDAWorker *worker, PRESLocalEndpoint *endpoint,
                                                                     DDS_DomainParticipant *participant)
{
    DDS_DataWriter *writer =
        static_cast<DDS_DataWriter *>(reinterpret_cast<PRESPsEndpointEntity *>(endpoint)->ddsObject);
    PRESPsWriterProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESPsWriterProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "prepare QoS");
        return DDS_RETCODE_ERROR;
    }
    memset(property, 0, sizeof(*property));
    DDS_DataWriterQos qos;
    DDS_DataWriterQos_initialize(&qos);
    const DDS_EntityQosPresentationCapacity capacity = DDS_DomainParticipant_endpoint_capacityI(participant, true);
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    PRESService *table = &participant->service.service->table;
    int32_t status = 0;
    if (DDS_DataWriterQos_setup_presentation_qosI(&qos, &property->qos, &capacity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "prepare QoS");
    } else if (!PRESPsService_getLocalEndpointProperty(table, property, endpoint, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "writer property");
    } else if ((result = recomputeUnicast(participant, &writer->unicast, &writer->transport_selection,
                                          writer->builtin_entity, &property->qos.unicastLocators,
                                          property->qos.enabledTransports, worker)) != DDS_RETCODE_OK) {
    } else if (!PRESPsService_setLocalEndpointProperty(table, &status, endpoint, property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "writer property");
        result = DDS_ReturnCode_from_presentation_retcode(status);
    }
    DDS_DataWriterQos_cleanup_presentation_qosI(&property->qos);
    DDS_DataWriterQos_finalize(&qos);
    QELOsapiHeap_freeStructure(property);
    return result;
}

DDS_ReturnCode_t DDS_DomainParticipant_update_local_reader_locatorsI(REDAWorker *worker, PRESLocalEndpoint *endpoint,
                                                                     DDS_DomainParticipant *participant)
{
    DDS_DataReader *reader =
        static_cast<DDS_DataReader *>(reinterpret_cast<PRESPsEndpointEntity *>(endpoint)->ddsObject);
    PRESPsReaderProperty *property = nullptr;
    QELOsapiHeap_allocateStructure(&property, PRESPsReaderProperty);
    if (property == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "prepare QoS");
        return DDS_RETCODE_ERROR;
    }
    memset(property, 0, sizeof(*property));
    DDS_DataReaderQos qos;
    DDS_DataReaderQos_initialize(&qos);
    const DDS_EntityQosPresentationCapacity capacity = DDS_DomainParticipant_endpoint_capacityI(participant, false);
    DDS_ReturnCode_t result = DDS_RETCODE_ERROR;
    PRESService *table = &participant->service.service->table;
    DDS_DomainParticipantPresentation &presentation = participant->presentation;
    int32_t status = 0;
    if (DDS_DataReaderQos_setup_presentation_qosI(&qos, &property->qos, &capacity) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "prepare QoS");
    } else if (!PRESPsService_getLocalEndpointProperty(table, property, endpoint, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "reader property");
    } else if ((result = recomputeUnicast(participant, &reader->unicast, &reader->transport_selection,
                                          reader->builtin_entity, &property->qos.unicastLocators,
                                          property->qos.enabledTransports, worker)) != DDS_RETCODE_OK) {
    } else if ((result = DDS_TransportMulticastQosPolicy_to_locators(
                    &reader->multicast, &property->qos.multicastLocators, 1, participant->domainId,
                    &presentation.wellKnownPorts, property->qos.enabledTransports, presentation.configurator,
                    worker)) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_PARTICIPANT_LOG_MULTICAST_LOCATORS_FAILURE);
    } else if (!PRESPsService_setLocalEndpointProperty(table, &status, endpoint, property, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "reader property");
        result = DDS_ReturnCode_from_presentation_retcode(status);
    }
    DDS_DataReaderQos_cleanup_presentation_qosI(&property->qos);
    DDS_DataReaderQos_finalize(&qos);
    QELOsapiHeap_freeStructure(property);
    return result;
}
