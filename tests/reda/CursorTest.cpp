#include <atomic>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "TableFixture.h"

class CursorTest : public TableFixture {
protected:
    void SetUp() override
    {
        TableFixture::SetUp();
        REDAHashDefinition hash = {REDAHashedSkiplist_hashInt, 4};
        ASSERT_NE(nullptr, makeTable("cursors", &hash));
        writer = bind(worker);
        ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    }
    /* A record with a record area and read-write content {a, b}. */
    void insertWithArea(uint32_t key, int32_t a, int32_t b)
    {
        ReadWrite content = {a, b};
        int32_t readOnly = (int32_t)key * 10;
        ASSERT_TRUE(REDACursor_assertRecordWithReadWriteArea(writer, nullptr, nullptr, nullptr, &key, &readOnly,
                                                             &content, recordArea));
    }
    REDACursor *writer = nullptr;
};

TEST_F(CursorTest, EmptyTableWalk)
{
    REDACursor_gotoTop(writer);
    EXPECT_FALSE(REDACursor_gotoNext(writer));
    EXPECT_EQ(0u, writer->flags & REDA_CURSOR_FLAG_POSITIONED);
}

TEST_F(CursorTest, WalkVisitsBucketByBucketInKeyOrder)
{
    const uint32_t KEYS[] = {9, 4, 13, 2, 5, 8, 1};
    for (uint32_t key : KEYS) {
        insert(writer, key);
    }
    EXPECT_EQ((std::vector<uint32_t>{4, 8, 1, 5, 9, 13, 2}), walk(writer));
    EXPECT_EQ(7, REDACursor_getTableRecordCount(writer));
}

TEST_F(CursorTest, RemovingTheCurrentRecordWhileWalking)
{
    const uint32_t KEYS[] = {1, 5, 9};
    for (uint32_t key : KEYS) {
        insert(writer, key);
    }
    REDACursor_gotoTop(writer);
    ASSERT_TRUE(REDACursor_gotoNext(writer));
    ASSERT_TRUE(REDACursor_gotoNext(writer));
    EXPECT_EQ(5u, *(uint32_t *)REDACursor_getKey(writer));
    ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, nullptr));
    ASSERT_TRUE(REDACursor_gotoNext(writer));
    EXPECT_EQ(9u, *(uint32_t *)REDACursor_getKey(writer));
    EXPECT_EQ((std::vector<uint32_t>{1, 9}), walk(writer));
}

TEST_F(CursorTest, KeyPositioning)
{
    const uint32_t KEYS[] = {4, 12, 20};
    for (uint32_t key : KEYS) {
        insert(writer, key);
    }
    uint32_t key = 12;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    EXPECT_EQ(120, *(int32_t *)REDACursor_getReadOnlyArea(writer));
    int32_t reason = 0;
    key = 8; /* same bucket as 4, 12, 20 */
    EXPECT_FALSE(REDACursor_gotoKeyEqual(writer, &reason, &key));
    EXPECT_EQ(0x2042C03, reason);
    EXPECT_EQ(0u, writer->flags & REDA_CURSOR_FLAG_POSITIONED);
    ASSERT_TRUE(REDACursor_gotoKeyLargerOrEqual(writer, nullptr, &key));
    EXPECT_EQ(12u, *(uint32_t *)REDACursor_getKey(writer));
    key = 24;
    reason = 0;
    EXPECT_FALSE(REDACursor_gotoKeyLargerOrEqual(writer, &reason, &key));
    EXPECT_EQ(0x2042C03, reason);
}

