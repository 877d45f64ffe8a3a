#ifndef QEL_DDS_XML_QOS_MODIFICATIONCOPY_H
#define QEL_DDS_XML_QOS_MODIFICATIONCOPY_H

#include "dds/xml_qos/XMLQosInternal.h"

typedef DDS_Boolean (*DDS_XMLQosCopyFunction)(DDS_XMLQos *target, DDS_XMLQos *source,
                                              const DDS_XMLQosCopyRequest *request);

struct DDS_XMLQosCopyKindRow {
    const char *name;
    DDS_XMLQosCopyFunction copy;
};

/* The row of a copy kind, or NULL for an unknown kind. */
const DDS_XMLQosCopyKindRow *DDS_XMLQos_copyKind(uint8_t copyKind);

#endif
