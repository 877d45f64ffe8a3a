#include "dds/domain/Status.h"
#include "dds/infrastructure/DDSLogMessages.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

/* Most statuses own nothing: finalizing only checks the argument. */
template <typename Status>
DDS_ReturnCode_t statusFinalizePlain(const char *operation, Status *self)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    return DDS_RETCODE_OK;
}

template <typename Status>
DDS_ReturnCode_t statusFinalizeWithPolicies(const char *operation, Status *self)
{
    if (self == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, operation, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_RETCODE_BAD_PARAMETER;
    }
    DDS_QosPolicyCountSeq_finalize(&self->policies);
    return DDS_RETCODE_OK;
}

} // namespace

DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(DDS_InconsistentTopicStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_LivelinessLostStatus_finalize(DDS_LivelinessLostStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_OfferedDeadlineMissedStatus_finalize(DDS_OfferedDeadlineMissedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_RequestedDeadlineMissedStatus_finalize(DDS_RequestedDeadlineMissedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_finalize(DDS_OfferedIncompatibleQosStatus *self)
{
    return statusFinalizeWithPolicies(__func__, self);
}

DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_finalize(DDS_RequestedIncompatibleQosStatus *self)
{
    return statusFinalizeWithPolicies(__func__, self);
}

DDS_ReturnCode_t DDS_LivelinessChangedStatus_finalize(DDS_LivelinessChangedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_ReliableReaderActivityChangedStatus_finalize(DDS_ReliableReaderActivityChangedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_PublicationMatchedStatus_finalize(DDS_PublicationMatchedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_SubscriptionMatchedStatus_finalize(DDS_SubscriptionMatchedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_ServiceRequestAcceptedStatus_finalize(DDS_ServiceRequestAcceptedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_SampleRejectedStatus_finalize(DDS_SampleRejectedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_SampleLostStatus_finalize(DDS_SampleLostStatus *self)
{
    return statusFinalizePlain(__func__, self);
}

DDS_ReturnCode_t DDS_ReliableWriterCacheChangedStatus_finalize(DDS_ReliableWriterCacheChangedStatus *self)
{
    return statusFinalizePlain(__func__, self);
}