TEST_F(CursorTest, StaleWeakReferenceEvenAfterSlotReuse)
{
    uint32_t key = 3;
    int32_t readOnly = 30;
    REDAWeakReference reference;
    ASSERT_TRUE(REDACursor_assertRecord(writer, nullptr, nullptr, &reference, &key, &readOnly));
    REDAWeakReference existing;
    ASSERT_TRUE(REDACursor_getExistingWeakReference(writer, nullptr, &existing));
    EXPECT_EQ(0, REDAWeakReference_compare(&reference, &existing));
    ASSERT_TRUE(REDACursor_gotoWeakReference(writer, nullptr, &reference));
    EXPECT_EQ(3u, *(uint32_t *)REDACursor_getKey(writer));

    ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, nullptr));
    int32_t reason = 0;
    EXPECT_FALSE(REDACursor_gotoWeakReference(writer, &reason, &reference));
    EXPECT_EQ(0x2042C07, reason);

    /* New records until one reuses the slot: the old reference stays stale. */
    REDAWeakReference fresh = REDA_WEAK_REFERENCE_INITIALIZER;
    for (uint32_t k = 100; k < 2200 && fresh.slot != reference.slot; ++k) {
        ASSERT_TRUE(REDACursor_assertRecord(writer, nullptr, nullptr, &fresh, &k, &readOnly));
    }
    ASSERT_EQ(reference.slot, fresh.slot);
    reason = 0;
    EXPECT_FALSE(REDACursor_gotoWeakReference(writer, &reason, &reference));
    EXPECT_EQ(0x2042C07, reason);
    EXPECT_TRUE(REDACursor_gotoWeakReference(writer, nullptr, &fresh));
}

/* A cursor still standing on a record it removed gets no reference to it: the record is freed by the next
 * clean-up, and a reference handed out now would lead there. */
TEST_F(CursorTest, RemovedRecordGivesNoWeakReference)
{
    const uint32_t KEYS[] = {3, 7};
    for (uint32_t key : KEYS) {
        insert(writer, key);
    }
    uint32_t key = 3;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, nullptr));
    REDAWeakReference reference = REDA_WEAK_REFERENCE_INITIALIZER;
    int32_t reason = 0;
    EXPECT_FALSE(REDACursor_getWeakReference(writer, &reason, &reference));
    EXPECT_EQ(0x2042C0A, reason);
    REDACursor_finish(writer);
    ASSERT_TRUE(REDATable_cleanup(table, nullptr, worker));
    EXPECT_EQ(std::vector<uint32_t>{3}, finalizedKeys);

    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    reason = 0;
    EXPECT_FALSE(REDACursor_gotoWeakReference(writer, &reason, &reference));
    EXPECT_EQ(0x2042C07, reason);
    EXPECT_EQ((std::vector<uint32_t>{7}), walk(writer));
}

/*
 * A reference followed without any lock while another worker removes its record: every attempt either reaches the
 * record it names or is told the reference is stale, never a failure without a reason (the removal caught between
 * its epoch and its record) and never another record.
 */
TEST_F(CursorTest, ReferenceFollowedWhileItsRecordIsRemovedIsReachedOrStale)
{
    const uint32_t kMinRecords = 50000;
    const uint32_t kMaxRecords = 500000;
    const long kAttempts = 10000;
    std::vector<REDAWeakReference> references(kMaxRecords + 1);
    std::atomic<uint32_t> published{0};
    std::atomic<bool> done{false};
    std::atomic<long> attempts{0};
    long withoutReason = 0;
    long otherRecord = 0;
    REDACursor *reader = bind(other);
    ASSERT_TRUE(REDACursor_startAndResetFlags(reader, nullptr)); /* started throughout: no removed record is freed */
    std::thread thread([&] {
        while (!done.load(std::memory_order_relaxed)) {
            const uint32_t key = published.load(std::memory_order_acquire);
            if (key == 0) {
                continue;
            }
            int32_t reason = 0;
            if (REDACursor_gotoWeakReference(reader, &reason, &references[key])) {
                otherRecord += (reader->current == nullptr || *(uint32_t *)REDACursor_getKey(reader) != key) ? 1 : 0;
            } else {
                withoutReason += (reason != 0x2042C07) ? 1 : 0;
            }
            attempts.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int32_t readOnly = 1;
    uint32_t key = 1;
    for (; key <= kMaxRecords && (key <= kMinRecords || attempts.load(std::memory_order_relaxed) < kAttempts); ++key) {
        ASSERT_TRUE(REDACursor_assertRecord(writer, nullptr, nullptr, &references[key], &key, &readOnly));
        published.store(key, std::memory_order_release);
        ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, nullptr));
    }
    done = true;
    thread.join();
    EXPECT_GE(attempts.load(), kAttempts);
    EXPECT_EQ(0, withoutReason) << "of " << attempts.load() << " attempts";
    EXPECT_EQ(0, otherRecord) << "of " << attempts.load() << " attempts";
    REDACursor_finish(reader);
}

TEST_F(CursorTest, ReadWriteContentAndVersions)
{
    insertWithArea(1, 11, 12);
    uint32_t key = 1;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    EXPECT_EQ(recordArea, REDACursor_getRecordExclusiveArea(writer));
    EXPECT_EQ(1, recordArea->refCount);
    ReadWrite copy = {};
    ASSERT_TRUE(REDACursor_copyReadWriteArea(writer, nullptr, &copy, sizeof(copy), 0, QEL_TRUE));
    EXPECT_EQ(11, copy.a);
    EXPECT_EQ(12, copy.b);
    const uint32_t version = REDATable_getRecordAdmin(table, writer->current->userData)->readWriteVersion;
    EXPECT_NE(0u, version);

    ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(writer, nullptr);
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(0u, REDATable_getRecordAdmin(table, writer->current->userData)->readWriteVersion);
    area->b = 99;
    ASSERT_TRUE(REDACursor_finishReadWriteArea(writer));
    EXPECT_EQ(version + 1, REDATable_getRecordAdmin(table, writer->current->userData)->readWriteVersion);
    int32_t b = 0;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(writer, nullptr, &b, sizeof(b), offsetof(ReadWrite, b), QEL_TRUE));
    EXPECT_EQ(99, b);
}

