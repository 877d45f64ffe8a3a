#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pres/psservice/PsServiceFixture.h"
#include "support/ThreadNames.h"

namespace {

TEST(EventThreadNameTest, NamesWithAndWithoutAParticipantIndex)
{
    struct Case {
        int32_t kind;
        int32_t domain;
        int32_t participant;
        QELBool indexed;
        uint32_t group;
        const char *expected;
    };
    const Case cases[] = {
        {PRES_EVENT_THREAD_KIND_BATCH, 7, 2, QEL_TRUE, 0x80000008u, "qBat007p2i2147483656"},
        {PRES_EVENT_THREAD_KIND_TOPIC_QUERY, 7, 2, QEL_TRUE, 0x80000008u, "qTqd007p2i2147483656"},
        {PRES_EVENT_THREAD_KIND_BATCH, 120, 0x1f, QEL_FALSE, 264, "qBat1201fi264"},
        {PRES_EVENT_THREAD_KIND_TOPIC_QUERY, 0, 0xABCD, QEL_FALSE, 8, "qTqd000abcdi8"},
    };
    for (const Case &c : cases) {
        char name[PRES_EVENT_THREAD_NAME_MAX];
        PRESEventThread_formatName(name, c.kind, c.domain, c.participant, c.indexed, c.group);
        EXPECT_STREQ(c.expected, name);
    }
}

class EventThreadTest : public PsServiceFixture {
protected:
    static int32_t onEvent(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *, const QELNtpTime *,
                           const QELNtpTime *, void *, REDAWorker *)
    {
        return 0;
    }
    bool start(PRESEventThread *thread, const char *name)
    {
        const QELEventActiveGeneratorProperty generator = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        return PRESEventThread_initialize(thread, name, &generator, nullptr, factory, clock, onEvent, 12, worker);
    }
};

TEST_F(EventThreadTest, TheSystemKeepsTheCutNameAndTheThreadStopsWhenAsked)
{
    PRESEventThread thread;
    memset(&thread, 0, sizeof(thread));
    char name[PRES_EVENT_THREAD_NAME_MAX];
    PRESEventThread_formatName(name, PRES_EVENT_THREAD_KIND_BATCH, 7, 2, QEL_TRUE, 0x80000008u);
    ASSERT_TRUE(start(&thread, name));
    EXPECT_EQ(1, thread.useCount);
    EXPECT_EQ(12, thread.value);
    EXPECT_TRUE(eventually([] { return ThreadNames_ofProcess().count("qBat007p2i21474") == 1; }));
    QELEventActiveGenerator *generator = thread.generator;
    EXPECT_TRUE(start(&thread, "other"));
    EXPECT_EQ(generator, thread.generator);
    EXPECT_TRUE(PRESEventThread_waitForShutdown(&thread, nullptr));
    ASSERT_TRUE(PRESEventThread_shutdown(&thread, worker));
    const QELNtpTime tenSeconds = {10, 0};
    EXPECT_TRUE(PRESEventThread_waitForShutdown(&thread, &tenSeconds));
    EXPECT_TRUE(PRESEventThread_finalize(&thread, worker));
    EXPECT_EQ(nullptr, thread.generator);
    EXPECT_EQ(0, thread.useCount);
    EXPECT_TRUE(PRESEventThread_finalize(&thread, worker));
}

TEST_F(EventThreadTest, AStopNeverReportedTimesTheWaitOut)
{
    PRESEventThread thread;
    memset(&thread, 0, sizeof(thread));
    ASSERT_TRUE(start(&thread, "qTqd000ai8"));
    const QELNtpTime shortWait = {0, 0x20000000u}; /* an eighth of a second */
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESEventThread_waitForShutdown(&thread, &shortWait));
        EXPECT_TRUE(log.contains("!wait for shutdown timed out\n")) << log.output();
    }
    ASSERT_TRUE(PRESEventThread_shutdown(&thread, worker));
    const QELNtpTime tenSeconds = {10, 0};
    EXPECT_TRUE(PRESEventThread_waitForShutdown(&thread, &tenSeconds));
    EXPECT_TRUE(PRESEventThread_finalize(&thread, worker));
}

