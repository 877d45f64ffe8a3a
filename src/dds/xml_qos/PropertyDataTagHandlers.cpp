/* The property and data_tags elements: lists of name/value pairs, merged into or replacing the inherited list. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/Property.h"
#include "dds/qos/PropertyQosPolicy.h"
#include "dds/xml_qos/HandlerLogMessages.h"
#include "dds/xml_qos/NestedElementHandlers.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/PropertyNameIndex.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* A name is shorter than the element's name buffer; a value shorter than this. */
#define DDS_XML_QOS_VALUE_LIMIT 32768

/* Logged under the parser's name; the caller fails the parse. */
static int DDS_XMLQos_refusePair(QELXMLContext *context, const char *reason)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_parseNameOrValue", DDS_LOG_XML_PARSE_ERROR_ds,
                  DDS_XMLQos_currentLine(context), reason);
    return 0;
}

static void DDS_XMLQos_releasePendingValue(DDS_XMLQos *self)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    if (reading->valueText != nullptr && reading->valueText != reading->valueBuffer) {
        DDS_String_free(reading->valueText);
    }
    reading->valueText = reading->valueBuffer;
}

void DDS_XMLQos_releasePendingName(DDS_XMLQos *self)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    if (reading->nameText != nullptr && reading->nameText != reading->nameBuffer) {
        DDS_String_free(reading->nameText);
    }
    reading->nameText = reading->nameBuffer;
}

/* isName and isValue as DDS_XMLQos_tagIs found them, so that the callers that already know do not ask again. */
static int DDS_XMLQos_readNameOrValue(DDS_XMLQos *self, DDS_Boolean isName, DDS_Boolean isValue, const char *text,
                                      QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    size_t length = strlen(text);
    if (isName) {
        if (self->nameGiven) {
            return DDS_XMLQos_refusePair(context, "name/value element has no value specified");
        }
        if (length >= DDS_XML_QOS_BUFFER_LENGTH) {
            return DDS_XMLQos_refusePair(context, "name too long");
        }
        DDS_XMLQos_releasePendingName(self);
        if (length >= sizeof(DDS_XMLQosReading::nameBuffer)) {
            char *name = DDS_String_alloc(length);
            if (name == nullptr) {
                QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_parseNameOrValue", DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds,
                              DDS_XMLQos_currentLine(context), "allocating string");
                return 0;
            }
            reading->nameText = name;
        }
        memcpy(reading->nameText, text, length + 1);
        self->nameGiven = DDS_BOOLEAN_TRUE;
        return 1;
    }
    if (!isValue) {
        return 1;
    }
    if (!self->nameGiven) {
        return DDS_XMLQos_refusePair(context, "name/value element has no name specified");
    }
    self->nameGiven = DDS_BOOLEAN_FALSE;
    if (length >= DDS_XML_QOS_VALUE_LIMIT) {
        return DDS_XMLQos_refusePair(context, "value too long");
    }
    DDS_XMLQos_releasePendingValue(self);
    if (length >= sizeof(DDS_XMLQosReading::valueBuffer)) {
        char *value = DDS_String_alloc(length);
        if (value == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_parseNameOrValue", DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds,
                          DDS_XMLQos_currentLine(context), "allocating string");
            return 0;
        }
        reading->valueText = value;
    }
    memcpy(reading->valueText, text, length + 1);
    return 1;
}

int DDS_XMLQos_parseNameOrValue(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_Boolean isName = DDS_XMLQos_tagIs(tag, "name");
    return DDS_XMLQos_readNameOrValue(self, isName, !isName && DDS_XMLQos_tagIs(tag, "value"), text, context);
}

/* With inherit false the element's own pairs replace the list it started from, at the first pair tag. */
template <typename SEQ>
static DDS_Boolean DDS_XMLQos_startPairList(DDS_XMLQos *self, const DDS_XMLQosListOps<SEQ> &ops, SEQ *list,
                                            QELXMLContext *context, const char *method)
{
    if (self->appendMode) {
        return DDS_BOOLEAN_TRUE;
    }
    if (!DDS_XMLQos_emptyList(ops, list, context, method)) {
        return DDS_BOOLEAN_FALSE;
    }
    self->appendMode = DDS_BOOLEAN_TRUE;
    return DDS_BOOLEAN_TRUE;
}

