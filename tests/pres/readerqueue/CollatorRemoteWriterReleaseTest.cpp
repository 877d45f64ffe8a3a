#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorAdmitFixture.h"
#include "pres/readerqueue/CollatorReceiveFixture.h"

namespace {

PRESCstReaderCollatorRemoteWriterQueue *CollatorReleaseTest_queue(PRESCstReaderCollator *collator, uint32_t id,
                                                                  int32_t strength = 0)
{
    return CollatorAdmitFixture_writer(collator, id, strength);
}

PRESCstReaderCollatorInstanceEntry *CollatorReleaseTest_instance(CollatorHolder &holder, uint8_t key, int32_t state)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry = holder.instance(key);
    if (keyedEntry == nullptr) {
        return nullptr;
    }
    keyedEntry->instanceEntry->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    keyedEntry->instanceEntry->instanceState = state;
    return keyedEntry->instanceEntry;
}

const QELNtpTime CollatorReleaseTest_now = {10, 0};

TEST(PRESCstReaderCollatorRemoteWriterRelease, InactivationHandsOverOwnershipAndTheLastMakesNoWriters)
{
    for (QELBool hasDeadline : {QEL_FALSE, QEL_TRUE}) {
        SCOPED_TRACE(hasDeadline);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.ownershipKind = 1;
        property.remoteWriterPerInstanceAllocation.maximal = -1;
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        collator->hasDeadline = hasDeadline;
        PRESCstReaderCollatorInstanceEntry *instance =
            CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
        PRESCstReaderCollatorRemoteWriterQueue *strong = CollatorReleaseTest_queue(collator, 1, 7);
        PRESCstReaderCollatorRemoteWriterQueue *weak = CollatorReleaseTest_queue(collator, 2, 5);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, strong));
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, weak));
        PRESCstReaderCollator_electInstanceOwner(instance, QEL_FALSE);
        ASSERT_TRUE(MIGRtpsGuid_equals(&strong->writerGuid, &instance->ownerGuid));
        const QELNtpTime &now = CollatorReleaseTest_now;
        uint32_t mask = 0;

        EXPECT_FALSE(PRESCstReaderCollator_inactivateRemoteWriterQueue(collator, strong, &mask, nullptr, &now, &now));
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);
        if (hasDeadline) {
            EXPECT_TRUE(MIGRtpsGuid_equals(&weak->writerGuid, &instance->ownerGuid));
            EXPECT_EQ(5, instance->ownerStrength);
        } else {
            EXPECT_TRUE(MIGRtpsGuid_isZero(&instance->ownerGuid));
            EXPECT_EQ(PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH, instance->ownerStrength);
        }
        EXPECT_FALSE(PRESCstReaderCollator_inactivateRemoteWriterQueue(collator, strong, &mask, nullptr, &now, &now));
        EXPECT_EQ(1, instance->aliveWriterCount);

        EXPECT_TRUE(PRESCstReaderCollator_inactivateRemoteWriterQueue(collator, weak, &mask, nullptr, &now, &now));
        EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
        EXPECT_EQ(2, REDAInlineList_getSize(&instance->writers)); /* inactive writers stay registered */
        ASSERT_NE(nullptr, instance->lastEntry);
        EXPECT_TRUE(MIGRtpsGuid_equals(&weak->writerGuid, &instance->lastEntry->writerGuid));
        EXPECT_EQ(1u << PRESCstReaderCollator_getReadStateClass(collator, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ,
                                                                PRES_CST_READER_COLLATOR_VIEW_STATE_NEW,
                                                                PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS),
                  mask);
    }
}

TEST(PRESCstReaderCollatorRemoteWriterRelease, ReturningAQueueUnlinksItFromEveryInstance)
{
    for (QELBool toNoWriters : {QEL_FALSE, QEL_TRUE}) {
        SCOPED_TRACE(toNoWriters);
        CollatorHolder holder(CollatorFixture_property());
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *alive =
            CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
        PRESCstReaderCollatorInstanceEntry *unused =
            CollatorReleaseTest_instance(holder, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
        PRESCstReaderCollatorRemoteWriterQueue *writer = CollatorReleaseTest_queue(collator, 1);
        ASSERT_NE(nullptr, writer);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(alive, collator, writer));
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(unused, collator, writer));
        ASSERT_EQ(1, collator->remoteWriterCount);
        uint32_t mask = 0;

        EXPECT_EQ(toNoWriters, PRESCstReaderCollator_returnRemoteWriterQueue(collator, writer, &mask, nullptr,
                                                                             &CollatorReleaseTest_now,
                                                                             &CollatorReleaseTest_now, toNoWriters));
        EXPECT_EQ(0, collator->remoteWriterCount);
        EXPECT_EQ(nullptr, REDAInlineList_getFirst(&collator->remoteWriterQueues));
        EXPECT_EQ(0, REDAInlineList_getSize(&alive->writers));
        EXPECT_EQ(toNoWriters ? PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS
                              : PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE,
                  alive->instanceState);
        EXPECT_EQ(toNoWriters ? 1 : 0, alive->entryCount);
        /* Not alive, no writer and no sample: gone. */
        EXPECT_EQ(1, collator->registeredInstanceCount);
        const PRESCstReaderCollatorKeyHash removed = CollatorFixture_keyHash(2);
        EXPECT_EQ(nullptr, PRESCstReaderCollator_findKeyedEntry(collator, &removed));
    }
}

