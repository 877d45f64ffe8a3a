#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsServiceMatch.h"
#include "pres/psservice/PsServiceModelReaderTime.h"
#include "pres/psservice/PsServiceTimers.h"
#include "support/ManualClock.h"
#include "support/PassiveGeneratorEvents.h"

/*
 * Seeded random runs of samples, disposes and unregisters of three instances from up to three remote writers of a
 * keyed reader (writers joining and leaving on the way), and of samples to a keyless reader, under a requested
 * deadline of half a second to one and a quarter, beside a model of each instance's state and of when its running
 * deadline period began. An ALIVE instance misses its deadline each period it goes without a sample, counted from
 * its last sample or its last miss; a disposed instance, or one its last registered writer unregistered, is not
 * checked until a sample makes it ALIVE again (a writer queue the application deletes changes no instance state).
 * A keyless reader, whose writer stays matched, misses once per period from its enabling on. The reader's deadline
 * events run when due, in time order, as the event thread would. After every step the requested deadline missed
 * status (total, change, last instance) and the listener's calls are compared with the model.
 */

namespace {

struct DeadlineHeard {
    int32_t calls = 0;
    PRESPsDeadlineMissedStatus last = {};
    int32_t changes = 0; /* summed over the calls */
};
DeadlineHeard g_deadlineHeard;

void readerDeadlineMissed(const void *, PRESLocalEndpoint *, const void *status, REDAWorker *)
{
    ++g_deadlineHeard.calls;
    g_deadlineHeard.last = *(const PRESPsDeadlineMissedStatus *)status;
    g_deadlineHeard.changes += g_deadlineHeard.last.totalCountChange;
}

const uint32_t kDeadlineMissedBit = 0x20u;

/* Seed, deadline period in quarter seconds, keyed, a listener that takes the status. */
class PsServiceModelReaderDeadlineTest
    : public PsReaderFixture,
      public ::testing::WithParamInterface<std::tuple<uint32_t, int64_t, bool, bool>> {
protected:
    void SetUp() override
    {
        g_deadlineHeard = DeadlineHeard();
        PsReaderFixture::SetUp();
        service->internalClock = &clock.parent;
        service->enabled = 1;
        savedMasks = PRESLog_g_masks;
        PRESLog_setMasks(0, 0);
    }
    void TearDown() override
    {
        PRESLog_setMasks(savedMasks.submoduleMask, savedMasks.verbosityMask);
        service->enabled = 0;
        PsReaderFixture::TearDown();
    }
    /*
     * One sample kept per instance: the history never fills. A writer that leaves and joins again is the
     * application's writer queue of the same GUID made anew, which numbers its samples from 1 again: a reader that
     * filters redundant samples would take them for copies of those it had, and the model knows no such copies.
     */
    void configureReader(PRESPsReaderProperty *p) override
    {
        p->qos.history.kind = 0;
        p->qos.history.depth = 1;
        ASSERT_TRUE(PRESPropertyQosPolicy_addStringProperty(&p->qos.property,
                                                            "dds.data_reader.state.filter_redundant_samples", "false"));
    }

    struct ModelInstance {
        bool alive = false;
        std::set<size_t> writers; /* registered with it */
        int64_t base = 0;         /* where its running deadline period began */
    };
    struct ModelWriter {
        MIGRtpsGuid guid;
        bool present = false;
    };

    QELBool send(size_t writer, uint8_t key, int32_t kind)
    {
        char sample[16] = {};
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(key + i);
        }
        /* An ending names its instance by handle or by the sample; either way it carries no data. */
        const bool byHandle = kind != 0 && endingsByHandle;
        const PRESPsReaderRemoteWriterSample in = {
            kind, byHandle ? nullptr : sample, {-1, 0}, byHandle ? handleOf(key) : PRESReaderQueueSampleInfoHandle{}};
        return PRESPsReader_addSampleToRemoteWriterQueue(&subject->endpointEntity.head, &in, &writers[writer].guid,
                                                         worker);
    }

