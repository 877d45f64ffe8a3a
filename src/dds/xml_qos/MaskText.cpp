/* The one parser of '|'-separated mask texts. */

#include "dds/xml_qos/MaskText.h"

#include <string.h>
#include <strings.h>

#include "dds/xml/Helper.h"
#include "dds/xml_qos/PolicyHandlerSupport.h"
#include "xml/Helper.h"

static const DDS_XMLQosMaskName *DDS_XMLQos_findMaskName(const DDS_XMLQosMaskGrammar *grammar, const char *token)
{
    for (size_t p = 0; p < grammar->prefixCount; ++p) {
        const char *prefix = grammar->prefixes[p];
        size_t length = strlen(prefix);
        if (length > 0 && strncasecmp(token, prefix, length) != 0) {
            continue;
        }
        for (size_t i = 0; i < grammar->nameCount; ++i) {
            if (DDS_XMLQos_tagIs(token + length, grammar->names[i].name)) {
                return &grammar->names[i];
            }
        }
    }
    return nullptr;
}

static char *DDS_XMLQos_trimMaskText(const DDS_XMLQosMaskGrammar *grammar, char *text)
{
    return grammar->trim != nullptr ? grammar->trim(text) : QELXMLHelper_trimWhitespace(text);
}

static DDS_Boolean DDS_XMLQos_applyMaskTokens(DDS_XMLQos *self, const DDS_XMLQosMaskGrammar *grammar,
                                              DDS_UnsignedLong *mask, const char *tag, char *token,
                                              QELXMLContext *context, const char *method)
{
    DDS_UnsignedLong result = 0;
    while (token != nullptr) {
        char *rest = DDS_XMLHelper_next_bar_token(token);
        char *trimmed = DDS_XMLQos_trimMaskText(grammar, token);
        if (trimmed == nullptr) {
            DDS_XMLQos_reportInternalError(method, context, "trim string");
            trimmed = token;
        }
        const DDS_XMLQosMaskName *name = DDS_XMLQos_findMaskName(grammar, trimmed);
        DDS_XMLQosMaskTokenOutcome outcome = DDS_XML_QOS_MASK_TOKEN_TAKEN;
        if (name != nullptr) {
            result = name->replaces ? name->bits : (result | name->bits);
        } else if (grammar->onOtherToken != nullptr) {
            outcome = grammar->onOtherToken(self, trimmed, context, method);
        } else {
            outcome = DDS_XML_QOS_MASK_TOKEN_INVALID;
        }
        if (outcome == DDS_XML_QOS_MASK_TOKEN_STOP) {
            return DDS_BOOLEAN_FALSE;
        }
        if (outcome == DDS_XML_QOS_MASK_TOKEN_INVALID) {
            DDS_XMLQos_reportInvalidValue(method, context,
                                          grammar->invalidValueTag != nullptr ? grammar->invalidValueTag : tag);
            if (!grammar->goOnAfterInvalid) {
                return DDS_BOOLEAN_FALSE;
            }
        }
        token = rest;
    }
    *mask = result;
    return DDS_BOOLEAN_TRUE;
}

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
    DDS_Boolean stored = DDS_BOOLEAN_FALSE;
    char *tokens = copy;
    if (grammar->emptyTextIsZero) {
        tokens = DDS_XMLQos_trimMaskText(grammar, copy);
        if (tokens == nullptr) {
            DDS_XMLQos_reportInternalError(method, context, "trim string");
        } else if (tokens[0] == '\0') {
            *mask = 0;
            stored = DDS_BOOLEAN_TRUE;
        }
    }
    if (tokens != nullptr && !stored) {
        stored = DDS_XMLQos_applyMaskTokens(self, grammar, mask, tag, tokens, context, method);
    }
    return stored;
}
