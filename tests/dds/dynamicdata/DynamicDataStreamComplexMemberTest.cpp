#include <gtest/gtest.h>

#include <vector>

#include "DynamicDataStreamTestSupport.h"
#include "DynamicDataTypeCodeFixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

class DynamicDataStreamComplexMemberTest : public DynamicDataTypeCodeFixture {
protected:
    void SetUp() override
    {
        inner_ = keep(tcStruct("In", DDS_FINAL_EXTENSIBILITY));
        tcAdd(inner_, "x", &DDS_g_tc_long);
        outer_ = keep(tcStruct("Out", DDS_FINAL_EXTENSIBILITY));
        tcAdd(outer_, "a", &DDS_g_tc_octet);
        tcAdd(outer_, "in", inner_);
    }
    DDS_TypeCode *inner_ = nullptr;
    DDS_TypeCode *outer_ = nullptr;
};

TEST_F(DynamicDataStreamComplexMemberTest, SameSizeLeavesTheBufferAlone)
{
    Bytes stored = StoredBytes().u8(1).pad(3).u32(5).bytes;
    StoredSample sample(outer_, stored, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    StoredSample value(inner_, StoredBytes().u32(9).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    DDS_DynamicDataStream v = value.walker();
    ASSERT_EQ(DDS_DynamicDataStream_assert_complex_member(&w, "in", 0, &v), DDS_RETCODE_OK);
    EXPECT_EQ(sample.stored(), stored);
    EXPECT_EQ(sample.buffer.currentSection, 1);
    EXPECT_EQ(offsetOf(w), 4) << "at the member";
    DDS_DynamicDataStream other = value.walker();
    other.search.type = outer_;
    other.search.kind = DDS_TK_NULL;
    EXPECT_EQ(DDS_DynamicDataStream_assert_complex_member(&w, "in", 0, &other), DDS_RETCODE_ILLEGAL_OPERATION);
    EXPECT_EQ(DDS_DynamicDataStream_assert_complex_member(&w, "zz", 0, &v), DDS_RETCODE_ERROR);
}

TEST_F(DynamicDataStreamComplexMemberTest, MissingMemberFollowsDefaultsOfThoseBefore)
{
    StoredSample sample(outer_, Bytes{}, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    StoredSample value(inner_, StoredBytes().u32(9).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    DDS_DynamicDataStream v = value.walker();
    ASSERT_EQ(DDS_DynamicDataStream_assert_complex_member(&w, "in", 0, &v), DDS_RETCODE_OK);
    EXPECT_EQ(sample.stored(), Bytes{0}) << "a's default";
    EXPECT_EQ(offsetOf(w), 4) << "where the member goes";
    EXPECT_GE(QELCdrStream_getRemainder(&w.stream), 4);
}

TEST_F(DynamicDataStreamComplexMemberTest, UnionMemberWritesItsLabelFirst)
{
    DDS_TypeCode *u = keep(tcUnion("U", &DDS_g_tc_short));
    tcAddCase(u, "n", &DDS_g_tc_long, {1});
    tcAddCase(u, "in", inner_, {7});
    StoredSample sample(u, Bytes{}, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    StoredSample value(inner_, StoredBytes().u32(9).bytes, DDS_DYNAMIC_DATA_BUFFER_FORMAT_PLAIN);
    DDS_DynamicDataStream w = sample.walker();
    DDS_DynamicDataStream v = value.walker();
    ASSERT_EQ(DDS_DynamicDataStream_assert_complex_member(&w, "in", 0, &v), DDS_RETCODE_OK);
    EXPECT_EQ(sample.stored(), (Bytes{7, 0}));
    EXPECT_EQ(offsetOf(w), 4);
}

} // namespace
