#include <string>

#include "LogCapture.h"
#include "TableFixture.h"

TEST_F(TableFixture, NameIsCutTo80Characters)
{
    std::string longName(100, 'n');
    ASSERT_NE(nullptr, makeTable(longName.c_str()));
    EXPECT_EQ(std::string(80, 'n'), table->name);
    EXPECT_EQ(3u, table->epoch);
    EXPECT_EQ(1, tableArea->refCount);
    EXPECT_EQ(1, databaseArea->refCount);
    EXPECT_EQ(2, REDATable_getRecordAllocatorProperty(table)->initial);
    REDATable_delete(table);
    table = nullptr;
    ASSERT_NE(nullptr, makeTable(nullptr));
    EXPECT_STREQ("", table->name);
}

TEST_F(TableFixture, TableAreaMustBeBelowTheDatabaseArea)
{
    LogCapture log;
    REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
    REDATable *wrong = REDATable_new("t", &keyType, nullptr, nullptr, nullptr, &description, &growth, manager,
                                     databaseArea, tableArea, nullptr, nullptr, nullptr, nullptr, nullptr, worker);
    EXPECT_EQ(nullptr, wrong);
    EXPECT_TRUE(log.contains("deadlock risk"));
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(0, tableArea->refCount);
}

TEST_F(TableFixture, AssertingTwiceAndMismatches)
{
    makeTable("t");
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, tableArea));
    uint32_t key = 5;
    int32_t readOnly = 50;
    QELBool existed = QEL_TRUE;
    REDASkiplistNode *node = REDATable_assertRecordTableEA(table, nullptr, &existed, &key, &readOnly, recordArea);
    ASSERT_NE(nullptr, node);
    EXPECT_FALSE(existed);
    EXPECT_EQ(1, recordArea->refCount);
    EXPECT_EQ(50, *(int32_t *)REDATable_getReadOnlyArea(table, node->userData));
    EXPECT_EQ(node, REDATable_assertRecordTableEA(table, nullptr, &existed, &key, &readOnly, recordArea));
    EXPECT_TRUE(existed);

    int32_t reason = 0;
    EXPECT_EQ(nullptr, REDATable_assertRecordTableEA(table, &reason, &existed, &key, &readOnly, nullptr));
    EXPECT_EQ(0x2042C09, reason);
    int32_t otherReadOnly = 51;
    reason = 0;
    EXPECT_EQ(nullptr, REDATable_assertRecordTableEA(table, &reason, &existed, &key, &otherReadOnly, recordArea));
    EXPECT_EQ(0x2042C09, reason);

    reason = 0;
    uint32_t missing = 6;
    EXPECT_FALSE(REDATable_removeRecordTableEA(table, &reason, &missing, worker));
    EXPECT_EQ(0x2042C0A, reason);
    REDAWorker_leaveExclusiveArea(worker, nullptr, tableArea);
}

TEST_F(TableFixture, EpochGrowsWithRemovalsAndSkipsReservedValues)
{
    makeTable("t");
    REDAWorker_enterExclusiveArea(worker, nullptr, tableArea);
    uint32_t keys[3] = {1, 2, 3};
    for (uint32_t &key : keys) {
        REDATable_assertRecordTableEA(table, nullptr, nullptr, &key, nullptr, nullptr);
    }
    ASSERT_TRUE(REDATable_removeRecordTableEA(table, nullptr, &keys[0], worker));
    EXPECT_EQ(4u, table->epoch);
    table->epoch = 0xFFFFFFFF;
    ASSERT_TRUE(REDATable_removeRecordTableEA(table, nullptr, &keys[1], worker));
    EXPECT_EQ(3u, table->epoch);
    EXPECT_EQ(3u, REDATable_getRecordAdmin(table, table->removedRecords->userData)->removalEpoch);
    REDAWorker_leaveExclusiveArea(worker, nullptr, tableArea);
}

TEST_F(TableFixture, StartedCursorKeepsRemovedRecordUntilItFinishes)
{
    makeTable("t");
    REDACursor *writer = bind(worker);
    REDACursor *reader = bind(other);
    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    insert(writer, 1);
    insert(writer, 2);
    REDACursor_finish(writer);

    ASSERT_TRUE(REDACursor_startAndResetFlags(reader, nullptr));
    uint32_t key = 1;
    ASSERT_TRUE(REDACursor_gotoKeyEqual(reader, nullptr, &key));

    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    ASSERT_TRUE(REDACursor_gotoKeyEqual(writer, nullptr, &key));
    QELBool alreadyRemoved = QEL_TRUE;
    ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, &alreadyRemoved));
    EXPECT_FALSE(alreadyRemoved);
    ASSERT_TRUE(REDACursor_removeRecord(writer, nullptr, &alreadyRemoved));
    EXPECT_TRUE(alreadyRemoved);
    REDACursor_finish(writer);

    QELBool finalized = QEL_TRUE;
    ASSERT_TRUE(REDATable_cleanup(table, &finalized, worker));
    EXPECT_FALSE(finalized);
    EXPECT_TRUE(finalizedKeys.empty());
    EXPECT_NE(nullptr, table->removedRecords);
    /* The reader still stands on the removed record and can move on. */
    EXPECT_EQ(1u, *(uint32_t *)REDACursor_getKey(reader));
    EXPECT_TRUE(REDACursor_gotoNext(reader));
    EXPECT_EQ(2u, *(uint32_t *)REDACursor_getKey(reader));
    REDACursor_finish(reader);

    ASSERT_TRUE(REDATable_cleanup(table, &finalized, worker));
    EXPECT_EQ((std::vector<uint32_t>{1}), finalizedKeys);
    EXPECT_EQ(nullptr, table->removedRecords);
    EXPECT_EQ(0, worker->level);
}

