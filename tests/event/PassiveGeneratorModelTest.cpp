#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <array>
#include <list>
#include <random>

#include "EventTestSupport.h"
#include "event/PassiveGenerator.h"

/*
 * Seeded random posts on a passive generator against a model of its two
 * lists: listeners and storage prefixes that often collide, every compare
 * size from negative to beyond the storage, NULL storage, times and snoozes
 * around the fraction wrap and the infinite second, and a pool small enough
 * to run out. The test plays the owner that fires the events: it moves
 * waiting events to the firing list and back (or, once superseded, to the
 * pool). After every step both lists equal the model's, event for event and
 * in order.
 */

namespace {

constexpr int kPassiveListeners = 3;
constexpr int32_t kPassivePoolMaximum = 8;

int32_t passiveModelNeverFires(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                               const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

struct PassiveModelEvent {
    int listener;
    std::array<unsigned char, QEL_EVENT_LISTENER_STORAGE_SIZE> storage;
    QELNtpTime time;
    QELNtpTime snooze;
    bool active;
};

/* The latest firing time, by 64-bit sums rather than the wrap test of the code. */
QELNtpTime passiveModelLatest(const QELNtpTime &time, const QELNtpTime &snooze)
{
    if (time.sec == 0x7FFFFFFF || snooze.sec == 0x7FFFFFFF) {
        return QELNtpTime{0x7FFFFFFF, 0xFFFFFFFFu};
    }
    const uint64_t frac = (uint64_t)time.frac + snooze.frac;
    const uint64_t sec = (uint64_t)(uint32_t)time.sec + (uint32_t)snooze.sec + (frac >> 32);
    return QELNtpTime{(int32_t)(uint32_t)sec, (uint32_t)frac};
}

class PassiveGeneratorModel {
public:
    PassiveGeneratorModel(uint32_t seed, bool smallPool) : rng_(seed), smallPool_(smallPool)
    {
        for (QELEventListener &listener : listeners_) {
            listener.onEvent = passiveModelNeverFires;
        }
        const REDAFastBufferPoolGrowthProperty small = {2, kPassivePoolMaximum, 2};
        generator_ = QELEventPassiveGenerator_new(&clock_.parent, smallPool ? &small : nullptr);
    }
    ~PassiveGeneratorModel() { QELEventPassiveGenerator_delete(generator_); }

    void run(int steps)
    {
        ASSERT_NE(generator_, nullptr);
        for (int step = 0; step < steps && !::testing::Test::HasFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << "step " << step);
            const uint32_t op = rng_() % 10;
            if (op < 7) {
                post();
            } else if (op < 9) {
                gather();
            } else {
                reschedule();
            }
            check();
        }
    }

private:
    QELNtpTime randomTime()
    {
        static const int32_t seconds[] = {-2, -1, 0, 0, 1, 3, 0x7FFFFFFE, 0x7FFFFFFF};
        static const uint32_t fractions[] = {0, 1, 0x80000000u, 0xFFFFFFFFu};
        const int32_t sec = seconds[rng_() % 8];
        const uint32_t frac = rng_() % 2 ? fractions[rng_() % 4] : (uint32_t)rng_();
        return QELNtpTime{sec, frac};
    }

    void post()
    {
        static const int32_t compareSizes[] = {-3, 0, 0, 1, 2, 4, 4, 8, 32, 40};
        const int listener = (int)(rng_() % kPassiveListeners);
        const int32_t compareSize = compareSizes[rng_() % 10];
        const bool nullStorage = rng_() % 10 == 0;
        std::array<unsigned char, QEL_EVENT_LISTENER_STORAGE_SIZE> storage{};
        if (!nullStorage) {
            /* Few distinct prefixes, so that posts find each other. */
            storage[0] = (unsigned char)(rng_() % 3);
            storage[1] = (unsigned char)(rng_() % 2);
            for (size_t i = 2; i < storage.size(); ++i) {
                storage[i] = (unsigned char)(rng_() % 4 == 0 ? rng_() : 0);
            }
        }
        const QELNtpTime time = randomTime();
        const QELNtpTime snooze = randomTime();
        SCOPED_TRACE(::testing::Message() << "post listener " << listener << " compareSize " << compareSize
                                          << (nullStorage ? " NULL storage" : ""));

        const bool expected = modelPost(listener, nullStorage ? nullptr : storage.data(), compareSize, time, snooze);
        QELEventGenerator *base = &generator_->parent;
        EXPECT_EQ(expected, base->postEvent(base, &time, &snooze, &listeners_[listener],
                                            nullStorage ? nullptr : storage.data(), compareSize) != 0);
    }

    /* Whether event matches: listener, then the clamped prefix unless nothing is compared. */
    static bool matches(const PassiveModelEvent &event, int listener, const unsigned char *storage, int32_t compareSize)
    {
        if (event.listener != listener) {
            return false;
        }
        const int32_t size =
            compareSize > QEL_EVENT_LISTENER_STORAGE_SIZE ? QEL_EVENT_LISTENER_STORAGE_SIZE : compareSize;
        return size <= 0 || storage == nullptr || memcmp(event.storage.data(), storage, (size_t)size) == 0;
    }

    bool modelPost(int listener, const unsigned char *storage, int32_t compareSize, const QELNtpTime &time,
                   const QELNtpTime &snooze)
    {
        std::array<unsigned char, QEL_EVENT_LISTENER_STORAGE_SIZE> copied{};
        if (storage != nullptr) {
            memcpy(copied.data(), storage, copied.size());
        }
        if (compareSize > 0) {
            for (PassiveModelEvent &event : waiting_) {
                if (matches(event, listener, storage, compareSize)) {
                    event.storage = copied;
                    event.time = time;
                    event.snooze = snooze;
                    return true;
                }
            }
            for (PassiveModelEvent &event : firing_) {
                if (matches(event, listener, storage, compareSize)) {
                    event.active = false;
                    break;
                }
            }
        }
        if (smallPool_ && (int32_t)(waiting_.size() + firing_.size()) == kPassivePoolMaximum) {
            return false;
        }
        waiting_.push_front(PassiveModelEvent{listener, copied, time, snooze, true});
        return true;
    }

    /* The owner takes a waiting event into the firing list. */
    void gather()
    {
        if (waiting_.empty()) {
            return;
        }
        const size_t index = rng_() % waiting_.size();
        auto modelEvent = std::next(waiting_.begin(), (long)index);
        firing_.splice(firing_.begin(), waiting_, modelEvent);
        REDAInlineListNode *node = REDAInlineList_getFirst(&generator_->waitingList);
        for (size_t i = 0; i < index; ++i) {
            node = REDAInlineListNode_getNext(node);
        }
        REDAInlineList_removeNodeEA(node);
        REDAInlineList_addNodeToFrontEA(&generator_->firingList, node);
    }

    /* The owner puts its fired events back: active ones at the front of the waiting list, others to the pool. */
    void reschedule()
    {
        while (!firing_.empty()) {
            if (firing_.front().active) {
                waiting_.splice(waiting_.begin(), firing_, firing_.begin());
            } else {
                firing_.pop_front();
            }
            REDAInlineListNode *node = REDAInlineList_getFirst(&generator_->firingList);
            REDAInlineList_removeNodeEA(node);
            QELEventGeneratorEvent *event = (QELEventGeneratorEvent *)node;
            if (event->active) {
                REDAInlineList_addNodeToFrontEA(&generator_->waitingList, node);
            } else {
                QELEventGenerator_returnEvent(generator_->eventPool, event);
            }
        }
    }

    void checkList(const REDAInlineList *list, const std::list<PassiveModelEvent> &model, const char *name)
    {
        SCOPED_TRACE(name);
        ASSERT_EQ((size_t)REDAInlineList_getSize(list), model.size());
        const REDAInlineListNode *node = REDAInlineList_getFirst(list);
        size_t i = 0;
        for (const PassiveModelEvent &expected : model) {
            SCOPED_TRACE(::testing::Message() << "event " << i++);
            ASSERT_NE(node, nullptr);
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            EXPECT_EQ(event->listener, &listeners_[expected.listener]);
            EXPECT_EQ(memcmp(event->storage, expected.storage.data(), expected.storage.size()), 0);
            EXPECT_EQ(event->time.sec, expected.time.sec);
            EXPECT_EQ(event->time.frac, expected.time.frac);
            EXPECT_EQ(event->snooze.sec, expected.snooze.sec);
            EXPECT_EQ(event->snooze.frac, expected.snooze.frac);
            const QELNtpTime latest = passiveModelLatest(expected.time, expected.snooze);
            EXPECT_EQ(event->latestTime.sec, latest.sec);
            EXPECT_EQ(event->latestTime.frac, latest.frac);
            EXPECT_EQ(event->active != 0, expected.active);
            node = REDAInlineListNode_getNext(node);
        }
        EXPECT_EQ(node, nullptr);
    }

    void check()
    {
        checkList(&generator_->waitingList, waiting_, "waiting");
        checkList(&generator_->firingList, firing_, "firing");
    }

    std::mt19937 rng_;
    bool smallPool_;
    ManualClock clock_;
    QELEventListener listeners_[kPassiveListeners];
    QELEventPassiveGenerator *generator_ = nullptr;
    std::list<PassiveModelEvent> waiting_;
    std::list<PassiveModelEvent> firing_;
};

TEST(PassiveGeneratorModelTest, ListsAgreeWithTheModel)
{
    EventLogCapture quiet; /* a full pool logs every refused post */
    for (uint32_t seed = 1; seed <= 20 && !::testing::Test::HasFailure(); ++seed) {
        for (bool smallPool : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << (smallPool ? " small pool" : ""));
            PassiveGeneratorModel(seed, smallPool).run(300);
        }
    }
}

