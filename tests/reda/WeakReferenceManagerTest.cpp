#include <gtest/gtest.h>

#include <stddef.h>

#include <memory>
#include <vector>

#include "LogCapture.h"
#include "reda/ExclusiveArea.h"
#include "reda/Skiplist.h"
#include "reda/Table.h"
#include "reda/WeakReference.h"

namespace {

struct Record {
    uint32_t key;
    REDARecordAdmin admin;
};

/* Only the allocator state at a table's start matters to the manager. */
struct FakeTable {
    REDARecordAllocatorState state;
};

struct Entry {
    Record record;
    REDASkiplistNode node;
};

class WeakReferenceManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        factory = REDAWorkerFactory_new(0);
        worker = REDAWorkerFactory_createWorker(factory, "w");
        area = REDAWorkerFactory_createExclusiveArea(factory, 100);
        table.state.adminOffset = (int32_t)offsetof(Record, admin);
    }
    void TearDown() override
    {
        REDAWeakReferenceManager_delete(manager);
        REDAWorkerFactory_destroyExclusiveArea(factory, area);
        REDAWorkerFactory_delete(factory);
    }
    Entry *entry(uint32_t key)
    {
        entries.emplace_back(new Entry());
        Entry *e = entries.back().get();
        e->record.key = key;
        REDATable_initializeRecordAdmin(&e->record.admin, nullptr);
        e->node.userData = &e->record;
        return e;
    }
    REDATable *tableRef() { return reinterpret_cast<REDATable *>(&table); }
    bool take(Entry *e, REDAWeakReference *reference)
    {
        return REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, reference, &e->node, tableRef(), worker);
    }
    /* What a cursor does: the record node when the epochs agree. */
    REDASkiplistNode *resolve(const REDAWeakReference &reference)
    {
        if (reference.manager == nullptr) {
            return nullptr;
        }
        REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(reference.manager, (uint32_t)reference.slot);
        return (referent != nullptr && referent->epoch == reference.epoch) ? referent->recordNode : nullptr;
    }

    REDAWorkerFactory *factory = nullptr;
    REDAWorker *worker = nullptr;
    REDAExclusiveArea *area = nullptr;
    REDAWeakReferenceManager *manager = nullptr;
    FakeTable table = {};
    std::vector<std::unique_ptr<Entry>> entries;
};

} // namespace

TEST_F(WeakReferenceManagerTest, DefaultsGiveFirstBlockOf2050Slots)
{
    manager = REDAWeakReferenceManager_new(1, -1, area);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(0x0FFFFFFF, manager->maximalCount);
    EXPECT_EQ(2049, manager->firstBlockSize);
    EXPECT_EQ(2050, manager->blockSizes[0]);
    EXPECT_EQ(2049, manager->capacity);
    EXPECT_EQ(1, manager->blockCount);
    REDAWeakReference reference;
    for (int i = 0; i < 2049; ++i) {
        ASSERT_TRUE(take(entry(i), &reference));
    }
    EXPECT_EQ(1, manager->blockCount);
    ASSERT_TRUE(take(entry(2049), &reference));
    EXPECT_EQ(2, manager->blockCount);
    EXPECT_EQ(4098, manager->blockSizes[1]);
    EXPECT_EQ(2050, manager->usedCount);
    EXPECT_EQ(2050, manager->highWaterMark);
    EXPECT_EQ(0, worker->level); /* the area was left */
}

TEST_F(WeakReferenceManagerTest, AskingTwiceReturnsTheSameReference)
{
    manager = REDAWeakReferenceManager_new(1, -1, area);
    Entry *e = entry(1);
    REDAWeakReference first, second, got;
    EXPECT_FALSE(REDAWeakReferenceManager_getWeakReference(manager, &got, &e->node, tableRef()));
    EXPECT_EQ(-1, got.slot);
    EXPECT_EQ(nullptr, got.manager);
    ASSERT_TRUE(take(e, &first));
    ASSERT_TRUE(take(e, &second));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &second));
    EXPECT_EQ(1, manager->usedCount);
    EXPECT_EQ(first.slot, e->record.admin.weakReferenceSlot);
    EXPECT_EQ(1u, first.epoch);
    ASSERT_TRUE(REDAWeakReferenceManager_getWeakReference(manager, &got, &e->node, tableRef()));
    EXPECT_EQ(0, REDAWeakReference_compare(&first, &got));
    EXPECT_EQ(&e->node, resolve(first));
}

