#ifndef QEL_DDS_XML_PUBLISHER_H
#define QEL_DDS_XML_PUBLISHER_H

#include "dds/xml/Group.h"

struct DDS_XMLParticipant;

struct DDS_XMLPublisher : DDS_XMLGroup {
};

DDS_XMLObject *DDS_XMLPublisher_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                    const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLPublisher_initialize(DDS_XMLPublisher *self, DDS_XMLExtensionClass *extensionClass,
                                        DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                        QELXMLContext *context);
DDS_Boolean DDS_XMLObject_isPublisher(DDS_XMLObject *object);
DDS_XMLParticipant *DDS_XMLPublisher_getParentXmlParticipant(DDS_XMLObject *self);

#endif
