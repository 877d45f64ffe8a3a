#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"
#include "reda/FastBufferPool.h"

namespace {

PRESCstReaderCollatorEntry *CollatorInstanceTest_entry(PRESCstReaderCollator *collator, int32_t *reason)
{
    return PRESCstReaderCollator_getCollatorEntry(collator, reason, QEL_TRUE, QEL_TRUE, QEL_FALSE, QEL_TRUE, QEL_TRUE);
}

void CollatorInstanceTest_return(PRESCstReaderCollator *collator, PRESCstReaderCollatorEntry *entry)
{
    if (entry->firstSample.userSample != nullptr && entry->firstSample.userSample != collator->sharedSample) {
        collator->typePlugin->return_sample(nullptr, entry->firstSample.userSample, nullptr);
    }
    REDAFastBufferPool_returnBuffer(collator->entryPool, entry);
}

TEST(PRESCstReaderCollatorEntry, FlagsChooseTheUserSample)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    struct Case {
        QELBool data, key, create;
        const char *sample; /* "own", "none" or "shared" */
        QELBool hasData, keyOnly;
    };
    const Case cases[] = {
        {1, 0, 1, "own", 1, 0},  {0, 1, 1, "own", 0, 1},    {1, 1, 1, "own", 1, 0},
        {1, 0, 0, "none", 1, 0}, {0, 0, 1, "shared", 0, 0},
    };
    for (const Case &c : cases) {
        int32_t reason = 0;
        PRESCstReaderCollatorEntry *entry =
            PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, c.data, c.key, c.create, QEL_FALSE);
        ASSERT_NE(nullptr, entry);
        std::string kind = entry->firstSample.userSample == nullptr                  ? "none"
                           : entry->firstSample.userSample == collator->sharedSample ? "shared"
                                                                                     : "own";
        EXPECT_EQ(c.sample, kind);
        EXPECT_EQ(c.hasData, entry->firstSample.hasData);
        EXPECT_EQ(c.keyOnly, entry->firstSample.keyOnly);
        EXPECT_EQ(PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ, entry->firstSample.sampleState);
        EXPECT_EQ(1, REDAInlineList_getSize(&entry->samples));
        EXPECT_EQ(INT32_MAX, entry->sn.high);
        EXPECT_EQ(0xFFFFFFFFu, entry->virtualSn.low);
        EXPECT_EQ(16u, entry->keyHash.length);
        EXPECT_EQ(0xFFFF, entry->encapsulationId);
        EXPECT_EQ(&holder.reader, entry->ownerWord);
        EXPECT_EQ(0, collator->cachedSampleCount);
        CollatorInstanceTest_return(collator, entry);
    }
}

TEST(PRESCstReaderCollatorEntry, SampleLimitRefusesCountedEntriesOnly)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.sampleAllocation.maximal = 2;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    int32_t reason = 0;
    PRESCstReaderCollatorEntry *first = CollatorInstanceTest_entry(collator, &reason);
    PRESCstReaderCollatorEntry *second = CollatorInstanceTest_entry(collator, &reason);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(2, collator->peakSampleCount);
    EXPECT_EQ(nullptr, CollatorInstanceTest_entry(collator, &reason));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_LIMIT, reason);
    /* An instance-state change without a counted sample still gets its entry. */
    PRESCstReaderCollatorEntry *change =
        PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
    ASSERT_NE(nullptr, change);
    CollatorInstanceTest_return(collator, first);
    CollatorInstanceTest_return(collator, second);
    CollatorInstanceTest_return(collator, change);
}

