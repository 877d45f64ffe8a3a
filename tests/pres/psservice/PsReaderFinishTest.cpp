#include <gtest/gtest.h>

#include "event/PassiveGenerator.h"
#include "pres/psservice/PsReaderFixture.h"

namespace {

int32_t psFinishTestOnRetry(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                            const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

class PsReaderFinishTest : public PsReaderFixture {
protected:
    int32_t waitingEvents()
    {
        return REDAInlineList_getSize(&((QELEventPassiveGenerator *)facade->base.eventGenerator)->waitingList);
    }
    /* The pending retry-commit event of the queue of that TopicQuery GUID word (0: the reader's own queue). */
    const PRESPsReaderRetryCommitEventData *retryEvent(uint32_t firstWord)
    {
        const REDAInlineList &list = ((QELEventPassiveGenerator *)facade->base.eventGenerator)->waitingList;
        for (REDAInlineListNode *node = REDAInlineList_getFirst(&list); node != nullptr;
             node = REDAInlineListNode_getNext(node)) {
            const QELEventGeneratorEvent *event = (const QELEventGeneratorEvent *)node;
            const PRESPsReaderRetryCommitEventData *data = (const PRESPsReaderRetryCommitEventData *)event->storage;
            if (event->listener == &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT].listener &&
                data->topicQueryGuid[0] == firstWord) {
                return data;
            }
        }
        return nullptr;
    }
};

TEST_F(PsReaderFinishTest, KeylessQueuesEachEndOnlyTheirOwnLoansOfTheSharedArrays)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C4);
    ASSERT_TRUE(add(r, 1));
    ASSERT_TRUE(addToTopicQuery(tq, 7));
    ASSERT_TRUE(addToTopicQuery(tq, 8));
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(3, loan.sampleCount);
    EXPECT_EQ(1, ((char *)loan.samples[0])[0]);
    EXPECT_EQ(7, ((char *)loan.samples[1])[0]);
    EXPECT_EQ(1, r->enabled.queue->outstandingLoanCount);
    EXPECT_EQ(2, tq->queue->outstandingLoanCount);
    finish(r, loan);
    EXPECT_EQ(0, r->enabled.queue->outstandingLoanCount);
    EXPECT_EQ(0, tq->queue->outstandingLoanCount);
    ASSERT_TRUE(take(r, loan));
    EXPECT_EQ(0, loan.sampleCount);
    finish(r, loan);
}

TEST_F(PsReaderFinishTest, ADeletedTopicQuerysQueueGoesWithItsLastLoan)
{
    PRESPsReader *r = reader(0x104);
    ASSERT_NE(nullptr, r);
    PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C4);
    ASSERT_TRUE(addToTopicQuery(tq, 7));
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(1, loan.sampleCount);
    /* The TopicQuery goes while its sample is lent: the entry stays only on the loan list. */
    REDAInlineList_removeNodeEA(&tq->node);
    --r->topicQueryCount;
    tq->deleted = QEL_TRUE;
    finish(r, loan);
    EXPECT_EQ(0, REDAInlineList_getSize(&r->topicQueryLoanQueues));
}

