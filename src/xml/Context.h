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
    void *userData; /* given to the parse call */
    int32_t state;  /* QEL_XML_PARSE_STATE_* */
    /*
     * Our own count of expat's lines, kept while expat holds the whole
     * document in one buffer of single-byte units: expat would otherwise
     * re-scan every byte through its tokenizer tables to answer.
     */
    QELBool countingLines;
    int32_t countedLine;    /* the line at countedIndex */
    int64_t countedIndex;   /* byte index of the document counted up to */
    QELBool countedAfterCr; /* the byte before countedIndex is a CR */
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

#endif
