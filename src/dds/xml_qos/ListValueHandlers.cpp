/* List values: octet sequences and arrays, user_data and the data representation identifiers. */

#include <string.h>

#include "dds/qos/DataPolicies.h"
#include "dds/qos/DataRepresentation.h"
#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "dds/xml_qos/StartTagTables.h"

#define DDS_XML_QOS_OCTET_TEXT_LIMIT 2048

/*
 * Takes the next ","-separated token off *cursor (NULL when none is left)
 * and converts it to one octet, the low 8 bits of the signed grammar.
 */
static DDS_Boolean DDS_XMLQos_nextOctet(char **cursor, DDS_Octet *octet)
{
    char *token = *cursor;
    char *comma = strchr(token, ',');
    if (comma != nullptr) {
        *comma = '\0';
        *cursor = comma + 1;
    } else {
        *cursor = nullptr;
    }
    DDS_Long value = 0;
    if (!DDS_XMLQosGrammar_parseLong(token, &value)) {
        return DDS_BOOLEAN_FALSE;
    }
    *octet = (DDS_Octet)(value & 0xFF);
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLQos_onEndOctetSequenceElement(DDS_XMLQos *self, DDS_OctetSeq *sequence, const char *tag,
                                          const char *text, QELXMLContext *context)
{
    (void)self;
    (void)tag;
    size_t length = strlen(text);
    if (length >= DDS_XML_QOS_OCTET_TEXT_LIMIT) {
        DDS_XMLQos_reportLineError(__func__, context, "octet sequence too long");
        return;
    }
    char copy[DDS_XML_QOS_OCTET_TEXT_LIMIT];
    memcpy(copy, text, length + 1);
    DDS_Octet octets[DDS_XML_QOS_OCTET_TEXT_LIMIT];
    DDS_Long count = 0;
    char *cursor = length > 0 ? copy : nullptr;
    while (cursor != nullptr) {
        if (!DDS_XMLQos_nextOctet(&cursor, &octets[count])) {
            DDS_XMLQos_reportParseError(__func__, context, "integer expected");
            return;
        }
        ++count;
    }
    if (!DDS_OctetSeq_set_maximum(sequence, count)) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to set sequence maximum");
        return;
    }
    if (!DDS_OctetSeq_set_length(sequence, count)) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to set sequence length");
        return;
    }
    if (!DDS_OctetSeq_from_array(sequence, octets, count)) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to copy sequence from array");
    }
}

void DDS_XMLQos_onEndOctetArrayElement(DDS_XMLQos *self, int32_t length, DDS_Octet *array, const char *tag,
                                       const char *text, QELXMLContext *context)
{
    (void)self;
    (void)tag;
    size_t textLength = strlen(text);
    if (textLength >= DDS_XML_QOS_OCTET_TEXT_LIMIT) {
        DDS_XMLQos_reportLineError(__func__, context, "octet array too long");
        return;
    }
    char copy[DDS_XML_QOS_OCTET_TEXT_LIMIT];
    memcpy(copy, text, textLength + 1);
    int32_t stored = 0;
    char *cursor = textLength > 0 ? copy : nullptr;
    while (cursor != nullptr) {
        if (stored >= length) {
            return; /* full: the rest is neither converted nor checked */
        }
        if (!DDS_XMLQos_nextOctet(&cursor, &array[stored])) {
            DDS_XMLQos_reportParseError(__func__, context, "integer expected");
            return;
        }
        ++stored;
    }
    if (stored < length) {
        DDS_XMLQos_reportInternalError(__func__, context, "unexpected array size");
    }
}

void DDS_XMLQos_onEndUserDataElement(DDS_XMLQos *self, const char *tag, const char *text, QELXMLContext *context)
{
    DDS_UserDataQosPolicy *policy = (DDS_UserDataQosPolicy *)DDS_XMLQos_policyOf(self, DDS_USERDATA_QOS_POLICY_ID);
    if (policy == nullptr || !DDS_XMLQos_tagIs(tag, "value")) {
        return;
    }
    DDS_XMLQos_onEndOctetSequenceElement(self, &policy->value, tag, text, context);
    DDS_XMLQos_recordField(self, &policy->value, sizeof(policy->value), DDS_XML_QOS_COPY_OCTET_SEQ);
}

void DDS_XMLQos_onEndDataRepresentationElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    DDS_DataRepresentationQosPolicy *policy =
        (DDS_DataRepresentationQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DATA_REPRESENTATION_QOS_POLICY_ID);
    if (policy == nullptr) {
        return;
    }
    DDS_DataRepresentationIdSeq *list = &policy->value;
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_recordField(self, list, sizeof(*list), DDS_XML_QOS_COPY_DATA_REPRESENTATION_ID_SEQ);
        return;
    }
    if (!DDS_XMLQos_tagIs(tag, "element")) {
        DDS_XMLQos_reportLineError(__func__, context, "no field in the qos");
        return;
    }
    if (DDS_XMLQos_parentCode(self) != DDS_XML_QOS_CODE_VALUE) {
        DDS_XMLQos_reportLineError(__func__, context, "element is not under the value tag");
        return;
    }
    /* The first element of each <value> replaces the inherited or default list. */
    if (!self->appendMode) {
        if (!DDS_DataRepresentationIdSeq_set_maximum(list, 0)) {
            DDS_XMLQos_reportInternalError(__func__, context, "failed to set sequence maximum");
            return;
        }
        self->appendMode = DDS_BOOLEAN_TRUE;
    }
    DDS_Long length = DDS_DataRepresentationIdSeq_get_length(list);
    if (!DDS_DataRepresentationIdSeq_ensure_length(list, length + 1, length + 1)) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to ensure sequence length");
        return;
    }
    DDS_DataRepresentationId_t *id = DDS_DataRepresentationIdSeq_get_reference(list, length);
    if (id == nullptr) {
        DDS_XMLQos_reportInternalError(__func__, context, "failed to get reference of dataRepresentation");
        return;
    }
    DDS_XMLHelper_strToShort(id, text, context);
}
