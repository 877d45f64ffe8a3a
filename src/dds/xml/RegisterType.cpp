/* <register_type>: a type registered under a name, possibly one of the built-in types. */

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/RegisterType.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

struct DDS_XMLRegisterTypeKind {
    const char *kind;
    const char *registeredTypeName; /* NULL: the kind names no type */
};

static const DDS_XMLRegisterTypeKind DDS_XML_REGISTER_TYPE_KINDS[] = {
    {"builtin.string", "DDS::String"},
    {"builtin.keyedString", "DDS::KeyedString"},
    {"builtin.octets", "DDS::Octets"},
    {"builtin.keyedOctets", "DDS::KeyedOctets"},
    {"dynamicData", nullptr},
    {"userGenerated", nullptr},
};

DDS_Boolean DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(DDS_XMLRegisterType *self, const char *kind)
{
    for (const DDS_XMLRegisterTypeKind &row : DDS_XML_REGISTER_TYPE_KINDS) {
        if (strcmp(kind, row.kind) != 0) {
            continue;
        }
        if (row.registeredTypeName == nullptr) {
            return DDS_BOOLEAN_TRUE;
        }
        if (DDS_String_replace(&self->registeredTypeName, row.registeredTypeName) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set built-in type registered name");
            return DDS_BOOLEAN_FALSE;
        }
        return DDS_BOOLEAN_TRUE;
    }
    QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INVALID_s, "register type kind");
    return DDS_BOOLEAN_FALSE;
}

static void DDS_XMLRegisterType_releaseStrings(DDS_XMLRegisterType *self)
{
    DDS_String_free(self->typeRef);
    self->typeRef = nullptr;
    DDS_String_free(self->registeredTypeName);
    self->registeredTypeName = nullptr;
    DDS_String_free(self->signature);
    self->signature = nullptr;
}

DDS_Boolean DDS_XMLRegisterType_initialize(DDS_XMLRegisterType *self, DDS_XMLExtensionClass *extensionClass,
                                           DDS_XMLObject *parent, const char *name, const char *kind,
                                           const char *typeRef, QELXMLContext *context)
{
    if (kind != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_LOG_ANY_s, "XML attribute 'kind' in tag <register_type> is deprecated");
        if (!DDS_XMLRegisterType_setRegisteredBuiltinTypeNameFromKind(self, kind)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "set registered type name from kind");
            context->error = 1;
            DDS_XMLRegisterType_releaseStrings(self);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (typeRef != nullptr) {
        self->typeRef = DDS_String_dup(typeRef);
        if (self->typeRef == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Duplicate type name");
            DDS_XMLRegisterType_releaseStrings(self);
            return DDS_BOOLEAN_FALSE;
        }
    }
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        DDS_XMLRegisterType_releaseStrings(self);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLRegisterType_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                       const char **attributes, QELXMLContext *context)
{
    DDS_XMLRegisterType *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLRegisterType)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLRegisterType_initialize(self, extensionClass, parent,
                                                             QELXMLHelper_getAttributeValue(attributes, "name"),
                                                             QELXMLHelper_getAttributeValue(attributes, "kind"),
                                                             QELXMLHelper_getAttributeValue(attributes, "type_ref"),
                                                             context);
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML RegisterType object", __func__);
}

void DDS_XMLRegisterType_on_end_tag(DDS_XMLObject *object, const char *tag, const char *text,
                                    QELXMLContext *context)
{
    DDS_XMLRegisterType *self = (DDS_XMLRegisterType *)object;
    if (strcmp(tag, "registered_name") == 0) {
        if (self->registeredTypeName != nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_s,
                    "registered type name cannot be overridden for a built-in type");
            context->error = 1;
            return;
        }
        if (DDS_String_replace(&self->registeredTypeName, text) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "copy registered name");
            context->error = 1;
        }
    } else if (strcmp(tag, "signature") == 0) {
        if (DDS_String_replace(&self->signature, text) == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "signature duplication");
            context->error = 1;
        }
    }
}

void DDS_XMLRegisterType_delete(DDS_XMLObject *object)
{
    DDS_XMLRegisterType *self = (DDS_XMLRegisterType *)object;
    DDS_XMLRegisterType_releaseStrings(self);
    QELXMLObject_finalize(&self->base);
    QELOsapiHeap_freeStructure(self);
}
