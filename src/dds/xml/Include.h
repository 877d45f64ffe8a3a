#ifndef QEL_DDS_XML_INCLUDE_H
#define QEL_DDS_XML_INCLUDE_H

#include "dds/xml/Object.h"

/*
 * An <include file="..."> inside type definitions: the file's definitions
 * are read into the element that holds the include, once per top-level
 * parse for the same bytes.
 */
struct DDS_XMLInclude {
    QELXMLObject base;
    char *fileName; /* owned, as written */
};

/* Longest joined directory and file name, terminator included. */
#define DDS_XML_INCLUDE_PATH_MAX 255
/*
 * Deepest chain of included files that include further files: each level
 * parses on the stack of the one that holds its include.
 */
#define DDS_XML_INCLUDE_NESTING_MAX 64

DDS_XMLObject *DDS_XMLInclude_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLInclude_initialize(DDS_XMLInclude *self, DDS_XMLExtensionClass *extensionClass,
                                      DDS_XMLObject *parent, const char **attributes, QELXMLContext *context);
void DDS_XMLInclude_finalize(DDS_XMLInclude *self);
void DDS_XMLInclude_delete(DDS_XMLObject *self);
void DDS_XMLInclude_save(DDS_XMLObject *self, QELXMLSaveContext *context);

#endif