/* The pair's name and value as the list's helpers store them; the list is as it was when false. */
static DDS_Boolean DDS_XMLQos_appendProperty(DDS_PropertySeq *list, const char *name, const char *value,
                                            DDS_Boolean propagate)
{
    DDS_Long length = DDS_PropertySeq_get_length(list);
    DDS_Long maximum = DDS_PropertySeq_get_maximum(list);
    /* The maximum doubles, so that a long list costs each pair the same instead of a copy of all before it. */
    DDS_Long grown = maximum;
    if (length + 1 > maximum) {
        grown = maximum < 8 ? 8 : (maximum <= 0x3fffffff ? maximum * 2 : length + 1);
    }
    if (!DDS_PropertySeq_ensure_length(list, length + 1, grown)) {
        return DDS_BOOLEAN_FALSE;
    }
    DDS_Property_t *element = DDS_PropertySeq_get_reference(list, length);
    if (element == nullptr || DDS_String_replace(&element->name, name) == nullptr ||
        DDS_String_replace(&element->value, value) == nullptr) {
        if (element != nullptr) {
            DDS_Property_t_finalize(element);
        }
        DDS_PropertySeq_set_length(list, length);
        return DDS_BOOLEAN_FALSE;
    }
    element->propagate = propagate;
    return DDS_BOOLEAN_TRUE;
}

/* The list's own helpers, which find a name by walking the list. */
static void DDS_XMLQos_storePropertyByWalk(DDS_XMLQos *self, DDS_PropertyQosPolicy *policy, QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    const char *method = "DDS_XMLQos_onEndPropertyElement";
    if (!DDS_XMLQos_ownProperties(self)) {
        context->error = 1;
        return;
    }
    if (self->inherit) {
        if (DDS_PropertyQosPolicyHelper_assert_property(policy, reading->nameText, reading->valueText,
                                                        self->propagate) != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s, reading->nameText);
            context->error = 1;
        }
        return;
    }
    DDS_ReturnCode_t result =
        DDS_PropertyQosPolicyHelper_add_property(policy, reading->nameText, reading->valueText, self->propagate);
    /* A name given twice in a replacing list keeps its first value; the list has said why. */
    if (result != DDS_RETCODE_OK && result != DDS_RETCODE_PRECONDITION_NOT_MET) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_ADD_PROPERTY_FAILURE_s, reading->nameText);
        context->error = 1;
    }
}

/* Lists shorter than this are searched by a walk: indexing them costs more than the few pairs elements add. */
#define DDS_XML_QOS_NAME_INDEX_FROM 64

/* The position of name in the list, walked from the front up to the first pair without a name; -1 when absent. */
static DDS_Long DDS_XMLQos_findPropertyByWalk(DDS_PropertySeq *list, const char *name)
{
    DDS_Long length = DDS_PropertySeq_get_length(list);
    const DDS_Property_t *pairs =
        list->discontiguous_buffer == nullptr && list->contiguous_buffer != nullptr ? list->contiguous_buffer : nullptr;
    for (DDS_Long i = 0; i < length; ++i) {
        const DDS_Property_t *pair = pairs != nullptr ? &pairs[i] : DDS_PropertySeq_get_reference(list, i);
        if (pair == nullptr || pair->name == nullptr) {
            return -1;
        }
        if (strcmp(pair->name, name) == 0) {
            return i;
        }
    }
    return -1;
}

/*
 * Inheriting, a name already listed takes the new value; replacing, it keeps
 * its first one. Past some sixty pairs the name index finds names in
 * constant time, so that a list of many pairs is read in time linear in
 * their number.
 */
static void DDS_XMLQos_storeProperty(DDS_XMLQos *self, DDS_PropertyQosPolicy *policy, QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    DDS_XMLQosNameIndex *index = nullptr;
    DDS_Long at = -1;
    if (reading->propertyNameIndex == nullptr &&
        DDS_PropertySeq_get_length(&policy->value) < DDS_XML_QOS_NAME_INDEX_FROM) {
        at = DDS_XMLQos_findPropertyByWalk(&policy->value, reading->nameText);
    } else {
        index = DDS_XMLQosNameIndex_follow(&reading->propertyNameIndex, &policy->value);
        if (index == nullptr) {
            DDS_XMLQos_storePropertyByWalk(self, policy, context);
            return;
        }
        at = DDS_XMLQosNameIndex_find(index, &policy->value, reading->nameText);
    }
    if (at >= 0 && !self->inherit) {
        DDS_XMLQos_storePropertyByWalk(self, policy, context);
        return;
    }
    if (at >= 0) {
        if (!DDS_XMLQos_ownProperties(self)) {
            context->error = 1;
            return;
        }
        DDS_Property_t *element = DDS_PropertySeq_get_reference(&policy->value, at);
        if (DDS_String_replace(&element->value, reading->valueText) == nullptr) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_onEndPropertyElement",
                          DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s, reading->nameText);
            context->error = 1;
            return;
        }
        element->propagate = self->propagate;
        return;
    }
    if (!DDS_XMLQos_appendProperty(&policy->value, reading->nameText, reading->valueText, self->propagate)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "DDS_XMLQos_onEndPropertyElement",
                      self->inherit ? DDS_XMLQOS_LOG_ASSERT_PROPERTY_FAILURE_s : DDS_XMLQOS_LOG_ADD_PROPERTY_FAILURE_s,
                      reading->nameText);
        context->error = 1;
        return;
    }
    if (index != nullptr && !DDS_XMLQosNameIndex_addLast(index, &policy->value)) {
        /* Rebuilt at the next pair. */
        DDS_XMLQosNameIndex_delete(reading->propertyNameIndex);
        reading->propertyNameIndex = nullptr;
    }
}

