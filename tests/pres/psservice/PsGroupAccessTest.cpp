#include <gtest/gtest.h>

#include <vector>

#include "pres/psservice/PsGroupAccess.h"
#include "pres/psservice/PsReaderFixture.h"
#include "pres/psservice/PsReaderMatchI.h"
#include "pres/psservice/PsServiceStatusDelivery.h"
#include "pres/readerqueue/VirtualWriterList.h"

namespace {

class PsGroupAccessTest : public PsReaderFixture {
protected:
    /* Every reader the iteration returns, by object id. */
    std::vector<uint32_t> readersOf(PRESPsGroupEntity *group, QELBool onlyWithData, int32_t sampleStates,
                                    int32_t *count = nullptr)
    {
        std::vector<uint32_t> seen;
        PRESPsReaderGroupIterator iterator;
        EXPECT_TRUE(PRESPsReaderGroup_beginGetPsReaders(group, &iterator, count, worker));
        int32_t reason = 0;
        while (PRESLocalEndpoint *next = PRESPsReaderGroup_getNextPsReader(group, &reason, &iterator, onlyWithData,
                                                                           sampleStates, -1, -1, worker)) {
            EXPECT_EQ(0x20d1000, reason);
            seen.push_back(((PRESPsEndpointEntity *)next)->guid.objectId);
        }
        EXPECT_EQ(0x20d1000, reason);
        EXPECT_TRUE(PRESPsReaderGroup_endGetPsReaders(group, &iterator, worker));
        return seen;
    }
};

TEST_F(PsGroupAccessTest, APublisherWithoutWritersEndsAtOnceAndStartsAgainOnTheNextCall)
{
    int32_t status = 0;
    PRESPsGroupEntity *publisher =
        PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, nullptr, worker);
    ASSERT_NE(nullptr, publisher);
    REDACursor *iterator = nullptr;
    int32_t count = -1;
    ASSERT_TRUE(PRESPsWriterGroup_beginGetPsWriters(publisher, &iterator, &count, worker));
    EXPECT_EQ(0, count);
    int32_t reason = 0;
    EXPECT_EQ(nullptr, PRESPsWriterGroup_getNextPsWriter(publisher, &reason, iterator, worker));
    EXPECT_EQ(0x20d1000, reason);
    reason = 0;
    EXPECT_EQ(nullptr, PRESPsWriterGroup_getNextPsWriter(publisher, &reason, iterator, worker));
    EXPECT_EQ(0x20d1000, reason);
    EXPECT_TRUE(PRESPsWriterGroup_endGetPsWriters(publisher, iterator, worker));
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
}

TEST_F(PsGroupAccessTest, OnlyReadersHoldingSamplesInTheAskedStatesComeWithTheDataFlag)
{
    PRESPsReader *empty = reader(0x107);
    PRESPsReader *full = reader(0x207);
    PRESPsReader *disabled = reader(0x307);
    ASSERT_NE(nullptr, disabled);
    ASSERT_TRUE(add(full, 1));
    ASSERT_TRUE(add(disabled, 1));
    disabled->endpointEntity.state = 0;
    int32_t count = 0;
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x207u, 0x307u}), readersOf(subscriber, QEL_FALSE, -1, &count))
        << "every reader, disabled ones too";
    EXPECT_EQ(3, count);
    EXPECT_EQ((std::vector<uint32_t>{0x207u}), readersOf(subscriber, QEL_TRUE, 2));
    EXPECT_EQ((std::vector<uint32_t>{}), readersOf(subscriber, QEL_TRUE, 1)) << "nothing read yet";
    (void)empty;
    disabled->endpointEntity.state = 1;
}

/* Keyless readers are judged by their queue as keyed ones by their collator, in one listing. */
TEST_F(PsGroupAccessTest, KeylessAndKeyedReadersComeWithTheDataFlagByTheirOwnQueues)
{
    PRESPsReader *keyedFull = reader(0x107);
    PRESPsReader *keylessEmpty = reader(0x204);
    PRESPsReader *keylessFull = reader(0x304);
    ASSERT_TRUE(keyedFull != nullptr && keylessEmpty != nullptr && keylessFull != nullptr);
    ASSERT_TRUE(add(keyedFull, 1));
    ASSERT_TRUE(add(keylessFull, 1));
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x304u}), readersOf(subscriber, QEL_TRUE, 2));
    Loan loan;
    ASSERT_TRUE(read(keylessFull, loan));
    ASSERT_EQ(1, loan.sampleCount);
    finish(keylessFull, loan);
    EXPECT_EQ((std::vector<uint32_t>{0x107u}), readersOf(subscriber, QEL_TRUE, 2)) << "its sample was read";
    EXPECT_EQ((std::vector<uint32_t>{0x304u}), readersOf(subscriber, QEL_TRUE, 1));
}

