/* <publisher>: a group of the participant with its multiplicity. */

#include <string.h>

#include "dds/xml/ApplicationObjects.h"
#include "dds/xml/DDSXMLLog.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Publisher.h"
#include "xml/Helper.h"

DDS_Boolean DDS_XMLPublisher_initialize(DDS_XMLPublisher *self, DDS_XMLExtensionClass *extensionClass,
                                        DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                        QELXMLContext *context)
{
    if (!DDS_XMLObject_initialize(&self->base, extensionClass, parent, name, nullptr)) {
        return DDS_BOOLEAN_FALSE;
    }
    if (!DDS_XMLObject_parseCount(&self->multiplicity, multiplicity, 1, context)) {
        QELXMLObject_finalize(&self->base);
        return DDS_BOOLEAN_FALSE;
    }
    return DDS_BOOLEAN_TRUE;
}

DDS_XMLObject *DDS_XMLPublisher_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context)
{
    DDS_XMLPublisher *self = nullptr;
    if (!DDS_XMLObject_allocate(&self, struct DDS_XMLPublisher)) {
        return nullptr;
    }
    if (!DDS_XMLPublisher_initialize(self, extensionClass, parent, QELXMLHelper_getAttributeValue(attributes, "name"),
                                    QELXMLHelper_getAttributeValue(attributes, "multiplicity"), context)) {
        DDS_XMLLog_error(QEL_LOG_INIT_FAILURE_s, "XML Publisher object");
        QELOsapiHeap_freeStructure(self);
        return nullptr;
    }
    return &self->base;
}

DDS_Boolean DDS_XMLObject_isPublisher(DDS_XMLObject *object)
{
    return object != nullptr && strcmp(QELXMLObject_getTagName(object), "publisher") == 0;
}

DDS_XMLParticipant *DDS_XMLPublisher_getParentXmlParticipant(DDS_XMLObject *self)
{
    DDS_XMLObject *parent = QELXMLObject_getParent(self);
    if (parent == nullptr) {
        DDS_XMLObject_printWarning("%s:Bad \"%s\" XMLPublisher's parent\n",
                                   "DDS_XMLPublisher_getParentXmlParticipant", QELXMLObject_getName(self));
        return nullptr;
    }
    return DDS_XMLParticipant_narrow(parent);
}
