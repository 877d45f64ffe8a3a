/* Event policy: the event thread and the size of its event pool. */
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyHelpers.h"
#include "dds/qos/PolicyLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_INFRASTRUCTURE);

namespace {

const DDS_QosRule EVENT_RULES[] = {
    DDS_QOS_RANGE(DDS_EventQosPolicy, initial_count, 1, 1000000, 0u, "initial_count"),
    DDS_QOS_RANGE(DDS_EventQosPolicy, max_count, 1, 1000000, DDS_QOS_RULE_ALLOW_UNLIMITED, "max_count"),
    DDS_QOS_ORDER(DDS_EventQosPolicy, initial_count, max_count, DDS_QOS_RULE_WHEN_SECOND_LIMITED, "max_count",
                  "initial_count"),
};

const DDS_QosField EVENT_COUNT_FIELDS[] = {
    DDS_QOS_FIELD(DDS_QOS_FIELD_INT, DDS_EventQosPolicy, initial_count, 0u),
    DDS_QOS_FIELD(DDS_QOS_FIELD_LENGTH, DDS_EventQosPolicy, max_count, 0u),
};

} // namespace

void DDS_EventQosPolicy_initialize(DDS_EventQosPolicy *self)
{
    static const DDS_EventQosPolicy INITIAL = DDS_EVENT_QOS_POLICY_INITIALIZER;
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    *self = INITIAL;
}

void DDS_EventQosPolicy_get_default(DDS_EventQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_EventQosPolicy_initialize(self);
    self->thread.mask = DDS_THREAD_SETTINGS_FLOATING_POINT | DDS_THREAD_SETTINGS_STDIO;
    self->thread.priority = -2;
}

void DDS_EventQosPolicy_finalize(DDS_EventQosPolicy *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    DDS_ThreadSettings_t_finalize(&self->thread);
}

DDS_EventQosPolicy *DDS_EventQosPolicy_copy(DDS_EventQosPolicy *self, const DDS_EventQosPolicy *src)
{
    if (!DDS_QosPolicy_copy_arguments_validI(__func__, self, src, "src")) {
        return nullptr;
    }
    self->initial_count = src->initial_count;
    self->max_count = src->max_count;
    if (DDS_ThreadSettings_t_copy(&self->thread, &src->thread) == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_COPY_FAILURE_s, "thread_settings");
        return nullptr;
    }
    return self;
}

DDS_Boolean DDS_EventQosPolicy_is_consistentI(const DDS_EventQosPolicy *self)
{
    return DDS_QosRules_checkI("DDS_EventQosPolicy_is_consistentI", self, EVENT_RULES, DDS_QOS_COUNT_OF(EVENT_RULES))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

DDS_Boolean DDS_EventQosPolicy_equals(const DDS_EventQosPolicy *left, const DDS_EventQosPolicy *right)
{
    if (left == nullptr || right == nullptr) {
        return left == right ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    }
    return (left->initial_count == right->initial_count && left->max_count == right->max_count &&
            DDS_ThreadSettings_t_equals(&left->thread, &right->thread))
               ? DDS_BOOLEAN_TRUE
               : DDS_BOOLEAN_FALSE;
}

void DDS_EventQosPolicy_to_presentation_qos_policy(const DDS_EventQosPolicy *self, PRESParticipantQos *core)
{
    core->eventThread.mask = self->thread.mask;
    core->eventThread.priority = self->thread.priority;
    core->eventThread.stackSize = self->thread.stack_size;
    DDS_ThreadSettings_CpuListToBitmap(&core->eventThread.cpuBitmap, &self->thread.cpu_list,
                                       self->thread.cpu_rotation);
    core->eventInitialCount = self->initial_count;
    core->eventMaxCount = self->max_count;
    core->eventIncrementCount = -1;
}

void DDS_EventQosPolicy_from_presentation_qos_policy(DDS_EventQosPolicy *self, const PRESParticipantQos *core)
{
    self->thread.mask = core->eventThread.mask;
    self->thread.priority = core->eventThread.priority;
    self->thread.stack_size = core->eventThread.stackSize;
    DDS_ThreadSettings_CpuListFromBitmap(&core->eventThread.cpuBitmap, &self->thread.cpu_list,
                                         &self->thread.cpu_rotation);
    self->initial_count = core->eventInitialCount;
    self->max_count = core->eventMaxCount;
}

void DDS_EventQosPolicy_save(const DDS_EventQosPolicy *self, const DDS_EventQosPolicy *base,
                             QELXMLSaveContext *context)
{
    (void)base;
    if (context->error) {
        return;
    }
    DDS_XMLHelper_save_tag("event", DDS_XML_TAG_OPEN_ELEMENT, context);
    DDS_ThreadSettings_save("thread", &self->thread, context);
    if (context->error) {
        return;
    }
    DDS_QosFields_saveI("event", self, nullptr, EVENT_COUNT_FIELDS, DDS_QOS_COUNT_OF(EVENT_COUNT_FIELDS), context);
    DDS_XMLHelper_save_tag("event", DDS_XML_TAG_CLOSE_ELEMENT, context);
}
