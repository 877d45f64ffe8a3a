#include "advlog/AdvLogger.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Topic.h"
#include "dds/domain/TopicLogI.h"
#include "dds/qos/TopicDescription.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_Publisher_get_delete_datawriter_permissionI(DDS_Publisher *self, DDS_DataWriter *writer)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (writer == nullptr || writer->publisher != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, writer,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

namespace {

const char *DDS_Publisher_writer_topic_nameI(const DDS_DataWriter *writer)
{
    return writer->topic != nullptr ? DDS_TopicDescription_get_name(&writer->topic->description) : nullptr;
}

/* Between the hooks: the permission, then the writer's destruction. The name is read before the record goes. */
DDS_ReturnCode_t DDS_Publisher_delete_permitted_writerI(void *owner, void *entity, void *)
{
    DDS_Publisher *self = static_cast<DDS_Publisher *>(owner);
    DDS_DataWriter *writer = static_cast<DDS_DataWriter *>(entity);
    DDS_ReturnCode_t result = DDS_Publisher_get_delete_datawriter_permissionI(self, writer);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "writer");
        return result;
    }
    DDS_MonitoringListener_call_slotI(self->monitoring, DDS_MONITORING_SLOT_DATAWRITER_BEFORE_DELETE, writer);
    const char *topicName = DDS_Publisher_writer_topic_nameI(writer);
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    result = DDS_DataWriter_destroyI(writer);
    if (result == DDS_RETCODE_OK) {
        DDS_Builtin_forget_entityI(&participant->builtin, writer);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_DELETED_WRITER_s, topicName != nullptr ? topicName : "");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "writer");
    }
    return result;
}

} // namespace

DDS_ReturnCode_t DDS_Publisher_delete_datawriter(DDS_Publisher *self, DDS_DataWriter *writer)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (writer == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    const char *topicName = DDS_Publisher_writer_topic_nameI(writer);
    ADVLOGContext_enter(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s, 0, topicName);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_DELETE_s, 6, "Writer");
    const DDS_ReturnCode_t result = DDS_EntityHooks_run_deleteI(
        DDS_Entity_get_participant_factoryI(&self->entity), DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAWRITER, self,
        writer, DDS_Publisher_delete_permitted_writerI, nullptr);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_DELETE_s);
    ADVLOGContext_leave(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}