/* While it modifies, the writer reads its own pending content, even without waiting; nobody else is let in. */
TEST_F(CursorTest, TheModifyingCursorCopiesItsOwnPendingContent)
{
    insertWithArea(1, 11, 12);
    uint32_t key = 1;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(writer, nullptr);
    ASSERT_NE(nullptr, area);
    area->a = 77;
    int32_t a = 0;
    ASSERT_TRUE(REDACursor_copyReadWriteArea(writer, nullptr, &a, sizeof(a), offsetof(ReadWrite, a), QEL_TRUE));
    EXPECT_EQ(77, a);
    ASSERT_TRUE(REDACursor_finishReadWriteArea(writer));
    ReadWrite copy = {};
    ASSERT_TRUE(REDACursor_copyReadWriteArea(writer, nullptr, &copy, sizeof(copy), 0, QEL_TRUE));
    EXPECT_EQ(77, copy.a);
    EXPECT_EQ(12, copy.b);
}

TEST_F(CursorTest, SameWorkersSecondCursorIsRefusedTheHeldArea)
{
    insertWithArea(2, 0, 0);
    REDACursor *second = bind(worker);
    ASSERT_TRUE(REDACursor_startAndResetFlags(second, nullptr));
    uint32_t key = 2;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(second, nullptr, &key));
    ASSERT_NE(nullptr, REDACursor_modifyReadWriteArea(writer, nullptr));
    LogCapture log;
    int32_t reason = 0;
    EXPECT_EQ(nullptr, REDACursor_modifyReadWriteArea(second, &reason));
    EXPECT_EQ(0x2042C0A, reason);
    EXPECT_TRUE(log.contains("!freeze read write area\n"));
    EXPECT_EQ(0u, second->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD);
    /* A copy without waiting fails while the modification is in progress. */
    ReadWrite copy;
    EXPECT_FALSE(REDACursor_copyReadWriteArea(second, nullptr, &copy, sizeof(copy), 0, QEL_TRUE));
    REDACursor_finish(second);
}

