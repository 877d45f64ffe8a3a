#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "SkiplistFailingAllocator.h"
#include "reda/HashedSkiplist.h"

/*
 * Seeded model test of the hashed skip list: an ordered map of the members
 * and the model's own bucket of each key give the walk order (bucket by
 * bucket, in key order within a bucket) and the per-bucket counts.
 */

namespace hashedskiplistmodel {

using Words = std::array<uint32_t, 5>;

struct Record {
    Words words;
};

/* Word-by-word order of the first `words` words, signed or unsigned. */
struct ModelOrder {
    int words;
    bool isSigned;
    int compare(const Words &a, const Words &b) const
    {
        for (int i = 0; i < words; ++i) {
            if (a[i] != b[i]) {
                if (isSigned) {
                    return (int32_t)a[i] < (int32_t)b[i] ? -1 : 1;
                }
                return a[i] < b[i] ? -1 : 1;
            }
        }
        return 0;
    }
    bool operator()(const Words &a, const Words &b) const { return compare(a, b) < 0; }
};

/* A user's hash: the top four bits of the first word pick one of 16 buckets. */
int32_t hashTopBits(const void *key, int32_t)
{
    return (int32_t)(*(const uint32_t *)key >> 28);
}

enum class Hash { NONE, WORD_SUM, TOP_BITS };

struct Config {
    const char *name;
    REDAOrderedDataTypeCompareFunction compare;
    ModelOrder order;
    bool withDefinition;
    REDAHashFunction hashFunction;
    int32_t bucketCount; /* as given in the definition */
    Hash modelHash;      /* how the model finds a key's bucket */
    int hashWords;
    int32_t expectedBuckets;
    uint32_t seed;
};

class HashedSkiplistModel {
public:
    explicit HashedSkiplistModel(const Config &config) : config_(config), random_(config.seed), members_(config.order)
    {}

    void run(int steps)
    {
        ASSERT_TRUE(SkiplistFailingAllocator_install(&allocator_, &description_, 5, nullptr, nullptr));
        REDAHashDefinition definition = {config_.hashFunction, config_.bucketCount};
        hashed_ =
            REDAHashedSkiplist_new(&description_, config_.compare, config_.withDefinition ? &definition : nullptr);
        ASSERT_NE(nullptr, hashed_);
        ASSERT_EQ(config_.expectedBuckets, hashed_->bucketCount);
        EXPECT_EQ(config_.expectedBuckets == 1, hashed_->hashFunction == nullptr);
        for (int32_t i = 0; i < hashed_->bucketCount; ++i) {
            EXPECT_EQ((uint32_t)i, hashed_->buckets[i]->head->userWord);
        }
        LogCapture log;
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << config_.name << " step " << step);
            const uint32_t op = random_() % 100;
            if (op < 45) {
                assertKey(log);
            } else if (op < 70) {
                removeKey();
            } else if (op < 85) {
                findKey();
            } else if (op < 99) {
                nextFromMember();
            } else {
                REDAHashedSkiplist_clear(hashed_);
                members_.clear();
            }
            check();
        }
        REDAHashedSkiplist_delete(hashed_);
        EXPECT_EQ(0, allocator_.live) << "nodes not given back";
        EXPECT_GT(allocator_.failures, 0);
        SkiplistFailingAllocator_uninstall(&allocator_);
    }

