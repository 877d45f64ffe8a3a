/* The asynchronous publisher of a publisher (or of discovery), and a writer's batch and topic-query dispatch. */

#include <string.h>

#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/qos/DiscoveryConfig.h"
#include "dds/qos/Publishing.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"

static const DDS_XMLQosEnumerator DDS_XML_QOS_BLOCKING_KINDS[] = {
    {"SEMAPHORE_BLOCKING_KIND", DDS_SEMAPHORE_BLOCKING_KIND},
    {"SPIN_BLOCKING_KIND", DDS_SPIN_BLOCKING_KIND},
};

/* A publisher's own policy; for a participant, the one of its discovery configuration. */
static DDS_AsynchronousPublisherQosPolicy *DDS_XMLQos_asynchronousPublisherOf(DDS_XMLQos *self,
                                                                             int32_t *threadDepth)
{
    if (self->qosKind == DDS_XML_PARTICIPANT_QOS) {
        DDS_DiscoveryConfigQosPolicy *discovery =
            (DDS_DiscoveryConfigQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DISCOVERYCONFIG_QOS_POLICY_ID);
        *threadDepth = 3;
        return discovery != nullptr ? &discovery->asynchronous_publisher : nullptr;
    }
    *threadDepth = 2;
    return (DDS_AsynchronousPublisherQosPolicy *)DDS_XMLQos_policyOf(self, DDS_ASYNCHRONOUSPUBLISHER_QOS_POLICY_ID);
}

static DDS_ThreadSettings_t *DDS_XMLQos_publisherThread(DDS_AsynchronousPublisherQosPolicy *policy, int32_t code)
{
    switch (code) {
    case DDS_XML_QOS_CODE_THREAD:
        return &policy->thread;
    case DDS_XML_QOS_CODE_ASYNCHRONOUS_BATCH_THREAD:
        return &policy->asynchronous_batch_thread;
    case DDS_XML_QOS_CODE_TOPIC_QUERY_PUBLICATION_THREAD:
        return &policy->topic_query_publication_thread;
    default:
        return nullptr;
    }
}

static void DDS_XMLQos_setPublisherThreadField(DDS_XMLQos *self, DDS_AsynchronousPublisherQosPolicy *policy,
                                               int32_t threadDepth, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    int32_t code = DDS_XMLQos_codeAt(self, threadDepth);
    DDS_ThreadSettings_t *thread = DDS_XMLQos_publisherThread(policy, code);
    if (thread == nullptr) {
        DDS_XMLQos_reportParseError("DDS_XMLQos_onEndAsynchronousPublisherElement", context,
                                    "field does not exist in qos policy");
        return;
    }
    DDS_AsynchronousPublisherQosPolicy defaults;
    memset(&defaults, 0, sizeof(defaults));
    DDS_AsynchronousPublisherQosPolicy_get_default(&defaults);
    DDS_XMLQos_onEndThreadSettingsElement(self, thread, DDS_XMLQos_publisherThread(&defaults, code), tag, text,
                                          context);
    DDS_AsynchronousPublisherQosPolicy_finalize(&defaults);
}

void DDS_XMLQos_onEndAsynchronousPublisherElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                  QELXMLContext *context)
{
    int32_t threadDepth = 2;
    DDS_AsynchronousPublisherQosPolicy *policy = DDS_XMLQos_asynchronousPublisherOf(self, &threadDepth);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "disable_asynchronous_write")) {
        DDS_XMLQos_setBoolean(self, &policy->disable_asynchronous_write, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "disable_asynchronous_batch")) {
        DDS_XMLQos_setBoolean(self, &policy->disable_asynchronous_batch, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "disable_topic_query_publication")) {
        DDS_XMLQos_setBoolean(self, &policy->disable_topic_query_publication, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "asynchronous_batch_blocking_kind")) {
        /* A word outside the list keeps the kind, and the kind is recorded all the same. */
        int32_t kind = 0;
        if (DDS_XMLQosGrammar_matchEnumerator(text, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_BLOCKING_KINDS), &kind)) {
            policy->asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)kind;
        }
        DDS_XMLQos_recordField(self, &policy->asynchronous_batch_blocking_kind,
                               sizeof(policy->asynchronous_batch_blocking_kind), DDS_XML_QOS_COPY_FIELD);
    } else if (DDS_XMLQos_isThreadSettingsTag(tag)) {
        DDS_XMLQos_setPublisherThreadField(self, policy, threadDepth, tag, text, context);
    }
}

void DDS_XMLQos_onEndBatchElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_BatchQosPolicy *policy = (DDS_BatchQosPolicy *)DDS_XMLQos_policyOf(self, DDS_BATCH_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "enable")) {
        DDS_XMLQos_setBoolean(self, &policy->enable, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "thread_safe_write")) {
        DDS_XMLQos_setBoolean(self, &policy->thread_safe_write, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_data_bytes")) {
        DDS_XMLQos_setLong(self, &policy->max_data_bytes, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_meta_data_bytes")) {
        DDS_XMLQos_setLong(self, &policy->max_meta_data_bytes, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_samples")) {
        DDS_XMLQos_setLong(self, &policy->max_samples, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_isDurationTag(tag)) {
        DDS_Duration_t *duration = nullptr;
        switch (DDS_XMLQos_parentCode(self)) {
        case DDS_XML_QOS_CODE_MAX_FLUSH_DELAY:
            duration = &policy->max_flush_delay;
            break;
        case DDS_XML_QOS_CODE_SOURCE_TIMESTAMP_RESOLUTION:
            duration = &policy->source_timestamp_resolution;
            break;
        default:
            break;
        }
        DDS_XMLQos_setPickedDurationHalf(self, duration, tag, text, context, __func__);
    }
}

void DDS_XMLQos_onEndTopicQueryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_TopicQueryDispatchQosPolicy *policy =
        (DDS_TopicQueryDispatchQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TOPICQUERYDISPATCH_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "enable")) {
        DDS_XMLQos_setBoolean(self, &policy->enable, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "samples_per_period")) {
        DDS_XMLQos_setLong(self, &policy->samples_per_period, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else {
        /* The policy's only duration: no need to ask which element holds sec and nanosec. */
        DDS_XMLQos_setDurationHalf(self, &policy->publication_period, tag, text, DDS_BOOLEAN_TRUE, context,
                                   __func__);
    }
}
