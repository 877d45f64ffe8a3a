#ifndef QEL_DDS_FACTORY_EXTERNALSERVICES_H
#define QEL_DDS_FACTORY_EXTERNALSERVICES_H

/*
 * Services of layers above and beside the factory (TypeCode factory, participant and entity layers, proxy type supports)
 * that a build may not contain. They are weak references: the factory calls
 * one only when the program links it, and otherwise takes the documented
 * fallback at the call site.
 */
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "osapi/Clock.h"
#include "osapi/Types.h"
#include "reda/Worker.h"
#include "dds/config/ConfigLogger.h"
#include "dds/config/ConfigVersion.h"

#define QEL_FACTORY_WEAK_SERVICE __attribute__((weak))

struct DDS_RtpsAppIdGenerator;

DDS_Boolean DDS_TypeCodeFactory_is_initialized(void) QEL_FACTORY_WEAK_SERVICE;
void DDS_TypeCodeFactory_finalize_instance(void) QEL_FACTORY_WEAK_SERVICE;

DDS_RtpsAppIdGenerator *DDS_RtpsAppIdGenerator_newI(void) QEL_FACTORY_WEAK_SERVICE;
void DDS_RtpsAppIdGenerator_deleteI(DDS_RtpsAppIdGenerator *self) QEL_FACTORY_WEAK_SERVICE;

/* Entity creation, reached by the factory XML plug-in. */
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
struct DDS_FactoryXmlPluginRecord;
struct DDS_DomainParticipantQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_TopicQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

DDS_DomainParticipant *DDS_DomainParticipantFactory_create_participant(
    DDS_DomainParticipantFactory *self, DDS_Long domainId, const DDS_DomainParticipantQos *qos,
    const DDS_DomainParticipantListener *listener, DDS_UnsignedLong mask) QEL_FACTORY_WEAK_SERVICE;
DDS_ReturnCode_t DDS_DomainParticipantFactory_delete_participant(DDS_DomainParticipantFactory *self,
                                                                 DDS_DomainParticipant *participant)
    QEL_FACTORY_WEAK_SERVICE;
DDS_Publisher *DDS_DomainParticipant_create_publisher(DDS_DomainParticipant *self, const DDS_PublisherQos *qos,
                                                      const DDS_PublisherListener *listener, DDS_UnsignedLong mask)
    QEL_FACTORY_WEAK_SERVICE;
DDS_Publisher *DDS_DomainParticipant_get_implicit_publisher(DDS_DomainParticipant *self) QEL_FACTORY_WEAK_SERVICE;
DDS_Subscriber *DDS_DomainParticipant_create_subscriber(DDS_DomainParticipant *self, const DDS_SubscriberQos *qos,
                                                        const DDS_SubscriberListener *listener,
                                                        DDS_UnsignedLong mask) QEL_FACTORY_WEAK_SERVICE;
DDS_Subscriber *DDS_DomainParticipant_get_implicit_subscriber(DDS_DomainParticipant *self) QEL_FACTORY_WEAK_SERVICE;
DDS_Topic *DDS_DomainParticipant_create_topic(DDS_DomainParticipant *self, const char *topicName,
                                              const char *typeName, const DDS_TopicQos *qos,
                                              const DDS_TopicListener *listener, DDS_UnsignedLong mask)
    QEL_FACTORY_WEAK_SERVICE;
DDS_ContentFilteredTopic *DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
    DDS_DomainParticipant *self, const char *name, DDS_Topic *relatedTopic, const char *expression,
    const DDS_StringSeq *parameters, const char *filterName) QEL_FACTORY_WEAK_SERVICE;
DDS_TopicDescription *DDS_ContentFilteredTopic_as_topicdescription(DDS_ContentFilteredTopic *self)
    QEL_FACTORY_WEAK_SERVICE;
DDS_DataWriter *DDS_Publisher_create_datawriter(DDS_Publisher *self, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                                const DDS_DataWriterListener *listener, DDS_UnsignedLong mask)
    QEL_FACTORY_WEAK_SERVICE;
DDS_DataReader *DDS_Subscriber_create_datareader(DDS_Subscriber *self, DDS_TopicDescription *topic,
                                                 const DDS_DataReaderQos *qos, const DDS_DataReaderListener *listener,
                                                 DDS_UnsignedLong mask) QEL_FACTORY_WEAK_SERVICE;

/*
 * The entity layer's hooks that the factory's hook table hands to lower
 * layers: hook(parameter, record, extra), each first notifying the
 * parameter's user callback when one is given.
 */
DDS_Boolean DDS_DataReader_enable_topic_queryI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_readerEndpointCleanupI(void *parameter, void *record, void *extra)
    QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_writerEndpointCleanupI(void *parameter, void *record, void *extra)
    QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_dataReaderCleanupI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_dataWriterCleanupI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_ReadCondition_finalizeI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_DataReader_finalize_topic_query(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_topicCleanupI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_notifyUnlessMarkedI(void *parameter, void *record, void *extra) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_EntityHooks_notifyWithSecondWordI(void *parameter, void *record, void *extra)
    QEL_FACTORY_WEAK_SERVICE;

/* Proxy type supports of the type layer. */
DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void) QEL_FACTORY_WEAK_SERVICE;
void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *self) QEL_FACTORY_WEAK_SERVICE;
DDS_Boolean DDS_DynamicDataProxyTypeSupport_new(DDS_ProxyTypeSupport *self, DDS_TypeCode *type,
                                                const void *properties) QEL_FACTORY_WEAK_SERVICE;
void DDS_FactoryXmlPluginRecord_delete(DDS_FactoryXmlPluginRecord *record) QEL_FACTORY_WEAK_SERVICE;

#endif