TEST_F(CursorTest, ModifyingAnotherRecordOfAHeldAreaReentersIt)
{
    /* Two records share the area: the second modify enters it again, and each finish leaves once. */
    insertWithArea(5, 0, 0);
    insertWithArea(6, 0, 0);
    REDACursor *second = bind(worker);
    ASSERT_TRUE(REDACursor_startAndResetFlags(second, nullptr));
    uint32_t first = 5, other = 6;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &first));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(second, nullptr, &other));
    REDARecordAdmin *otherAdmin = REDATable_getRecordAdmin(table, second->current->userData);
    const uint32_t version = otherAdmin->readWriteVersion;
    ASSERT_NE(nullptr, REDACursor_modifyReadWriteArea(writer, nullptr));
    EXPECT_EQ(1, recordArea->enterCount);
    ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(second, nullptr);
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(2, recordArea->enterCount);
    EXPECT_EQ(second, otherAdmin->readWriteOwner);
    EXPECT_NE(0u, second->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD);
    EXPECT_EQ(0u, otherAdmin->readWriteVersion);
    area->a = 7;
    ASSERT_TRUE(REDACursor_finishReadWriteArea(second));
    EXPECT_EQ(1, recordArea->enterCount);
    EXPECT_EQ(nullptr, otherAdmin->readWriteOwner);
    EXPECT_EQ(0u, second->flags & REDA_CURSOR_FLAG_READ_WRITE_HELD);
    EXPECT_EQ(version + 1, otherAdmin->readWriteVersion);
    /* The same cursor modifying again while it holds the record: one more entry, still the owner. */
    ASSERT_EQ((void *)area, REDACursor_modifyReadWriteArea(second, nullptr));
    ASSERT_EQ((void *)area, REDACursor_modifyReadWriteArea(second, nullptr));
    EXPECT_EQ(3, recordArea->enterCount);
    EXPECT_EQ(second, otherAdmin->readWriteOwner);
    ASSERT_TRUE(REDACursor_finishReadWriteArea(second));
    ASSERT_TRUE(REDACursor_finishReadWriteArea(second));
    EXPECT_EQ(1, recordArea->enterCount);
    EXPECT_NE(0u, otherAdmin->readWriteVersion);
    EXPECT_EQ(worker, recordArea->owner);
    ASSERT_TRUE(REDACursor_finishReadWriteArea(writer));
    EXPECT_EQ(nullptr, recordArea->owner);
    EXPECT_EQ(0, recordArea->enterCount);
    EXPECT_EQ(TABLE_LEVEL, worker->level);
    REDACursor_finish(second);
}

TEST_F(CursorTest, OtherWorkerWaitsAndCopiesTheFinishedContent)
{
    insertWithArea(3, 1, 1);
    uint32_t key = 3;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(writer, nullptr);
    ASSERT_NE(nullptr, area);
    REDACursor *reader = bind(other);
    ASSERT_TRUE(REDACursor_startAndResetFlags(reader, nullptr));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(reader, nullptr, &key));
    std::atomic<bool> copied{false};
    ReadWrite seen = {};
    std::thread thread([&] {
        copied = REDACursor_copyReadWriteArea(reader, nullptr, &seen, sizeof(seen), 0, QEL_FALSE) != 0;
    });
    area->a = 41;
    area->b = 42;
    REDACursor_finish(writer); /* releases the read-write area, then the table */
    thread.join();
    EXPECT_TRUE(copied);
    EXPECT_EQ(41, seen.a);
    EXPECT_EQ(42, seen.b);
    EXPECT_EQ(0, worker->level);
    REDACursor_finish(reader);
}

/*
 * A copy that does not wait reads the area without its exclusive area and keeps what it read only when the
 * record's version did not move meanwhile: while another worker modifies the record again and again, every copy
 * holds one modification's content, never the halves of two.
 */
