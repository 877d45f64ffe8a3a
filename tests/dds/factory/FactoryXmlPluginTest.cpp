#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "FactoryTestSupport.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/factory/ExternalServices.h"
#include "dds/factory/FactoryXmlPlugin.h"
#include "osapi/Heap.h"

namespace {

TEST(FactoryXmlPlugin, FillsEveryOperationForItsFactory)
{
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->factory, reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    const void *operations[] = {
        reinterpret_cast<const void *>(plugin->createParticipant),
        reinterpret_cast<const void *>(plugin->deleteParticipant),
        reinterpret_cast<const void *>(plugin->createPublisher),
        reinterpret_cast<const void *>(plugin->getImplicitPublisher),
        reinterpret_cast<const void *>(plugin->createSubscriber),
        reinterpret_cast<const void *>(plugin->getImplicitSubscriber),
        reinterpret_cast<const void *>(plugin->createTopic),
        reinterpret_cast<const void *>(plugin->createContentFilteredTopic),
        reinterpret_cast<const void *>(plugin->createDataWriter),
        reinterpret_cast<const void *>(plugin->createDataReader),
        reinterpret_cast<const void *>(plugin->createDynamicDataTypeSupport),
        reinterpret_cast<const void *>(plugin->createUserTypeSupport),
    };
    for (const void *operation : operations) {
        EXPECT_NE(operation, nullptr);
    }
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 0);
    EXPECT_EQ(plugin->reserved, nullptr);
    DDS_FactoryXmlPlugin_finalizeRecords(plugin);
    DDS_FactoryXmlPlugin_delete(plugin);
}

DDS_FactoryXmlPluginRecord *newRecord(const char *name)
{
    DDS_FactoryXmlPluginRecord *record = nullptr;
    QELOsapiHeap_allocateStructure(&record, DDS_FactoryXmlPluginRecord);
    memset(record, 0, sizeof(*record));
    if (name != nullptr) {
        QELOsapiHeap_allocateString(&record->name, strlen(name));
        memcpy(record->name, name, strlen(name) + 1);
    }
    return record;
}

/* The sanitizer build reports any record or name left behind. */
TEST(FactoryXmlPlugin, FinalizingFreesEveryRecordWithItsName)
{
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    for (const char *name : {"Shapes", static_cast<const char *>(nullptr), "Sensors"}) {
        REDAInlineList_addNodeToBackEA(&plugin->records, &newRecord(name)->node);
    }
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 3);
    DDS_FactoryXmlPlugin_finalizeRecords(plugin);
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 0);
    DDS_FactoryXmlPluginRecord_delete(nullptr);
    DDS_FactoryXmlPlugin_delete(plugin);
}

}  // namespace

