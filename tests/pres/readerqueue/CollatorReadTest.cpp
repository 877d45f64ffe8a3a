#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorAdmitFixture.h"
#include "pres/readerqueue/ReaderQueueIndexFixture.h"
#include "support/ManualClock.h"

namespace {

const QELNtpTime CollatorReadTest_now = {10, 0};
const uint32_t CollatorReadTest_any = 0xFFFFFFFFu;

/* One lending call's arrays, finished with the collator when the test ends. */
struct CollatorLoan {
    PRESCstReaderCollator *collator;
    void **data = nullptr;
    PRESReaderQueueSampleInfo **infos = nullptr;
    int32_t dataCount = 0;
    int32_t infoCount = 0;
    int32_t status = 0;
    int32_t instanceStatus = 0;
    uint32_t mask = 0;
    uint32_t changes[33] = {};

    explicit CollatorLoan(PRESCstReaderCollator *owner) : collator(owner) {}
    ~CollatorLoan() { giveBack(); }
    CollatorLoan(const CollatorLoan &) = delete;
    CollatorLoan &operator=(const CollatorLoan &) = delete;

    QELBool lend(QELBool take, uint32_t sampleStates = CollatorReadTest_any, int32_t maxSamples = -1,
                 const PRESReaderQueueSampleInfoHandle *instance = nullptr,
                 const PRESReaderQueueIndexCondition *index = nullptr, int32_t queryConditionSlot = -1)
    {
        return PRESCstReaderCollator_readOrTake(
            collator, nullptr, &data, &dataCount, &infos, &infoCount, &status, &instanceStatus, maxSamples, instance,
            sampleStates, CollatorReadTest_any, CollatorReadTest_any, queryConditionSlot, index, take, &mask, changes);
    }

    void giveBack()
    {
        if (infos == nullptr) {
            return;
        }
        PRESCstReaderCollator_finish(collator, data, dataCount, infos, infoCount, &mask, nullptr);
        void **infoArray = reinterpret_cast<void **>(infos);
        PRESCstReaderCollator_returnSampleArrays(collator, &infoArray, &data);
        infos = nullptr;
        dataCount = infoCount = 0;
    }
};

PRESReaderQueueSampleInfoHandle CollatorReadTest_handle(uint8_t key)
{
    PRESReaderQueueSampleInfoHandle handle;
    const PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(key);
    memcpy(handle.value, keyHash.value, 16);
    handle.length = 16;
    handle.isValid = 1;
    return handle;
}

struct CollatorReadBench : CollatorAdmitBench {
    PRESCstReaderCollatorRemoteWriterQueue *w = nullptr;

    explicit CollatorReadBench(PRESCstReaderCollatorProperty property) : CollatorAdmitBench(property)
    {
        if (collator != nullptr) {
            w = writer(1);
        }
    }

    void put(uint8_t key, int64_t sn) { admit(entry(key, w, sn), w, nullptr, CollatorReadTest_now); }
};

PRESCstReaderCollatorProperty CollatorReadTest_property()
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.history.depth = 10;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    return property;
}

/* Ordered access at GROUP scope, with room for one query condition; the list it reads the group's order from. */
PRESCstReaderCollatorProperty CollatorReadTest_groupOrderedProperty()
{
    PRESCstReaderCollatorProperty property = CollatorReadTest_property();
    property.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    property.presentation.orderedAccess = QEL_TRUE;
    property.maxQueryConditionFilters = 1;
    return property;
}

PRESReaderQueueVirtualWriterListProperty CollatorReadTest_groupListProperty()
{
    PRESReaderQueueVirtualWriterListProperty property = VirtualWriterFixture_property();
    property.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    return property;
}

/* The read-state bit of (ALIVE, view, sample state). */
uint32_t CollatorReadTest_bit(int32_t view, int32_t sampleState)
{
    return 1u << ((view - 1) * 2 + (sampleState == PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ ? 1 : 0));
}

/*
 * An instance disposed and written again counts a generation each time, for as long as the reader lives: the counts
 * wrap, and the ranks, differences of their sums, stay the generations between the samples.
 */
