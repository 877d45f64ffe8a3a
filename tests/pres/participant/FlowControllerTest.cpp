#include "commend/Commend.h"
#include "dds/qos/Publishing.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "osapi/MonotonicClock.h"
#include "pres/participant/FlowControllerFixture.h"

namespace {

class FlowControllerTest : public FlowControllerFixture {
protected:
    int32_t liveBuckets() const
    {
        int32_t alive = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&dispatcher->bucketList); node != nullptr;
             node = node->next) {
            alive += ((QELEventJobDispatcherTokenBucket *)node)->alive ? 1 : 0;
        }
        return alive;
    }
};

class OneFlowControllerTest : public FlowControllerTest {
protected:
    void adjustProperty(PRESParticipantProperty *property) override
    {
        property->resourceLimits.flowControllers.allocation.initial_count = 1;
        property->resourceLimits.flowControllers.allocation.max_count = 1;
    }
};

} // namespace

TEST_F(FlowControllerTest, DefaultPropertyCreatesABucketThatDestroyRemoves)
{
    int32_t status = 0;
    PRESFlowController *controller =
        PRESParticipant_createFlowController(participant, &status, "fc", 0, nullptr, worker);
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ(0x20d1000, status);
    EXPECT_EQ(nullptr, controller->userObject);
    PRESFlowControllerProperty property;
    ASSERT_TRUE(PRESFlowController_getProperty(controller, &property, worker));
    EXPECT_EQ(0, property.schedulingPolicy);
    EXPECT_EQ(0, property.isOnDemand);
    EXPECT_EQ(2, property.bytesPerToken);
    EXPECT_EQ(-1, property.maxTokens);
    EXPECT_EQ(5, property.tokensAddedPerPeriod);
    EXPECT_EQ(0, property.tokensLeakedPerPeriod);
    EXPECT_EQ(1, property.period.sec);
    EXPECT_EQ(1, liveBuckets());
    EXPECT_EQ(controller, PRESParticipant_lookupFlowController(participant, &status, "fc", worker));

    ASSERT_TRUE(PRESParticipant_destroyFlowController(participant, &status, controller, worker));
    EXPECT_EQ(0, liveBuckets());
    EXPECT_EQ(nullptr, PRESParticipant_lookupFlowController(participant, &status, "fc", worker));
    EXPECT_EQ(0x20d1008, status);
    REDAWeakReference name;
    EXPECT_FALSE(PRESParticipant_lookupStringWeakReference(participant, &name, "fc", worker)); /* name given back */
}

TEST_F(FlowControllerTest, ASecondControllerOfTheSameNameIsRefused)
{
    int32_t status = 0;
    ASSERT_NE(nullptr, PRESParticipant_createFlowController(participant, &status, "fc", 0, nullptr, worker));
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, PRESParticipant_createFlowController(participant, &status, "fc", 0, nullptr, worker));
    EXPECT_EQ(0x20d100B, status);
    EXPECT_TRUE(log.contains("name 'fc' is not unique"));
    EXPECT_EQ(1, liveBuckets());
}

TEST_F(OneFlowControllerTest, TheMaximalCountBoundsCreation)
{
    int32_t status = 0;
    ASSERT_NE(nullptr, PRESParticipant_createFlowController(participant, &status, "a", 0, nullptr, worker));
    ParticipantLogCapture log;
    EXPECT_EQ(nullptr, PRESParticipant_createFlowController(participant, &status, "b", 0, nullptr, worker));
    EXPECT_TRUE(log.contains("flowController exceed maximum count 1"));
}

