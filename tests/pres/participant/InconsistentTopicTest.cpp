#include <vector>

#include "commend/Commend.h"
#include "osapi/Md5.h"
#include "pres/participant/ParticipantFixture.h"

namespace {

/* An event generator that keeps what is posted, for the test to fire. */
struct HeldEvent {
    const QELEventListener *listener;
    unsigned char storage[QEL_EVENT_LISTENER_STORAGE_SIZE];
    QELNtpTime time;
};
struct HoldingGenerator {
    QELEventGenerator base;
    std::vector<HeldEvent> events;
};

QELBool holdEvent(QELEventGenerator *self, const QELNtpTime *time, const QELNtpTime *, const QELEventListener *listener,
                  const void *storage, int32_t)
{
    HeldEvent event = {};
    event.listener = listener;
    event.time = *time;
    memcpy(event.storage, storage, sizeof(event.storage)); /* as the engine's generators do */
    ((HoldingGenerator *)self)->events.push_back(event);
    return QEL_TRUE;
}

struct ListenerCalls {
    PRESTopicListener base;
    std::vector<PRESInconsistentTopicStatus> seen;
};

void recordInconsistentTopic(const PRESTopicListener *self, PRESTopic *, const PRESInconsistentTopicStatus *status,
                             REDAWorker *)
{
    ((ListenerCalls *)self)->seen.push_back(*status);
}

class InconsistentTopicTest : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        generator.base.postEvent = holdEvent;
        memset(&facade, 0, sizeof(facade));
        facade.eventGenerator = &generator.base;
        participant->facade = &facade;
        participant->state = PRES_PARTICIPANT_STATE_ENABLED;
        participant->invokeInconsistentTopicHandler.listener.onEvent =
            PRESParticipant_onInvokeInconsistentTopicListenerEvent;
        participant->invokeInconsistentTopicHandler.participant = participant;
        topicListener.base.onInconsistentTopic = recordInconsistentTopic;
        participantListener.base.onInconsistentTopic = recordInconsistentTopic;
        PRESTypePlugin plugin;
        memset(&plugin, 0, sizeof(plugin));
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, worker));
    }
    void TearDown() override
    {
        REDACursor *cursor =
            PRESParticipant_startAndLockCursorI(participant, PRES_PARTICIPANT_CURSOR_LOCAL_TOPIC, worker);
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            int32_t status = 0;
            PRESParticipantLocalTopicRW *area =
                (PRESParticipantLocalTopicRW *)REDACursor_modifyReadWriteArea(cursor, nullptr);
            PRESParticipant_destroyOneTopicWithCursor(participant, &status, cursor, area, QEL_TRUE, worker);
        }
        REDACursor_finish(cursor);
        ParticipantTablesFixture::TearDown();
    }
    PRESTopic *enabledTopic(const char *name, uint32_t kind, const PRESTopicListener *listener, uint32_t mask)
    {
        int32_t status = 0;
        PRESTopic *topic = PRESParticipant_createTopic(participant, &status, nullptr, name, "T", kind, nullptr,
                                                       listener, mask, worker);
        EXPECT_NE(nullptr, topic);
        EXPECT_TRUE(PRESTopic_enable(topic, &status, worker));
        return topic;
    }
    void fireAll()
    {
        std::vector<HeldEvent> events;
        events.swap(generator.events);
        for (HeldEvent &event : events) {
            QELNtpTime newTime, newSnooze, now = {0, 0u};
            EXPECT_EQ(0, event.listener->onEvent(event.listener, &newTime, &newSnooze, &now, &event.time, &event.time,
                                                 event.storage, worker));
        }
    }

    HoldingGenerator generator;
    COMMENDFacade facade;
    ListenerCalls topicListener;
    ListenerCalls participantListener;
};

} // namespace

TEST_F(InconsistentTopicTest, CountsAccumulateUntilTheListenerRuns)
{
    PRESTopic *topic = enabledTopic("Square", 0x0A, &topicListener.base, PRES_STATUS_INCONSISTENT_TOPIC);
    ASSERT_TRUE(PRESParticipant_incrementInconsistentTopicCount(participant, &topic->self, worker));
    ASSERT_TRUE(PRESParticipant_incrementInconsistentTopicCount(participant, &topic->self, worker));
    EXPECT_EQ(2u, generator.events.size());
    EXPECT_EQ(0x0u, generator.events[0].time.sec);
    EXPECT_EQ(PRES_STATUS_INCONSISTENT_TOPIC, PRESTopic_getStatusChanges(topic, worker));
    fireAll();
    ASSERT_EQ(1u, topicListener.seen.size());
    EXPECT_EQ(2, topicListener.seen[0].totalCount);
    EXPECT_EQ(2, topicListener.seen[0].totalCountChange);
    EXPECT_EQ(0u, PRESTopic_getStatusChanges(topic, worker));
}

