#ifndef QEL_DDS_DOMAIN_TOPIC_H
#define QEL_DDS_DOMAIN_TOPIC_H

#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/domain/StatusMask.h"
#include "dds/domain/TopicDescription.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/TopicQos.h"

struct PRESInconsistentTopicStatus;
struct PRESTopic;
struct PRESTopicListener;
struct REDAWorker;

/*
 * A topic. The presentation layer allocates the record as its topic's user
 * object; the topics' user storage follows it at its alignment. The first
 * two words let a topic pass as an entity or a description.
 */
struct DDS_Topic {
    DDS_Entity *as_entity;
    DDS_TopicDescription *as_topicdescription;
    DDS_Topic *self;
    DDS_Entity entity;
    DDS_TopicDescription description;
    void *monitoring_listener; /* the participant's when monitoring is on */
    DDS_TopicListener listener;
    DDS_Boolean vendor_specific;
    DDS_DataRepresentationQosPolicy representation;
    /* Set last by a successful creation, cleared first by destruction (atomically); listings show listed topics only. */
    DDS_Boolean listed;
};

#define DDS_TOPIC_ENTITY_KIND_USER 0x0Au
#define DDS_TOPIC_ENTITY_KIND_VENDOR 0x4Au

/* The topic embedding a kind-0 description; NULL for other kinds, quietly. */
DDS_Topic *DDS_Topic_narrow(DDS_TopicDescription *description);

/*
 * Creates a disabled, listed topic; NULL (logged) when the type is not
 * registered or a step fails. Entity kind 0 lets the vendor flag choose.
 * enableNow, when given, says whether the caller should enable the topic:
 * the participant auto-enables and is enabled.
 */
DDS_Topic *DDS_Topic_createI(DDS_Boolean *enableNow, DDS_DomainParticipant *participant, const char *topicName,
                             const char *typeName, const DDS_TopicQos *qos, DDS_Boolean vendorSpecific,
                             const DDS_TopicListener *listener, DDS_StatusMask mask, DDS_UnsignedLong entityKind,
                             void *monitoringListener);
PRESTopic *DDS_Topic_create_presentation_topicI(const char *topicName, const char *typeName, DDS_Boolean *enableNow,
                                                DDS_DomainParticipant *participant, const DDS_TopicQos *qos,
                                                DDS_Boolean vendorSpecific, const DDS_TopicListener *listener,
                                                DDS_StatusMask mask, DDS_UnsignedLong entityKind);
/* 0 when the presentation topic went (the record with it), else the mapped reason. NULL: 0. */
DDS_ReturnCode_t DDS_Topic_destroyI(DDS_Topic *topic);
/* Releases what the record owns; the presentation layer's finalize hook calls it. */
void DDS_Topic_finalizeI(DDS_Topic *topic);

DDS_ReturnCode_t DDS_Topic_enable(DDS_Entity *entity);
DDS_StatusMask DDS_Topic_get_status_changesI(DDS_Entity *entity);
DDS_Boolean DDS_Topic_is_enabledI(DDS_Entity *entity);
DDS_InstanceHandle_t *DDS_Topic_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity);

DDS_ReturnCode_t DDS_Topic_get_qosI(DDS_Topic *topic, DDS_TopicQos *qos, DDS_Boolean attachTopicData);
DDS_ReturnCode_t DDS_Topic_get_listenerXI(DDS_Topic *topic, DDS_TopicListener *listener);
DDS_Boolean DDS_Topic_is_listedI(const DDS_Topic *topic);

/*
 * The topic's forwarder of the presentation layer: the topic's listener is
 * called marked as running its callback, so that operations it must not do
 * are refused; a listener without the callback is not called.
 */
void DDS_TopicListener_forwardOnInconsistentTopicI(const PRESTopicListener *forwarders, PRESTopic *presentationTopic,
                                                   const PRESInconsistentTopicStatus *status, REDAWorker *worker);

#endif
