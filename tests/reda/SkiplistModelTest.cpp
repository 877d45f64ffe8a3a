#include <gtest/gtest.h>

#include <string.h>

#include <array>
#include <atomic>
#include <deque>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "LogCapture.h"
#include "SkiplistFailingAllocator.h"
#include "reda/Skiplist.h"

/*
 * Seeded model tests of the skip list: every step is done on the list and on
 * an ordered map with its own order, and the two are compared after it.
 */

namespace skiplistmodel {

using Words = std::array<uint32_t, 6>;

/* The record a node points to: the key is its first bytes. */
struct Record {
    Words words;
};

/* The model's own idea of each compare's order, written without the code under test. */
int modelUnsigned(const Words &a, const Words &b, int count)
{
    for (int i = 0; i < count; ++i) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

int modelSigned(const Words &a, const Words &b, int count)
{
    for (int i = 0; i < count; ++i) {
        const int32_t l = (int32_t)a[i];
        const int32_t r = (int32_t)b[i];
        if (l != r) {
            return l < r ? -1 : 1;
        }
    }
    return 0;
}

int modelSequenceNumber(const Words &a, const Words &b)
{
    const auto l = std::make_tuple((int32_t)a[0], a[1]);
    const auto r = std::make_tuple((int32_t)b[0], b[1]);
    return l < r ? -1 : (r < l ? 1 : 0);
}

int modelFourOctets(const Words &a, const Words &b)
{
    unsigned char l[4];
    unsigned char r[4];
    memcpy(l, &a[0], 4);
    memcpy(r, &b[0], 4);
    for (int i = 0; i < 4; ++i) {
        if (l[i] != r[i]) {
            return l[i] < r[i] ? -1 : 1;
        }
    }
    return 0;
}

enum class Order { UNSIGNED, SIGNED, SEQUENCE_NUMBER, FOUR_OCTETS, DESCENDING_FIRST_WORD };

struct ModelOrder {
    Order order;
    int words; /* significant words */
    int compare(const Words &a, const Words &b) const
    {
        switch (order) {
        case Order::UNSIGNED:
            return modelUnsigned(a, b, words);
        case Order::SIGNED:
            return modelSigned(a, b, words);
        case Order::SEQUENCE_NUMBER:
            return modelSequenceNumber(a, b);
        case Order::FOUR_OCTETS:
            return modelFourOctets(a, b);
        case Order::DESCENDING_FIRST_WORD:
            return -modelUnsigned(a, b, 1);
        }
        return 0;
    }
    bool operator()(const Words &a, const Words &b) const { return compare(a, b) < 0; }
};

/* Compare-with-parameter of the descending configuration: counts its calls in the parameter. */
int descendingFirstWord(const void *userData, const void *key, void *parameter)
{
    ++*(int64_t *)parameter;
    const uint32_t l = *(const uint32_t *)userData;
    const uint32_t r = *(const uint32_t *)key;
    return l == r ? 0 : (l > r ? -1 : 1);
}

/* Levels of the seeded configurations: one more level with probability one half, up to the maximum. */
struct SeededLevels {
    std::mt19937 random;
    uint8_t lastLevel = 0;
    explicit SeededLevels(uint32_t seed) : random(seed) {}
};

uint8_t SeededLevels_choose(void *parameter, uint8_t maxLevel, int32_t)
{
    SeededLevels *self = (SeededLevels *)parameter;
    uint8_t level = 0;
    while (level < maxLevel && (self->random() & 1u) != 0) {
        ++level;
    }
    self->lastLevel = level;
    return level;
}

struct Config {
    const char *name;
    REDAOrderedDataTypeCompareFunction compare; /* null: the descending compare with parameter */
    ModelOrder order;
    uint8_t maxLevel;
    bool builtInLevels; /* the list's own random levels instead of the seeded ones */
    uint32_t seed;
};

/* What the model knows of one member. */
struct Member {
    Record *record;
    uint32_t word;
    uint8_t octet;
    uint8_t level;
};

enum class LastState { NEVER, HEAD, MEMBER };

class SkiplistModel {
public:
    explicit SkiplistModel(const Config &config)
        : config_(config), random_(config.seed), levels_(config.seed ^ 0x5A5A5A5Au), members_(config.order)
    {}

    void run(int steps)
    {
        ASSERT_TRUE(SkiplistFailingAllocator_install(&allocator_, &description_, config_.maxLevel,
                                                     config_.builtInLevels ? nullptr : SeededLevels_choose, &levels_));
        ASSERT_TRUE(REDASkiplist_init(
            &list_, &description_,
            config_.compare != nullptr ? config_.compare : REDAOrderedDataType_compareUnsupported, nullptr, 0, 0));
        ASSERT_EQ(config_.maxLevel, list_.head->level);
        if (config_.compare == nullptr) {
            list_.compareWithParameter = descendingFirstWord;
            list_.compareParameter = &parameterCalls_;
        }
        LogCapture log;
        for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << config_.name << " step " << step);
            const uint32_t op = random_() % 100;
            if (op < 38) {
                assertKey(log, randomWords());
            } else if (op < 56) {
                removeKey(pickKey());
            } else if (op < 68) {
                findKey(pickKey());
            } else if (op < 78) {
                findLargerOrEqual(pickKey());
            } else if (op < 84) {
                append(log);
            } else if (op < 97) {
                walkStep();
            } else if (op < 98 && random_() % 4 == 0) {
                clear();
            } else {
                assertKey(log, randomWords());
            }
            checkStructure();
        }
        if (config_.compare == nullptr) {
            EXPECT_GT(parameterCalls_, 0);
        }
        dropPending();
        REDASkiplist_finalize(&list_);
        EXPECT_EQ(0, list_.magic);
        EXPECT_EQ(0, allocator_.live) << "nodes not given back";
        EXPECT_GT(allocator_.failures, 0);
        SkiplistFailingAllocator_uninstall(&allocator_);
    }

private:
    uint32_t randomWord()
    {
        /* Few values per word, around the signed and unsigned ends, so that keys tie and order differs by sign. */
        static const uint32_t BASES[] = {0u, 0x7FFFFFF8u, 0x80000000u, 0xFFFFFFF8u};
        const int words = config_.order.words;
        const uint32_t spread = words == 1 ? 12 : (words == 2 ? 4 : 2);
        return BASES[random_() % 4] + random_() % spread;
    }
    Words randomWords()
    {
        Words w = {};
        for (int i = 0; i < 6; ++i) {
            w[i] = randomWord();
        }
        return w;
    }
    /* A key of a member half of the time, otherwise any key. */
    Words pickKey()
    {
        if (!members_.empty() && random_() % 2 == 0) {
            auto it = members_.begin();
            std::advance(it, random_() % members_.size());
            Words w = it->first;
            /* The words the order ignores may differ from the member's. */
            for (int i = config_.order.words; i < 6; ++i) {
                if (random_() % 2 == 0) {
                    w[i] = randomWord();
                }
            }
            return w;
        }
        return randomWords();
    }
    Record *newRecord(const Words &w)
    {
        records_.push_back(Record{w});
        return &records_.back();
    }
    uint8_t chosenLevel(const REDASkiplistNode *node)
    {
        if (!config_.builtInLevels) {
            return levels_.lastLevel;
        }
        /* The list's own levels: a run of random bits, no more than the maximum, 15 and log2 of the count. */
        int floorLog2 = 0;
        for (int32_t n = (int32_t)members_.size(); n > 1; n /= 2) {
            ++floorLog2;
        }
        EXPECT_LE(node->level, config_.maxLevel);
        EXPECT_LE(node->level, 15);
        EXPECT_LE(node->level, floorLog2) << "count " << members_.size();
        return node->level;
    }
    void raiseTopLevel(uint8_t level)
    {
        if (level > expectedTop_) {
            expectedTop_ = level;
        }
    }

