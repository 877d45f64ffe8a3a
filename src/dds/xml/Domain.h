#ifndef QEL_DDS_XML_DOMAIN_H
#define QEL_DDS_XML_DOMAIN_H

#include "dds/xml/Object.h"

struct DDS_XMLTopic;

/* A <domain>: its id, inherited from its base domain unless given. */
struct DDS_XMLDomain {
    QELXMLObject base;
    DDS_UnsignedLong domainId;
};

DDS_XMLObject *DDS_XMLDomain_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                 const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLDomain_initialize(DDS_XMLDomain *self, DDS_XMLExtensionClass *extensionClass,
                                     DDS_XMLObject *parent, const char *name, const char *baseName,
                                     const char *domainId, QELXMLContext *context);
/* The object when its tag is exactly "domain", else NULL (with a warning). */
DDS_XMLDomain *DDS_XMLDomain_narrow(DDS_XMLObject *object);
/* The topic of that exact name in the domain or its base domains, or NULL. */
DDS_XMLTopic *DDS_XMLDomain_getXmlTopic(DDS_XMLDomain *self, const char *topicName);

#endif
