#ifndef QEL_DDS_QOS_ENTITYQOSOWNEDMEMBERS_H
#define QEL_DDS_QOS_ENTITYQOSOWNEDMEMBERS_H

#include <stddef.h>

/*
 * The members of each entity QoS record that own memory, as its finalize
 * releases them (offset, size and release of each; see EntityQosCommon.h):
 * a caller holding only some members' bytes can release just those.
 */
struct DDS_EntityQosOwnedMember;

const DDS_EntityQosOwnedMember *DDS_DomainParticipantQos_get_owned_membersI(size_t *count);
const DDS_EntityQosOwnedMember *DDS_TopicQos_get_owned_membersI(size_t *count);
const DDS_EntityQosOwnedMember *DDS_PublisherQos_get_owned_membersI(size_t *count);
const DDS_EntityQosOwnedMember *DDS_SubscriberQos_get_owned_membersI(size_t *count);
const DDS_EntityQosOwnedMember *DDS_DataWriterQos_get_owned_membersI(size_t *count);
const DDS_EntityQosOwnedMember *DDS_DataReaderQos_get_owned_membersI(size_t *count);

#endif
