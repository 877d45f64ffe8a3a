#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <utility>
#include <vector>

#include "pres/common/PRESLog.h"
#include "support/ModuleLogCapture.h"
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

/*
 * A topic query's filter over serialized writes of {key, value}: it passes the values above the threshold its
 * compiled filter holds, as a compiled "value > %0" with its parameter would.
 */
int32_t ValueAboveThreshold(void *, void *, void *compiledFilter, QELCdrStream *stream, const PRESFilterSampleInfo *)
{
    int32_t key = 0;
    int32_t value = 0;
    QELCdrStream_getBytes(stream, &key, 4);
    QELCdrStream_getBytes(stream, &value, 4);
    return value > *(const int32_t *)compiledFilter;
}

using PresCapture = ModuleLogCapture<&PRESLog_g_masks, PRESLog_setMasks, false>;

struct QueryHistory {
    /* One stored sample: a write of the value, or a write without payload, a dispose or a coherent-set end. */
    enum Kind { kWrite, kNoPayload, kBadEncapsulation, kDispose, kCoherentEnd };
    std::vector<std::unique_ptr<StoredWrite>> samples;
    int32_t threshold = 0;
    PRESWriterReaderFilter filter = {};

    QueryHistory(DriverUnderTest &fixture, const std::vector<std::pair<Kind, int32_t>> &entries)
    {
        filter.compiledFilter = &threshold;
        filter.evaluateSerialized = ValueAboveThreshold;
        filter.serializedSupport = 1;
        fixture.store.stored.clear();
        for (const auto &entry : entries) {
            const uint16_t id = entry.first == kBadEncapsulation ? 0x0004 : QEL_CDR_ENCAPSULATION_ID_CDR_LE;
            samples.emplace_back(new StoredWrite(1, id, entry.second));
            HUVA_WriterHistory_Sample &sample = samples.back()->sample;
            sample.sn = {0, (uint32_t)samples.size()};
            if (entry.first == kNoPayload) {
                samples.back()->withoutPayload();
            } else if (entry.first == kDispose) {
                sample.kind = 1;
                sample.flags = HUVA_WRITER_HISTORY_SAMPLE_FLAG_LITTLE_ENDIAN;
            } else if (entry.first == kCoherentEnd) {
                sample.kind = HUVA_WRITER_HISTORY_KIND_END_COHERENT_SET;
                sample.flags = 0;
            }
            fixture.store.stored.push_back(&sample);
        }
        fixture.store.lastAvailable = {0, (uint32_t)samples.size()};
    }
};

struct FilteredIteratorCase {
    const char *name;
    int32_t threshold;
    std::vector<uint32_t> expected;
};

class FilteredQueryIterator : public ::testing::TestWithParam<FilteredIteratorCase> {};

TEST_P(FilteredQueryIterator, ReturnsExactlyThePassingSamples)
{
    const FilteredIteratorCase &c = GetParam();
    DriverUnderTest fixture;
    fixture.type.kind = PRES_TYPEPLUGIN_KIND_SERIALIZED; /* judged on the stored bytes */
    ASSERT_NE(fixture.create(), nullptr);
    using K = QueryHistory::Kind;
    QueryHistory history(fixture, {{K::kWrite, 3},
                                   {K::kWrite, 9},
                                   {K::kWrite, 5},
                                   {K::kCoherentEnd, 0},
                                   {K::kWrite, 12},
                                   {K::kDispose, 0},
                                   {K::kWrite, 6},
                                   {K::kNoPayload, 50}});
    history.threshold = c.threshold;
    PRESWriterHistoryQueryIterator iterator;
    ASSERT_TRUE(PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &iterator, &history.filter, QEL_FALSE,
                                                            QEL_TRUE, 0));
    EXPECT_EQ(Iterate(&iterator), c.expected);
}

/* A dispose passes every filter; a write whose payload cannot be had is never sent unjudged. */
INSTANTIATE_TEST_SUITE_P(Thresholds, FilteredQueryIterator,
                         ::testing::Values(FilteredIteratorCase{"SomeValuesAboveFive", 5, {2, 5, 6, 7}},
                                           FilteredIteratorCase{"NoValueAboveAHundred", 100, {6}},
                                           FilteredIteratorCase{"EveryValueAboveMinusOne", -1, {1, 2, 3, 5, 6, 7}}),
                         [](const ::testing::TestParamInfo<FilteredIteratorCase> &info) { return info.param.name; });

TEST(WriterHistoryDriverQueryIterator, HasNextPeeksPastRejectedSamplesAndASampleThatFailsIsLeftOut)
{
    DriverUnderTest fixture;
    fixture.type.kind = PRES_TYPEPLUGIN_KIND_SERIALIZED;
    ASSERT_NE(fixture.create(), nullptr);
    using K = QueryHistory::Kind;
    QueryHistory history(fixture, {{K::kWrite, 7}, {K::kWrite, 1}, {K::kBadEncapsulation, 50}, {K::kWrite, 8}});
    history.threshold = 5;
    PRESWriterHistoryQueryIterator iterator;
    ASSERT_TRUE(PRESWriterHistoryDriver_createQueryIterator(fixture.driver, &iterator, &history.filter, QEL_FALSE,
                                                            QEL_FALSE, 0));
    PresCapture log;
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_begin(&iterator));
    HUVA_WriterHistory_Sample *sample = nullptr;
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_next(&iterator, &sample));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->sn.low, 1u);
    QELBool hasNext = QEL_FALSE;
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_hasNext(&iterator, &hasNext));
    EXPECT_TRUE(hasNext);
    EXPECT_EQ(iterator.currentSn.low, 1u) << "peeking leaves the position where it was";
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_next(&iterator, &sample));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->sn.low, 4u) << "the rejected write and the one that could not be judged are passed over";
    ASSERT_TRUE(PRESWriterHistoryQueryIterator_hasNext(&iterator, &hasNext));
    EXPECT_FALSE(hasNext);
    PRESWriterHistoryQueryIterator_end(&iterator);
    EXPECT_TRUE(log.contains("deserialize encapsulation")) << log.output();
    EXPECT_TRUE(log.contains("evaluate filter")) << log.output();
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
