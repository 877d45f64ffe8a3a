#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/StandardPolicies.h"

namespace {

struct Case {
    const char *label;
    std::function<DDS_Boolean()> check;
    const char *message; /* null: consistent */
};

void expectCases(const Case *cases, size_t count, const char *method)
{
    for (size_t i = 0; i < count; i++) {
        LogCapture log;
        const DDS_Boolean result = cases[i].check();
        EXPECT_EQ(cases[i].message == nullptr, result != 0) << cases[i].label;
        const std::string expected =
            cases[i].message != nullptr ? std::string(method) + ":" + cases[i].message : std::string();
        EXPECT_EQ(expected, log.take()) << cases[i].label;
    }
}

DDS_Boolean resourceLimits(DDS_Long ms, DDS_Long mi, DDS_Long mspi, DDS_Long is, DDS_Long ii, DDS_Long hb)
{
    const DDS_ResourceLimitsQosPolicy policy = {ms, mi, mspi, is, ii, hb};
    return DDS_ResourceLimitsQosPolicy_is_consistentI(&policy);
}

DDS_Boolean liveliness(DDS_Duration_t lease, DDS_Long assertions, DDS_Boolean checkAssertions)
{
    const DDS_LivelinessQosPolicy policy = {DDS_AUTOMATIC_LIVELINESS_QOS, lease, assertions};
    return DDS_LivelinessQosPolicy_is_consistentI(&policy, checkAssertions);
}

} // namespace

