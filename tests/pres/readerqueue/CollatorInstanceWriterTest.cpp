#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

PRESCstReaderCollatorRemoteWriterQueue CollatorInstanceWriterTest_queue(uint32_t id, int32_t strength,
                                                                        int32_t lifespanSec = 10)
{
    PRESCstReaderCollatorRemoteWriterQueue queue;
    memset(&queue, 0, sizeof(queue));
    queue.writerGuid.prefix.hostId = 0xAB;
    queue.writerGuid.objectId = id;
    queue.virtualGuid = queue.writerGuid;
    queue.ownershipStrength = strength;
    queue.alive = QEL_TRUE;
    queue.lifespan = {lifespanSec, 0};
    return queue;
}

TEST(PRESCstReaderCollatorInstanceWriter, WritersAreCountedOnceUpToTheLimitAndLifespansCompared)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterPerInstanceAllocation.maximal = 2;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceWriterTest_queue(1, 0);
    PRESCstReaderCollatorRemoteWriterQueue b = CollatorInstanceWriterTest_queue(2, 0, 20);
    PRESCstReaderCollatorRemoteWriterQueue c = CollatorInstanceWriterTest_queue(3, 0);
    PRESCstReaderCollatorRemoteWriterQueue exempt = CollatorInstanceWriterTest_queue(4, 0);
    exempt.exemptFromLimits = QEL_TRUE;
    ReaderQueueLog log;
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &a));
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &a));
    EXPECT_EQ(1, REDAInlineList_getSize(&instance->writers));
    EXPECT_FALSE(log.contains("inconsistent lifespan"));
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &b));
    EXPECT_TRUE(log.contains("inconsistent lifespan between writers of the same instance")) << log.output();
    EXPECT_FALSE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &c));
    EXPECT_TRUE(log.contains("exceeded max remoteWritersPerInstance")) << log.output();
    EXPECT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &exempt));
    EXPECT_EQ(3, REDAInlineList_getSize(&instance->writers));
    EXPECT_EQ(3, instance->aliveWriterCount);
}

TEST(PRESCstReaderCollatorInstanceWriter, StrongerWinsAndOnEqualStrengthTheSmallerGuid)
{
    struct Case {
        const char *what;
        int32_t strengths[3];
        uint32_t owner;
    };
    const Case cases[] = {
        {"equal strengths", {5, 5, 5}, 1},
        {"strongest", {1, 9, 5}, 2},
        {"strongest last", {1, 2, 3}, 3},
    };
    for (const Case &c : cases) {
        CollatorHolder holder(CollatorFixture_property());
        ASSERT_NE(nullptr, holder.collator);
        PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
        /* Asserted in descending GUID order so that the order of the list does not decide. */
        PRESCstReaderCollatorRemoteWriterQueue writers[3] = {CollatorInstanceWriterTest_queue(3, c.strengths[2]),
                                                             CollatorInstanceWriterTest_queue(2, c.strengths[1]),
                                                             CollatorInstanceWriterTest_queue(1, c.strengths[0])};
        for (PRESCstReaderCollatorRemoteWriterQueue &writer : writers) {
            ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, holder.collator, &writer));
        }
        PRESCstReaderCollator_electInstanceOwner(instance, QEL_FALSE);
        EXPECT_EQ(c.owner, instance->ownerGuid.objectId) << c.what;
    }
}

TEST(PRESCstReaderCollatorInstanceWriter, AMissedDeadlineMovesTheSampleTimeAndTheOwnership)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.ownershipKind = 1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    QELNtpTime period = {2, 0};
    PRESCstReaderCollator_setDeadlinePeriod(collator, &period);
    EXPECT_TRUE(collator->hasDeadline);
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry; /* last sample at 5 s */
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    PRESCstReaderCollatorRemoteWriterQueue strong = CollatorInstanceWriterTest_queue(1, 9);
    PRESCstReaderCollatorRemoteWriterQueue weak = CollatorInstanceWriterTest_queue(2, 1);
    PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &strong);
    PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &weak);
    PRESCstReaderCollator_electInstanceOwner(instance, QEL_FALSE);
    ASSERT_EQ(1u, instance->ownerGuid.objectId);

    QELNtpTime next;
    QELNtpTime early = {6, 0xFFFFFFFFu};
    EXPECT_FALSE(PRESCstReaderCollator_checkInstanceDeadline(collator, &next, &early, instance));
    EXPECT_EQ(7, next.sec);
    QELNtpTime now = {7, 0};
    EXPECT_TRUE(PRESCstReaderCollator_checkInstanceDeadline(collator, &next, &now, instance));
    EXPECT_EQ(7, instance->lastSampleTime.sec);
    EXPECT_EQ(9, next.sec);
    EXPECT_EQ(2u, instance->ownerGuid.objectId);
    /* The next miss is one period later; the writer that lost it wins it back by writing again. */
    QELNtpTime later = {8, 0};
    EXPECT_FALSE(PRESCstReaderCollator_checkInstanceDeadline(collator, &next, &later, instance));
    PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &strong);
    PRESCstReaderCollator_updateOwnership(collator, &strong, QEL_FALSE);
    EXPECT_EQ(1u, instance->ownerGuid.objectId);
    /* The owner goes: the other writer is elected. */
    strong.alive = QEL_FALSE;
    PRESCstReaderCollator_updateOwnership(collator, &strong, QEL_TRUE);
    EXPECT_EQ(2u, instance->ownerGuid.objectId);
}

/*
 * A writer that lost the instance by a missed deadline and then wrote it again is a candidate again when the next
 * owner misses one: the instance goes to it, the stronger, not to the weaker writer (the keyless queue's twin is
 * PsReaderQueueAdmitTest). Period 2 s from the instance's last sample at 5 s.
 */