TEST_F(InconsistentTopicTest, WhoHearsOfIt)
{
    participant->listener = &participantListener.base;
    participant->listenerMask = PRES_STATUS_INCONSISTENT_TOPIC;
    struct Case {
        const char *name;
        uint32_t kind;
        bool topicListenerSet;
        uint32_t topicMask;
        size_t events;
        size_t topicCalls;
        size_t participantCalls;
    };
    const Case cases[] = {
        {"own listener", 0x0A, true, 1, 1, 1, 0},
        {"mask without listener", 0x0A, false, 1, 0, 0, 0},
        {"participant's listener", 0x0A, true, 0, 1, 0, 1},
        {"reserved kind", 0x3F, true, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        topicListener.seen.clear();
        participantListener.seen.clear();
        PRESTopic *topic =
            enabledTopic(c.name, c.kind, c.topicListenerSet ? &topicListener.base : nullptr, c.topicMask);
        ASSERT_TRUE(PRESParticipant_incrementInconsistentTopicCount(participant, &topic->self, worker)) << c.name;
        EXPECT_EQ(c.events, generator.events.size()) << c.name;
        fireAll();
        EXPECT_EQ(c.topicCalls, topicListener.seen.size()) << c.name;
        EXPECT_EQ(c.participantCalls, participantListener.seen.size()) << c.name;
        /* a called listener pulses the condition; otherwise the status stays raised on it */
        const bool listenerCalled = c.topicCalls + c.participantCalls > 0;
        EXPECT_EQ(listenerCalled ? 0u : PRES_STATUS_INCONSISTENT_TOPIC,
                  topic->statusCondition.activeStatuses & PRES_STATUS_INCONSISTENT_TOPIC)
            << c.name;
    }
}

TEST_F(InconsistentTopicTest, ADisabledTopicIsNotCounted)
{
    int32_t status = 0;
    PRESTopic *topic = PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr,
                                                   &topicListener.base, 1, worker);
    ASSERT_NE(nullptr, topic);
    EXPECT_FALSE(PRESParticipant_incrementInconsistentTopicCount(participant, &topic->self, worker));
    EXPECT_EQ(0u, PRESTopic_getStatusChanges(topic, worker));
    EXPECT_TRUE(generator.events.empty());
}

namespace {

/* A forwarder whose serialized form tells the two byte orders apart. */
struct OrderForwarder {
    PRESParticipantDiscoveryForwarder base;
    int calls[2];
};

QELBool serializeByOrder(PRESParticipantDiscoveryForwarder *self, const char *, int32_t, const void *, int32_t *size,
                         void *buffer, const void *, QELBool littleEndian)
{
    ++((OrderForwarder *)self)->calls[littleEndian ? 1 : 0];
    *size = 8;
    if (buffer != nullptr) {
        memcpy(buffer, littleEndian ? "LE-bytes" : "BE-bytes", 8);
    }
    return QEL_TRUE;
}

struct TrustedStateSeen {
    uint32_t words[3];
    uint8_t hash[16];
};
TrustedStateSeen g_trustedState;
int g_trustedStateCalls = 0;

QELBool keepTrustedState(PRESParticipant *, PRESSecurityHandle, const void *state)
{
    ++g_trustedStateCalls;
    memcpy(&g_trustedState, state, sizeof(g_trustedState));
    return QEL_TRUE;
}

class TrustedStateTest : public ParticipantTablesFixture {
protected:
    void SetUp() override
    {
        ParticipantTablesFixture::SetUp();
        forwarder.base.serialize = serializeByOrder;
        participant->discoveryForwarder = &forwarder.base;
        participant->property.securityEnabled = 1;
        memset(&plugin, 0, sizeof(plugin));
        plugin.setLocalParticipantTrustedState = keepTrustedState;
        participant->security.plugin = &plugin;
        participant->counter = {5, 6};
        participant->randomNumber = 77;
        g_trustedStateCalls = 0;
    }
    void TearDown() override
    {
        for (void *buffer : participant->serializedData) {
            if (buffer != nullptr) {
                QELOsapiHeap_freeBufferAligned(buffer);
            }
        }
        ParticipantTablesFixture::TearDown();
    }
    OrderForwarder forwarder = {};
    PRESSecurityPlugin plugin;
};

} // namespace

