#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pres/readerqueue/CollatorReceiveFixture.h"
#include "support/FailingHeap.h"

/*
 * The keyed reader queue short of memory: made with pools that start at one
 * record and grow, so that storing, reading and installing conditions reach
 * the heap; after each failure the queue holds what it held before (checked
 * against a model of its polled samples), and works again once memory is
 * back.
 */
namespace {

int ReaderQueueCollatorAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class ReaderQueueCollatorAllocationFailureQuiet {
public:
    ReaderQueueCollatorAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(ReaderQueueCollatorAllocationFailure_drop);
    }
    ~ReaderQueueCollatorAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

/* Passes samples whose key octet is odd. */
QELBool ReaderQueueCollatorAllocationFailure_odd(void *, void *, void *, const void *sample,
                                                 const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0;
}

const int32_t ReaderQueueCollatorAllocationFailure_depth = 2;

/* Keep-last of depth 2, every pool from one record up by one at a time, two query-condition slots. */
PRESCstReaderCollatorProperty ReaderQueueCollatorAllocationFailure_property(int32_t reliability, bool orderedAccess,
                                                                            bool redundancyFilter = false)
{
    const PRESReaderQueueAllocation one = {1, -1, 1};
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = reliability;
    property.history.kind = 0;
    property.history.depth = ReaderQueueCollatorAllocationFailure_depth;
    property.sampleAllocation = one;
    property.instanceAllocation = one;
    property.totalInstanceAllocation = one;
    property.infoAllocation = one;
    property.outstandingReadAllocation = one;
    property.remoteWriterPerInstanceAllocation = one;
    property.maxQueryConditionFilters = 2;
    property.presentation.orderedAccess = orderedAccess ? QEL_TRUE : QEL_FALSE;
    if (redundancyFilter) {
        /* The samples of every writer of a virtual writer, each once. */
        property.virtualWriterMode = 1;
    }
    return property;
}

/* A bench with one writer, the odd-key condition in slot 1, and a model of what the queue holds. */
struct ReaderQueueCollatorAllocationFailureBench {
    CollatorReceiveBench bench;
    PRESCstReaderCollatorRemoteWriterQueue *writer = nullptr;
    std::vector<int> model; /* the polled entries' keys, in polled order */
    int64_t nextSn = 1;

    ReaderQueueCollatorAllocationFailureBench(int32_t reliability, bool orderedAccess, bool redundancyFilter = false)
        : bench(ReaderQueueCollatorAllocationFailure_property(reliability, orderedAccess, redundancyFilter))
    {
        if (bench.collator == nullptr) {
            return;
        }
        if (redundancyFilter) {
            EXPECT_TRUE(PRESCstReaderCollator_createVirtualState(bench.collator, nullptr));
        }
        writer = bench.writer(1);
        uint32_t changes[33] = {};
        EXPECT_TRUE(PRESCstReaderCollator_setQueryCondition(bench.collator, 1, nullptr, nullptr, nullptr, nullptr,
                                                            ReaderQueueCollatorAllocationFailure_odd, nullptr, 0,
                                                            QEL_FALSE, changes));
    }

    /* The model after storing a sample of key: keep-last pushes the instance's oldest sample out. */
    static std::vector<int> stored(std::vector<int> model, int key)
    {
        if (std::count(model.begin(), model.end(), key) >= ReaderQueueCollatorAllocationFailure_depth) {
            model.erase(std::find(model.begin(), model.end(), key));
        }
        model.push_back(key);
        return model;
    }

    /* Receives the next sample of key (numbered in order); whether it was stored. */
    bool store(int key)
    {
        const int64_t sn = nextSn++;
        const CollatorReceiveBench::Result out = bench.receive(writer, bench.data((uint8_t)key, sn), sn);
        return out.result && out.dataAvailable && out.lostCount == 0 && out.rejectedCount == 0;
    }

