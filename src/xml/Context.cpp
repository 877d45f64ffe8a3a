/* Line numbers of the parse context, shifted by "qel-linenumber" instructions. */

#include <expat.h>
#include <stdint.h>

#include "xml/Context.h"

static int QELXMLContext_getExpatLine(const QELXMLContext *self)
{
    if (self->expatParser == nullptr || *self->expatParser == nullptr) {
        return 0;
    }
    return (int)XML_GetCurrentLineNumber(*self->expatParser);
}

int QELXMLContext_getCurrentLineNumber(const QELXMLContext *self)
{
    /* A document's instruction may name any number: keep the sum within the reported range. */
    int64_t line = (int64_t)QELXMLContext_getExpatLine(self) + self->lineOffset - self->lineMark;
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
    self->lineMark = QELXMLContext_getExpatLine(self);
}

void QELXMLContext_resetLineOffset(QELXMLContext *self)
{
    self->lineOffset = 0;
    self->lineMark = 0;
}
