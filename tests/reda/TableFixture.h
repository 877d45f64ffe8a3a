#ifndef QEL_TESTS_REDA_TABLEFIXTURE_H
#define QEL_TESTS_REDA_TABLEFIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "osapi/Heap.h"
#include "reda/Cursor.h"
#include "reda/ExclusiveArea.h"
#include "reda/Table.h"
#include "reda/WeakReference.h"

/* A table keyed by one unsigned word, with an int read-only area and a two-int read-write area. */
struct ReadWrite {
    int32_t a;
    int32_t b;
};

class TableFixture : public ::testing::Test {
protected:
    enum { TABLE_LEVEL = 10, RECORD_LEVEL = 20, DATABASE_LEVEL = 100 };

    void SetUp() override
    {
        factory = REDAWorkerFactory_new(2);
        worker = REDAWorkerFactory_createWorker(factory, "w");
        other = REDAWorkerFactory_createWorker(factory, "other");
        tableArea = REDAWorkerFactory_createExclusiveArea(factory, TABLE_LEVEL);
        recordArea = REDAWorkerFactory_createExclusiveArea(factory, RECORD_LEVEL);
        databaseArea = REDAWorkerFactory_createExclusiveArea(factory, DATABASE_LEVEL);
        ASSERT_TRUE(REDASkiplist_newDefaultAllocatorSafe(&description, 7, 16));
        manager = REDAWeakReferenceManager_new(1, -1, databaseArea);
        REDAOrderedDataType_define(&keyType, 4, 4, REDAOrderedDataType_compareUInt, REDAOrderedDataType_printInt);
        REDAOrderedDataType_define(&readOnlyType, 4, 4, REDAOrderedDataType_compareInt, REDAOrderedDataType_printInt);
        REDAOrderedDataType_define(&readWriteType, (int32_t)sizeof(ReadWrite), 4, REDAOrderedDataType_compareDoubleInt,
                                   REDAOrderedDataType_printDoubleInt);
    }

    void TearDown() override
    {
        for (REDACursor *cursor : cursors) {
            if (cursor->flags & REDA_CURSOR_FLAG_BOUND) {
                REDACursor_finish(cursor);
            }
        }
        for (REDACursor *cursor : cursors) {
            REDACursor_unbind(cursor, cursor->worker != nullptr ? cursor->worker : worker);
            delete cursor;
        }
        REDATable_delete(table);
        REDAWeakReferenceManager_delete(manager);
        REDASkiplist_deleteDefaultAllocatorSafe(&description);
        REDAWorkerFactory_destroyExclusiveArea(factory, tableArea);
        REDAWorkerFactory_destroyExclusiveArea(factory, recordArea);
        REDAWorkerFactory_destroyExclusiveArea(factory, databaseArea);
        REDAWorkerFactory_delete(factory);
    }

    REDATable *makeTable(const char *name, const REDAHashDefinition *hash = nullptr)
    {
        REDAFastBufferPoolGrowthProperty growth = {2, -1, -1};
        table = REDATable_new(name, &keyType, &readOnlyType, &readWriteType, hash, &description, &growth, manager,
                              tableArea, databaseArea, onTableFinalized, this, onRecordFinalized, this, &tableValue,
                              worker);
        return table;
    }

    REDACursor *bind(REDAWorker *by)
    {
        REDACursor *cursor = new REDACursor();
        cursors.push_back(cursor);
        EXPECT_TRUE(REDATable_bindCursor(table, cursor, by));
        return cursor;
    }

    /* Inserts key with read-only value key*10 through a locked, started cursor. */
    void insert(REDACursor *cursor, uint32_t key)
    {
        int32_t readOnly = (int32_t)key * 10;
        QELBool existed = QEL_TRUE;
        ASSERT_TRUE(REDACursor_assertRecord(cursor, nullptr, &existed, nullptr, &key, &readOnly));
        ASSERT_FALSE(existed);
    }

    std::vector<uint32_t> walk(REDACursor *cursor)
    {
        std::vector<uint32_t> keys;
        REDACursor_gotoTop(cursor);
        while (REDACursor_gotoNext(cursor)) {
            keys.push_back(*(uint32_t *)REDACursor_getKey(cursor));
        }
        return keys;
    }

    static void onTableFinalized(void *parameter, void *, void *, REDAWorker *)
    {
        ++((TableFixture *)parameter)->tableFinalizedCalls;
    }

    static void onRecordFinalized(void *parameter, void *key, void *, void *, REDAWorker *)
    {
        ((TableFixture *)parameter)->finalizedKeys.push_back(*(uint32_t *)key);
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAWorker *other = nullptr;
    REDAExclusiveArea *tableArea = nullptr;
    REDAExclusiveArea *recordArea = nullptr;
    REDAExclusiveArea *databaseArea = nullptr;
    REDASkiplistDescription description = {};
    REDAWeakReferenceManager *manager = nullptr;
    REDAOrderedDataType keyType = {};
    REDAOrderedDataType readOnlyType = {};
    REDAOrderedDataType readWriteType = {};
    REDATable *table = nullptr;
    int tableValue = 0;
    int tableFinalizedCalls = 0;
    std::vector<uint32_t> finalizedKeys;
    std::vector<REDACursor *> cursors;
};

#endif
