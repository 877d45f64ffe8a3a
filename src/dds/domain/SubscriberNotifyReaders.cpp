#include "advlog/AdvLogger.h"
#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/TopicLogI.h"
#include "pres/psservice/PsGroupAccess.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (!DDS_Entity_is_enabledI(&self->entity)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_ENTITY_LOG_ENDPOINT_NOT_ENABLED);
        return DDS_RETCODE_NOT_ENABLED;
    }
    DDS_DomainParticipant *participant = DDS_Entity_get_participantI(&self->entity);
    if (!DDS_DomainParticipant_is_operation_legalI(participant, self->entity.exclusive_area, DDS_BOOLEAN_FALSE, nullptr,
                                                   DDS_DomainParticipant_get_worker_per_threadI(participant))) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return DDS_RETCODE_ILLEGAL_OPERATION;
    }
    REDAWorker *worker = DDS_Entity_enter_contextI(&self->entity);
    ADVLOGContext_enter(worker, &DDS_ENTITY_LOG_CONTEXT_NOTIFY_READERS, 0, nullptr);
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    if (!PRESPsReaderGroup_notifyPsReaders(self->group)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_FAILURE_s, "notify DataReaders");
        result = DDS_RETCODE_ERROR;
    }
    ADVLOGContext_leave(worker, &DDS_ENTITY_LOG_CONTEXT_NOTIFY_READERS);
    DDS_Entity_leave_contextI(&self->entity, worker);
    return result;
}
