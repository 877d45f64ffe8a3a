#ifndef QEL_DDS_FACTORY_FACTORYXMLPLUGIN_H
#define QEL_DDS_FACTORY_FACTORYXMLPLUGIN_H

#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "reda/InlineList.h"

struct DDS_DomainParticipantFactory;
struct DDS_DomainParticipant;
struct DDS_Publisher;
struct DDS_Subscriber;
struct DDS_Topic;
struct DDS_TopicDescription;
struct DDS_DataWriter;
struct DDS_DataReader;
struct DDS_TypeCode;
struct DDS_ProxyTypeSupport;
struct DDS_DomainParticipantQos;
struct DDS_PublisherQos;
struct DDS_SubscriberQos;
struct DDS_TopicQos;
struct DDS_DataWriterQos;
struct DDS_DataReaderQos;

/* One type support made through the plug-in, listed until the plug-in's records are finalized. */
struct DDS_FactoryXmlPluginRecord {
    REDAInlineListNode node;
    DDS_ProxyTypeSupport *typeSupport;
    char *name; /* owned */
};

/* Frees the record and its name; its type support is deleted first by whoever listed it. Null is harmless. */
void DDS_FactoryXmlPluginRecord_delete(DDS_FactoryXmlPluginRecord *record);

/* The entity-creation operations through which the XML application layer builds what a document describes. */
struct DDS_FactoryXmlPlugin {
    DDS_DomainParticipant *(*createParticipant)(DDS_Long domainId, const DDS_DomainParticipantQos *qos,
                                                DDS_UnsignedLong mask);
    DDS_ReturnCode_t (*deleteParticipant)(DDS_DomainParticipant *participant);
    DDS_Publisher *(*createPublisher)(DDS_DomainParticipant *participant, const DDS_PublisherQos *qos,
                                      DDS_UnsignedLong mask);
    DDS_Publisher *(*getImplicitPublisher)(DDS_DomainParticipant *participant);
    DDS_Subscriber *(*createSubscriber)(DDS_DomainParticipant *participant, const DDS_SubscriberQos *qos,
                                        DDS_UnsignedLong mask);
    DDS_Subscriber *(*getImplicitSubscriber)(DDS_DomainParticipant *participant);
    DDS_Topic *(*createTopic)(DDS_DomainParticipant *participant, const char *topicName, const char *typeName,
                              const DDS_TopicQos *qos, DDS_UnsignedLong mask);
    DDS_TopicDescription *(*createContentFilteredTopic)(DDS_DomainParticipant *participant, const char *name,
                                                        DDS_Topic *relatedTopic, const char *expression,
                                                        const DDS_StringSeq *parameters, const char *filterName);
    DDS_DataWriter *(*createDataWriter)(DDS_Publisher *publisher, DDS_Topic *topic, const DDS_DataWriterQos *qos,
                                        DDS_UnsignedLong mask);
    DDS_DataReader *(*createDataReader)(DDS_Subscriber *subscriber, DDS_TopicDescription *topic,
                                        const DDS_DataReaderQos *qos, DDS_UnsignedLong mask);
    DDS_ProxyTypeSupport *(*createDynamicDataTypeSupport)(DDS_TypeCode *type, const void *properties);
    DDS_ProxyTypeSupport *(*createUserTypeSupport)(void *typeSupport);
    DDS_DomainParticipantFactory *factory;
    REDAInlineList records; /* records made through the plug-in, each owning a proxy type support */
    void *reserved;
};

DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory);
/* Empties the record list, deleting each record's proxy type support. */
void DDS_FactoryXmlPlugin_finalizeRecords(DDS_FactoryXmlPlugin *self);
void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *self);

#endif
