#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "log/Log.h"
#include "osapi/Heap.h"
#include "reda/DynamicBufferManager.h"
#include "reda/FastBufferPool.h"
#include "reda/HashedSkiplist.h"
#include "reda/InlineMemory.h"
#include "reda/SequenceNumber.h"
#include "reda/Skiplist.h"
#include "reda/String.h"
#include "support/FailingHeap.h"

namespace {

int RedaContainersAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

class QuietLog {
public:
    QuietLog() { QELLog_setPrintFunction(RedaContainersAllocationFailureTest_dropLine); }
    ~QuietLog() { QELLog_setPrintFunction(nullptr); }
};

/* Both kinds of failure: one allocation alone, and every allocation from the kth on. */
const bool kExhaustion[] = {false, true};

int RedaContainersAllocationFailureTest_compareInt(const void *left, const void *right)
{
    const int32_t a = *(const int32_t *)left;
    const int32_t b = *(const int32_t *)right;
    return a < b ? -1 : (a > b ? 1 : 0);
}

std::set<int32_t> RedaContainersAllocationFailureTest_keysOf(const REDASkiplist *list)
{
    std::set<int32_t> keys;
    for (REDASkiplistNode *node = REDASkiplist_getFirstNode(list); node != nullptr;
         node = REDASkiplistNode_getNext(node)) {
        keys.insert(*(int32_t *)node->userData);
    }
    return keys;
}

std::set<int32_t> RedaContainersAllocationFailureTest_keysOf(const REDAHashedSkiplist *list)
{
    std::set<int32_t> keys;
    /* Along each bucket, then on to the next bucket's first node. */
    REDASkiplistNode *node = REDAHashedSkiplist_getFirstNode(list);
    while (node != nullptr) {
        keys.insert(*(int32_t *)node->userData);
        REDASkiplistNode *next = REDASkiplistNode_getNext(node);
        if (next == nullptr && !REDAHashedSkiplist_getNextNode(list, &node)) {
            break;
        }
        if (next != nullptr) {
            node = next;
        }
    }
    return keys;
}

TEST(RedaSkiplistAllocationFailure, CreationAndInsertionKeepTheListWhole)
{
    QuietLog quiet;
    static int32_t keys[64];
    for (int32_t i = 0; i < 64; ++i) {
        keys[i] = (i * 37) % 64;
    }
    for (bool exhausted : kExhaustion) {
        /* Both node allocators: the default one grows pools of nodes, the safe one takes each node apart. */
        for (bool safe : {false, true}) {
            FailingHeap_sweep([&](uint64_t k) {
                REDASkiplistDescription description = {};
                QELBool made;
                REDASkiplist *list = nullptr;
                {
                    FailingHeapScope scope(k, exhausted);
                    made = safe ? REDASkiplist_newDefaultAllocatorSafe(&description, 7, 4)
                                : REDASkiplist_newDefaultAllocator(&description, 7, 4);
                    if (made) {
                        list = REDASkiplist_new(&description, RedaContainersAllocationFailureTest_compareInt, nullptr,
                                                0, 0);
                    }
                    const bool fired = scope.end();
                    if (!fired) {
                        EXPECT_NE(list, nullptr);
                    }
                    if (!made) {
                        return fired;
                    }
                    if (list == nullptr) {
                        list = REDASkiplist_new(&description, RedaContainersAllocationFailureTest_compareInt, nullptr,
                                                0, 0);
                        EXPECT_NE(list, nullptr);
                    }
                    REDASkiplist_delete(list);
                    if (safe) {
                        REDASkiplist_deleteDefaultAllocatorSafe(&description);
                    } else {
                        REDASkiplist_deleteDefaultAllocator(&description);
                    }
                    return fired;
                }
            });
            REDASkiplistDescription description = {};
            ASSERT_TRUE(safe ? REDASkiplist_newDefaultAllocatorSafe(&description, 7, 4)
                             : REDASkiplist_newDefaultAllocator(&description, 7, 4));
            REDASkiplist *list =
                REDASkiplist_new(&description, RedaContainersAllocationFailureTest_compareInt, nullptr, 0, 0);
            ASSERT_NE(list, nullptr);
            std::set<int32_t> model;
            for (int32_t &key : keys) {
                FailingHeap_sweep([&](uint64_t k) {
                    QELBool existed = QEL_TRUE;
                    REDASkiplistNode *node;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        node = REDASkiplist_assertNodeEA(list, &existed, &key, 0, 0);
                        fired = scope.end();
                    }
                    EXPECT_EQ(node == nullptr, fired) << "k " << k;
                    if (node != nullptr) {
                        EXPECT_FALSE(existed);
                        EXPECT_EQ(REDASkiplist_removeNodeEA(list, &key), node);
                        REDASkiplist_deleteNode(list, node);
                    }
                    EXPECT_EQ(RedaContainersAllocationFailureTest_keysOf(list), model) << "k " << k;
                    EXPECT_EQ(list->nodeCount, (int32_t)model.size());
                    return fired;
                });
                QELBool existed = QEL_TRUE;
                ASSERT_NE(REDASkiplist_assertNodeEA(list, &existed, &key, 0, 0), nullptr);
                model.insert(key);
            }
            EXPECT_EQ(RedaContainersAllocationFailureTest_keysOf(list), model);
            REDASkiplist_delete(list);
            if (safe) {
                REDASkiplist_deleteDefaultAllocatorSafe(&description);
            } else {
                REDASkiplist_deleteDefaultAllocator(&description);
            }
        }
    }
}

