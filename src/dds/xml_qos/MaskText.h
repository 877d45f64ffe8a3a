#ifndef QEL_DDS_XML_QOS_MASKTEXT_H
#define QEL_DDS_XML_QOS_MASKTEXT_H

#include <stddef.h>

#include "dds/infrastructure/Types.h"
#include "dds/xml_qos/XMLQos.h"
#include "xml/Context.h"

/*
 * '|'-separated mask texts ("USER_UNICAST | BUILTIN_MULTICAST"): one parser
 * for every mask element of the policies, each described by a grammar.
 */

#define DDS_XML_QOS_MASK_TEXT_LIMIT 2048

/* One name: its bits are or-ed into the mask, or (replaces) become the whole mask. */
struct DDS_XMLQosMaskName {
    const char *name;
    DDS_UnsignedLong bits;
    DDS_Boolean replaces;
};

/* What a token that is none of the names did. */
enum DDS_XMLQosMaskTokenOutcome {
    DDS_XML_QOS_MASK_TOKEN_INVALID, /* not a word of the grammar: the invalid-value error */
    DDS_XML_QOS_MASK_TOKEN_TAKEN,   /* handled by the grammar's own rule: go on with the next token */
    DDS_XML_QOS_MASK_TOKEN_STOP     /* handled, and the text ends here without storing the mask */
};

struct DDS_XMLQosMaskGrammar {
    const DDS_XMLQosMaskName *names;
    size_t nameCount;
    /* The spellings of every name: each prefix in front of it ("" for the name alone); case is ignored. */
    const char *const *prefixes;
    size_t prefixCount;
    /* A text of DDS_XML_QOS_MASK_TEXT_LIMIT characters or more fails with this reason (the line form when asked). */
    const char *tooLongReason;
    DDS_Boolean tooLongLineForm;
    /* The whole text is trimmed first and an empty one is the mask 0; otherwise an empty text is one empty token. */
    DDS_Boolean emptyTextIsZero;
    /* After an invalid token: go on with the others (the mask keeps the valid ones), or stop without storing. */
    DDS_Boolean goOnAfterInvalid;
    /* The tag the invalid-value error names; null: the tag of the element. */
    const char *invalidValueTag;
    /* Tokens that are not names but that the grammar knows; null when there are none. */
    DDS_XMLQosMaskTokenOutcome (*onOtherToken)(DDS_XMLQos *self, const char *token, QELXMLContext *context,
                                               const char *method);
    /* Null: QELXMLHelper_trimWhitespace. A null result is a trim failure. */
    char *(*trim)(char *text);
};

/*
 * Reads the mask text of the element tag into *mask, reporting under
 * method. A failure to trim a token logs "trim string" as an internal error
 * and sets the error flag, and the untrimmed token is still examined; a
 * failure to trim the whole text ends the parse with the mask unchanged.
 * False when the mask was left unchanged.
 */
DDS_Boolean DDS_XMLQos_parseMaskText(DDS_XMLQos *self, const DDS_XMLQosMaskGrammar *grammar, DDS_UnsignedLong *mask,
                                     const char *tag, const char *text, QELXMLContext *context, const char *method);

#define DDS_XML_QOS_MASK_NAMES(ARRAY) (ARRAY), (sizeof(ARRAY) / sizeof((ARRAY)[0]))

#endif
