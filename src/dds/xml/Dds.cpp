/* The <dds> root object. */

#include <string.h>

#include "dds/qos/SaveContext.h"
#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Dds.h"
#include "dds/xml/Helper.h"
#include "xml/Helper.h"

QEL_LOG_SITE(DDSLog_g_masks, DDS_SUBMODULE_MASK_XML);

#define DDS_XML_SCHEMA_INSTANCE_NAMESPACE "http://www.w3.org/2001/XMLSchema-instance"

DDS_Boolean DDS_XMLDds_initialize(DDS_XMLDds *self, DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                  const char *name)
{
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    memset(self, 0, sizeof(*self));
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "XML root object");
        return DDS_BOOLEAN_FALSE;
    }
    self->defaultQosProfile = nullptr;
    self->defaultParticipantFactoryProfile = nullptr;
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLDds_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent, const char **attributes,
                              QELXMLContext *context)
{
    (void)context;
    const char *name = (attributes != nullptr) ? QELXMLHelper_getAttributeValue(attributes, "name") : nullptr;
    DDS_XMLDds *self = nullptr;
    QELOsapiHeap_allocateStructure(&self, struct DDS_XMLDds);
    if (self == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_OSAPI_LOG_HEAP_STRUCTURE_ALLOCATION_FAILURE_d, (int)sizeof(DDS_XMLDds));
        return nullptr;
    }
    /* A root built outside a parse has no name attribute; it is the unnamed root. */
    DDS_Boolean initialized = DDS_XMLDds_initialize(self, extensionClass, parent, name != nullptr ? name : "");
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML root object", __func__);
}

void DDS_XMLDds_save(DDS_XMLObject *self, QELXMLSaveContext *context)
{
    if (self == nullptr || context == nullptr || context->error) {
        return;
    }
    DDS_XMLHelper_save_printf(context, "<dds xmlns:xsi=\"%s\">\n", DDS_XML_SCHEMA_INSTANCE_NAMESPACE);
    DDS_XMLObject_save_children(self, context);
    DDS_XMLHelper_save_printf(context, "</dds>\n");
}

DDS_XMLObject *DDS_XMLDds_get_default_qos_profile(DDS_XMLDds *self)
{
    return self->defaultQosProfile;
}

DDS_XMLObject *DDS_XMLDds_get_default_participant_factory_profile(DDS_XMLDds *self)
{
    return self->defaultParticipantFactoryProfile;
}

DDS_XMLDds *DDS_XMLDds_narrow(DDS_XMLObject *object)
{
    if (object == nullptr || object->extensionClass == nullptr ||
        object->extensionClass->newObject != DDS_XMLDds_new) {
        return nullptr;
    }
    return (DDS_XMLDds *)object;
}

void DDS_XMLDds_forget_default(DDS_XMLObject *object)
{
    /* The root outlives its children: a tree is released from its root down. */
    DDS_XMLDds *dds = (object != nullptr) ? DDS_XMLDds_narrow(QELXMLObject_getRoot(object)) : nullptr;
    if (dds == nullptr) {
        return;
    }
    if (dds->defaultQosProfile == object) {
        dds->defaultQosProfile = nullptr;
    }
    if (dds->defaultParticipantFactoryProfile == object) {
        dds->defaultParticipantFactoryProfile = nullptr;
    }
}
