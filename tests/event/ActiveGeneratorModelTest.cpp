#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <list>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "event/ActiveGenerator.h"

/*
 * Seeded random runs of posts, re-posts, duplicates, cancels (a re-post to
 * the infinite time) and clock moves on an active generator whose thread runs
 * in lock-step with the test: it sleeps on a timer that hands control back,
 * and the test sets the manual clock to exactly the wake-up time the thread
 * asked for. The listeners re-arm, drop, re-post themselves, post and cancel
 * others while they fire. Beside it runs a model of the two event lists; after
 * every step the waiting list equals the model's, event for event and in
 * order, every firing is the one the model expects next (due, never past its
 * latest firing time, never after it was cancelled, in list order within a
 * pass), and the thread never plans to sleep past an event's latest firing
 * time without being woken. At the end every finite event has fired and every
 * record is back in the pool.
 *
 * Configurations: repost mode, a pool small enough to run out.
 */

namespace {

constexpr int64_t kInfinite = INT64_MAX; /* (0x7FFFFFFF, 0xFFFFFFFF) */
constexpr int64_t kQuarter = 0x40000000; /* a quarter of a second */
constexpr int32_t kIds = 6;

int64_t packTime(const QELNtpTime &time)
{
    return (int64_t)((uint64_t)(uint32_t)time.sec << 32 | time.frac);
}
QELNtpTime unpackTime(int64_t value)
{
    return QELNtpTime{(int32_t)(value >> 32), (uint32_t)value};
}
int64_t laterBy(int64_t time, int64_t by)
{
    return (time >> 32 == 0x7FFFFFFF || by >> 32 == 0x7FFFFFFF) ? kInfinite : time + by;
}
std::string timeText(int64_t time)
{
    if (time == kInfinite) {
        return "inf";
    }
    std::ostringstream out;
    out << (double)time / 4294967296.0;
    return out.str();
}

/* The listener storage: the identifying id, then a serial naming the post that wrote it. */
struct ModelPayload {
    int32_t id;
    int32_t serial;
    unsigned char pad[24];
};
static_assert(sizeof(ModelPayload) == QEL_EVENT_LISTENER_STORAGE_SIZE, "listener storage is 32 bytes");

struct ModelEvent {
    int32_t id;
    int32_t serial;
    int64_t due;
    int64_t snooze;
    bool active;
    int64_t deadline; /* its latest firing time, or when it was posted if that was later */
};

/* The timer the thread sleeps on: each sleep parks the thread until the test lets it go. */
struct SteppedTimer {
    QELEventTimer parent;
    std::mutex lock;
    std::condition_variable changed;
    int sleeps = 0; /* sleeps entered */
    bool go = false;
    bool woken = false;
    int64_t duration = 0;

    SteppedTimer() : parent{&SteppedTimer::start, &SteppedTimer::sleep, &SteppedTimer::wakeup} {}
    static QELBool start(QELEventTimer *) { return QEL_TRUE; }
    static QELBool sleep(QELEventTimer *base, const QELNtpTime *duration)
    {
        SteppedTimer *self = (SteppedTimer *)base;
        std::unique_lock<std::mutex> guard(self->lock);
        self->duration = packTime(*duration);
        ++self->sleeps;
        self->changed.notify_all();
        self->changed.wait(guard, [self] { return self->go; });
        self->go = false;
        return QEL_TRUE;
    }
    static QELBool wakeup(QELEventTimer *base)
    {
        SteppedTimer *self = (SteppedTimer *)base;
        std::lock_guard<std::mutex> guard(self->lock);
        self->woken = true;
        return QEL_TRUE;
    }
    /* Lets the parked thread go and waits until it parks again. */
    bool release()
    {
        std::unique_lock<std::mutex> guard(lock);
        const int before = sleeps;
        go = true;
        woken = false;
        changed.notify_all();
        return changed.wait_for(guard, std::chrono::seconds(30), [this, before] { return sleeps > before; });
    }
    bool waitParked(int count)
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(30), [this, count] { return sleeps >= count; });
    }
    bool isWoken()
    {
        std::lock_guard<std::mutex> guard(lock);
        return woken;
    }
    int64_t plannedDuration()
    {
        std::lock_guard<std::mutex> guard(lock);
        return duration;
    }
};

