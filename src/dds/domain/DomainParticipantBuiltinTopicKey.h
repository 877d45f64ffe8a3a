#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTBUILTINTOPICKEY_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTBUILTINTOPICKEY_H

#include "dds/domain/Builtin.h"
#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct PRESParticipant;

/* The participant's GUID as its four host-order words: 0, 1 (logged) for a NULL participant, 3 for a NULL key. */
DDS_ReturnCode_t DDS_DomainParticipant_get_builtin_topic_key(DDS_DomainParticipant *self, DDS_BuiltinTopicKey_t *key);
/* The participant living in the presentation participant's user object, or NULL. */
DDS_DomainParticipant *DDS_DomainParticipant_from_presentation_participantI(PRESParticipant *presentation);

#endif
