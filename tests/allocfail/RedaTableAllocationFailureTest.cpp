#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "reda/Database.h"
#include "reda/ExclusiveArea.h"
#include "reda/Worker.h"
#include "support/FailingHeap.h"

namespace {

int RedaTableAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

/* The failure logs are exercised but not printed. */
class QuietLog {
public:
    QuietLog() { QELLog_setPrintFunction(RedaTableAllocationFailureTest_dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

/* Per-worker objects that allocate when made; counted so that a test sees every one destroyed once. */
struct Counted {
    int made = 0;
    int destroyed = 0;
};

void *RedaTableAllocationFailureTest_createObject(void *parameter, REDAWorker *)
{
    void *object = QELOsapiHeap_malloc(24);
    if (object != nullptr) {
        ++((Counted *)parameter)->made;
    }
    return object;
}

void RedaTableAllocationFailureTest_destroyObject(void *object, void *parameter, REDAWorker *)
{
    ++((Counted *)parameter)->destroyed;
    QELOsapiHeap_free(object);
}

TEST(RedaWorkerAllocationFailure, FactoryWorkerSlotAndAreaCreationFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            FailingHeapScope scope(k, exhausted);
            REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
            REDAWorker *worker = factory != nullptr ? REDAWorkerFactory_createWorker(factory, "w") : nullptr;
            REDAExclusiveArea *area = worker != nullptr ? REDAWorkerFactory_createExclusiveArea(factory, 10) : nullptr;
            Counted counted;
            REDAObjectPerWorker *slot = area != nullptr
                                            ? REDAWorkerFactory_createObjectPerWorker(
                                                  factory, "o", RedaTableAllocationFailureTest_createObject, &counted,
                                                  RedaTableAllocationFailureTest_destroyObject, &counted)
                                            : nullptr;
            void *object = slot != nullptr ? REDAWorker_assertObject(worker, slot) : nullptr;
            const bool fired = scope.end();
            if (!fired) {
                EXPECT_NE(object, nullptr);
            }
            if (factory == nullptr) {
                return fired;
            }
            /* Whatever failed, what was made still works and goes back whole. */
            if (worker == nullptr) {
                worker = REDAWorkerFactory_createWorker(factory, "w");
                EXPECT_NE(worker, nullptr) << "k " << k;
            }
            if (area == nullptr) {
                area = REDAWorkerFactory_createExclusiveArea(factory, 10);
            }
            EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
            EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
            if (slot == nullptr) {
                slot = REDAWorkerFactory_createObjectPerWorker(factory, "o",
                                                               RedaTableAllocationFailureTest_createObject, &counted,
                                                               RedaTableAllocationFailureTest_destroyObject, &counted);
                EXPECT_EQ(slot->index, 0) << "k " << k;
            }
            EXPECT_EQ(REDAWorker_findObject(worker, slot), object);
            EXPECT_NE(REDAWorker_assertObject(worker, slot), nullptr) << "k " << k;
            REDAWorkerFactory_destroyObjectPerWorker(factory, slot, worker);
            EXPECT_EQ(counted.made, counted.destroyed);
            REDAWorkerFactory_destroyExclusiveArea(factory, area);
            REDAWorkerFactory_delete(factory);
            return fired;
        });
    }
}

/*
 * Each of the orders the factory allows for taking things apart: a worker before or after the slots and the areas it
 * used, the factory last; every object is destroyed once.
 */
TEST(RedaWorkerAllocationFailure, WorkersSlotsAndAreasGoInAnyAllowedOrder)
{
    for (int order = 0; order < 3; ++order) {
        REDAWorkerFactory *factory = REDAWorkerFactory_new(4);
        ASSERT_NE(factory, nullptr);
        REDAWorker *first = REDAWorkerFactory_createWorker(factory, "first");
        REDAWorker *second = REDAWorkerFactory_createWorker(factory, nullptr);
        REDAExclusiveArea *low = REDAWorkerFactory_createExclusiveArea(factory, 10);
        REDAExclusiveArea *high = REDAWorkerFactory_createExclusiveArea(factory, 20);
        Counted counted;
        REDAObjectPerWorker *slot =
            REDAWorkerFactory_createObjectPerWorker(factory, nullptr, RedaTableAllocationFailureTest_createObject,
                                                    &counted, RedaTableAllocationFailureTest_destroyObject, &counted);
        for (REDAWorker *worker : {first, second}) {
            ASSERT_NE(REDAWorker_assertObject(worker, slot), nullptr);
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, low));
            ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, high));
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, low));
            ASSERT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, high));
        }
        if (order == 0) {
            REDAWorkerFactory_destroyWorker(factory, first);
            REDAWorkerFactory_destroyObjectPerWorker(factory, slot, second);
            REDAWorkerFactory_destroyExclusiveArea(factory, low);
            REDAWorkerFactory_destroyExclusiveArea(factory, high);
        } else if (order == 1) {
            REDAWorkerFactory_destroyExclusiveArea(factory, high);
            REDAWorkerFactory_destroyExclusiveArea(factory, low);
            REDAWorkerFactory_destroyObjectPerWorker(factory, slot, first);
            REDAWorkerFactory_destroyWorker(factory, second);
        } else {
            REDAWorkerFactory_destroyExclusiveArea(factory, low);
            REDAWorkerFactory_destroyWorker(factory, second);
            REDAWorkerFactory_destroyObjectPerWorker(factory, slot, first);
            REDAWorkerFactory_destroyExclusiveArea(factory, high);
        }
        EXPECT_EQ(counted.made, 2);
        EXPECT_EQ(counted.destroyed, 2) << "order " << order;
        REDAWorkerFactory_delete(factory);
    }
}

