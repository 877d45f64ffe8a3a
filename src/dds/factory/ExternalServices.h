#ifndef QEL_DDS_FACTORY_EXTERNALSERVICES_H
#define QEL_DDS_FACTORY_EXTERNALSERVICES_H

/*
 * Services of the layers above the factory (proxy type supports, dynamic data,
 * participant and entity layers) that a program may not contain (the QoS
 * tool has none of them). Each layer registers its table when it starts;
 * until then every entry is null, and the factory takes the documented
 * fallback at the call site.
 */
#include "dds/config/ConfigLogger.h"
#include "dds/config/ConfigVersion.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/ServiceTable.h"
#include "dds/infrastructure/Types.h"
#include "osapi/Clock.h"
#include "osapi/Types.h"
#include "reda/Worker.h"

struct DDS_RtpsAppIdGenerator;
struct DDS_DomainParticipantFactory;
struct DDS_DomainParticipant;
struct DDS_DomainParticipantListener;
struct DDS_Publisher;
struct DDS_PublisherListener;
struct DDS_Subscriber;
struct DDS_SubscriberListener;
struct DDS_Topic;
struct DDS_TopicListener;
struct DDS_TopicDescription;
struct DDS_ContentFilteredTopic;
struct DDS_DataWriter;
struct DDS_DataWriterListener;
struct DDS_DataReader;
struct DDS_DataReaderListener;
struct DDS_TypeCode;
struct DDS_ProxyTypeSupport;
struct DDS_DynamicDataTypeProperty_t;
struct DDS_DomainParticipantQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_TopicQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

/*
 * The proxy type-support records that come with dynamic data. (The TypeCode
 * factory itself lies beneath the factory, which calls it directly.)
 */
#define DDS_TYPE_CODE_SERVICES(FUNCTION, DATA)                         \
    FUNCTION(DDS_ProxyTypeSupport *, DDS_ProxyTypeSupport_new, (void)) \
    FUNCTION(void, DDS_ProxyTypeSupport_delete, (DDS_ProxyTypeSupport * self))

DDS_SERVICE_TABLE_DECLARE(DDS_TypeCodeServices, DDS_TYPE_CODE_SERVICES)

/* The dynamic-data layer: a new proxy type support for a type, or null. */
#define DDS_DYNAMIC_DATA_SERVICES(FUNCTION, DATA)                         \
    FUNCTION(DDS_ProxyTypeSupport *, DDS_DynamicDataProxyTypeSupport_new, \
             (DDS_TypeCode * type, const DDS_DynamicDataTypeProperty_t *property))

DDS_SERVICE_TABLE_DECLARE(DDS_DynamicDataServices, DDS_DYNAMIC_DATA_SERVICES)

/* The participant layer: the process id generator and participant creation. */
#define DDS_DOMAIN_SERVICES(FUNCTION, DATA)                                                                \
    FUNCTION(DDS_RtpsAppIdGenerator *, DDS_RtpsAppIdGenerator_newI, (void))                                \
    FUNCTION(void, DDS_RtpsAppIdGenerator_deleteI, (DDS_RtpsAppIdGenerator * self))                        \
    FUNCTION(DDS_DomainParticipant *, DDS_DomainParticipantFactory_create_participant,                     \
             (DDS_DomainParticipantFactory * self, DDS_Long domainId, const DDS_DomainParticipantQos *qos, \
              const DDS_DomainParticipantListener *listener, DDS_UnsignedLong mask))                       \
    FUNCTION(DDS_ReturnCode_t, DDS_DomainParticipantFactory_delete_participant,                            \
             (DDS_DomainParticipantFactory * self, DDS_DomainParticipant * participant))

DDS_SERVICE_TABLE_DECLARE(DDS_DomainServices, DDS_DOMAIN_SERVICES)

/*
 * The entity layer: entity creation, reached by the factory XML plug-in, and
 * the hooks the factory's hook table hands to lower layers:
 * hook(parameter, record, extra), each first notifying the parameter's user
 * callback when one is given.
 */
