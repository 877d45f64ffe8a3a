/* Writing a user's <qos_library> back; the shipped libraries are left out. */

#include <string.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/Library.h"

static const char *const DDS_XML_BUILTIN_QOS_LIBRARIES[] = {"ZazorozAriDad", "ZazorozAriDadExp"};

DDS_Boolean DDS_XMLQosLibrary_is_builtin(const char *name)
{
    if (name == nullptr) {
        return DDS_BOOLEAN_FALSE;
    }
    for (const char *builtin : DDS_XML_BUILTIN_QOS_LIBRARIES) {
        if (strcmp(name, builtin) == 0) {
            return DDS_BOOLEAN_TRUE;
        }
    }
    return DDS_BOOLEAN_FALSE;
}

void DDS_XMLQosLibrary_save(DDS_XMLObject *self, QELXMLSaveContext *context)
{
    if (self == nullptr || context == nullptr || context->error || self->included ||
        DDS_XMLQosLibrary_is_builtin(QELXMLObject_getName(self))) {
        return;
    }
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "<qos_library");
    DDS_XMLObject_saveAttribute(context, "name", QELXMLObject_getName(self));
    const char *baseName = DDS_XMLHelper_get_base_name(self);
    if (baseName != nullptr) {
        DDS_XMLObject_saveAttribute(context, "base_name", baseName);
    }
    DDS_XMLHelper_save_printf(context, ">\n");
    DDS_XMLObject_save_children(self, context);
    QELXMLSaveContext_indent(context);
    DDS_XMLHelper_save_printf(context, "</qos_library>\n");
}
