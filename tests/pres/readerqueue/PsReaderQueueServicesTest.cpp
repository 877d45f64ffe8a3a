#include <gtest/gtest.h>

#include <string.h>

#include "osapi/Heap.h"
#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"

namespace {

uint32_t ServicesTest_exactSize(PRESTypePluginEndpointData, QELBool, QELCdrEncapsulationId encapsulation, uint32_t,
                                const void *)
{
    return encapsulation == QEL_CDR_ENCAPSULATION_ID_CDR_LE ? 40 : 44;
}

class PsReaderQueueServicesTest : public PsReaderQueueTest {
protected:
    void start()
    {
        queue_ = create();
        ASSERT_NE(queue_, nullptr);
    }
    void TearDown() override
    {
        if (queue_ != nullptr) {
            PRESPsReaderQueue_returnAllRemoteWriterQueues(queue_);
            PRESPsReaderQueue_delete(queue_);
        }
    }
    PRESPsReaderQueueRemoteWriterQueue *addWriter(uint32_t word, int32_t lifespanSec = -1)
    {
        PRESPsReaderQueueRemoteWriterSettings s;
        memset(&s, 0, sizeof(s));
        s.remoteWriterGuid.prefix.hostId = word;
        s.lifespan = lifespanSec < 0 ? QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER : QELNtpTime{lifespanSec, 0};
        return PRESPsReaderQueue_getRemoteWriterQueue(queue_, nullptr, nullptr, &s, QEL_FALSE);
    }
    PRESPsReaderQueue *queue_ = nullptr;
};

TEST_F(PsReaderQueueServicesTest, AccessorsReachTheQueuesOwnRecords)
{
    start();
    PRESPsReaderQueueRemoteWriterQueue *writer = addWriter(1);
    EXPECT_EQ(PRESPsReaderQueue_getRemoteWriterQueueNode(nullptr, writer), &writer->matchingNode);
    EXPECT_EQ(PRESPsReaderQueue_getRemoteWriterQueueOwner(writer), queue_);
    EXPECT_EQ(PRESPsReaderQueue_getTopicQueryNode(queue_)->owner, queue_);
    EXPECT_EQ(REDAInlineList_getSize(PRESPsReaderQueue_getRemoteWriterQueueList(queue_)), 1);
    EXPECT_EQ(PRESPsReaderQueue_getVirtualWriterList(queue_), nullptr);
    EXPECT_EQ(PRESPsReaderQueue_getNotificationList(queue_), &queue_->notificationNode);
    EXPECT_EQ(PRESPsReaderQueue_identity(queue_), queue_);
    REDAInlineList *triggered = nullptr;
    REDAInlineList *untriggered = nullptr;
    PRESPsReaderQueue_getIndexConditionLists(queue_, &triggered, &untriggered);
    EXPECT_EQ(triggered, &queue_->indexManager->triggeredConditionList);
    PRESPsReaderQueue_finalizeVirtualReaderOdbc(queue_);
    PRESPsReaderQueue_finalizeVirtualReaderOdbc(nullptr);
}

TEST_F(PsReaderQueueServicesTest, SerializationUsesTheExactSizeAndSerializedPluginsKeepTheirData)
{
    plugin_.get_serialized_sample_size = ServicesTest_exactSize;
    property_.serializedSampleBufferSize = 64;
    start();
    int data = 0;
    int32_t length = 0;
    EXPECT_EQ(PRESPsReaderQueue_getSerializationBuffer(0, &data, queue_, &length), queue_->serializedSampleBuffer);
    EXPECT_EQ(length, 40);
    EXPECT_EQ(PRESPsReaderQueue_getSerializationBuffer(-1, nullptr, queue_, &length), queue_->serializedSampleBuffer);
    EXPECT_EQ(length, 16);
    void *larger = PRESPsReaderQueue_getSerializationBuffer(100, nullptr, queue_, &length);
    EXPECT_NE(larger, queue_->serializedSampleBuffer);
    EXPECT_EQ(length, 100);
    QELOsapiHeap_freeBufferAligned(larger);
    queue_->typePlugin->kind = PRES_TYPEPLUGIN_KIND_SERIALIZED;
    EXPECT_EQ(PRESPsReaderQueue_getSerializationBuffer(0, &data, queue_, &length), &data);
}

TEST_F(PsReaderQueueServicesTest, AWritersRecordsInItsVirtualWritersAreWalkedOnce)
{
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    property_.serviceAllocation.localReaderAllocation = {1, -1, -1};
    property_.serviceAllocation.remoteWriterAllocation = {2, -1, -1};
    start();
    PRESPsReaderQueueRemoteWriterQueue *writer = addWriter(1);
    ASSERT_NE(writer, nullptr);
    for (QELBool owned : {QEL_TRUE, QEL_FALSE}) {
        writer->physicalWriterListOwned = owned;
        PRESReaderQueuePhysicalWriter *record = PRESPsReaderQueue_getFirstRemoteWriterVirtualWriter(queue_, writer);
        ASSERT_NE(record, nullptr) << owned;
        EXPECT_EQ(record->virtualWriter, writer->virtualWriter);
        EXPECT_EQ(PRESPsReaderQueue_getNextRemoteWriterVirtualWriter(queue_, writer), nullptr);
    }
    writer->physicalWriterListOwned = QEL_TRUE;
}

TEST_F(PsReaderQueueServicesTest, ANewLifespanWarnsWhenWritersDiffer)
{
    start();
    PRESPsReaderQueueRemoteWriterQueue *first = addWriter(1, 5);
    ReaderQueueLog log;
    addWriter(2, 5);
    EXPECT_FALSE(log.contains("inconsistent lifespan"));
    const QELNtpTime lifespan = {7, 0};
    const QELNtpTime now = {1, 0};
    PRESPsReaderQueue_setRemoteWriterLifespan(queue_, first, &first->remoteWriterGuid, &lifespan, &now, nullptr,
                                              nullptr);
    EXPECT_EQ(first->lifespan.sec, 7);
    EXPECT_TRUE(log.contains("inconsistent lifespan between writers of the same instance\n"));
}

TEST_F(PsReaderQueueServicesTest, AShorterNoWritersDelayPrunesAndIsKept)
{
    start();
    queue_->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_NOT_ALIVE_NO_WRITERS;
    queue_->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NEW;
    queue_->stateChangeTime = {10, 0};
    queue_->hasExpiringEntries = QEL_TRUE;
    PRESPsReaderQueueEntry *entry =
        static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue_->entryPool, -1));
    memset(entry, 0, sizeof(*entry));
    entry->lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    entry->expirationTime = QEL_NTP_TIME_INFINITE_INITIALIZER;
    REDAInlineList_addNodeToBackEA(&entry->sampleList.list, &entry->embeddedSample.node);
    entry->embeddedSample.entry = entry;
    entry->embeddedSample.sampleState = PRES_PS_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    queue_->entryListHead = queue_->entryListTail = entry;
    queue_->entrySampleCount = queue_->cachedSampleCount = queue_->remoteWriterSampleCount = 1;
    queue_->unreadEntryCount = 1;
    const QELNtpTime delays[3] = {{2, 0}, {3, 0}, {4, 0}};
    const QELNtpTime now = {12, 0};
    uint32_t mask = 0xFFu;
    EXPECT_EQ(PRESPsReaderQueue_setReaderDataLifecycle(queue_, delays, &now, &mask, nullptr), 0u);
    EXPECT_EQ(mask, 0u);
    EXPECT_EQ(queue_->entryListHead, nullptr);
    EXPECT_EQ(queue_->property.autopurgeNoWriterSamplesDelay.sec, 2);
    EXPECT_EQ(queue_->property.autopurgeDisposedInstancesDelay.sec, 4);
}

