#ifndef QEL_XML_PARSERSTACK_H
#define QEL_XML_PARSERSTACK_H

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

#endif