int32_t RedaContainersAllocationFailureTest_hash(const void *key, int32_t bucketCount)
{
    return *(const int32_t *)key % bucketCount;
}

TEST(RedaSkiplistAllocationFailure, HashedListCreationAndInsertionKeepTheListWhole)
{
    QuietLog quiet;
    static int32_t keys[40];
    for (int32_t i = 0; i < 40; ++i) {
        keys[i] = (i * 13) % 40;
    }
    const REDAHashDefinition hash = {RedaContainersAllocationFailureTest_hash, 5};
    for (bool exhausted : kExhaustion) {
        REDASkiplistDescription description = {};
        ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 7, 4));
        FailingHeap_sweep([&](uint64_t k) {
            REDAHashedSkiplist *list;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                list = REDAHashedSkiplist_new(&description, RedaContainersAllocationFailureTest_compareInt, &hash);
                fired = scope.end();
            }
            EXPECT_EQ(list == nullptr, fired) << "k " << k;
            REDAHashedSkiplist_delete(list);
            return fired;
        });
        REDAHashedSkiplist *list =
            REDAHashedSkiplist_new(&description, RedaContainersAllocationFailureTest_compareInt, &hash);
        ASSERT_NE(list, nullptr);
        std::set<int32_t> model;
        for (int32_t &key : keys) {
            FailingHeap_sweep([&](uint64_t k) {
                QELBool existed = QEL_TRUE;
                REDASkiplistNode *node;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    node = REDAHashedSkiplist_assertNodeEA(list, &existed, &key, 0);
                    fired = scope.end();
                }
                EXPECT_EQ(node == nullptr, fired) << "k " << k;
                if (node != nullptr) {
                    EXPECT_EQ(REDAHashedSkiplist_removeNodeEA(list, &key), node);
                    REDAHashedSkiplist_deleteNode(list, node);
                }
                EXPECT_EQ(RedaContainersAllocationFailureTest_keysOf(list), model) << "k " << k;
                EXPECT_EQ(REDAHashedSkiplist_findNode(list, &key), nullptr);
                return fired;
            });
            QELBool existed = QEL_TRUE;
            ASSERT_NE(REDAHashedSkiplist_assertNodeEA(list, &existed, &key, 0), nullptr);
            model.insert(key);
        }
        EXPECT_EQ(RedaContainersAllocationFailureTest_keysOf(list), model);
        REDAHashedSkiplist_delete(list);
        REDASkiplist_deleteDefaultAllocator(&description);
    }
}

struct InitializeCounts {
    int initialized = 0;
    int finalized = 0;
};

QELBool RedaContainersAllocationFailureTest_initializeBuffer(void *buffer, void *parameter)
{
    /* The buffer's own allocation: a failure here is a failed initialization. */
    void *extra = QELOsapiHeap_malloc(8);
    if (extra == nullptr) {
        return QEL_FALSE;
    }
    *(void **)buffer = extra;
    ++((InitializeCounts *)parameter)->initialized;
    return QEL_TRUE;
}

void RedaContainersAllocationFailureTest_finalizeBuffer(void *buffer, void *parameter)
{
    QELOsapiHeap_free(*(void **)buffer);
    ++((InitializeCounts *)parameter)->finalized;
}

