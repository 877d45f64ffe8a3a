#ifndef QEL_DDS_TYPECODE_TYPECODE_H
#define QEL_DDS_TYPECODE_TYPECODE_H

#include <stdint.h>

#include "cdr/TypeCodeRecord.h"
#include "dds/infrastructure/Types.h"

struct QELCdrTypeObject;

/*
 * The TypeCode interface of the DDS layer: the record and its static
 * primitives, the member index, the accessors, the construction helpers, and
 * copy, clone and delete. Every accessor works on both forms of a TypeCode,
 * the plain record and the serialized buffer (word 0 AND 0x80000080 not 0),
 * and reports through a DDS_TCError out-parameter that may be null.
 */

struct DDS_TypeCodeFactory;

/* ---- Errors ------------------------------------------------------------ */

typedef int32_t DDS_TCError;
/* The accessors' error out-parameter under its interface name. */
typedef DDS_TCError DDS_ExceptionCode_t;

#define DDS_TC_ERROR_NONE 0
#define DDS_TC_ERROR_BAD_ARGUMENT 3
#define DDS_TC_ERROR_OUT_OF_MEMORY 4
#define DDS_TC_ERROR_BAD_TYPECODE 5
#define DDS_TC_ERROR_WRONG_KIND 6
#define DDS_TC_ERROR_OUT_OF_RANGE 7
#define DDS_TC_ERROR_READ_ONLY 8
#define DDS_TC_ERROR_DUPLICATE_NAME 9
#define DDS_TC_ERROR_BAD_MEMBER_ID 10

/* ---- Record ------------------------------------------------------------ */

typedef int32_t DDS_ExtensibilityKind;
#define DDS_FINAL_EXTENSIBILITY 0
#define DDS_EXTENSIBLE_EXTENSIBILITY 1
#define DDS_MUTABLE_EXTENSIBILITY 2

/* Member-id arguments that ask for the next free id. */
#define DDS_TC_AUTO_MEMBER_ID 0x7FFFFFFF
#define DDS_TC_AUTO_MEMBER_ID_ALT 0x0FFFFFFF
/* Highest explicit id of a struct or value member; sparse ids lie in 1..0xFFEF. */
#define DDS_TC_MAX_MEMBER_ID 0x0FFFBFFF
#define DDS_TC_SPARSE_MEMBER_ID_LIMIT 0xFFF0
#define DDS_TC_UNBOUNDED 0x7FFFFFFFu

#define DDS_TYPECODE_KEY_MEMBER 0x01
#define DDS_TYPECODE_REQUIRED_MEMBER 0x02
#define DDS_TYPECODE_NONKEY_REQUIRED_MEMBER DDS_TYPECODE_REQUIRED_MEMBER
#define DDS_TYPECODE_OPTIONAL_MEMBER 0x00
#define DDS_PUBLIC_MEMBER 1

/* The fourteen static primitive TypeCodes: shared by pointer, never freed. */
extern DDS_TypeCode DDS_g_tc_short;
extern DDS_TypeCode DDS_g_tc_long;
extern DDS_TypeCode DDS_g_tc_ushort;
extern DDS_TypeCode DDS_g_tc_ulong;
extern DDS_TypeCode DDS_g_tc_float;
extern DDS_TypeCode DDS_g_tc_double;
extern DDS_TypeCode DDS_g_tc_boolean;
extern DDS_TypeCode DDS_g_tc_char;
extern DDS_TypeCode DDS_g_tc_octet;
extern DDS_TypeCode DDS_g_tc_longlong;
extern DDS_TypeCode DDS_g_tc_ulonglong;
extern DDS_TypeCode DDS_g_tc_longdouble;
extern DDS_TypeCode DDS_g_tc_wchar;
/* The null TypeCode is the CDR layer's (the base it reports for structures). */
DDS_TypeCode *DDS_TypeCode_null(void);

