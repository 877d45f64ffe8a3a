#include <gtest/gtest.h>

#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/BuiltinTypesPlugin.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantMonitoring.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/FactoryParticipants.h"
#include "dds/domain/ParticipantParts.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "pres/psservice/PsService.h"
#include "support/TestDomain.h"

namespace {

using MonitorProperties = LoopbackProperties;

/* The recording monitoring library, opened once more by the test to read and steer it. */
struct MockMonitoringLibrary {
    MockMonitoringLibrary()
    {
        handle = dlopen(QEL_MOCK_MONITORING_LIBRARY_PATH, RTLD_NOW);
        if (handle != nullptr) {
            events = reinterpret_cast<const char *(*)()>(dlsym(handle, "QELMockMonitor_events"));
            clear = reinterpret_cast<void (*)()>(dlsym(handle, "QELMockMonitor_clear"));
            setCreateResult = reinterpret_cast<void (*)(DDS_Long)>(dlsym(handle, "QELMockMonitor_setCreateResult"));
            clear();
            setCreateResult(DDS_MONITORING_RESULT_OK);
        }
    }
    ~MockMonitoringLibrary() { close(); }
    void close()
    {
        if (handle != nullptr) {
            setCreateResult(DDS_MONITORING_RESULT_OK);
            dlclose(handle);
            handle = nullptr;
        }
    }
    /* What reached the library since the last take, each entity shown by the name given it (unnamed: none). */
    std::string take()
    {
        std::string text = events();
        clear();
        for (size_t at = text.find(" @"); at != std::string::npos; at = text.find(" @", at)) {
            const size_t end = text.find_first_of(" \n", at + 1);
            const auto found = names.find(text.substr(at + 1, end - at - 1));
            text.replace(at, end - at, found != names.end() ? " " + found->second : "");
        }
        return text;
    }
    /* Names the entity in what take returns, also in what was recorded before. */
    void name(const void *entity, const std::string &entityName)
    {
        char address[32];
        snprintf(address, sizeof(address), "@%p", entity);
        names[address] = entityName;
    }
    /* Names the other endpoint of a matched pair, which the library is told by GUID. */
    void name(const MIGRtpsGuid &guid, const std::string &entityName)
    {
        char text[64];
        snprintf(text, sizeof(text), "@%x.%x.%x.%x", guid.prefix.hostId, guid.prefix.appId, guid.prefix.instanceId,
                 guid.objectId);
        names[text] = entityName;
    }
    /* Waits, bounded, until the library has been told the code count times in all; whether it was. */
    bool waitFor(const char *code, int count)
    {
        const std::string line = std::string("notify ") + code + " ";
        for (int i = 0; i < 1000; ++i) {
            const std::string text = events();
            int seen = 0;
            for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
                ++seen;
            }
            if (seen >= count) {
                return true;
            }
            usleep(10000);
        }
        return false;
    }
    std::map<std::string, std::string> names;
    void *handle = nullptr;
    const char *(*events)() = nullptr;
    void (*clear)() = nullptr;
    void (*setCreateResult)(DDS_Long) = nullptr;
};

const MonitorProperties kMonitored = {{"qel.monitor.library", QEL_MOCK_MONITORING_LIBRARY_PATH},
                                      {"qel.monitor.create_function", "QELMockMonitor_create"}};

/* A writer or a reader as the tables below make and delete it; the names are what the library is told. */
struct Endpoint {
    const char *name;
    std::function<void *()> create;
    std::function<DDS_ReturnCode_t(void *)> remove;
    const char *created;
    const char *enabled;
    const char *deleted;
};

