#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceTimers.h"
#include "pres/psservice/PsWriterEventsFixture.h"
#include "pres/psservice/PsWriterI.h"
#include "support/ManualClock.h"
#include "support/PassiveGeneratorEvents.h"

/*
 * Seeded random runs of writer enablings, writes, disposes, participant assertions and clock advances over up to
 * three local writers of one liveliness kind or of mixed kinds, with leases of one to three and a half seconds, beside
 * a model of when each writer last asserted: a MANUAL_BY_TOPIC writer asserts by its own writes and disposes, a
 * MANUAL_BY_PARTICIPANT writer by any write of the participant or the participant's own assertion, an AUTOMATIC one
 * is never lost. A writer whose lease runs out loses liveliness once, and again only after it asserted. The
 * service's liveliness events run when due, in time order, as the event thread would, or all at once when it was
 * held up. After every step each writer's liveliness lost status is compared with the model.
 *
 * The same runs of writes, registrations and disposes of three instances under an offered deadline of half a
 * second to one and a quarter: a registered instance that is not disposed misses its deadline each period it goes
 * without a write, counted from its last write or registration, or from its last miss. The deadline checks start
 * as a writer's first match starts them.
 */

namespace {

/* Time in quarter seconds: exact in NTP fractions, so lease ends fall on the clock's steps. */
QELNtpTime quarters(int64_t q)
{
    return QELNtpTime{(int32_t)(q / 4), (uint32_t)(q % 4) * 0x40000000u};
}

int64_t toQuarters(const QELNtpTime &t)
{
    return (int64_t)t.sec * 4 + t.frac / 0x40000000u;
}

/* Which kinds the writers of a run take, in turn. */
struct KindMix {
    const char *name;
    std::vector<int32_t> kinds;
};
const KindMix kMixes[] = {
    {"topic", {PRES_PS_LIVELINESS_MANUAL_BY_TOPIC}},
    {"participant", {PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT}},
    {"mixed",
     {PRES_PS_LIVELINESS_MANUAL_BY_TOPIC, PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT, PRES_PS_LIVELINESS_AUTOMATIC}},
};

class PsServiceModelWriterTimersTest : public PsWriterEventsFixture,
                                       public ::testing::WithParamInterface<std::tuple<uint32_t, int>> {
protected:
    void SetUp() override
    {
        PsWriterEventsFixture::SetUp();
        service->internalClock = &clock.parent;
        service->livelinessLossDetectionPeriod = {60, 0};
        participant->lastLivelinessUpdate = {0, 0};
        participant->clock = &clock.parent;
    }
    void TearDown() override
    {
        participant->clock = nullptr;
        PsWriterEventsFixture::TearDown();
    }

    struct ModelInstance {
        HUVA_WriterHistory_InstanceHandle handle;
        bool registered;
        bool disposed;
        int64_t base; /* where its running deadline period began */
    };
    struct ModelWriter {
        PRESPsWriter *writer = nullptr;
        int32_t kind = PRES_PS_LIVELINESS_AUTOMATIC;
        int64_t lease = 0;
        int64_t asserted = 0; /* its own last assertion */
        bool alive = true;
        int32_t lost = 0;
        std::set<int32_t> keys; /* the instances it wrote: a dispose of them succeeds */
        int64_t deadline = 0;   /* 0: none */
        std::map<int32_t, ModelInstance> instances;
        int32_t missed = 0;
        int64_t lastMissAt = -1;
        std::set<int32_t> lastMissed; /* the instances of the last check that found misses */
    };
    /* The assertion that counts for the writer's lease. */
    int64_t effectiveAssertion(const ModelWriter &w) const
    {
        return w.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT ? std::max(w.asserted, participantAsserted)
                                                                  : w.asserted;
    }
    /* A lease that ran out by now loses the writer's liveliness, once; each deadline passed is a miss. */
    void modelAdvance(int64_t now)
    {
        for (ModelWriter &w : model) {
            for (auto &entry : w.instances) {
                ModelInstance &i = entry.second;
                while (w.deadline > 0 && i.registered && !i.disposed && i.base + w.deadline <= now) {
                    i.base += w.deadline;
                    ++w.missed;
                    if (i.base > w.lastMissAt) {
                        w.lastMissAt = i.base;
                        w.lastMissed.clear();
                    }
                    if (i.base == w.lastMissAt) {
                        w.lastMissed.insert(entry.first);
                    }
                }
            }
        }
        for (ModelWriter &w : model) {
            if (w.kind != PRES_PS_LIVELINESS_AUTOMATIC && w.alive && effectiveAssertion(w) + w.lease <= now) {
                w.alive = false;
                ++w.lost;
            }
        }
    }
    void modelWrite(ModelWriter &writer, int64_t now)
    {
        writer.asserted = now;
        writer.alive = true;
        modelParticipantAssert(now);
    }
    void modelParticipantAssert(int64_t now)
    {
        participantAsserted = now;
        for (ModelWriter &w : model) {
            if (w.kind == PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT) {
                w.alive = true;
            }
        }
    }

    /* Moves the service's posted liveliness events into the test's queue. */
    void collect()
    {
        QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)service->facade->eventGenerator;
        for (int32_t record : {PRES_PS_SERVICE_EVENT_WRITER_LIVELINESS, PRES_PS_SERVICE_EVENT_FIND_MIN_LIVELINESS,
                               PRES_PS_SERVICE_EVENT_WRITER_DEADLINE}) {
            for (const QELEventGeneratorEvent &event :
                 PassiveGeneratorEvents_take(generator, &service->eventListeners[record].listener)) {
                queue.push_back({record, event});
            }
        }
    }
    /* Runs every queued event due by `until` in time order (posting order on ties), the clock at its time. */
    void runUntil(int64_t until, bool late = false)
    {
        if (late) {
            /* The event thread was held up: what came due meanwhile runs only now. */
            clock.set(quarters(until));
        }
        for (;;) {
            collect();
            auto next = queue.end();
            for (auto at = queue.begin(); at != queue.end(); ++at) {
                if (next == queue.end() || QELEvent_compareTime(&at->event.time, &next->event.time) < 0) {
                    next = at;
                }
            }
            if (next == queue.end() || toQuarters(next->event.time) > until) {
                break;
            }
            Queued fired = *next;
            queue.erase(next);
            const int64_t at = std::max(toQuarters(fired.event.time), toQuarters(clock.now()));
            clock.set(quarters(at));
            /* A lost lease is only seen when the check runs: the model follows the checks' times. */
            modelAdvance(at);
            const QELNtpTime now = quarters(at);
            QELNtpTime newTime = {0, 0};
            QELNtpTime newSnooze = {0, 0};
            const QELEventListener *listener = fired.event.listener;
            if (listener->onEvent(listener, &newTime, &newSnooze, &now, &fired.event.time, &fired.event.snooze,
                                  fired.event.storage, worker) != 0 &&
                !PRESPsService_isInfiniteTimeI(newTime)) {
                fired.event.time = newTime;
                fired.event.snooze = newSnooze;
                queue.push_back(fired);
            }
        }
        clock.set(quarters(until));
        modelAdvance(until);
    }
    /* A deadline of 0 is none; a finite one starts its checks as the writer's first match would. */
    bool enableWriter(int32_t kind, int64_t lease, int64_t deadline = 0)
    {
        const uint32_t objectId = 0x1002u + 0x100u * (uint32_t)model.size();
        PRESPsWriter *writer = addWriter(objectId, false, [&](PRESPsWriterProperty &w) {
            w.qos.liveliness.kind = kind;
            w.qos.liveliness.lease_duration = quarters(lease);
            if (deadline > 0) {
                w.qos.deadline = quarters(deadline);
            }
        });
        if (writer == nullptr) {
            return false;
        }
        ModelWriter made;
        made.writer = writer;
        made.kind = kind;
        made.lease = lease;
        made.asserted = toQuarters(clock.now());
        made.deadline = deadline;
        model.push_back(made);
        if (deadline > 0) {
            bool started = false;
            modify(writer, [&](PRESPsWriter *area) {
                started = PRESPsService_updateDeadline(service, area, 2, worker) != 0;
                area->deadlineReschedule = 0;
            });
            return started;
        }
        return true;
    }
    /* The instance's model, made by its first registration or write. */
    ModelInstance &instanceOf(ModelWriter &w, int32_t key, int64_t now)
    {
        auto found = w.instances.find(key);
        if (found == w.instances.end()) {
            found = w.instances.insert({key, ModelInstance{{}, false, false, now}}).first;
        }
        return found->second;
    }
    void modelRegister(ModelInstance &i, int64_t now)
    {
        if (!i.registered) {
            i.base = now;
        }
        i.registered = true;
    }
    void modelWriteInstance(ModelInstance &i, int64_t now)
    {
        i.registered = true;
        i.disposed = false;
        i.base = now;
    }
    bool registerInstance(ModelWriter &w, int32_t key, HUVA_WriterHistory_InstanceHandle *handle)
    {
        /* The test type's key hash is the key's big-endian bytes: a key of four words names the same instance. */
        const uint32_t words[4] = {(uint32_t)key, 0, 0, 0};
        return PRESPsWriter_registerInstance(&w.writer->endpointEntity.head, handle, words, nullptr, worker) != 0;
    }
    bool write(ModelWriter &w, int32_t key, int32_t value)
    {
        int32_t reason = 0;
        const TestSample sample = {key, value};
        return PRESPsWriter_writeInternal(&w.writer->endpointEntity.head, &reason, -1, nullptr, nullptr, &sample,
                                          nullptr, worker) != 0;
    }
    bool dispose(ModelWriter &w, int32_t key)
    {
        int32_t reason = 0;
        const TestSample sample = {key, 0};
        return PRESPsWriter_disposeInternal(&w.writer->endpointEntity.head, &reason, nullptr, nullptr, &sample, nullptr,
                                            worker) != 0;
    }