TEST(PRESCstReaderCollatorRead, GenerationRanksHoldAcrossTheGenerationCountsWrap)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    PRESCstReaderCollatorInstanceEntry *instance = bench.instance(1);
    ASSERT_NE(nullptr, instance);
    instance->disposedGenerationCount = INT32_MAX;
    instance->noWritersGenerationCount = INT32_MAX;
    bench.put(1, 2);
    ASSERT_TRUE(bench.admit(bench.entry(1, bench.w, 3, 2), bench.w, nullptr, CollatorReadTest_now));
    bench.put(1, 4);
    EXPECT_EQ(INT32_MIN, instance->disposedGenerationCount);
    CollatorLoan loan(bench.collator);
    ASSERT_TRUE(loan.lend(QEL_FALSE));
    ASSERT_LE(3, loan.infoCount);
    const PRESReaderQueueSampleInfo *second = loan.infos[loan.infoCount - 2];
    const PRESReaderQueueSampleInfo *fourth = loan.infos[loan.infoCount - 1];
    EXPECT_EQ(1, second->absoluteGenerationRank);
    EXPECT_EQ(1, second->generationRank);
    EXPECT_EQ(0, fourth->absoluteGenerationRank);
}

TEST(PRESCstReaderCollatorRead, ReadingAnInstanceMakesItReadAndNotNewWhileOthersStayUnread)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    bench.put(1, 2);
    bench.put(2, 3);
    EXPECT_EQ(0x2u, bench.collator->readStateMask);
    const PRESReaderQueueSampleInfoHandle a = CollatorReadTest_handle(1);
    CollatorLoan loan(bench.collator);
    ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, &a));
    ASSERT_EQ(2, loan.infoCount);
    EXPECT_EQ(PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, loan.infos[0]->sampleState); /* as it was before the read */
    EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, loan.infos[0]->viewState);
    EXPECT_EQ(1, loan.infos[0]->sampleRank);
    EXPECT_EQ(0, loan.infos[1]->sampleRank);
    EXPECT_EQ(0, loan.infos[0]->absoluteGenerationRank);
    EXPECT_EQ(1, loan.infos[0]->validData);
    EXPECT_EQ(
        CollatorReadTest_bit(PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, PRES_READER_QUEUE_SAMPLE_STATE_READ) |
            CollatorReadTest_bit(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ),
        loan.mask);
    EXPECT_EQ(0x6u, loan.mask);
    EXPECT_EQ(2, bench.collator->outstandingLoanCount);
    loan.giveBack();
    EXPECT_EQ(0, bench.collator->outstandingLoanCount);

    /* Only NOT_READ samples now: instance B's. */
    CollatorLoan unread(bench.collator);
    ASSERT_TRUE(unread.lend(QEL_FALSE, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ));
    ASSERT_EQ(1, unread.infoCount);
    EXPECT_EQ(2, unread.infos[0]->instanceHandle.value[0]);
}

TEST(PRESCstReaderCollatorRead, AnUnknownInstanceOrMaxSamplesZeroPlacesNothing)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    const PRESReaderQueueSampleInfoHandle unknown = CollatorReadTest_handle(9);
    CollatorLoan loan(bench.collator);
    EXPECT_FALSE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, &unknown));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_STATUS_NO_SUCH_INSTANCE, loan.instanceStatus);
    EXPECT_EQ(nullptr, loan.infos);
    EXPECT_EQ(0, loan.infoCount);
    EXPECT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, 0));
    EXPECT_EQ(nullptr, loan.infos);
    EXPECT_EQ(0, bench.collator->outstandingLoanCount);
}

TEST(PRESCstReaderCollatorRead, TheInformationBudgetForDataStopsTheReadAndFinishRestoresIt)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    bench.put(2, 2);
    bench.collator->freeDataInfoCount = 1;
    CollatorLoan loan(bench.collator);
    EXPECT_TRUE(loan.lend(QEL_FALSE));
    EXPECT_EQ(1, loan.infoCount);
    EXPECT_EQ(PRES_PS_READER_QUEUE_STATUS_OUT_OF_RESOURCES, loan.status);
    EXPECT_EQ(0, bench.collator->freeDataInfoCount);
    loan.giveBack();
    EXPECT_EQ(1, bench.collator->freeDataInfoCount);
}

TEST(PRESCstReaderCollatorRead, TakenSamplesStayLentUntilFinishFreesThem)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    bench.put(1, 2);
    bench.put(1, 3);
    CollatorLoan loan(bench.collator);
    ASSERT_TRUE(loan.lend(QEL_TRUE));
    ASSERT_EQ(3, loan.infoCount);
    EXPECT_EQ(2, loan.infos[0]->sampleRank);
    EXPECT_EQ(1, loan.infos[1]->sampleRank);
    EXPECT_EQ(0, loan.infos[2]->sampleRank);
    EXPECT_EQ(0, bench.collator->entrySampleCount);
    EXPECT_EQ(nullptr, bench.collator->entryListHead);
    EXPECT_EQ(3, bench.collator->cachedSampleCount); /* lent, not yet freed */
    EXPECT_EQ(0u, loan.mask);
    loan.giveBack();
    EXPECT_EQ(0, bench.collator->cachedSampleCount);
    EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
    EXPECT_EQ(0, bench.collator->outstandingLoanCount);
}

