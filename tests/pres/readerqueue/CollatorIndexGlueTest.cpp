#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/ReaderQueueIndexFixture.h"

namespace {

/* A collator's index manager with one index, and one instance holding an entry of three samples (1 to 3). */
class CollatorIndexGlueTest : public ::testing::Test {
protected:
    CollatorIndexGlueTest() : holder_(CollatorFixture_property()) {}
    void SetUp() override
    {
        ASSERT_NE(holder_.collator, nullptr);
        ASSERT_NE(holder_.collator->indexManager, nullptr);
        memset(&instance_, 0, sizeof(instance_));
        memset(&entry_, 0, sizeof(entry_));
        memset(extra_, 0, sizeof(extra_));
        instance_.viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
        instance_.instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        entry_.instanceEntry = &instance_;
        REDAInlineList_addNodeToBackEA(&instance_.entries, &entry_.instanceEntryNode);
        PRESCstReaderCollatorSample *samples[3] = {&entry_.firstSample, &extra_[0], &extra_[1]};
        for (uint32_t i = 0; i < 3; ++i) {
            samples[i]->entry = &entry_;
            samples[i]->sn.low = i + 1;
            samples[i]->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            REDAInlineList_addNodeToBackEA(&entry_.samples, &samples[i]->node);
        }
        index_ = PRESReaderQueueIndexManager_createIndex(manager(), "sn", ReaderQueueIndexFixture_compareBySn,
                                                         ReaderQueueIndexFixture_everything);
        ASSERT_NE(index_, nullptr);
    }
    PRESReaderQueueIndexManager *manager() { return holder_.collator->indexManager; }
    PRESReaderQueueIndexCondition *condition(uint32_t viewMask)
    {
        PRESReaderQueueIndexSampleKey start;
        memset(&start, 0, sizeof(start));
        return PRESReaderQueueIndex_createCondition(index_, &start, 0xFFFF, viewMask, 0xFFFF);
    }
    CollatorHolder holder_;
    PRESCstReaderCollatorInstanceEntry instance_;
    PRESCstReaderCollatorEntry entry_;
    PRESCstReaderCollatorSample extra_[2];
    PRESReaderQueueIndex *index_ = nullptr;
};

TEST_F(CollatorIndexGlueTest, KeysCarryTheSampleAndInstanceStatesAndTheEntrysIdentity)
{
    instance_.viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW;
    instance_.instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
    extra_[0].sampleState = PRES_READER_QUEUE_SAMPLE_STATE_READ;
    entry_.sn.low = 77;
    entry_.arrivalNumber = 0x100000005ull;
    entry_.writerVirtualGuid.objectId = 0x201;
    entry_.originalWriterGuid.objectId = 0x107;
    extra_[0].virtualSn.low = 11;
    extra_[0].relatedWriterGuid.objectId = 0x301;
    extra_[0].relatedSn.low = 9;
    extra_[0].sourceGuid.objectId = 0x401;

    PRESReaderQueueIndexSampleKey key;
    PRESCstReaderCollator_getIndexSampleKey(&key, &extra_[0]);
    EXPECT_EQ(key.sampleState, 1u);
    EXPECT_EQ(key.viewState, 2u);
    EXPECT_EQ(key.instanceState, 2u);
    EXPECT_EQ(key.publicationSequenceNumber.low, 77u);
    EXPECT_EQ(key.receptionSequenceNumber.high, 1);
    EXPECT_EQ(key.receptionSequenceNumber.low, 5u);
    EXPECT_EQ(key.virtualWriterGuid.objectId, 0x201u);
    EXPECT_EQ(key.virtualSequenceNumber.low, 2u);
    EXPECT_EQ(key.originalVirtualWriterGuid.objectId, 0x107u);
    EXPECT_EQ(key.originalVirtualSequenceNumber.low, 11u);
    EXPECT_EQ(key.relatedOriginalVirtualWriterGuid.objectId, 0x301u);
    EXPECT_EQ(key.relatedOriginalVirtualSequenceNumber.low, 9u);
    EXPECT_EQ(key.sourceGuid.objectId, 0x401u);
}

TEST_F(CollatorIndexGlueTest, AnEntrysSamplesEnterFollowTheirInstanceAndLeave)
{
    PRESReaderQueueIndexCondition *notNew = condition(PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW);
    ASSERT_NE(notNew, nullptr);
    ASSERT_TRUE(PRESCstReaderCollator_addEntryToIndexManager(manager(), &entry_));
    EXPECT_EQ(index_->sampleList.nodeCount, 3);
    EXPECT_EQ(notNew->matchCount, 0);

    /* Until the collator has indexes, state changes do not reach them. */
    instance_.viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW;
    PRESCstReaderCollator_updateIndexManager(&instance_, holder_.collator);
    EXPECT_EQ(notNew->matchCount, 0);
    holder_.collator->hasIndexes = QEL_TRUE;
    PRESCstReaderCollator_updateIndexManager(&instance_, holder_.collator);
    EXPECT_EQ(notNew->matchCount, 3);

    PRESCstReaderCollator_removeSampleFromIndexManager(manager(), &extra_[0]);
    EXPECT_EQ(index_->sampleList.nodeCount, 2);
    EXPECT_EQ(notNew->matchCount, 2);
    void *held[2] = {nullptr, nullptr};
    int32_t count = 0;
    PRESReaderQueueIndexCondition_getSamples(notNew, held, &count, 2);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(held[0], &entry_.firstSample);
    EXPECT_EQ(held[1], &extra_[1]);

    REDAInlineList_removeNodeEA(&extra_[0].node);
    PRESCstReaderCollator_removeEntryFromIndexManager(manager(), &entry_);
    EXPECT_EQ(index_->sampleList.nodeCount, 0);
    EXPECT_EQ(notNew->matchCount, 0);

    /* A lone sample enters and leaves on its own. */
    ASSERT_TRUE(PRESCstReaderCollator_addSampleToIndexManager(&extra_[0], manager()));
    EXPECT_EQ(notNew->matchCount, 1);
    PRESCstReaderCollator_removeSampleFromIndexManager(manager(), &extra_[0]);
    EXPECT_EQ(index_->sampleList.nodeCount, 0);
}

TEST_F(CollatorIndexGlueTest, AnEntryWhoseThirdSampleFailsLeavesNoneIndexed)
{
    PRESReaderQueueIndexCondition *all = condition(0xFFFF);
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(ReaderQueueIndexFixture_limitSamples(index_, 2));
    ReaderQueueLog log;
    EXPECT_FALSE(PRESCstReaderCollator_addEntryToIndexManager(manager(), &entry_));
    EXPECT_TRUE(log.contains("!add index sample\n"));
    EXPECT_EQ(index_->sampleList.nodeCount, 0);
    EXPECT_EQ(all->matchCount, 0);

    /* The two that fit go in one by one; the third is refused and logged. */
    ASSERT_TRUE(PRESCstReaderCollator_addSampleToIndexManager(&entry_.firstSample, manager()));
    ASSERT_TRUE(PRESCstReaderCollator_addSampleToIndexManager(&extra_[0], manager()));
    ReaderQueueLog again;
    EXPECT_FALSE(PRESCstReaderCollator_addSampleToIndexManager(&extra_[1], manager()));
    EXPECT_TRUE(again.contains("!add index sample\n"));
    EXPECT_EQ(index_->sampleList.nodeCount, 2);
    PRESCstReaderCollator_removeEntryFromIndexManager(manager(), &entry_);
}

TEST_F(CollatorIndexGlueTest, ConditionListsNameWhatTriggeredAndWhatCleared)
{
    PRESReaderQueueIndexCondition *all = condition(0xFFFF);
    ASSERT_NE(all, nullptr);
    ASSERT_TRUE(PRESCstReaderCollator_addSampleToIndexManager(&extra_[0], manager()));
    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    PRESCstReaderCollator_getIndexConditionLists(holder_.collator, &triggered, &untriggered);
    ASSERT_NE(triggered, nullptr);
    ASSERT_NE(untriggered, nullptr);
    ASSERT_EQ(REDAInlineList_getSize(triggered), 1);
    EXPECT_EQ(reinterpret_cast<PRESReaderQueueIndexConditionNode *>(REDAInlineList_getFirst(triggered))->condition,
              all);
    EXPECT_EQ(REDAInlineList_getSize(untriggered), 0);

    PRESCstReaderCollator_removeSampleFromIndexManager(manager(), &extra_[0]);
    PRESCstReaderCollator_getIndexConditionLists(holder_.collator, &triggered, &untriggered);
    EXPECT_EQ(REDAInlineList_getSize(triggered), 0);
    ASSERT_EQ(REDAInlineList_getSize(untriggered), 1);
    EXPECT_EQ(reinterpret_cast<PRESReaderQueueIndexConditionNode *>(REDAInlineList_getFirst(untriggered))->condition,
              all);
}

} // namespace
