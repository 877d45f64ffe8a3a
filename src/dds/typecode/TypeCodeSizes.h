#ifndef QEL_DDS_TYPECODE_TYPECODESIZES_H
#define QEL_DDS_TYPECODE_TYPECODESIZES_H

#include <stdint.h>

#include "dds/typecode/TypeCode.h"

/*
 * Recursive questions about a whole type: alignment, keys, unboundedness,
 * optional and mutable parts, in-memory sizes of the SQL filter's sample
 * layout, and the bounds of a sample's serialized size. Each reads the
 * TypeCode in either form; none locks or changes it. Errors follow the
 * TypeCode error convention (0 none, 3 bad argument, 5 unreadable, ...).
 */
/* Members including those of every base; 0 on failure. */
DDS_UnsignedLong DDS_TypeCode_total_member_count(const DDS_TypeCode *tc, DDS_TCError *ex);
/* The discriminator value that selects the union's default member; error 5 and 0 when it cannot be computed. */
DDS_Long DDS_TypeCode_get_default_discriminator(const DDS_TypeCode *tc, DDS_TCError *ex);
/* CDR alignment 1, 2, 4 or 8; 0 for kinds without one or on failure; -1 for a value type without any member. */
DDS_Long DDS_TypeCode_get_alignment(const DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_is_type_keyed(const DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_is_type_raw(const DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_is_unbounded(const DDS_TypeCode *tc, DDS_Boolean keyOnly, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_has_optional_members(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_has_mutabe_aggregation_type(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TCKind_is_primitive_or_string(DDS_TCKind kind);
/* In-memory size of a kind's value: 0 and the size stored, or 1 (nothing stored) for kinds without one. */
DDS_Long DDS_TCKind_get_primitive_size(DDS_TCKind kind, DDS_UnsignedLong *size);

/*
 * The SQL filter's layout tree over a TypeCode: one node per TypeCode node,
 * one member record per member. The filter builds it; the in-memory size
 * walk below reads it. Both are zero-filled when allocated.
 */
struct DDS_SqlTypeSupport_DynamicTypeMember;
struct DDS_SqlTypeSupport_DynamicTypeLabel {
    DDS_Long value;
    DDS_Long memberIndex;
};
struct DDS_SqlTypeSupport_DynamicType {
    DDS_UnsignedLong alignment;
    DDS_Boolean isPointer;
    DDS_Boolean isOptional;
    DDS_TypeCode *typeCode; /* borrowed */
    DDS_UnsignedLong reserved;
    DDS_SqlTypeSupport_DynamicType *contained; /* discriminator, element or aliased type; owned */
    DDS_SqlTypeSupport_DynamicType *base;      /* base of a value or sparse type; owned */
    DDS_UnsignedLong memberCount;
    DDS_SqlTypeSupport_DynamicTypeLabel *labelTable; /* unions; owned by the union map */
    DDS_SqlTypeSupport_DynamicTypeMember **members;
};
struct DDS_SqlTypeSupport_DynamicTypeMember {
    DDS_SqlTypeSupport_DynamicType *type; /* owned */
    DDS_Boolean isPointer;
    DDS_Boolean isOptional;
    DDS_UnsignedLong alignment;
    DDS_TypeCode *typeCode;
    DDS_Long memberId;
    DDS_Boolean referenced;
};

/* Alignments of the filter sample layout, in this order. */
#define DDS_SQL_ALIGNMENT_ONE_BYTE 0
#define DDS_SQL_ALIGNMENT_TWO_BYTE 1
#define DDS_SQL_ALIGNMENT_FOUR_BYTE_INTEGER 2
#define DDS_SQL_ALIGNMENT_FLOAT 3
#define DDS_SQL_ALIGNMENT_DOUBLE 4
#define DDS_SQL_ALIGNMENT_EIGHT_BYTE_INTEGER 5
#define DDS_SQL_ALIGNMENT_LONG_DOUBLE 6
#define DDS_SQL_ALIGNMENT_REFERENCE 7
#define DDS_SQL_ALIGNMENT_COUNT 8
struct DDS_SqlTypeSupportAlignmentSettings {
    DDS_UnsignedShort alignments[DDS_SQL_ALIGNMENT_COUNT];
};

/* Stores the kind's alignment from the settings into the node; false (nothing stored) for other kinds. */
DDS_Boolean DDS_TypeCode_get_kind_alignment_from_settings(const DDS_SqlTypeSupportAlignmentSettings *settings,
                                                          DDS_TCKind kind, DDS_SqlTypeSupport_DynamicType *node);
/*
 * Adds the in-memory size of a node (of the member's type when a member
 * record is given) to *size: 0 success, 1 failure with *size as far as it
 * got. References and sequences take their real sizes on this platform.
 */
DDS_Long DDS_TypeCode_get_member_size_internal(const DDS_SqlTypeSupport_DynamicType *node,
                                               const DDS_SqlTypeSupport_DynamicTypeMember *member,
                                               DDS_UnsignedLong *size);
DDS_Long DDS_TypeCode_get_member_size_ex(const DDS_SqlTypeSupport_DynamicType *node,
                                         const DDS_SqlTypeSupport_DynamicTypeMember *member, DDS_UnsignedLong *size);
DDS_Long DDS_TypeCode_get_member_size(const DDS_SqlTypeSupport_DynamicType *node, DDS_UnsignedLong *size);

/*
 * Bounds of a sample's serialized size from an offset o, by the rules of
 * the first CDR encoding (member headers and end markers included). 0 on
 * failure, also when a nested type cannot be read; a size that would pass
 * 2^32 - 1 is 0xFFFFFFFF. Unbounded types are not special: ask
 * DDS_TypeCode_is_unbounded first.
 */
DDS_UnsignedLong DDS_TypeCodeSupport_get_type_serialized_max_size(const DDS_TypeCode *tc,
                                                                  DDS_Boolean includeEncapsulation,
                                                                  DDS_UnsignedShort encapsulationId,
                                                                  DDS_UnsignedLong currentAlignment);
DDS_UnsignedLong DDS_TypeCode_get_type_serialized_min_size(const DDS_TypeCode *tc, DDS_Boolean includeEncapsulation,
                                                           DDS_UnsignedShort encapsulationId,
                                                           DDS_UnsignedLong currentAlignment, DDS_Boolean initialSample,
                                                           DDS_Boolean headerless);
DDS_UnsignedLong DDS_TypeCode_get_type_serialized_key_max_size(const DDS_TypeCode *tc, DDS_Boolean includeEncapsulation,
                                                               DDS_UnsignedShort encapsulationId,
                                                               DDS_UnsignedLong currentAlignment);
DDS_Boolean DDS_TypeCode_member_needs_extended_header(DDS_TCKind memberKind, DDS_Long memberId);
/* The per-element minimum sizes of arrays: headerless, without and with initial-sample mode. */
DDS_UnsignedLong DDS_TypeCode_get_element_min_size(const DDS_TypeCode *tc, DDS_Boolean includeEncapsulation,
                                                   DDS_UnsignedShort encapsulationId,
                                                   DDS_UnsignedLong currentAlignment);
DDS_UnsignedLong DDS_TypeCode_get_element_initial_size(const DDS_TypeCode *tc, DDS_Boolean includeEncapsulation,
                                                       DDS_UnsignedShort encapsulationId,
                                                       DDS_UnsignedLong currentAlignment);

#endif
