#include <gtest/gtest.h>

#include <string.h>

#include <initializer_list>
#include <vector>

#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/PsReaderQueueI.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

/*
 * A writer turns its nanoseconds into a fraction of 2^-32 s rounding down (ours, a little below even that), up or to
 * the nearest; the reader gives back the nanosecond it was given in each case.
 */
TEST(PsReaderQueueSampleInfoTime, NanosecondsAreTheNearestToTheFraction)
{
    struct Case {
        QELNtpTime time;
        int32_t sec;
        uint32_t nanosec;
    };
    const Case cases[] = {
        {{10, 0x80000000u}, 10, 500000000u},
        {{10, 0x7FFFFFFFu}, 10, 500000000u},
        {{10, 0}, 10, 0u},
        {{10, 1}, 10, 0u},
        {{10, 4}, 10, 1u},
        {{10, 5}, 10, 1u},
        {{10, 530242871u}, 10, 123456789u},
        {{10, 530242872u}, 10, 123456789u},
        {{10, 4294967291u}, 10, 999999999u},
        {{10, 4294967292u}, 10, 999999999u},
        {{10, 0xFFFFFFFFu}, 11, 0u},
        {{0x7FFFFFFF, 0xFFFFFFFFu}, 0x7FFFFFFF, 1000000000u},
        {{-1, 0}, -1, 0u},
    };
    for (const Case &c : cases) {
        PRESReaderQueueSampleInfoTime time = PRESPsReaderQueue_toSampleInfoTime(&c.time);
        EXPECT_EQ(time.sec, c.sec) << c.time.frac;
        EXPECT_EQ(time.nanosec, c.nanosec) << c.time.frac;
    }
}

class PsReaderQueueReadTest : public PsReaderQueueOpenTest {
protected:
    void SetUp() override
    {
        PsReaderQueueTest::SetUp();
        property_.history.kind = 1;
        openWithWriter(0x0A0B0C0D);
    }
    void admit(int samples, uint32_t sn)
    {
        PRESPsReaderQueueEntry *entry = newEntry(writer_, samples, sn, 1, [this](PRESReaderQueueSample *sample, int i) {
            sample->data = &payload_[i % 3];
            sample->hasSourceTimestamp = QEL_TRUE;
            sample->sourceTimestamp = {10, 0x80000000u};
        });
        entry->sequenceNumber = {0, sn};
        entry->virtualWriterGuid = writer_->virtualWriterGuid;
        entry->hasWriterGuid = QEL_TRUE;
        const QELNtpTime now = {20, 0};
        ASSERT_TRUE(PRESPsReaderQueue_addQueueEntryToPolled(queue_, entry, writer_, &now, &now, nullptr, nullptr));
    }
    int32_t readOrTake(QELBool take, uint32_t sampleMask = 0xFFFF, int32_t max = -1)
    {
        count_ = 0;
        infoCount_ = 0;
        data_ = nullptr;
        infos_ = nullptr;
        status_ = 0;
        EXPECT_TRUE(PRESPsReaderQueue_readOrTake(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, max,
                                                 nullptr, sampleMask, 0xFFFF, 0xFFFF, -1, take, &mask_, nullptr));
        EXPECT_EQ(count_, infoCount_);
        return count_;
    }
    void finish()
    {
        if (count_ > 0) {
            PRESPsReaderQueue_finish(queue_, infos_, count_, &mask_, nullptr);
            void **info = reinterpret_cast<void **>(infos_);
            PRESPsReaderQueue_returnSampleArray(queue_, &info, &data_);
        }
    }
    int payload_[3] = {};
    void **data_ = nullptr;
    PRESReaderQueueSampleInfo **infos_ = nullptr;
    int32_t count_ = 0;
    int32_t infoCount_ = 0;
    int32_t status_ = 0;
    uint32_t mask_ = 0;
};

/*
 * The queue's instance counts a generation at each rebirth, for as long as the reader lives: the counts wrap, and the
 * ranks, differences of their sums, stay the generations between the samples.
 */
