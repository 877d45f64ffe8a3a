#include <stddef.h>
#include <string.h>

#include "dds/domain/ContentFilteredTopic.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsReader.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_DataReader *DDS_DataReader_from_entityI(DDS_Entity *entity)
{
    return entity == nullptr ? nullptr
                             : reinterpret_cast<DDS_DataReader *>(reinterpret_cast<char *>(entity) -
                                                                  offsetof(DDS_DataReader, entity));
}

DDS_Boolean DDS_DataReader_is_enabledI(DDS_Entity *entity)
{
    DDS_DataReader *reader = DDS_DataReader_from_entityI(entity);
    return reader != nullptr && reader->presentation_reader != nullptr &&
                   __atomic_load_n(&reinterpret_cast<PRESPsEndpointEntity *>(reader->presentation_reader)->state,
                                   __ATOMIC_ACQUIRE) == 1
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_InstanceHandle_t *DDS_DataReader_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    *handle = DDS_HANDLE_NIL;
    DDS_DataReader *reader = DDS_DataReader_from_entityI(entity);
    if (reader != nullptr && reader->presentation_reader != nullptr) {
        DDS_Entity_guid_to_instance_handleI(
            &reinterpret_cast<PRESPsEndpointEntity *>(reader->presentation_reader)->guid, handle);
    }
    return handle;
}

DDS_Boolean DDS_DataReader_is_createdI(const DDS_DataReader *reader)
{
    return reader != nullptr && __atomic_load_n(&reader->created, __ATOMIC_ACQUIRE) != 0 ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DataReader_enableI(DDS_Entity *entity)
{
    if (DDS_Entity_is_enabledI(entity)) {
        return DDS_RETCODE_OK;
    }
    DDS_DataReader *reader = DDS_DataReader_from_entityI(entity);
    if (reader->subscriber == nullptr || !DDS_Entity_is_enabledI(&reader->subscriber->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_NOT_ENABLED_s, "parent subscriber");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_Topic *topic = nullptr;
    if (reader->topic_description != nullptr) {
        topic = DDS_Topic_narrow(reader->topic_description);
        /*
         * A reader of a content-filtered topic reads the related topic: until that topic is enabled the reader
         * cannot be, and saying so here spares a presentation failure reported as an error.
         */
        DDS_ContentFilteredTopic *filtered =
            topic == nullptr ? DDS_ContentFilteredTopic_narrow(reader->topic_description) : nullptr;
        if (filtered != nullptr) {
            topic = DDS_ContentFilteredTopic_get_related_topic(filtered);
        }
    }
    if (topic != nullptr && !DDS_Entity_is_enabledI(&topic->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_NOT_ENABLED_s, "associated topic");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t status = 0;
    if (!PRESPsService_enableLocalEndpoint(reader->presentation_reader->service, &status, reader->presentation_reader,
                                           worker)) {
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_TOPIC_LOG_ENABLED);
    DDS_MonitoringListener_call_slotI(reader->monitoring, DDS_MONITORING_SLOT_DATAREADER_ENABLED, reader);
    return DDS_RETCODE_OK;
}

DDS_StatusMask DDS_DataReader_get_status_changesI(DDS_Entity *entity)
{
    DDS_DataReader *reader = DDS_DataReader_from_entityI(entity);
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, entity->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return 0;
    }
    return DDS_StatusMask_from_presentation_maskI(PRESPsReader_getStatusChange(reader->presentation_reader, worker));
}

DDS_TopicDescription *DDS_DataReader_get_topicdescription(DDS_DataReader *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topic_description;
}

DDS_Subscriber *DDS_DataReader_get_subscriber(DDS_DataReader *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->subscriber;
}

DDS_ReturnCode_t DDS_DataReader_get_listenerXI(DDS_DataReader *self, DDS_DataReaderListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

void DDS_DataReader_release_policiesI(DDS_DataReader *reader)
{
    DDS_TransportSelectionQosPolicy_finalize(&reader->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&reader->unicast);
    DDS_TransportMulticastQosPolicy_finalize(&reader->multicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&reader->encapsulation);
    DDS_DataRepresentationQosPolicy_finalize(&reader->representation);
}

/* The release listener's pairs, by kind: the reader's is the sixth. */
#define DDS_DATAREADER_RELEASE_LISTENER_INDEX 5

DDS_Boolean DDS_DataReader_finalize_hookI(void *hookParameter, void *record, void *value)
{
    DDS_DataReader *reader = static_cast<DDS_DataReader *>(record);
    if (reader == nullptr || !DDS_DataReader_is_createdI(reader)) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_DomainParticipantFactoryHookNotification *listener =
        static_cast<const DDS_DomainParticipantFactoryHookNotification *>(hookParameter);
    const int index = DDS_DATAREADER_RELEASE_LISTENER_INDEX;
    if (listener != nullptr && listener[index].callback != nullptr && DDS_Entity_is_user(&reader->entity)) {
        listener[index].callback(listener[index].userData, DDS_Entity_get_user_objectI(&reader->entity), value);
    }
    DDS_DataReader_release_policiesI(reader);
    reader->created = 0;
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_DataReader_get_property_change_epoch(DDS_DataReader *self, DDS_LongLong *epoch)
{
    if (self == nullptr || epoch == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "property_change_epoch");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    int32_t reason = 0;
    int64_t value = 0;
    PRESPsService *service = reinterpret_cast<PRESPsService *>(self->presentation_reader->service);
    if (!PRESPsService_getLocalEndpointPropertyChangeEpoch(service, &reason, &value, self->presentation_reader,
                                                           worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "reader property change epoch");
        return DDS_ReturnCode_from_presentation_retcode(reason);
    }
    *epoch = (DDS_LongLong)value;
    return DDS_RETCODE_OK;
}
