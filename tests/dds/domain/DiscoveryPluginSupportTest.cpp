#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "BuiltinLogCapture.h"
#include "LoopbackParticipant.h"
#include "PairTypePlugin.h"
#include "ParticipantStandIns.h"
#include "dds/domain/DataReader.h"
#include "dds/domain/DataWriter.h"
#include "dds/domain/DiscoveryPluginSupport.h"
#include "dds/domain/DomainParticipant.h"
#include "dds/domain/DomainParticipantGroups.h"
#include "dds/domain/DomainParticipantTopics.h"
#include "dds/domain/Entity.h"
#include "dds/domain/Publisher.h"
#include "dds/domain/Subscriber.h"
#include "dds/domain/Topic.h"
#include "dds/factory/DomainParticipantFactory.h"
#include "dds/qos/DomainParticipantQos.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "disc/PublicationData.h"
#include "disc/SubscriptionData.h"
#include "disc/simple/PluginManager.h"
#include "pres/participant/Participant.h"
#include "support/TestDomain.h"

namespace {

using Properties = LoopbackProperties;

/* The recording plug-in library, opened once more by the test to read what reached its plug-ins. */
struct MockDiscoveryLibrary {
    MockDiscoveryLibrary()
    {
        handle = dlopen(QEL_MOCK_DISCOVERY_PLUGIN_PATH, RTLD_NOW);
        if (handle != nullptr) {
            events = reinterpret_cast<const char *(*)()>(dlsym(handle, "QELMockDiscovery_events"));
            clear = reinterpret_cast<void (*)()>(dlsym(handle, "QELMockDiscovery_clear"));
            createParticipant = reinterpret_cast<HUVA_Discovery_ParticipantPluginCreateFunction>(
                dlsym(handle, "QELMockDiscovery_createParticipantPlugin"));
            createEndpoint = reinterpret_cast<HUVA_Discovery_EndpointPluginCreateFunction>(
                dlsym(handle, "QELMockDiscovery_createEndpointPlugin"));
            clear();
        }
    }
    ~MockDiscoveryLibrary()
    {
        if (handle != nullptr) {
            dlclose(handle);
        }
    }
    std::string take()
    {
        std::string text = events();
        clear();
        return text;
    }
    size_t count(const std::string &line) const
    {
        const std::string text = events();
        size_t found = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
            ++found;
        }
        return found;
    }
    void *handle = nullptr;
    const char *(*events)() = nullptr;
    void (*clear)() = nullptr;
    HUVA_Discovery_ParticipantPluginCreateFunction createParticipant = nullptr;
    HUVA_Discovery_EndpointPluginCreateFunction createEndpoint = nullptr;
};

const char *kPdpCreate = "QELMockDiscovery_createParticipantPlugin";
const char *kEdpCreate = "QELMockDiscovery_createEndpointPlugin";

class DiscoveryPluginSupportTest : public ::testing::Test {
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
            ASSERT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, first), DDS_RETCODE_OK);
            loggerStarted = true;
        }
    }
    void TearDown() override
    {
        if (participant != nullptr) {
            EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
        }
        DDS_ParticipantChannel_g_operations = saved;
    }
    /* A loopback participant of the process factory without builtin discovery, with the properties given. */
    DDS_DomainParticipant *create(const Properties &properties)
    {
        DDS_DomainParticipant *made =
            LoopbackParticipant_create(factory, TestDomain_for("DiscoveryPluginSupport"), properties);
        return made;
    }
    static Properties loaded(const std::string &list, const std::string &name, const char *createFunction)
    {
        return {{list, name},
                {name + ".library", QEL_MOCK_DISCOVERY_PLUGIN_PATH},
                {name + ".create_function", createFunction}};
    }
    MockDiscoveryLibrary library;
    DDS_DomainParticipantFactory *factory = nullptr;
    DDS_DomainParticipant *participant = nullptr;
    DDS_ParticipantChannelOperations saved;
};