    struct Queued {
        int32_t record;
        QELEventGeneratorEvent event;
    };
    std::vector<Queued> queue;
    std::vector<ModelWriter> model;
    int64_t participantAsserted = 0;
    ManualClock clock{1000, 0};
};

TEST_P(PsServiceModelWriterTimersTest, EachWriterLosesLivelinessOncePerLeaseItLetRunOut)
{
    const uint32_t seed = std::get<0>(GetParam());
    const KindMix &mix = kMixes[std::get<1>(GetParam())];
    std::mt19937 random(seed);
    const int64_t leases[] = {4, 6, 8, 14};
    std::ostringstream history;
    ASSERT_TRUE(enableWriter(mix.kinds[0], leases[random() % 4]));
    runUntil(toQuarters(clock.now()));
    for (int step = 0; step < 400; ++step) {
        const int64_t now = toQuarters(clock.now());
        const int op = (int)(random() % 13);
        if (op < 4) {
            ModelWriter &w = model[random() % model.size()];
            const int32_t key = (int32_t)(random() % 3);
            history << step << ": write " << (&w - model.data()) << " key " << key << " at " << now << "\n";
            ASSERT_TRUE(write(w, key, step)) << history.str();
            modelWrite(w, now);
            w.keys.insert(key);
        } else if (op < 5 && !model[step % model.size()].keys.empty()) {
            /* A dispose is a write of the instance's end: it asserts as a write does. */
            ModelWriter &w = model[step % model.size()];
            auto key = w.keys.begin();
            std::advance(key, random() % w.keys.size());
            history << step << ": dispose " << (&w - model.data()) << " key " << *key << " at " << now << "\n";
            ASSERT_TRUE(dispose(w, *key)) << history.str();
            modelWrite(w, now);
        } else if (op < 6) {
            history << step << ": participant asserts at " << now << "\n";
            const QELNtpTime at = clock.now();
            ASSERT_TRUE(PRESParticipant_updateLiveliness(participant, &at, worker));
            modelParticipantAssert(now);
        } else if (op < 12) {
            const int64_t by = 1 + (int64_t)(random() % 8);
            const bool late = random() % 4 == 0;
            history << step << ": advance " << by << " to " << now + by << (late ? " late" : "") << "\n";
            if (late && model.size() < 3 && random() % 2 == 0) {
                /* A writer enabled while the checks are held up: its search finds the others overdue. */
                clock.set(quarters(now + by));
                const int32_t kind = mix.kinds[model.size() % mix.kinds.size()];
                const int64_t lease = leases[random() % 4];
                history << step << ": enable writer " << model.size() << " kind " << kind << " lease " << lease
                        << " at " << now + by << "\n";
                ASSERT_TRUE(enableWriter(kind, lease)) << history.str();
            }
            runUntil(now + by, late);
        } else if (model.size() < 3) {
            const int32_t kind = mix.kinds[model.size() % mix.kinds.size()];
            const int64_t lease = leases[random() % 4];
            history << step << ": enable writer " << model.size() << " kind " << kind << " lease " << lease << " at "
                    << now << "\n";
            ASSERT_TRUE(enableWriter(kind, lease)) << history.str();
        }
        /* What the enabling and the writes posted runs at once when it is due now. */
        runUntil(toQuarters(clock.now()));
        for (size_t i = 0; i < model.size(); ++i) {
            const PRESPsLivelinessLostStatus &status = model[i].writer->statuses.livelinessLost;
            ASSERT_EQ(model[i].lost, status.totalCount)
                << "seed " << seed << " mix " << mix.name << " step " << step << " writer " << i << "\n"
                << history.str();
            /* Nobody takes the status: every change stays counted. */
            ASSERT_EQ(model[i].lost, status.totalCountChange) << history.str();
        }
    }
    /* Left silent past every lease, each writer that was alive is lost, and nothing is lost twice. */
    runUntil(toQuarters(clock.now()) + 40);
    int32_t lost = 0;
    for (size_t i = 0; i < model.size(); ++i) {
        lost += model[i].lost;
        EXPECT_FALSE(model[i].alive && model[i].kind != PRES_PS_LIVELINESS_AUTOMATIC);
        EXPECT_EQ(model[i].lost, model[i].writer->statuses.livelinessLost.totalCount)
            << "seed " << seed << " writer " << i << "\n"
            << history.str();
    }
    EXPECT_GT(lost, 0);
}

