#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "pres/psservice/PsReaderFixture.h"

namespace {

class PsReaderTakeTest : public PsReaderFixture {};

bool fromTopicQuery(const PRESReaderQueueSampleInfo *info)
{
    static const MIGRtpsGuid zero = {};
    return memcmp(&info->topicQueryGuid, &zero, sizeof(zero)) != 0;
}

TEST_F(PsReaderTakeTest, AMaximumOfThreeTakesTheMainQueueFirstThenTheTopicQuerys)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C7);
    ASSERT_TRUE(add(r, 1));
    ASSERT_TRUE(add(r, 2));
    /* The TopicQuery's queue gets five samples of its own. */
    for (uint8_t key = 10; key < 15; ++key) {
        ASSERT_TRUE(addToTopicQuery(tq, key));
    }
    Loan loan;
    ASSERT_TRUE(take(r, loan, 3));
    ASSERT_EQ(3, loan.sampleCount);
    ASSERT_EQ(3, loan.infoCount);
    EXPECT_FALSE(fromTopicQuery(loan.infos[0]));
    EXPECT_FALSE(fromTopicQuery(loan.infos[1]));
    EXPECT_TRUE(fromTopicQuery(loan.infos[2]));
    EXPECT_EQ(1, ((char *)loan.samples[0])[0]);
    EXPECT_EQ(2, ((char *)loan.samples[1])[0]);
    EXPECT_EQ(10, ((char *)loan.samples[2])[0]);
    EXPECT_TRUE(PRESCstReaderCollator_hasOutstandingLoans(r->enabled.collator));
    EXPECT_TRUE(PRESCstReaderCollator_hasOutstandingLoans(tq->collator));
    finish(r, loan);
    EXPECT_FALSE(PRESCstReaderCollator_hasOutstandingLoans(r->enabled.collator));
    EXPECT_FALSE(PRESCstReaderCollator_hasOutstandingLoans(tq->collator));

    /* The rest, one pair of arrays over both queues: the TopicQuery's four left. */
    ASSERT_TRUE(take(r, loan));
    EXPECT_EQ(4, loan.sampleCount);
    finish(r, loan);
}

TEST_F(PsReaderTakeTest, MinusOneTakesAtMostMaxSamplesPerRead)
{
    PRESPsReader *r = reader(0x107, 3);
    ASSERT_NE(nullptr, r);
    for (uint8_t key = 1; key <= 5; ++key) {
        ASSERT_TRUE(add(r, key));
    }
    Loan loan;
    ASSERT_TRUE(take(r, loan, -1));
    EXPECT_EQ(3, loan.sampleCount);
    finish(r, loan);
}

TEST_F(PsReaderTakeTest, ATakeFindingNothingSucceedsEmptyAndStillClearsTheDataAvailableFlags)
{
    const uint32_t kinds[] = {0x104u, 0x207u};
    for (uint32_t kind : kinds) {
        PRESPsReader *r = reader(kind);
        ASSERT_NE(nullptr, r);
        ASSERT_TRUE(add(r, 1));
        EXPECT_EQ(1, r->endpointEntity.dataAvailable);
        EXPECT_EQ(1, subscriber->dataOnReaders);
        EXPECT_NE(0u, r->endpointEntity.statusCondition.activeStatuses & 0x80u);
        Loan loan;
        /* Nothing is read and new at once: the sample was never read. */
        ASSERT_TRUE(take(r, loan, -1, 1)) << std::hex << kind;
        EXPECT_EQ(0, loan.sampleCount);
        EXPECT_EQ(0, loan.infoCount);
        EXPECT_EQ(0, r->endpointEntity.dataAvailable);
        EXPECT_EQ(0, subscriber->dataOnReaders);
        EXPECT_EQ(0u, r->endpointEntity.statusCondition.activeStatuses & 0x80u);
        EXPECT_EQ(0u, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker) & 0x80u);
        finish(r, loan);
        /* The sample is still there, and unread. */
        ASSERT_TRUE(read(r, loan));
        EXPECT_EQ(1, loan.sampleCount);
        finish(r, loan);
        ASSERT_TRUE(read(r, loan, -1, 2));
        EXPECT_EQ(0, loan.sampleCount);
        finish(r, loan);
    }
}

