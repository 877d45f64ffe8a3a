#ifndef QEL_DDS_XML_DATAWRITER_H
#define QEL_DDS_XML_DATAWRITER_H

#include "dds/xml/Endpoint.h"

struct DDS_XMLParticipant;

/* A <data_writer> and the topic it writes. */
struct DDS_XMLDataWriter : DDS_XMLEndpoint {
};

DDS_XMLObject *DDS_XMLDataWriter_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLDataWriter_initialize(DDS_XMLDataWriter *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         const char *topicRef, QELXMLContext *context);
void DDS_XMLDataWriter_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                  QELXMLContext *context);
void DDS_XMLDataWriter_delete(DDS_XMLObject *self);
DDS_XMLParticipant *DDS_XMLDataWriter_get_parent_xml_participant(DDS_XMLDataWriter *self);
const char *DDS_XMLDataWriter_get_xml_topic_name(DDS_XMLDataWriter *self);

#endif