TEST_F(FlowControllerTest, SetPropertyKeepsTheKindAndGivesTheDispatcherTheBucketFirst)
{
    int32_t status = 0;
    PRESFlowController *controller =
        PRESParticipant_createFlowController(participant, &status, "fc", 0, nullptr, worker);
    ASSERT_NE(nullptr, controller);
    PRESFlowControllerProperty property;
    ASSERT_TRUE(PRESFlowController_getProperty(controller, &property, worker));

    PRESFlowControllerProperty changedKind = property;
    changedKind.schedulingPolicy = PRES_FLOW_CONTROLLER_SCHED_RR;
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESFlowController_setProperty(controller, &changedKind, worker));
        EXPECT_TRUE(log.contains("!tokenBucket property schedPolicy immutable"));
    }
    PRESFlowControllerProperty stored;
    ASSERT_TRUE(PRESFlowController_getProperty(controller, &stored, worker));
    EXPECT_EQ(0, memcmp(&property, &stored, sizeof(stored)));

    PRESFlowControllerProperty faster = property;
    faster.bytesPerToken = 4096;
    ASSERT_TRUE(PRESFlowController_setProperty(controller, &faster, worker));
    EXPECT_EQ(4096, controller->tokenBucket->property.bytes_per_token);
    ASSERT_TRUE(PRESFlowController_getProperty(controller, &stored, worker));
    EXPECT_EQ(4096, stored.bytesPerToken);
}

TEST_F(FlowControllerTest, AttachedWritersKeepAControllerAndUserDestroySparesBuiltins)
{
    int32_t status = 0;
    PRESFlowController *user = PRESParticipant_createFlowController(participant, &status, "user", 0, nullptr, worker);
    PRESFlowController *builtin =
        PRESParticipant_createFlowController(participant, &status, "builtin", 1, nullptr, worker);
    ASSERT_NE(nullptr, user);
    ASSERT_NE(nullptr, builtin);
    ASSERT_TRUE(PRESFlowController_changeWriterCount(user, 1, worker));
    {
        ParticipantLogCapture log;
        EXPECT_FALSE(PRESParticipant_destroyFlowController(participant, &status, user, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("has 1 writers on flowcontroller"));
    }
    ASSERT_TRUE(PRESFlowController_changeWriterCount(user, -1, worker));
    ASSERT_TRUE(PRESParticipant_destroyUserFlowControllers(participant, worker));
    EXPECT_EQ(nullptr, PRESParticipant_lookupFlowController(participant, &status, "user", worker));
    EXPECT_EQ(builtin, PRESParticipant_lookupFlowController(participant, &status, "builtin", worker));
    EXPECT_EQ(1, liveBuckets());
}

namespace {

PRESParticipant *g_publishModeParticipant = nullptr;
REDAWorker *g_publishModeWorker = nullptr;

PRESParticipant *standInPresentationParticipant(DDS_DomainParticipant *)
{
    return g_publishModeParticipant;
}

REDAWorker *standInWorker(DDS_DomainParticipant *)
{
    return g_publishModeWorker;
}

} // namespace

TEST_F(FlowControllerTest, ThePublishModePolicyFindsACreatedControllerThroughTheRegisteredTable)
{
    DDS_ParticipantServices participantServices;
    memset(&participantServices, 0, sizeof(participantServices));
    participantServices.DDS_DomainParticipant_get_presentation_participantI = standInPresentationParticipant;
    participantServices.DDS_DomainParticipant_get_worker_per_threadI = standInWorker;
    g_publishModeParticipant = participant;
    g_publishModeWorker = worker;
    DDS_ParticipantServices_register(&participantServices);
    PRESParticipant_registerServices();

    int32_t status = 0;
    PRESFlowController *controller =
        PRESParticipant_createFlowController(participant, &status, "slow", 0, nullptr, worker);
    ASSERT_NE(nullptr, controller);
    char name[] = "slow";
    char missing[] = "fast";
    DDS_PublishModeQosPolicy policy = {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, name, 3};
    DDS_DomainParticipant *domainParticipant = (DDS_DomainParticipant *)participant; /* only passed through */
    PRESPublishModeQosPolicy presentation;
    memset(&presentation, 0, sizeof(presentation));
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy, &presentation, domainParticipant);
    EXPECT_EQ(controller, presentation.flowController);
    EXPECT_TRUE(DDS_PublishModeQosPolicy_is_consistentI(&policy, domainParticipant, nullptr));
    policy.flow_controller_name = missing;
    EXPECT_FALSE(DDS_PublishModeQosPolicy_is_consistentI(&policy, domainParticipant, nullptr));

    PRESParticipantServices_register(nullptr);
    DDS_ParticipantServices_register(nullptr);
}

