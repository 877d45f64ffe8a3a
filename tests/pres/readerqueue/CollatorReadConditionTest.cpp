#include <gtest/gtest.h>

#include "pres/readerqueue/CollatorFixture.h"
#include "reda/FastBufferPool.h"

namespace {

/* An instance of the holder's collator with its states set and its entries counted as the public half does. */
struct ReadConditionFixture {
    CollatorHolder holder;
    PRESCstReaderCollatorInstanceEntry *instance = nullptr;
    std::vector<PRESCstReaderCollatorEntry *> entries;

    explicit ReadConditionFixture(const PRESCstReaderCollatorProperty &property = CollatorFixture_property())
        : holder(property)
    {
        if (holder.collator != nullptr) {
            PRESCstReaderCollatorKeyedEntry *keyed = holder.instance(1);
            instance = keyed != nullptr ? keyed->instanceEntry : nullptr;
            if (instance != nullptr) {
                instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
                instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
            }
        }
    }
    ~ReadConditionFixture()
    {
        for (PRESCstReaderCollatorEntry *entry : entries) {
            REDAInlineList_removeNodeEA(&entry->instanceEntryNode);
            REDAFastBufferPool_returnBuffer(holder.collator->entryPool, entry);
        }
    }
    PRESCstReaderCollatorEntry *unread()
    {
        int32_t reason = 0;
        PRESCstReaderCollatorEntry *entry = PRESCstReaderCollator_getCollatorEntry(
            holder.collator, &reason, QEL_TRUE, QEL_FALSE, QEL_FALSE, QEL_FALSE, QEL_FALSE);
        PRESCstReaderCollator_addEntryToInstance(&entry->instanceEntryNode, holder.collator, instance, &reason,
                                                 QEL_FALSE);
        PRESCstReaderCollator_incrementReadConditionNotReadCount(holder.collator, entry);
        entries.push_back(entry);
        return entry;
    }
    /* Reading the entry's only sample: it leaves the NOT_READ class and joins the READ one. */
    void read(PRESCstReaderCollatorEntry *entry)
    {
        PRESCstReaderCollator_removeSampleFromReadConditionCount(holder.collator, entry, &entry->firstSample);
        entry->firstSample.sampleState = PRES_READER_QUEUE_SAMPLE_STATE_READ;
        entry->readSampleCount = 1;
        if (instance->readEntryCount++ == 0) {
            /* the READ class of the instance gains it: counted as the public half's read does */
            int32_t index = PRESCstReaderCollator_getReadStateClass(
                holder.collator, PRES_READER_QUEUE_SAMPLE_STATE_READ, instance->viewState, instance->instanceState);
            if (holder.collator->readStateCounts[index]++ == 0)
                holder.collator->readStateMask |= 1u << index;
        }
    }
};

TEST(PRESCstReaderCollatorReadCondition, ClassIndexCombinesTheStatesAndTheStream)
{
    struct Case {
        int32_t sample, view, instance;
        bool topicQuery;
        int32_t index;
    };
    const Case cases[] = {
        {1, 1, 1, false, 0}, {2, 1, 1, false, 1},  {1, 2, 1, false, 2}, {2, 2, 2, false, 7},
        {1, 1, 4, false, 8}, {2, 2, 4, false, 11}, {1, 1, 1, true, 12}, {2, 2, 4, true, 23},
    };
    for (const Case &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        if (c.topicQuery)
            property.topicQueryGuid.objectId = 0x1c1;
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        EXPECT_EQ(c.index, PRESCstReaderCollator_getReadStateClass(holder.collator, c.sample, c.view, c.instance));
    }
}

TEST(PRESCstReaderCollatorReadCondition, OneUnreadAndOneReadEntrySetTwoBitsAndTakingTheUnreadClearsOne)
{
    ReadConditionFixture fixture;
    ASSERT_NE(nullptr, fixture.instance);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    PRESCstReaderCollatorEntry *first = fixture.unread();
    PRESCstReaderCollatorEntry *second = fixture.unread();
    EXPECT_EQ(0x2u, PRESCstReaderCollator_getReadStateMask(collator));
    EXPECT_EQ(1, collator->readStateCounts[1]); /* instances, not entries */
    fixture.read(first);
    EXPECT_EQ(0x3u, PRESCstReaderCollator_getReadStateMask(collator));
    PRESCstReaderCollator_decrementReadConditionCounts(collator, second);
    EXPECT_EQ(0x1u, PRESCstReaderCollator_getReadStateMask(collator));
    PRESCstReaderCollator_decrementReadConditionCounts(collator, first);
    EXPECT_EQ(0x0u, PRESCstReaderCollator_getReadStateMask(collator));
}

TEST(PRESCstReaderCollatorReadCondition, StateChangesMoveTheInstanceBetweenClassesAndTheDisposedList)
{
    ReadConditionFixture fixture;
    ASSERT_NE(nullptr, fixture.instance);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    PRESCstReaderCollatorInstanceEntry *instance = fixture.instance;
    fixture.unread();
    for (int twice = 0; twice < 2; ++twice) {
        PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
            collator, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW,
            PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, nullptr, "addSample ->DISPOSED");
    }
    EXPECT_EQ(1u << 5, PRESCstReaderCollator_getReadStateMask(collator));
    EXPECT_EQ(1, REDAInlineList_getSize(&collator->disposedInstances));
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        collator, instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NEW, PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE,
        nullptr, "addCollatorEntryToPolled NO_WRITERS->NEW,ALIVE");
    EXPECT_EQ(1u << 1, PRESCstReaderCollator_getReadStateMask(collator));
    EXPECT_EQ(0, REDAInlineList_getSize(&collator->disposedInstances));
    /* A zero state is refused for the counters, but the states and lists still change. */
    ReaderQueueLog log;
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        collator, instance, 0, PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, nullptr, "readOrTake exit ->NOT_NEW");
    EXPECT_TRUE(log.contains("!Illegal state change requested readOrTake exit ->NOT_NEW")) << log.output();
    EXPECT_EQ(1u << 1, PRESCstReaderCollator_getReadStateMask(collator));
    EXPECT_EQ(PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED, instance->instanceState);
    EXPECT_EQ(1, REDAInlineList_getSize(&collator->disposedInstances));
}

