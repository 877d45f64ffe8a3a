#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/SimpleEndpointDiscoveryPlugin.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"
#include "pres/psservice/PsService.h"

namespace {

const MIGRtpsGuidPrefix kSedpPeer = {0x0A0A0A0Au, 0x0B0B0B0Bu, 0x0C0C0C0Cu};

/* What the announcers were asked to do. */
struct AnnouncerScript {
    int registrations = 0;
    int writes = 0;
    int disposals = 0;
    bool nilHandle = false;
    PRESLocalEndpoint *lastWriter = nullptr;
    const void *lastSample = nullptr;
    MIGRtpsGuid lastKey = {};
};

AnnouncerScript &announcerScript()
{
    static AnnouncerScript script;
    return script;
}

QELBool scriptRegisterInstance(PRESLocalEndpoint *writer, PRESReaderQueueSampleInfoHandle *handle, const void *key,
                               REDAWorker *)
{
    ++announcerScript().registrations;
    announcerScript().lastWriter = writer;
    memcpy(&announcerScript().lastKey, key, sizeof(MIGRtpsGuid));
    memset(handle, 0, sizeof(*handle));
    handle->length = 16;
    if (!announcerScript().nilHandle) {
        memcpy(handle->value, key, sizeof(MIGRtpsGuid));
        handle->isValid = 1;
    }
    return QEL_TRUE;
}

QELBool scriptWrite(PRESLocalEndpoint *, int32_t *, const void *sample, const PRESReaderQueueSampleInfoHandle *,
                    REDAWorker *)
{
    ++announcerScript().writes;
    announcerScript().lastSample = sample;
    return QEL_TRUE;
}

QELBool scriptDispose(PRESLocalEndpoint *, int32_t *, const PRESReaderQueueSampleInfoHandle *, REDAWorker *)
{
    ++announcerScript().disposals;
    return QEL_TRUE;
}

/* A plug-in record as its creation leaves it, its endpoints standing for the service's. */
class SimpleEndpointDiscoveryTest : public DiscoveryFixture {
protected:
    void SetUp() override
    {
        DiscoveryFixture::SetUp();
        spdpScript() = SpdpScript();
        announcerScript() = AnnouncerScript();
        DISCPresentation_g_standIns.take = scriptTake;
        DISCPresentation_g_standIns.finish = scriptFinish;
        DISCPresentation_g_standIns.getReaderKey = scriptReaderKey;
        DISCPresentation_g_standIns.registerInstance = scriptRegisterInstance;
        DISCPresentation_g_standIns.writeInternal = scriptWrite;
        DISCPresentation_g_standIns.disposeInternal = scriptDispose;
        memset(&plugin, 0, sizeof(plugin));
        plugin.participant = participant;
        plugin.property.guidPrefix = participant->guid.prefix;
        plugin.property.serviceClassId = 1;
        for (int i = 0; i < DISC_SEDP_KIND_COUNT; ++i) {
            endpoints[i].service = &service.table;
            endpoints[DISC_SEDP_KIND_COUNT + i].service = &service.table;
            plugin.announcers[i] = &endpoints[i];
            plugin.detectors[i] = &endpoints[DISC_SEDP_KIND_COUNT + i];
        }
        DISCSimpleEndpointDiscoveryPlugin_fillListener(&plugin);
        unsigned char zeros[DISC_PLUGIN_DATA_LENGTH] = {};
        plugin.registration =
            DISCPluginManager_registerEndpointDiscoveryPlugin(manager, 1, &plugin.listener.operations, zeros, worker);
        ASSERT_NE(nullptr, plugin.registration);
        knownRemoteParticipants().insert(prefixKey(kSedpPeer));
        memset(&remote, 0, sizeof(remote));
        remote.metatraffic_unicast_locators.count = 2;
        remote.metatraffic_unicast_locators.locator[1].port = 7411;
        memset(&participantData, 0, sizeof(participantData));
        participantData.key = {kSedpPeer, DISC_PARTICIPANT_OBJECT_ID};
        participantData.parameters = &remote;
    }
    void TearDown() override
    {
        /* the endpoints are the test's: nothing for the teardown to destroy */
        memset(plugin.announcers, 0, sizeof(plugin.announcers));
        memset(plugin.detectors, 0, sizeof(plugin.detectors));
        DiscoveryFixture::TearDown();
    }
    QELBool enableRemote(const DISCParticipantDiscoveryInfo *info)
    {
        const DISCEdpListener *listener = &plugin.listener.operations;
        return listener->onAfterRemoteParticipantEnabled(listener, plugin.registration, &participantData, info, nullptr,
                                                         worker);
    }