    /* The slot's passing samples' keys, ascending; the samples without data pass every condition. */
    std::vector<int> passing(int32_t slot)
    {
        std::vector<int> keys;
        PRESCstReaderCollatorQueryConditionIterator iterator;
        for (PRESCstReaderCollatorSample *sample =
                 PRESCstReaderCollator_getFirstQueryConditionSample(&iterator, bench.collator, slot, nullptr);
             sample != nullptr;
             sample = PRESCstReaderCollator_getNextQueryConditionSample(&iterator, bench.collator, slot, nullptr)) {
            if (sample->hasData) {
                keys.push_back(static_cast<unsigned char *>(sample->userSample)[0]);
            }
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    static std::vector<int> oddOf(std::vector<int> keys)
    {
        keys.erase(std::remove_if(keys.begin(), keys.end(), [](int key) { return (key & 1) == 0; }), keys.end());
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    /* The keys of the polled entries with data, in polled order; the count of those without. */
    std::vector<int> polledData(int32_t *withoutData = nullptr) const
    {
        std::vector<int> keys;
        int32_t without = 0;
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            const PRESCstReaderCollatorSample *first =
                reinterpret_cast<const PRESCstReaderCollatorSample *>(REDAInlineList_getFirst(&e->samples));
            if (first->hasData) {
                keys.push_back(static_cast<const unsigned char *>(first->userSample)[0]);
            } else {
                ++without;
            }
        }
        if (withoutData != nullptr) {
            *withoutData = without;
        }
        return keys;
    }

    /* The keys of every polled sample with data, entry by entry. */
    std::vector<int> polledSamples() const
    {
        std::vector<int> keys;
        for (PRESCstReaderCollatorEntry *e = bench.collator->entryListHead; e != nullptr; e = e->nextPolled) {
            for (REDAInlineListNode *n = REDAInlineList_getFirst(&e->samples); n != nullptr; n = n->next) {
                const PRESCstReaderCollatorSample *sample = reinterpret_cast<const PRESCstReaderCollatorSample *>(n);
                if (sample->hasData) {
                    keys.push_back(static_cast<const unsigned char *>(sample->userSample)[0]);
                }
            }
        }
        return keys;
    }

    /*
     * The queue holds the model: its polled entries, its counts and, unless told otherwise, its condition's samples
     * (local samples are not evaluated by the conditions).
     */
    void expectModel(const char *when, uint64_t k, bool withCondition = true)
    {
        int32_t withoutData = 0;
        EXPECT_EQ(polledData(&withoutData), model) << when << " k " << k;
        const int32_t held = (int32_t)model.size() + withoutData;
        EXPECT_EQ(bench.collator->cachedSampleCount, (int32_t)model.size()) << when << " k " << k;
        EXPECT_EQ(bench.collator->entrySampleCount, held) << when << " k " << k;
        if (withCondition) {
            EXPECT_EQ(passing(1), oddOf(model)) << when << " k " << k;
        }
    }

    /* Takes everything: the keys of the samples with valid data, in the order given. */
    std::vector<int> takeAll()
    {
        CollatorReceiveLoan loan;
        std::vector<int> keys;
        if (!bench.take(loan)) {
            return keys;
        }
        for (int32_t i = 0; i < loan.dataCount; ++i) {
            if (loan.infos[i]->validData) {
                keys.push_back(static_cast<unsigned char *>(loan.data[i])[0]);
            }
        }
        bench.finish(loan);
        return keys;
    }
};

TEST(ReaderQueueCollatorAllocationFailure, CreationFailsWhole)
{
    for (bool andAllLater : {false, true}) {
        for (int shape = 0; shape < 3; ++shape) {
            /* Ordered access; instance member nodes; the redundancy filter's virtual state. */
            const bool orderedAccess = shape != 1;
            const bool redundancyFilter = shape == 2;
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                CollatorFakeType type;
                int reader = 0;
                const PRESCstReaderCollatorProperty property = ReaderQueueCollatorAllocationFailure_property(
                    PRES_READER_QUEUE_RELIABILITY_RELIABLE, orderedAccess, redundancyFilter);
                PRESCstReaderCollator *collator;
                QELBool virtualState = QEL_TRUE;
                bool fired;
                {
                    ReaderQueueCollatorAllocationFailureQuiet quiet;
                    FailingHeapScope scope(k, andAllLater);
                    collator =
                        PRESCstReaderCollator_new(&property, &reader, &type.plugin, nullptr, nullptr, nullptr, &reader);
                    if (collator != nullptr && redundancyFilter) {
                        virtualState = PRESCstReaderCollator_createVirtualState(collator, nullptr);
                    }
                    fired = scope.end();
                }
                EXPECT_TRUE((collator != nullptr && virtualState) || fired) << "k " << k;
                if (collator != nullptr) {
                    if (!virtualState) {
                        ReaderQueueCollatorAllocationFailureQuiet quiet;
                        EXPECT_TRUE(PRESCstReaderCollator_createVirtualState(collator, nullptr)) << "k " << k;
                    }
                    EXPECT_NE(CollatorAdmitFixture_writer(collator, 1), nullptr) << "k " << k;
                }
                PRESCstReaderCollator_delete(collator);
                return fired;
            });
            EXPECT_GT(reached, 20u);
        }
    }
}

/*
 * A sample stored short of memory: a new instance, a further sample of an instance, a sample that replaces the
 * instance's oldest under keep-last. Either it is stored whole, or the queue holds what it held; the next store
 * with memory back succeeds, and a take returns what the model says.
 */
TEST(ReaderQueueCollatorAllocationFailure, AStoreShortOfMemoryKeepsWhatTheQueueHeld)
{
    struct Case {
        const char *name;
        std::vector<int> before;
        int key;
    };
    const Case cases[] = {
        {"new instance", {1, 2, 3, 4}, 5},
        {"further sample", {1, 2, 3, 4}, 1},
        {"replacing the oldest", {1, 2, 3, 4, 1}, 1},
    };
    for (int32_t reliability : {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        for (bool andAllLater : {false, true}) {
            for (bool redundancyFilter : {false, true}) {
                for (const Case &c : cases) {
                    SCOPED_TRACE(c.name);
                    SCOPED_TRACE(reliability);
                    SCOPED_TRACE(redundancyFilter);
                    const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                        ReaderQueueCollatorAllocationFailureQuiet quiet;
                        ReaderQueueCollatorAllocationFailureBench b(reliability, true, redundancyFilter);
                        EXPECT_NE(b.bench.collator, nullptr);
                        if (b.bench.collator == nullptr) {
                            return false;
                        }
                        for (int key : c.before) {
                            EXPECT_TRUE(b.store(key));
                            b.model = b.stored(b.model, key);
                        }
                        bool stored;
                        bool fired;
                        {
                            FailingHeapScope scope(k, andAllLater);
                            stored = b.store(c.key);
                            fired = scope.end();
                        }
                        if (stored) {
                            b.model = b.stored(b.model, c.key);
                        } else {
                            EXPECT_TRUE(fired) << "k " << k;
                        }
                        b.expectModel("after the armed store", k);
                        EXPECT_TRUE(b.store(c.key + 10)) << "k " << k;
                        b.model = b.stored(b.model, c.key + 10);
                        b.expectModel("after the next store", k);
                        EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                        return fired;
                    });
                    EXPECT_GT(reached, 0u);
                }
            }
        }
    }
}

