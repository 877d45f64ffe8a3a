/* The one reader of '|'-separated mask texts. */

#include "dds/xml/MaskTokens.h"

#include <string.h>

#include "dds/xml/Helper.h"
#include "reda/String.h"
#include "xml/Helper.h"

static const DDS_XMLMaskName *DDS_XMLMask_findName(const DDS_XMLMaskTokenRules *rules, const char *token)
{
    for (size_t p = 0; p < rules->prefixCount; ++p) {
        const char *prefix = rules->prefixes[p];
        size_t length = strlen(prefix);
        if (length > 0 && (strlen(token) < length ||
                           REDAString_compareIgnoreCaseN(token, prefix, (int32_t)length) != 0)) {
            continue;
        }
        for (size_t i = 0; i < rules->nameCount; ++i) {
            if (REDAString_compareIgnoreCase(token + length, rules->names[i].name) == 0) {
                return &rules->names[i];
            }
        }
    }
    return nullptr;
}

static char *DDS_XMLMask_trim(const DDS_XMLMaskTokenRules *rules, const DDS_XMLMaskTokenListener *listener,
                              char *text)
{
    char *trimmed = rules->trim != nullptr ? rules->trim(text) : QELXMLHelper_trimWhitespace(text);
    if (trimmed == nullptr && listener != nullptr && listener->onTrimFailure != nullptr) {
        listener->onTrimFailure(listener->listenerData);
    }
    return trimmed;
}

static DDS_XMLMaskTokenOutcome DDS_XMLMask_otherToken(const DDS_XMLMaskTokenListener *listener, const char *token)
{
    if (listener == nullptr || listener->onOtherToken == nullptr) {
        return DDS_XML_MASK_TOKEN_INVALID;
    }
    return listener->onOtherToken(listener->listenerData, token);
}

static QELBool DDS_XMLMask_applyTokens(const DDS_XMLMaskTokenRules *rules, const DDS_XMLMaskTokenListener *listener,
                                       char *token, DDS_UnsignedLong *mask)
{
    DDS_UnsignedLong result = 0;
    while (token != nullptr) {
        char *rest = DDS_XMLHelper_next_bar_token(token);
        char *trimmed = DDS_XMLMask_trim(rules, listener, token);
        if (trimmed == nullptr) {
            trimmed = token;
        }
        const DDS_XMLMaskName *name = DDS_XMLMask_findName(rules, trimmed);
        DDS_XMLMaskTokenOutcome outcome = DDS_XML_MASK_TOKEN_TAKEN;
        if (name != nullptr) {
            result = name->replaces ? name->bits : (result | name->bits);
        } else {
            outcome = DDS_XMLMask_otherToken(listener, trimmed);
        }
        if (outcome == DDS_XML_MASK_TOKEN_STOP) {
            return QEL_FALSE;
        }
        if (outcome == DDS_XML_MASK_TOKEN_INVALID) {
            if (listener != nullptr && listener->onInvalidToken != nullptr) {
                listener->onInvalidToken(listener->listenerData, trimmed);
            }
            if (!rules->goOnAfterInvalid) {
                return QEL_FALSE;
            }
        }
        token = rest;
    }
    *mask = result;
    return QEL_TRUE;
}

QELBool DDS_XMLMask_parse(const DDS_XMLMaskTokenRules *rules, const DDS_XMLMaskTokenListener *listener, char *text,
                          DDS_UnsignedLong *mask)
{
    if (!rules->emptyTextIsZero) {
        return DDS_XMLMask_applyTokens(rules, listener, text, mask);
    }
    char *tokens = DDS_XMLMask_trim(rules, listener, text);
    if (tokens == nullptr) {
        return QEL_FALSE;
    }
    if (tokens[0] == '\0') {
        *mask = 0;
        return QEL_TRUE;
    }
    return DDS_XMLMask_applyTokens(rules, listener, tokens, mask);
}
