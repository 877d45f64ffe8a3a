#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/QosPolicyCount.h"
#include "dds/qos/QosPolicyId.h"
#include "log/CommonMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

DDS_ReturnCode_t DDS_QosPolicyCountSeq_from_presentation_sequence(DDS_QosPolicyCountSeq *self,
                                                                  const DDS_PresentationQosPolicyCount *entries,
                                                                  DDS_Long count)
{
    if (entries == nullptr && count > 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "entries");
        return DDS_RETCODE_ERROR;
    }
    if (DDS_QosPolicyCountSeq_get_maximum(self) < count) {
        DDS_QosPolicyCountSeq_set_maximum(self, count);
        DDS_QosPolicyCountSeq_set_length(self, DDS_QosPolicyCountSeq_get_maximum(self));
    } else {
        DDS_QosPolicyCountSeq_set_length(self, count);
    }
    if (DDS_QosPolicyCountSeq_get_length(self) != count) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unable to resize sequence");
        return DDS_RETCODE_OUT_OF_RESOURCES;
    }
    /* Only policies that were actually found incompatible are kept, in input order. */
    DDS_Long kept = 0;
    for (DDS_Long i = 0; i < count; ++i) {
        DDS_QosPolicyCount *slot = DDS_QosPolicyCountSeq_get_reference(self, kept);
        slot->count = entries[i].count;
        if (entries[i].count > 0) {
            slot->policy_id = DDS_QosPolicyId_from_presentation_idI(entries[i].policy_id);
            ++kept;
        }
    }
    if (!DDS_QosPolicyCountSeq_set_length(self, kept)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "unable to shrink sequence");
        return DDS_RETCODE_ERROR;
    }
    return DDS_RETCODE_OK;
}