TEST_P(PsServiceModelWriterTimersTest, EachInstanceMissesItsOfferedDeadlineOncePerPeriodWithoutAWrite)
{
    const uint32_t seed = std::get<0>(GetParam());
    /* The mix picks the writers' deadlines: one short, one long, or both at once. */
    const int mixIndex = std::get<1>(GetParam());
    const std::vector<int64_t> deadlines = mixIndex == 0   ? std::vector<int64_t>{2}
                                           : mixIndex == 1 ? std::vector<int64_t>{5}
                                                           : std::vector<int64_t>{2, 3};
    std::mt19937 random(seed);
    std::ostringstream history;
    for (int64_t d : deadlines) {
        ASSERT_TRUE(enableWriter(PRES_PS_LIVELINESS_AUTOMATIC, 4, d));
    }
    runUntil(toQuarters(clock.now()));
    for (int step = 0; step < 400; ++step) {
        const int64_t now = toQuarters(clock.now());
        const int op = (int)(random() % 10);
        ModelWriter &w = model[random() % model.size()];
        const size_t index = (size_t)(&w - model.data());
        const int32_t key = (int32_t)(random() % 3);
        if (op < 3) {
            history << step << ": write " << index << " key " << key << " at " << now << "\n";
            ASSERT_TRUE(write(w, key, step)) << history.str();
            ModelInstance &i = instanceOf(w, key, now);
            if (i.handle.length == 0) {
                ASSERT_TRUE(registerInstance(w, key, &i.handle));
            }
            modelWriteInstance(i, now);
            modelWrite(w, now);
        } else if (op < 4) {
            history << step << ": register " << index << " key " << key << " at " << now << "\n";
            ModelInstance &i = instanceOf(w, key, now);
            ASSERT_TRUE(registerInstance(w, key, &i.handle)) << history.str();
            modelRegister(i, now);
        } else if (op < 5 && w.instances.count(key) != 0 && w.instances[key].registered) {
            history << step << ": dispose " << index << " key " << key << " at " << now << "\n";
            ASSERT_TRUE(dispose(w, key)) << history.str();
            w.instances[key].disposed = true;
            modelWrite(w, now);
        } else {
            const int64_t by = 1 + (int64_t)(random() % 8);
            history << step << ": advance " << by << " to " << now + by << "\n";
            runUntil(now + by);
        }
        runUntil(toQuarters(clock.now()));
        for (size_t n = 0; n < model.size(); ++n) {
            const PRESPsDeadlineMissedStatus &status = model[n].writer->statuses.offeredDeadlineMissed;
            ASSERT_EQ(model[n].missed, status.totalCount)
                << "seed " << seed << " deadlines " << mixIndex << " step " << step << " writer " << n << "\n"
                << history.str();
            ASSERT_EQ(model[n].missed, status.totalCountChange) << history.str();
            if (model[n].missed == 0) {
                continue;
            }
            /* Of the instances the last check found late, the handle names one. */
            bool named = false;
            for (int32_t late : model[n].lastMissed) {
                named = named || memcmp(model[n].instances[late].handle.keyHash, status.lastInstanceHandle.value,
                                        sizeof(status.lastInstanceHandle.value)) == 0;
            }
            ASSERT_TRUE(named) << "seed " << seed << " step " << step << " writer " << n << "\n" << history.str();
        }
    }
    /* The runs reach what they are for: deadlines missed. */
    int32_t missed = 0;
    for (const ModelWriter &w : model) {
        missed += w.missed;
    }
    EXPECT_GT(missed, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelWriterTimersTest,
                         ::testing::Combine(::testing::Range(1u, 5u), ::testing::Range(0, 3)));

} // namespace

