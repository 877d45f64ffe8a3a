#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string.h>
#include <vector>

#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueIndex.h"

namespace {

/* Samples ordered by writer entity id, then writer sequence number; a range is one writer's samples. */
int IndexTest_compareByWriter(const PRESReaderQueueIndexSampleKey *left, const PRESReaderQueueIndexSampleKey *right)
{
    if (left->virtualWriterGuid.objectId != right->virtualWriterGuid.objectId) {
        return left->virtualWriterGuid.objectId < right->virtualWriterGuid.objectId ? -1 : 1;
    }
    if (left->virtualSequenceNumber.low != right->virtualSequenceNumber.low) {
        return left->virtualSequenceNumber.low < right->virtualSequenceNumber.low ? -1 : 1;
    }
    return 0;
}

int IndexTest_sameWriter(const PRESReaderQueueIndexSampleKey *conditionKey,
                         const PRESReaderQueueIndexSampleKey *sampleKey)
{
    return conditionKey->virtualWriterGuid.objectId == sampleKey->virtualWriterGuid.objectId ? 0 : 1;
}

PRESReaderQueueIndexSampleKey IndexTest_key(uint32_t writer, uint32_t sn, uint32_t sampleState = 2,
                                            uint32_t viewState = 1, uint32_t instanceState = 1)
{
    PRESReaderQueueIndexSampleKey key;
    memset(&key, 0, sizeof(key));
    key.virtualWriterGuid.objectId = writer;
    key.virtualSequenceNumber.low = sn;
    key.receptionSequenceNumber.low = sn;
    key.sampleState = sampleState;
    key.viewState = viewState;
    key.instanceState = instanceState;
    return key;
}

const PRESReaderQueueIndexManagerProperty INDEX_TEST_PROPERTY = {4, -1, 4, -1, 10, 32};

bool IndexTest_listHolds(const REDAInlineList *list, const PRESReaderQueueIndexCondition *condition)
{
    for (REDAInlineListNode *node = REDAInlineList_getFirst(list); node != nullptr;
         node = REDAInlineListNode_getNext(node)) {
        if (reinterpret_cast<PRESReaderQueueIndexConditionNode *>(node)->condition == condition) {
            return true;
        }
    }
    return false;
}

class ReaderQueueIndexTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager_ = PRESReaderQueueIndexManager_new(&INDEX_TEST_PROPERTY);
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override { PRESReaderQueueIndexManager_delete(manager_); }
    PRESReaderQueueIndex *createIndex(const char *name)
    {
        return PRESReaderQueueIndexManager_createIndex(manager_, name, IndexTest_compareByWriter, IndexTest_sameWriter);
    }
    PRESReaderQueueIndexManager *manager_ = nullptr;
};

TEST_F(ReaderQueueIndexTest, AManagerWithoutIndexesAcceptsEverythingAndTriggersNothing)
{
    PRESReaderQueueIndexSampleKey key = IndexTest_key(1, 1);
    int sample = 0;
    EXPECT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &key));
    key.sampleState = 1;
    EXPECT_TRUE(PRESReaderQueueIndexManager_updateSample(manager_, &key));
    EXPECT_TRUE(PRESReaderQueueIndexManager_removeSample(manager_, &key));
    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    PRESReaderQueueIndexManager_getIndexConditionLists(manager_, &triggered, &untriggered);
    EXPECT_EQ(REDAInlineList_getSize(triggered), 0);
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 0);
}

/*
 * A seeded run of adds, state changes and removals over two indexes, beside a
 * plain model: every condition's count, list membership and collected samples
 * follow the model after each step.
 */
