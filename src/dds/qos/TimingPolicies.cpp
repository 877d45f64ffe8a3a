/* Deadline, latency budget, lifespan and time-based filter: policies of one duration. */
#include <stdint.h>

#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/StandardPoliciesI.h"

namespace {

const DDS_QosField DEADLINE_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_DeadlineQosPolicy, period, 0u),
};
const DDS_QosField LATENCY_BUDGET_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_LatencyBudgetQosPolicy, duration, 0u),
};
const DDS_QosField LIFESPAN_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_LifespanQosPolicy, duration, 0u),
};
const DDS_QosField TIME_BASED_FILTER_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_TimeBasedFilterQosPolicy, minimum_separation, 0u),
};

const DDS_QosRule DEADLINE_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_DeadlineQosPolicy, period, DDS_QOS_DURATION_ONE_NANOSECOND, DDS_QOS_DURATION_ONE_YEAR,
                           DDS_QOS_RULE_ALLOW_INFINITE, "period"),
};
const DDS_QosRule LIFESPAN_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_LifespanQosPolicy, duration, DDS_QOS_DURATION_ONE_NANOSECOND,
                           DDS_QOS_DURATION_ONE_YEAR, DDS_QOS_RULE_ALLOW_INFINITE, "duration"),
};
const DDS_QosRule TIME_BASED_FILTER_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_TimeBasedFilterQosPolicy, minimum_separation, DDS_DURATION_ZERO,
                           DDS_QOS_DURATION_ONE_YEAR, 0u, "minimum_separation"),
};

/* 2^29 / 0x89705F41 is 2^32 / 10^9: nanoseconds and binary fractions of a second. */
const uint64_t NANOSECONDS_TO_FRACTION = 0x89705F41ull;

} // namespace

const DDS_QosPolicyRow DDS_DEADLINE_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("deadline", DDS_DEADLINE_QOS_POLICY_ID, DEADLINE_FIELDS);
const DDS_QosPolicyRow DDS_LATENCYBUDGET_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("latency_budget", DDS_LATENCYBUDGET_QOS_POLICY_ID, LATENCY_BUDGET_FIELDS);
const DDS_QosPolicyRow DDS_LIFESPAN_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("lifespan", DDS_LIFESPAN_QOS_POLICY_ID, LIFESPAN_FIELDS);
const DDS_QosPolicyRow DDS_TIMEBASEDFILTER_QOS_POLICY_ROW =
    DDS_QOS_POLICY_ROW("time_based_filter", DDS_TIMEBASEDFILTER_QOS_POLICY_ID, TIME_BASED_FILTER_FIELDS);

DDS_Boolean DDS_Duration_equals_with_null_rulesI(const DDS_Duration_t *left, const DDS_Duration_t *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_Duration_compare(left, right) == 0;
}

DDS_Boolean DDS_DeadlineQosPolicy_is_consistentI(const DDS_DeadlineQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_DeadlineQosPolicy_is_consistentI", self, DEADLINE_RULES,
                               DDS_QOS_COUNT_OF(DEADLINE_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_DeadlineQosPolicy_equals(const DDS_DeadlineQosPolicy *left, const DDS_DeadlineQosPolicy *right)
{
    return DDS_Duration_equals_with_null_rulesI(left != nullptr ? &left->period : nullptr,
                                                right != nullptr ? &right->period : nullptr);
}

void DDS_DeadlineQosPolicy_save(const DDS_DeadlineQosPolicy *self, const DDS_DeadlineQosPolicy *base,
                                QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_DEADLINE_QOS_POLICY_ROW, self, base, DDS_DeadlineQosPolicy_equals, context);
}

DDS_Boolean DDS_LatencyBudgetQosPolicy_equals(const DDS_LatencyBudgetQosPolicy *left,
                                              const DDS_LatencyBudgetQosPolicy *right)
{
    return DDS_Duration_equalsI(&left->duration, &right->duration);
}

void DDS_LatencyBudgetQosPolicy_save(const DDS_LatencyBudgetQosPolicy *self, const DDS_LatencyBudgetQosPolicy *base,
                                     QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_LATENCYBUDGET_QOS_POLICY_ROW, self, base, DDS_LatencyBudgetQosPolicy_equals, context);
}