/* A participant's topic, publisher and subscriber, whose groups enable what they make or not. */
struct MonitoredEntities {
    bool create(DDS_DomainParticipant *owner, PRESTypePlugin *plugin, DDS_Boolean autoenable)
    {
        participant = owner;
        topic = LoopbackParticipant_createKeyedTopic(participant, plugin);
        DDS_PublisherQos publisherQos;
        DDS_PublisherQos_initialize(&publisherQos);
        DDS_DomainParticipant_get_default_publisher_qos(participant, &publisherQos);
        publisherQos.entity_factory.autoenable_created_entities = autoenable;
        publisher = DDS_DomainParticipant_create_publisher(participant, &publisherQos, nullptr, 0);
        DDS_PublisherQos_finalize(&publisherQos);
        DDS_SubscriberQos subscriberQos;
        DDS_SubscriberQos_initialize(&subscriberQos);
        DDS_DomainParticipant_get_default_subscriber_qos(participant, &subscriberQos);
        subscriberQos.entity_factory.autoenable_created_entities = autoenable;
        subscriber = DDS_DomainParticipant_create_subscriber(participant, &subscriberQos, nullptr, 0);
        DDS_SubscriberQos_finalize(&subscriberQos);
        return topic != nullptr && publisher != nullptr && subscriber != nullptr;
    }
    std::vector<Endpoint> endpoints() const
    {
        DDS_Publisher *writerGroup = publisher;
        DDS_Subscriber *readerGroup = subscriber;
        DDS_Topic *writerTopic = topic;
        return {
            {"writer",
             [=] {
                 return DDS_Publisher_create_datawriter(writerGroup, writerTopic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                        0);
             },
             [=](void *writer) {
                 return DDS_Publisher_delete_datawriter(writerGroup, static_cast<DDS_DataWriter *>(writer));
             },
             "0x400", "0x410", "0x431"},
            {"reader",
             [=] {
                 return DDS_Subscriber_create_datareader(readerGroup, &writerTopic->description,
                                                         &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
             },
             [=](void *reader) {
                 return DDS_Subscriber_delete_datareader(readerGroup, static_cast<DDS_DataReader *>(reader));
             },
             "0x500", "0x510", "0x531"},
        };
    }
    /* Deletes what create made; the first failure's code. */
    DDS_ReturnCode_t remove()
    {
        const DDS_ReturnCode_t results[] = {DDS_DomainParticipant_delete_publisher(participant, publisher),
                                            DDS_DomainParticipant_delete_subscriber(participant, subscriber),
                                            DDS_DomainParticipant_delete_topic(participant, topic)};
        for (DDS_ReturnCode_t result : results) {
            if (result != DDS_RETCODE_OK) {
                return result;
            }
        }
        return DDS_RETCODE_OK;
    }
    DDS_DomainParticipant *participant = nullptr;
    DDS_Topic *topic = nullptr;
    DDS_Publisher *publisher = nullptr;
    DDS_Subscriber *subscriber = nullptr;
};

/* One notification line as the library records it, with the entity's name. */
std::string notified(const char *code, const char *name)
{
    return std::string("notify ") + code + " " + name + "\n";
}

class DomainParticipantMonitoringTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(library.handle, nullptr) << dlerror();
        factory = DDS_DomainParticipantFactory_get_instance();
        saved = DDS_ParticipantChannel_g_operations;
        ParticipantStandIns_installChannels();
        /* The process's first participant starts the logger, which takes over the print function a capture set. */
        static bool loggerStarted = false;
        if (!loggerStarted) {
            DDS_DomainParticipant *first = create({});
            ASSERT_NE(first, nullptr);
            destroy(first);
            loggerStarted = true;
        }
    }
    void TearDown() override
    {
        for (DDS_DomainParticipant *participant : participants) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }
    DDS_DomainParticipant *create(const MonitorProperties &properties)
    {
        DDS_DomainParticipant *made =
            LoopbackParticipant_create(factory, TestDomain_for("DomainParticipantMonitoring"), properties);
        if (made != nullptr) {
            participants.push_back(made);
        }
        return made;
    }
    void destroy(DDS_DomainParticipant *participant)
    {
        EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        participants.erase(std::find(participants.begin(), participants.end(), participant));
    }
    MockMonitoringLibrary library;
    DDS_DomainParticipantFactory *factory = nullptr;
    std::vector<DDS_DomainParticipant *> participants;
    DDS_ParticipantChannelOperations saved;
};