    PRESLocalEndpoint endpoints[2 * DISC_SEDP_KIND_COUNT] = {};
    DISCSimpleEndpointDiscoveryPlugin plugin;
    DISCBuiltinTopicParticipantParameterData remote;
    DISCBuiltinTopicParticipantData participantData;
};

} // namespace

TEST_F(SimpleEndpointDiscoveryTest, MaskAddsTheSecureEndpointsWithSecurity)
{
    uint32_t mask = 0;
    DISCSimpleEndpointDiscoveryPluginPDFListener_getBuiltinEndpointMask(&plugin.listener.operations,
                                                                        plugin.registration, &mask, nullptr, worker);
    EXPECT_EQ(0x3cu, mask);
    participant->property.securityEnabled = 1;
    DISCSimpleEndpointDiscoveryPluginPDFListener_getBuiltinEndpointMask(&plugin.listener.operations,
                                                                        plugin.registration, &mask, nullptr, worker);
    EXPECT_EQ(0xf003cu, mask);
    participant->property.securityEnabled = 0;
}

TEST_F(SimpleEndpointDiscoveryTest, RemoteBuiltinEndpointsFollowTheMaskTheTokenAndTheInfo)
{
    static char classId[] = "DDS:Auth:PKI-DH:1.0";
    const DISCParticipantDiscoveryInfo detectorInfo = {{2, 1, 0, 0, 0}};
    const DISCParticipantDiscoveryInfo proxyInfo = {{2, 1, 1, 0, 0}};
    const struct {
        uint32_t mask;
        bool identity;
        const DISCParticipantDiscoveryInfo *info;
        int32_t gating;
        QELBool accepted;
        int asserts;
    } cases[] = {
        {0x3cu, true, &detectorInfo, 0, QEL_TRUE, 4},    {0xf003cu, false, &detectorInfo, 0, QEL_TRUE, 4},
        {0xf003cu, true, &detectorInfo, 0, QEL_TRUE, 8}, {0x3cu, false, &proxyInfo, 0, QEL_TRUE, 0},
        {0x3cu, false, nullptr, 1, QEL_FALSE, 0},        {0x24u, false, nullptr, 0, QEL_TRUE, 2},
    };
    for (const auto &c : cases) {
        service.asserts = 0;
        remote.builtin_endpoint_mask = c.mask;
        remote.identity_token.class_id = c.identity ? classId : nullptr;
        plugin.property.participantInfoGating = c.gating;
        EXPECT_EQ(c.accepted, enableRemote(c.info)) << std::hex << c.mask;
        EXPECT_EQ(c.asserts, service.asserts) << std::hex << c.mask;
    }
    /* in order: the subscriptions detector first, the publications announcer last of the four */
    remote.builtin_endpoint_mask = 0x3cu;
    remote.identity_token.class_id = nullptr;
    plugin.property.participantInfoGating = 0;
    ASSERT_TRUE(enableRemote(&detectorInfo));
    EXPECT_EQ(DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
}

TEST_F(SimpleEndpointDiscoveryTest, RemoteBuiltinWritersTakeTheQueueSizeOfTheLocalDetector)
{
    remote.builtin_endpoint_mask = 0x4u; /* the publications announcer alone */
    const struct {
        int32_t maxSamplesPerRemoteWriter;
        int32_t sendQueueSize;
    } cases[] = {{-1, 256}, {32, 32}, {1000, 256}, {256, 256}};
    for (const auto &c : cases) {
        plugin.property.publicationReader.readerResourceLimits.max_samples_per_remote_writer =
            c.maxSamplesPerRemoteWriter;
        ASSERT_TRUE(enableRemote(nullptr));
        EXPECT_EQ(c.sendQueueSize, service.lastWriter.parameters.send_queue_size) << c.maxSamplesPerRemoteWriter;
    }
    const DISCBuiltinTopicPublicationParameterData &p = service.lastWriter.parameters;
    EXPECT_STREQ("DISCPublication", p.topic_name);
    EXPECT_STREQ("DISCPublicationParameter", p.type_name);
    EXPECT_EQ(DDS_TRANSIENT_LOCAL_DURABILITY_QOS, p.durability.kind);
    EXPECT_EQ(0, p.vendor_id);
    EXPECT_EQ(0, p.unicast_locators.count);
    EXPECT_EQ(1, service.lastWriter.channelCount);
}

TEST_F(SimpleEndpointDiscoveryTest, RemovalOfRemoteBuiltinEndpointsDependsOnTheParticipantsState)
{
    const DISCEdpListener *listener = &plugin.listener.operations;
    const MIGRtpsGuid guid = {kSedpPeer, DISC_PARTICIPANT_OBJECT_ID};
    const DISCParticipantDiscoveryInfo detectorInfo = {{2, 1, 0, 0, 0}};
    const DISCParticipantDiscoveryInfo proxyInfo = {{2, 1, 1, 0, 0}};
    const struct {
        int32_t gating;
        QELBool fully;
        const DISCParticipantDiscoveryInfo *info;
        int unregisterRemovals; /* of the eight remote builtin endpoints */
        int deletionRemovals;
    } cases[] = {
        {0, QEL_FALSE, &detectorInfo, 0, 8}, {0, QEL_TRUE, &detectorInfo, 8, 8}, {0, QEL_TRUE, &proxyInfo, 0, 0},
        {1, QEL_FALSE, &detectorInfo, 8, 8}, {1, QEL_TRUE, nullptr, 0, 0},
    };
    service.failStatus = 0x20d1008; /* none was asserted: not found is silent */
    for (const auto &c : cases) {
        plugin.property.participantInfoGating = c.gating;
        service.removes = 0;
        DiscLogCapture log;
        listener->onBeforeRemoteParticipantUnregistered(listener, plugin.registration, &guid, QEL_TRUE, c.fully, c.info,
                                                        nullptr, worker);
        EXPECT_EQ(c.unregisterRemovals, service.removes) << c.gating << c.fully;
        service.removes = 0;
        listener->onBeforeRemoteParticipantDeleted(listener, plugin.registration, &guid, QEL_TRUE, c.info, nullptr,
                                                   worker);
        EXPECT_EQ(c.deletionRemovals, service.removes) << c.gating << c.fully;
        EXPECT_FALSE(log.contains("!remove remote endpoint")) << log.output();
    }
    service.failStatus = 0;
}

TEST_F(SimpleEndpointDiscoveryTest, LocalEndpointsAreWrittenAndDisposedOnTheirAnnouncer)
{
    const DISCEdpListener *listener = &plugin.listener.operations;
    DISCLocalEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.participantGuid = {participant->guid.prefix, DISC_PARTICIPANT_OBJECT_ID};
    info.guid = {participant->guid.prefix, 0x00000102u};
    listener->onAfterLocalWriterEnabled(listener, plugin.registration, &info, 0, nullptr, worker);
    /* The announcer's instance is the endpoint's: its GUID is the key registered (and so the key hash sent). */
    EXPECT_TRUE(MIGRtpsGuid_equals(&info.guid, &announcerScript().lastKey));
    EXPECT_EQ(plugin.announcers[DISC_SEDP_PUBLICATIONS], announcerScript().lastWriter);
    EXPECT_EQ(&info, announcerScript().lastSample);
    EXPECT_EQ(1, announcerScript().writes);
    listener->onAfterLocalReaderChanged(listener, plugin.registration, &info, 0x4, nullptr, worker);
    EXPECT_EQ(plugin.announcers[DISC_SEDP_SECURE_SUBSCRIPTIONS], announcerScript().lastWriter);
    announcerScript().lastKey = {};
    listener->onAfterLocalWriterDeleted(listener, plugin.registration, &info.guid, nullptr, nullptr, worker);
    EXPECT_EQ(1, announcerScript().disposals);
    EXPECT_TRUE(MIGRtpsGuid_equals(&info.guid, &announcerScript().lastKey));
    EXPECT_EQ(3, announcerScript().registrations);

    announcerScript().nilHandle = true;
    DiscLogCapture log;
    listener->onAfterLocalReaderEnabled(listener, plugin.registration, &info, 0, nullptr, worker);
    EXPECT_TRUE(log.contains("invalid instance handle\n")) << log.output();
    EXPECT_EQ(2, announcerScript().writes);
}

TEST_F(SimpleEndpointDiscoveryTest, ReceivedPublicationsReachTheEndpointDiscoveryBase)
{
    DISCBuiltinTopicPublicationParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicPublicationData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &parameters;
    PRESReaderQueueSampleInfo infos[6];
    memset(infos, 0, sizeof(infos));
    const MIGRtpsGuidPrefix impostor = {0x0D0D0D0Du, 2, 3};
    const struct {
        MIGRtpsGuidPrefix keyPrefix;
        MIGRtpsGuidPrefix writerPrefix;
        int32_t state;
        int32_t rank;
    } lent[] = {
        {kSedpPeer, kSedpPeer, 1, 0},                               /* asserted */
        {participant->guid.prefix, participant->guid.prefix, 1, 0}, /* ours: skipped */
        {kSedpPeer, impostor, 2, 0},                                /* disposed by another participant: dropped */
        {kSedpPeer, kSedpPeer, 2, 1},                               /* older disposal of the batch */
        {kSedpPeer, kSedpPeer, 2, 0},                               /* the one that acts */
    };
    for (size_t i = 0; i < sizeof(lent) / sizeof(lent[0]); ++i) {
        setHandle(&infos[i].instanceHandle, lent[i].keyPrefix, 0x00000102u);
        setHandle(&infos[i].publicationHandle, lent[i].writerPrefix, DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID);
        infos[i].instanceState = lent[i].state;
        infos[i].validData = lent[i].state == 1 ? 1 : 0; /* an alive sample carries data */
        infos[i].sampleRank = lent[i].rank;
        infos[i].sourceTimestamp = {1, 250000000u};
        spdpScript().samples.push_back(&sample);
        spdpScript().infos.push_back(&infos[i]);
    }
    DiscLogCapture log;
    DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(listenerOf(&plugin), plugin.detectors[0],
                                                                               worker);
    EXPECT_EQ(1, service.asserts);
    EXPECT_EQ(1, service.removes);
    EXPECT_EQ(kSedpPeer.hostId, sample.participant_key.prefix.hostId);
    EXPECT_EQ(DISC_PARTICIPANT_OBJECT_ID, sample.participant_key.objectId);
    EXPECT_TRUE(log.contains("discovered publication: 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X102\n")) << log.output();
    EXPECT_TRUE(log.contains("dropped endpoint sample of 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X102 sent by "
                             "0XD0D0D0D,0X2,0X3,0X3C2\n"))
        << log.output();
    EXPECT_EQ(std::string::npos, log.output().find("0X1010101,0X2020202,0X3030303,0X102")) << log.output();
}

TEST_F(SimpleEndpointDiscoveryTest, SourceTimestampNanosecondsBecomeAFraction)
{
    const struct {
        uint32_t nanoseconds;
        uint32_t fraction;
    } cases[] = {{0u, 0u}, {250000000u, 0x3FFFFFFFu}, {500000000u, 0x7FFFFFFFu}, {999999999u, 0xFFFFFFFBu}};
    for (const auto &c : cases) {
        EXPECT_EQ(c.fraction, DISCSampleOrigin_fractionFromNanosecondsI(c.nanoseconds)) << c.nanoseconds;
    }
}

TEST_F(SimpleEndpointDiscoveryTest, LocalParticipantDeletionRemovesRemoteBuiltinEndpointsOnlyWhenEnabled)
{
    const DISCEdpListener *listener = &plugin.listener.operations;
    memset(plugin.announcers, 0, sizeof(plugin.announcers));
    memset(plugin.detectors, 0, sizeof(plugin.detectors));
    listener->onBeforeLocalParticipantDeleted(listener, plugin.registration, &participant->guid, nullptr, worker);
    EXPECT_EQ(0, service.removeMatchingCalls);
    plugin.enabled = 1;
    listener->onBeforeLocalParticipantDeleted(listener, plugin.registration, &participant->guid, nullptr, worker);
    EXPECT_EQ(8, service.removeMatchingCalls);
    EXPECT_EQ(DISC_SEDP_SECURE_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, service.lastGuid.objectId);
    EXPECT_EQ(0, plugin.enabled);
}

TEST_F(SimpleEndpointDiscoveryTest, LostAndRejectedSamplesArePrintedWithTheDetectorAndTheInstance)
{
    PRESPsEndpointEntity detector;
    memset(&detector, 0, sizeof(detector));
    detector.guid = {kSedpPeer, DISC_SEDP_SECURE_PUBLICATIONS_DETECTOR_OBJECT_ID};
    const PRESSampleLostStatus lost = {7, 2};
    PRESSampleRejectedStatus rejected;
    memset(&rejected, 0, sizeof(rejected));
    rejected.totalCount = 3;
    rejected.totalCountChange = 1;
    rejected.lastReason = 2;
    setHandle(&rejected.lastInstanceHandle, kSedpPeer, 0x00000102u);
    using DebugCapture = ModuleLogCapture<&DISCLog_g_masks, DISCLog_setMasks, true, QEL_LOG_VERBOSITY_WARNING>;
    {
        DebugCapture log;
        DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleLost(&plugin, &detector.head, &lost, worker);
        DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleRejected(&plugin, &detector.head, &rejected, worker);
        rejected.lastInstanceHandle.isValid = 0;
        DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleRejected(&plugin, &detector.head, &rejected, worker);
        EXPECT_TRUE(
            log.contains("DISCSimpleEndpointDiscoveryPlugin_publicationOnSampleLost: ff0003c7; total 7, delta 2\n"))
            << log.output();
        EXPECT_TRUE(log.contains("DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleRejected: ff0003c7 "
                                 "{A0A0A0A,B0B0B0B,C0C0C0C,102}; reason 2, total 3, delta 1\n"))
            << log.output();
        EXPECT_TRUE(log.contains("DISCSimpleParticipantDiscoveryPluginReaderListener_onSampleRejected: ff0003c7 "
                                 "{0,0,0,0}; reason 2, total 3, delta 1\n"))
            << log.output();
    }
    DebugCapture quiet;
    DISCLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
    DISCSimpleEndpointDiscoveryPlugin_subscriptionOnSampleLost(&plugin, &detector.head, &lost, worker);
    EXPECT_EQ("", quiet.output());
}

TEST_F(SimpleEndpointDiscoveryTest, EnablingStopsAtTheFirstEntityTheServiceRefuses)
{
    static std::vector<const void *> enabled;
    static const void *refused;
    enabled.clear();
    service.table.enableGroup = [](PRESService *, int32_t *, PRESGroup *group, REDAWorker *) {
        enabled.push_back(group);
        return QEL_TRUE;
    };
    service.table.enableLocalEndpoint = [](PRESService *, int32_t *, PRESLocalEndpoint *endpoint, REDAWorker *) {
        enabled.push_back(endpoint);
        return endpoint == refused ? QEL_FALSE : QEL_TRUE;
    };
    PRESGroup readerGroup = {&service.table};
    PRESGroup writerGroup = {&service.table};
    plugin.readerGroup = &readerGroup;
    plugin.writerGroup = &writerGroup;
    plugin.detectors[DISC_SEDP_SECURE_PUBLICATIONS] = nullptr; /* without security */
    plugin.detectors[DISC_SEDP_SECURE_SUBSCRIPTIONS] = nullptr;
    plugin.announcers[DISC_SEDP_SECURE_PUBLICATIONS] = nullptr;
    plugin.announcers[DISC_SEDP_SECURE_SUBSCRIPTIONS] = nullptr;
    const DISCEdpListener *listener = &plugin.listener.operations;

    refused = plugin.detectors[DISC_SEDP_SUBSCRIPTIONS];
    DiscLogCapture log;
    listener->onAfterLocalParticipantEnabled(listener, plugin.registration, nullptr, nullptr, worker);
    EXPECT_EQ((std::vector<const void *>{&readerGroup, &writerGroup, plugin.detectors[DISC_SEDP_PUBLICATIONS],
                                         plugin.detectors[DISC_SEDP_SUBSCRIPTIONS]}),
              enabled);
    EXPECT_EQ(0, plugin.enabled);
    EXPECT_TRUE(log.contains("!enable endpoint\n")) << log.output();

    enabled.clear();
    refused = nullptr;
    listener->onAfterLocalParticipantEnabled(listener, plugin.registration, nullptr, nullptr, worker);
    EXPECT_EQ(6u, enabled.size());
    EXPECT_EQ(plugin.announcers[DISC_SEDP_SUBSCRIPTIONS], enabled.back());
    EXPECT_EQ(1, plugin.enabled);
    plugin.enabled = 0;
    plugin.readerGroup = nullptr; /* the test's: not for the teardown to destroy */
    plugin.writerGroup = nullptr;
}

/*
 * Each local endpoint event goes to the announcer of its kind (the secure one when the flag says so): a new or
 * changed endpoint is written with its info, a deleted one disposed, always on the instance of its own GUID.
 */
TEST_F(SimpleEndpointDiscoveryTest, EveryLocalEndpointEventReachesTheAnnouncerOfItsKind)
{
    const DISCEdpListener *listener = &plugin.listener.operations;
    DISCLocalEndpointInfo info;
    memset(&info, 0, sizeof(info));
    info.participantGuid = {participant->guid.prefix, DISC_PARTICIPANT_OBJECT_ID};
    info.guid = {participant->guid.prefix, 0x00000202u};
    enum Event { ENABLED, CHANGED, DELETED };
    const struct {
        bool writer;
        Event event;
        int32_t flag;
        int32_t announcer;
    } cases[] = {
        {true, ENABLED, 0, DISC_SEDP_PUBLICATIONS},
        {true, CHANGED, 0, DISC_SEDP_PUBLICATIONS},
        {true, CHANGED, 0x4, DISC_SEDP_SECURE_PUBLICATIONS},
        {true, DELETED, 0, DISC_SEDP_PUBLICATIONS},
        {false, ENABLED, 0, DISC_SEDP_SUBSCRIPTIONS},
        {false, CHANGED, 0, DISC_SEDP_SUBSCRIPTIONS},
        {false, ENABLED, 0x4, DISC_SEDP_SECURE_SUBSCRIPTIONS},
        {false, DELETED, 0, DISC_SEDP_SUBSCRIPTIONS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.writer) + " " + std::to_string(c.event) + " " + std::to_string(c.flag));
        announcerScript() = AnnouncerScript();
        DiscLogCapture log;
        switch (c.event) {
        case ENABLED:
            (c.writer ? listener->onAfterLocalWriterEnabled : listener->onAfterLocalReaderEnabled)(
                listener, plugin.registration, &info, c.flag, nullptr, worker);
            break;
        case CHANGED:
            (c.writer ? listener->onAfterLocalWriterChanged : listener->onAfterLocalReaderChanged)(
                listener, plugin.registration, &info, c.flag, nullptr, worker);
            break;
        case DELETED:
            (c.writer ? listener->onAfterLocalWriterDeleted : listener->onAfterLocalReaderDeleted)(
                listener, plugin.registration, &info.guid, nullptr, nullptr, worker);
            break;
        }
        EXPECT_EQ(plugin.announcers[c.announcer], announcerScript().lastWriter);
        EXPECT_TRUE(MIGRtpsGuid_equals(&info.guid, &announcerScript().lastKey));
        EXPECT_EQ(c.event == DELETED ? 0 : 1, announcerScript().writes);
        EXPECT_EQ(c.event == DELETED ? 1 : 0, announcerScript().disposals);
        if (c.event != DELETED) {
            EXPECT_EQ(&info, announcerScript().lastSample);
        }
        EXPECT_FALSE(log.contains("!")) << log.output();
    }
}

