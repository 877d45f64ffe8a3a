#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTEXCLUSIVEAREAS_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTEXCLUSIVEAREAS_H

#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct REDAExclusiveArea;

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

#endif
