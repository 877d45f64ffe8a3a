/* Mask elements of the policies: the dds/xml mask reader with the handlers' reports. */

#include "dds/xml_qos/MaskText.h"

#include <string.h>

#include "dds/xml_qos/PolicyHandlerSupport.h"

namespace {

struct MaskReading {
    DDS_XMLQos *self;
    const DDS_XMLQosMaskGrammar *grammar;
    const char *tag;
    QELXMLContext *context;
    const char *method;
};

DDS_XMLMaskTokenOutcome onOtherToken(void *data, const char *token)
{
    MaskReading *reading = (MaskReading *)data;
    if (reading->grammar->onOtherToken == nullptr) {
        return DDS_XML_MASK_TOKEN_INVALID;
    }
    return reading->grammar->onOtherToken(reading->self, token, reading->context, reading->method);
}

void onInvalidToken(void *data, const char *token)
{
    (void)token;
    MaskReading *reading = (MaskReading *)data;
    const char *tag = reading->grammar->invalidValueTag != nullptr ? reading->grammar->invalidValueTag : reading->tag;
    DDS_XMLQos_reportInvalidValue(reading->method, reading->context, tag);
}

void onTrimFailure(void *data)
{
    MaskReading *reading = (MaskReading *)data;
    DDS_XMLQos_reportInternalError(reading->method, reading->context, "trim string");
}

} // namespace

DDS_Boolean DDS_XMLQos_parseMaskText(DDS_XMLQos *self, const DDS_XMLQosMaskGrammar *grammar, DDS_UnsignedLong *mask,
                                     const char *tag, const char *text, QELXMLContext *context, const char *method)
{
    size_t length = strlen(text);
    if (length >= DDS_XML_QOS_MASK_TEXT_LIMIT) {
        if (grammar->tooLongLineForm) {
            DDS_XMLQos_reportLineError(method, context, grammar->tooLongReason);
        } else {
            DDS_XMLQos_reportParseError(method, context, grammar->tooLongReason);
        }
        return DDS_BOOLEAN_FALSE;
    }
    char copy[DDS_XML_QOS_MASK_TEXT_LIMIT];
    memcpy(copy, text, length + 1);
    MaskReading reading = {self, grammar, tag, context, method};
    const DDS_XMLMaskTokenListener listener = {onOtherToken, onInvalidToken, onTrimFailure, &reading};
    return DDS_XMLMask_parse(&grammar->rules, &listener, copy, mask) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
}