TEST_F(ReaderQueueIndexTest, ConditionsFollowAModelThroughARandomRun)
{
    PRESReaderQueueIndex *indexes[2] = {createIndex("byWriter"), createIndex("another")};
    ASSERT_NE(indexes[0], nullptr);
    ASSERT_NE(indexes[1], nullptr);
    struct Spec {
        uint32_t writer;
        uint32_t startSn;
        uint32_t sampleMask, viewMask, instanceMask;
    };
    const Spec specs[] = {
        {1, 0, 3, 0xFFFF, 0xFFFF}, {1, 5, 2, 0xFFFF, 0xFFFF}, {2, 0, 1, 0xFFFF, 0xFFFF},
        {2, 0, 3, 1, 0xFFFF},      {3, 2, 3, 0xFFFF, 6},      {1, 0, 2, 2, 1},
    };
    std::vector<std::pair<PRESReaderQueueIndexCondition *, Spec>> conditions;
    for (int i = 0; i < 2; ++i) {
        for (const Spec &spec : specs) {
            PRESReaderQueueIndexSampleKey start = IndexTest_key(spec.writer, spec.startSn);
            PRESReaderQueueIndexCondition *condition = PRESReaderQueueIndex_createCondition(
                indexes[i], &start, spec.sampleMask, spec.viewMask, spec.instanceMask);
            ASSERT_NE(condition, nullptr);
            conditions.push_back({condition, spec});
        }
    }
    std::map<std::pair<uint32_t, uint32_t>, PRESReaderQueueIndexSampleKey> model;
    std::vector<int> payload(64);
    std::mt19937 random(20260101u);
    const uint32_t states[][3] = {{1, 1, 1}, {2, 1, 1}, {1, 2, 1}, {2, 2, 2}, {1, 2, 4}, {2, 1, 4}};
    for (int step = 0; step < 600; ++step) {
        uint32_t writer = 1 + random() % 4;
        uint32_t sn = random() % 8;
        const uint32_t *s = states[random() % 6];
        PRESReaderQueueIndexSampleKey key = IndexTest_key(writer, sn, s[0], s[1], s[2]);
        auto found = model.find({writer, sn});
        if (found == model.end()) {
            ASSERT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &payload[writer * 8 + sn], &key));
            model[{writer, sn}] = key;
        } else if (random() % 3 == 0) {
            ASSERT_TRUE(PRESReaderQueueIndexManager_removeSample(manager_, &key));
            model.erase(found);
        } else {
            ASSERT_TRUE(PRESReaderQueueIndexManager_updateSample(manager_, &key));
            found->second = key;
        }
        REDAInlineList *triggered = nullptr;
        REDAInlineList *untriggered = nullptr;
        PRESReaderQueueIndexManager_getIndexConditionLists(manager_, &triggered, &untriggered);
        for (const auto &entry : conditions) {
            const Spec &spec = entry.second;
            std::vector<void *> expected;
            for (const auto &sample : model) {
                const PRESReaderQueueIndexSampleKey &k = sample.second;
                if (k.virtualWriterGuid.objectId == spec.writer && k.virtualSequenceNumber.low >= spec.startSn &&
                    (k.sampleState & spec.sampleMask) && (k.viewState & spec.viewMask) &&
                    (k.instanceState & spec.instanceMask)) {
                    expected.push_back(&payload[sample.first.first * 8 + sample.first.second]);
                }
            }
            ASSERT_EQ(entry.first->matchCount, (int32_t)expected.size()) << "step " << step;
            EXPECT_EQ(IndexTest_listHolds(triggered, entry.first), !expected.empty()) << "step " << step;
            std::vector<void *> collected(64);
            int32_t count = -1;
            PRESReaderQueueIndexCondition_getSamples(entry.first, collected.data(), &count, 64);
            collected.resize(count);
            ASSERT_EQ(collected, expected) << "step " << step;
            if (count > 1) {
                PRESReaderQueueIndexCondition_getSamples(entry.first, collected.data(), &count, 1);
                EXPECT_EQ(count, 1);
                EXPECT_EQ(collected[0], expected[0]);
            }
        }
    }
}

