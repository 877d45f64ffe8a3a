#ifndef QEL_DDS_DOMAIN_DOMAINPARTICIPANTFORWARDERS_H
#define QEL_DDS_DOMAIN_DOMAINPARTICIPANTFORWARDERS_H

struct PRESTopicListener;

/*
 * The one constant table through which the presentation layer reports the
 * statuses of all a participant's entities to the participant's listener.
 * The presentation participant reads it from its first slot (inconsistent
 * topics); the publish/subscribe service from its third (the reader
 * operations, then the writer operations).
 */
const PRESTopicListener *DDS_DomainParticipant_get_forwardersI(void);
const void *DDS_DomainParticipant_get_service_forwardersI(void);

#endif