void DDS_XMLQos_onEndPropertyElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    static const DDS_XMLQosListOps<DDS_PropertySeq> ops = DDS_XML_QOS_LIST_OPS(DDS_PropertySeq);
    DDS_PropertyQosPolicy *policy = (DDS_PropertyQosPolicy *)DDS_XMLQos_policyOf(self, DDS_PROPERTY_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "property")) {
        DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value), DDS_XML_QOS_COPY_PROPERTY_SEQ);
        return;
    }
    DDS_Boolean isElement = DDS_XMLQos_tagIs(tag, "element");
    DDS_Boolean isPropagate = !isElement && DDS_XMLQos_tagIs(tag, "propagate");
    DDS_Boolean isName = !isElement && !isPropagate && DDS_XMLQos_tagIs(tag, "name");
    DDS_Boolean isValue = !isElement && !isPropagate && !isName && DDS_XMLQos_tagIs(tag, "value");
    if (!isElement && !isPropagate && !isName && !isValue) {
        return;
    }
    /* A replacing list lets the inherited pairs go first. */
    if (!self->appendMode && !DDS_XMLQos_ownProperties(self)) {
        context->error = 1;
        return;
    }
    if (!DDS_XMLQos_startPairList(self, ops, &policy->value, context, __func__)) {
        return;
    }
    if (!DDS_XMLQos_readNameOrValue(self, isName, isValue, text, context)) {
        DDS_XMLQos_reportLineError(__func__, context, "property name or value");
        return;
    }
    if (isPropagate) {
        if (!DDS_XMLQosGrammar_parseBoolean(text, &self->propagate)) {
            DDS_XMLQos_reportParseError(__func__, context, "boolean expected");
        }
        return;
    }
    if (!isElement) {
        return;
    }
    if (self->nameGiven) {
        DDS_XMLQos_reportLineError(__func__, context, "property element has no value specified");
        return;
    }
    self->nameGiven = DDS_BOOLEAN_TRUE;
    DDS_XMLQos_storeProperty(self, policy, context);
}

static void DDS_XMLQos_storeTag(DDS_XMLQos *self, DDS_DataTagQosPolicy *policy, QELXMLContext *context)
{
    DDS_XMLQosReading *reading = DDS_XMLQos_reading(self);
    const char *method = "DDS_XMLQos_onEndDataTagElement";
    if (self->inherit) {
        if (DDS_DataTagQosPolicyHelper_assert_tag(policy, reading->nameText, reading->valueText) != DDS_RETCODE_OK) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_ASSERT_TAG_FAILURE_s, reading->nameText);
            context->error = 1;
        }
        return;
    }
    if (DDS_DataTagQosPolicyHelper_add_tag(policy, reading->nameText, reading->valueText) != DDS_RETCODE_OK) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_ADD_TAG_FAILURE_s, reading->nameText);
        context->error = 1;
    }
}

void DDS_XMLQos_onEndDataTagElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    static const DDS_XMLQosListOps<DDS_TagSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_TagSeq);
    DDS_DataTagQosPolicy *policy = (DDS_DataTagQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DATATAG_QOS_POLICY_ID);
    if (policy == nullptr || DDS_XMLQos_tagIs(tag, "data_tags")) {
        return;
    }
    DDS_XMLQos_recordField(self, &policy->tags, sizeof(policy->tags), DDS_XML_QOS_COPY_TAG_SEQ);
    DDS_Boolean isElement = DDS_XMLQos_tagIs(tag, "element");
    DDS_Boolean isName = !isElement && DDS_XMLQos_tagIs(tag, "name");
    DDS_Boolean isValue = !isElement && !isName && DDS_XMLQos_tagIs(tag, "value");
    if (!isElement && !isName && !isValue) {
        return;
    }
    if (!DDS_XMLQos_startPairList(self, ops, &policy->tags, context, __func__)) {
        return;
    }
    if (!DDS_XMLQos_readNameOrValue(self, isName, isValue, text, context)) {
        DDS_XMLQos_reportLineError(__func__, context, "tag name or value");
        return;
    }
    if (!isElement) {
        return;
    }
    if (self->nameGiven) {
        DDS_XMLQos_reportLineError(__func__, context, "tag element has no value specified");
        return;
    }
    self->nameGiven = DDS_BOOLEAN_TRUE;
    DDS_XMLQos_storeTag(self, policy, context);
}
