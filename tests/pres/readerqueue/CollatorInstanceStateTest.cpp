#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/CollatorQueue.h"

namespace {

PRESCstReaderCollatorRemoteWriterQueue CollatorInstanceStateTest_queue(uint32_t id)
{
    PRESCstReaderCollatorRemoteWriterQueue queue;
    memset(&queue, 0, sizeof(queue));
    queue.writerGuid.prefix.hostId = 0xCD;
    queue.writerGuid.objectId = id;
    queue.virtualGuid = queue.writerGuid;
    queue.alive = QEL_TRUE;
    queue.lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
    return queue;
}

/* An instance as admission leaves it: registered, NEW and ALIVE. */
PRESCstReaderCollatorInstanceEntry *CollatorInstanceStateTest_alive(CollatorHolder &holder, uint8_t first)
{
    PRESCstReaderCollatorKeyedEntry *keyedEntry = holder.instance(first);
    if (keyedEntry == nullptr) {
        return nullptr;
    }
    keyedEntry->instanceEntry->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    keyedEntry->instanceEntry->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    return keyedEntry->instanceEntry;
}

/* A received entry of an instance-state change, not linked anywhere. */
PRESCstReaderCollatorEntry *CollatorInstanceStateTest_change(PRESCstReaderCollator *collator, uint8_t first,
                                                             int32_t change)
{
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    if (entry != nullptr) {
        entry->keyHash = CollatorFixture_keyHash(first);
        entry->instanceStateChange = change;
    }
    return entry;
}

int32_t CollatorInstanceStateTest_polledCount(const PRESCstReaderCollator *collator)
{
    int32_t count = 0;
    for (const PRESCstReaderCollatorEntry *entry = collator->entryListHead; entry != nullptr;
         entry = entry->nextPolled) {
        ++count;
    }
    return count;
}

const QELNtpTime CollatorInstanceStateTest_now = {10, 0};

TEST(PRESCstReaderCollatorInstanceState, TheLastActiveWriterLeavingMakesTheInstanceNotAliveNoWriters)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, 1);
    PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceStateTest_queue(1);
    PRESCstReaderCollatorRemoteWriterQueue b = CollatorInstanceStateTest_queue(2);
    PRESCstReaderCollatorRemoteWriterQueue stranger = CollatorInstanceStateTest_queue(3);
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &a));
    ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &b));
    const QELNtpTime &now = CollatorInstanceStateTest_now;
    const QELNtpTime change = {9, 7};
    uint32_t mask = 0xFFFFFFFFu;

    EXPECT_FALSE(PRESCstReaderCollator_removeRemoteWriterInstance(instance, collator, &stranger, nullptr, &now, &change,
                                                                  &mask, nullptr, nullptr));
    EXPECT_FALSE(PRESCstReaderCollator_removeRemoteWriterInstance(instance, collator, &a, nullptr, &now, &change, &mask,
                                                                  nullptr, nullptr));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE, instance->instanceState);
    EXPECT_EQ(1, REDAInlineList_getSize(&instance->writers));
    EXPECT_EQ(nullptr, collator->entryListHead);

    EXPECT_TRUE(PRESCstReaderCollator_removeRemoteWriterInstance(instance, collator, &b, nullptr, &now, &change, &mask,
                                                                 nullptr, nullptr));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
    EXPECT_EQ(0, REDAInlineList_getSize(&instance->writers));
    EXPECT_EQ(0, memcmp(&change, &instance->stateChangeTime, sizeof(change)));
    ASSERT_EQ(1, CollatorInstanceStateTest_polledCount(collator));
    const PRESCstReaderCollatorEntry *notAlive = collator->entryListHead;
    EXPECT_EQ(instance->lastEntry, notAlive);
    EXPECT_FALSE(notAlive->hasData);
    EXPECT_TRUE(MIGRtpsGuid_equals(&b.writerGuid, &notAlive->writerGuid));
    const int32_t notReadNoWriters = PRESCstReaderCollator_getReadStateClass(
        collator, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW,
        PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS);
    EXPECT_EQ(1u << notReadNoWriters, mask);
}