TEST_F(PsReaderQueueReadTest, GenerationRanksHoldAcrossTheGenerationCountsWrap)
{
    admit(1, 1);
    queue_->disposedGenerationCount = INT32_MAX;
    queue_->noWritersGenerationCount = INT32_MAX;
    admit(1, 2);
    queue_->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
    PRESPsReaderQueue_revive(queue_, nullptr);
    EXPECT_EQ(INT32_MIN, queue_->noWritersGenerationCount);
    admit(1, 3);
    ASSERT_EQ(readOrTake(QEL_FALSE), 3);
    EXPECT_EQ(1, infos_[1]->absoluteGenerationRank);
    EXPECT_EQ(1, infos_[1]->generationRank);
    EXPECT_EQ(0, infos_[2]->absoluteGenerationRank);
    finish();
}

TEST_F(PsReaderQueueReadTest, ThreeSamplesInOneReadAreRankedAndMarkedRead)
{
    admit(3, 1);
    ASSERT_EQ(readOrTake(QEL_FALSE), 3);
    EXPECT_EQ(status_, PRES_PS_READER_QUEUE_STATUS_OK);
    for (int i = 0; i < 3; ++i) {
        const PRESReaderQueueSampleInfo *info = infos_[i];
        EXPECT_EQ(info->sampleRank, 2 - i);
        EXPECT_EQ(info->generationRank, 0);
        EXPECT_EQ(info->absoluteGenerationRank, 0);
        EXPECT_EQ(info->sampleState, PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ);
        EXPECT_EQ(info->viewState, PRES_PS_READER_QUEUE_VIEW_STATE_NEW);
        EXPECT_EQ(info->validData, 1);
        EXPECT_EQ(info->sourceTimestamp.sec, 10);
        EXPECT_EQ(info->sourceTimestamp.nanosec, 500000000u);
        EXPECT_EQ(info->publicationHandle.value[0], 0x0A);
        EXPECT_EQ(info->publicationHandle.value[3], 0x0D);
        EXPECT_EQ(info->publicationHandle.isValid, 1);
        EXPECT_EQ(data_[i], &payload_[i]);
    }
    EXPECT_EQ(queue_->viewState, PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW);
    EXPECT_EQ(queue_->outstandingLoanCount, 3);
    /* READ, NOT_NEW, ALIVE only. */
    EXPECT_EQ(mask_, 0x4u);
    finish();
    EXPECT_EQ(queue_->outstandingLoanCount, 0);
    EXPECT_EQ(readOrTake(QEL_FALSE, PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ), 0);
    ASSERT_EQ(readOrTake(QEL_FALSE, PRES_PS_READER_QUEUE_SAMPLE_STATE_READ), 3);
    EXPECT_EQ(infos_[0]->sampleState, PRES_PS_READER_QUEUE_SAMPLE_STATE_READ);
    finish();
}

TEST_F(PsReaderQueueReadTest, TheLastWriterGoneReadsTheSampleThenTheMarker)
{
    admit(1, 1);
    const QELNtpTime now = {30, 0};
    uint32_t mask = 0;
    EXPECT_TRUE(PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer_, &mask, nullptr, &now, &now));
    writer_ = nullptr;
    EXPECT_EQ(mask, 0x200u);
    ASSERT_EQ(readOrTake(QEL_FALSE), 2);
    EXPECT_EQ(infos_[0]->validData, 1);
    EXPECT_EQ(infos_[0]->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS);
    EXPECT_EQ(infos_[1]->validData, 0);
    EXPECT_EQ(infos_[1]->sample, nullptr);
    EXPECT_EQ(data_[1], queue_->sharedSample);
    EXPECT_EQ(infos_[1]->publicationSequenceNumber.high, -1);
    EXPECT_EQ(infos_[1]->publicationHandle.value[0], 0x0A);
    EXPECT_EQ(infos_[1]->sampleRank, 0);
    EXPECT_EQ(infos_[0]->sampleRank, 1);
    EXPECT_EQ(queue_->notAliveSample.sampleState, PRES_PS_READER_QUEUE_SAMPLE_STATE_READ);
    EXPECT_EQ(queue_->unreadEntryCount, 0);
    finish();
}

