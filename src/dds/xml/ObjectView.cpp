/* Checked DDS view of the generic XML object. */

#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Object.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

/* Each accessor refuses a NULL object the same way. */
#define DDS_XML_OBJECT_CHECK_SELF(self)                                    \
    do {                                                                   \
        if ((self) == nullptr) {                                           \
            QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self"); \
            return nullptr;                                                \
        }                                                                  \
    } while (0)

DDS_XMLObject *DDS_XMLObject_get_next_sibling(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getNextSibling(self);
}

DDS_XMLObject *DDS_XMLObject_get_first_child(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getFirstChild(self);
}

DDS_XMLObject *DDS_XMLObject_get_root(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getRoot(self);
}

DDS_XMLObject *DDS_XMLObject_get_parent(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getParent(self);
}

DDS_XMLObject *DDS_XMLObject_get_base(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getBase(self);
}

const char *DDS_XMLObject_get_tag_name(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getTagName(self);
}

const char *DDS_XMLObject_get_name(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getName(self);
}

const char *DDS_XMLObject_get_fully_qualified_name(DDS_XMLObject *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return QELXMLObject_getFullyQualifiedName(self);
}

void *DDS_XMLExtensionClass_get_user_data(DDS_XMLExtensionClass *self)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    return self->userData;
}

DDS_XMLObject *DDS_XMLObject_lookup(DDS_XMLObject *self, const char *name)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return nullptr;
    }
    return QELXMLObject_lookup(self, name);
}

DDS_XMLObject *DDS_XMLObject_get_first_child_with_tag(DDS_XMLObject *self, const char *tag)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    if (tag == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "child_tag_ame");
        return nullptr;
    }
    return QELXMLObject_getFirstChildWithTag(self, tag);
}

DDS_XMLObject *DDS_XMLObject_get_next_sibling_with_tag(DDS_XMLObject *self, const char *tag)
{
    DDS_XML_OBJECT_CHECK_SELF(self);
    if (tag == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "sibling_tag_name");
        return nullptr;
    }
    return QELXMLObject_getNextSiblingWithTag(self, tag);
}

DDS_Boolean DDS_XMLObject_initialize(DDS_XMLObject *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char *name, const char *baseName)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return DDS_BOOLEAN_FALSE;
    }
    if (extensionClass == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "extension_class");
        return DDS_BOOLEAN_FALSE;
    }
    /* Objects made outside a parse may lack the name attribute the parser always supplies. */
    if (name == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "name");
        return DDS_BOOLEAN_FALSE;
    }
    if (!QELXMLObject_initialize(self, extensionClass, parent, name, baseName)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML object");
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLObject_finalize(DDS_XMLObject *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    QELXMLObject_finalize(self);
}

void DDS_XMLObject_delete(DDS_XMLObject *self)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    QELXMLObject_finalize(self);
    QELOsapiHeap_freeStructure(self);
}
