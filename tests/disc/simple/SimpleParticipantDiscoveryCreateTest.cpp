#include "disc/simple/DiscoveryFixture.h"
#include "disc/simple/ParticipantState.h"
#include "disc/simple/SimpleParticipantDiscoveryPlugin.h"

namespace {

const QELNtpTime kHundredMilliseconds = {0, 100u * QEL_NTP_TIME_FRAC_PER_MILLISECOND};

/*
 * The participant discovery plug-in made by its creation over the fixture's
 * manager and recording service, from the default participant QoS.
 */
class SimpleParticipantDiscoveryCreateTest : public BuiltinEntitiesFixture {
protected:
    void SetUp() override
    {
        BuiltinEntitiesFixture::SetUp();
        DDS_DomainParticipantQos qos = DDS_DomainParticipantQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_DomainParticipantQos_get_defaultI(&qos));
        memset(&spdpProperty, 0, sizeof(spdpProperty));
        ASSERT_EQ(DDS_RETCODE_OK,
                  DDS_DomainParticipantQos_to_simple_participant_discovery_property(&qos, &spdpProperty, nullptr));
        DDS_DomainParticipantQos_finalize(&qos);
        spdpProperty.guidPrefix = participant->guid.prefix;
        spdpProperty.serviceClassId = 1;
    }
    void TearDown() override
    {
        destroy();
        BuiltinEntitiesFixture::TearDown();
    }
    DISCSimpleParticipantDiscoveryPlugin *create(const QELNetioLocator *peers = nullptr, int32_t peerCount = 0)
    {
        plugin = DISCSimpleParticipantDiscoveryPlugin_new(participant, peers, peerCount, readerArea, writerArea,
                                                          &spdpProperty, QEL_FALSE, manager, worker);
        return plugin;
    }
    /* As the participant goes: the manager's shutdown tears the plug-in down, then the record is freed. */
    void destroy()
    {
        if (plugin != nullptr) {
            EXPECT_TRUE(DISCPluginManager_shutdown(manager, worker));
            DISCSimpleParticipantDiscoveryPlugin_delete(plugin);
            plugin = nullptr;
        }
    }

    DISCSimpleParticipantDiscoveryPluginProperty spdpProperty;
    DISCSimpleParticipantDiscoveryPlugin *plugin = nullptr;
};

} // namespace

