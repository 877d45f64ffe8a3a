#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "event/ActiveGenerator.h"
#include "osapi/Thread.h"

namespace {

/* Storage of the test events: an id and how often the event asks to be re-armed. */
struct Payload {
    int32_t id;
    int32_t rearms;
    int32_t rearmDelaySec; /* 0: re-arm at "now" */
    int32_t repostOnFire;  /* repost itself far ahead while firing */
    unsigned char pad[16];
};
static_assert(sizeof(Payload) == QEL_EVENT_LISTENER_STORAGE_SIZE, "listener storage is 32 bytes");

struct RecordingListener {
    QELEventListener parent;
    QELEventGenerator *generator;
    std::mutex lock;
    std::vector<int32_t> fired;
    Signal firedSignal;

    static int32_t onEvent(const QELEventListener *base, QELNtpTime *newTime, QELNtpTime *, const QELNtpTime *now,
                           const QELNtpTime *time, const QELNtpTime *, void *storage, REDAWorker *worker)
    {
        RecordingListener *self = (RecordingListener *)base;
        Payload *payload = (Payload *)storage;
        EXPECT_NE(nullptr, worker);
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->fired.push_back(payload->id);
        }
        int32_t result = 0;
        if (payload->repostOnFire) {
            Payload again = *payload;
            again.repostOnFire = 0;
            const QELNtpTime far = {1000, 0}, snooze = {0, 0};
            EXPECT_TRUE(self->generator->postEvent(self->generator, &far, &snooze, base, &again, 4));
            *newTime = *now;
            result = 1; /* ignored: the repost superseded this instance */
        } else if (payload->rearms > 0) {
            --payload->rearms;
            newTime->sec = (payload->rearmDelaySec == 0) ? now->sec : time->sec + payload->rearmDelaySec;
            newTime->frac = 0;
            result = 1;
        }
        self->firedSignal.give();
        return result;
    }
    std::vector<int32_t> snapshot()
    {
        std::lock_guard<std::mutex> guard(lock);
        return fired;
    }
};

class ActiveGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(4);
        worker = REDAWorkerFactory_createWorker(factory, "test");
        timer = QELEventSmartTimer_new();
        threadListener.onStopped = &ActiveGeneratorTest::onStopped;
        threadListener.onStoppedParam = &stopped;
        threadListener.onStarted = &ActiveGeneratorTest::onStarted;
        threadListener.onStartedParam = &started;
        recorder.parent.onEvent = &RecordingListener::onEvent;
    }
    void TearDown() override
    {
        if (generator != nullptr) {
            stop();
        }
        QELEventSmartTimer_delete(timer);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    void start(const QELEventActiveGeneratorProperty *property = nullptr, const char *name = "testEvents")
    {
        generator = QELEventActiveGenerator_new(name, factory, &clock.parent, &timer->parent, &threadListener,
                                                property, nullptr, worker);
        ASSERT_NE(nullptr, generator);
        ASSERT_TRUE(started.wait());
        recorder.generator = &generator->parent;
    }
    void stop()
    {
        ASSERT_TRUE(QELEventActiveGenerator_shutdown(generator, worker));
        ASSERT_TRUE(stopped.wait());
        EXPECT_TRUE(QELEventActiveGenerator_shutdown(generator, worker));
        QELEventActiveGenerator_delete(generator, worker);
        generator = nullptr;
    }
    void post(int32_t id, int32_t dueSec, int32_t rearms = 0, int32_t rearmDelaySec = 0, int32_t compareSize = 0,
              int32_t repostOnFire = 0)
    {
        Payload payload = {id, rearms, rearmDelaySec, repostOnFire, {}};
        const QELNtpTime time = {dueSec, 0}, snooze = {0, 0};
        ASSERT_TRUE(generator->parent.postEvent(&generator->parent, &time, &snooze, &recorder.parent, &payload,
                                                compareSize));
    }
    /* Moves the clock and makes the thread look at it. */
    void advanceTo(int32_t sec)
    {
        clock.set(sec);
        ASSERT_TRUE(timer->parent.wakeup(&timer->parent));
    }
    /* The waiting events' due seconds once the thread is between passes. */
    std::vector<int32_t> waitingDueTimes()
    {
        const QELNtpTime pause = {0, 0x00400000u};
        for (int attempt = 0; attempt < 20000; ++attempt) {
            QELOsapiSemaphore_take(generator->mutex, nullptr);
            if (generator->firing == 0 && REDAInlineList_getSize(&generator->firingList) == 0) {
                std::vector<int32_t> due;
                for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
                     node = REDAInlineListNode_getNext(node)) {
                    due.push_back(((QELEventGeneratorEvent *)node)->time.sec);
                }
                QELOsapiSemaphore_give(generator->mutex);
                return due;
            }
            QELOsapiSemaphore_give(generator->mutex);
            QELOsapiThread_sleep(&pause);
        }
        ADD_FAILURE() << "the event thread never settled";
        return {};
    }
    static void onStopped(QELEventActiveGenerator *, void *param, REDAWorker *) { ((Signal *)param)->give(); }
    static void onStarted(QELEventActiveGenerator *, void *param, REDAWorker *) { ((Signal *)param)->give(); }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    ManualClock clock;
    QELEventSmartTimer *timer = nullptr;
    QELEventThreadListener threadListener = {};
    Signal started;
    Signal stopped;
    RecordingListener recorder;
    QELEventActiveGenerator *generator = nullptr;
};

} // namespace

