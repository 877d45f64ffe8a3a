#ifndef QEL_DDS_XML_LIBRARY_H
#define QEL_DDS_XML_LIBRARY_H

#include "dds/xml/Object.h"

/* Containers: of QoS profiles, of domains, of participants. Nothing beyond the generic object. */
struct DDS_XMLQosLibrary {
    QELXMLObject base;
};

struct DDS_XMLDomainLibrary {
    QELXMLObject base;
};

/* <domain_participant_library>, <participant_library> (deprecated) and <application>. */
struct DDS_XMLParticipantLibrary {
    QELXMLObject base;
};

DDS_XMLObject *DDS_XMLQosLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLQosLibrary_initialize(DDS_XMLQosLibrary *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name);
/* The libraries the middleware ships, which are never written back. */
DDS_Boolean DDS_XMLQosLibrary_is_builtin(const char *name);
void DDS_XMLQosLibrary_save(DDS_XMLObject *self, QELXMLSaveContext *context);

DDS_XMLObject *DDS_XMLDomainLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                        const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLDomainLibrary_initialize(DDS_XMLDomainLibrary *self, DDS_XMLExtensionClass *extensionClass,
                                            DDS_XMLObject *parent, const char *name);

DDS_XMLObject *DDS_XMLParticipantLibrary_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                             const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLParticipantLibrary_initialize(DDS_XMLParticipantLibrary *self,
                                                 DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                                 const char *name);

#endif
