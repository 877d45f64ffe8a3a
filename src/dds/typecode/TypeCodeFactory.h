#ifndef QEL_DDS_TYPECODE_TYPECODEFACTORY_H
#define QEL_DDS_TYPECODE_TYPECODEFACTORY_H

#include <stdint.h>

#include "dds/infrastructure/Sequence.h"
#include "dds/typecode/TypeCode.h"
#include "reda/Skiplist.h"
#include "xcdr/ProgramSet.h"

struct QELOsapiSemaphore;
struct REDAFastBufferPool;
struct QELCdrTypeObjectFactory;

/*
 * The process-wide TypeCode factory: the receiver of every create, copy,
 * clone and delete operation, and the keeper of two reference-counted
 * registries that let independent users share one clone per type (tcList)
 * and the interpreter program sets generated for those clones
 * (tcProgramsList). Its mutex guards only the two lists and is held while
 * their clone, finalize and program callbacks run.
 */
typedef DDS_TypeCode *(*DDS_TypeCodeFactoryCloneFunction)(const DDS_TypeCode *tc, DDS_Long optimizationLevel);
typedef void (*DDS_TypeCodeFactoryFinalizeFunction)(DDS_TypeCode *tc);

#define DDS_TYPECODE_FACTORY_KEY_LENGTH 16

/* An entry of tcList: one shared clone per type key, language and optimization level. */
struct DDS_TypeCodeFactoryTypeCodeData {
    DDS_TypeCode *typeCode; /* null only while the entry is being filled */
    unsigned char key[DDS_TYPECODE_FACTORY_KEY_LENGTH];
    uint8_t keyLength;
    uint8_t keyValid;
    uint8_t language;
    int32_t optimizationLevel;
    DDS_TypeCodeFactoryFinalizeFunction finalizeFunction;
    int32_t referenceCount; /* held at INT32_MAX rather than wrapping */
};

/* An entry of tcProgramsList; the sets of one top-level TypeCode are adjacent (its group). */
struct DDS_TypeCodeFactoryTypeCodeProgramsData {
    QELXCdrInterpreterPrograms programs;
    int32_t referenceCount;
};

struct DDS_TypeCodeFactory {
    QELOsapiSemaphore *mutex;
    REDASkiplistDescription tcListDescription;
    REDAFastBufferPool *tcListPool;
    REDAFastBufferPool *tcProgramsListPool;
    REDASkiplist tcList;
    REDASkiplist tcProgramsList;
    QELCdrTypeObjectFactory *typeObjectFactory;
};

/*
 * The participant globals the factory holds one reference to while it
 * exists. The participant factory's layer installs it; without it (a program
 * without that layer) the factory holds none.
 */
struct DDS_TypeCodeFactoryGlobalsHooks {
    /* Takes one more reference; 0 on success. */
    DDS_ReturnCode_t (*addReference)(void);
};
void DDS_TypeCodeFactory_setGlobalsHooks(const DDS_TypeCodeFactoryGlobalsHooks *hooks);

/* ---- The singleton (DDS_TypeCodeFactory_get_instance is in TypeCode.h) ---- */

void DDS_TypeCodeFactory_initialize_instance(void);
DDS_Boolean DDS_TypeCodeFactory_is_initialized(void);
/* Releases the lists and everything in them, whatever their counts; takes no lock. */
void DDS_TypeCodeFactory_finalize_instance(void);

/* ---- The global TypeCode list ---- */

int DDS_TypeCodeFactoryTypeCodeData_compare(const void *left, const void *right);
/* The entry whose TypeCode the caller then uses, or null; clone and finalize may be null for the defaults. */
DDS_TypeCodeFactoryTypeCodeData *
DDS_TypeCodeFactory_assert_tc_in_global_list(DDS_TypeCodeFactory *self, DDS_Boolean *existed, uint8_t language,
                                             DDS_Long optimizationLevel, const DDS_TypeCode *tc,
                                             DDS_TypeCodeFactoryCloneFunction cloneFunction,
                                             DDS_TypeCodeFactoryFinalizeFunction finalizeFunction);
void DDS_TypeCodeFactory_remove_tc_from_global_list(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry);
void DDS_TypeCodeFactoryTypeCodeData_finalize(DDS_TypeCodeFactoryTypeCodeData *entry);
/* Mutex held: unlinks the entry, finalizes it and returns it to its pool. */
void DDS_TypeCodeFactory_remove_tc_data(DDS_TypeCodeFactory *self, DDS_TypeCodeFactoryTypeCodeData *entry);

/* ---- The global program-set list ---- */

int DDS_TypeCodeFactoryTypeCodeProgramsData_compare(const void *left, const void *right);
DDS_TypeCodeFactoryTypeCodeProgramsData *DDS_TypeCodeFactory_assert_programs_in_global_list(
    DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const QELXCdrProgramSetParameters *parameters, uint32_t programKinds);