TEST_F(TrustedStateTest, TheChosenByteOrderIsHashed)
{
    struct Case {
        const char *endianness; /* null: absent */
        const char *hashed;
        int littleCalls;
    };
    const Case cases[] = {{nullptr, "LE-bytes", 2}, {"1", "LE-bytes", 2}, {"0", "BE-bytes", 0}};
    for (const Case &c : cases) {
        TestPropertyPolicyArea list;
        list.attach(&participant->property.qos.property);
        if (c.endianness != nullptr) {
            list.entries[0] = {(char *)"dds.data_writer.history.endianness", (char *)c.endianness, QEL_FALSE};
            participant->property.qos.property.length = 1;
        }
        forwarder.calls[0] = forwarder.calls[1] = 0;
        ASSERT_TRUE(PRESParticipant_updateTrustedState(participant));
        EXPECT_EQ(2, forwarder.calls[0]);
        EXPECT_EQ(c.littleCalls, forwarder.calls[1]);
        uint8_t expected[16];
        QELOsapiMd5_compute(expected, c.hashed, 8);
        EXPECT_EQ(0, memcmp(expected, g_trustedState.hash, 16)) << c.hashed;
        EXPECT_EQ(5u, g_trustedState.words[0]);
        EXPECT_EQ(6u, g_trustedState.words[1]);
        EXPECT_EQ(77u, g_trustedState.words[2]);
        memset(&participant->property.qos.property, 0, sizeof(participant->property.qos.property));
    }
    EXPECT_EQ(3, g_trustedStateCalls);
}

namespace {

struct AttributeRequest {
    std::string topic;
    int32_t kind;
};
std::vector<AttributeRequest> g_attributeRequests;
int g_attributeReturns = 0;
int32_t g_returnedKind = -1;
QELBool g_attributesGranted = QEL_TRUE;

QELBool grantEndpointAttributes(PRESParticipant *, void *attributes, PRESSecurityHandle, const char *topicName,
                                int32_t kind)
{
    g_attributeRequests.push_back({topicName, kind});
    PRESEndpointSecurityAttributes *out = (PRESEndpointSecurityAttributes *)attributes;
    out->securityAttributes = 0x20;
    out->pluginSecurityAttributes = 7;
    return g_attributesGranted;
}

QELBool countAttributeReturn(PRESParticipant *, void *, int32_t kind)
{
    ++g_attributeReturns;
    g_returnedKind = kind;
    return QEL_TRUE;
}

} // namespace

TEST_F(TrustedStateTest, EndpointSecurityAttributesComeFromThePlugin)
{
    const MIGRtpsGuid reader = {{1, 2, 3}, 0x107u};
    PRESEndpointSecurityInfo info = {9, 9};
    PRESTopicSecurityAttributes topic;
    memset(&topic, 9, sizeof(topic));

    participant->property.securityEnabled = 0;
    EXPECT_TRUE(PRESParticipant_getTopicSecAttributes(participant, &topic, &reader, "Square"));
    EXPECT_EQ(0, topic.isReadProtected + topic.isWriteProtected + topic.isDiscoveryProtected +
                     topic.isLivelinessProtected);
    EXPECT_TRUE(PRESParticipant_getEndpointSecInfo(participant, &info, &reader, "Square"));
    EXPECT_EQ(0u, info.securityAttributes + info.pluginSecurityAttributes);

    participant->property.securityEnabled = 1;
    plugin.getEndpointAttributes = grantEndpointAttributes;
    plugin.returnEndpointAttributes = countAttributeReturn;
    g_attributeRequests.clear();
    g_attributeReturns = 0;
    g_attributesGranted = QEL_TRUE;
    ASSERT_TRUE(PRESParticipant_getEndpointSecInfo(participant, &info, &reader, "Square"));
    EXPECT_EQ(0x20u, info.securityAttributes);
    EXPECT_EQ(7u, info.pluginSecurityAttributes);
    EXPECT_EQ(1, g_attributeReturns);
    ASSERT_EQ(1u, g_attributeRequests.size());
    EXPECT_EQ(PRES_SECURITY_ENDPOINT_READER, g_attributeRequests[0].kind);

    g_attributesGranted = QEL_FALSE;
    ParticipantLogCapture log;
    EXPECT_FALSE(PRESParticipant_getEndpointSecInfo(participant, &info, &reader, "Square"));
    EXPECT_TRUE(log.contains("!security function get endpoint attributes"));
    EXPECT_EQ(2, g_attributeReturns); /* the partial attributes go back too */
}