TEST_F(PsReaderQueueReadTest, TakeLeavesNothingOnceTheLoansEnd)
{
    admit(2, 1);
    admit(1, 3);
    const int32_t freeEntries = queue_->entryPool->freeTop;
    ASSERT_EQ(readOrTake(QEL_TRUE, 0xFFFF, 2), 2);
    EXPECT_EQ(queue_->entrySampleCount, 1);
    EXPECT_EQ(queue_->entryListHead->sequenceNumber.low, 3u);
    finish();
    EXPECT_EQ(queue_->entryPool->freeTop, freeEntries + 1);
    EXPECT_EQ(queue_->cachedSampleCount, 1);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 1);
    ASSERT_EQ(readOrTake(QEL_TRUE), 1);
    finish();
    EXPECT_EQ(queue_->entryListHead, nullptr);
    EXPECT_EQ(queue_->entrySampleCount, 0);
    EXPECT_EQ(queue_->cachedSampleCount, 0);
    EXPECT_EQ(queue_->remoteWriterSampleCount, 0);
    EXPECT_EQ(queue_->readEntryCount, 0);
    EXPECT_EQ(queue_->unreadEntryCount, 0);
    EXPECT_EQ(readOrTake(QEL_TRUE), 0);
    EXPECT_EQ(data_, nullptr);
}

/*
 * The reader gives each queue back the records marked with its TopicQuery GUID: the not-alive marker's record of a
 * TopicQuery's queue must carry it too, or the reader's own queue takes that record for its own.
 */
TEST_F(PsReaderQueueReadTest, EveryRecordOfATopicQueryQueueCarriesItsGuid)
{
    TearDown();
    queue_ = nullptr;
    property_.topicQueryGuid.prefix.hostId = 0x01020304;
    property_.topicQueryGuid.objectId = 0x1C1;
    openWithWriter(0x0A0B0C0D);
    ASSERT_EQ(queue_->kind, PRES_PS_READER_QUEUE_KIND_TOPIC_QUERY);
    admit(1, 1);
    const QELNtpTime now = {30, 0};
    EXPECT_TRUE(PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer_, nullptr, nullptr, &now, &now));
    writer_ = nullptr;
    ASSERT_EQ(readOrTake(QEL_FALSE), 2);
    ASSERT_EQ(infos_[1]->validData, 0);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(memcmp(&infos_[i]->topicQueryGuid, &queue_->topicQueryGuid, sizeof(MIGRtpsGuid)), 0) << i;
    }
    finish();
    EXPECT_EQ(queue_->outstandingLoanCount, 0);
}

/* Only -1 is unlimited: a count below it selects nothing, and the samples stay. */
TEST_F(PsReaderQueueReadTest, ACountBelowUnlimitedPlacesNothing)
{
    admit(3, 1);
    for (int32_t max : {-2, INT32_MIN}) {
        for (QELBool take : {QEL_FALSE, QEL_TRUE}) {
            EXPECT_EQ(readOrTake(take, 0xFFFF, max), 0) << "max " << max << ", take " << take;
            finish();
        }
    }
    EXPECT_EQ(queue_->entrySampleCount, 3);
    ASSERT_EQ(readOrTake(QEL_TRUE), 3);
    finish();
}

