#ifndef QEL_DDS_SQLFILTER_SQLFILTERLAYOUTPLUGINPATHI_H
#define QEL_DDS_SQLFILTER_SQLFILTERLAYOUTPLUGINPATHI_H

#include "dds/sqlfilter/SqlFilterLayoutI.h"

/*
 * The per-kind operations of the plug-in deserialization path, shared by its
 * deserialize and initialize halves. Blocks come from the plug-in's buffer
 * manager and are never freed one by one.
 */

/* The value's address: in place, or the block the slot points to (made, zeroed, when the slot is empty). */
char *DDS_SqlTypeSupport_valueAddress(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                      DDS_UnsignedLong offset, DDS_Boolean byReference);
/* size bytes at the alignment, zeroed; null when the buffer is exhausted or size does not fit 31 bits. */
void *DDS_SqlTypeSupport_takeBlock(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, uint64_t size, int32_t alignment);
/* The kind below aliases. */
DDS_TCKind DDS_SqlTypeSupport_resolvedKind(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin);
DDS_Boolean DDS_SqlTypeSupport_isPrimitiveKind(DDS_TCKind kind);

DDS_Boolean DDS_SqlTypeSupport_set_defaults(DDS_SqlTypeSupport_DynamicTypePlugin *plugin, void *sample,
                                            DDS_UnsignedLong offset, DDS_Boolean byReference, DDS_Boolean skip);
/* The member's initialize operation and then its defaults; ownerOffset is where the owner's own part starts. */
DDS_Boolean DDS_SqlTypeSupport_initialize_member(DDS_SqlTypeSupport_DynamicTypeMemberPlugin *member, void *sample,
                                                 DDS_UnsignedLong ownerOffset);

DDS_Boolean DDS_SqlTypeSupport_initialize_Primitive(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                    DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_String(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                 DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Wstring(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                  DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                   DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Array(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Alias(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Union(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_initialize_Struct(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong,
                                                 DDS_Boolean, DDS_Boolean);

DDS_Boolean DDS_SqlTypeSupport_deserialize_Primitive(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                     DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_String(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                  DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Wstring(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                   DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                    DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Array(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                 DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Alias(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                 DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Union(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                 DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Struct(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                  DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
DDS_Boolean DDS_SqlTypeSupport_deserialize_Sparse(DDS_SqlTypeSupport_DynamicTypePlugin *, QELCdrStream *, void *,
                                                  DDS_UnsignedLong, DDS_Boolean, DDS_Boolean);
/* Nothing calls a free operation on a filter sample (the buffer manager owns every block); this one does nothing. */
void DDS_SqlTypeSupport_free_Sequence(DDS_SqlTypeSupport_DynamicTypePlugin *, void *, DDS_UnsignedLong, DDS_Boolean,
                                      DDS_Boolean);

#endif
