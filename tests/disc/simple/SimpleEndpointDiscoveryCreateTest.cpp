#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"

namespace {

/* The endpoint discovery plug-in made by its creation, from the default participant QoS. */
class SimpleEndpointDiscoveryCreateTest : public BuiltinEntitiesFixture {
protected:
    void SetUp() override
    {
        BuiltinEntitiesFixture::SetUp();
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        memset(&sedpProperty, 0, sizeof(sedpProperty));
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantQos_to_simple_endpoint_discovery_property(&qos, &sedpProperty, nullptr));
        DDS_DomainParticipantQos_finalize(&qos);
        sedpProperty.guidPrefix = participant->guid.prefix;
        sedpProperty.serviceClassId = 1;
    }
    void TearDown() override
    {
        if (plugin != nullptr) {
            /* the manager's shutdown tears the plug-in's entities down; the owner frees the record */
            EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
            DISCSimpleEndpointDiscoveryPlugin_delete(plugin);
        }
        BuiltinEntitiesFixture::TearDown();
    }
    DISCSimpleEndpointDiscoveryPlugin *create()
    {
        plugin =
            DISCSimpleEndpointDiscoveryPlugin_new(participant, readerArea, writerArea, &sedpProperty, manager, worker);
        return plugin;
    }

    DISCSimpleEndpointDiscoveryPluginProperty sedpProperty;
    DISCSimpleEndpointDiscoveryPlugin *plugin = nullptr;
};

} // namespace

TEST_F(SimpleEndpointDiscoveryCreateTest, MakesReliableDetectorsAndAnnouncersOfBothKinds)
{
    ASSERT_NE(nullptr, create());
    EXPECT_NE(nullptr, plugin->registration);
    EXPECT_EQ(nullptr, plugin->topics[DISC_SEDP_SECURE_PUBLICATIONS]);
    ASSERT_EQ(4u, service.endpoints.size());
    const struct {
        uint32_t detector;
        uint32_t announcer;
        void (*onDataAvailable)(const void *, PRESLocalEndpoint *, REDAWorker *);
    } kinds[] = {
        {0x000003c7u, 0x000003c2u, DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable},
        {0x000004c7u, 0x000004c2u, DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.detector);
        const CreatedEndpoint *detector = service.find(k.detector);
        ASSERT_NE(nullptr, detector);
        EXPECT_EQ(plugin->readerGroup, detector->group);
        /* the service counts the endpoint on the topic the reference names */
        const PRESTopic *topic =
            plugin->topics[k.detector == 0x000003c7u ? DISC_SEDP_PUBLICATIONS : DISC_SEDP_SUBSCRIPTIONS];
        EXPECT_EQ(0, REDAWeakReference_compare(&topic->self, &detector->arguments.topic));
        EXPECT_EQ(PRES_RELIABILITY_RELIABLE, detector->reader.qos.reliability.kind);
        EXPECT_EQ(1, detector->reader.qos.durability.kind);
        EXPECT_EQ(1, detector->reader.qos.history.depth);
        EXPECT_EQ(1u, detector->reader.qos.endpointKindFlags);
        EXPECT_EQ(1, detector->reader.qos.builtinMarker);
        EXPECT_GT(detector->reader.qos.property.length, 0u); /* the limit properties were attached */
        EXPECT_EQ(0x8Au, detector->arguments.listenerMask);
        EXPECT_EQ(k.onDataAvailable, detector->listener.onDataAvailable);
        EXPECT_EQ(plugin, detector->listener.listenerData);
        const CreatedEndpoint *announcer = service.find(k.announcer);
        ASSERT_NE(nullptr, announcer);
        EXPECT_EQ(0, REDAWeakReference_compare(&topic->self, &announcer->arguments.topic));
        EXPECT_EQ(plugin->writerGroup, announcer->group);
        const PRESPsWriterQos &w = announcer->writer.writer.qos;
        EXPECT_EQ(PRES_RELIABILITY_RELIABLE, w.reliability.kind);
        EXPECT_EQ(1, w.durability.kind);
        EXPECT_EQ(1, w.push_on_write);
        EXPECT_EQ(0, w.topic_query_dispatch.enable);
        EXPECT_EQ(1, w.writer_resource_limits.max_concurrent_blocking_threads);
        EXPECT_EQ(1, announcer->writer.writer.nonProtectedWrite);
        EXPECT_EQ(0u, announcer->security().securityAttributes);
    }
}

