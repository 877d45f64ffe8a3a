#ifndef QEL_DDS_DOMAIN_PUBLISHER_H
#define QEL_DDS_DOMAIN_PUBLISHER_H

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/qos/DataWriterQos.h"
#include "dds/qos/PublisherQos.h"

struct DDS_DataWriter;
struct PRESPsGroupEntity;
struct REDACursor;
struct REDAWorker;

/*
 * A publisher. The presentation layer reserves the record as the user area
 * of its writer group; the application's storage follows it at the
 * publisher alignment of the participant's user-object settings.
 */
struct DDS_Publisher {
    DDS_Entity entity;
    DDS_DataWriterQos default_datawriter_qos;
    DDS_ExclusiveAreaQosPolicy exclusive_area;
    DDS_Boolean vendor_specific;
    DDS_DomainParticipantQosProfileReference default_datawriter_qos_profile;
    PRESPsGroupEntity *group;
    DDS_PublisherListener listener;
    DDS_Boolean asynchronous_write_disabled;
    void *monitoring; /* the participant's monitoring record when monitoring is on */
};

#define DDS_PUBLISHER_ENTITY_KIND_USER 0x08u
#define DDS_PUBLISHER_ENTITY_KIND_VENDOR 0x48u
#define DDS_PUBLISHER_ENTITY_KIND_INTERNAL 0x88u

/*
 * Creates a disabled publisher; NULL (logged) with everything taken given
 * back. Entity kind 0 lets the vendor flag (the internal flag) choose.
 * needEnable, when given, says whether the caller should enable it: the
 * presentation layer auto-enables and the participant is enabled.
 */
DDS_Publisher *DDS_Publisher_createI(DDS_Boolean *needEnable, DDS_DomainParticipant *participant,
                                     const DDS_PublisherQos *qos, DDS_Boolean internal,
                                     const DDS_PublisherListener *listener, DDS_StatusMask mask,
                                     DDS_UnsignedLong entityKind, void *monitoring);
PRESPsGroupEntity *DDS_Publisher_create_presentation_publisher(const DDS_PublisherQos *qos,
                                                               REDAExclusiveArea *exclusiveArea,
                                                               DDS_Boolean *autoEnable,
                                                               DDS_DomainParticipant *participant, DDS_Boolean internal,
                                                               const DDS_PublisherListener *listener,
                                                               DDS_StatusMask mask, DDS_UnsignedLong entityKind);
/* 0 when the group went (the record with it), else the mapped reason. NULL: 0. */
DDS_ReturnCode_t DDS_Publisher_destroyI(DDS_Publisher *publisher);
DDS_ReturnCode_t DDS_Publisher_delete_presentation_publisher(DDS_DomainParticipant *participant,
                                                             PRESPsGroupEntity *group);
/*
 * The factory's release hook of publishers: the release listener's publisher
 * callback sees a user publisher's storage, then what the record owns is
 * released. hookParameter: null or the factory's release listener.
 */
DDS_Boolean DDS_Publisher_finalize_hookI(void *hookParameter, void *publisher, void *value);

DDS_ReturnCode_t DDS_Publisher_enable(DDS_Entity *entity);
DDS_StatusMask DDS_Publisher_get_status_changesI(DDS_Entity *entity);
DDS_Boolean DDS_Publisher_is_enabledI(DDS_Entity *entity);
DDS_InstanceHandle_t *DDS_Publisher_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity);

DDS_ReturnCode_t DDS_Publisher_get_qos(DDS_Publisher *self, DDS_PublisherQos *qos);
DDS_ReturnCode_t DDS_Publisher_get_default_datawriter_qos_w_topic_name(DDS_Publisher *self, DDS_DataWriterQos *qos,
                                                                       const char *topicName);
DDS_ReturnCode_t DDS_Publisher_copy_from_topic_qos(DDS_Publisher *self, DDS_DataWriterQos *datawriterQos,
                                                   const DDS_TopicQos *topicQos);
DDS_ReturnCode_t DDS_Publisher_delete_contained_entities(DDS_Publisher *self);
DDS_DomainParticipant *DDS_Publisher_get_participant(DDS_Publisher *self);
DDS_ReturnCode_t DDS_Publisher_get_listenerXI(DDS_Publisher *self, DDS_PublisherListener *listener);
/*
 * Whether the calling thread may delete the writer now: 3 without self, 4
 * for a writer of another publisher, 12 where the participant's area makes
 * deleting illegal, else 0.
 */
DDS_ReturnCode_t DDS_Publisher_get_delete_datawriter_permissionI(DDS_Publisher *self, DDS_DataWriter *writer);
/*
 * The walk over the group's writers: begin locks the group and gives the
 * writer count; end unlocks it. 0, 3 for a missing self or iterator, 1 when
 * the group, the worker or the presentation step fails.
 */
DDS_ReturnCode_t DDS_Publisher_begin_get_datawritersI(DDS_Publisher *self, REDACursor **iterator, DDS_Long *count);
DDS_ReturnCode_t DDS_Publisher_end_get_datawritersI(DDS_Publisher *self, REDACursor **iterator);
/* The publisher embedding an entity base, or NULL. */
DDS_Publisher *DDS_Publisher_from_entityI(DDS_Entity *entity);

#endif
