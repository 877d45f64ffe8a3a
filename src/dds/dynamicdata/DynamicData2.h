#ifndef QEL_DDS_DYNAMICDATA_DYNAMICDATA2_H
#define QEL_DDS_DYNAMICDATA_DYNAMICDATA2_H

#include <stdint.h>

#include "dds/dynamicdata/DynamicData2Settings.h"
#include "dds/typecode/TypeCode.h"

struct REDAInlineMemory;
struct DDS_DynamicData2;

/*
 * The second-generation dynamic sample: the values of one sample laid out in
 * one block of an inline memory the object owns, reached through the member
 * plug-in that matches the bound type's kind.
 */

/* One member as the plug-ins describe it. */
struct DDS_DynamicData2MemberInfo {
    DDS_Long memberId;      /* in the scheme of the container's kind */
    const char *memberName; /* borrowed from the TypeCode; null for elements */
    DDS_Boolean memberExists;
    DDS_TCKind memberKind;
    int32_t reserved;        /* never set by the plug-ins */
    uint32_t elementCount;   /* sequence: current length; array: total element count */
    DDS_TCKind elementKind;  /* sequence and array members: kind of the element type */
    uint32_t memberIndex;    /* index in the container TypeCode (elements: the element index) */
    DDS_TypeCode *container; /* the type that declares the member */
    DDS_TypeCode *memberType;
    DDS_Boolean optional;
};

/*
 * What a get, set or locate passes around. capacity: what the caller's
 * buffer holds or, for a set, how many elements the caller supplies; length:
 * the member's size (bytes for primitives, characters with the terminator
 * for strings in a get and bytes in a set, elements for collections).
 */
struct DDS_DynamicData2MemberValue {
    void *value;
    uint32_t capacity;
    uint32_t length;
    DDS_DynamicData2MemberInfo info;
};

/* Where a member lives: its value (null when an optional value is absent) and its reference slot (held by reference). */
struct DDS_DynamicData2MemberLocation {
    void *value;
    uint32_t *referenceSlot;
};

/* selector: null, or an entry number only unions read (0 the discriminator, 1 the body). */
typedef DDS_ReturnCode_t (*DDS_DynamicData2GetPrimitiveFunction)(const int32_t *selector, DDS_DynamicData2 *self,
                                                                 DDS_DynamicData2MemberValue *value,
                                                                 DDS_TCKind requestedKind, DDS_Boolean loan,
                                                                 const char *operation);
typedef DDS_ReturnCode_t (*DDS_DynamicData2SetPrimitiveFunction)(const int32_t *selector, DDS_DynamicData2 *self,
                                                                 DDS_DynamicData2MemberValue *value,
                                                                 const char *operation);
/* index: null to find by name and id, else find by index. */
typedef DDS_ReturnCode_t (*DDS_DynamicData2GetMemberInfoFunction)(DDS_DynamicData2 *self,
                                                                  DDS_DynamicData2MemberInfo *info, const char *name,
                                                                  DDS_Long id, const uint32_t *index);
typedef DDS_ReturnCode_t (*DDS_DynamicData2LocateMemberFunction)(const int32_t *selector, DDS_DynamicData2 *self,
                                                                 DDS_DynamicData2MemberLocation *location,
                                                                 DDS_DynamicData2MemberValue *value,
                                                                 DDS_Boolean create);
typedef DDS_ReturnCode_t (*DDS_DynamicData2IsMemberKeyFunction)(DDS_DynamicData2 *self, DDS_Boolean *isKey,
                                                                const char *name, DDS_Long id);
typedef DDS_ReturnCode_t (*DDS_DynamicData2FindMemberInTypeFunction)(DDS_DynamicData2 *self,
                                                                     DDS_DynamicData2MemberInfo *info, const char *name,
                                                                     DDS_Long id);