    void assertKey(LogCapture &log, const Words &w)
    {
        Record *record = newRecord(w);
        const uint32_t word = random_();
        const uint8_t octet = (uint8_t)random_();
        auto found = members_.find(w);
        const bool fail = found == members_.end() && random_() % 12 == 0;
        allocator_.failNext = fail;
        log.clear();
        QELBool existed = 7;
        REDASkiplistNode *node = REDASkiplist_assertNodeEA(&list_, &existed, record, word, octet);
        allocator_.failNext = false;
        if (found != members_.end()) {
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(QEL_TRUE, existed);
            EXPECT_EQ(found->second.record, node->userData);
            EXPECT_EQ(found->second.word, node->userWord);
            EXPECT_EQ(found->second.octet, node->userOctet);
            return;
        }
        if (fail) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(7, existed) << "a failed insertion reports nothing as existing";
            EXPECT_TRUE(log.contains("!create node\n"));
            if (!config_.builtInLevels) {
                raiseTopLevel(levels_.lastLevel);
            } else {
                expectedTop_ = list_.topLevel; /* unknown random level: take what it raised */
            }
            return;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(QEL_FALSE, existed);
        EXPECT_EQ(record, node->userData);
        EXPECT_EQ(word, node->userWord);
        EXPECT_EQ(octet, node->userOctet);
        const uint8_t level = chosenLevel(node);
        EXPECT_EQ(level, node->level);
        raiseTopLevel(level);
        members_[w] = Member{record, word, octet, level};
        lastState_ = LastState::MEMBER;
    }

