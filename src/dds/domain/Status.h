#ifndef QEL_DDS_DOMAIN_STATUS_H
#define QEL_DDS_DOMAIN_STATUS_H

#include "dds/domain/InstanceHandle.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/infrastructure/Types.h"
#include "dds/qos/QosPolicyCount.h"

struct PRESInconsistentTopicStatus;

/*
 * The communication statuses listeners receive and entities report. The
 * forwarders convert the presentation layer's form into these right before a
 * user callback and finalize them right after; only the incompatible-QoS
 * statuses own memory (their policies sequence).
 */
struct DDS_InconsistentTopicStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
};

struct DDS_LivelinessLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
};

struct DDS_OfferedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_InstanceHandle_t last_instance_handle;
};

struct DDS_RequestedDeadlineMissedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_InstanceHandle_t last_instance_handle;
};

struct DDS_OfferedIncompatibleQosStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    DDS_QosPolicyCountSeq policies;
};

struct DDS_RequestedIncompatibleQosStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_QosPolicyId_t last_policy_id;
    DDS_QosPolicyCountSeq policies;
};

struct DDS_LivelinessChangedStatus {
    DDS_Long alive_count;
    DDS_Long not_alive_count;
    DDS_Long alive_count_change;
    DDS_Long not_alive_count_change;
    DDS_InstanceHandle_t last_publication_handle;
};

struct DDS_ReliableReaderActivityChangedStatus {
    DDS_Long active_count;
    DDS_Long inactive_count;
    DDS_Long active_count_change;
    DDS_Long inactive_count_change;
    DDS_InstanceHandle_t last_instance_handle;
};

struct DDS_PublicationMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_InstanceHandle_t last_subscription_handle;
    DDS_Long current_count_peak;
};

struct DDS_SubscriptionMatchedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_InstanceHandle_t last_publication_handle;
    DDS_Long current_count_peak;
};

struct DDS_ServiceRequestAcceptedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long current_count;
    DDS_Long current_count_change;
    DDS_InstanceHandle_t last_request_handle;
    DDS_Long service_id;
};

struct DDS_SampleRejectedStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long last_reason;
    DDS_InstanceHandle_t last_instance_handle;
};

struct DDS_SampleLostStatus {
    DDS_Long total_count;
    DDS_Long total_count_change;
    DDS_Long last_reason;
};

struct DDS_ReliableWriterCacheEventCount {
    DDS_Long total_count;
    DDS_Long total_count_change;
};

struct DDS_ReliableWriterCacheChangedStatus {
    DDS_ReliableWriterCacheEventCount empty_reliable_writer_cache;
    DDS_ReliableWriterCacheEventCount full_reliable_writer_cache;
    DDS_ReliableWriterCacheEventCount low_watermark_reliable_writer_cache;
    DDS_ReliableWriterCacheEventCount high_watermark_reliable_writer_cache;
    DDS_Long unacknowledged_sample_count;
    DDS_Long unacknowledged_sample_count_peak;
};

/*
 * The presentation layer's forms, as the conversions read them. Handles are
 * carried in the DDS shape; an incompatible-QoS status offers its nine policy
 * counters.
 */
#define DDS_PRESENTATION_INCOMPATIBLE_QOS_POLICY_COUNT 9

struct DDS_PresentationDeadlineMissedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_InstanceHandle_t lastInstanceHandle;
};

struct DDS_PresentationIncompatibleQosStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_UnsignedLong lastPolicyId;
    DDS_PresentationQosPolicyCount policies[DDS_PRESENTATION_INCOMPATIBLE_QOS_POLICY_COUNT];
};

/*
 * Liveliness changed and reliable reader activity changed: the four counts the DDS forms carry, the became-active
 * and became-inactive change counts they do not, and the handle.
 */
struct DDS_PresentationChangedStatus {
    DDS_Long counts[4];
    DDS_Long becameChanges[2];
    DDS_InstanceHandle_t lastHandle;
};

/* Publication and subscription matching. */
struct DDS_PresentationMatchedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long currentCount;
    DDS_Long currentCountPeak;
    DDS_Long currentCountChange;
    DDS_InstanceHandle_t lastHandle;
};

/* A service request accepted: the shape of the DDS form. */
struct DDS_PresentationServiceRequestAcceptedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long currentCount;
    DDS_Long currentCountChange;
    DDS_InstanceHandle_t lastHandle;
    DDS_Long lastWord;
};

struct DDS_PresentationSampleRejectedStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long lastReason;
    DDS_InstanceHandle_t lastInstanceHandle;
};

struct DDS_PresentationSampleLostStatus {
    DDS_Long totalCount;
    DDS_Long totalCountChange;
    DDS_Long lastReason;
};

/* One cache counter: a word the DDS form does not carry, then the count and its change. */
struct DDS_PresentationCacheCounter {
    DDS_Long level;
    DDS_Long count;
    DDS_Long countChange;
};

struct DDS_PresentationReliableWriterCacheChangedStatus {
    DDS_Long sampleCount;
    DDS_PresentationCacheCounter counters[4]; /* empty, full, low watermark, high watermark */
    DDS_Long unacknowledgedSampleCount;
    DDS_Long unacknowledgedSampleCountPeak;
};

