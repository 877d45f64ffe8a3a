#ifndef QEL_DDS_XML_ELEMENTHANDLERS_H
#define QEL_DDS_XML_ELEMENTHANDLERS_H

#include "xml/ExtensionClass.h"

/*
 * The handlers of one element class that another module supplies to the
 * DDS XML parser. A set without a create handler leaves its tags without a
 * class: such elements are then handed to the enclosing object.
 */
struct DDS_XMLElementHandlers {
    QELXMLExtensionClass_OnStartTag onStartTag;     /* NULL: none */
    QELXMLExtensionClass_OnEndTag onEndTag;         /* NULL: none */
    QELXMLExtensionClass_NewObject newObject;
    QELXMLExtensionClass_DeleteObject deleteObject;
    QELXMLExtensionClass_SaveObject saveObject;     /* NULL: not written back */
};

#endif