TEST_F(EventThreadTest, DestroyingAPublisherStopsItsThreadsUnlessItStillHasEndpoints)
{
    ASSERT_NE(nullptr, create());
    int32_t status = 0;
    PRESPsGroupEntity *publisher =
        PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, nullptr, worker);
    ASSERT_NE(nullptr, publisher);
    char batch[PRES_EVENT_THREAD_NAME_MAX];
    char topicQueries[PRES_EVENT_THREAD_NAME_MAX];
    PRESEventThread_formatName(batch, PRES_EVENT_THREAD_KIND_BATCH, 3, 1, QEL_TRUE, publisher->objectId);
    PRESEventThread_formatName(topicQueries, PRES_EVENT_THREAD_KIND_TOPIC_QUERY, 3, 1, QEL_TRUE, publisher->objectId);
    ASSERT_TRUE(start(&publisher->batchThread, batch));
    ASSERT_TRUE(start(&publisher->topicQueryThread, topicQueries));
    const std::string batchCut = std::string(batch).substr(0, 15);
    const std::string topicQueryCut = std::string(topicQueries).substr(0, 15);
    EXPECT_TRUE(eventually([&] {
        return ThreadNames_ofProcess().count(batchCut) == 1 && ThreadNames_ofProcess().count(topicQueryCut) == 1;
    }));

    PRESPsWriterGroup *record = (PRESPsWriterGroup *)((char *)publisher - offsetof(PRESPsWriterGroup, groupEntity));
    record->endpointCount = 1;
    {
        PsServiceLogCapture log;
        EXPECT_FALSE(PRESPsService_destroyGroup(service, &status, publisher, worker));
        EXPECT_EQ(0x20d1007, status);
        EXPECT_TRUE(log.contains("!no local endpoint in group\n"));
    }
    EXPECT_NE(nullptr, publisher->batchThread.generator);
    EXPECT_EQ(1u, ThreadNames_ofProcess().count(batchCut));
    record->endpointCount = 0;
    ASSERT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
    EXPECT_TRUE(eventually([&] {
        return ThreadNames_ofProcess().count(batchCut) == 0 && ThreadNames_ofProcess().count(topicQueryCut) == 0;
    }));
}

/* Groups made, enabled and destroyed from several threads while their event threads run. */
TEST_F(EventThreadTest, GroupsFromSeveralThreadsWithRunningEventThreads)
{
    ASSERT_NE(nullptr, create());
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t, &failures] {
            const std::string workerName = "groupWorker" + std::to_string(t);
            REDAWorker *own = REDAWorkerFactory_createWorker(factory, workerName.c_str());
            for (int round = 0; round < 5; ++round) {
                int32_t status = 0;
                PRESPsGroupEntity *g = PRESPsService_createGroup(service, &status, 0, round % 2 == 0 ? 0x08 : 0x09,
                                                                 nullptr, nullptr, 0, nullptr, own);
                if (g == nullptr || !PRESPsService_enableGroup(service, &status, g, own)) {
                    ++failures;
                    continue;
                }
                if ((g->objectId & 0xF) == 0x8) {
                    char name[PRES_EVENT_THREAD_NAME_MAX];
                    PRESEventThread_formatName(name, PRES_EVENT_THREAD_KIND_BATCH, t, round, QEL_TRUE, g->objectId);
                    const QELEventActiveGeneratorProperty generator = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
                    if (!PRESEventThread_initialize(&g->batchThread, name, &generator, nullptr, factory, clock, onEvent,
                                                    12, own)) {
                        ++failures;
                    }
                }
                if (!PRESPsService_destroyGroup(service, &status, g, own)) {
                    ++failures;
                }
            }
            REDAWorkerFactory_destroyWorker(factory, own);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_WRITER_GROUP));
    EXPECT_EQ(0, records(PRES_PS_SERVICE_TABLE_READER_GROUP));
}

} // namespace
