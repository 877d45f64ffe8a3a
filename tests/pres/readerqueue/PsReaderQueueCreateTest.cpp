#include <gtest/gtest.h>

#include <string.h>

#include "pres/readerqueue/PsReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueFixture.h"
#include "pres/readerqueue/ReaderQueueSampleInfo.h"
#include "writer_history/PRESWriterHistoryDriver.h"

namespace {

using PsReaderQueueCreateTest = PsReaderQueueTest;

TEST_F(PsReaderQueueCreateTest, KeepsTheRealMaximaAndLeavesTheInstanceUnset)
{
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->maxSamples, 100);
    EXPECT_EQ(queue->property.sampleAllocation.maximal, -1);
    EXPECT_EQ(queue->property.sampleAllocation.increment, 1);
    EXPECT_EQ(queue->maxRemoteWriters, 8);
    EXPECT_EQ(queue->property.remoteWriterAllocation.maximal, -1);
    EXPECT_EQ(queue->property.remoteWriterAllocation.increment, 1);
    EXPECT_STREQ(queue->property.topicName, "Square");
    EXPECT_STREQ(queue->property.typeName, "unknown");
    EXPECT_EQ(queue->viewState, 0);
    EXPECT_EQ(queue->instanceState, 0);
    EXPECT_EQ(queue->ownerStrength, PRES_PS_READER_QUEUE_NO_OWNER_STRENGTH);
    EXPECT_EQ(queue->changeEpoch.low, 1u);
    EXPECT_EQ(queue->kind, PRES_PS_READER_QUEUE_KIND_READER);
    EXPECT_EQ(queue->queueHeader.self, &queue->queueHeader);
    EXPECT_FALSE(queue->queueHeader.isKeyed);
    EXPECT_EQ(queue->queueHeader.owner, queue);
    EXPECT_EQ(queue->queueHeader.context, &reader_);
    EXPECT_EQ(queue->notAliveSample.groupSampleNode.viewState, &queue->viewState);
    EXPECT_EQ(queue->notAliveSample.groupSampleNode.instanceState, &queue->instanceState);
    EXPECT_EQ(queue->notAliveExpirationTime.sec, QEL_NTP_TIME_SEC_MAX);
    /* Loan arrays: one pointer beyond the most samples a read returns. */
    EXPECT_EQ(REDAFastBufferPool_getBufferSize(queue->ptrArrayPool), 11 * (int32_t)sizeof(void *));
    EXPECT_EQ(queue->sampleFilterMemberNodePool, nullptr);
    EXPECT_EQ(queue->queryConditionFilterInfo, nullptr);
    EXPECT_EQ(queue->virtualWriterList, nullptr);
    EXPECT_EQ(queue->serializedSampleBuffer, nullptr);
    EXPECT_EQ(queue->serializedSampleMaxSize, 16);
    EXPECT_EQ(g_psQueueTestType.created, 1);
    PRESPsReaderQueue_delete(queue);
    EXPECT_EQ(g_psQueueTestType.destroyed, 1);
    PRESPsReaderQueue_delete(nullptr);
}

TEST_F(PsReaderQueueCreateTest, ATopicQueryQueueKeepsItsGuidInHostOrderAndReportsInTheUpperBits)
{
    const uint8_t network[16] = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 0xC7};
    memcpy(&property_.topicQueryGuid, network, 16);
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->kind, PRES_PS_READER_QUEUE_KIND_TOPIC_QUERY);
    EXPECT_EQ(queue->topicQueryGuid.prefix.hostId, 1u);
    EXPECT_EQ(queue->topicQueryGuid.objectId, 0x1C7u);
    EXPECT_EQ(queue->topicQueryNode.owner, queue);
    queue->readEntryCount = 1;
    queue->unreadEntryCount = 1;
    queue->viewState = PRES_PS_READER_QUEUE_VIEW_STATE_NOT_NEW;
    queue->instanceState = PRES_PS_READER_QUEUE_INSTANCE_STATE_ALIVE;
    EXPECT_EQ(PRESPsReaderQueue_getReadStateMask(queue), 0xC000u);
    PRESPsReaderQueue_delete(queue);
}

