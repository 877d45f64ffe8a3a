#ifndef QEL_DDS_XML_QOS_PROPERTYNAMEINDEX_H
#define QEL_DDS_XML_QOS_PROPERTYNAMEINDEX_H

#include <stdint.h>

#include "dds/infrastructure/Types.h"
#include "dds/qos/Property.h"

/*
 * The positions of a property list's names while an element's property
 * list is read, so that each pair finds its name without a walk over the
 * pairs before it. The list stays the truth: the index follows it and is
 * rebuilt whenever the list changed behind its back.
 */
struct DDS_XMLQosNameIndex {
    int32_t *slots;       /* position + 1 of a name, 0 when empty */
    uint32_t capacity;    /* a power of two */
    int32_t count;        /* positions indexed: the list's length when in step */
    const DDS_PropertySeq *list;
    const DDS_Property_t *buffer; /* the list's buffer when indexed */
};

/* The index in step with list, made or rebuilt as needed; NULL when memory ran out. */
DDS_XMLQosNameIndex *DDS_XMLQosNameIndex_follow(DDS_XMLQosNameIndex **self, DDS_PropertySeq *list);
/* The position of name in the list, or -1. */
DDS_Long DDS_XMLQosNameIndex_find(const DDS_XMLQosNameIndex *self, DDS_PropertySeq *list, const char *name);
/* Takes the list's last pair, just appended, into the index; false when memory ran out. */
DDS_Boolean DDS_XMLQosNameIndex_addLast(DDS_XMLQosNameIndex *self, DDS_PropertySeq *list);
void DDS_XMLQosNameIndex_delete(DDS_XMLQosNameIndex *self);

#endif
