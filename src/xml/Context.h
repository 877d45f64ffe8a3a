#ifndef QEL_XML_CONTEXT_H
#define QEL_XML_CONTEXT_H

#include "osapi/Types.h"

struct XML_ParserStruct;

/* States of the last parse, read by a parser's owner. */
#define QEL_XML_PARSE_STATE_SUCCEEDED 0
#define QEL_XML_PARSE_STATE_FAILED 1
#define QEL_XML_PARSE_STATE_INVALID 2

/* The parse context every element handler receives. */
struct QELXMLContext {
    XML_ParserStruct **expatParser; /* handle of the current parse; NULL before the first */
    int32_t error;                  /* a handler sets 1 to fail the parse */
    int32_t depth;                  /* open elements */
    int32_t lineOffset;
    int32_t lineMark;
    void *userData;                 /* given to the parse call */
    int32_t state;                  /* QEL_XML_PARSE_STATE_* */
};

/* expat's current line, shifted by a "qel-linenumber" instruction. */
int QELXMLContext_getCurrentLineNumber(const QELXMLContext *self);
void QELXMLContext_setLineOffset(QELXMLContext *self, int offset);
void QELXMLContext_resetLineOffset(QELXMLContext *self);

#endif