    void append(LogCapture &log)
    {
        /* A key above every member: the greatest member's key, stepped once in the model's order. */
        Words w = randomWords();
        if (!members_.empty()) {
            w = members_.rbegin()->first;
            bool stepped = false;
            for (int attempt = 0; attempt < 64 && !stepped; ++attempt) {
                Words candidate = randomWords();
                stepped = config_.order.compare(candidate, w) > 0;
                if (stepped) {
                    w = candidate;
                }
            }
            if (!stepped) {
                return;
            }
        }
        Record *record = newRecord(w);
        const bool fail = random_() % 12 == 0;
        allocator_.failNext = fail;
        const int32_t appendedBefore = list_.appendedCount;
        log.clear();
        REDASkiplistNode *node = REDASkiplist_addNonExistingNodeAtEndEA(&list_, record, 5, 6);
        allocator_.failNext = false;
        if (fail) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(appendedBefore, list_.appendedCount);
            EXPECT_TRUE(log.contains("!create node\n"));
            if (!config_.builtInLevels) {
                raiseTopLevel(levels_.lastLevel);
            } else {
                expectedTop_ = list_.topLevel;
            }
            return;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(appendedBefore + 1, list_.appendedCount);
        EXPECT_EQ(node, list_.last);
        const uint8_t level = chosenLevel(node);
        raiseTopLevel(level);
        members_[w] = Member{record, 5, 6, level};
        lastState_ = LastState::MEMBER;
    }