namespace {

/* What the entity layer's services were last asked: the operation and its arguments as words. */
struct ServiceCall {
    std::string name;
    std::vector<const void *> arguments;
    uintptr_t mask = 0;
};

ServiceCall &lastCall()
{
    static ServiceCall call;
    return call;
}

/* Each operation answers a word of its own, told by its name's length. */
template <typename Result>
Result *answer(const char *name, std::vector<const void *> arguments, uintptr_t mask = 0)
{
    static char results[32];
    lastCall() = {name, std::move(arguments), mask};
    return reinterpret_cast<Result *>(&results[strlen(name) % 32]);
}

/* Entity services that record their calls; the listener each creation receives is its last argument. */
DDS_EntityServices recordingEntityServices()
{
    DDS_EntityServices s;
    memset(&s, 0, sizeof(s));
    s.DDS_DomainParticipant_create_publisher = [](DDS_DomainParticipant *p, const DDS_PublisherQos *q,
                                                  const DDS_PublisherListener *l, DDS_UnsignedLong m) {
        return answer<DDS_Publisher>("create_publisher", {p, q, l}, m);
    };
    s.DDS_DomainParticipant_get_implicit_publisher = [](DDS_DomainParticipant *p) {
        return answer<DDS_Publisher>("implicit_publisher", {p});
    };
    s.DDS_DomainParticipant_create_subscriber = [](DDS_DomainParticipant *p, const DDS_SubscriberQos *q,
                                                   const DDS_SubscriberListener *l, DDS_UnsignedLong m) {
        return answer<DDS_Subscriber>("create_subscriber", {p, q, l}, m);
    };
    s.DDS_DomainParticipant_get_implicit_subscriber = [](DDS_DomainParticipant *p) {
        return answer<DDS_Subscriber>("implicit_subscriber", {p});
    };
    s.DDS_DomainParticipant_create_topic = [](DDS_DomainParticipant *p, const char *n, const char *t,
                                              const DDS_TopicQos *q, const DDS_TopicListener *l, DDS_UnsignedLong m) {
        return answer<DDS_Topic>("create_topic", {p, n, t, q, l}, m);
    };
    s.DDS_DomainParticipant_create_contentfilteredtopic_with_filter = [](DDS_DomainParticipant *p, const char *n,
                                                                         DDS_Topic *t, const char *e,
                                                                         const DDS_StringSeq *a, const char *f) {
        return answer<DDS_ContentFilteredTopic>("create_cft", {p, n, t, e, a, f});
    };
    s.DDS_ContentFilteredTopic_as_topicdescription = [](DDS_ContentFilteredTopic *t) {
        lastCall().name += ",as_description";
        return reinterpret_cast<DDS_TopicDescription *>(reinterpret_cast<char *>(t) + 1);
    };
    s.DDS_Publisher_create_datawriter = [](DDS_Publisher *p, DDS_Topic *t, const DDS_DataWriterQos *q,
                                           const DDS_DataWriterListener *l, DDS_UnsignedLong m) {
        return answer<DDS_DataWriter>("create_datawriter", {p, t, q, l}, m);
    };
    s.DDS_Subscriber_create_datareader = [](DDS_Subscriber *sub, DDS_TopicDescription *t, const DDS_DataReaderQos *q,
                                            const DDS_DataReaderListener *l, DDS_UnsignedLong m) {
        return answer<DDS_DataReader>("create_datareader", {sub, t, q, l}, m);
    };
    return s;
}

/* Restores the tables the program had, whatever the test registered. */
struct SavedServices {
    const DDS_EntityServices *entity = DDS_EntityServices_get();
    const DDS_DomainServices *domain = DDS_DomainServices_get();
    const DDS_TypeCodeServices *types = DDS_TypeCodeServices_get();
    ~SavedServices()
    {
        DDS_EntityServices_register(entity);
        DDS_DomainServices_register(domain);
        DDS_TypeCodeServices_register(types);
    }
};

/*
 * Each operation of the XML application layer reaches its entity service with the arguments given, no listener,
 * and its result back; the participant is made on the process's factory.
 */
TEST(FactoryXmlPlugin, OperationsReachTheEntityServicesWithoutAListener)
{
    SavedServices saved;
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    char words[8];
    auto *participant = reinterpret_cast<DDS_DomainParticipant *>(&words[0]);
    auto *publisher = reinterpret_cast<DDS_Publisher *>(&words[1]);
    auto *subscriber = reinterpret_cast<DDS_Subscriber *>(&words[2]);
    auto *topic = reinterpret_cast<DDS_Topic *>(&words[3]);
    auto *description = reinterpret_cast<DDS_TopicDescription *>(&words[4]);
    const void *qos = &words[5];
    const DDS_StringSeq *parameters = reinterpret_cast<const DDS_StringSeq *>(&words[6]);

    /* Without the entity layer in the program, nothing is made. */
    DDS_EntityServices_register(nullptr);
    EXPECT_EQ(plugin->createPublisher(participant, nullptr, 0), nullptr);
    EXPECT_EQ(plugin->createContentFilteredTopic(participant, "cft", topic, "x > 1", parameters, "DDSSQL"), nullptr);
    EXPECT_EQ(plugin->createDataReader(subscriber, description, nullptr, 0), nullptr);

    static const DDS_EntityServices services = recordingEntityServices();
    DDS_EntityServices_register(&services);
    const void *none = nullptr;
    void *made = plugin->createPublisher(participant, (const DDS_PublisherQos *)qos, 0x11);
    EXPECT_EQ(lastCall().name, "create_publisher");
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{participant, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x11u);
    EXPECT_EQ(made, answer<DDS_Publisher>("create_publisher", lastCall().arguments, 0x11));
    plugin->getImplicitPublisher(participant);
    EXPECT_EQ(lastCall().name, "implicit_publisher");
    plugin->createSubscriber(participant, (const DDS_SubscriberQos *)qos, 0x22);
    EXPECT_EQ(lastCall().name, "create_subscriber");
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{participant, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x22u);
    plugin->getImplicitSubscriber(participant);
    EXPECT_EQ(lastCall().name, "implicit_subscriber");
    const char *name = "Square";
    const char *type = "Shape";
    plugin->createTopic(participant, name, type, (const DDS_TopicQos *)qos, 0x33);
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{participant, name, type, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x33u);
    const char *expression = "x > 1";
    const char *filter = "DDSSQL";
    DDS_TopicDescription *filtered =
        plugin->createContentFilteredTopic(participant, name, topic, expression, parameters, filter);
    EXPECT_EQ(lastCall().name, "create_cft,as_description");
    EXPECT_EQ(lastCall().arguments,
              (std::vector<const void *>{participant, name, topic, expression, parameters, filter}));
    EXPECT_EQ(reinterpret_cast<char *>(filtered) - 1,
              reinterpret_cast<char *>(answer<DDS_ContentFilteredTopic>("create_cft", {})));
    plugin->createDataWriter(publisher, topic, (const DDS_DataWriterQos *)qos, 0x44);
    EXPECT_EQ(lastCall().name, "create_datawriter");
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{publisher, topic, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x44u);
    plugin->createDataReader(subscriber, description, (const DDS_DataReaderQos *)qos, 0x55);
    EXPECT_EQ(lastCall().name, "create_datareader");
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{subscriber, description, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x55u);

    /* Participants: through the domain services, on the process's factory. */
    DDS_DomainServices_register(nullptr);
    EXPECT_EQ(plugin->createParticipant(3, nullptr, 0), nullptr);
    EXPECT_EQ(plugin->deleteParticipant(participant), DDS_RETCODE_UNSUPPORTED);
    static DDS_DomainServices domain;
    memset(&domain, 0, sizeof(domain));
    domain.DDS_DomainParticipantFactory_create_participant =
        [](DDS_DomainParticipantFactory *f, DDS_Long id, const DDS_DomainParticipantQos *q,
           const DDS_DomainParticipantListener *l, DDS_UnsignedLong m) {
            return answer<DDS_DomainParticipant>("create_participant", {f, (const void *)(intptr_t)id, q, l}, m);
        };
    domain.DDS_DomainParticipantFactory_delete_participant = [](DDS_DomainParticipantFactory *f,
                                                                DDS_DomainParticipant *p) {
        lastCall() = {"delete_participant", {f, p}, 0};
        return DDS_RETCODE_PRECONDITION_NOT_MET;
    };
    DDS_DomainServices_register(&domain);
    EXPECT_NE(plugin->createParticipant(3, (const DDS_DomainParticipantQos *)qos, 0x66), nullptr);
    const void *processFactory = DDS_DomainParticipantFactory_get_instance();
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{processFactory, (const void *)3, qos, none}));
    EXPECT_EQ(lastCall().mask, 0x66u);
    EXPECT_EQ(plugin->deleteParticipant(participant), DDS_RETCODE_PRECONDITION_NOT_MET);
    EXPECT_EQ(lastCall().arguments, (std::vector<const void *>{processFactory, participant}));
    DDS_FactoryXmlPlugin_delete(plugin);
}

