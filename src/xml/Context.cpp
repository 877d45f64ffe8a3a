/* Line numbers of the parse context, shifted by "qel-linenumber" instructions. */

#include <expat.h>
#include <stdint.h>
#include <string.h>

#include "reda/String.h"
#include "xml/Context.h"

/* Declared encodings whose line ends are the bytes CR and LF, one byte per unit. */
static bool QELXMLContext_isSingleByteEncoding(const char *name, size_t length)
{
    static const char *const names[] = {"UTF-8", "US-ASCII", "ISO-8859-1"};
    for (const char *known : names) {
        if (strlen(known) == length && REDAString_compareIgnoreCaseN(name, known, length) == 0) {
            return true;
        }
    }
    return false;
}

/*
 * Whether the document is read in single-byte units: no UTF-16 byte order
 * mark or zero byte among its first two, and no declaration of another
 * encoding than the single-byte ones expat knows.
 */
static bool QELXMLContext_hasSingleByteUnits(const char *document, size_t length)
{
    const unsigned char *bytes = (const unsigned char *)document;
    if (length >= 2 && (bytes[0] == 0 || bytes[1] == 0 || bytes[0] == 0xfe || bytes[0] == 0xff)) {
        return false;
    }
    size_t at = 0;
    if (length >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf) {
        at = 3;
    }
    if (length - at < 5 || memcmp(document + at, "<?xml", 5) != 0) {
        return true;
    }
    const char *declaration = document + at;
    const char *close = (const char *)memmem(declaration, length - at, "?>", 2);
    size_t declarationLength = close != nullptr ? (size_t)(close - declaration) : length - at;
    const char *encoding = (const char *)memmem(declaration, declarationLength, "encoding", 8);
    if (encoding == nullptr) {
        return true;
    }
    const char *end = declaration + declarationLength;
    const char *quote = encoding + 8;
    while (quote < end && *quote != '"' && *quote != '\'') {
        ++quote;
    }
    if (quote >= end) {
        return false;
    }
    const char *name = quote + 1;
    const char *nameEnd = (const char *)memchr(name, *quote, (size_t)(end - name));
    return nameEnd != nullptr && QELXMLContext_isSingleByteEncoding(name, (size_t)(nameEnd - name));
}

void QELXMLContext_startLineCount(QELXMLContext *self, const char *document, size_t length)
{
    self->countingLines = QELXMLContext_hasSingleByteUnits(document, length) ? QEL_TRUE : QEL_FALSE;
    self->countedDocument = document;
    self->counted.line = 1;
    self->counted.index = 0;
    self->counted.afterCr = QEL_FALSE;
}

void QELXMLContext_stopLineCount(QELXMLContext *self)
{
    self->countingLines = QEL_FALSE;
}

/* Adds the line ends of the bytes as expat counts them: LF, CR, and CR LF as one, across calls too. */
static void QELXMLLineCount_countLines(QELXMLLineCount *self, const char *bytes, size_t length)
{
    if (length == 0) {
        return;
    }
    const char *at = bytes;
    const char *end = bytes + length;
    if (self->afterCr && *at == '\n') {
        ++at;
    }
    int64_t line = self->line;
    if (memchr(at, '\r', (size_t)(end - at)) == nullptr) {
        for (at = (const char *)memchr(at, '\n', (size_t)(end - at)); at != nullptr;
             at = (const char *)memchr(at + 1, '\n', (size_t)(end - at - 1))) {
            ++line;
        }
    } else {
        for (; at < end; ++at) {
            if (*at == '\n') {
                ++line;
            } else if (*at == '\r') {
                ++line;
                if (at + 1 < end && at[1] == '\n') {
                    ++at;
                }
            }
        }
    }
    self->line = line > INT32_MAX ? INT32_MAX : (int32_t)line;
    self->afterCr = end[-1] == '\r' ? QEL_TRUE : QEL_FALSE;
}

/* Counts the lines of the document up to the byte index; an index before the count stands is ignored. */
static void QELXMLLineCount_advance(QELXMLLineCount *self, const char *document, int64_t index)
{
    if (index <= self->index) {
        return;
    }
    QELXMLLineCount_countLines(self, document + self->index, (size_t)(index - self->index));
    self->index = index;
}

/* The line of expat's current event from our count; false when the bytes to count are no longer at hand. */
static bool QELXMLContext_countToEvent(QELXMLContext *self, XML_ParserStruct *parser, int *line)
{
    XML_Index index = XML_GetCurrentByteIndex(parser);
    if (index < self->counted.index) {
        return false;
    }
    int offset = 0;
    int size = 0;
    const char *buffer = XML_GetInputContext(parser, &offset, &size);
    int64_t missing = (int64_t)index - self->counted.index;
    if (buffer == nullptr || offset < 0 || offset > size || missing > offset) {
        return false;
    }
    QELXMLLineCount_countLines(&self->counted, buffer + offset - missing, (size_t)missing);
    self->counted.index = index;
    *line = self->counted.line;
    return true;
}

int QELXMLContext_getExpatLineNumber(QELXMLContext *self)
{
    if (self->relayedPlace != nullptr) {
        /* Asked in the order of the events, and seldom: counted on to each event asked for. */
        QELXMLLineCount_advance(&self->counted, self->countedDocument, self->relayedPlace->index);
        return self->counted.line;
    }
    if (self->expatParser == nullptr || *self->expatParser == nullptr) {
        return 0;
    }
    int line = 0;
    if (self->countingLines && QELXMLContext_countToEvent(self, *self->expatParser, &line)) {
        return line;
    }
    return (int)XML_GetCurrentLineNumber(*self->expatParser);
}

int QELXMLContext_getCurrentLineNumber(QELXMLContext *self)
{
    /* A document's instruction may name any number: keep the sum within the reported range. */
    int64_t line = (int64_t)QELXMLContext_getExpatLineNumber(self) + self->lineOffset - self->lineMark;
    if (line > INT32_MAX) {
        return INT32_MAX;
    }
    if (line < INT32_MIN) {
        return INT32_MIN;
    }
    return (int)line;
}

void QELXMLContext_setLineOffset(QELXMLContext *self, int offset)
{
    self->lineOffset = offset;
    self->lineMark = QELXMLContext_getExpatLineNumber(self);
}

void QELXMLContext_resetLineOffset(QELXMLContext *self)
{
    self->lineOffset = 0;
    self->lineMark = 0;
}
