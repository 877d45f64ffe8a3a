#include <gtest/gtest.h>

#include <string.h>
#include <vector>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueue.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueIndexFixture.h"

namespace {

/* A queue holding one polled entry of three samples (sequence numbers 1 to 3), none read. */
class PsReaderQueueSamplesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&queue_, 0, sizeof(queue_));
        memset(&entry_, 0, sizeof(entry_));
        memset(extra_, 0, sizeof(extra_));
        queue_.viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
        queue_.instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
        entry_.originalVirtualWriterGuid.objectId = 0x107;
        PRESReaderQueueSample *samples[3] = {&entry_.embeddedSample, &extra_[0], &extra_[1]};
        for (uint32_t i = 0; i < 3; ++i) {
            samples[i]->entry = &entry_;
            samples[i]->writerSn.low = i + 1;
            samples[i]->virtualSn.low = 10 + i;
            samples[i]->sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
            REDAInlineList_addNodeToBackEA(&entry_.sampleList.list, &samples[i]->node);
        }
        queue_.entryListHead = &entry_;
        queue_.entryListTail = &entry_;
    }
    void TearDown() override { PRESReaderQueueIndexManager_delete(queue_.indexManager); }
    PRESReaderQueueIndexCondition *withIndex(uint32_t viewMask)
    {
        const PRESReaderQueueIndexManagerProperty property = {4, -1, 4, -1, 10, 32};
        queue_.indexManager = PRESReaderQueueIndexManager_new(&property);
        index_ = PRESReaderQueueIndexManager_createIndex(queue_.indexManager, "sn", ReaderQueueIndexFixture_compareBySn,
                                                         ReaderQueueIndexFixture_everything);
        PRESReaderQueueIndexSampleKey start;
        memset(&start, 0, sizeof(start));
        return PRESReaderQueueIndex_createCondition(index_, &start, 0xFFFF, viewMask, 0xFFFF);
    }
    PRESPsReaderQueue queue_;
    PRESPsReaderQueueEntry entry_;
    PRESReaderQueueSample extra_[2];
    PRESReaderQueueIndex *index_ = nullptr;
};

TEST_F(PsReaderQueueSamplesTest, IndexKeysCarryTheInstancesStatesAndTheSamplesNumbers)
{
    queue_.viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
    entry_.sequenceNumber.low = 77;
    entry_.receptionSequenceNumber.low = 5;
    extra_[0].sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_READ;
    PRESReaderQueueIndexSampleKey key;
    PRESPsReaderQueue_getIndexSampleKey(&queue_, &key, &extra_[0]);
    EXPECT_EQ(key.sampleState, 1u);
    EXPECT_EQ(key.viewState, 2u);
    EXPECT_EQ(key.instanceState, 1u);
    EXPECT_EQ(key.publicationSequenceNumber.low, 77u);
    EXPECT_EQ(key.receptionSequenceNumber.low, 5u);
    EXPECT_EQ(key.virtualSequenceNumber.low, 2u);
    EXPECT_EQ(key.originalVirtualSequenceNumber.low, 11u);
    EXPECT_EQ(key.originalVirtualWriterGuid.objectId, 0x107u);
}

TEST_F(PsReaderQueueSamplesTest, AnEntrysSamplesEnterFollowStateChangesAndLeaveTheIndexes)
{
    PRESReaderQueueIndexCondition *notNew = withIndex(PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW);
    ASSERT_NE(notNew, nullptr);
    ASSERT_TRUE(PRESPsReaderQueue_addEntryToIndexManager(&queue_, &entry_));
    EXPECT_EQ(index_->sampleList.nodeCount, 3);
    EXPECT_EQ(notNew->matchCount, 0);

    /* Without the update flag a state change does not reach the indexes. */
    queue_.viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
    PRESPsReaderQueue_updateIndexManager(&queue_);
    EXPECT_EQ(notNew->matchCount, 0);
    queue_.hasIndexUpdates = QEL_TRUE;
    PRESPsReaderQueue_updateIndexManager(&queue_);
    EXPECT_EQ(notNew->matchCount, 3);

    PRESPsReaderQueue_removeSampleFromIndexManager(&extra_[0], &queue_);
    EXPECT_EQ(notNew->matchCount, 2);
    PRESReaderQueueSample *sample[1] = {nullptr};
    int32_t count = 0;
    PRESReaderQueueIndexCondition_getSamples(notNew, reinterpret_cast<void **>(sample), &count, 1);
    EXPECT_EQ(sample[0], &entry_.embeddedSample);

    REDAInlineList_removeNodeEA(&extra_[0].node);
    PRESPsReaderQueue_removeEntryFromIndexManager(&queue_, &entry_);
    EXPECT_EQ(index_->sampleList.nodeCount, 0);
    EXPECT_EQ(notNew->matchCount, 0);
}

TEST_F(PsReaderQueueSamplesTest, AnEntryThatDoesNotFitLeavesNoSampleBehind)
{
    PRESReaderQueueIndexCondition *all = withIndex(0xFFFF);
    ASSERT_TRUE(ReaderQueueIndexFixture_limitSamples(index_, 2));
    ReaderQueueLog log;
    EXPECT_FALSE(PRESPsReaderQueue_addEntryToIndexManager(&queue_, &entry_));
    EXPECT_TRUE(log.contains("!add index sample\n"));
    EXPECT_EQ(index_->sampleList.nodeCount, 0);
    EXPECT_EQ(all->matchCount, 0);
}