TEST_F(SimpleParticipantDiscoveryCreateTest, MakesTheGroupsAndTheBestEffortAnnouncerAndDetector)
{
    QELNetioLocator peers[2];
    memset(peers, 0, sizeof(peers));
    peers[0].kind = peers[1].kind = QEL_NETIO_LOCATOR_KIND_UDPv4;
    peers[0].port = peers[1].port = 7400;
    ASSERT_NE(nullptr, create(peers, 2));
    EXPECT_EQ(1, REDAInlineList_getSize(&plugin->destinations.list.list)); /* the same peer twice */
    EXPECT_EQ(2, QELNetioLocatorInlineList_find(&plugin->destinations.list, &peers[0])->useCount);

    ASSERT_EQ(2u, service.groupArguments.size());
    EXPECT_EQ(201, service.groupArguments[0].kind);
    EXPECT_EQ(readerArea, service.groupArguments[0].exclusiveArea);
    EXPECT_EQ(200, service.groupArguments[1].kind);
    EXPECT_EQ(writerArea, service.groupArguments[1].exclusiveArea);
    EXPECT_EQ(0x1EEFFFu, service.groupArguments[1].listenerMask);
    ASSERT_EQ(2u, service.endpoints.size());

    const CreatedEndpoint *announcer = service.find(0x000100C2u);
    ASSERT_NE(nullptr, announcer);
    EXPECT_EQ(plugin->writerGroup, announcer->group);
    const PRESPsWriterQos &w = announcer->writer.writer.qos;
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, w.reliability.kind);
    EXPECT_EQ(kHundredMilliseconds.frac, w.reliability.max_blocking_time.frac);
    EXPECT_EQ(2, w.liveliness.kind);
    EXPECT_EQ(100, w.liveliness.lease_duration.sec);
    EXPECT_EQ(3, w.liveliness.assertions_per_lease_duration);
    EXPECT_EQ(1, w.durability.kind);
    EXPECT_EQ(1, w.history.depth);
    EXPECT_EQ(1, w.resource_limits.max_samples);
    EXPECT_EQ(1, w.resource_limits.max_instances);
    EXPECT_EQ(6u, w.endpointKindFlags);
    EXPECT_NE(nullptr, PRESPropertyQosPolicy_getValue(&w.property, "DiscBuiltinUserDataMaxLength"));
    EXPECT_EQ(0x000100C7u, announcer->writer.readerObjectId);
    EXPECT_EQ(30, announcer->writer.announcementPeriod.sec);
    /* the list is lent for the creation only */
    EXPECT_EQ(&plugin->destinations, announcer->writer.destinationList);
    EXPECT_EQ(nullptr, plugin->announcer.writerProperty.destinationList);
    EXPECT_EQ(0, announcer->signatureFlag());

    const CreatedEndpoint *detector = service.find(0x000100C7u);
    ASSERT_NE(nullptr, detector);
    /* the service counts both endpoints on the topic their references name */
    EXPECT_EQ(0, REDAWeakReference_compare(&plugin->participantTopic->self, &announcer->arguments.topic));
    EXPECT_EQ(0, REDAWeakReference_compare(&plugin->participantTopic->self, &detector->arguments.topic));
    EXPECT_EQ(plugin->readerGroup, detector->group);
    const PRESPsReaderQos &r = detector->reader.qos;
    EXPECT_EQ(PRES_RELIABILITY_BEST_EFFORT, r.reliability.kind);
    EXPECT_EQ(3u, r.endpointKindFlags);
    EXPECT_EQ(0x000100C2u, r.peerEntityId);
    EXPECT_EQ(16, r.resource_limits.initial_instances);
    EXPECT_EQ(-1, r.resource_limits.max_instances);
    EXPECT_EQ(-2, r.resource_limits.max_samples); /* twice an unlimited count */
    EXPECT_EQ(0x80u, detector->arguments.listenerMask);
    EXPECT_EQ(plugin, detector->listener.listenerData);
    EXPECT_EQ(&DISCSimpleParticipantDiscoveryPluginReaderListener_onDataAvailable, detector->listener.onDataAvailable);
    EXPECT_EQ(nullptr, detector->listener.onSampleLost);

    ASSERT_NE(nullptr, plugin->registration);
    EXPECT_NE(nullptr, plugin->cookies[0]._plugin);
    EXPECT_NE(nullptr, plugin->cookies[1]._plugin);
}

TEST_F(SimpleParticipantDiscoveryCreateTest, SecureDiscoveryAddsReliableSecureEndpointsWithoutKeyProtection)
{
    useSecurity();
    DiscLogCapture log;
    ASSERT_NE(nullptr, create());
    EXPECT_EQ(4u, service.endpoints.size());
    ASSERT_NE(nullptr, plugin->secureAnnouncer);
    ASSERT_NE(nullptr, plugin->secureDetector);
    const struct {
        uint32_t objectId;
        const char *role;
    } secure[] = {{0xFF0101C2u, "writer"}, {0xFF0101C7u, "reader"}};
    for (const auto &c : secure) {
        SCOPED_TRACE(c.role);
        const CreatedEndpoint *endpoint = service.find(c.objectId);
        ASSERT_NE(nullptr, endpoint);
        EXPECT_EQ(0x1u, endpoint->security().securityAttributes);
        EXPECT_EQ(0x5u, endpoint->security().pluginSecurityAttributes);
        EXPECT_TRUE(log.contains(std::string("DCPSParticipantSecure is incompatible with key protection. ") + c.role +
                                 "'s is_key_protected has been set to false."));
    }
    const CreatedEndpoint *announcer = service.find(0xFF0101C2u);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, announcer->writer.writer.qos.reliability.kind);
    EXPECT_EQ(1u, announcer->writer.writer.qos.endpointKindFlags);
    EXPECT_EQ(4, announcer->writer.writer.qos.resource_limits.max_samples);
    EXPECT_EQ(2, announcer->writer.writer.qos.type_support.cdrPaddingKind);
    /*
     * A participant's leaving reaches its authenticated peers only here: the disposal goes out as written, before
     * the writer goes, and the peer takes it although its instance was never alive there (no change was written).
     */
    EXPECT_EQ(1, announcer->writer.writer.qos.push_on_write);
    const CreatedEndpoint *detector = service.find(0xFF0101C7u);
    EXPECT_EQ(1, detector->reader.qos.propagate_dispose_of_unregistered_instances);
    EXPECT_EQ(0x8Au, detector->arguments.listenerMask);
    EXPECT_NE(nullptr, detector->listener.onSampleRejected);
    EXPECT_NE(nullptr, detector->listener.onSampleLost);
    /* the non-secure pair carries no attributes */
    EXPECT_EQ(0u, service.find(0x000100C2u)->security().securityAttributes);
}