TEST_F(ReaderQueueIndexTest, AConditionAtZeroTriggersOnlyWhenAStateChangeMakesItsMasksAccept)
{
    PRESReaderQueueIndex *index = createIndex("byWriter");
    PRESReaderQueueIndexSampleKey start = IndexTest_key(7, 0);
    PRESReaderQueueIndexCondition *readOnly = PRESReaderQueueIndex_createCondition(index, &start, 1, 0xFFFF, 0xFFFF);
    ASSERT_NE(readOnly, nullptr);
    PRESReaderQueueIndexSampleKey key = IndexTest_key(7, 3, 2);
    int sample = 0;
    ASSERT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &key));
    EXPECT_EQ(readOnly->matchCount, 0);
    EXPECT_EQ(readOnly->listNode->node.list, nullptr);

    key.sampleState = 1;
    ASSERT_TRUE(PRESReaderQueueIndexManager_updateSample(manager_, &key));
    EXPECT_EQ(readOnly->matchCount, 1);
    EXPECT_EQ(readOnly->listNode->node.list, &manager_->triggeredConditionList);

    ASSERT_TRUE(PRESReaderQueueIndexManager_removeSample(manager_, &key));
    EXPECT_EQ(readOnly->matchCount, 0);
    EXPECT_EQ(readOnly->listNode->node.list, &manager_->untriggeredConditionList);
}

TEST_F(ReaderQueueIndexTest, HandedOutUntriggeredListIsEmptiedByTheNextCallOrTheNextUntrigger)
{
    PRESReaderQueueIndex *index = createIndex("byWriter");
    PRESReaderQueueIndexSampleKey start = IndexTest_key(1, 0);
    PRESReaderQueueIndexCondition *first = PRESReaderQueueIndex_createCondition(index, &start, 3, 0xFFFF, 0xFFFF);
    start = IndexTest_key(2, 0);
    PRESReaderQueueIndexCondition *second = PRESReaderQueueIndex_createCondition(index, &start, 3, 0xFFFF, 0xFFFF);
    PRESReaderQueueIndexSampleKey a = IndexTest_key(1, 1);
    PRESReaderQueueIndexSampleKey b = IndexTest_key(2, 1);
    int sample = 0;
    ASSERT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &a));
    ASSERT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &b));
    ASSERT_TRUE(PRESReaderQueueIndexManager_removeSample(manager_, &a));

    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    PRESReaderQueueIndexManager_getIndexConditionLists(manager_, &triggered, &untriggered);
    EXPECT_TRUE(IndexTest_listHolds(triggered, second));
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 1);
    EXPECT_TRUE(IndexTest_listHolds(untriggered, first));

    /* A condition reaching zero while the list is out starts a fresh list. */
    ASSERT_TRUE(PRESReaderQueueIndexManager_removeSample(manager_, &b));
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 1);
    EXPECT_TRUE(IndexTest_listHolds(untriggered, second));
    EXPECT_FALSE(manager_->untriggeredListHandedOut);

    PRESReaderQueueIndexManager_getIndexConditionLists(manager_, &triggered, &untriggered);
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 1);
    PRESReaderQueueIndexManager_getIndexConditionLists(manager_, &triggered, &untriggered);
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 0);
    EXPECT_EQ(REDAInlineList_getSize(triggered), 0);
}

TEST_F(ReaderQueueIndexTest, TheSameKeyTwiceKeepsOneNodeWithAWarning)
{
    PRESReaderQueueIndex *index = createIndex("byWriter");
    PRESReaderQueueIndexSampleKey start = IndexTest_key(1, 0);
    PRESReaderQueueIndexCondition *condition = PRESReaderQueueIndex_createCondition(index, &start, 3, 0xFFFF, 0xFFFF);
    PRESReaderQueueIndexSampleKey key = IndexTest_key(1, 1);
    int sample = 0;
    ReaderQueueLog log;
    ASSERT_TRUE(PRESReaderQueueIndex_addSample(index, &sample, &key));
    EXPECT_TRUE(PRESReaderQueueIndex_addSample(index, &sample, &key));
    EXPECT_TRUE(log.contains("!add sample already exists\n"));
    EXPECT_EQ(index->sampleList.nodeCount, 1);
    EXPECT_EQ(condition->matchCount, 1);
}