/* A database with one table keyed by an unsigned word, and a worker to use them. */
class RedaTableAllocationFailure : public ::testing::Test {
protected:
    enum { TABLE_LEVEL = 10, DATABASE_LEVEL = 100 };

    void SetUp() override
    {
        factory = REDAWorkerFactory_new(8);
        ASSERT_NE(factory, nullptr);
        worker = REDAWorkerFactory_createWorker(factory, "w");
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, DATABASE_LEVEL);
        tableArea = REDAWorkerFactory_createExclusiveArea(factory, TABLE_LEVEL);
        REDAOrderedDataType_define(&keyType, 4, 4, REDAOrderedDataType_compareUInt, REDAOrderedDataType_printInt);
        REDAOrderedDataType_define(&readOnlyType, 4, 4, REDAOrderedDataType_compareInt, REDAOrderedDataType_printInt);
    }

    void TearDown() override
    {
        if (database != nullptr) {
            EXPECT_TRUE(REDADatabase_delete(database, worker));
        }
        REDAWorkerFactory_destroyExclusiveArea(factory, tableArea);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_delete(factory);
    }

    void makeDatabase(const REDADatabaseProperty *property = nullptr)
    {
        database = REDADatabase_new(factory, databaseArea, property, worker);
        ASSERT_NE(database, nullptr);
    }

    QELBool createTable(REDAWeakReference *reference)
    {
        REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
        return REDADatabase_createTable(database, reference, "t", &keyType, &readOnlyType, nullptr, nullptr, tableArea,
                                        nullptr, nullptr, nullptr, nullptr, &growth, nullptr, worker);
    }

    /* Takes the table out and lets the clean-up finalize it, so that the database can go. */
    void removeTable(REDACursorPerWorker *registration)
    {
        REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, worker);
        ASSERT_NE(cursor, nullptr);
        ASSERT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        ASSERT_TRUE(REDACursor_lockTable(cursor, nullptr));
        ASSERT_TRUE(REDACursor_removeTable(cursor, nullptr, nullptr));
        REDACursor_finish(cursor);
        REDADatabase_destroyCursorPerWorker(database, registration, worker);
        QELBool empty = QEL_FALSE;
        EXPECT_TRUE(REDADatabase_cleanup(database, &empty, worker));
    }

    std::set<uint32_t> walk(REDACursor *cursor)
    {
        std::set<uint32_t> keys;
        EXPECT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            const uint32_t key = *(uint32_t *)REDACursor_getKey(cursor);
            EXPECT_EQ(*(int32_t *)REDACursor_getReadOnlyArea(cursor), (int32_t)key * 10);
            keys.insert(key);
        }
        REDACursor_finish(cursor);
        return keys;
    }

    QELBool insert(REDACursor *cursor, uint32_t key)
    {
        int32_t readOnly = (int32_t)key * 10;
        QELBool existed = QEL_TRUE;
        if (!REDACursor_startAndResetFlags(cursor, nullptr)) {
            return QEL_FALSE;
        }
        QELBool inserted = REDACursor_lockTable(cursor, nullptr) &&
                           REDACursor_assertRecord(cursor, nullptr, &existed, nullptr, &key, &readOnly);
        REDACursor_finish(cursor);
        return inserted;
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    REDADatabase *database = nullptr;
    REDAOrderedDataType keyType = {};
    REDAOrderedDataType readOnlyType = {};
};

