#include <dirent.h>

#include "TestPresService.h"
#include "commend/FacadeFixture.h"
#include "pres/common/PropertyQosPolicy.h"
#include "pres/common/WaitSetFixture.h"
#include "pres/participant/ParticipantFixture.h"

namespace {

int threadCount()
{
    int count = 0;
    DIR *tasks = opendir("/proc/self/task");
    for (dirent *entry = readdir(tasks); entry != nullptr; entry = readdir(tasks)) {
        count += entry->d_name[0] != '.' ? 1 : 0;
    }
    closedir(tasks);
    return count;
}

/* A participant over a real engine: the facade fixture's database, configurator and clock. */
class ParticipantLifecycleTest : public FacadeFixture {
protected:
    void SetUp() override
    {
        FacadeFixture::SetUp();
        recordArea = REDADatabase_createExclusiveArea(database, 30, worker);
        facadeProperty = defaultActiveFacadeProperty();
    }
    void TearDown() override
    {
        REDADatabase_releaseExclusiveArea(database, recordArea, worker);
        FacadeFixture::TearDown();
    }
    PRESParticipant *create(const PRESParticipantProperty *property, bool passive)
    {
        return PRESParticipant_new(&guid, configurator, factory, passive ? (void *)database : (void *)activeDatabase,
                                   clock, clock, tableArea, recordArea, nullptr, nullptr, property, nullptr, 0, nullptr,
                                   nullptr, nullptr, nullptr, worker);
    }
    /* What shutdown will do: the engine ends, then the tables go, then deletion. */
    void end(PRESParticipant *participant)
    {
        if (!participant->property.isPassive) {
            ASSERT_TRUE(endFacadeHead(participant));
        }
        PRESParticipant_removeTables(participant, worker);
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_delete(participant, &status, worker));
        EXPECT_EQ(0x20d1000, status);
    }
    bool endFacadeHead(PRESParticipant *participant)
    {
        COMMENDActiveFacade *facade = (COMMENDActiveFacade *)PRESParticipant_getFacade(participant);
        return COMMENDActiveFacade_preShutdownWakeup(facade, worker) && COMMENDActiveFacade_shutdown(facade, worker);
    }

    MIGRtpsGuid guid = {{0x0A, 0x0B, 0x0C}, 0x000001C1u};
    REDAExclusiveArea *recordArea = nullptr;
    COMMENDActiveFacadeProperty facadeProperty;
};

} // namespace

TEST_F(ParticipantLifecycleTest, ANullPropertyGivesTheDefaults)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.isPassive = 1;
    property.facadeProperty = &facadeProperty;
    PRESParticipant *participant = create(&property, true);
    ASSERT_NE(nullptr, participant);
    EXPECT_EQ(257, REDAFastBufferPool_getBufferSize(participant->userDataPool));
    EXPECT_EQ(256, REDAFastBufferPool_getBufferSize(participant->participantNamePool));
    EXPECT_EQ(60, participant->authenticationTimeout.sec);
    EXPECT_EQ(0u, participant->authenticationTimeout.frac);
    EXPECT_EQ(5, participant->authenticationRequestDelay.sec);
    EXPECT_EQ(nullptr, participant->sampleHashPool);
    EXPECT_EQ(nullptr, participant->interceptorHandlePool);
    EXPECT_EQ(nullptr, participant->security.plugin);
    EXPECT_EQ(nullptr, PRESEntity_getUserObject(participant));
    EXPECT_GE(participant->randomNumber, 1);
    EXPECT_EQ(0, participant->state);
    MIGRtpsGuid read;
    PRESParticipant_getGuid(participant, &read);
    EXPECT_EQ(0, memcmp(&guid, &read, sizeof(read)));
    /* the participant's own filter type is there from the start */
    PRESContentFilterType type;
    EXPECT_TRUE(PRESParticipant_lookupContentFilterType(participant, "QELSQLFILTER", &type, nullptr, 0, worker));
    EXPECT_EQ(1, type.flags);
    end(participant);
}