TEST(PRESCstReaderCollatorRemoteWriterRelease, ReturningAllQueues)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorInstanceEntry *instance =
        CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
    PRESCstReaderCollatorRemoteWriterQueue *a = CollatorReleaseTest_queue(collator, 1);
    PRESCstReaderCollatorRemoteWriterQueue *b = CollatorReleaseTest_queue(collator, 2);
    ASSERT_NE(nullptr, b);
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, a));
    EXPECT_TRUE(PRESCstReaderCollator_returnAllRemoteWriterQueues(collator));
    EXPECT_EQ(0, collator->remoteWriterCount);
    EXPECT_EQ(nullptr, REDAInlineList_getFirst(&collator->remoteWriterQueues));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);
    EXPECT_EQ(0, REDAInlineList_getSize(&instance->writers));
}

TEST(PRESCstReaderCollatorRemoteWriterRelease, ANewLifespanRecomputesTheWritersEntriesOnly)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorInstanceEntry *instance =
        CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
    PRESCstReaderCollatorRemoteWriterQueue *a = CollatorReleaseTest_queue(collator, 1);
    PRESCstReaderCollatorRemoteWriterQueue *b = CollatorReleaseTest_queue(collator, 2);
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, a));
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, b));
    PRESCstReaderCollatorEntry *fromA = CollatorQueueFixture_admit(collator, instance, a, {10, 0});
    ASSERT_NE(nullptr, CollatorQueueFixture_admit(collator, instance, b, {10, 0}));
    ASSERT_NE(nullptr, fromA);
    ASSERT_FALSE(collator->hasExpiringEntries);

    uint32_t filter[4];
    memcpy(filter, &a->writerGuid, sizeof(filter));
    const QELNtpTime lifespan = {5, 0};
    const QELNtpTime before = {14, 0xFFFFFFFFu};
    uint32_t mask = 0;
    ReaderQueueLog log;
    PRESCstReaderCollator_setRemoteWriterLifespan(collator, a, filter, &lifespan, &before, &mask, nullptr);
    EXPECT_TRUE(collator->hasExpiringEntries);
    EXPECT_TRUE(log.contains("inconsistent lifespan between writers of the same instance")) << log.output();
    EXPECT_EQ(15, fromA->expirationTime.sec);
    EXPECT_EQ(2, collator->entrySampleCount);

    const QELNtpTime at = {15, 0};
    PRESCstReaderCollator_pruneAndUpdate(collator, &at, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, &mask, nullptr);
    EXPECT_EQ(1, collator->entrySampleCount);
    ASSERT_NE(nullptr, collator->entryListHead);
    EXPECT_TRUE(MIGRtpsGuid_equals(&b->writerGuid, &collator->entryListHead->writerGuid));
    EXPECT_EQ(1, collator->cachedSampleCount);
    EXPECT_EQ(1, instance->entryCount);
}

TEST(PRESCstReaderCollatorRemoteWriterRelease, ALifecycleChangeRecomputesTheAutopurgeOfNotAliveEntries)
{
    struct Case {
        QELNtpTime now;
        bool kept;
    };
    const Case cases[] = {{{12, 0}, true}, {{13, 0}, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now.sec);
        CollatorHolder holder(CollatorFixture_property());
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance =
            CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
        PRESCstReaderCollatorRemoteWriterQueue *a = CollatorReleaseTest_queue(collator, 1);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, a));
        ASSERT_TRUE(PRESCstReaderCollator_inactivateRemoteWriterQueue(
            collator, a, nullptr, nullptr, &CollatorReleaseTest_now, &CollatorReleaseTest_now));
        PRESCstReaderCollator_returnRemoteWriterQueue(collator, a, nullptr, nullptr, &CollatorReleaseTest_now,
                                                      &CollatorReleaseTest_now, QEL_TRUE);
        ASSERT_EQ(1, collator->registeredInstanceCount); /* its not-alive entry keeps it */

        PRESCstReaderCollatorDataLifecycle lifecycle;
        lifecycle.autopurgeNoWriterSamplesDelay = {3, 0};
        lifecycle.autopurgeDisposedSamplesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        lifecycle.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        uint32_t mask = 0;
        PRESCstReaderCollator_setReaderDataLifecycle(collator, &lifecycle, &c.now, &mask, nullptr);
        EXPECT_TRUE(collator->hasExpiringEntries);
        EXPECT_EQ(3, collator->property.autopurgeNoWriterSamplesDelay.sec);
        EXPECT_EQ(c.kept ? 1 : 0, collator->registeredInstanceCount);
        EXPECT_EQ(c.kept, collator->entryListHead != nullptr);
        EXPECT_EQ(c.kept, mask != 0);
    }
}

