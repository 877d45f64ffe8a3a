#include <gtest/gtest.h>

#include <string>

#include "reda/FastBufferPool.h"

#include "pres/readerqueue/CollatorQueueFixture.h"
#include "pres/readerqueue/VirtualWriterFixture.h"

namespace {

/* Instances A (one sample), B (two) and C (one), polled in the order a1 c1 b1 b2. */
struct CollatorDropTest_Queue {
    CollatorHolder holder{CollatorFixture_property()};
    PRESCstReaderCollator *collator = holder.collator;

    CollatorDropTest_Queue()
    {
        PRESCstReaderCollatorInstanceEntry *a = alive(0x10);
        PRESCstReaderCollatorInstanceEntry *b = alive(0x20);
        PRESCstReaderCollatorInstanceEntry *c = alive(0x30);
        admit(a, 'a');
        admit(c, 'c');
        admit(b, 'b');
        admit(b, 'B');
    }
    PRESCstReaderCollatorInstanceEntry *alive(uint8_t key)
    {
        PRESCstReaderCollatorInstanceEntry *instance = holder.instance(key)->instanceEntry;
        instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
        instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
        return instance;
    }
    void admit(PRESCstReaderCollatorInstanceEntry *instance, char name)
    {
        const QELNtpTime base = {1, 0};
        PRESCstReaderCollatorEntry *entry = CollatorQueueFixture_admit(collator, instance, nullptr, base);
        entry->sn.low = (uint32_t)name;
    }
    /* The application holds the named entry's sample on loan, or gives back every loan of the polled entries. */
    void lend(char name, int32_t count)
    {
        for (PRESCstReaderCollatorEntry *entry = collator->entryListHead; entry != nullptr; entry = entry->nextPolled) {
            if (name == 0 || (char)entry->sn.low == name) {
                entry->loanCount = count;
                entry->firstSample.loanCount = count;
            }
        }
    }
    /* The names of the polled entries, oldest first. */
    std::string polled() const
    {
        std::string names;
        for (const PRESCstReaderCollatorEntry *entry = collator->entryListHead; entry != nullptr;
             entry = entry->nextPolled) {
            names += (char)entry->sn.low;
        }
        return names;
    }
};

TEST(PRESCstReaderCollatorDrop, TheIncomingInstanceFirstThenInstancesWithMoreThenAny)
{
    struct Case {
        uint8_t incoming; /* 0: no key hash */
        int32_t wanted;
        QELBool result;
        int32_t dropped;
        const char *left;
        const char *loaned = ""; /* the entries whose sample the application holds on loan */
    };
    const Case cases[] = {
        {0x10, 1, QEL_TRUE, 1, "cbB"}, /* its own oldest */
        {0x20, 1, QEL_TRUE, 1, "acB"},
        {0x40, 1, QEL_TRUE, 1, "acB"}, /* unknown instance: one that keeps more than one */
        {0, 1, QEL_TRUE, 1, "acB"},
        {0x40, 3, QEL_TRUE, 3, "B"},    /* then any, oldest first */
        {0x30, 2, QEL_FALSE, 1, "abB"}, /* its own entry ends the call */
        {0x40, 5, QEL_FALSE, 4, ""},
        /* A sample on loan frees no room: it stays, and the next in the order goes. */
        {0x10, 1, QEL_TRUE, 1, "acB", "a"},
        {0x40, 4, QEL_FALSE, 2, "ab", "ab"},
        {0x20, 1, QEL_FALSE, 0, "acbB", "acbB"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.incoming) + "/" + std::to_string(c.wanted) + " on loan: " + c.loaned);
        CollatorDropTest_Queue queue;
        ASSERT_EQ("acbB", queue.polled());
        ASSERT_EQ(4, queue.collator->cachedSampleCount);
        for (const char *name = c.loaned; *name != 0; ++name)
            queue.lend(*name, 1);
        PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(c.incoming, c.incoming == 0 ? 0 : 16);
        uint32_t mask = 0;
        int32_t dropped = -1;
        EXPECT_EQ(c.result, PRESCstReaderCollator_dropCollatorEntries(queue.collator, &mask, nullptr, &dropped,
                                                                      &keyHash, c.wanted, QEL_FALSE));
        EXPECT_EQ(c.dropped, dropped);
        EXPECT_EQ(c.left, queue.polled());
        const int32_t left = (int32_t)strlen(c.left);
        EXPECT_EQ(left, queue.collator->cachedSampleCount);
        EXPECT_EQ(left, queue.collator->entrySampleCount);
        EXPECT_EQ(queue.collator->readStateMask, mask);
        EXPECT_EQ(left == 0, mask == 0);
        queue.lend(0, 0);
    }
}