/* 3 for a NULL status (logged); 0 otherwise. Only the incompatible-QoS ones release anything. */
DDS_ReturnCode_t DDS_InconsistentTopicStatus_finalize(DDS_InconsistentTopicStatus *self);
DDS_ReturnCode_t DDS_LivelinessLostStatus_finalize(DDS_LivelinessLostStatus *self);
DDS_ReturnCode_t DDS_OfferedDeadlineMissedStatus_finalize(DDS_OfferedDeadlineMissedStatus *self);
DDS_ReturnCode_t DDS_RequestedDeadlineMissedStatus_finalize(DDS_RequestedDeadlineMissedStatus *self);
DDS_ReturnCode_t DDS_OfferedIncompatibleQosStatus_finalize(DDS_OfferedIncompatibleQosStatus *self);
DDS_ReturnCode_t DDS_RequestedIncompatibleQosStatus_finalize(DDS_RequestedIncompatibleQosStatus *self);
DDS_ReturnCode_t DDS_LivelinessChangedStatus_finalize(DDS_LivelinessChangedStatus *self);
DDS_ReturnCode_t DDS_ReliableReaderActivityChangedStatus_finalize(DDS_ReliableReaderActivityChangedStatus *self);
DDS_ReturnCode_t DDS_PublicationMatchedStatus_finalize(DDS_PublicationMatchedStatus *self);
DDS_ReturnCode_t DDS_SubscriptionMatchedStatus_finalize(DDS_SubscriptionMatchedStatus *self);
DDS_ReturnCode_t DDS_ServiceRequestAcceptedStatus_finalize(DDS_ServiceRequestAcceptedStatus *self);
DDS_ReturnCode_t DDS_SampleRejectedStatus_finalize(DDS_SampleRejectedStatus *self);
DDS_ReturnCode_t DDS_SampleLostStatus_finalize(DDS_SampleLostStatus *self);
DDS_ReturnCode_t DDS_ReliableWriterCacheChangedStatus_finalize(DDS_ReliableWriterCacheChangedStatus *self);

/* The conversions from the presentation forms; each fills every field of the destination. */
void DDS_InconsistentTopicStatus_from_presentation_status(DDS_InconsistentTopicStatus *self,
                                                          const PRESInconsistentTopicStatus *source);
void DDS_LivelinessLostStatus_from_presentation_status(DDS_LivelinessLostStatus *self,
                                                       const PRESInconsistentTopicStatus *source);
void DDS_OfferedDeadlineMissedStatus_from_presentation_status(DDS_OfferedDeadlineMissedStatus *self,
                                                              const DDS_PresentationDeadlineMissedStatus *source);
void DDS_RequestedDeadlineMissedStatus_from_presentation_status(DDS_RequestedDeadlineMissedStatus *self,
                                                                const DDS_PresentationDeadlineMissedStatus *source);
/* 0, or the sequence's failure code when the policies cannot be sized. */
DDS_ReturnCode_t
DDS_OfferedIncompatibleQosStatus_from_presentation_status(DDS_OfferedIncompatibleQosStatus *self,
                                                          const DDS_PresentationIncompatibleQosStatus *source);
DDS_ReturnCode_t
DDS_RequestedIncompatibleQosStatus_from_presentation_status(DDS_RequestedIncompatibleQosStatus *self,
                                                            const DDS_PresentationIncompatibleQosStatus *source);
void DDS_LivelinessChangedStatus_from_presentation_status(DDS_LivelinessChangedStatus *self,
                                                          const DDS_PresentationChangedStatus *source);
void DDS_ReliableReaderActivityChangedStatus_from_presentation_status(DDS_ReliableReaderActivityChangedStatus *self,
                                                                      const DDS_PresentationChangedStatus *source);
void DDS_PublicationMatchedStatus_from_presentation_status(DDS_PublicationMatchedStatus *self,
                                                           const DDS_PresentationMatchedStatus *source);
void DDS_SubscriptionMatchedStatus_from_presentation_status(DDS_SubscriptionMatchedStatus *self,
                                                            const DDS_PresentationMatchedStatus *source);
void DDS_ServiceRequestAcceptedStatus_from_presentation_status(
    DDS_ServiceRequestAcceptedStatus *self, const DDS_PresentationServiceRequestAcceptedStatus *source);
struct PRESSampleRejectedStatus;
/* The reader service's sample-rejected record in the presentation form; a null record gives zeros. */
void DDS_PresentationSampleRejectedStatus_from_service_record(DDS_PresentationSampleRejectedStatus *self,
                                                              const PRESSampleRejectedStatus *source);
/* 0 when the reason is one of the DDS reasons, else 1 (logged) with the reason stored as 0. */
DDS_ReturnCode_t DDS_SampleRejectedStatus_from_presentation_status(DDS_SampleRejectedStatus *self,
                                                                   const DDS_PresentationSampleRejectedStatus *source);
DDS_ReturnCode_t DDS_SampleLostStatus_from_presentation_status(DDS_SampleLostStatus *self,
                                                               const DDS_PresentationSampleLostStatus *source);
void DDS_ReliableWriterCacheChangedStatus_from_presentation_status(
    DDS_ReliableWriterCacheChangedStatus *self, const DDS_PresentationReliableWriterCacheChangedStatus *source);

#endif
