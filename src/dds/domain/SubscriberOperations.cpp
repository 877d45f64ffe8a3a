#include <string.h>

#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/GroupEntityI.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "log/CommonMessages.h"
#include "pres/psservice/PsService.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return nullptr;
    }
    return DDS_Entity_get_participantI(&self->entity);
}

DDS_ReturnCode_t DDS_Subscriber_get_listenerXI(DDS_Subscriber *self, DDS_SubscriberListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *listener = self->listener;
    return DDS_RETCODE_OK;
}

typedef const DDS_SubscriberListener *(*DDS_SubscriberListenerHook)(DDS_SubscriberListener *scratch,
                                                                    DDS_Subscriber *subscriber, void *listenerData);

DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self, DDS_SubscriberListener *listener)
{
    if (self == nullptr || listener == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "listener");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_EntityHookPair hooks = DDS_EntityHooks_getI(DDS_Entity_get_participant_factoryI(&self->entity),
                                                          DDS_ENTITY_LISTENER_SLOT_SUBSCRIBER_LISTENER);
    if (hooks.before != nullptr) {
        DDS_SubscriberListener scratch;
        memset(&scratch, 0, sizeof(scratch));
        const DDS_SubscriberListener *chosen =
            reinterpret_cast<DDS_SubscriberListenerHook>(hooks.before)(&scratch, self, hooks.listenerData);
        if (chosen != nullptr) {
            *listener = *chosen;
            return DDS_RETCODE_OK;
        }
    }
    return DDS_Subscriber_get_listenerXI(self, listener);
}

DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, DDS_SubscriberQos *qos)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_GET_QOS, 0, nullptr);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    PRESPsReaderGroupProperty property;
    memset(&property, 0, sizeof(property));
    char partitionBuffer[256];
    property.partition.buffer = partitionBuffer;
    property.partition.maximum = (DDS_Long)sizeof(partitionBuffer);
    if (qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "qos");
        result = DDS_RETCODE_BAD_PARAMETER;
    } else if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE,
                                                          nullptr, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        result = DDS_RETCODE_ILLEGAL_OPERATION;
    } else if (DDS_SubscriberQos_setup_presentation_qosI(
                   qos, &property, DDS_DomainParticipant_get_subscriber_group_data_max_lengthI(participant)) !=
               DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "prepare QoS");
        result = DDS_RETCODE_ERROR;
    } else if (!PRESPsService_getGroupProperty(&self->group->service->table, &property, &self->group->head, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "QoS");
        result = DDS_RETCODE_ERROR;
    } else {
        /* The group keeps neither: they are the record's copies of what the subscriber was created with. */
        qos->exclusive_area = self->exclusive_area;
        qos->builtin = self->vendor_specific;
        if (DDS_SubscriberQos_from_presentation_qos(qos, &property) != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "QoS");
            result = DDS_RETCODE_ERROR;
        }
    }
    DDS_SubscriberQos_cleanup_presentation_qosI(&property);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_GET_QOS);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}

DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(DDS_Subscriber *self, DDS_DataReaderQos *qos,
                                                                        const char *topicName)
{
    if (self == nullptr || qos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (self->default_datareader_qos_profile.set) {
        const DDS_ReturnCode_t result = DDS_DomainParticipantFactory_get_datareader_qos_from_profile_w_topic_name(
            DDS_Entity_get_participant_factoryI(&self->entity), qos, self->default_datareader_qos_profile.library_name,
            self->default_datareader_qos_profile.profile_name, topicName);
        if (result != DDS_RETCODE_OK) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_PLAIN_s, "get datareader qos from profile with topic name");
        }
        return result;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s, 5, "Reader");
    const DDS_ReturnCode_t result = DDS_DataReaderQos_copy(qos, &self->default_datareader_qos);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_GET_DEFAULT_QOS_s);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}

DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self, DDS_DataReaderQos *datareaderQos,
                                                    const DDS_TopicQos *topicQos)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (datareaderQos == nullptr || topicQos == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s,
                datareaderQos == nullptr ? "datareader_qos" : "topic_qos");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_DataReaderQos_copy_from_topic_qosI(datareaderQos, topicQos);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_GroupEntity_delete_contained_entitiesI(
        &self->entity, self->group, DDS_ENTITY_LISTENER_SLOT_BEFORE_SUBSCRIBER_DELETE_CONTAINED,
        [](DDS_Entity *entity) {
            DDS_Subscriber *subscriber = DDS_Subscriber_from_entityI(entity);
            DDS_MonitoringListener_call_slotI(subscriber->monitoring,
                                              DDS_MONITORING_SLOT_SUBSCRIBER_BEFORE_DELETE_CONTAINED, subscriber);
            DDS_DomainParticipantMonitoring_subscriberNotifyDeleteContainedEntities(
                DDS_DomainParticipant_get_monitoringI(DDS_Entity_get_participantI(entity)), subscriber);
        });
}
