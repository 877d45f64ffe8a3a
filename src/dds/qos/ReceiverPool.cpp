#include "dds/qos/PolicyLog.h"
#include "dds/qos/ReceiverPool.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

#define DDS_RECEIVER_POOL_MAX_THREADS 10000
#define DDS_RECEIVER_POOL_MAX_BUFFER_SIZE (1 << 30)
#define DDS_RECEIVER_POOL_MAX_ALIGNMENT 1024

void DDS_ReceiverPoolQosPolicy_initialize(DDS_ReceiverPoolQosPolicy *self)
{
    DDS_ThreadSettings_t_initialize(&self->thread);
    self->initial_receive_threads = 4;
    self->max_receive_threads = DDS_LENGTH_UNLIMITED;
    self->buffer_size = DDS_LENGTH_AUTO;
    self->buffer_alignment = 16;
    self->is_private = DDS_BOOLEAN_TRUE;
}

DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_get_default(DDS_ReceiverPoolQosPolicy *self)
{
    DDS_ReceiverPoolQosPolicy_initialize(self);
    self->thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    self->thread.priority = 2;
    return self;
}

void DDS_ReceiverPoolQosPolicy_finalize(DDS_ReceiverPoolQosPolicy *self)
{
    DDS_ThreadSettings_t_finalize(&self->thread);
}

DDS_ReceiverPoolQosPolicy *DDS_ReceiverPoolQosPolicy_copy(DDS_ReceiverPoolQosPolicy *self,
                                                          const DDS_ReceiverPoolQosPolicy *src)
{
    if (self == nullptr || src == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, self == nullptr ? "self" : "src");
        return nullptr;
    }
    self->initial_receive_threads = src->initial_receive_threads;
    self->max_receive_threads = src->max_receive_threads;
    self->buffer_size = src->buffer_size;
    self->buffer_alignment = src->buffer_alignment;
    self->is_private = src->is_private;
    if (DDS_ThreadSettings_t_copy(&self->thread, &src->thread) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "thread_settings");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_ReceiverPoolQosPolicy_equals(const DDS_ReceiverPoolQosPolicy *left,
                                             const DDS_ReceiverPoolQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right;
    }
    return DDS_ThreadSettings_t_equals(&left->thread, &right->thread) && left->buffer_size == right->buffer_size &&
           left->buffer_alignment == right->buffer_alignment &&
           left->initial_receive_threads == right->initial_receive_threads &&
           left->is_private == right->is_private && left->max_receive_threads == right->max_receive_threads;
}

static QELBool DDS_ReceiverPool_inRangeI(DDS_Long value, DDS_Long low, DDS_Long high)
{
    return value >= low && value <= high;
}

static QELBool DDS_ReceiverPool_initialThreadsFailI(const DDS_ReceiverPoolQosPolicy *p)
{
    return !DDS_ReceiverPool_inRangeI(p->initial_receive_threads, 1, DDS_RECEIVER_POOL_MAX_THREADS);
}

static QELBool DDS_ReceiverPool_threadOrderFailI(const DDS_ReceiverPoolQosPolicy *p)
{
    return p->max_receive_threads != DDS_LENGTH_UNLIMITED && p->max_receive_threads < p->initial_receive_threads;
}

static QELBool DDS_ReceiverPool_maxThreadsFailI(const DDS_ReceiverPoolQosPolicy *p)
{
    return p->max_receive_threads != DDS_LENGTH_UNLIMITED &&
           !DDS_ReceiverPool_inRangeI(p->max_receive_threads, 1, DDS_RECEIVER_POOL_MAX_THREADS);
}

static QELBool DDS_ReceiverPool_bufferSizeFailI(const DDS_ReceiverPoolQosPolicy *p)
{
    return p->buffer_size != DDS_LENGTH_AUTO &&
           !DDS_ReceiverPool_inRangeI(p->buffer_size, 1, DDS_RECEIVER_POOL_MAX_BUFFER_SIZE);
}

static QELBool DDS_ReceiverPool_alignmentFailI(const DDS_ReceiverPoolQosPolicy *p)
{
    DDS_Long alignment = p->buffer_alignment;
    return !DDS_ReceiverPool_inRangeI(alignment, 1, DDS_RECEIVER_POOL_MAX_ALIGNMENT) || (alignment & (alignment - 1)) != 0;
}