TEST(RedaFastBufferPoolAllocationFailure, CreationGrowthAndGetKeepThePoolWhole)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (bool threaded : {false, true}) {
            for (bool dynamic : {false, true}) {
                InitializeCounts counts;
                REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
                property.growth.initial = 2;
                property.multiThreadedAccess = threaded ? QEL_TRUE : QEL_FALSE;
                property.dynamicAlloc = dynamic ? QEL_TRUE : QEL_FALSE;
                FailingHeap_sweep([&](uint64_t k) {
                    REDAFastBufferPool *pool;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        pool = REDAFastBufferPool_newWithNotification(
                            sizeof(void *), 8, RedaContainersAllocationFailureTest_initializeBuffer, &counts,
                            RedaContainersAllocationFailureTest_finalizeBuffer, &counts, &property);
                        fired = scope.end();
                    }
                    EXPECT_EQ(pool == nullptr, fired) << "k " << k;
                    REDAFastBufferPool_delete(pool);
                    EXPECT_EQ(counts.initialized, counts.finalized) << "k " << k;
                    return fired;
                });
                REDAFastBufferPool *pool = REDAFastBufferPool_newWithNotification(
                    sizeof(void *), 8, RedaContainersAllocationFailureTest_initializeBuffer, &counts,
                    RedaContainersAllocationFailureTest_finalizeBuffer, &counts, &property);
                ASSERT_NE(pool, nullptr);
                /* Every get, the ones that grow the pool among them; the buffers held stay distinct and intact. */
                std::vector<void *> held;
                for (int i = 0; i < 20; ++i) {
                    FailingHeap_sweep([&](uint64_t k) {
                        void *buffer;
                        bool fired;
                        {
                            FailingHeapScope scope(k, exhausted);
                            buffer = REDAFastBufferPool_getBuffer(pool, -1);
                            fired = scope.end();
                        }
                        EXPECT_EQ(buffer == nullptr, fired) << "k " << k;
                        if (buffer != nullptr) {
                            REDAFastBufferPool_returnBuffer(pool, buffer);
                        }
                        return fired;
                    });
                    void *buffer = REDAFastBufferPool_getBuffer(pool, -1);
                    ASSERT_NE(buffer, nullptr);
                    for (void *other : held) {
                        EXPECT_NE(other, buffer);
                    }
                    memcpy((char *)buffer, &i, 0);
                    held.push_back(buffer);
                }
                for (void *buffer : held) {
                    QELOsapiHeap_free(*(void **)buffer);
                    *(void **)buffer = QELOsapiHeap_malloc(8);
                    REDAFastBufferPool_returnBuffer(pool, buffer);
                }
                REDAFastBufferPool_delete(pool);
                EXPECT_EQ(counts.initialized, counts.finalized);
            }
        }
    }
}

REDASequenceNumber RedaContainersAllocationFailureTest_sn(int64_t value)
{
    return REDASequenceNumber_fromInt64(value);
}

typedef std::vector<std::pair<int64_t, int64_t>> Ranges;

Ranges RedaContainersAllocationFailureTest_ranges(REDASequenceNumberIntervalList *list)
{
    Ranges result;
    for (REDASequenceNumberInterval *interval = REDASequenceNumberIntervalList_getFirstInterval(list);
         interval != nullptr; interval = REDASequenceNumberIntervalList_getNextInterval(list)) {
        result.emplace_back(REDASequenceNumber_toInt64(&interval->first), REDASequenceNumber_toInt64(&interval->last));
    }
    return result;
}

std::set<int64_t> RedaContainersAllocationFailureTest_numbers(const Ranges &ranges)
{
    std::set<int64_t> numbers;
    for (const auto &range : ranges) {
        for (int64_t n = range.first; n <= range.second; ++n) {
            numbers.insert(n);
        }
    }
    return numbers;
}

