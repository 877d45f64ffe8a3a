#ifndef QEL_DDS_DOMAIN_FACTORYPARTICIPANTS_H
#define QEL_DDS_DOMAIN_FACTORYPARTICIPANTS_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;

/*
 * Whether the calling thread may delete the participant now: 0, 3 for a
 * NULL factory, 12 from inside a listener callback (each logged as a
 * warning).
 */
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_delete_participant_permissionI(DDS_DomainParticipantFactory *self,
                                                                                 DDS_DomainParticipant *participant);

#endif
