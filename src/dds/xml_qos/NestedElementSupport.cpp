/* Helpers shared by the handlers of nested and list-valued policy elements. */

#include "dds/infrastructure/String.h"
#include "dds/infrastructure/StringSeq.h"
#include "dds/xml_qos/NestedElementHandlers.h"

static const char DDS_XML_QOS_NO_FIELD[] = "field does not exist in qos policy";

void DDS_XMLQos_setPickedDurationHalf(DDS_XMLQos *self, DDS_Duration_t *duration, const char *tag, const char *text,
                                      QELXMLContext *context, const char *method)
{
    if (DDS_XMLQos_tagIs(tag, "sec")) {
        DDS_Long seconds = 0;
        if (!DDS_XMLQosGrammar_parseLong(text, &seconds)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
        if (duration == nullptr) {
            DDS_XMLQos_reportParseError(method, context, DDS_XML_QOS_NO_FIELD);
            return;
        }
        duration->sec = seconds;
        DDS_XMLQos_recordField(self, &duration->sec, sizeof(duration->sec), DDS_XML_QOS_COPY_FIELD);
        return;
    }
    DDS_UnsignedLong nanoseconds = 0;
    if (!DDS_XMLQosGrammar_parseUnsignedLong(text, &nanoseconds)) {
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return;
    }
    if (duration == nullptr) {
        DDS_XMLQos_reportParseError(method, context, DDS_XML_QOS_NO_FIELD);
        return;
    }
    duration->nanosec = nanoseconds;
    DDS_XMLQos_recordField(self, &duration->nanosec, sizeof(duration->nanosec), DDS_XML_QOS_COPY_FIELD);
}

DDS_Boolean DDS_XMLQos_replaceString(char **field, const char *text, QELXMLContext *context, const char *method)
{
    if (DDS_String_replace(field, text) == nullptr) {
        DDS_XMLQos_reportInternalError(method, context, "duplicate string");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_parseLongInto(DDS_Long *field, const char *text, QELXMLContext *context, const char *method)
{
    if (!DDS_XMLQosGrammar_parseLong(text, field)) {
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_parseUnsignedLongInto(DDS_UnsignedLong *field, const char *text, QELXMLContext *context,
                                             const char *method)
{
    if (!DDS_XMLQosGrammar_parseUnsignedLong(text, field)) {
        DDS_XMLQos_reportParseError(method, context, "integer expected");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_Boolean DDS_XMLQos_appendString(DDS_StringSeq *list, const char *text, QELXMLContext *context,
                                    const char *method)
{
    static const DDS_XMLQosListOps<DDS_StringSeq> ops = DDS_XML_QOS_LIST_OPS(DDS_StringSeq);
    DDS_Long slot = DDS_XMLQos_appendSlot(ops, list, context, method);
    if (slot < 0) {
        return DDS_BOOLEAN_FALSE;
    }
    if (DDS_String_replace(DDS_StringSeq_get_reference(list, slot), text) == nullptr) {
        DDS_XMLQos_reportInternalError(method, context, "duplicate string");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}