TEST_F(PsReaderQueueSamplesTest, QueryFilterSlotsAndSamplesListEachOther)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry slots[2];
    memset(slots, 0, sizeof(slots));
    queue_.queryConditionFilterInfo = slots;
    const REDAFastBufferPoolProperty growing = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
    queue_.sampleFilterMemberNodePool =
        REDAFastBufferPool_new(sizeof(PRESPsReaderQueueSampleFilterMemberNode), 8, &growing);
    ASSERT_NE(queue_.sampleFilterMemberNodePool, nullptr);
    PRESReaderQueueSample *samples[3] = {&entry_.embeddedSample, &extra_[0], &extra_[1]};
    for (PRESReaderQueueSample *sample : samples) {
        for (int32_t slot = 0; slot < 2; ++slot) {
            ASSERT_TRUE(PRESPsReaderQueue_addSampleToQueryFilterQueueFnc(&queue_, sample, slot));
        }
        sample->queryConditionMask = 0x3;
    }
    EXPECT_EQ(slots[0].members.count, 3);
    EXPECT_EQ(extra_[0].filterMembers.count, 2);

    PRESPsReaderQueue_removeSampleFromQueryFilterQueues(&queue_, &extra_[0]);
    EXPECT_EQ(extra_[0].filterMembers.count, 0);
    EXPECT_EQ(extra_[0].filterMembers.first, nullptr);
    EXPECT_EQ(slots[0].members.count, 2);
    EXPECT_EQ(slots[1].members.count, 2);

    PRESPsReaderQueue_clearQueryFilterQueue(&queue_, 0);
    EXPECT_EQ(slots[0].members.count, 0);
    EXPECT_EQ(slots[0].members.first, nullptr);
    for (PRESReaderQueueSample *sample : {samples[0], samples[2]}) {
        EXPECT_EQ(sample->queryConditionMask, 0x2u);
        EXPECT_EQ(sample->filterMembers.count, 1);
        const PRESPsReaderQueueSampleFilterMemberNode *member =
            static_cast<const PRESPsReaderQueueSampleFilterMemberNode *>(sample->filterMembers.first);
        EXPECT_EQ(member->slot, &slots[1]);
        EXPECT_EQ(member, sample->filterMembers.last);
    }
    /* The slot that stays keeps its members in order. */
    const PRESPsReaderQueueSampleFilterMemberNode *first =
        static_cast<const PRESPsReaderQueueSampleFilterMemberNode *>(slots[1].members.first);
    EXPECT_EQ(first->sample, samples[0]);
    EXPECT_EQ(first->nextInSlot->sample, samples[2]);
    EXPECT_EQ(first->nextInSlot->nextInSlot, nullptr);
    PRESPsReaderQueue_clearQueryFilterQueue(&queue_, 1);
    REDAFastBufferPool_delete(queue_.sampleFilterMemberNodePool);
}

TEST_F(PsReaderQueueSamplesTest, FindsTheFirstSampleOfAVirtualWriterNumber)
{
    MIGRtpsGuid guid = entry_.originalVirtualWriterGuid;
    REDASequenceNumber sn = {0, 11};
    EXPECT_EQ(PRESPsReaderQueue_findSampleByVirtualSn(&queue_, &guid, &sn), &extra_[0]);
    sn.low = 13;
    EXPECT_EQ(PRESPsReaderQueue_findSampleByVirtualSn(&queue_, &guid, &sn), nullptr);
    sn.low = 11;
    guid.objectId = 0x207;
    EXPECT_EQ(PRESPsReaderQueue_findSampleByVirtualSn(&queue_, &guid, &sn), nullptr);
}

TEST_F(PsReaderQueueSamplesTest, ALoanTakesTwoArraysOrNone)
{
    struct Case {
        int32_t poolSize;
        QELBool result;
        const char *message;
    };
    const Case cases[] = {
        {2, QEL_TRUE, nullptr},
        {1, QEL_FALSE, "!create info array\n"},
    };
    for (const Case &c : cases) {
        REDAFastBufferPoolProperty fixed = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        fixed.growth = {c.poolSize, c.poolSize, 0};
        queue_.ptrArrayPool = REDAFastBufferPool_new(4 * (int32_t)sizeof(void *), 8, &fixed);
        void **info = nullptr;
        void **data = nullptr;
        ReaderQueueLog log;
        EXPECT_EQ(PRESPsReaderQueue_getSampleArray(&queue_, &info, &data), c.result);
        if (c.result) {
            EXPECT_NE(info, data);
            void **moreInfo = nullptr;
            void **moreData = nullptr;
            EXPECT_FALSE(PRESPsReaderQueue_getSampleArray(&queue_, &moreInfo, &moreData));
            EXPECT_TRUE(log.contains("!create data array\n"));
            PRESPsReaderQueue_returnSampleArray(&queue_, &info, &data);
        } else {
            EXPECT_TRUE(log.contains(c.message));
        }
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(data, nullptr);
        EXPECT_EQ(queue_.ptrArrayPool->freeTop + 1, c.poolSize);
        REDAFastBufferPool_delete(queue_.ptrArrayPool);
    }
}

TEST_F(PsReaderQueueSamplesTest, DecodingUsesTheQueuesBufferWhenItIsLargeEnough)
{
    unsigned char own[16];
    queue_.serializedSampleBuffer = own;
    queue_.serializedSampleBufferSize = 16;
    EXPECT_EQ(PRESPsReaderQueue_getDecodeBuffer(16, &queue_), own);
    unsigned char *larger = PRESPsReaderQueue_getDecodeBuffer(17, &queue_);
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, own);
    EXPECT_EQ((uintptr_t)larger % 4, 0u);
    QELOsapiHeap_freeBufferAligned(larger);
    /* A buffer made for security has the type's maximum size. */
    queue_.serializedSampleBufferSize = -1;
    queue_.serializedSampleMaxSize = 32;
    EXPECT_EQ(PRESPsReaderQueue_getDecodeBuffer(32, &queue_), own);
}

} // namespace
