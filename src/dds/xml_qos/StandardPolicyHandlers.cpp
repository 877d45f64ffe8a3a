/* End handlers of the standard policies of topics, writers and readers. */

#include "dds/qos/EntityFactoryPolicy.h"
#include "dds/qos/QosPolicyId.h"
#include "dds/qos/ThreadSettings.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"

static const char DDS_XML_QOS_NO_FIELD[] = "field does not exist in qos policy";

static const DDS_XMLQosEnumerator DDS_XML_QOS_DURABILITY_KINDS[] = {
    {"TRANSIENT_LOCAL_DURABILITY_QOS", 1},
    {"TRANSIENT_DURABILITY_QOS", 2},
    {"PERSISTENT_DURABILITY_QOS", 3},
    {"VOLATILE_DURABILITY_QOS", 0},
};

void DDS_XMLQos_onEndDurabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_DurabilityQosPolicy *policy = (DDS_DurabilityQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DURABILITY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_DURABILITY_KINDS), "kind", text,
                           context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "direct_communication")) {
        DDS_XMLQos_setBoolean(self, &policy->direct_communication, text, context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_HISTORY_KINDS[] = {
    {"KEEP_ALL_HISTORY_QOS", 1},
    {"KEEP_LAST_HISTORY_QOS", 0},
};

void DDS_XMLQos_onEndDurabilityServiceElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_DurabilityServiceQosPolicy *policy = (DDS_DurabilityServiceQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DURABILITYSERVICE_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_setDurationHalf(self, &policy->service_cleanup_delay, tag, text, DDS_BOOLEAN_TRUE, context,
                                   __func__)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "history_kind")) {
        DDS_XMLQos_setEnum(self, &policy->history_kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_HISTORY_KINDS),
                           "history_kind", text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "history_depth")) {
        DDS_XMLQos_setLong(self, &policy->history_depth, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_samples")) {
        DDS_XMLQos_setLong(self, &policy->max_samples, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_instances")) {
        DDS_XMLQos_setLong(self, &policy->max_instances, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "max_samples_per_instance")) {
        DDS_XMLQos_setLong(self, &policy->max_samples_per_instance, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

void DDS_XMLQos_onEndDeadlineElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_DeadlineQosPolicy *policy = (DDS_DeadlineQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DEADLINE_QOS_POLICY_ID);
    if (policy != nullptr) {
        DDS_XMLQos_setDurationHalf(self, &policy->period, tag, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

void DDS_XMLQos_onEndLatencyBudgetElement(DDS_XMLQos *self, const char *tag, const char *text,
                                          QELXMLContext *context)
{
    DDS_LatencyBudgetQosPolicy *policy = (DDS_LatencyBudgetQosPolicy *)DDS_XMLQos_policyOf(self, DDS_LATENCYBUDGET_QOS_POLICY_ID);
    if (policy != nullptr) {
        DDS_XMLQos_setDurationHalf(self, &policy->duration, tag, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_LIVELINESS_KINDS[] = {
    {"MANUAL_BY_PARTICIPANT_LIVELINESS_QOS", 1},
    {"MANUAL_BY_TOPIC_LIVELINESS_QOS", 2},
    {"AUTOMATIC_LIVELINESS_QOS", 0},
};

void DDS_XMLQos_onEndLivelinessElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_LivelinessQosPolicy *policy = (DDS_LivelinessQosPolicy *)DDS_XMLQos_policyOf(self, DDS_LIVELINESS_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_LIVELINESS_KINDS), "kind", text,
                           context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "assertions_per_lease_duration")) {
        DDS_XMLQos_setLong(self, &policy->assertions_per_lease_duration, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else {
        DDS_XMLQos_setDurationHalf(self, &policy->lease_duration, tag, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_RELIABILITY_KINDS[] = {
    {"BEST_EFFORT_RELIABILITY_QOS", 0},
    {"RELIABLE_RELIABILITY_QOS", 1},
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_ACKNOWLEDGMENT_KINDS[] = {
    {"PROTOCOL_ACKNOWLEDGMENT_MODE", 0},
    {"APPLICATION_AUTO_ACKNOWLEDGMENT_MODE", 1},
    {"APPLICATION_ORDERED_ACKNOWLEDGMENT_MODE", 2},
    {"APPLICATION_EXPLICIT_ACKNOWLEDGMENT_MODE", 3},
};

void DDS_XMLQos_onEndReliabilityElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_ReliabilityQosPolicy *policy = (DDS_ReliabilityQosPolicy *)DDS_XMLQos_policyOf(self, DDS_RELIABILITY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_RELIABILITY_KINDS), "kind",
                           text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "acknowledgment_kind")) {
        DDS_XMLQos_setEnum(self, &policy->acknowledgment_kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_ACKNOWLEDGMENT_KINDS),
                           "acknowledgment_kind", text, context, __func__);
    } else {
        DDS_XMLQos_setDurationHalf(self, &policy->max_blocking_time, tag, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

/*
 * sec and nanosec of a policy whose duration the parent element names; the
 * text is converted (and its grammar reported) before the parent is checked.
 */
static void DDS_XMLQos_setParentDuration(DDS_XMLQos *self, DDS_Duration_t *duration, const char *tag,
                                         const char *text, QELXMLContext *context, const char *method)
{
    if (duration != nullptr) {
        DDS_XMLQos_setDurationHalf(self, duration, tag, text, DDS_BOOLEAN_FALSE, context, method);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "sec")) {
        DDS_Long ignored = 0;
        if (!DDS_XMLQosGrammar_parseLong(text, &ignored)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
    } else {
        DDS_UnsignedLong ignored = 0;
        if (!DDS_XMLQosGrammar_parseUnsignedLong(text, &ignored)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
    }
    DDS_XMLQos_reportLineError(method, context, DDS_XML_QOS_NO_FIELD);
}

static DDS_Boolean DDS_XMLQos_isDurationHalf(const char *tag)
{
    return DDS_XMLQos_tagIs(tag, "sec") || DDS_XMLQos_tagIs(tag, "nanosec");
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_DESTINATION_ORDER_KINDS[] = {
    {"BY_SOURCE_TIMESTAMP_DESTINATIONORDER_QOS", 1},
    {"BY_RECEPTION_TIMESTAMP_DESTINATIONORDER_QOS", 0},
};

static const DDS_XMLQosEnumerator DDS_XML_QOS_DESTINATION_ORDER_SCOPES[] = {
    {"INSTANCE_SCOPE_DESTINATIONORDER_QOS", 0},
    {"TOPIC_SCOPE_DESTINATIONORDER_QOS", 1},
};

/* Field codes of the duration elements the handlers below tell apart. */

void DDS_XMLQos_onEndDestinationOrderElement(DDS_XMLQos *self, const char *tag, const char *text,
                                             QELXMLContext *context)
{
    DDS_DestinationOrderQosPolicy *policy = (DDS_DestinationOrderQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DESTINATIONORDER_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_DESTINATION_ORDER_KINDS), "kind",
                           text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "scope")) {
        DDS_XMLQos_setEnum(self, &policy->scope, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_DESTINATION_ORDER_SCOPES),
                           "scope", text, context, __func__);
    } else if (DDS_XMLQos_isDurationHalf(tag)) {
        DDS_Boolean underTolerance = DDS_XMLQos_parentCode(self) == DDS_XML_QOS_CODE_SOURCE_TIMESTAMP_TOLERANCE;
        DDS_XMLQos_setParentDuration(self, underTolerance ? &policy->source_timestamp_tolerance : nullptr, tag, text,
                                     context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_REFILTER_KINDS[] = {
    {"ALL_REFILTER_QOS", 1},
    {"ON_DEMAND_REFILTER_QOS", 2},
    {"NONE_REFILTER_QOS", 0},
};

void DDS_XMLQos_onEndHistoryElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_HistoryQosPolicy *policy = (DDS_HistoryQosPolicy *)DDS_XMLQos_policyOf(self, DDS_HISTORY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_HISTORY_KINDS), "kind", text,
                           context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "depth")) {
        DDS_XMLQos_setLong(self, &policy->depth, text, DDS_BOOLEAN_TRUE, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "refilter")) {
        DDS_XMLQos_setEnum(self, &policy->refilter, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_REFILTER_KINDS), "refilter",
                           text, context, __func__);
    }
}

void DDS_XMLQos_onEndResourceLimitsElement(DDS_XMLQos *self, const char *tag, const char *text,
                                           QELXMLContext *context)
{
    DDS_ResourceLimitsQosPolicy *policy = (DDS_ResourceLimitsQosPolicy *)DDS_XMLQos_policyOf(self, DDS_RESOURCELIMITS_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    struct Field {
        const char *name;
        DDS_Long *field;
    };
    const Field fields[] = {
        {"max_samples", &policy->max_samples},
        {"max_instances", &policy->max_instances},
        {"max_samples_per_instance", &policy->max_samples_per_instance},
        {"initial_samples", &policy->initial_samples},
        {"initial_instances", &policy->initial_instances},
        {"instance_hash_buckets", &policy->instance_hash_buckets},
    };
    for (const Field &entry : fields) {
        if (DDS_XMLQos_tagIs(tag, entry.name)) {
            DDS_XMLQos_setLong(self, entry.field, text, DDS_BOOLEAN_TRUE, context, __func__);
            return;
        }
    }
}

void DDS_XMLQos_onEndTransportPriorityElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_TransportPriorityQosPolicy *policy = (DDS_TransportPriorityQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TRANSPORTPRIORITY_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_setLong(self, &policy->value, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

void DDS_XMLQos_onEndLifespanElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_LifespanQosPolicy *policy = (DDS_LifespanQosPolicy *)DDS_XMLQos_policyOf(self, DDS_LIFESPAN_QOS_POLICY_ID);
    if (policy != nullptr) {
        DDS_XMLQos_setDurationHalf(self, &policy->duration, tag, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_OWNERSHIP_KINDS[] = {
    {"SHARED_OWNERSHIP_QOS", 0},
    {"EXCLUSIVE_OWNERSHIP_QOS", 1},
};

void DDS_XMLQos_onEndOwnershipElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_OwnershipQosPolicy *policy = (DDS_OwnershipQosPolicy *)DDS_XMLQos_policyOf(self, DDS_OWNERSHIP_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "kind")) {
        DDS_XMLQos_setEnum(self, &policy->kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_OWNERSHIP_KINDS), "kind", text,
                           context, __func__);
    }
}

void DDS_XMLQos_onEndOwnershipStrengthElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_OwnershipStrengthQosPolicy *policy = (DDS_OwnershipStrengthQosPolicy *)DDS_XMLQos_policyOf(self, DDS_OWNERSHIPSTRENGTH_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_setLong(self, &policy->value, text, DDS_BOOLEAN_TRUE, context, __func__);
    }
}

void DDS_XMLQos_onEndWriterDataLifecycleElement(DDS_XMLQos *self, DDS_WriterDataLifecycleQosPolicy *policy,
                                                const char *tag, const char *text, QELXMLContext *context)
{
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "autodispose_unregistered_instances")) {
        DDS_XMLQos_setBoolean(self, &policy->autodispose_unregistered_instances, text, context, __func__);
        return;
    }
    if (!DDS_XMLQos_isDurationHalf(tag)) {
        return;
    }
    DDS_Duration_t *duration = nullptr;
    switch (DDS_XMLQos_parentCode(self)) {
    case DDS_XML_QOS_CODE_AUTOPURGE_UNREGISTERED_INSTANCES_DELAY:
        duration = &policy->autopurge_unregistered_instances_delay;
        break;
    case DDS_XML_QOS_CODE_AUTOPURGE_DISPOSED_INSTANCES_DELAY:
        duration = &policy->autopurge_disposed_instances_delay;
        break;
    default:
        break;
    }
    DDS_XMLQos_setParentDuration(self, duration, tag, text, context, __func__);
}

void DDS_XMLQos_onEndDataWriterLifecyclePolicyElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                      QELXMLContext *context)
{
    DDS_XMLQos_onEndWriterDataLifecycleElement(
        self, (DDS_WriterDataLifecycleQosPolicy *)DDS_XMLQos_policyOf(self, DDS_WRITERDATALIFECYCLE_QOS_POLICY_ID), tag, text, context);
}

void DDS_XMLQos_onEndTimeBasedFilterElement(DDS_XMLQos *self, const char *tag, const char *text,
                                            QELXMLContext *context)
{
    DDS_TimeBasedFilterQosPolicy *policy = (DDS_TimeBasedFilterQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TIMEBASEDFILTER_QOS_POLICY_ID);
    if (policy != nullptr) {
        DDS_XMLQos_setDurationHalf(self, &policy->minimum_separation, tag, text, DDS_BOOLEAN_TRUE, context,
                                   __func__);
    }
}

void DDS_XMLQos_onEndReaderDataLifecycleElement(DDS_XMLQos *self, const char *tag, const char *text,
                                                QELXMLContext *context)
{
    DDS_ReaderDataLifecycleQosPolicy *policy = (DDS_ReaderDataLifecycleQosPolicy *)DDS_XMLQos_policyOf(self, DDS_READERDATALIFECYCLE_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_isDurationHalf(tag)) {
        return;
    }
    DDS_Duration_t *duration = nullptr;
    switch (DDS_XMLQos_parentCode(self)) {
    case DDS_XML_QOS_CODE_AUTOPURGE_NOWRITER_SAMPLES_DELAY:
        duration = &policy->autopurge_nowriter_samples_delay;
        break;
    case DDS_XML_QOS_CODE_AUTOPURGE_DISPOSED_SAMPLES_DELAY:
        duration = &policy->autopurge_disposed_samples_delay;
        break;
    case DDS_XML_QOS_CODE_AUTOPURGE_DISPOSED_INSTANCES_DELAY:
        duration = &policy->autopurge_disposed_instances_delay;
        break;
    default:
        break;
    }
    DDS_XMLQos_setParentDuration(self, duration, tag, text, context, __func__);
}

static const DDS_XMLQosEnumerator DDS_XML_QOS_TYPE_CONSISTENCY_KINDS[] = {
    {"DISALLOW_TYPE_COERCION", 0},
    {"ALLOW_TYPE_COERCION", 1},
    {"AUTO_TYPE_COERCION", 2},
};

void DDS_XMLQos_onEndTypeConsistencyElement(DDS_XMLQos *self, const char *tag, const char *text,
                                            QELXMLContext *context)
{
    DDS_TypeConsistencyEnforcementQosPolicy *policy =
        (DDS_TypeConsistencyEnforcementQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TYPE_CONSISTENCY_ENFORCEMENT_QOS_POLICY_ID);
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
    DDS_TypeSupportQosPolicy *policy = (DDS_TypeSupportQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TYPESUPPORT_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "cdr_padding_kind")) {
        DDS_XMLQos_setEnum(self, &policy->cdr_padding_kind, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_CDR_PADDING_KINDS),
                           "kind", text, context, __func__);
    }
}

void DDS_XMLQos_onEndEntityFactoryElement(DDS_XMLQos *self, const char *tag, const char *text,
                                          QELXMLContext *context)
{
    DDS_EntityFactoryQosPolicy *policy = (DDS_EntityFactoryQosPolicy *)DDS_XMLQos_policyOf(self, DDS_ENTITYFACTORY_QOS_POLICY_ID);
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