/*
 * A detector's instance left without writers (the peer unregistered the endpoint) unregisters the endpoint this
 * plug-in asserted: the service forgets it and the plug-in manager's record goes.
 */
TEST_F(SimpleEndpointDiscoveryTest, AnEndpointWhoseAnnouncerUnregisteredItIsUnregistered)
{
    DISCBuiltinTopicPublicationParameterData publicationParameters;
    memset(&publicationParameters, 0, sizeof(publicationParameters));
    DISCBuiltinTopicSubscriptionParameterData subscriptionParameters;
    memset(&subscriptionParameters, 0, sizeof(subscriptionParameters));
    DISCBuiltinTopicPublicationData publication;
    memset(&publication, 0, sizeof(publication));
    publication.parameters = &publicationParameters;
    DISCBuiltinTopicSubscriptionData subscription;
    memset(&subscription, 0, sizeof(subscription));
    subscription.parameters = &subscriptionParameters;
    const struct {
        bool writers;
        uint32_t objectId;
        uint32_t announcerObjectId;
        int32_t slot;
    } cases[] = {
        {true, 0x00000102u, DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_WRITERS},
        {false, 0x00000207u, DISC_SEDP_SUBSCRIPTIONS_ANNOUNCER_OBJECT_ID, DISC_PLUGIN_MANAGER_CURSOR_REMOTE_READERS},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.writers ? "publications" : "subscriptions");
        service.asserts = 0;
        service.unregisters = 0;
        PRESReaderQueueSampleInfo infos[2];
        memset(infos, 0, sizeof(infos));
        for (PRESReaderQueueSampleInfo &info : infos) {
            setHandle(&info.instanceHandle, kSedpPeer, c.objectId);
            setHandle(&info.publicationHandle, kSedpPeer, c.announcerObjectId);
        }
        infos[0].instanceState = 1; /* alive: asserted */
        infos[0].validData = 1;
        infos[1].instanceState = 4; /* no writers: unregistered */
        void *sample = c.writers ? (void *)&publication : (void *)&subscription;
        spdpScript() = SpdpScript();
        spdpScript().samples = {sample, sample};
        spdpScript().infos = {&infos[0], &infos[1]};
        DiscLogCapture log;
        if (c.writers) {
            DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(
                listenerOf(&plugin), plugin.detectors[DISC_SEDP_PUBLICATIONS], worker);
        } else {
            DISCSimpleEndpointDiscoveryPlugin_subscriptionReaderListenerOnDataAvailable(
                listenerOf(&plugin), plugin.detectors[DISC_SEDP_SUBSCRIPTIONS], worker);
        }
        EXPECT_EQ(1, service.asserts);
        EXPECT_EQ(1, service.unregisters);
        const MIGRtpsGuid guid = {kSedpPeer, c.objectId};
        EXPECT_TRUE(MIGRtpsGuid_equals(&guid, &service.lastGuid));
        DISCRemoteEndpointRW record;
        EXPECT_FALSE(remoteEndpoint(c.slot, guid, &record));
        EXPECT_TRUE(log.contains("fully unregistered remote endpoint: 0XA0A0A0A,0XB0B0B0B,0XC0C0C0C,0X" +
                                 std::string(c.writers ? "102" : "207") + "\n"))
            << log.output();
        EXPECT_FALSE(log.contains("!")) << log.output();
    }
}

