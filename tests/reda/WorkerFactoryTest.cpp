#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "osapi/Heap.h"
#include "reda/Worker.h"

namespace {

struct Calls {
    std::vector<std::string> log;
};

struct Kind {
    Calls *calls;
    std::string tag;
};

void *createObject(void *parameter, REDAWorker *worker)
{
    Kind *kind = (Kind *)parameter;
    kind->calls->log.push_back("create " + kind->tag + " " + REDAWorker_getName(worker));
    return new std::string(kind->tag + "@" + REDAWorker_getName(worker));
}

void destroyObject(void *object, void *parameter, REDAWorker *worker)
{
    Kind *kind = (Kind *)parameter;
    std::string *text = (std::string *)object;
    kind->calls->log.push_back("destroy " + *text + " by " + REDAWorker_getName(worker));
    delete text;
}

void *failToCreate(void *, REDAWorker *)
{
    return nullptr;
}

class WorkerFactoryTest : public ::testing::Test {
protected:
    void SetUp() override { factory = REDAWorkerFactory_new(3); ASSERT_NE(nullptr, factory); }
    void TearDown() override { REDAWorkerFactory_delete(factory); }
    REDAObjectPerWorker *registerKind(Kind *kind)
    {
        return REDAWorkerFactory_createObjectPerWorker(factory, nullptr, createObject, kind, destroyObject, kind);
    }
    REDAWorkerFactory *factory = nullptr;
    Calls calls;
};

} // namespace

TEST_F(WorkerFactoryTest, WorkersKeepTheirNameAndStartAtLevelZero)
{
    char name[] = "recv";
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, name);
    ASSERT_NE(nullptr, worker);
    name[0] = 'X';
    EXPECT_STREQ("recv", REDAWorker_getName(worker));
    EXPECT_EQ(0, worker->level);
    EXPECT_EQ(factory, worker->factory);
    REDAWorker *unnamed = REDAWorkerFactory_createWorker(factory, nullptr);
    ASSERT_NE(nullptr, unnamed);
    EXPECT_EQ(nullptr, REDAWorker_getName(unnamed));
    EXPECT_EQ(&unnamed->node, REDAInlineList_getFirst(&factory->workers)); /* newest first */
    REDAWorkerFactory_destroyWorker(factory, unnamed);
    EXPECT_EQ(1, REDAInlineList_getSize(&factory->workers));
}

TEST_F(WorkerFactoryTest, ObjectsAreCreatedLazilyOncePerWorker)
{
    Kind kind = {&calls, "cursor"};
    REDAWorker *a = REDAWorkerFactory_createWorker(factory, "a");
    REDAWorker *b = REDAWorkerFactory_createWorker(factory, "b");
    REDAObjectPerWorker *slot = registerKind(&kind);
    ASSERT_NE(nullptr, slot);
    EXPECT_TRUE(calls.log.empty());
    EXPECT_EQ(nullptr, REDAWorker_findObject(a, slot));

    void *first = REDAWorker_assertObject(a, slot);
    EXPECT_EQ(first, REDAWorker_assertObject(a, slot));
    EXPECT_EQ(first, REDAWorker_findObject(a, slot));
    EXPECT_EQ(nullptr, REDAWorker_findObject(b, slot));
    EXPECT_EQ((std::vector<std::string>{"create cursor a"}), calls.log);

    /* Only the workers that made an object see a destroy call, with the caller's worker. */
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot, b);
    EXPECT_EQ((std::vector<std::string>{"create cursor a", "destroy cursor@a by b"}), calls.log);
}

TEST_F(WorkerFactoryTest, SlotLimitAndLowestFreeIndexReuse)
{
    LogCapture log;
    Kind kind = {&calls, "k"};
    REDAObjectPerWorker *slots[3];
    for (int i = 0; i < 3; ++i) {
        slots[i] = registerKind(&kind);
        ASSERT_NE(nullptr, slots[i]);
        EXPECT_EQ(i, slots[i]->index);
    }
    EXPECT_EQ(nullptr, registerKind(&kind));
    EXPECT_TRUE(log.contains("!create objectPerWorker: worker factory's max. storage count reached (you may need "
                             "to increase resource_limits.max_objects_per_thread value)\n"));
    REDAWorkerFactory_destroyObjectPerWorker(factory, slots[1], nullptr);
    REDAObjectPerWorker *reused = registerKind(&kind);
    ASSERT_NE(nullptr, reused);
    EXPECT_EQ(1, reused->index);
    REDAWorkerFactory_destroyObjectPerWorker(factory, nullptr, nullptr); /* no-op */
    REDAWorkerFactory_destroyObjectPerWorker(factory, slots[0], nullptr);
    REDAWorkerFactory_destroyObjectPerWorker(factory, reused, nullptr);
    REDAWorkerFactory_destroyObjectPerWorker(factory, slots[2], nullptr);
}

