#include <gtest/gtest.h>

#include <stddef.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "reda/ExclusiveArea.h"
#include "reda/Skiplist.h"
#include "reda/Table.h"
#include "reda/WeakReference.h"

/*
 * Seeded model test of the weak-reference manager: records ask for their
 * references, give them up when removed, and every reference ever handed out
 * is resolved again after each step. The model keeps its own free list,
 * epochs and blocks, grown as the manager is specified to grow.
 */

namespace weakreferencemodel {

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
    bool alive = true;
    int64_t slot = -1; /* the model's slot of the record */
};

struct Held {
    REDAWeakReference reference;
    Entry *entry;
};

/* The manager as the model sees it. */
struct ModelManager {
    int32_t maximal = 0;
    int32_t first = 0;
    std::vector<int32_t> blocks;
    std::deque<uint32_t> free;
    std::map<uint32_t, uint32_t> epochs;
    int32_t used = 0;
    int32_t highWater = 0;
    int32_t capacity = 0;

    ModelManager(int32_t initialCount, int32_t maximalCount)
    {
        maximal = (uint32_t)maximalCount > 0x0FFFFFFFu ? 0x0FFFFFFF : maximalCount;
        const int32_t fromMaximal = (int32_t)(((int64_t)maximal + 0x1FFFF - 1) / 0x1FFFF);
        first = initialCount > fromMaximal ? initialCount : fromMaximal;
    }
    bool grow()
    {
        if (capacity > used) {
            return true;
        }
        const int k = (int)blocks.size();
        if (k == 16 || used == maximal) {
            return false;
        }
        int64_t size = k == 0 ? (int64_t)first + 1 : (int64_t)first << k;
        if (k > 0 && size > (int64_t)maximal - used) {
            size = (int64_t)maximal - used;
        }
        for (int64_t i = 0; i < size; ++i) {
            free.push_back(((uint32_t)k << 28) + (uint32_t)i);
        }
        capacity = k == 0 ? first : capacity + (int32_t)size;
        blocks.push_back((int32_t)size);
        return true;
    }
};

struct Config {
    const char *name;
    int32_t initialCount;
    int32_t maximalCount;
    int steps;
    uint32_t takeWeight; /* of 100: steps that make a record and take its reference */
    int walkEvery;       /* steps between walks of the whole free list and of every reference */
    uint32_t seed;
};

class WeakReferenceModel {
public:
    explicit WeakReferenceModel(const Config &config)
        : config_(config), random_(config.seed), model_(config.initialCount, config.maximalCount)
    {}
    ~WeakReferenceModel()
    {
        REDAWeakReferenceManager_delete(manager_);
        if (factory_ != nullptr) {
            REDAWorkerFactory_destroyExclusiveArea(factory_, area_);
            REDAWorkerFactory_delete(factory_);
        }
    }

    void run()
    {
        factory_ = REDAWorkerFactory_new(0);
        ASSERT_NE(nullptr, factory_);
        worker_ = REDAWorkerFactory_createWorker(factory_, "model");
        area_ = REDAWorkerFactory_createExclusiveArea(factory_, 100);
        table_.state.adminOffset = (int32_t)offsetof(Record, admin);
        manager_ = REDAWeakReferenceManager_new(config_.initialCount, config_.maximalCount, area_);
        if (!model_.grow()) {
            /* No first block, no manager. */
            ASSERT_EQ(nullptr, manager_) << config_.name;
            return;
        }
        ASSERT_NE(nullptr, manager_) << config_.name;
        LogCapture log;
        for (int step = 0; step < config_.steps && !::testing::Test::HasFatalFailure(); ++step) {
            SCOPED_TRACE(::testing::Message() << config_.name << " step " << step);
            const uint32_t op = random_() % 100;
            if (op < config_.takeWeight) {
                take(log, newEntry());
            } else if (op < config_.takeWeight + 8) {
                take(log, pickAlive());
            } else if (op < config_.takeWeight + 16) {
                get(pickAlive());
            } else if (op < config_.takeWeight + 19) {
                freeUnusedSlot(log);
            } else {
                remove(pickAlive());
            }
            check(step % config_.walkEvery == 0);
        }
        check(true);
        EXPECT_EQ(0, worker_->level) << "the area was left every time";
    }

private:
    REDATable *table() { return reinterpret_cast<REDATable *>(&table_); }
    Entry *newEntry()
    {
        entries_.emplace_back(new Entry());
        Entry *e = entries_.back().get();
        e->record.key = (uint32_t)entries_.size();
        REDATable_initializeRecordAdmin(&e->record.admin, nullptr);
        e->node.userData = &e->record;
        alive_.push_back(e);
        return e;
    }
    Entry *pickAlive()
    {
        if (alive_.empty()) {
            return nullptr;
        }
        return alive_[random_() % alive_.size()];
    }

