#include <string.h>

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/ParticipantLogI.h"
#include "dds/domain/TopicLogI.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "pres/participant/Participant.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_DOMAIN);

DDS_StatusMask DDS_DomainParticipant_get_status_changesI(DDS_DomainParticipant *self)
{
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(self);
    if (!DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, self->entity.exclusive_area, nullptr,
                                                          worker)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_TOPIC_LOG_ILLEGAL_OPERATION);
        return 0;
    }
    /* The presentation participant keeps no status changes of its own. */
    return 0;
}

DDS_InstanceHandle_t *DDS_DomainParticipant_get_instance_handleI(DDS_InstanceHandle_t *handle,
                                                                 DDS_DomainParticipant *self)
{
    memset(handle, 0, sizeof(*handle));
    handle->length = 16;
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(DDS_DomainParticipant_get_presentation_participantI(self), &guid);
    DDS_Entity_guid_to_instance_handleI(&guid, handle);
    return handle;
}

/* The four operations the participant's entity base calls, on the participant the base belongs to. */
static DDS_ReturnCode_t DDS_DomainParticipant_entityEnableI(DDS_Entity *entity)
{
    return DDS_DomainParticipant_enableI(DDS_DomainParticipant_from_entityI(entity));
}

static DDS_StatusMask DDS_DomainParticipant_entityStatusChangesI(DDS_Entity *entity)
{
    return DDS_DomainParticipant_get_status_changesI(DDS_DomainParticipant_from_entityI(entity));
}

static DDS_Boolean DDS_DomainParticipant_entityIsEnabledI(DDS_Entity *entity)
{
    return DDS_DomainParticipant_is_enabledI(DDS_DomainParticipant_from_entityI(entity));
}

static DDS_InstanceHandle_t *DDS_DomainParticipant_entityInstanceHandleI(DDS_InstanceHandle_t *handle,
                                                                         DDS_Entity *entity)
{
    return DDS_DomainParticipant_get_instance_handleI(handle, DDS_DomainParticipant_from_entityI(entity));
}

DDS_ReturnCode_t DDS_DomainParticipant_initialize_entityI(DDS_DomainParticipant *self,
                                                          DDS_DomainParticipantFactory *factory,
                                                          PRESParticipant *presentationParticipant)
{
    void *userObject = DDS_Entity_user_object_afterI(self, sizeof(*self), &self->userObjectQos.participant_user_object);
    return DDS_Entity_initializeI(&self->entity, factory, DDS_DomainParticipant_entityEnableI,
                                  DDS_DomainParticipant_entityStatusChangesI, DDS_DomainParticipant_entityIsEnabledI,
                                  DDS_DomainParticipant_entityInstanceHandleI,
                                  &presentationParticipant->statusCondition, userObject, self->concurrency.tableEA);
}
