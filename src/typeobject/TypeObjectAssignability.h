#ifndef QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITY_H
#define QEL_TYPEOBJECT_TYPEOBJECTASSIGNABILITY_H

#include "typeobject/TypeObject.h"

/* Options of type assignability, filled by the caller (type matching). */
struct QELCdrTypeObjectAssignabilityProperty {
    int32_t ignore_member_names;
    int32_t ignore_enum_literal_names;
    int32_t ignore_sequence_bounds; /* also map bounds */
    int32_t ignore_string_bounds;
    int32_t prevent_type_widening;
    int32_t appendable_types_delimited; /* extensible types count as delimited */
};

/*
 * The type a type id names, aliases followed to their end: a primitive id
 * resolves to itself with no element. False (logged) when an id is not in the
 * library or an alias chain does not end within a bounded number of steps.
 */
QELBool QELCdrTypeObject_find_type_resolving_alias(const QELCdrTypeObject *typeObject,
                                                   const QELCdrTypeObjectTypeId *typeId,
                                                   QELCdrTypeObjectTypeId *resolvedTypeId,
                                                   QELCdrTypeObjectTypeLibraryElement **element);

/* Whether data of the element's type carries its own length (element null: a primitive, delimited). */
QELBool QELCdrTypeObjectTypeLibraryElement_isDelimited(const QELCdrTypeObject *typeObject,
                                                       const QELCdrTypeObjectTypeLibraryElement *element,
                                                       QELBool appendableTypesDelimited);

/* Number of base structures; -1 (logged) when a base is missing or not a structure. */
int32_t QELCdrTypeObjectStructureType_getBaseClassCount(const QELCdrTypeObject *typeObject,
                                                        const QELCdrTypeObjectStructureType *structure);

/* ---- Member collections: the member sequences of a structure and its bases (or a union's cases) as one list ---- */

typedef QELCdrTypeObjectMember *(*QELCdrTypeObjectMemberCollectionGetMember)(const QELCdrTypeObjectSequence *sequence,
                                                                             int32_t index);
typedef int32_t (*QELCdrTypeObjectMemberCollectionGetCount)(const QELCdrTypeObjectSequence *sequence);

struct QELCdrTypeObjectMemberCollectionAccessors {
    QELCdrTypeObjectMemberCollectionGetMember getMember;
    QELCdrTypeObjectMemberCollectionGetCount getCount;
};
/* Structure members as they stand; union cases: the members after the discriminator. */
extern const QELCdrTypeObjectMemberCollectionAccessors QELCdrTypeObjectMemberCollection_g_structureAccessors;
extern const QELCdrTypeObjectMemberCollectionAccessors QELCdrTypeObjectMemberCollection_g_unionCaseAccessors;

struct QELCdrTypeObjectMemberCollection {
    const QELCdrTypeObjectSequence **sequences;
    QELCdrTypeObjectMemberCollectionGetMember getMember;
    QELCdrTypeObjectMemberCollectionGetCount getCount;
    int32_t sequenceCount;
    int32_t total;
    QELBool ownsArray;
    const QELCdrTypeObjectSequence *inlineSlot;
    int32_t capacity; /* sequences the array holds: addSequence never writes past it */
};

struct QELCdrTypeObjectMemberIterator;
typedef QELCdrTypeObjectMember *(*QELCdrTypeObjectMemberIteratorNext)(QELCdrTypeObjectMemberIterator *iterator);
struct QELCdrTypeObjectMemberIterator {
    QELCdrTypeObjectMemberIteratorNext next;
    const QELCdrTypeObjectMemberCollection *collection;
    int32_t sequenceIndex;
    int32_t memberIndex;
};

QELBool
QELCdrTypeObjectMemberCollection_createAllocatingBuffer(QELCdrTypeObjectMemberCollection *collection,
                                                        const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                        int32_t capacity);
void QELCdrTypeObjectMemberCollection_initializeWithBuffer(QELCdrTypeObjectMemberCollection *collection,
                                                           const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                           const QELCdrTypeObjectSequence **buffer, int32_t capacity);
void QELCdrTypeObjectMemberCollection_initializeWithSequence(QELCdrTypeObjectMemberCollection *collection,
                                                             const QELCdrTypeObjectMemberCollectionAccessors *accessors,
                                                             const QELCdrTypeObjectSequence *sequence);
void QELCdrTypeObjectMemberCollection_finalize(QELCdrTypeObjectMemberCollection *collection);
/* An empty sequence is skipped; false only when the array is full. */
QELBool QELCdrTypeObjectMemberCollection_addSequence(QELCdrTypeObjectMemberCollection *collection,
                                                     const QELCdrTypeObjectSequence *sequence);
void QELCdrTypeObjectMemberCollection_clear(QELCdrTypeObjectMemberCollection *collection);
int32_t QELCdrTypeObjectMemberCollection_getCount(const QELCdrTypeObjectMemberCollection *collection);
int32_t QELCdrTypeObjectMemberCollection_getKeyCount(const QELCdrTypeObjectMemberCollection *collection);
QELCdrTypeObjectMember *QELCdrTypeObjectMemberCollection_findById(const QELCdrTypeObjectMemberCollection *collection,
                                                                  uint32_t memberId);