TEST(PRESCstReaderCollatorInstanceState, DisposingAnInstanceWithoutWritersNeedsPropagation)
{
    for (QELBool propagate : {QEL_FALSE, QEL_TRUE}) {
        SCOPED_TRACE(propagate);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.propagateDisposeOfUnregisteredInstances = propagate;
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, 1);
        PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceStateTest_queue(1);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &a));
        const QELNtpTime &now = CollatorInstanceStateTest_now;
        uint32_t mask = 0;
        ASSERT_TRUE(PRESCstReaderCollator_removeRemoteWriterInstance(instance, collator, &a, nullptr, &now, &now, &mask,
                                                                     nullptr, nullptr));
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            collator, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, instance->instanceState, nullptr, "test");
        const PRESCstReaderCollatorEntry *noWriters = instance->lastEntry;

        PRESCstReaderCollatorEntry *dispose = CollatorInstanceStateTest_change(collator, 1, 2);
        ASSERT_NE(nullptr, dispose);
        const QELNtpTime later = {11, 0};
        PRESCstReaderCollator_handleDisposeUnregisterActions(collator, nullptr, instance, dispose, &later, &later,
                                                             nullptr, &mask);
        PRESCstReaderCollator_returnCollatorEntry(collator, dispose);

        ASSERT_EQ(1, CollatorInstanceStateTest_polledCount(collator));
        if (!propagate) {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, instance->instanceState);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW, instance->viewState);
            EXPECT_EQ(0, instance->noWritersGenerationCount);
            EXPECT_EQ(noWriters, instance->lastEntry);
        } else {
            EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
            EXPECT_EQ(PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, instance->viewState);
            EXPECT_EQ(1, instance->noWritersGenerationCount);
            EXPECT_EQ(collator->entryListHead, instance->lastEntry);
            EXPECT_EQ(0, memcmp(&later, &instance->stateChangeTime, sizeof(later)));
            const int32_t disposedNew = PRESCstReaderCollator_getReadStateClass(
                collator, PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW,
                PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED);
            EXPECT_EQ(1u << disposedNew, collator->readStateMask);
        }
    }
}

TEST(PRESCstReaderCollatorInstanceState, DisposeAndUnregisterInOneSample)
{
    struct Case {
        QELBool propagateUnregister;
        int32_t state;
        int32_t disposedGenerations;
    };
    const Case cases[] = {
        {QEL_FALSE, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 0},
        {QEL_TRUE, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.propagateUnregister);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.propagateUnregisterOfDisposedInstances = c.propagateUnregister;
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, 1);
        PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceStateTest_queue(1);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &a));
        PRESCstReaderCollatorEntry *change = CollatorInstanceStateTest_change(collator, 1, 3);
        ASSERT_NE(nullptr, change);
        uint32_t mask = 0;
        PRESCstReaderCollator_handleDisposeUnregisterActions(collator, nullptr, instance, change,
                                                             &CollatorInstanceStateTest_now,
                                                             &CollatorInstanceStateTest_now, &a, &mask);
        PRESCstReaderCollator_returnCollatorEntry(collator, change);
        EXPECT_EQ(c.state, instance->instanceState);
        EXPECT_EQ(c.disposedGenerations, instance->disposedGenerationCount);
        EXPECT_EQ(0, REDAInlineList_getSize(&instance->writers));
        EXPECT_EQ(1, CollatorInstanceStateTest_polledCount(collator));
        EXPECT_EQ(collator->entryListHead, instance->lastEntry);
    }
}

TEST(PRESCstReaderCollatorInstanceState, AutopurgeRemovesTheInstanceWhenItsNotAliveEntryExpires)
{
    struct Case {
        int32_t delaySec;
        QELNtpTime pruneAt;
        bool kept;
    };
    const Case cases[] = {
        {0, {10, 0}, false}, /* pruned at once, with the instance */
        {5, {14, 0xFFFFFFFFu}, true},
        {5, {15, 0}, false}, /* the expiration time itself prunes */
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.delaySec);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.autopurgeNoWriterSamplesDelay = {c.delaySec, 0};
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, 1);
        PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceStateTest_queue(1);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &a));
        uint32_t mask = 0;
        EXPECT_TRUE(PRESCstReaderCollator_removeRemoteWriterInstance(
            instance, collator, &a, nullptr, &CollatorInstanceStateTest_now, &CollatorInstanceStateTest_now, &mask,
            nullptr, nullptr));
        PRESCstReaderCollator_pruneAndUpdate(collator, &c.pruneAt, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE, &mask,
                                             nullptr);
        const PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(1);
        EXPECT_EQ(c.kept, PRESCstReaderCollator_findKeyedEntry(collator, &key) != nullptr);
        EXPECT_EQ(c.kept ? 1 : 0, collator->registeredInstanceCount);
        EXPECT_EQ(c.kept ? 1 : 0, CollatorInstanceStateTest_polledCount(collator));
        EXPECT_EQ(c.kept ? 0xFFFFFFFFu : 0u, mask == 0 ? 0u : 0xFFFFFFFFu);
    }
}