/* The queue's one instance answers nil and its own handle, sixteen zero octets and valid, which its samples carry. */
TEST_F(PsReaderQueueReadTest, TheInstanceAnswersTheNilHandleAndItsOwn)
{
    admit(2, 1);
    PRESReaderQueueSampleInfoHandle nil;
    memset(&nil, 0, sizeof(nil));
    nil.length = 16;
    PRESReaderQueueSampleInfoHandle valid = nil;
    valid.isValid = 1;
    PRESReaderQueueSampleInfoHandle keyed = nil;
    keyed.value[3] = 7;
    PRESReaderQueueSampleInfoHandle shortKey = nil;
    shortKey.length = 8;
    const struct {
        const char *what;
        const PRESReaderQueueSampleInfoHandle *handle;
        int32_t read;
    } cases[] = {{"nil", &nil, 2}, {"valid", &valid, 2}, {"a key", &keyed, 0}, {"another length", &shortKey, 0}};
    for (const auto &c : cases) {
        count_ = infoCount_ = 0;
        data_ = nullptr;
        infos_ = nullptr;
        status_ = -1;
        EXPECT_TRUE(PRESPsReaderQueue_readInstance(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, -1,
                                                   c.handle, 0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr))
            << c.what;
        EXPECT_EQ(c.read, count_) << c.what;
        EXPECT_EQ(PRES_PS_READER_QUEUE_STATUS_OK, status_) << c.what;
        if (count_ > 0) {
            EXPECT_EQ(0, memcmp(&valid, &infos_[0]->instanceHandle, sizeof(valid))) << c.what;
        }
        finish();
    }
    EXPECT_EQ(2, queue_->entrySampleCount) << "reads leave the samples";

    count_ = infoCount_ = 0;
    data_ = nullptr;
    infos_ = nullptr;
    EXPECT_TRUE(PRESPsReaderQueue_takeInstance(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, -1,
                                               &keyed, 0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    EXPECT_EQ(0, count_);
    EXPECT_EQ(2, queue_->entrySampleCount);
    EXPECT_TRUE(PRESPsReaderQueue_takeInstance(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, -1,
                                               &nil, 0xFFFF, 0xFFFF, 0xFFFF, -1, &mask_, nullptr));
    EXPECT_EQ(2, count_);
    finish();
    EXPECT_EQ(0, queue_->entrySampleCount);
    EXPECT_EQ(nullptr, queue_->entryListHead);
}

QELBool ReadTest_acceptAll(void *, void *, void *, const void *, const void *)
{
    return QEL_TRUE;
}

QELBool ReadTest_rejectAll(void *, void *, void *, const void *, const void *)
{
    return QEL_FALSE;
}

/* A reader with two query conditions: slot 0 accepts every sample, slot 1 none. */
class PsReaderQueueReadConditionTest : public PsReaderQueueReadTest {
protected:
    void SetUp() override { openWithTwoConditions(ReadTest_acceptAll); }
    void openWithTwoConditions(QELBool (*first)(void *, void *, void *, const void *, const void *))
    {
        PsReaderQueueTest::SetUp();
        property_.history.kind = 1;
        property_.maxQueryConditionFilters = 2;
        openWithWriter(0x0A0B0C0D);
        PRESPsReaderQueue_setQueryCondition(queue_, 0, nullptr, nullptr, first, nullptr, nullptr, nullptr, QEL_FALSE,
                                            nullptr);
        PRESPsReaderQueue_setQueryCondition(queue_, 1, nullptr, nullptr, ReadTest_rejectAll, nullptr, nullptr, nullptr,
                                            QEL_FALSE, nullptr);
    }
    int32_t readOrTakeReporting(QELBool take, PRESReaderQueueQueryConditionChanges *changes)
    {
        count_ = infoCount_ = 0;
        data_ = nullptr;
        infos_ = nullptr;
        memset(changes, 0, sizeof(*changes));
        EXPECT_TRUE(PRESPsReaderQueue_readOrTake(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, -1,
                                                 nullptr, 0xFFFF, 0xFFFF, 0xFFFF, -1, take, &mask_, changes));
        return count_;
    }
};

TEST_F(PsReaderQueueReadConditionTest, AReadOrTakeReportsTheConditionsWhoseStateChanged)
{
    admit(2, 1);
    EXPECT_EQ(queue_->queryConditionFilterInfo[0].notReadCount, 2);
    PRESReaderQueueQueryConditionChanges changes;
    /* NOT_READ and NEW became READ and NOT_NEW; the condition that accepts nothing stays empty. */
    ASSERT_EQ(readOrTakeReporting(QEL_FALSE, &changes), 2);
    EXPECT_EQ(changes.changedMask, 1u);
    EXPECT_EQ(changes.stateMasks[0], 0x4u);
    finish();
    /* Reading again changes nothing. */
    ASSERT_EQ(readOrTakeReporting(QEL_FALSE, &changes), 2);
    EXPECT_EQ(changes.changedMask, 0u);
    finish();
    /* Taking leaves the condition without samples. */
    ASSERT_EQ(readOrTakeReporting(QEL_TRUE, &changes), 2);
    EXPECT_EQ(changes.changedMask, 1u);
    EXPECT_EQ(changes.stateMasks[0], 0u);
    finish();
}

/*
 * The last writer leaving, released or with its liveliness lost, moves the queue to NOT_ALIVE_NO_WRITERS: a condition
 * that had no sample now holds the unread marker, one with an unread sample sees it under the new instance state.
 */
TEST_F(PsReaderQueueReadConditionTest, TheLastWriterLeavingReportsTheConditionsUnderNoWriters)
{
    const bool releases[] = {true, false};
    for (const bool release : releases) {
        TearDown();
        queue_ = nullptr;
        SetUp();
        admit(1, 1);
        ASSERT_EQ(queue_->queryConditionFilterInfo[0].notReadCount, 1);
        ASSERT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 0);
        PRESReaderQueueQueryConditionChanges changes;
        memset(&changes, 0, sizeof(changes));
        const QELNtpTime now = {30, 0};
        uint32_t mask = 0;
        if (release) {
            EXPECT_TRUE(PRESPsReaderQueue_returnRemoteWriterQueue(queue_, writer_, &mask, &changes, &now, &now));
            writer_ = nullptr;
        } else {
            EXPECT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, writer_, &mask, &changes, &now, &now));
        }
        /* NOT_ALIVE_NO_WRITERS, NEW, NOT_READ. */
        EXPECT_EQ(mask, 0x200u) << release;
        EXPECT_EQ(changes.changedMask, 3u) << release;
        EXPECT_EQ(changes.stateMasks[0], 0x200u) << release;
        EXPECT_EQ(changes.stateMasks[1], 0x200u) << release;
        EXPECT_EQ(queue_->queryConditionFilterInfo[1].notReadCount, 1) << release;
    }
}

