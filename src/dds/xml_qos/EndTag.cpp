/* End tags inside a QoS element, and the element's own end: internal properties and inheritance from its bases. */

#include <string.h>

#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/StartTagTables.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "dds/xml_qos/XMLQosProfile.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_QOS_TZOP_ENABLED_PROPERTY "QEL_DDS_isTzopEnabled"

static const char DDS_XML_QOS_TZOP_WARNING[] =
    "Warning: TZOP is set as Builtin Discovery Plugin but it is not correctly configured. Check the example under "
    "qel_workspace>/<version>/examples/bruvane_dds/c/limited_bandwidth_plugins/tzopiscovery for further "
    "information.";

/* Looks a base up from the element and appends it; false after reporting. */
static DDS_Boolean DDS_XMLQos_addNamedBase(DDS_XMLQos *self, const char *name, QELXMLContext *context)
{
    DDS_XMLObject *base = QELXMLObject_lookup(&self->base, name);
    if (base == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", DDS_XMLQOS_LOG_BASE_NOT_FOUND_ds,
                      DDS_XMLQos_currentLine(context), name);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLQos_isValidBaseType(self, base)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", DDS_XMLQOS_LOG_BASE_NOT_VALID_ds,
                      DDS_XMLQos_currentLine(context), name);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_XMLQos_closesBaseCycle(&self->base, base, context, "DDS_XMLQos_on_end_tag")) {
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLObjectNodeList *bases = DDS_XMLQos_baseListToFill(self);
    DDS_XMLObjectNode *node = bases != nullptr ? DDS_XMLObjectNode_new(base) : nullptr;
    if (node == nullptr) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", QEL_LOG_ANY_FAILURE_ss,
                      "create entry for profile with name=", name);
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    REDAInlineList_addNodeToBackEA(bases, &node->node);
    return DDS_BOOLEAN_TRUE;
}

/* Drops the internal marker that discovery_config leaves, warning when the plug-in it names is incomplete. */
static void DDS_XMLQos_finishTzop(DDS_XMLQos *self, DDS_PropertyQosPolicy *properties)
{
    DDS_Property_t *marker = DDS_PropertyQosPolicyHelper_lookup_property(properties, DDS_XML_QOS_TZOP_ENABLED_PROPERTY);
    if (marker == nullptr || marker->value == nullptr || strcmp(marker->value, "1") != 0) {
        return;
    }
    if (!DDS_XMLQos_is_tzop_configured(properties)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, DDS_XML_QOS_TZOP_WARNING);
    }
    if (!DDS_XMLQos_ownProperties(self) ||
        DDS_PropertyQosPolicyHelper_remove_property(properties, DDS_XML_QOS_TZOP_ENABLED_PROPERTY) != DDS_RETCODE_OK) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s,
                "Warning: Unable to delete internal property DDS_XML_QOS_DISCCONFIG_TZOP_ENABLED_PROPERTY");
    }
}