/* A read or take short of memory, beside an outstanding loan: nothing is lent and nothing is marked read. */
TEST(ReaderQueueCollatorAllocationFailure, AReadOrTakeShortOfMemoryLendsNothing)
{
    struct Reading {
        CollatorReceiveLoan held; /* a loan kept open: the next one needs arrays of its own */
        CollatorReceiveLoan loan;
        QELBool lent = QEL_FALSE;
        int32_t status = -1;
        std::vector<int> keys;
    };
    auto fill = [](ReaderQueueCollatorAllocationFailureBench &b, Reading &r) {
        for (int key : {1, 2, 3, 1}) {
            EXPECT_TRUE(b.store(key));
            b.model = b.stored(b.model, key);
        }
        uint32_t mask = 0;
        EXPECT_TRUE(PRESCstReaderCollator_read(b.bench.collator, nullptr, &r.held.data, &r.held.dataCount,
                                               &r.held.infos, &r.held.infoCount, nullptr, 1, 0xFFFFFFFFu, 0xFFFFFFFFu,
                                               0xFFFFFFFFu, -1, nullptr, &mask, b.bench.changes));
    };
    /* Every sample, or (slot 1) those the odd-key condition passes. */
    int32_t slot = -1;
    auto readAll = [&slot](ReaderQueueCollatorAllocationFailureBench &b, Reading &r, bool take) {
        uint32_t mask = 0;
        r.lent = (take ? PRESCstReaderCollator_take : PRESCstReaderCollator_read)(
            b.bench.collator, nullptr, &r.loan.data, &r.loan.dataCount, &r.loan.infos, &r.loan.infoCount, &r.status, -1,
            0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, slot, nullptr, &mask, b.bench.changes);
        for (int32_t i = 0; r.lent && i < r.loan.dataCount; ++i) {
            r.keys.push_back(static_cast<unsigned char *>(r.loan.data[i])[0]);
        }
    };
    for (int32_t readSlot : {-1, 1}) {
        slot = readSlot;
        for (bool take : {false, true}) {
            /* What the same read lends and leaves with memory to spare. */
            Reading expected;
            std::vector<int> expectedAfter;
            {
                ReaderQueueCollatorAllocationFailureQuiet quiet;
                ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true);
                fill(b, expected);
                readAll(b, expected, take);
                ASSERT_TRUE(expected.lent);
                ASSERT_FALSE(expected.keys.empty());
                b.bench.finish(expected.loan);
                b.bench.finish(expected.held);
                expectedAfter = b.bench.polledKeys();
            }
            for (bool andAllLater : {false, true}) {
                const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                    ReaderQueueCollatorAllocationFailureQuiet quiet;
                    ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true);
                    Reading r;
                    fill(b, r);
                    bool fired;
                    {
                        FailingHeapScope scope(k, andAllLater);
                        readAll(b, r, take);
                        fired = scope.end();
                    }
                    if (r.lent && r.status == PRES_PS_READER_QUEUE_STATUS_OK) {
                        EXPECT_EQ(r.keys, expected.keys) << "k " << k;
                        b.bench.finish(r.loan);
                        b.bench.finish(r.held);
                        EXPECT_EQ(b.bench.polledKeys(), expectedAfter) << "k " << k;
                    } else if (r.lent) {
                        /* Short of sample information records: the first samples are lent, the others stay. */
                        EXPECT_EQ(r.status, PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES) << "k " << k;
                        EXPECT_TRUE(fired) << "k " << k;
                        EXPECT_LT(r.keys.size(), expected.keys.size()) << "k " << k;
                        EXPECT_TRUE(std::equal(r.keys.begin(), r.keys.end(), expected.keys.begin())) << "k " << k;
                        b.bench.finish(r.loan);
                        b.bench.finish(r.held);
                        std::vector<int> all = take ? r.keys : std::vector<int>();
                        const std::vector<int> rest = b.takeAll();
                        all.insert(all.end(), rest.begin(), rest.end());
                        std::vector<int> model = b.model;
                        if (slot >= 0) {
                            /* Lent from the condition's samples, in the condition's order. */
                            std::sort(all.begin(), all.end());
                            std::sort(model.begin(), model.end());
                        }
                        EXPECT_EQ(all, model) << "k " << k;
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                        EXPECT_EQ(r.loan.infos, nullptr) << "k " << k;
                        b.bench.finish(r.held);
                        b.expectModel("after the failed read", k);
                        /* With memory back the same read lends what it would have. */
                        Reading again;
                        readAll(b, again, take);
                        EXPECT_EQ(again.keys, expected.keys) << "k " << k;
                        b.bench.finish(again.loan);
                        EXPECT_EQ(b.bench.polledKeys(), expectedAfter) << "k " << k;
                    }
                    return fired;
                });
                EXPECT_GT(reached, 0u);
            }
        }
    }
}