    void take(LogCapture &log, Entry *e)
    {
        if (e == nullptr) {
            return;
        }
        REDAWeakReference reference = {reinterpret_cast<REDAWeakReferenceManager *>(0x1), 12345, 777};
        log.clear();
        const QELBool ok =
            REDAWeakReferenceManager_assertWeakReferenceTableEA(manager_, &reference, &e->node, table(), worker_);
        if (e->slot >= 0) {
            /* Asked again: the same reference, no new slot. */
            ASSERT_TRUE(ok);
            EXPECT_EQ(manager_, reference.manager);
            EXPECT_EQ((int32_t)(uint32_t)e->slot, reference.slot);
            EXPECT_EQ(model_.epochs[(uint32_t)e->slot], reference.epoch);
            return;
        }
        if (!model_.grow()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(log.contains("out of references\n"));
            EXPECT_EQ(nullptr, reference.manager);
            EXPECT_EQ(-1, reference.slot);
            EXPECT_EQ(0u, reference.epoch);
            EXPECT_EQ(-1, e->record.admin.weakReferenceSlot) << "the record keeps no slot";
            return;
        }
        ASSERT_TRUE(ok);
        const uint32_t slot = model_.free.front();
        model_.free.pop_front();
        const uint32_t epoch = ++model_.epochs[slot];
        EXPECT_EQ(1u, epoch % 2) << "a slot in use has an odd epoch";
        ++model_.used;
        model_.highWater = std::max(model_.highWater, model_.used);
        e->slot = slot;
        EXPECT_EQ(manager_, reference.manager);
        EXPECT_EQ((int32_t)slot, reference.slot);
        EXPECT_EQ(epoch, reference.epoch);
        EXPECT_EQ((int32_t)slot, e->record.admin.weakReferenceSlot);
        held_.push_back(Held{reference, e});
    }