private:
    int32_t modelBucket(const Words &w) const
    {
        switch (config_.modelHash) {
        case Hash::NONE:
            return 0;
        case Hash::TOP_BITS:
            return (int32_t)(w[0] >> 28);
        case Hash::WORD_SUM: {
            uint32_t sum = 0; /* signed addition that wraps */
            for (int i = 0; i < config_.hashWords; ++i) {
                sum += w[i];
            }
            const int32_t remainder = (int32_t)sum % config_.bucketCount;
            return remainder < 0 ? -remainder : remainder;
        }
        }
        return 0;
    }
    Words randomWords()
    {
        static const uint32_t BASES[] = {0u, 0x7FFFFFF0u, 0x80000000u, 0xFFFFFFF0u, 0x30000000u, 0xC0000000u};
        Words w = {};
        for (uint32_t &word : w) {
            word = BASES[random_() % 6] + random_() % (config_.order.words == 1 ? 24 : 3);
        }
        return w;
    }
    Words pickKey()
    {
        if (!members_.empty() && random_() % 2 == 0) {
            auto it = members_.begin();
            std::advance(it, random_() % members_.size());
            return it->first;
        }
        return randomWords();
    }

    void assertKey(LogCapture &log)
    {
        const Words w = randomWords();
        records_.push_back(Record{w});
        Record *record = &records_.back();
        auto found = members_.find(w);
        const bool fail = found == members_.end() && random_() % 10 == 0;
        allocator_.failNext = fail;
        log.clear();
        const uint8_t octet = (uint8_t)random_();
        QELBool existed = 7;
        REDASkiplistNode *node = REDAHashedSkiplist_assertNodeEA(hashed_, &existed, record, octet);
        allocator_.failNext = false;
        if (fail) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(7, existed);
            EXPECT_TRUE(log.contains("!create node\n"));
            return;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ((uint32_t)modelBucket(w), node->userWord);
        if (found != members_.end()) {
            EXPECT_EQ(QEL_TRUE, existed);
            EXPECT_EQ(found->second, node->userData);
            return;
        }
        EXPECT_EQ(QEL_FALSE, existed);
        EXPECT_EQ(record, node->userData);
        EXPECT_EQ(octet, node->userOctet);
        members_[w] = record;
    }

    /* The first node of the first non-empty bucket after `bucket`, from the model. */
    const Record *firstAfterBucket(int32_t bucket) const
    {
        const Record *best = nullptr;
        int32_t bestBucket = INT32_MAX;
        for (const auto &member : members_) {
            const int32_t b = modelBucket(member.first);
            if (b > bucket && b < bestBucket) {
                best = member.second;
                bestBucket = b;
            }
        }
        return best;
    }

    void removeKey()
    {
        const Words w = pickKey();
        Record probe = {w};
        REDASkiplistNode *node = REDAHashedSkiplist_removeNodeEA(hashed_, &probe);
        auto found = members_.find(w);
        if (found == members_.end()) {
            EXPECT_EQ(nullptr, node);
            return;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(found->second, node->userData);
        const int32_t bucket = modelBucket(w);
        EXPECT_EQ((uint32_t)bucket, node->userWord);
        members_.erase(found);
        /* A reader left on the removed node at the end of its bucket goes on to the next bucket. */
        if (REDASkiplistNode_getNext(node) == nullptr) {
            REDASkiplistNode *next = node;
            const QELBool more = REDAHashedSkiplist_getNextNode(hashed_, &next);
            const Record *expected = firstAfterBucket(bucket);
            EXPECT_EQ(expected != nullptr, more != QEL_FALSE);
            EXPECT_EQ(expected, next ? next->userData : nullptr);
        }
        REDAHashedSkiplist_deleteNode(hashed_, node);
    }

    void findKey()
    {
        const Words w = pickKey();
        Record probe = {w};
        REDASkiplistNode *node = REDAHashedSkiplist_findNode(hashed_, &probe);
        auto found = members_.find(w);
        EXPECT_EQ(found == members_.end() ? nullptr : found->second, node ? node->userData : nullptr);
        EXPECT_EQ(modelBucket(w), REDAHashedSkiplist_getBucketIndex(hashed_, &probe));
    }

    void nextFromMember()
    {
        if (members_.empty()) {
            return;
        }
        auto it = members_.begin();
        std::advance(it, random_() % members_.size());
        Record probe = {it->first};
        REDASkiplistNode *node = REDAHashedSkiplist_findNode(hashed_, &probe);
        ASSERT_NE(nullptr, node);
        const Record *expected = firstAfterBucket(modelBucket(it->first));
        const QELBool more = REDAHashedSkiplist_getNextNode(hashed_, &node);
        EXPECT_EQ(expected != nullptr, more != QEL_FALSE);
        EXPECT_EQ(expected, node ? node->userData : nullptr);
    }

    void check()
    {
        ASSERT_EQ((int32_t)members_.size(), hashed_->nodeCount);
        ASSERT_EQ((int64_t)members_.size() + hashed_->bucketCount, allocator_.live);
        std::vector<int32_t> perBucket(hashed_->bucketCount, 0);
        /* Members in key order, stably sorted by bucket: the order a reader walks them in. */
        std::vector<std::pair<int32_t, const Record *>> expected;
        for (const auto &member : members_) {
            const int32_t b = modelBucket(member.first);
            ASSERT_LT(b, hashed_->bucketCount);
            ++perBucket[b];
            expected.emplace_back(b, member.second);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        for (int32_t i = 0; i < hashed_->bucketCount; ++i) {
            ASSERT_EQ(perBucket[i], hashed_->buckets[i]->nodeCount) << "bucket " << i;
        }
        size_t index = 0;
        for (REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(hashed_); node != nullptr;) {
            ASSERT_LT(index, expected.size()) << "more nodes than members";
            ASSERT_EQ(expected[index].second, node->userData) << "position " << index;
            ASSERT_EQ((uint32_t)expected[index].first, node->userWord);
            ++index;
            REDASkiplistNode *next = REDASkiplistNode_getNext(node);
            if (next == nullptr) {
                REDAHashedSkiplist_getNextNode(hashed_, &node);
            } else {
                node = next;
            }
        }
        ASSERT_EQ(expected.size(), index) << "fewer nodes than members";
    }

    Config config_;
    std::mt19937 random_;
    SkiplistFailingAllocator allocator_;
    REDASkiplistDescription description_ = {};
    REDAHashedSkiplist *hashed_ = nullptr;
    std::deque<Record> records_;
    std::map<Words, const Record *, ModelOrder> members_;
};

const Config CONFIGS[] = {
    {"no definition", REDAOrderedDataType_compareInt, {1, true}, false, nullptr, 0, Hash::NONE, 0, 1, 21},
    {"three buckets mean one",
     REDAOrderedDataType_compareUInt,
     {1, false},
     true,
     REDAHashedSkiplist_hashInt,
     3,
     Hash::NONE,
     0,
     1,
     22},
    {"int over 4",
     REDAOrderedDataType_compareInt,
     {1, true},
     true,
     REDAHashedSkiplist_hashInt,
     4,
     Hash::WORD_SUM,
     1,
     4,
     23},
    {"double int over 7",
     REDAOrderedDataType_compareDoubleInt,
     {2, true},
     true,
     REDAHashedSkiplist_hashDoubleInt,
     7,
     Hash::WORD_SUM,
     2,
     7,
     24},
    {"triple over 5",
     REDAOrderedDataType_compareTripleUInt,
     {3, false},
     true,
     REDAHashedSkiplist_hashTripleInt,
     5,
     Hash::WORD_SUM,
     3,
     5,
     25},
    {"quad over 16",
     REDAOrderedDataType_compareQuadUInt,
     {4, false},
     true,
     REDAHashedSkiplist_hashQuadInt,
     16,
     Hash::WORD_SUM,
     4,
     16,
     26},
    {"quint over 11",
     REDAOrderedDataType_compareQuintUInt,
     {5, false},
     true,
     REDAHashedSkiplist_hashQuintInt,
     11,
     Hash::WORD_SUM,
     5,
     11,
     27},
    {"user hash over 16",
     REDAOrderedDataType_compareUInt,
     {1, false},
     true,
     hashTopBits,
     16,
     Hash::TOP_BITS,
     0,
     16,
     28},
};

} // namespace hashedskiplistmodel