/*
 * A condition installed over held samples short of memory: the call fails, the slot stays installed with the
 * samples filed so far (the reader still serves every sample without the condition), later samples are filed as
 * usual, and the condition removed and installed again files every passing sample.
 */
TEST(ReaderQueueCollatorAllocationFailure, AQueryConditionShortOfMemoryKeepsWhatItFiled)
{
    for (bool orderedAccess : {true, false}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueCollatorAllocationFailureQuiet quiet;
                ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, orderedAccess);
                for (int key : {1, 2, 3, 5, 1, 7}) {
                    EXPECT_TRUE(b.store(key));
                    b.model = b.stored(b.model, key);
                }
                uint32_t changes[33] = {};
                auto install = [&] {
                    return PRESCstReaderCollator_setQueryCondition(b.bench.collator, 0, nullptr, nullptr, nullptr,
                                                                   nullptr, ReaderQueueCollatorAllocationFailure_odd,
                                                                   nullptr, 0, QEL_FALSE, changes);
                };
                QELBool installed;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    installed = install();
                    fired = scope.end();
                }
                uint32_t masks[33] = {};
                PRESCstReaderCollator_getQueryConditionStateMasks(b.bench.collator, masks);
                EXPECT_EQ(masks[0], 3u) << "k " << k;
                const std::vector<int> odd = b.oddOf(b.model);
                const std::vector<int> filed = b.passing(0);
                if (installed) {
                    EXPECT_EQ(filed, odd) << "k " << k;
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                    EXPECT_LT(filed.size(), odd.size()) << "k " << k;
                    EXPECT_TRUE(std::includes(odd.begin(), odd.end(), filed.begin(), filed.end())) << "k " << k;
                }
                b.expectModel("after the armed install", k);
                EXPECT_TRUE(b.store(9));
                b.model = b.stored(b.model, 9);
                const std::vector<int> later = b.passing(0);
                EXPECT_EQ(std::count(later.begin(), later.end(), 9), 1) << "k " << k;
                PRESCstReaderCollator_removeQueryCondition(b.bench.collator, 0);
                EXPECT_TRUE(b.passing(0).empty()) << "k " << k;
                EXPECT_TRUE(install()) << "k " << k;
                EXPECT_EQ(b.passing(0), b.oddOf(b.model)) << "k " << k;
                b.expectModel("after installing again", k);
                /* Without ordered access a take goes instance by instance. */
                std::vector<int> taken = b.takeAll();
                std::vector<int> expected = b.model;
                if (!orderedAccess) {
                    std::stable_sort(expected.begin(), expected.end());
                }
                EXPECT_EQ(taken, expected) << "k " << k;
                EXPECT_TRUE(b.passing(0).empty()) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