TEST_F(ActiveGeneratorTest, FiresEventsInDueOrder)
{
    start();
    post(1, 30);
    post(2, 10);
    post(3, 20);
    const int32_t steps[] = {10, 20, 30};
    for (int32_t sec : steps) {
        advanceTo(sec);
        ASSERT_TRUE(recorder.firedSignal.wait());
    }
    EXPECT_EQ((std::vector<int32_t>{2, 3, 1}), recorder.snapshot());
    EXPECT_TRUE(waitingDueTimes().empty());
}

TEST_F(ActiveGeneratorTest, ListenerResultRearmsOrDropsTheEvent)
{
    start();
    post(7, 40, 2, 10);
    const int32_t steps[] = {40, 50, 60};
    for (int32_t sec : steps) {
        advanceTo(sec);
        ASSERT_TRUE(recorder.firedSignal.wait());
        if (sec < 60) {
            EXPECT_EQ((std::vector<int32_t>{sec + 10}), waitingDueTimes());
        }
    }
    EXPECT_EQ((std::vector<int32_t>{7, 7, 7}), recorder.snapshot());
    EXPECT_TRUE(waitingDueTimes().empty());
}

TEST_F(ActiveGeneratorTest, RearmedAtNowFiresAgainWithoutAWakeup)
{
    start();
    post(3, 5, 3, 0);
    advanceTo(5);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(recorder.firedSignal.wait());
    }
    EXPECT_EQ((std::vector<int32_t>{3, 3, 3, 3}), recorder.snapshot());
    EXPECT_TRUE(waitingDueTimes().empty());
}

TEST_F(ActiveGeneratorTest, EventsDueTogetherFireInInsertionOrder)
{
    start();
    post(1, 8);
    post(2, 3);
    post(3, 5);
    advanceTo(10);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(recorder.firedSignal.wait());
    }
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), recorder.snapshot());
}

TEST_F(ActiveGeneratorTest, RepostReplacesTheWaitingEvent)
{
    start();
    post(1, 30, 0, 0, 4);
    post(1, 40, 0, 0, 4);
    EXPECT_EQ((std::vector<int32_t>{40}), waitingDueTimes());
    post(1, 20, 0, 0, 0);
    EXPECT_EQ((std::vector<int32_t>{20, 40}), waitingDueTimes());
}

TEST_F(ActiveGeneratorTest, RepostModeOneOnlyBringsTheTimeEarlier)
{
    QELEventActiveGeneratorProperty property = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
    property.repostMode = QEL_EVENT_REPOST_MODE_ONLY_EARLIER;
    start(&property);
    post(1, 30, 0, 0, 4);
    post(1, 40, 0, 0, 4);
    EXPECT_EQ((std::vector<int32_t>{30}), waitingDueTimes());
    post(1, 20, 0, 0, 4);
    EXPECT_EQ((std::vector<int32_t>{20}), waitingDueTimes());
}

TEST_F(ActiveGeneratorTest, RepostWhileFiringDropsTheFiringInstance)
{
    start();
    post(9, 5, 0, 0, 4, 1);
    advanceTo(5);
    ASSERT_TRUE(recorder.firedSignal.wait());
    EXPECT_EQ((std::vector<int32_t>{1000}), waitingDueTimes());
    EXPECT_EQ((std::vector<int32_t>{9}), recorder.snapshot());
}

namespace {

/* A timer that remembers the last sleep it was asked for, sleeping on the given smart timer. */
struct RecordingTimer {
    QELEventTimer parent = {start, sleep, wakeup};
    QELEventSmartTimer *inner;
    std::atomic<int64_t> lastSleep{-1};

    explicit RecordingTimer(QELEventSmartTimer *smart) : inner(smart) {}
    /* Whether the thread came to ask for a sleep of the given length (seconds and fraction in one word). */
    bool awaitSleep(int64_t duration, int rounds) const
    {
        const QELNtpTime pause = {0, 0x00400000u};
        for (int i = 0; i < rounds && lastSleep.load() != duration; ++i) {
            QELOsapiThread_sleep(&pause);
        }
        return lastSleep.load() == duration;
    }

    static QELBool start(QELEventTimer *) { return QEL_TRUE; }
    static QELBool sleep(QELEventTimer *base, const QELNtpTime *duration)
    {
        RecordingTimer *self = (RecordingTimer *)base;
        self->lastSleep.store(((int64_t)duration->sec << 32) | duration->frac);
        return QELEventSmartTimer_sleep(&self->inner->parent, duration);
    }
    static QELBool wakeup(QELEventTimer *base)
    {
        return QELEventSmartTimer_wakeup(&((RecordingTimer *)base)->inner->parent);
    }
};

} // namespace

