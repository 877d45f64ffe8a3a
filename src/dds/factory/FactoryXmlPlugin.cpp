#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryLog.h"
#include "dds/factory/FactoryXmlPlugin.h"
#include "osapi/Heap.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_FACTORY_XML_PLUGIN);

/*
 * The type layer's view of a proxy type support: {release operation, a
 * word, data}. A user type support is carried with an empty release.
 */
struct DDS_FactoryXmlPluginProxyView {
    void (*release)(void *data);
    void *reserved;
    void *data;
};

static DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipant(DDS_Long domainId,
                                                                     const DDS_DomainParticipantQos *qos,
                                                                     DDS_UnsignedLong mask);
static DDS_ReturnCode_t DDS_FactoryXmlPlugin_deleteParticipant(DDS_DomainParticipant *participant);

static DDS_Publisher *DDS_FactoryXmlPlugin_createPublisher(DDS_DomainParticipant *participant,
                                                           const DDS_PublisherQos *qos, DDS_UnsignedLong mask)
{
    return DDS_EntityServices_get()->DDS_DomainParticipant_create_publisher != nullptr
               ? DDS_EntityServices_get()->DDS_DomainParticipant_create_publisher(participant, qos, nullptr, mask)
               : nullptr;
}

static DDS_Publisher *DDS_FactoryXmlPlugin_getImplicitPublisher(DDS_DomainParticipant *participant)
{
    return DDS_EntityServices_get()->DDS_DomainParticipant_get_implicit_publisher != nullptr
               ? DDS_EntityServices_get()->DDS_DomainParticipant_get_implicit_publisher(participant)
               : nullptr;
}

static DDS_Subscriber *DDS_FactoryXmlPlugin_createSubscriber(DDS_DomainParticipant *participant,
                                                             const DDS_SubscriberQos *qos, DDS_UnsignedLong mask)
{
    return DDS_EntityServices_get()->DDS_DomainParticipant_create_subscriber != nullptr
               ? DDS_EntityServices_get()->DDS_DomainParticipant_create_subscriber(participant, qos, nullptr, mask)
               : nullptr;
}

static DDS_Subscriber *DDS_FactoryXmlPlugin_getImplicitSubscriber(DDS_DomainParticipant *participant)
{
    return DDS_EntityServices_get()->DDS_DomainParticipant_get_implicit_subscriber != nullptr
               ? DDS_EntityServices_get()->DDS_DomainParticipant_get_implicit_subscriber(participant)
               : nullptr;
}

static DDS_Topic *DDS_FactoryXmlPlugin_createTopic(DDS_DomainParticipant *participant, const char *topicName,
                                                   const char *typeName, const DDS_TopicQos *qos,
                                                   DDS_UnsignedLong mask)
{
    return DDS_EntityServices_get()->DDS_DomainParticipant_create_topic != nullptr
               ? DDS_EntityServices_get()->DDS_DomainParticipant_create_topic(participant, topicName, typeName, qos,
                                                                              nullptr, mask)
               : nullptr;
}

static DDS_TopicDescription *DDS_FactoryXmlPlugin_createContentFilteredTopic(
    DDS_DomainParticipant *participant, const char *name, DDS_Topic *relatedTopic, const char *expression,
    const DDS_StringSeq *parameters, const char *filterName)
{
    if (DDS_EntityServices_get()->DDS_DomainParticipant_create_contentfilteredtopic_with_filter == nullptr ||
        DDS_EntityServices_get()->DDS_ContentFilteredTopic_as_topicdescription == nullptr) {
        return nullptr;
    }
    DDS_ContentFilteredTopic *topic =
        DDS_EntityServices_get()->DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
            participant, name, relatedTopic, expression, parameters, filterName);
    return topic != nullptr ? DDS_EntityServices_get()->DDS_ContentFilteredTopic_as_topicdescription(topic) : nullptr;
}

static DDS_DataWriter *DDS_FactoryXmlPlugin_createDataWriter(DDS_Publisher *publisher, DDS_Topic *topic,
                                                             const DDS_DataWriterQos *qos, DDS_UnsignedLong mask)
{
    return DDS_EntityServices_get()->DDS_Publisher_create_datawriter != nullptr
               ? DDS_EntityServices_get()->DDS_Publisher_create_datawriter(publisher, topic, qos, nullptr, mask)
               : nullptr;
}

static DDS_DataReader *DDS_FactoryXmlPlugin_createDataReader(DDS_Subscriber *subscriber,
                                                             DDS_TopicDescription *topic,
                                                             const DDS_DataReaderQos *qos, DDS_UnsignedLong mask)
{
    return DDS_EntityServices_get()->DDS_Subscriber_create_datareader != nullptr
               ? DDS_EntityServices_get()->DDS_Subscriber_create_datareader(subscriber, topic, qos, nullptr, mask)
               : nullptr;
}

static DDS_ProxyTypeSupport *DDS_FactoryXmlPlugin_newProxyI(const char *methodName)
{
    const DDS_TypeCodeServices *types = DDS_TypeCodeServices_get();
    DDS_ProxyTypeSupport *proxy =
        types->DDS_ProxyTypeSupport_new != nullptr ? types->DDS_ProxyTypeSupport_new() : nullptr;
    if (proxy == nullptr) {
        QELLog_logWithName(DDSLog_g_masks, DDS_SUBMODULE_MASK_FACTORY_XML_PLUGIN, QEL_LOG_LEVEL_ERROR, methodName,
                           QEL_LOG_CREATED_s, "ProxyTypeSupport");
    }
    return proxy;
}

/*
 * The dynamic-data layer builds and fills the record itself, logging its own
 * failures; without that layer the record is made and refused here as that
 * layer would refuse it.
 */
