#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "FragmentModelSupport.h"
#include "commend/FragmentedSampleTableI.h"
#include "mig/RtpsBitmap.h"
#include "support/HeldMemory.h"
#include "support/Watchdog.h"

namespace fragmented_sample_table_test {

namespace {

using fragment_model::outstanding;

REDASequenceNumber sn(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

COMMENDFragmentedSampleTableResourcePoolProperty defaultProperty()
{
    COMMENDFragmentedSampleTableResourcePoolProperty property;
    property.initialSamples = 2;
    property.maxSamples = 8;
    property.maxFragmentedSamplesPerTable = 4;
    property.maxFragmentsPerSample = 512;
    property.maxSampleSize = 100000;
    property.sampleParamsSize = 64;
    property.dynamicSampleSize = QEL_FALSE;
    property.name = "test reader";
    return property;
}

class FragmentedSampleTableTest : public ::testing::Test {
protected:
    void SetUp() override { create(defaultProperty()); }
    void TearDown() override { destroy(); }
    void create(const COMMENDFragmentedSampleTableResourcePoolProperty &property)
    {
        pool = COMMENDFragmentedSampleTableResourcePool_new(&property, nullptr);
        ASSERT_NE(nullptr, pool);
        table = COMMENDFragmentedSampleTable_new(pool);
        ASSERT_NE(nullptr, table);
    }
    void destroy()
    {
        COMMENDFragmentedSampleTable_delete(table);
        EXPECT_TRUE(COMMENDFragmentedSampleTableResourcePool_delete(pool));
        table = nullptr;
        pool = nullptr;
    }
    /* Sample bytes: byte i is (i * 7 + seed) mod 251. */
    static std::vector<char> sampleBytes(uint32_t size, int seed)
    {
        std::vector<char> bytes(size);
        for (uint32_t i = 0; i < size; ++i) {
            bytes[i] = (char)((i * 7 + (uint32_t)seed) % 251);
        }
        return bytes;
    }
    QELBool add(int64_t seq, const std::vector<char> &sample, uint32_t fragmentSize, uint32_t first, uint32_t count,
                int32_t length = -1)
    {
        REDASequenceNumber s = sn(seq);
        const uint32_t offset = (first - 1) * fragmentSize;
        REDABuffer data;
        data.pointer = const_cast<char *>(sample.data()) + (offset < sample.size() ? offset : sample.size());
        uint64_t left = sample.size() > offset ? sample.size() - offset : 0;
        uint64_t want = (uint64_t)count * fragmentSize;
        data.length = length >= 0 ? length : (int32_t)(want < left ? want : left);
        return COMMENDFragmentedSampleTable_addFragments(table, &s, first, count, &data, nullptr);
    }
    QELBool complete(int64_t seq, REDABuffer *data = nullptr)
    {
        REDASequenceNumber s = sn(seq);
        REDABuffer scratch, params;
        QELBool hasParams, first;
        QELNtpTime time;
        return COMMENDFragmentedSampleTable_getCompleteSample(table, &s, data != nullptr ? data : &scratch, &hasParams,
                                                              &params, nullptr, &first, &time);
    }
    QELBool assertSample(int64_t seq, uint32_t sampleSize, uint32_t fragmentSize, int32_t *reason,
                         const REDABuffer *params = nullptr)
    {
        REDASequenceNumber s = sn(seq);
        return COMMENDFragmentedSampleTable_assertSample(table, &s, sampleSize, fragmentSize, params, QEL_TRUE, reason);
    }

    COMMENDFragmentedSampleTableResourcePool *pool = nullptr;
    COMMENDFragmentedSampleTable *table = nullptr;
};

} // namespace

TEST_F(FragmentedSampleTableTest, ShortLastFragmentCompletesTheSample)
{
    const std::vector<char> sample = sampleBytes(1000, 3);
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, 1000, 300, &reason));
    EXPECT_EQ(4u, table->sampleFirst->fragmentCount);
    ASSERT_TRUE(add(1, sample, 300, 4, 1));
    EXPECT_FALSE(complete(1));
    ASSERT_TRUE(add(1, sample, 300, 1, 2));
    EXPECT_FALSE(complete(1));
    ASSERT_TRUE(add(1, sample, 300, 3, 1));
    REDABuffer data;
    ASSERT_TRUE(complete(1, &data));
    ASSERT_EQ(1000, data.length);
    EXPECT_EQ(0, memcmp(sample.data(), data.pointer, 1000));
}

