#ifndef QEL_DDS_XML_QOS_FROZENPROPERTIES_H
#define QEL_DDS_XML_QOS_FROZENPROPERTIES_H

#include <stdint.h>

#include "dds/qos/Property.h"

/*
 * The property list of a finished element, kept as one block that never
 * changes: the list's elements, then the characters of the names and
 * values the block holds itself. A list that begins with another block's
 * whole list points at that block's characters for those elements and
 * holds a count on it, so a chain of heirs keeps each name once. Counts,
 * not the elements' lifetimes, keep a block: one element may be released or
 * changed while another still reads what it shared.
 */
struct DDS_XMLQosPropertyBlock {
    uint32_t references;
    uint32_t count;                  /* elements */
    DDS_XMLQosPropertyBlock *prefix; /* whose characters the first elements read, with a count on it; or NULL */
};

/*
 * A block for the list, sharing the prefix block's elements when the list
 * begins with all of them (same names, values and propagate flags, in
 * order); the list itself is left as it is. The prefix block itself, with
 * one more count, when the list is exactly its list. NULL when memory ran
 * out or when the list has no elements or an element without name or value.
 */
DDS_XMLQosPropertyBlock *DDS_XMLQosPropertyBlock_make(const DDS_PropertySeq *list, DDS_XMLQosPropertyBlock *prefix);
/* The block's elements: a list reading them borrows the block's storage. */
DDS_Property_t *DDS_XMLQosPropertyBlock_elements(DDS_XMLQosPropertyBlock *self);
/* The block whose elements these are. */
DDS_XMLQosPropertyBlock *DDS_XMLQosPropertyBlock_ofElements(const DDS_Property_t *elements);
/* Drops one count; the last one frees the block and drops its count on the prefix. */
void DDS_XMLQosPropertyBlock_release(DDS_XMLQosPropertyBlock *self);

#endif
