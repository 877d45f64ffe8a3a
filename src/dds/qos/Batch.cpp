#include "dds/infrastructure/Duration.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"
#include "dds/qos/Publishing.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* A disabled batch is always consistent. */
DDS_Boolean DDS_BatchQosPolicy_is_consistentI(const DDS_BatchQosPolicy *self)
{
    if (!self->enable) {
        return DDS_BOOLEAN_TRUE;
    }
    if (self->max_data_bytes == DDS_LENGTH_UNLIMITED && self->max_samples == DDS_LENGTH_UNLIMITED) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, "max_data_bytes", "max_samples");
        return DDS_BOOLEAN_FALSE;
    }
    const char *failed = nullptr;
    if (self->max_data_bytes != DDS_LENGTH_UNLIMITED && self->max_data_bytes <= 0) {
        failed = "max_data_bytes";
    } else if (self->max_meta_data_bytes != DDS_LENGTH_UNLIMITED && self->max_meta_data_bytes < 8) {
        failed = "max_meta_data_bytes";
    } else if (self->max_samples != DDS_LENGTH_UNLIMITED && self->max_samples <= 0) {
        failed = "max_samples";
    }
    if (failed != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, failed);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_BatchQosPolicy_to_presentation_qos_policy(const DDS_BatchQosPolicy *self, PRESBatchQosPolicy *dst)
{
    dst->enable = self->enable ? 1 : 0;
    dst->maxDataBytes = self->max_data_bytes;
    dst->maxMetaDataBytes = self->max_meta_data_bytes;
    dst->maxSamples = self->max_samples;
    DDS_Duration_to_ntp_time(&self->max_flush_delay, &dst->maxFlushDelay);
    DDS_Duration_to_ntp_time(&self->source_timestamp_resolution, &dst->sourceTimestampResolution);
    dst->threadSafeWrite = self->thread_safe_write ? 1 : 0;
}

DDS_Boolean DDS_BatchQosPolicy_equals(const DDS_BatchQosPolicy *left, const DDS_BatchQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return left->enable == right->enable && left->max_data_bytes == right->max_data_bytes &&
           left->max_meta_data_bytes == right->max_meta_data_bytes && left->max_samples == right->max_samples &&
           DDS_Duration_equalsI(&left->max_flush_delay, &right->max_flush_delay) &&
           DDS_Duration_equalsI(&left->source_timestamp_resolution, &right->source_timestamp_resolution) &&
           left->thread_safe_write == right->thread_safe_write;
}

/* max_meta_data_bytes has no element of its own in the written form. */
static const DDS_QosField DDS_BATCH_SAVE_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_BatchQosPolicy, enable, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_BatchQosPolicy, max_data_bytes, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_BatchQosPolicy, max_samples, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_BatchQosPolicy, max_flush_delay, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_DURATION, DDS_BatchQosPolicy, source_timestamp_resolution, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_BOOLEAN, DDS_BatchQosPolicy, thread_safe_write, 0u),
};

void DDS_BatchQosPolicy_save(const DDS_BatchQosPolicy *self, const DDS_BatchQosPolicy *base,
                             QELXMLSaveContext *context)
{
    if (base != nullptr && DDS_BatchQosPolicy_equals(self, base)) {
        return;
    }
    DDS_QosPolicy_saveElementI("batch", self, nullptr, DDS_BATCH_SAVE_FIELDS,
                               sizeof(DDS_BATCH_SAVE_FIELDS) / sizeof(DDS_BATCH_SAVE_FIELDS[0]), context);
}
