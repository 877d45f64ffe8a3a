/* Start tags inside a QoS element: policy selection, nesting depth, repetition and field codes. */

#include <string.h>

#include "dds/qos/QosPolicyId.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/StartTagTables.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* The boolean attribute of a start tag: absent leaves *value; another word is reported. */
static DDS_Boolean DDS_XMLQos_readBooleanAttribute(const char **attributes, const char *name, DDS_Boolean *value,
                                                   QELXMLContext *context)
{
    const char *text = DDS_XMLHelper_get_attribute_value(attributes, name);
    if (text == nullptr) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_XMLQosGrammar_parseBoolean(text, value)) {
        DDS_XMLQos_reportParseError("DDS_XMLQos_on_start_tag", context, "boolean expected");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

static void DDS_XMLQos_startPolicy(DDS_XMLQos *self, const DDS_XMLQosPolicyRow *row, const char *tag,
                                   const char **attributes, QELXMLContext *context)
{
    const DDS_XMLQosPolicyPlace *place = DDS_XMLQos_policyPlace(self->qosKind, row->policyId);
    self->policyOffset = place != nullptr ? place->offset : 0;
    self->policyId = row->policyId;

    DDS_Long slot = DDS_QosPolicyId_to_indexI(row->policyId);
    int line = DDS_XMLQos_currentLine(context);
    if (slot >= 0 && slot < DDS_XML_QOS_POLICY_SLOT_COUNT) {
        if (DDS_XMLQos_reading(self)->policySeen[slot]) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_on_start_tag", DDS_XMLQOS_LOG_TAG_ALREADY_DEFINED_dsd, line,
                          tag, DDS_XMLQos_reading(self)->policyLine[slot]);
            context->error = 1;
            return;
        }
        DDS_XMLQos_reading(self)->policySeen[slot] = 1;
        DDS_XMLQos_reading(self)->policyLine[slot] = line;
    }
    self->onEndHandler = row->handler;
    if (row->listMode == DDS_XML_QOS_LIST_RESET) {
        self->appendMode = DDS_BOOLEAN_FALSE;
    } else if (row->listMode == DDS_XML_QOS_LIST_INHERIT) {
        self->nameGiven = DDS_BOOLEAN_TRUE;
        DDS_Boolean inherit = DDS_BOOLEAN_TRUE;
        if (!DDS_XMLQos_readBooleanAttribute(attributes, "inherit", &inherit, context)) {
            return;
        }
        self->inherit = inherit ? 1 : 0;
        self->appendMode = inherit;
    }
}

static void DDS_XMLQos_startFieldElement(DDS_XMLQos *self, const char *tag, const DDS_XMLQosTagFacts *facts,
                                         QELXMLContext *context)
{
    const DDS_XMLQosFieldCodeRow *row = DDS_XMLQosTagFacts_fieldCode(facts);
    int32_t code = 0;
    if (row != nullptr && (row->code != DDS_XML_QOS_CODE_VALUE ||
                           self->policyId == DDS_DATA_REPRESENTATION_QOS_POLICY_ID)) {
        code = row->code;
        if (row->mode == DDS_XML_QOS_FIELD_RESET) {
            self->appendMode = DDS_BOOLEAN_FALSE;
        } else if (row->mode == DDS_XML_QOS_FIELD_APPEND) {
            self->appendMode = DDS_BOOLEAN_TRUE;
        } else if (row->mode == DDS_XML_QOS_FIELD_UNSUPPORTED) {
            DDS_XMLQos_reportUnsupportedTag("DDS_XMLQos_on_start_tag", context, tag);
        }
    }
    self->elementCodes[self->depth] = code;
}

void DDS_XMLQos_on_start_tag(DDS_XMLObject *object, const char *tag, const char **attributes,
                             QELXMLContext *context)
{
    DDS_XMLQos *self = (DDS_XMLQos *)object;
    self->depth += 1;
    /* The handlers below read the element's parse state without checking: refuse the tag when it cannot be had. */
    if (DDS_XMLQos_reading(self) == nullptr) {
        DDS_XMLQos_reportInternalError("DDS_XMLQos_on_start_tag", context, "allocating element parse state");
        return;
    }
    if (self->depth > DDS_XML_QOS_MAX_DEPTH) {
        DDS_XMLQos_reportLineError("DDS_XMLQos_on_start_tag", context, "qos too deeply nested");
        return;
    }
    DDS_XMLQosTagFacts scratch;
    const DDS_XMLQosTagFacts *facts = DDS_XMLQos_tagFacts(tag, context != nullptr ? context->tagHash : 0, &scratch);
    if (facts->words & DDS_XML_QOS_TAG_IS_BASE_NAME) {
        self->inBaseName = 1;
        return;
    }
    DDS_Boolean isPolicy = DDS_BOOLEAN_FALSE;
    const DDS_XMLQosPolicyRow *row = DDS_XMLQosTagFacts_policyRow(facts, self->qosKind, &isPolicy);
    /* Inside discovery_config, asynchronous_publisher names the builtin writers' publish thread. */
    if (isPolicy && self->policyId == DDS_DISCOVERYCONFIG_QOS_POLICY_ID &&
        (facts->words & DDS_XML_QOS_TAG_IS_ASYNCHRONOUS_PUBLISHER)) {
        isPolicy = DDS_BOOLEAN_FALSE;
    }
    if (isPolicy) {
        if (row == nullptr) {
            DDS_XMLQos_reportLineError("DDS_XMLQos_on_start_tag", context, tag);
            return;
        }
        DDS_XMLQos_startPolicy(self, row, tag, attributes, context);
        return;
    }
    DDS_Boolean inPropertyList =
        self->policyId == DDS_PROPERTY_QOS_POLICY_ID || self->policyId == DDS_DATATAG_QOS_POLICY_ID;
    DDS_Boolean isElement = (facts->words & DDS_XML_QOS_TAG_IS_ELEMENT) != 0 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    if (inPropertyList && isElement) {
        self->nameGiven = DDS_BOOLEAN_FALSE;
    }
    if (facts->words & (DDS_XML_QOS_TAG_IS_NAME | DDS_XML_QOS_TAG_IS_ROLE_NAME)) {
        if (self->policyId == DDS_ENTITYNAME_QOS_POLICY_ID) {
            DDS_Boolean nil = DDS_BOOLEAN_FALSE;
            if (!DDS_XMLQos_readBooleanAttribute(attributes, "xsi:nil", &nil, context)) {
                return;
            }
            if (nil) {
                self->nilFlags |= (facts->words & DDS_XML_QOS_TAG_IS_NAME) ? 0x1 : 0x2;
            }
        }
        /* No code of their own; a code left by an earlier sibling must not stand for them. */
        if (self->depth >= 2) {
            self->elementCodes[self->depth] = 0;
        }
        return;
    }
    if (self->depth >= 2) {
        DDS_XMLQos_startFieldElement(self, tag, facts, context);
        if (self->depth == 3 && self->policyId == DDS_PROPERTY_QOS_POLICY_ID && isElement) {
            self->propagate = DDS_BOOLEAN_FALSE;
        }
    }
}