    void get(Entry *e)
    {
        if (e == nullptr) {
            return;
        }
        REDAWeakReference reference = {reinterpret_cast<REDAWeakReferenceManager *>(0x1), 12345, 777};
        const QELBool ok = REDAWeakReferenceManager_getWeakReference(manager_, &reference, &e->node, table());
        if (e->slot < 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(nullptr, reference.manager);
            EXPECT_EQ(-1, reference.slot);
            EXPECT_EQ(0u, reference.epoch);
            return;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(manager_, reference.manager);
        EXPECT_EQ((int32_t)(uint32_t)e->slot, reference.slot);
        EXPECT_EQ(model_.epochs[(uint32_t)e->slot], reference.epoch);
    }

    /* The record goes: its slot, if it has one, is freed and goes to the back of the free list. */
    void remove(Entry *e)
    {
        if (e == nullptr) {
            return;
        }
        if (e->slot >= 0) {
            ASSERT_TRUE(REDAWeakReferenceManager_removeWeakReferent(manager_, (int32_t)(uint32_t)e->slot, worker_));
            const uint32_t slot = (uint32_t)e->slot;
            ++model_.epochs[slot];
            model_.free.push_back(slot);
            --model_.used;
            EXPECT_EQ(-1, e->record.admin.weakReferenceSlot);
        }
        e->alive = false;
        alive_.erase(std::find(alive_.begin(), alive_.end(), e));
    }

    /* Freeing a slot that is already free is refused and changes nothing. */
    void freeUnusedSlot(LogCapture &log)
    {
        if (model_.free.empty()) {
            return;
        }
        const uint32_t slot = model_.free[random_() % model_.free.size()];
        log.clear();
        EXPECT_FALSE(REDAWeakReferenceManager_removeWeakReferent(manager_, (int32_t)slot, worker_));
        EXPECT_TRUE(log.contains("!precondition: slot not in use\n"));
    }

    /* What a cursor does with a reference: the record node when the epochs agree. */
    REDASkiplistNode *resolve(const REDAWeakReference &reference)
    {
        REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(reference.manager, (uint32_t)reference.slot);
        return (referent != nullptr && referent->epoch == reference.epoch) ? referent->recordNode : nullptr;
    }

    void check(bool walk)
    {
        ASSERT_EQ(model_.used, manager_->usedCount);
        ASSERT_EQ(model_.highWater, manager_->highWaterMark);
        ASSERT_EQ(model_.capacity, manager_->capacity);
        ASSERT_EQ(model_.maximal, manager_->maximalCount);
        ASSERT_EQ(model_.first, manager_->firstBlockSize);
        ASSERT_EQ((int32_t)model_.blocks.size(), manager_->blockCount);
        for (size_t k = 0; k < model_.blocks.size(); ++k) {
            ASSERT_EQ(model_.blocks[k], manager_->blockSizes[k]) << "block " << k;
        }
        /* The free list, followed slot by slot, is the model's, in order; it never runs empty. */
        ASSERT_FALSE(model_.free.empty());
        ASSERT_EQ(model_.free.front(), manager_->freeHead);
        ASSERT_EQ(model_.free.back(), manager_->freeTail);
        if (!walk) {
            return;
        }
        uint32_t slot = manager_->freeHead;
        for (size_t i = 0; i < model_.free.size(); ++i) {
            ASSERT_EQ(model_.free[i], slot) << "free list position " << i;
            const REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(manager_, slot);
            ASSERT_NE(nullptr, referent);
            ASSERT_EQ(nullptr, referent->recordNode);
            ASSERT_EQ(nullptr, referent->table);
            ASSERT_EQ(0u, referent->epoch % 2) << "a free slot has an even epoch";
            ASSERT_EQ(model_.epochs[slot], referent->epoch);
            slot = referent->nextFree;
        }
        ASSERT_EQ(REDA_WEAK_REFERENCE_NEXT_FREE_NONE, slot) << "the free list ends at its tail";
        /* Every reference handed out names its record while the record lives, and nothing once it is gone. */
        for (const Held &held : held_) {
            REDASkiplistNode *resolved = resolve(held.reference);
            if (held.entry->alive) {
                ASSERT_EQ(&held.entry->node, resolved);
                const REDAWeakReferent *referent =
                    REDAWeakReferenceManager_getReferent(manager_, (uint32_t)held.reference.slot);
                ASSERT_EQ(table(), referent->table);
                ASSERT_EQ(REDA_WEAK_REFERENCE_NEXT_FREE_NONE, referent->nextFree);
            } else {
                ASSERT_EQ(nullptr, resolved) << "stale reference to slot " << held.reference.slot;
            }
        }
    }

    Config config_;
    std::mt19937 random_;
    ModelManager model_;
    REDAWorkerFactory *factory_ = nullptr;
    REDAWorker *worker_ = nullptr;
    REDAExclusiveArea *area_ = nullptr;
    REDAWeakReferenceManager *manager_ = nullptr;
    FakeTable table_ = {};
    std::vector<std::unique_ptr<Entry>> entries_;
    std::vector<Entry *> alive_;
    std::vector<Held> held_;
};

const Config CONFIGS[] = {
    {"maximal 10", 1, 10, 1500, 45, 1, 41},   {"initial 3, maximal 40", 3, 40, 1500, 45, 1, 42},
    {"maximal 200", 1, 200, 2000, 50, 1, 43}, {"maximal 0", 0, 0, 200, 50, 1, 44},
    {"defaults", 1, -1, 6000, 62, 97, 45},    {"initial 5, maximal 5", 5, 5, 600, 45, 1, 46},
};

} // namespace weakreferencemodel

TEST(WeakReferenceManagerModel, RandomTakesAndRemovalsMatchAModelFreeList)
{
    for (const weakreferencemodel::Config &config : weakreferencemodel::CONFIGS) {
        weakreferencemodel::WeakReferenceModel model(config);
        model.run();
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(WeakReferenceManagerModel, SixteenBlocksAreTheLastEvenBelowTheMaximalCount)
{
    using namespace weakreferencemodel;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(0);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 100);
    FakeTable fake = {};
    fake.state.adminOffset = (int32_t)offsetof(Record, admin);
    REDATable *table = reinterpret_cast<REDATable *>(&fake);
    /* A first block of 1 doubles through 16 blocks to 65536 slots, of which 65535 can be in use. */
    REDAWeakReferenceManager *manager = REDAWeakReferenceManager_new(1, 0x1FFFF, area);
    ASSERT_NE(nullptr, manager);
    std::vector<Entry> entries(65536);
    std::vector<REDAWeakReference> references(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        REDATable_initializeRecordAdmin(&entries[i].record.admin, nullptr);
        entries[i].node.userData = &entries[i].record;
    }
    for (size_t i = 0; i < 65535; ++i) {
        ASSERT_TRUE(REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, &references[i], &entries[i].node,
                                                                        table, worker))
            << i;
    }
    EXPECT_EQ(16, manager->blockCount);
    EXPECT_EQ(32768, manager->blockSizes[15]);
    LogCapture log;
    REDAWeakReference refused;
    EXPECT_FALSE(
        REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, &refused, &entries[65535].node, table, worker));
    EXPECT_TRUE(log.contains("out of references\n"));
    /* The last block's slots are negative as signed numbers, and still name their records. */
    const REDAWeakReference &inLastBlock = references[65534];
    EXPECT_EQ((int32_t)((15u << 28) + 32766u), inLastBlock.slot);
    const REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(manager, (uint32_t)inLastBlock.slot);
    ASSERT_NE(nullptr, referent);
    EXPECT_EQ(&entries[65534].node, referent->recordNode);
    /* With a slot freed, a take succeeds again. */
    ASSERT_TRUE(REDAWeakReferenceManager_removeWeakReferent(manager, inLastBlock.slot, worker));
    REDAWeakReference again;
    ASSERT_TRUE(
        REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, &again, &entries[65535].node, table, worker));
    EXPECT_EQ(65535, manager->usedCount);
    EXPECT_EQ(0, worker->level);
    REDAWeakReferenceManager_delete(manager);
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
    REDAWorkerFactory_delete(factory);
}

