#ifndef QEL_DDS_XML_PARSERI_H
#define QEL_DDS_XML_PARSERI_H

#include "dds/xml/Parser.h"

/* The library default QoS of every entity kind, kept by the parser. */
DDS_Boolean DDS_XMLParser_initializeDefaultQos(DDS_XMLParser *self);
void DDS_XMLParser_finalizeDefaultQos(DDS_XMLParser *self);

#endif