TEST(PRESCstReaderCollatorInstanceState, PruningStopsAtTheMaximumAndDoesNothingWithoutExpiringEntries)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    for (uint8_t key = 1; key <= 3; ++key) {
        PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, (uint8_t)(key * 16));
        ASSERT_NE(nullptr, instance);
        PRESCstReaderCollatorEntry *dispose = CollatorInstanceStateTest_change(collator, (uint8_t)(key * 16), 2);
        PRESCstReaderCollator_handleDisposeUnregisterActions(collator, nullptr, instance, dispose,
                                                             &CollatorInstanceStateTest_now,
                                                             &CollatorInstanceStateTest_now, nullptr, nullptr);
        PRESCstReaderCollator_returnCollatorEntry(collator, dispose);
        instance->lastEntry->expirationTime = {key, 0};
    }
    ASSERT_FALSE(collator->hasExpiringEntries);
    const QELNtpTime later = {100, 0};
    uint32_t mask = 0;
    EXPECT_FALSE(PRESCstReaderCollator_pruneAndUpdate(collator, &later, 0, QEL_FALSE, nullptr, 0, nullptr, QEL_FALSE,
                                                      &mask, nullptr));
    EXPECT_EQ(3, CollatorInstanceStateTest_polledCount(collator));
    EXPECT_EQ(collator->readStateMask, mask);
    EXPECT_NE(0u, mask);

    EXPECT_TRUE(PRESCstReaderCollator_pruneAndUpdate(collator, &later, 2, QEL_FALSE, nullptr, 0, nullptr, QEL_TRUE,
                                                     &mask, nullptr));
    ASSERT_EQ(1, CollatorInstanceStateTest_polledCount(collator));
    EXPECT_EQ(3, collator->entryListHead->expirationTime.sec); /* the oldest went first */
    EXPECT_FALSE(PRESCstReaderCollator_pruneAndUpdate(collator, &later, 2, QEL_FALSE, nullptr, 0, nullptr, QEL_TRUE,
                                                      &mask, nullptr));
    EXPECT_EQ(0, CollatorInstanceStateTest_polledCount(collator));
    EXPECT_EQ(0u, mask);
}

TEST(PRESCstReaderCollatorInstanceState, AssertInstanceFindsByKeyHashOrSecondaryAndCreatesOtherwise)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.dataRepresentationMask =
        PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR | PRES_CST_READER_COLLATOR_REPRESENTATION_XCDR2;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    ASSERT_NE(nullptr, collator->secondaryInstanceList);
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *entry =
        PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_FALSE);
    ASSERT_NE(nullptr, entry);
    memset(entry->firstSample.userSample, 0x21, 12);
    entry->keyHash = CollatorFixture_keyHash(0x40, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR2);
    entry->secondaryKeyHash = CollatorFixture_keyHash(0x80, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR);
    const MIGRtpsGuid anonymous = {{1, 2, 3}, 4};
    QELBool existed = QEL_TRUE;
    QELBool registered = QEL_TRUE;

    PRESCstReaderCollatorKeyedEntry *created = PRESCstReaderCollator_assertInstance(
        nullptr, &CollatorInstanceStateTest_now, collator, &existed, &registered, entry, &anonymous, QEL_TRUE);
    ASSERT_NE(nullptr, created);
    EXPECT_FALSE(existed);
    EXPECT_FALSE(registered);
    ASSERT_NE(nullptr, created->instanceEntry);
    EXPECT_EQ(1, collator->registeredInstanceCount);
    EXPECT_EQ(12u, created->instanceEntry->serializedKeyLength - 4);
    EXPECT_EQ(0x21, created->instanceEntry->serializedKey[4]);
    EXPECT_TRUE(MIGRtpsGuid_equals(&anonymous, &created->instanceEntry->registeringWriterGuid));
    EXPECT_EQ(16u, created->secondaryKeyHash.length);

    EXPECT_EQ(created, PRESCstReaderCollator_assertInstance(nullptr, &CollatorInstanceStateTest_now, collator, &existed,
                                                            &registered, entry, nullptr, QEL_TRUE));
    EXPECT_TRUE(existed);
    EXPECT_TRUE(registered);

    /* Only the secondary key hash known: the key record lends the entry its key hash. */
    entry->keyHash = CollatorFixture_keyHash(0, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE);
    EXPECT_EQ(created, PRESCstReaderCollator_assertInstance(nullptr, &CollatorInstanceStateTest_now, collator, &existed,
                                                            nullptr, entry, nullptr, QEL_FALSE));
    EXPECT_EQ(0, memcmp(created->keyHash.value, entry->keyHash.value, 16));
    EXPECT_NE(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE, entry->keyHash.kind);

    /* Neither known: dropped. */
    ReaderQueueLog log;
    entry->keyHash.kind = PRES_CST_READER_COLLATOR_KEY_HASH_KIND_NONE;
    entry->secondaryKeyHash = CollatorFixture_keyHash(0xC0, 16, PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR);
    EXPECT_EQ(nullptr, PRESCstReaderCollator_assertInstance(nullptr, &CollatorInstanceStateTest_now, collator, &existed,
                                                            nullptr, entry, nullptr, QEL_TRUE));
    EXPECT_TRUE(log.contains("keyhash not available, dropping the sample...")) << log.output();
    EXPECT_EQ(1, collator->registeredInstanceCount);
    PRESCstReaderCollator_returnCollatorEntry(collator, entry);
}