TEST_F(ReaderQueueIndexTest, MissingSamplesFailInTheirIndexAndTheOthersStillChange)
{
    PRESReaderQueueIndex *holding = createIndex("b-holding");
    PRESReaderQueueIndex *missing = createIndex("a-missing");
    PRESReaderQueueIndexSampleKey start = IndexTest_key(1, 0);
    PRESReaderQueueIndexCondition *condition = PRESReaderQueueIndex_createCondition(holding, &start, 1, 0xFFFF, 0xFFFF);
    PRESReaderQueueIndexSampleKey key = IndexTest_key(1, 1, 2);
    int sample = 0;
    ASSERT_TRUE(PRESReaderQueueIndex_addSample(holding, &sample, &key));
    ReaderQueueLog log;
    key.sampleState = 1;
    EXPECT_FALSE(PRESReaderQueueIndexManager_updateSample(manager_, &key));
    EXPECT_TRUE(log.contains("!update sample failed for index a-missing\n"));
    EXPECT_EQ(condition->matchCount, 1);
    EXPECT_FALSE(PRESReaderQueueIndexManager_removeSample(manager_, &key));
    EXPECT_TRUE(log.contains("!sample removal failed for index a-missing\n"));
    EXPECT_EQ(condition->matchCount, 0);
    EXPECT_EQ(holding->sampleList.nodeCount, 0);
    EXPECT_EQ(missing->sampleList.nodeCount, 0);
}

TEST_F(ReaderQueueIndexTest, AnAddThatFailsInOneIndexLeavesTheSampleInNone)
{
    PRESReaderQueueIndex *full = createIndex("b-full");
    ASSERT_NE(full, nullptr);
    /* This index gets a pool of a single sample node that cannot grow. */
    REDAFastBufferPoolProperty single = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    single.growth = {1, 1, 0};
    REDAFastBufferPool_delete(full->sampleNodePool);
    full->sampleNodePool = REDAFastBufferPool_new(sizeof(PRESReaderQueueIndexSampleNode), 8, &single);
    ASSERT_NE(full->sampleNodePool, nullptr);
    PRESReaderQueueIndexSampleKey first = IndexTest_key(1, 1);
    int sample = 0;
    ASSERT_TRUE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &first));
    PRESReaderQueueIndex *open = createIndex("a-open");
    PRESReaderQueueIndexSampleKey start = IndexTest_key(2, 0);
    PRESReaderQueueIndexCondition *condition = PRESReaderQueueIndex_createCondition(open, &start, 3, 0xFFFF, 0xFFFF);
    ASSERT_NE(condition, nullptr);
    PRESReaderQueueIndexSampleKey second = IndexTest_key(2, 1);
    {
        ReaderQueueLog log;
        EXPECT_FALSE(PRESReaderQueueIndexManager_addSample(manager_, &sample, &second));
        EXPECT_TRUE(log.contains("!get indexed sample\n"));
        EXPECT_TRUE(log.contains("!add sample to index\n"));
    }
    EXPECT_EQ(open->sampleList.nodeCount, 0);
    EXPECT_EQ(full->sampleList.nodeCount, 1);
    EXPECT_EQ(condition->matchCount, 0);
    EXPECT_EQ(condition->listNode->node.list, &manager_->untriggeredConditionList);
}

TEST(ReaderQueueSampleArrayIterator, YieldsEachItemOnceThenNull)
{
    int a = 0, b = 0;
    void *items[] = {&a, &b};
    PRESReaderQueueSampleArrayIterator iterator;
    PRESReaderQueueSampleArrayIterator_initialize(&iterator, items, 2);
    EXPECT_EQ(PRESReaderQueueSampleArrayIterator_next(&iterator), &a);
    EXPECT_EQ(PRESReaderQueueSampleArrayIterator_next(&iterator), &b);
    EXPECT_EQ(PRESReaderQueueSampleArrayIterator_next(&iterator), nullptr);
    EXPECT_EQ(PRESReaderQueueSampleArrayIterator_next(&iterator), nullptr);
}

} // namespace