    void removeKey(const Words &w)
    {
        Record probe = {w};
        REDASkiplistNode *node = REDASkiplist_removeNodeEA(&list_, &probe);
        auto found = members_.find(w);
        if (found == members_.end()) {
            EXPECT_EQ(nullptr, node);
            return;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(found->second.record, node->userData);
        /* What a reader standing on the node sees next. */
        auto after = std::next(found);
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        EXPECT_EQ(after == members_.end() ? nullptr : after->second.record, next ? next->userData : nullptr);
        members_.erase(found);
        if (members_.empty()) {
            lastState_ = LastState::HEAD;
        }
        expectedTop_ = 0;
        for (const auto &member : members_) {
            raiseTopLevel(member.second.level);
        }
        if (walker_ == node || walkerOnRemoved_) {
            /* The walker may still reach it: give it back only once the walker is on a member again. */
            removedNext_[node] = next;
            pending_.push_back(node);
            walkerOnRemoved_ = true;
        } else {
            REDASkiplist_deleteNode(&list_, node);
        }
    }

    void findKey(const Words &w)
    {
        Record probe = {w};
        REDASkiplistNode *node = REDASkiplist_findNode(&list_, &probe);
        auto found = members_.find(w);
        if (found == members_.end()) {
            EXPECT_EQ(nullptr, node);
        } else {
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(found->second.record, node->userData);
        }
    }

    void findLargerOrEqual(const Words &w)
    {
        Record probe = {w};
        REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(&list_, &probe);
        auto bound = members_.lower_bound(w);
        EXPECT_EQ(bound == members_.end() ? nullptr : bound->second.record, node ? node->userData : nullptr);
    }

    void walkStep()
    {
        if (!walking_) {
            walker_ = REDASkiplist_getFirstNode(&list_);
            walking_ = true;
            EXPECT_EQ(members_.empty() ? nullptr : members_.begin()->second.record,
                      walker_ ? walker_->userData : nullptr);
        } else {
            const void *expected = nullptr;
            if (walkerOnRemoved_ && removedNext_.count(walker_) != 0) {
                REDASkiplistNode *next = removedNext_[walker_];
                expected = next ? next->userData : nullptr;
            } else {
                const Words &here = ((Record *)walker_->userData)->words;
                auto after = members_.upper_bound(here);
                expected = after == members_.end() ? nullptr : after->second.record;
            }
            walker_ = REDASkiplistNode_getNext(walker_);
            EXPECT_EQ(expected, walker_ ? walker_->userData : nullptr);
        }
        if (walker_ == nullptr) {
            walking_ = false;
        }
        if (walker_ == nullptr || removedNext_.count(walker_) == 0) {
            dropPending();
        }
    }

    void dropPending()
    {
        for (REDASkiplistNode *node : pending_) {
            REDASkiplist_deleteNode(&list_, node);
        }
        pending_.clear();
        removedNext_.clear();
        walkerOnRemoved_ = false;
    }

    void clear()
    {
        walking_ = false;
        walker_ = nullptr;
        dropPending();
        const int32_t appended = list_.appendedCount;
        REDASkiplist_clear(&list_);
        EXPECT_EQ(appended, list_.appendedCount);
        members_.clear();
        expectedTop_ = 0;
        lastState_ = LastState::NEVER;
    }

    void checkStructure()
    {
        ASSERT_EQ((int32_t)members_.size(), list_.nodeCount);
        ASSERT_EQ(allocator_.live, (int64_t)members_.size() + 1 + (int64_t)pending_.size());
        EXPECT_EQ(expectedTop_, list_.topLevel);
        EXPECT_LE(list_.topLevel, config_.maxLevel);
        /* Level 0 holds the members in the model's order, with their levels and backward links. */
        REDASkiplistNode *previous = list_.head;
        auto member = members_.begin();
        for (REDASkiplistNode *node = list_.head->forward[0]; node != nullptr; node = node->forward[0], ++member) {
            ASSERT_NE(members_.end(), member) << "more nodes than members";
            ASSERT_EQ(member->second.record, node->userData);
            ASSERT_EQ(member->second.level, node->level);
            ASSERT_EQ(previous, node->backward);
            previous = node;
        }
        ASSERT_EQ(members_.end(), member) << "fewer nodes than members";
        EXPECT_EQ(nullptr, list_.head->backward);
        switch (lastState_) {
        case LastState::NEVER:
            EXPECT_EQ(nullptr, list_.last);
            break;
        case LastState::HEAD:
            EXPECT_EQ(list_.head, list_.last);
            break;
        case LastState::MEMBER:
            EXPECT_EQ(previous, list_.last);
            break;
        }
        /* Each higher level holds exactly the members of at least that level, in order. */
        for (int level = 1; level <= config_.maxLevel; ++level) {
            auto expected = members_.begin();
            for (REDASkiplistNode *node = list_.head->forward[level]; node != nullptr; node = node->forward[level]) {
                while (expected != members_.end() && expected->second.level < level) {
                    ++expected;
                }
                ASSERT_NE(members_.end(), expected) << "level " << level;
                ASSERT_EQ(expected->second.record, node->userData) << "level " << level;
                ++expected;
            }
            while (expected != members_.end() && expected->second.level < level) {
                ++expected;
            }
            ASSERT_EQ(members_.end(), expected) << "level " << level << " misses a member";
            if (level > list_.topLevel) {
                ASSERT_EQ(nullptr, list_.head->forward[level]);
            }
        }
    }

    Config config_;
    std::mt19937 random_;
    SeededLevels levels_;
    SkiplistFailingAllocator allocator_;
    REDASkiplistDescription description_ = {};
    REDASkiplist list_ = {};
    std::deque<Record> records_;
    std::map<Words, Member, ModelOrder> members_;
    uint8_t expectedTop_ = 0;
    LastState lastState_ = LastState::NEVER;
    int64_t parameterCalls_ = 0;
    bool walking_ = false;
    REDASkiplistNode *walker_ = nullptr;
    bool walkerOnRemoved_ = false;
    std::vector<REDASkiplistNode *> pending_;
    std::map<REDASkiplistNode *, REDASkiplistNode *> removedNext_;
};

const Config CONFIGS[] = {
    {"uint", REDAOrderedDataType_compareUInt, {Order::UNSIGNED, 1}, 8, false, 1},
    {"double uint", REDAOrderedDataType_compareDoubleUInt, {Order::UNSIGNED, 2}, 4, false, 2},
    {"triple uint", REDAOrderedDataType_compareTripleUInt, {Order::UNSIGNED, 3}, 31, false, 3},
    {"quad uint", REDAOrderedDataType_compareQuadUInt, {Order::UNSIGNED, 4}, 1, false, 4},
    {"quint uint", REDAOrderedDataType_compareQuintUInt, {Order::UNSIGNED, 5}, 6, false, 5},
    {"sext uint, flat", REDAOrderedDataType_compareSextUInt, {Order::UNSIGNED, 6}, 0, false, 6},
    {"int", REDAOrderedDataType_compareInt, {Order::SIGNED, 1}, 5, false, 7},
    {"double int", REDAOrderedDataType_compareDoubleInt, {Order::SIGNED, 2}, 3, false, 8},
    {"sequence number", REDAOrderedDataType_compareSequenceNumber, {Order::SEQUENCE_NUMBER, 2}, 7, false, 9},
    {"four octets", REDAOrderedDataType_compareFourOctets, {Order::FOUR_OCTETS, 1}, 2, false, 10},
    {"quad pointer", REDAOrderedDataType_compareQuadPointer, {Order::UNSIGNED, 4}, 16, false, 11},
    {"descending with parameter", nullptr, {Order::DESCENDING_FIRST_WORD, 1}, 4, false, 12},
    {"uint, own levels", REDAOrderedDataType_compareUInt, {Order::UNSIGNED, 1}, 31, true, 13},
    {"double int, own levels", REDAOrderedDataType_compareDoubleInt, {Order::SIGNED, 2}, 3, true, 14},
};

} // namespace skiplistmodel

