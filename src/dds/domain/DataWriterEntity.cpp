#include <stddef.h>
#include <string.h>

#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/infrastructure/ReturnCode.h"
#include "log/CommonMessages.h"
#include "pres/participant/ServiceArguments.h"
#include "pres/psservice/PsService.h"
#include "pres/psservice/PsWriterI.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_DataWriter *DDS_DataWriter_from_entityI(DDS_Entity *entity)
{
    return entity == nullptr ? nullptr
                             : reinterpret_cast<DDS_DataWriter *>(reinterpret_cast<char *>(entity) -
                                                                  offsetof(DDS_DataWriter, entity));
}

DDS_Boolean DDS_DataWriter_is_enabledI(DDS_Entity *entity)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_entityI(entity);
    return writer != nullptr && writer->presentation_writer != nullptr &&
                   __atomic_load_n(&reinterpret_cast<PRESPsEndpointEntity *>(writer->presentation_writer)->state,
                                   __ATOMIC_ACQUIRE) == 1
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_InstanceHandle_t *DDS_DataWriter_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity)
{
    *handle = DDS_HANDLE_NIL;
    DDS_DataWriter *writer = DDS_DataWriter_from_entityI(entity);
    if (writer != nullptr && writer->presentation_writer != nullptr) {
        DDS_Entity_guid_to_instance_handleI(
            &reinterpret_cast<PRESPsEndpointEntity *>(writer->presentation_writer)->guid, handle);
    }
    return handle;
}

DDS_Boolean DDS_DataWriter_is_createdI(const DDS_DataWriter *writer)
{
    return writer != nullptr && __atomic_load_n(&writer->created, __ATOMIC_ACQUIRE) != 0 ? DDS_BOOLEAN_TRUE
                                                                                         : DDS_BOOLEAN_FALSE;
}

DDS_ReturnCode_t DDS_DataWriter_enableI(DDS_Entity *entity)
{
    if (DDS_Entity_is_enabledI(entity)) {
        return DDS_RETCODE_OK;
    }
    DDS_DataWriter *writer = DDS_DataWriter_from_entityI(entity);
    if (writer->publisher == nullptr || !DDS_Entity_is_enabledI(&writer->publisher->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_NOT_ENABLED_s, "parent publisher");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    if (writer->topic == nullptr || !DDS_Entity_is_enabledI(&writer->topic->entity)) {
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
    if (!PRESPsService_enableLocalEndpoint(writer->presentation_writer->service, &status, writer->presentation_writer,
                                           worker)) {
        return DDS_ReturnCode_from_presentation_retcode(status);
    }
    QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_TOPIC_LOG_ENABLED);
    DDS_MonitoringListener_call_slotI(writer->monitoring, DDS_MONITORING_SLOT_DATAWRITER_ENABLED, writer);
    return DDS_RETCODE_OK;
}

DDS_StatusMask DDS_DataWriter_get_status_changesI(DDS_Entity *entity)
{
    DDS_DataWriter *writer = DDS_DataWriter_from_entityI(entity);
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, entity->exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return 0;
    }
    return DDS_StatusMask_from_presentation_maskI(PRESPsWriter_getStatusChange(writer->presentation_writer, worker));
}

DDS_Topic *DDS_DataWriter_get_topic(DDS_DataWriter *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->topic;
}

DDS_Publisher *DDS_DataWriter_get_publisher(DDS_DataWriter *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return self->publisher;
}

DDS_ReturnCode_t DDS_DataWriter_get_listenerXI(DDS_DataWriter *self, DDS_DataWriterListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

void DDS_DataWriter_release_policiesI(DDS_DataWriter *writer)
{
    DDS_TransportSelectionQosPolicy_finalize(&writer->transport_selection);
    DDS_TransportUnicastQosPolicy_finalize(&writer->unicast);
    DDS_TransportEncapsulationQosPolicy_finalize(&writer->encapsulation);
    DDS_MultiChannelQosPolicy_finalize(&writer->multi_channel);
}

/* The release listener's pairs, by kind: the writer's is the seventh. */
#define DDS_DATAWRITER_RELEASE_LISTENER_INDEX 6

DDS_Boolean DDS_DataWriter_finalize_hookI(void *hookParameter, void *record, void *value)
{
    DDS_DataWriter *writer = static_cast<DDS_DataWriter *>(record);
    if (writer == nullptr || !DDS_DataWriter_is_createdI(writer)) {
        return DDS_BOOLEAN_TRUE;
    }
    const DDS_DomainParticipantFactoryHookNotification *listener =
        static_cast<const DDS_DomainParticipantFactoryHookNotification *>(hookParameter);
    const int index = DDS_DATAWRITER_RELEASE_LISTENER_INDEX;
    if (listener != nullptr && listener[index].callback != nullptr && DDS_Entity_is_user(&writer->entity)) {
        listener[index].callback(listener[index].userData, DDS_Entity_get_user_objectI(&writer->entity), value);
    }
    DDS_DataWriter_release_policiesI(writer);
    writer->created = 0;
    return DDS_BOOLEAN_TRUE;
}
