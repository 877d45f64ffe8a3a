#include <gtest/gtest.h>

#include <dlfcn.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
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
    std::string take()
    {
        std::string text = events();
        clear();
        return text;
    }
    void *handle = nullptr;
    const char *(*events)() = nullptr;
    void (*clear)() = nullptr;
    void (*setCreateResult)(DDS_Long) = nullptr;
};

const MonitorProperties kMonitored = {{"qel.monitor.library", QEL_MOCK_MONITORING_LIBRARY_PATH},
                                      {"qel.monitor.create_function", "QELMockMonitor_create"}};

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
    /* The service's status callbacks find the entity by its GUID. */
    MIGRtpsGuid guid = reinterpret_cast<PRESPsEndpointEntity *>(writers[0]->presentation_writer)->guid;
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    DDS_DomainParticipantMonitoring_onNewMatchingPair(participant, &guid, &guid, worker);
    DDS_DomainParticipantMonitoring_onDeletedWriterLocatorPair(participant, &guid, nullptr, worker);
    EXPECT_EQ(library.take(), "notify 0x700\nnotify 0x630\n");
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
    ASSERT_NE(DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0), nullptr);
    /* The publisher is told created; it cannot be enabled before its participant. */
    EXPECT_EQ(library.take(), "create\nattach\nnotify 0x200\n");
    ASSERT_EQ(DDS_Entity_enable(DDS_DomainParticipant_as_entityI(participant)), DDS_RETCODE_OK);
    EXPECT_EQ(library.take(), "notify 0x010\nnotify 0x110\nnotify 0x210\nnotify 0x410\n");
    EXPECT_EQ(DDS_Publisher_delete_contained_entities(publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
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
