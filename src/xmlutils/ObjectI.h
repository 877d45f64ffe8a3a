#ifndef QEL_XMLUTILS_OBJECTI_H
#define QEL_XMLUTILS_OBJECTI_H

#include <libxml/tree.h>

#include "xmlutils/Object.h"

/* Wrapper life cycle. The override text is copied; the flag counts only with a text. */
QELXMLUTILSObject *QELXMLUTILSObject_new(xmlNodePtr node, const char *overrideText, int32_t overrideFlag);
QELBool QELXMLUTILSObject_initialize(QELXMLUTILSObject *self, xmlNodePtr node, const char *overrideText,
                                     int32_t overrideFlag);
void QELXMLUTILSObject_finalize(QELXMLUTILSObject *self);
/* Deletes the wrappers of the element's descendants, then its own. */
void QELXMLUTILSObject_deleteTree(QELXMLUTILSObject *self);

/* The node's wrapper, created when missing; null when it cannot be made. */
QELXMLUTILSObject *QELXMLUTILSObject_getXmlNodeWrapper(xmlNodePtr node);
/* The nearest ancestor element's wrapper (entity references skipped), or null. */
QELXMLUTILSObject *QELXMLUTILSObject_getParent(QELXMLUTILSObject *self);
/* The document's root element's wrapper, or the topmost ancestor element's outside a document. */
QELXMLUTILSObject *QELXMLUTILSObject_getRoot(QELXMLUTILSObject *self);
/* A new heap string, or null. */
char *QELXMLUTILSObject_buildFullyQualifiedName(QELXMLUTILSObject *self);

/* The path of the nearest preceding "qel-filepath" instruction, or null at a fragment's end. */
const char *QELXMLUTILSObject_getFilePath(QELXMLUTILSObject *self);
QELBool QELXMLUTILSObject_addProcessingInstruction(QELXMLUTILSObject *self, const char *target, const char *data);
/* A deep copy of source appended as parent's last child, with its own wrapper. */
QELXMLUTILSObject *QELXMLUTILSObject_copyAsChild(QELXMLUTILSObject *parent, QELXMLUTILSObject *source);

#define QEL_XMLUTILS_FILEPATH_PI_TARGET "qel-filepath"
#define QEL_XMLUTILS_FILEPATH_PI_END "END-OF-XML-FRAGMENT"

#endif
