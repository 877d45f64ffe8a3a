#ifndef QEL_DDS_QOS_ASYNCHRONOUSPUBLISHER_H
#define QEL_DDS_QOS_ASYNCHRONOUSPUBLISHER_H

#include "dds/infrastructure/Types.h"
#include "dds/qos/ParticipantCoreQos.h"
#include "dds/qos/SaveContext.h"
#include "dds/qos/ThreadSettings.h"

/* The threads of a Publisher that send asynchronously, flush batches and publish topic-query answers. */
enum DDS_ThreadBlockingKind : DDS_Long {
    DDS_SEMAPHORE_BLOCKING_KIND = 0,
    DDS_SPIN_BLOCKING_KIND = 1
};

struct DDS_AsynchronousPublisherQosPolicy {
    DDS_Boolean disable_asynchronous_write;
    DDS_ThreadSettings_t thread;
    DDS_Boolean disable_asynchronous_batch;
    DDS_ThreadSettings_t asynchronous_batch_thread;
    DDS_ThreadBlockingKind asynchronous_batch_blocking_kind;
    DDS_Boolean disable_topic_query_publication;
    DDS_ThreadSettings_t topic_query_publication_thread;
};

struct PRESAsynchronousPublisherQosPolicy {
    DDS_Long disableAsynchronousWrite;
    PRESThreadSettings thread;
    DDS_Long disableAsynchronousBatch;
    PRESThreadSettings asynchronousBatchThread;
    DDS_Long asynchronousBatchBlockingKind;
    DDS_Long disableTopicQueryPublication;
    PRESThreadSettings topicQueryPublicationThread;
};

#define DDS_ASYNCHRONOUS_PUBLISHER_QOS_POLICY_DEFAULT                                                     \
    {DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT, DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT,        \
     DDS_SEMAPHORE_BLOCKING_KIND, DDS_BOOLEAN_FALSE, DDS_THREAD_SETTINGS_DEFAULT}

void DDS_AsynchronousPublisherQosPolicy_get_default(DDS_AsynchronousPublisherQosPolicy *self);
void DDS_AsynchronousPublisherQosPolicy_finalize(DDS_AsynchronousPublisherQosPolicy *self);
DDS_AsynchronousPublisherQosPolicy *DDS_AsynchronousPublisherQosPolicy_copy(
    DDS_AsynchronousPublisherQosPolicy *self, const DDS_AsynchronousPublisherQosPolicy *src);
/* Every kind one the conversion knows: the three threads' CPU rotations and the batch blocking kind. */
DDS_Boolean DDS_AsynchronousPublisherQosPolicy_is_consistentI(const DDS_AsynchronousPublisherQosPolicy *self);
DDS_ReturnCode_t AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
    const DDS_AsynchronousPublisherQosPolicy *self, PRESAsynchronousPublisherQosPolicy *dst);
DDS_ReturnCode_t AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
    DDS_AsynchronousPublisherQosPolicy *self, const PRESAsynchronousPublisherQosPolicy *src);
DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(const DDS_AsynchronousPublisherQosPolicy *left,
                                                      const DDS_AsynchronousPublisherQosPolicy *right);
void DDS_AsynchronousPublisherQosPolicy_save(const DDS_AsynchronousPublisherQosPolicy *self,
                                             const DDS_AsynchronousPublisherQosPolicy *base,
                                             QELXMLSaveContext *context);

#endif
