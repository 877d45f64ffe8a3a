#ifndef QEL_DDS_DOMAIN_SUBSCRIBER_H
#define QEL_DDS_DOMAIN_SUBSCRIBER_H

#include "dds/domain/DomainParticipant.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Listener.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/SubscriberQos.h"

struct DDS_DataReader;
struct PRESPsGroupEntity;
struct PRESPsReaderGroupIterator;

/*
 * A subscriber. The presentation layer reserves the record as the user area
 * of its reader group; the application's storage follows it at the
 * subscriber alignment of the participant's user-object settings.
 */
struct DDS_Subscriber {
    DDS_Entity entity;
    PRESPsGroupEntity *group;
    DDS_DataReaderQos default_datareader_qos;
    DDS_ExclusiveAreaQosPolicy exclusive_area;
    DDS_Boolean vendor_specific;
    DDS_DomainParticipantQosProfileReference default_datareader_qos_profile;
    void *monitoring; /* the participant's monitoring record when monitoring is on */
    DDS_SubscriberListener listener;
};

#define DDS_SUBSCRIBER_ENTITY_KIND_USER 0x09u
#define DDS_SUBSCRIBER_ENTITY_KIND_VENDOR 0x49u

/*
 * Creates a disabled subscriber; NULL (logged) with its exclusive area given
 * back. Entity kind 0 lets the vendor flag choose. needEnable as for
 * publishers.
 */
DDS_Subscriber *DDS_Subscriber_createI(DDS_Boolean *needEnable, DDS_DomainParticipant *participant,
                                       const DDS_SubscriberQos *qos, DDS_Boolean vendorSpecific,
                                       const DDS_SubscriberListener *listener, DDS_StatusMask mask,
                                       DDS_UnsignedLong entityKind, void *monitoring);
PRESPsGroupEntity *
DDS_Subscriber_create_presentation_subscriberI(REDAExclusiveArea *exclusiveArea, const DDS_SubscriberQos *qos,
                                               DDS_StatusMask mask, DDS_Boolean *autoEnable,
                                               DDS_DomainParticipant *participant, DDS_Boolean vendorSpecific,
                                               const DDS_SubscriberListener *listener, DDS_UnsignedLong entityKind);
/* 0 when the group went (the record with it), else the mapped reason. NULL: 0. */
DDS_ReturnCode_t DDS_Subscriber_destroyI(DDS_Subscriber *subscriber);
/* The factory's release hook of subscribers, as the publishers' one. */
DDS_Boolean DDS_Subscriber_finalize_hookI(void *hookParameter, void *subscriber, void *value);

DDS_ReturnCode_t DDS_Subscriber_enable(DDS_Entity *entity);
DDS_StatusMask DDS_Subscriber_get_status_changesI(DDS_Entity *entity);
DDS_Boolean DDS_Subscriber_is_enabledI(DDS_Entity *entity);
DDS_InstanceHandle_t *DDS_Subscriber_get_instance_handleI(DDS_InstanceHandle_t *handle, DDS_Entity *entity);

DDS_ReturnCode_t DDS_Subscriber_get_qos(DDS_Subscriber *self, DDS_SubscriberQos *qos);
DDS_DomainParticipant *DDS_Subscriber_get_participant(DDS_Subscriber *self);
DDS_ReturnCode_t DDS_Subscriber_get_listenerXI(DDS_Subscriber *self, DDS_SubscriberListener *listener);
/* The factory's subscriber-listener hook's answer when it has one, else the stored listener. */
DDS_ReturnCode_t DDS_Subscriber_get_listenerX(DDS_Subscriber *self, DDS_SubscriberListener *listener);
DDS_ReturnCode_t DDS_Subscriber_get_default_datareader_qos_w_topic_name(DDS_Subscriber *self, DDS_DataReaderQos *qos,
                                                                        const char *topicName);
DDS_ReturnCode_t DDS_Subscriber_copy_from_topic_qos(DDS_Subscriber *self, DDS_DataReaderQos *datareaderQos,
                                                    const DDS_TopicQos *topicQos);
DDS_ReturnCode_t DDS_Subscriber_delete_contained_entities(DDS_Subscriber *self);
DDS_Subscriber *DDS_Subscriber_from_entityI(DDS_Entity *entity);
/* As the publishers' permission, for a reader. */
DDS_ReturnCode_t DDS_Subscriber_get_delete_datareader_permissionI(DDS_Subscriber *self, DDS_DataReader *reader);
/* As the publishers' walk, over the group's readers. */
DDS_ReturnCode_t DDS_Subscriber_begin_get_datareadersI(DDS_Subscriber *self, PRESPsReaderGroupIterator *iterator,
                                                       DDS_Long *count);
DDS_ReturnCode_t DDS_Subscriber_end_get_datareadersI(DDS_Subscriber *self, PRESPsReaderGroupIterator *iterator);
/*
 * Posts the group's notification that calls its readers' data-available
 * listeners: 3 without self, 6 while disabled, 12 where the subscriber's area
 * makes it illegal, 1 when it cannot be posted.
 */
DDS_ReturnCode_t DDS_Subscriber_notify_datareaders(DDS_Subscriber *self);
/* Forgets the participant's monitoring record. */
void DDS_Subscriber_unset_monitoring_listenerI(DDS_Subscriber *subscriber);

#endif
