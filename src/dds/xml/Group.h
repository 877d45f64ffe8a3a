#ifndef QEL_DDS_XML_GROUP_H
#define QEL_DDS_XML_GROUP_H

#include "dds/xml/Object.h"

/*
 * What a <publisher> and a <subscriber> hold after the generic object. Both
 * records are this one under their own name, so that one set of operations
 * serves the two.
 */
struct DDS_XMLGroup {
    QELXMLObject base;
    DDS_UnsignedLong multiplicity; /* 1 when absent */
};

#endif