/* The interval lists take their nodes from a skip-list allocator and their intervals from pools: all grow. */
class RedaIntervalListAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(REDASkiplist_newDefaultAllocator(&description, 8, 2));
        /* One buffer per growth step: every interval an operation adds grows the pool. */
        REDAFastBufferPoolProperty property = REDA_FAST_BUFFER_POOL_PROPERTY_DEFAULT;
        property.growth.increment = 1;
        intervalPool = REDAFastBufferPool_new(sizeof(REDASequenceNumberInterval), 8, &property);
        userDataPool = REDAFastBufferPool_new(8, 8, &property);
        ASSERT_NE(intervalPool, nullptr);
        ASSERT_NE(userDataPool, nullptr);
    }
    void TearDown() override
    {
        for (REDASequenceNumberIntervalList *list : lists) {
            REDASequenceNumberIntervalList_delete(list);
        }
        REDAFastBufferPool_delete(userDataPool);
        REDAFastBufferPool_delete(intervalPool);
        REDASkiplist_deleteDefaultAllocator(&description);
    }
    REDASequenceNumberIntervalList *listOf(const Ranges &ranges)
    {
        REDASequenceNumberIntervalList *list =
            REDASequenceNumberIntervalList_new(&description, intervalPool, nullptr, QEL_FALSE);
        EXPECT_NE(list, nullptr);
        lists.push_back(list);
        for (const auto &range : ranges) {
            REDASequenceNumber first = RedaContainersAllocationFailureTest_sn(range.first);
            REDASequenceNumber last = RedaContainersAllocationFailureTest_sn(range.second);
            EXPECT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &first, &last, nullptr, nullptr));
        }
        return list;
    }

    REDASequenceNumberIntervalList *orderedListOf(int64_t last)
    {
        REDASequenceNumberIntervalList *list =
            REDASequenceNumberIntervalList_new(&description, intervalPool, nullptr, QEL_TRUE);
        EXPECT_NE(list, nullptr);
        lists.push_back(list);
        const REDASequenceNumber sn = RedaContainersAllocationFailureTest_sn(last);
        EXPECT_TRUE(REDASequenceNumberIntervalList_assertInterval(list, nullptr, &sn, &sn, nullptr, nullptr));
        return list;
    }

    static int32_t inUse(const REDAFastBufferPool *pool) { return pool->bufferCount - (pool->freeTop + 1); }

    /* Every interval record and user-data copy taken from the pools is held by an interval of a list. */
    void expectPoolsMatchTheLists(uint64_t k)
    {
        int32_t intervals = 0;
        int32_t copies = 0;
        for (REDASequenceNumberIntervalList *list : lists) {
            for (REDASkiplistNode *node = REDASkiplist_getFirstNode(&list->skiplist); node != nullptr;
                 node = REDASkiplistNode_getNext(node)) {
                ++intervals;
                copies += REDASequenceNumberIntervalList_intervalOf(node)->userData.pointer != nullptr ? 1 : 0;
            }
        }
        EXPECT_EQ(inUse(intervalPool), intervals) << "k " << k;
        EXPECT_EQ(inUse(userDataPool), copies) << "k " << k;
    }

    REDASkiplistDescription description = {};
    REDAFastBufferPool *intervalPool = nullptr;
    REDAFastBufferPool *userDataPool = nullptr;
    std::vector<REDASequenceNumberIntervalList *> lists;
};

/* Intervals that carry user data: a copy for each new interval, from a pool that grows too. */
TEST_F(RedaIntervalListAllocationFailure, UserDataCopiesFollowTheirIntervals)
{
    QuietLog quiet;
    const int64_t values[] = {5, 6, 10, 4, 20};
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            REDASequenceNumberIntervalList *list =
                REDASequenceNumberIntervalList_new(&description, intervalPool, userDataPool, QEL_FALSE);
            EXPECT_NE(list, nullptr);
            lists.push_back(list);
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                for (int64_t value : values) {
                    char bytes[8] = {(char)('a' + value % 3)};
                    const REDABuffer data = {1, bytes};
                    const REDASequenceNumber first = RedaContainersAllocationFailureTest_sn(value);
                    const REDASequenceNumber last = RedaContainersAllocationFailureTest_sn(value + 1);
                    REDASequenceNumberIntervalList_assertInterval(list, nullptr, &first, &last, &data, nullptr);
                }
                fired = scope.end();
            }
            expectPoolsMatchTheLists(k);
            return fired;
        });
    }
}