    /* An ALIVE instance's period that ran out without a sample is a miss; the next one starts there. */
    void modelAdvance(int64_t now)
    {
        for (auto &entry : instances) {
            ModelInstance &i = entry.second;
            while (i.alive && i.base + period <= now) {
                i.base += period;
                ++missed;
                ++pendingChange;
                if (i.base > lastMissAt) {
                    lastMissAt = i.base;
                    lastMissed.clear();
                }
                if (i.base == lastMissAt) {
                    lastMissed.insert(entry.first);
                }
                missedAt.insert(i.base);
            }
        }
    }
    void collect()
    {
        for (const QELEventGeneratorEvent &event :
             PassiveGeneratorEvents_take((QELEventPassiveGenerator *)service->facade->eventGenerator,
                                         &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_DEADLINE].listener)) {
            queue.push_back(event);
        }
    }
    /* Runs every queued deadline event due by `until` in time order, the clock at its time. */
    void runUntil(int64_t until)
    {
        for (;;) {
            collect();
            auto next = queue.end();
            for (auto at = queue.begin(); at != queue.end(); ++at) {
                if (next == queue.end() || QELEvent_compareTime(&at->time, &next->time) < 0) {
                    next = at;
                }
            }
            if (next == queue.end() || PsServiceModelReader_toQuarters(next->time) > until) {
                break;
            }
            QELEventGeneratorEvent fired = *next;
            queue.erase(next);
            const int64_t at =
                std::max(PsServiceModelReader_toQuarters(fired.time), PsServiceModelReader_toQuarters(clock.now()));
            clock.set(PsServiceModelReader_quarters(at));
            modelAdvance(at);
            settle();
            const QELNtpTime now = PsServiceModelReader_quarters(at);
            QELNtpTime newTime = {0, 0};
            QELNtpTime newSnooze = {0, 0};
            const QELEventListener *listener = fired.listener;
            if (listener->onEvent(listener, &newTime, &newSnooze, &now, &fired.time, &fired.snooze, fired.storage,
                                  worker) != 0 &&
                !PRESPsService_isInfiniteTimeI(newTime)) {
                fired.time = newTime;
                fired.snooze = newSnooze;
                queue.push_back(fired);
            }
        }
        clock.set(PsServiceModelReader_quarters(until));
        modelAdvance(until);
        settle();
    }
    /* The misses found by one check are told in one call: the listener takes them all. */
    void settle()
    {
        if (pendingChange == 0) {
            return;
        }
        if (listening) {
            calls += (int32_t)missedAt.size();
            heardTotal = missed;
            pendingChange = 0;
        }
        missedAt.clear();
    }

    void compare(const std::string &where)
    {
        const PRESPsDeadlineMissedStatus &status = subject->statuses.requestedDeadlineMissed;
        std::ostringstream state;
        for (const auto &entry : instances) {
            state << "instance " << (int)entry.first << (entry.second.alive ? " alive" : " not alive") << " from "
                  << entry.second.base << ", writers";
            for (size_t w : entry.second.writers) {
                state << " " << w;
            }
            state << "\n";
        }
        if (missed != status.totalCount) {
            Loan loan;
            if (read(subject, loan)) {
                for (int32_t i = 0; i < loan.infoCount; ++i) {
                    state << "real: handle " << (int)loan.infos[i]->instanceHandle.value[0] << " state "
                          << loan.infos[i]->instanceState << "\n";
                }
                finish(subject, loan);
            }
        }
        ASSERT_EQ(missed, status.totalCount) << state.str() << where;
        ASSERT_EQ(listening ? 0 : missed, status.totalCountChange) << where;
        ASSERT_EQ(calls, g_deadlineHeard.calls) << where;
        if (listening && calls > 0) {
            ASSERT_EQ(heardTotal, g_deadlineHeard.last.totalCount) << where;
            ASSERT_EQ(missed, g_deadlineHeard.changes) << where;
        }
        if (missed == 0 || !keyed) {
            return;
        }
        bool named = false;
        for (uint8_t key : lastMissed) {
            named = named || memcmp(handleOf(key).value, status.lastInstanceHandle.value,
                                    sizeof(status.lastInstanceHandle.value)) == 0;
        }
        ASSERT_TRUE(named) << "the last instance handle\n" << where;
    }

    bool keyed = true;
    bool listening = false;
    bool endingsByHandle = false;
    int64_t period = 0;
    PRESPsReader *subject = nullptr;
    std::vector<ModelWriter> writers;
    std::map<uint8_t, ModelInstance> instances;
    int32_t missed = 0;
    int32_t pendingChange = 0;
    int32_t calls = 0;
    int32_t heardTotal = 0;
    int64_t lastMissAt = -1;
    std::set<uint8_t> lastMissed;
    std::set<int64_t> missedAt; /* the check times of the misses not yet settled */
    std::vector<QELEventGeneratorEvent> queue;
    PRESPsReaderStatusOperation listenerOperations[9] = {};
    QELLogModuleMasks savedMasks = {};
    ManualClock clock{100, 0};
};