TEST_F(FragmentedSampleTableTest, ThreeHundredFragmentsUseTwoBitmapNodes)
{
    const std::vector<char> sample = sampleBytes(300 * 16, 5);
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(7, 300 * 16, 16, &reason));
    EXPECT_EQ(nullptr, table->sampleFirst->firstNode); /* nodes come with their first fragment */
    ASSERT_TRUE(add(7, sample, 16, 1, 299));
    const COMMENDFragmentedSampleBitmapNode *node = table->sampleFirst->firstNode;
    ASSERT_NE(nullptr, node);
    ASSERT_NE(nullptr, node->next);
    EXPECT_EQ(nullptr, node->next->next);
    EXPECT_EQ(256u, node->next->bitmap.lead.low);
    EXPECT_FALSE(complete(7));
    MIGRtpsBitmap missing;
    REDASequenceNumber s = sn(7);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_EQ(300, REDASequenceNumber_toInt64(&missing.lead));
    EXPECT_EQ(1, missing.numBits);
    ASSERT_TRUE(add(7, sample, 16, 300, 1));
    REDABuffer data;
    ASSERT_TRUE(complete(7, &data));
    EXPECT_EQ(0, memcmp(sample.data(), data.pointer, sample.size()));
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
}

TEST_F(FragmentedSampleTableTest, CheckSizesFollowsTheSampleBounds)
{
    struct Case {
        uint32_t sampleSize;
        uint16_t fragmentSize;
        uint16_t inSubmessage;
        uint32_t first;
        QELBool ok;
    };
    const Case cases[] = {
        {1000, 300, 1, 1, QEL_TRUE},      {1000, 250, 1, 5, QEL_TRUE}, /* offset equals sampleSize */
        {1000, 300, 1, 0, QEL_FALSE},     {0, 300, 1, 1, QEL_FALSE},    {1000, 0, 1, 1, QEL_FALSE},
        {200, 300, 1, 1, QEL_FALSE},      {1000, 300, 1, 5, QEL_FALSE}, {200000, 300, 1, 1, QEL_FALSE},
        {1000, 300, 1, 0x80000000u, QEL_FALSE},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.ok, COMMENDFragmentedSampleTable_checkSizes(table, c.sampleSize, c.fragmentSize, c.inSubmessage,
                                                                c.first))
            << c.sampleSize << " " << c.fragmentSize << " " << c.first;
    }
}

TEST_F(FragmentedSampleTableTest, FragmentsThatDoNotCarryTheirBytesAreDropped)
{
    const std::vector<char> sample = sampleBytes(1000, 1);
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, 1000, 300, &reason));
    /* Fragments 1-2 claim 600 bytes but bring 400. */
    EXPECT_FALSE(add(1, sample, 300, 1, 2, 400));
    /* Past the sample's last fragment, and fragment 0. */
    EXPECT_FALSE(add(1, sample, 300, 4, 2));
    EXPECT_FALSE(add(1, sample, 300, 0, 1, 300));
    MIGRtpsBitmap missing;
    REDASequenceNumber s = sn(1);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&missing.lead));
    EXPECT_EQ(4, missing.numBits);
    EXPECT_EQ(0xF0000000u, missing.bits[0]);
    /* Unknown sample. */
    EXPECT_FALSE(add(2, sample, 300, 1, 1));
}

TEST_F(FragmentedSampleTableTest, AssertRefusalsGiveTheirReasons)
{
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(5, 1000, 300, &reason));
    EXPECT_FALSE(assertSample(5, 1000, 200, &reason));
    EXPECT_EQ(COMMEND_FRAGMENTED_SAMPLE_REASON_INCONSISTENT, reason);
    EXPECT_FALSE(assertSample(6, 600 * 10, 10, &reason));
    EXPECT_EQ(COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS, reason);
    char longParams[65] = {0};
    REDABuffer params = {65, longParams};
    EXPECT_FALSE(assertSample(4, 100, 50, &reason, &params));
    EXPECT_EQ(COMMEND_FRAGMENTED_SAMPLE_REASON_NO_MEMORY, reason);
    EXPECT_EQ(1, table->sampleCount);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(assertSample(10 + i, 100, 50, &reason));
    }
    EXPECT_FALSE(assertSample(20, 100, 50, &reason));
    EXPECT_EQ(COMMEND_FRAGMENTED_SAMPLE_REASON_FULL, reason);
    EXPECT_EQ(4, table->sampleCount);
}