TEST_F(RedaTableAllocationFailure, DatabaseCreationFailsCleanly)
{
    QuietLog quiet;
    for (bool exhausted : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            REDADatabase *made;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                made = REDADatabase_new(factory, databaseArea, nullptr, worker);
                fired = scope.end();
            }
            EXPECT_EQ(made == nullptr, fired) << "k " << k;
            if (made != nullptr) {
                EXPECT_TRUE(REDADatabase_delete(made, worker)) << "k " << k;
            }
            EXPECT_EQ(REDAExclusiveArea_getRefCount(databaseArea), 0) << "k " << k;
            return fired;
        });
    }
    makeDatabase();
}

TEST_F(RedaTableAllocationFailure, TableCreationAndCursorBindingFailCleanly)
{
    QuietLog quiet;
    makeDatabase();
    for (bool exhausted : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            REDAWeakReference reference = {};
            REDACursorPerWorker *registration = nullptr;
            REDACursor *cursor = nullptr;
            bool fired;
            QELBool created;
            {
                FailingHeapScope scope(k, exhausted);
                created = createTable(&reference);
                if (created) {
                    registration = REDADatabase_createCursorPerWorker(database, &reference);
                }
                if (registration != nullptr) {
                    cursor = REDACursorPerWorker_assertCursor(registration, worker);
                }
                fired = scope.end();
            }
            if (!created) {
                /* Nothing recorded: the database holds no table, and its areas no extra reference. */
                QELBool empty = QEL_FALSE;
                EXPECT_TRUE(REDADatabase_cleanup(database, &empty, worker));
                EXPECT_TRUE(empty) << "k " << k;
                EXPECT_EQ(REDAExclusiveArea_getRefCount(tableArea), 0) << "k " << k;
                return fired;
            }
            if (registration == nullptr) {
                registration = REDADatabase_createCursorPerWorker(database, &reference);
                EXPECT_NE(registration, nullptr);
            }
            if (cursor == nullptr) {
                cursor = REDACursorPerWorker_assertCursor(registration, worker);
            }
            EXPECT_NE(cursor, nullptr) << "k " << k;
            EXPECT_TRUE(insert(cursor, 7));
            EXPECT_EQ(walk(cursor), std::set<uint32_t>({7}));
            removeTable(registration);
            EXPECT_EQ(REDAExclusiveArea_getRefCount(tableArea), 0) << "k " << k;
            return fired;
        });
    }
}

/* Inserting into a table whose record pool must grow: the table holds exactly the records it held, or one more. */
TEST_F(RedaTableAllocationFailure, RecordInsertionKeepsTheTableWhole)
{
    QuietLog quiet;
    makeDatabase();
    REDAWeakReference reference = {};
    ASSERT_TRUE(createTable(&reference));
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    ASSERT_NE(registration, nullptr);
    REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, worker);
    ASSERT_NE(cursor, nullptr);
    std::set<uint32_t> model;
    for (bool exhausted : {false, true}) {
        for (uint32_t i = 0; i < 24; ++i) {
            const uint32_t key = (model.size() + 1) * 37 % 1009;
            FailingHeap_sweep([&](uint64_t k) {
                bool fired;
                QELBool inserted;
                {
                    FailingHeapScope scope(k, exhausted);
                    inserted = insert(cursor, key);
                    fired = scope.end();
                }
                EXPECT_EQ(!inserted, fired) << "k " << k;
                EXPECT_EQ(walk(cursor).count(key), inserted ? 1u : 0u) << "k " << k;
                if (inserted) {
                    /* Taken out again, so that the next attempt grows the same way. */
                    EXPECT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
                    EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
                    EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
                    EXPECT_TRUE(REDACursor_removeRecord(cursor, nullptr, nullptr));
                    REDACursor_finish(cursor);
                    QELBool empty = QEL_FALSE;
                    EXPECT_TRUE(REDADatabase_cleanup(database, &empty, worker));
                }
                std::set<uint32_t> held = walk(cursor);
                EXPECT_EQ(held, model) << "k " << k;
                return fired;
            });
            ASSERT_TRUE(insert(cursor, key));
            model.insert(key);
        }
    }
    EXPECT_EQ(walk(cursor), model);
    removeTable(registration);
}

