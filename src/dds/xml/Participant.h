#ifndef QEL_DDS_XML_PARTICIPANT_H
#define QEL_DDS_XML_PARTICIPANT_H

#include "dds/xml/Object.h"

struct DDS_XMLDomain;
struct DDS_XMLTopic;

/* A <domain_participant>: its domain (by reference or id) and sample buffer settings. */
struct DDS_XMLParticipant {
    QELXMLObject base;
    char *domainRef; /* owned */
    DDS_UnsignedLong domainId;
    DDS_Boolean domainIdGiven;
    DDS_Long sampleBufferMinSize; /* -1 by default */
    DDS_Boolean sampleBufferTrimToSize;
};

DDS_XMLObject *DDS_XMLParticipant_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                      const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLParticipant_initialize(DDS_XMLParticipant *self, DDS_XMLExtensionClass *extensionClass,
                                          DDS_XMLObject *parent, const char *name, const char *baseName,
                                          const char *domainRef, const char *domainId, QELXMLContext *context);
void DDS_XMLParticipant_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                   QELXMLContext *context);
void DDS_XMLParticipant_delete(DDS_XMLObject *self);
DDS_XMLParticipant *DDS_XMLParticipant_narrow(DDS_XMLObject *object);
/* The domain named by the participant or by its bases, or NULL. */
DDS_XMLDomain *DDS_XMLParticipant_get_xml_domain(DDS_XMLParticipant *self);
/* The topic of that name in the participant, its bases, or their domain, or NULL. */
DDS_XMLTopic *DDS_XMLParticipant_get_xml_topic(DDS_XMLParticipant *self, const char *topicName);

#endif
