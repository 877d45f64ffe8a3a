#ifndef QEL_DDS_DOMAIN_GROUPENTITYI_H
#define QEL_DDS_DOMAIN_GROUPENTITYI_H

#include "dds/domain/Entity.h"
#include "dds/domain/StatusMask.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantQosProfileReference;
struct PRESPsGroupEntity;
struct REDAExclusiveArea;

/*
 * What publishers and subscribers share over their presentation groups:
 * both are a group of the participant's publication/subscription service
 * whose user area holds the DDS record.
 */

/*
 * The group through the presentation participant; autoEnable tells whether the participant auto-enables.
 * forwarders: the table the group's statuses reach its listener through, or null for none.
 */
PRESPsGroupEntity *DDS_GroupEntity_createI(DDS_DomainParticipant *participant, DDS_UnsignedLong kind,
                                           const void *property, DDS_StatusMask mask, REDAExclusiveArea *exclusiveArea,
                                           DDS_Boolean *autoEnable, const void *forwarders);
/* 0, or the mapped reason after "!delete %s\n" with "PRESGroup". */
DDS_ReturnCode_t DDS_GroupEntity_destroyI(DDS_DomainParticipant *participant, PRESPsGroupEntity *group);
/*
 * The enable steps both share: already enabled 0; a disabled participant 4;
 * illegal for the calling thread 12; else the service's enable, whose
 * failure is mapped. Enabling it now is told to the entity's monitoring
 * listener (or none) at enabledSlot.
 */
DDS_ReturnCode_t DDS_GroupEntity_enableI(DDS_Entity *entity, PRESPsGroupEntity *group, const void *monitoring,
                                         int enabledSlot);
DDS_Boolean DDS_GroupEntity_is_enabledI(const PRESPsGroupEntity *group);
DDS_InstanceHandle_t *DDS_GroupEntity_get_instance_handleI(DDS_InstanceHandle_t *handle,
                                                           const PRESPsGroupEntity *group);
/* needEnable as creation reports it: the presentation layer auto-enables and the participant is enabled. */
void DDS_GroupEntity_set_need_enableI(DDS_Boolean *needEnable, DDS_Boolean autoEnable,
                                      DDS_DomainParticipant *participant);
/*
 * Deleting what a group contains: in the entity's "DELETE_CONTAINED"
 * context, illegal for the calling thread 12 (the after-hook still runs),
 * else between the factory's hooks at beforeSlot and beforeSlot + 1 the
 * service destroys every endpoint of the group, once reportContained has
 * told monitoring about them; 0 or the mapped reason.
 */
DDS_ReturnCode_t DDS_GroupEntity_delete_contained_entitiesI(DDS_Entity *entity, PRESPsGroupEntity *group,
                                                            int beforeSlot, void (*reportContained)(DDS_Entity *));

/* Frees the profile names a group copied from its participant and clears them. */
void DDS_GroupEntity_free_profileI(DDS_DomainParticipantQosProfileReference *profile);
/*
 * What releasing a group's record shares: the release listener's pair at
 * listenerIndex sees a user entity's storage, then the profile names are
 * freed and the exclusive area given back to the participant.
 */
void DDS_GroupEntity_releaseI(DDS_Entity *entity, void *hookParameter, int listenerIndex, void *value,
                              DDS_DomainParticipantQosProfileReference *profile);

#endif