TEST_F(ParticipantLifecycleTest, TheUserObjectFollowsTheRecordAtItsAlignment)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.isPassive = 1;
    property.facadeProperty = &facadeProperty;
    property.qos.participantUserObject = {24, 8};
    PRESParticipant *participant = create(&property, true);
    ASSERT_NE(nullptr, participant);
    const size_t expected = (sizeof(PRESParticipant) + 7) / 8 * 8;
    EXPECT_EQ((char *)participant + expected, (char *)PRESEntity_getUserObject(participant));
    memset(PRESEntity_getUserObject(participant), 0xAB, 24); /* all 24 bytes are the participant's */
    end(participant);
}

/*
 * The participant's status condition, attached by the application to two wait sets and triggered, leaves both with
 * the participant: neither keeps a node naming the freed record nor counts it as triggered.
 */
TEST_F(ParticipantLifecycleTest, DeletionDetachesTheStatusConditionFromItsWaitSets)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.isPassive = 1;
    property.facadeProperty = &facadeProperty;
    PRESParticipant *participant = create(&property, true);
    ASSERT_NE(nullptr, participant);
    PRESCondition *condition = &participant->statusCondition.parent;
    PRESWaitSet waitSets[2];
    for (PRESWaitSet &waitSet : waitSets) {
        memset(&waitSet, 0, sizeof(waitSet));
        REDAInlineList_init(&waitSet.conditions);
        waitSet.exclusiveArea = REDAWorkerFactory_createExclusiveArea(factory, 1000);
        WaitSetFixture::attach(&waitSet, condition);
    }
    ASSERT_TRUE(PRESCondition_set_trigger_valueI(condition, PRES_CONDITION_TRIGGER_TRUE, worker));
    for (PRESWaitSet &waitSet : waitSets) {
        ASSERT_EQ(1, waitSet.triggeredCount);
    }
    end(participant);
    for (PRESWaitSet &waitSet : waitSets) {
        EXPECT_EQ(nullptr, REDAInlineList_getFirst(&waitSet.conditions));
        EXPECT_EQ(0, waitSet.triggeredCount);
        REDAWorkerFactory_destroyExclusiveArea(factory, waitSet.exclusiveArea);
    }
}

TEST_F(ParticipantLifecycleTest, AuthenticationTimesComeFromTheListOrTheirDefaults)
{
    const struct {
        const char *timeout;
        int32_t expected;
    } cases[] = {{"abc", 60}, {"15", 15}};
    for (const auto &entry : cases) {
        PRESParticipantProperty property;
        PRESParticipantProperty_getDefault(&property);
        property.isPassive = 1;
        property.facadeProperty = &facadeProperty;
        TestPropertyPolicyArea list;
        list.attach(&property.qos.property);
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(
            &property.qos.property, "dds.participant.trust_plugins.authentication_timeout.sec", entry.timeout));
        PRESParticipant *participant = create(&property, true);
        ASSERT_NE(nullptr, participant);
        EXPECT_EQ(entry.expected, participant->authenticationTimeout.sec) << entry.timeout;
        end(participant);
    }
}

TEST_F(ParticipantLifecycleTest, TheActiveEngineLeavesNoThreadBehind)
{
    const int baseline = threadCount();
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.facadeProperty = &facadeProperty;
    PRESParticipant *participant = create(&property, false);
    ASSERT_NE(nullptr, participant);
    EXPECT_GT(threadCount(), baseline);
    end(participant);
    EXPECT_TRUE(eventually([baseline] { return threadCount() == baseline; }));
}

TEST_F(ParticipantLifecycleTest, AFailingTableEndsCreationWithNothingLeft)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.isPassive = 1;
    property.facadeProperty = &facadeProperty;
    /* an initial count above the maximum cannot be made */
    property.resourceLimits.flowControllers.allocation.initial_count = 8;
    property.resourceLimits.flowControllers.allocation.max_count = 2;
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, create(&property, true));
    EXPECT_TRUE(log.contains("!create table flowController"));
    /* the tables made before it went too: the fixture's database shuts down clean (and ASan sees no block) */
}