TEST_F(PsGroupAccessTest, UnderOrderedGroupAccessEachReaderComesOncePerRunOfItsSamples)
{
    PRESPsReaderGroup *area = (PRESPsReaderGroup *)((char *)subscriber - offsetof(PRESPsReaderGroup, groupEntity));
    area->property.presentation.access_scope = 2;
    area->property.presentation.ordered_access = 1;
    /* The first GROUP reader's queue gives the subscriber the list its later readers share. */
    ASSERT_NE(nullptr, reader(0x104, 8, 2));
    ASSERT_NE(nullptr, area->virtualWriterList);
    PRESPsReader *a = reader(0x107, 8, 2);
    PRESPsReader *b = reader(0x207, 8, 2);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(add(a, 1));
    ASSERT_TRUE(add(a, 2));
    ASSERT_TRUE(add(b, 1));
    ASSERT_TRUE(add(a, 3));
    PRESReaderQueueEntryList *samples = &((PRESReaderQueueVirtualWriterList *)area->virtualWriterList)->groupSamples;
    ASSERT_EQ(4, REDAInlineList_getSize(&samples->entries));
    /* The DDS layer positions the worker's walk when the application begins its access. */
    PRESPsReaderQueueGroupSampleIterator *walk = PRESReaderQueueEntryList_getWorkerIterator(samples, worker);
    ASSERT_NE(nullptr, walk);
    PRESPsReaderQueueGroupSampleIterator_seek(walk, -1, -1, -1);
    int32_t count = -1;
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x207u, 0x107u}), readersOf(subscriber, QEL_FALSE, -1, &count));
    EXPECT_EQ(3, samples->runCount);
    EXPECT_EQ(3, count);
    /* The walk is back where it stood: a second iteration sees the same runs. */
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x207u, 0x107u}), readersOf(subscriber, QEL_FALSE, -1));
    /* Samples outside the asked states are passed over: none has been read. */
    EXPECT_EQ((std::vector<uint32_t>{}), readersOf(subscriber, QEL_FALSE, 1));
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x207u, 0x107u}), readersOf(subscriber, QEL_FALSE, 2));
}

/*
 * Listener code lists its subscriber's readers while the event that called it
 * (a deadline or liveliness check) stands on one of them with its cursor,
 * owner mark given up: the listing walks on a cursor of its own, so the
 * event's cursor keeps its place and its hold, and lets the record go after.
 */
TEST_F(PsGroupAccessTest, AListingNestedInAnEventOnAReaderLeavesTheEventsCursorItsHold)
{
    PRESPsReader *first = reader(0x107);
    ASSERT_NE(nullptr, reader(0x207));
    REDACursor *event = PRESPsService_startCursorI(service, PRES_PS_SERVICE_TABLE_READER,
                                                   PRES_PS_SERVICE_READ_PATH_EVENT_READER_CURSOR, worker);
    ASSERT_NE(nullptr, event);
    ASSERT_TRUE(REDACursor_gotoWeakReference(event, nullptr, &first->endpointEntity.self));
    ASSERT_EQ(first, REDACursor_modifyReadWriteArea(event, nullptr));
    REDACursor_clearReadWriteAreaOwner(event);
    const void *record = event->current;
    EXPECT_EQ((std::vector<uint32_t>{0x107u, 0x207u}), readersOf(subscriber, QEL_FALSE, -1));
    EXPECT_TRUE(REDACursor_isStarted(event));
    EXPECT_NE(0, event->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD) << "the listing restarted the event's cursor";
    EXPECT_EQ(record, event->current) << "the event's cursor left its record";
    REDACursor_finish(event);
    int held = 0;
    while (REDAInlineListNode *node = REDAInlineList_getFirst(&worker->heldAreas)) {
        REDAExclusiveArea *area = (REDAExclusiveArea *)node;
        held += area->enterCount;
        while (area->owner == worker && REDAWorker_leaveExclusiveArea(worker, nullptr, area)) {
        }
    }
    EXPECT_EQ(0, held) << "an area stayed entered";
}