/* A new factory-owned record of the kind (indexed: a DDS_IndexedTypeCode with a null index), or null. */
DDS_TypeCode *DDS_TypeCode_create_typecodeI(DDS_Boolean indexed, DDS_TCKind kind);
void DDS_TypeCodeMember_initialize(DDS_TypeCode_Member *member);
DDS_Boolean DDS_TypeCode_is_static(const DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_is_shareable(const DDS_TypeCode *tc);
/* The static TypeCode of a primitive kind word (the whole word must match), else null. */
DDS_TypeCode *DDS_TypeCodeFactory_get_primitive_tc(DDS_TypeCodeFactory *factory, uint32_t kind);
/* The member index of an indexed plain TypeCode, else null. */
struct DDS_TypeCodeIndex *DDS_TypeCode_get_indexI(const DDS_TypeCode *tc);

/* ---- Member index ------------------------------------------------------ */

struct DDS_TypeIndexNameEntry {
    const char *name; /* the member's own name, not a copy */
    int32_t index;
};

struct DDS_TypeIndexIdEntry {
    int32_t value;
    int32_t index;
};

struct DDS_TypeIndexMutableIdEntry {
    int32_t id;
    int32_t index;
};

struct DDS_TypeCodeIndex {
    int32_t nameCount;
    DDS_TypeIndexNameEntry *names; /* sorted by name, bytes unsigned */
    int32_t valueCount;
    DDS_TypeIndexIdEntry *values; /* union labels but the default member's, ordinals, sparse ids */
    int32_t memberIdCount;
    DDS_TypeIndexMutableIdEntry *memberIds; /* mutable struct, union and value types only */
};

DDS_TypeCodeIndex *DDS_TypeCodeIndex_new(const DDS_TypeCode *tc);
void DDS_TypeCodeIndex_delete(DDS_TypeCodeIndex *index);
DDS_Long DDS_TypeCodeIndex_find_by_name(const DDS_TypeCodeIndex *index, const char *name);
DDS_Long DDS_TypeCodeIndex_find_by_value(const DDS_TypeCodeIndex *index, DDS_Long value);
DDS_Long DDS_TypeCodeIndex_find_by_member_id(const DDS_TypeCodeIndex *index, DDS_Long memberId);

DDS_Boolean DDS_TypeCodeMember_copyI(DDS_TypeCodeFactory *factory, DDS_TypeCode_Member *destination,
                                     const DDS_TypeCode_Member *source, DDS_TCError *ex);
void DDS_TypeCodeMember_finalizeI(DDS_TypeCodeFactory *factory, DDS_TypeCode_Member *member);

/* ---- Accessors: kind and flags ----------------------------------------- */

DDS_Boolean DDS_TCKind_is_primitive(DDS_TCKind kind);
DDS_UnsignedShort DDS_TCKind_to_primitive_index(DDS_TCKind kind);
DDS_TCKind DDS_TypeCode_kind(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TCKind DDS_TypeCode_get_kind_no_alias(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_ExtensibilityKind DDS_TypeCode_extensibility_kind(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_UnsignedLong DDS_TypeCode_get_allowed_data_representation(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_flat_data_language_binding(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_shmem_ref_transfer_mode(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_equal(const DDS_TypeCode *tc1, const DDS_TypeCode *tc2, DDS_TCError *ex);
const char *DDS_TypeCode_name(const DDS_TypeCode *tc, DDS_TCError *ex);
void DDS_TypeCode_set_extensibility_kind(DDS_TypeCode *tc, DDS_ExtensibilityKind kind, DDS_TCError *ex);

/* ---- Accessors: members ------------------------------------------------ */

DDS_UnsignedLong DDS_TypeCode_member_count(const DDS_TypeCode *tc, DDS_TCError *ex);
const char *DDS_TypeCode_member_name(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Long DDS_TypeCode_find_member_by_name(const DDS_TypeCode *tc, const char *name, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_member_type(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_TypeCode **DDS_TypeCode_member_type_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Octet DDS_TypeCode_member_flags(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_member_key(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_member_required(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Short DDS_TypeCode_member_visibility(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_UnsignedLong DDS_TypeCode_member_label_count(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Long DDS_TypeCode_member_label(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j, DDS_TCError *ex);
DDS_Long *DDS_TypeCode_member_label_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j, DDS_TCError *ex);
DDS_Long DDS_TypeCode_member_ordinal(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Long DDS_TypeCode_find_member_by_label(const DDS_TypeCode *tc, DDS_Long value, DDS_TCError *ex);
DDS_Long DDS_TypeCode_find_union_member_by_label(const DDS_TypeCode *tc, DDS_Long value, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_find_enumerator_ordinal(const DDS_TypeCode *tc, DDS_Long *ordinal, const char *name);
DDS_Long DDS_TypeCode_index_find_member_by_member_id(const DDS_TypeCode *tc, DDS_Long memberId);
DDS_UnsignedShort DDS_TypeCode_member_representation_count(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Long DDS_TypeCode_member_representation_id(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                               DDS_TCError *ex);
DDS_Long DDS_TypeCode_member_id(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Long DDS_TypeCode_find_member_by_id(const DDS_TypeCode *tc, DDS_Long *representationIndex, DDS_Long id,
                                        DDS_TCError *ex);
DDS_Long DDS_TypeCode_find_member_by_id_default(const DDS_TypeCode *tc, DDS_Long id, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_member_representation_type(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                                      DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_member_representation_is_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong i,
                                                          DDS_UnsignedLong j, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_member_representation_is_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong i,
                                                           DDS_UnsignedLong j, DDS_TCError *ex);
DDS_Short DDS_TypeCode_member_representation_bits(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_UnsignedLong j,
                                                  DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_member_pointer(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_member_bitfield(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Short DDS_TypeCode_member_bits(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_has_key_members(const DDS_TypeCode *tc, DDS_TCError *ex);
/* The annotation records of the plain form; null for the serialized one. */
QELCdrTypeCodeAnnotations *DDS_TypeCode_get_annotations(DDS_TypeCode *tc, DDS_TCError *ex);
QELCdrTypeCodeAnnotations *DDS_TypeCode_annotations(DDS_TypeCode *tc, DDS_TCError *ex);
QELCdrTypeCodeAnnotations *DDS_TypeCode_get_member_annotations(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
QELCdrTypeCodeAnnotations *DDS_TypeCode_member_annotations(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);

/* ---- Accessors: union, bounds, content and bases ----------------------- */

DDS_TypeCode *DDS_TypeCode_discriminator_type(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode **DDS_TypeCode_discriminator_type_ref(DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Long DDS_TypeCode_default_index(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_UnsignedLong DDS_TypeCode_length(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_UnsignedLong *DDS_TypeCode_length_ref(DDS_TypeCode *tc, DDS_TCError *ex);
DDS_UnsignedLong DDS_TypeCode_array_dimension_count(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_UnsignedLong DDS_TypeCode_array_dimension(const DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
DDS_UnsignedLong *DDS_TypeCode_array_dimension_ref(DDS_TypeCode *tc, DDS_UnsignedLong i, DDS_TCError *ex);
/* Product of the dimensions, saturating at 0xFFFFFFFF. */
DDS_UnsignedLong DDS_TypeCode_element_count(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_content_type(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode **DDS_TypeCode_content_type_ref(DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_alias_pointer(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_resolve_alias(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_get_content_no_alias(const DDS_TypeCode *tc);
DDS_TypeCode *DDS_TypeCode_concrete_base_type(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode **DDS_TypeCode_concrete_base_type_ref(DDS_TypeCode *tc, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCode_get_concrete_base_type_no_alias(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Short DDS_TypeCode_type_modifier(const DDS_TypeCode *tc, DDS_TCError *ex);

/* ---- Construction helpers ---------------------------------------------- */

/*
 * Adds a member to a struct, union, value or sparse TypeCode; id is the member
 * id (struct, value, sparse) or the label (union). Returns its index or -1.
 */
DDS_Long DDS_TypeCode_add_member_exI(DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                     DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                     DDS_Boolean copy, DDS_TCError *ex);
DDS_Long DDS_TypeCode_add_member_ex(DDS_TypeCode *tc, const char *name, DDS_Long id, const DDS_TypeCode *type,
                                    DDS_Octet flags, DDS_Short visibility, DDS_Boolean isPointer, DDS_Short bits,
                                    DDS_TCError *ex);
DDS_Long DDS_TypeCode_add_member_to_enum(DDS_TypeCode *tc, const char *name, DDS_Long ordinal, DDS_TCError *ex);

/*
 * The names and member ids of a struct, value or enum TypeCode being built
 * one member at a time, so that each addition checks them without a walk
 * over every member. It answers for the TypeCode and member count it last
 * saw and is rebuilt when either differs; an owner that renames or renumbers
 * members itself clears it. Zero-filled is empty.
 */
struct DDS_TypeCodeMemberSet {
    const DDS_TypeCode *typeCode;
    uint32_t memberCount;
    uint32_t capacity; /* slots of each table, a power of two */
    uint32_t *names;   /* member index + 1 by name hash; 0 is free */
    uint32_t *ids;     /* member index + 1 by member id hash; 0 is free */
};
void DDS_TypeCodeMemberSet_clear(DDS_TypeCodeMemberSet *self);
/*
 * As add_member_ex and add_member_to_enum, checking names and ids through the
 * set (null: by a walk). With a set, a union member clashes by name only: the
 * label argument is a stand-in the caller replaces by the member's own labels.
 */
DDS_Long DDS_TypeCode_add_member_with_setI(DDS_TypeCode *tc, DDS_TypeCodeMemberSet *set, const char *name, DDS_Long id,
                                           const DDS_TypeCode *type, DDS_Octet flags, DDS_Short visibility,
                                           DDS_Boolean isPointer, DDS_Short bits, DDS_TCError *ex);
DDS_Long DDS_TypeCode_add_member_to_enum_with_setI(DDS_TypeCode *tc, DDS_TypeCodeMemberSet *set, const char *name,
                                                   DDS_Long ordinal, DDS_TCError *ex);
DDS_Long DDS_TypeCode_next_member_id(const DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCode_is_member_id_used(const DDS_TypeCode *tc, DDS_Long id, DDS_TCError *ex);
/* Extensibility, flat-data and shared-memory bits of source into destination; returns the error. */
DDS_TCError DDS_TypeCode_copyAnnotationFlags(DDS_TypeCode *destination, const DDS_TypeCode *source);
DDS_Boolean DDS_TypeCode_supports_min_max(const DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_supports_default(const DDS_TypeCode *tc);

/* The record a proxy type support hands out through the factory's XML plug-in table. */
struct DDS_DomainParticipant;
struct DDS_ProxyTypeSupport {
    DDS_ReturnCode_t (*registerType)(DDS_DomainParticipant *participant, const char *typeName, void *data);
    void (*release)(void *data);
    void *data;
};
DDS_ProxyTypeSupport *DDS_ProxyTypeSupport_new(void);
void DDS_ProxyTypeSupport_delete(DDS_ProxyTypeSupport *self);

/* ---- Copy, clone and delete -------------------------------------------- */

#define DDS_TYPECODE_UNRESOLVED_TYPE_NAME "QEL_UnresolvedType"

void DDS_TypeCodeFactory_delete_tc(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCError *ex);
void DDS_TypeCodeFactory_finalize_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_copy_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *result, const DDS_TypeCode *tcIn,
                                         DDS_TCError *ex);
/* Moves a factory-owned, non-indexed plain record; the old one reads as an empty TK_LONG. */
DDS_TypeCode *DDS_TypeCodeFactory_move_tc(DDS_TypeCode *tc);
/*
 * allocate: *tcOut gets a new TypeCode. Otherwise *tcOut is a caller buffer
 * of bufferSize bytes that receives the serialized form; error 3 and nothing
 * written when it does not fit.
 */
void DDS_TypeCodeFactory_clone_tc_no_mem(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn, DDS_Boolean allocate,
                                         DDS_TypeCode **tcOut, DDS_UnsignedLong bufferSize, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc, DDS_TCError *ex);
/* Level 0: as is; 1: plain and indexed; 2: also without aliases. */
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_w_optimization_level(DDS_TypeCodeFactory *self, const DDS_TypeCode *tc,
                                                                DDS_Long level, DDS_TCError *ex);
/* The optimized clone behind levels 1 and 2 (built beside the factory). */
DDS_TypeCode *DDS_TypeCodeFactory_clone_tc_optimizedI(DDS_TypeCodeFactory *self, const DDS_TypeCode *tcIn,
                                                      DDS_Boolean resolveAliases, DDS_TCError *ex);
/* The factory singleton (built beside the factory). */
DDS_TypeCodeFactory *DDS_TypeCodeFactory_get_instance(void);
DDS_TypeCode *DDS_TypeCode_clone_with_factory(const DDS_TypeCode *tc, DDS_Long level);
void DDS_TypeCode_delete_with_factory(DDS_TypeCode *tc);
DDS_Boolean DDS_TypeCode_has_unresolved_symbols(const DDS_TypeCode *tc);
/* A new TypeCode tree (deleted with DDS_TypeCodeFactory_delete_tc) describing typeObject, or null. */
DDS_TypeCode *DDS_TypeObject_convert_to_typecode(const QELCdrTypeObject *typeObject);

#endif
