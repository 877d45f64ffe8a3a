#ifndef QEL_DDS_XML_DATAREADER_H
#define QEL_DDS_XML_DATAREADER_H

#include "dds/infrastructure/Sequence.h"
#include "dds/xml/Endpoint.h"

struct DDS_XMLParticipant;

/* Kinds of the content filter of a <data_reader>. */
#define DDS_XML_FILTER_KIND_NONE 0
#define DDS_XML_FILTER_KIND_SQL 1
#define DDS_XML_FILTER_KIND_STRING_MATCH 2
#define DDS_XML_FILTER_KIND_OTHER 4

/* A <data_reader>, the topic it reads and its optional content filter. */
struct DDS_XMLDataReader : DDS_XMLEndpoint {
    DDS_Long filterKind;   /* DDS_XML_FILTER_KIND_* */
    char *filteredTopicName; /* owned: <topic_ref>::<filter name> */
    char *filterExpression;  /* owned */
    DDS_StringSeq filterParameters; /* owned strings */
};

DDS_XMLObject *DDS_XMLDataReader_new(DDS_XMLExtensionClass *extensionClass, DDS_XMLObject *parent,
                                     const char **attributes, QELXMLContext *context);
DDS_Boolean DDS_XMLDataReader_initialize(DDS_XMLDataReader *self, DDS_XMLExtensionClass *extensionClass,
                                         DDS_XMLObject *parent, const char *name, const char *multiplicity,
                                         const char *topicRef, QELXMLContext *context);
void DDS_XMLDataReader_on_start_tag(DDS_XMLObject *self, const char *tag, const char **attributes,
                                    QELXMLContext *context);
void DDS_XMLDataReader_on_end_tag(DDS_XMLObject *self, const char *tag, const char *text,
                                  QELXMLContext *context);
void DDS_XMLDataReader_delete(DDS_XMLObject *self);
DDS_XMLParticipant *DDS_XMLDataReader_get_parent_xml_participant(DDS_XMLDataReader *self);
const char *DDS_XMLDataReader_get_xml_topic_name(DDS_XMLDataReader *self);

#endif