TEST(PRESCstReaderCollatorRead, ASampleReplacedWhileLentIsFreedByTheFinishThatEndsItsLoan)
{
    PRESCstReaderCollatorProperty property = CollatorReadTest_property();
    property.history.depth = 1;
    CollatorReadBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    bench.put(1, 1);
    CollatorLoan loan(bench.collator);
    ASSERT_TRUE(loan.lend(QEL_FALSE));
    ASSERT_EQ(1, loan.infoCount);
    bench.put(1, 2);
    EXPECT_EQ(1, bench.collator->entrySampleCount);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    loan.giveBack();
    EXPECT_EQ(1, bench.collator->cachedSampleCount);
    EXPECT_EQ(1, bench.polledCount());
}

TEST(PRESCstReaderCollatorRead, AnIndexConditionLendsItsSamplesInIndexOrder)
{
    CollatorReadBench bench(CollatorReadTest_property());
    ASSERT_NE(nullptr, bench.collator);
    PRESReaderQueueIndex *index = PRESReaderQueueIndexManager_createIndex(
        bench.collator->indexManager, "sn", ReaderQueueIndexFixture_compareBySn, ReaderQueueIndexFixture_everything);
    ASSERT_NE(nullptr, index);
    bench.collator->hasIndexes = QEL_TRUE;
    bench.put(2, 3);
    bench.put(1, 1);
    bench.put(1, 2);
    PRESReaderQueueIndexSampleKey start;
    memset(&start, 0, sizeof(start));
    PRESReaderQueueIndexCondition *unread = PRESReaderQueueIndex_createCondition(
        index, &start, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, CollatorReadTest_any, CollatorReadTest_any);
    ASSERT_NE(nullptr, unread);
    EXPECT_EQ(3, unread->matchCount);
    CollatorLoan loan(bench.collator);
    ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, nullptr, unread));
    ASSERT_EQ(3, loan.infoCount);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(i + 1, (int32_t)loan.infos[i]->publicationSequenceNumber.low);
    }
    EXPECT_EQ(0, unread->matchCount); /* the samples read left the condition's states */
    loan.giveBack();
    PRESReaderQueueIndex_deleteCondition(index, unread);
}

/* The sequence numbers a loan holds, in array order. */
std::vector<int64_t> CollatorReadTest_sns(const CollatorLoan &loan)
{
    std::vector<int64_t> sns;
    for (int32_t i = 0; i < loan.infoCount; ++i) {
        sns.push_back(REDASequenceNumber_toInt64(&loan.infos[i]->publicationSequenceNumber));
    }
    return sns;
}

QELBool CollatorReadTest_acceptAll(void *, void *, void *, const void *, const PRESCstReaderCollatorEntry *)
{
    return QEL_TRUE;
}