/* A set for tc in the group of the bound set's top-level TypeCode, with the bound set's parameters and kinds. */
DDS_TypeCodeFactoryTypeCodeProgramsData *
DDS_TypeCodeFactory_assert_bound_programs_in_global_list(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                         QELXCdrInterpreterPrograms *boundPrograms);
void DDS_TypeCodeFactory_remove_programs_from_global_list(DDS_TypeCodeFactory *self,
                                                          DDS_TypeCodeFactoryTypeCodeProgramsData *entry);
/* Mutex held. */
DDS_TypeCodeFactoryTypeCodeProgramsData *
DDS_TypeCodeFactory_assert_programs_w_parameters(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                 const QELXCdrProgramSetParameters *parameters, uint32_t programKinds,
                                                 QELXCdrInterpreterPrograms *boundPrograms);
/* Mutex held: removes the group of topLevel (only the sets with these parameters when given). */
void DDS_TypeCodeFactory_finalize_programs_group(DDS_TypeCodeFactory *self, DDS_TypeCode *topLevel,
                                                 const QELXCdrProgramSetParameters *parameters);
void DDS_TypeCodeFactoryTypeCodeProgramsData_finalize(DDS_TypeCodeFactoryTypeCodeProgramsData *entry);

/* ---- Creating TypeCodes ---- */

/*
 * Member descriptions of the create operations. The sequences hold the
 * records by value; names, types and label sequences stay the caller's.
 */
struct DDS_StructMember {
    char *name;
    DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_Boolean is_key;
    DDS_Long id;
    DDS_Boolean is_optional;
};
struct DDS_ValueMember {
    char *name;
    DDS_TypeCode *type;
    DDS_Boolean is_pointer;
    DDS_Short bits;
    DDS_Boolean is_key;
    DDS_Short visibility;
    DDS_Long id;
    DDS_Boolean is_optional;
};
struct DDS_UnionMember {
    char *name;
    DDS_Boolean is_pointer;
    DDS_LongSeq labels;
    DDS_TypeCode *type;
};
struct DDS_EnumMember {
    char *name;
    DDS_Long ordinal;
};
DDS_SEQUENCE_DECLARE(DDS_StructMemberSeq, DDS_StructMember);
DDS_SEQUENCE_DECLARE(DDS_ValueMemberSeq, DDS_ValueMember);
DDS_SEQUENCE_DECLARE(DDS_UnionMemberSeq, DDS_UnionMember);
DDS_SEQUENCE_DECLARE(DDS_EnumMemberSeq, DDS_EnumMember);

/*
 * Every operation sets *ex to 0 on entry. A TypeCode argument that is static
 * is kept by pointer; any other is cloned (copy set: always for creates) or
 * moved into the new record (copy clear), leaving the argument an empty record
 * its owner still deletes. Create operations return the new TypeCode or null;
 * initialize operations fill a record the caller provides and return a boolean.
 */
DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_struct_tc(DDS_TypeCodeFactory *self, const char *name,
                                                   const DDS_StructMemberSeq *members, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_struct_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                      DDS_ExtensibilityKind extensibility,
                                                      const DDS_StructMemberSeq *members, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_value_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_value_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility, DDS_Short typeModifier,
                                                     const DDS_TypeCode *concreteBase,
                                                     const DDS_ValueMemberSeq *members, DDS_Boolean copy,
                                                     DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_sparse_tc(DDS_TypeCodeFactory *self, const char *name, DDS_Short typeModifier,
                                                   const DDS_TypeCode *concreteBase, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_union_tc_ex(DDS_TypeCodeFactory *self, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_union_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     DDS_ExtensibilityKind extensibility,
                                                     const DDS_TypeCode *discriminatorType, DDS_Long defaultIndex,
                                                     const DDS_UnionMemberSeq *members, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_enum_tc(DDS_TypeCodeFactory *self, const char *name,
                                                 DDS_ExtensibilityKind extensibility, const DDS_EnumMemberSeq *members,
                                                 DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_enum_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                    DDS_ExtensibilityKind extensibility,
                                                    const DDS_EnumMemberSeq *members, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_string_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_wstring_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_string_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, DDS_TCKind kind,
                                                      DDS_UnsignedLong bound, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_alias_tc(DDS_TypeCodeFactory *self, const char *name,
                                                  const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                  DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_alias_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc, const char *name,
                                                     const DDS_TypeCode *originalType, DDS_Boolean isPointer,
                                                     DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_sequence_tc(DDS_TypeCodeFactory *self, DDS_UnsignedLong bound,
                                                     const DDS_TypeCode *elementType, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_sequence_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                        DDS_UnsignedLong bound, const DDS_TypeCode *elementType,
                                                        DDS_Boolean copy, DDS_TCError *ex);
DDS_TypeCode *DDS_TypeCodeFactory_create_array_tc(DDS_TypeCodeFactory *self, const DDS_UnsignedLongSeq *dimensions,
                                                  const DDS_TypeCode *elementType, DDS_TCError *ex);
DDS_Boolean DDS_TypeCodeFactory_initialize_array_tcI(DDS_TypeCodeFactory *self, DDS_TypeCode *tc,
                                                     const DDS_UnsignedLongSeq *dimensions,
                                                     const DDS_TypeCode *elementType, DDS_Boolean copy,
                                                     DDS_TCError *ex);

#endif
