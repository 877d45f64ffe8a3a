#include <gtest/gtest.h>

#include <string.h>
#include <string>

#include "pres/readerqueue/PsDataReaderCacheStatus.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/VirtualWriter.h"

namespace {

class PsReaderQueueRemoteWriterTest : public PsReaderQueueTest {
protected:
    PRESPsReaderQueueRemoteWriterSettings settings(uint32_t writerWord)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = writerWord;
        s.remoteWriterGuid.objectId = 0x102;
        s.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        return s;
    }
    /* The instance as the first admission leaves it. */
    void makeAlive(PRESPsReaderQueue *queue)
    {
        queue->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
        queue->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    }
};

TEST_F(PsReaderQueueRemoteWriterTest, TheWriterLimitRefusesOnlyReaderQueues)
{
    property_.remoteWriterAllocation = {1, 1, 1};
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    PRESPsReaderQueueRemoteWriterSettings first = settings(1);
    int32_t reason = 0;
    REDASequenceNumber firstSn = {0, 0};
    PRESPsReaderQueueRemoteWriterQueue *writer =
        PRESPsReaderQueue_getRemoteWriterQueue(queue, &reason, &firstSn, &first, QEL_FALSE);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(firstSn.high, -1);
    /* Without a virtual GUID the writer is its own virtual writer. */
    EXPECT_EQ(memcmp(&writer->virtualWriterGuid, &first.remoteWriterGuid, sizeof(MIGRtpsGuid)), 0);
    EXPECT_EQ(writer->ownershipStrength, PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH);
    EXPECT_EQ(writer->firstRelevantSn.low, 1u);
    EXPECT_EQ(queue->activeWriterCount, 1);
    EXPECT_EQ(queue->cacheStatus->peakRemoteWriterCount, 1);
    PRESPsReaderQueueRemoteWriterSettings second = settings(2);
    {
        ReaderQueueLog log;
        EXPECT_EQ(PRESPsReaderQueue_getRemoteWriterQueue(queue, &reason, nullptr, &second, QEL_FALSE), nullptr);
        EXPECT_EQ(reason, PRES_PS_READER_QUEUE_REASON_REFUSED);
        EXPECT_TRUE(log.contains("exceeded max remoteWriters\n"));
    }
    PRESPsReaderQueueRemoteWriterQueue *topicQuery =
        PRESPsReaderQueue_getRemoteWriterQueue(queue, &reason, nullptr, &second, QEL_TRUE);
    ASSERT_NE(topicQuery, nullptr);
    EXPECT_EQ(queue->remoteWriterCount, 1);
    EXPECT_EQ(PRESPsReaderQueue_findRemoteWriterQueue(queue, &second.remoteWriterGuid), topicQuery);
    EXPECT_EQ(PRESPsReaderQueue_findRemoteWriterQueue(queue, &first.remoteWriterGuid), writer);
    EXPECT_TRUE(PRESPsReaderQueue_returnAllRemoteWriterQueues(queue));
    EXPECT_EQ(queue->remoteWriterCount, 0);
    EXPECT_EQ(queue->remoteWriterQueueListHead, nullptr);
    EXPECT_EQ(PRESPsReaderQueue_findRemoteWriterQueue(queue, &first.remoteWriterGuid), nullptr);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueRemoteWriterTest, RoleNamesUpToSixtyFourCharactersStayInline)
{
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    for (size_t length : {size_t(0), size_t(64), size_t(65)}) {
        std::string role(length, 'r');
        PRESPsReaderQueueRemoteWriterSettings s = settings((uint32_t)length + 1);
        s.roleName = role.c_str();
        PRESPsReaderQueueRemoteWriterQueue *writer =
            PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(writer->roleName == writer->roleNameInline, length <= 64) << length;
        EXPECT_EQ(std::string(writer->roleName), role);
    }
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueRemoteWriterTest, TheInstanceLosesItsWritersOnlyWithTheLastActiveOne)
{
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    makeAlive(queue);
    queue->unreadEntryCount = 1;
    PRESPsReaderQueueRemoteWriterSettings a = settings(1);
    PRESPsReaderQueueRemoteWriterSettings b = settings(2);
    b.virtualWriterGuid.prefix.hostId = 77;
    PRESPsReaderQueueRemoteWriterQueue *first = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &a, 0);
    PRESPsReaderQueueRemoteWriterQueue *second = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &b, 0);
    ASSERT_NE(second, nullptr);
    const QELNtpTime now = {20, 0};
    const QELNtpTime change = {19, 0};
    uint32_t mask = 0;
    EXPECT_FALSE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue, first, &mask, nullptr, &now, &change));
    EXPECT_EQ(queue->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE);
    EXPECT_FALSE(PRESPsReaderQueue_inactivateRemoteWriterQueue(queue, first, &mask, nullptr, &now, &change));
    EXPECT_EQ(queue->activeWriterCount, 1);
    PRESPsReaderQueue_activateRemoteWriterQueue(queue, first);
    PRESPsReaderQueue_activateRemoteWriterQueue(queue, first);
    EXPECT_EQ(queue->activeWriterCount, 2);
    EXPECT_FALSE(PRESPsReaderQueue_returnRemoteWriterQueue(queue, first, &mask, nullptr, &now, &change));
    EXPECT_TRUE(PRESPsReaderQueue_returnRemoteWriterQueue(queue, second, &mask, nullptr, &now, &change));
    EXPECT_EQ(queue->instanceState, PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS);
    EXPECT_TRUE(queue->notAliveSample.present);
    EXPECT_EQ(queue->notAliveSample.sampleState, PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ);
    EXPECT_EQ(queue->notAliveSample.virtualWriterGuid.prefix.hostId, 77u);
    EXPECT_EQ(queue->notAliveSample.receptionTimestamp.sec, 20);
    EXPECT_EQ(queue->stateChangeTime.sec, 19);
    EXPECT_EQ(queue->unreadEntryCount, 2);
    /* One unread sample and the unread marker, no writers: one bit. */
    EXPECT_EQ(mask, 0x200u);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueRemoteWriterTest, TheOwnerLeavingHandsOwnershipOn)
{
    property_.ownershipKind = PRES_PS_READER_QUEUE_OWNERSHIP_EXCLUSIVE;
    property_.deadline = {1, 0};
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    makeAlive(queue);
    PRESPsReaderQueueRemoteWriterSettings a = settings(1);
    PRESPsReaderQueueRemoteWriterSettings b = settings(2);
    PRESPsReaderQueueRemoteWriterQueue *first = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &a, 0);
    PRESPsReaderQueueRemoteWriterQueue *second = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &b, 0);
    first->ownershipStrength = 3;
    second->ownershipStrength = 3;
    PRESPsReaderQueue_updateOwner(queue, QEL_FALSE);
    EXPECT_EQ(queue->ownerGuid.prefix.hostId, 1u);
    const QELNtpTime now = {5, 0};
    PRESPsReaderQueue_inactivateRemoteWriterQueue(queue, first, nullptr, nullptr, &now, &now);
    EXPECT_EQ(queue->ownerGuid.prefix.hostId, 2u);
    /* Back again with the smaller GUID: it takes ownership back. */
    PRESPsReaderQueue_activateRemoteWriterQueue(queue, first);
    EXPECT_EQ(queue->ownerGuid.prefix.hostId, 1u);
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
    EXPECT_EQ(queue->ownerStrength, PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueRemoteWriterTest, AcknowledgingQueuesRegisterTheWriterWithItsVirtualWriter)
{
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    PRESPsReaderQueueRemoteWriterSettings a = settings(1);
    a.virtualWriterGuid.prefix.hostId = 9;
    REDASequenceNumber firstSn = {0, 0};
    PRESPsReaderQueueRemoteWriterQueue *writer =
        PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, &firstSn, &a, QEL_FALSE);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(firstSn.high, -1);
    ASSERT_NE(writer->virtualWriter, nullptr);
    EXPECT_EQ(writer->virtualWriter->virtualGuid.prefix.hostId, 9u);
    EXPECT_EQ(REDAInlineList_getSize(&writer->physicalWriterList), 1);
    EXPECT_NE(PRESReaderQueueVirtualWriter_findPhysicalWriter(writer->virtualWriter, &a.remoteWriterGuid), nullptr);
    PRESReaderQueueVirtualWriter *virtualWriter = writer->virtualWriter;
    PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
    EXPECT_EQ(PRESReaderQueueVirtualWriter_findPhysicalWriter(virtualWriter, &a.remoteWriterGuid), nullptr);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueRemoteWriterTest, ReleasingAWriterGivesBackItsWaitingEntriesAndTheirData)
{
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    PRESPsReaderQueueRemoteWriterSettings a = settings(1);
    PRESPsReaderQueueRemoteWriterQueue *writer = PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &a, 0);
    ASSERT_NE(writer, nullptr);
    int data = 0;
    /* A single-sample entry and a batch of three whose first sample is pooled. */
    PRESPsReaderQueueEntry *single =
        static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue->entryPool, -1));
    PRESPsReaderQueueEntry *batch =
        static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue->entryPool, -1));
    memset(single, 0, sizeof(*single));
    memset(batch, 0, sizeof(*batch));
    single->sequenceNumber.low = 4;
    single->embeddedSample.hasData = QEL_TRUE;
    single->embeddedSample.data = &data;
    REDAInlineList_addNodeToBackEA(&single->sampleList.list, &single->embeddedSample.node);
    batch->sequenceNumber.low = 5;
    for (int i = 0; i < 3; ++i) {
        PRESReaderQueueSample *sample =
            static_cast<PRESReaderQueueSample *>(REDAFastBufferPool_getBuffer(queue->samplePool, -1));
        memset(sample, 0, sizeof(*sample));
        sample->hasData = i != 1;
        sample->data = &data;
        REDAInlineList_addNodeToBackEA(&batch->sampleList.list, &sample->node);
    }
    for (PRESPsReaderQueueEntry *entry : {single, batch}) {
        ASSERT_NE(REDASkiplist_assertNodeEA(&writer->entryList, nullptr, &entry->sequenceNumber, 0, 0), nullptr);
    }
    queue->cachedSampleCount = 4;
    /* Charged to the writer as the protocol's held count charges its waiting samples. */
    writer->queuedSampleCount = 4;
    writer->sampleCount = 4;
    queue->remoteWriterSampleCount = 4;
    const int32_t freeSamples = queue->samplePool->freeTop;
    const int32_t freeEntries = queue->entryPool->freeTop;
    const QELNtpTime now = {1, 0};
    PRESPsReaderQueue_returnRemoteWriterQueue(queue, writer, nullptr, nullptr, &now, &now);
    EXPECT_EQ(queue->cachedSampleCount, 0);
    EXPECT_EQ(queue->cacheStatus->sampleCount, 0);
    EXPECT_EQ(queue->remoteWriterSampleCount, 0);
    EXPECT_EQ(g_psQueueTestType.returned, 3);
    EXPECT_EQ(queue->samplePool->freeTop, freeSamples + 3);
    EXPECT_EQ(queue->entryPool->freeTop, freeEntries + 2);
    PRESPsReaderQueue_delete(queue);
}