TEST(PRESCstReaderCollatorRead, OrderedAccessAtGroupScopeTakesTurnsInTheGroupsOrder)
{
    /* Walking the polled samples, or the samples a query condition accepted: the group's order holds for both. */
    for (const bool throughCondition : {false, true}) {
        SCOPED_TRACE(throughCondition);
        VirtualWriterListHolder group(CollatorReadTest_groupListProperty());
        const PRESCstReaderCollatorProperty property = CollatorReadTest_groupOrderedProperty();
        CollatorAdmitBench a(property, group.list);
        CollatorAdmitBench b(property, group.list);
        ASSERT_NE(nullptr, a.collator);
        ASSERT_NE(nullptr, b.collator);
        a.collator->virtualReader = group.reader;
        b.collator->virtualReader = group.reader;
        const int32_t slot = throughCondition ? 0 : -1;
        for (CollatorAdmitBench *reader : {&a, &b}) {
            if (throughCondition) {
                ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(reader->collator, 0, nullptr, nullptr, nullptr,
                                                                    nullptr, CollatorReadTest_acceptAll, nullptr, 0,
                                                                    QEL_FALSE, reader->changes));
            }
        }
        PRESCstReaderCollatorRemoteWriterQueue *wa = a.writer(1);
        PRESCstReaderCollatorRemoteWriterQueue *wb = b.writer(2);
        /* Arrival across the group: a1 (key 1), a2 (key 2), b1, a3 (key 1 again). */
        a.admit(a.entry(1, wa, 1), wa, nullptr, CollatorReadTest_now);
        a.admit(a.entry(2, wa, 2), wa, nullptr, CollatorReadTest_now);
        b.admit(b.entry(1, wb, 1), wb, nullptr, CollatorReadTest_now);
        a.admit(a.entry(1, wa, 3), wa, nullptr, CollatorReadTest_now);
        struct Turn {
            CollatorAdmitBench *reader;
            std::vector<int64_t> sns;
        } turns[] = {
            {&a, {1, 2}}, /* not instance order (1, 3, 2): b1 came before a3 */
            {&a, {1, 2}}, /* what a read lent stays; b1 is next in the group: a3 waits */
            {&b, {1}},
            {&a, {1, 2, 3}}, /* a3's turn, after what a read before */
        };
        for (const Turn &turn : turns) {
            CollatorLoan loan(turn.reader->collator);
            ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, nullptr, nullptr, slot));
            EXPECT_EQ(PRES_PS_READER_QUEUE_STATUS_OK, loan.status);
            EXPECT_EQ(turn.sns, CollatorReadTest_sns(loan)) << (turn.reader == &a ? "a" : "b");
        }
    }
}

/* Passes samples whose first byte (the key here) is odd. */
QELBool CollatorReadTest_odd(void *, void *, void *, const void *sample, const PRESCstReaderCollatorEntry *)
{
    return (static_cast<const unsigned char *>(sample)[0] & 1) != 0;
}

/*
 * A taken sample leaves the query condition's lists and counts with the take, whether the take went through the
 * condition or not; the condition afterwards lends only the samples still held.
 */
TEST(PRESCstReaderCollatorRead, TakenSamplesLeaveTheQueryConditionsTheyPassed)
{
    const struct {
        const char *name;
        int32_t slot; /* of the take */
        std::vector<int64_t> taken, left;
    } cases[] = {{"through the condition", 0, {1, 3}, {5}}, {"past the condition", -1, {1, 2, 3}, {5}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorReadTest_property();
        property.maxQueryConditionFilters = 1;
        CollatorReadBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(bench.collator, 0, nullptr, nullptr, nullptr, nullptr,
                                                            CollatorReadTest_odd, nullptr, 0, QEL_FALSE,
                                                            bench.changes));
        bench.put(1, 1);
        bench.put(2, 2);
        bench.put(3, 3);
        {
            CollatorLoan loan(bench.collator);
            ASSERT_TRUE(loan.lend(QEL_TRUE, CollatorReadTest_any, -1, nullptr, nullptr, c.slot));
            EXPECT_EQ(c.taken, CollatorReadTest_sns(loan));
        }
        uint32_t masks[33] = {};
        PRESCstReaderCollator_getQueryConditionStateMasks(bench.collator, masks);
        EXPECT_EQ(0u, masks[1]) << "the condition still counts taken samples";
        bench.put(5, 5);
        CollatorLoan loan(bench.collator);
        ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, nullptr, nullptr, 0));
        EXPECT_EQ(c.left, CollatorReadTest_sns(loan));
    }
}

} // namespace