QELBool ReadTest_acceptOdd(void *, void *, void *, const void *sample, const void *)
{
    return (*static_cast<const int *>(sample) & 1) != 0 ? QEL_TRUE : QEL_FALSE;
}

/* Slot 0 accepts the odd values, slot 1 nothing; the entries hold the values 1 2 3, then 5, then 4. */
class PsReaderQueueSlotReadTest : public PsReaderQueueReadConditionTest {
protected:
    void SetUp() override
    {
        openWithTwoConditions(ReadTest_acceptOdd);
        admitValues({1, 2, 3}, 1);
        admitValues({5}, 4);
        admitValues({4}, 5);
    }
    void admitValues(std::initializer_list<int> values, uint32_t sn)
    {
        const int first = next_;
        for (int v : values) {
            values_[next_++] = v;
        }
        PRESPsReaderQueueEntry *entry =
            newEntry(writer_, (int)values.size(), sn, 1,
                     [this, first](PRESReaderQueueSample *sample, int i) { sample->data = &values_[first + i]; });
        const QELNtpTime now = {20, 0};
        ASSERT_TRUE(PRESPsReaderQueue_addQueueEntryToPolled(queue_, entry, writer_, &now, &now, nullptr, nullptr));
    }
    /* The values a read or take through the slot lends, in order. */
    std::vector<int> throughSlot(int32_t slot, QELBool take, uint32_t sampleMask = 0xFFFF, int32_t max = -1,
                                 QELBool expectOk = QEL_TRUE)
    {
        count_ = infoCount_ = 0;
        data_ = nullptr;
        infos_ = nullptr;
        status_ = 0;
        EXPECT_EQ(expectOk,
                  PRESPsReaderQueue_readOrTake(queue_, nullptr, &data_, &count_, &infos_, &infoCount_, &status_, max,
                                               nullptr, sampleMask, 0xFFFF, 0xFFFF, slot, take, &mask_, &changes_));
        std::vector<int> lent;
        for (int32_t i = 0; i < count_; ++i) {
            lent.push_back(infos_[i]->validData ? *static_cast<int *>(data_[i]) : -1);
        }
        return lent;
    }
    int values_[8] = {};
    int next_ = 0;
    PRESReaderQueueQueryConditionChanges changes_ = {};
};

