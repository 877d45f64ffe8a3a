/* Children of the policy elements that the policy's row describes. */

#include "dds/qos/PolicyHelpers.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/StartTagTables.h"

static const char DDS_XML_QOS_NO_FIELD[] = "field does not exist in qos policy";

/* Whether the innermost open element is the one named like the field. */
static DDS_Boolean DDS_XMLQos_parentIsField(const DDS_XMLQos *self, const DDS_QosField *field)
{
    const DDS_XMLQosFieldCodeRow *code = DDS_XMLQos_findFieldCode(field->name);
    return code != nullptr && code->code == DDS_XMLQos_parentCode(self) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}

/* The half is converted (and its grammar reported) before the missing field is. */
static void DDS_XMLQos_reportMissingDuration(const char *tag, const char *text, QELXMLContext *context,
                                             const char *method)
{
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

static void DDS_XMLQos_setDurationOfRow(DDS_XMLQos *self, unsigned char *record, const DDS_QosPolicyRow *row,
                                        const char *tag, const char *text, QELXMLContext *context,
                                        const char *method)
{
    DDS_Boolean byParent = DDS_BOOLEAN_FALSE;
    for (size_t i = 0; i < row->fieldCount; ++i) {
        const DDS_QosField *field = &row->fields[i];
        if (field->shape != DDS_QOS_FIELD_DURATION) {
            continue;
        }
        DDS_Duration_t *duration = (DDS_Duration_t *)(record + field->offset);
        if ((field->flags & DDS_QOS_FIELD_BY_PARENT) == 0) {
            DDS_XMLQos_setDurationHalf(self, duration, tag, text, DDS_BOOLEAN_TRUE, context, method);
            return;
        }
        byParent = DDS_BOOLEAN_TRUE;
        if (DDS_XMLQos_parentIsField(self, field)) {
            DDS_XMLQos_setDurationHalf(self, duration, tag, text, DDS_BOOLEAN_FALSE, context, method);
            return;
        }
    }
    if (byParent) {
        DDS_XMLQos_reportMissingDuration(tag, text, context, method);
    }
}

void DDS_XMLQos_onEndPolicyRowChild(DDS_XMLQos *self, void *policy, const DDS_QosPolicyRow *row, const char *tag,
                                    const char *text, QELXMLContext *context, const char *method)
{
    if (policy == nullptr) {
        return;
    }
    unsigned char *record = (unsigned char *)policy;
    if (DDS_XMLQos_tagIs(tag, "sec") || DDS_XMLQos_tagIs(tag, "nanosec")) {
        DDS_XMLQos_setDurationOfRow(self, record, row, tag, text, context, method);
        return;
    }
    for (size_t i = 0; i < row->fieldCount; ++i) {
        const DDS_QosField *field = &row->fields[i];
        if (field->shape == DDS_QOS_FIELD_DURATION || !DDS_XMLQos_tagIs(tag, field->name)) {
            continue;
        }
        void *value = record + field->offset;
        switch (field->shape) {
        case DDS_QOS_FIELD_ENUM:
            DDS_XMLQos_setNamedEnum(self, value, field->names, field->nameCount, field->name, text, context, method);
            break;
        case DDS_QOS_FIELD_BOOLEAN:
            DDS_XMLQos_setBoolean(self, (DDS_Boolean *)value, text, context, method);
            break;
        case DDS_QOS_FIELD_UNSIGNED:
            DDS_XMLQos_setUnsignedLong(self, (DDS_UnsignedLong *)value, text, DDS_BOOLEAN_TRUE, context, method);
            break;
        case DDS_QOS_FIELD_INT:
        case DDS_QOS_FIELD_LENGTH:
        case DDS_QOS_FIELD_NAMED_LENGTH:
            DDS_XMLQos_setLong(self, (DDS_Long *)value, text, DDS_BOOLEAN_TRUE, context, method);
            break;
        default: /* a structure of its own: its element has a parser of its own */
            break;
        }
        return;
    }
}

void DDS_XMLQos_onEndPolicyRowElement(DDS_XMLQos *self, const DDS_QosPolicyRow *row, const char *tag,
                                      const char *text, QELXMLContext *context, const char *method)
{
    DDS_XMLQos_onEndPolicyRowChild(self, DDS_XMLQos_policyOf(self, row->id), row, tag, text, context, method);
}
