#include "dds/infrastructure/Duration.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Publishing.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

static const DDS_FlowControllerProperty DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE =
    DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT;

DDS_ReturnCode_t DDS_FlowControllerProperty_copy(DDS_FlowControllerProperty *out, const DDS_FlowControllerProperty *in)
{
    if (out == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "out");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    if (in == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "in");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    *out = *in;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_FlowControllerProperty_get_default(DDS_FlowControllerProperty *self)
{
    return DDS_FlowControllerProperty_copy(self, &DDS_FLOW_CONTROLLER_PROPERTY_DEFAULT_VALUE);
}

/* DDS scheduling policy and its core number. */
struct DDS_FlowControllerSchedulingRow {
    DDS_FlowControllerSchedulingPolicy dds;
    DDS_Long core;
};

static const DDS_FlowControllerSchedulingRow DDS_FLOW_CONTROLLER_SCHEDULING_ROWS[] = {
    {DDS_RR_FLOW_CONTROLLER_SCHED_POLICY, PRES_FLOW_CONTROLLER_SCHED_RR},
    {DDS_EDF_FLOW_CONTROLLER_SCHED_POLICY, PRES_FLOW_CONTROLLER_SCHED_EDF},
    {DDS_HPF_FLOW_CONTROLLER_SCHED_POLICY, PRES_FLOW_CONTROLLER_SCHED_HPF},
};

static DDS_Long DDS_FlowControllerCount_toCoreI(DDS_Long count)
{
    return count < 0 ? -1 : count;
}

DDS_ReturnCode_t DDS_FlowControllerProperty_to_presentation_qos(const DDS_FlowControllerProperty *self,
                                                                PRESFlowControllerProperty *dst)
{
    if (self == nullptr || dst == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "dst");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_FlowControllerSchedulingRow *row = nullptr;
    for (const DDS_FlowControllerSchedulingRow &candidate : DDS_FLOW_CONTROLLER_SCHEDULING_ROWS) {
        if (candidate.dds == self->scheduling_policy) {
            row = &candidate;
        }
    }
    if (row == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "schedPolicy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_FlowControllerTokenBucketProperty_t *bucket = &self->token_bucket;
    dst->schedulingPolicy = row->core;
    dst->isOnDemand = DDS_Duration_is_infiniteI(&bucket->period) ? 1 : 0;
    dst->bytesPerToken = DDS_FlowControllerCount_toCoreI(bucket->bytes_per_token);
    dst->maxTokens = DDS_FlowControllerCount_toCoreI(bucket->max_tokens);
    dst->tokensAddedPerPeriod = DDS_FlowControllerCount_toCoreI(bucket->tokens_added_per_period);
    dst->tokensLeakedPerPeriod = DDS_FlowControllerCount_toCoreI(bucket->tokens_leaked_per_period);
    DDS_Duration_to_ntp_time(&bucket->period, &dst->period);
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_FlowControllerProperty_from_presentation_qos(DDS_FlowControllerProperty *self,
                                                                  const PRESFlowControllerProperty *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    const DDS_FlowControllerSchedulingRow *row = nullptr;
    for (const DDS_FlowControllerSchedulingRow &candidate : DDS_FLOW_CONTROLLER_SCHEDULING_ROWS) {
        if (candidate.core == src->schedulingPolicy) {
            row = &candidate;
        }
    }
    if (row == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "scheduling_policy");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    self->scheduling_policy = row->dds;
    self->token_bucket.bytes_per_token = src->bytesPerToken;
    self->token_bucket.max_tokens = src->maxTokens;
    self->token_bucket.tokens_added_per_period = src->tokensAddedPerPeriod;
    self->token_bucket.tokens_leaked_per_period = src->tokensLeakedPerPeriod;
    DDS_Duration_from_ntp_time(&self->token_bucket.period, &src->period);
    return DDS_RETCODE_OK;
}

#define DDS_FLOW_CONTROLLER_MIN_BYTES_PER_TOKEN 1024
#define DDS_FLOW_CONTROLLER_MAX_PERIOD_SEC 31536000

static DDS_Long DDS_FlowControllerProperty_rtpsOverheadI(DDS_DomainParticipant *participant)
{
    const DDS_ParticipantServices *services = DDS_ParticipantServices_get();
    if (participant == nullptr || services->DDS_DomainParticipant_get_rtps_overheadI == nullptr) {
        return -1;
    }
    return services->DDS_DomainParticipant_get_rtps_overheadI(participant);
}

DDS_Boolean DDS_FlowControllerProperty_is_consistentI(const DDS_FlowControllerProperty *self,
                                                      DDS_DomainParticipant *participant)
{
    const DDS_FlowControllerTokenBucketProperty_t *bucket = &self->token_bucket;
    const DDS_Duration_t lowest = DDS_QOS_DURATION_ONE_NANOSECOND;
    const DDS_Duration_t highest = {DDS_FLOW_CONTROLLER_MAX_PERIOD_SEC, 0u};
    const char *failed = nullptr;
    if (!DDS_Duration_is_infiniteI(&bucket->period) &&
        (DDS_Duration_compare(&bucket->period, &lowest) < 0 || DDS_Duration_compare(&bucket->period, &highest) > 0)) {
        failed = "period";
    } else if (bucket->bytes_per_token != DDS_LENGTH_UNLIMITED) {
        DDS_Long overhead = DDS_FlowControllerProperty_rtpsOverheadI(participant);
        QELBool fits = overhead >= 0 ? bucket->bytes_per_token > overhead
                                     : bucket->bytes_per_token >= DDS_FLOW_CONTROLLER_MIN_BYTES_PER_TOKEN;
        if (!fits) {
            failed = "bytes_per_token";
        }
    }
    if (failed == nullptr && bucket->max_tokens == 0) {
        failed = "max_tokens";
    } else if (failed == nullptr && bucket->tokens_added_per_period == 0) {
        failed = "tokens_added_per_period";
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, failed);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