TEST_F(DomainParticipantMonitoringTest, WithoutTheLibraryPropertyNothingIsMonitored)
{
    DDS_DomainParticipant *participant = create({});
    ASSERT_NE(participant, nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_monitoringI(participant), nullptr);
    EXPECT_EQ(participant->monitoringListener, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    MonitoredEntities entities;
    ASSERT_TRUE(entities.create(participant, &plugin, DDS_BOOLEAN_TRUE));
    for (const Endpoint &endpoint : entities.endpoints()) {
        void *made = endpoint.create();
        ASSERT_NE(made, nullptr) << endpoint.name;
        EXPECT_EQ(endpoint.remove(made), DDS_RETCODE_OK) << endpoint.name;
    }
    EXPECT_EQ(entities.remove(), DDS_RETCODE_OK);
    EXPECT_EQ(library.take(), "");
}

/* One value per library name: created once, attached per participant, deleted after the last one goes. */
TEST_F(DomainParticipantMonitoringTest, TwoParticipantsShareOneLibraryInstance)
{
    DDS_DomainParticipant *first = create(kMonitored);
    ASSERT_NE(first, nullptr);
    DDS_DomainParticipant *second = create(kMonitored);
    ASSERT_NE(second, nullptr);
    /* Each attached participant reports itself enabled (it has no entities yet to report). */
    EXPECT_EQ(library.take(), "create\nattach\nnotify 0x010\nattach\nnotify 0x010\n");
    ASSERT_NE(DDS_DomainParticipant_get_monitoringI(first), nullptr);
    EXPECT_EQ(DDS_DomainParticipant_get_monitoringI(first)->value,
              DDS_DomainParticipant_get_monitoringI(second)->value);

    /* Each listener slot notifies with its own code; the participant's copy is what entities are handed. */
    const DDS_MonitoringListener *listener = static_cast<const DDS_MonitoringListener *>(first->monitoringListener);
    ASSERT_EQ(listener, &first->monitoringListenerRecord);
    const int slots[] = {0, 3, 6, 17, 24};
    for (int slot : slots) {
        listener->callbacks[slot](first, listener->listener_data);
    }
    EXPECT_EQ(library.take(), "notify 0x010\nnotify 0x100\nnotify 0x131\nnotify 0x400\nnotify 0x531\n");

    destroy(first);
    EXPECT_EQ(library.take(), "detach\n");
    destroy(second);
    EXPECT_EQ(library.take(), "detach\ndelete\n");
}

TEST_F(DomainParticipantMonitoringTest, CreateLeavingTheResultAtOneFailsAndClosesTheLibrary)
{
    library.setCreateResult(1);
    DdsLogCapture log;
    EXPECT_EQ(create(kMonitored), nullptr);
    EXPECT_TRUE(log.contains("ERROR: Failed to get monitoring class\n")) << log.output();
    EXPECT_TRUE(log.contains("!create monitoring library instance\n"));
    EXPECT_EQ(library.take(), "create\ndelete\n");
    library.close();
    /* With the test's own handle gone, nothing keeps the library loaded. */
    void *still = dlopen(QEL_MOCK_MONITORING_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(still, nullptr);
    if (still != nullptr) {
        dlclose(still);
    }
}

TEST_F(DomainParticipantMonitoringTest, CreateFunctionComesOnlyFromTheLibraryByName)
{
    struct Case {
        MonitorProperties properties;
        const char *message;
    };
    const Case cases[] = {
        {{{"qel.monitor.library", QEL_MOCK_MONITORING_LIBRARY_PATH}},
         "ERROR: Failed to get create function property\n"},
        {{{"qel.monitor.library", QEL_MOCK_MONITORING_LIBRARY_PATH}, {"qel.monitor.create_function_ptr", "0x1234"}},
         "ERROR: Failed to get create function ptr\n"},
        {{{"qel.monitor.library", QEL_MOCK_MONITORING_LIBRARY_PATH}, {"qel.monitor.create_function", "NoSuchSymbol"}},
         "ERROR: Failed to get create function\n"},
        {{{"qel.monitor.library", "/nonexistent/libnothing.so"}, {"qel.monitor.create_function", "x"}},
         "ERROR: Failed to get load monitoring library\n"},
    };
    for (const Case &c : cases) {
        DdsLogCapture log;
        EXPECT_EQ(create(c.properties), nullptr) << c.message;
        EXPECT_TRUE(log.contains(c.message)) << c.message << log.output();
    }
    EXPECT_EQ(library.take(), "");
}

TEST_F(DomainParticipantMonitoringTest, ListenerIsSetOnceAndOnlyBeforeEnabling)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    DDS_MonitoringListener *listener =
        DDS_DomainParticipantMonitoring_create_listener(DDS_DomainParticipant_get_monitoringI(participant));
    ASSERT_NE(listener, nullptr);
    DdsLogCapture log;
    EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, listener), DDS_RETCODE_ERROR);
    EXPECT_TRUE(log.contains("ERROR: participant has already been enabled\n"));
    EXPECT_EQ(DDS_DomainParticipant_set_monitoring_listener(participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
    EXPECT_EQ(DDS_DomainParticipant_unset_monitoring_listener(nullptr), DDS_RETCODE_BAD_PARAMETER);
    QELOsapiHeap_freeStructure(listener);
}

TEST_F(DomainParticipantMonitoringTest, PublisherReportsItsWritersBeforeTheyAreDeleted)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writers[2] = {};
    for (DDS_DataWriter *&writer : writers) {
        writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
        ASSERT_NE(writer, nullptr);
    }
    DDS_DomainParticipantMonitoring *monitoring = DDS_DomainParticipant_get_monitoringI(participant);
    library.clear();
    /* The service's status callbacks find the entity by its GUID and pass the service's value on. */
    MIGRtpsGuid guid = reinterpret_cast<PRESPsEndpointEntity *>(writers[0]->presentation_writer)->guid;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    DDS_DomainParticipantMonitoring_onNewMatchingPair(participant, &guid, &guid, worker);
    DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(participant, &guid, nullptr, worker);
    library.name(writers[0], "writer");
    EXPECT_EQ(library.take(), "notify 0x700 writer with value\nnotify 0x630 writer\n");
    library.names.clear();
    {
        DdsLogCapture log;
        guid.objectId ^= 0xFFFF0000u;
        DDS_DomainParticipantMonitoring_onNewWriterLocatorPair(participant, &guid, nullptr, worker);
        EXPECT_TRUE(log.contains("ERROR: Failed to get writer entity\n")) << log.output();
        EXPECT_EQ(library.take(), "");
    }
    DDS_DomainParticipantMonitoring_publisherNotifyDeleteContainedEntities(monitoring, publisher);
    EXPECT_EQ(library.take(), "notify 0x431\nnotify 0x431\n");
    /* Enabled with autoenable set: the publisher, then each writer. */
    DDS_DomainParticipantMonitoringListener_publisher_enable_after(publisher, monitoring);
    EXPECT_EQ(library.take(), "notify 0x210\nnotify 0x410\nnotify 0x410\n");
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/* Entities made while the participant was disabled are reported once enabling enabled them. */
TEST_F(DomainParticipantMonitoringTest, EnablingReportsTheEntitiesItEnabled)
{
    DDS_DomainParticipantQos qos;
    LoopbackParticipant_initializeQos(factory, kMonitored, &qos);
    DDS_Boolean autoenable = DDS_BOOLEAN_FALSE;
    DDS_DomainParticipant *participant = DDS_DomainParticipantFactory_create_participant_disabledI(
        factory, &autoenable, TestDomain_for("DomainParticipantMonitoring"), &qos, nullptr, 0, DDS_BOOLEAN_TRUE,
        DDS_BOOLEAN_TRUE);
    DDS_DomainParticipantQos_finalize(&qos);
    ASSERT_NE(participant, nullptr);
    participants.push_back(participant);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    /* The reader is on a topic of its own: a writer and a reader of one topic would also report their match. */
    DDS_Topic *readerTopic =
        DDS_DomainParticipant_create_topic(participant, "Other", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(readerTopic, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(subscriber, &readerTopic->description,
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    library.name(participant, "participant");
    library.name(topic, "topic");
    library.name(readerTopic, "other topic");
    library.name(publisher, "publisher");
    library.name(writer, "writer");
    library.name(subscriber, "subscriber");
    library.name(reader, "reader");
    /* Each is told created; none can be enabled before its participant. */
    EXPECT_EQ(library.take(), "create\nattach\nnotify 0x100 topic\nnotify 0x200 publisher\nnotify 0x400 writer\n"
                              "notify 0x100 other topic\nnotify 0x300 subscriber\nnotify 0x500 reader\n");
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK);
    /* Topics are enabled in their table's order, which follows where their names are stored: either comes first. */
    std::string enabled = library.take();
    const std::string otherFirst = "notify 0x110 other topic\nnotify 0x110 topic\n";
    const size_t at = enabled.find(otherFirst);
    if (at != std::string::npos) {
        enabled.replace(at, otherFirst.size(), "notify 0x110 topic\nnotify 0x110 other topic\n");
    }
    EXPECT_EQ(enabled,
              "notify 0x010 participant\nnotify 0x110 topic\nnotify 0x110 other topic\nnotify 0x210 publisher\n"
              "notify 0x410 writer\nnotify 0x310 subscriber\nnotify 0x510 reader\n");
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_contained_entities(subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, readerTopic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/*
 * A publisher and a subscriber of an enabled participant: created and enabled with it, their endpoints reported
 * before they are deleted together, then themselves before they go.
 */
TEST_F(DomainParticipantMonitoringTest, PublishersAndSubscribersReportCreationEnablingAndDeletion)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    ASSERT_NE(topic, nullptr);
    struct Group {
        const char *what;
        std::function<void *()> create;
        std::function<bool(void *)> createEndpoint;
        std::function<DDS_ReturnCode_t(void *)> deleteContained;
        std::function<DDS_ReturnCode_t(void *)> remove;
        const char *created;
        const char *deletedContained;
        const char *deleted;
    };
    const Group groups[] = {
        {"publisher",
         [&] { return DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0); },
         [&](void *group) {
             return DDS_Publisher_create_datawriter(static_cast<DDS_Publisher *>(group), topic,
                                                    &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0) != nullptr;
         },
         [](void *group) { return DDS_Publisher_delete_contained_entities(static_cast<DDS_Publisher *>(group)); },
         [&](void *group) {
             return DDS_DomainParticipant_delete_publisher(participant, static_cast<DDS_Publisher *>(group));
         },
         "notify 0x200\nnotify 0x210\n", "notify 0x241\nnotify 0x431\n", "notify 0x231\n"},
        {"subscriber",
         [&] { return DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0); },
         [&](void *group) {
             return DDS_Subscriber_create_datareader(static_cast<DDS_Subscriber *>(group), &topic->description,
                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0) != nullptr;
         },
         [](void *group) { return DDS_Subscriber_delete_contained_entities(static_cast<DDS_Subscriber *>(group)); },
         [&](void *group) {
             return DDS_DomainParticipant_delete_subscriber(participant, static_cast<DDS_Subscriber *>(group));
         },
         "notify 0x300\nnotify 0x310\n", "notify 0x341\nnotify 0x531\n", "notify 0x331\n"},
    };
    for (const Group &group : groups) {
        SCOPED_TRACE(group.what);
        library.clear();
        void *entity = group.create();
        ASSERT_NE(entity, nullptr);
        EXPECT_EQ(library.take(), group.created);
        /* Enabling what is enabled already tells nothing. */
        EXPECT_EQ(DDS_Entity_enable(static_cast<DDS_Entity *>(entity)), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), "");
        ASSERT_TRUE(group.createEndpoint(entity));
        library.clear();
        EXPECT_EQ(group.deleteContained(entity), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), group.deletedContained);
        EXPECT_EQ(group.remove(entity), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), group.deleted);
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/*
 * On an enabled participant a topic is reported created and enabled, and so is each writer and reader of groups
 * that enable what they make; each is reported once more just before its own deletion.
 */
TEST_F(DomainParticipantMonitoringTest, TopicsWritersAndReadersReportCreationEnablingAndDeletion)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    library.clear();
    MonitoredEntities entities;
    ASSERT_TRUE(entities.create(participant, &plugin, DDS_BOOLEAN_TRUE));
    library.name(entities.topic, "topic");
    library.name(entities.publisher, "publisher");
    library.name(entities.subscriber, "subscriber");
    EXPECT_EQ(library.take(), "notify 0x100 topic\nnotify 0x110 topic\nnotify 0x200 publisher\n"
                              "notify 0x210 publisher\nnotify 0x300 subscriber\nnotify 0x310 subscriber\n");
    for (const Endpoint &endpoint : entities.endpoints()) {
        SCOPED_TRACE(endpoint.name);
        void *made = endpoint.create();
        ASSERT_NE(made, nullptr);
        library.name(made, endpoint.name);
        EXPECT_EQ(library.take(),
                  notified(endpoint.created, endpoint.name) + notified(endpoint.enabled, endpoint.name));
        EXPECT_EQ(endpoint.remove(made), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), notified(endpoint.deleted, endpoint.name));
    }
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, entities.publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, entities.subscriber), DDS_RETCODE_OK);
    library.clear();
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, entities.topic), DDS_RETCODE_OK);
    EXPECT_EQ(library.take(), "notify 0x131 topic\n");
}