/*
 * A reliable writer's samples wait for the one missing before them; the store that closes the gap commits them
 * all. Short of memory, a sample whose instance cannot be made is dropped and reported lost and rejected (the
 * committal goes on with the next); every other sample is committed once, in order, now or when the next comes.
 */
TEST(ReaderQueueCollatorAllocationFailure, AGapClosedShortOfMemoryDropsOnlyWhatItReports)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueCollatorAllocationFailureQuiet quiet;
            ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_RELIABLE, true);
            for (int64_t sn : {2, 3, 4}) {
                const CollatorReceiveBench::Result out =
                    b.bench.receive(b.writer, b.bench.data((uint8_t)(sn + 10), sn), 1);
                EXPECT_TRUE(out.result);
                EXPECT_FALSE(out.dataAvailable);
            }
            EXPECT_EQ(b.writer->queuedSampleCount, 3);
            CollatorReceiveBench::Result out;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                out = b.bench.receive(b.writer, b.bench.data(11, 1), 1);
                fired = scope.end();
            }
            EXPECT_EQ(out.lostCount, out.rejectedCount) << "k " << k;
            EXPECT_TRUE(out.lostCount == 0 || fired) << "k " << k;
            const int32_t lost = out.lostCount;
            /* The protocol hands the sample on again only while the writer still waits for it. */
            if (REDASequenceNumber_toInt64(&b.writer->firstRelevantSn) <= 1) {
                out = b.bench.receive(b.writer, b.bench.data(11, 1), 1);
                EXPECT_EQ(out.lostCount, 0) << "k " << k;
            }
            b.bench.receive(b.writer, b.bench.data(15, 5), REDASequenceNumber_toInt64(&b.writer->firstRelevantSn));
            EXPECT_EQ(b.writer->queuedSampleCount, 0) << "k " << k;
            const std::vector<int> all = {11, 12, 13, 14, 15};
            const std::vector<int> polled = b.polledData();
            EXPECT_TRUE(std::includes(all.begin(), all.end(), polled.begin(), polled.end())) << "k " << k;
            EXPECT_EQ(all.size() - polled.size(), (size_t)lost) << "k " << k;
            b.model = polled;
            b.expectModel("after the gap closed", k);
            EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/* A dispose received short of memory: the instance is disposed or stays alive, and a later dispose disposes it. */