TEST_F(PsGroupAccessTest, AGroupBeingDestroyedHasNoAreaToLock)
{
    ASSERT_NE(nullptr, PRESPsReaderGroup_getEA(subscriber, worker));
    ASSERT_TRUE(PRESPsReaderGroup_lock(subscriber, worker));
    EXPECT_TRUE(PRESPsReaderGroup_unlock(subscriber, worker));
    subscriber->state = 3;
    PsServiceLogCapture log;
    EXPECT_EQ(nullptr, PRESPsReaderGroup_getEA(subscriber, worker));
    EXPECT_TRUE(log.contains("already destroyed"));
    EXPECT_FALSE(PRESPsReaderGroup_lock(subscriber, worker));
    EXPECT_TRUE(log.contains("!take semaphore"));
    EXPECT_TRUE(PRESPsReaderGroup_unlock(subscriber, worker)) << "no area: counts as unlocked";
    PRESPsReaderGroupIterator iterator;
    EXPECT_FALSE(PRESPsReaderGroup_beginGetPsReaders(subscriber, &iterator, nullptr, worker));
    EXPECT_TRUE(log.contains("!get PRESPsReaderGroup_lock"));
    subscriber->state = 1;
}

/* A publisher's lock holds its own area for the caller until the unlock; one being destroyed has none. */
TEST_F(PsGroupAccessTest, APublishersLockHoldsItsAreaUntilTheUnlock)
{
    int32_t status = 0;
    PRESPsGroupEntity *publisher =
        PRESPsService_createGroup(service, &status, 0, 0x08, nullptr, nullptr, 0, nullptr, worker);
    ASSERT_NE(nullptr, publisher);
    publisher->state = 1;
    REDAExclusiveArea *area = PRESPsWriterGroup_getEA(publisher, worker);
    ASSERT_NE(nullptr, area);
    ASSERT_TRUE(PRESPsWriterGroup_lock(publisher, worker));
    EXPECT_EQ(worker, area->owner);
    EXPECT_TRUE(PRESPsWriterGroup_unlock(publisher, worker));
    EXPECT_NE(worker, area->owner);
    publisher->state = 3;
    {
        PsServiceLogCapture log;
        EXPECT_EQ(nullptr, PRESPsWriterGroup_getEA(publisher, worker));
        EXPECT_FALSE(PRESPsWriterGroup_lock(publisher, worker));
        EXPECT_TRUE(log.contains("already destroyed")) << log.output();
    }
    publisher->state = 1;
    EXPECT_TRUE(PRESPsService_destroyGroup(service, &status, publisher, worker));
}

TEST_F(PsGroupAccessTest, ASubscribersDataOnReadersShowsOnlyWhileItIsEnabled)
{
    EXPECT_EQ(0u, PRESPsReaderGroup_getStatusChange(subscriber, worker));
    subscriber->dataOnReaders = 1;
    EXPECT_EQ(0x4u, PRESPsReaderGroup_getStatusChange(subscriber, worker));
    EXPECT_EQ(1, subscriber->dataOnReaders);
    subscriber->state = 0;
    EXPECT_EQ(0u, PRESPsReaderGroup_getStatusChange(subscriber, worker));
    subscriber->state = 1;
    subscriber->dataOnReaders = 0;
}

int32_t psGroupAccessTestOnNotify(const QELEventListener *, QELNtpTime *, QELNtpTime *, const QELNtpTime *,
                                  const QELNtpTime *, const QELNtpTime *, void *, REDAWorker *)
{
    return 0;
}

TEST_F(PsGroupAccessTest, ANotifyRequestPostsTheSubscribersEventOnlyWhenItHasAHandler)
{
    QELEventPassiveGenerator *generator = (QELEventPassiveGenerator *)facade->base.eventGenerator;
    const int32_t waiting = REDAInlineList_getSize(&generator->waitingList);
    PRESPsServiceEventListener *record = &service->eventListeners[PRES_PS_SERVICE_EVENT_NOTIFY_PS_READERS];
    EXPECT_EQ(record->listener.onEvent, PRESPsService_onNotifyPsReadersListener) << "the service installs its handler";
    record->listener.onEvent = nullptr;
    PsServiceLogCapture log;
    EXPECT_FALSE(PRESPsReaderGroup_notifyPsReaders(subscriber));
    EXPECT_TRUE(log.contains("!add event"));
    EXPECT_EQ(waiting, REDAInlineList_getSize(&generator->waitingList));
    record->listener.onEvent = psGroupAccessTestOnNotify;
    EXPECT_TRUE(PRESPsReaderGroup_notifyPsReaders(subscriber));
    EXPECT_TRUE(PRESPsReaderGroup_notifyPsReaders(subscriber));
    ASSERT_EQ(waiting + 2, REDAInlineList_getSize(&generator->waitingList)) << "each call posts its own event";
    const QELEventGeneratorEvent *event =
        (const QELEventGeneratorEvent *)REDAInlineList_getLast(&generator->waitingList);
    EXPECT_EQ(&record->listener, event->listener);
    EXPECT_EQ(0, memcmp(event->storage, &subscriber->self, sizeof(subscriber->self)));
}

} // namespace