/* The rules in the order they are tested; a second name makes the two-policy message. */
struct DDS_ReceiverPoolRule {
    QELBool (*fails)(const DDS_ReceiverPoolQosPolicy *policy);
    const char *name;
    const char *otherName;
};

static const DDS_ReceiverPoolRule DDS_RECEIVER_POOL_RULES[] = {
    {DDS_ReceiverPool_initialThreadsFailI, "initial_receive_threads", nullptr},
    {DDS_ReceiverPool_threadOrderFailI, "initial_receive_threads", "max_receive_threads"},
    {DDS_ReceiverPool_maxThreadsFailI, "max_receive_threads", nullptr},
    {DDS_ReceiverPool_bufferSizeFailI, "buffer_size", nullptr},
    {DDS_ReceiverPool_alignmentFailI, "alignment", nullptr},
};

DDS_Boolean DDS_ReceiverPoolQosPolicy_is_consistentI(const DDS_ReceiverPoolQosPolicy *self)
{
    for (const DDS_ReceiverPoolRule &rule : DDS_RECEIVER_POOL_RULES) {
        if (!rule.fails(self)) {
            continue;
        }
        if (rule.otherName != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICIES_ss, rule.name, rule.otherName);
        } else {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_INCONSISTENT_POLICY_s, rule.name);
        }
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_ReturnCode_t DDS_ReceiverPoolQosPolicy_to_presentation_qos_policy(const DDS_ReceiverPoolQosPolicy *self,
                                                                      PRESParticipantQos *dst)
{
    if (self->is_private) {
        dst->receivePoolFlags &= ~PRES_RECEIVE_POOL_FLAG_SHARED;
    } else {
        dst->receivePoolFlags |= PRES_RECEIVE_POOL_FLAG_SHARED;
    }
    dst->receiveThread.mask = self->thread.mask;
    dst->receiveThread.priority = self->thread.priority;
    dst->receiveThread.stackSize = self->thread.stack_size;
    DDS_ReturnCode_t result = DDS_ThreadSettings_CpuListToBitmap(&dst->receiveThread.cpuBitmap, &self->thread.cpu_list,
                                                                 self->thread.cpu_rotation);
    dst->receiveBufferSize = self->buffer_size;
    dst->receiveBufferAlignment = self->buffer_alignment;
    dst->initialReceiveThreads = self->initial_receive_threads;
    dst->maxReceiveThreads = self->max_receive_threads;
    dst->receiveThreadLimit = -1;
    return result;
}

DDS_ReturnCode_t DDS_ReceiverPoolQosPolicy_from_presentation_qos_policy(DDS_ReceiverPoolQosPolicy *self,
                                                                        const PRESParticipantQos *src)
{
    self->is_private = (src->receivePoolFlags & PRES_RECEIVE_POOL_FLAG_SHARED) ? DDS_BOOLEAN_FALSE : DDS_BOOLEAN_TRUE;
    self->thread.mask = src->receiveThread.mask;
    self->thread.priority = src->receiveThread.priority;
    self->thread.stack_size = src->receiveThread.stackSize;
    DDS_ReturnCode_t result = DDS_ThreadSettings_CpuListFromBitmap(&src->receiveThread.cpuBitmap, &self->thread.cpu_list,
                                                                   &self->thread.cpu_rotation);
    self->buffer_size = src->receiveBufferSize;
    self->buffer_alignment = src->receiveBufferAlignment;
    self->initial_receive_threads = src->initialReceiveThreads;
    self->max_receive_threads = src->maxReceiveThreads;
    return result;
}

void DDS_ReceiverPoolQosPolicy_save(const DDS_ReceiverPoolQosPolicy *self, const DDS_ReceiverPoolQosPolicy *base,
                                    QELXMLSaveContext *context)
{
    if (context->error) {
        return;
    }
    if (base != nullptr && DDS_ReceiverPoolQosPolicy_equals(self, base)) {
        return;
    }
    DDS_XMLHelper_save_tag("receiver_pool", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_ThreadSettings_save("thread", &self->thread, context);
    DDS_XMLHelper_save_int("buffer_size", self->buffer_size, context);
    DDS_XMLHelper_save_int("buffer_alignment", self->buffer_alignment, context);
    DDS_XMLHelper_save_tag("receiver_pool", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