TEST(PRESCstReaderCollatorInstanceWriter, AWriterThatWritesAgainAfterItsMissedDeadlineIsChosenAtTheNextMiss)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.ownershipKind = 1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    QELNtpTime period = {2, 0};
    PRESCstReaderCollator_setDeadlinePeriod(collator, &period);
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    PRESCstReaderCollatorRemoteWriterQueue weak = CollatorInstanceWriterTest_queue(1, 10);
    PRESCstReaderCollatorRemoteWriterQueue strong = CollatorInstanceWriterTest_queue(2, 20);
    PRESCstReaderCollatorRemoteWriterQueue strongest = CollatorInstanceWriterTest_queue(3, 30);
    /* A write of the instance: the writer is one of its writers, and owns it when it is the stronger. */
    const auto write = [&](PRESCstReaderCollatorRemoteWriterQueue *writer) {
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, writer));
        PRESCstReaderCollator_updateOwnership(collator, writer, QEL_FALSE);
    };
    QELNtpTime next;
    const auto missedAt = [&](int32_t sec) {
        QELNtpTime now = {sec, 0};
        return PRESCstReaderCollator_checkInstanceDeadline(collator, &next, &now, instance);
    };
    write(&weak);
    write(&strong);
    write(&strongest);
    ASSERT_EQ(3u, instance->ownerGuid.objectId);
    ASSERT_TRUE(missedAt(7));
    EXPECT_EQ(2u, instance->ownerGuid.objectId);
    ASSERT_TRUE(missedAt(9));
    EXPECT_EQ(1u, instance->ownerGuid.objectId);
    write(&strong);
    write(&strongest);
    EXPECT_EQ(3u, instance->ownerGuid.objectId);
    ASSERT_TRUE(missedAt(11));
    EXPECT_EQ(2u, instance->ownerGuid.objectId);
    EXPECT_EQ(20, instance->ownerStrength);
}

TEST(PRESCstReaderCollatorInstanceWriter, NoMissForNotAliveInstancesOrAnInfinitePeriod)
{
    struct Case {
        const char *what;
        int32_t state;
        bool infinite;
    };
    const Case cases[] = {
        {"disposed", PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, false},
        {"no writers", PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, false},
        {"infinite period", PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, true},
    };
    for (const Case &c : cases) {
        CollatorHolder holder(CollatorFixture_property());
        ASSERT_NE(nullptr, holder.collator);
        QELNtpTime period = c.infinite ? QELNtpTime QEL_NTP_TIME_INFINITE_INITIALIZER : QELNtpTime{1, 0};
        PRESCstReaderCollator_setDeadlinePeriod(holder.collator, &period);
        PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
        instance->instanceState = c.state;
        QELNtpTime next = {0, 0};
        QELNtpTime now = {1000, 0};
        EXPECT_FALSE(PRESCstReaderCollator_checkInstanceDeadline(holder.collator, &next, &now, instance)) << c.what;
        EXPECT_EQ(QEL_NTP_TIME_SEC_MAX, next.sec) << c.what;
        EXPECT_EQ(5, instance->lastSampleTime.sec) << c.what;
    }
}

TEST(PRESCstReaderCollatorInstanceWriter, IterationVisitsRegisteredInstancesAcrossBuckets)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.instanceHashBuckets = 5;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    for (uint8_t i = 1; i <= 6; ++i) {
        ASSERT_NE(nullptr, holder.instance((uint8_t)(i * 7), i != 3));
    }
    PRESCstReaderCollator_beginInstanceIteration(holder.collator);
    int seen = 0;
    while (PRESCstReaderCollator_getNextInstance(holder.collator) != nullptr)
        ++seen;
    PRESCstReaderCollator_endInstanceIteration(holder.collator);
    EXPECT_EQ(5, seen);
    PRESCstReaderCollatorKeyHash info;
    PRESCstReaderCollator_getDeadlineMissedInstanceInfo(holder.collator, &info, holder.collator->registeredHead);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, info.kind);
    EXPECT_EQ(7, info.value[0]);
}

TEST(PRESCstReaderCollatorInstanceWriter, VirtualWriterEntriesPerInstanceUpToTheLimit)
{
    VirtualWriterListHolder writers(VirtualWriterFixture_property());
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.virtualWriterPerInstanceAllocation.maximal = 2;
    CollatorHolder holder(property, writers.list);
    ASSERT_NE(nullptr, holder.collator);
    PRESCstReaderCollatorKeyedEntry *keyed = holder.instance(9);
    PRESReaderQueueVirtualWriter *first = writers.writer(1);
    PRESReaderQueueVirtualWriter *second = writers.writer(2);
    PRESReaderQueueVirtualWriter *third = writers.writer(3);
    ASSERT_NE(nullptr, third);
    int32_t reason = 0;
    PRESCstReaderCollatorInstanceVirtualWriterEntry *entry =
        PRESCstReaderCollator_getInstanceVirtualWriterEntry(holder.collator, &reason, keyed, first);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(9, first->instanceKeyHash[0]);
    EXPECT_EQ(entry, PRESCstReaderCollator_getInstanceVirtualWriterEntry(holder.collator, &reason, keyed, first));
    EXPECT_NE(nullptr, PRESCstReaderCollator_getInstanceVirtualWriterEntry(holder.collator, &reason, keyed, second));
    ReaderQueueLog log;
    EXPECT_EQ(nullptr, PRESCstReaderCollator_getInstanceVirtualWriterEntry(holder.collator, &reason, keyed, third));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_VIRTUAL_WRITER_LIMIT, reason);
    EXPECT_TRUE(log.contains("exceeded max virtual writers per instance")) << log.output();
    EXPECT_EQ(2, keyed->virtualWriters.nodeCount);
}

} // namespace
