#ifndef QEL_XML_CONTEXT_H
#define QEL_XML_CONTEXT_H

#include "osapi/Types.h"

struct XML_ParserStruct;

/* Where expat's line count stands in a document it holds whole: expat counts LF, CR, and CR LF as one. */
struct QELXMLLineCount {
    int32_t line;    /* the line at index */
    int64_t index;   /* bytes of the document counted */
    QELBool afterCr; /* the byte before index is a CR */
};

/* The place of one event in its document, as expat would report it while calling its handler. */
struct QELXMLEventPlace {
    int64_t index; /* byte index of the event */
    int64_t count; /* bytes of the event */
};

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
    void *userData; /* given to the parse call */
    int32_t state;  /* QEL_XML_PARSE_STATE_* */
    /*
     * Our own count of expat's lines, kept while expat holds the whole
     * document in one buffer of single-byte units: expat would otherwise
     * re-scan every byte through its tokenizer tables to answer.
     */
    QELBool countingLines;
    QELXMLLineCount counted;
    const char *countedDocument; /* the document counted over when expat reads it in another thread */
    /*
     * The event a handler is called for when expat reads the document in
     * another thread (its place was taken there); NULL when expat is asked.
     */
    const QELXMLEventPlace *relayedPlace;
    /*
     * The FNV-1a hash of the tag a handler is called for (of its first
     * bytes, as QELXMLTagKey has it), for memos of tags; 0 outside a parse.
     */
    uint32_t tagHash;
};

/* expat's current line, shifted by a "qel-linenumber" instruction. */
int QELXMLContext_getCurrentLineNumber(QELXMLContext *self);
void QELXMLContext_setLineOffset(QELXMLContext *self, int offset);
void QELXMLContext_resetLineOffset(QELXMLContext *self);
/*
 * Lets the context count lines itself over the document expat was given
 * whole, starting with its first byte; a document whose bytes are not all
 * single-byte units in which line ends are the bytes CR and LF (UTF-16)
 * keeps expat's count.
 */
void QELXMLContext_startLineCount(QELXMLContext *self, const char *document, size_t length);
void QELXMLContext_stopLineCount(QELXMLContext *self);
/* Whether the context counts the lines of the current document itself. */
static inline QELBool QELXMLContext_countsLines(const QELXMLContext *self)
{
    return self->countingLines;
}
/* expat's current line, without the shift of an instruction. */
int QELXMLContext_getExpatLineNumber(QELXMLContext *self);

#endif
