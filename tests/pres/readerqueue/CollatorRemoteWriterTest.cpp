#include <gtest/gtest.h>

#include <string>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

struct QueueRequest {
    uint32_t writer = 1;
    uint32_t virtualWriter = 0; /* 0: none announced */
    int32_t writerInfoKind = 0;
    int32_t reliability = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    const char *roleName = nullptr;
    QELBool exempt = QEL_FALSE;
    int32_t representation = 0;
};

PRESCstReaderCollatorRemoteWriterQueue *
CollatorRemoteWriterTest_queue(PRESCstReaderCollator *collator, const QueueRequest &request, int32_t *reason = nullptr)
{
    MIGRtpsGuid writer = VirtualWriterFixture_guid(request.writer, 0xEEu);
    MIGRtpsGuid virtualGuid;
    memset(&virtualGuid, 0, sizeof(virtualGuid));
    if (request.virtualWriter != 0)
        virtualGuid = VirtualWriterFixture_guid(request.virtualWriter, 0xEEu);
    QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    PRESCstReaderCollatorEntityName name = {"writer", request.roleName};
    REDASequenceNumber first;
    int32_t ignored = 0;
    return PRESCstReaderCollator_getRemoteWriterQueue(
        collator, reason != nullptr ? reason : &ignored, &first, &writer, &virtualGuid, nullptr, &lifespan, 0,
        request.writerInfoKind, &name, request.reliability, nullptr, QEL_FALSE, request.representation, request.exempt);
}

/* A writer's other channel (writer 9), which the limits exempt: the queue it gets. */
PRESCstReaderCollatorRemoteWriterQueue *CollatorRemoteWriterTest_exemptChannel(PRESCstReaderCollator *collator)
{
    QueueRequest channel;
    channel.writer = 9;
    channel.exempt = QEL_TRUE;
    return CollatorRemoteWriterTest_queue(collator, channel);
}

TEST(PRESCstReaderCollatorRemoteWriter, LimitExemptionIdentityAndLookUp)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterAllocation.maximal = 1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    QueueRequest first;
    first.representation = PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    PRESCstReaderCollatorRemoteWriterQueue *queue = CollatorRemoteWriterTest_queue(collator, first);
    ASSERT_NE(nullptr, queue);
    EXPECT_TRUE(MIGRtpsGuid_equals(&queue->virtualGuid, &queue->writerGuid));
    EXPECT_TRUE(queue->alive);
    EXPECT_TRUE(queue->sendsXcdr2);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH, queue->ownershipStrength);
    REDASequenceNumber sn;
    PRESCstReaderCollator_getRemoteWriterQueueFirstRelevantSn(collator, &sn, queue);
    EXPECT_EQ(1, REDASequenceNumber_toInt64(&sn));
    ReaderQueueLog log;
    QueueRequest second;
    second.writer = 2;
    int32_t reason = 0;
    EXPECT_EQ(nullptr, CollatorRemoteWriterTest_queue(collator, second, &reason));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT, reason);
    EXPECT_TRUE(log.contains("exceeded max remoteWriters")) << log.output();
    second.exempt = QEL_TRUE;
    PRESCstReaderCollatorRemoteWriterQueue *exempt = CollatorRemoteWriterTest_queue(collator, second);
    ASSERT_NE(nullptr, exempt);
    EXPECT_EQ(1, collator->remoteWriterCount);
    EXPECT_EQ(1, collator->peakRemoteWriterCount);
    MIGRtpsGuid guid = VirtualWriterFixture_guid(2, 0xEEu);
    EXPECT_EQ(exempt, PRESCstReaderCollator_findRemoteWriterQueue(collator, &guid));
    EXPECT_EQ(collator, PRESCstReaderCollator_getRemoteWriterQueueOwner(exempt));
    guid.objectId = 77;
    EXPECT_EQ(nullptr, PRESCstReaderCollator_findRemoteWriterQueue(collator, &guid));
    /* An exempt writer is not counted against the writers-per-instance limit either. */
    holder.collator->property.remoteWriterPerInstanceAllocation.maximal = 1;
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, queue));
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, exempt));
}

/*
 * A writer's other channels and a topic query's sessions are exempt from the limit: they take no writer's place, so
 * one that comes first leaves room for the writers the reader allows, and one that goes frees none.
 */
