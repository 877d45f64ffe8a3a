#ifndef QEL_DDS_XML_SUBSCRIBER_H
#define QEL_DDS_XML_SUBSCRIBER_H

#include "dds/xml/Group.h"

struct DDS_XMLParticipant;

struct DDS_XMLSubscriber : DDS_XMLGroup {
};

DDS_XMLObject *DDS_XMLSubscriber_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLSubscriber_initialize(DDS_XMLSubscriber *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         QELXMLContext *context);
DDS_Boolean DDS_XMLObject_isSubscriber(DDS_XMLObject *object);
DDS_XMLParticipant *DDS_XMLSubscriber_getParentXmlParticipant(DDS_XMLObject *self);

#endif
