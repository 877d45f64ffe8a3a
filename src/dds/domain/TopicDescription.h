#ifndef QEL_DDS_DOMAIN_TOPICDESCRIPTION_H
#define QEL_DDS_DOMAIN_TOPICDESCRIPTION_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/TopicDescription.h"

struct DDS_DomainParticipant;
struct REDAWorker;

/*
 * Fills a description over its presentation topic: key kind and endpoint
 * type name come from the type plug-in registered under the type name.
 * Nothing but the presentation topic is stored when there is no worker or
 * no such plug-in (logged); callers check the registration first.
 */
void DDS_TopicDescription_initializeI(DDS_TopicDescription *self, DDS_DomainParticipant *participant, DDS_Long kind,
                                      const char *topicName, const char *typeName, void *presentationTopic,
                                      void *userObject);
DDS_DomainParticipant *DDS_TopicDescription_get_participant(const DDS_TopicDescription *self);
/* 0 with the key kind stored; 1 (not 3) for a NULL description, 3 for a NULL key kind. */
DDS_ReturnCode_t DDS_TopicDescription_get_key_kind(const DDS_TopicDescription *self, DDS_Long *keyKind);
DDS_Boolean DDS_TopicDescription_is_content_filteredI(const DDS_TopicDescription *self);
/* Push and pop the "T=name" entry of the worker's log context; endpoint creation and deletion bracket their work. */
void DDS_TopicDescription_enter_contextI(const DDS_TopicDescription *self, REDAWorker *worker);
void DDS_TopicDescription_leave_contextI(REDAWorker *worker);

#endif