TEST_F(PsReaderTakeTest, ReadingByAnUnknownInstanceFailsAndTouchesNothing)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    ASSERT_TRUE(add(r, 1));
    const PRESReaderQueueSampleInfoHandle unknown = handleOf(40);
    Loan loan;
    int32_t reason = 0;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsReader_readInstance(&r->endpointEntity.head, nullptr, &reason, &loan.samples, &loan.sampleCount,
                                           &loan.infos, &loan.infoCount, -1, &unknown, nullptr, -1, -1, -1, worker));
    EXPECT_EQ(0x20d1009, reason);
    EXPECT_TRUE(log.contains("collator no such instance"));
    EXPECT_EQ(1, r->endpointEntity.dataAvailable);

    /* A known instance is read; an unknown TopicQuery is refused before any queue is read. */
    const PRESReaderQueueSampleInfoHandle known = handleOf(1);
    ASSERT_TRUE(PRESPsReader_takeInstance(&r->endpointEntity.head, nullptr, &reason, &loan.samples, &loan.sampleCount,
                                          &loan.infos, &loan.infoCount, -1, &known, nullptr, -1, -1, -1, worker));
    EXPECT_EQ(0x20d1000, reason);
    EXPECT_EQ(1, loan.sampleCount);
    finish(r, loan);
    const MIGRtpsGuid nobody = {{9, 9, 9}, 0x1C7};
    EXPECT_FALSE(PRESPsReader_readInstance(&r->endpointEntity.head, nullptr, &reason, &loan.samples, &loan.sampleCount,
                                           &loan.infos, &loan.infoCount, -1, &known, &nobody, -1, -1, -1, worker));
    EXPECT_EQ(0x20d100d, reason);
    EXPECT_TRUE(log.contains("no such topic query"));
}

TEST_F(PsReaderTakeTest, TheNextInstanceSkipsInstancesWithoutMatchingSamples)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    ASSERT_TRUE(add(r, 1));
    ASSERT_TRUE(add(r, 2));
    ASSERT_TRUE(add(r, 3));
    Loan loan;
    /* Instance 2 read already: a next-instance read of NOT_READ samples after 1 finds 3. */
    const PRESReaderQueueSampleInfoHandle two = handleOf(2);
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsReader_readInstance(&r->endpointEntity.head, nullptr, &reason, &loan.samples, &loan.sampleCount,
                                          &loan.infos, &loan.infoCount, -1, &two, nullptr, -1, -1, -1, worker));
    ASSERT_EQ(1, loan.sampleCount);
    finish(r, loan);
    const PRESReaderQueueSampleInfoHandle one = handleOf(1);
    ASSERT_TRUE(PRESPsReader_readNextInstance(&r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount,
                                              &loan.infos, &loan.infoCount, -1, &one, 2, -1, -1, worker));
    ASSERT_EQ(1, loan.sampleCount);
    EXPECT_EQ(3, ((char *)loan.samples[0])[0]);
    finish(r, loan);
    /* Nothing above the last instance: success without samples. */
    const PRESReaderQueueSampleInfoHandle three = handleOf(3);
    ASSERT_TRUE(PRESPsReader_takeNextInstance(&r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount,
                                              &loan.infos, &loan.infoCount, -1, &three, -1, -1, -1, worker));
    EXPECT_EQ(0, loan.sampleCount);
    finish(r, loan);
}