TEST_F(TableFixture, RemovedTableIsFinalizedOnceNoCursorIsStarted)
{
    makeTable("t");
    REDACursor *writer = bind(worker);
    REDACursor *reader = bind(other);
    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    REDAWeakReference reference;
    uint32_t key = 7;
    int32_t readOnly = 70;
    ASSERT_TRUE(REDACursor_assertRecord(writer, nullptr, nullptr, &reference, &key, &readOnly));
    insert(writer, 8);
    REDACursor_finish(writer);

    ASSERT_TRUE(REDACursor_startAndResetFlags(reader, nullptr));

    ASSERT_TRUE(REDACursor_startAndResetFlags(writer, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(writer, nullptr));
    QELBool alreadyRemoved = QEL_TRUE;
    ASSERT_TRUE(REDACursor_removeTable(writer, nullptr, &alreadyRemoved));
    EXPECT_FALSE(alreadyRemoved);
    EXPECT_EQ(2u, table->epoch);
    EXPECT_EQ(1u, reader->tableRemoved);
    ASSERT_TRUE(REDACursor_removeTable(writer, nullptr, &alreadyRemoved));
    EXPECT_TRUE(alreadyRemoved);
    REDACursor_finish(writer);

    /* The weak reference became stale with its record. */
    REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(manager, (uint32_t)reference.slot);
    EXPECT_NE(reference.epoch, referent->epoch);

    int32_t reason = 0;
    EXPECT_FALSE(REDACursor_start(writer, &reason));
    EXPECT_EQ(0x2042C06, reason);
    EXPECT_EQ(0u, writer->epoch);

    QELBool finalized = QEL_TRUE;
    ASSERT_TRUE(REDATable_cleanup(table, &finalized, worker));
    EXPECT_FALSE(finalized);
    EXPECT_EQ(0, tableFinalizedCalls);
    REDACursor_finish(reader);
    ASSERT_TRUE(REDATable_cleanup(table, &finalized, worker));
    EXPECT_TRUE(finalized);
    EXPECT_EQ(1, tableFinalizedCalls);
    EXPECT_EQ(2u, finalizedKeys.size());
    EXPECT_EQ(1u, writer->tableFinalized);
    EXPECT_EQ(0, REDAInlineList_getSize(&table->cursors));
    EXPECT_EQ(0, tableArea->refCount);
    EXPECT_EQ(0, databaseArea->refCount);
    ASSERT_TRUE(REDATable_cleanup(table, &finalized, worker));
    EXPECT_TRUE(finalized);
    EXPECT_EQ(1, tableFinalizedCalls);
    /* A cursor of a finalized table is off every list; unbinding it leaves the table alone. */
    REDACursor_unbind(writer, worker);
    EXPECT_EQ(nullptr, writer->table);
}

TEST_F(TableFixture, BindingToARemovedTableFails)
{
    makeTable("t");
    REDAWorker_enterExclusiveArea(worker, nullptr, tableArea);
    ASSERT_TRUE(REDATable_removeTableTableEA(table, nullptr, worker));
    REDAWorker_leaveExclusiveArea(worker, nullptr, tableArea);
    REDACursor cursor = {};
    EXPECT_FALSE(REDATable_bindCursor(table, &cursor, worker));
    EXPECT_EQ(0u, cursor.flags);
}

TEST(TableReleaseRule, CursorEpochAgainstRemovalEpoch)
{
    struct Case {
        uint32_t cursorEpoch;
        uint32_t removalEpoch;
        bool releasable;
    };
    static const Case CASES[] = {
        {0, 5, true}, {1, 5, true}, {5, 5, true}, {6, 5, true}, {4, 5, false}, {0xFFFFFFFF, 3, false},
        {3, 0xFFFFFFFF, true},
    };
    for (const Case &c : CASES) {
        REDACursor cursor = {};
        cursor.epoch = c.cursorEpoch;
        EXPECT_EQ(c.releasable, REDACursor_canReleaseRecord(&cursor, c.removalEpoch) != 0)
            << c.cursorEpoch << " " << c.removalEpoch;
    }
}