/* A user's type support travels in a proxy whose release does nothing: the user keeps owning it. */
TEST(FactoryXmlPlugin, AUserTypeSupportIsCarriedInAProxyThatReleasesNothing)
{
    SavedServices saved;
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    int typeSupport = 0;
    {
        FactoryLogCapture log;
        DDS_TypeCodeServices_register(nullptr);
        EXPECT_EQ(plugin->createUserTypeSupport(&typeSupport), nullptr);
        EXPECT_TRUE(log.contains("ProxyTypeSupport")) << log.output();
    }
    static void *proxyWords[3];
    static DDS_TypeCodeServices types;
    memset(&types, 0, sizeof(types));
    types.DDS_ProxyTypeSupport_new = [] {
        memset(proxyWords, 0, sizeof(proxyWords));
        return reinterpret_cast<DDS_ProxyTypeSupport *>(proxyWords);
    };
    DDS_TypeCodeServices_register(&types);
    DDS_ProxyTypeSupport *proxy = plugin->createUserTypeSupport(&typeSupport);
    ASSERT_EQ(proxy, reinterpret_cast<DDS_ProxyTypeSupport *>(proxyWords));
    EXPECT_EQ(proxyWords[2], &typeSupport);
    ASSERT_NE(proxyWords[0], nullptr);
    reinterpret_cast<void (*)(void *)>(proxyWords[0])(&typeSupport);
    EXPECT_EQ(typeSupport, 0);
    DDS_FactoryXmlPlugin_delete(plugin);
}

/* A record's proxy type support goes back through the type layer with the record. */
TEST(FactoryXmlPlugin, FinalizingDeletesTheRecordsTypeSupports)
{
    SavedServices saved;
    static std::vector<const void *> deleted;
    deleted.clear();
    static DDS_TypeCodeServices types;
    memset(&types, 0, sizeof(types));
    types.DDS_ProxyTypeSupport_delete = [](DDS_ProxyTypeSupport *proxy) { deleted.push_back(proxy); };
    DDS_TypeCodeServices_register(&types);
    int factory = 0;
    DDS_FactoryXmlPlugin *plugin = DDS_FactoryXmlPlugin_new(reinterpret_cast<DDS_DomainParticipantFactory *>(&factory));
    ASSERT_NE(plugin, nullptr);
    int proxies[2] = {};
    DDS_FactoryXmlPluginRecord *records[] = {newRecord("Shapes"), newRecord("Sensors"), newRecord(nullptr)};
    records[0]->typeSupport = reinterpret_cast<DDS_ProxyTypeSupport *>(&proxies[0]);
    records[2]->typeSupport = reinterpret_cast<DDS_ProxyTypeSupport *>(&proxies[1]);
    for (DDS_FactoryXmlPluginRecord *record : records) {
        REDAInlineList_addNodeToBackEA(&plugin->records, &record->node);
    }
    DDS_FactoryXmlPlugin_finalizeRecords(plugin);
    EXPECT_EQ(REDAInlineList_getSize(&plugin->records), 0);
    EXPECT_EQ(deleted, (std::vector<const void *>{&proxies[0], &proxies[1]}));
    DDS_FactoryXmlPlugin_delete(plugin);
    EXPECT_EQ(deleted.size(), 2u); /* nothing twice */
}

} // namespace
