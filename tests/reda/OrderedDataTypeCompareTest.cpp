#include <gtest/gtest.h>

#include "LogCapture.h"
#include "reda/OrderedDataType.h"
#include "reda/WeakReference.h"

TEST(OrderedDataTypeCompare, WordCompares)
{
    struct Case {
        REDAOrderedDataTypeCompareFunction compare;
        uint32_t left[6];
        uint32_t right[6];
        int result;
    };
    static const Case CASES[] = {
        {REDAOrderedDataType_compareUInt, {0xFFFFFFFF}, {1}, 1},
        {REDAOrderedDataType_compareInt, {0xFFFFFFFF}, {1}, -1},
        {REDAOrderedDataType_compareUInt, {7}, {7}, 0},
        {REDAOrderedDataType_compareDoubleUInt, {1, 0xFFFFFFFF}, {2, 0}, -1},
        {REDAOrderedDataType_compareDoubleInt, {0, 0xFFFFFFFF}, {0, 1}, -1},
        {REDAOrderedDataType_compareDoubleInt, {0xFFFFFFFF, 5}, {0, 0}, -1},
        {REDAOrderedDataType_compareTripleUInt, {1, 2, 4}, {1, 2, 3}, 1},
        {REDAOrderedDataType_compareQuadUInt, {1, 2, 3, 4}, {1, 2, 3, 4}, 0},
        {REDAOrderedDataType_compareQuintUInt, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 6}, -1},
        {REDAOrderedDataType_compareSextUInt, {1, 2, 3, 4, 5, 7}, {1, 2, 3, 4, 5, 6}, 1},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.result, c.compare(c.left, c.right));
        EXPECT_EQ(-c.result, c.compare(c.right, c.left));
    }
}

TEST(OrderedDataTypeCompare, Nullness)
{
    int a = 0, b = 0;
    void *pa = &a, *pb = &b, *none = nullptr;
    EXPECT_EQ(0, REDAOrderedDataType_compareNullness(&pa, &pb));
    EXPECT_EQ(-1, REDAOrderedDataType_compareNullness(&none, &pa));
    EXPECT_EQ(1, REDAOrderedDataType_compareNullness(&pa, &none));
    EXPECT_EQ(0, REDAOrderedDataType_compareNullness(&none, &none));
}

TEST(OrderedDataTypeCompare, CompareFromSize)
{
    struct Case {
        int32_t size;
        REDAOrderedDataTypeCompareFunction compare;
    };
    static const Case CASES[] = {
        {4, REDAOrderedDataType_compareUInt},        {8, REDAOrderedDataType_compareDoubleUInt},
        {12, REDAOrderedDataType_compareTripleUInt}, {16, REDAOrderedDataType_compareQuadUInt},
        {20, REDAOrderedDataType_compareQuintUInt},  {24, REDAOrderedDataType_compareSextUInt},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.compare, REDAOrderedDataType_defineCompareFromSize(c.size));
    }
    LogCapture log;
    REDAOrderedDataTypeCompareFunction unsupported = REDAOrderedDataType_defineCompareFromSize(10);
    EXPECT_EQ(REDAOrderedDataType_compareUnsupported, unsupported);
    EXPECT_TRUE(log.contains("!create unsupported size\n"));
    uint32_t x = 1, y = 2;
    EXPECT_EQ(0, unsupported(&x, &y));
    EXPECT_TRUE(log.contains("NULL REDAOrderedDataType_compare - unsupported size\n"));
}

TEST(OrderedDataTypeCompare, Define)
{
    REDAOrderedDataType type = {};
    EXPECT_EQ(&type, REDAOrderedDataType_define(&type, 8, 4, REDAOrderedDataType_compareDoubleUInt,
                                                REDAOrderedDataType_printDoubleInt));
    EXPECT_EQ(8, type.size);
    EXPECT_EQ(REDAOrderedDataType_compareDoubleUInt, type.compare);
    LogCapture log;
    EXPECT_EQ(nullptr, REDAOrderedDataType_define(&type, -1, 4, nullptr, nullptr));
    EXPECT_TRUE(log.contains("!precondition: size < 0\n"));
    EXPECT_EQ(8, type.size);
    EXPECT_EQ(nullptr, REDAOrderedDataType_define(nullptr, 4, 4, nullptr, nullptr));
    EXPECT_TRUE(log.contains("!precondition: dataType == ((void *)0)\n"));
}

TEST(OrderedDataTypeCompare, WeakReferenceOrder)
{
    REDAWeakReferenceManager *m1 = reinterpret_cast<REDAWeakReferenceManager *>(0x1000);
    REDAWeakReferenceManager *m2 = reinterpret_cast<REDAWeakReferenceManager *>(0x2000);
    struct Case {
        REDAWeakReference left;
        REDAWeakReference right;
        int result;
    };
    const Case CASES[] = {
        {{m2, -1, 9}, {m1, 0, 0}, -1},  /* slot is signed and decides first */
        {{m2, 3, 1}, {m1, 3, 0xFFFFFFFF}, -1}, /* then the epoch, unsigned */
        {{m1, 3, 5}, {m2, 3, 5}, -1},   /* then the manager address */
        {{m1, 3, 5}, {m1, 3, 5}, 0},
    };
    for (const Case &c : CASES) {
        EXPECT_EQ(c.result, REDAWeakReference_compare(&c.left, &c.right));
        EXPECT_EQ(-c.result, REDAWeakReference_compare(&c.right, &c.left));
    }
}

TEST(OrderedDataTypeCompare, BinarySearch)
{
    static const uint32_t SORTED[] = {2, 4, 6, 8, 10, 12, 14};
    for (uint32_t key : SORTED) {
        const uint32_t *found = (const uint32_t *)REDAUtility_binarySearch(&key, SORTED, 7, sizeof(uint32_t),
                                                                          REDAOrderedDataType_compareUInt);
        ASSERT_NE(nullptr, found);
        EXPECT_EQ(key, *found);
    }
    const uint32_t MISSING[] = {1, 5, 15};
    for (uint32_t key : MISSING) {
        EXPECT_EQ(nullptr,
                  REDAUtility_binarySearch(&key, SORTED, 7, sizeof(uint32_t), REDAOrderedDataType_compareUInt));
    }
    uint32_t key = 2;
    EXPECT_EQ(nullptr, REDAUtility_binarySearch(&key, SORTED, 0, sizeof(uint32_t), REDAOrderedDataType_compareUInt));
    EXPECT_EQ(nullptr, REDAUtility_binarySearch(nullptr, SORTED, 7, sizeof(uint32_t), REDAOrderedDataType_compareUInt));
    EXPECT_EQ(nullptr, REDAUtility_binarySearch(&key, nullptr, 7, sizeof(uint32_t), REDAOrderedDataType_compareUInt));
}
