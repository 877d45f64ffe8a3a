#include <gtest/gtest.h>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/SaveContextTestSupport.h"
#include "dds/qos/StandardPolicies.h"

namespace {

std::string save(const DDS_ReliabilityQosPolicy *policy, const DDS_ReliabilityQosPolicy *base, int32_t *error = nullptr)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_ReliabilityQosPolicy_save(policy, base, c); });
    EXPECT_TRUE(saved.consistent);
    if (error != nullptr) {
        *error = saved.error;
    }
    return saved.text;
}

} // namespace

TEST(ReliabilityPolicy, DefaultSavesEveryFieldAndNothingAgainstItself)
{
    DDS_ReliabilityQosPolicy policy;
    DDS_ReliabilityQosPolicy_get_default(&policy);
    EXPECT_EQ("<reliability>\n"
              "    <kind>BEST_EFFORT_RELIABILITY_QOS</kind>\n"
              "    <max_blocking_time>\n"
              "        <sec>0</sec>\n"
              "        <nanosec>100000000</nanosec>\n"
              "    </max_blocking_time>\n"
              "    <acknowledgment_kind>PROTOCOL_ACKNOWLEDGMENT_MODE</acknowledgment_kind>\n"
              "</reliability>\n",
              save(&policy, nullptr));
    EXPECT_EQ("", save(&policy, &policy));

    DDS_ReliabilityQosPolicy infinite = policy;
    infinite.max_blocking_time = DDS_DURATION_INFINITE_VALUE;
    EXPECT_NE(std::string::npos, save(&infinite, &policy).find("<sec>DURATION_INFINITE_SEC</sec>\n"
                                                                "        <nanosec>DURATION_INFINITE_NSEC</nanosec>"));
}

TEST(ReliabilityPolicy, UnnamedKindStopsTheSaveAndSetsTheErrorFlag)
{
    LogCapture log;
    DDS_ReliabilityQosPolicy policy = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    policy.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)4;
    int32_t error = 0;
    const std::string text = save(&policy, nullptr, &error);
    EXPECT_EQ(1, error);
    EXPECT_EQ(std::string::npos, text.find("</reliability>"));
    EXPECT_NE(std::string::npos, log.take().find("found inconsistent entity reliability, field acknowledgment_kind\n"));

    /* Once the flag is set, nothing more is written. */
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.error = 1;
    DDS_ReliabilityQosPolicy_save(&policy, nullptr, &context);
    EXPECT_EQ(0u, context.count);
}

TEST(ReliabilityPolicy, ConsistencyReportsTheFirstFailingRule)
{
    const struct {
        DDS_ReliabilityQosPolicyKind kind;
        DDS_Duration_t blocking;
        DDS_ReliabilityQosPolicyAcknowledgmentModeKind ack;
        const char *message; /* null: consistent */
    } rows[] = {
        {DDS_RELIABLE_RELIABILITY_QOS, {31536000, 0u}, DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE, nullptr},
        {DDS_BEST_EFFORT_RELIABILITY_QOS, DDS_DURATION_INFINITE, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE, nullptr},
        {DDS_BEST_EFFORT_RELIABILITY_QOS, {31536000, 1u}, DDS_PROTOCOL_ACKNOWLEDGMENT_MODE,
         "inconsistent QoS policy: max_blocking_time\n"},
        {DDS_BEST_EFFORT_RELIABILITY_QOS, {-1, 0u}, DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
         "inconsistent QoS policy: max_blocking_time\n"},
        {DDS_BEST_EFFORT_RELIABILITY_QOS, {0, 0u}, DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE,
         "inconsistent QoS policies: reliability.kind and reliability.acknowledgmentKind\n"},
    };
    for (const auto &row : rows) {
        LogCapture log;
        const DDS_ReliabilityQosPolicy policy = {row.kind, row.blocking, row.ack};
        EXPECT_EQ(row.message == nullptr, DDS_ReliabilityQosPolicy_is_consistentI(&policy) != 0);
        EXPECT_EQ(row.message ? std::string("DDS_ReliabilityQosPolicy_is_consistentI:") + row.message : "", log.take());
    }
}

TEST(ReliabilityPolicy, ConvertsKindsToAndFromTheCore)
{
    DDS_ReliabilityQosPolicy policy = {DDS_RELIABLE_RELIABILITY_QOS, {1, 0u}, DDS_APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE};
    PRESReliabilityQosPolicy core = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core.kind);
    EXPECT_EQ(3, core.acknowledgment_mode);
    EXPECT_EQ(1, core.max_blocking_time.sec);

    DDS_ReliabilityQosPolicy back = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core));
    EXPECT_TRUE(DDS_ReliabilityQosPolicy_equals(&policy, &back));

    /* A bad acknowledgment kind fails before the kind is converted. */
    LogCapture log;
    policy.acknowledgment_kind = (DDS_ReliabilityQosPolicyAcknowledgmentModeKind)9;
    policy.kind = DDS_BEST_EFFORT_RELIABILITY_QOS;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ReliabilityQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(PRES_RELIABILITY_RELIABLE, core.kind);
    EXPECT_EQ("DDS_ReliabilityQosPolicy_to_presentation_appack_mode_kind:ERROR: Bad parameter: self\n", log.take());

    core.kind = 7;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ReliabilityQosPolicy_from_presentation_qos_policy(&back, &core));
    EXPECT_EQ("DDS_ReliabilityQosPolicy_from_presentation_reliability_kind:ERROR: Bad parameter: src\n", log.take());
}

TEST(ReliabilityPolicy, EqualityComparesEveryField)
{
    const DDS_ReliabilityQosPolicy base = DDS_RELIABILITY_QOS_POLICY_DEFAULT;
    DDS_ReliabilityQosPolicy changed[3] = {base, base, base};
    changed[0].kind = DDS_RELIABLE_RELIABILITY_QOS;
    changed[1].max_blocking_time.nanosec = 1;
    changed[2].acknowledgment_kind = DDS_APPLICATION_AUTO_ACKNOWLEDGMENT_MODE;
    for (const auto &policy : changed) {
        EXPECT_FALSE(DDS_ReliabilityQosPolicy_equals(&policy, &base));
        EXPECT_NE("", save(&policy, &base));
    }
    EXPECT_TRUE(DDS_ReliabilityQosPolicy_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_ReliabilityQosPolicy_equals(&base, nullptr));
}