TEST_F(RedaIntervalListAllocationFailure, AssertingAnIntervalAddsOnlyNumbersOfTheInterval)
{
    QuietLog quiet;
    const Ranges start = {{1, 3}, {10, 12}, {20, 20}, {30, 35}};
    /* New alone, joining two, stretching one, splitting nothing: each shape of insertion. */
    const std::pair<int64_t, int64_t> inserted[] = {{5, 6}, {4, 9}, {13, 19}, {36, 40}, {50, 60}, {0, 100}};
    for (bool exhausted : kExhaustion) {
        for (const auto &range : inserted) {
            FailingHeap_sweep([&](uint64_t k) {
                REDASequenceNumberIntervalList *list = listOf(start);
                REDASequenceNumber first = RedaContainersAllocationFailureTest_sn(range.first);
                REDASequenceNumber last = RedaContainersAllocationFailureTest_sn(range.second);
                QELBool added = QEL_FALSE;
                QELBool asserted;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    asserted =
                        REDASequenceNumberIntervalList_assertInterval(list, &added, &first, &last, nullptr, nullptr);
                    fired = scope.end();
                }
                EXPECT_EQ(!asserted, fired) << "k " << k;
                /* A failed step keeps what the steps before it added, and nothing outside the interval. */
                const std::set<int64_t> before = RedaContainersAllocationFailureTest_numbers(start);
                std::set<int64_t> after = before;
                for (int64_t n = range.first; n <= range.second; ++n) {
                    after.insert(n);
                }
                const std::set<int64_t> held =
                    RedaContainersAllocationFailureTest_numbers(RedaContainersAllocationFailureTest_ranges(list));
                EXPECT_TRUE(std::includes(held.begin(), held.end(), before.begin(), before.end())) << "k " << k;
                EXPECT_TRUE(std::includes(after.begin(), after.end(), held.begin(), held.end())) << "k " << k;
                if (asserted) {
                    EXPECT_EQ(held, after) << "k " << k;
                }
                EXPECT_TRUE(
                    REDASequenceNumberIntervalList_assertInterval(list, nullptr, &first, &last, nullptr, nullptr));
                EXPECT_EQ(RedaContainersAllocationFailureTest_numbers(RedaContainersAllocationFailureTest_ranges(list)),
                          after);
                expectPoolsMatchTheLists(k);
                return fired;
            });
        }
    }
}

/* A number taken out of the middle, the start or the end of an interval: the others all stay. */
TEST_F(RedaIntervalListAllocationFailure, DeletingANumberKeepsEveryOtherNumber)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        /* An ordered list puts back its pieces without asserting them. */
        for (bool ordered : {false, true}) {
            const Ranges start = ordered ? Ranges({{1, 35}}) : Ranges({{1, 9}, {20, 20}, {30, 35}});
            for (int64_t deleted : {5, 1, 9, 20, 33, 35}) {
                FailingHeap_sweep([&](uint64_t k) {
                    REDASequenceNumberIntervalList *list = ordered ? orderedListOf(35) : listOf(start);
                    const REDASequenceNumber sn = RedaContainersAllocationFailureTest_sn(deleted);
                    QELBool done;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        done = REDASequenceNumberIntervalList_deleteSequenceNumber(list, &sn);
                        fired = scope.end();
                    }
                    EXPECT_EQ(!done, fired) << "k " << k;
                    std::set<int64_t> expected = RedaContainersAllocationFailureTest_numbers(start);
                    std::set<int64_t> held =
                        RedaContainersAllocationFailureTest_numbers(RedaContainersAllocationFailureTest_ranges(list));
                    held.insert(deleted);
                    EXPECT_EQ(held, expected) << "k " << k << " deleting " << deleted;
                    EXPECT_TRUE(REDASequenceNumberIntervalList_deleteSequenceNumber(list, &sn));
                    expected.erase(deleted);
                    EXPECT_EQ(
                        RedaContainersAllocationFailureTest_numbers(RedaContainersAllocationFailureTest_ranges(list)),
                        expected);
                    return fired;
                });
            }
        }
    }
}