TEST(PRESCstReaderCollatorRemoteWriter, ExemptQueuesTakeNoPlaceOfTheWritersLimit)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterAllocation.maximal = 1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorRemoteWriterQueue *exempt = CollatorRemoteWriterTest_exemptChannel(collator);
    ASSERT_NE(nullptr, exempt);
    QueueRequest first;
    PRESCstReaderCollatorRemoteWriterQueue *counted = CollatorRemoteWriterTest_queue(collator, first);
    ASSERT_NE(nullptr, counted) << "the exempt queue took the only writer's place";
    EXPECT_EQ(1, collator->remoteWriterCount);

    const QELNtpTime now = {10, 0};
    PRESCstReaderCollator_returnRemoteWriterQueue(collator, exempt, nullptr, nullptr, &now, &now, QEL_TRUE);
    QueueRequest second;
    second.writer = 2;
    int32_t reason = 0;
    EXPECT_EQ(nullptr, CollatorRemoteWriterTest_queue(collator, second, &reason))
        << "the exempt queue's leaving freed the place of the writer still matched";
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_QUEUE_LIMIT, reason);

    PRESCstReaderCollator_returnRemoteWriterQueue(collator, counted, nullptr, nullptr, &now, &now, QEL_TRUE);
    EXPECT_EQ(0, collator->remoteWriterCount);
    EXPECT_NE(nullptr, CollatorRemoteWriterTest_queue(collator, second)) << "a writer's leaving let none in";
    EXPECT_EQ(1, collator->peakRemoteWriterCount);
}

/* The same for an instance's writers: an exempt one that joined first leaves the place to a counted writer. */
TEST(PRESCstReaderCollatorRemoteWriter, ExemptQueuesTakeNoPlaceOfTheWritersPerInstanceLimit)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterPerInstanceAllocation.maximal = 1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorRemoteWriterQueue *exempt = CollatorRemoteWriterTest_exemptChannel(collator);
    QueueRequest first;
    PRESCstReaderCollatorRemoteWriterQueue *counted = CollatorRemoteWriterTest_queue(collator, first);
    QueueRequest second;
    second.writer = 2;
    PRESCstReaderCollatorRemoteWriterQueue *other = CollatorRemoteWriterTest_queue(collator, second);
    ASSERT_NE(nullptr, exempt);
    ASSERT_NE(nullptr, counted);
    ASSERT_NE(nullptr, other);
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, exempt));
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, counted))
        << "the exempt writer took the instance's only place";
    ReaderQueueLog log;
    EXPECT_FALSE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, other));
    EXPECT_TRUE(log.contains("exceeded max remoteWritersPerInstance")) << log.output();
    EXPECT_EQ(2, REDAInlineList_getSize(&instance->writers));
}

TEST(PRESCstReaderCollatorRemoteWriter, RoleNamesUpTo64CharactersStayInline)
{
    struct Case {
        size_t length;
        bool inlined;
    };
    const Case cases[] = {{0, true}, {64, true}, {65, false}, {300, false}};
    for (const Case &c : cases) {
        CollatorHolder holder(CollatorFixture_property());
        ASSERT_NE(nullptr, holder.collator);
        std::string role(c.length, 'r');
        QueueRequest request;
        request.roleName = role.c_str();
        PRESCstReaderCollatorRemoteWriterQueue *queue = CollatorRemoteWriterTest_queue(holder.collator, request);
        ASSERT_NE(nullptr, queue);
        EXPECT_EQ(role, queue->roleName) << c.length;
        EXPECT_EQ(c.inlined, queue->roleName == queue->roleNameInline) << c.length;
    }
}

TEST(PRESCstReaderCollatorRemoteWriter, ExcludedFromAppAckByReliabilityAndDelegation)
{
    struct Case {
        const char *what;
        int32_t readerReliability;
        int32_t durability;
        QELBool direct;
        QELBool delegate;
        int32_t writerInfoKind;
        bool excluded;
    };
    const Case cases[] = {
        {"best-effort reader", 1, 0, 1, 0, 0, true},
        {"reliable reader", 2, 0, 1, 0, 0, false},
        {"delegated, transient, not direct", 2, 2, 0, 1, 0, true},
        {"delegated, but direct", 2, 2, 1, 1, 0, false},
        {"delegated, writer-information kind 1", 2, 3, 0, 1, 1, false},
        {"not delegated", 2, 3, 0, 0, 0, false},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.reliability.kind = c.readerReliability;
        property.durability.kind = c.durability;
        property.durability.directCommunication = c.direct;
        property.delegateReliability = c.delegate;
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        QueueRequest request;
        request.writerInfoKind = c.writerInfoKind;
        PRESCstReaderCollatorRemoteWriterQueue *queue = CollatorRemoteWriterTest_queue(holder.collator, request);
        ASSERT_NE(nullptr, queue) << c.what;
        EXPECT_EQ(c.excluded, queue->excludedFromAppAck != 0) << c.what;
        EXPECT_EQ(c.writerInfoKind == 1 ? 1 : 2, queue->reliability.kind) << c.what;
    }
}

