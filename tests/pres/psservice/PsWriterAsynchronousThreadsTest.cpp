#include <stdlib.h>

#include <atomic>
#include <thread>

#include "pres/psservice/PsWriterLossyLoopbackFixture.h"

namespace {

/*
 * Two application threads write to two asynchronous writers of one publisher, whose records live under the
 * publisher's own area, while the publisher's dispatcher thread sends their samples: writes schedule jobs holding
 * that area, and the dispatcher's agent takes it while the dispatcher holds its own lock. Nothing may deadlock.
 */
class PsWriterAsynchronousThreadsTest : public PsServiceLoopbackFixture {
protected:
    void SetUp() override
    {
        reliable = false;
        PsServiceLoopbackFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        /* Unlimited tokens, refilled every 16 ms or so. */
        const PRESFlowControllerProperty unlimited = {0, 0, -1, -1, -1, 0, {0, 1u << 26}};
        int32_t made = 0;
        controller = PRESParticipant_createFlowController(participant, &made, "unlimited", 0, &unlimited, worker);
        ASSERT_NE(nullptr, controller) << made;
        g_controller = controller;
        publisherArea = REDADatabase_createExclusiveArea(database, 20, worker);
        ASSERT_NE(nullptr, publisherArea);
        int32_t status = 0;
        ownPublisher = PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, publisherArea, worker);
        ASSERT_NE(nullptr, ownPublisher);
        ASSERT_TRUE(PRESPsService_enableGroup(service, &status, ownPublisher, worker));
    }
    void TearDown() override
    {
        if (ownPublisher != nullptr) {
            int32_t status = 0;
            EXPECT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, ownPublisher, worker));
            EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, ownPublisher, worker));
        }
        if (publisherArea != nullptr) {
            REDADatabase_releaseExclusiveArea(database, publisherArea, worker);
        }
        if (controller != nullptr) {
            int32_t status = 0;
            EXPECT_TRUE(PRESParticipant_destroyFlowController(participant, &status, controller, worker)) << status;
        }
        g_controller = nullptr;
        PsServiceLoopbackFixture::TearDown();
    }
    static void asynchronous(PRESPsWriterProperty &w)
    {
        w.qos.publish_mode.flowController = g_controller;
        w.qos.push_on_write = 1;
    }
    /* Fires the engine's due events (the token bucket's refills among them) on the test's thread. */
    void fireDueEvents()
    {
        QELEventPassiveGenerator *g = (QELEventPassiveGenerator *)facade->base.eventGenerator;
        QELNtpTime now = {0, 0};
        clock->getTime(clock, &now);
        QELOsapiSemaphore_take(g->mutex, nullptr);
        REDAInlineListNode *node = REDAInlineList_getFirst(&g->waitingList);
        while (node != nullptr) {
            REDAInlineListNode *next = REDAInlineListNode_getNext(node);
            if (QELEvent_compareTime(&((QELEventGeneratorEvent *)node)->time, &now) <= 0) {
                REDAInlineList_removeNodeEA(node);
                REDAInlineList_addNodeToFrontEA(&g->firingList, node);
            }
            node = next;
        }
        QELOsapiSemaphore_give(g->mutex);
        for (node = REDAInlineList_getFirst(&g->firingList); node != nullptr; node = REDAInlineListNode_getNext(node)) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            QELNtpTime newTime = event->time;
            QELNtpTime newSnooze = event->snooze;
            if (event->listener->onEvent(event->listener, &newTime, &newSnooze, &now, &event->time, &event->snooze,
                                         event->storage, worker) == 0) {
                QELEvent_store(&event->active, 0);
            } else if (QELEvent_load(&event->active) == 1) {
                QELEventGenerator_setEventTime(event, &newTime, &newSnooze);
            }
        }
        QELOsapiSemaphore_take(g->mutex, nullptr);
        while ((node = REDAInlineList_getFirst(&g->firingList)) != nullptr) {
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            REDAInlineList_removeNodeEA(node);
            if (QELEvent_load(&event->active) == 0) {
                QELEventGenerator_returnEvent(g->eventPool, event);
            } else {
                REDAInlineList_addNodeToFrontEA(&g->waitingList, node);
            }
        }
        QELOsapiSemaphore_give(g->mutex);
    }

    static inline PRESFlowController *g_controller = nullptr;
    PRESFlowController *controller = nullptr;
    REDAExclusiveArea *publisherArea = nullptr;
    PRESPsGroupEntity *ownPublisher = nullptr;
    std::vector<PRESPsWriter *> writers;
};

