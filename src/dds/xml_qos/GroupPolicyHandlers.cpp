/* Entity names, the publisher and subscriber group policies, topic data and the one-field protocol policies. */

#include "dds/infrastructure/String.h"
#include "dds/qos/DataPolicies.h"
#include "dds/qos/EntityNamePolicy.h"
#include "dds/qos/ParticipantResourcePolicies.h"
#include "dds/qos/PolicyEnumNames.h"
#include "dds/qos/StandardPolicies.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Stores a copy of the text, or NULL when the element was given as nil. */
static void DDS_XMLQos_setName(DDS_XMLQos *self, char **field, DDS_Boolean nil, const char *text,
                               QELXMLContext *context)
{
    DDS_String_free(*field);
    *field = nullptr;
    if (!nil) {
        *field = DDS_String_dup(text);
        if (*field == nullptr) {
            DDS_XMLQos_reportInternalError("DDS_XMLQos_onEndEntityNameElement", context, "duplicate string");
            return;
        }
    }
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_STRING);
}

void DDS_XMLQos_onEndEntityNameElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_EntityNameQosPolicy *policy =
        (DDS_EntityNameQosPolicy *)DDS_XMLQos_policyOf(self, DDS_ENTITYNAME_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "name")) {
        DDS_XMLQos_setName(self, &policy->name, (self->nilFlags & 0x1) != 0, text, context);
    } else if (DDS_XMLQos_tagIs(tag, "role_name")) {
        DDS_XMLQos_setName(self, &policy->role_name, (self->nilFlags & 0x2) != 0, text, context);
    }
}

void DDS_XMLQos_onEndPresentationElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_PresentationQosPolicy *policy =
        (DDS_PresentationQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PRESENTATION_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "access_scope")) {
        DDS_XMLQos_setNamedEnum(self, &policy->access_scope, DDS_QOS_ENUM_NAMES(DDS_ACCESS_SCOPE_NAMES),
                                "access_scope", text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "coherent_access")) {
        DDS_XMLQos_setBoolean(self, &policy->coherent_access, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "ordered_access")) {
        DDS_XMLQos_setBoolean(self, &policy->ordered_access, text, context, __func__);
    }
}

void DDS_XMLQos_onEndPartitionElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_PartitionQosPolicy *policy = (DDS_PartitionQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PARTITION_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    DDS_Boolean isName = DDS_XMLQos_tagIs(tag, "name");
    if (isName && text[0] != '\0') {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_XMLQOS_LOG_ELEMENT_WITH_TEXT_ds, DDS_XMLQos_currentLine(context), tag);
        context->error = 1;
        return;
    }
    if (!isName && !DDS_XMLQos_tagIs(tag, "element")) {
        return;
    }
    /* The document's list replaces the inherited one, also when it is empty. */
    if (!self->appendMode) {
        if (!DDS_StringSeq_set_maximum(&policy->name, 0)) {
            DDS_XMLQos_reportInternalError(__func__, context, "failed to set sequence maximum");
            return;
        }
        if (!DDS_StringSeq_set_length(&policy->name, 0)) {
            DDS_XMLQos_reportInternalError(__func__, context, "failed to set sequence length");
            return;
        }
        self->appendMode = DDS_BOOLEAN_TRUE;
    }
    if (isName) {
        DDS_XMLQos_recordField(self, &policy->name, sizeof(policy->name), DDS_XML_QOS_COPY_STRING_SEQ);
        return;
    }
    DDS_Long length = DDS_StringSeq_get_length(&policy->name);
    /* The maximum doubles, so that each name costs the same instead of a copy of all names before it. */
    DDS_Long maximum = DDS_StringSeq_get_maximum(&policy->name);
    DDS_Long grown = maximum;
    if (length + 1 > maximum) {
        grown = maximum < 8 ? 8 : (maximum <= 0x3fffffff ? maximum * 2 : length + 1);
    }
    if (!DDS_StringSeq_ensure_length(&policy->name, length + 1, grown)) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to ensure sequence length");
        return;
    }
    char **slot = DDS_StringSeq_get_reference(&policy->name, length);
    if (DDS_String_replace(slot, text) == nullptr) {
        DDS_XMLQos_reportInternalError(__func__, context, "duplicate string");
    }
}

static void DDS_XMLQos_setOctetPolicy(DDS_XMLQos *self, DDS_OctetSeq *value, const char *tag, const char *text,
                                      QELXMLContext *context)
{
    if (value == nullptr || !DDS_XMLQos_tagIs(tag, "value")) {
        return;
    }
    DDS_XMLQos_onEndOctetSequenceElement(self, value, tag, text, context);
    DDS_XMLQos_recordField(self, value, sizeof(*value), DDS_XML_QOS_COPY_OCTET_SEQ);
}

void DDS_XMLQos_onEndGroupDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_GroupDataQosPolicy *policy = (DDS_GroupDataQosPolicy *)DDS_XMLQos_policyOf(self, DDS_GROUPDATA_QOS_POLICY_ID);
    DDS_XMLQos_setOctetPolicy(self, policy != nullptr ? &policy->value : nullptr, tag, text, context);
}

void DDS_XMLQos_onEndTopicDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_TopicDataQosPolicy *policy = (DDS_TopicDataQosPolicy *)DDS_XMLQos_policyOf(self, DDS_TOPICDATA_QOS_POLICY_ID);
    DDS_XMLQos_setOctetPolicy(self, policy != nullptr ? &policy->value : nullptr, tag, text, context);
}

void DDS_XMLQos_onEndExclusiveAreaElement(DDS_XMLQos *self, const char *tag, const char *text,
                                          QELXMLContext *context)
{
    DDS_ExclusiveAreaQosPolicy *policy =
        (DDS_ExclusiveAreaQosPolicy *)DDS_XMLQos_policyOf(self, DDS_EXCLUSIVEAREA_QOS_POLICY_ID);
    if (policy != nullptr && DDS_XMLQos_tagIs(tag, "use_shared_exclusive_area")) {
        DDS_XMLQos_setBoolean(self, &policy->use_shared_exclusive_area, text, context, __func__);
    }
}

/* The one-field protocol policies: vendor_specific_entity is their first member. */
static void DDS_XMLQos_setVendorSpecificEntity(DDS_XMLQos *self, int32_t policyId, const char *tag, const char *text,
                                               QELXMLContext *context, const char *method)
{
    DDS_Boolean *field = (DDS_Boolean *)DDS_XMLQos_policyOf(self, policyId);
    if (field != nullptr && DDS_XMLQos_tagIs(tag, "vendor_specific_entity")) {
        DDS_XMLQos_setBoolean(self, field, text, context, method);
    }
}

void DDS_XMLQos_onEndTopicProtocolElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos_setVendorSpecificEntity(self, DDS_TOPICPROTOCOL_QOS_POLICY_ID, tag, text, context, __func__);
}

void DDS_XMLQos_onEndPublisherProtocolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                              QELXMLContext *context)
{
    DDS_XMLQos_setVendorSpecificEntity(self, DDS_PUBLISHERPROTOCOL_QOS_POLICY_ID, tag, text, context, __func__);
}

void DDS_XMLQos_onEndSubscriberProtocolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    DDS_XMLQos_setVendorSpecificEntity(self, DDS_SUBSCRIBERPROTOCOL_QOS_POLICY_ID, tag, text, context, __func__);
}
