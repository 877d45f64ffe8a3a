#include <string.h>

#include "typeobject/TypeObjectAssignabilityI.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/* Structures: equality, the three assignability forms and the member gathering over base structures. */

/* Caller buffers hold the member sequences of a structure with up to 9 levels of bases. */
#define QEL_CDR_TYPE_OBJECT_MEMBER_COLLECTION_BUFFER 10
/* Descents into nested first or last members stop after this many levels. */
#define QEL_CDR_TYPE_OBJECT_MEMBER_DESCENT_MAX 64

namespace {

bool isKey(const QELCdrTypeObjectMember *m)
{
    return (m->property.flag & QEL_CDR_TYPE_OBJECT_IS_KEY) != 0;
}
const char *nameOf(const QELCdrTypeObjectMember *m)
{
    return QELCdrTypeObject_nameOf(m->property.name);
}

int32_t ownCount(const QELCdrTypeObjectStructureType *s)
{
    return QELCdrTypeObjectMemberSeq_get_length(&s->member);
}

const QELCdrTypeObjectMember *ownMember(const QELCdrTypeObjectStructureType *s, int32_t i)
{
    return QELCdrTypeObjectMemberSeq_get_reference(const_cast<QELCdrTypeObjectMemberSeq *>(&s->member), i);
}

/* Both collections of a structure pair, released whatever happens. */
struct MemberPair {
    const QELCdrTypeObjectSequence *destinationBuffer[QEL_CDR_TYPE_OBJECT_MEMBER_COLLECTION_BUFFER];
    const QELCdrTypeObjectSequence *sourceBuffer[QEL_CDR_TYPE_OBJECT_MEMBER_COLLECTION_BUFFER];
    QELCdrTypeObjectMemberCollection destination;
    QELCdrTypeObjectMemberCollection source;
    MemberPair()
    {
        memset(&destination, 0, sizeof(destination));
        memset(&source, 0, sizeof(source));
    }
    ~MemberPair()
    {
        QELCdrTypeObjectMemberCollection_finalize(&destination);
        QELCdrTypeObjectMemberCollection_finalize(&source);
    }
    bool gather(const QELCdrTypeObject *dt, const QELCdrTypeObjectStructureType *ds, const QELCdrTypeObject *st,
                const QELCdrTypeObjectStructureType *ss, const char *method)
    {
        if (!QELCdrTypeObjectStructureType_getAllMembersAlloc(ds, &destination, dt, destinationBuffer,
                                                              QEL_CDR_TYPE_OBJECT_MEMBER_COLLECTION_BUFFER)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_GET_FAILURE_s, "destination struct members");
            return false;
        }
        if (!QELCdrTypeObjectStructureType_getAllMembersAlloc(ss, &source, st, sourceBuffer,
                                                              QEL_CDR_TYPE_OBJECT_MEMBER_COLLECTION_BUFFER)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_GET_FAILURE_s, "source struct members");
            return false;
        }
        return true;
    }
};

/* The base structure of s, resolved; false (logged under method) when it is missing or not a structure. */
bool resolveBase(const QELCdrTypeObject *t, const QELCdrTypeObjectStructureType *s,
                 const QELCdrTypeObjectStructureType **base, const char *method)
{
    QELCdrTypeObjectTypeId resolved;
    QELCdrTypeObjectTypeLibraryElement *element = nullptr;
    if (!QELCdrTypeObject_find_type_resolving_alias(t, &s->base_type, &resolved, &element)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "Nonexistent base type id");
        return false;
    }
    if (element == nullptr || element->kind != QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "Struct base type is not a struct");
        return false;
    }
    *base = &element->value.structure_type;
    return true;
}

bool gatherMembers(const QELCdrTypeObjectStructureType *s, QELCdrTypeObjectMemberCollection *c,
                   const QELCdrTypeObject *t, int depth)
{
    static const char *const method = "QELCdrTypeObjectStructureType_getAllMembers";
    if (depth > QEL_CDR_TYPE_OBJECT_MEMBER_DESCENT_MAX) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "Nonexistent base type id");
        return false;
    }
    if (s->base_type.kind != QEL_CDR_TYPE_OBJECT_NO_TYPE) {
        const QELCdrTypeObjectStructureType *base = nullptr;
        if (!resolveBase(t, s, &base, method) || !gatherMembers(base, c, t, depth + 1))
            return false;
    }
    return QELCdrTypeObjectMemberCollection_addSequence(c, &s->member) != 0;
}