typedef DDS_ReturnCode_t (*DDS_DynamicData2GetMemberTypeFunction)(DDS_TypeCode **type, const DDS_TypeCode *tc,
                                                                  const DDS_DynamicData2MemberInfo *info);
typedef DDS_ReturnCode_t (*DDS_DynamicData2GetMemberCountFunction)(DDS_DynamicData2 *self, uint32_t *count);

/* The member operations of the bound type's kind; held by value in every object. */
struct DDS_DynamicData2Plugin {
    DDS_TCKind kind; /* 0: no type */
    DDS_DynamicData2GetPrimitiveFunction getPrimitive;
    DDS_DynamicData2SetPrimitiveFunction setPrimitive;
    DDS_DynamicData2GetMemberInfoFunction getMemberInfo;
    DDS_DynamicData2LocateMemberFunction locateMember;
    DDS_DynamicData2IsMemberKeyFunction isMemberKey;
    DDS_DynamicData2FindMemberInTypeFunction findMemberInType;
    DDS_DynamicData2GetMemberTypeFunction getMemberType;
    DDS_DynamicData2GetMemberCountFunction getMemberCount;
};

/* The leading fields of a factory list entry, as an object keeps them. */
struct DDS_DynamicData2TypeEntry {
    DDS_TypeCode *typeCode;
    unsigned char key[DDS_TYPECODE_FACTORY_KEY_LENGTH];
    uint8_t keyLength;
    uint8_t keyValid;
    uint8_t language;
    int32_t optimizationLevel;
};

/* _flags */
#define DDS_DYNAMIC_DATA2_FLAG_HAS_BOUND_MEMBER 0x01u
#define DDS_DYNAMIC_DATA2_FLAG_BOUND 0x02u
#define DDS_DYNAMIC_DATA2_FLAG_TEMPORARY_MEMBER 0x04u
#define DDS_DYNAMIC_DATA2_FLAG_VALUES_VALID 0x08u
#define DDS_DYNAMIC_DATA2_FLAG_PROPERTY_FLAG 0x10u
#define DDS_DYNAMIC_DATA2_FLAG_LOANED_BUFFER 0x20u
#define DDS_DYNAMIC_DATA2_FLAG_SERIALIZED 0x40u

struct DDS_DynamicData2 {
    DDS_DynamicData2TypeEntry _optimizedType; /* laid out; no TypeCode while no type is bound */
    DDS_DynamicData2TypeEntry _userType;      /* as given; its kind is the object's kind */
    REDAInlineMemory *_memoryManager;         /* may be the parent's while bound */
    DDS_DynamicData2MemorySettings _memorySettings;
    void *_values;              /* a block of _memoryManager of the sample size */
    uint32_t _serializedLength; /* with FLAG_SERIALIZED: the kept serialized form's length */
    uint32_t _flags;
    DDS_DynamicData2 *_parent;
    DDS_Long _boundMemberId;
    DDS_DynamicData2Plugin _plugin;
    DDS_TypeCodeFactoryTypeCodeProgramsData *_programs; /* the optimized type's programs, shared */
    DDS_DynamicData2 *_cachedMember;                    /* owned, bound to one of this object's members */
    char *_cachedMemberName;                            /* owned */
    uint32_t _cachedMemberWord;
    int32_t _propertyWord; /* carried */
};

/* Copies the leading fields of a factory list entry (none: an entry without TypeCode). */
void DDS_DynamicData2TypeEntry_fromListEntry(DDS_DynamicData2TypeEntry *entry,
                                             const DDS_TypeCodeFactoryTypeCodeData *listEntry);

/* Creation and deletion. user and optimized are given together or both null. */
DDS_DynamicData2 *DDS_DynamicData2_new(const DDS_TypeCode *type, const DDS_DynamicDataProperty *property);
DDS_DynamicData2 *DDS_DynamicData2_newI(const DDS_TypeCode *type, const DDS_DynamicData2TypeEntry *user,
                                        const DDS_DynamicData2TypeEntry *optimized,
                                        DDS_TypeCodeFactoryTypeCodeProgramsData *programs,
                                        const DDS_DynamicDataProperty *property);
