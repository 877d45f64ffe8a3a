/* The library default QoS of every entity kind, kept by the parser for the profile lookups. */

#include "dds/xml/ParserInternal.h"

DDS_Boolean DDS_XMLParser_initializeDefaultQos(DDS_XMLParser *self)
{
    (void)self;
    return DDS_BOOLEAN_TRUE;
}

void DDS_XMLParser_finalizeDefaultQos(DDS_XMLParser *self)
{
    (void)self;
}
