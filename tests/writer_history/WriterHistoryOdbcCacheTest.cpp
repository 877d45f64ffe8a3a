#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <vector>

#include "reda/SequenceNumber.h"
#include "writer_history/OdbcPluginFixture.h"
#include "writer_history/WriterHistoryOdbcCache.h"

namespace {

/* A cached sample as the cache sees it: its key first. */
struct CacheTestSample {
    REDASequenceNumber sn;
    bool loaned;
    int removed;
};

struct CacheTestOwner {
    std::vector<int64_t> removedOrder;
    bool failRemoval = false;
};

QELBool CacheTest_canRemove(const void *record)
{
    return static_cast<const CacheTestSample *>(record)->loaned ? QEL_FALSE : QEL_TRUE;
}

QELBool CacheTest_onRemove(void *record, void *userData)
{
    CacheTestSample *sample = static_cast<CacheTestSample *>(record);
    CacheTestOwner *owner = static_cast<CacheTestOwner *>(userData);
    ++sample->removed;
    owner->removedOrder.push_back(((int64_t)sample->sn.high << 32) + sample->sn.low);
    return owner->failRemoval ? QEL_FALSE : QEL_TRUE;
}

class WriterHistoryOdbcCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WriterHistoryOdbcCache_new(&cache_, WriterHistoryOdbcCache_compareSequenceNumbers,
                                               CacheTest_canRemove, CacheTest_onRemove, &owner_, 32));
        for (int i = 0; i < 40; ++i) {
            samples_[i] = {{0, (uint32_t)(i + 1)}, false, 0};
        }
    }
    void TearDown() override { WriterHistoryOdbcCache_delete(&cache_); }

    WriterHistoryOdbcCache cache_;
    CacheTestOwner owner_;
    CacheTestSample samples_[40];
};

TEST_F(WriterHistoryOdbcCacheTest, FullCacheEvictsTheOldestRemovableSample)
{
    /* Added out of order: the order is the key's. */
    for (int i = 31; i >= 0; --i) {
        ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[i]));
    }
    samples_[0].loaned = true;
    samples_[1].loaned = true;
    ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[32]));
    EXPECT_EQ(32, cache_.count);
    EXPECT_EQ(std::vector<int64_t>({3}), owner_.removedOrder);
    void *found = nullptr;
    EXPECT_FALSE(WriterHistoryOdbcCache_findNode(&found, &cache_, &samples_[2].sn));
    EXPECT_TRUE(WriterHistoryOdbcCache_findNode(&found, &cache_, &samples_[0].sn));
    EXPECT_EQ(&samples_[0], found);

    /* The walk gives every record in key order. */
    std::vector<uint32_t> walked;
    WriterHistoryOdbcCache_resetIteration(&cache_);
    void *record = nullptr;
    while (WriterHistoryOdbcCache_nextNode(&record, &cache_)) {
        walked.push_back(static_cast<CacheTestSample *>(record)->sn.low);
    }
    ASSERT_EQ(32u, walked.size());
    EXPECT_EQ(1u, walked.front());
    EXPECT_EQ(2u, walked[1]);
    EXPECT_EQ(4u, walked[2]);
    EXPECT_EQ(33u, walked.back());
}

TEST_F(WriterHistoryOdbcCacheTest, CacheOfLoanedSamplesRefusesAnother)
{
    for (int i = 0; i < 32; ++i) {
        samples_[i].loaned = true;
        ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[i]));
    }
    OdbcHistoryLog log;
    EXPECT_FALSE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[32]));
    EXPECT_NE(std::string::npos, log.output().find("!cache full\n")) << log.output();
    EXPECT_EQ(32, cache_.count);
}

TEST_F(WriterHistoryOdbcCacheTest, SameKeyTwiceIsRefusedAndCountsOnce)
{
    ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[0]));
    CacheTestSample twin = samples_[0];
    OdbcHistoryLog log;
    EXPECT_FALSE(WriterHistoryOdbcCache_addNode(&cache_, &twin));
    EXPECT_NE(std::string::npos, log.output().find("!node already in cache\n")) << log.output();
    EXPECT_EQ(1, cache_.count);
}