TEST_F(FragmentedSampleTableTest, ListsKeepSequenceAndArrivalOrder)
{
    int32_t reason = -1;
    const int64_t order[] = {5, 9, 2, 7};
    for (int64_t seq : order) {
        ASSERT_TRUE(assertSample(seq, 100, 50, &reason));
    }
    REDASequenceNumber out;
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getLowestSn(table, &out));
    EXPECT_EQ(2, REDASequenceNumber_toInt64(&out));
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstArrivedSn(table, &out));
    EXPECT_EQ(5, REDASequenceNumber_toInt64(&out));

    REDASequenceNumber lowest = sn(2);
    COMMENDFragmentedSampleTable_removeSamplesBefore(table, &lowest);
    EXPECT_EQ(4, table->sampleCount);
    REDASequenceNumber seven = sn(7);
    COMMENDFragmentedSampleTable_removeSamplesBefore(table, &seven);
    EXPECT_EQ(2, table->sampleCount);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getLowestSn(table, &out));
    EXPECT_EQ(7, REDASequenceNumber_toInt64(&out));
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstArrivedSn(table, &out));
    EXPECT_EQ(9, REDASequenceNumber_toInt64(&out));

    QELBool found = QEL_FALSE;
    MIGRtpsBitmap missing;
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstIncompleteSample(table, &found, &out, &missing));
    EXPECT_TRUE(found);
    EXPECT_EQ(7, REDASequenceNumber_toInt64(&out));

    REDASequenceNumber nine = sn(9);
    EXPECT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &nine, QEL_TRUE));
    EXPECT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &seven, QEL_TRUE));
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getLowestSn(table, &out));
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getFirstArrivedSn(table, &out));
}

TEST_F(FragmentedSampleTableTest, ParametersAndFirstTimestampComeBackWithTheSample)
{
    const std::vector<char> sample = sampleBytes(100, 9);
    char parameterBytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    REDABuffer params = {12, parameterBytes};
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(3, 100, 50, &reason, &params));
    REDASequenceNumber s = sn(3);
    const QELNtpTime stamp = {42, 7};
    REDABuffer second = {50, const_cast<char *>(sample.data()) + 50};
    ASSERT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &s, 2, 1, &second, &stamp));
    REDABuffer first = {50, const_cast<char *>(sample.data())};
    ASSERT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &s, 1, 1, &first, &stamp));
    REDABuffer data, outParams;
    QELBool hasParams = QEL_FALSE, firstFragment = QEL_FALSE;
    QELNtpTime time = {0, 0};
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getCompleteSample(table, &s, &data, &hasParams, &outParams, nullptr,
                                                               &firstFragment, &time));
    EXPECT_TRUE(hasParams);
    ASSERT_EQ(12, outParams.length);
    EXPECT_EQ(0, memcmp(parameterBytes, outParams.pointer, 12));
    EXPECT_TRUE(firstFragment);
    EXPECT_EQ(42, time.sec);
    /* The receiver keeps the data buffer; the pool is not asked for it back. */
    char *kept = data.pointer;
    EXPECT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_FALSE));
    REDAFastBufferPool_returnBuffer(pool->sampleDataPool, kept);
}

TEST_F(FragmentedSampleTableTest, HeapParametersAndDynamicBuffersAreReturned)
{
    destroy();
    COMMENDFragmentedSampleTableResourcePoolProperty property = defaultProperty();
    property.sampleParamsSize = -1;
    property.dynamicSampleSize = QEL_TRUE;
    property.maxSampleSize = 10;
    create(property);
    EXPECT_EQ(nullptr, pool->sampleParamsPool);
    EXPECT_TRUE(COMMENDFragmentedSampleTable_checkSizes(table, 5000, 1000, 1, 1));
    char parameterBytes[200];
    memset(parameterBytes, 0x5A, sizeof(parameterBytes));
    REDABuffer params = {200, parameterBytes};
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, 5000, 1000, &reason, &params));
    const std::vector<char> sample = sampleBytes(5000, 2);
    ASSERT_TRUE(add(1, sample, 1000, 1, 5));
    REDABuffer data;
    ASSERT_TRUE(complete(1, &data));
    EXPECT_EQ(0, memcmp(sample.data(), data.pointer, 5000));
    EXPECT_FALSE(COMMENDFragmentedSampleTableResourcePool_delete(pool));
}

/*
 * Fragments given again, alone or in runs with new ones, replace the bytes given before, in a buffer of the type's
 * largest size and in one sized per sample, before and after it is taken: the sample completes with the last bytes.
 */