TEST(PRESCstReaderCollatorInstanceState, AssertInstanceRegistersAKeyKeptWithMinimumState)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorKeyedEntry *minimal = holder.instance(5, false);
    ASSERT_NE(nullptr, minimal);
    PRESCstReaderCollatorEntry *change = CollatorInstanceStateTest_change(collator, 5, 1);
    QELBool existed = QEL_FALSE;
    QELBool registered = QEL_TRUE;
    EXPECT_EQ(minimal, PRESCstReaderCollator_assertInstance(nullptr, &CollatorInstanceStateTest_now, collator, &existed,
                                                            &registered, change, nullptr, QEL_FALSE));
    EXPECT_TRUE(existed);
    EXPECT_EQ(nullptr, minimal->instanceEntry);
    EXPECT_EQ(minimal, PRESCstReaderCollator_assertInstance(nullptr, &CollatorInstanceStateTest_now, collator, &existed,
                                                            &registered, change, nullptr, QEL_TRUE));
    EXPECT_FALSE(registered);
    ASSERT_NE(nullptr, minimal->instanceEntry);
    EXPECT_EQ(nullptr, minimal->instanceEntry->serializedKey); /* no data: no key to keep */
    EXPECT_EQ(1, collator->registeredInstanceCount);
    PRESCstReaderCollator_returnCollatorEntry(collator, change);
}

TEST(PRESCstReaderCollatorInstanceState, InstanceLimits)
{
    const QELNtpTime &now = CollatorInstanceStateTest_now;
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.instanceAllocation = {1, 1, 1};
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        const PRESCstReaderCollatorKeyHash first = CollatorFixture_keyHash(1);
        const PRESCstReaderCollatorKeyHash second = CollatorFixture_keyHash(2);
        ASSERT_NE(nullptr,
                  PRESCstReaderCollator_addInstanceEntry(&first, holder.collator, nullptr, QEL_FALSE, nullptr, &now));
        ReaderQueueLog log;
        EXPECT_EQ(nullptr,
                  PRESCstReaderCollator_addInstanceEntry(&second, holder.collator, nullptr, QEL_FALSE, nullptr, &now));
        EXPECT_TRUE(log.contains("exceeded max total registered instances")) << log.output();
        EXPECT_EQ(nullptr,
                  PRESCstReaderCollator_addInstanceEntry(&first, holder.collator, nullptr, QEL_FALSE, nullptr, &now));
        EXPECT_EQ(1, holder.collator->registeredInstanceCount);
    }
    {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.totalInstanceAllocation = {2, 2, 1};
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        ASSERT_NE(nullptr, holder.instance(1, false));
        ASSERT_NE(nullptr, holder.instance(2, false));
        const PRESCstReaderCollatorKeyHash third = CollatorFixture_keyHash(3);
        ReaderQueueLog log;
        PRESCstReaderCollatorKeyedEntry *reused =
            PRESCstReaderCollator_addInstanceEntry(&third, holder.collator, nullptr, QEL_FALSE, nullptr, &now);
        ASSERT_NE(nullptr, reused);
        EXPECT_TRUE(log.contains("exceeded max total instances")) << log.output();
        const PRESCstReaderCollatorKeyHash oldest = CollatorFixture_keyHash(1);
        const PRESCstReaderCollatorKeyHash newer = CollatorFixture_keyHash(2);
        EXPECT_EQ(nullptr, PRESCstReaderCollator_findKeyedEntry(holder.collator, &oldest));
        EXPECT_NE(nullptr, PRESCstReaderCollator_findKeyedEntry(holder.collator, &newer));
        EXPECT_EQ(reused, PRESCstReaderCollator_findKeyedEntry(holder.collator, &third));
        EXPECT_EQ(2, holder.collator->instanceList->nodeCount);
    }
}