TEST(PRESCstReaderCollatorReadCondition, TopicQueryCollatorUsesOnlyItsOwnClasses)
{
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.topicQueryGuid.objectId = 0x1c1;
    ReadConditionFixture fixture(property);
    ASSERT_NE(nullptr, fixture.instance);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    PRESCstReaderCollatorEntry *entry = fixture.unread();
    fixture.read(entry);
    fixture.unread();
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        collator, fixture.instance, PRES_CST_READER_COLLATOR_VIEW_STATE_NOT_NEW,
        PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, nullptr, "removeRemoteWriterInstance ALIVE->NO_WRITERS");
    EXPECT_EQ(0u, PRESCstReaderCollator_getReadStateMask(collator) & 0xFFFu);
    EXPECT_EQ((1u << 22) | (1u << 23), PRESCstReaderCollator_getReadStateMask(collator));
}

struct SourceTimestampCase {
    const char *what;
    QELNtpTime stamp;
    uint32_t writer;
    bool hasWriter;
    QELNtpTime reception;
    bool accepted;
};

TEST(PRESCstReaderCollatorReadCondition, AcceptanceBySourceTimestamp)
{
    /* Reference: stamp 100.0 from writer 5; tolerance 1 s. */
    const SourceTimestampCase cases[] = {
        {"older", {99, 0}, 5, true, {200, 0}, false},
        {"equal, smaller GUID", {100, 0}, 4, true, {200, 0}, true},
        {"equal, same writer", {100, 0}, 5, true, {200, 0}, true},
        {"equal, greater GUID", {100, 0}, 6, true, {200, 0}, false},
        {"equal, no writer", {100, 0}, 0, false, {200, 0}, false},
        {"stamp minus tolerance equals reception", {201, 5}, 9, true, {200, 5}, false},
        {"one fraction unit earlier", {201, 4}, 9, true, {200, 5}, true},
        {"borrow from the seconds", {201, 0}, 9, true, {199, 0xFFFFFFFFu}, false},
    };
    for (const SourceTimestampCase &c : cases) {
        PRESCstReaderCollatorProperty property = CollatorFixture_property();
        property.destinationOrder.kind = 1;
        property.destinationOrder.sourceTimestampTolerance = {1, 0};
        CollatorHolder holder(property);
        ASSERT_NE(nullptr, holder.collator);
        PRESCstReaderCollator *collator = holder.collator;
        collator->lastSourceTimestamp = {100, 0};
        collator->lastSourceWriterGuid.objectId = 5;
        PRESCstReaderCollatorKeyedEntry *keyed = holder.instance(1);
        keyed->lastSourceTimestamp = {100, 0};
        keyed->instanceEntry->lastSourceTimestampWriterGuid.objectId = 5;
        PRESCstReaderCollatorEntry entry;
        memset(&entry, 0, sizeof(entry));
        entry.hasWriter = c.hasWriter;
        entry.writerGuid.objectId = c.writer;
        EXPECT_EQ(c.accepted,
                  PRESCstReaderCollator_acceptBySourceTimestamp(collator, &entry, &c.stamp, &c.reception) != 0)
            << c.what;
        EXPECT_EQ(c.accepted, PRESCstReaderCollator_acceptInstanceBySourceTimestamp(
                                  collator, keyed->instanceEntry, &entry, &c.stamp, &c.reception) != 0)
            << c.what;
    }
}

