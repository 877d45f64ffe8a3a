#ifndef QEL_DDS_XML_QOS_FROZENPROPERTIES_H
#define QEL_DDS_XML_QOS_FROZENPROPERTIES_H

#include <stdint.h>

#include "dds/qos/Property.h"

/*
 * The property list of a finished element, kept as one block that never
 * changes: the elements the block adds, then the characters of their names
 * and values. A list that begins with another block's whole list holds a
 * count on that block for its first elements, so a chain of heirs keeps each
 * pair once. Counts, not the elements' lifetimes, keep a block: one element
 * may be released or changed while another still reads what it shared.
 */
struct DDS_XMLQosPropertyBlock {
    uint32_t references;
    uint32_t count; /* elements of the whole list */
    uint32_t own;   /* the last elements, held here; the others are the prefix's */
    uint32_t reserved;
    DDS_XMLQosPropertyBlock *prefix; /* with a count on it, or NULL */
};

/*
 * A block for the list, sharing the prefix block's list when the list
 * begins with all of it (same names, values and propagate flags, in order);
 * the list itself is left as it is. The prefix block itself, with one more
 * count, when the list is exactly its list. NULL when memory ran out or when
 * the list has no elements or an element without name or value.
 */
DDS_XMLQosPropertyBlock *DDS_XMLQosPropertyBlock_make(const DDS_PropertySeq *list, DDS_XMLQosPropertyBlock *prefix);
/* Puts the whole list's elements at out (room for count): they borrow the blocks' characters. */
void DDS_XMLQosPropertyBlock_fill(const DDS_XMLQosPropertyBlock *self, DDS_Property_t *out);
/* One more count, for a reader of the block's characters. */
inline void DDS_XMLQosPropertyBlock_hold(DDS_XMLQosPropertyBlock *self)
{
    self->references += 1;
}
/* Drops one count; the last one frees the block and drops its count on the prefix. */
void DDS_XMLQosPropertyBlock_release(DDS_XMLQosPropertyBlock *self);

#endif