TEST_F(PsReaderTakeTest, AReadConditionOnNotReadSamplesFollowsArrivalReadingAndTaking)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition condition = {};
    PRESCondition_initialize(&condition.condition, nullptr, 0, area);
    condition.reader = &r->endpointEntity.head;
    condition.queryIndex = -1;
    condition.stateMask = PRESPsReader_getStateMask(2, -1, -1, -1);
    REDAInlineList_addNodeToBackEA(&r->readConditions, &condition.node);
    r->readState.conditions |= condition.stateMask;

    ASSERT_TRUE(add(r, 1));
    EXPECT_EQ(1, condition.condition.triggerValue) << "marked, then triggered after the statuses";
    ASSERT_TRUE(add(r, 2));
    Loan loan;
    const PRESReaderQueueSampleInfoHandle one = handleOf(1);
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsReader_readInstance(&r->endpointEntity.head, nullptr, &reason, &loan.samples, &loan.sampleCount,
                                          &loan.infos, &loan.infoCount, -1, &one, nullptr, -1, -1, -1, worker));
    finish(r, loan);
    EXPECT_EQ(1, condition.condition.triggerValue) << "instance 2 is still unread";
    ASSERT_TRUE(take(r, loan, -1, 2));
    EXPECT_EQ(1, loan.sampleCount);
    EXPECT_EQ(0, condition.condition.triggerValue);
    finish(r, loan);

    REDAInlineList_removeNodeEA(&condition.node);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

TEST_F(PsReaderTakeTest, ANextInstanceReadPastTheLastInstanceLeavesTheReadConditionsAlone)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESPsReadCondition condition = {};
    PRESCondition_initialize(&condition.condition, nullptr, 0, area);
    condition.reader = &r->endpointEntity.head;
    condition.queryIndex = -1;
    condition.stateMask = PRESPsReader_getStateMask(2, -1, -1, -1);
    REDAInlineList_addNodeToBackEA(&r->readConditions, &condition.node);
    r->readState.conditions |= condition.stateMask;
    ASSERT_TRUE(add(r, 1));
    ASSERT_TRUE(add(r, 2));
    ASSERT_EQ(1, condition.condition.triggerValue);
    const uint32_t present = r->readState.current;

    /* No instance above 2 and none visited: the samples of both are still unread. */
    Loan loan;
    const PRESReaderQueueSampleInfoHandle two = handleOf(2);
    const bool takes[] = {false, true};
    for (bool take : takes) {
        ASSERT_TRUE((take ? PRESPsReader_takeNextInstance : PRESPsReader_readNextInstance)(
            &r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount, &loan.infos, &loan.infoCount, -1, &two,
            -1, -1, -1, worker));
        EXPECT_EQ(0, loan.sampleCount);
        /* An empty result is not finished: nothing else would set the condition again. */
        EXPECT_EQ(present, r->readState.current) << take;
        EXPECT_EQ(1, condition.condition.triggerValue) << take;
        finish(r, loan);
    }

    REDAInlineList_removeNodeEA(&condition.node);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

TEST_F(PsReaderTakeTest, AKeylessReaderRefusesADisposeAndHasNoKeysToGive)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PsServiceLogCapture log;
    EXPECT_FALSE(add(r, 1, PRES_PS_READER_ADD_SAMPLE_DISPOSE));
    EXPECT_TRUE(log.contains("!precondition"));
    char key[16] = {'k'};
    const PRESReaderQueueSampleInfoHandle handle = handleOf(1);
    int32_t reason = 0;
    EXPECT_TRUE(PRESPsReader_getReaderKey(&r->endpointEntity.head, &reason, key, &handle, worker));
    EXPECT_EQ('k', key[0]);
    EXPECT_EQ(0x20d1000, reason);
}

