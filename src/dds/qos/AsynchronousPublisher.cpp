#include "dds/qos/AsynchronousPublisher.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

/* The three thread members, by position, so that every operation treats them alike. */
static DDS_ThreadSettings_t *DDS_AsynchronousPublisher_threadI(DDS_AsynchronousPublisherQosPolicy *self, int i)
{
    DDS_ThreadSettings_t *threads[] = {&self->thread, &self->asynchronous_batch_thread,
                                       &self->topic_query_publication_thread};
    return threads[i];
}

static const DDS_ThreadSettings_t *DDS_AsynchronousPublisher_constThreadI(const DDS_AsynchronousPublisherQosPolicy *self,
                                                                        int i)
{
    return DDS_AsynchronousPublisher_threadI((DDS_AsynchronousPublisherQosPolicy *)self, i);
}

#define DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT 3

void DDS_AsynchronousPublisherQosPolicy_get_default(DDS_AsynchronousPublisherQosPolicy *self)
{
    self->disable_asynchronous_write = DDS_BOOLEAN_FALSE;
    self->disable_asynchronous_batch = DDS_BOOLEAN_FALSE;
    self->asynchronous_batch_blocking_kind = DDS_SEMAPHORE_BLOCKING_KIND;
    self->disable_topic_query_publication = DDS_BOOLEAN_FALSE;
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        DDS_ThreadSettings_t_initialize(DDS_AsynchronousPublisher_threadI(self, i));
    }
}

void DDS_AsynchronousPublisherQosPolicy_finalize(DDS_AsynchronousPublisherQosPolicy *self)
{
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        DDS_ThreadSettings_t_finalize(DDS_AsynchronousPublisher_threadI(self, i));
    }
}

DDS_AsynchronousPublisherQosPolicy *DDS_AsynchronousPublisherQosPolicy_copy(
    DDS_AsynchronousPublisherQosPolicy *self, const DDS_AsynchronousPublisherQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    self->disable_asynchronous_write = src->disable_asynchronous_write;
    self->disable_asynchronous_batch = src->disable_asynchronous_batch;
    self->asynchronous_batch_blocking_kind = src->asynchronous_batch_blocking_kind;
    self->disable_topic_query_publication = src->disable_topic_query_publication;
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        if (DDS_ThreadSettings_t_copy(DDS_AsynchronousPublisher_threadI(self, i),
                                      DDS_AsynchronousPublisher_constThreadI(src, i)) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "thread_settings");
            return nullptr;
        }
    }
    return self;
}

static DDS_ReturnCode_t DDS_AsynchronousPublisher_threadToCoreI(PRESThreadSettings *core,
                                                                const DDS_ThreadSettings_t *thread)
{
    core->mask = thread->mask;
    core->priority = thread->priority;
    core->stackSize = thread->stack_size;
    return DDS_ThreadSettings_CpuListToBitmap(&core->cpuBitmap, &thread->cpu_list, thread->cpu_rotation);
}

static DDS_ReturnCode_t DDS_AsynchronousPublisher_threadFromCoreI(DDS_ThreadSettings_t *thread,
                                                                  const PRESThreadSettings *core)
{
    thread->mask = core->mask;
    thread->priority = core->priority;
    thread->stack_size = core->stackSize;
    return DDS_ThreadSettings_CpuListFromBitmap(&core->cpuBitmap, &thread->cpu_list, &thread->cpu_rotation);
}

static QELBool DDS_ThreadBlockingKind_isKnownI(DDS_Long kind)
{
    return kind == DDS_SEMAPHORE_BLOCKING_KIND || kind == DDS_SPIN_BLOCKING_KIND;
}