struct GeneratorModelCase {
    const char *name;
    int32_t repostMode;
    int32_t poolMaximal; /* -1: no limit */
};

const GeneratorModelCase kGeneratorModelCases[] = {
    {"ReplaceOnRepost", 0, -1},
    {"OnlyEarlier", QEL_EVENT_REPOST_MODE_ONLY_EARLIER, -1},
    {"SmallPool", 0, 5},
    {"SmallPoolOnlyEarlier", QEL_EVENT_REPOST_MODE_ONLY_EARLIER, 4},
};

struct GeneratorModelParam {
    GeneratorModelCase config;
    uint32_t seed;
};

void PrintTo(const GeneratorModelParam &param, std::ostream *out)
{
    *out << param.config.name << " seed " << param.seed;
}

class ActiveGeneratorModelTest : public ::testing::TestWithParam<GeneratorModelParam> {
protected:
    void SetUp() override
    {
        random.seed(GetParam().seed);
        factory = REDAWorkerFactory_new(4);
        worker = REDAWorkerFactory_createWorker(factory, "test");
        threadListener.onStopped = &ActiveGeneratorModelTest::onStopped;
        threadListener.onStoppedParam = &stopped;
        listener.parent.onEvent = &ActiveGeneratorModelTest::onEvent;
        listener.self = this;
        clock.set(100);
        passClock.parent.getTime = &PassClock::getTime;
        passClock.self = this;
        QELEventActiveGeneratorProperty property = QEL_EVENT_ACTIVE_GENERATOR_PROPERTY_DEFAULT;
        property.repostMode = GetParam().config.repostMode;
        if (GetParam().config.poolMaximal > 0) {
            property.eventPoolGrowth = {2, GetParam().config.poolMaximal, 1};
        }
        generator = QELEventActiveGenerator_new("model", factory, &passClock.parent, &timer.parent, &threadListener,
                                                &property, nullptr, worker);
        ASSERT_NE(nullptr, generator);
        ASSERT_TRUE(timer.waitParked(1)); /* the first pass found nothing */
        endPass();
    }
    void TearDown() override
    {
        if (generator != nullptr) {
            EXPECT_TRUE(QELEventActiveGenerator_shutdown(generator, worker));
            letThreadEnd();
            EXPECT_TRUE(stopped.wait());
            QELEventActiveGenerator_delete(generator, worker);
        }
        REDAWorkerFactory_destroyWorker(factory, worker);
        REDAWorkerFactory_delete(factory);
    }
    static void onStopped(QELEventActiveGenerator *, void *param, REDAWorker *) { ((Signal *)param)->give(); }

    /* Lets the parked thread go for the last time: after a shutdown it leaves its loop and parks no more. */
    void letThreadEnd()
    {
        std::lock_guard<std::mutex> guard(timer.lock);
        timer.go = true;
        timer.changed.notify_all();
    }

    std::string context() const
    {
        std::ostringstream out;
        out << "seed " << GetParam().seed << " step " << step << ", last operations:";
        const size_t from = history.size() > 50 ? history.size() - 50 : 0;
        for (size_t i = from; i < history.size(); ++i) {
            out << "\n  " << history[i];
        }
        return out.str();
    }
    void note(const std::string &what) { history.push_back(std::to_string(step) + ": " + what); }

    int64_t randomDelay() { return (int64_t)(random() % 9) * kQuarter; }
    int64_t randomSnooze()
    {
        const int64_t snoozes[] = {0, 0, kQuarter, 2 * kQuarter, 4 * kQuarter};
        return snoozes[random() % 5];
    }
    int32_t records() const { return (int32_t)(waiting.size() + firing.size()); }

