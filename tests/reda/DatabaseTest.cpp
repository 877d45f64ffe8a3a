#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "reda/Database.h"

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    enum { DATABASE_LEVEL = 100 };

    void SetUp() override
    {
        factory = REDAWorkerFactory_new(8);
        worker = REDAWorkerFactory_createWorker(factory, "w");
        other = REDAWorkerFactory_createWorker(factory, "other");
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, DATABASE_LEVEL);
        database = REDADatabase_new(factory, databaseArea, nullptr, worker);
        ASSERT_NE(nullptr, database);
        REDAOrderedDataType_define(&keyType, 4, 4, REDAOrderedDataType_compareUInt, REDAOrderedDataType_printInt);
    }

    void TearDown() override
    {
        if (database != nullptr) {
            ASSERT_TRUE(REDADatabase_delete(database, worker));
        }
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_delete(factory);
    }

    bool createTable(REDAWeakReference *reference, REDAExclusiveArea *tableArea, const char *name = "t")
    {
        REDAFastBufferPoolGrowthProperty growth = {4, -1, -1};
        return REDADatabase_createTable(database, reference, name, &keyType, nullptr, nullptr, nullptr, tableArea,
                                        onTableFinalized, this, onRecordFinalized, this, &growth, nullptr, worker);
    }

    /* Removes the table through a cursor of the given worker. */
    void removeTable(REDACursorPerWorker *registration, REDAWorker *by)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, by);
        ASSERT_NE(nullptr, cursor);
        ASSERT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
        ASSERT_TRUE(REDACursor_removeTable(cursor, nullptr, nullptr));
        REDACursor_finish(cursor);
    }

    static void onTableFinalized(void *parameter, void *, void *, REDAWorker *)
    {
        ++((DatabaseTest *)parameter)->tablesFinalized;
    }
    static void onRecordFinalized(void *parameter, void *key, void *, void *, REDAWorker *)
    {
        ((DatabaseTest *)parameter)->recordsFinalized.push_back(*(uint32_t *)key);
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAWorker *other = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDADatabase *database = nullptr;
    REDAOrderedDataType keyType = {};
    int tablesFinalized = 0;
    std::vector<uint32_t> recordsFinalized;
};

} // namespace

TEST_F(DatabaseTest, DefaultPropertyAsComputed)
{
    REDADatabaseProperty property = {};
    REDADatabase_getProperty(database, &property);
    EXPECT_EQ(2, property.tableOfTablesGrowth.initial);
    EXPECT_EQ(-1, property.tableOfTablesGrowth.maximal);
    EXPECT_EQ(7, property.skiplistMaxLevel);
    EXPECT_EQ(128, property.expectedSkiplistNodeCount);
    EXPECT_EQ(2049, property.weakReferentInitialCount);
    EXPECT_EQ(0x0FFFFFFF, property.weakReferentMaximalCount);
    EXPECT_STREQ("tableOfTables", database->tableOfTables->name);
}

TEST_F(DatabaseTest, TableLifecycleThroughPerWorkerCursors)
{
    REDAExclusiveArea *tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
    ASSERT_NE(nullptr, tableArea);
    EXPECT_EQ(1, tableArea->refCount);
    REDAWeakReference reference;
    ASSERT_TRUE(createTable(&reference, tableArea));
    EXPECT_EQ(2, tableArea->refCount);

    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    ASSERT_NE(nullptr, registration);
    EXPECT_EQ(nullptr, REDAWorker_findObject(worker, registration->slot));
    REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, worker);
    ASSERT_NE(nullptr, cursor);
    EXPECT_EQ(REDA_CURSOR_FLAG_BOUND, cursor->flags);
    ASSERT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
    ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
    const uint32_t KEYS[] = {1, 2, 3};
    for (uint32_t key : KEYS) {
        ASSERT_TRUE(REDACursor_assertRecord(cursor, nullptr, nullptr, nullptr, &key, nullptr));
    }
    REDACursor_finish(cursor);

    QELBool empty = QEL_TRUE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_FALSE(empty);
    EXPECT_FALSE(REDADatabase_delete(database, worker)); /* a table is alive: nothing is freed */

    removeTable(registration, worker);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_EQ(1, tablesFinalized);
    EXPECT_EQ(3u, recordsFinalized.size());
    EXPECT_FALSE(empty); /* the creator still holds the area */
    EXPECT_EQ(1, tableArea->refCount);
    REDADatabase_releaseExclusiveArea(database, tableArea, worker);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_TRUE(empty);

    REDADatabase_destroyCursorPerWorker(database, registration, worker);
    REDADatabase_destroyCursorPerWorker(database, nullptr, worker);
}