TEST(ReaderQueueCollatorAllocationFailure, ADisposeShortOfMemoryLeavesTheInstanceWhole)
{
    for (int32_t change : {1, 2}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueCollatorAllocationFailureQuiet quiet;
                ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true);
                for (int key : {1, 2, 3, 4, 1}) {
                    EXPECT_TRUE(b.store(key));
                    b.model = b.stored(b.model, key);
                }
                const int32_t alive = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
                const int32_t after = change == 2 ? PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED
                                                  : PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    b.bench.receive(b.writer, b.bench.statusChange(1, b.nextSn, change), b.nextSn);
                    fired = scope.end();
                }
                ++b.nextSn;
                const PRESCstReaderCollatorInstanceEntry *instance = b.bench.instanceOf(1);
                EXPECT_NE(instance, nullptr) << "k " << k;
                if (instance != nullptr) {
                    EXPECT_TRUE(instance->instanceState == alive || instance->instanceState == after)
                        << "k " << k << " state " << instance->instanceState;
                }
                /* The change's own entry carries no valid data: the samples with data are the model's. */
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                b.model.clear();
                b.bench.receive(b.writer, b.bench.statusChange(1, b.nextSn, change), b.nextSn);
                ++b.nextSn;
                instance = b.bench.instanceOf(1);
                if (instance != nullptr) {
                    EXPECT_EQ(instance->instanceState, after) << "k " << k;
                }
                b.takeAll();
                EXPECT_TRUE(b.store(2)) << "k " << k;
                b.model = {2};
                b.expectModel("after the changes", k);
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

/*
 * Remote writers made short of memory are made whole or not at all; a writer that leaves afterwards takes its
 * waiting samples with it and leaves its instances without writers, the committed samples staying.
 */
