#include <stddef.h>
#include <string.h>

#include "dds/domain/Status.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/qos/QosPolicyId.h"
#include "disc/simple/PresentationStandIns.h"
#include "pres/participant/Participant.h"
#include "pres/psservice/PsServiceMatchedStatus.h"
#include "pres/psservice/PsServiceStatus.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

/* The highest reasons the DDS interface names; the presentation layer may report more. */
constexpr DDS_Long kSampleRejectedLastReason = 10;
constexpr DDS_Long kSampleLostLastReason = 12;

template <typename Status>
void statusCopyCounts(Status *self, const PRESInconsistentTopicStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
}

template <typename Status>
void statusCopyDeadline(Status *self, const DDS_PresentationDeadlineMissedStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    self->last_instance_handle = source->lastInstanceHandle;
}

template <typename Status>
DDS_ReturnCode_t statusCopyIncompatibleQos(Status *self, const DDS_PresentationIncompatibleQosStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    self->last_policy_id = DDS_QosPolicyId_from_presentation_idI(source->lastPolicyId);
    /* Without a last policy there is nothing to report, whatever the counters say. */
    DDS_Long offered = self->last_policy_id != 0 ? DDS_PRESENTATION_INCOMPATIBLE_QOS_POLICY_COUNT : 0;
    return DDS_QosPolicyCountSeq_from_presentation_sequence(&self->policies, source->policies, offered);
}

/* The forms are the presentation layer's records, read in place: their layouts must be the same. */
static_assert(sizeof(DDS_InstanceHandle_t) == sizeof(PRESReaderQueueSampleInfoHandle), "instance handle");
static_assert(sizeof(DDS_PresentationMatchedStatus) == sizeof(PRESPsServiceMatchedStatus) &&
                  offsetof(DDS_PresentationMatchedStatus, currentCountPeak) ==
                      offsetof(PRESPsServiceMatchedStatus, currentCountPeak) &&
                  offsetof(DDS_PresentationMatchedStatus, lastHandle) ==
                      offsetof(PRESPsServiceMatchedStatus, lastHandle),
              "matched status");
static_assert(sizeof(DDS_PresentationChangedStatus) == sizeof(PRESPsServiceActivityStatus) &&
                  offsetof(DDS_PresentationChangedStatus, lastHandle) ==
                      offsetof(PRESPsServiceActivityStatus, lastHandle),
              "activity status");
static_assert(sizeof(DDS_PresentationServiceRequestAcceptedStatus) == sizeof(PRESPsServiceRequestAcceptedStatus) &&
                  offsetof(DDS_PresentationServiceRequestAcceptedStatus, lastHandle) ==
                      offsetof(PRESPsServiceRequestAcceptedStatus, lastInstanceHandle),
              "service request accepted status");

template <typename Status>
void statusCopyMatched(Status *self, DDS_InstanceHandle_t Status::*handle, const DDS_PresentationMatchedStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    self->current_count = source->currentCount;
    self->current_count_change = source->currentCountChange;
    self->*handle = source->lastHandle;
    self->current_count_peak = source->currentCountPeak;
}

} // namespace

void DDS_InconsistentTopicStatus_from_presentation_status(DDS_InconsistentTopicStatus *self,
                                                          const PRESInconsistentTopicStatus *source)
{
    statusCopyCounts(self, source);
}

void DDS_LivelinessLostStatus_from_presentation_status(DDS_LivelinessLostStatus *self,
                                                       const PRESInconsistentTopicStatus *source)
{
    statusCopyCounts(self, source);
}

void DDS_OfferedDeadlineMissedStatus_from_presentation_status(DDS_OfferedDeadlineMissedStatus *self,
                                                              const DDS_PresentationDeadlineMissedStatus *source)
{
    statusCopyDeadline(self, source);
}

void DDS_RequestedDeadlineMissedStatus_from_presentation_status(DDS_RequestedDeadlineMissedStatus *self,
                                                                const DDS_PresentationDeadlineMissedStatus *source)
{
    statusCopyDeadline(self, source);
}

DDS_ReturnCode_t
DDS_OfferedIncompatibleQosStatus_from_presentation_status(DDS_OfferedIncompatibleQosStatus *self,
                                                          const DDS_PresentationIncompatibleQosStatus *source)
{
    return statusCopyIncompatibleQos(self, source);
}

DDS_ReturnCode_t
DDS_RequestedIncompatibleQosStatus_from_presentation_status(DDS_RequestedIncompatibleQosStatus *self,
                                                            const DDS_PresentationIncompatibleQosStatus *source)
{
    return statusCopyIncompatibleQos(self, source);
}

