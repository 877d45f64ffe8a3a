#ifndef QEL_DDS_DOMAIN_BUILTIN_H
#define QEL_DDS_DOMAIN_BUILTIN_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/EntityNamePolicy.h"
#include "osapi/Types.h"

/*
 * The registry of the entities the middleware itself creates inside a
 * participant. The record owns none of them (the participant deletes them);
 * a NULL member means the entity does not exist.
 */
struct DDS_DomainParticipant;
struct DDS_Subscriber;
struct DDS_Publisher;
struct DDS_Topic;
struct DDS_DataReader;
struct DDS_DataWriter;
struct DDS_Entity;
struct DDS_InstanceHandle_t;

struct DDS_Builtin {
    DDS_Subscriber *builtin_subscriber; /* group kind 62: the DCPS readers and the user service-request reader */
    DDS_Subscriber *meta_subscriber;    /* group kind 137: internal service-request and participant-message readers */
    DDS_Publisher *builtin_publisher;   /* group kind 136: every builtin writer */
    DDS_Topic *participant_topic;
    DDS_Topic *publication_topic;
    DDS_Topic *subscription_topic;
    DDS_Topic *topic_topic;
    DDS_Topic *internal_service_request_topic;
    DDS_Topic *internal_secure_service_request_topic;
    DDS_Topic *service_request_topic;
    DDS_Topic *participant_stateless_message_topic;
    DDS_Topic *participant_volatile_message_secure_topic;
    DDS_DataReader *participant_reader;
    DDS_DataReader *publication_reader;
    DDS_DataReader *subscription_reader;
    DDS_DataReader *topic_reader;
    DDS_DataReader *service_request_reader;
    DDS_DataReader *secure_service_request_reader;
    DDS_DataReader *service_request_user_reader;
    DDS_DataReader *participant_stateless_message_reader;
    DDS_DataReader *participant_volatile_message_secure_reader;
    DDS_DataWriter *service_request_writer;
    DDS_DataWriter *secure_service_request_writer;
    DDS_DataWriter *participant_stateless_message_writer;
    DDS_DataWriter *participant_volatile_message_secure_writer;
    /* 0 hands every service request to the user reader; otherwise only those of this service id. */
    DDS_UnsignedLong service_id_filter;
};

/* Entity kinds (the kind octet of the entity id) of builtin topics and groups. */
#define DDS_BUILTIN_TOPIC_KIND 63
#define DDS_BUILTIN_INTERNAL_TOPIC_KIND 138
#define DDS_BUILTIN_SUBSCRIBER_KIND 62
#define DDS_BUILTIN_META_SUBSCRIBER_KIND 137
#define DDS_BUILTIN_PUBLISHER_KIND 136

void DDS_Builtin_initializeI(DDS_Builtin *self);
/* The builtin topics the record holds; deletion clears each slot it empties and stops at the first failure. */
DDS_Long DDS_Builtin_count_topicsI(DDS_Builtin *self);
DDS_ReturnCode_t DDS_Builtin_delete_topicsI(DDS_Builtin *self);
/* Enable and delete the builtin entities the record holds. */
DDS_ReturnCode_t DDS_Builtin_enableI(DDS_Builtin *self, DDS_DomainParticipant *participant, DDS_Boolean autoenable);
DDS_ReturnCode_t DDS_Builtin_shutdownI(DDS_Builtin *self, DDS_DomainParticipant *participant);
/*
 * The meta subscriber and the builtin publisher with everything in them, their
 * slots cleared as they go; 1 at the first failure, nothing rolled back.
 */
DDS_ReturnCode_t DDS_Builtin_delete_non_user_entities(DDS_Builtin *self, DDS_DomainParticipant *participant);
/* Makes "PRESServiceRequest" (and, with security, "PRESServiceRequestSecure") again when missing. */
DDS_Boolean DDS_Builtin_assert_service_request_internal_topics(DDS_Builtin *self, DDS_DomainParticipant *participant);
/* The internal service-request reader of the flag, with the channel's listener, in the meta subscriber. */
DDS_Boolean DDS_Builtin_create_service_request_datareader(DDS_DomainParticipant *participant, DDS_Builtin *self,
                                                          DDS_Boolean secure);