TEST_P(PsServiceModelReaderDeadlineTest, EachAliveInstanceMissesItsRequestedDeadlineOncePerPeriodWithoutASample)
{
    const uint32_t seed = std::get<0>(GetParam());
    period = std::get<1>(GetParam());
    keyed = std::get<2>(GetParam());
    listening = std::get<3>(GetParam());
    std::mt19937 random(seed);
    std::ostringstream history;
    subject = reader(keyed ? 0x107u : 0x104u);
    ASSERT_NE(nullptr, subject);
    if (listening) {
        listenerOperations[0] = readerDeadlineMissed;
        subject->head.listener = listenerOperations;
        subject->head.listenerMask = kDeadlineMissedBit;
    }
    /* The keyless reader's event checks only while a writer is matched: one stays matched throughout. */
    subject->subscriptionMatched.currentCount = 1;
    for (uint32_t i = 0; i < 3; ++i) {
        writers.push_back({{{0x0A000001u, 2, 3 + i}, 0x102u}, false});
    }
    auto join = [&](size_t w) {
        ASSERT_TRUE(
            PRESPsReader_addRemoteWriterQueue(&subject->endpointEntity.head, &writers[w].guid, nullptr, worker));
        writers[w].present = true;
    };
    ASSERT_NO_FATAL_FAILURE(join(0));
    subject->head.deadlinePeriod = PsServiceModelReader_quarters(period);
    if (!keyed) {
        /* Enabling starts the keyless reader's deadline: its first period runs from then, sample or not. */
        const QELNtpTime enabledAt = clock.now();
        PRESPsReaderQueue_setFirstSampleTime(subject->enabled.queue, &enabledAt);
        instances[0].alive = true;
        instances[0].base = PsServiceModelReader_toQuarters(enabledAt);
    }
    ASSERT_TRUE(PRESPsService_updateDeadline(service, subject, 1, worker));
    runUntil(PsServiceModelReader_toQuarters(clock.now()));
    for (int step = 0; step < 300; ++step) {
        const int64_t now = PsServiceModelReader_toQuarters(clock.now());
        const int op = (int)(random() % 12);
        const size_t w = random() % writers.size();
        const uint8_t key = keyed ? (uint8_t)(1 + random() % 3) : 0;
        if (!writers[w].present) {
            if (op < 6) {
                history << step << ": writer " << w << " joins at " << now << "\n";
                ASSERT_NO_FATAL_FAILURE(join(w)) << history.str();
            }
        } else if (op < 4) {
            history << step << ": sample from " << w << " key " << (int)key << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 0)) << history.str();
            ModelInstance &i = instances[key];
            i.alive = true;
            i.writers.insert(w);
            i.base = now;
        } else if (op < 5 && keyed && instances[key].writers.count(w) != 0) {
            endingsByHandle = random() % 2 == 0;
            history << step << ": dispose from " << w << " key " << (int)key << (endingsByHandle ? " by handle" : "")
                    << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 1)) << history.str();
            instances[key].alive = false;
        } else if (op < 6 && keyed && instances[key].writers.count(w) != 0) {
            endingsByHandle = random() % 2 == 0;
            history << step << ": unregister from " << w << " key " << (int)key << (endingsByHandle ? " by handle" : "")
                    << " at " << now << "\n";
            ASSERT_TRUE(send(w, key, 2)) << history.str();
            ModelInstance &i = instances[key];
            i.writers.erase(w);
            i.alive = i.alive && !i.writers.empty();
        } else if (op < 7 && keyed) {
            history << step << ": writer " << w << " leaves at " << now << "\n";
            ASSERT_EQ(PRES_PS_SERVICE_RETCODE_OK,
                      PRESPsReader_deleteRemoteWriterQueue(&subject->endpointEntity.head, &writers[w].guid, worker))
                << history.str();
            writers[w].present = false;
            /* The application's own writer leaves its instances as they were: it takes only its links to them. */
            for (auto &entry : instances) {
                entry.second.writers.erase(w);
            }
        } else {
            const int64_t by = 1 + (int64_t)(random() % 6);
            history << step << ": advance " << by << " to " << now + by << "\n";
            runUntil(now + by);
        }
        runUntil(PsServiceModelReader_toQuarters(clock.now()));
        std::ostringstream where;
        where << "seed " << seed << " period " << period << (keyed ? " keyed" : " keyless")
              << (listening ? " listening" : "") << " step " << step << "\n"
              << history.str();
        ASSERT_NO_FATAL_FAILURE(compare(where.str()));
    }
    /* The runs reach what they are for: deadlines missed. */
    EXPECT_GT(missed, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, PsServiceModelReaderDeadlineTest,
                         ::testing::Combine(::testing::Range(1u, 4u), ::testing::Values(2, 5), ::testing::Bool(),
                                            ::testing::Bool()));

} // namespace