bool isSmallDiscriminatorKind(uint16_t kind)
{
    return kind == QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE || kind == QEL_CDR_TYPE_OBJECT_BYTE_TYPE ||
           kind == QEL_CDR_TYPE_OBJECT_INT_16_TYPE || kind == QEL_CDR_TYPE_OBJECT_UINT_16_TYPE ||
           kind == QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE;
}

/*
 * The member a first or last member stands for once nested structures are
 * entered; null when a structure is empty or (failed set) a type does not
 * resolve. element: the resolved element of its type (null for a primitive).
 */
const QELCdrTypeObjectMember *nonStructMember(const QELCdrTypeObject *t, const QELCdrTypeObjectMember *m, bool last,
                                              const QELCdrTypeObjectTypeLibraryElement **element, bool *failed)
{
    *element = nullptr;
    for (int step = 0; m != nullptr && step <= QEL_CDR_TYPE_OBJECT_MEMBER_DESCENT_MAX; ++step) {
        if (m->property.type_id.kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX)
            return m;
        QELCdrTypeObjectTypeId resolved;
        QELCdrTypeObjectTypeLibraryElement *e = nullptr;
        if (!QELCdrTypeObject_find_type_resolving_alias(t, &m->property.type_id, &resolved, &e)) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, "QELCdrTypeObjectStructureType_getLastNonStructMember",
                          QEL_LOG_GET_FAILURE_s, "type");
            *failed = true;
            return nullptr;
        }
        if (e == nullptr || e->kind != QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE) {
            *element = e;
            return m;
        }
        const QELCdrTypeObjectStructureType *nested = &e->value.structure_type;
        int32_t n = ownCount(nested);
        m = n > 0 ? ownMember(nested, last ? n - 1 : 0) : nullptr;
    }
    return nullptr;
}

} // namespace

QELBool QELCdrTypeObjectStructureType_getAllMembers(const QELCdrTypeObjectStructureType *structure,
                                                    QELCdrTypeObjectMemberCollection *collection,
                                                    const QELCdrTypeObject *typeObject)
{
    QELCdrTypeObjectMemberCollection_clear(collection);
    return gatherMembers(structure, collection, typeObject, 0) ? QEL_TRUE : QEL_FALSE;
}

QELBool QELCdrTypeObjectStructureType_getAllMembersAlloc(const QELCdrTypeObjectStructureType *structure,
                                                         QELCdrTypeObjectMemberCollection *collection,
                                                         const QELCdrTypeObject *typeObject,
                                                         const QELCdrTypeObjectSequence **buffer, int32_t capacity)
{
    int32_t bases = QELCdrTypeObjectStructureType_getBaseClassCount(typeObject, structure);
    if (bases < 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "members");
        return QEL_FALSE;
    }
    int32_t n = bases + 1;
    if (buffer != nullptr && capacity >= n) {
        QELCdrTypeObjectMemberCollection_initializeWithBuffer(
            collection, &QELCdrTypeObjectMemberCollection_g_structureAccessors, buffer, capacity);
    } else if (!QELCdrTypeObjectMemberCollection_createAllocatingBuffer(
                   collection, &QELCdrTypeObjectMemberCollection_g_structureAccessors, n)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_INIT_FAILURE_s, "member collection");
        return QEL_FALSE;
    }
    if (!QELCdrTypeObjectStructureType_getAllMembers(structure, collection, typeObject)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "members");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

const QELCdrTypeObjectMember *
QELCdrTypeObjectStructureType_getLastNonStructMember(const QELCdrTypeObjectTypeLibraryElement **element,
                                                     const QELCdrTypeObject *typeObject,
                                                     const QELCdrTypeObjectStructureType *structure)
{
    bool failed = false;
    int32_t n = ownCount(structure);
    return n > 0 ? nonStructMember(typeObject, ownMember(structure, n - 1), true, element, &failed) : nullptr;
}