TEST(ReaderQueueCollatorAllocationFailure, RemoteWritersAreMadeWholeOrNotAtAll)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueCollatorAllocationFailureQuiet quiet;
            ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_RELIABLE, true);
            /* Writer 1: key 5 committed, then two samples that wait for the one missing before them. */
            b.bench.receive(b.writer, b.bench.data(5, 1), 1);
            for (int64_t sn : {3, 4}) {
                b.bench.receive(b.writer, b.bench.data((uint8_t)sn, sn), 2);
            }
            EXPECT_EQ(b.writer->queuedSampleCount, 2);
            PRESCstReaderCollatorRemoteWriterQueue *others[3] = {};
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                for (uint32_t i = 0; i < 3; ++i) {
                    others[i] = b.bench.writer(2 + i);
                }
                fired = scope.end();
            }
            for (uint32_t i = 0; i < 3; ++i) {
                if (others[i] == nullptr) {
                    EXPECT_TRUE(fired) << "k " << k;
                    others[i] = b.bench.writer(2 + i);
                    EXPECT_NE(others[i], nullptr) << "k " << k;
                }
            }
            EXPECT_EQ(b.bench.collator->remoteWriterCount, 4) << "k " << k;
            EXPECT_TRUE(b.bench.receive(others[0], b.bench.data(7, 1), 1).dataAvailable) << "k " << k;
            uint32_t mask = 0;
            const QELNtpTime now = {20, 0};
            PRESCstReaderCollator_returnRemoteWriterQueue(b.bench.collator, b.writer, &mask, b.bench.changes, &now,
                                                          &now, QEL_TRUE);
            b.model = {5, 7};
            EXPECT_EQ(b.bench.collator->remoteWriterCount, 3) << "k " << k;
            b.expectModel("after the writers changed", k);
            const PRESCstReaderCollatorInstanceEntry *instance = b.bench.instanceOf(5);
            EXPECT_NE(instance, nullptr) << "k " << k;
            if (instance != nullptr) {
                EXPECT_EQ(instance->instanceState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS) << "k " << k;
            }
            EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
}

/*
 * A batch stored short of memory: either it is refused whole (a best-effort sample refused is counted lost by the
 * reader, a reliable one sent again), or its samples are stored in order, each once, but for those it reports lost
 * (an instance that cannot be made). Never is a sample dropped uncounted. The next sample is stored, and a take
 * returns what the queue holds.
 */
TEST(ReaderQueueCollatorAllocationFailure, ABatchShortOfMemoryDropsOnlyWhatItReports)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueCollatorAllocationFailureQuiet quiet;
            ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true);
            EXPECT_TRUE(b.store(2));
            CollatorReceiveBatch batch({1, 3, 1, 5, 7});
            CollatorReceiveBench::Result out;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                out = b.bench.receive(b.writer, batch.received(10, 5, 2), 2);
                fired = scope.end();
            }
            const std::vector<int> all = {2, 1, 3, 1, 5, 7};
            const std::vector<int> held = b.polledSamples();
            if (out.result) {
                EXPECT_TRUE(out.lostCount == 0 || fired) << "k " << k;
                /* The samples held are those of the batch in order, less the ones reported lost. */
                size_t next = 0;
                for (int key : held) {
                    while (next < all.size() && all[next] != key) {
                        ++next;
                    }
                    EXPECT_LT(next++, all.size()) << "k " << k;
                }
                EXPECT_EQ(held.size() + (size_t)out.lostCount, all.size()) << "k " << k;
            } else {
                EXPECT_TRUE(fired) << "k " << k;
                EXPECT_EQ(held, std::vector<int>{2}) << "k " << k;
            }
            EXPECT_EQ(b.bench.collator->cachedSampleCount, (int32_t)held.size()) << "k " << k;
            /* A condition that could not file a sample for lack of memory goes without it; the sample stays. */
            const std::vector<int> odd = b.oddOf(held);
            const std::vector<int> filed = b.passing(1);
            EXPECT_TRUE(std::includes(odd.begin(), odd.end(), filed.begin(), filed.end())) << "k " << k;
            EXPECT_TRUE(fired || filed == odd) << "k " << k;
            b.nextSn = 15;
            EXPECT_TRUE(b.store(9)) << "k " << k;
            std::vector<int> expected = held;
            expected.push_back(9);
            EXPECT_EQ(b.polledSamples(), expected) << "k " << k;
            EXPECT_EQ(b.takeAll(), expected) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 10u);
    }
}