TEST_F(FragmentedSampleTableTest, BytesGivenAgainReplaceThoseGivenBefore)
{
    const uint32_t sampleSize = 10000, fragmentSize = 1000;
    const std::vector<char> right = sampleBytes(sampleSize, 4);
    const std::vector<char> stale(sampleSize, 'x');
    const struct {
        uint32_t first;
        uint32_t count;
        bool stale;
    } runs[] = {{2, 1, true}, {2, 1, false}, {4, 2, true},  {3, 3, false}, {7, 1, true},
                {9, 2, true}, {6, 3, false}, {9, 2, false}, {1, 1, false}};
    for (bool dynamic : {false, true}) {
        SCOPED_TRACE(dynamic ? "sized per sample" : "fixed size");
        destroy();
        COMMENDFragmentedSampleTableResourcePoolProperty property = defaultProperty();
        property.dynamicSampleSize = dynamic ? QEL_TRUE : QEL_FALSE;
        create(property);
        int32_t reason = -1;
        ASSERT_TRUE(assertSample(1, sampleSize, fragmentSize, &reason));
        for (const auto &run : runs) {
            ASSERT_FALSE(complete(1));
            ASSERT_TRUE(add(1, run.stale ? stale : right, fragmentSize, run.first, run.count));
        }
        REDABuffer data;
        ASSERT_TRUE(complete(1, &data));
        ASSERT_EQ((int32_t)sampleSize, data.length);
        EXPECT_EQ(0, memcmp(right.data(), data.pointer, sampleSize));
    }
}

TEST_F(FragmentedSampleTableTest, DetachedSampleOutlivesTheTableDroppingItsSamples)
{
    /* A complete sample detached for delivery, its neighbours pending: dropping every sample below a later one, and
     * deleting the table, leave the detached sample's data and parameters as they were. */
    const std::vector<char> sample = sampleBytes(1000, 5);
    const char parameterBytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const REDABuffer params = {(int32_t)sizeof(parameterBytes), const_cast<char *>(parameterBytes)};
    int32_t reason = -1;
    for (int64_t seq : {2, 3, 4}) {
        ASSERT_TRUE(assertSample(seq, 1000, 500, &reason, seq == 3 ? &params : nullptr));
    }
    ASSERT_TRUE(add(3, sample, 500, 1, 2));
    REDABuffer data;
    ASSERT_TRUE(complete(3, &data));
    const REDASequenceNumber three = sn(3);
    COMMENDFragmentedSampleEntry *detached = COMMENDFragmentedSampleTable_detachSample(table, &three);
    ASSERT_NE(nullptr, detached);
    EXPECT_EQ(2, table->sampleCount);
    EXPECT_FALSE(complete(3));
    EXPECT_EQ(nullptr, COMMENDFragmentedSampleTable_detachSample(table, &three));

    const REDASequenceNumber five = sn(5);
    COMMENDFragmentedSampleTable_removeSamplesBefore(table, &five);
    EXPECT_EQ(0, table->sampleCount);
    REDASequenceNumber out;
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getLowestSn(table, &out));
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getFirstArrivedSn(table, &out));
    COMMENDFragmentedSampleTable_delete(table);
    table = COMMENDFragmentedSampleTable_new(pool);
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0, memcmp(sample.data(), data.pointer, sample.size()));
    ASSERT_EQ((uint32_t)sizeof(parameterBytes), detached->paramsLength);
    EXPECT_EQ(0, memcmp(parameterBytes, detached->params, sizeof(parameterBytes)));
    COMMENDFragmentedSampleTableResourcePool_returnDetachedSample(pool, detached, QEL_TRUE);
}

namespace {

/* A reader that sizes buffers per sample and sets no fragment limit: what a remote writer announces decides. */
class FragmentedSampleTableUnlimitedTest : public FragmentedSampleTableTest {
protected:
    static constexpr uint32_t kManyFragments = 16777216u;
    static constexpr int kWatchdogSeconds = 60;
    void SetUp() override { create(unlimitedProperty(-1)); }
    static COMMENDFragmentedSampleTableResourcePoolProperty unlimitedProperty(int32_t maxFragmentsPerSample)
    {
        COMMENDFragmentedSampleTableResourcePoolProperty property = defaultProperty();
        property.maxFragmentsPerSample = maxFragmentsPerSample;
        property.maxSampleSize = 0;
        property.sampleParamsSize = -1;
        property.dynamicSampleSize = QEL_TRUE;
        return property;
    }
    /* Adds fragments first..last of a sample in one-byte fragments, as runs one DATA_FRAG could carry. */
    void addRange(int64_t seq, uint32_t first, uint32_t last)
    {
        static const std::vector<char> bytes(65535, 'f');
        for (uint32_t run = first; run <= last; run += 65535) {
            const uint32_t count = last - run + 1 < 65535 ? last - run + 1 : 65535;
            REDASequenceNumber s = sn(seq);
            REDABuffer data = {(int32_t)count, const_cast<char *>(bytes.data())};
            ASSERT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &s, run, count, &data, nullptr));
        }
    }
};

} // namespace