QELBool QELCdrTypeObjectStructureType_checkPossibilityOfDeserializationIssue(
    const QELCdrTypeObject *st, const QELCdrTypeObjectStructureType *ss, const QELCdrTypeObject *dt,
    const QELCdrTypeObjectMemberCollection *destination, const QELCdrTypeObjectMemberCollection *source)
{
    int32_t a = QELCdrTypeObjectMemberCollection_getCount(destination);
    int32_t n = QELCdrTypeObjectMemberCollection_getCount(source);
    if (n >= a)
        return QEL_FALSE;
    QELCdrTypeObjectMemberIterator it;
    QELCdrTypeObjectMemberCollection_iterateMembers(destination, &it);
    const QELCdrTypeObjectMember *extended = QELCdrTypeObjectMemberIterator_next(&it);
    for (int32_t i = 0; i < n && extended != nullptr; ++i)
        extended = QELCdrTypeObjectMemberIterator_next(&it);
    if (extended == nullptr)
        return QEL_FALSE;

    bool failed = false;
    const QELCdrTypeObjectTypeLibraryElement *firstElement = nullptr;
    const QELCdrTypeObjectMember *first = nonStructMember(dt, extended, false, &firstElement, &failed);
    if (failed)
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "first member");
    if (first == nullptr || firstElement == nullptr || firstElement->kind != QEL_CDR_TYPE_OBJECT_UNION_TYPE) {
        return QEL_FALSE;
    }
    const QELCdrTypeObjectUnionMemberSeq *cases = &firstElement->value.union_type.member;
    if (QELCdrTypeObjectUnionMemberSeq_get_length(cases) < 1)
        return QEL_FALSE;
    const QELCdrTypeObjectUnionMember *discriminator =
        QELCdrTypeObjectUnionMemberSeq_get_reference(const_cast<QELCdrTypeObjectUnionMemberSeq *>(cases), 0);
    if (!isSmallDiscriminatorKind(discriminator->parent.property.type_id.kind))
        return QEL_FALSE;

    const QELCdrTypeObjectTypeLibraryElement *lastElement = nullptr;
    int32_t own = ownCount(ss);
    const QELCdrTypeObjectMember *last =
        own > 0 ? nonStructMember(st, ownMember(ss, own - 1), true, &lastElement, &failed) : nullptr;
    if (failed) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_GET_FAILURE_s, "last member");
        return QEL_FALSE;
    }
    if (last == nullptr)
        return QEL_FALSE;
    bool issue = false;
    if (lastElement != nullptr) {
        issue =
            lastElement->kind == QEL_CDR_TYPE_OBJECT_STRING_TYPE || lastElement->kind == QEL_CDR_TYPE_OBJECT_UNION_TYPE;
    } else {
        QELCdrTypeObjectTypeId resolved;
        QELCdrTypeObjectTypeLibraryElement *e = nullptr;
        if (!QELCdrTypeObject_find_type_resolving_alias(st, &last->property.type_id, &resolved, &e)) {
            QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "resolve primitive-type alias");
            return QEL_FALSE;
        }
        issue = isSmallDiscriminatorKind(resolved.kind);
    }
    if (!issue)
        return QEL_FALSE;
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
            "the types of the last common member and the first extended memberin the DataReader may "
            "present a data de-serialization issue");
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd, "last common member in both types",
            nameOf(last), (int)last->property.member_id);
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
            "first extended member in the DataReader", nameOf(extended), (int)extended->property.member_id);
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectStructureType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectStructureType *s1,
                                             const QELCdrTypeObject *t2, const QELCdrTypeObjectStructureType *s2,
                                             QELBool log, const QELCdrTypeObjectOptions *options)
{
    if (!QELCdrTypeObjectType_sameExtensibilityKind(&s1->parent, &s2->parent))
        return QEL_FALSE;
    if (ownCount(s1) != ownCount(s2)) {
        if (log)
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, "different number of members");
        return QEL_FALSE;
    }
    if (!QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &s1->base_type, t2, &s2->base_type, log, options)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < ownCount(s1); ++i) {
        if (!QELCdrTypeObjectMember_equals(t1, ownMember(s1, i), t2, ownMember(s2, i), QEL_FALSE, log, options)) {
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectStructureType_areCommonMembersStronglyAssignable(
    const QELCdrTypeObject *dt, QELCdrTypeObjectMemberIterator *destination, const QELCdrTypeObject *st,
    QELCdrTypeObjectMemberIterator *source, QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    for (;;) {
        const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(destination);
        const QELCdrTypeObjectMember *s = QELCdrTypeObjectMemberIterator_next(source);
        if (d == nullptr || s == nullptr) {
            if (options == nullptr || !options->prevent_type_widening)
                return QEL_TRUE;
            for (; d != nullptr; d = QELCdrTypeObjectMemberIterator_next(destination)) {
                if (!(d->property.flag & QEL_CDR_TYPE_OBJECT_IS_OPTIONAL)) {
                    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                            "prevent_type_widening is true and the destination has this non-optional "
                            "member that is not in the source",
                            nameOf(d), (int)d->property.member_id);
                    return QEL_FALSE;
                }
            }
            return QEL_TRUE;
        }
        if (!QELCdrTypeObjectMember_isStronglyAssignable(dt, d, st, s, (keyContext || isKey(d)) ? QEL_TRUE : QEL_FALSE,
                                                         QEL_FALSE, options)) {
            return QEL_FALSE;
        }
    }
}

QELBool QELCdrTypeObjectStructureType_is_final_assignable(const QELCdrTypeObject *dt,
                                                          const QELCdrTypeObjectStructureType *ds,
                                                          const QELCdrTypeObject *st,
                                                          const QELCdrTypeObjectStructureType *ss, QELBool keyContext,
                                                          const QELCdrTypeObjectOptions *options)
{
    MemberPair pair;
    if (!pair.gather(dt, ds, st, ss, __func__))
        return QEL_FALSE;
    if (QELCdrTypeObjectMemberCollection_getCount(&pair.destination) !=
        QELCdrTypeObjectMemberCollection_getCount(&pair.source)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "final structures have different number of members");
        return QEL_FALSE;
    }
    QELBool pairKey =
        (keyContext && QELCdrTypeObjectMemberCollection_getKeyCount(&pair.destination) == 0) ? QEL_TRUE : QEL_FALSE;
    QELCdrTypeObjectMemberIterator d, s;
    QELCdrTypeObjectMemberCollection_iterateMembers(&pair.destination, &d);
    QELCdrTypeObjectMemberCollection_iterateMembers(&pair.source, &s);
    return QELCdrTypeObjectStructureType_areCommonMembersStronglyAssignable(dt, &d, st, &s, pairKey, options);
}