DDS_Boolean DDS_AsynchronousPublisherQosPolicy_is_consistentI(const DDS_AsynchronousPublisherQosPolicy *self)
{
    static const char *const ROTATIONS[DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT] = {
        "thread.cpu_rotation", "asynchronous_batch_thread.cpu_rotation", "topic_query_publication_thread.cpu_rotation"};
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        if (!DDS_ThreadSettings_t_is_consistentI(DDS_AsynchronousPublisher_constThreadI(self, i))) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, ROTATIONS[i]);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_ThreadBlockingKind_isKnownI(self->asynchronous_batch_blocking_kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, "asynchronous_batch_blocking_kind");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t AsynchronousPublisherQosPolicy_to_presentation_qos_policy(
    const DDS_AsynchronousPublisherQosPolicy *self, PRESAsynchronousPublisherQosPolicy *dst)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    dst->disableAsynchronousWrite = self->disable_asynchronous_write == 1 ? 1 : 0;
    dst->disableAsynchronousBatch = self->disable_asynchronous_batch == 1 ? 1 : 0;
    dst->disableTopicQueryPublication = self->disable_topic_query_publication == 1 ? 1 : 0;
    PRESThreadSettings *threads[] = {&dst->thread, &dst->asynchronousBatchThread,
                                                  &dst->topicQueryPublicationThread};
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        if (DDS_AsynchronousPublisher_threadToCoreI(threads[i], DDS_AsynchronousPublisher_constThreadI(self, i)) !=
            DDS_RETCODE_OK) {
            result = DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (DDS_ThreadBlockingKind_isKnownI(self->asynchronous_batch_blocking_kind)) {
        dst->asynchronousBatchBlockingKind = self->asynchronous_batch_blocking_kind;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "blocking kind (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    return result;
}

DDS_ReturnCode_t AsynchronousPublisherQosPolicy_from_presentation_qos_policy(
    DDS_AsynchronousPublisherQosPolicy *self, const PRESAsynchronousPublisherQosPolicy *src)
{
    DDS_ReturnCode_t result = DDS_RETCODE_OK;
    self->disable_asynchronous_write = src->disableAsynchronousWrite == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->disable_asynchronous_batch = src->disableAsynchronousBatch == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    self->disable_topic_query_publication =
        src->disableTopicQueryPublication == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    const PRESThreadSettings *threads[] = {&src->thread, &src->asynchronousBatchThread,
                                                        &src->topicQueryPublicationThread};
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        if (DDS_AsynchronousPublisher_threadFromCoreI(DDS_AsynchronousPublisher_threadI(self, i), threads[i]) !=
            DDS_RETCODE_OK) {
            result = DDS_RETCODE_BAD_PARAMETER;
        }
    }
    if (DDS_ThreadBlockingKind_isKnownI(src->asynchronousBatchBlockingKind)) {
        self->asynchronous_batch_blocking_kind = (DDS_ThreadBlockingKind)src->asynchronousBatchBlockingKind;
    } else {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_SET_FAILURE_s, "blocking kind (unknown kind)");
        result = DDS_RETCODE_BAD_PARAMETER;
    }
    return result;
}

DDS_Boolean DDS_AsynchronousPublisherQosPolicy_equals(const DDS_AsynchronousPublisherQosPolicy *left,
                                                      const DDS_AsynchronousPublisherQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    if (left->disable_asynchronous_write != right->disable_asynchronous_write ||
        left->disable_asynchronous_batch != right->disable_asynchronous_batch ||
        left->asynchronous_batch_blocking_kind != right->asynchronous_batch_blocking_kind ||
        left->disable_topic_query_publication != right->disable_topic_query_publication) {
        return DDS_BOOLEAN_FALSE;
    }
    for (int i = 0; i < DDS_ASYNCHRONOUS_PUBLISHER_THREAD_COUNT; ++i) {
        if (!DDS_ThreadSettings_t_equals(DDS_AsynchronousPublisher_constThreadI(left, i),
                                         DDS_AsynchronousPublisher_constThreadI(right, i))) {
            return DDS_BOOLEAN_FALSE;
        }
    }
    return DDS_BOOLEAN_TRUE;
}

/* The blocking kind has no element of its own in the written form. */
void DDS_AsynchronousPublisherQosPolicy_save(const DDS_AsynchronousPublisherQosPolicy *self,
                                             const DDS_AsynchronousPublisherQosPolicy *base,
                                             QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_AsynchronousPublisherQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("asynchronous_publisher", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_XMLHelper_save_boolean("disable_asynchronous_write", self->disable_asynchronous_write, context);
    DDS_ThreadSettings_save("thread", &self->thread, context);
    DDS_XMLHelper_save_boolean("disable_asynchronous_batch", self->disable_asynchronous_batch, context);
    DDS_ThreadSettings_save("asynchronous_batch_thread", &self->asynchronous_batch_thread, context);
    DDS_XMLHelper_save_boolean("disable_topic_query_publication", self->disable_topic_query_publication, context);
    DDS_ThreadSettings_save("topic_query_publication_thread", &self->topic_query_publication_thread, context);
    DDS_XMLHelper_save_tag("asynchronous_publisher", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