TEST(PRESCstReaderCollatorInstanceState, ADuplicateKeyIsUndoneCompletely)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    const PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(7);
    char sample[16] = {7};
    PRESCstReaderCollatorKeyedEntry *first = PRESCstReaderCollator_addInstanceEntry(
        &key, collator, nullptr, QEL_TRUE, sample, &CollatorInstanceStateTest_now);
    ASSERT_NE(nullptr, first);
    ReaderQueueLog log;
    EXPECT_EQ(nullptr, PRESCstReaderCollator_addInstanceEntry(&key, collator, nullptr, QEL_TRUE, sample,
                                                              &CollatorInstanceStateTest_now));
    EXPECT_TRUE(log.contains("node already created")) << log.output();
    EXPECT_EQ(1, collator->registeredInstanceCount);
    EXPECT_EQ(1, collator->instanceCount);
    EXPECT_EQ(first->instanceEntry, collator->registeredHead);
    EXPECT_EQ(first->instanceEntry, collator->registeredTail);
    EXPECT_EQ(first, PRESCstReaderCollator_findKeyedEntry(collator, &key));
}

/*
 * An unregister takes only its writer out of the instance; with a dispose on an instance disposed already it does
 * the same, and only the last writer's leaving, with propagation of unregisters of disposed instances, ends in
 * NOT_ALIVE_NO_WRITERS.
 */
TEST(PRESCstReaderCollatorInstanceState, AnUnregisterTakesItsWriterOutOfTheInstance)
{
    const struct {
        const char *name;
        bool disposedFirst; /* a dispose from writer b came before */
        int32_t change;     /* of writer a's entry */
        bool bothLeave;     /* writer b's own change follows, the same */
        QELBool propagateUnregister;
        int32_t state;
        int32_t writersLeft;
    } cases[] = {
        {"unregister of an alive instance", false, 1, false, QEL_FALSE, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE,
         1},
        {"both writers unregister", false, 1, true, QEL_FALSE, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, 0},
        {"dispose and unregister of a disposed instance", true, 3, false, QEL_FALSE,
         PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 1},
        {"both writers dispose and unregister, no propagation", true, 3, true, QEL_FALSE,
         PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 0},
        {"both writers dispose and unregister, propagated", true, 3, true, QEL_TRUE,
         PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.propagateUnregisterOfDisposedInstances = c.propagateUnregister;
        property.autopurgeDisposedInstancesDelay = QEL_NTP_TIME_INFINITE_INITIALIZER;
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance = CollatorInstanceStateTest_alive(holder, 1);
        ASSERT_NE(nullptr, instance);
        PRESCstReaderCollatorRemoteWriterQueue a = CollatorInstanceStateTest_queue(1);
        PRESCstReaderCollatorRemoteWriterQueue b = CollatorInstanceStateTest_queue(2);
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &a));
        ASSERT_TRUE(PRESCstReaderCollator_assertRemoteWriterInstance(instance, collator, &b));
        const QELNtpTime &now = CollatorInstanceStateTest_now;
        uint32_t mask = 0;
        auto apply = [&](PRESCstReaderCollatorRemoteWriterQueue *writer, int32_t change) {
            PRESCstReaderCollatorEntry *entry = CollatorInstanceStateTest_change(collator, 1, change);
            ASSERT_NE(nullptr, entry);
            PRESCstReaderCollator_handleDisposeUnregisterActions(collator, nullptr, instance, entry, &now, &now, writer,
                                                                 &mask);
            PRESCstReaderCollator_returnCollatorEntry(collator, entry);
        };
        if (c.disposedFirst) {
            apply(nullptr, 2);
            ASSERT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
        }
        apply(&a, c.change);
        if (c.bothLeave) {
            apply(&b, c.change);
        }
        EXPECT_EQ(c.state, instance->instanceState);
        EXPECT_EQ(c.writersLeft, REDAInlineList_getSize(&instance->writers));
        EXPECT_EQ(c.writersLeft > 0, PRESCstReaderCollator_findInstanceWriter(instance, &b) != nullptr);
        EXPECT_EQ(nullptr, PRESCstReaderCollator_findInstanceWriter(instance, &a));
    }
}

} // namespace