static DDS_ProxyTypeSupport *DDS_FactoryXmlPlugin_createDynamicDataTypeSupport(DDS_TypeCode *type,
                                                                               const void *properties)
{
    const DDS_DynamicDataServices *dynamicData = DDS_DynamicDataServices_get();
    if (dynamicData->DDS_DynamicDataProxyTypeSupport_new != nullptr) {
        return dynamicData->DDS_DynamicDataProxyTypeSupport_new(
            type, static_cast<const DDS_DynamicDataTypeProperty_t *>(properties));
    }
    DDS_ProxyTypeSupport *proxy = DDS_FactoryXmlPlugin_newProxyI("DDS_DynamicDataProxyTypeSupport_new");
    if (proxy == nullptr) {
        return nullptr;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "DynamicDataProxyTypeSupport object");
    const DDS_TypeCodeServices *types = DDS_TypeCodeServices_get();
    if (types->DDS_ProxyTypeSupport_delete != nullptr) {
        types->DDS_ProxyTypeSupport_delete(proxy);
    }
    return nullptr;
}

static void DDS_FactoryXmlPlugin_releaseNothing(void *)
{
}

static DDS_ProxyTypeSupport *DDS_FactoryXmlPlugin_createUserTypeSupport(void *typeSupport)
{
    DDS_ProxyTypeSupport *proxy = DDS_FactoryXmlPlugin_newProxyI("DDS_UserProxyTypeSupport_new");
    if (proxy == nullptr) {
        return nullptr;
    }
    DDS_FactoryXmlPluginProxyView *view = reinterpret_cast<DDS_FactoryXmlPluginProxyView *>(proxy);
    view->release = DDS_FactoryXmlPlugin_releaseNothing;
    view->data = typeSupport;
    return proxy;
}

/* The plug-in's operations reach the factory of the process, as the XML application layer expects. */
struct DDS_DomainParticipantFactory *DDS_FactoryXmlPlugin_factoryInstanceI(void);

static DDS_DomainParticipant *DDS_FactoryXmlPlugin_createParticipant(DDS_Long domainId,
                                                                     const DDS_DomainParticipantQos *qos,
                                                                     DDS_UnsignedLong mask)
{
    if (DDS_DomainServices_get()->DDS_DomainParticipantFactory_create_participant == nullptr) {
        return nullptr;
    }
    return DDS_DomainServices_get()->DDS_DomainParticipantFactory_create_participant(
        DDS_FactoryXmlPlugin_factoryInstanceI(), domainId, qos, nullptr, mask);
}

static DDS_ReturnCode_t DDS_FactoryXmlPlugin_deleteParticipant(DDS_DomainParticipant *participant)
{
    if (DDS_DomainServices_get()->DDS_DomainParticipantFactory_delete_participant == nullptr) {
        return DDS_RETCODE_UNSUPPORTED;
    }
    return DDS_DomainServices_get()->DDS_DomainParticipantFactory_delete_participant(
        DDS_FactoryXmlPlugin_factoryInstanceI(), participant);
}

DDS_FactoryXmlPlugin *DDS_FactoryXmlPlugin_new(DDS_DomainParticipantFactory *factory)
{
    DDS_FactoryXmlPlugin *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_FactoryXmlPlugin);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d,
                (int)sizeof(DDS_FactoryXmlPlugin));
        return nullptr;
    }
    self->factory = factory;
    REDAInlineList_init(&self->records);
    self->createParticipant = DDS_FactoryXmlPlugin_createParticipant;
    self->deleteParticipant = DDS_FactoryXmlPlugin_deleteParticipant;
    self->createPublisher = DDS_FactoryXmlPlugin_createPublisher;
    self->getImplicitPublisher = DDS_FactoryXmlPlugin_getImplicitPublisher;
    self->createSubscriber = DDS_FactoryXmlPlugin_createSubscriber;
    self->getImplicitSubscriber = DDS_FactoryXmlPlugin_getImplicitSubscriber;
    self->createTopic = DDS_FactoryXmlPlugin_createTopic;
    self->createContentFilteredTopic = DDS_FactoryXmlPlugin_createContentFilteredTopic;
    self->createDataWriter = DDS_FactoryXmlPlugin_createDataWriter;
    self->createDataReader = DDS_FactoryXmlPlugin_createDataReader;
    self->createDynamicDataTypeSupport = DDS_FactoryXmlPlugin_createDynamicDataTypeSupport;
    self->createUserTypeSupport = DDS_FactoryXmlPlugin_createUserTypeSupport;
    return self;
}

void DDS_FactoryXmlPlugin_finalizeRecords(DDS_FactoryXmlPlugin *self)
{
    if (self == nullptr) {
        return;
    }
    REDAInlineListNode *node;
    while ((node = REDAInlineList_getFirst(&self->records)) != nullptr) {
        REDAInlineList_removeNodeEA(node);
        DDS_FactoryXmlPluginRecord *record = reinterpret_cast<DDS_FactoryXmlPluginRecord *>(node);
        if (record->typeSupport != nullptr && DDS_TypeCodeServices_get()->DDS_ProxyTypeSupport_delete != nullptr) {
            DDS_TypeCodeServices_get()->DDS_ProxyTypeSupport_delete(record->typeSupport);
        }
        record->typeSupport = nullptr;
        DDS_FactoryXmlPluginRecord_delete(record);
    }
}

void DDS_FactoryXmlPlugin_delete(DDS_FactoryXmlPlugin *self)
{
    if (self == nullptr) {
        return;
    }
    DDS_FactoryXmlPlugin_finalizeRecords(self);
    QELOsapiHeap_freeStructure(self);
}
