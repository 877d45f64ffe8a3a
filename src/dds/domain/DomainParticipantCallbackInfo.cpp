#include "dds/domain/DomainParticipantCallbackInfo.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/factory/DomainParticipantGlobals.h"
#include "pres/participant/Participant.h"

DDS_ReturnCode_t DDS_DomainParticipant_set_worker_per_threadI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    return DDS_DomainParticipantGlobals_set_worker_per_threadI(self->globals, worker);
}

DDS_Boolean DDS_DomainParticipant_set_callback_infoI(DDS_DomainParticipant *self, void *entity,
                                                     REDAExclusiveArea *exclusiveArea, DDS_Long statusKind,
                                                     DDS_Boolean forbidAll, REDAWorker *worker)
{
    return DDS_DomainParticipantGlobals_set_callback_infoI(self->globals, entity, exclusiveArea, statusKind, forbidAll,
                                                           worker);
}

DDS_Boolean DDS_DomainParticipant_clear_callback_infoI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    return DDS_DomainParticipantGlobals_clear_callback_infoI(self->globals, worker);
}

void *DDS_DomainParticipant_get_callback_entityI(DDS_DomainParticipant *self, REDAWorker *worker)
{
    return DDS_DomainParticipantGlobals_get_callback_entityI(self->globals, worker);
}

DDS_Boolean DDS_DomainParticipant_is_operation_legalI(DDS_DomainParticipant *self, REDAExclusiveArea *exclusiveArea,
                                                      DDS_Boolean useParticipant, void *entity, REDAWorker *worker)
{
    /* The participant's table area is the one it hands its presentation participant. */
    if (useParticipant) {
        PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(self);
        exclusiveArea = presentation != nullptr ? presentation->tableEA : nullptr;
    }
    return DDS_DomainParticipantGlobals_is_operation_legalI(self->globals, exclusiveArea, entity, worker);
}