TEST_F(RedaIntervalListAllocationFailure, SetOperationsFailWithoutHarmingTheirInputs)
{
    QuietLog quiet;
    const Ranges a = {{1, 3}, {10, 12}, {20, 25}, {30, 35}, {40, 41}};
    const Ranges b = {{2, 11}, {21, 22}, {33, 50}};
    for (bool exhausted : kExhaustion) {
        for (int operation = 0; operation < 3; ++operation) {
            FailingHeap_sweep([&](uint64_t k) {
                REDASequenceNumberIntervalList *left = listOf(a);
                REDASequenceNumberIntervalList *right = listOf(b);
                REDASequenceNumberIntervalList *result = listOf({{100, 101}});
                QELBool done;
                QELBool changed = QEL_FALSE;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    if (operation == 0) {
                        done = REDASequenceNumberIntervalList_merge(left, &changed, right);
                    } else if (operation == 1) {
                        done = REDASequenceNumberIntervalList_intersect(result, left, right);
                    } else {
                        done = REDASequenceNumberIntervalList_substract(result, left, right);
                    }
                    fired = scope.end();
                }
                EXPECT_EQ(!done, fired) << "k " << k << " operation " << operation;
                EXPECT_EQ(RedaContainersAllocationFailureTest_ranges(right), b);
                if (operation != 0) {
                    EXPECT_EQ(RedaContainersAllocationFailureTest_ranges(left), a);
                }
                /* Unarmed, the same operation gives the full answer. */
                REDASequenceNumberIntervalList *again = listOf({});
                if (operation == 0) {
                    EXPECT_TRUE(REDASequenceNumberIntervalList_merge(left, &changed, right));
                    EXPECT_TRUE(REDASequenceNumberIntervalList_merge(again, &changed, listOf(a)));
                    EXPECT_TRUE(REDASequenceNumberIntervalList_merge(again, &changed, right));
                    EXPECT_EQ(RedaContainersAllocationFailureTest_ranges(left),
                              RedaContainersAllocationFailureTest_ranges(again));
                } else if (operation == 1) {
                    EXPECT_TRUE(REDASequenceNumberIntervalList_intersect(result, left, right));
                    EXPECT_EQ(RedaContainersAllocationFailureTest_ranges(result),
                              Ranges({{2, 3}, {10, 11}, {21, 22}, {33, 35}, {40, 41}}));
                } else {
                    EXPECT_TRUE(REDASequenceNumberIntervalList_substract(result, left, right));
                    EXPECT_EQ(RedaContainersAllocationFailureTest_ranges(result),
                              Ranges({{1, 1}, {12, 12}, {20, 20}, {23, 25}, {30, 32}}));
                }
                return fired;
            });
        }
    }
}

TEST(RedaInlineMemoryAllocationFailure, ReservationGrowthAndCopyKeepTheAreasWhole)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (bool relocate : {false, true}) {
            REDAInlineMemoryProperty property;
            REDAInlineMemory_getDefaultProperty(&property);
            property.size = 128;
            property.relocate = relocate ? QEL_TRUE : QEL_FALSE;
            REDAInlineMemory *memory = REDAInlineMemory_new(&property);
            ASSERT_NE(memory, nullptr);
            std::vector<std::pair<uint32_t, int32_t>> held; /* reference and stamp */
            for (int32_t i = 0; i < 24; ++i) {
                FailingHeap_sweep([&](uint64_t k) {
                    void *buffer;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhausted);
                        buffer = REDAInlineMemory_reserveBuffer(&memory, 40, QEL_TRUE);
                        fired = scope.end();
                    }
                    EXPECT_EQ(buffer == nullptr, fired) << "k " << k;
                    if (buffer != nullptr) {
                        REDAInlineMemory_returnBuffer(buffer);
                    }
                    for (const auto &entry : held) {
                        const int32_t *kept =
                            (const int32_t *)REDAInlineMemory_getBufferFromReference(memory, entry.first);
                        EXPECT_NE(kept, nullptr);
                        if (kept != nullptr) {
                            EXPECT_EQ(*kept, entry.second) << "k " << k;
                        }
                    }
                    return fired;
                });
                int32_t *buffer = (int32_t *)REDAInlineMemory_reserveBuffer(&memory, 40, QEL_TRUE);
                ASSERT_NE(buffer, nullptr);
                *buffer = 1000 + i;
                held.emplace_back(REDAInlineMemory_getReferenceFromBuffer(buffer), 1000 + i);
            }
            FailingHeap_sweep([&](uint64_t k) {
                REDAInlineMemory *copy = REDAInlineMemory_new(&property);
                QELBool copied;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    copied = REDAInlineMemory_copy(&copy, memory);
                    fired = scope.end();
                }
                EXPECT_EQ(!copied, fired) << "k " << k;
                if (copied) {
                    for (const auto &entry : held) {
                        const int32_t *kept =
                            (const int32_t *)REDAInlineMemory_getBufferFromReference(copy, entry.first);
                        EXPECT_NE(kept, nullptr);
                        if (kept != nullptr) {
                            EXPECT_EQ(*kept, entry.second);
                        }
                    }
                }
                REDAInlineMemory_delete(copy);
                return fired;
            });
            REDAInlineMemory_delete(memory);
        }
    }
}