DDS_Boolean DDS_DynamicData2_initialize_ex(DDS_DynamicData2 *self, const DDS_TypeCode *type,
                                           const DDS_DynamicData2TypeEntry *user,
                                           const DDS_DynamicData2TypeEntry *optimized,
                                           DDS_TypeCodeFactoryTypeCodeProgramsData *programs,
                                           const DDS_DynamicDataProperty *property);
void DDS_DynamicData2_finalize_ex(DDS_DynamicData2 *self, DDS_Boolean keepMemory);
void DDS_DynamicData2_delete(DDS_DynamicData2 *self);

/* Binding a type. */
DDS_ReturnCode_t DDS_DynamicData2_bind_typeI(DDS_DynamicData2 *self, const DDS_DynamicData2TypeEntry *user,
                                             const DDS_DynamicData2TypeEntry *optimized, const DDS_TypeCode *type,
                                             DDS_TypeCodeFactoryTypeCodeProgramsData *programs, DDS_Boolean allocate);
DDS_Boolean DDS_DynamicData2_initialize_plugin(DDS_DynamicData2 *self, const DDS_TypeCode *type);
DDS_ReturnCode_t DDS_DynamicData2_unbindType(DDS_DynamicData2 *self);

/* Values. */
DDS_Boolean DDS_DynamicData2_allocateMembers(DDS_DynamicData2 *self, DDS_Boolean initialize);
DDS_Boolean DDS_DynamicData2_initializeValues(DDS_DynamicData2 *self);
DDS_Boolean DDS_DynamicData2_finalizeValues(DDS_DynamicData2 *self);

/* Queries. */
DDS_TCKind DDS_DynamicData2_get_type_kind(const DDS_DynamicData2 *self);
DDS_UnsignedLong DDS_DynamicData2_get_member_count(DDS_DynamicData2 *self);

/* Copy, clearing and unbinding. */
DDS_ReturnCode_t DDS_DynamicData2_copy(DDS_DynamicData2 *self, const DDS_DynamicData2 *source);
DDS_ReturnCode_t DDS_DynamicData2_copyValues(DDS_DynamicData2 *self, const DDS_DynamicData2 *source);
DDS_ReturnCode_t DDS_DynamicData2_clear_all_members(DDS_DynamicData2 *self);
DDS_ReturnCode_t DDS_DynamicData2_unbind_complex_member(DDS_DynamicData2 *self, DDS_DynamicData2 *value);
DDS_ReturnCode_t DDS_DynamicData2_releaseCachedMember(DDS_DynamicData2 *self, DDS_Boolean unbindFirst,
                                                      DDS_Boolean freeName, const char *operation);
DDS_ReturnCode_t DDS_DynamicData2_clear_memberI(DDS_DynamicData2 *self, DDS_Long memberId, const char *memberName,
                                                DDS_DynamicData2MemberValue *value);
DDS_Boolean DDS_DynamicData2_setPrimitiveDefault(const DDS_DynamicData2MemberInfo *info, void *destination);

/*
 * Whether the defaults of a type with these programs are more than zeroed values (a member's declared default, an
 * enumeration's, a union's discriminator): a sample read from data that may lack members (a writer's older type)
 * must then be initialized before, not only zeroed. Texts and sequences read as empty when zeroed.
 */
DDS_Boolean DDS_DynamicData2_hasNonZeroDefaults(const DDS_TypeCodeFactoryTypeCodeProgramsData *programs);

/* The programs of the object's optimized type for a kind (QEL_XCDR_PROGRAM_*), or null. */
QELXCdrProgram *DDS_DynamicData2_getProgram(const DDS_DynamicData2 *self, uint32_t programKind);

#endif