/* The time rules of the events against one 64-bit number per time (seconds in the high, signed half). */
TEST(PassiveGeneratorModelTest, TimeRulesAgreeWithWideArithmetic)
{
    std::mt19937 rng(7);
    static const int32_t seconds[] = {INT32_MIN, -1, 0, 1, 0x7FFFFFFE, 0x7FFFFFFF};
    static const uint32_t fractions[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    auto randomTime = [&rng]() {
        const int32_t sec = rng() % 2 ? seconds[rng() % 6] : (int32_t)rng();
        const uint32_t frac = rng() % 2 ? fractions[rng() % 5] : (uint32_t)rng();
        return QELNtpTime{sec, frac};
    };
    auto wide = [](const QELNtpTime &time) { return (int64_t)((uint64_t)(uint32_t)time.sec << 32 | time.frac); };
    for (int i = 0; i < 20000; ++i) {
        const QELNtpTime a = randomTime(), b = randomTime();
        SCOPED_TRACE(::testing::Message() << a.sec << "," << a.frac << " and " << b.sec << "," << b.frac);
        const int order = (wide(a) > wide(b)) - (wide(a) < wide(b));
        ASSERT_EQ(QELEvent_compareTime(&a, &b), order);

        const QELNtpTime sum = QELEvent_addTime(&a, &b);
        const QELNtpTime latest = passiveModelLatest(a, b);
        ASSERT_EQ(sum.sec, latest.sec);
        ASSERT_EQ(sum.frac, latest.frac);

        /* The difference wraps like the 64-bit one. */
        const QELNtpTime difference = QELEvent_subtractTime(&a, &b);
        const uint64_t expected = (uint64_t)wide(a) - (uint64_t)wide(b);
        ASSERT_EQ((uint32_t)difference.sec, (uint32_t)(expected >> 32));
        ASSERT_EQ(difference.frac, (uint32_t)expected);
    }
}

} // namespace
