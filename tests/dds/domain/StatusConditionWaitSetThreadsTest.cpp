/*
 * Entity status conditions on a wait set that application threads use at once: one thread writes, one waits on
 * the wait set with short time-outs and takes what woke it, and the main thread deletes a reader whose status
 * condition is attached while samples still arrive for it, then a writer, a publisher, a subscriber, a topic and
 * another participant whose conditions are attached too. Each deletion detaches its condition; the waiter goes on with the other
 * reader's condition; nothing of the deleted reader is touched afterwards (run under the
 * sanitizers), and the wait set's counts agree with what is left on it.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "KeyedOctetsLoopback.h"
#include "LoopbackParticipant.h"
#include "dds/domain/Condition.h"
#include "dds/domain/Entity.h"
#include "osapi/Heap.h"
#include "osapi/Semaphore.h"
#include "pres/common/Condition.h"
#include "reda/ExclusiveArea.h"
#include "support/TestDomain.h"
#include "support/Watchdog.h"

namespace {

const char *const kWaitSetType = "DDS::KeyedOctets";
/* Above every area an application thread may hold while a condition triggers or is detached. */
const int32_t kWaitSetLevel = 1000;

struct EntityWaitSet {
    REDAWorkerFactory *workerFactory = nullptr;
    PRESWaitSet waitSet;

    void initialize(DDS_DomainParticipantFactory *factory)
    {
        DDS_Boolean existed = DDS_BOOLEAN_FALSE;
        workerFactory = DDS_DomainParticipantFactory_get_worker_factoryI(factory, &existed);
        memset(&waitSet, 0, sizeof(waitSet));
        REDAInlineList_init(&waitSet.conditions);
        waitSet.semaphore = QELOsapiSemaphore_new(QEL_OSAPI_SEMAPHORE_KIND_BINARY, nullptr);
        waitSet.exclusiveArea = REDAWorkerFactory_createExclusiveArea(workerFactory, kWaitSetLevel);
        waitSet.eventThreshold = 1;
    }
    /* Whatever is still attached has been detached by its entity's deletion. */
    void finalize()
    {
        EXPECT_EQ(REDAInlineList_getFirst(&waitSet.conditions), nullptr);
        QELOsapiSemaphore_delete(waitSet.semaphore);
        REDAWorkerFactory_destroyExclusiveArea(workerFactory, waitSet.exclusiveArea);
    }
    /* Both nodes under the condition's area, then the wait set's, as the DDS layer's attach makes them. */
    void attach(DDS_Entity *entity)
    {
        PRESCondition *condition = entity->status_condition.parent.presentation_condition;
        REDAWorker *worker = DDS_Condition_get_workerI(&entity->status_condition.parent);
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, condition->exclusiveArea));
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        PRESConditionWaitSetNode *conditionSide = nullptr;
        QELOsapiHeap_allocateStructure(&conditionSide, PRESConditionWaitSetNode);
        PRESWaitSetConditionNode *waitSetSide = nullptr;
        QELOsapiHeap_allocateStructure(&waitSetSide, PRESWaitSetConditionNode);
        ASSERT_NE(conditionSide, nullptr);
        ASSERT_NE(waitSetSide, nullptr);
        memset(conditionSide, 0, sizeof(*conditionSide));
        memset(waitSetSide, 0, sizeof(*waitSetSide));
        conditionSide->waitSet = &waitSet;
        waitSetSide->condition = condition;
        if (condition->triggerValue == 1) {
            waitSetSide->triggered = QEL_TRUE;
            ++waitSet.triggeredCount;
        }
        REDAInlineList_addNodeToBackEA(&condition->waitSets, &conditionSide->node);
        REDAInlineList_addNodeToBackEA(&waitSet.conditions, &waitSetSide->node);
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, condition->exclusiveArea));
    }
    /* One wait of a few milliseconds at most: whether a condition on the wait set is triggered after it. */
    bool waitBriefly(REDAWorker *worker)
    {
        EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        const bool already = waitSet.triggeredCount > 0;
        waitSet.waiting = !already;
        waitSet.wakePending = !already;
        waitSet.eventThreshold = 1;
        waitSet.eventCount = 0;
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        if (!already) {
            QELNtpTime timeout = {0, 0x01000000u};
            QELOsapiSemaphore_take(waitSet.semaphore, &timeout);
        }
        EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        const bool triggered = waitSet.triggeredCount > 0;
        waitSet.waiting = QEL_FALSE;
        waitSet.wakePending = QEL_FALSE;
        waitSet.notifiedCount = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&waitSet.conditions); node != nullptr;
             node = node->next) {
            ((PRESWaitSetConditionNode *)node)->notified = QEL_FALSE;
        }
        EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        return triggered;
    }
    /* {nodes on the wait set, of them triggered, the triggered count}, read in the wait set's area. */
    void counts(REDAWorker *worker, int *nodes, int *triggered, int *triggeredCount)
    {
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
        *nodes = 0;
        *triggered = 0;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&waitSet.conditions); node != nullptr;
             node = node->next) {
            ++*nodes;
            *triggered += ((PRESWaitSetConditionNode *)node)->triggered ? 1 : 0;
        }
        *triggeredCount = waitSet.triggeredCount;
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, waitSet.exclusiveArea));
    }
};