TEST(PRESCstReaderCollatorEntry, SamplesPerInstanceLimitLeavesTheEntryListAlone)
{
    struct Case {
        int32_t limit;
        int accepted;
    };
    const Case cases[] = {{2, 2}, {0, 0}, {-1, 4}};
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.maxSamplesPerInstance = c.limit;
        CollatorHolder holder(property);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
        ReaderQueueLog log;
        std::vector<PRESCstReaderCollatorEntry *> entries;
        int accepted = 0;
        for (int i = 0; i < 4; ++i) {
            int32_t reason = 0;
            PRESCstReaderCollatorEntry *entry = CollatorInstanceTest_entry(collator, &reason);
            ASSERT_NE(nullptr, entry);
            entries.push_back(entry);
            if (PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, collator, instance, &reason,
                                                         QEL_TRUE) != nullptr) {
                ++accepted;
                EXPECT_EQ(instance, entry->instanceEntry);
            } else {
                EXPECT_EQ(PRES_CST_READER_COLLATOR_REASON_LIMIT, reason);
                EXPECT_EQ(nullptr, entry->instanceEntryNode.list);
            }
        }
        EXPECT_EQ(c.accepted, accepted) << c.limit;
        EXPECT_EQ(c.accepted, REDAInlineList_getSize(&instance->entries));
        EXPECT_EQ(c.accepted > 0 ? 1 : 0, REDAInlineList_getSize(&collator->instancesWithEntries));
        EXPECT_EQ(c.accepted < 4, log.contains("exceeded max entriesPerInstance")) << log.output();
        for (PRESCstReaderCollatorEntry *entry : entries) {
            REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
            CollatorInstanceTest_return(collator, entry);
        }
    }
}

TEST(PRESCstReaderCollatorInstance, RegistrationLimitAndSerializedKey)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.instanceAllocation.maximal = 2;
    property.replaceAliveInstances = QEL_TRUE;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    PRESCstReaderCollatorKeyedEntry *first = holder.instance(1);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, holder.instance(2));
    PRESCstReaderCollatorInstanceEntry *instance = first->instanceEntry;
    EXPECT_EQ(PRES_CST_READER_COLLATOR_NO_OWNER_STRENGTH, instance->ownerStrength);
    EXPECT_EQ(5, instance->lastSampleTime.sec);
    EXPECT_EQ(16u, instance->serializedKeyLength);
    EXPECT_EQ(1, instance->serializedKey[4]); /* the sample's first byte, after the header */
    uint32_t word = 0;
    memcpy(&word, instance->serializedKey - 4, sizeof(word));
    EXPECT_EQ(1u, word);
    EXPECT_EQ(collator->registeredHead, instance);
    EXPECT_EQ(2, collator->registeredInstanceCount);
    EXPECT_EQ(2, collator->peakInstanceCount);
    ReaderQueueLog log;
    EXPECT_EQ(nullptr, holder.instance(3));
    EXPECT_TRUE(log.contains("exceeded max total registered instances")) << log.output();
    /* With an instance chosen for replacement, one more registers. */
    collator->replacementInstance = first;
    EXPECT_NE(nullptr, holder.instance(4));
    EXPECT_EQ(3, collator->registeredInstanceCount);
}

TEST(PRESCstReaderCollatorInstance, KeyOfALimitedBufferGoesToTheHeapAndBackByItsWord)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.serializedSampleBufferSize = 8;
    CollatorHolder holder(property);
    ASSERT_NE(nullptr, holder.collator);
    EXPECT_TRUE(holder.collator->keyBufferLimited);
    PRESCstReaderCollatorKeyedEntry *keyed = holder.instance(7);
    ASSERT_NE(nullptr, keyed);
    uint32_t word = 1;
    memcpy(&word, keyed->instanceEntry->serializedKey - 4, sizeof(word));
    EXPECT_EQ(0u, word);
    EXPECT_EQ(7, keyed->instanceEntry->serializedKey[4]);
    /* Removal gives the heap buffer back (the leak check would see it otherwise). */
    PRESCstReaderCollatorStoredKeyHash key = keyed->keyHash;
    EXPECT_TRUE(PRESCstReaderCollator_removeInstanceEntry(holder.collator, &key, nullptr, QEL_TRUE));
}

struct PruneCase {
    const char *what;
    bool virtualWriters;
    int32_t scope;
    int32_t maxInstances;
    bool keepsKeyedEntry;
};