TEST(PRESCstReaderCollatorDrop, ABatchDropsOnlyFromTheOldestEntryOfItsInstance)
{
    CollatorDropTest_Queue queue;
    PRESCstReaderCollator *collator = queue.collator;
    /* b's entry gets a second sample, as a batch would. */
    PRESCstReaderCollatorEntry *b = collator->entryListHead->nextPolled->nextPolled;
    PRESCstReaderCollatorSample *second =
        static_cast<PRESCstReaderCollatorSample *>(REDAFastBufferPool_getBuffer(collator->samplePool, -1));
    ASSERT_NE(nullptr, second);
    memset(second, 0, sizeof(*second));
    second->entry = b;
    second->hasData = QEL_TRUE;
    second->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    REDAInlineList_addNodeToBackEA(&b->samples, &second->node);
    ++collator->cachedSampleCount;
    ++collator->entrySampleCount;
    ++b->instanceEntry->entryCount;
    ++b->instanceEntry->sampleCount;
    ++b->instanceEntry->historyCount;

    PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(0x20);
    int32_t dropped = 0;
    EXPECT_FALSE(
        PRESCstReaderCollator_dropCollatorEntries(collator, nullptr, nullptr, &dropped, &keyHash, 3, QEL_TRUE));
    EXPECT_EQ(2, dropped);
    EXPECT_EQ("acB", queue.polled());
    EXPECT_EQ(3, collator->cachedSampleCount);
}

TEST(PRESCstReaderCollatorDrop, ADroppedLastSampleOfAnInstanceWithoutWritersRemovesIt)
{
    CollatorDropTest_Queue queue;
    PRESCstReaderCollator *collator = queue.collator;
    PRESCstReaderCollatorInstanceEntry *a = collator->entryListHead->instanceEntry;
    PRESCstReaderCollator_xferInstanceStateInReadConditionCount(
        collator, a, a->viewState, PRES_CST_READER_COLLATOR_INSTANCE_STATE_NO_WRITERS, nullptr, "test");
    PRESCstReaderCollatorKeyHash keyHash = CollatorFixture_keyHash(0x10);
    EXPECT_TRUE(PRESCstReaderCollator_dropCollatorEntries(collator, nullptr, nullptr, nullptr, &keyHash, 1, QEL_FALSE));
    EXPECT_EQ(2, collator->registeredInstanceCount);
    EXPECT_EQ(nullptr, PRESCstReaderCollator_findKeyedEntry(collator, &keyHash));
}

TEST(PRESCstReaderCollatorDrop, ADroppedSampleNeverReadIsAcknowledgedForTheApplication)
{
    PRESReaderQueueVirtualWriterListProperty listProperty = VirtualWriterFixture_property();
    listProperty.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    VirtualWriterListHolder writers(listProperty);
    PRESCstReaderCollatorProperty property = CollatorFixture_property();
    property.reliability.acknowledgmentKind = PRES_READER_QUEUE_APPLICATION_EXPLICIT_ACKNOWLEDGMENT;
    CollatorHolder holder(property, writers.list);
    PRESCstReaderCollator *collator = holder.collator;
    ASSERT_NE(nullptr, collator);
    collator->virtualReader = writers.reader;
    PRESReaderQueueVirtualWriter *writer = writers.writer(1);
    ASSERT_NE(nullptr, writer);
    PRESCstReaderCollatorInstanceEntry *instance = holder.instance(1)->instanceEntry;
    instance->viewState = PRES_CST_READER_COLLATOR_VIEW_STATE_NEW;
    instance->instanceState = PRES_CST_READER_COLLATOR_INSTANCE_STATE_ALIVE;
    const QELNtpTime base = {1, 0};
    for (int64_t sn = 1; sn <= 2; ++sn) {
        PRESCstReaderCollatorEntry *entry = CollatorQueueFixture_admit(collator, instance, nullptr, base);
        ASSERT_NE(nullptr, entry);
        entry->autoAcknowledge = QEL_TRUE;
        entry->originalWriterGuid = writer->virtualGuid;
        entry->writerVirtualGuid = writer->virtualGuid;
        entry->firstSample.virtualSn = VirtualWriterFixture_sn(sn);
        entry->firstSample.sampleState =
            sn == 1 ? PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ : PRES_READER_QUEUE_SAMPLE_STATE_READ;
    }
    EXPECT_TRUE(PRESCstReaderCollator_dropCollatorEntries(collator, nullptr, nullptr, nullptr, nullptr, 2, QEL_FALSE));
    for (int64_t sn = 1; sn <= 2; ++sn) {
        SCOPED_TRACE(sn);
        const REDASequenceNumber number = VirtualWriterFixture_sn(sn);
        QELBool newly = QEL_FALSE;
        ASSERT_TRUE(PRESCstReaderCollator_acknowledgeVirtualSample(collator, &newly, writer, &writer->virtualGuid,
                                                                   &number, nullptr, 0));
        EXPECT_EQ(sn == 2, (bool)newly); /* only the read one was still unacknowledged */
    }
}