TEST_F(ParticipantLifecycleTest, TheCorruptionDurationReachesTheEngineAndItsPropertyCanBeReadAndWritten)
{
    for (bool passive : {true, false}) {
        PRESParticipantProperty property;
        PRESParticipantProperty_getDefault(&property);
        property.isPassive = passive ? 1 : 0;
        property.facadeProperty = &facadeProperty;
        TestPropertyPolicyArea list;
        list.attach(&property.qos.property);
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&property.qos.property,
                                                            "dds.participant.protocol.rtps_corruption_duration", "7"));
        PRESParticipant *participant = create(&property, passive);
        ASSERT_NE(nullptr, participant);
        EXPECT_EQ(0, facadeProperty.base.generatorProperty.crcCorruptionDuration); /* the caller's stays */
        COMMENDFacadeProperty read;
        PRESCommon_getFacadeProperty(PRESParticipant_getFacade(participant), passive, &read);
        EXPECT_EQ(7, read.generatorProperty.crcCorruptionDuration);
        EXPECT_EQ(0x0Au, read.hostId);
        read.domainId = 42;
        PRESCommon_setFacadeProperty(PRESParticipant_getFacade(participant), passive, &read);
        COMMENDFacadeProperty again;
        PRESCommon_getFacadeProperty(PRESParticipant_getFacade(participant), passive, &again);
        EXPECT_EQ(42, again.domainId);
        end(participant);
    }
}

namespace {

struct ConfigCalls {
    int preShutdown = 0;
    int shutdown = 0;
    int postEnable = 0;
};

void countPostEnable(void *param, const MIGRtpsGuid *, const PRESParticipantProperty *, REDAWorker *)
{
    ++((ConfigCalls *)param)->postEnable;
}
void countPreShutdown(void *param, const MIGRtpsGuid *, REDAWorker *)
{
    ++((ConfigCalls *)param)->preShutdown;
}
void countShutdown(void *param, const MIGRtpsGuid *, REDAWorker *)
{
    ++((ConfigCalls *)param)->shutdown;
}

} // namespace

TEST_F(ParticipantLifecycleTest, CreateEnableTopicsShutdownDelete)
{
    const int baseline = threadCount();
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.facadeProperty = &facadeProperty;
    PRESParticipant *participant = create(&property, false);
    ASSERT_NE(nullptr, participant);
    ConfigCalls calls;
    PRESParticipantConfigListener listener = {countPostEnable, nullptr, countPreShutdown, countShutdown,
                                              nullptr,         nullptr, &calls,           nullptr};
    ASSERT_TRUE(PRESParticipant_setLocalParticipantConfigListener(participant, &listener, worker));

    PRESTypePlugin plugin;
    memset(&plugin, 0, sizeof(plugin));
    int32_t status = 0;
    ASSERT_TRUE(PRESParticipant_registerType(participant, &status, &plugin, "T", nullptr, worker));
    PRESTopic *topic =
        PRESParticipant_createTopic(participant, &status, nullptr, "Square", "T", 0x0A, nullptr, nullptr, 0, worker);
    ASSERT_NE(nullptr, topic);

    QELBool factoryFlag = QEL_FALSE;
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(PRESParticipant_enable(participant, &factoryFlag, nullptr, nullptr, nullptr, nullptr, worker));
        EXPECT_EQ(PRES_PARTICIPANT_STATE_ENABLED, participant->state);
    }
    EXPECT_EQ(0x3u, participant->property.vendorBuiltinEndpointMask & 0x3u);
    ASSERT_TRUE(PRESParticipant_postEnable(participant, worker));
    EXPECT_EQ(1, calls.postEnable);
    ASSERT_TRUE(PRESParticipant_enableAllEntities(participant, &status, worker));
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(PRES_TOPIC_STATE_ENABLED, topic->state);
    EXPECT_TRUE(PRESParticipant_hasTopic(participant, worker));

    ASSERT_TRUE(PRESParticipant_preShutdown(participant, worker));
    ASSERT_TRUE(PRESParticipant_preShutdown(participant, worker));
    EXPECT_EQ(1, calls.preShutdown);
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_shutdown(participant, &status, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 topics on participant"));
        EXPECT_EQ(1, calls.shutdown);
    }
    /* still usable: the topic goes the ordinary way, and its type with the shutdown */
    ASSERT_TRUE(PRESParticipant_destroyTopic(participant, &status, topic, worker));
    EXPECT_FALSE(PRESParticipant_hasTopic(participant, worker));
    ASSERT_TRUE(PRESParticipant_preShutdownWakeup(participant, &status, worker));
    EXPECT_EQ(PRES_PARTICIPANT_STATE_WOKEN, participant->state);
    ASSERT_TRUE(PRESParticipant_shutdown(participant, &status, worker));
    EXPECT_EQ(PRES_PARTICIPANT_STATE_SHUT_DOWN, participant->state);
    EXPECT_EQ(2, calls.shutdown);
    ASSERT_TRUE(PRESParticipant_delete(participant, &status, worker));
    EXPECT_TRUE(eventually([baseline] { return threadCount() == baseline; }));
}