TEST(PRESCstReaderCollatorRemoteWriterRelease, AZeroDisposedInstanceDelayPurgesDisposedInstancesWithoutSamples)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorInstanceEntry *instance =
        CollatorReleaseTest_instance(holder, 1, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE);
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        collator, instance, instance->viewState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, nullptr, "test");
    ASSERT_NE(nullptr, CollatorReleaseTest_instance(holder, 2, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE));
    PRESCstReaderCollatorDataLifecycle lifecycle;
    lifecycle.autopurgeNoWriterSamplesDelay = collator->property.autopurgeNoWriterSamplesDelay;
    lifecycle.autopurgeDisposedSamplesDelay = collator->property.autopurgeDisposedSamplesDelay;
    lifecycle.autopurgeDisposedInstancesDelay = {0, 0};
    PRESCstReaderCollator_setReaderDataLifecycle(collator, &lifecycle, &CollatorReleaseTest_now, nullptr, nullptr);
    EXPECT_FALSE(collator->hasExpiringEntries);
    EXPECT_EQ(1, collator->registeredInstanceCount);
    const PRESCstReaderCollatorKeyHash disposed = CollatorFixture_keyHash(1);
    EXPECT_EQ(nullptr, PRESCstReaderCollator_findKeyedEntry(collator, &disposed));
}

} // namespace

/*
 * A reliable writer that leaves while samples of it wait for the ones it was missing gives back both what waited
 * and the room its protocol reserved: the next writer has the whole queue again.
 */
TEST(PRESCstReaderCollatorRemoteWriterRelease, AWriterThatLeavesWithSamplesMissingGivesTheirRoomBack)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_RELIABLE;
    property.history.kind = 1;
    property.sampleAllocation.maximal = 3;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *leaving = bench.writer(1);
    ASSERT_NE(nullptr, leaving);
    /* 3 arrives before 1 and 2: the protocol holds room for all three. */
    ASSERT_TRUE(bench.receive(leaving, bench.data(1, 3), 1, 3).result);
    ASSERT_EQ(3, bench.collator->remoteWriterSampleCount);
    const QELNtpTime &now = CollatorReleaseTest_now;
    uint32_t mask = 0;
    PRESCstReaderCollator_returnRemoteWriterQueue(bench.collator, leaving, &mask, nullptr, &now, &now, QEL_TRUE);
    EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);

    PRESCstReaderCollatorRemoteWriterQueue *next = bench.writer(2);
    ASSERT_NE(nullptr, next);
    for (int64_t sn = 1; sn <= 3; ++sn) {
        SCOPED_TRACE(sn);
        const CollatorReceiveBench::Result out = bench.receive(next, bench.data((uint8_t)sn, sn), sn);
        EXPECT_TRUE(out.result);
        EXPECT_EQ(0, out.rejectedCount);
    }
    EXPECT_EQ(3, bench.collator->cachedSampleCount);
}

/*
 * The samples a writer had committed before it left stay in the queue for the application: they keep their room
 * until they are taken, so that the queue never holds more than its sample limit.
 */
TEST(PRESCstReaderCollatorRemoteWriterRelease, ALeftWritersCommittedSamplesKeepTheirRoomUntilTaken)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.kind = PRES_READER_QUEUE_RELIABILITY_BEST_EFFORT;
    property.history.kind = 1;
    property.sampleAllocation.maximal = 2;
    property.remoteWriterPerInstanceAllocation.maximal = -1;
    CollatorReceiveBench bench(property);
    ASSERT_NE(nullptr, bench.collator);
    PRESCstReaderCollatorRemoteWriterQueue *leaving = bench.writer(1);
    ASSERT_NE(nullptr, leaving);
    for (int64_t sn = 1; sn <= 2; ++sn) {
        ASSERT_TRUE(bench.receive(leaving, bench.data((uint8_t)sn, sn), sn).dataAvailable);
    }
    const QELNtpTime &now = CollatorReleaseTest_now;
    uint32_t mask = 0;
    PRESCstReaderCollator_returnRemoteWriterQueue(bench.collator, leaving, &mask, nullptr, &now, &now, QEL_TRUE);
    EXPECT_EQ(2, bench.collator->remoteWriterSampleCount);

    PRESCstReaderCollatorRemoteWriterQueue *next = bench.writer(2);
    ASSERT_NE(nullptr, next);
    const CollatorReceiveBench::Result refused = bench.receive(next, bench.data(3, 1), 1);
    EXPECT_EQ(1, refused.rejectedCount);
    EXPECT_EQ(2, bench.collator->cachedSampleCount);
    /* With the instances' NOT_ALIVE_NO_WRITERS changes. */
    EXPECT_GE(bench.takeAll(), 2);
    EXPECT_EQ(0, bench.collator->cachedSampleCount);
    EXPECT_EQ(0, bench.collator->remoteWriterSampleCount);
    const CollatorReceiveBench::Result accepted = bench.receive(next, bench.data(3, 2), 2);
    EXPECT_TRUE(accepted.dataAvailable);
    EXPECT_EQ(0, accepted.rejectedCount);
}