TEST(PRESCstReaderCollatorDrop, PruningALoanedEntryOnlyEmptiesItOfTheSamplesNotOnLoan)
{
    CollatorDropTest_Queue queue;
    PRESCstReaderCollator *collator = queue.collator;
    PRESCstReaderCollatorEntry *a = collator->entryListHead;
    PRESCstReaderCollatorSample *loaned =
        static_cast<PRESCstReaderCollatorSample *>(REDAFastBufferPool_getBuffer(collator->samplePool, -1));
    ASSERT_NE(nullptr, loaned);
    memset(loaned, 0, sizeof(*loaned));
    loaned->entry = a;
    loaned->sampleState = PRES_READER_QUEUE_SAMPLE_STATE_NOT_READ;
    loaned->loanCount = 1;
    REDAInlineList_addNodeToBackEA(&a->samples, &loaned->node);
    ++collator->cachedSampleCount;
    ++collator->entrySampleCount;
    ++a->instanceEntry->entryCount;
    ++a->instanceEntry->sampleCount;
    ++a->instanceEntry->historyCount;
    a->loanCount = 1;
    a->expirationTime = {5, 0};

    const QELNtpTime now = {5, 0};
    EXPECT_TRUE(PRESCstReaderCollator_pruneAndUpdate(collator, &now, 1, QEL_FALSE, nullptr, 0, nullptr, QEL_TRUE,
                                                     nullptr, nullptr));
    EXPECT_EQ("cbB", queue.polled());
    EXPECT_TRUE(a->isRemoved);
    EXPECT_TRUE(loaned->isRemoved);
    EXPECT_EQ(0, REDAInlineList_getSize(&a->samples));
    EXPECT_EQ(nullptr, a->firstSample.userSample); /* given back to the type plug-in */
    EXPECT_EQ(4, collator->cachedSampleCount);     /* the loaned one is still held */
    EXPECT_EQ(3, collator->entrySampleCount);

    /* What finishing the loan does. */
    loaned->loanCount = 0;
    PRESCstReaderCollator_returnQueueSample(collator, a, loaned);
    PRESCstReaderCollator_returnCollatorEntry(collator, a);
}

TEST(PRESCstReaderCollatorDrop, ReleasingAnEntryListFromAnEntryReturnsTheRestAndLeavesTheWriterOrder)
{
    for (int from : {-1, 1}) {
        SCOPED_TRACE(from);
        CollatorHolder holder(CollatorFixture_property());
        PRESCstReaderCollator *collator = holder.collator;
        ASSERT_NE(nullptr, collator);
        int32_t reason = 0;
        MIGRtpsGuid guid = {{1, 2, 3}, 0x102};
        REDASequenceNumber firstSn;
        QELNtpTime lifespan = QEL_NTP_TIME_INFINITE_INITIALIZER;
        PRESCstReaderCollatorEntityName name = {"writer", nullptr};
        PRESCstReaderCollatorRemoteWriterQueue *writer = PRESCstReaderCollator_getRemoteWriterQueue(
            collator, &reason, &firstSn, &guid, &guid, nullptr, &lifespan, 0, 0, &name,
            PRES_READER_QUEUE_RELIABILITY_RELIABLE, nullptr, QEL_FALSE, 0, QEL_FALSE);
        ASSERT_NE(nullptr, writer);
        REDAInlineList list;
        REDAInlineList_init(&list);
        PRESCstReaderCollatorEntry *entries[3];
        for (uint32_t i = 0; i < 3; ++i) {
            entries[i] = PRESCstReaderCollator_getCollatorEntry(collator, &reason, QEL_TRUE, QEL_TRUE, QEL_FALSE,
                                                                QEL_TRUE, QEL_TRUE);
            ASSERT_NE(nullptr, entries[i]);
            entries[i]->sn.high = 0;
            entries[i]->sn.low = i + 1;
            QELBool existed = QEL_FALSE;
            ASSERT_NE(nullptr, REDASkiplist_assertNodeEA(&writer->entries, &existed, entries[i], 0, 0));
            REDAInlineList_addNodeToBackEA(&list, &entries[i]->instanceEntryNode);
        }
        ASSERT_EQ(3, collator->cachedSampleCount);
        PRESCstReaderCollator_releaseEntryList(collator, &list, from < 0 ? nullptr : entries[from], writer);
        const int32_t kept = from < 0 ? 0 : from;
        EXPECT_EQ(kept, REDAInlineList_getSize(&list));
        EXPECT_EQ(kept, writer->entries.nodeCount);
        EXPECT_EQ(kept, collator->cachedSampleCount);
        PRESCstReaderCollator_releaseEntryList(collator, &list, nullptr, writer);
        EXPECT_EQ(0, writer->entries.nodeCount);
    }
}

} // namespace
