#ifndef QEL_DDS_DOMAIN_FACTORYPARTICIPANTS_H
#define QEL_DDS_DOMAIN_FACTORYPARTICIPANTS_H

#include "dds/domain/Builtin.h"
#include "dds/domain/StatusMask.h"
#include "dds/infrastructure/Types.h"
#include "reda/InlineList.h"

struct DDS_DomainParticipant;
struct DDS_DomainParticipantFactory;
struct DDS_Entity;

/*
 * What links a participant into its factory's list: the list's node, the participant and its domain, and whether a
 * deletion has it (under the factory's mutex).
 */
struct DDS_DomainParticipantFactoryNode {
    REDAInlineListNode node;
    DDS_DomainParticipant *participant;
    DDS_Long domainId;
    DDS_Boolean deleting;
};

struct DDS_DomainParticipantListener;
struct DDS_DomainParticipantQos;

/*
 * Participants made and deleted by the factory. Creation checks the
 * arguments, the calling thread and the QoS (DDS_PARTICIPANT_QOS_DEFAULT by
 * address: the factory's default), builds the participant, registers the
 * builtin types, topics and (with the flags) the builtin filters, and lists
 * it; a failure after the build deletes it again. The caller's QoS loses
 * "com.qel.serv.internal_plugin_context" even when creation fails.
 * *autoenable (may be null) receives the factory's autoenable setting;
 * create_participant enables the participant when that is set. Deleting a
 * NULL participant is 0; one the factory does not list (deleted already, or
 * never its own) or that another thread is deleting is 4 and is not touched;
 * otherwise the permission's code or destruction's.
 */
DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant_disabledI(
    DDS_DomainParticipantFactory *self, DDS_Boolean *autoenable, DDS_Long domainId, const DDS_DomainParticipantQos *qos,
    const DDS_DomainParticipantListener *listener, DDS_StatusMask mask, DDS_Boolean registerBuiltins,
    DDS_Boolean registerFilters);
DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(DDS_DomainParticipantFactory *self,
                                                                       DDS_Long domainId,
                                                                       const DDS_DomainParticipantQos *qos,
                                                                       const DDS_DomainParticipantListener *listener,
                                                                       DDS_StatusMask mask);
DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                 DDS_DomainParticipant *participant);

/* The participant's node in its factory's list. */
DDS_DomainParticipantFactoryNode *DDS_DomainParticipant_get_factory_list_nodeI(DDS_DomainParticipant *participant);

/*
 * The factory's list of its participants, under the factory's mutex. Add
 * links the node at the front; remove unlinks the participant's node when
 * listed (a failure to take the mutex changes nothing). The lookups walk
 * from the front: by the participant's builtin topic key (all four words),
 * and any local entity by its key through the participant whose key has
 * the participant entity id. NULL when nothing matches.
 */
DDS_Boolean DDS_DomainParticipantFactory_add_participant_nodeI(DDS_DomainParticipantFactory *self,
                                                               DDS_DomainParticipant *participant, DDS_Long domainId);
void DDS_DomainParticipantFactory_remove_participant_node(DDS_DomainParticipantFactory *self,
                                                          DDS_DomainParticipant *participant);
/*
 * A deletion's hold on a participant of the factory's list, found by address only: one already deleted, or another
 * factory's, is never read. Claiming fails for a participant not listed or held by another deletion (and, logged,
 * when the mutex cannot be taken); a deletion that failed releases its hold (nothing when no longer listed).
 */
DDS_Boolean DDS_DomainParticipantFactory_claim_deletionI(DDS_DomainParticipantFactory *self,
                                                         const DDS_DomainParticipant *participant);
void DDS_DomainParticipantFactory_release_deletionI(DDS_DomainParticipantFactory *self,
                                                    const DDS_DomainParticipant *participant);
DDS_DomainParticipant *
DDS_DomainParticipantFactory_lookup_participant_by_builtin_topic_key(DDS_DomainParticipantFactory *self,
                                                                     const DDS_BuiltinTopicKey_t *key);
DDS_Entity *DDS_DomainParticipantFactory_lookup_entity(DDS_DomainParticipantFactory *self,
                                                       const DDS_BuiltinTopicKey_t *key);

/* The contained entity with that key (not the participant's own), or NULL. */
DDS_Entity *DDS_DomainParticipant_lookup_entity(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key);
DDS_Entity *DDS_DomainParticipant_lookup_entityI(DDS_DomainParticipant *self, const DDS_BuiltinTopicKey_t *key);

/*
 * Whether the calling thread may delete the participant now: 0, 3 for a
 * NULL factory, 12 from inside a listener callback (each logged as a
 * warning).
 */
DDS_ReturnCode_t DDS_DomainParticipantFactory_get_delete_participant_permissionI(DDS_DomainParticipantFactory *self,
                                                                                 DDS_DomainParticipant *participant);

#endif
