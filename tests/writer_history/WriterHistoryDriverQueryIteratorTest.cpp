#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "writer_history/DriverFixture.h"

namespace {

struct StoredSamples {
    std::vector<HUVA_WriterHistory_Sample> samples;
    explicit StoredSamples(const std::vector<int32_t> &kinds)
    {
        samples.resize(kinds.size());
        for (size_t i = 0; i < kinds.size(); ++i) {
            memset(&samples[i], 0, sizeof(samples[i]));
            samples[i].sn = {0, (uint32_t)(i + 1)};
            samples[i].kind = kinds[i];
        }
    }
    void storeIn(FakeStore &store, size_t count)
    {
        store.stored.clear();
        for (size_t i = 0; i < count; ++i) {
            store.stored.push_back(&samples[i]);
        }
        store.lastAvailable = {0, (uint32_t)count};
    }
};

std::vector<uint32_t> Iterate(PRESWriterHistoryQueryIterator *iterator)
{
    std::vector<uint32_t> sns;
    if (!PRESWriterHistoryQueryIterator_begin(iterator)) {
        return sns;
    }
    for (;;) {
        HUVA_WriterHistory_Sample *sample = nullptr;
        EXPECT_TRUE(PRESWriterHistoryQueryIterator_next(iterator, &sample));
        if (sample == nullptr) {
            break;
        }
        sns.push_back(sample->sn.low);
    }
    PRESWriterHistoryQueryIterator_end(iterator);
    return sns;
}

TEST(WriterHistoryDriverQueryIterator, LimitedIteratorStopsAtWhatWasStoredAtCreation)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    StoredSamples history({0, 4, 0, 2, 0});
    history.storeIn(fixture.store, 3);

    PRESWriterHistoryQueryIterator limited, open;
    ASSERT_TRUE(PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &limited, nullptr, QEL_FALSE, QEL_TRUE, 0));
    ASSERT_TRUE(PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &open, nullptr, QEL_FALSE, QEL_FALSE, 0));
    history.storeIn(fixture.store, 5); /* two more written after creation */
    fixture.store.lastAvailable = {0, 5};

    EXPECT_EQ(Iterate(&limited), (std::vector<uint32_t>{1, 3})) << "the coherent-set marker 2 is skipped";
    EXPECT_EQ(Iterate(&open), (std::vector<uint32_t>{1, 3, 4, 5}));
}

TEST(WriterHistoryDriverQueryIterator, HasNextThenNextReturnTheSameSampleOnce)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    StoredSamples history({0, 0});
    history.storeIn(fixture.store, 2);
    PRESWriterHistoryQueryIterator iterator;
    ASSERT_TRUE(
        PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &iterator, nullptr, QEL_FALSE, QEL_FALSE, 0));
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_begin(&iterator));
    QELBool hasNext = QEL_FALSE;
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_hasNext(&iterator, &hasNext));
    EXPECT_TRUE(hasNext);
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_hasNext(&iterator, &hasNext));
    EXPECT_TRUE(hasNext);
    HUVA_WriterHistory_Sample *sample = nullptr;
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_next(&iterator, &sample));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->sn.low, 1u);
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_next(&iterator, &sample));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->sn.low, 2u);
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_hasNext(&iterator, &hasNext));
    EXPECT_FALSE(hasNext);
    PRESWriterHistoryQueryIterator_end(&iterator);
}

TEST(WriterHistoryDriverQueryIterator, EmptyHistoryHasNothingToIterate)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    PRESWriterHistoryQueryIterator iterator;
    ASSERT_TRUE(
        PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &iterator, nullptr, QEL_FALSE, QEL_FALSE, 0));
    EXPECT_FALSE(PRESWriterHistoryQueryIterator_begin(&iterator));
}

TEST(WriterHistoryDriverQueryIterator, FlushWithoutAnOpenBatchHasNothingToDo)
{
    DriverUnderTest fixture;
    ASSERT_NE(fixture.create(), nullptr);
    int32_t count = -1;
    int32_t reason = -1;
    EXPECT_TRUE(PRESWriterHistoryDriver_flush(fixture.driver, &reason, nullptr, nullptr, nullptr, nullptr, &count,
                                              QEL_FALSE, nullptr));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(reason, 0);
}

} // namespace