namespace {

/*
 * A read meets samples whose lifespan ended since the last prune: they go with the read, whichever way it walks the
 * samples, and it lends only the others. Lifespan 5 s, the read at 16 s: the samples admitted at 10 s are over, the
 * one admitted at 12 s is not.
 */
TEST(PRESCstReaderCollatorRead, ExpiredSamplesGoWithTheReadThatMeetsThem)
{
    const struct {
        const char *name;
        int32_t slot;
        bool index;
    } cases[] = {{"by instance", -1, false}, {"through a query condition", 0, false}, {"through an index", -1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorReadTest_property();
        property.maxQueryConditionFilters = 1;
        ManualClock clock(16, 0); /* before the bench: the collator reads it until the bench is gone */
        CollatorReadBench bench(property);
        ASSERT_NE(nullptr, bench.collator);
        bench.collator->participantClock = &clock.parent;
        bench.w->lifespan = QELNtpTime{5, 0};
        if (c.slot >= 0) {
            ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(bench.collator, c.slot, nullptr, nullptr, nullptr,
                                                                nullptr, CollatorReadTest_acceptAll, nullptr, 0,
                                                                QEL_FALSE, bench.changes));
        }
        PRESReaderQueueIndex *index = nullptr;
        PRESReaderQueueIndexCondition *condition = nullptr;
        if (c.index) {
            index = PRESReaderQueueIndexManager_createIndex(bench.collator->indexManager, "sn",
                                                            ReaderQueueIndexFixture_compareBySn,
                                                            ReaderQueueIndexFixture_everything);
            ASSERT_NE(nullptr, index);
            bench.collator->hasIndexes = QEL_TRUE;
            PRESReaderQueueIndexSampleKey start;
            memset(&start, 0, sizeof(start));
            condition = PRESReaderQueueIndex_createCondition(index, &start, CollatorReadTest_any, CollatorReadTest_any,
                                                             CollatorReadTest_any);
            ASSERT_NE(nullptr, condition);
        }
        const QELNtpTime early = {10, 0};
        const QELNtpTime later = {12, 0};
        bench.admit(bench.entry(1, bench.w, 1), bench.w, nullptr, early);
        bench.admit(bench.entry(1, bench.w, 2), bench.w, nullptr, later);
        bench.admit(bench.entry(2, bench.w, 3), bench.w, nullptr, early);
        ASSERT_EQ(3, bench.collator->cachedSampleCount);
        {
            CollatorLoan loan(bench.collator);
            ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, nullptr, condition, c.slot));
            EXPECT_EQ(std::vector<int64_t>{2}, CollatorReadTest_sns(loan));
            EXPECT_EQ(1, bench.collator->cachedSampleCount);
            EXPECT_EQ(1, bench.collator->entrySampleCount);
            EXPECT_EQ(1, bench.polledCount());
            if (condition != nullptr) {
                EXPECT_EQ(1, condition->matchCount);
            }
        }
        /* What is left is the unexpired sample alone, now read. */
        CollatorLoan again(bench.collator);
        ASSERT_TRUE(again.lend(QEL_TRUE, CollatorReadTest_any, -1, nullptr, condition, c.slot));
        EXPECT_EQ(std::vector<int64_t>{2}, CollatorReadTest_sns(again));
        again.giveBack();
        EXPECT_EQ(0, bench.collator->cachedSampleCount);
        EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
        EXPECT_EQ(nullptr, bench.collator->entryListHead);
        if (condition != nullptr) {
            EXPECT_EQ(0, condition->matchCount);
            PRESReaderQueueIndex_deleteCondition(index, condition);
        }
    }
}

} // namespace

namespace {

/*
 * Ordered access at GROUP scope through a query condition: a sample of the reader that the condition passes over does
 * not hold back the ones after it, and keeps its own turn for a read that selects it.
 */
TEST(PRESCstReaderCollatorRead, AGroupOrderedReadThroughAConditionPassesOverTheSamplesItRejects)
{
    VirtualWriterListHolder group(CollatorReadTest_groupListProperty());
    CollatorAdmitBench a(CollatorReadTest_groupOrderedProperty(), group.list);
    ASSERT_NE(nullptr, a.collator);
    a.collator->virtualReader = group.reader;
    ASSERT_TRUE(PRESCstReaderCollator_setQueryCondition(a.collator, 0, nullptr, nullptr, nullptr, nullptr,
                                                        CollatorReadTest_odd, nullptr, 0, QEL_FALSE, a.changes));
    PRESCstReaderCollatorRemoteWriterQueue *w = a.writer(1);
    ASSERT_NE(nullptr, w);
    /* Keys 1, 2 and 3 in turn: the condition passes the odd ones. */
    for (int64_t sn = 1; sn <= 3; ++sn) {
        a.admit(a.entry((uint8_t)sn, w, sn), w, nullptr, CollatorReadTest_now);
    }
    {
        CollatorLoan loan(a.collator);
        ASSERT_TRUE(loan.lend(QEL_FALSE, CollatorReadTest_any, -1, nullptr, nullptr, 0));
        EXPECT_EQ(PRES_PS_READER_QUEUE_STATUS_OK, loan.status);
        EXPECT_EQ((std::vector<int64_t>{1, 3}), CollatorReadTest_sns(loan));
    }
    CollatorLoan unread(a.collator);
    ASSERT_TRUE(unread.lend(QEL_TRUE, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ));
    EXPECT_EQ(std::vector<int64_t>{2}, CollatorReadTest_sns(unread));
}

} // namespace