TEST_F(PsReaderFinishTest, CommittalsWaitingForResourcesAreRetriedByAnEventPerQueue)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C7);
    PRESPsServiceEventListener *record = &service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT];
    record->listener.onEvent = psFinishTestOnRetry;
    r->enabled.collator->commitRetryPending = QEL_TRUE;
    tq->collator->commitRetryPending = QEL_TRUE;
    const int32_t before = waitingEvents();
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    PRESPsReader_finish(&r->endpointEntity.head, loan.samples, loan.sampleCount, loan.infos, loan.infoCount, QEL_FALSE,
                        worker);
    EXPECT_EQ(before, waitingEvents()) << "retry not allowed";

    ASSERT_TRUE(take(r, loan));
    finish(r, loan);
    ASSERT_EQ(before + 2, waitingEvents());
    const PRESPsReaderRetryCommitEventData *own = retryEvent(0);
    ASSERT_NE(nullptr, own);
    EXPECT_EQ(0, memcmp(&own->reader, &r->endpointEntity.self, sizeof(own->reader)));
    EXPECT_EQ(0u, own->topicQueryGuid[3]);
    const PRESPsReaderRetryCommitEventData *topicQuery = retryEvent(0x0D0C0B0Au); /* network order */
    ASSERT_NE(nullptr, topicQuery);
    EXPECT_EQ(0, memcmp(&topicQuery->reader, &r->endpointEntity.self, sizeof(topicQuery->reader)));
    EXPECT_EQ(0xC7010000u, topicQuery->topicQueryGuid[3]);

    /* The same queues again: the pending events are updated, not doubled. */
    ASSERT_TRUE(take(r, loan));
    finish(r, loan);
    EXPECT_EQ(before + 2, waitingEvents());
    r->enabled.collator->commitRetryPending = QEL_FALSE;
    tq->collator->commitRetryPending = QEL_FALSE;
}

TEST_F(PsReaderFinishTest, ARefusedRetryPostStillEndsEveryQueuesLoans)
{
    PRESPsReader *r = reader(0x107);
    ASSERT_NE(nullptr, r);
    PRESPsReaderTopicQueryQueue *tq = addTopicQuery(r, 0x1C7);
    ASSERT_TRUE(add(r, 1));
    ASSERT_TRUE(addToTopicQuery(tq, 9));
    r->enabled.collator->commitRetryPending = QEL_TRUE;
    /* without the handler the post is refused */
    QELEventListener &retry = service->eventListeners[PRES_PS_SERVICE_EVENT_READER_RETRY_COMMIT].listener;
    const QELEventListener installed = retry;
    retry.onEvent = nullptr;
    Loan loan;
    ASSERT_TRUE(take(r, loan));
    ASSERT_EQ(2, loan.sampleCount);
    PsServiceLogCapture log;
    finish(r, loan);
    retry = installed;
    EXPECT_TRUE(log.contains("!add reader retry commit event"));
    EXPECT_FALSE(PRESCstReaderCollator_hasOutstandingLoans(r->enabled.collator));
    EXPECT_FALSE(PRESCstReaderCollator_hasOutstandingLoans(tq->collator));
    r->enabled.collator->commitRetryPending = QEL_FALSE;
}

TEST_F(PsReaderFinishTest, ARejectedInsertionIsCountedWithItsInstanceAndRaised)
{
    const struct {
        uint32_t attributes;
        int32_t validity;
    } cases[] = {{0, 1}, {0x20u, 1}}; /* protected keys: still the kind of the samples */
    uint32_t objectId = 0x107;
    for (const auto &c : cases) {
        PRESPsReader *r = reader(objectId);
        objectId += 0x100;
        ASSERT_NE(nullptr, r);
        r->endpointEntity.security.attributes = c.attributes;
        for (uint8_t key = 1; key <= 8; ++key) {
            ASSERT_TRUE(add(r, key));
        }
        EXPECT_EQ(0, r->statuses.sampleRejected.totalCount);
        add(r, 9); /* a ninth instance is beyond max_instances */
        EXPECT_EQ(1, r->statuses.sampleRejected.totalCount);
        EXPECT_EQ(1, r->changes.sampleRejected);
        EXPECT_NE(0, r->statuses.sampleRejected.lastReason);
        EXPECT_EQ(0, memcmp(r->statuses.sampleRejected.lastInstanceHandle.value, keyHashOf(9).value, 16));
        EXPECT_EQ(c.validity, r->statuses.sampleRejected.lastInstanceHandle.isValid);
        EXPECT_NE(0u, r->endpointEntity.statusCondition.activeStatuses & 0x8u);
        EXPECT_NE(0u, PRESPsReader_getStatusChange(&r->endpointEntity.head, worker) & 0x8u);
    }
}

} // namespace
