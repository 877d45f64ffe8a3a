#include <gtest/gtest.h>

#include "dds/qos/ParticipantGlueStandIns.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Publishing.h"

namespace {

struct FlowRow {
    DDS_Duration_t period;
    DDS_Long bytesPerToken;
    DDS_Long rtpsOverhead;
    DDS_Long maxTokens;
    DDS_Long tokensAdded;
    const char *message; /* null: consistent */
};

} // namespace

TEST(FlowControllerPropertyTest, ConsistencyBoundsInOrder)
{
    static const FlowRow rows[] = {
        {{31536000, 0u}, -1, -1, -1, -1, nullptr},
        {{31536000, 1u}, -1, -1, -1, -1, "inconsistent QoS policy: period\n"},
        {{0, 0u}, -1, -1, -1, -1, "inconsistent QoS policy: period\n"},
        {{0, 1u}, -1, -1, -1, -1, nullptr},
        {{0x7FFFFFFF, 0x7FFFFFFFu}, -1, -1, -1, -1, nullptr},
        {{1, 0u}, 1023, -1, -1, -1, "inconsistent QoS policy: bytes_per_token\n"},
        {{1, 0u}, 1024, -1, -1, -1, nullptr},
        {{1, 0u}, 2000, 2000, -1, -1, "inconsistent QoS policy: bytes_per_token\n"},
        {{1, 0u}, 2001, 2000, -1, -1, nullptr},
        {{1, 0u}, -1, -1, 0, -1, "inconsistent QoS policy: max_tokens\n"},
        {{1, 0u}, -1, -1, 1, 0, "inconsistent QoS policy: tokens_added_per_period\n"},
    };
    StandInParticipant participant;
    for (const FlowRow &row : rows) {
        DDS_FlowControllerProperty property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
        property.token_bucket.period = row.period;
        property.token_bucket.bytes_per_token = row.bytesPerToken;
        property.token_bucket.max_tokens = row.maxTokens;
        property.token_bucket.tokens_added_per_period = row.tokensAdded;
        participant.rtpsOverhead = row.rtpsOverhead;
        PolicyLogCapture log;
        EXPECT_EQ(row.message == nullptr, (bool)DDS_FlowControllerProperty_is_consistentI(&property, participant.handle()));
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
}

TEST(FlowControllerPropertyTest, SchedulingPolicyRoundTripsThroughTheCore)
{
    static const DDS_Long coreOf[] = {2, 0, 1};
    for (DDS_Long policy = 0; policy < 3; ++policy) {
        DDS_FlowControllerProperty property;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowControllerProperty_get_default(&property));
        property.scheduling_policy = (DDS_FlowControllerSchedulingPolicy)policy;
        property.token_bucket.max_tokens = -5;
        PRESFlowControllerProperty core;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowControllerProperty_to_presentation_qos(&property, &core));
        EXPECT_EQ(coreOf[policy], core.schedulingPolicy);
        EXPECT_EQ(-1, core.maxTokens);
        EXPECT_EQ(0, core.isOnDemand);
        DDS_FlowControllerProperty back;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_FlowControllerProperty_from_presentation_qos(&back, &core));
        EXPECT_EQ(policy, back.scheduling_policy);
        EXPECT_EQ(1, back.token_bucket.period.sec);
        EXPECT_EQ(0u, back.token_bucket.period.nanosec);
    }
    DDS_FlowControllerProperty property = DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;
    property.scheduling_policy = (DDS_FlowControllerSchedulingPolicy)3;
    property.token_bucket.period = {0x7FFFFFFF, 0u};
    PRESFlowControllerProperty core;
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_to_presentation_qos(&property, &core));
    EXPECT_TRUE(log.contains("ERROR: Failed to set schedPolicy"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_FlowControllerProperty_copy(nullptr, &property));
}