DDS_Boolean DDS_LifespanQosPolicy_is_consistentI(const DDS_LifespanQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_LifespanQosPolicy_is_consistentI", self, LIFESPAN_RULES,
                               DDS_QOS_COUNT_OF(LIFESPAN_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_LifespanQosPolicy_equals(const DDS_LifespanQosPolicy *left, const DDS_LifespanQosPolicy *right)
{
    return DDS_Duration_equals_with_null_rulesI(left != nullptr ? &left->duration : nullptr,
                                                right != nullptr ? &right->duration : nullptr);
}

void DDS_LifespanQosPolicy_save(const DDS_LifespanQosPolicy *self, const DDS_LifespanQosPolicy *base,
                                QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_LIFESPAN_QOS_POLICY_ROW, self, base, DDS_LifespanQosPolicy_equals, context);
}

void DDS_TimeBasedFilterQosPolicy_get_default(DDS_TimeBasedFilterQosPolicy *self)
{
    static const DDS_TimeBasedFilterQosPolicy DEFAULT = DDS_TIME_BASED_FILTER_QOS_POLICY_DEFAULT;
    *self = DEFAULT;
}

DDS_ReturnCode_t DDS_TimeBasedFilterQosPolicy_to_presentation_qos_policy(const DDS_TimeBasedFilterQosPolicy *self,
                                                                         PRESTimeBasedFilterQosPolicy *core)
{
    /*
     * Whole seconds among the nanoseconds carry into the seconds (stopping at the largest): the fraction of a
     * billion nanoseconds or more would keep only the low bits of the product, 1.5 s becoming 0.5 s.
     */
    const uint32_t nanosec = self->minimum_separation.nanosec;
    const int64_t sec = (int64_t)self->minimum_separation.sec + nanosec / 1000000000u;
    core->minimum_separation.sec = sec > INT32_MAX ? INT32_MAX : (int32_t)sec;
    core->minimum_separation.frac = (uint32_t)(((uint64_t)(nanosec % 1000000000u) * NANOSECONDS_TO_FRACTION) >> 29);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_TimeBasedFilterQosPolicy_from_presentation_qos_policy(DDS_TimeBasedFilterQosPolicy *self,
                                                                           const PRESTimeBasedFilterQosPolicy *core)
{
    const uint32_t fraction = core->minimum_separation.frac;
    DDS_Long sec = core->minimum_separation.sec;
    uint64_t nanosec = (((uint64_t)fraction) << 29) / NANOSECONDS_TO_FRACTION;
    if (fraction != 0 && fraction != (uint32_t)NANOSECONDS_TO_FRACTION) {
        nanosec += 1;
    }
    if (nanosec >= 1000000000ull && sec != DDS_DURATION_INFINITE_SEC) {
        nanosec -= 1000000000ull;
        sec += 1;
    }
    self->minimum_separation.sec = sec;
    self->minimum_separation.nanosec = (DDS_UnsignedLong)nanosec;
    return DDS_RETCODE_OK;
}

DDS_Boolean DDS_TimeBasedFilterQosPolicy_is_consistentI(const DDS_TimeBasedFilterQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_TimeBasedFilterQosPolicy_is_consistentI", self, TIME_BASED_FILTER_RULES,
                               DDS_QOS_COUNT_OF(TIME_BASED_FILTER_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_TimeBasedFilterQosPolicy_equals(const DDS_TimeBasedFilterQosPolicy *left,
                                                const DDS_TimeBasedFilterQosPolicy *right)
{
    return DDS_Duration_equals_with_null_rulesI(left != nullptr ? &left->minimum_separation : nullptr,
                                                right != nullptr ? &right->minimum_separation : nullptr);
}

void DDS_TimeBasedFilterQosPolicy_save(const DDS_TimeBasedFilterQosPolicy *self,
                                       const DDS_TimeBasedFilterQosPolicy *base, QELXMLSaveContext *context)
{
    DDS_QOS_SAVE_POLICY_ROW(DDS_TIMEBASEDFILTER_QOS_POLICY_ROW, self, base, DDS_TimeBasedFilterQosPolicy_equals, context);
}