namespace {

class PsServiceModelWriterTimersExampleTest : public PsServiceModelWriterTimersTest {};

/*
 * Two MANUAL_BY_PARTICIPANT writers, the first with a 2 s lease and the second with 1 s. A search that finds the
 * first overdue must still keep the second's shorter lease as the minimum: with 2 s the participant's assertions
 * every 1.5 s look enough for all of them, and the second writer's losses go unreported.
 */
TEST_F(PsServiceModelWriterTimersExampleTest, ASearchThatFindsAWriterOverdueStillKeepsTheSmallestLease)
{
    ASSERT_TRUE(enableWriter(PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT, 8));
    ASSERT_TRUE(enableWriter(PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT, 4));
    runUntil(toQuarters(clock.now()));
    /* The event thread is held up past both leases; a third writer's enabling asks for a search meanwhile. */
    clock.set(1003, 0);
    ASSERT_TRUE(enableWriter(PRES_PS_LIVELINESS_MANUAL_BY_PARTICIPANT, 12));
    runUntil(toQuarters(clock.now()), true);
    EXPECT_EQ(1, model[0].writer->statuses.livelinessLost.totalCount);
    EXPECT_EQ(1, model[1].writer->statuses.livelinessLost.totalCount);
    EXPECT_TRUE(
        PRESPsService_isBeforeI(service->minLeaseDurations[PRES_PS_SERVICE_MIN_PARTICIPANT_LEASE], QELNtpTime{1, 1}));
    /* The participant asserts every 1.5 s: the second writer lets its 1 s lease run out each time. */
    for (int32_t round = 0; round < 4; ++round) {
        const QELNtpTime at = clock.now();
        ASSERT_TRUE(PRESParticipant_updateLiveliness(participant, &at, worker));
        runUntil(toQuarters(clock.now()) + 6);
    }
    EXPECT_EQ(1, model[0].writer->statuses.livelinessLost.totalCount);
    EXPECT_EQ(5, model[1].writer->statuses.livelinessLost.totalCount);
}

} // namespace