TEST_F(PsReaderQueueSlotReadTest, ASlotLendsOnlyWhatItsConditionAcceptedInTheOrderItAcceptedThem)
{
    const struct {
        const char *what;
        QELBool take;
        uint32_t sampleMask;
        int32_t max;
        std::vector<int> lent;
        int32_t samplesLeft;
    } cases[] = {
        {"read", QEL_FALSE, 0xFFFF, -1, {1, 3, 5}, 5},
        {"take", QEL_TRUE, 0xFFFF, -1, {1, 3, 5}, 2},
        {"read of two", QEL_FALSE, 0xFFFF, 2, {1, 3}, 5},
        {"read of READ samples", QEL_FALSE, PRES_PS_READER_QUEUE_SAMPLE_STATE_READ, -1, {}, 5},
    };
    for (const auto &c : cases) {
        TearDown();
        next_ = 0;
        SetUp();
        EXPECT_EQ(throughSlot(0, c.take, c.sampleMask, c.max), c.lent) << c.what;
        EXPECT_EQ(queue_->entrySampleCount, c.samplesLeft) << c.what;
        const int32_t lent = (int32_t)c.lent.size();
        const PRESPsReaderQueueQueryConditionContentFilterEntry &slot = queue_->queryConditionFilterInfo[0];
        EXPECT_EQ(slot.notReadCount, 3 - lent) << c.what;
        EXPECT_EQ(slot.readCount, c.take ? 0 : lent) << c.what;
        EXPECT_EQ(slot.members.count, c.take ? 3 - lent : 3) << c.what;
        finish();
        /* The samples the slot passed over are still unread for a read without it. */
        count_ = 0;
        EXPECT_EQ(readOrTake(QEL_FALSE, PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ),
                  c.samplesLeft - (c.take ? 0 : lent))
            << c.what;
        finish();
    }
}

/* A take through the slot that empties an entry removes it; an entry with samples the slot did not take stays. */
TEST_F(PsReaderQueueSlotReadTest, ATakeThroughTheSlotRemovesOnlyTheEntriesItEmptied)
{
    EXPECT_EQ(throughSlot(0, QEL_TRUE), (std::vector<int>{1, 3, 5}));
    finish();
    EXPECT_EQ(polledEntries(), 2);
    const PRESReaderQueueSample *kept = reinterpret_cast<const PRESReaderQueueSample *>(
        REDAInlineList_getFirst(&queue_->entryListHead->sampleList.list));
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(*static_cast<const int *>(kept->data), 2);
    EXPECT_EQ(queue_->unreadEntryCount, 2);
    EXPECT_EQ(queue_->readEntryCount, 0);
    EXPECT_EQ(queue_->cachedSampleCount, 2);
    EXPECT_EQ(throughSlot(0, QEL_TRUE), std::vector<int>{});
}

TEST_F(PsReaderQueueSlotReadTest, ASlotWithoutSamplesLendsOnlyTheMarker)
{
    const struct {
        const char *what;
        int32_t slot;
        bool noWriters;
        std::vector<int> lent;
    } cases[] = {
        {"a slot that accepted nothing", 1, false, {}},
        {"a slot out of range", 7, false, {}},
        {"a slot that accepted nothing, not alive", 1, true, {-1}},
        {"a slot with samples, not alive", 0, true, {1, 3, 5, -1}},
    };
    for (const auto &c : cases) {
        TearDown();
        next_ = 0;
        SetUp();
        if (c.noWriters) {
            const QELNtpTime now = {30, 0};
            ASSERT_TRUE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue_, writer_, nullptr, nullptr, &now, &now));
        }
        EXPECT_EQ(throughSlot(c.slot, QEL_FALSE), c.lent) << c.what;
        EXPECT_EQ(status_, PRES_PS_READER_QUEUE_STATUS_OK) << c.what;
        finish();
    }
}

TEST_F(PsReaderQueueSlotReadTest, AFilterListThatLostItsSamplesIsReportedInconsistent)
{
    PRESPsReaderQueueQueryConditionContentFilterEntry &slot = queue_->queryConditionFilterInfo[0];
    void *first = slot.members.first;
    slot.members.first = nullptr;
    {
        ReaderQueueLog log;
        EXPECT_EQ(throughSlot(0, QEL_FALSE, 0xFFFF, -1, QEL_FALSE), std::vector<int>{});
        EXPECT_TRUE(log.contains("filter has non-zero size but no samples"));
    }
    EXPECT_EQ(status_, PRES_PS_READER_QUEUE_STATUS_INCONSISTENT);
    EXPECT_EQ(data_, nullptr);
    slot.members.first = first;
    EXPECT_EQ(queue_->entrySampleCount, 5);
}

} // namespace