TEST_F(WeakReferenceManagerTest, RemovedRecordMakesReferencesStale)
{
    manager = REDAWeakReferenceManager_new(1, 10, area);
    /* Use up the spare so that the freed slot is the next one handed out. */
    Entry *a = entry(1);
    REDAWeakReference old;
    ASSERT_TRUE(take(a, &old));
    ASSERT_TRUE(REDAWeakReferenceManager_removeWeakReferent(manager, old.slot, worker));
    EXPECT_EQ(-1, a->record.admin.weakReferenceSlot);
    EXPECT_EQ(nullptr, resolve(old));
    EXPECT_EQ(0, manager->usedCount);

    /* Walk the free list round until the old slot comes back. */
    REDAWeakReference fresh = REDA_WEAK_REFERENCE_INITIALIZER;
    for (int i = 0; i < 10 && fresh.slot != old.slot; ++i) {
        ASSERT_TRUE(take(entry(100 + i), &fresh));
    }
    ASSERT_EQ(old.slot, fresh.slot);
    EXPECT_EQ(old.epoch + 2, fresh.epoch);
    EXPECT_EQ(nullptr, resolve(old));
    EXPECT_NE(nullptr, resolve(fresh));
}

TEST_F(WeakReferenceManagerTest, MaximalCountLimitsGrowth)
{
    manager = REDAWeakReferenceManager_new(1, 10, area);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(1, manager->firstBlockSize);
    EXPECT_EQ(2, manager->blockSizes[0]);
    EXPECT_EQ(1, manager->capacity);
    REDAWeakReference reference;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(take(entry(i), &reference)) << i;
    }
    EXPECT_EQ((std::vector<int32_t>{2, 2, 4, 3}),
              std::vector<int32_t>(manager->blockSizes, manager->blockSizes + manager->blockCount));
    LogCapture log;
    Entry *extra = entry(99);
    EXPECT_FALSE(take(extra, &reference));
    EXPECT_TRUE(log.contains("out of references\n"));
    EXPECT_EQ(-1, reference.slot);
    EXPECT_EQ(nullptr, reference.manager);
    EXPECT_EQ(-1, extra->record.admin.weakReferenceSlot);
    EXPECT_EQ(0, worker->level);
}

TEST_F(WeakReferenceManagerTest, InitialCountAboveMaximalIsCapped)
{
    manager = REDAWeakReferenceManager_new(100, 10, area);
    ASSERT_NE(nullptr, manager);
    EXPECT_EQ(10, manager->firstBlockSize);
    REDAWeakReference reference;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(take(entry(i), &reference)) << i;
    }
    LogCapture log;
    EXPECT_FALSE(take(entry(10), &reference));
    EXPECT_TRUE(log.contains("out of references\n"));
}

TEST_F(WeakReferenceManagerTest, AreaRefusedIsReported)
{
    manager = REDAWeakReferenceManager_new(1, -1, area);
    REDAExclusiveArea *higher = REDAWorkerFactory_createExclusiveArea(factory, 200);
    ASSERT_TRUE(REDAWorker_enterExclusiveArea(worker, nullptr, higher));
    LogCapture log;
    REDAWeakReference reference;
    EXPECT_FALSE(take(entry(1), &reference));
    EXPECT_TRUE(log.contains("!take mutex\n"));
    EXPECT_TRUE(log.contains("fatal exception\n"));
    REDAWorker_leaveExclusiveArea(worker, nullptr, higher);
    REDAWorkerFactory_destroyExclusiveArea(factory, higher);
}
