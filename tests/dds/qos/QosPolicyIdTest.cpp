#include <gtest/gtest.h>

#include <set>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/QosPolicyId.h"

TEST(QosPolicyId, CoreIdsMapToDdsIds)
{
    const struct {
        DDS_UnsignedLong core;
        DDS_QosPolicyId_t dds;
    } rows[] = {{0, 0},    {14, 14},  {16, 15}, {20, 19}, {21, 1022}, {22, 20},  {24, 22},
                {25, 1021}, {26, 1025}, {27, 1026}, {28, 1028}, {29, 1035}, {30, 24}, {31, 1038}, {32, 23}};
    for (const auto &row : rows) {
        EXPECT_EQ(row.dds, DDS_QosPolicyId_from_presentation_idI(row.core)) << row.core;
    }
    for (DDS_UnsignedLong unknown : {15u, 33u, 0xFFFFFFFFu}) {
        LogCapture log;
        EXPECT_EQ(-1, DDS_QosPolicyId_from_presentation_idI(unknown));
        EXPECT_EQ("DDS_QosPolicyId_from_presentation_idI:ERROR: Failed to get policy ID (unknown ID)\n", log.take());
    }
}

TEST(QosPolicyId, IndexesAreDenseAndDistinct)
{
    EXPECT_EQ(61, DDS_QosPolicyId_to_indexI(23));
    EXPECT_EQ(58, DDS_QosPolicyId_to_indexI(24));
    EXPECT_EQ(60, DDS_QosPolicyId_to_indexI(25));
    EXPECT_EQ(0, DDS_QosPolicyId_to_indexI(1));
    EXPECT_EQ(44, DDS_QosPolicyId_to_indexI(1023));
    EXPECT_EQ(57, DDS_QosPolicyId_to_indexI(1037));
    for (DDS_QosPolicyId_t none : {0, 26, 999, 1002, 1024, 1040, -1}) {
        EXPECT_EQ(-1, DDS_QosPolicyId_to_indexI(none)) << none;
    }
    std::set<DDS_Long> seen;
    for (DDS_QosPolicyId_t id = 0; id < 1100; id++) {
        const DDS_Long index = DDS_QosPolicyId_to_indexI(id);
        if (index >= 0) {
            EXPECT_LT(index, DDS_QOS_POLICY_INDEX_COUNT);
            EXPECT_TRUE(seen.insert(index).second) << id;
        }
    }
    EXPECT_EQ((size_t)DDS_QOS_POLICY_INDEX_COUNT, seen.size());
}