const int32_t kPsAsyncSamplesPerThread = 2000;
const int64_t kPsAsyncBoundMs = 30000;

int64_t psAsyncMilliseconds()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

} // namespace

TEST_F(PsWriterAsynchronousThreadsTest, TwoWritingThreadsAndTheDispatcherNeverDeadlock)
{
    for (uint32_t objectId : {writerId(), writerId() + 0x100u}) {
        PRESPsWriter *w = enabledWriter(objectId, false, asynchronous, ownPublisher);
        ASSERT_NE(nullptr, w);
        ASSERT_NE(nullptr, w->enabled.asynchronousThread);
        writers.push_back(w);
    }
    EXPECT_EQ(writers[0]->enabled.asynchronousThread, writers[1]->enabled.asynchronousThread) << "one per publisher";
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    assertEachOther();
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_EQ(1, writers[0]->publicationMatched.currentCount);
    ASSERT_EQ(1, writers[1]->publicationMatched.currentCount);

    std::atomic<int32_t> finished{0};
    std::atomic<int32_t> failures{0};
    std::vector<std::thread> threads;
    for (PRESPsWriter *w : writers) {
        threads.emplace_back([this, w, &finished, &failures] {
            REDAWorker *own = REDAWorkerFactory_createWorker(factory, "application");
            for (int32_t i = 0; own != nullptr && i < kPsAsyncSamplesPerThread; ++i) {
                const TestSample sample = {7, i};
                int32_t reason = 0;
                if (!PRESPsWriter_writeInternal(endpointOf(w), &reason, -1, nullptr, nullptr, &sample, nullptr, own)) {
                    ++failures;
                }
            }
            failures += own == nullptr ? 1 : 0;
            if (own != nullptr) {
                REDAWorkerFactory_destroyWorker(factory, own);
            }
            ++finished;
        });
    }
    /* The test's thread fires the token refills and takes what the dispatcher sent, within the bound. */
    std::vector<int32_t> taken;
    const int64_t deadline = psAsyncMilliseconds() + kPsAsyncBoundMs;
    int64_t quietSince = -1;
    while (psAsyncMilliseconds() < deadline) {
        fireDueEvents();
        const size_t before = taken.size();
        pump();
        const std::vector<int32_t> now = takeAll();
        taken.insert(taken.end(), now.begin(), now.end());
        if (finished == 2 && taken.size() == before && !taken.empty() && taken.back() == kPsAsyncSamplesPerThread - 1) {
            /*
             * Both threads done, the last sample in, and nothing more arriving for a while: the dispatcher has sent
             * what it had. A quiet spell alone is no sign of that: on a loaded machine its thread may wait longer
             * than any spell for a core.
             */
            quietSince = quietSince < 0 ? psAsyncMilliseconds() : quietSince;
            if (psAsyncMilliseconds() - quietSince > 300) {
                break;
            }
        } else {
            quietSince = -1;
        }
        usleep(1000);
    }
    if (finished != 2) {
        ADD_FAILURE() << "the writing threads did not end within " << kPsAsyncBoundMs << " ms: a deadlock";
        fflush(nullptr);
        abort(); /* the threads hold the areas the teardown needs */
    }
    for (std::thread &t : threads) {
        t.join();
    }
    EXPECT_EQ(0, failures.load());
    /* The reader knows only the first writer: its samples, as the best-effort path delivered them, in order. */
    ASSERT_FALSE(taken.empty()) << "the dispatcher sent nothing";
    for (size_t i = 1; i < taken.size(); ++i) {
        ASSERT_LT(taken[i - 1], taken[i]) << "position " << i;
    }
    EXPECT_EQ(kPsAsyncSamplesPerThread - 1, taken.back()) << "the last sample was sent";
}

