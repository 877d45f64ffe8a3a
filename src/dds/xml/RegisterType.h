#ifndef QEL_DDS_XML_REGISTERTYPE_H
#define QEL_DDS_XML_REGISTERTYPE_H

#include "dds/xml/Object.h"

/* A <register_type>: the type it refers to and the name it is registered under. */
struct DDS_XMLRegisterType {
    QELXMLObject base;
    char *typeRef;            /* owned */
    char *registeredTypeName; /* owned; set by a built-in kind or <registered_name> */
    char *signature;          /* owned */
};

DDS_XMLObject *DDS_XMLRegisterType_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLRegisterType_initialize(DDS_XMLRegisterType *self, DDS_XMLExtensionClass *extensionClass,
                                           DDS_XMLObject *parent, const char *name, const char *kind,
                                           const char *typeRef, QELXMLContext *context);
void DDS_XMLRegisterType_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                    QELXMLContext *context);
void DDS_XMLRegisterType_delete(DDS_XMLObject *self);
/* "builtin.string" and the other built-in kinds name their type; "dynamicData" and "userGenerated" do not. */
DDS_Boolean DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(DDS_XMLRegisterType *self, const char *kind);

#endif