TEST(StandardPoliciesConsistency, SingleDurationPolicies)
{
    const Case deadline[] = {
        {"zero", [] { DDS_DeadlineQosPolicy p = {{0, 0u}}; return DDS_DeadlineQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: period\n"},
        {"1ns", [] { DDS_DeadlineQosPolicy p = {{0, 1u}}; return DDS_DeadlineQosPolicy_is_consistentI(&p); }, nullptr},
        {"infinite", [] { DDS_DeadlineQosPolicy p = {DDS_DURATION_INFINITE}; return DDS_DeadlineQosPolicy_is_consistentI(&p); },
         nullptr},
    };
    expectCases(deadline, 3, "DDS_DeadlineQosPolicy_is_consistentI");

    const Case lifespan[] = {
        {"zero", [] { DDS_LifespanQosPolicy p = {{0, 0u}}; return DDS_LifespanQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: duration\n"},
        {"year+1ns", [] { DDS_LifespanQosPolicy p = {{31536000, 1u}}; return DDS_LifespanQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: duration\n"},
        {"year", [] { DDS_LifespanQosPolicy p = {{31536000, 0u}}; return DDS_LifespanQosPolicy_is_consistentI(&p); },
         nullptr},
    };
    expectCases(lifespan, 3, "DDS_LifespanQosPolicy_is_consistentI");

    const Case filter[] = {
        {"zero", [] { DDS_TimeBasedFilterQosPolicy p = {{0, 0u}}; return DDS_TimeBasedFilterQosPolicy_is_consistentI(&p); },
         nullptr},
        {"infinite",
         [] { DDS_TimeBasedFilterQosPolicy p = {DDS_DURATION_INFINITE}; return DDS_TimeBasedFilterQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: minimum_separation\n"},
    };
    expectCases(filter, 2, "DDS_TimeBasedFilterQosPolicy_is_consistentI");
}

TEST(StandardPoliciesConsistency, ResourceLimitsInRuleOrder)
{
    const Case cases[] = {
        {"default", [] { return resourceLimits(-1, -1, -1, 32, 32, 1); }, nullptr},
        {"unlimited max", [] { return resourceLimits(-1, -1, 10, 32, 32, 1); }, nullptr},
        {"max_samples 0", [] { return resourceLimits(0, -1, -1, 32, 32, 1); }, "inconsistent QoS policy: max_samples\n"},
        {"max_instances", [] { return resourceLimits(-1, 1000001, -1, 32, 32, 1); },
         "inconsistent QoS policy: max_instances\n"},
        {"per instance", [] { return resourceLimits(-1, -1, -2, 32, 32, 1); },
         "inconsistent QoS policy: max_samples_per_instance\n"},
        {"step 4", [] { return resourceLimits(5, -1, 10, 1, 1, 1); },
         "inconsistent QoS policies: max_samples and max_samples_per_instance\n"},
        {"initial_samples", [] { return resourceLimits(-1, -1, -1, 0, 32, 1); },
         "inconsistent QoS policy: initial_samples\n"},
        {"step 6", [] { return resourceLimits(5, -1, -1, 6, 1, 1); },
         "inconsistent QoS policies: max_samples and initial_samples\n"},
        {"initial_instances", [] { return resourceLimits(-1, -1, -1, 1, 1000001, 1); },
         "inconsistent QoS policy: initial_instances\n"},
        {"step 8", [] { return resourceLimits(-1, 3, -1, 1, 4, 1); },
         "inconsistent QoS policies: max_instances and initial_instances\n"},
        {"buckets", [] { return resourceLimits(-1, -1, -1, 1, 1, 0); }, "inconsistent QoS policy: instance_hash_buckets\n"},
        {"buckets unlimited", [] { return resourceLimits(-1, -1, -1, 1, 1, -1); }, nullptr},
    };
    expectCases(cases, sizeof cases / sizeof cases[0], "DDS_ResourceLimitsQosPolicy_is_consistentI");
}

TEST(StandardPoliciesConsistency, ResourceLimitsAgainstHistory)
{
    auto check = [](DDS_Long maxSamples, DDS_Long perInstance, DDS_Long depth) {
        DDS_ResourceLimitsQosPolicy limits = DDS_RESOURCE_LIMITS_QOS_POLICY_DEFAULT;
        limits.max_samples = maxSamples;
        limits.max_samples_per_instance = perInstance;
        DDS_HistoryQosPolicy history = {DDS_KEEP_ALL_HISTORY_QOS, depth, DDS_NONE_REFILTER_QOS};
        return DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI(&limits, &history);
    };
    const Case cases[] = {
        {"depth 6 over 5", [&] { return check(5, -1, 6); },
         "inconsistent QoS policies: history.depth and resource_limits.max_samples (max_samples_per_instance is "
         "unlimited)\n"},
        {"depth 5", [&] { return check(5, -1, 5); }, nullptr},
        {"unlimited", [&] { return check(-1, -1, 100); }, nullptr},
        {"per instance", [&] { return check(-1, 4, 5); },
         "inconsistent QoS policies: history.depth and resource_limits.max_samples_per_instance\n"},
        {"negative depth", [&] { return check(-1, 4, -1); },
         "inconsistent QoS policies: history.depth and resource_limits.max_samples_per_instance\n"},
    };
    expectCases(cases, sizeof cases / sizeof cases[0], "DDS_ResourceLimitsQosPolicy_is_consistent_w_historyI");
}

TEST(StandardPoliciesConsistency, LivelinessChecksAssertionsOnlyWhenAsked)
{
    const Case cases[] = {
        {"lease negative", [] { return liveliness({-1, 0u}, 3, 1); }, "inconsistent QoS policy: lease_duration\n"},
        {"2000000 per second", [] { return liveliness({1, 0u}, 2000000, 1); },
         "inconsistent QoS policy: assertions_per_lease_duration is set to more than 1000000 assertions per second\n"},
        {"1000000 per second", [] { return liveliness({1, 0u}, 1000000, 1); }, nullptr},
        {"reader ignores assertions", [] { return liveliness({1, 0u}, 0, 0); }, nullptr},
        {"assertions 1", [] { return liveliness(DDS_DURATION_INFINITE_VALUE, 1, 1); },
         "inconsistent QoS policy: assertions_per_lease_duration is not in the range [2, 100000000]\n"},
        {"infinite lease", [] { return liveliness(DDS_DURATION_INFINITE_VALUE, 100000000, 1); }, nullptr},
    };
    expectCases(cases, sizeof cases / sizeof cases[0], "DDS_LivelinessQosPolicy_is_consistentI");
}

TEST(StandardPoliciesConsistency, SmallRangeChecks)
{
    const Case history[] = {
        {"depth 0", [] { DDS_HistoryQosPolicy p = {DDS_KEEP_LAST_HISTORY_QOS, 0, DDS_NONE_REFILTER_QOS};
                         return DDS_HistoryQosPolicy_is_consistentI(&p); }, "inconsistent QoS policy: depth\n"},
        {"depth max", [] { DDS_HistoryQosPolicy p = {DDS_KEEP_LAST_HISTORY_QOS, 100000000, DDS_NONE_REFILTER_QOS};
                           return DDS_HistoryQosPolicy_is_consistentI(&p); }, nullptr},
    };
    expectCases(history, 2, "DDS_HistoryQosPolicy_is_consistentI");

    const Case strength[] = {
        {"negative", [] { DDS_OwnershipStrengthQosPolicy p = {-1}; return DDS_OwnershipStrengthQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: value\n"},
        {"max", [] { DDS_OwnershipStrengthQosPolicy p = {1000000}; return DDS_OwnershipStrengthQosPolicy_is_consistentI(&p); },
         nullptr},
    };
    expectCases(strength, 2, "DDS_OwnershipStrengthQosPolicy_is_consistentI");

    const Case typeConsistency[] = {
        {"auto", [] { DDS_TypeConsistencyEnforcementQosPolicy p = {DDS_AUTO_TYPE_COERCION, 0, 0, 0, 0, 0, 0};
                      return DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&p, nullptr); }, nullptr},
        {"negative", [] { DDS_TypeConsistencyEnforcementQosPolicy p = {(DDS_TypeConsistencyKind)-1, 0, 0, 0, 0, 0, 0};
                          return DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI(&p, nullptr); },
         "inconsistent QoS policy: kind\n"},
    };
    expectCases(typeConsistency, 2, "DDS_TypeConsistencyEnforcementQosPolicy_is_consistentI");

    const Case lifecycle[] = {
        {"defaults", [] { DDS_ReaderDataLifecycleQosPolicy p = {DDS_DURATION_INFINITE, DDS_DURATION_INFINITE, DDS_DURATION_INFINITE};
                          return DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&p); }, nullptr},
        {"nowriter zero", [] { DDS_ReaderDataLifecycleQosPolicy p = {DDS_DURATION_ZERO, DDS_DURATION_INFINITE, DDS_DURATION_ZERO};
                               return DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: autopurge_nowriter_samples_delay\n"},
        {"disposed samples", [] { DDS_ReaderDataLifecycleQosPolicy p = {DDS_DURATION_INFINITE, {31536001, 0u}, DDS_DURATION_ZERO};
                                  return DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: autopurge_disposed_samples_delay\n"},
        {"disposed instances", [] { DDS_ReaderDataLifecycleQosPolicy p = {DDS_DURATION_INFINITE, DDS_DURATION_INFINITE, {0, 1u}};
                                    return DDS_ReaderDataLifecycleQosPolicy_is_consistentI(&p); },
         "inconsistent QoS policy: autopurge_disposed_instances_delay\n"},
    };
    expectCases(lifecycle, 4, "DDS_ReaderDataLifecycleQosPolicy_is_consistentI");
}