TEST_F(DatabaseTest, StartedTableOfTablesCursorDelaysTableDeletion)
{
    REDAWeakReference reference;
    ASSERT_TRUE(createTable(&reference, databaseArea));
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    removeTable(registration, worker);

    /* Another worker's table-of-tables cursor is started, as inside a bind. */
    REDACursor *otherTables = (REDACursor *)REDAWorker_assertObject(other, database->tableOfTablesCursors);
    ASSERT_NE(nullptr, otherTables);
    ASSERT_TRUE(REDACursor_startAndResetFlags(otherTables, nullptr));

    QELBool empty = QEL_TRUE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_EQ(1, tablesFinalized);
    EXPECT_TRUE(empty); /* the record left the table of tables ... */
    EXPECT_NE(nullptr, database->tableOfTables->removedRecords); /* ... but the table is not deleted yet */

    REDACursor_finish(otherTables);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_EQ(nullptr, database->tableOfTables->removedRecords);
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
}

/* A second clean-up walking the table of tables may still enter a finalized table's area: it stays until the
 * table's record goes. */
TEST_F(DatabaseTest, FinalizedTablesAreaOutlivesAnotherWalkOfTheTableOfTables)
{
    REDAExclusiveArea *tableArea = REDADatabase_createExclusiveArea(database, 5, worker);
    ASSERT_NE(nullptr, tableArea);
    REDAWeakReference reference;
    ASSERT_TRUE(createTable(&reference, tableArea));
    REDADatabase_releaseExclusiveArea(database, tableArea, worker); /* the table's reference is the only one */
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    removeTable(registration, worker);

    REDACursor *otherTables = (REDACursor *)REDAWorker_assertObject(other, database->tableOfTablesCursors);
    ASSERT_NE(nullptr, otherTables);
    ASSERT_TRUE(REDACursor_startAndResetFlags(otherTables, nullptr));
    QELBool empty = QEL_TRUE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_EQ(1, tablesFinalized);
    EXPECT_EQ(1, REDAInlineList_getSize(database->areaList));
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(other, nullptr, tableArea));
    ASSERT_TRUE(REDAWorker_leaveExclusiveArea(other, nullptr, tableArea));

    REDACursor_finish(otherTables);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_TRUE(empty);
    EXPECT_EQ(0, REDAInlineList_getSize(database->areaList));
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
}

/* Deleting while another worker's table-of-tables cursor is started fails; once it finished, deleting again
 * succeeds (and the database is not left for ever). */
TEST_F(DatabaseTest, DeletionDelayedByAStartedTableOfTablesCursorSucceedsLater)
{
    REDAWeakReference reference;
    ASSERT_TRUE(createTable(&reference, databaseArea));
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    removeTable(registration, worker);
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
    REDACursor *otherTables = (REDACursor *)REDAWorker_assertObject(other, database->tableOfTablesCursors);
    ASSERT_NE(nullptr, otherTables);
    ASSERT_TRUE(REDACursor_startAndResetFlags(otherTables, nullptr));
    EXPECT_FALSE(REDADatabase_delete(database, worker));
    EXPECT_EQ(1, tablesFinalized);
    REDACursor_finish(otherTables);
    EXPECT_FALSE(REDACursor_startAndResetFlags(otherTables, nullptr)); /* the table of tables is removed */
    EXPECT_TRUE(REDADatabase_delete(database, worker));
    database = nullptr;
    EXPECT_EQ(0, REDAExclusiveArea_getRefCount(databaseArea));
}

TEST_F(DatabaseTest, BindingThroughAStaleReferenceFails)
{
    REDAWeakReference reference;
    ASSERT_TRUE(createTable(&reference, databaseArea));
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    removeTable(registration, worker);
    QELBool empty = QEL_FALSE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    ASSERT_TRUE(empty);

    LogCapture log;
    EXPECT_EQ(nullptr, REDACursorPerWorker_assertCursor(registration, other));
    EXPECT_TRUE(log.contains("!goto WR table\n"));
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
}

TEST_F(DatabaseTest, UnreferencedAreasAreDestroyedByTheCleanup)
{
    REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 5, worker);
    ASSERT_NE(nullptr, area);
    EXPECT_EQ(1, REDAInlineList_getSize(database->areaList));
    QELBool empty = QEL_TRUE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_FALSE(empty);
    REDADatabase_releaseExclusiveArea(database, area, worker);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_TRUE(empty);
    EXPECT_EQ(0, REDAInlineList_getSize(database->areaList));
}