TEST(StatusConditionWaitSetThreads, EntitiesDeletedWhileTheirConditionsAreWaitedOnLeaveTheWaitSetSound)
{
    Watchdog watchdog(300, "deleting a reader whose status condition is waited on");
    DDS_DomainParticipantFactory *factory = DDS_DomainParticipantFactory_get_instance();
    ASSERT_NE(factory, nullptr);
    const DDS_Long domain = TestDomain_for("StatusConditionWaitSetThreads");
    ASSERT_GE(domain, 0) << "no test domain left";
    DDS_DomainParticipant *participant = LoopbackParticipant_create(factory, domain, {});
    ASSERT_NE(participant, nullptr);
    ASSERT_EQ(DDS_KeyedOctetsTypeSupport_register_type(participant, kWaitSetType), DDS_RETCODE_OK);
    DDS_Topic *topic =
        DDS_DomainParticipant_create_topic(participant, "WaitedOn", kWaitSetType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    DDS_Publisher *publisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *subscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(topic, nullptr);
    ASSERT_NE(publisher, nullptr);
    ASSERT_NE(subscriber, nullptr);
    MatchedCounts writerMatched;
    MatchedCounts keptMatched;
    MatchedCounts doomedMatched;
    DDS_DataWriter *writer = KeyedOctets_makeReliableWriter(publisher, topic, &writerMatched);
    DDS_DataReader *kept = KeyedOctets_makeReader(subscriber, &topic->description, &keptMatched);
    DDS_DataReader *doomed = KeyedOctets_makeReader(subscriber, &topic->description, &doomedMatched);
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(doomed, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually(
        [&] { return writerMatched.writer == 2 && keptMatched.reader == 1 && doomedMatched.reader == 1; }));

    /* More entities whose conditions go with them: a writer the kept reader matched, empty groups, a lone topic. */
    MatchedCounts doomedWriterMatched;
    DDS_DataWriter *doomedWriter = KeyedOctets_makeReliableWriter(publisher, topic, &doomedWriterMatched);
    DDS_Publisher *doomedPublisher =
        DDS_DomainParticipant_create_publisher(participant, &DDS_PUBLISHER_QOS_DEFAULT, nullptr, 0);
    DDS_Subscriber *doomedSubscriber =
        DDS_DomainParticipant_create_subscriber(participant, &DDS_SUBSCRIBER_QOS_DEFAULT, nullptr, 0);
    DDS_Topic *doomedTopic =
        DDS_DomainParticipant_create_topic(participant, "Doomed", kWaitSetType, &DDS_TOPIC_QOS_DEFAULT, nullptr, 0);
    ASSERT_NE(doomedWriter, nullptr);
    ASSERT_NE(doomedPublisher, nullptr);
    ASSERT_NE(doomedSubscriber, nullptr);
    ASSERT_NE(doomedTopic, nullptr);
    DDS_DomainParticipant *doomedParticipant = LoopbackParticipant_create(factory, domain, {});
    ASSERT_NE(doomedParticipant, nullptr);
    ASSERT_TRUE(KeyedOctets_eventually([&] { return doomedWriterMatched.writer == 2; }));

    EntityWaitSet waitSet;
    waitSet.initialize(factory);
    waitSet.attach(&kept->entity);
    waitSet.attach(&doomed->entity);
    const struct {
        const char *what;
        DDS_Entity *entity;
        std::function<DDS_ReturnCode_t()> remove;
    } others[] = {
        {"writer", &doomedWriter->entity, [&] { return DDS_Publisher_delete_datawriter(publisher, doomedWriter); }},
        {"publisher", &doomedPublisher->entity,
         [&] { return DDS_DomainParticipant_delete_publisher(participant, doomedPublisher); }},
        {"subscriber", &doomedSubscriber->entity,
         [&] { return DDS_DomainParticipant_delete_subscriber(participant, doomedSubscriber); }},
        {"topic", &doomedTopic->entity, [&] { return DDS_DomainParticipant_delete_topic(participant, doomedTopic); }},
        {"participant", DDS_DomainParticipant_as_entityI(doomedParticipant),
         [&] { return DDS_DomainParticipantFactory_delete_participant(factory, doomedParticipant); }},
    };
    for (const auto &other : others) {
        waitSet.attach(other.entity);
    }
    PRESCondition *doomedCondition = doomed->entity.status_condition.parent.presentation_condition;

    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    std::atomic<int> wakes{0};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (uint32_t i = 0; !stop.load(); ++i) {
            if (KeyedOctets_write(writer, "k", i) == DDS_RETCODE_OK) {
                ++written;
            }
            if (i % 16 == 0) {
                std::this_thread::yield();
            }
        }
    });
    threads.emplace_back([&] {
        REDAWorker *worker = DDS_Condition_get_workerI(&kept->entity.status_condition.parent);
        while (!stop.load()) {
            if (waitSet.waitBriefly(worker)) {
                ++wakes;
                std::vector<KeyedOctetsHeld> held;
                KeyedOctets_readOrTake(kept, true, &held);
            }
        }
    });
    /* The doomed reader's condition has triggered (data it never takes) and the waiter has been woken. */
    EXPECT_TRUE(KeyedOctets_eventually(
        [&] { return __atomic_load_n(&doomedCondition->triggerValue, __ATOMIC_RELAXED) == 1 && wakes.load() > 0; }));
    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, doomed), DDS_RETCODE_OK);
    for (const auto &other : others) {
        EXPECT_EQ(other.remove(), DDS_RETCODE_OK) << other.what;
    }
    /* The waiter still wakes for the kept reader's data. */
    const int wakesAfter = wakes.load();
    EXPECT_TRUE(KeyedOctets_eventually([&] { return wakes.load() > wakesAfter + 2; }));
    stop = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    REDAWorker *worker = DDS_Condition_get_workerI(&kept->entity.status_condition.parent);
    int nodes = 0;
    int triggered = 0;
    int triggeredCount = 0;
    waitSet.counts(worker, &nodes, &triggered, &triggeredCount);
    EXPECT_EQ(nodes, 1);
    EXPECT_EQ(triggeredCount, triggered);
    EXPECT_GT(written.load(), 0);

    EXPECT_EQ(DDS_Subscriber_delete_datareader(subscriber, kept), DDS_RETCODE_OK);
    waitSet.finalize();
    LoopbackParticipant_deleteWith(factory, participant, publisher, subscriber, topic);
}

} // namespace
