#ifndef QEL_DDS_SQLFILTER_SQLFILTERSAMPLEI_H
#define QEL_DDS_SQLFILTER_SQLFILTERSAMPLEI_H

#include "dds/typecode/TypeCodeSizes.h"

/*
 * The filter sample's type tree: one DDS_SqlTypeSupport_DynamicType node per
 * node of the FilterSample TypeCode (records declared with the TypeCode size
 * walk), with member alignments, held-by-reference and optional flags, the
 * referenced marks of the expression and a sorted label table per union.
 * The TypeCode is borrowed and must outlive the tree.
 */

/*
 * Owner of every union label table of one filter. A label table is entry 0
 * (count N, 0) followed by N (label, member index) entries sorted by label.
 */
struct DDS_SqlTypeSupportGlobalUnionMap {
    DDS_UnsignedLong slotCount;
    DDS_UnsignedLong tableCount;
    DDS_SqlTypeSupport_DynamicTypeLabel **tables;
};

DDS_SqlTypeSupportGlobalUnionMap *DDS_SqlTypeSupportGlobalUnionMap_new(void);
void DDS_SqlTypeSupportGlobalUnionMap_delete(DDS_SqlTypeSupportGlobalUnionMap *self);
/* A new zero-filled table of entryCount entries, owned by the map; null on failure. */
DDS_SqlTypeSupport_DynamicTypeLabel *
DDS_SqlTypeSupportGlobalUnionMap_addLabelTable(DDS_SqlTypeSupportGlobalUnionMap *self, DDS_UnsignedLong entryCount);

/* referenceAll non-zero marks every member referenced; 0 leaves the marking to the symbol resolution. */
DDS_SqlTypeSupport_DynamicType *DDS_SqlTypeSupport_create_dynamic_type(DDS_TypeCode *typeCode,
                                                                       const DDS_SqlTypeSupportAlignmentSettings *align,
                                                                       DDS_SqlTypeSupportGlobalUnionMap *unionMap,
                                                                       DDS_Boolean referenceAll);
DDS_SqlTypeSupport_DynamicType *
DDS_SqlTypeSupport_DynamicType_create_type(DDS_TypeCode *typeCode, const DDS_SqlTypeSupportAlignmentSettings *align,
                                           DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll);
DDS_SqlTypeSupport_DynamicTypeMember *DDS_SqlTypeSupport_DynamicType_create_type_member(
    DDS_TypeCode *memberTypeCode, const DDS_SqlTypeSupportAlignmentSettings *align, DDS_Boolean isPointer,
    DDS_Boolean isOptional, DDS_Long memberId, DDS_SqlTypeSupportGlobalUnionMap *unionMap, DDS_Boolean referenceAll);
/* Deletes the nodes and member records; label tables stay with the union map. */
void DDS_SqlTypeSupport_delete_dynamic_type(DDS_SqlTypeSupport_DynamicType *type);

/* The discriminator at value, as a signed 32-bit number; false for kinds that cannot discriminate. */
DDS_Boolean DDS_SqlTypeSupport_readDiscriminator(DDS_TCKind kind, const void *value, DDS_Long *result);
/* Index of the member carrying value, -1 when no label matches. */
DDS_Long DDS_SqlTypeSupport_findUnionLabel(const DDS_SqlTypeSupport_DynamicTypeLabel *table, DDS_Long value);

/*
 * The filter's private copies of the primitive TypeCodes, swapped into member
 * lists so that the filter never writes into the process-wide built-in ones.
 * Null for kinds without a copy.
 */
DDS_TypeCode *DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TCKind kind);

#endif