    /*
     * A post as the model sees it: a waiting event of the same listener and id takes the new storage and (in
     * repost mode 1 only when earlier) the new times, else a firing one is kept from re-arming and a new event
     * goes to the front of the waiting list. Returns whether the post can succeed.
     */
    bool modelPost(int32_t id, int32_t serial, int64_t due, int64_t snooze, bool lookUp)
    {
        if (lookUp) {
            for (ModelEvent &event : waiting) {
                if (event.id == id) {
                    event.serial = serial;
                    if (GetParam().config.repostMode != QEL_EVENT_REPOST_MODE_ONLY_EARLIER || due < event.due) {
                        event.due = due;
                        event.snooze = snooze;
                        event.deadline = std::max(laterBy(due, snooze), packTime(clock.now()));
                    }
                    return true;
                }
            }
            for (ModelEvent &event : firing) {
                if (event.id == id) {
                    event.active = false;
                    break;
                }
            }
        }
        if (GetParam().config.poolMaximal > 0 && records() >= GetParam().config.poolMaximal) {
            return false;
        }
        waiting.push_front({id, serial, due, snooze, true, std::max(laterBy(due, snooze), packTime(clock.now()))});
        return true;
    }
    void post(int32_t id, int64_t due, int64_t snooze, int32_t compareSize, const char *why)
    {
        const int32_t serial = nextSerial++;
        ModelPayload payload = {id, serial, {}};
        const QELNtpTime time = unpackTime(due), tolerance = unpackTime(snooze);
        note(std::string(why) + " id " + std::to_string(id) + " serial " + std::to_string(serial) + " at " +
             timeText(due) + " snooze " + timeText(snooze) + (compareSize == 0 ? " (new)" : ""));
        const bool expected = modelPost(id, serial, due, snooze, compareSize != 0);
        const QELBool posted =
            generator->parent.postEvent(&generator->parent, &time, &tolerance, &listener.parent, &payload, compareSize);
        EXPECT_EQ(expected, posted != 0) << context();
    }

    /* Cancelling is a re-post to the infinite time, of an event still waiting for a finite one. */
    void cancelOne(const char *why)
    {
        std::vector<int32_t> ids;
        for (const ModelEvent &event : waiting) {
            if (event.due != kInfinite) {
                ids.push_back(event.id);
            }
        }
        if (!ids.empty()) {
            post(ids[random() % ids.size()], kInfinite, 0, 4, why);
        }
    }

    /* The thread reads the clock once at the start of each pass: the model gathers the due events then. */
    void startPass(int64_t now)
    {
        passNow = now;
        std::vector<ModelEvent> gathered;
        for (auto at = waiting.begin(); at != waiting.end();) {
            if (at->due <= now) {
                gathered.push_back(*at);
                at = waiting.erase(at);
            } else {
                ++at;
            }
        }
        /* Each due event went to the front of the firing list: they fire in the reverse of the waiting order. */
        firing.assign(gathered.rbegin(), gathered.rend());
        nextToFire = firing.begin();
        inPass = true;
    }
    void endPass()
    {
        for (ModelEvent &event : firing) {
            if (event.active) {
                waiting.push_front(event);
            }
        }
        firing.clear();
        inPass = false;
    }

