#include <gtest/gtest.h>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/StandardPolicies.h"

TEST(StandardPoliciesConversion, HistoryMapsRefilterAndReportsUnknownValues)
{
    const struct {
        DDS_RefilterQosPolicyKind refilter;
        int32_t core;
    } rows[] = {{DDS_NONE_REFILTER_QOS, 1}, {DDS_ALL_REFILTER_QOS, 0}, {DDS_ON_DEMAND_REFILTER_QOS, 2}};
    for (const auto &row : rows) {
        const DDS_HistoryQosPolicy policy = {DDS_KEEP_ALL_HISTORY_QOS, 9, row.refilter};
        PRESHistoryQosPolicy core = {};
        ASSERT_EQ(DDS_RETCODE_OK, DDS_HistoryQosPolicy_to_presentation_qos_policy(&policy, &core));
        EXPECT_EQ(row.core, core.refilter);
        DDS_HistoryQosPolicy back = DDS_HISTORY_QOS_POLICY_DEFAULT;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_HistoryQosPolicy_from_presentation_qos_policy(&back, &core));
        EXPECT_TRUE(DDS_HistoryQosPolicy_equals(&policy, &back));
    }

    LogCapture log;
    const DDS_HistoryQosPolicy unknownRefilter = {DDS_KEEP_LAST_HISTORY_QOS, 12, (DDS_RefilterQosPolicyKind)7};
    PRESHistoryQosPolicy core = {};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_HistoryQosPolicy_to_presentation_qos_policy(&unknownRefilter, &core));
    EXPECT_EQ(12, core.depth);
    EXPECT_EQ("", log.take());

    const DDS_HistoryQosPolicy unknownKind = {(DDS_HistoryQosPolicyKind)2, 3, DDS_NONE_REFILTER_QOS};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_HistoryQosPolicy_to_presentation_qos_policy(&unknownKind, &core));
    EXPECT_EQ("HistoryQosPolicyKind_to_presentation_qos_policy_kind:ERROR: Bad parameter: history (unknown kind)\n",
              log.take());
}

TEST(StandardPoliciesConversion, DurabilityServiceStopsAtAnUnknownHistoryKind)
{
    DDS_DurabilityServiceQosPolicy policy = DDS_DURABILITY_SERVICE_QOS_POLICY_DEFAULT;
    policy.history_depth = 4;
    policy.max_samples = 40;
    PRESDurabilityServiceQosPolicy core = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(4, core.history.depth);
    EXPECT_EQ(40, core.resource_limits.max_samples);
    EXPECT_EQ(-1, core.resource_limits.max_samples_per_instance);

    LogCapture log;
    policy.history_kind = (DDS_HistoryQosPolicyKind)5;
    policy.history_depth = 8;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DurabilityServiceQosPolicy_to_presentation_qos_policy(&policy, &core));
    EXPECT_EQ(4, core.history.depth);
    EXPECT_NE(std::string::npos, log.take().find("history (unknown kind)"));
}

TEST(StandardPoliciesConversion, KindMapsLogTheirOwnTexts)
{
    LogCapture log;
    const DDS_DurabilityQosPolicy durability = {(DDS_DurabilityQosPolicyKind)4, DDS_BOOLEAN_TRUE};
    PRESDurabilityQosPolicy durabilityCore = {};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DurabilityQosPolicy_to_presentation_qos_policy(&durability, &durabilityCore));
    EXPECT_EQ(1, durabilityCore.direct_communication);
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to set durability (unknown kind)\n"));

    const DDS_LivelinessQosPolicy liveliness = {(DDS_LivelinessQosPolicyKind)3, {2, 0u}, 5};
    PRESLivelinessQosPolicy livelinessCore = {};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, LivelinessQosPolicy_to_presentation_qos_policy(&liveliness, &livelinessCore));
    EXPECT_EQ(5, livelinessCore.assertions_per_lease_duration);
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to set livliness (unknown kind)\n"));

    const DDS_DestinationOrderQosPolicy order = {(DDS_DestinationOrderQosPolicyKind)2,
                                                 (DDS_DestinationOrderQosPolicyScopeKind)2, {1, 0u}};
    PRESDestinationOrderQosPolicy orderCore = {};
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_DestinationOrderQosPolicy_to_presentation_qos_policy(&order, &orderCore));
    EXPECT_EQ(1, orderCore.source_timestamp_tolerance.sec);
    const std::string orderLog = log.take();
    EXPECT_NE(std::string::npos, orderLog.find("destination order (unknown kind)"));
    EXPECT_NE(std::string::npos, orderLog.find("destination order (unknown accesScope)"));

    PRESServiceQosPolicy serviceCore = {7};
    DDS_ServiceQosPolicy service = {DDS_NO_SERVICE_QOS};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_ServiceQosPolicy_from_presentation_qos_policy(&service, &serviceCore));
    EXPECT_EQ(7, (int)service.kind);
    serviceCore.kind = 8;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_ServiceQosPolicy_from_presentation_qos_policy(&service, &serviceCore));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Failed to get service (unknown kind)\n"));
}

