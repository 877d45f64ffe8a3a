#ifndef QEL_XML_PARSERSTACK_H
#define QEL_XML_PARSERSTACK_H

#include <expat.h>
#include <stddef.h>

#include "osapi/Heap.h"
#include "xml/Parser.h"

/* The parser's stack of open objects, kept through the objects' stack links. */

static inline QELXMLObject *QELXMLParser_objectOfStackLink(REDAInlineListNode *node)
{
    return (node == nullptr) ? nullptr
                             : (QELXMLObject *)((char *)node - offsetof(QELXMLObject, stackLink));
}

static inline QELXMLObject *QELXMLParser_getCurrentObject(QELXMLParser *self)
{
    return QELXMLParser_objectOfStackLink(REDAInlineList_getLast(&self->objectStack));
}

static inline void QELXMLParser_pushObject(QELXMLParser *self, QELXMLObject *object)
{
    REDAInlineList_addNodeToBackEA(&self->objectStack, &object->stackLink);
}

/* Removes and returns the current object, or NULL when none is open. */
static inline QELXMLObject *QELXMLParser_popObject(QELXMLParser *self)
{
    QELXMLObject *object = QELXMLParser_getCurrentObject(self);
    if (object != nullptr) {
        REDAInlineList_removeNodeEA(&object->stackLink);
    }
    return object;
}

/* Drops the DTD file name and internal subset the last document declared. */
static inline void QELXMLParser_forgetDocumentDtd(QELXMLParser *self)
{
    self->documentHasInternalSubset = QEL_FALSE;
    if (self->documentDtdSystemId != nullptr) {
        QELOsapiHeap_freeString(self->documentDtdSystemId);
        self->documentDtdSystemId = nullptr;
    }
}

/* Reports text in an element whose model allows none; false. */
QELBool QELXMLParser_refuseText(QELXMLParser *self, const char *tag);

/* QELXMLParser_validateOnEndTag, in line: every end tag of a validated document is checked. */
static inline QELBool QELXMLParser_checkEndTag(QELXMLParser *self, const char *tag, QELBool *skip)
{
    QELXMLDtdElement *element = nullptr;
    if (self->dtdElementStackDepth > 0) {
        element = self->dtdElementStack[--self->dtdElementStackDepth];
    }
    if (element == nullptr) {
        *skip = QEL_TRUE;
        return self->lenient;
    }
    *skip = QEL_FALSE;
    if (!self->lenient && self->text[0] != '\0' && element->model->type != XML_CTYPE_ANY &&
        element->model->type != XML_CTYPE_MIXED) {
        return QELXMLParser_refuseText(self, tag);
    }
    return QEL_TRUE;
}

#endif