    struct ModelListener {
        QELEventListener parent;
        ActiveGeneratorModelTest *self;
    };
    static int32_t onEvent(const QELEventListener *base, QELNtpTime *newTime, QELNtpTime *newSnooze,
                           const QELNtpTime *now, const QELNtpTime *time, const QELNtpTime *snooze, void *storage,
                           REDAWorker *)
    {
        return ((const ModelListener *)base)
            ->self->fire(newTime, newSnooze, packTime(*now), packTime(*time), packTime(*snooze),
                         (ModelPayload *)storage);
    }
    int32_t fire(QELNtpTime *newTime, QELNtpTime *newSnooze, int64_t now, int64_t time, int64_t snooze,
                 ModelPayload *payload)
    {
        if (!inPass || now != passNow) {
            ADD_FAILURE() << "a firing outside a pass, or with another time than the pass read: " << context();
            return 0;
        }
        note("fired id " + std::to_string(payload->id) + " serial " + std::to_string(payload->serial) + " at " +
             timeText(now));
        ++firings;
        if (nextToFire == firing.end()) {
            ADD_FAILURE() << "a firing the model does not expect: " << context();
            return 0;
        }
        ModelEvent &expected = *nextToFire++;
        EXPECT_EQ(expected.id, payload->id) << context();
        EXPECT_EQ(expected.serial, payload->serial) << context();
        EXPECT_EQ(expected.due, time) << context();
        EXPECT_EQ(expected.snooze, snooze) << context();
        EXPECT_LE(time, now) << context();
        EXPECT_LE(now, expected.deadline) << "fired past its latest firing time: " << context();
        EXPECT_NE(kInfinite, time) << context();

        const uint32_t action = draining ? 0 : random() % 10;
        int32_t result = 0;
        if (action < 3) {
            note("  drops it");
        } else if (action < 6) {
            const int64_t due = laterBy(now, randomDelay());
            const int64_t tolerance = action == 5 ? randomSnooze() : snooze;
            note("  re-arms it at " + timeText(due) + " snooze " + timeText(tolerance));
            *newTime = unpackTime(due);
            *newSnooze = unpackTime(tolerance);
            if (expected.active) {
                expected.due = due;
                expected.snooze = tolerance;
                expected.deadline = laterBy(due, tolerance);
            }
            result = 1;
        } else if (action < 7) {
            /* Posting itself again supersedes the firing instance: its result no longer counts. */
            post(payload->id, laterBy(now, randomDelay()), randomSnooze(), 4, "  re-posts itself:");
            *newTime = unpackTime(laterBy(now, kQuarter));
            if (expected.active) {
                expected.due = packTime(*newTime);
                expected.deadline = laterBy(expected.due, expected.snooze);
            }
            result = 1;
        } else if (action < 9) {
            post((int32_t)(random() % kIds), laterBy(now, randomDelay()), randomSnooze(), 4, "  posts");
        } else {
            cancelOne("  cancels");
        }
        if (result == 0) {
            expected.active = false;
        }
        return result;
    }

    /* The clock as the thread reads it: each read starts a pass of the model. */
    struct PassClock {
        QELClock parent;
        ActiveGeneratorModelTest *self;
        static QELBool getTime(QELClock *base, QELNtpTime *time)
        {
            ActiveGeneratorModelTest *self = ((PassClock *)base)->self;
            *time = self->clock.now();
            if (self->inPass) {
                self->endPass();
            }
            self->startPass(packTime(*time));
            return QEL_TRUE;
        }
    };

    /* Moves the clock to the target, letting the thread wake wherever it asked to and whenever it was woken. */
    void advanceTo(int64_t target)
    {
        for (int guard = 0; guard < 1000; ++guard) {
            const int64_t now = packTime(clock.now());
            /* The sleep is measured from the time the last pass read. */
            const int64_t wake = laterBy(passNow, timer.plannedDuration());
            if (timer.isWoken()) {
                note("thread woken at " + timeText(now));
            } else if (wake <= target) {
                clock.set(unpackTime(wake));
                note("thread wakes at " + timeText(wake));
            } else {
                clock.set(unpackTime(target));
                return;
            }
            ASSERT_TRUE(timer.release()) << context();
            if (inPass) {
                endPass(); /* the thread parked again: its pass ended */
            }
        }
        FAIL() << "the thread never settled: " << context();
    }