QELCdrTypeObjectMember *QELCdrTypeObjectMemberCollection_findByName(const QELCdrTypeObjectMemberCollection *collection,
                                                                    const char *name);
void QELCdrTypeObjectMemberCollection_iterateMembers(const QELCdrTypeObjectMemberCollection *collection,
                                                     QELCdrTypeObjectMemberIterator *iterator);
void QELCdrTypeObjectMemberCollection_iterateKeyMembers(const QELCdrTypeObjectMemberCollection *collection,
                                                        QELCdrTypeObjectMemberIterator *iterator);
QELCdrTypeObjectMember *QELCdrTypeObjectMemberIterator_next(QELCdrTypeObjectMemberIterator *iterator);

/* ---- Equality and assignability; every refusal logs its reason (equality only with log set) ---- */

typedef QELCdrTypeObjectAssignabilityProperty QELCdrTypeObjectOptions;

QELBool QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(const QELCdrTypeObject *t1,
                                                             const QELCdrTypeObjectTypeId *id1,
                                                             const QELCdrTypeObject *t2,
                                                             const QELCdrTypeObjectTypeId *id2, QELBool log,
                                                             const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectTypeLibraryElement_equals(const QELCdrTypeObject *t1,
                                                  const QELCdrTypeObjectTypeLibraryElement *e1,
                                                  const QELCdrTypeObject *t2,
                                                  const QELCdrTypeObjectTypeLibraryElement *e2, QELBool log,
                                                  const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObject_equals(const QELCdrTypeObject *t1, const QELCdrTypeObject *t2, QELBool log);
QELBool QELCdrTypeObjectTypeLibraryElement_is_assignable(const QELCdrTypeObject *dt,
                                                         const QELCdrTypeObjectTypeLibraryElement *de,
                                                         const QELCdrTypeObject *st,
                                                         const QELCdrTypeObjectTypeLibraryElement *se,
                                                         QELBool keyContext, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(const QELCdrTypeObject *dt,
                                                                 const QELCdrTypeObjectTypeId *did,
                                                                 const QELCdrTypeObject *st,
                                                                 const QELCdrTypeObjectTypeId *sid, QELBool keyContext,
                                                                 const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
    const QELCdrTypeObject *dt, const QELCdrTypeObjectTypeId *did, const QELCdrTypeObject *st,
    const QELCdrTypeObjectTypeId *sid, QELBool keyContext, const QELCdrTypeObjectOptions *options);
/* Data of the source's type can be read as the destination's type. */
QELBool QELCdrTypeObject_is_assignable(const QELCdrTypeObject *destination, const QELCdrTypeObject *source,
                                       const QELCdrTypeObjectOptions *options);

/* Structures. */
QELBool QELCdrTypeObjectStructureType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectStructureType *s1,
                                             const QELCdrTypeObject *t2, const QELCdrTypeObjectStructureType *s2,
                                             QELBool log, const QELCdrTypeObjectOptions *options);
#define QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY(NAME)                                                 \
    QELBool NAME(const QELCdrTypeObject *dt, const QELCdrTypeObjectStructureType *ds, const QELCdrTypeObject *st, \
                 const QELCdrTypeObjectStructureType *ss, QELBool keyContext, const QELCdrTypeObjectOptions *options);
QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY(QELCdrTypeObjectStructureType_is_assignable)
QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY(QELCdrTypeObjectStructureType_is_final_assignable)
QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY(QELCdrTypeObjectStructureType_is_extensible_assignable)
QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY(QELCdrTypeObjectStructureType_is_mutable_assignable)
#undef QEL_CDR_TYPE_OBJECT_DECLARE_STRUCTURE_ASSIGNABILITY
QELBool QELCdrTypeObjectStructureType_areCommonMembersStronglyAssignable(
    const QELCdrTypeObject *dt, QELCdrTypeObjectMemberIterator *destination, const QELCdrTypeObject *st,
    QELCdrTypeObjectMemberIterator *source, QELBool keyContext, const QELCdrTypeObjectOptions *options);
/* True when the reader's first extra member may take bytes the writer's last member left unread. */
QELBool QELCdrTypeObjectStructureType_checkPossibilityOfDeserializationIssue(
    const QELCdrTypeObject *st, const QELCdrTypeObjectStructureType *ss, const QELCdrTypeObject *dt,
    const QELCdrTypeObjectMemberCollection *destination, const QELCdrTypeObjectMemberCollection *source);
QELBool QELCdrTypeObjectStructureType_getAllMembers(const QELCdrTypeObjectStructureType *structure,
                                                    QELCdrTypeObjectMemberCollection *collection,
                                                    const QELCdrTypeObject *typeObject);
/* Uses the caller's buffer when it holds capacity >= base count + 1 sequences, else allocates. */
QELBool QELCdrTypeObjectStructureType_getAllMembersAlloc(const QELCdrTypeObjectStructureType *structure,
                                                         QELCdrTypeObjectMemberCollection *collection,
                                                         const QELCdrTypeObject *typeObject,
                                                         const QELCdrTypeObjectSequence **buffer, int32_t capacity);
const QELCdrTypeObjectMember *
QELCdrTypeObjectStructureType_getLastNonStructMember(const QELCdrTypeObjectTypeLibraryElement **element,
                                                     const QELCdrTypeObject *typeObject,
                                                     const QELCdrTypeObjectStructureType *structure);

/* Members. */
QELBool QELCdrTypeObjectMember_assignableProperty(const QELCdrTypeObjectMember *m1, const QELCdrTypeObjectMember *m2,
                                                  QELBool log, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMember_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectMember *m1,
                                      const QELCdrTypeObject *t2, const QELCdrTypeObjectMember *m2,
                                      QELBool optionalMayDiffer, QELBool log, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMember_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMember *dm,
                                            const QELCdrTypeObject *st, const QELCdrTypeObjectMember *sm,
                                            QELBool keyContext, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMember_isStronglyAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMember *dm,
                                                    const QELCdrTypeObject *st, const QELCdrTypeObjectMember *sm,
                                                    QELBool keyContext, QELBool optionalMismatchAllowed,
                                                    const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMemberCollection_areMembersAssignable(
    const QELCdrTypeObject *dt, const QELCdrTypeObjectMemberCollection *destination, const QELCdrTypeObject *st,
    const QELCdrTypeObjectMemberCollection *source, QELBool strong, QELBool keyContext, QELBool optionalMismatchAllowed,
    const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMemberCollection_areCommonMembersIdentical(const QELCdrTypeObject *dt,
                                                                   const QELCdrTypeObjectMemberCollection *destination,
                                                                   const QELCdrTypeObject *st,
                                                                   const QELCdrTypeObjectMemberCollection *source,
                                                                   const QELCdrTypeObjectOptions *options);

/* Kinds. */
QELBool QELCdrTypeObjectType_sameExtensibilityKind(const QELCdrTypeObjectType *type1,
                                                   const QELCdrTypeObjectType *type2);
QELBool QELCdrTypeObjectEnumerationType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectEnumerationType *e1,
                                               const QELCdrTypeObject *t2, const QELCdrTypeObjectEnumerationType *e2);
QELBool QELCdrTypeObjectEnumerationType_is_assignable(const QELCdrTypeObject *dt,
                                                      const QELCdrTypeObjectEnumerationType *de,
                                                      const QELCdrTypeObject *st,
                                                      const QELCdrTypeObjectEnumerationType *se,
                                                      const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectEnumerationType_areCommonLiteralsEqual(const QELCdrTypeObjectEnumerationType *de,
                                                               const QELCdrTypeObjectEnumerationType *se,
                                                               const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectStringType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectStringType *s1,
                                          const QELCdrTypeObject *t2, const QELCdrTypeObjectStringType *s2,
                                          const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectStringType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectStringType *ds,
                                                const QELCdrTypeObject *st, const QELCdrTypeObjectStringType *ss,
                                                const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectSequenceType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectSequenceType *s1,
                                            const QELCdrTypeObject *t2, const QELCdrTypeObjectSequenceType *s2,
                                            QELBool log, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectSequenceType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectSequenceType *ds,
                                                  const QELCdrTypeObject *st, const QELCdrTypeObjectSequenceType *ss,
                                                  QELBool keyContext, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectArrayType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectArrayType *a1,
                                         const QELCdrTypeObject *t2, const QELCdrTypeObjectArrayType *a2, QELBool log,
                                         const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectArrayType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectArrayType *da,
                                               const QELCdrTypeObject *st, const QELCdrTypeObjectArrayType *sa,
                                               QELBool keyContext, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectMapType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectMapType *m1,
                                       const QELCdrTypeObject *t2, const QELCdrTypeObjectMapType *m2, QELBool log);
QELBool QELCdrTypeObjectMapType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMapType *dm,
                                             const QELCdrTypeObject *st, const QELCdrTypeObjectMapType *sm,
                                             QELBool keyContext, const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectUnionType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectUnionType *u1,
                                         const QELCdrTypeObject *t2, const QELCdrTypeObjectUnionType *u2, QELBool log,
                                         const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectUnionType_is_assignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectUnionType *du,
                                                const QELCdrTypeObject *st, const QELCdrTypeObjectUnionType *su,
                                                const QELCdrTypeObjectOptions *options);
QELBool QELCdrTypeObjectUnionType_areLabelsAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectUnionType *du,
                                                      const QELCdrTypeObject *st, const QELCdrTypeObjectUnionType *su,
                                                      const QELCdrTypeObjectOptions *options);

#endif