TEST_F(PsReaderTakeTest, AKeyedReaderGivesTheKeyOfAnInstanceItHoldsOnly)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    ASSERT_TRUE(add(r, 5));
    char key[16] = {};
    const PRESReaderQueueSampleInfoHandle five = handleOf(5);
    int32_t reason = 0;
    ASSERT_TRUE(PRESPsReader_getReaderKey(&r->endpointEntity.head, &reason, key, &five, worker));
    EXPECT_EQ(5, key[0]);
    EXPECT_EQ(6, key[1]);
    const PRESReaderQueueSampleInfoHandle other = handleOf(50);
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsReader_getReaderKey(&r->endpointEntity.head, &reason, key, &other, worker));
    EXPECT_EQ(0x20d1009, reason);
    EXPECT_TRUE(log.contains("collator getKey no instance"));
}

TEST_F(PsReaderTakeTest, FinishingALoanOfADisabledReaderStillGivesTheArraysBack)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    ASSERT_TRUE(add(r, 1));
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(1, loan.sampleCount);
    char copy[2][16] = {};
    EXPECT_TRUE(PRESPsReader_copyToSampleArray(&r->endpointEntity.head, copy, loan.samples, 16, 0, worker));
    r->endpointEntity.state = 3;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsReader_copyToSampleArray(&r->endpointEntity.head, copy, loan.samples, 16, 1, worker));
    EXPECT_TRUE(log.contains("endpoint not enabled"));
    Loan none;
    EXPECT_FALSE(take(r, none));
    EXPECT_TRUE(log.contains("already destroyed"));
    /* The queue keeps its loan (the reader is gone), the arrays go back: the pool would show a leak. */
    finish(r, loan);
    r->enabled.queue->outstandingLoanCount = 0;
}

TEST_F(PsReaderTakeTest, TheStatusChangeMaskNamesEveryPendingStatusAndClearsNothing)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    const struct {
        int32_t PRESPsReaderStatusChanges::*field;
        uint32_t bit;
    } cases[] = {
        {&PRESPsReaderStatusChanges::sampleRejected, 0x8u},
        {&PRESPsReaderStatusChanges::requestedDeadlineMissed, 0x20u},
        {&PRESPsReaderStatusChanges::requestedIncompatibleQos, 0x40u},
        {&PRESPsReaderStatusChanges::sampleLost, 0x2u},
    };
    EXPECT_EQ(0u, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker));
    for (const auto &c : cases) {
        r->changes = PRESPsReaderStatusChanges{};
        r->changes.*c.field = 1;
        EXPECT_EQ(c.bit, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker));
        EXPECT_EQ(1, r->changes.*c.field);
    }
    r->changes = PRESPsReaderStatusChanges{};
    r->changes.livelinessChanged[1] = 2;
    r->changes.subscriptionMatched[1] = 1;
    r->endpointEntity.dataAvailable = 1;
    EXPECT_EQ(0x4090u, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker));
}

} // namespace