    /* After every step: the waiting lists agree, and the planned wake-up is not after any latest firing time. */
    void compare()
    {
        std::vector<std::string> real;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&generator->waitingList); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            ModelPayload payload;
            memcpy(&payload, event->storage, sizeof(payload));
            real.push_back(std::to_string(payload.id) + "/" + std::to_string(payload.serial) + "@" +
                           timeText(packTime(event->time)) + "+" + timeText(packTime(event->snooze)));
        }
        std::vector<std::string> expected;
        int64_t earliestLatest = kInfinite;
        for (const ModelEvent &event : waiting) {
            expected.push_back(std::to_string(event.id) + "/" + std::to_string(event.serial) + "@" +
                               timeText(event.due) + "+" + timeText(event.snooze));
            earliestLatest = std::min(earliestLatest, laterBy(event.due, event.snooze));
        }
        ASSERT_EQ(expected, real) << context();
        ASSERT_EQ(0, REDAInlineList_getSize(&generator->firingList)) << context();
        const REDAFastBufferPool *pool = generator->eventPool;
        ASSERT_EQ((int32_t)waiting.size(), pool->bufferCount - (pool->freeTop + 1)) << context();
        const int64_t wake = laterBy(passNow, timer.plannedDuration());
        ASSERT_TRUE(timer.isWoken() || wake <= earliestLatest)
            << "the thread sleeps until " << timeText(wake) << " past a latest firing time of "
            << timeText(earliestLatest) << ": " << context();
    }

    std::mt19937 random;
    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    ManualClock clock;
    PassClock passClock{};
    SteppedTimer timer;
    QELEventThreadListener threadListener = {};
    Signal stopped;
    ModelListener listener;
    QELEventActiveGenerator *generator = nullptr;

    std::list<ModelEvent> waiting; /* front: the most recently inserted */
    std::vector<ModelEvent> firing;
    std::vector<ModelEvent>::iterator nextToFire;
    bool inPass = false;
    int64_t passNow = 0;
    bool draining = false;
    int32_t nextSerial = 1;
    int firings = 0;
    std::vector<std::string> history;
    int step = 0;
};

TEST_P(ActiveGeneratorModelTest, ListsAndFiringsAgreeWithTheModel)
{
    EventLogCapture quiet; /* a pool that runs out logs by design */
    for (step = 0; step < 300; ++step) {
        const uint32_t action = random() % 10;
        const int64_t now = packTime(clock.now());
        const int32_t id = (int32_t)(random() % kIds);
        if (action < 3) {
            /* Due from a little in the past to a few seconds ahead. */
            post(id, now - kQuarter + randomDelay(), randomSnooze(), 4, "post");
        } else if (action < 4) {
            post(id, now + randomDelay(), randomSnooze(), 0, "post");
        } else if (action < 5) {
            cancelOne("cancel");
        } else {
            advanceTo(now + randomDelay());
        }
        if (HasFailure()) {
            return;
        }
        compare();
        if (HasFailure()) {
            return;
        }
    }
    /* Everything finite fires and goes; the cancelled events stay, never fired. */
    draining = true;
    advanceTo(packTime(clock.now()) + ((int64_t)60 << 32));
    compare();
    for (const ModelEvent &event : waiting) {
        EXPECT_EQ(kInfinite, event.due) << context();
    }
    EXPECT_GT(firings, 50);
}

std::vector<GeneratorModelParam> GeneratorModelParams()
{
    std::vector<GeneratorModelParam> params;
    for (const GeneratorModelCase &c : kGeneratorModelCases) {
        for (uint32_t seed = 1; seed <= 6; ++seed) {
            params.push_back({c, seed * 104729u});
        }
    }
    return params;
}

INSTANTIATE_TEST_SUITE_P(Configurations, ActiveGeneratorModelTest, ::testing::ValuesIn(GeneratorModelParams()),
                         [](const ::testing::TestParamInfo<GeneratorModelParam> &info) {
                             return std::string(info.param.config.name) + "_seed" + std::to_string(info.param.seed);
                         });

} // namespace
