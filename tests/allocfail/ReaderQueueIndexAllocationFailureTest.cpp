#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pres/common/PRESLog.h"
#include "pres/readerqueue/ReaderQueueIndex.h"
#include "pres/readerqueue/ReaderQueueIndexFixture.h"
#include "support/FailingHeap.h"

/*
 * The reader queues' sample indexes short of memory: the manager, its
 * indexes and their conditions are made whole or not at all, and a sample
 * that cannot be added to every index is in none of them.
 */
namespace {

int ReaderQueueIndexAllocationFailure_drop(const char *)
{
    return 0;
}

/* Every presentation line enabled, so that the failure logs run too, and printed nowhere. */
class ReaderQueueIndexAllocationFailureQuiet {
public:
    ReaderQueueIndexAllocationFailureQuiet()
    {
        saved_ = PRESLog_g_masks;
        PRESLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
        QELLog_setPrintFunction(ReaderQueueIndexAllocationFailure_drop);
    }
    ~ReaderQueueIndexAllocationFailureQuiet()
    {
        QELLog_setPrintFunction(nullptr);
        PRESLog_setMasks(saved_.submoduleMask, saved_.verbosityMask);
    }

private:
    QELLogModuleMasks saved_;
};

PRESReaderQueueIndexSampleKey ReaderQueueIndexAllocationFailure_key(uint32_t sn)
{
    PRESReaderQueueIndexSampleKey key;
    memset(&key, 0, sizeof(key));
    key.virtualSequenceNumber.low = sn;
    key.receptionSequenceNumber.low = sn;
    key.sampleState = 2;
    key.viewState = 1;
    key.instanceState = 1;
    return key;
}

/* Pools from one record up, one at a time. */
const PRESReaderQueueIndexManagerProperty ReaderQueueIndexAllocationFailure_property = {1, -1, 1, -1, 10, 32};

/* A manager with two indexes and a condition over everything in each. */
struct ReaderQueueIndexAllocationFailureBench {
    PRESReaderQueueIndexManager *manager = nullptr;
    PRESReaderQueueIndex *indexes[2] = {};
    PRESReaderQueueIndexCondition *conditions[2] = {};

    /* Whether the whole bench was made. */
    bool make()
    {
        manager = PRESReaderQueueIndexManager_new(&ReaderQueueIndexAllocationFailure_property);
        return manager != nullptr && complete();
    }
    /* Makes what make left unmade; the manager must exist. */
    bool complete()
    {
        for (int i = 0; i < 2; ++i) {
            if (indexes[i] == nullptr) {
                indexes[i] = PRESReaderQueueIndexManager_createIndex(manager, i == 0 ? "first" : "second",
                                                                     ReaderQueueIndexFixture_compareBySn,
                                                                     ReaderQueueIndexFixture_everything);
            }
            if (indexes[i] == nullptr) {
                return false;
            }
            if (conditions[i] == nullptr) {
                const PRESReaderQueueIndexSampleKey start = ReaderQueueIndexAllocationFailure_key(0);
                conditions[i] = PRESReaderQueueIndex_createCondition(indexes[i], &start, 0xFFFF, 0xFFFF, 0xFFFF);
            }
            if (conditions[i] == nullptr) {
                return false;
            }
        }
        return true;
    }
    ~ReaderQueueIndexAllocationFailureBench() { PRESReaderQueueIndexManager_delete(manager); }

    /* The samples each condition sees, by sequence number. */
    std::vector<uint32_t> seen(int i) const
    {
        void *samples[64];
        int32_t count = 0;
        PRESReaderQueueIndexCondition_getSamples(conditions[i], samples, &count, 64);
        std::vector<uint32_t> numbers;
        for (int32_t j = 0; j < count; ++j) {
            numbers.push_back(*static_cast<uint32_t *>(samples[j]));
        }
        return numbers;
    }
};

TEST(ReaderQueueIndexAllocationFailure, IndexesAndConditionsAreMadeWholeOrNotAtAll)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueIndexAllocationFailureQuiet quiet;
            ReaderQueueIndexAllocationFailureBench b;
            bool made;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                made = b.make();
                fired = scope.end();
            }
            EXPECT_TRUE(made || fired) << "k " << k;
            if (b.manager == nullptr) {
                return fired;
            }
            EXPECT_TRUE(b.complete()) << "k " << k;
            uint32_t numbers[3] = {1, 2, 3};
            for (uint32_t &n : numbers) {
                const PRESReaderQueueIndexSampleKey key = ReaderQueueIndexAllocationFailure_key(n);
                EXPECT_TRUE(PRESReaderQueueIndexManager_addSample(b.manager, &n, &key)) << "k " << k;
            }
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(b.conditions[i]->matchCount, 3) << "k " << k;
                EXPECT_EQ(b.seen(i), std::vector<uint32_t>({1, 2, 3})) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 5u);
    }
}

TEST(ReaderQueueIndexAllocationFailure, ASampleThatCannotBeAddedEverywhereIsInNoIndex)
{
    for (bool andAllLater : {false, true}) {
        const uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            ReaderQueueIndexAllocationFailureQuiet quiet;
            ReaderQueueIndexAllocationFailureBench b;
            EXPECT_TRUE(b.make());
            uint32_t numbers[6] = {1, 2, 3, 4, 5, 6};
            std::vector<uint32_t> model;
            for (int j = 0; j < 4; ++j) {
                const PRESReaderQueueIndexSampleKey key = ReaderQueueIndexAllocationFailure_key(numbers[j]);
                EXPECT_TRUE(PRESReaderQueueIndexManager_addSample(b.manager, &numbers[j], &key));
                model.push_back(numbers[j]);
            }
            const PRESReaderQueueIndexSampleKey key = ReaderQueueIndexAllocationFailure_key(numbers[4]);
            QELBool added;
            bool fired;
            {
                FailingHeapScope scope(k, andAllLater);
                added = PRESReaderQueueIndexManager_addSample(b.manager, &numbers[4], &key);
                fired = scope.end();
            }
            if (added) {
                model.push_back(numbers[4]);
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(b.seen(i), model) << "k " << k;
                EXPECT_EQ(b.conditions[i]->matchCount, (int32_t)model.size()) << "k " << k;
            }
            const PRESReaderQueueIndexSampleKey next = ReaderQueueIndexAllocationFailure_key(numbers[5]);
            EXPECT_TRUE(PRESReaderQueueIndexManager_addSample(b.manager, &numbers[5], &next)) << "k " << k;
            model.push_back(numbers[5]);
            const PRESReaderQueueIndexSampleKey first = ReaderQueueIndexAllocationFailure_key(numbers[0]);
            EXPECT_TRUE(PRESReaderQueueIndexManager_removeSample(b.manager, &first)) << "k " << k;
            model.erase(model.begin());
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(b.seen(i), model) << "k " << k;
                EXPECT_EQ(b.conditions[i]->matchCount, (int32_t)model.size()) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 1u);
    }
}

} // namespace