/*
 * References are read and resolved without the manager's area: a reader
 * thread does so for a record that stays, and reads those of the records a
 * writer thread gives slots and takes them from, while the manager grows
 * block by block.
 */
TEST(WeakReferenceManagerModel, ReaderWithoutTheAreaResolvesWhileTheManagerGrows)
{
    using namespace weakreferencemodel;
    REDAWorkerFactory *factory = REDAWorkerFactory_new(0);
    REDAWorker *writer = REDAWorkerFactory_createWorker(factory, "writer");
    REDAExclusiveArea *area = REDAWorkerFactory_createExclusiveArea(factory, 100);
    FakeTable fake = {};
    fake.state.adminOffset = (int32_t)offsetof(Record, admin);
    REDATable *table = reinterpret_cast<REDATable *>(&fake);
    REDAWeakReferenceManager *manager = REDAWeakReferenceManager_new(1, 4000, area);
    ASSERT_NE(nullptr, manager);
    std::vector<Entry> entries(3000);
    for (Entry &e : entries) {
        REDATable_initializeRecordAdmin(&e.record.admin, nullptr);
        e.node.userData = &e.record;
    }
    Entry &lasting = entries[0];
    REDAWeakReference reference;
    ASSERT_TRUE(REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, &reference, &lasting.node, table, writer));
    std::atomic<bool> done(false);
    std::atomic<int> wrong(0);
    std::atomic<int> rounds(0);
    std::thread reader([&] {
        std::mt19937 random(73);
        while (!done.load(std::memory_order_acquire) || rounds.load() < 4) {
            REDAWeakReference got;
            if (!REDAWeakReferenceManager_getWeakReference(manager, &got, &lasting.node, table) ||
                REDAWeakReference_compare(&got, &reference) != 0) {
                ++wrong;
            }
            /* A record the writer may be giving a slot or taking it away: a reference read is one in use. */
            Entry &changing = entries[1 + random() % (entries.size() - 1)];
            if (REDAWeakReferenceManager_getWeakReference(manager, &got, &changing.node, table) &&
                (got.manager != manager || got.epoch % 2 != 1)) {
                ++wrong;
            }
            const REDAWeakReferent *referent = REDAWeakReferenceManager_getReferent(manager, (uint32_t)reference.slot);
            if (referent == nullptr || __atomic_load_n(&referent->epoch, __ATOMIC_ACQUIRE) != reference.epoch ||
                __atomic_load_n(&referent->recordNode, __ATOMIC_ACQUIRE) != &lasting.node) {
                ++wrong;
            }
            ++rounds;
        }
    });
    std::mt19937 random(72);
    for (size_t i = 1; i < entries.size(); ++i) {
        REDAWeakReference taken;
        ASSERT_TRUE(
            REDAWeakReferenceManager_assertWeakReferenceTableEA(manager, &taken, &entries[i].node, table, writer));
        if (random() % 4 == 0) {
            ASSERT_TRUE(REDAWeakReferenceManager_removeWeakReferent(manager, taken.slot, writer));
        }
    }
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_GT(manager->blockCount, 8);
    REDAWeakReferenceManager_delete(manager);
    REDAWorkerFactory_destroyExclusiveArea(factory, area);
    REDAWorkerFactory_delete(factory);
}