TEST_F(ParticipantLifecycleTest, EnableAnnouncesSharedMemoryMatchingUnlessTheListSetsIt)
{
    struct Case {
        const char *listValue; /* null: absent */
        int32_t flag;
        const char *expected; /* null: absent afterwards */
        int32_t flagAfter;
    };
    const Case cases[] = {
        {nullptr, 1, "1", 1},
        {nullptr, 0, nullptr, 0},
        {"false", 1, "false", 0},
        {"true", 0, "true", 1},
    };
    for (const Case &c : cases) {
        PRESParticipantProperty property;
        PRESParticipantProperty_getDefault(&property);
        TestPropertyPolicyArea list;
        list.attach(&property.qos.property);
        if (c.listValue != nullptr) {
            ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(
                &property.qos.property, "dds.transport.use_530_shmem_locator_matching", c.listValue));
        }
        property.shmemCompatibility = c.flag;
        property.isPassive = 1;
        PRESParticipant *participant = create(&property, true);
        ASSERT_NE(nullptr, participant);
        ASSERT_TRUE(PRESParticipant_enable(participant, nullptr, nullptr, nullptr, nullptr, nullptr, worker));
        const PRESPropertyQosPolicy *stored = &participant->property.qos.property;
        const char *value = PRESPropertyQosPolicy_getValue(stored, "dds.transport.use_530_shmem_locator_matching");
        if (c.expected == nullptr) {
            EXPECT_EQ(nullptr, value);
        } else {
            ASSERT_NE(nullptr, value);
            EXPECT_STREQ(c.expected, value);
        }
        if (c.listValue == nullptr && c.flag) {
            EXPECT_TRUE(stored->entries[stored->length - 1].propagate);
        }
        EXPECT_EQ(c.flagAfter, participant->property.shmemCompatibility);
        int32_t status = 0;
        ASSERT_TRUE(PRESParticipant_shutdown(participant, &status, worker));
        ASSERT_TRUE(PRESParticipant_delete(participant, &status, worker));
    }
}

/*
 * A flow controller or a registered service left behind refuses the shutdown with the engine and the tables in
 * place: the refused participant still finds its controller, and once both are gone the shutdown succeeds.
 */
TEST_F(ParticipantLifecycleTest, ShutdownIsRefusedWhileFlowControllersOrServicesRemain)
{
    PRESParticipantProperty property;
    PRESParticipantProperty_getDefault(&property);
    property.facadeProperty = &facadeProperty;
    PRESParticipant *participant = create(&property, false);
    ASSERT_NE(nullptr, participant);
    ASSERT_TRUE(PRESParticipant_enable(participant, nullptr, nullptr, nullptr, nullptr, nullptr, worker));
    int32_t status = 0;
    PRESFlowController *controller =
        PRESParticipant_createFlowController(participant, &status, "builtin", 1, nullptr, worker);
    ASSERT_NE(nullptr, controller);
    TestPresService service;
    ASSERT_TRUE(PRESParticipant_assertService(participant, 7, &service.table, worker));
    ASSERT_TRUE(PRESParticipant_preShutdownWakeup(participant, &status, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_shutdown(participant, &status, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 flow controllers on participant"));
    }
    EXPECT_NE(PRES_PARTICIPANT_STATE_SHUT_DOWN, participant->state);
    EXPECT_EQ(controller, PRESParticipant_lookupFlowController(participant, &status, "builtin", worker));
    ASSERT_TRUE(PRESParticipant_destroyFlowController(participant, &status, controller, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_shutdown(participant, &status, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 services on participant"));
    }
    EXPECT_NE(PRES_PARTICIPANT_STATE_SHUT_DOWN, participant->state);
    ASSERT_TRUE(PRESParticipant_removeService(participant, &status, 7, worker));
    ASSERT_TRUE(PRESParticipant_shutdown(participant, &status, worker));
    EXPECT_EQ(PRES_PARTICIPANT_STATE_SHUT_DOWN, participant->state);
    ASSERT_TRUE(PRESParticipant_delete(participant, &status, worker));
}