QELBool QELCdrTypeObjectStructureType_is_extensible_assignable(
    const QELCdrTypeObject *dt, const QELCdrTypeObjectStructureType *ds, const QELCdrTypeObject *st,
    const QELCdrTypeObjectStructureType *ss, QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    MemberPair pair;
    if (!pair.gather(dt, ds, st, ss, __func__))
        return QEL_FALSE;
    QELBool allKey = QEL_FALSE;
    int32_t kd = QELCdrTypeObjectMemberCollection_getKeyCount(&pair.destination);
    if (kd == 0 && keyContext) {
        kd = QELCdrTypeObjectMemberCollection_getCount(&pair.destination);
        allKey = QEL_TRUE;
    }
    int32_t ks = QELCdrTypeObjectMemberCollection_getKeyCount(&pair.source);
    if (ks == 0 && keyContext)
        ks = QELCdrTypeObjectMemberCollection_getCount(&pair.source);
    if (kd != ks) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "types have different number of key members");
        return QEL_FALSE;
    }
    QELCdrTypeObjectMemberIterator d, s;
    QELCdrTypeObjectMemberCollection_iterateMembers(&pair.destination, &d);
    QELCdrTypeObjectMemberCollection_iterateMembers(&pair.source, &s);
    return QELCdrTypeObjectStructureType_areCommonMembersStronglyAssignable(dt, &d, st, &s, allKey, options) &&
           !QELCdrTypeObjectStructureType_checkPossibilityOfDeserializationIssue(st, ss, dt, &pair.destination,
                                                                                 &pair.source);
}