#define DDS_ENTITY_SERVICES(FUNCTION, DATA)                                                                           \
    FUNCTION(DDS_Publisher *, DDS_DomainParticipant_create_publisher,                                                 \
             (DDS_DomainParticipant * self, const DDS_PublisherQos *qos, const DDS_PublisherListener *listener,       \
              DDS_UnsignedLong mask))                                                                                 \
    FUNCTION(DDS_Publisher *, DDS_DomainParticipant_get_implicit_publisher, (DDS_DomainParticipant * self))           \
    FUNCTION(DDS_Subscriber *, DDS_DomainParticipant_create_subscriber,                                               \
             (DDS_DomainParticipant * self, const DDS_SubscriberQos *qos, const DDS_SubscriberListener *listener,     \
              DDS_UnsignedLong mask))                                                                                 \
    FUNCTION(DDS_Subscriber *, DDS_DomainParticipant_get_implicit_subscriber, (DDS_DomainParticipant * self))         \
    FUNCTION(DDS_Topic *, DDS_DomainParticipant_create_topic,                                                         \
             (DDS_DomainParticipant * self, const char *topicName, const char *typeName, const DDS_TopicQos *qos,     \
              const DDS_TopicListener *listener, DDS_UnsignedLong mask))                                              \
    FUNCTION(DDS_ContentFilteredTopic *, DDS_DomainParticipant_create_contentfilteredtopic_with_filter,               \
             (DDS_DomainParticipant * self, const char *name, DDS_Topic *relatedTopic, const char *expression,        \
              const DDS_StringSeq *parameters, const char *filterName))                                               \
    FUNCTION(DDS_TopicDescription *, DDS_ContentFilteredTopic_as_topicdescription, (DDS_ContentFilteredTopic * self)) \
    FUNCTION(DDS_DataWriter *, DDS_Publisher_create_datawriter,                                                       \
             (DDS_Publisher * self, DDS_Topic * topic, const DDS_DataWriterQos *qos,                                  \
              const DDS_DataWriterListener *listener, DDS_UnsignedLong mask))                                         \
    FUNCTION(DDS_DataReader *, DDS_Subscriber_create_datareader,                                                      \
             (DDS_Subscriber * self, DDS_TopicDescription * topic, const DDS_DataReaderQos *qos,                      \
              const DDS_DataReaderListener *listener, DDS_UnsignedLong mask))                                         \
    FUNCTION(DDS_Boolean, DDS_DataReader_enable_topic_queryI, (void *parameter, void *record, void *extra))           \
    FUNCTION(DDS_Boolean, DDS_DataReader_finalize_hookI, (void *parameter, void *record, void *extra))                \
    FUNCTION(DDS_Boolean, DDS_DataWriter_finalize_hookI, (void *parameter, void *record, void *extra))                \
    FUNCTION(DDS_Boolean, DDS_Subscriber_finalize_hookI, (void *parameter, void *record, void *extra))                \
    FUNCTION(DDS_Boolean, DDS_Publisher_finalize_hookI, (void *parameter, void *record, void *extra))                 \
    FUNCTION(DDS_Boolean, DDS_ReadCondition_finalizeI, (void *parameter, void *record, void *extra))                  \
    FUNCTION(DDS_Boolean, DDS_DataReader_finalize_topic_query, (void *parameter, void *record, void *extra))          \
    FUNCTION(DDS_Boolean, DDS_EntityHooks_topicCleanupI, (void *parameter, void *record, void *extra))                \
    FUNCTION(DDS_Boolean, DDS_EntityHooks_notifyUnlessMarkedI, (void *parameter, void *record, void *extra))          \
    FUNCTION(DDS_Boolean, DDS_EntityHooks_notifyWithSecondWordI, (void *parameter, void *record, void *extra))

DDS_SERVICE_TABLE_DECLARE(DDS_EntityServices, DDS_ENTITY_SERVICES)

#endif