/*
 * Each bitmap node (256 fragments) is taken and cleared when the sample is asserted: without a limit, one DATA_FRAG
 * announcing 2 GB in one-byte fragments took 8 million of them. The reader's own limit still decides when it has one.
 */
TEST_F(FragmentedSampleTableUnlimitedTest, AnnouncedFragmentCountsStopAtTheLargestSampleInHalfKilobyteFragments)
{
    const struct {
        int32_t maxFragmentsPerSample;
        uint32_t fragments;
        bool accepted;
    } cases[] = {
        {-1, 4194304u, true},
        {-1, 4194305u, false},
        {-1, 67108864u, false},
        {8388608, 4194305u, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.maxFragmentsPerSample << ", " << c.fragments << " fragments");
        destroy();
        create(unlimitedProperty(c.maxFragmentsPerSample));
        int32_t reason = -1;
        EXPECT_EQ(c.accepted, assertSample(1, c.fragments, 1, &reason) != 0);
        EXPECT_EQ(c.accepted ? 1 : 0, table->sampleCount);
        if (!c.accepted) {
            EXPECT_EQ(COMMEND_FRAGMENTED_SAMPLE_REASON_TOO_MANY_FRAGMENTS, reason);
        }
    }
}

/*
 * The four tests below give a sample of 16777216 one-byte fragments (65536 bitmap nodes, a limit the reader set) in
 * the ways a writer may. Each held the receive thread for many minutes when the work grew with the fragments before
 * the one given: the watchdog's limit is far above what the work takes, and only tells that it ends.
 */

/* Every fragment it marked walked the node chain from its start: the sample in full DATA_FRAGs. */
TEST_F(FragmentedSampleTableUnlimitedTest, ASampleOfManyNodesGivenInFullRunsIsMarkedInOneWalkPerRun)
{
    const uint32_t fragments = kManyFragments;
    destroy();
    create(unlimitedProperty((int32_t)fragments));
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, fragments, 1, &reason));
    {
        Watchdog watchdog(kWatchdogSeconds, "marking full runs");
        addRange(1, 2, fragments);
    }
    EXPECT_FALSE(complete(1));
    MIGRtpsBitmap missing;
    REDASequenceNumber s = sn(1);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&missing.lead));
    EXPECT_EQ(1, missing.numBits);
    addRange(1, 1, 1);
    REDABuffer data;
    ASSERT_TRUE(complete(1, &data));
    EXPECT_EQ((int32_t)fragments, data.length);
}

/* Each DATA_FRAG walked the chain from its start to its first fragment's node: one fragment at a time, far in. */
TEST_F(FragmentedSampleTableUnlimitedTest, EachShortRunFindsItsNodeWithoutWalkingTheChain)
{
    const uint32_t fragments = kManyFragments;
    const uint32_t alone = 4000000u;
    destroy();
    create(unlimitedProperty((int32_t)fragments));
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, fragments, 1, &reason));
    {
        Watchdog watchdog(kWatchdogSeconds, "short runs far into the sample");
        for (uint32_t i = 0; i < alone; ++i) {
            addRange(1, fragments - i, fragments - i);
        }
    }
    MIGRtpsBitmap missing;
    REDASequenceNumber s = sn(1);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&missing.lead));
    addRange(1, 1, fragments - alone);
    EXPECT_TRUE(complete(1));
}

/* Completion is asked after every DATA_FRAG; it read every fragment's bit up to the first missing one. */
TEST_F(FragmentedSampleTableUnlimitedTest, CompletionIsAnsweredWithoutReadingEveryFragment)
{
    const uint32_t fragments = kManyFragments;
    destroy();
    create(unlimitedProperty((int32_t)fragments));
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, fragments, 1, &reason));
    addRange(1, 1, fragments - 1);
    {
        Watchdog watchdog(kWatchdogSeconds, "completion checks");
        for (int i = 0; i < 10000; ++i) {
            addRange(1, fragments - 1, fragments - 1); /* a repeat counts once */
            ASSERT_FALSE(complete(1));
        }
    }
    addRange(1, fragments, fragments);
    REDABuffer data;
    ASSERT_TRUE(complete(1, &data));
    EXPECT_EQ((int32_t)fragments, data.length);
}

