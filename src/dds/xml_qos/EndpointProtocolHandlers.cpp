/* The protocol elements of writers and readers. */

#include <string.h>

#include "dds/qos/ReliableProtocol.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "dds/xml_qos/PolicyHandlers.h"
#include "osapi/Utility.h"

static const char DDS_XML_QOS_NO_FIELD[] = "field does not exist in qos policy";

struct DDS_XMLQosFlagRow {
    const char *name;
    size_t offset;
};

/* GUID_AUTO clears the identity; anything else is its 16 octets. Recorded either way. */
static void DDS_XMLQos_setVirtualGuid(DDS_XMLQos *self, DDS_GUID_t *guid, const char *tag, const char *text,
                                      QELXMLContext *context)
{
    if (DDS_XMLQos_tagIs(text, "GUID_AUTO") || DDS_XMLQos_tagIs(text, "DDS_GUID_AUTO")) {
        memset(guid->value, 0, sizeof(guid->value));
    } else {
        DDS_XMLQos_onEndOctetArrayElement(self, (int32_t)sizeof(guid->value), guid->value, tag, text, context);
    }
    DDS_XMLQos_recordField(self, guid, sizeof(*guid), DDS_XML_QOS_COPY_FIELD);
}

/* Handles the tag when it is one of the boolean flags of the table. */
static DDS_Boolean DDS_XMLQos_setFlag(DDS_XMLQos *self, void *policy, const DDS_XMLQosFlagRow *rows, size_t count,
                                      const char *tag, const char *text, QELXMLContext *context, const char *method)
{
    for (size_t i = 0; i < count; ++i) {
        if (DDS_XMLQos_tagIs(tag, rows[i].name)) {
            DDS_XMLQos_setBoolean(self, (DDS_Boolean *)((unsigned char *)policy + rows[i].offset), text, context,
                                  method);
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

static const DDS_XMLQosFlagRow DDS_XML_QOS_WRITER_PROTOCOL_FLAGS[] = {
    {"push_on_write", offsetof(DDS_DataWriterProtocolQosPolicy, push_on_write)},
    {"disable_positive_acks", offsetof(DDS_DataWriterProtocolQosPolicy, disable_positive_acks)},
    {"disable_inline_keyhash", offsetof(DDS_DataWriterProtocolQosPolicy, disable_inline_keyhash)},
    {"serialize_key_with_dispose", offsetof(DDS_DataWriterProtocolQosPolicy, serialize_key_with_dispose)},
    {"propagate_app_ack_with_no_response",
     offsetof(DDS_DataWriterProtocolQosPolicy, propagate_app_ack_with_no_response)},
};

/* high or low word of the initial virtual sequence number, only inside that element. */
/*
 * One word of the sequence number. The low word is unsigned: it is read with
 * the unsigned grammar so that every value the save writes (up to 4294967295)
 * reads back unchanged; "-1" still gives 4294967295.
 */
static void DDS_XMLQos_setSequenceWord(DDS_XMLQos *self, void *word, DDS_Boolean isLowWord, const char *text,
                                       QELXMLContext *context, const char *method)
{
    uint32_t bits = 0;
    if (isLowWord) {
        DDS_UnsignedLong value = 0;
        if (!DDS_XMLQosGrammar_parseUnsignedLong(text, &value)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
        bits = value;
    } else {
        DDS_Long value = 0;
        if (!DDS_XMLQosGrammar_parseLong(text, &value)) {
            DDS_XMLQos_reportParseError(method, context, "integer expected");
            return;
        }
        bits = (uint32_t)value;
    }
    if (DDS_XMLQos_parentCode(self) != DDS_XML_QOS_CODE_INITIAL_VIRTUAL_SEQUENCE_NUMBER) {
        DDS_XMLQos_reportLineError(method, context, DDS_XML_QOS_NO_FIELD);
        return;
    }
    memcpy(word, &bits, sizeof(bits));
    DDS_XMLQos_recordField(self, word, sizeof(bits), DDS_XML_QOS_COPY_FIELD);
}

/*
 * The whole sequence number from one unsigned 64-bit number whose base the
 * text gives ("0x" hexadecimal, a leading 0 octal); AUTO_SEQUENCE_NUMBER
 * keeps the inherited one.
 */
static void DDS_XMLQos_setSequenceNumber(DDS_XMLQos *self, DDS_SequenceNumber_t *number, const char *text)
{
    if (DDS_XMLQos_tagIs(text, "AUTO_SEQUENCE_NUMBER")) {
        return;
    }
    uint64_t value = 0;
    (void)QELOsapiUtility_strtoull(text, &value, 0);
    number->high = (DDS_Long)(uint32_t)(value >> 32);
    number->low = (DDS_UnsignedLong)(value & 0xFFFFFFFFu);
    DDS_XMLQos_recordField(self, number, sizeof(*number), DDS_XML_QOS_COPY_FIELD);
}

void DDS_XMLQos_onEndDataWriterProtocolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    if (self->qosKind != DDS_XML_DATAWRITER_QOS) {
        return;
    }
    DDS_XMLQosValue *value = DDS_XMLQos_value(self);
    if (value == nullptr) {
        context->error = 1;
        return;
    }
    DDS_DataWriterProtocolQosPolicy *policy = &value->datawriter.protocol;
    if (DDS_XMLQos_tagIs(tag, "rtps_object_id")) {
        DDS_XMLQos_setUnsignedLong(self, &policy->rtps_object_id, text, DDS_BOOLEAN_TRUE, context, __func__);
        return;
    }
    if (DDS_XMLQos_setFlag(self, policy, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_WRITER_PROTOCOL_FLAGS), tag, text, context,
                           __func__)) {
        return;
    }
    if (DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(self, &policy->rtps_reliable_writer, tag, text,
                                                          "rtps_reliable_writer", context)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "vendor_specific_entity")) {
        DDS_XMLQos_setBoolean(self, &policy->vendor_specific_entity, text, context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "high")) {
        DDS_XMLQos_setSequenceWord(self, &policy->initial_virtual_sequence_number.high, DDS_BOOLEAN_FALSE, text,
                                   context, __func__);
    } else if (DDS_XMLQos_tagIs(tag, "low")) {
        DDS_XMLQos_setSequenceWord(self, &policy->initial_virtual_sequence_number.low, DDS_BOOLEAN_TRUE, text, context,
                                   __func__);
    } else if (DDS_XMLQos_tagIs(tag, "value")) {
        switch (DDS_XMLQos_parentCode(self)) {
        case DDS_XML_QOS_CODE_INITIAL_VIRTUAL_SEQUENCE_NUMBER:
            DDS_XMLQos_setSequenceNumber(self, &policy->initial_virtual_sequence_number, text);
            break;
        case DDS_XML_QOS_CODE_VIRTUAL_GUID:
            DDS_XMLQos_setVirtualGuid(self, &policy->virtual_guid, tag, text, context);
            break;
        default:
            DDS_XMLQos_reportLineError(__func__, context, DDS_XML_QOS_NO_FIELD);
            break;
        }
    }
}

static const DDS_XMLQosFlagRow DDS_XML_QOS_READER_PROTOCOL_FLAGS[] = {
    {"disable_positive_acks", offsetof(DDS_DataReaderProtocolQosPolicy, disable_positive_acks)},
    {"expects_inline_qos", offsetof(DDS_DataReaderProtocolQosPolicy, expects_inline_qos)},
    {"propagate_dispose_of_unregistered_instances",
     offsetof(DDS_DataReaderProtocolQosPolicy, propagate_dispose_of_unregistered_instances)},
    {"propagate_unregister_of_disposed_instances",
     offsetof(DDS_DataReaderProtocolQosPolicy, propagate_unregister_of_disposed_instances)},
};

void DDS_XMLQos_onEndDataReaderProtocolElement(DDS_XMLQos *self, const char *tag, const char *text,
                                               QELXMLContext *context)
{
    DDS_DataReaderProtocolQosPolicy *policy =
        (DDS_DataReaderProtocolQosPolicy *)DDS_XMLQos_policyOf(self, DDS_DATAREADERPROTOCOL_QOS_POLICY_ID);
    if (self->qosKind != DDS_XML_DATAREADER_QOS || policy == nullptr) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "value")) {
        DDS_XMLQos_setVirtualGuid(self, &policy->virtual_guid, tag, text, context);
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "rtps_object_id")) {
        DDS_XMLQos_setUnsignedLong(self, &policy->rtps_object_id, text, DDS_BOOLEAN_TRUE, context, __func__);
        return;
    }
    if (DDS_XMLQos_setFlag(self, policy, DDS_XML_QOS_ENUMERATORS(DDS_XML_QOS_READER_PROTOCOL_FLAGS), tag, text, context,
                           __func__)) {
        return;
    }
    if (DDS_XMLQos_onEndRtpsReliableReaderProtocolElement(self, &policy->rtps_reliable_reader, tag, text,
                                                          "rtps_reliable_reader", context)) {
        return;
    }
    if (DDS_XMLQos_tagIs(tag, "vendor_specific_entity")) {
        DDS_XMLQos_setBoolean(self, &policy->vendor_specific_entity, text, context, __func__);
    }
}