TEST(HashedSkiplistModel, RandomOperationsMatchAnOrderedMapBucketByBucket)
{
    using namespace hashedskiplistmodel;
    for (const Config &config : CONFIGS) {
        HashedSkiplistModel model(config);
        model.run(2000);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(HashedSkiplistModel, BucketThatCannotBeMadeUndoesTheWholeList)
{
    SkiplistFailingAllocator allocator;
    REDASkiplistDescription description = {};
    ASSERT_TRUE(SkiplistFailingAllocator_install(&allocator, &description, 3, nullptr, nullptr));
    REDAHashDefinition definition = {REDAHashedSkiplist_hashInt, 6};
    for (int64_t made = 0; made < 6; ++made) {
        LogCapture log;
        allocator.failAfter = made;
        EXPECT_EQ(nullptr, REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &definition)) << made;
        EXPECT_TRUE(log.contains("!create hashBucket\n"));
        EXPECT_EQ(0, allocator.live) << "heads of the buckets made before it are given back";
    }
    SkiplistFailingAllocator_uninstall(&allocator);
}

/*
 * A reader walking bucket by bucket without the writer's lock while the
 * writer inserts and removes other keys: each walk meets every key that
 * stays, once. Removed nodes are kept until the reader stops.
 */
TEST(HashedSkiplistModel, ReaderWithoutTheLockMeetsEveryLastingKeyOnce)
{
    REDASkiplistDescription description = {};
    ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 6, 64));
    REDAHashDefinition definition = {REDAHashedSkiplist_hashInt, 8};
    REDAHashedSkiplist *hashed = REDAHashedSkiplist_new(&description, REDAOrderedDataType_compareInt, &definition);
    ASSERT_NE(nullptr, hashed);
    /* Keys that are multiples of 3 stay; the others come and go, in every bucket. */
    constexpr int32_t KEYS = 240;
    std::vector<int32_t> keys(KEYS);
    for (int32_t i = 0; i < KEYS; ++i) {
        keys[i] = i;
        if (i % 3 == 0) {
            ASSERT_NE(nullptr, REDAHashedSkiplist_assertNodeEA(hashed, nullptr, &keys[i], 0));
        }
    }
    std::atomic<bool> done(false);
    std::atomic<int> wrongWalks(0);
    std::atomic<int> walks(0);
    std::thread reader([&] {
        while (!done.load(std::memory_order_acquire) || walks.load() < 4) {
            std::vector<int> seen(KEYS, 0);
            for (REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(hashed); node != nullptr;) {
                ++seen[*(const int32_t *)node->userData];
                REDASkiplistNode *next = REDASkiplistNode_getNext(node);
                if (next == nullptr) {
                    REDAHashedSkiplist_getNextNode(hashed, &node);
                } else {
                    node = next;
                }
            }
            for (int32_t i = 0; i < KEYS; ++i) {
                if ((i % 3 == 0 && seen[i] != 1) || seen[i] > 1) {
                    ++wrongWalks;
                    break;
                }
            }
            ++walks;
        }
    });
    std::mt19937 random(71);
    std::vector<REDASkiplistNode *> removed;
    for (int step = 0; step < 40000; ++step) {
        int32_t i = (int32_t)(random() % KEYS);
        if (i % 3 == 0) {
            ++i;
        }
        if (random() % 2 == 0) {
            REDAHashedSkiplist_assertNodeEA(hashed, nullptr, &keys[i], 0);
        } else {
            REDASkiplistNode *node = REDAHashedSkiplist_removeNodeEA(hashed, &keys[i]);
            if (node != nullptr) {
                removed.push_back(node);
            }
        }
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0, wrongWalks.load());
    for (REDASkiplistNode *node : removed) {
        REDAHashedSkiplist_deleteNode(hashed, node);
    }
    REDAHashedSkiplist_delete(hashed);
    REDASkiplist_deleteDefaultAllocator(&description);
}