TEST(PRESCstReaderCollatorInstance, PruneRemovesEmptyDisposedInstancesOrKeepsMinimalState)
{
    const PruneCase cases[] = {
        {"no virtual writer list", false, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, 10, false},
        {"topic scope", true, PRES_READER_QUEUE_ACCESS_SCOPE_TOPIC, 10, false},
        {"unlimited instances", true, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, -1, false},
        {"instance scope, finite limit", true, PRES_READER_QUEUE_ACCESS_SCOPE_INSTANCE, 10, true},
    };
    for (const PruneCase &c : cases) {
        VirtualWriterListHolder writers(VirtualWriterFixture_property());
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.presentation.accessScope = c.scope;
        property.instanceAllocation.maximal = c.maxInstances;
        CollatorHolder holder(property, c.virtualWriters ? writers.list : nullptr);
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator) << c.what;
        PRESCstReaderCollatorKeyedEntry *busy = holder.instance(1);
        PRESCstReaderCollatorKeyedEntry *empty = holder.instance(2);
        ASSERT_NE(nullptr, empty);
        busy->instanceEntry->entryCount = 1;
        for (PRESCstReaderCollatorKeyedEntry *keyed : {busy, empty}) {
            keyed->instanceEntry->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
            REDAInlineList_addNodeToBackEA(&collator->disposedInstances, &keyed->node);
        }
        PRESCstReaderCollator_pruneDisposedInstances(collator);
        EXPECT_NE(nullptr, busy->instanceEntry) << c.what;
        EXPECT_EQ(&collator->disposedInstances, busy->node.list) << c.what;
        EXPECT_EQ(1, collator->registeredInstanceCount) << c.what;
        EXPECT_EQ(collator->registeredHead, busy->instanceEntry) << c.what;
        PRESCstReaderCollatorKeyHash key = CollatorFixture_keyHash(2);
        PRESCstReaderCollatorKeyedEntry *found = PRESCstReaderCollator_findKeyedEntry(collator, &key);
        if (c.keepsKeyedEntry) {
            ASSERT_EQ(empty, found) << c.what;
            EXPECT_EQ(nullptr, empty->instanceEntry) << c.what;
            EXPECT_EQ(&collator->minimalStateInstances, empty->node.list) << c.what;
        } else {
            EXPECT_EQ(nullptr, found) << c.what;
            EXPECT_EQ(0, REDAInlineList_getSize(&collator->minimalStateInstances)) << c.what;
        }
        EXPECT_EQ(1, REDAInlineList_getSize(&collator->disposedInstances)) << c.what;
    }
}

TEST(PRESCstReaderCollatorInstance, AliveOrderPicksTheLeastRecentlyUpdatedEmptyInstance)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.replaceAliveInstances = QEL_TRUE;
    CollatorHolder holder(property);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    EXPECT_EQ(nullptr, PRESCstReaderCollator_getReplaceableAliveInstance(collator));
    PRESCstReaderCollatorKeyedEntry *a = holder.instance(1);
    PRESCstReaderCollatorKeyedEntry *b = holder.instance(2);
    PRESCstReaderCollatorKeyedEntry *c = holder.instance(3);
    for (PRESCstReaderCollatorKeyedEntry *keyed : {a, b, c}) {
        keyed->instanceEntry->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        PRESCstReaderCollator_touchAliveInstance(collator, keyed);
    }
    EXPECT_EQ(a, PRESCstReaderCollator_getReplaceableAliveInstance(collator));
    PRESCstReaderCollator_touchAliveInstance(collator, a);
    b->instanceEntry->entryCount = 1;
    EXPECT_EQ(c, PRESCstReaderCollator_getReplaceableAliveInstance(collator));
    /* A disposed instance is not moved by an update. */
    c->instanceEntry->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
    PRESCstReaderCollator_touchAliveInstance(collator, c);
    EXPECT_EQ(&b->node, REDAInlineList_getFirst(&collator->aliveInstances));
    EXPECT_EQ(&a->node, REDAInlineList_getLast(&collator->aliveInstances));
}

