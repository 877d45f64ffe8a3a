#include <string.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GroupEntityI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_Entity_get_participantI(&self->entity);
}

DDS_ReturnCode_t DDS_Publisher_get_listenerXI(DDS_Publisher *self, DDS_PublisherListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, DDS_PublisherQos *qos)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    PRESPsWriterGroupProperty property;
    memset(&property, 0, sizeof(property));
    char partitionBuffer[256];
    property.partition.buffer = partitionBuffer;
    property.partition.maximum = (DDS_Long)sizeof(partitionBuffer);
    if (DDS_PublisherQos_setup_presentation_qosI(
            qos, &property, DDS_DomainParticipant_get_publisher_group_data_max_lengthI(participant)) !=
        DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "prepare QoS");
        DDS_PublisherQos_cleanup_presentation_qosI(&property);
        return DDS_RETCODE_ERROR;
    }
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!PRESPsService_getGroupProperty(&self->group->service->table, &property, &self->group->head, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "QoS");
        result = DDS_RETCODE_ERROR;
    } else {
        /* The group keeps neither: they are the record's copies of what the publisher was created with. */
        qos->exclusive_area = self->exclusive_area;
        qos->builtin = self->vendor_specific;
        if (DDS_PublisherQos_from_presentation_qos(qos, &property) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "QoS");
            result = DDS_RETCODE_ERROR;
        }
    }
    DDS_PublisherQos_cleanup_presentation_qosI(&property);
    return result;
}

DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self, DDS_DataWriterQos *qos,
                                                                       const char *topicName)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->default_datawriter_qos_profile.set) {
        const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_get_datawriter_qos_from_profile_w_topic_name(
            DDS_Entity_get_participant_factoryI(&self->entity), qos, self->default_datawriter_qos_profile.library_name,
            self->default_datawriter_qos_profile.profile_name, topicName);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_PLAIN_s, "get datawriter qos from profile with topic name");
        }
        return result;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, 6, "Writer");
    const DDS_ReturnCode_t result = DDS_DataWriterQos_copy(qos, &self->default_datawriter_qos);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}

DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self, DDS_DataWriterQos *datawriterQos,
                                                   const DDS_TopicQos *topicQos)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (datawriterQos == nullptr || topicQos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                datawriterQos == nullptr ? "datawriter_qos" : "topic_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataWriterQos_copy_from_topic_qosI(datawriterQos, topicQos);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEntity_delete_contained_entitiesI(
        &self->entity, self->group, DDS_ENTITY_LISTENER_SLOT_BEFORE_PUBLISHER_DELETE_CONTAINED, [](DDS_Entity *entity) {
            DDS_Publisher *publisher = DDS_Publisher_from_entityI(entity);
            DDS_MonitoringListener_call_slotI(publisher->monitoring,
                                              DDS_MONITORING_SLOT_PUBLISHER_BEFORE_DELETE_CONTAINED, publisher);
            DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(
                DDS_DomainParticipant_get_monitoringI(DDS_Entity_get_participantI(entity)), publisher);
        });
}
