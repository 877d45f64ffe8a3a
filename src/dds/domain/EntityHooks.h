#ifndef QEL_DDS_DOMAIN_ENTITYHOOKS_H
#define QEL_DDS_DOMAIN_ENTITYHOOKS_H

#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/Types.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;

/*
 * Slots of the factory's entity-lifecycle listener that the participant and
 * its groups call around creating and deleting what they contain. A slot is
 * called only when set. Creation: cookie = before(participant, topic name,
 * type name (both null but for topics), the private QoS copy, the private
 * listener copy, &mask, &veto, data), then after(participant, entity or
 * null, veto, cookie, data). Deletion: cookie = before(owner, entity,
 * &result, data), a nonzero result vetoing, then after(owner, entity,
 * result, cookie, data). Deleting what a group contains names no entity:
 * cookie = before(group, &result, data), then after(group, result, cookie,
 * data).
 */
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_PUBLISHER 6
#define DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_PUBLISHER 7
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_PUBLISHER 8
#define DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_PUBLISHER 9
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_SUBSCRIBER 10
#define DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_SUBSCRIBER 11
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_SUBSCRIBER 12
#define DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_SUBSCRIBER 13
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_TOPIC 14
#define DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_TOPIC 15
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_TOPIC 16
#define DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_TOPIC 17
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_PUBLISHER_DELETE_CONTAINED 18
#define DDS_ENTITY_LISTENER_SLOT_AFTER_PUBLISHER_DELETE_CONTAINED 19
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_SUBSCRIBER_DELETE_CONTAINED 20
#define DDS_ENTITY_LISTENER_SLOT_AFTER_SUBSCRIBER_DELETE_CONTAINED 21
/* listener = hook(scratch listener, subscriber, data): the listener a subscriber's callbacks use. */
#define DDS_ENTITY_LISTENER_SLOT_SUBSCRIBER_LISTENER 22
/*
 * Writers and readers: cookie = before(group, topic or description, the
 * private QoS copy, the private listener copy, &mask, &skip, data), then
 * after(writer or reader or null, skip, cookie (null without a before-hook),
 * data).
 */
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAWRITER 23
#define DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_DATAWRITER 24
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_CREATE_DATAREADER 25
#define DDS_ENTITY_LISTENER_SLOT_AFTER_CREATE_DATAREADER 26
/* Deleting one writer or reader: cookie = before(group, endpoint, &result, data), then after as for deletion above. */
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAWRITER 27
#define DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_DATAWRITER 28
#define DDS_ENTITY_LISTENER_SLOT_BEFORE_DELETE_DATAREADER 29
#define DDS_ENTITY_LISTENER_SLOT_AFTER_DELETE_DATAREADER 30
typedef void *(*DDS_EndpointBeforeCreateHook)(void *group, void *topic, void *qos, void *listener, DDS_StatusMask *mask,
                                              DDS_Boolean *skip, void *listenerData);
typedef void (*DDS_EndpointAfterCreateHook)(void *endpoint, DDS_Boolean skip, void *cookie, void *listenerData);

typedef void *(*DDS_EntityBeforeCreateHook)(DDS_DomainParticipant *participant, const char *topicName,
                                            const char *typeName, void *qos, void *listener, DDS_StatusMask *mask,
                                            DDS_Boolean *veto, void *listenerData);
typedef void (*DDS_EntityAfterCreateHook)(DDS_DomainParticipant *participant, void *entity, DDS_Boolean veto,
                                          void *cookie, void *listenerData);
typedef void *(*DDS_EntityBeforeDeleteHook)(void *owner, void *entity, DDS_ReturnCode_t *result, void *listenerData);
typedef void (*DDS_EntityAfterDeleteHook)(void *owner, void *entity, DDS_ReturnCode_t result, void *cookie,
                                          void *listenerData);
typedef void *(*DDS_GroupBeforeDeleteContainedHook)(void *group, DDS_ReturnCode_t *result, void *listenerData);
typedef void (*DDS_GroupAfterDeleteContainedHook)(void *group, DDS_ReturnCode_t result, void *cookie,
                                                  void *listenerData);

/* A pair of the listener's slots and its data; both null when the factory has no such hooks. */
struct DDS_EntityHookPair {
    void *before;
    void *after;
    void *listenerData;
};
DDS_EntityHookPair DDS_EntityHooks_getI(DDS_DomainParticipantFactory *factory, int beforeSlot);

/*
 * Runs a deletion between its hooks: the before-hook may veto with its
 * result, else deletion(owner, entity, context) gives the result; the
 * after-hook sees the result in every case.
 */
DDS_ReturnCode_t DDS_EntityHooks_run_deleteI(DDS_DomainParticipantFactory *factory, int beforeSlot, void *owner,
                                             void *entity,
                                             DDS_ReturnCode_t (*deletion)(void *owner, void *entity, void *context),
                                             void *context);

#endif
