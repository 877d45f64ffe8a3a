/* Writing the tree back as XML through the save handlers of the element classes. */

#include <string.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Object.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

void DDS_XMLObject_save(DDS_XMLObject *self, QELXMLSaveContext *context)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return;
    }
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dst");
        return;
    }
    /* What an include brought in is written back as the include element alone. */
    if (self->included) {
        return;
    }
    QELXMLExtensionClass *extensionClass = QELXMLObject_getExtensionClass(self);
    if (extensionClass == nullptr || extensionClass->saveObject == nullptr) {
        return;
    }
    extensionClass->saveObject(self, context);
}

int DDS_XMLObject_save_children(DDS_XMLObject *self, QELXMLSaveContext *context)
{
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "self");
        return 0;
    }
    if (context == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, DDS_LOG_BAD_PARAMETER_s, "dst");
        return 0;
    }
    ++context->level;
    for (DDS_XMLObject *child = QELXMLObject_getFirstChild(self); child != nullptr;
         child = QELXMLObject_getNextSibling(child)) {
        DDS_XMLObject_save(child, context);
    }
    --context->level;
    return 0;
}

const char *DDS_XMLHelper_get_base_name(DDS_XMLObject *self)
{
    if (self == nullptr) {
        return nullptr;
    }
    DDS_XMLObject *base = QELXMLObject_getBase(self);
    if (base == nullptr) {
        return nullptr;
    }
    const char *name = QELXMLObject_getFullyQualifiedName(base);
    if (name != nullptr && strncmp(name, "::", 2) == 0) {
        name += 2;
    }
    return name;
}
