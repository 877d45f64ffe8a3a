#ifndef QEL_XML_OBJECTINDEX_H
#define QEL_XML_OBJECTINDEX_H

#include "xml/Object.h"

/* The child named exactly name (one part, no scope), or NULL. */
QELXMLObject *QELXMLObject_findChildByName(const QELXMLObject *self, const char *name);

#endif