namespace {

class PsServiceModelReaderDeadlineExampleTest : public PsServiceModelReaderDeadlineTest {};

/*
 * Two writers keep instance 2 alive; the first ends it with the application's sample and no handle. The sample only
 * names the instance: read as data it would hand the application a sample nobody wrote and, as a sample, restart
 * the instance's requested deadline.
 */
TEST_F(PsServiceModelReaderDeadlineExampleTest, AnEndingThatNamesItsInstanceBySampleCarriesNoData)
{
    const struct {
        const char *name;
        int32_t kind;
        int32_t instanceState; /* of the instance after the ending */
        int32_t missedBy404;   /* the data came at 400, the ending at 402, the period is 1 s */
    } cases[] = {
        {"unregister", 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, 1},
        {"dispose", 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 0},
    };
    period = 4;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        writers.clear();
        queue.clear();
        clock.set(100, 0);
        subject = reader(c.kind == 2 ? 0x107u : 0x207u);
        ASSERT_NE(nullptr, subject);
        for (uint32_t i = 0; i < 2; ++i) {
            writers.push_back({{{0x0A000001u, 2, 3 + i}, 0x102u}, true});
            ASSERT_TRUE(
                PRESPsReader_addRemoteWriterQueue(&subject->endpointEntity.head, &writers[i].guid, nullptr, worker));
        }
        subject->head.deadlinePeriod = PsServiceModelReader_quarters(period);
        ASSERT_TRUE(PRESPsService_updateDeadline(service, subject, 1, worker));
        ASSERT_TRUE(send(0, 2, 0));
        ASSERT_TRUE(send(1, 2, 0));
        Loan loan;
        ASSERT_TRUE(take(subject, loan));
        ASSERT_EQ(1, loan.infoCount); /* one sample kept per instance */
        finish(subject, loan);
        runUntil(402);

        char sample[16] = {};
        for (int i = 0; i < 12; ++i) {
            sample[i] = (char)(2 + i);
        }
        const PRESPsReaderRemoteWriterSample ending = {c.kind, sample, {-1, 0}, {}};
        ASSERT_TRUE(PRESPsReader_addSampleToRemoteWriterQueue(&subject->endpointEntity.head, &ending, &writers[0].guid,
                                                              worker));
        runUntil(404);
        EXPECT_EQ(c.missedBy404, subject->statuses.requestedDeadlineMissed.totalCount);
        /* What the application can take: no data, and the instance's new state only when it changed. */
        int32_t valid = 0;
        int32_t infos = 0;
        int32_t state = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        if (take(subject, loan)) {
            for (int32_t i = 0; i < loan.infoCount; ++i) {
                valid += loan.infos[i]->validData != 0 ? 1 : 0;
                state = loan.infos[i]->instanceState;
            }
            infos = loan.infoCount;
            finish(subject, loan);
        }
        EXPECT_EQ(0, valid);
        EXPECT_EQ(c.instanceState == PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE ? 0 : 1, infos);
        EXPECT_EQ(c.instanceState, state);
    }
}

} // namespace