TEST_F(PsReaderQueueServicesTest, ReleasingAListGivesBackItsEntriesFromTheFirstAsked)
{
    start();
    PRESPsReaderQueueRemoteWriterQueue *writer = addWriter(1);
    REDAInlineList list = {};
    PRESPsReaderQueueEntry *entries[3];
    for (uint32_t i = 0; i < 3; ++i) {
        entries[i] = static_cast<PRESPsReaderQueueEntry *>(REDAFastBufferPool_getBuffer(queue_->entryPool, -1));
        memset(entries[i], 0, sizeof(*entries[i]));
        entries[i]->sequenceNumber = {0, i + 1};
        REDAInlineList_addNodeToBackEA(&list, &entries[i]->node);
        REDASkiplist_assertNodeEA(&writer->entryList, nullptr, &entries[i]->sequenceNumber, 0, 0);
    }
    PRESPsReaderQueue_releaseEntryList(queue_, &list, entries[1], writer);
    EXPECT_EQ(REDAInlineList_getSize(&list), 1);
    EXPECT_EQ(writer->entryList.nodeCount, 1);
    PRESPsReaderQueue_releaseEntryList(queue_, &list, nullptr, writer);
    EXPECT_EQ(REDAInlineList_getSize(&list), 0);
    EXPECT_EQ(writer->entryList.nodeCount, 0);
}

} // namespace