TEST_F(CursorTest, CopiesTakenWhileAnotherWorkerModifiesAreNeverTorn)
{
    insertWithArea(7, 0, 0);
    uint32_t key = 7;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    REDACursor *reader = bind(other);
    ASSERT_TRUE(REDACursor_startAndResetFlags(reader, nullptr));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(reader, nullptr, &key));
    std::atomic<bool> done{false};
    std::atomic<long> copies{0};
    long torn = 0;
    std::thread thread([&] {
        while (!done.load(std::memory_order_relaxed)) {
            ReadWrite seen = {};
            if (REDACursor_copyReadWriteArea(reader, nullptr, &seen, sizeof(seen), 0, QEL_FALSE)) {
                copies.fetch_add(1, std::memory_order_relaxed);
                torn += seen.a != seen.b ? 1 : 0;
            }
        }
    });
    /*
     * At least this many modifications, and on until the reader has copied a few times: on a loaded host the
     * reader's thread may start only after the minimum is done.
     */
    const int32_t kModifications = 20000;
    const int32_t kMaxModifications = 20000000;
    const long kCopies = 100;
    int32_t modified = 0;
    while (modified < kModifications ||
           (copies.load(std::memory_order_relaxed) < kCopies && modified < kMaxModifications)) {
        ++modified;
        ReadWrite *area = (ReadWrite *)REDACursor_modifyReadWriteArea(writer, nullptr);
        ASSERT_NE(nullptr, area);
        __atomic_store_n(&area->a, modified, __ATOMIC_RELAXED);
        /* A window between the two halves, for a copy to fall into. */
        for (int spin = 0; spin < 50; ++spin) {
            __atomic_signal_fence(__ATOMIC_SEQ_CST);
        }
        __atomic_store_n(&area->b, modified, __ATOMIC_RELAXED);
        ASSERT_TRUE(REDACursor_finishReadWriteArea(writer));
    }
    done = true;
    thread.join();
    EXPECT_GE(copies.load(), kCopies);
    EXPECT_EQ(0, torn) << "of " << copies.load() << " copies";
    ReadWrite last = {};
    ASSERT_TRUE(REDACursor_copyReadWriteArea(reader, nullptr, &last, sizeof(last), 0, QEL_TRUE));
    EXPECT_EQ(modified, last.a);
    EXPECT_EQ(modified, last.b);
    REDACursor_finish(reader);
}

TEST_F(CursorTest, FinishReleasesReadWriteAreaThenTable)
{
    insertWithArea(4, 0, 0);
    uint32_t key = 4;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    ASSERT_NE(nullptr, REDACursor_modifyReadWriteArea(writer, nullptr));
    EXPECT_EQ(RECORD_LEVEL, worker->level);
    REDACursor_finish(writer);
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(REDA_CURSOR_FLAG_BOUND, writer->flags);
    EXPECT_EQ(0u, writer->epoch);
    EXPECT_EQ(nullptr, REDATable_getRecordAdmin(table, writer->current->userData)->readWriteOwner);
}

TEST_F(CursorTest, AssertAndModifyZeroesANewArea)
{
    uint32_t key = 6;
    int32_t readOnly = 60;
    QELBool existed = QEL_TRUE;
    REDAWeakReference reference;
    ReadWrite *area = (ReadWrite *)REDACursor_assertAndModifyReadWriteArea(writer, nullptr, &existed, &reference, &key,
                                                                          &readOnly, recordArea);
    ASSERT_NE(nullptr, area);
    EXPECT_FALSE(existed);
    EXPECT_EQ(0, area->a);
    EXPECT_EQ(0x1Fu, writer->flags);
    EXPECT_NE(-1, reference.slot);
    area->a = 5;
    REDACursor_finish(writer);
    EXPECT_EQ(0, worker->level);

    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    area = (ReadWrite *)REDACursor_assertAndModifyReadWriteArea(writer, nullptr, &existed, nullptr, &key, &readOnly,
                                                               recordArea);
    ASSERT_NE(nullptr, area);
    EXPECT_TRUE(existed);
    EXPECT_EQ(5, area->a);
    REDACursor_finish(writer);

    /* A different record area for the same key is refused: the table stays locked, nothing else held. */
    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    REDAExclusiveArea *another = REDAWorkerFactory_createExclusiveArea(factory, RECORD_LEVEL + 1);
    int32_t reason = 0;
    EXPECT_EQ(nullptr, REDACursor_assertAndModifyReadWriteArea(writer, &reason, &existed, nullptr, &key, &readOnly,
                                                               another));
    EXPECT_EQ(0x2042C09, reason);
    EXPECT_EQ(0xBu, writer->flags);
    EXPECT_EQ(TABLE_LEVEL, worker->level);
    REDACursor_finish(writer);
    REDAWorkerFactory_destroyExclusiveArea(factory, another);
}

TEST_F(CursorTest, UnbindTakesTheCursorOffTheList)
{
    REDACursor *extra = bind(other);
    EXPECT_EQ(2, REDAInlineList_getSize(&table->cursors));
    REDACursor_unbind(extra, other);
    EXPECT_EQ(1, REDAInlineList_getSize(&table->cursors));
    EXPECT_EQ(0u, extra->flags);
    EXPECT_EQ(nullptr, extra->table);
}
