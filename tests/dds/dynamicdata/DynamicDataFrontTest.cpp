#include <gtest/gtest.h>

#include <deque>

#include "DynamicData2TestSupport.h"
#include "dds/dynamicdata/DynamicDataFront.h"
#include "osapi/Heap.h"

namespace {

class DynamicDataFront : public DynamicData2Fixture {
protected:
    void TearDown() override
    {
        for (DDS_DynamicData *front : fronts_)
            DDS_DynamicData_finalize(front);
        fronts_.clear();
        DynamicData2Fixture::TearDown();
    }
    DDS_DynamicData *front(const DDS_TypeCode *type)
    {
        storage_.push_back(DDS_DynamicData{});
        DDS_DynamicData *self = &storage_.back();
        DDS_DynamicDataProperty p = dd2Property();
        EXPECT_TRUE(DDS_DynamicData_initialize_ex(self, type, &p, DDS_BOOLEAN_FALSE));
        fronts_.push_back(self);
        return self;
    }
    DDS_TypeCode *pointType()
    {
        DDS_TypeCode *tc = keep(tcStruct("Point"));
        tcAdd(tc, "x", &DDS_g_tc_long);
        tcAdd(tc, "y", &DDS_g_tc_long);
        return tc;
    }
    std::deque<DDS_DynamicData> storage_;
    std::vector<DDS_DynamicData *> fronts_;
};

using StreamOperation = DDS_ReturnCode_t (*)(DDS_DynamicData *, QELCdrStream *);
const StreamOperation kStreamOperations[] = {DDS_DynamicData_to_stream, DDS_DynamicData_from_stream,
                                             DDS_DynamicData_to_key_stream, DDS_DynamicData_from_key_stream};

TEST_F(DynamicDataFront, StreamOperationsAreUnsupportedAndSilent)
{
    DDS_DynamicData *self = front(pointType());
    DynamicDataCapture cap;
    for (StreamOperation operation : kStreamOperations) {
        EXPECT_EQ(operation(nullptr, nullptr), DDS_RETCODE_UNSUPPORTED);
        EXPECT_EQ(operation(self, nullptr), DDS_RETCODE_UNSUPPORTED);
    }
    EXPECT_EQ(cap.output(), "");
}

TEST_F(DynamicDataFront, ForwardsToTheSecondGeneration)
{
    DDS_DynamicData *untyped = front(nullptr);
    EXPECT_EQ(DDS_DynamicData_get_type_kind(untyped), DDS_TK_NULL);

    DDS_DynamicData *a = front(pointType());
    DDS_DynamicData *b = front(pointType());
    EXPECT_EQ(DDS_DynamicData_get_type_kind(a), DDS_TK_STRUCT);
    EXPECT_EQ(DDS_DynamicData_get_member_count(a), 2u);
    ASSERT_EQ(setValue<int32_t>(a->_dynamicData2, "y", 0, 7), DDS_RETCODE_OK);
    ASSERT_EQ(DDS_DynamicData_copy(b, a), DDS_RETCODE_OK);
    int32_t y = 0;
    EXPECT_EQ(getValue(b->_dynamicData2, "y", 0, DDS_TK_LONG, &y), DDS_RETCODE_OK);
    EXPECT_EQ(y, 7);
    ASSERT_EQ(DDS_DynamicData_clear_all_members(b), DDS_RETCODE_OK);
    EXPECT_EQ(getValue(b->_dynamicData2, "y", 0, DDS_TK_LONG, &y), DDS_RETCODE_OK);
    EXPECT_EQ(y, 0);
}

TEST_F(DynamicDataFront, NullObjectsAreReportedAsBadParameters)
{
    DynamicDataCapture cap;
    DDS_DynamicDataProperty p = dd2Property();
    EXPECT_FALSE(DDS_DynamicData_initialize_ex(nullptr, nullptr, &p, DDS_BOOLEAN_FALSE));
    EXPECT_TRUE(cap.contains("ERROR: Bad parameter: self")) << cap.output();
    EXPECT_NE(DDS_DynamicData_copy(nullptr, nullptr), DDS_RETCODE_OK);
    DDS_DynamicData_finalize(nullptr); /* ignored silently */
}

struct CacheCase {
    const char *name;
    DDS_TypeCode *(*make)();
    DDS_Boolean result;
    uint32_t capacity;
};

DDS_TypeCode *threeMembers()
{
    DDS_TypeCode *tc = tcStruct("S");
    tcAdd(tc, "a", &DDS_g_tc_long);
    tcAdd(tc, "b", &DDS_g_tc_long);
    tcAdd(tc, "c", &DDS_g_tc_octet);
    return tc;
}
DDS_TypeCode *boundedSequence()
{
    return tcSequence(tcClone(&DDS_g_tc_long), 5);
}
DDS_TypeCode *unboundedSequence()
{
    return tcSequence(tcClone(&DDS_g_tc_long), QEL_CDR_TYPECODE_UNBOUNDED);
}
DDS_TypeCode *matrix()
{
    return tcArray({2, 3}, tcClone(&DDS_g_tc_long));
}
DDS_TypeCode *plainLong()
{
    return tcClone(&DDS_g_tc_long);
}

const CacheCase kCacheCases[] = {
    {"StructMembers", threeMembers, DDS_BOOLEAN_TRUE, 3},
    {"SequenceBound", boundedSequence, DDS_BOOLEAN_TRUE, 5},
    {"ArrayElements", matrix, DDS_BOOLEAN_TRUE, 6},
    {"PrimitiveNeedsNothing", plainLong, DDS_BOOLEAN_TRUE, 0},
    /* 2^31 - 1 entries of 4 bytes do not fit 32 bits */
    {"UnboundedSequenceCannotBeHeld", unboundedSequence, DDS_BOOLEAN_FALSE, 0},
};

TEST_F(DynamicDataFront, PositionCacheHoldsOneEntryPerMember)
{
    for (const CacheCase &c : kCacheCases) {
        DDS_TypeCode *type = keep(c.make());
        DDS_DynamicDataCache cache{};
        EXPECT_EQ(DDS_DynamicDataCache_ensure_length(&cache, type), c.result) << c.name;
        EXPECT_EQ(cache.capacity, c.capacity) << c.name;
        if (cache.positions != nullptr)
            QELOsapiHeap_freeArray(cache.positions);
    }
}

} // namespace