/* The clean-up thread destroys released areas while other workers create, use and release theirs: an area is
 * never destroyed while its last user is still inside it (ThreadSanitizer and AddressSanitizer watch this). */
TEST_F(DatabaseTest, AreasReleasedWhileTheCleanupRunsAreDestroyedOnlyAfterTheirLastUserLeft)
{
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        while (!done.load()) {
            EXPECT_TRUE(REDADatabase_cleanup(database, nullptr, other));
        }
    });
    for (int i = 0; i < 2000; ++i) {
        REDAExclusiveArea *area = REDADatabase_createExclusiveArea(database, 5, worker);
        ASSERT_NE(nullptr, area);
        ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
        ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
        REDADatabase_releaseExclusiveArea(database, area, worker);
    }
    done.store(true);
    cleaner.join();
    ASSERT_TRUE(REDADatabase_cleanup(database, nullptr, worker));
    EXPECT_EQ(0, REDAInlineList_getSize(database->areaList));
}

TEST(DatabaseProperty, GivenPropertyIsUsed)
{
    REDAWorkerFactory *factory = REDAWorkerFactory_new(2);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 50);
    REDADatabaseProperty property = {{3, 10, 2}, 4, 16, 5, 100};
    REDADatabase *database = REDADatabase_new(factory, area, &property, worker);
    ASSERT_NE(nullptr, database);
    REDADatabaseProperty read = {};
    REDADatabase_getProperty(database, &read);
    EXPECT_EQ(3, read.tableOfTablesGrowth.initial);
    EXPECT_EQ(10, read.tableOfTablesGrowth.maximal);
    EXPECT_EQ(2, read.tableOfTablesGrowth.increment);
    EXPECT_EQ(4, read.skiplistMaxLevel);
    EXPECT_EQ(16, read.expectedSkiplistNodeCount);
    EXPECT_EQ(5, read.weakReferentInitialCount);
    EXPECT_EQ(100, read.weakReferentMaximalCount);
    EXPECT_TRUE(REDADatabase_delete(database, worker));
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
    REDAWorkerFactory_delete(factory);
}

/* With the weak references used up, a table is recorded but gets no reference: it is taken out again, and the
 * clean-up that frees its record must find the table still there (it deletes it, and gives back its areas). */
TEST(DatabaseProperty, TableRecordedWithoutAReferenceIsDeletedOnceByItsRecord)
{
    REDAWorkerFactory *factory = REDAWorkerFactory_new(2);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 50);
    REDADatabaseProperty property = REDA_DATABASE_PROPERTY_DEFAULT;
    property.weakReferentInitialCount = 1;
    property.weakReferentMaximalCount = 1;
    REDADatabase *database = REDADatabase_new(factory, area, &property, worker);
    ASSERT_NE(nullptr, database);
    REDAExclusiveArea *tableArea = REDADatabase_createExclusiveArea(database, 10, worker);
    ASSERT_NE(nullptr, tableArea);
    REDAOrderedDataType keyType;
    REDAOrderedDataType_define(&keyType, 4, 4, REDAOrderedDataType_compareUInt, REDAOrderedDataType_printInt);
    REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
    REDAWeakReference references[2];
    int tablesFinalized = 0;
    auto onTableFinalized = [](void *parameter, void *, void *, REDAWorker *) { ++*(int *)parameter; };
    for (int i = 0; i < 2; ++i) {
        QELBool created =
            REDADatabase_createTable(database, &references[i], "t", &keyType, nullptr, nullptr, nullptr, tableArea,
                                     onTableFinalized, &tablesFinalized, nullptr, nullptr, &growth, nullptr, worker);
        EXPECT_EQ(i == 0, created != QEL_FALSE) << i;
    }
    QELBool empty = QEL_TRUE;
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_EQ(nullptr, database->tableOfTables->removedRecords);
    EXPECT_EQ(2, tableArea->refCount); /* the creator's and the live table's */

    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &references[0]);
    ASSERT_NE(nullptr, registration);
    ASSERT_NE(nullptr, REDACursorPerWorker_assertCursor(registration, worker));
    ASSERT_TRUE(REDACursorPerWorker_removeTable(registration, worker));
    REDADatabase_destroyCursorPerWorker(database, registration, worker);
    REDADatabase_releaseExclusiveArea(database, tableArea, worker);
    ASSERT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    EXPECT_TRUE(empty);
    EXPECT_EQ(1, tablesFinalized);
    EXPECT_TRUE(REDADatabase_delete(database, worker));
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
    REDAWorkerFactory_delete(factory);
}
