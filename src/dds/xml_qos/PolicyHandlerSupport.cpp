/* How the policy element handlers report, and the field setters they share. */

#include <ctype.h>
#include <string.h>

#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/XMLQosI.h"
#include "dds/xml_qos/XMLQosLog.h"
#include "reda/String.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

int DDS_XMLQos_currentLine(QELXMLContext *context)
{
    return context != nullptr ? QELXMLContext_getCurrentLineNumber(context) : 0;
}

static void DDS_XMLQos_failParse(QELXMLContext *context)
{
    if (context != nullptr) {
        context->error = 1;
    }
}

static DDS_Boolean DDS_XMLQos_hasParser(const QELXMLContext *context)
{
    return context != nullptr && context->expatParser != nullptr && *context->expatParser != nullptr;
}

void DDS_XMLQos_reportParseError(const char *method, QELXMLContext *context, const char *reason)
{
    if (DDS_XMLQos_hasParser(context)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_XML_PARSE_ERROR_ds, DDS_XMLQos_currentLine(context), reason);
    } else {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_XML_PARSE_ERROR_s, reason);
    }
    DDS_XMLQos_failParse(context);
}

void DDS_XMLQos_reportLineError(const char *method, QELXMLContext *context, const char *reason)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_XML_PARSE_ERROR_ds, DDS_XMLQos_currentLine(context), reason);
    DDS_XMLQos_failParse(context);
}

void DDS_XMLQos_reportInvalidValue(const char *method, QELXMLContext *context, const char *tag)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_XMLQOS_LOG_INVALID_VALUE_ds, DDS_XMLQos_currentLine(context), tag);
    DDS_XMLQos_failParse(context);
}

void DDS_XMLQos_reportInternalError(const char *method, QELXMLContext *context, const char *reason)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, DDS_LOG_XML_INTERNAL_PARSE_ERROR_ds, DDS_XMLQos_currentLine(context),
                  reason);
    DDS_XMLQos_failParse(context);
}

void DDS_XMLQos_reportUnsupportedTag(const char *method, QELXMLContext *context, const char *tag)
{
    QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, DDS_XMLQOS_LOG_UNSUPPORTED_TAG_ds, DDS_XMLQos_currentLine(context),
                  tag);
}

int32_t DDS_XMLQos_parentCode(const DDS_XMLQos *self)
{
    if (self->depth < 0 || self->depth > DDS_XML_QOS_MAX_DEPTH) {
        return 0;
    }
    return self->elementCodes[self->depth];
}

void *DDS_XMLQos_policyOf(DDS_XMLQos *self, int32_t policyId)
{
    /* The children of one policy element ask for the same place in a row: the last answer is kept. */
    struct LastPlace {
        int32_t kind;
        int32_t policyId;
        const DDS_XMLQosPolicyPlace *place;
    };
    static thread_local LastPlace last = {-1, -1, nullptr};
    if (last.kind != (int32_t)self->qosKind || last.policyId != policyId) {
        last = {(int32_t)self->qosKind, policyId, DDS_XMLQos_policyPlace(self->qosKind, policyId)};
    }
    return last.place != nullptr ? DDS_XMLQos_qosBytes(self) + last.place->offset : nullptr;
}

DDS_Boolean DDS_XMLQos_setLong(DDS_XMLQos *self, DDS_Long *field, const char *text, DDS_Boolean storeOnError,
                               QELXMLContext *context, const char *method)
{
    DDS_Long value = 0;
    if (!DDS_XMLQosGrammar_parseLong(text, &value)) {
        if (storeOnError) {
            *field = value;
        }
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return DDS_BOOLEAN_FALSE;
    }
    *field = value;
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_FIELD);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_setUnsignedLong(DDS_XMLQos *self, DDS_UnsignedLong *field, const char *text,
                                       DDS_Boolean storeOnError, QELXMLContext *context, const char *method)
{
    DDS_UnsignedLong value = 0;
    if (!DDS_XMLQosGrammar_parseUnsignedLong(text, &value)) {
        if (storeOnError) {
            *field = value;
        }
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return DDS_BOOLEAN_FALSE;
    }
    *field = value;
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_FIELD);
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_setBoolean(DDS_XMLQos *self, DDS_Boolean *field, const char *text, QELXMLContext *context,
                                  const char *method)
{
    if (!DDS_XMLQosGrammar_parseBoolean(text, field)) {
        DDS_XMLQos_reportParseError(method, context, "boolean expected");
        return DDS_BOOLEAN_FALSE;
    }
    DDS_XMLQos_recordField(self, field, sizeof(*field), DDS_XML_QOS_COPY_FIELD);
    return DDS_BOOLEAN_TRUE;
}

/*
 * Stores a matched value; an invalid one is reported. Recorded either way:
 * an heir replays this element's (unchanged) value.
 */
static DDS_Boolean DDS_XMLQos_storeEnum(DDS_XMLQos *self, void *field, DDS_Boolean matched, int32_t value,
                                        const char *valueTag, QELXMLContext *context, const char *method)
{
    if (matched) {
        memcpy(field, &value, sizeof(value));
    } else {
        DDS_XMLQos_reportInvalidValue(method, context, valueTag);
    }
    DDS_XMLQos_recordField(self, field, sizeof(int32_t), DDS_XML_QOS_COPY_FIELD);
    return matched;
}

DDS_Boolean DDS_XMLQos_setEnum(DDS_XMLQos *self, void *field, const DDS_XMLQosEnumerator *table, size_t count,
                               const char *valueTag, const char *text, QELXMLContext *context, const char *method)
{
    int32_t value = 0;
    DDS_Boolean matched = DDS_XMLQosGrammar_matchEnumerator(text, table, count, &value);
    return DDS_XMLQos_storeEnum(self, field, matched, value, valueTag, context, method);
}

DDS_Boolean DDS_XMLQos_setNamedEnum(DDS_XMLQos *self, void *field, const DDS_QosEnumName *names, size_t count,
                                    const char *valueTag, const char *text, QELXMLContext *context,
                                    const char *method)
{
    int32_t value = 0;
    DDS_Boolean matched = DDS_XMLQosGrammar_matchEnumName(text, names, count, &value);
    return DDS_XMLQos_storeEnum(self, field, matched, value, valueTag, context, method);
}

DDS_Boolean DDS_XMLQos_setDurationHalf(DDS_XMLQos *self, DDS_Duration_t *duration, const char *tag,
                                       const char *text, DDS_Boolean storeOnError, QELXMLContext *context,
                                       const char *method)
{
    if (DDS_XMLQos_tagIs(tag, "sec")) {
        DDS_XMLQos_setLong(self, &duration->sec, text, storeOnError, context, method);
        return DDS_BOOLEAN_TRUE;
    }
    if (DDS_XMLQos_tagIs(tag, "nanosec")) {
        DDS_XMLQos_setUnsignedLong(self, &duration->nanosec, text, storeOnError, context, method);
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_BOOLEAN_FALSE;
}