/* In groups that do not enable what they make, a writer or reader is reported enabled when it is enabled, once. */
TEST_F(DomainParticipantMonitoringTest, EndpointsAreReportedEnabledWhenEnabled)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    MonitoredEntities entities;
    ASSERT_TRUE(entities.create(participant, &plugin, DDS_BOOLEAN_FALSE));
    for (const Endpoint &endpoint : entities.endpoints()) {
        SCOPED_TRACE(endpoint.name);
        library.clear();
        void *made = endpoint.create();
        ASSERT_NE(made, nullptr);
        library.name(made, endpoint.name);
        EXPECT_EQ(library.take(), notified(endpoint.created, endpoint.name));
        EXPECT_EQ(DDS_Entity_enable(static_cast<DDS_Entity *>(made)), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), notified(endpoint.enabled, endpoint.name));
        EXPECT_EQ(DDS_Entity_enable(static_cast<DDS_Entity *>(made)), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), "");
        EXPECT_EQ(endpoint.remove(made), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), notified(endpoint.deleted, endpoint.name));
    }
    EXPECT_EQ(entities.remove(), DDS_RETCODE_OK);
}

/* What is not created, or whose deletion is refused, is not reported: the library keeps a true picture. */
TEST_F(DomainParticipantMonitoringTest, FailedCreationsAndRefusedDeletionsReportNothing)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    DDS_DomainParticipant *other = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    ASSERT_NE(other, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    MonitoredEntities mine;
    MonitoredEntities theirs;
    ASSERT_TRUE(mine.create(participant, &plugin, DDS_BOOLEAN_TRUE));
    ASSERT_TRUE(theirs.create(other, &plugin, DDS_BOOLEAN_TRUE));
    /* The reader on a topic of its own: a writer it matched would be reported matched meanwhile. */
    DDS_Topic *readerTopic =
        DDS_DomainParticipant_create_topic(participant, "Unmatched", "KeyedPair", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(readerTopic, nullptr);
    /* A topic that only a content-filtered topic refers to. */
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, "Octets"), DDS_RETCODE_OK);
    DDS_Topic *filteredTopic =
        DDS_DomainParticipant_create_topic(participant, "Filtered", "Octets", &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(filteredTopic, nullptr);
    DDS_StringSeq noParameters = DDS_SEQUENCE_INITIALIZER;
    DDS_ContentFilteredTopic *filtered = DDS_DomainParticipant_create_contentfilteredtopic_with_filter(
        participant, "FilteredView", filteredTopic, "key = 'x'", &noParameters, "DDSSQL");
    ASSERT_NE(filtered, nullptr);
    DDS_DataWriter *writer =
        DDS_Publisher_create_datawriter(mine.publisher, mine.topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    DDS_DataReader *reader = DDS_Subscriber_create_datareader(mine.subscriber, &readerTopic->description,
                                                              &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);
    /* The reader lends a sample of a remote writer's queue for the deletions a loan refuses. */
    const DDS_GUID_t remoteWriter = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 2}};
    DDS_DataWriterQos writerQos;
    DDS_DataWriterQos_initialize(&writerQos);
    ASSERT_EQ(DDS_Publisher_get_default_datawriter_qos_w_topic_name(mine.publisher, &writerQos, "Unmatched"),
              DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DataReader_assert_remote_writer_queue(reader, &remoteWriter, &writerQos), DDS_RETCODE_OK);
    DDS_DataWriterQos_finalize(&writerQos);
    DDS_WriteParams_t params;
    DDS_WriteParams_t_initialize(&params);
    const PairSample sample = {1, 1};
    ASSERT_EQ(DDS_DataReader_add_sample_to_remote_writer_queue_untypedI(reader, &sample, &remoteWriter, &params),
              DDS_RETCODE_OK);
    DDS_WriteParams_t_finalize(&params);
    DDS_SampleInfoSeq infos = DDS_SEQUENCE_INITIALIZER;
    void **lent = nullptr;
    DDS_Long lentCount = 0;
    DDS_Boolean isLoan = DDS_BOOLEAN_FALSE;
    ASSERT_EQ(DDS_DataReader_read_or_take_untypedI(reader, &isLoan, &lent, &lentCount, &infos, 0, 0, DDS_BOOLEAN_TRUE,
                                                   nullptr, sizeof(PairSample), -1, DDS_ANY_STATE_MASK,
                                                   DDS_ANY_STATE_MASK, DDS_ANY_STATE_MASK, DDS_BOOLEAN_FALSE),
              DDS_RETCODE_OK);
    struct Case {
        const char *what;
        std::function<bool()> fails;
    };
    const Case cases[] = {
        {"topic of an unregistered type",
         [&] {
             return DDS_DomainParticipant_create_topic(participant, "Unregistered", "NoSuchType",
                                                       &DDS_TOPIC_QOS_DEFAULT, nullptr, 0) == nullptr;
         }},
        {"writer on another participant's topic",
         [&] {
             return DDS_Publisher_create_datawriter(mine.publisher, theirs.topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr,
                                                    0) == nullptr;
         }},
        {"reader on another participant's topic",
         [&] {
             return DDS_Subscriber_create_datareader(mine.subscriber, &theirs.topic->description,
                                                     &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0) == nullptr;
         }},
        {"topic deleted through another participant",
         [&] { return DDS_DomainParticipant_delete_topic(other, mine.topic) == DDS_RETCODE_PRECONDITION_NOT_MET; }},
        {"writer deleted through another publisher",
         [&] { return DDS_Publisher_delete_datawriter(theirs.publisher, writer) == DDS_RETCODE_PRECONDITION_NOT_MET; }},
        {"reader deleted through another subscriber",
         [&] {
             return DDS_Subscriber_delete_datareader(theirs.subscriber, reader) == DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
        {"reader deleted while it lends a sample",
         [&] { return DDS_Subscriber_delete_datareader(mine.subscriber, reader) == DDS_RETCODE_PRECONDITION_NOT_MET; }},
        {"subscriber's readers deleted while one lends a sample",
         [&] { return DDS_Subscriber_delete_contained_entities(mine.subscriber) == DDS_RETCODE_PRECONDITION_NOT_MET; }},
        {"publisher deleted while it holds a writer",
         [&] {
             return DDS_DomainParticipant_delete_publisher(participant, mine.publisher) ==
                    DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
        {"subscriber deleted while it holds a reader",
         [&] {
             return DDS_DomainParticipant_delete_subscriber(participant, mine.subscriber) ==
                    DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
        {"topic deleted while a writer writes it",
         [&] {
             return DDS_DomainParticipant_delete_topic(participant, mine.topic) == DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
        {"topic deleted while a content-filtered topic refers to it",
         [&] {
             return DDS_DomainParticipant_delete_topic(participant, filteredTopic) == DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
        {"participant deleted while it holds entities",
         [&] {
             return DDS_DomainParticipantFactory_delete_participant(factory, participant) ==
                    DDS_RETCODE_PRECONDITION_NOT_MET;
         }},
    };
    library.clear();
    {
        DdsLogCapture log;
        for (const Case &c : cases) {
            EXPECT_TRUE(c.fails()) << c.what;
            EXPECT_EQ(library.take(), "") << c.what;
        }
    }
    EXPECT_EQ(DDS_DataReader_return_loan_untypedI(reader, lent, lentCount, &infos), DDS_RETCODE_OK);
    DDS_SampleInfoSeq_finalize(&infos);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(mine.publisher, writer), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(mine.subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, readerTopic), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_contentfilteredtopic(participant, filtered), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, filteredTopic), DDS_RETCODE_OK);
    EXPECT_EQ(mine.remove(), DDS_RETCODE_OK);
    EXPECT_EQ(theirs.remove(), DDS_RETCODE_OK);
}

} // namespace

/* The service copies the listener it is given; the participant's service part owns the one it made. */
TEST_F(DomainParticipantMonitoringTest, TheServiceStatusListenerIsInstalledReplacedAndRemoved)
{
    DDS_DomainParticipant *participant = create({});
    ASSERT_NE(participant, nullptr);
    DDS_DomainParticipantService *service = &participant->service;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);

    /* Unset with none held does nothing. */
    DDS_DomainParticipantService_unset_status_listener(service, participant, worker);
    EXPECT_EQ(service->statusListener, nullptr);

    ASSERT_EQ(DDS_DomainParticipantService_set_status_listener(service, participant, worker), DDS_RETCODE_OK);
    ASSERT_NE(service->statusListener, nullptr);
    EXPECT_EQ(service->statusListener->listenerData, participant);
    EXPECT_EQ(service->service->statusListener.onNewMatchingPair, DDS_DomainParticipantMonitoring_onNewMatchingPair);
    EXPECT_EQ(service->service->statusListener.listenerData, participant);

    /* A second set replaces the first (the sanitizer build would report the first leaked). */
    ASSERT_EQ(DDS_DomainParticipantService_set_status_listener(service, participant, worker), DDS_RETCODE_OK);
    EXPECT_EQ(service->service->statusListener.onDeletedWriterLocatorPair,
              DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair);

    DDS_DomainParticipantService_unset_status_listener(service, participant, worker);
    EXPECT_EQ(service->statusListener, nullptr);
    EXPECT_EQ(service->service->statusListener.onNewMatchingPair, nullptr);
    EXPECT_EQ(service->service->statusListener.listenerData, nullptr);

    /* One left installed is released with the participant. */
    ASSERT_EQ(DDS_DomainParticipantService_set_status_listener(service, participant, worker), DDS_RETCODE_OK);
}

/*
 * The lines that tell the named entity's pairs (locator pairs 0x6.., matched pairs 0x7..), in their order: what
 * another thread reports meanwhile may come between them.
 */
std::string pairLinesOf(const std::string &text, const std::string &entity)
{
    const std::string prefixes[] = {"notify 0x6", "notify 0x7"};
    const size_t named = strlen("notify 0x700 ");
    std::string kept;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const bool pair = line.compare(0, prefixes[0].size(), prefixes[0]) == 0 ||
                          line.compare(0, prefixes[1].size(), prefixes[1]) == 0;
        if (pair && line.compare(named, entity.size() + 1, entity + " ") == 0) {
            kept += line + "\n";
        }
    }
    return kept;
}

/*
 * A writer and a reader of one participant on one topic match each other, whichever is made first: each side is
 * reported matched with the other as its pair, the writer after its new locator pair. The reader's side is told
 * while matching holds the reader's record, which the look-up by GUID must still reach.
 */
TEST_F(DomainParticipantMonitoringTest, BothSidesOfALocalMatchAreReported)
{
    DDS_DomainParticipant *participant = create(kMonitored);
    ASSERT_NE(participant, nullptr);
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    MonitoredEntities entities;
    ASSERT_TRUE(entities.create(participant, &plugin, DDS_BOOLEAN_TRUE));
    const std::vector<Endpoint> endpoints = entities.endpoints();
    for (size_t first : {0u, 1u}) {
        SCOPED_TRACE(std::string(endpoints[first].name) + " first");
        library.clear();
        DdsLogCapture log;
        void *made[2] = {};
        made[first] = endpoints[first].create();
        made[1 - first] = endpoints[1 - first].create();
        ASSERT_NE(made[0], nullptr);
        ASSERT_NE(made[1], nullptr);
        DDS_DataWriter *writer = static_cast<DDS_DataWriter *>(made[0]);
        DDS_DataReader *reader = static_cast<DDS_DataReader *>(made[1]);
        library.name(writer, "writer");
        library.name(reader, "reader");
        library.name(reinterpret_cast<PRESPsEndpointEntity *>(writer->presentation_writer)->guid, "writer");
        library.name(reinterpret_cast<PRESPsEndpointEntity *>(reader->presentation_reader)->guid, "reader");
        ASSERT_TRUE(library.waitFor("0x700", 2)) << library.take() << log.output();
        const std::string matched = library.take();
        EXPECT_EQ(pairLinesOf(matched, "writer"), "notify 0x600 writer with value\n"
                                                  "notify 0x700 writer with value reader\n")
            << matched;
        EXPECT_EQ(pairLinesOf(matched, "reader"), "notify 0x700 reader with value writer\n") << matched;

        /* The reader's deletion unmatches the writer, told once the reader is gone; the next round starts clean. */
        EXPECT_EQ(endpoints[1].remove(reader), DDS_RETCODE_OK);
        ASSERT_TRUE(library.waitFor("0x730", 1)) << library.take() << log.output();
        EXPECT_EQ(library.take(), "notify 0x531 reader\nnotify 0x630 writer with value\n"
                                  "notify 0x730 writer with value reader\n");
        EXPECT_EQ(endpoints[0].remove(writer), DDS_RETCODE_OK);
        EXPECT_EQ(library.take(), "notify 0x431 writer\n");
        EXPECT_FALSE(log.contains("ERROR")) << log.output();
        EXPECT_FALSE(log.contains("!")) << log.output();
    }
    EXPECT_EQ(entities.remove(), DDS_RETCODE_OK);
}
