/* End handlers of the standard policies of topics, writers and readers. */

#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/PolicyRows.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/ThreadSettings.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"

/* The standard policies of plain fields: the rows of dds/qos describe their children. */

void DDS_XMLQos_onEndDurabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_DURABILITY_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndDurabilityServiceElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_DURABILITYSERVICE_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndDeadlineElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_DEADLINE_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndLatencyBudgetElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_LATENCYBUDGET_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndLivelinessElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_LIVELINESS_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndReliabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_RELIABILITY_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndDestinationOrderElement(DDS_XMLQos *self, const char *tag, const char *text,
                                             QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_DESTINATIONORDER_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndHistoryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_HISTORY_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_RESOURCELIMITS_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndTransportPriorityElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_TRANSPORTPRIORITY_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndLifespanElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_LIFESPAN_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndOwnershipElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_OWNERSHIP_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndOwnershipStrengthElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndWriterDataLifecycleElement(DDS_XMLQos *self, DDS_WriterDataLifecycleQosPolicy *policy,
                                                const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowChild(self, policy, &DDS_WRITERDATALIFECYCLE_QOS_POLICY_ROW, tag, text, context,
                                   __func__);
}

void DDS_XMLQos_onEndDataWriterLifecyclePolicyElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                      QELXMLContext *context)
{
    DDS_XMLQos_onEndWriterDataLifecycleElement(
        self, (DDS_WriterDataLifecycleQosPolicy *)DDS_XMLQos_policyOf(self, DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID),
        tag, text, context);
}

void DDS_XMLQos_onEndTimeBasedFilterElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_TIMEBASEDFILTER_QOS_POLICY_ROW, tag, text, context, __func__);
}

void DDS_XMLQos_onEndReaderDataLifecycleElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_READERDATALIFECYCLE_QOS_POLICY_ROW, tag, text, context, __func__);
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_TYPE_CONSISTENCY_KINDS[] = {
    {"DISALLOW_TYPE_COERCION", 0},
    {"ALLOW_TYPE_COERCION", 1},
    {"AUTO_TYPE_COERCION", 2},
};

void DDS_XMLQos_onEndTypeConsistencyElement(DDS_XMLQos *self, const char *tag, const char *text,
                                            QELXMLContext *context)
{
    DDS_TypeConsistencyEnforcementQosPolicy *policy = (DDS_TypeConsistencyEnforcementQosPolicy *)DDS_XMLQos_policyOf(
        self, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_TYPE_CONSISTENCY_KINDS), "kind",
                           text, context, __func__);
        return;
    }
    struct Field {
        const char *name;
        DDS_Boolean *field;
    };
    const Field fields[] = {
        {"ignore_sequence_bounds", &policy->ignore_sequence_bounds},
        {"ignore_string_bounds", &policy->ignore_string_bounds},
        {"ignore_member_names", &policy->ignore_member_names},
        {"prevent_type_widening", &policy->prevent_type_widening},
        {"force_type_validation", &policy->force_type_validation},
        {"ignore_enum_literal_names", &policy->ignore_enum_literal_names},
    };
    for (const Field &entry : fields) {
        if (DDS_XMLQos_tagIs(tag, entry.name)) {
            DDS_XMLQos_setBoolean(self, entry.field, text, context, __func__);
            return;
        }
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_SERVICE_KINDS[] = {
    {"NO_SERVICE_QOS", 0},          {"PERSISTENCE_SERVICE_QOS", 1}, {"QUEUING_SERVICE_QOS", 2},
    {"ROUTING_SERVICE_QOS", 3},     {"RECORDING_SERVICE_QOS", 4},   {"REPLAY_SERVICE_QOS", 5},
    {"DATABASE_INTEGRATION_SERVICE_QOS", 6},
};

void DDS_XMLQos_onEndServiceElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_ServiceQosPolicy *policy = (DDS_ServiceQosPolicy *)DDS_XMLQos_policyOf(self, DDS_SERVICE_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_SERVICE_KINDS), "kind", text,
                           context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_CDR_PADDING_KINDS[] = {
    {"ZERO_CDR_PADDING", 0},
    {"NOT_SET_CDR_PADDING", 1},
    {"AUTO_CDR_PADDING", 2},
};

void DDS_XMLQos_onEndTypeSupportElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_TypeSupportQosPolicy *policy =
        (DDS_TypeSupportQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TYPESUPPORT_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "cdr_padding_kind")) {
        DDS_XMLQos_setEnum(self, &policy->cdr_padding_kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_CDR_PADDING_KINDS),
                           "kind", text, context, __func__);
    }
}

void DDS_XMLQos_onEndEntityFactoryElement(DDS_XMLQos *self, const char *tag, const char *text,
                                          QELXMLContext *context)
{
    DDS_EntityFactoryQosPolicy *policy =
        (DDS_EntityFactoryQosPolicy *)DDS_XMLQos_policyOf(self, DDS_ENTITYFACTORY_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_tagIs(tag, "autoenable_created_entities")) {
        return;
    }
    self->entityFactorySet = 1;
    DDS_XMLQos_setBoolean(self, &policy->autoenable_created_entities, text, context, __func__);
}

void DDS_XMLQos_onEndThreadSettingsKindMaskElement(DDS_XMLQos *self, DDS_ThreadSettings_t *settings, const char *tag,
                                                   const char *text, QELXMLContext *context)
{
    DDS_XMLHelper_str_to_thread_settings_kind_mask(&settings->mask, text, context);
    if (context != nullptr && context->error) {
        DDS_XMLQos_reportInvalidValue(__func__, context, tag);
    }
    /* The mask is the first field of the record the current policy position points at. */
    DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_FIELD, self, sizeof(settings->mask), 0);
}