QELBool QELCdrTypeObjectStructureType_is_mutable_assignable(const QELCdrTypeObject *dt,
                                                            const QELCdrTypeObjectStructureType *ds,
                                                            const QELCdrTypeObject *st,
                                                            const QELCdrTypeObjectStructureType *ss, QELBool keyContext,
                                                            const QELCdrTypeObjectOptions *options)
{
    MemberPair pair;
    if (!pair.gather(dt, ds, st, ss, __func__))
        return QEL_FALSE;
    QELCdrTypeObjectMemberIterator walk;
    int32_t kd = QELCdrTypeObjectMemberCollection_getKeyCount(&pair.destination);
    if (kd != 0 || !keyContext) {
        QELCdrTypeObjectMemberCollection_iterateKeyMembers(&pair.destination, &walk);
    } else {
        kd = QELCdrTypeObjectMemberCollection_getCount(&pair.destination);
        QELCdrTypeObjectMemberCollection_iterateMembers(&pair.destination, &walk);
    }
    QELBool allKey = QEL_FALSE;
    int32_t ks = QELCdrTypeObjectMemberCollection_getKeyCount(&pair.source);
    if (ks == 0 && keyContext) {
        ks = QELCdrTypeObjectMemberCollection_getCount(&pair.source);
        allKey = QEL_TRUE;
    }
    if (kd != ks) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "types have different number of key members");
        return QEL_FALSE;
    }
    for (const QELCdrTypeObjectMember *d = QELCdrTypeObjectMemberIterator_next(&walk); d != nullptr;
         d = QELCdrTypeObjectMemberIterator_next(&walk)) {
        const QELCdrTypeObjectMember *s =
            QELCdrTypeObjectMemberCollection_findById(&pair.source, d->property.member_id);
        if (s == nullptr) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "key member in destination type does not exist in source", nameOf(d), (int)d->property.member_id);
            return QEL_FALSE;
        }
        if (!allKey && !isKey(s)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_MEMBERS_NOT_ASSIGNABLE_ssd,
                    "member is part of the key in the destination type but not in the source", nameOf(d),
                    (int)d->property.member_id);
            return QEL_FALSE;
        }
    }
    return QELCdrTypeObjectMemberCollection_areMembersAssignable(dt, &pair.destination, st, &pair.source, QEL_FALSE,
                                                                 allKey, QEL_FALSE, options);
}

QELBool QELCdrTypeObjectStructureType_is_assignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectStructureType *ds,
                                                    const QELCdrTypeObject *st, const QELCdrTypeObjectStructureType *ss,
                                                    QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    bool ok = false;
    if (QELCdrTypeObjectType_sameExtensibilityKind(&ds->parent, &ss->parent)) {
        uint16_t flag = ds->parent.property.flag;
        if (flag & QEL_CDR_TYPE_OBJECT_IS_MUTABLE) {
            ok = QELCdrTypeObjectStructureType_is_mutable_assignable(dt, ds, st, ss, keyContext, options) != 0;
        } else if (flag & QEL_CDR_TYPE_OBJECT_IS_FINAL) {
            ok = QELCdrTypeObjectStructureType_is_final_assignable(dt, ds, st, ss, keyContext, options) != 0;
            if (!ok) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                        "types have final extensibility but are different");
            }
        } else {
            ok = QELCdrTypeObjectStructureType_is_extensible_assignable(dt, ds, st, ss, keyContext, options) != 0;
        }
    }
    if (ok)
        return QEL_TRUE;
    char dname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE], sname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE];
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss, "structures are not assignable",
            QELCdrTypeObject_messageName(dt, &ds->parent, dname), QELCdrTypeObject_messageName(st, &ss->parent, sname));
    return QEL_FALSE;
}
