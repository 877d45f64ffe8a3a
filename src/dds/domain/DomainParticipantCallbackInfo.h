#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTCALLBACKINFO_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTCALLBACKINFO_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * What contained entities ask of their participant's globals: the calling
 * thread's worker, the mark of a running listener callback and whether an
 * operation is legal under that mark.
 */
DDS_ReturnCode_t DDS_DomainParticipant_set_worker_per_threadI(DDS_DomainParticipant *self, REDAWorker *worker);
/* Marks the worker as running a callback of the entity (its area and status); 1 on success. */
DDS_Boolean DDS_DomainParticipant_set_callback_infoI(DDS_DomainParticipant *self, void *entity,
                                                     REDAExclusiveArea *exclusiveArea, DDS_Long statusKind,
                                                     DDS_Boolean forbidAll, REDAWorker *worker);
DDS_Boolean DDS_DomainParticipant_clear_callback_infoI(DDS_DomainParticipant *self, REDAWorker *worker);
/* The entity whose listener callback the calling thread runs now, or null. */
void *DDS_DomainParticipant_get_callback_entityI(DDS_DomainParticipant *self, REDAWorker *worker);
/*
 * Whether an operation taking the given area is legal for the calling thread
 * now; with useParticipant set the participant's own table area is judged
 * instead (creating, deleting and enabling).
 */
DDS_Boolean DDS_DomainParticipant_is_operation_legalI(DDS_DomainParticipant *self, REDAExclusiveArea *exclusiveArea,
                                                      DDS_Boolean useParticipant, void *entity, REDAWorker *worker);

#endif