TEST(RedaStringAllocationFailure, AllocatingHelpersFailCleanly)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        FailingHeap_sweep([&](uint64_t k) {
            REDAThresholdString text;
            REDAThresholdString_initialize(&text);
            const std::string shortText(10, 's');
            const std::string longText(300, 'l');
            const std::string longerText(700, 'L');
            EXPECT_TRUE(REDAThresholdString_copyInto(&text, shortText.c_str(), (int32_t)shortText.size()));
            QELBool first;
            QELBool second;
            bool fired;
            {
                FailingHeapScope scope(k, exhausted);
                first = REDAThresholdString_copyInto(&text, longText.c_str(), (int32_t)longText.size());
                second = REDAThresholdString_copyInto(&text, longerText.c_str(), (int32_t)longerText.size());
                fired = scope.end();
            }
            /* A failed copy keeps the text it had. */
            if (!second) {
                EXPECT_EQ(std::string(text.buffer), first ? longText : shortText) << "k " << k;
            } else {
                EXPECT_EQ(std::string(text.buffer), longerText);
            }
            EXPECT_TRUE(REDAThresholdString_copyInto(&text, longerText.c_str(), (int32_t)longerText.size()));
            EXPECT_EQ(std::string(text.buffer), longerText);
            REDAThresholdString_finalize(&text);
            return fired;
        });
        FailingHeap_sweep([&](uint64_t k) {
            char *copy;
            int32_t bestIndex = -1;
            QELBool exact;
            REDAStringSQLTerm *expression = nullptr;
            QELBool parsed;
            bool fired;
            const char *const candidates[] = {"alpha", "beta", "gamma", nullptr};
            {
                FailingHeapScope scope(k, exhausted);
                copy = REDAString_duplicate("a text");
                exact = REDAString_validateName(&bestIndex, nullptr, "gamma", candidates, 0);
                parsed =
                    REDAString_parseSQLExpression(&expression, "a = 1 AND (b > 2 OR c BETWEEN 3 AND 4)", ',', nullptr);
                fired = scope.end();
            }
            if (copy != nullptr) {
                EXPECT_STREQ(copy, "a text");
            }
            QELOsapiHeap_free(copy);
            if (exact) {
                EXPECT_EQ(bestIndex, 2);
            }
            if (parsed) {
                EXPECT_NE(expression, nullptr);
            }
            REDAString_freeSQLExpression(expression);
            return fired;
        });
    }
}

TEST(RedaBufferManagerAllocationFailure, AFailedSwapLeavesAUsableManager)
{
    QuietLog quiet;
    for (bool exhausted : kExhaustion) {
        for (bool keepInitial : {false, true}) {
            FailingHeap_sweep([&](uint64_t k) {
                REDADynamicBufferManager manager = {};
                const REDADynamicBufferManagerProperty property = {64, keepInitial ? QEL_TRUE : QEL_FALSE};
                QELBool initialized;
                QELBool grown = QEL_FALSE;
                bool fired;
                {
                    FailingHeapScope scope(k, exhausted);
                    initialized = REDADynamicBufferManager_initialize(&manager, &property);
                    if (initialized) {
                        grown = REDADynamicBufferManager_ensureCapacity(&manager, 1000);
                    }
                    fired = scope.end();
                }
                if (!initialized) {
                    return fired;
                }
                if (grown) {
                    EXPECT_NE(REDABufferManager_getBuffer(&manager.manager, 1000, 8), nullptr);
                }
                REDABufferManager_reset(&manager.manager);
                EXPECT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 2000));
                EXPECT_NE(REDABufferManager_getBuffer(&manager.manager, 2000, 8), nullptr);
                EXPECT_TRUE(REDADynamicBufferManager_ensureCapacity(&manager, 10));
                REDADynamicBufferManager_reset(&manager);
                REDABufferManager_reset(&manager.manager);
                EXPECT_NE(REDABufferManager_getBuffer(&manager.manager, 10, 8), nullptr);
                REDADynamicBufferManager_finalize(&manager);
                return fired;
            });
        }
    }
}

} // namespace