/*
 * The matching record lists each remote writer queue by its node: a queue the reader deletes itself, one by one or
 * all at once with the reader, must leave that list, or unmatching the writer later walks into a returned queue.
 */
TEST_F(PsReaderQueueRemoteWriterTest, AReleasedWriterLeavesTheMatchingRecordsList)
{
    const bool all[] = {false, true};
    for (const bool releaseAll : all) {
        PRESPsReaderQueue *queue = create();
        ASSERT_NE(queue, nullptr);
        PRESPsReaderQueueRemoteWriterSettings s = settings(1);
        PRESPsReaderQueueRemoteWriterQueue *writer =
            PRESPsReaderQueue_getRemoteWriterQueue(queue, nullptr, nullptr, &s, QEL_FALSE);
        ASSERT_NE(writer, nullptr);
        REDAInlineList matched;
        REDAInlineList_init(&matched);
        REDAInlineList_addNodeToBackEA(&matched, PRESPsReaderQueue_getRemoteWriterQueueNode(nullptr, writer));
        if (releaseAll) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue);
        } else {
            const QELNtpTime now = {1, 0};
            PRESPsReaderQueue_returnRemoteWriterQueue(queue, writer, nullptr, nullptr, &now, &now);
        }
        EXPECT_EQ(REDAInlineList_getSize(&matched), 0) << releaseAll;
        EXPECT_EQ(REDAInlineList_getFirst(&matched), nullptr) << releaseAll;
        PRESPsReaderQueue_delete(queue);
    }
}

} // namespace