TEST_F(PsReaderQueueCreateTest, SerializedBufferOnlyWhenSizedOrNeededForDecoding)
{
    PRESWriterHistoryDriverSecurityParticipant participant;
    memset(&participant, 0, sizeof(participant));
    int cryptoHandle = 0;
    const PRESReaderQueueSecurityDecodeContext secure = {&participant, &cryptoHandle, 0, nullptr, QEL_FALSE};
    const PRESReaderQueueSecurityDecodeContext noHandle = {&participant, nullptr, 0, nullptr, QEL_FALSE};
    struct Case {
        int32_t bufferSize;
        const PRESReaderQueueSecurityDecodeContext *decode;
        bool hasBuffer;
    };
    const Case cases[] = {
        {-1, nullptr, false}, {-1, &noHandle, false}, {-1, &secure, true}, {64, nullptr, true}, {0, &secure, false},
    };
    for (const Case &c : cases) {
        property_.serializedSampleBufferSize = c.bufferSize;
        PRESPsReaderQueue *queue = create(c.decode);
        ASSERT_NE(queue, nullptr);
        EXPECT_EQ(queue->serializedSampleBuffer != nullptr, c.hasBuffer) << c.bufferSize;
        if (c.decode != nullptr) {
            EXPECT_EQ(queue->securityDecodeContext.participant, &participant);
        }
        if (c.hasBuffer) {
            /* The buffer serves decoding up to its size. */
            int32_t size = c.bufferSize > 0 ? c.bufferSize : queue->serializedSampleMaxSize;
            EXPECT_EQ(PRESPsReaderQueue_getDecodeBuffer(size, queue), queue->serializedSampleBuffer);
        }
        PRESPsReaderQueue_delete(queue);
    }
}

int g_initializedInfos = 0;
int g_finalizedInfos = 0;

QELBool CreateTest_initializeInfo(void *userArea, void *parameter)
{
    static_cast<void **>(userArea)[0] = parameter;
    ++g_initializedInfos;
    return QEL_TRUE;
}

void CreateTest_finalizeInfo(void *, void *)
{
    ++g_finalizedInfos;
}

TEST_F(PsReaderQueueCreateTest, InformationRecordsGetTheReadersUserAreaAndQueryPoolsOnlyWithSlots)
{
    g_initializedInfos = 0;
    g_finalizedInfos = 0;
    int parameter = 0;
    const PRESReaderQueueSampleInfoInitializer initializer = {CreateTest_initializeInfo, &parameter,
                                                              CreateTest_finalizeInfo, nullptr};
    property_.maxQueryConditionFilters = 3;
    PRESPsReaderQueue *queue = create(nullptr, &initializer);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(g_initializedInfos, 4);
    PRESReaderQueueSampleInfo *info =
        static_cast<PRESReaderQueueSampleInfo *>(REDAFastBufferPool_getBuffer(queue->infoPool, -1));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->userArea[0], &parameter);
    REDAFastBufferPool_returnBuffer(queue->infoPool, info);
    ASSERT_NE(queue->queryConditionFilterInfo, nullptr);
    EXPECT_EQ(queue->queryConditionFilterInfo[2].members.count, 0);
    EXPECT_NE(queue->sampleFilterMemberNodePool, nullptr);
    PRESPsReaderQueue_delete(queue);
    EXPECT_EQ(g_finalizedInfos, 4);
}

TEST_F(PsReaderQueueCreateTest, AcknowledgingReadersGetAVirtualWriterListAndReader)
{
    property_.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    property_.readerVirtualGuid.objectId = 0x1004;
    PRESPsReaderQueue *queue = create();
    ASSERT_NE(queue, nullptr);
    ASSERT_NE(queue->virtualWriterList, nullptr);
    ASSERT_NE(queue->virtualReader, nullptr);
    EXPECT_EQ(queue->virtualReader->guid.objectId, 0x1004u);
    PRESPsReaderQueue_delete(queue);

    /* A group's list is shared: the queue leaves it to its owner. */
    property_.presentation.accessScope = PRES_READER_QUEUE_ACCESS_SCOPE_GROUP;
    PRESReaderQueueVirtualWriterListProperty listProperty;
    PRESReaderQueueVirtualWriterListProperty_initialize(&listProperty);
    PRESReaderQueueVirtualWriterList *shared = PRESReaderQueueVirtualWriterList_new(&listProperty, nullptr, nullptr);
    ASSERT_NE(shared, nullptr);
    queue = create(nullptr, nullptr, shared);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->virtualWriterList, shared);
    PRESPsReaderQueue_delete(queue);
    PRESReaderQueueVirtualWriterList_delete(shared);
}

TEST_F(PsReaderQueueCreateTest, AFailedCreationSaysWhatAndLeavesNothing)
{
    struct Case {
        int32_t maxSamplesPerRead;
        bool refuseSample;
        const char *message;
    };
    const Case cases[] = {
        {INT32_MAX, false, "!create ptrArrayPool\n"},
        {10, true, "!create sharedSample\n"},
    };
    for (const Case &c : cases) {
        property_.maxSamplesPerRead = c.maxSamplesPerRead;
        g_psQueueTestType.refuse = c.refuseSample;
        ReaderQueueLog log;
        EXPECT_EQ(create(), nullptr);
        EXPECT_TRUE(log.contains(c.message)) << log.output();
    }
}

} // namespace