TEST(PRESCstReaderCollatorInstance, PurgeFlags)
{
    struct Case {
        int32_t state;
        int32_t purgeDelaySec;
        QELBool keepMinimal;
        QELBool purge, drop;
    };
    const Case cases[] = {
        {PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 0, 1, 1, 0},
        {PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, 1, 1, 0, 0},
        {PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.autopurgeDisposedInstancesDelay = {c.purgeDelaySec, 0};
        property.keepMinimumStateForInstances = c.keepMinimal;
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        PRESCstReaderCollatorInstanceEntry instance;
        memset(&instance, 0, sizeof(instance));
        instance.instanceState = c.state;
        QELBool purge = 2, drop = 2;
        PRESCstReaderCollator_getPurgeFlags(holder.collator, &instance, &purge, &drop);
        EXPECT_EQ(c.purge, purge);
        EXPECT_EQ(c.drop, drop);
    }
}

TEST(PRESCstReaderCollatorInstance, RegisteredOnlyAsksForSerializedKeys)
{
    for (int32_t kind : {PRES_CST_READER_COLLATOR_KEY_KIND_HASH, PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED}) {
        CollatorFakeType::keyKind() = kind;
        CollatorHolder holder(CollatorFixture_property());
        ASSERT_NE(nullptr, holder.collator);
        ASSERT_NE(nullptr, holder.instance(1));
        ASSERT_NE(nullptr, holder.instance(2, false));
        ReaderQueueLog log;
        PRESCstReaderCollatorKeyHash registered = CollatorFixture_keyHash(1);
        PRESCstReaderCollatorKeyHash minimal = CollatorFixture_keyHash(2);
        bool serialized = kind == PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED;
        EXPECT_EQ(serialized, PRESCstReaderCollator_isInstanceRegistered(holder.collator, &registered) != 0);
        EXPECT_FALSE(PRESCstReaderCollator_isInstanceRegistered(holder.collator, &minimal));
        EXPECT_EQ(!serialized, log.contains("!precondition")) << log.output();
    }
    CollatorFakeType::keyKind() = PRES_CST_READER_COLLATOR_KEY_KIND_SERIALIZED;
}

TEST(PRESCstReaderCollatorLoan, ArraysComeInPairsAndFindByVirtualIdentity)
{
    CollatorHolder holder(CollatorFixture_property());
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    void **info = nullptr;
    void **data = nullptr;
    ASSERT_TRUE(PRESCstReaderCollator_getSampleArrays(collator, &info, &data));
    EXPECT_NE(info, data);
    PRESCstReaderCollator_returnSampleArrays(collator, &info, &data);
    EXPECT_EQ(nullptr, info);
    EXPECT_EQ(nullptr, data);
    EXPECT_FALSE(PRESCstReaderCollator_hasOutstandingLoans(collator));
    collator->outstandingLoanCount = 1;
    EXPECT_TRUE(PRESCstReaderCollator_hasOutstandingLoans(collator));
    collator->outstandingLoanCount = 0;

    int32_t reason = 0;
    PRESCstReaderCollatorEntry *first = CollatorInstanceTest_entry(collator, &reason);
    PRESCstReaderCollatorEntry *second = CollatorInstanceTest_entry(collator, &reason);
    ASSERT_NE(nullptr, second);
    first->nextPolled = second;
    collator->entryListHead = first;
    first->firstSample.virtualWriterGuid.objectId = 9;
    first->firstSample.virtualSn = {0, 4};
    second->firstSample.virtualWriterGuid.objectId = 9;
    second->firstSample.virtualSn = {0, 5};
    MIGRtpsGuid writer = first->firstSample.virtualWriterGuid;
    REDASequenceNumber five = {0, 5};
    REDASequenceNumber six = {0, 6};
    EXPECT_EQ(&second->firstSample, PRESCstReaderCollator_findSampleByVirtualIdentity(collator, &writer, &five));
    EXPECT_EQ(nullptr, PRESCstReaderCollator_findSampleByVirtualIdentity(collator, &writer, &six));
    writer.objectId = 8;
    EXPECT_EQ(nullptr, PRESCstReaderCollator_findSampleByVirtualIdentity(collator, &writer, &five));
    collator->entryListHead = nullptr;
    CollatorInstanceTest_return(collator, first);
    CollatorInstanceTest_return(collator, second);
}

} // namespace
