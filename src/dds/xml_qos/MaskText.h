#ifndef QEL_DDS_XML_QOS_MASKTEXT_H
#define QEL_DDS_XML_QOS_MASKTEXT_H

#include <stddef.h>

#include "dds/infrastructure/Types.h"
#include "dds/xml/MaskTokens.h"
#include "dds/xml_qos/XMLQos.h"
#include "xml/Context.h"

/*
 * The mask elements of the policies ('|'-separated names): the one mask
 * reader of dds/xml with the reports of the policy handlers.
 */

#define DDS_XML_QOS_MASK_TEXT_LIMIT 2048

struct DDS_XMLQosMaskGrammar {
    DDS_XMLMaskTokenRules rules;
    /* A text of DDS_XML_QOS_MASK_TEXT_LIMIT characters or more fails with this reason (the line form when asked). */
    const char *tooLongReason;
    DDS_Boolean tooLongLineForm;
    /* The tag the invalid-value error names; null: the tag of the element. */
    const char *invalidValueTag;
    /* Tokens that are not names but that the grammar knows; null when there are none. */
    DDS_XMLMaskTokenOutcome (*onOtherToken)(DDS_XMLQos *self, const char *token, QELXMLContext *context,
                                            const char *method);
};

/*
 * Reads the mask text of the element tag into *mask, reporting under
 * method: a bad token as an invalid value, a token or text that cannot be
 * trimmed as the internal error "trim string" (the token is still
 * examined; the text is not). False when the mask was left unchanged.
 */
DDS_Boolean DDS_XMLQos_parseMaskText(DDS_XMLQos *self, const DDS_XMLQosMaskGrammar *grammar, DDS_UnsignedLong *mask,
                                     const char *tag, const char *text, QELXMLContext *context, const char *method);

#endif