TEST_F(TrustedStateTest, EndpointKindsComeFromTheLowSixBitsOfTheEntityKind)
{
    participant->property.securityEnabled = 1;
    plugin.getEndpointAttributes = grantEndpointAttributes;
    plugin.returnEndpointAttributes = countAttributeReturn;
    g_attributesGranted = QEL_TRUE;
    const struct {
        uint32_t objectId;
        int32_t kind;
    } cases[] = {{0x102u, PRES_SECURITY_ENDPOINT_WRITER},
                 {0x1C3u, PRES_SECURITY_ENDPOINT_WRITER},
                 {0x104u, PRES_SECURITY_ENDPOINT_READER},
                 {0x1C7u, PRES_SECURITY_ENDPOINT_READER},
                 {0x13Cu, PRES_SECURITY_ENDPOINT_READER},
                 {0x13Du, PRES_SECURITY_ENDPOINT_READER},
                 {0x10Cu, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.objectId);
        g_attributeRequests.clear();
        g_returnedKind = -1;
        const MIGRtpsGuid endpoint = {{1, 2, 3}, c.objectId};
        PRESEndpointSecurityInfo info = {};
        ASSERT_TRUE(PRESParticipant_getEndpointSecInfo(participant, &info, &endpoint, "Square"));
        ASSERT_EQ(1u, g_attributeRequests.size());
        EXPECT_EQ(c.kind, g_attributeRequests[0].kind);
        EXPECT_EQ(c.kind, g_returnedKind);
    }
}

TEST_F(TrustedStateTest, SecureEnableAnnouncesTheSecureEndpoints)
{
    plugin.getEndpointAttributes = grantEndpointAttributes;
    plugin.returnEndpointAttributes = countAttributeReturn;
    g_attributeRequests.clear();
    g_attributesGranted = QEL_TRUE;
    participant->guid = {{1, 2, 3}, 0x1C1u};
    QELBool factoryFlag = QEL_TRUE;
    ASSERT_TRUE(PRESParticipant_enable(participant, &factoryFlag, nullptr, nullptr, nullptr, nullptr, worker));
    EXPECT_EQ(0x33u, participant->property.vendorBuiltinEndpointMask & 0x33u);
    EXPECT_EQ(0x3C00000u, participant->property.builtinEndpointMask & 0x3C00000u);
    const AttributeRequest expected[4] = {{"DCPSParticipantVolatileMessageSecure", PRES_SECURITY_ENDPOINT_READER},
                                          {"DCPSParticipantVolatileMessageSecure", PRES_SECURITY_ENDPOINT_WRITER},
                                          {"PRESServiceRequestSecure", PRES_SECURITY_ENDPOINT_READER},
                                          {"PRESServiceRequestSecure", PRES_SECURITY_ENDPOINT_WRITER}};
    ASSERT_EQ(4u, g_attributeRequests.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].topic, g_attributeRequests[i].topic);
        EXPECT_EQ(expected[i].kind, g_attributeRequests[i].kind);
        EXPECT_EQ(0x20u, participant->secureEndpointInfo[i].securityAttributes);
    }
}

TEST_F(InconsistentTopicTest, ThePurgeEventFollowsTheShortestLease)
{
    PRESRemoteParticipantPurgeListener *purge = &participant->purgeListener;
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_initialize(purge, participant));
    purge->period = {10, 0u};
    ASSERT_TRUE(PRESRemoteParticipantPurgeListener_start(purge));
    ASSERT_EQ(1u, generator.events.size());
    EXPECT_EQ(10, generator.events[0].time.sec);
    EXPECT_EQ(1, purge->started);

    const QELNtpTime longer = {20, 0u};
    PRESRemoteParticipantPurgeListener_updateDetectionPeriod(purge, &longer);
    EXPECT_EQ(1u, generator.events.size());
    const QELNtpTime shorter = {5, 0u};
    PRESRemoteParticipantPurgeListener_updateDetectionPeriod(purge, &shorter);
    ASSERT_EQ(2u, generator.events.size());
    EXPECT_EQ(5, generator.events[1].time.sec);
    EXPECT_EQ(5, purge->period.sec);

    /* with no remote participant the walk comes back after the maximum detection period */
    participant->property.qos.livelinessLossDetectionPeriod = {5, 0u};
    QELNtpTime newTime, newSnooze;
    const QELNtpTime now = {100, 0u}, snooze = {0, 0u};
    EXPECT_EQ(1, purge->listener.onEvent(&purge->listener, &newTime, &newSnooze, &now, &now, &snooze, nullptr, worker));
    EXPECT_EQ(105, newTime.sec);
    generator.events.clear();
    PRESRemoteParticipantPurgeListener_finalize(purge);
}
