#include <gtest/gtest.h>

#include "dds/qos/AllocationSettings.h"
#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"

TEST(AllocationSettings, ConsistencyInRuleOrder)
{
    const struct {
        DDS_AllocationSettings_t settings;
        const char *message;
    } rows[] = {
        {{-2, -2, -2}, nullptr},
        {{0, 1, 1}, nullptr},
        {{16, -1, -1}, nullptr},
        {{4, 4, 0}, nullptr},
        {{-2, 10, 1}, nullptr},
        {{5, 3, 1}, "inconsistent QoS policies: max_count and initial_count\n"},
        {{4, 4, 2}, "inconsistent QoS policies: non-zero incremental_count and initial_count = max_count\n"},
        {{4, 4, -1}, "inconsistent QoS policies: non-zero incremental_count and initial_count = max_count\n"},
        {{-2, 10, 0}, "inconsistent QoS policy: incremental_count\n"},
        {{-1, 10, 1}, "inconsistent QoS policy: initial_count\n"},
        {{0, 0, 0}, "inconsistent QoS policy: max_count\n"},
        {{1000001, -1, 1}, "inconsistent QoS policy: initial_count\n"},
    };
    for (const auto &row : rows) {
        LogCapture log;
        EXPECT_EQ(row.message == nullptr, DDS_AllocationSettings_is_consistentI(&row.settings) != 0);
        EXPECT_EQ(row.message ? std::string("DDS_AllocationSettings_is_consistentI:") + row.message : "", log.take());
    }
}

TEST(AllocationSettings, ScalingToAndFromTheCore)
{
    const DDS_AllocationSettings_t settings = {8, -1, 4};
    PRESAllocationSettings core = {};
    DDS_AllocationSettings_to_presentation_settings(&settings, &core, 2);
    EXPECT_EQ(16, core.initial_count);
    EXPECT_EQ(-1, core.max_count);
    EXPECT_EQ(8, core.incremental_count);

    DDS_AllocationSettings_t back = {};
    DDS_AllocationSettings_from_presentation_settings(&back, &core, 2);
    EXPECT_TRUE(DDS_AllocationSettings_equals(&settings, &back));

    DDS_AllocationSettings_to_presentation_settings(&settings, &core, 0);
    EXPECT_EQ(8, core.initial_count);
    EXPECT_EQ(-1, core.max_count);
    EXPECT_EQ(-1, core.incremental_count);

    /* A product past the 32-bit range saturates. */
    const DDS_AllocationSettings_t large = {0x40000000, -2, 3};
    DDS_AllocationSettings_to_presentation_settings(&large, &core, 4);
    EXPECT_EQ(0x7FFFFFFF, core.initial_count);
    EXPECT_EQ(-2, core.max_count);
    EXPECT_EQ(12, core.incremental_count);
}

TEST(AllocationSettings, SaveAndEquality)
{
    const DDS_AllocationSettings_t settings = {-2, -1, -2};
    SavedText saved =
        saveAllWays([&](QELXMLSaveContext *c) { DDS_AllocationSettings_t_save("writer_loaned_sample_allocation", &settings, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_EQ("<writer_loaned_sample_allocation>\n    <initial_count>-2</initial_count>\n"
              "    <max_count>LENGTH_UNLIMITED</max_count>\n    <incremental_count>-2</incremental_count>\n"
              "</writer_loaned_sample_allocation>\n",
              saved.text);
    const DDS_AllocationSettings_t other = {-2, -1, -1};
    EXPECT_FALSE(DDS_AllocationSettings_equals(&settings, &other));
    EXPECT_TRUE(DDS_AllocationSettings_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_AllocationSettings_equals(nullptr, &other));
}