TEST(SkiplistModel, RandomOperationsMatchAnOrderedMap)
{
    using namespace skiplistmodel;
    for (const Config &config : CONFIGS) {
        SkiplistModel model(config);
        model.run(2500);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(SkiplistModel, ListWhoseHeadCannotBeMadeIsNotMade)
{
    SkiplistFailingAllocator allocator;
    REDASkiplistDescription description = {};
    ASSERT_TRUE(SkiplistFailingAllocator_install(&allocator, &description, 4, nullptr, nullptr));
    LogCapture log;
    allocator.failNext = true;
    EXPECT_EQ(nullptr, REDASkiplist_new(&description, REDAOrderedDataType_compareUInt, nullptr, 0, 0));
    EXPECT_TRUE(log.contains("!create node\n"));
    REDASkiplist local;
    allocator.failNext = true;
    EXPECT_FALSE(REDASkiplist_init(&local, &description, REDAOrderedDataType_compareUInt, nullptr, 0, 0));
    EXPECT_NE(REDA_SKIPLIST_MAGIC, local.magic);
    REDASkiplist_finalize(&local); /* not initialised: nothing to give back */
    EXPECT_EQ(0, allocator.live);
    SkiplistFailingAllocator_uninstall(&allocator);
}

/*
 * A reader walking and searching without the writer's lock while the writer
 * inserts and removes other keys: every walk is in order and holds every key
 * that stays, and every search finds those keys. Removed nodes are kept until
 * the reader stops, as a table keeps them until no cursor can reach them.
 */
TEST(SkiplistModel, ReaderWithoutTheLockSeesEveryLastingKeyInOrder)
{
    REDASkiplistDescription description = {};
    ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 10, 64));
    REDASkiplist *list = REDASkiplist_new(&description, REDAOrderedDataType_compareUInt, nullptr, 0, 0);
    ASSERT_NE(nullptr, list);
    /* Even keys stay; odd keys come and go. */
    constexpr uint32_t KEYS = 256;
    std::vector<uint32_t> keys(KEYS);
    for (uint32_t i = 0; i < KEYS; ++i) {
        keys[i] = i;
    }
    for (uint32_t i = 0; i < KEYS; i += 2) {
        ASSERT_NE(nullptr, REDASkiplist_assertNodeEA(list, nullptr, &keys[i], 0, 0));
    }
    std::atomic<bool> done(false);
    std::atomic<int> disorders(0);
    std::atomic<int> missedWalks(0);
    std::atomic<int> missedFinds(0);
    std::atomic<int> walks(0);
    std::thread reader([&] {
        std::mt19937 random(61);
        while (!done.load(std::memory_order_acquire) || walks.load() < 4) {
            uint32_t lasting = 0;
            int64_t previous = -1;
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
                 node = REDASkiplistNode_getNext(node)) {
                const uint32_t value = *(const uint32_t *)node->userData;
                if ((int64_t)value <= previous) {
                    ++disorders;
                }
                previous = value;
                lasting += (value % 2 == 0) ? 1 : 0;
            }
            if (lasting != KEYS / 2) {
                ++missedWalks;
            }
            for (int i = 0; i < 16; ++i) {
                const uint32_t key = 2 * (random() % (KEYS / 2));
                REDASkiplistNode *found = REDASkiplist_findNode(list, &key);
                REDASkiplistNode *bound = REDASkiplist_findLargerOrEqualNode(list, &key);
                if (found == nullptr || bound != found || *(const uint32_t *)found->userData != key) {
                    ++missedFinds;
                }
            }
            ++walks;
        }
    });
    std::mt19937 random(62);
    std::vector<REDASkiplistNode *> removed;
    for (int step = 0; step < 60000; ++step) {
        uint32_t *key = &keys[2 * (random() % (KEYS / 2)) + 1];
        if (random() % 2 == 0) {
            REDASkiplist_assertNodeEA(list, nullptr, key, 0, 0);
        } else {
            REDASkiplistNode *node = REDASkiplist_removeNodeEA(list, key);
            if (node != nullptr) {
                removed.push_back(node);
            }
        }
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0, disorders.load());
    EXPECT_EQ(0, missedWalks.load());
    EXPECT_EQ(0, missedFinds.load());
    for (REDASkiplistNode *node : removed) {
        REDASkiplist_deleteNode(list, node);
    }
    REDASkiplist_delete(list);
    REDASkiplist_deleteDefaultAllocator(&description);
}