/* A participant's disposal reaches the listener only if the detector keeps it until taken. */
TEST_F(SimpleParticipantDiscoveryCreateTest, DetectorsKeepDisposalsUntilTheListenerTakesThem)
{
    useSecurity();
    ASSERT_NE(nullptr, create());
    const QELNtpTime infinite = QEL_NTP_TIME_INFINITE_INITIALIZER;
    for (uint32_t objectId : {0x000100C7u, 0xFF0101C7u}) {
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

TEST_F(SimpleParticipantDiscoveryCreateTest, SignatureValidationSignsTheAnonymousEndpointsAndZeroesPadding)
{
    manager->validateSignatures = 1;
    spdpProperty.cdrPaddingKind = 2;
    ASSERT_NE(nullptr, create());
    const CreatedEndpoint *announcer = service.find(0x000100C2u);
    EXPECT_EQ(1, announcer->signatureFlag());
    EXPECT_EQ(0, announcer->writer.writer.qos.type_support.cdrPaddingKind);
    const CreatedEndpoint *detector = service.find(0x000100C7u);
    EXPECT_EQ(1, detector->signatureFlag());
    EXPECT_EQ(2, detector->reader.qos.type_support.cdrPaddingKind); /* the reader reads either */
}

TEST_F(SimpleParticipantDiscoveryCreateTest, AFailedCreationUndoesEverythingMadeBeforeIt)
{
    const struct {
        uint32_t failing;
        const char *message;
        std::vector<uint32_t> destroyed; /* endpoints, then 0 per group */
    } cases[] = {
        {0x000100C2u, "!init appAnnouncer", {0u, 0u}},
        {0xFF0101C7u, "!init appSecureDetector", {0x000100C7u, 0u, 0x000100C2u, 0xFF0101C2u, 0u}},
    };
    useSecurity();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        service.destroyed.clear();
        service.failObjectId = c.failing;
        int32_t status = 0;
        PRESParticipant_unregisterAllTypes(participant, &status, worker); /* the type outlives a plug-in */
        DiscLogCapture log;
        EXPECT_EQ(nullptr, create());
        EXPECT_TRUE(log.contains(c.message)) << log.output();
        EXPECT_EQ(c.destroyed, service.destroyed);
        REDAWeakReference topic;
        EXPECT_FALSE(PRESParticipant_lookupTopicWR(participant, &topic, "DISCParticipant", worker));
        EXPECT_FALSE(PRESParticipant_lookupTopicWR(participant, &topic, "DISCParticipantSecure", worker));
    }
}

namespace {

/* What the announcers were asked to do once the plug-in exists. */
struct AnnouncementScript {
    std::vector<std::string> calls; /* "enable group", "enable 000100c2", "register 000100c2", "write 000100c2", ... */
    std::vector<DISCBuiltinTopicParticipantParameterData> written;
    std::vector<MIGRtpsGuid> keys;
    int32_t resendCount = -1;
    PRESGroup *failingGroup = nullptr;
};

AnnouncementScript &announcementScript()
{
    static AnnouncementScript script;
    return script;
}

std::string announceObjectId(PRESLocalEndpoint *endpoint)
{
    char text[16];
    snprintf(text, sizeof(text), "%08x", ((const CreatedEndpoint *)endpoint)->objectId);
    return text;
}

QELBool announceEnableGroup(PRESService *, int32_t *, PRESGroup *group, REDAWorker *)
{
    announcementScript().calls.push_back("enable group");
    return group != announcementScript().failingGroup;
}

QELBool announceEnableEndpoint(PRESService *, int32_t *, PRESLocalEndpoint *endpoint, REDAWorker *)
{
    announcementScript().calls.push_back("enable " + announceObjectId(endpoint));
    return QEL_TRUE;
}

/* The instance handle names the writer, so a write shows which handle it was given. */
QELBool announceRegister(PRESLocalEndpoint *writer, PRESReaderQueueSampleInfoHandle *handle, const void *, REDAWorker *)
{
    announcementScript().calls.push_back("register " + announceObjectId(writer));
    memset(handle, 0, sizeof(*handle));
    handle->value[0] = (unsigned char)((const CreatedEndpoint *)writer)->objectId;
    handle->value[1] = (unsigned char)(((const CreatedEndpoint *)writer)->objectId >> 24);
    handle->length = 16;
    handle->isValid = 1;
    return QEL_TRUE;
}

QELBool announceWrite(PRESLocalEndpoint *writer, int32_t *, const void *sample,
                      const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *)
{
    const CreatedEndpoint *created = (const CreatedEndpoint *)writer;
    EXPECT_EQ((unsigned char)created->objectId, instance->value[0]);
    EXPECT_EQ((unsigned char)(created->objectId >> 24), instance->value[1]);
    const DISCBuiltinTopicParticipantData *data = (const DISCBuiltinTopicParticipantData *)sample;
    announcementScript().calls.push_back("write " + announceObjectId(writer));
    announcementScript().written.push_back(*data->parameters);
    announcementScript().keys.push_back(data->key);
    return QEL_TRUE;
}

QELBool announceResend(PRESLocalEndpoint *writer, int32_t *, const QELNtpTime *, const QELNtpTime *, int32_t count,
                       const DISCBuiltinMulticastLocators *multicast, const PRESLocatorQosPolicy *unicast, REDAWorker *)
{
    EXPECT_EQ(nullptr, multicast);
    EXPECT_EQ(nullptr, unicast);
    announcementScript().calls.push_back("resend " + announceObjectId(writer));
    announcementScript().resendCount = count;
    return QEL_TRUE;
}

class LocalParticipantAnnouncementTest : public SimpleParticipantDiscoveryCreateTest {
protected:
    void SetUp() override
    {
        SimpleParticipantDiscoveryCreateTest::SetUp();
        announcementScript() = AnnouncementScript();
        service.table.enableGroup = announceEnableGroup;
        service.table.enableLocalEndpoint = announceEnableEndpoint;
        DISCPresentation_g_standIns.registerInstance = announceRegister;
        DISCPresentation_g_standIns.writeInternal = announceWrite;
        DISCPresentation_g_standIns.resend = announceResend;
        service.table.setLocalEndpointProperty = scriptApply;
        DISCPresentation_g_standIns.disposeInternal = [](PRESLocalEndpoint *, int32_t *,
                                                         const PRESReaderQueueSampleInfoHandle *,
                                                         REDAWorker *) { return QEL_TRUE; };
        localProperty = participant->property;
        localProperty.metatrafficUnicastLocators.count = 2;
        info = {participant->guid, &localProperty};
    }
    void enable()
    {
        plugin->listener.operations.onAfterLocalParticipantEnabled(&plugin->listener.operations, plugin->registration,
                                                                   &info, nullptr, worker);
    }
    void change()
    {
        plugin->listener.operations.onAfterLocalParticipantChanged(&plugin->listener.operations, plugin->registration,
                                                                   &info, nullptr, worker);
    }

    PRESParticipantProperty localProperty;
    DISCLocalParticipantInfo info;
};

} // namespace

TEST_F(LocalParticipantAnnouncementTest, EnablingAnnouncesOnceAndResendsTheOnEnableCount)
{
    const struct {
        int32_t onEnable;
        std::vector<std::string> calls;
    } cases[] = {
        {0,
         {"enable group", "enable group", "enable 000100c2", "register 000100c2", "enable 000100c7", "write 000100c2"}},
        {3,
         {"enable group", "enable group", "enable 000100c2", "register 000100c2", "enable 000100c7", "write 000100c2",
          "resend 000100c2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.onEnable);
        announcementScript() = AnnouncementScript();
        spdpProperty.initialParticipantAnnouncementsOnEnable = c.onEnable;
        spdpProperty.participantLivelinessLeaseDuration = {42, 0};
        ASSERT_NE(nullptr, create());
        enable();
        EXPECT_EQ(c.calls, announcementScript().calls);
        EXPECT_EQ(1, plugin->enabled);
        EXPECT_EQ(c.onEnable == 0 ? -1 : c.onEnable, announcementScript().resendCount);
        ASSERT_EQ(1u, announcementScript().written.size());
        EXPECT_EQ(0, memcmp(&participant->guid, &announcementScript().keys[0], sizeof(MIGRtpsGuid)));
        EXPECT_EQ(42, announcementScript().written[0].lease_duration.sec);
        EXPECT_EQ(2, announcementScript().written[0].metatraffic_unicast_locators.count);
        EXPECT_EQ(42, localProperty.qos.participantLivelinessLeaseDuration.sec);
        destroy();
        renewManager();
    }
}

TEST_F(LocalParticipantAnnouncementTest, AFailedEnableLeavesThePluginRefusingChanges)
{
    ASSERT_NE(nullptr, create());
    announcementScript().failingGroup = plugin->writerGroup;
    DiscLogCapture log;
    enable();
    EXPECT_TRUE(log.contains("!enable group writerGroup"));
    EXPECT_EQ(0, plugin->enabled);
    change();
    EXPECT_TRUE(log.contains("plugin not enabled"));
    EXPECT_TRUE(announcementScript().written.empty());
}

TEST_F(LocalParticipantAnnouncementTest, TheSecureAnnouncerFirstWritesOnTheFirstChange)
{
    useSecurity();
    ASSERT_NE(nullptr, create());
    enable();
    ASSERT_EQ(1, plugin->enabled);
    const std::vector<std::string> enabling = {
        "enable group",      "enable group",    "enable 000100c2", "register 000100c2", "enable ff0101c2",
        "register ff0101c2", "enable 000100c7", "enable ff0101c7", "write 000100c2",    "resend 000100c2"};
    EXPECT_EQ(enabling, announcementScript().calls);
    announcementScript().calls.clear();
    change();
    const std::vector<std::string> changing = {"write 000100c2", "write ff0101c2"};
    EXPECT_EQ(changing, announcementScript().calls);
}

/* A key-value client's enabling also enables its proxy reader and state writer, after the detector. */
TEST_F(LocalParticipantAnnouncementTest, AKeyValueClientEnablesItsProxyReaderAndStateWriter)
{
    plugin = DISCSimpleParticipantDiscoveryPlugin_new(participant, nullptr, 0, readerArea, writerArea, &spdpProperty,
                                                      QEL_TRUE, manager, worker);
    ASSERT_NE(nullptr, plugin);
    enable();
    EXPECT_EQ(1, plugin->enabled);
    const std::vector<std::string> enabling = {"enable group",      "enable group",    "enable 000100c2",
                                               "register 000100c2", "enable 000100c7", "enable 000300c7",
                                               "enable 000400c2",   "write 000100c2",  "resend 000100c2"};
    EXPECT_EQ(enabling, announcementScript().calls);
    REDAWeakReference topic;
    EXPECT_TRUE(PRESParticipant_lookupTopicWR(participant, &topic, "DISCParticipantState", worker));
}

namespace {

/* What the proxy reader's listener wrote on the state writer. */
std::vector<DISCParticipantState> &writtenStates()
{
    static std::vector<DISCParticipantState> states;
    return states;
}

QELBool recordStateWrite(PRESLocalEndpoint *writer, int32_t *, const void *sample,
                         const PRESReaderQueueSampleInfoHandle *instance, REDAWorker *)
{
    EXPECT_EQ(DISC_SPDP_STATE_ANNOUNCER_OBJECT_ID, ((const CreatedEndpoint *)writer)->objectId);
    EXPECT_EQ(0, instance->isValid); /* the nil handle */
    writtenStates().push_back(*(const DISCParticipantState *)sample);
    return QEL_TRUE;
}

class KeyValueClientTest : public SimpleParticipantDiscoveryCreateTest {
protected:
    void SetUp() override
    {
        SimpleParticipantDiscoveryCreateTest::SetUp();
        spdpScript() = SpdpScript();
        writtenStates().clear();
        DISCPresentation_g_standIns.take = scriptTake;
        DISCPresentation_g_standIns.finish = scriptFinish;
        DISCPresentation_g_standIns.getReaderKey = scriptReaderKey;
        DISCPresentation_g_standIns.writeInternal = recordStateWrite;
        plugin = DISCSimpleParticipantDiscoveryPlugin_new(participant, nullptr, 0, readerArea, writerArea,
                                                          &spdpProperty, QEL_TRUE, manager, worker);
        ASSERT_NE(nullptr, plugin);
    }
    /* One proxied participant's sample as the proxy reader lends it, sent by the server. */
    void lendProxied(DISCBuiltinTopicParticipantData *sample, PRESReaderQueueSampleInfo *info,
                     const MIGRtpsGuidPrefix &proxied, int32_t instanceState)
    {
        memset(info, 0, sizeof(*info));
        setHandle(&info->instanceHandle, proxied, DISC_PARTICIPANT_OBJECT_ID);
        setHandle(&info->publicationHandle, kServer, DISC_SPDP_PROXY_ANNOUNCER_OBJECT_ID);
        info->instanceState = instanceState;
        info->viewState = 1;
        info->validData = instanceState == 1 ? 1 : 0; /* an alive sample carries data */
        spdpScript().samples.push_back(sample);
        spdpScript().infos.push_back(info);
    }

    const MIGRtpsGuidPrefix kServer = {0x5E5E5E5Eu, 1, 1};
};

} // namespace

TEST_F(KeyValueClientTest, MakesTheStateWriterAndTheProxyReader)
{
    EXPECT_EQ(1, plugin->kvdClientMode);
    EXPECT_EQ(0x183u, manager->builtinEndpointMask); /* the mode is known when the plug-in registers */
    const CreatedEndpoint *state = service.find(DISC_SPDP_STATE_ANNOUNCER_OBJECT_ID);
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(plugin->writerGroup, state->group);
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, state->writer.writer.qos.reliability.kind);
    EXPECT_EQ(0, state->writer.writer.qos.durability.kind);
    EXPECT_EQ(1u, state->writer.writer.qos.endpointKindFlags);
    const CreatedEndpoint *proxy = service.find(DISC_SPDP_PROXY_DETECTOR_OBJECT_ID);
    ASSERT_NE(nullptr, proxy);
    EXPECT_EQ(plugin->readerGroup, proxy->group);
    EXPECT_EQ(0x80u, proxy->arguments.listenerMask);
    EXPECT_EQ(&DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable,
              proxy->listener.onDataAvailable);
    EXPECT_EQ(plugin, proxy->listener.listenerData);
    EXPECT_GT(proxy->reader.qos.property.length, 0u);
    REDAWeakReference topic;
    EXPECT_TRUE(PRESParticipant_lookupTopicWR(participant, &topic, "DISCParticipantState", worker));
    EXPECT_TRUE(PRESParticipant_lookupTopicWR(participant, &topic, "DISCParticipantProxy", worker));
}

TEST_F(KeyValueClientTest, ProxiedParticipantsAreAssertedAndAcknowledgedButNotServersOrOurselves)
{
    DISCBuiltinTopicParticipantParameterData plain;
    memset(&plain, 0, sizeof(plain));
    plain.builtin_endpoint_mask = 0x3fu;
    DISCBuiltinTopicParticipantParameterData server = plain;
    server.builtin_endpoint_mask = 0x243u;
    DISCBuiltinTopicParticipantData samples[3];
    memset(samples, 0, sizeof(samples));
    samples[0].parameters = &plain;
    samples[1].parameters = &server;
    samples[2].parameters = &plain;
    const MIGRtpsGuidPrefix proxied = {0x0A0B0C0Du, 1, 2};
    const MIGRtpsGuidPrefix anotherServer = {0x0A0B0C0Eu, 1, 2};
    PRESReaderQueueSampleInfo infos[3];
    lendProxied(&samples[0], &infos[0], proxied, 1);
    lendProxied(&samples[1], &infos[1], anotherServer, 1);
    lendProxied(&samples[2], &infos[2], participant->guid.prefix, 1);

    DiscLogCapture log;
    DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                       plugin->proxyReader, worker);
    EXPECT_TRUE(log.contains("plugin not enabled")); /* not before the participant is enabled */
    EXPECT_EQ(0, spdpScript().takes);

    plugin->enabled = 1;
    DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                       plugin->proxyReader, worker);
    EXPECT_EQ(1, scriptedParticipants().asserts);
    ASSERT_EQ(1u, writtenStates().size());
    const DISCParticipantState &state = writtenStates()[0];
    EXPECT_EQ(DISC_PARTICIPANT_STATE_ACCEPTED, state.state);
    EXPECT_EQ(0, memcmp(&participant->guid, &state.participantGuid, sizeof(MIGRtpsGuid)));
    EXPECT_EQ(proxied.hostId, state.key.prefix.hostId);
    EXPECT_EQ(DISC_PARTICIPANT_OBJECT_ID, state.key.objectId);
    DISCRemoteParticipantRW record;
    ASSERT_TRUE(remoteParticipant({proxied, DISC_PARTICIPANT_OBJECT_ID}, &record));
    EXPECT_EQ(1, record.info.word[2]); /* filed under the proxy cookie */

    /* the server's disposal of it, sent from the server's prefix, removes it */
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lendProxied(&samples[0], &infos[0], proxied, 2);
    DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                       plugin->proxyReader, worker);
    EXPECT_FALSE(remoteParticipant({proxied, DISC_PARTICIPANT_OBJECT_ID}, &record));
}