/* A HEARTBEAT or HEARTBEAT_FRAG asks for the missing fragments; each read every fragment's bit up to the first one. */
TEST_F(FragmentedSampleTableUnlimitedTest, MissingFragmentsAreFoundWithoutReadingEveryFragmentAgain)
{
    const uint32_t fragments = kManyFragments;
    destroy();
    create(unlimitedProperty((int32_t)fragments));
    int32_t reason = -1;
    ASSERT_TRUE(assertSample(1, fragments, 1, &reason));
    addRange(1, 1, fragments - 2);
    REDASequenceNumber s = sn(1);
    MIGRtpsBitmap missing;
    {
        Watchdog watchdog(kWatchdogSeconds, "missing-fragment queries");
        for (int i = 0; i < 5000; ++i) {
            ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
            ASSERT_EQ((int64_t)fragments - 1, REDASequenceNumber_toInt64(&missing.lead));
            ASSERT_EQ(2, missing.numBits);
            QELBool found = QEL_FALSE;
            REDASequenceNumber incomplete;
            ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstIncompleteSample(table, &found, &incomplete, &missing));
            ASSERT_TRUE(found);
        }
    }
    addRange(1, fragments, fragments);
    ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_EQ((int64_t)fragments - 1, REDASequenceNumber_toInt64(&missing.lead));
    EXPECT_EQ(1, missing.numBits);
    addRange(1, fragments - 1, fragments - 1);
    EXPECT_FALSE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
    EXPECT_TRUE(complete(1));
}

/*
 * A DATA_FRAG of some 50 octets may claim the largest sample in one-octet fragments. Every bitmap node of the claim
 * (a mebibyte of them) was taken and cleared at once, and the pool kept them: a writer sending such claims one after
 * the other grew the reader by a mebibyte each, up to its limit of samples. What a claim holds is now what it carries.
 */
TEST_F(FragmentedSampleTableUnlimitedTest, ClaimsOfHugeSamplesTakeNodesOnlyForTheFragmentsTheyCarry)
{
    const uint32_t fragments = COMMEND_FRAGMENTS_PER_SAMPLE_UNLIMITED_MAX;
    const uint32_t carried[] = {1, fragments, fragments / 2 + 77, 256, 257};
    const int claims = 400;
    for (int i = 0; i < claims; ++i) {
        const int64_t seq = i + 1;
        int32_t reason = -1;
        if (table->sampleCount >= defaultProperty().maxFragmentedSamplesPerTable) {
            REDASequenceNumber dropped;
            ASSERT_TRUE(COMMENDFragmentedSampleTable_removeFirstArrived(table, &dropped));
        }
        ASSERT_TRUE(assertSample(seq, fragments, 1, &reason)) << "claim " << i;
        const uint32_t fragment = carried[i % (sizeof(carried) / sizeof(carried[0]))];
        addRange(seq, fragment, fragment);
        EXPECT_FALSE(complete(seq));
        REDASequenceNumber s = sn(seq);
        MIGRtpsBitmap missing;
        ASSERT_TRUE(COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing));
        EXPECT_EQ(fragment == 1 ? 2 : 1, REDASequenceNumber_toInt64(&missing.lead)) << "claim " << i;
        EXPECT_EQ(fragment == 1     ? 255
                  : fragment <= 256 ? (int32_t)fragment - 1
                                    : 256,
                  missing.numBits)
            << "claim " << i;
    }
    EXPECT_EQ(table->sampleCount, outstanding(pool->bitmapNodePool));
    /* What the pool keeps for the claims: a node for each sample the table held at once, not 16384. */
    EXPECT_LE(pool->bitmapNodePool->bufferCount, 4 * defaultProperty().maxFragmentedSamplesPerTable);
}

/*
 * A claim of a huge sample with a few of its fragments, in a reader whose buffers are sized per sample: one DATA_FRAG
 * of a kilobyte claiming 2 GB took a buffer of 2 GB, held until the sample was dropped. The heap grows by what the
 * fragments bring, wherever in the sample they lie and however often they come, and is given back with the sample.
 */