TEST(StandardPoliciesConversion, TypeConsistencyResolvesAutoByTheEncapsulationFlag)
{
    DDS_TypeConsistencyEnforcementQosPolicy policy = {DDS_AUTO_TYPE_COERCION, 2, 0, 1, 0, 0, 7};
    PRESTypeConsistencyEnforcementQosPolicy core = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&policy, &core, 1));
    EXPECT_EQ(0, core.kind);
    EXPECT_EQ(1, core.ignore_sequence_bounds);
    EXPECT_EQ(1, core.ignore_enum_literal_names);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&policy, &core, 0));
    EXPECT_EQ(1, core.kind);

    LogCapture log;
    policy.kind = (DDS_TypeConsistencyKind)3;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER,
              DDS_TypeConsistencyEnforcementQosPolicy_to_presentation_qos_policy(&policy, &core, 0));
    EXPECT_NE(std::string::npos, log.take().find("ERROR: Bad parameter: kind\n"));
}

TEST(StandardPoliciesConversion, TimeBasedFilterUsesItsOwnFractionArithmetic)
{
    const struct {
        DDS_Duration_t duration;
        int32_t seconds;
        uint32_t fraction;
        DDS_Duration_t back;
    } rows[] = {
        {{0, 0u}, 0, 0u, {0, 0u}},
        {{1, 500000000u}, 1, 0x7FFFFFFFu, {1, 500000000u}},
        {{2, 999999999u}, 2, 0xFFFFFFFBu, {2, 999999999u}},
        /* Whole seconds among the nanoseconds carry into the seconds, as for every other duration. */
        {{0, 1500000000u}, 1, 0x7FFFFFFFu, {1, 500000000u}},
        {{2, 3000000000u}, 5, 0u, {5, 0u}},
        {{0x7FFFFFFE, 4000000000u}, 0x7FFFFFFF, 0u, {0x7FFFFFFF, 0u}},
    };
    for (const auto &row : rows) {
        const DDS_TimeBasedFilterQosPolicy policy = {row.duration};
        PRESTimeBasedFilterQosPolicy core = {};
        DDS_TimeBasedFilterQosPolicy_to_presentation_qos_policy(&policy, &core);
        EXPECT_EQ(row.seconds, core.minimum_separation.sec) << row.duration.nanosec;
        EXPECT_EQ(row.fraction, core.minimum_separation.frac) << row.duration.nanosec;
        DDS_TimeBasedFilterQosPolicy back = {};
        DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(&back, &core);
        EXPECT_EQ(row.back.sec, back.minimum_separation.sec);
        EXPECT_EQ(row.back.nanosec, back.minimum_separation.nanosec);
    }
    /* A fraction just under a second rounds up into the next second. */
    PRESTimeBasedFilterQosPolicy core = {{3, 0xFFFFFFFFu}};
    DDS_TimeBasedFilterQosPolicy back = {};
    DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(&back, &core);
    EXPECT_EQ(4, back.minimum_separation.sec);
    EXPECT_EQ(0u, back.minimum_separation.nanosec);
}

TEST(StandardPoliciesConversion, LifecyclesAndPresentation)
{
    const DDS_WriterDataLifecycleQosPolicy writer = {DDS_BOOLEAN_TRUE, DDS_DURATION_INFINITE, {1, 0u}};
    PRESWriterDataLifecycleQosPolicy writerCore = {};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_WriterDataLifecycleQosPolicy_to_presentation_qos_policy(&writer, &writerCore));
    EXPECT_EQ(1, writerCore.autodispose_unregistered_instances);
    EXPECT_EQ(0x7FFFFFFF, writerCore.autopurge_unregistered_instances_delay.sec);
    EXPECT_EQ(0xFFFFFFFFu, writerCore.autopurge_unregistered_instances_delay.frac);
    EXPECT_EQ(1, writerCore.autopurge_disposed_instances_delay.sec);

    const DDS_PresentationQosPolicy presentation = {DDS_GROUP_PRESENTATION_QOS, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE};
    PRESPresentationQosPolicy core = {};
    EXPECT_EQ(DDS_RETCODE_OK, PresentationQosPolicy_to_presentation_qos_policy(&presentation, &core));
    DDS_PresentationQosPolicy back = DDS_PRESENTATION_QOS_POLICY_DEFAULT;
    EXPECT_EQ(DDS_RETCODE_OK, PresentationQosPolicy_from_presentation_qos_policy(&back, &core));
    EXPECT_TRUE(DDS_PresentationQosPolicy_equals(&presentation, &back));
}
