#include "advlog/AdvLogger.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/EntityHooks.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "dds/qos/TopicDescription.h"
#include "pres/psservice/PsServiceGroup.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_Subscriber_get_delete_datareader_permissionI(DDS_Subscriber *self, DDS_DataReader *reader)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (reader == nullptr || reader->subscriber != self) {
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, nullptr, DDS_BOOLEAN_TRUE, reader, worker)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    /*
     * The subscriber's data-on-readers callback runs while the thread tells about one of its readers, which the
     * thread goes on with afterwards: none may go from inside it, even where its area lets the deletion through.
     */
    if (DDS_DomainParticipant_get_callback_entityI(participant, worker) == &self->entity) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    return DDS_RETCODE_OK;
}

namespace {

const char *DDS_Subscriber_reader_topic_nameI(const DDS_DataReader *reader)
{
    return reader->topic_description != nullptr ? DDS_TopicDescription_get_name(reader->topic_description) : nullptr;
}

/* Between the hooks: the permission, then the reader's destruction. The name is read before the record goes. */
DDS_ReturnCode_t DDS_Subscriber_delete_permitted_readerI(void *owner, void *entity, void *)
{
    DDS_Subscriber *self = static_cast<DDS_Subscriber *>(owner);
    DDS_DataReader *reader = static_cast<DDS_DataReader *>(entity);
    DDS_ReturnCode_t result = DDS_Subscriber_get_delete_datareader_permissionI(self, reader);
    if (result != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "reader");
        return result;
    }
    /*
     * Only once the deletion is permitted and the reader lends nothing (the service refuses it then): a refused one
     * must not make the library forget a reader that lives on.
     */
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    if (PRESPsService_readerLendsSamples(self->group->service, reader->presentation_reader,
                                         DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, DDS_ENTITY_LOG_PRECONDITION_NOT_MET);
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "reader");
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    }
    DDS_MonitoringListener_call_slotI(self->monitoring, DDS_MONITORING_SLOT_DATAREADER_BEFORE_DELETE, reader);
    const char *topicName = DDS_Subscriber_reader_topic_nameI(reader);
    result = DDS_DataReader_deleteI(reader);
    if (result == DDS_RETCODE_OK) {
        DDS_Builtin_forget_entityI(&participant->builtin, reader);
        QEL_LOG(QEL_LOG_LEVEL_LOCAL, DDS_ENTITY_LOG_DELETED_READER_s, topicName != nullptr ? topicName : "");
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_DELETE_FAILURE_s, "reader");
    }
    return result;
}

} // namespace

DDS_ReturnCode_t DDS_Subscriber_delete_datareader(DDS_Subscriber *self, DDS_DataReader *reader)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (reader == nullptr) {
        return DDS_RETCODE_OK;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    const char *topicName = DDS_Subscriber_reader_topic_nameI(reader);
    ADVLOGContext_enter(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s, 0, topicName);
    ADVLOGContext_enter(worker, &DDS_PARTICIPANT_ACTIVITY_DELETE_s, 5, "Reader");
    const DDS_ReturnCode_t result = DDS_EntityHooks_run_deleteI(
        DDS_Entity_get_participant_factoryI(&self->entity), DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAREADER, self,
        reader, DDS_Subscriber_delete_permitted_readerI, nullptr);
    ADVLOGContext_leave(worker, &DDS_PARTICIPANT_ACTIVITY_DELETE_s);
    ADVLOGContext_leave(worker, &DDS_TOPIC_LOG_CONTEXT_TOPIC_NAME_s);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}