static DDS_Boolean DDS_XMLQos_finishParticipant(DDS_XMLQos *self, QELXMLContext *context)
{
    DDS_PropertyQosPolicy *properties = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PROPERTY_QOS_POLICY_ID);
    if (properties == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    DDS_XMLQos_finishTzop(self, properties);
    DDS_PropertySeq *typed = self->stronglyTypedProperties != nullptr ? &self->stronglyTypedProperties->value : nullptr;
    DDS_Long count = typed != nullptr ? DDS_PropertySeq_get_length(typed) : 0;
    /* Asserting a typed property may replace an inherited value in place. */
    if (count > 0 && !DDS_XMLQos_ownProperties(self)) {
        context->error = 1;
        return DDS_BOOLEAN_FALSE;
    }
    for (DDS_Long i = 0; i < count; ++i) {
        const DDS_Property_t *property = DDS_PropertySeq_get_reference(typed, i);
        if (DDS_PropertyQosPolicyHelper_assert_property(properties, property->name, property->value,
                                                        property->propagate) != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s,
                          property->name);
            context->error = 1;
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (count > 0) {
        (void)DDS_XMLQos_createModificationEntry(DDS_XML_QOS_COPY_STRONGLY_TYPED_PROPERTY_SEQ, self, 0, 0);
    }
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_finishElement(DDS_XMLQos *self, QELXMLContext *context)
{
    const char *tag = QELXMLObject_getTagName(&self->base);
    if (self->qosKind == DDS_XML_PARTICIPANT_QOS && !DDS_XMLQos_finishParticipant(self, context)) {
        return;
    }
    DDS_XMLObject *attributeBase = QELXMLObject_getBase(&self->base);
    if (attributeBase != nullptr) {
        if (!DDS_XMLQos_isValidBaseType(self, attributeBase)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", DDS_XMLQOS_LOG_BASE_NOT_VALID_ds,
                          DDS_XMLQos_currentLine(context), QELXMLObject_getFullyQualifiedName(attributeBase));
            context->error = 1;
            return;
        }
        if (DDS_XMLQos_closesBaseCycle(&self->base, attributeBase, context, "DDS_XMLQos_on_end_tag")) {
            context->error = 1;
            return;
        }
        DDS_XMLObjectNodeList *bases = DDS_XMLQos_baseListToFill(self);
        DDS_XMLObjectNode *node = bases != nullptr ? DDS_XMLObjectNode_new(attributeBase) : nullptr;
        if (node == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", QEL_LOG_ANY_FAILURE_ss,
                          "create entry for profile with name=", QELXMLObject_getName(attributeBase));
            context->error = 1;
            return;
        }
        REDAInlineList_addNodeToFrontEA(bases, &node->node);
    }
    if (REDAInlineList_getSize(DDS_XMLQos_baseList(self)) == 0) {
        return;
    }
    DDS_XMLObjectNodeList ancestors;
    REDAInlineList_init(&ancestors);
    if (!DDS_XMLQos_populateAncestors(self, &ancestors, tag, self->topicFilter, DDS_BOOLEAN_TRUE, self->inherit)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_end_tag", DDS_XMLQOS_LOG_POPULATE_ANCESTORS_FAILURE_s, tag);
        context->error = 1;
    } else if (!DDS_XMLQos_resolveWithAncestors(self, &ancestors)) {
        context->error = 1;
    }
    DDS_XMLObjectNodeList_finalize(&ancestors);
}

void DDS_XMLQos_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_XMLQos *self = (DDS_XMLQos *)object;
    if (DDS_XMLQos_reading(self) == nullptr) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_on_end_tag", context, "allocating element parse state");
        return;
    }
    if (self->depth == 0 && strcmp(tag, QELXMLObject_getTagName(&self->base)) == 0) {
        DDS_XMLQos_finishElement(self, context);
        DDS_XMLQos_releaseReading(self);
        /* A profile's elements may still be resolved against its bases: the profile freezes them at its end. */
        if (DDS_XMLQosProfile_narrow(QELXMLObject_getParent(&self->base)) == nullptr) {
            DDS_XMLQos_freeze(self);
        }
        return;
    }
    /*
     * The entries of base_name and base_name itself only close their
     * element: handed to a list handler selected earlier in the element,
     * an <element> naming a base would be taken for a list value.
     */
    DDS_XMLQosTagFacts scratch;
    const DDS_XMLQosTagFacts *facts = DDS_XMLQos_tagFacts(tag, context != nullptr ? context->tagHash : 0, &scratch);
    if (self->inBaseName && (facts->words & DDS_XML_QOS_TAG_IS_ELEMENT)) {
        self->depth -= 1;
        (void)DDS_XMLQos_addNamedBase(self, text, context);
        return;
    }
    if (facts->words & DDS_XML_QOS_TAG_IS_BASE_NAME) {
        self->inBaseName = 0;
        self->depth -= 1;
        return;
    }
    self->depth -= 1;
    /* Inside discovery_config, asynchronous_publisher is one of its fields, not the publisher's policy. */
    DDS_Boolean fieldOfDiscoveryConfig = self->policyId == DDS_DISCOVERYCONFIG_QOS_POLICY_ID &&
                                         (facts->words & DDS_XML_QOS_TAG_IS_ASYNCHRONOUS_PUBLISHER) != 0;
    if (!fieldOfDiscoveryConfig && facts->closing) {
        self->policyId = 0;
        return;
    }
    if (self->onEndHandler != nullptr) {
        self->onEndHandler(self, tag, text, context);
    }
}
