#include <gtest/gtest.h>

#include <atomic>

#include "EventTestSupport.h"
#include "event/ActiveDatabase.h"

namespace {

struct CountingListener {
    QELEventActiveDatabaseListener parent;
    Signal started;
    Signal stopped;
    Signal cleaned;
    std::atomic<int> cleanups{0};

    static void onStarted(QELEventActiveDatabase *, void *param, REDAWorker *) { ((CountingListener *)param)->started.give(); }
    static void onStopped(QELEventActiveDatabase *, void *param, REDAWorker *) { ((CountingListener *)param)->stopped.give(); }
    static void beforeCleanup(QELEventActiveDatabaseListener *listener, REDAWorker *)
    {
        CountingListener *self = (CountingListener *)listener;
        ++self->cleanups;
        self->cleaned.give();
    }
};

class ActiveDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(8);
        worker = REDAWorkerFactory_createWorker(factory, "owner");
        area = REDAWorkerFactory_createExclusiveArea(factory, 100);
        timer = QELEventSmartTimer_new();
        listener.parent.onStarted = &CountingListener::onStarted;
        listener.parent.onStartedParam = &listener;
        listener.parent.onStopped = &CountingListener::onStopped;
        listener.parent.onStoppedParam = &listener;
        listener.parent.beforeCleanup = &CountingListener::beforeCleanup;
    }
    void TearDown() override
    {
        QELEventSmartTimer_delete(timer);
        REDAWorkerFactory_destroyExclusiveArea(factory, area);
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    QELEventActiveDatabase *create(const QELNtpTime &period)
    {
        QELEventActiveDatabaseProperty property = QEL_EVENT_ACTIVE_DATABASE_PROPERTY_DEFAULT;
        property.cleanupPeriod = period;
        property.domainId = 3;
        property.participantId = 0x1f;
        return QELEventActiveDatabase_new(factory, area, &timer->parent, &listener.parent, &property, nullptr, worker);
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *area = nullptr;
    QELEventSmartTimer *timer = nullptr;
    CountingListener listener;
};

} // namespace

TEST_F(ActiveDatabaseTest, CleansPeriodicallyAndStopsOnceEmpty)
{
    const QELNtpTime period = {0, 0x01000000u};
    QELEventActiveDatabase *active = create(period);
    ASSERT_NE(nullptr, active);
    ASSERT_TRUE(listener.started.wait());
    EXPECT_STREQ("qDtb0031f", REDAWorker_getName(active->thread->worker));
    ASSERT_TRUE(listener.cleaned.wait());
    ASSERT_TRUE(listener.cleaned.wait());

    EventLogCapture log;
    EXPECT_FALSE(QELEventActiveDatabase_delete(active, worker));
    EXPECT_TRUE(log.contains("!precondition"));

    ASSERT_TRUE(QELEventActiveDatabase_shutdown(active, worker));
    ASSERT_TRUE(listener.stopped.wait());
    EXPECT_FALSE(QELEventActiveDatabase_shutdown(active, worker));

    QELEventActiveDatabaseProperty property = {};
    QELEventActiveDatabase_getProperty(active, &property, worker);
    EXPECT_EQ(period.frac, property.cleanupPeriod.frac);
    EXPECT_EQ(7, property.database.skiplistMaxLevel);
    EXPECT_TRUE(QELEventActiveDatabase_delete(active, worker));
}

TEST_F(ActiveDatabaseTest, ShutdownWakesALongSleep)
{
    /* A period of an hour: only the wake-up of shutdown lets the thread clean and stop. */
    QELEventActiveDatabase *active = create(QELNtpTime{3600, 0});
    ASSERT_NE(nullptr, active);
    ASSERT_TRUE(listener.started.wait());
    ASSERT_TRUE(QELEventActiveDatabase_shutdown(active, worker));
    ASSERT_TRUE(listener.stopped.wait());
    EXPECT_EQ(1, listener.cleanups.load());
    EXPECT_TRUE(QELEventActiveDatabase_delete(active, worker));
}

TEST_F(ActiveDatabaseTest, MissingArgumentsAreRefused)
{
    EventLogCapture log;
    EXPECT_EQ(nullptr, QELEventActiveDatabase_new(factory, nullptr, &timer->parent, &listener.parent, nullptr,
                                                  nullptr, worker));
    EXPECT_TRUE(log.contains("!precondition"));
    EXPECT_TRUE(QELEventActiveDatabase_delete(nullptr, worker));
}