/* The service-request writer of the flag in the builtin publisher: the slot's new value, NULL on failure. */
DDS_DataWriter *DDS_Builtin_create_service_request_datawriter(DDS_Builtin *self, DDS_DomainParticipant *participant,
                                                              DDS_Boolean secure);
/* Byte for byte: a reserved name in other letter case is free for users. */
DDS_Boolean DDS_Builtin_is_builtin_topic_nameI(const char *topicName);
DDS_Long DDS_Builtin_get_topic_object_kindI(const char *topicName);
/* NULL for a name not in the builtin topic table. */
const char *DDS_Builtin_get_type_name_for_topicI(const char *topicName);
void DDS_Builtin_set_topicI(DDS_Builtin *self, DDS_Topic *topic, const char *topicName);
void DDS_Builtin_set_subscriberI(DDS_Builtin *self, DDS_Long groupKind, DDS_Subscriber *subscriber);
DDS_Subscriber *DDS_Builtin_get_subscriberI(DDS_Builtin *self, DDS_Long groupKind);
DDS_DataReader *DDS_Builtin_lookup_datareaderI(DDS_Builtin *self, const char *topicName);
/*
 * The public deletions reach the record's entities too (the builtin publisher
 * is handed out): what they deleted the record must no longer hand out, nor
 * delete again when the participant goes. Forgetting an entity empties every
 * slot that holds it; the endpoints of a group are noted before the group's
 * endpoints are destroyed and forgotten once they are.
 */
void DDS_Builtin_forget_entityI(DDS_Builtin *self, void *entity);
DDS_UnsignedLong DDS_Builtin_endpoints_inI(DDS_Builtin *self, const DDS_Entity *group);
void DDS_Builtin_forget_endpointsI(DDS_Builtin *self, DDS_UnsignedLong endpoints);
DDS_DataWriter *DDS_Builtin_lookup_datawriterI(DDS_Builtin *self, const char *topicName, DDS_Boolean secure);
/*
 * With the flag: the four discovery topics' types and the service-request
 * type, under their table names; then, always, "ParticipantGenericMessage".
 * The first failure stops with its code.
 */
DDS_ReturnCode_t DDS_Builtin_register_typesI(DDS_DomainParticipant *participant, DDS_Boolean registerTopicTypes);

/*
 * The key of an entity as the builtin topics carry it: words 0-2 the GUID
 * prefix, word 3 the entity id, each in host order.
 */
struct DDS_BuiltinTopicKey_t {
    DDS_UnsignedLong value[4];
};

#define DDS_BUILTIN_TOPIC_KEY_PARTICIPANT_ENTITY_ID 0x000001C1u

DDS_Boolean DDS_BuiltinTopicKey_equals(const DDS_BuiltinTopicKey_t *self, const DDS_BuiltinTopicKey_t *other);
void DDS_BuiltinTopicKey_copy(DDS_BuiltinTopicKey_t *dst, const DDS_BuiltinTopicKey_t *src);
void DDS_BuiltinTopicKey_initializeI(DDS_BuiltinTopicKey_t *key);
void DDS_BuiltinTopicKey_assignI(const DDS_BuiltinTopicKey_t *src, DDS_BuiltinTopicKey_t *dst);
void DDS_BuiltinTopicKey_from_instance_handleI(DDS_BuiltinTopicKey_t *key, const DDS_InstanceHandle_t *handle);
/* The key-hash form: each word most significant octet first; length 16. */
void DDS_BuiltinTopicKey_to_instance_handleI(const DDS_BuiltinTopicKey_t *key, DDS_InstanceHandle_t *handle);
DDS_Boolean DDS_BuiltinTopicKey_is_participant_keyI(const DDS_BuiltinTopicKey_t *key);
void DDS_BuiltinTopicKey_set_entity_idI(DDS_BuiltinTopicKey_t *key, DDS_UnsignedLong entityId);

/*
 * Copies name and role name into the destination's existing buffers of
 * DDS_ENTITY_NAME_MAX_LENGTH characters; a NULL source string frees the
 * destination's. 0 when both were handled, 1 when a string has no buffer or
 * does not fit.
 */
int DDS_EntityNameQosPolicy_copy_into_buffersI(DDS_EntityNameQosPolicy *dst, const DDS_EntityNameQosPolicy *src);

#endif