namespace {

int psTakeTestCompareBySn(const PRESReaderQueueIndexSampleKey *left, const PRESReaderQueueIndexSampleKey *right)
{
    if (left->virtualSequenceNumber.low != right->virtualSequenceNumber.low) {
        return left->virtualSequenceNumber.low < right->virtualSequenceNumber.low ? -1 : 1;
    }
    return 0;
}

int psTakeTestEverything(const PRESReaderQueueIndexSampleKey *, const PRESReaderQueueIndexSampleKey *)
{
    return 0;
}

TEST_F(PsReaderTakeTest, AnIndexConditionIsSetAfterReceptionAndClearedByTheTakeThatEmptiesItsRange)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESCstReaderCollator *collator = r->enabled.collator;
    ASSERT_NE(nullptr, collator->indexManager);
    PRESReaderQueueIndex *index = PRESReaderQueueIndexManager_createIndex(collator->indexManager, "sn",
                                                                          psTakeTestCompareBySn, psTakeTestEverything);
    ASSERT_NE(nullptr, index);
    collator->hasIndexes = QEL_TRUE;
    PRESReaderQueueIndexSampleKey start = {};
    PRESReaderQueueIndexCondition *unread = PRESReaderQueueIndex_createCondition(index, &start, 2, 0xFFFF, 0xFFFF);
    ASSERT_NE(nullptr, unread);
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 60, worker);
    PRESCondition condition = {};
    PRESCondition_initialize(&condition, nullptr, 0, area);
    unread->triggerCondition = &condition;
    r->hasIndexConditions = QEL_TRUE;

    /* An injected sample goes through admission, where indexes see it. */
    const MIGRtpsGuid writer = {{0x0A000001u, 2, 3}, 0x102u};
    ASSERT_TRUE(PRESPsReader_addRemoteWriterQueue(&r->endpointEntity.head, &writer, nullptr, worker));
    char sample[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const PRESPsReaderRemoteWriterSample in = {0, sample, {-1, 0}, {}};
    ASSERT_TRUE(PRESPsReader_addSampleToRemoteWriterQueue(&r->endpointEntity.head, &in, &writer, worker));
    EXPECT_EQ(1, unread->matchCount);
    /* A read of nothing still brings the index conditions up to date at once. */
    Loan loan;
    ASSERT_TRUE(read(r, loan, -1, 1));
    EXPECT_EQ(0, loan.sampleCount);
    finish(r, loan);
    EXPECT_EQ(1, condition.triggerValue);
    EXPECT_FALSE(unread->triggerPending);
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(1, loan.sampleCount);
    EXPECT_EQ(0, condition.triggerValue);
    finish(r, loan);

    PRESReaderQueueIndex_deleteCondition(index, unread);
    REDADatabase_releaseExclusiveArea(database, area, worker);
}

QELBool PsReaderTakeTest_evenKey(void *, void *, void *, const void *sample, const void *)
{
    return (static_cast<const char *>(sample)[0] & 1) == 0 ? QEL_TRUE : QEL_FALSE;
}

/* The reader's query-condition selector reaches its keyless queue: only the samples that condition accepted go. */
class PsReaderQueryTakeTest : public PsReaderFixture {
protected:
    void configureReader(PRESPsReaderProperty *p) override
    {
        p->qos.reader_resource_limits.max_query_condition_filters = 1;
    }
};

TEST_F(PsReaderQueryTakeTest, AKeylessReadersQuerySelectorTakesWhatItsConditionAccepted)
{
    const struct {
        uint32_t objectId;
        int32_t queryIndex;
        std::vector<int> taken;
    } cases[] = {{0x104, 0, {2, 4}}, {0x204, -1, {1, 2, 3, 4}}};
    for (const auto &c : cases) {
        PRESPsReader *r = reader(c.objectId);
        ASSERT_NE(nullptr, r);
        PRESPsReaderQueue_setQueryCondition(r->enabled.queue, 0, nullptr, nullptr, PsReaderTakeTest_evenKey, nullptr,
                                            nullptr, nullptr, QEL_FALSE, nullptr);
        for (uint8_t key = 1; key <= 4; ++key) {
            ASSERT_TRUE(add(r, key));
        }
        Loan loan;
        ASSERT_TRUE(PRESPsReader_readOrTakeI(&r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount,
                                             &loan.infos, &loan.infoCount, -1, -1, -1, -1, QEL_TRUE,
                                             PRES_PS_READER_QUEUE_SELECTION_ALL, c.queryIndex, nullptr, worker));
        std::vector<int> taken;
        for (int32_t i = 0; i < loan.sampleCount; ++i) {
            taken.push_back(((char *)loan.samples[i])[0]);
        }
        EXPECT_EQ(c.taken, taken) << c.queryIndex;
        finish(r, loan);
    }
}

/* The fake type's copy into the application's samples, failing for want of memory at the sample of one key. */
char PsReaderTakeTest_failingKey = 0;
QELBool PsReaderTakeTest_copyFailingAtKey(PRESTypePluginEndpointData, void *destination, const void *source)
{
    if (static_cast<const char *>(source)[0] == PsReaderTakeTest_failingKey) {
        return QEL_FALSE;
    }
    memcpy(destination, source, 16);
    return QEL_TRUE;
}