TEST_F(ActiveGeneratorTest, SnoozeLetsTheThreadSleepUntilTheEarliestLatestTime)
{
    RecordingTimer recording(timer);
    generator = QELEventActiveGenerator_new("batching", factory, &clock.parent, &recording.parent, &threadListener,
                                            nullptr, nullptr, worker);
    ASSERT_NE(nullptr, generator);
    ASSERT_TRUE(started.wait());
    Payload first = {1, 0, 0, 0, {}}, second = {2, 0, 0, 0, {}};
    const QELNtpTime firstDue = {10, 0}, firstSnooze = {5, 0}, secondDue = {12, 0}, noSnooze = {0, 0};
    ASSERT_TRUE(generator->parent.postEvent(&generator->parent, &firstDue, &firstSnooze, &recorder.parent, &first, 0));
    ASSERT_TRUE(generator->parent.postEvent(&generator->parent, &secondDue, &noSnooze, &recorder.parent, &second, 0));
    /* Not woken at 10, the first due time, but at 12, the earliest latest firing time. */
    EXPECT_TRUE(recording.awaitSleep((int64_t)12 << 32, 20000)) << recording.lastSleep.load();
    advanceTo(12);
    ASSERT_TRUE(recorder.firedSignal.wait());
    ASSERT_TRUE(recorder.firedSignal.wait());
    EXPECT_EQ((std::vector<int32_t>{1, 2}), recorder.snapshot());
    /* Nothing left: the thread sleeps until woken. */
    EXPECT_TRUE(recording.awaitSleep(((int64_t)0x7FFFFFFF << 32) | 0xFFFFFFFFu, 20000)) << recording.lastSleep.load();
    stop();
}

TEST_F(ActiveGeneratorTest, SnoozePastTheLastSecondLetsTheThreadSleep)
{
    RecordingTimer recording(timer);
    generator = QELEventActiveGenerator_new("farAhead", factory, &clock.parent, &recording.parent, &threadListener,
                                            nullptr, nullptr, worker);
    ASSERT_NE(nullptr, generator);
    ASSERT_TRUE(started.wait());
    /* Due time and snooze whose sum passes the last second: the event can only wait, the thread only sleep. */
    const int64_t forever = ((int64_t)0x7FFFFFFF << 32) | 0xFFFFFFFFu;
    ASSERT_TRUE(recording.awaitSleep(forever, 20000)) << "the empty generator sleeps until woken";
    recording.lastSleep.store(-1);
    Payload payload = {1, 0, 0, 0, {}};
    const QELNtpTime due = {0x7FFFFFF0, 0}, snooze = {0x20, 0};
    ASSERT_TRUE(generator->parent.postEvent(&generator->parent, &due, &snooze, &recorder.parent, &payload, 0));
    /* A pass with the event waiting ends in a sleep until woken, not in passes without end. */
    advanceTo(1);
    EXPECT_TRUE(recording.awaitSleep(forever, 2000)) << recording.lastSleep.load();
    EXPECT_EQ((std::vector<int32_t>{0x7FFFFFF0}), waitingDueTimes());
    EXPECT_TRUE(recorder.snapshot().empty());
    stop();
}

TEST_F(ActiveGeneratorTest, DeleteWhileRunningChangesNothing)
{
    start();
    EventLogCapture log;
    QELEventActiveGenerator_delete(generator, worker);
    EXPECT_TRUE(log.contains("!precondition"));
    EXPECT_EQ(QEL_EVENT_ACTIVE_GENERATOR_STATE_RUNNING, generator->state);
    stop();
}

TEST_F(ActiveGeneratorTest, NamesUpToFortyEightCharactersAreAccepted)
{
    const std::string longest(48, 'n');
    start(nullptr, longest.c_str());
    EXPECT_EQ(longest, REDAWorker_getName(generator->thread->worker));
    stop();

    EventLogCapture log;
    const std::string tooLong(49, 'n');
    EXPECT_EQ(nullptr, QELEventActiveGenerator_new(tooLong.c_str(), factory, &clock.parent, &timer->parent,
                                                   &threadListener, nullptr, nullptr, worker));
    EXPECT_TRUE(log.contains("active generator name too long"));
}

TEST_F(ActiveGeneratorTest, DefaultNameCarriesDomainAndParticipant)
{
    struct Row {
        int32_t form;
        const char *name;
    };
    const Row rows[] = {{1, "qEvt007p12"}, {0, "qEvt007c"}};
    for (const Row &row : rows) {
        QELEventActiveGeneratorProperty property = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        property.domainId = 7;
        property.participantId = 12;
        property.participantIdForm = row.form;
        start(&property, nullptr);
        EXPECT_STREQ(row.name, REDAWorker_getName(generator->thread->worker));
        stop();
    }
}

TEST_F(ActiveGeneratorTest, MissingArgumentsAreRefused)
{
    EventLogCapture log;
    EXPECT_EQ(nullptr, QELEventActiveGenerator_new("x", factory, nullptr, &timer->parent, &threadListener, nullptr,
                                                   nullptr, worker));
    EXPECT_TRUE(log.contains("!precondition"));
    EXPECT_FALSE(QELEventActiveGenerator_shutdown(nullptr, worker));
}
