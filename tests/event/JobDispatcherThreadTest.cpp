#include <gtest/gtest.h>

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "event/JobDispatcher.h"
#include "event/PassiveGenerator.h"
#include "osapi/Thread.h"

namespace {

/* A thread factory that records the names it is given. */
struct NamingFactory {
    QELOsapiThreadFactory parent;
    std::mutex lock;
    std::vector<std::string> names;

    static QELOsapiThread *create(QELOsapiThreadFactory *base, const char *name, int32_t priority, int32_t options,
                                  int32_t stackSize, const QELOsapiCpuBitmap *cpus,
                                  QELOsapiThreadOnSpawnedMethod function, void *parameter)
    {
        NamingFactory *self = (NamingFactory *)base;
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->names.push_back(name);
        }
        return QELOsapiThread_new(name, priority, options, stackSize, cpus, function, parameter);
    }
    static void destroy(QELOsapiThreadFactory *, QELOsapiThread *thread) { QELOsapiThread_delete(thread); }
};

int compareFirstWord(const void *storage, const void *key)
{
    return memcmp(storage, key, sizeof(int32_t));
}

class JobDispatcherThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(4);
        worker = REDAWorkerFactory_createWorker(factory, "owner");
        generator = QELEventPassiveGenerator_new(&clock.parent, nullptr);
        naming.parent = {NamingFactory::create, NamingFactory::destroy, nullptr};
    }
    void TearDown() override
    {
        if (dispatcher != nullptr) {
            EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
            EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
            EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        }
        QELEventPassiveGenerator_delete(generator);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    void create(int32_t domainId, int32_t participantId, int32_t form, int32_t timeoutSec = 10)
    {
        QELEventJobDispatcherProperty property = QEL_EVENT_JOB_DISPATCHER_PROPERTY_DEFAULT;
        property.domainId = domainId;
        property.participantId = participantId;
        property.participantIdForm = form;
        property.threadDestructionTimeoutSec = timeoutSec;
        dispatcher = QELEventJobDispatcher_new(&clock.parent, &generator->parent, factory, &naming.parent, nullptr,
                                               compareFirstWord, nullptr, &listener, &property, worker);
        ASSERT_NE(nullptr, dispatcher);
    }
    QELEventJobDispatcherThread *assertThread(int32_t identity)
    {
        unsigned char storage[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {};
        memcpy(storage, &identity, sizeof(identity));
        return QELEventJobDispatcher_assertThread(dispatcher, storage, nullptr, nullptr, worker);
    }
    static void giveSignal(QELEventJobDispatcher *, void *param, REDAWorker *) { ((Signal *)param)->give(); }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    ManualClock clock;
    QELEventPassiveGenerator *generator = nullptr;
    NamingFactory naming;
    Signal started;
    Signal stopped;
    QELEventJobDispatcherListener listener = {giveSignal, &started, giveSignal, &stopped, nullptr, nullptr};
    QELEventJobDispatcher *dispatcher = nullptr;
};

} // namespace

TEST_F(JobDispatcherThreadTest, ThreadNamesCarryDomainParticipantAndCount)
{
    struct Row {
        int32_t form;
        const char *first;
        const char *second;
    };
    const Row rows[] = {{1, "qDsp007p31t0", "qDsp007p31t1"}, {0, "qDsp0071ft0", "qDsp0071ft1"}};
    for (const Row &row : rows) {
        naming.names.clear();
        create(7, 31, row.form);
        ASSERT_NE(nullptr, assertThread(1));
        ASSERT_NE(nullptr, assertThread(2));
        ASSERT_TRUE(started.wait());
        ASSERT_TRUE(started.wait());
        EXPECT_EQ((std::vector<std::string>{row.first, row.second}), naming.names);
        EXPECT_TRUE(QELEventJobDispatcher_preShutdownWakeup(dispatcher, worker));
        EXPECT_TRUE(QELEventJobDispatcher_shutdown(dispatcher, worker));
        ASSERT_TRUE(stopped.wait());
        ASSERT_TRUE(stopped.wait());
        EXPECT_TRUE(QELEventJobDispatcher_delete(dispatcher, worker));
        dispatcher = nullptr;
    }
}

TEST_F(JobDispatcherThreadTest, EqualIdentityShareOneThreadUntilTheLastRemoval)
{
    create(0, 0, 1);
    QELEventJobDispatcherThread *first = assertThread(5);
    QELEventJobDispatcherThread *again = assertThread(5);
    QELEventJobDispatcherThread *other = assertThread(6);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, again);
    EXPECT_NE(first, other);
    EXPECT_EQ(2, first->refCount);
    EXPECT_EQ(2, first->attachCount);
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, first, worker));
    EXPECT_EQ(2, REDAInlineList_getSize(&dispatcher->threadList));
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, first, worker));
    EXPECT_EQ(1, REDAInlineList_getSize(&dispatcher->threadList));
}

TEST_F(JobDispatcherThreadTest, ZeroDestructionTimeoutReportsAndKeepsTheRecord)
{
    create(0, 0, 1, 0);
    QELEventJobDispatcherThread *thread = assertThread(1);
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(started.wait());
    EventLogCapture log;
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
    EXPECT_TRUE(log.contains("thread destruction timeout expired"));
    EXPECT_EQ(1, REDAInlineList_getSize(&dispatcher->threadList));
    ASSERT_TRUE(stopped.wait());
    /* Once the thread has finished, delete gives the record back with the rest. */
    const QELNtpTime pause = {0, 0x00400000u};
    for (int i = 0; i < 20000 && !__atomic_load_n(&thread->finished, __ATOMIC_SEQ_CST); ++i) {
        QELOsapiThread_sleep(&pause);
    }
}

TEST_F(JobDispatcherThreadTest, DetachingTheLastAttachmentEndsTheThread)
{
    create(0, 0, 1);
    QELEventJobDispatcherThread *thread = assertThread(1);
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(started.wait());
    EXPECT_TRUE(QELEventJobDispatcher_detachThread(dispatcher, thread, worker));
    ASSERT_TRUE(stopped.wait());
    EXPECT_EQ(0, thread->valid);
    /* An invalid thread is not found again: a new one is made. */
    EXPECT_NE(thread, assertThread(1));
}

/* A thread enters its area whenever it is woken: the area stays referenced for as long as the thread record lives. */
TEST_F(JobDispatcherThreadTest, TheThreadHoldsItsAreaUntilItsLastRemoval)
{
    create(0, 0, 1);
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 30);
    ASSERT_NE(nullptr, area);
    unsigned char identity[QEL_EVENT_JOB_DISPATCHER_STORAGE_SIZE] = {7};
    QELEventJobDispatcherThread *thread =
        QELEventJobDispatcher_assertThread(dispatcher, identity, area, nullptr, worker);
    ASSERT_NE(nullptr, thread);
    ASSERT_TRUE(started.wait());
    EXPECT_EQ(1, REDAExclusiveArea_getRefCount(area));
    ASSERT_EQ(thread, QELEventJobDispatcher_assertThread(dispatcher, identity, area, nullptr, worker));
    EXPECT_EQ(1, REDAExclusiveArea_getRefCount(area)) << "one reference per thread, not per use";
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
    EXPECT_EQ(1, REDAExclusiveArea_getRefCount(area));
    EXPECT_TRUE(QELEventJobDispatcher_removeThread(dispatcher, thread, worker));
    EXPECT_EQ(0, REDAExclusiveArea_getRefCount(area));
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
}
