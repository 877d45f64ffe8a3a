/* Publish mode, shared-memory transfer mode and availability elements. */

#include <strings.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/AvailabilityPolicy.h"
#include "dds/qos/EndpointGroup.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/Publishing.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"

/* The builtin flow controllers by the name of their constant; the stored text is the constant's text. */
struct DDS_XMLQosFlowControllerName {
    const char *name;
    const char *text;
};

static const DDS_XMLQosFlowControllerName DDS_XML_QOS_FLOW_CONTROLLER_NAMES[] = {
    {"DEFAULT_FLOW_CONTROLLER_NAME", DDS_DEFAULT_FLOW_CONTROLLER_NAME},
    {"FIXED_RATE_FLOW_CONTROLLER_NAME", DDS_FIXED_RATE_FLOW_CONTROLLER_NAME},
    {"ON_DEMAND_FLOW_CONTROLLER_NAME", DDS_ON_DEMAND_FLOW_CONTROLLER_NAME},
};

/* The named publication priorities; the first of each group also takes "DDS_". */
struct DDS_XMLQosPriorityName {
    const char *name;
    DDS_Boolean prefixed;
    DDS_Long value;
};

static const DDS_XMLQosPriorityName DDS_XML_QOS_PRIORITY_NAMES[] = {
    {"PUBLICATION_PRIORITY_UNDEFINED", DDS_BOOLEAN_TRUE, DDS_PUBLICATION_PRIORITY_UNDEFINED},
    {"PRIORITY_UNDEFINED", DDS_BOOLEAN_FALSE, DDS_PUBLICATION_PRIORITY_UNDEFINED},
    {"UNDEFINED", DDS_BOOLEAN_FALSE, DDS_PUBLICATION_PRIORITY_UNDEFINED},
    {"PUBLICATION_PRIORITY_AUTOMATIC", DDS_BOOLEAN_TRUE, DDS_PUBLICATION_PRIORITY_AUTOMATIC},
    {"PRIORITY_AUTOMATIC", DDS_BOOLEAN_FALSE, DDS_PUBLICATION_PRIORITY_AUTOMATIC},
    {"AUTOMATIC", DDS_BOOLEAN_FALSE, DDS_PUBLICATION_PRIORITY_AUTOMATIC},
};

DDS_Boolean DDS_XMLQos_parsePublicationPriority(const char *text, DDS_Long *value)
{
    for (const DDS_XMLQosPriorityName &row : DDS_XML_QOS_PRIORITY_NAMES) {
        if (DDS_XMLQos_tagIs(text, row.name) ||
            (row.prefixed && strncasecmp(text, "DDS_", 4) == 0 && DDS_XMLQos_tagIs(text + 4, row.name))) {
            *value = row.value;
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_XMLQosGrammar_parseLong(text, value);
}

static void DDS_XMLQos_setFlowControllerName(DDS_XMLQos *self, DDS_PublishModeQosPolicy *policy, const char *text,
                                             QELXMLContext *context)
{
    const char *name = text;
    for (const DDS_XMLQosFlowControllerName &row : DDS_XML_QOS_FLOW_CONTROLLER_NAMES) {
        int32_t unused = 0;
        const DDS_XMLQosEnumerator single[] = {{row.name, 0}};
        if (DDS_XMLQosGrammar_matchEnumerator(text, DDS_XML_QOS_ENUMERATORS(single), &unused)) {
            name = row.text;
            break;
        }
    }
    /* Always a heap copy: a builtin name's address must not end up in a field that gets freed. */
    DDS_PublishModeQosPolicy_free_flow_controller_nameI(policy);
    policy->flow_controller_name = DDS_String_dup(name);
    if (policy->flow_controller_name == nullptr) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_onEndPublishModeElement", context, "duplicate string");
        return;
    }
    DDS_XMLQos_recordField(self, &policy->flow_controller_name, sizeof(policy->flow_controller_name),
                           DDS_XML_QOS_COPY_STRING);
}

void DDS_XMLQos_onEndPublishModeSettings(DDS_XMLQos *self, DDS_PublishModeQosPolicy *policy, const char *tag,
                                         const char *text, QELXMLContext *context)
{
    const char *method = "DDS_XMLQos_onEndPublishModeElement";
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        /* Unlike most enumerations, a rejected kind is not recorded. */
        int32_t kind = 0;
        if (!DDS_XMLQosGrammar_matchEnumName(text, DDS_QOS_ENUM_NAMES(DDS_PUBLISH_MODE_KIND_NAMES), &kind)) {
            DDS_XMLQos_reportInvalidValue(method, context, "kind");
            return;
        }
        policy->kind = (DDS_PublishModeQosPolicyKind)kind;
        DDS_XMLQos_recordField(self, &policy->kind, sizeof(policy->kind), DDS_XML_QOS_COPY_FIELD);
    } else if (DDS_XMLQos_tagIs(tag, "flow_controller_name")) {
        DDS_XMLQos_setFlowControllerName(self, policy, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "priority")) {
        if (!DDS_XMLQos_parsePublicationPriority(text, &policy->priority)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
        DDS_XMLQos_recordField(self, &policy->priority, sizeof(policy->priority), DDS_XML_QOS_COPY_FIELD);
    }
}

void DDS_XMLQos_onEndPublishModeElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_onEndPublishModeSettings(
        self, (DDS_PublishModeQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PUBLISHMODE_QOS_POLICY_ID), tag, text, context);
}