TEST(PRESCstReaderCollatorReadCondition, InfiniteToleranceNeverRefusesAStampAhead)
{
    CollatorHolder holder(CollatorFixture_property());
    ASSERT_NE(nullptr, holder.collator);
    holder.collator->property.destinationOrder.sourceTimestampTolerance = {QEL_NTP_TIME_SEC_MAX, 0};
    PRESCstReaderCollatorEntry entry;
    memset(&entry, 0, sizeof(entry));
    QELNtpTime stamp = {1000000, 0};
    QELNtpTime reception = {1, 0};
    EXPECT_TRUE(PRESCstReaderCollator_acceptBySourceTimestamp(holder.collator, &entry, &stamp, &reception));
}

TEST(PRESCstReaderCollatorReadCondition, NotAliveSampleJoinsItsInstanceThePolledListAndTheUnreadClass)
{
    ReadConditionFixture fixture;
    ASSERT_NE(nullptr, fixture.instance);
    PRESCstReaderCollator *collator = fixture.holder.collator;
    PRESCstReaderCollatorInstanceEntry *instance = fixture.instance;
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_DISPOSED;
    instance->disposedGenerationCount = 3;
    MIGRtpsGuid writer;
    memset(&writer, 0, sizeof(writer));
    writer.objectId = 0x102;
    QELNtpTime source = {50, 0};
    QELNtpTime reception = {51, 0};
    PRESCstReaderCollatorEntry *entry = PRESCstReaderCollator_addNotAliveSample(
        collator, instance, nullptr, &source, &reception, &reception, &writer, &writer, nullptr, nullptr);
    ASSERT_NE(nullptr, entry);
    fixture.entries.push_back(entry);
    EXPECT_EQ(collator->sharedSample, entry->firstSample.userSample);
    EXPECT_EQ(-1, entry->sn.high);
    EXPECT_TRUE(MIGRtpsGuid_equals(&entry->writerGuid, &writer));
    EXPECT_EQ(3, entry->disposedGenerationCount);
    EXPECT_EQ(1, instance->entryCount);
    EXPECT_EQ(entry, instance->lastEntry);
    EXPECT_EQ(entry, collator->entryListHead);
    EXPECT_EQ(entry, collator->entryIterator);
    EXPECT_EQ(50, collator->lastSourceTimestamp.sec);
    EXPECT_EQ(PRES_CST_READER_COLLATOR_KEY_HASH_KIND_XCDR, entry->keyHash.kind);
    EXPECT_EQ(1u << 5, PRESCstReaderCollator_getReadStateMask(collator));
    EXPECT_EQ(1u, collator->sampleCounter);
    EXPECT_EQ(0, collator->cachedSampleCount);
    collator->entryListHead = nullptr;
    collator->entryListTail = nullptr;
}

} // namespace