namespace skiplistmodel {

/*
 * A compare that, the first time it meets the armed key, lets a writer insert
 * first: what a reader sees when another thread links a node while it searches.
 */
struct InterleavedWriter {
    REDASkiplist *list = nullptr;
    uint32_t armedKey = 0;
    uint32_t *insertedKey = nullptr;
    bool armed = false;
};
InterleavedWriter g_interleavedWriter;

int compareLettingAWriterIn(const void *userData, const void *key)
{
    const uint32_t value = *(const uint32_t *)userData;
    InterleavedWriter &writer = g_interleavedWriter;
    if (writer.armed && value == writer.armedKey) {
        writer.armed = false;
        REDASkiplist_assertNodeEA(writer.list, nullptr, writer.insertedKey, 0, 0);
    }
    const uint32_t wanted = *(const uint32_t *)key;
    return value == wanted ? 0 : (value < wanted ? -1 : 1);
}

uint8_t levelZero(void *, uint8_t, int32_t)
{
    return 0;
}

} // namespace skiplistmodel

TEST(SkiplistModel, NearestFindGivesTheNodeItComparedThoughAWriterLinksBeforeIt)
{
    using namespace skiplistmodel;
    REDASkiplistDescription description = {};
    ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 4, 8));
    description.levelFunction = levelZero;
    REDASkiplist *list = REDASkiplist_new(&description, compareLettingAWriterIn, nullptr, 0, 0);
    ASSERT_NE(nullptr, list);
    uint32_t keys[3] = {10, 20, 15};
    REDASkiplist_assertNodeEA(list, nullptr, &keys[0], 0, 0);
    REDASkiplist_assertNodeEA(list, nullptr, &keys[1], 0, 0);
    /* While the reader compares 20, a writer links 15 between 10 and 20. */
    g_interleavedWriter = {list, 20, &keys[2], true};
    uint32_t wanted = 20;
    REDASkiplistNode *node = REDASkiplist_findLargerOrEqualNode(list, &wanted);
    EXPECT_FALSE(g_interleavedWriter.armed);
    ASSERT_NE(nullptr, node);
    EXPECT_EQ(20u, *(const uint32_t *)node->userData) << "a node below the key is not larger or equal";
    REDASkiplist_delete(list);
    REDASkiplist_deleteDefaultAllocator(&description);
}

