#ifndef QEL_DDS_XML_MASKTOKENS_H
#define QEL_DDS_XML_MASKTOKENS_H

#include <stddef.h>

#include "dds/infrastructure/Types.h"
#include "osapi/Types.h"

/*
 * The one reader of '|'-separated mask texts ("UDPv4 | SHMEM"): each token
 * is trimmed and looked up in a table of names; the rules say how names are
 * spelled and what an empty text or a bad token does, and a listener hears
 * what the rules leave to the caller (its own words, bad tokens, a token
 * that could not be trimmed).
 */

/* One name: its bits are or-ed into the mask, or (replaces) become the whole mask. */
struct DDS_XMLMaskName {
    const char *name;
    DDS_UnsignedLong bits;
    DDS_Boolean replaces;
};

/* What a token that is none of the names did. */
enum DDS_XMLMaskTokenOutcome {
    DDS_XML_MASK_TOKEN_INVALID, /* not a word of the mask */
    DDS_XML_MASK_TOKEN_TAKEN,   /* a word of the caller's own: go on with the next token */
    DDS_XML_MASK_TOKEN_STOP     /* a word of the caller's own that ends the text without storing the mask */
};

struct DDS_XMLMaskTokenRules {
    const DDS_XMLMaskName *names;
    size_t nameCount;
    /* The spellings of every name: each prefix in front of it ("" for the name alone); case is ignored. */
    const char *const *prefixes;
    size_t prefixCount;
    /* The whole text is trimmed first and an empty one is the mask 0; otherwise an empty text is one empty token. */
    DDS_Boolean emptyTextIsZero;
    /* After an invalid token: go on with the others (the mask keeps the valid ones), or stop without storing. */
    DDS_Boolean goOnAfterInvalid;
    /* Null: QELXMLHelper_trimWhitespace. A null result is a trim failure. */
    char *(*trim)(char *text);
};

/* Every member may be null. */
struct DDS_XMLMaskTokenListener {
    DDS_XMLMaskTokenOutcome (*onOtherToken)(void *listenerData, const char *token);
    void (*onInvalidToken)(void *listenerData, const char *token);
    void (*onTrimFailure)(void *listenerData);
    void *listenerData;
};

/*
 * Reads a writable text (cut in place) into *mask. A token that cannot be
 * trimmed is reported and still examined untrimmed; a whole text that cannot
 * be trimmed ends the reading. False when the mask was left unchanged.
 */
QELBool DDS_XMLMask_parse(const DDS_XMLMaskTokenRules *rules, const DDS_XMLMaskTokenListener *listener, char *text,
                          DDS_UnsignedLong *mask);

#define DDS_XML_MASK_COUNTED(ARRAY) (ARRAY), (sizeof(ARRAY) / sizeof((ARRAY)[0]))

#endif