DDS_Boolean DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
    DDS_XMLQos *self, DDS_DataWriterShmemRefTransferModeSettings *settings, const char *tag, const char *text,
    const char *elementName, QELXMLContext *context)
{
    (void)elementName;
    if (settings == nullptr || !DDS_XMLQos_tagIs(tag, "enable_data_consistency_check")) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_XMLQos_setBoolean(self, &settings->enable_data_consistency_check, text, context, __func__);
}

void DDS_XMLQos_onEndDataWriterTransferModeElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                   QELXMLContext *context)
{
    DDS_DataWriterTransferModeQosPolicy *policy =
        (DDS_DataWriterTransferModeQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSFERMODE_QOS_POLICY_ID);
    (void)DDS_XMLQos_onEndDataWriterShmemRefTransferModeSettingsElement(
        self, policy != nullptr ? &policy->shmem_ref_settings : nullptr, tag, text, "shmem_ref_settings", context);
}

/* The document's group list replaces the inherited one as soon as the list shows up. */
static DDS_Boolean DDS_XMLQos_startGroupList(DDS_XMLQos *self, DDS_AvailabilityQosPolicy *policy,
                                             QELXMLContext *context)
{
    static const DDS_XMLQosListOps<DDS_EndpointGroupSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_EndpointGroupSeq);
    if (self->appendMode) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_XMLQos_emptyList(ops, &policy->required_matched_endpoint_groups, context,
                              "DDS_XMLQos_onEndAvailabilityElement")) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_GROUP_OPEN, DDS_BOOLEAN_FALSE);
    self->appendMode = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_setGroupMember(DDS_XMLQos *self, DDS_AvailabilityQosPolicy *policy, const char *tag,
                                      const char *text, QELXMLContext *context)
{
    static const DDS_XMLQosListOps<DDS_EndpointGroupSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_EndpointGroupSeq);
    const char *method = "DDS_XMLQos_onEndAvailabilityElement";
    DDS_EndpointGroupSeq *groups = &policy->required_matched_endpoint_groups;
    if (!DDS_XMLQos_hasScratchFlag(self, DDS_XML_QOS_GROUP_OPEN)) {
        if (DDS_XMLQos_appendSlot(ops, groups, context, method) < 0) {
            return;
        }
        DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_GROUP_OPEN, DDS_BOOLEAN_TRUE);
    }
    DDS_EndpointGroup_t *group = DDS_EndpointGroupSeq_get_reference(groups, DDS_EndpointGroupSeq_get_length(groups) - 1);
    if (DDS_XMLQos_tagIs(tag, "role_name")) {
        (void)DDS_XMLQos_replaceString(&group->role_name, text, context, method);
    } else {
        (void)DDS_XMLQos_parseLongInto(&group->quorum_count, text, context, method);
    }
}

void DDS_XMLQos_onEndAvailabilityElement(DDS_XMLQos *self, const char *tag, const char *text,
                                         QELXMLContext *context)
{
    DDS_AvailabilityQosPolicy *policy =
        (DDS_AvailabilityQosPolicy *)DDS_XMLQos_policyOf(self, DDS_AVAILABILITY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "enable_required_subscriptions")) {
        DDS_XMLQos_setBoolean(self, &policy->enable_required_subscriptions, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "required_matched_endpoint_groups")) {
        /* An empty list element too replaces the inherited groups. */
        if (DDS_XMLQos_startGroupList(self, policy, context)) {
            DDS_XMLQos_recordField(self, &policy->required_matched_endpoint_groups,
                                   sizeof(policy->required_matched_endpoint_groups),
                                   DDS_XML_QOS_COPY_ENDPOINT_GROUP_SEQ);
        }
    } else if (DDS_XMLQos_tagIs(tag, "element")) {
        if (DDS_XMLQos_startGroupList(self, policy, context)) {
            DDS_XMLQos_setScratchFlag(self, DDS_XML_QOS_GROUP_OPEN, DDS_BOOLEAN_FALSE);
        }
    } else if (DDS_XMLQos_tagIs(tag, "role_name") || DDS_XMLQos_tagIs(tag, "quorum_count")) {
        if (DDS_XMLQos_startGroupList(self, policy, context)) {
            DDS_XMLQos_setGroupMember(self, policy, tag, text, context);
        }
    } else if (DDS_XMLQos_isDurationTag(tag)) {
        DDS_Duration_t *duration = nullptr;
        switch (DDS_XMLQos_parentCode(self)) {
        case DDS_XML_QOS_CODE_MAX_DATA_AVAILABILITY_WAITING_TIME:
            duration = &policy->max_data_availability_waiting_time;
            break;
        case DDS_XML_QOS_CODE_MAX_ENDPOINT_AVAILABILITY_WAITING_TIME:
            duration = &policy->max_endpoint_availability_waiting_time;
            break;
        default:
            break;
        }
        DDS_XMLQos_setPickedDurationHalf(self, duration, tag, text, context, __func__);
    }
}