/*
 * The thread-safe default allocator shared by lists that live under
 * different exclusive areas: each thread changes its own list, every node
 * coming from and going back to the one shared set of pools.
 */
TEST(SkiplistModel, SafeAllocatorServesListsOnSeveralThreads)
{
    REDASkiplistDescription description = {};
    ASSERT_TRUE(REDASkiplist_newDefaultAllocatorSafe(&description, 6, 4));
    constexpr int THREADS = 3;
    std::vector<std::thread> threads;
    std::atomic<int> mismatches(0);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&description, &mismatches, t] {
            REDASkiplist *list = REDASkiplist_new(&description, REDAOrderedDataType_compareUInt, nullptr, 0, 0);
            std::vector<uint32_t> keys(128);
            for (uint32_t i = 0; i < keys.size(); ++i) {
                keys[i] = i;
            }
            std::set<uint32_t> model;
            std::mt19937 random(81 + t);
            for (int step = 0; step < 6000; ++step) {
                uint32_t *key = &keys[random() % keys.size()];
                if (random() % 2 == 0) {
                    QELBool existed = QEL_FALSE;
                    if (REDASkiplist_assertNodeEA(list, &existed, key, 0, 0) == nullptr ||
                        (existed != QEL_FALSE) != (model.count(*key) != 0)) {
                        ++mismatches;
                    }
                    model.insert(*key);
                } else {
                    REDASkiplistNode *node = REDASkiplist_removeNodeEA(list, key);
                    if ((node != nullptr) != (model.erase(*key) != 0)) {
                        ++mismatches;
                    }
                    REDASkiplist_deleteNode(list, node);
                }
            }
            std::vector<uint32_t> walked;
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
                 node = REDASkiplistNode_getNext(node)) {
                walked.push_back(*(const uint32_t *)node->userData);
            }
            if (walked != std::vector<uint32_t>(model.begin(), model.end())) {
                ++mismatches;
            }
            REDASkiplist_delete(list);
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, mismatches.load());
    REDASkiplist_deleteDefaultAllocatorSafe(&description);
}