/*
 * Into the application's samples each sample is copied before its queue marks it: a copy that fails ends the read,
 * successful, with the samples copied before it (in both queues, by a query selector, across a TopicQuery's queue),
 * and every sample after it stays in the reader, not read.
 */
TEST_F(PsReaderQueryTakeTest, ACopyThatFailsEndsTheReadWithTheSamplesCopiedBeforeItAndLeavesTheRest)
{
    const struct {
        const char *name;
        uint32_t objectId;
        int32_t queryIndex;
        bool take;
        bool topicQuery; /* keys 10 to 12 in a TopicQuery's queue as well */
        char failingKey;
        std::vector<int> copied;
        std::vector<int> notRead; /* what the reader then holds not read */
    } cases[] = {
        {"keyless take by a query", 0x104, 0, true, false, 4, {2}, {1, 3, 4}},
        {"keyless read", 0x204, -1, false, false, 3, {1, 2}, {3, 4}},
        {"keyed take", 0x107, -1, true, false, 3, {1, 2}, {3, 4}},
        {"keyed read whose first copy fails", 0x207, -1, false, false, 1, {}, {1, 2, 3, 4}},
        {"keyed take into a TopicQuery's queue", 0x307, -1, true, true, 11, {1, 2, 3, 4, 10}, {11, 12}},
    };
    const PRESTypePluginCopySampleFunction kept = type.plugin.copy_sample;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESPsReader *r = reader(c.objectId);
        ASSERT_NE(nullptr, r);
        if (r->enabled.queue != nullptr) {
            PRESPsReaderQueue_setQueryCondition(r->enabled.queue, 0, nullptr, nullptr, PsReaderTakeTest_evenKey,
                                                nullptr, nullptr, nullptr, QEL_FALSE, nullptr);
        }
        for (uint8_t key = 1; key <= 4; ++key) {
            ASSERT_TRUE(add(r, key));
        }
        if (c.topicQuery) {
            PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C7);
            for (uint8_t key = 10; key <= 12; ++key) {
                ASSERT_TRUE(addToTopicQuery(tq, key));
            }
        }
        char elements[8][16] = {};
        PRESReaderQueueSampleCopy copy = {};
        copy.destination = &elements[0][0];
        copy.elementSize = 16;
        type.plugin.copy_sample = PsReaderTakeTest_copyFailingAtKey;
        PsReaderTakeTest_failingKey = c.failingKey;
        Loan loan;
        const QELBool done = PRESPsReader_readOrTakeI(
            &r->endpointEntity.head, nullptr, &loan.samples, &loan.sampleCount, &loan.infos, &loan.infoCount, 8, -1, -1,
            -1, c.take ? QEL_TRUE : QEL_FALSE, PRES_PS_READER_QUEUE_SELECTION_ALL, c.queryIndex, &copy, worker);
        type.plugin.copy_sample = kept;
        ASSERT_TRUE(done);
        EXPECT_TRUE(copy.failed);
        std::vector<int> copied;
        for (int32_t i = 0; i < loan.sampleCount; ++i) {
            EXPECT_EQ(0, memcmp(elements[i], loan.samples[i], 16)) << i;
            copied.push_back(elements[i][0]);
        }
        EXPECT_EQ(c.copied, copied);
        EXPECT_EQ(loan.sampleCount, loan.infoCount);
        finish(r, loan);
        ASSERT_TRUE(read(r, loan, -1, 2));
        std::vector<int> notRead;
        for (int32_t i = 0; i < loan.sampleCount; ++i) {
            notRead.push_back(((char *)loan.samples[i])[0]);
        }
        EXPECT_EQ(c.notRead, notRead);
        finish(r, loan);
    }
}

} // namespace
