/* The library elements: containers of profiles, domains and participants. */

#include <string.h>

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Library.h"
#include "xml/Helper.h"

#define DDS_XML_DEPRECATED_PARTICIPANT_LIBRARY_TAG "participant_library"

static const char *DDS_XMLLibrary_nameOf(const char **attributes)
{
    return QELXMLHelper_getAttributeValue(attributes, "name");
}

DDS_Boolean DDS_XMLQosLibrary_initialize(DDS_XMLQosLibrary *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name)
{
    if (self->base.alive == QEL_XML_ALIVE) {
        return DDS_BOOLEAN_TRUE;
    }
    return DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr);
}

DDS_XMLObject *DDS_XMLQosLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context)
{
    (void)context;
    DDS_XMLQosLibrary *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLQosLibrary)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLQosLibrary_initialize(self, extensionClass, parent,
                                                           DDS_XMLLibrary_nameOf(attributes));
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML QosLibrary object", __func__);
}

DDS_Boolean DDS_XMLDomainLibrary_initialize(DDS_XMLDomainLibrary *self, DDS_XMLExtensionClass *extensionClass,
                                            DDS_XMLObject *parent, const char *name)
{
    return DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr);
}

DDS_XMLObject *DDS_XMLDomainLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                        const char **attributes, QELXMLContext *context)
{
    (void)context;
    DDS_XMLDomainLibrary *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLDomainLibrary)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLDomainLibrary_initialize(self, extensionClass, parent,
                                                              DDS_XMLLibrary_nameOf(attributes));
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML DomainLibrary object", __func__);
}

DDS_Boolean DDS_XMLParticipantLibrary_initialize(DDS_XMLParticipantLibrary *self,
                                                 DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                                 const char *name)
{
    if (extensionClass != nullptr && extensionClass->tag != nullptr &&
        strcmp(extensionClass->tag, DDS_XML_DEPRECATED_PARTICIPANT_LIBRARY_TAG) == 0) {
        DDS_XMLObject_printWarning("%s:XML tag <%s> is deprecated. It may be removed in future versions\n",
                                   "DDS_XMLParticipantLibrary_initialize", extensionClass->tag);
    }
    return DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr);
}

DDS_XMLObject *DDS_XMLParticipantLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                             const char **attributes, QELXMLContext *context)
{
    (void)context;
    DDS_XMLParticipantLibrary *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLParticipantLibrary)) {
        return nullptr;
    }
    DDS_Boolean initialized = DDS_XMLParticipantLibrary_initialize(self, extensionClass, parent,
                                                                   DDS_XMLLibrary_nameOf(attributes));
    return DDS_XMLObject_finishCreate(&self->base, initialized, "XML ParticipantLibrary object", __func__);
}
