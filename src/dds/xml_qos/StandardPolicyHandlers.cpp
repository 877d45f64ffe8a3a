/* End handlers of the standard policies of topics, writers and readers. */

#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/PolicyEnumNames.h"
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

void DDS_XMLQos_onEndTypeConsistencyElement(DDS_XMLQos *self, const char *tag, const char *text,
                                            QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ROW, tag, text, context,
                                     __func__);
}

/* The service handler also sees the end of service itself, which is no field of it. */
void DDS_XMLQos_onEndServiceElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPolicyRowElement(self, &DDS_SERVICE_QOS_POLICY_ROW, tag, text, context, __func__);
}

/* plugin_data has no XML form; an invalid padding kind is reported as the tag "kind". */
void DDS_XMLQos_onEndTypeSupportElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_TypeSupportQosPolicy *policy =
        (DDS_TypeSupportQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TYPESUPPORT_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "cdr_padding_kind")) {
        DDS_XMLQos_setNamedEnum(self, &policy->cdr_padding_kind, DDS_QOS_ENUM_NAMES(DDS_CDR_PADDING_KIND_NAMES),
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