/*
 * A proxied participant's later announcement is asserted and acknowledged again, even a server's; when the server
 * no longer writes its instance the participant is unregistered, not removed.
 */
TEST_F(KeyValueClientTest, AProxiedParticipantsUpdatesAreAcknowledgedAndItsLossUnregistersIt)
{
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.builtin_endpoint_mask = 0x3fu;
    DISCBuiltinTopicParticipantData sample;
    memset(&sample, 0, sizeof(sample));
    sample.parameters = &parameters;
    const MIGRtpsGuidPrefix proxied = {0x0A0B0C0Du, 1, 2};
    plugin->enabled = 1;
    PRESReaderQueueSampleInfo info;
    lendProxied(&sample, &info, proxied, 1);
    DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                       plugin->proxyReader, worker);
    ASSERT_EQ(1u, writtenStates().size());

    /* not new: no question whether it is a server */
    parameters.builtin_endpoint_mask = 0x243u;
    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lendProxied(&sample, &info, proxied, 1);
    info.viewState = 2;
    {
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                           plugin->proxyReader, worker);
        EXPECT_TRUE(log.contains("discovered modified participant: host=0x0A0B0C0D")) << log.output();
    }
    EXPECT_EQ(2, scriptedParticipants().asserts);
    ASSERT_EQ(2u, writtenStates().size());
    EXPECT_EQ(proxied.hostId, writtenStates()[1].key.prefix.hostId);

    spdpScript().samples.clear();
    spdpScript().infos.clear();
    lendProxied(&sample, &info, proxied, 4);
    {
        DiscLogCapture log;
        DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                           plugin->proxyReader, worker);
        EXPECT_TRUE(log.contains("discovered unregistered participant: host=0x0A0B0C0D")) << log.output();
    }
    EXPECT_EQ(1, scriptedParticipants().unregisters);
    EXPECT_EQ(0, scriptedParticipants().removes);
    DISCRemoteParticipantRW record;
    EXPECT_FALSE(remoteParticipant({proxied, DISC_PARTICIPANT_OBJECT_ID}, &record));
    EXPECT_EQ(2u, writtenStates().size());
}