TEST(PRESCstReaderCollatorRemoteWriter, FreeCountIsTheSmallerOfTheWriterAndTheReaderRoom)
{
    struct Case {
        const char *what;
        int32_t perWriter, maxSamples, writerHeld, held, polled, writerBatch, readerBatch, historyKind;
        int32_t expected;
    };
    const Case cases[] = {
        {"unlimited", -1, -1, 0, 0, 0, 0, 0, 0, INT32_MAX},
        {"writer limit", 10, -1, 4, 0, 0, 0, 0, 0, 6},
        {"reader limit, keep last counts polled samples", -1, 20, 0, 15, 5, 0, 0, 0, 10},
        {"reader limit, keep all", -1, 20, 0, 15, 5, 0, 0, 1, 5},
        {"in batches", 100, 100, 0, 0, 0, 8, 4, 1, 12},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.maxSamplesPerRemoteWriter = c.perWriter;
        property.sampleAllocation.maximal = c.maxSamples;
        property.history.kind = c.historyKind;
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        PRESCstReaderCollatorRemoteWriterQueue *queue = CollatorRemoteWriterTest_queue(holder.collator, QueueRequest());
        ASSERT_NE(nullptr, queue);
        queue->sampleCount = c.writerHeld;
        queue->maxBatchSampleCount = c.writerBatch;
        holder.collator->cachedSampleCount = c.held;
        holder.collator->entrySampleCount = c.polled;
        holder.collator->maxBatchSampleCount = c.readerBatch;
        EXPECT_EQ(c.expected, PRESCstReaderCollator_getRemoteWriterFreeCount(holder.collator, queue)) << c.what;
    }
}

TEST(PRESCstReaderCollatorRemoteWriter, WithVirtualWritersTheQueueIsAPhysicalWriterOfItsVirtualWriter)
{
    PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
    listProperty.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    VirtualWriterListHolder writers(listProperty);
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    CollatorHolder holder(property, writers.list);
    ASSERT_NE(nullptr, holder.collator);
    holder.collator->virtualReader = writers.reader;
    QueueRequest request;
    request.virtualWriter = 9;
    request.roleName = "primary";
    PRESCstReaderCollatorRemoteWriterQueue *queue = CollatorRemoteWriterTest_queue(holder.collator, request);
    ASSERT_NE(nullptr, queue);
    ASSERT_NE(nullptr, queue->virtualWriter);
    EXPECT_EQ(9u, queue->virtualWriter->virtualGuid.objectId);
    PRESReaderQueuePhysicalWriter *physical = PRESCstReaderCollator_getFirstPhysicalWriterEntry(holder.collator, queue);
    ASSERT_NE(nullptr, physical);
    EXPECT_TRUE(MIGRtpsGuid_equals(&physical->guid, &queue->writerGuid));
    EXPECT_TRUE(physical->appAckEntryInUse);
    EXPECT_STREQ("primary", physical->roleName);
    EXPECT_EQ(&queue->firstRelevantSn, physical->physicalSnReference);
    EXPECT_EQ(nullptr, PRESCstReaderCollator_getNextPhysicalWriterEntry(holder.collator, queue));
    /* Activating an alive queue changes nothing; a dead one comes back. */
    PRESCstReaderCollator_activateRemoteWriterQueue(holder.collator, queue);
    EXPECT_TRUE(queue->alive);
    queue->alive = QEL_FALSE;
    PRESCstReaderCollator_activateRemoteWriterQueue(holder.collator, queue);
    EXPECT_TRUE(queue->alive);
    PRESCstReaderCollator_deleteRemoteWriterQueue(holder.collator, queue);
}

} // namespace