namespace {

int32_t sendNothing(void *, void *, void *, int32_t grantedBytes, REDASkiplist *, REDAWorker *)
{
    return grantedBytes;
}

} // namespace

/*
 * Each writer destination asserts its own agent on the controller's bucket, its storage beginning with the same
 * service pointer and then naming the destination: agents that share that first word must stay apart, or one
 * destination's jobs are sent through another's agent. The bucket's priority compares follow the scheduling kind:
 * with highest priority first, agents go by priority and then by the time of their first job, and the jobs of one
 * agent by priority only, so that jobs of one priority keep their order of arrival.
 */
TEST_F(FlowControllerTest, DestinationAgentsOnABucketStayApartAndOrderByTheSchedulingKind)
{
    QELEventJobDispatcherThreadProperty threadProperty = QEL_EVENT_JOB_DISPATCHER_THREAD_PROPERTY_DEFAULT;
    threadProperty.noThread = 1;
    QELEventJobDispatcherThread *thread =
        QELEventJobDispatcher_assertThread(dispatcher, nullptr, nullptr, &threadProperty, worker);
    ASSERT_NE(nullptr, thread);
    PRESFlowControllerProperty priorityFirst = {PRES_FLOW_CONTROLLER_SCHED_HPF, 0, 2, -1, 5, 0, {1, 0u}};
    const PRESFlowControllerProperty *properties[] = {nullptr, &priorityFirst};
    const char *names[] = {"edf", "hpf"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i]);
        int32_t status = 0;
        PRESFlowController *controller =
            PRESParticipant_createFlowController(participant, &status, names[i], 0, properties[i], worker);
        ASSERT_NE(nullptr, controller);
        QELEventJobDispatcherAgent *agents[2] = {};
        for (int destination = 0; destination < 2; ++destination) {
            unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
            void *service = this;
            memcpy(storage, &service, sizeof(service));
            storage[sizeof(service) + 4] = (unsigned char)(destination + 1);
            const int32_t value = 0;
            agents[destination] = QELEventJobDispatcher_assertAgent(dispatcher, controller->tokenBucket, thread,
                                                                    sendNothing, storage, &value, worker);
            ASSERT_NE(nullptr, agents[destination]);
        }
        EXPECT_NE(agents[0], agents[1]);
        EXPECT_EQ(1, agents[0]->refCount);
        EXPECT_EQ(2, agents[1]->storage[sizeof(void *) + 4]);

        const QELEventJobDispatcherTokenBucket *bucket = controller->tokenBucket;
        ASSERT_NE(nullptr, bucket->agentPriorityCompare);
        ASSERT_NE(nullptr, bucket->jobPriorityCompare);
        if (i == 1) {
            const int32_t high[4] = {7, 2, 0, 0};
            const int32_t lowEarly[4] = {3, 1, 0, 0};
            const int32_t lowLate[4] = {3, 2, 0, 0};
            EXPECT_GT(bucket->agentPriorityCompare(high, lowEarly), 0);
            EXPECT_GT(bucket->agentPriorityCompare(lowEarly, lowLate), 0) << "the earlier first job goes first";
            EXPECT_GT(bucket->jobPriorityCompare(high, lowEarly), 0);
            EXPECT_EQ(0, bucket->jobPriorityCompare(lowEarly, lowLate));
        }
        for (QELEventJobDispatcherAgent *agent : agents) {
            EXPECT_TRUE(QELEventJobDispatcher_removeAgent(dispatcher, agent, worker));
        }
        EXPECT_TRUE(PRESParticipant_destroyFlowController(participant, &status, controller, worker));
    }
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
}