/* Weak references handed out while the manager grows its slots: every record keeps one reference, or none yet. */
TEST_F(RedaTableAllocationFailure, WeakReferencesGrowOrFailWithoutHarm)
{
    QuietLog quiet;
    /* A bound on the references keeps the first block of slots small: the manager grows block by block. */
    REDADatabaseProperty property = REDA_DATABASE_PROPERTY_DEFAULT;
    property.weakReferentMaximalCount = 1000;
    makeDatabase(&property);
    REDAWeakReference reference = {};
    ASSERT_TRUE(createTable(&reference));
    REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
    ASSERT_NE(registration, nullptr);
    REDACursor *cursor = REDACursorPerWorker_assertCursor(registration, worker);
    ASSERT_NE(cursor, nullptr);
    const uint32_t count = 20;
    for (uint32_t key = 1; key <= count; ++key) {
        ASSERT_TRUE(insert(cursor, key));
    }
    std::vector<REDAWeakReference> references(count + 1);
    for (bool exhausted : {false, true}) {
        for (uint32_t key = 1; key <= count; ++key) {
            FailingHeap_sweep([&](uint64_t k) {
                EXPECT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
                EXPECT_TRUE(REDACursor_lockTable(cursor, nullptr));
                EXPECT_TRUE(REDACursor_gotoKeyEqual(cursor, nullptr, &key));
                REDAWeakReference got = {};
                QELBool given;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    given = REDACursor_getWeakReference(cursor, nullptr, &got);
                    fired = scope.end();
                }
                if (!fired) {
                    EXPECT_TRUE(given);
                }
                /* Unarmed, the record has its reference: the one just given, when it was. */
                REDAWeakReference again = {};
                EXPECT_TRUE(REDACursor_getWeakReference(cursor, nullptr, &again)) << "k " << k;
                if (given) {
                    EXPECT_EQ(REDAWeakReference_compare(&got, &again), 0) << "k " << k;
                }
                references[key] = again;
                REDACursor_finish(cursor);
                return fired;
            });
        }
        /* Every reference leads back to its own record. */
        EXPECT_TRUE(REDACursor_startAndResetFlags(cursor, nullptr));
        for (uint32_t key = 1; key <= count; ++key) {
            EXPECT_TRUE(REDACursor_gotoWeakReference(cursor, nullptr, &references[key])) << "key " << key;
            EXPECT_EQ(*(uint32_t *)REDACursor_getKey(cursor), key);
        }
        REDACursor_finish(cursor);
    }
    removeTable(registration);
}

TEST_F(RedaTableAllocationFailure, DatabaseAreasFailCleanly)
{
    QuietLog quiet;
    makeDatabase();
    for (bool exhausted : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            REDAExclusiveArea *area;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                area = REDADatabase_createExclusiveArea(database, 20, worker);
                fired = scope.end();
            }
            EXPECT_EQ(area == nullptr, fired) << "k " << k;
            if (area != nullptr) {
                EXPECT_EQ(REDAExclusiveArea_getRefCount(area), 1);
                EXPECT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, area));
                EXPECT_TRUE(REDAWorker_leaveExclusiveArea(worker, nullptr, area));
                REDADatabase_releaseExclusiveArea(database, area, worker);
            }
            /* The clean-up destroys the areas nobody references, and the database is empty again. */
            QELBool empty = QEL_FALSE;
            EXPECT_TRUE(REDADatabase_cleanup(database, &empty, worker));
            EXPECT_TRUE(empty) << "k " << k;
            EXPECT_EQ(REDAInlineList_getSize(database->areaList), 0) << "k " << k;
            return fired;
        });
    }
}

/* Deleting by a worker that never used the database: its cursor on the table of tables is made on the way. */
TEST_F(RedaTableAllocationFailure, DeletionThatFailsLeavesTheDatabaseToDeleteAgain)
{
    QuietLog quiet;
    for (bool exhausted : {false, true}) {
        FailingHeap_sweep([&](uint64_t k) {
            makeDatabase();
            REDAWeakReference reference = {};
            EXPECT_TRUE(createTable(&reference));
            REDACursorPerWorker *registration = REDADatabase_createCursorPerWorker(database, &reference);
            removeTable(registration);
            REDAWorker *late = REDAWorkerFactory_createWorker(factory, "late");
            QELBool deleted;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                deleted = REDADatabase_delete(database, late);
                fired = scope.end();
            }
            EXPECT_EQ(!deleted, fired) << "k " << k;
            if (deleted) {
                database = nullptr;
            } else {
                /* Nothing freed: the database is whole, and deleting it again succeeds. */
                QELBool empty = QEL_FALSE;
                EXPECT_TRUE(REDADatabase_cleanup(database, &empty, late)) << "k " << k;
                EXPECT_TRUE(REDADatabase_delete(database, late)) << "k " << k;
                database = nullptr;
            }
            REDAWorkerFactory_destroyWorker(factory, late);
            EXPECT_EQ(REDAExclusiveArea_getRefCount(databaseArea), 0) << "k " << k;
            return fired;
        });
    }
}

} // namespace
