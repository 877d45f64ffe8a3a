#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/ParticipantGlueStandIns.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Publishing.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

struct PublishModeTest : ::testing::Test {
    DDS_PublishModeQosPolicy policy = DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT;
    StandInParticipant participant;
    PRESFlowController *fastController = (PRESFlowController *)&participant;
    void TearDown() override { DDS_PublishModeQosPolicy_finalize(&policy); }
    void name(const char *text)
    {
        DDS_PublishModeQosPolicy_free_flow_controller_nameI(&policy);
        policy.flow_controller_name = DDS_String_dup(text);
    }
    std::string save(const DDS_PublishModeQosPolicy *base)
    {
        SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_PublishModeQosPolicy_save("publish_mode", &policy, base, c); });
        EXPECT_TRUE(saved.consistent);
        return saved.text;
    }
};

struct PublishModeRow {
    DDS_PublishModeQosPolicyKind kind;
    const char *name;
    DDS_Long priority;
    bool withParticipant;
    bool withProperties;
    const char *message; /* null: consistent */
};

} // namespace

TEST_F(PublishModeTest, DefaultSavesWithNamesAndNothingAgainstItself)
{
    EXPECT_EQ("<publish_mode>\n"
              "    <kind>SYNCHRONOUS_PUBLISH_MODE_QOS</kind>\n"
              "    <flow_controller_name>DDS_DEFAULT_FLOW_CONTROLLER_NAME</flow_controller_name>\n"
              "    <priority>PUBLICATION_PRIORITY_UNDEFINED</priority>\n"
              "</publish_mode>\n",
              save(nullptr));
    EXPECT_EQ("", save(&policy));
    policy.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    policy.priority = -1;
    EXPECT_NE(std::string::npos, save(nullptr).find("<priority>PUBLICATION_PRIORITY_AUTOMATIC</priority>"));
    policy.priority = 5;
    EXPECT_NE(std::string::npos, save(nullptr).find("<priority>5</priority>"));
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(&policy);
    EXPECT_EQ(std::string::npos, save(nullptr).find("flow_controller_name"));
}

TEST_F(PublishModeTest, AnUnknownKindStopsTheSave)
{
    policy.kind = (DDS_PublishModeQosPolicyKind)3;
    PolicyLogCapture log;
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_PublishModeQosPolicy_save("publish_mode", &policy, nullptr, c); });
    EXPECT_EQ(1, saved.error);
    EXPECT_EQ("<publish_mode>\n", saved.text);
    EXPECT_TRUE(log.contains("found inconsistent entity publish_mode, field kind"));
}

TEST_F(PublishModeTest, ConsistencyRulesInOrder)
{
    participant.flowControllers["fast"] = fastController;
    DDS_PropertyQosPolicy properties = DDS_PROPERTY_QOS_POLICY_DEFAULT;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&properties, "dds.flow_controller.token_bucket.custom.period", "1", DDS_BOOLEAN_FALSE));
    static const PublishModeRow rows[] = {
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "", 0, true, false, nullptr},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "fast", 3, true, false, nullptr},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "slow", 0, true, false, "flow_controller_name not found"},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "slow", 0, false, false, nullptr},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "DDS_FIXED_RATE_FLOW_CONTROLLER_NAME", 0, false, true, nullptr},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "dds.flow_controller.token_bucket.custom", 0, false, true, nullptr},
        {DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS, "custom", 0, false, true, "flow_controller_name not found"},
        {(DDS_PublishModeQosPolicyKind)2, "x", 0, false, false, "inconsistent QoS policy: kind\n"},
        {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "x", 5, false, false,
         "prioritized samples publication must be asynchronous publish kind"},
        {DDS_SYNCHRONOUS_PUBLISH_MODE_QOS, "x", 0, false, false, nullptr},
    };
    for (const PublishModeRow &row : rows) {
        policy.kind = row.kind;
        name(row.name);
        policy.priority = row.priority;
        PolicyLogCapture log;
        bool consistent = DDS_PublishModeQosPolicy_is_consistentI(&policy, row.withParticipant ? participant.handle() : nullptr,
                                                                  row.withProperties ? &properties : nullptr);
        EXPECT_EQ(row.message == nullptr, consistent) << row.name;
        if (row.message != nullptr) {
            EXPECT_TRUE(log.contains(row.message)) << log.text();
        }
    }
    DDS_PropertyQosPolicy_finalize(&properties);
}

TEST_F(PublishModeTest, CopyMakesAHeapCopyOfABuiltinName)
{
    DDS_PublishModeQosPolicy copy = DDS_PUBLISH_MODE_QOS_POLICY_DEFAULT;
    policy.priority = 4;
    ASSERT_EQ(&copy, DDS_PublishModeQosPolicy_copy(&copy, &policy));
    EXPECT_NE(DDS_DEFAULT_FLOW_CONTROLLER_NAME, copy.flow_controller_name);
    EXPECT_STREQ(DDS_DEFAULT_FLOW_CONTROLLER_NAME, copy.flow_controller_name);
    EXPECT_TRUE(DDS_PublishModeQosPolicy_equals(&copy, &policy));
    copy.priority = 5;
    EXPECT_FALSE(DDS_PublishModeQosPolicy_equals(&copy, &policy));
    DDS_PublishModeQosPolicy_finalize(&copy);
    EXPECT_EQ(nullptr, copy.flow_controller_name);
    DDS_PublishModeQosPolicy_finalize(&policy);
    EXPECT_STREQ("DDS_DEFAULT_FLOW_CONTROLLER_NAME", DDS_DEFAULT_FLOW_CONTROLLER_NAME);
}

TEST_F(PublishModeTest, ConversionFindsTheControllerOrTheDefault)
{
    participant.flowControllers["fast"] = fastController;
    PRESPublishModeQosPolicy core = {fastController, 0};
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy, &core, participant.handle());
    EXPECT_EQ(nullptr, core.flowController);

    policy.kind = DDS_ASYNCHRONOUS_PUBLISH_MODE_QOS;
    policy.priority = 7;
    name("fast");
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy, &core, participant.handle());
    EXPECT_EQ(fastController, core.flowController);
    EXPECT_EQ(7, core.priority);

    participant.flowControllers[DDS_DEFAULT_FLOW_CONTROLLER_NAME] = fastController;
    name("");
    core.flowController = nullptr;
    DDS_PublishModeQosPolicy_to_presentation_qos_policy(&policy, &core, participant.handle());
    EXPECT_EQ(fastController, core.flowController);
}