TEST_F(DiscoveryPluginSupportTest, LoadedPluginsFollowTheParticipantAndAreDeletedOnce)
{
    DdsLogCapture log;
    Properties properties = loaded("dds.discovery.participant.load_plugins", "dds.discovery.mockpdp", kPdpCreate);
    const Properties endpoint = loaded("dds.discovery.endpoint.load_plugins", "dds.discovery.mockedp", kEdpCreate);
    properties.insert(properties.end(), endpoint.begin(), endpoint.end());
    participant = create(properties);
    ASSERT_NE(participant, nullptr) << log.output();
    std::string events = library.take();
    /* Endpoint plug-ins load first; each tells its mask while registering, then learns its handle. */
    EXPECT_EQ(events.find("edp created\nedp mask\nedp registered\npdp created\npdp mask\npdp registered\n"), 0u)
        << events;
    /* The local participant announces both plug-ins' endpoint bits. */
    EXPECT_NE(
        events.find("pdp local enabled domain=" + std::to_string(TestDomain_for("DiscoveryPluginSupport")) + " mask=3"),
        std::string::npos)
        << events;
    EXPECT_NE(events.find("edp local enabled"), std::string::npos) << events;

    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    ASSERT_NE(topic, nullptr);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(publisher, nullptr);
    DDS_DataWriter *writer = DDS_Publisher_create_datawriter(publisher, topic, &DDS_DATAWRITER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(writer, nullptr);
    EXPECT_NE(library.take().find("edp writer enabled topic=Keyed type=KeyedPair\n"), std::string::npos);
    EXPECT_EQ(DDS_Publisher_delete_datawriter(publisher, writer), DDS_RETCODE_OK);
    EXPECT_NE(library.take().find("edp writer deleted"), std::string::npos);
    EXPECT_EQ(DDS_DomainParticipant_delete_publisher(participant, publisher), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);

    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    participant = nullptr;
    events = library.take();
    EXPECT_NE(events.find("pdp local deleted 000001c1"), std::string::npos) << events;
    EXPECT_EQ(events.find("edp deleted\npdp deleted\n"), events.size() - strlen("edp deleted\npdp deleted\n"))
        << events;
}

/* A plug-in deleted when enabling fails must not hear of the participant's destruction afterwards. */
TEST_F(DiscoveryPluginSupportTest, PluginDeletedByAFailedEnableIsNeverCalledAgain)
{
    DdsLogCapture log;
    Properties properties = loaded("dds.discovery.participant.load_plugins", "dds.discovery.first", kPdpCreate);
    properties[0].second = "dds.discovery.first,dds.discovery.second";
    properties.push_back({"dds.discovery.second.create_function", kPdpCreate});
    participant = create(properties);
    EXPECT_EQ(participant, nullptr);
    EXPECT_TRUE(log.contains(std::string("loaded dds.discovery.first from library ") + QEL_MOCK_DISCOVERY_PLUGIN_PATH));
    EXPECT_TRUE(log.contains("!get dds.discovery.second.library\n")) << log.output();
    EXPECT_TRUE(log.contains("!load participant-discovery plugins\n"));
    EXPECT_EQ(library.take(), "pdp created\npdp mask\npdp registered\npdp deleted\n");
}

TEST_F(DiscoveryPluginSupportTest, OnlyTheFirstEightNamedPluginsAreLoaded)
{
    DdsLogCapture log;
    Properties properties;
    std::string list;
    for (int i = 0; i < 9; ++i) {
        const std::string name = "dds.discovery.p" + std::to_string(i);
        list += (i == 0 ? "" : ",") + name;
        properties.push_back({name + ".library", QEL_MOCK_DISCOVERY_PLUGIN_PATH});
        properties.push_back({name + ".create_function", kPdpCreate});
    }
    properties.push_back({"dds.discovery.participant.load_plugins", list});
    participant = create(properties);
    ASSERT_NE(participant, nullptr) << log.output();
    EXPECT_TRUE(log.contains("More discovery plugins specified than allowed. Only allowed number of plugins will be "
                             "loaded.\n"));
    EXPECT_EQ(library.count("pdp registered\n"), 8u);
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    participant = nullptr;
    EXPECT_EQ(library.count("pdp deleted\n"), 8u);
}

TEST_F(DiscoveryPluginSupportTest, CreateFunctionAddressesAreRefused)
{
    DdsLogCapture log;
    participant = create({{"dds.discovery.participant.load_plugins", "dds.discovery.byaddress"},
                          {"dds.discovery.byaddress.create_function_ptr", "0x1234"},
                          {"dds.discovery.byaddress.library", QEL_MOCK_DISCOVERY_PLUGIN_PATH},
                          {"dds.discovery.byaddress.create_function", kPdpCreate}});
    EXPECT_EQ(participant, nullptr);
    EXPECT_TRUE(log.contains("!get discovery plugin create function pointer from property\n")) << log.output();
    EXPECT_EQ(library.take(), "");
}

TEST_F(DiscoveryPluginSupportTest, RegistrationChecksItsArgumentsAndTheManagersRoom)
{
    participant = create({});
    ASSERT_NE(participant, nullptr);
    {
        DdsLogCapture log;
        EXPECT_EQ(HUVA_Discovery_Support_register_participant_plugin(nullptr, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("ERROR: Bad parameter: disabled_participant must be non-NULL\n"));
        EXPECT_EQ(HUVA_Discovery_Support_register_endpoint_plugin(participant, nullptr), DDS_RETCODE_BAD_PARAMETER);
        EXPECT_TRUE(log.contains("ERROR: Bad parameter: discovery_plugin must be non-NULL\n"));
    }
    std::vector<HUVA_Discovery_ParticipantPlugin *> plugins;
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    for (int i = 0; i <= DISC_PLUGIN_MANAGER_MAX_PLUGINS && result == DDS_RETCODE_OK; ++i) {
        plugins.push_back(library.createParticipant(nullptr));
        result = HUVA_Discovery_Support_register_participant_plugin(participant, plugins.back());
    }
    EXPECT_EQ(result, DDS_RETCODE_ERROR);
    /* The refused one was asked nothing: every created plug-in but the last learnt its handle. */
    EXPECT_EQ(library.count("pdp registered\n"), plugins.size() - 1);
    EXPECT_EQ(library.count("pdp created\n"), plugins.size());
    EXPECT_EQ(DDS_DomainParticipantFactory_delete_participant(factory, participant), DDS_RETCODE_OK);
    participant = nullptr;
    for (HUVA_Discovery_ParticipantPlugin *plugin : plugins) {
        plugin->delete_plugin(plugin);
    }
}

/* The forwarders on their own: GUIDs cross in network order, and a forgotten plug-in is reached no more. */
TEST_F(DiscoveryPluginSupportTest, ForwardersPassGuidsAndStopOnceThePluginIsForgotten)
{
    HUVA_Discovery_EndpointPlugin *plugin = library.createEndpoint(nullptr);
    DISCEdpRegistration registration;
    memset(&registration, 0, sizeof(registration));
    memcpy(registration.base.pluginData, &plugin, sizeof(plugin));
    const DISCEdpListener &forwarders = HUVA_Discovery_g_endpointPluginForwarders;
    MIGRtpsGuid guid = {{0x01020304u, 0x05060708u, 0x090a0b0cu}, 0x00000102u};
    library.clear();
    forwarders.onAfterLocalWriterDeleted(&forwarders, &registration, &guid, nullptr, registration.base.pluginData,
                                         nullptr);
    forwarders.onBeforeLocalParticipantDeleted(&forwarders, &registration, &guid, registration.base.pluginData,
                                               nullptr);
    EXPECT_EQ(library.take(), "edp writer deleted 00000102\nedp local deleted 00000102\n");
    uint32_t mask = 0x1u;
    forwarders.getBuiltinEndpointMask(&forwarders, &registration, &mask, registration.base.pluginData, nullptr);
    EXPECT_EQ(mask, 0x20000001u);

    HUVA_Discovery_Support_forget_endpoint_pluginI(&registration);
    library.clear();
    forwarders.onAfterLocalWriterDeleted(&forwarders, &registration, &guid, nullptr, registration.base.pluginData,
                                         nullptr);
    DISCBuiltinTopicParticipantData data;
    memset(&data, 0, sizeof(data));
    EXPECT_FALSE(forwarders.onAfterRemoteParticipantEnabled(&forwarders, &registration, &data, nullptr,
                                                            registration.base.pluginData, nullptr));
    mask = 0x1u;
    forwarders.getBuiltinEndpointMask(&forwarders, &registration, &mask, registration.base.pluginData, nullptr);
    EXPECT_EQ(mask, 0x1u);
    EXPECT_EQ(forwarders.compareKey(registration.base.pluginData, "a", "b"), 0);
    EXPECT_EQ(library.take(), "");
    plugin->delete_plugin(plugin);
}

} // namespace

namespace {

/* A loaded endpoint plug-in hears of a reader's creation with its topic and of its deletion with its GUID. */
TEST_F(DiscoveryPluginSupportTest, ALoadedEndpointPluginFollowsTheParticipantsReaders)
{
    DdsLogCapture log;
    participant = create(loaded("dds.discovery.endpoint.load_plugins", "dds.discovery.mockedp", kEdpCreate));
    ASSERT_NE(participant, nullptr) << log.output();
    PRESTypePlugin plugin = PairTypePlugin::make(true);
    DDS_Topic *topic = LoopbackParticipant_createKeyedTopic(participant, &plugin);
    ASSERT_NE(topic, nullptr);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(subscriber, nullptr);
    library.clear();
    DDS_DataReader *reader =
        DDS_Subscriber_create_datareader(subscriber, &topic->description, &DDS_DATAREADER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(library.take(), "edp reader enabled topic=Keyed\n");
    DDS_InstanceHandle_t handle = DDS_Entity_get_instance_handle(&reader->entity);
    char objectId[16];
    snprintf(objectId, sizeof(objectId), "%02x%02x%02x%02x", handle.value[12], handle.value[13], handle.value[14],
             handle.value[15]);
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, reader), DDS_RETCODE_OK);
    EXPECT_EQ(library.take(), std::string("edp reader deleted ") + objectId + "\n");
    EXPECT_EQ(DDS_DomainParticipant_delete_subscriber(participant, subscriber), DDS_RETCODE_OK);
    EXPECT_EQ(DDS_DomainParticipant_delete_topic(participant, topic), DDS_RETCODE_OK);
}

/* Every other event the manager tells a plug-in reaches the plug-in's operation, with the GUID in network order. */
TEST_F(DiscoveryPluginSupportTest, EveryForwarderReachesItsPluginsOperation)
{
    HUVA_Discovery_EndpointPlugin *edp = library.createEndpoint(nullptr);
    HUVA_Discovery_ParticipantPlugin *pdp = library.createParticipant(nullptr);
    DISCEdpRegistration edpRegistration;
    memset(&edpRegistration, 0, sizeof(edpRegistration));
    memcpy(edpRegistration.base.pluginData, &edp, sizeof(edp));
    DISCPdpRegistration pdpRegistration;
    memset(&pdpRegistration, 0, sizeof(pdpRegistration));
    memcpy(pdpRegistration.base.pluginData, &pdp, sizeof(pdp));
    const DISCEdpListener &e = HUVA_Discovery_g_endpointPluginForwarders;
    const DISCPdpListener &p = HUVA_Discovery_g_participantPluginForwarders;
    const void *edpData = edpRegistration.base.pluginData;
    const void *pdpData = pdpRegistration.base.pluginData;
    const MIGRtpsGuid participantGuid = {{0x01020304u, 0x05060708u, 0x090a0b0cu}, 0x000001c1u};
    const MIGRtpsGuid readerGuid = {participantGuid.prefix, 0x00000107u};

    char topicName[] = "Square";
    char typeName[] = "Shape";
    /* The endpoints' information as an announcement of their kind carries it, with the default policies. */
    DISCBuiltinTopicPublicationParameterData publication;
    memset(&publication, 0, sizeof(publication));
    DISCBuiltinTopicPublicationData publicationSample = {participantGuid, participantGuid, &publication};
    DISCBuiltinTopicPublicationData_initializeDefaults(&publicationSample);
    publication.topic_name = topicName;
    publication.type_name = typeName;
    DISCBuiltinTopicSubscriptionParameterData subscription;
    memset(&subscription, 0, sizeof(subscription));
    DISCBuiltinTopicSubscriptionData subscriptionSample = {participantGuid, participantGuid, &subscription};
    DISCBuiltinTopicSubscriptionData_initializeDefaults(&subscriptionSample);
    subscription.topic_name = topicName;
    subscription.type_name = typeName;
    DISCLocalEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.participantGuid = participantGuid;
    info.guid = {participantGuid.prefix, 0x00000102u};
    info.parameters = &publication;
    DISCBuiltinTopicParticipantParameterData remoteParameters;
    memset(&remoteParameters, 0, sizeof(remoteParameters));
    DISCBuiltinTopicParticipantData remote;
    memset(&remote, 0, sizeof(remote));
    remote.key = participantGuid;
    remote.parameters = &remoteParameters;

    library.clear();
    e.onAfterLocalWriterChanged(&e, &edpRegistration, &info, 0, edpData, nullptr);
    info.guid = readerGuid;
    info.parameters = &subscription;
    e.onAfterLocalReaderChanged(&e, &edpRegistration, &info, 0, edpData, nullptr);
    e.onAfterLocalReaderDeleted(&e, &edpRegistration, &readerGuid, nullptr, edpData, nullptr);
    e.onBeforeRemoteParticipantUnregistered(&e, &edpRegistration, &participantGuid, QEL_TRUE, QEL_TRUE, nullptr,
                                            edpData, nullptr);
    e.onBeforeRemoteParticipantDeleted(&e, &edpRegistration, &participantGuid, QEL_TRUE, nullptr, edpData, nullptr);
    p.onAfterRemoteParticipantDiscovered(&p, &pdpRegistration, &remote, nullptr, pdpData, nullptr);
    p.onBeforeRemoteParticipantIgnored(&p, &pdpRegistration, &participantGuid, pdpData, nullptr);
    EXPECT_EQ(library.take(), "edp writer changed\nedp reader changed\nedp reader deleted 00000107\n"
                              "edp remote unregistered\nedp remote deleted\npdp remote discovered\n"
                              "pdp remote ignored 000001c1\n");

    /* Forgotten plug-ins hear nothing more. */
    HUVA_Discovery_Support_forget_endpoint_pluginI(&edpRegistration);
    HUVA_Discovery_Support_forget_participant_pluginI(&pdpRegistration);
    e.onAfterLocalReaderChanged(&e, &edpRegistration, &info, 0, edpData, nullptr);
    e.onBeforeRemoteParticipantDeleted(&e, &edpRegistration, &participantGuid, QEL_TRUE, nullptr, edpData, nullptr);
    p.onBeforeRemoteParticipantIgnored(&p, &pdpRegistration, &participantGuid, pdpData, nullptr);
    p.onAfterRemoteParticipantDiscovered(&p, &pdpRegistration, &remote, nullptr, pdpData, nullptr);
    EXPECT_EQ(library.take(), "");
    edp->delete_plugin(edp);
    pdp->delete_plugin(pdp);
}

/* A change of the local participant reaches a loaded participant plug-in. */
TEST_F(DiscoveryPluginSupportTest, ALoadedParticipantPluginHearsTheLocalParticipantChange)
{
    DdsLogCapture log;
    participant = create(loaded("dds.discovery.participant.load_plugins", "dds.discovery.mockpdp", kPdpCreate));
    ASSERT_NE(participant, nullptr) << log.output();
    PRESParticipant *presentation = DDS_DomainParticipant_get_presentation_participantI(participant);
    REDAWorker *worker = DDS_DomainParticipant_get_worker_per_threadI(participant);
    MIGRtpsGuid guid;
    PRESParticipant_getGuid(presentation, &guid);
    library.clear();
    DISCPluginManager_onAfterLocalParticipantPropertyChanged(participant->discovery.pluginManager, &guid,
                                                             &presentation->property, worker);
    EXPECT_EQ(library.take(), "pdp local changed\n");
}

} // namespace