TEST_F(FragmentedSampleTableUnlimitedTest, ClaimsOfHugeSamplesHoldWhatTheirFragmentsBring)
{
    if (!kHeldMemoryHeapCounted) {
        GTEST_SKIP() << "the heap is counted exactly only under a sanitizer";
    }
    const struct {
        uint32_t sampleSize;
        uint32_t fragmentSize;
        uint32_t first;
        uint32_t count;
        int times;
    } cases[] = {
        {2000000000u, 1000, 1, 1, 1},        {2000000000u, 1000, 2000000, 1, 1}, /* the last fragment */
        {1400000000u, 60000, 10000, 1, 200},                                     /* one fragment again and again */
        {2147483647u, 65000, 33039, 1, 1}, /* the largest sample's short last fragment */
        {100000000u, 1000, 5000, 60, 3},
    };
    std::vector<char> bytes(60 * 1000, 'h');
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sampleSize << " bytes, fragments " << c.first << "+" << c.count);
        const long before = HeldMemory_heapBytes();
        int32_t reason = -1;
        ASSERT_TRUE(assertSample(1, c.sampleSize, c.fragmentSize, &reason));
        const uint64_t end = std::min<uint64_t>((uint64_t)(c.first - 1 + c.count) * c.fragmentSize, c.sampleSize);
        const uint64_t carried = end - (uint64_t)(c.first - 1) * c.fragmentSize;
        for (int i = 0; i < c.times; ++i) {
            REDASequenceNumber s = sn(1);
            REDABuffer data = {(int32_t)carried, bytes.data()};
            ASSERT_TRUE(COMMENDFragmentedSampleTable_addFragments(table, &s, c.first, c.count, &data, nullptr));
        }
        EXPECT_FALSE(complete(1));
        EXPECT_LE(HeldMemory_heapBytes() - before, (long)carried + 16 * 1024);
        REDASequenceNumber s = sn(1);
        ASSERT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_TRUE));
        EXPECT_LE(HeldMemory_heapBytes() - before, 16 * 1024);
    }
}

/*
 * A sample of a reader whose buffers are sized per sample, given in runs in order, backwards or shuffled: until it
 * is whole the table holds about twice what has arrived at most (its pieces, or its buffer once half has come), and it
 * completes exactly.
 */
TEST_F(FragmentedSampleTableUnlimitedTest, ASampleHoldsAboutWhatHasArrivedUntilItIsWhole)
{
    if (!kHeldMemoryHeapCounted) {
        GTEST_SKIP() << "the heap is counted exactly only under a sanitizer";
    }
    const uint32_t fragmentSize = 1000, fragments = 1000, runLength = 7;
    const uint32_t sampleSize = fragmentSize * fragments - 123;
    const std::vector<char> sample = sampleBytes(sampleSize, 9);
    std::mt19937 random(20270103u);
    for (const char *order : {"ascending", "descending", "shuffled"}) {
        SCOPED_TRACE(order);
        std::vector<uint32_t> firsts;
        for (uint32_t first = 1; first <= fragments; first += runLength) {
            firsts.push_back(first);
        }
        if (strcmp(order, "descending") == 0) {
            std::reverse(firsts.begin(), firsts.end());
        } else if (strcmp(order, "shuffled") == 0) {
            std::shuffle(firsts.begin(), firsts.end(), random);
        }
        const long before = HeldMemory_heapBytes();
        int32_t reason = -1;
        ASSERT_TRUE(assertSample(1, sampleSize, fragmentSize, &reason));
        uint64_t arrived = 0;
        for (uint32_t first : firsts) {
            const uint32_t count = std::min(runLength, fragments - first + 1);
            ASSERT_TRUE(add(1, sample, fragmentSize, first, count));
            arrived += std::min<uint64_t>((uint64_t)(first - 1 + count) * fragmentSize, sampleSize) -
                       (uint64_t)(first - 1) * fragmentSize;
            ASSERT_LE(HeldMemory_heapBytes() - before, (long)(2 * arrived) + 16 * 1024) << "after run " << first;
        }
        REDABuffer data;
        ASSERT_TRUE(complete(1, &data));
        ASSERT_EQ((int32_t)sampleSize, data.length);
        EXPECT_EQ(0, memcmp(sample.data(), data.pointer, sampleSize));
        REDASequenceNumber s = sn(1);
        ASSERT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_TRUE));
    }
}

namespace {

/* Bitmap nodes the table holds for the sample: one for each 256 fragments of which one has arrived. */
int32_t nodesWithFragments(const std::vector<bool> &have)
{
    fragment_model::Entry entry;
    entry.have = have;
    return entry.nodes();
}

} // namespace

/*
 * A sample cut in many fragments, given in runs in any order with some lost, is repaired from the missing-fragment
 * sets a NACK_FRAG carries, and completes exactly: with no index (a few nodes), at the index's threshold, past it,
 * and with a short last node. Each missing set is the first incomplete node's, an absent node's being all of it.
 */