TEST_F(WorkerFactoryTest, DestroyingAWorkerDestroysItsObjectsInSlotOrder)
{
    Kind first = {&calls, "first"};
    Kind second = {&calls, "second"};
    REDAObjectPerWorker *slot0 = registerKind(&first);
    REDAObjectPerWorker *slot1 = registerKind(&second);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    REDAWorker_assertObject(worker, slot1);
    REDAWorker_assertObject(worker, slot0);
    calls.log.clear();
    REDAWorkerFactory_destroyWorker(factory, worker);
    EXPECT_EQ((std::vector<std::string>{"destroy first@w by w", "destroy second@w by w"}), calls.log);
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot0, nullptr);
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot1, nullptr);
}

TEST_F(WorkerFactoryTest, DeletingTheFactoryDestroysRemainingWorkers)
{
    Kind kind = {&calls, "k"};
    REDAObjectPerWorker *slot = registerKind(&kind);
    REDAWorker *older = REDAWorkerFactory_createWorker(factory, "older");
    REDAWorker *newer = REDAWorkerFactory_createWorker(factory, "newer");
    REDAWorker_assertObject(older, slot);
    REDAWorker_assertObject(newer, slot);
    calls.log.clear();
    REDAWorkerFactory_delete(factory);
    factory = nullptr;
    EXPECT_EQ((std::vector<std::string>{"destroy k@newer by newer", "destroy k@older by older"}), calls.log);
    /* The registrant still owns the slot record; the factory does not free it. */
    QELOsapiHeap_freeStructure(slot);
}

TEST_F(WorkerFactoryTest, FailedCreationLeavesTheEntryEmpty)
{
    REDAObjectPerWorker *slot =
        REDAWorkerFactory_createObjectPerWorker(factory, "none", failToCreate, nullptr, destroyObject, nullptr);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    EXPECT_EQ(nullptr, REDAWorker_assertObject(worker, slot));
    EXPECT_EQ(nullptr, REDAWorker_findObject(worker, slot));
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot, worker);
}

TEST(WorkerFactoryNoSlots, WorkersWithoutObjectArray)
{
    REDAWorkerFactory *factory = REDAWorkerFactory_new(0);
    ASSERT_NE(nullptr, factory);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    ASSERT_NE(nullptr, worker);
    EXPECT_EQ(nullptr, worker->objects);
    LogCapture log;
    EXPECT_EQ(nullptr, REDAWorkerFactory_createObjectPerWorker(factory, nullptr, createObject, nullptr, nullptr,
                                                              nullptr));
    EXPECT_TRUE(log.contains("max. storage count reached"));
    REDAWorkerFactory_delete(factory);
}

TEST_F(WorkerFactoryTest, AnotherFactorysSlotReachesNoObjectOfTheWorker)
{
    /* Both slots take index 0: the other factory's slot must not read this worker's object at that index. */
    Kind mine = {&calls, "mine"};
    Kind theirs = {&calls, "theirs"};
    REDAObjectPerWorker *slot = registerKind(&mine);
    REDAWorkerFactory *other = REDAWorkerFactory_new(3);
    REDAObjectPerWorker *foreign =
        REDAWorkerFactory_createObjectPerWorker(other, nullptr, createObject, &theirs, destroyObject, &theirs);
    ASSERT_EQ(slot->index, foreign->index);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    ASSERT_NE(nullptr, REDAWorker_assertObject(worker, slot));
    EXPECT_EQ(nullptr, REDAWorker_findObject(worker, foreign));
    EXPECT_EQ(nullptr, REDAWorker_assertObject(worker, foreign));
    EXPECT_EQ((std::vector<std::string>{"create mine w"}), calls.log);
    REDAWorkerFactory_destroyObjectPerWorker(factory, slot, worker);
    REDAWorkerFactory_destroyWorker(factory, worker);
    REDAWorkerFactory_destroyObjectPerWorker(other, foreign, nullptr);
    REDAWorkerFactory_delete(other);
}

TEST_F(WorkerFactoryTest, AnotherFactorysSlotPastThisFactorysTableReachesNothing)
{
    /* The other factory's fourth slot indexes past this worker's three entries: neither lookup may read there. */
    Kind theirs = {&calls, "theirs"};
    REDAWorkerFactory *other = REDAWorkerFactory_new(8);
    ASSERT_NE(nullptr, other);
    std::vector<REDAObjectPerWorker *> foreign;
    for (int i = 0; i < 4; ++i) {
        foreign.push_back(
            REDAWorkerFactory_createObjectPerWorker(other, nullptr, createObject, &theirs, destroyObject, &theirs));
        ASSERT_NE(nullptr, foreign.back());
    }
    ASSERT_EQ(3, foreign.back()->index);
    REDAWorker *worker = REDAWorkerFactory_createWorker(factory, "w");
    ASSERT_NE(nullptr, worker);
    EXPECT_EQ(nullptr, REDAWorker_findObject(worker, foreign.back()));
    EXPECT_EQ(nullptr, REDAWorker_assertObject(worker, foreign.back()));
    EXPECT_TRUE(calls.log.empty());
    REDAWorkerFactory_destroyWorker(factory, worker);
    for (REDAObjectPerWorker *slot : foreign)
        REDAWorkerFactory_destroyObjectPerWorker(other, slot, nullptr);
    REDAWorkerFactory_delete(other);
}
