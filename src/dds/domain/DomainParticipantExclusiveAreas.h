#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTEXCLUSIVEAREAS_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTEXCLUSIVEAREAS_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct REDAExclusiveArea;
struct REDAWorker;

/*
 * The exclusive area of a new publisher or subscriber: the participant's
 * table area when sharing is asked for (or the participant shares one area
 * for everything), else a new reference-counted area of the participant's
 * database at the level, NULL (logged) when it cannot be made.
 */
REDAExclusiveArea *DDS_DomainParticipant_get_ref_counting_exclusive_area(DDS_DomainParticipant *self, DDS_Long level,
                                                                         DDS_Boolean useShared);
/* As above; level -1 takes the participant's publisher (30) or subscriber (20) level. */
REDAExclusiveArea *DDS_DomainParticipant_get_publisher_exclusive_areaI(DDS_DomainParticipant *self,
                                                                       DDS_Boolean useShared, DDS_Long level);
REDAExclusiveArea *DDS_DomainParticipant_get_subscriber_exclusive_areaI(DDS_DomainParticipant *self,
                                                                        DDS_Boolean useShared, DDS_Long level);
/* Gives a reference back; the participant's own table area is never released here. */
void DDS_DomainParticipant_release_exclusive_areaI(DDS_DomainParticipant *self, REDAExclusiveArea *area);

/*
 * Held from the making of an endpoint through its enabling: the participant's table area, which the group's
 * delete_contained_entities holds too, so that an endpoint goes with its group's contents before its making or after
 * it, never while its record is still being filled. NULL, entering nothing, for a thread that holds a higher area
 * (a listener's: its creation is refused anyway) or when the area cannot be entered (logged).
 */
REDAExclusiveArea *DDS_DomainParticipant_enter_creation_areaI(DDS_DomainParticipant *self, REDAWorker *worker);
/* NULL does nothing. */
void DDS_DomainParticipant_leave_creation_areaI(REDAExclusiveArea *area, REDAWorker *worker);

#endif