TEST_F(FragmentedSampleTableTest, ASampleGivenOutOfOrderWithLossesIsRepairedExactly)
{
    destroy();
    COMMENDFragmentedSampleTableResourcePoolProperty property = defaultProperty();
    property.maxFragmentsPerSample = -1;
    property.maxSampleSize = 0;
    property.dynamicSampleSize = QEL_TRUE;
    create(property);
    const uint32_t fragmentSize = 4;
    const struct {
        uint32_t fragments;
        const char *order;
    } cases[] = {
        {5, "shuffled"},
        {8 * 256, "descending"},
        {8 * 256 + 1, "shuffled"},
        {11 * 256 + 37, "ascending"},
        {11 * 256 + 37, "descending"},
        {11 * 256 + 37, "shuffled"},
        {40 * 256, "shuffled"},
    };
    std::mt19937 random(20270102u);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.fragments << " fragments, " << c.order);
        const int64_t seq = 1;
        const uint32_t sampleSize = c.fragments * fragmentSize - 3; /* a short last fragment */
        const std::vector<char> sample = sampleBytes(sampleSize, (int)c.fragments);
        int32_t reason = -1;
        ASSERT_TRUE(assertSample(seq, sampleSize, fragmentSize, &reason));
        EXPECT_EQ(0, outstanding(pool->bitmapNodePool));
        /* Runs of 1 to 600 fragments, crossing nodes; about one in five is lost. */
        std::vector<std::pair<uint32_t, uint32_t>> runs;
        for (uint32_t first = 1; first <= c.fragments;) {
            const uint32_t count = std::min<uint32_t>(c.fragments - first + 1, 1 + random() % 600);
            runs.push_back({first, count});
            first += count;
        }
        if (strcmp(c.order, "descending") == 0) {
            std::reverse(runs.begin(), runs.end());
        } else if (strcmp(c.order, "shuffled") == 0) {
            std::shuffle(runs.begin(), runs.end(), random);
        }
        std::vector<bool> have(c.fragments, false);
        for (const auto &run : runs) {
            if (runs.size() > 1 && random() % 5 == 0) {
                continue;
            }
            ASSERT_TRUE(add(seq, sample, fragmentSize, run.first, run.second));
            std::fill(have.begin() + (run.first - 1), have.begin() + (run.first - 1 + run.second), true);
            ASSERT_EQ(nodesWithFragments(have), outstanding(pool->bitmapNodePool));
        }
        REDASequenceNumber s = sn(seq);
        MIGRtpsBitmap missing;
        int repairs = 0;
        while (COMMENDFragmentedSampleTable_getMissingFragments(table, &s, &missing)) {
            ASSERT_LT(++repairs, 1000);
            ASSERT_FALSE(complete(seq));
            /* The set is exactly the first incomplete node's missing fragments. */
            const uint32_t firstMissing = (uint32_t)(std::find(have.begin(), have.end(), false) - have.begin()) + 1;
            ASSERT_EQ((int64_t)firstMissing, REDASequenceNumber_toInt64(&missing.lead));
            const uint32_t nodeEnd = std::min<uint32_t>(c.fragments, (firstMissing - 1) / 256 * 256 + 256);
            uint32_t lastMissing = firstMissing;
            for (uint32_t f = firstMissing; f <= nodeEnd; ++f) {
                lastMissing = have[f - 1] ? lastMissing : f;
            }
            ASSERT_EQ((int32_t)(lastMissing - firstMissing + 1), missing.numBits);
            for (int32_t i = 0; i < missing.numBits; ++i) {
                const uint32_t f = firstMissing + (uint32_t)i;
                const bool wanted = (missing.bits[i >> 5] >> (31 - (i & 31))) & 1u;
                ASSERT_EQ(!have[f - 1], wanted) << "fragment " << f;
                if (wanted) {
                    ASSERT_TRUE(add(seq, sample, fragmentSize, f, 1));
                    have[f - 1] = true;
                }
            }
            QELBool found = QEL_FALSE;
            REDASequenceNumber incomplete;
            ASSERT_TRUE(COMMENDFragmentedSampleTable_getFirstIncompleteSample(table, &found, &incomplete, &missing));
            EXPECT_EQ(std::find(have.begin(), have.end(), false) != have.end(), found != QEL_FALSE);
        }
        EXPECT_EQ(have.end(), std::find(have.begin(), have.end(), false));
        REDABuffer data;
        ASSERT_TRUE(complete(seq, &data));
        ASSERT_EQ((int32_t)sampleSize, data.length);
        EXPECT_EQ(0, memcmp(sample.data(), data.pointer, sampleSize));
        EXPECT_EQ(nodesWithFragments(have), outstanding(pool->bitmapNodePool));
        ASSERT_TRUE(COMMENDFragmentedSampleTable_removeSample(table, &s, QEL_TRUE));
        EXPECT_EQ(0, outstanding(pool->bitmapNodePool));
    }
}

} // namespace fragmented_sample_table_test
