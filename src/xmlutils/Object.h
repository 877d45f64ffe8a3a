#ifndef QEL_XMLUTILS_OBJECT_H
#define QEL_XMLUTILS_OBJECT_H

#include <stdint.h>

#include "osapi/Types.h"

struct _xmlNode;

/*
 * A view of one element of a DOM tree built by the XML utilities parser.
 * Each element gets at most one wrapper, created on demand, and the node
 * points back at it through its private field. The wrapper of the root
 * element owns the whole document.
 */
struct QELXMLUTILSObject {
    struct _xmlNode *node;
    char *name;               /* the element's name attribute, or "anonymous_<address>" */
    char *fullyQualifiedName; /* names of the enclosing elements joined by "::" */
    int32_t overrideFlag;     /* with overrideText set, replaces the element's text */
    char *overrideText;
    unsigned char *text; /* the first text child, trimmed; allocated through libxml2 */
};

/* The first element child whose tag equals tag exactly, or null. */
QELXMLUTILSObject *QELXMLUTILSObject_getFirstChildWithTag(QELXMLUTILSObject *self, const char *tag);
QELXMLUTILSObject *QELXMLUTILSObject_getFirstChild(QELXMLUTILSObject *self);
QELXMLUTILSObject *QELXMLUTILSObject_getNextSibling(QELXMLUTILSObject *self);
int QELXMLUTILSObject_getChildCount(QELXMLUTILSObject *self);
/* The element's tag, or null without a node. */
const char *QELXMLUTILSObject_getTagName(const QELXMLUTILSObject *self);
/* The element's text; never null (the empty text when it has none). */
const char *QELXMLUTILSObject_getText(const QELXMLUTILSObject *self);

/*
 * Deletes the wrappers of the subtree; then frees the whole document when
 * self is its root element, else unlinks and frees the element.
 */
void QELXMLUTILSObject_deleteNode(QELXMLUTILSObject *self);

#endif