QELBool ReaderQueueCollatorAllocationFailure_copy(void *destination, const void *source, void *)
{
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

/* A local sample (the reader's own writer's) added short of memory: added whole, or the queue holds what it held. */
TEST(ReaderQueueCollatorAllocationFailure, ALocalSampleShortOfMemoryKeepsWhatTheQueueHeld)
{
    const MIGRtpsGuid local = VirtualWriterFixture_guid(5, 0xBBu);
    auto add = [&local](ReaderQueueCollatorAllocationFailureBench &b, uint8_t key, QELBool *lost) {
        QELBool available = QEL_FALSE;
        QELBool rejected = QEL_FALSE;
        int32_t lostReason = 0, rejectedReason = 0;
        PRESCstReaderCollatorKeyHash rejectedInstance = {};
        char sample[16] = {(char)key};
        const PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(key);
        const QELNtpTime now = {10, 0};
        uint32_t mask = 0;
        const QELBool added = PRESCstReaderCollator_addSample(
            b.bench.collator, &available, lost, &lostReason, &rejected, &rejectedReason, &rejectedInstance,
            ReaderQueueCollatorAllocationFailure_copy, sample, nullptr, &local, &keyHash, nullptr,
            PRES_CST_READER_COLLATOR_ADD_DATA, &now, &now, &mask, b.bench.changes, nullptr);
        return added && available && !rejected;
    };
    for (uint8_t key : {1, 5}) {
        for (bool andAllLater : {false, true}) {
            const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                ReaderQueueCollatorAllocationFailureQuiet quiet;
                ReaderQueueCollatorAllocationFailureBench b(PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, true);
                for (int before : {1, 2, 3, 4}) {
                    QELBool lost = QEL_FALSE;
                    EXPECT_TRUE(add(b, (uint8_t)before, &lost));
                    b.model = b.stored(b.model, before);
                }
                QELBool lost = QEL_FALSE;
                bool added;
                bool fired;
                {
                    FailingHeapScope scope(k, andAllLater);
                    added = add(b, key, &lost);
                    fired = scope.end();
                }
                if (added) {
                    b.model = b.stored(b.model, key);
                } else {
                    EXPECT_TRUE(fired) << "k " << k;
                }
                b.expectModel("after the armed add", k, false);
                lost = QEL_FALSE;
                EXPECT_TRUE(add(b, 7, &lost)) << "k " << k;
                b.model = b.stored(b.model, 7);
                b.expectModel("after the next add", k, false);
                EXPECT_EQ(b.takeAll(), b.model) << "k " << k;
                return fired;
            });
            EXPECT_GT(reached, 0u);
        }
    }
}

/* Only a failure for want of records refuses a sample: a payload that cannot be read is dropped, never sent again. */
TEST(ReaderQueueCollatorAllocationFailure, AMalformedSampleIsDroppedNotRefused)
{
    for (int32_t reliability : {PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT, PRES_READER_QUEUE_RELIABILITY_RELIABLE}) {
        ReaderQueueCollatorAllocationFailureQuiet quiet;
        ReaderQueueCollatorAllocationFailureBench b(reliability, true);
        ASSERT_NE(b.bench.collator, nullptr);
        EXPECT_TRUE(b.store(2));
        COMMENDReceivedSample r = b.bench.data(7, b.nextSn);
        r.sample.data.length = 8; /* the header and 4 of the 12 key octets */
        const CollatorReceiveBench::Result out = b.bench.receive(b.writer, r, b.nextSn);
        ++b.nextSn;
        EXPECT_TRUE(out.result) << reliability;
        EXPECT_FALSE(out.dataAvailable) << reliability;
        EXPECT_TRUE(b.store(9)) << reliability;
        b.model = {2, 9};
        b.expectModel("after the malformed sample", 0);
    }
}

} // namespace