TEST_F(SimpleEndpointDiscoveryCreateTest, SecurityAddsFourSecureEndpointsWithoutKeyProtection)
{
    useSecurity();
    DiscLogCapture log;
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(8u, service.endpoints.size());
    const struct {
        uint32_t objectId;
        const char *warning;
    } secure[] = {
        {0xff0003c7u, "DCPSPublicationsSecure is incompatible with key protection. reader's"},
        {0xff0004c7u, "DCPSSubscriptionsSecure is incompatible with key protection. reader's"},
        {0xff0003c2u, "DCPSPublicationsSecure is incompatible with key protection. writer's"},
        {0xff0004c2u, "DCPSSubscriptionsSecure is incompatible with key protection. writer's"},
    };
    for (const auto &c : secure) {
        SCOPED_TRACE(c.warning);
        const CreatedEndpoint *endpoint = service.find(c.objectId);
        ASSERT_NE(nullptr, endpoint);
        EXPECT_EQ(0x1u, endpoint->security().securityAttributes);
        EXPECT_EQ(0x5u, endpoint->security().pluginSecurityAttributes);
        EXPECT_TRUE(log.contains(c.warning));
    }
    EXPECT_EQ(0u, service.find(0x000003c7u)->security().securityAttributes);
}

/*
 * A remote endpoint's disposal reaches the detector's listener only if the
 * reader keeps it until taken: no detector purges disposed or unregistered
 * samples, secure ones included.
 */
TEST_F(SimpleEndpointDiscoveryCreateTest, DetectorsKeepDisposalsUntilTheListenerTakesThem)
{
    useSecurity();
    ASSERT_NE(nullptr, create());
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    for (uint32_t objectId : {0x000003c7u, 0x000004c7u, 0xff0003c7u, 0xff0004c7u}) {
        SCOPED_TRACE(objectId);
        const CreatedEndpoint *detector = service.find(objectId);
        ASSERT_NE(nullptr, detector);
        const PRESReaderDataLifecycleQosPolicy &lifecycle = detector->reader.qos.reader_data_lifecycle;
        for (const QELNtpTime &delay :
             {lifecycle.autopurge_nowriter_samples_delay, lifecycle.autopurge_disposed_samples_delay,
              lifecycle.autopurge_disposed_instances_delay}) {
            EXPECT_EQ(infinite.sec, delay.sec);
            EXPECT_EQ(infinite.frac, delay.frac);
        }
    }
}

TEST_F(SimpleEndpointDiscoveryCreateTest, AFailedCreationDestroysWhatWasMade)
{
    const struct {
        bool secure;
        uint32_t failing;
        const char *message;
        std::vector<uint32_t> destroyed; /* endpoints, then 0 per group */
    } cases[] = {
        {false, 0x000004c2u, "!create announcers", {0x000003c2u, 0x000004c7u, 0x000003c7u, 0u, 0u}},
        {true, 0xff0004c7u, "!create detectors", {0xff0003c7u, 0x000004c7u, 0x000003c7u, 0u, 0u}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        if (c.secure) {
            useSecurity();
        }
        service.destroyed.clear();
        service.failObjectId = c.failing;
        DiscLogCapture log;
        EXPECT_EQ(nullptr, create());
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(c.destroyed, service.destroyed);
        for (const char *topic : {"DISCPublication", "DISCSubscription", "DISCPublicationsSecure"}) {
            REDAWeakReference found;
            EXPECT_FALSE(PRESParticipant_lookupTopicWR(participant, &found, topic, worker)) << topic;
        }
        int32_t status = 0;
        PRESParticipant_unregisterAllTypes(participant, &status, worker); /* the types outlive a plug-in */
    }
}

TEST_F(SimpleEndpointDiscoveryCreateTest, BothPluginsTogetherAnnounceTheParticipantsBuiltinEndpoints)
{
    DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
    DISCSimpleParticipantDiscoveryPluginProperty spdpProperty;
    memset(&spdpProperty, 0, sizeof(spdpProperty));
    ASSERT_EQ(DDS_RETCODE_OK,
              DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, &spdpProperty, nullptr));
    DDS_DomainParticipantQos_finalize(&qos);
    spdpProperty.guidPrefix = participant->guid.prefix;
    spdpProperty.serviceClassId = 1;
    const struct {
        bool secure;
        QELBool keyValueClient;
        uint32_t mask;
    } cases[] = {{false, QEL_FALSE, 0x3Fu}, {false, QEL_TRUE, 0x1BFu}, {true, QEL_FALSE, 0x0C0F003Fu}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mask);
        if (c.secure) {
            useSecurity();
        }
        DISCSimpleParticipantDiscoveryPlugin *spdp = DISCSimpleParticipantDiscoveryPlugin_new(
            participant, nullptr, 0, readerArea, writerArea, &spdpProperty, c.keyValueClient, manager, worker);
        ASSERT_NE(nullptr, spdp);
        ASSERT_NE(nullptr, create());
        EXPECT_EQ(c.mask, manager->builtinEndpointMask);
        /* the participant goes: the manager tears both down, then the records are freed */
        EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
        DISCSimpleParticipantDiscoveryPlugin_delete(spdp);
        DISCSimpleEndpointDiscoveryPlugin_delete(plugin);
        plugin = nullptr;
        renewManager();
    }
}