/*
 * A proxied participant's unregistration that its next announcement overtook before the take is lent with the
 * reader's shared sample and the alive state: only the announcement is asserted and acknowledged.
 */
TEST_F(KeyValueClientTest, AnOvertakenChangeWithoutDataAssertsNothing)
{
    DISCBuiltinTopicParticipantParameterData parameters;
    memset(&parameters, 0, sizeof(parameters));
    parameters.builtin_endpoint_mask = 0x3fu;
    DISCBuiltinTopicParticipantParameterData stale = parameters;
    stale.lease_duration = {99, 0u};
    DISCBuiltinTopicParticipantData samples[2];
    memset(samples, 0, sizeof(samples));
    samples[0].parameters = &stale; /* what the shared sample holds from an earlier announcement */
    samples[1].parameters = &parameters;
    const MIGRtpsGuidPrefix proxied = {0x0A0B0C0Du, 1, 2};
    plugin->enabled = 1;
    PRESReaderQueueSampleInfo infos[2];
    lendProxied(&samples[0], &infos[0], proxied, 1);
    infos[0].validData = 0;
    infos[0].sampleRank = 1;
    lendProxied(&samples[1], &infos[1], proxied, 1);
    DISCSimpleParticipantDiscoveryPlugin_participantProxyReaderListenerOnDataAvailable(&plugin->proxyReaderListener,
                                                                                       plugin->proxyReader, worker);
    EXPECT_EQ(1, scriptedParticipants().asserts);
    EXPECT_EQ(1u, writtenStates().size());
}