/*
 * The announcer of a deleted endpoint disposes its instance without unregistering it: the detector gives up the
 * instance of each disposal it acts on, keeping it for no announcer, while the disposal is still on loan (so that it
 * goes once given back). Alive samples, older disposals of the batch and unregistrations give up nothing.
 */
TEST_F(SimpleEndpointDiscoveryTest, ADisposedEndpointsDetectorInstanceIsGivenUpWithItsLoan)
{
    struct GivenUp {
        std::vector<uint32_t> objectIds;
        std::vector<MIGRtpsGuid> keepers;
        std::vector<bool> lent;
        bool finished = false;
    };
    static GivenUp givenUp;
    givenUp = GivenUp();
    DISCPresentation_g_standIns.endInstanceOnceReturned = [](PRESLocalEndpoint *, const PRESReaderQueueSampleInfo *lent,
                                                             const MIGRtpsGuid *keeper, REDAWorker *) {
        const unsigned char *id = lent->instanceHandle.value + 12;
        givenUp.objectIds.push_back((uint32_t)id[0] << 24 | (uint32_t)id[1] << 16 | (uint32_t)id[2] << 8 | id[3]);
        givenUp.keepers.push_back(*keeper);
        givenUp.lent.push_back(!givenUp.finished);
    };
    DISCPresentation_g_standIns.finish = [](PRESLocalEndpoint *, void **, int32_t, PRESReaderQueueSampleInfo **, void *,
                                            REDAWorker *) { givenUp.finished = true; };
    DISCBuiltinTopicPublicationParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    DISCBuiltinTopicPublicationData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &parameters;
    const struct {
        uint32_t objectId;
        int32_t state;
        int32_t rank;
        bool givenUp;
    } lent[] = {
        {0x00000102u, 1, 0, false}, /* alive */
        {0x00000202u, 2, 1, false}, /* older disposal of the batch */
        {0x00000202u, 2, 0, true},  /* the disposal that acts, of an endpoint not held */
        {0x00000302u, 4, 0, false}, /* unregistered */
        {0x00000102u, 2, 0, true},  /* the disposal of the endpoint held */
    };
    PRESReaderQueueSampleInfo infos[sizeof(lent) / sizeof(lent[0])];
    memset(infos, 0, sizeof(infos));
    std::vector<uint32_t> expected;
    for (size_t i = 0; i < sizeof(lent) / sizeof(lent[0]); ++i) {
        setHandle(&infos[i].instanceHandle, kSedpPeer, lent[i].objectId);
        setHandle(&infos[i].publicationHandle, kSedpPeer, DISC_SEDP_PUBLICATIONS_ANNOUNCER_OBJECT_ID);
        infos[i].instanceState = lent[i].state;
        infos[i].validData = lent[i].state == 1 ? 1 : 0;
        infos[i].sampleRank = lent[i].rank;
        spdpScript().samples.push_back(&sample);
        spdpScript().infos.push_back(&infos[i]);
        if (lent[i].givenUp) {
            expected.push_back(lent[i].objectId);
        }
    }
    DISCSimpleEndpointDiscoveryPlugin_publicationReaderListenerOnDataAvailable(
        listenerOf(&plugin), plugin.detectors[DISC_SEDP_PUBLICATIONS], worker);
    EXPECT_EQ(expected, givenUp.objectIds);
    const MIGRtpsGuid unknown = {{0u, 0u, 0u}, 0u};
    for (size_t i = 0; i < givenUp.keepers.size(); ++i) {
        EXPECT_TRUE(MIGRtpsGuid_equals(&unknown, &givenUp.keepers[i])) << i;
        EXPECT_TRUE(givenUp.lent[i]) << i;
    }
    EXPECT_TRUE(givenUp.finished);
}