void DDS_LivelinessChangedStatus_from_presentation_status(DDS_LivelinessChangedStatus *self,
                                                          const DDS_PresentationChangedStatus *source)
{
    self->alive_count = source->counts[0];
    self->not_alive_count = source->counts[1];
    self->alive_count_change = source->counts[2];
    self->not_alive_count_change = source->counts[3];
    self->last_publication_handle = source->lastHandle;
}

void DDS_ReliableReaderActivityChangedStatus_from_presentation_status(DDS_ReliableReaderActivityChangedStatus *self,
                                                                      const DDS_PresentationChangedStatus *source)
{
    self->active_count = source->counts[0];
    self->inactive_count = source->counts[1];
    self->active_count_change = source->counts[2];
    self->inactive_count_change = source->counts[3];
    self->last_instance_handle = source->lastHandle;
}

void DDS_PublicationMatchedStatus_from_presentation_status(DDS_PublicationMatchedStatus *self,
                                                           const DDS_PresentationMatchedStatus *source)
{
    statusCopyMatched(self, &DDS_PublicationMatchedStatus::last_subscription_handle, source);
}

void DDS_SubscriptionMatchedStatus_from_presentation_status(DDS_SubscriptionMatchedStatus *self,
                                                            const DDS_PresentationMatchedStatus *source)
{
    statusCopyMatched(self, &DDS_SubscriptionMatchedStatus::last_publication_handle, source);
}

void DDS_ServiceRequestAcceptedStatus_from_presentation_status(
    DDS_ServiceRequestAcceptedStatus *self, const DDS_PresentationServiceRequestAcceptedStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    self->current_count = source->currentCount;
    self->current_count_change = source->currentCountChange;
    self->last_request_handle = source->lastHandle;
    self->service_id = source->lastWord;
}

DDS_ReturnCode_t DDS_SampleRejectedStatus_from_presentation_status(DDS_SampleRejectedStatus *self,
                                                                   const DDS_PresentationSampleRejectedStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    self->last_instance_handle = source->lastInstanceHandle;
    if (source->lastReason < 0 || source->lastReason > kSampleRejectedLastReason) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "SampleRejectedStatus (unknown kind)");
        self->last_reason = 0;
        return DDS_RETCODE_ERROR;
    }
    self->last_reason = source->lastReason;
    return DDS_RETCODE_OK;
}

DDS_ReturnCode_t DDS_SampleLostStatus_from_presentation_status(DDS_SampleLostStatus *self,
                                                               const DDS_PresentationSampleLostStatus *source)
{
    self->total_count = source->totalCount;
    self->total_count_change = source->totalCountChange;
    if (source->lastReason < 0 || source->lastReason > kSampleLostLastReason) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_GET_FAILURE_s, "SampleLostStatus (unknown kind)");
        self->last_reason = 0;
        return DDS_RETCODE_ERROR;
    }
    self->last_reason = source->lastReason;
    return DDS_RETCODE_OK;
}

void DDS_ReliableWriterCacheChangedStatus_from_presentation_status(
    DDS_ReliableWriterCacheChangedStatus *self, const DDS_PresentationReliableWriterCacheChangedStatus *source)
{
    DDS_ReliableWriterCacheEventCount *pairs[4] = {
        &self->empty_reliable_writer_cache, &self->full_reliable_writer_cache,
        &self->low_watermark_reliable_writer_cache, &self->high_watermark_reliable_writer_cache};
    for (int i = 0; i < 4; ++i) {
        pairs[i]->total_count = source->counters[i].count;
        pairs[i]->total_count_change = source->counters[i].countChange;
    }
    self->unacknowledged_sample_count = source->unacknowledgedSampleCount;
    self->unacknowledged_sample_count_peak = source->unacknowledgedSampleCountPeak;
}

void DDS_PresentationSampleRejectedStatus_from_service_record(DDS_PresentationSampleRejectedStatus *self,
                                                              const PRESSampleRejectedStatus *source)
{
    memset((void *)self, 0, sizeof(*self));
    if (source == nullptr)
        return;
    self->totalCount = source->totalCount;
    self->totalCountChange = source->totalCountChange;
    self->lastReason = source->lastReason;
    memcpy(self->lastInstanceHandle.value, source->lastInstanceHandle.value, 16);
    self->lastInstanceHandle.length = source->lastInstanceHandle.length;
    self->lastInstanceHandle.kind = source->lastInstanceHandle.isValid;
}