TEST_F(WriterHistoryOdbcCacheTest, FailingOnRemoveStillTakesTheRecordOut)
{
    ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[0]));
    ASSERT_TRUE(WriterHistoryOdbcCache_addNode(&cache_, &samples_[1]));
    owner_.failRemoval = true;
    OdbcHistoryLog log;
    EXPECT_FALSE(WriterHistoryOdbcCache_removeNode(&cache_, &samples_[0].sn));
    EXPECT_NE(std::string::npos, log.output().find("!on remove callback function\n")) << log.output();
    EXPECT_EQ(1, cache_.count);
    void *found = nullptr;
    EXPECT_FALSE(WriterHistoryOdbcCache_findNode(&found, &cache_, &samples_[0].sn));
    EXPECT_FALSE(WriterHistoryOdbcCache_removeNode(&cache_, &samples_[0].sn)) << "it is not there to remove twice";
    EXPECT_EQ(1, samples_[0].removed);
}

TEST(WriterHistoryOdbcCacheOrder, KeyHashesSortByLengthThenOctets)
{
    struct Case {
        uint32_t leftLength;
        unsigned char leftFirst;
        uint32_t rightLength;
        unsigned char rightFirst;
        int sign;
    };
    const Case cases[] = {
        {12, 0xFF, 16, 0x00, -1}, {16, 0x00, 12, 0xFF, 1}, {16, 0x01, 16, 0x80, -1},
        {16, 0x80, 16, 0x01, 1},  {16, 0x7F, 16, 0x7F, 0},
    };
    for (const Case &c : cases) {
        unsigned char left[20] = {0};
        unsigned char right[20] = {0};
        left[0] = c.leftFirst;
        right[0] = c.rightFirst;
        left[19] = (unsigned char)c.leftLength;
        right[19] = (unsigned char)c.rightLength;
        int order = WriterHistoryOdbcCache_compareKeyHashes(left, right);
        EXPECT_EQ(c.sign, (order > 0) - (order < 0)) << c.leftLength << "/" << c.rightLength;
    }
    REDASequenceNumber low = {0, 0xFFFFFFFFu};
    REDASequenceNumber high = {1, 0};
    REDASequenceNumber negative = {-1, 5};
    EXPECT_LT(WriterHistoryOdbcCache_compareSequenceNumbers(&low, &high), 0);
    EXPECT_LT(WriterHistoryOdbcCache_compareSequenceNumbers(&negative, &low), 0);
    EXPECT_EQ(0, WriterHistoryOdbcCache_compareSequenceNumbers(&high, &high));
}

TEST(WriterHistoryOdbcDisposedCache, ListKeepsWhatFitsAndCountsEverything)
{
    WriterHistoryOdbcDisposedCache list;
    ASSERT_TRUE(WriterHistoryOdbcDisposedCache_initialize(&list, 2));
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isAllocated(&list));
    unsigned char keys[4][20] = {};
    for (int i = 0; i < 4; ++i) {
        keys[i][0] = (unsigned char)(i + 1);
        keys[i][19] = 16;
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(WriterHistoryOdbcDisposedCache_add(&list, keys[i]));
    }
    EXPECT_EQ(2, list.count);
    EXPECT_EQ(3, list.total);
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isComplete(&list));
    EXPECT_EQ(1, WriterHistoryOdbcDisposedCache_find(&list, keys[1]));
    EXPECT_EQ(-1, WriterHistoryOdbcDisposedCache_find(&list, keys[2]));

    /* Not in the list: only the total changes. */
    WriterHistoryOdbcDisposedCache_remove(&list, keys[3]);
    EXPECT_EQ(2, list.count);
    EXPECT_EQ(2, list.total);
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isComplete(&list));
    /* The last entry moves into the removed one's place. */
    WriterHistoryOdbcDisposedCache_remove(&list, keys[0]);
    EXPECT_EQ(1, list.count);
    EXPECT_EQ(0, WriterHistoryOdbcDisposedCache_find(&list, keys[1]));

    WriterHistoryOdbcDisposedCache_invalidate(&list);
    WriterHistoryOdbcDisposedCache_add(&list, keys[2]);
    EXPECT_EQ(-1, list.total);
    WriterHistoryOdbcDisposedCache_reset(&list, 0);
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_isComplete(&list));
    WriterHistoryOdbcDisposedCache_finalize(&list);
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isAllocated(&list));

    WriterHistoryOdbcDisposedCache empty;
    ASSERT_TRUE(WriterHistoryOdbcDisposedCache_initialize(&empty, 0));
    EXPECT_FALSE(WriterHistoryOdbcDisposedCache_isAllocated(&empty));
    EXPECT_TRUE(WriterHistoryOdbcDisposedCache_add(&empty, keys[0]));
    EXPECT_EQ(0, empty.count);
    EXPECT_EQ(1, empty.total);
}

} // namespace