namespace {

/* The dispatcher's threads, with the references each holds. */
std::vector<int32_t> psAsyncThreadReferences(QELEventJobDispatcher *dispatcher)
{
    std::vector<int32_t> references;
    for (REDAInlineListNode *node = REDAInlineList_getFirst(&dispatcher->threadList); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        references.push_back(((QELEventJobDispatcherThread *)node)->refCount);
    }
    return references;
}

} // namespace

/*
 * Each asynchronous writer holds a reference to its publisher's one thread, and gives it back when its record is
 * finalized: the last one to go ends the thread, whatever its reliability, matched or not.
 */
TEST_F(PsWriterAsynchronousThreadsTest, EachWriterHoldsThePublishersThreadUntilItsRecordGoes)
{
    QELEventJobDispatcher *dispatcher = facade->base.jobDispatcher;
    const std::vector<int32_t> before = psAsyncThreadReferences(dispatcher);
    for (bool reliableWriter : {false, true}) {
        PRESPsWriter *w =
            enabledWriter(writerId() + (reliableWriter ? 0x100u : 0u), reliableWriter, asynchronous, ownPublisher);
        ASSERT_NE(nullptr, w);
        writers.push_back(w);
    }
    ASSERT_EQ(writers[0]->enabled.asynchronousThread, writers[1]->enabled.asynchronousThread);
    reader = enabledReader();
    ASSERT_NE(nullptr, reader);
    assertEachOther();
    for (PRESPsWriter *w : writers) {
        EXPECT_TRUE(write(w, 1, 1));
    }
    fireDueEvents();
    pump();

    std::vector<int32_t> expected = before;
    expected.insert(expected.begin(), 2);
    EXPECT_EQ(expected, psAsyncThreadReferences(dispatcher));
    for (int32_t left = 1; left >= 0; --left) {
        PRESPsWriter *w = writers.back();
        writers.pop_back();
        int32_t status = 0;
        ASSERT_TRUE(PRESPsService_destroyLocalEndpoint(&service->table, &status, &ownPublisher->head,
                                                       &w->endpointEntity.head, worker))
            << status;
        ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
        expected = before;
        if (left > 0) {
            expected.insert(expected.begin(), left);
        }
        EXPECT_EQ(expected, psAsyncThreadReferences(dispatcher)) << left << " writers left";
    }

    /* A writer made afterwards gets a new thread, in the publisher's area. */
    PRESPsWriter *again = enabledWriter(writerId() + 0x200u, false, asynchronous, ownPublisher);
    ASSERT_NE(nullptr, again);
    ASSERT_NE(nullptr, again->enabled.asynchronousThread);
    EXPECT_EQ(publisherArea, again->enabled.asynchronousThread->eaBeforeAgentFncs);
    EXPECT_EQ((int32_t)before.size() + 1, (int32_t)psAsyncThreadReferences(dispatcher).size());
}

/* Publishers made and deleted again and again leave no publishing thread behind. */
TEST_F(PsWriterAsynchronousThreadsTest, ADeletedPublisherLeavesNoThreadBehind)
{
    QELEventJobDispatcher *dispatcher = facade->base.jobDispatcher;
    const size_t before = psAsyncThreadReferences(dispatcher).size();
    for (int32_t round = 0; round < 3; ++round) {
        int32_t status = 0;
        PRESPsGroupEntity *group =
            PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, publisherArea, worker);
        ASSERT_NE(nullptr, group);
        ASSERT_TRUE(PRESPsService_enableGroup(service, &status, group, worker));
        ASSERT_NE(nullptr, enabledWriter(writerId() + 0x300u, round % 2 != 0, asynchronous, group));
        EXPECT_EQ(before + 1, psAsyncThreadReferences(dispatcher).size()) << "round " << round;
        ASSERT_TRUE(PRESPsService_destroyAllLocalEndpointsInGroup(service, &status, group, worker));
        ASSERT_TRUE(PRESPsService_destroyGroup(service, &status, group, worker));
        ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
        EXPECT_EQ(before, psAsyncThreadReferences(dispatcher).size()) << "round " << round;
    }
}
