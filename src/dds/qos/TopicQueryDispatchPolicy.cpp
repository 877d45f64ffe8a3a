/* Topic-query dispatch: whether and how fast a writer answers topic queries. */
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Duration.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const DDS_QosRule DISPATCH_RULES[] = {
    DDS_QOS_DURATION_RANGE(DDS_TopicQueryDispatchQosPolicy, publication_period, DDS_DURATION_ZERO,
                           DDS_QOS_DURATION_ONE_YEAR, DDS_QOS_RULE_ALLOW_INFINITE, "publication_period"),
    DDS_QOS_RANGE(DDS_TopicQueryDispatchQosPolicy, samples_per_period, 1, 100000000, DDS_QOS_RULE_ALLOW_UNLIMITED,
                  "samples_per_period"),
};

const DDS_QosField DISPATCH_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_TopicQueryDispatchQosPolicy, enable, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_TopicQueryDispatchQosPolicy, publication_period, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_TopicQueryDispatchQosPolicy, samples_per_period, 0u),
};

} // namespace

DDS_TopicQueryDispatchQosPolicy *DDS_TopicQueryDispatchQosPolicy_copy(DDS_TopicQueryDispatchQosPolicy *self,
                                                                      const DDS_TopicQueryDispatchQosPolicy *src)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, src, "src")) {
        return nullptr;
    }
    *self = *src;
    return self;
}

DDS_Boolean DDS_TopicQueryDispatchQosPolicy_equals(const DDS_TopicQueryDispatchQosPolicy *left,
                                                   const DDS_TopicQueryDispatchQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->enable == right->enable && DDS_Duration_equalsI(&left->publication_period, &right->publication_period) &&
           left->samples_per_period == right->samples_per_period;
}

QELBool DDS_TopicQueryDispatchQosPolicy_is_consistentI(const DDS_TopicQueryDispatchQosPolicy *self,
                                                       DDS_Boolean batchingEnabled)
{
    static const char *const METHOD = "DDS_TopicQueryDispatchQosPolicy_is_consistentI";
    if (batchingEnabled && self->enable) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, METHOD, DDS_LOG_INCONSISTENT_POLICIES_EXPLAINED_sss, "topic_query_dispatch",
                      "batch", "Both policies currently not supported together");
        return QEL_FALSE;
    }
    return DDS_QosRules_checkI(METHOD, self, DISPATCH_RULES, DDS_QOS_COUNT_OF(DISPATCH_RULES));
}

int DDS_TopicQueryDispatchQosPolicy_to_presentation_qos_policy(const DDS_TopicQueryDispatchQosPolicy *self,
                                                               PRESTopicQueryDispatchQosPolicy *core)
{
    core->enable = self->enable ? 1 : 0;
    DDS_Duration_to_ntp_time(&self->publication_period, &core->publication_period);
    core->samples_per_period = self->samples_per_period;
    return 0;
}

void DDS_TopicQueryDispatchQosPolicy_save(const DDS_TopicQueryDispatchQosPolicy *self,
                                          const DDS_TopicQueryDispatchQosPolicy *base, QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_TopicQueryDispatchQosPolicy_equals(self, base)) {
        return;
    }
    DDS_QosPolicy_saveElementI("topic_query_dispatch", self, nullptr, DISPATCH_FIELDS,
                               DDS_QOS_COUNT_OF(DISPATCH_FIELDS), context);
}
