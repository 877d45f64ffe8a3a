/* Thread-settings children, and the event and receiver-pool elements of a participant that hold one. */

#include <string.h>

#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/ReceiverPool.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/XMLQosI.h"

static const char *const DDS_XML_QOS_THREAD_SETTINGS_TAGS[] = {
    "mask", "priority", "stack_size", "cpu_list", "element", "cpu_rotation",
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_CPU_ROTATIONS[] = {
    {"THREAD_SETTINGS_CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
    {"THREAD_SETTINGS_CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION},
    {"CPU_NO_ROTATION", DDS_THREAD_SETTINGS_CPU_NO_ROTATION},
    {"CPU_RR_ROTATION", DDS_THREAD_SETTINGS_CPU_RR_ROTATION},
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_DEFAULT_STACK_SIZE[] = {
    {"THREAD_STACK_SIZE_DEFAULT", 0},
};

DDS_Boolean DDS_XMLQos_isThreadSettingsTag(const char *tag)
{
    for (const char *name : DDS_XML_QOS_THREAD_SETTINGS_TAGS) {
        if (DDS_XMLQos_tagIs(tag, name)) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

/* The kind-mask parser records its entry at the current policy position: point it at the record meanwhile. */
static void DDS_XMLQos_setThreadMask(DDS_XMLQos *self, DDS_ThreadSettings_t *settings, const char *tag,
                                     const char *text, QELXMLContext *context)
{
    uint32_t saved = self->policyOffset;
    self->policyOffset = (uint32_t)((unsigned char *)settings - DDS_XMLQos_qosBytes(self));
    DDS_XMLQos_onEndThreadSettingsKindMaskElement(self, settings, tag, text, context);
    self->policyOffset = saved;
}

/* cpu_list and its members: the document's list replaces the one the element started from. */
static void DDS_XMLQos_onCpuListTag(DDS_XMLQos *self, DDS_ThreadSettings_t *settings, const char *tag,
                                    const char *text, QELXMLContext *context)
{
    static const DDS_XMLQosListOps<DDS_LongSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_LongSeq);
    const char *method = "DDS_XMLQos_onEndThreadSettingsElement";
    if (!self->appendMode) {
        if (!DDS_XMLQos_emptyList(ops, &settings->cpu_list, context, method)) {
            return;
        }
        self->appendMode = DDS_BOOLEAN_TRUE;
    }
    if (DDS_XMLQos_tagIs(tag, "cpu_list")) {
        DDS_XMLQos_recordField(self, &settings->cpu_list, sizeof(settings->cpu_list), DDS_XML_QOS_COPY_LONG_SEQ);
        return;
    }
    DDS_Long slot = DDS_XMLQos_appendSlot(ops, &settings->cpu_list, context, method);
    if (slot < 0) {
        return;
    }
    DDS_UnsignedLong cpu = 0;
    (void)DDS_XMLQos_parseUnsignedLongInto(&cpu, text, context, method);
    *DDS_LongSeq_get_reference(&settings->cpu_list, slot) = (DDS_Long)cpu;
}

void DDS_XMLQos_onEndThreadSettingsElement(DDS_XMLQos *self, DDS_ThreadSettings_t *settings,
                                           const DDS_ThreadSettings_t *defaults, const char *tag, const char *text,
                                           QELXMLContext *context)
{
    if (settings == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "mask")) {
        DDS_XMLQos_setThreadMask(self, settings, tag, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "priority")) {
        DDS_XMLQos_setLong(self, &settings->priority, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "stack_size")) {
        int32_t unused = 0;
        if (defaults != nullptr &&
            DDS_XMLQosGrammar_matchEnumerator(text, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_DEFAULT_STACK_SIZE), &unused)) {
            settings->stack_size = defaults->stack_size;
            DDS_XMLQos_recordField(self, &settings->stack_size, sizeof(settings->stack_size), DDS_XML_QOS_COPY_FIELD);
        } else {
            DDS_XMLQos_setLong(self, &settings->stack_size, text, DDS_BOOLEAN_TRUE, context, __func__);
        }
    } else if (DDS_XMLQos_tagIs(tag, "cpu_list") || DDS_XMLQos_tagIs(tag, "element")) {
        DDS_XMLQos_onCpuListTag(self, settings, tag, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "cpu_rotation")) {
        DDS_XMLQos_setEnum(self, &settings->cpu_rotation, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_CPU_ROTATIONS),
                           "cpu_rotation", text, context, __func__);
    }
}

void DDS_XMLQos_onEndEventElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_EventQosPolicy *policy = (DDS_EventQosPolicy *)DDS_XMLQos_policyOf(self, DDS_EVENT_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_isThreadSettingsTag(tag)) {
        DDS_EventQosPolicy defaults;
        memset(&defaults, 0, sizeof(defaults));
        DDS_EventQosPolicy_get_default(&defaults);
        DDS_XMLQos_onEndThreadSettingsElement(self, &policy->thread, &defaults.thread, tag, text, context);
        DDS_EventQosPolicy_finalize(&defaults);
    } else if (DDS_XMLQos_tagIs(tag, "initial_count")) {
        DDS_XMLQos_setLong(self, &policy->initial_count, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_count")) {
        DDS_XMLQos_setLong(self, &policy->max_count, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

void DDS_XMLQos_onEndReceiverPoolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                         QELXMLContext *context)
{
    DDS_ReceiverPoolQosPolicy *policy =
        (DDS_ReceiverPoolQosPolicy *)DDS_XMLQos_policyOf(self, DDS_RECEIVERPOOL_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_isThreadSettingsTag(tag)) {
        DDS_ReceiverPoolQosPolicy defaults;
        memset(&defaults, 0, sizeof(defaults));
        DDS_ReceiverPoolQosPolicy_get_default(&defaults);
        DDS_XMLQos_onEndThreadSettingsElement(self, &policy->thread, &defaults.thread, tag, text, context);
        DDS_ReceiverPoolQosPolicy_finalize(&defaults);
    } else if (DDS_XMLQos_tagIs(tag, "buffer_size")) {
        DDS_XMLQos_setLong(self, &policy->buffer_size, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "buffer_alignment")) {
        DDS_XMLQos_setLong(self, &policy->buffer_alignment, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}
