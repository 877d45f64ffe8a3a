#include <string.h>

#include "typeobject/TypeObjectAssignabilityI.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/* Equality and assignability of enumerations, strings, sequences, arrays, maps and unions. */

namespace {

const uint16_t kExtensibilityBits = QEL_CDR_TYPE_OBJECT_IS_FINAL | QEL_CDR_TYPE_OBJECT_IS_MUTABLE;

template <typename Seq, typename T>
T *at(const Seq *seq, int32_t i, T *(*get)(Seq *, int32_t))
{
    return get(const_cast<Seq *>(seq), i);
}

const QELCdrTypeObjectEnumeratedConstant *constantAt(const QELCdrTypeObjectEnumerationType *e, int32_t i)
{
    return at(&e->constant, i, QELCdrTypeObjectEnumeratedConstantSeq_get_reference);
}

int32_t constantCount(const QELCdrTypeObjectEnumerationType *e)
{
    return QELCdrTypeObjectEnumeratedConstantSeq_get_length(&e->constant);
}

bool sameName(const char *a, const char *b)
{
    return strcmp(QELCdrTypeObject_nameOf(a), QELCdrTypeObject_nameOf(b)) == 0;
}

int32_t boundCount(const QELCdrTypeObjectArrayType *a)
{
    return QELCdrTypeObjectBoundSeq_get_length(&a->bound);
}

uint32_t boundAt(const QELCdrTypeObjectArrayType *a, int32_t i)
{
    return *at(&a->bound, i, QELCdrTypeObjectBoundSeq_get_reference);
}

bool sameArrayBounds(const QELCdrTypeObjectArrayType *a, const QELCdrTypeObjectArrayType *b)
{
    int32_t n = boundCount(a);
    if (n != boundCount(b))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        if (boundAt(a, i) != boundAt(b, i))
            return false;
    }
    return true;
}

/* The bound test of strings, sequences and maps: the destination holds at least the source's bound. */
bool boundsAssignable(uint32_t destination, uint32_t source, bool ignore, const char *method)
{
    if (ignore || destination >= source)
        return true;
    QEL_LOG_NAMED(QEL_LOG_LEVEL_WARNING, method, QEL_TYPE_OBJECT_LOG_COLLECTION_BOUNDS_dd, (int)destination,
                  (int)source);
    return false;
}

int32_t memberCount(const QELCdrTypeObjectUnionType *u)
{
    return QELCdrTypeObjectUnionMemberSeq_get_length(&u->member);
}

const QELCdrTypeObjectUnionMember *memberAt(const QELCdrTypeObjectUnionType *u, int32_t i)
{
    return at(&u->member, i, QELCdrTypeObjectUnionMemberSeq_get_reference);
}

int32_t labelCount(const QELCdrTypeObjectUnionMember *m)
{
    return QELCdrTypeObjectLongSeq_get_length(&m->label);
}

int32_t labelAt(const QELCdrTypeObjectUnionMember *m, int32_t j)
{
    return *at(&m->label, j, QELCdrTypeObjectLongSeq_get_reference);
}

bool isDefaultCase(const QELCdrTypeObjectUnionMember *m)
{
    return (m->parent.property.flag & QEL_CDR_TYPE_OBJECT_IS_UNION_DEFAULT) != 0;
}

/* The first case with the label, else the last default case, else null. */
const QELCdrTypeObjectUnionMember *caseOfLabel(const QELCdrTypeObjectUnionType *u, int32_t label)
{
    const QELCdrTypeObjectUnionMember *fallback = nullptr;
    for (int32_t i = 1; i < memberCount(u); ++i) {
        const QELCdrTypeObjectUnionMember *m = memberAt(u, i);
        for (int32_t j = 0; j < labelCount(m); ++j) {
            if (labelAt(m, j) == label)
                return m;
        }
        if (isDefaultCase(m))
            fallback = m;
    }
    return fallback;
}

const QELCdrTypeObjectUnionMember *firstDefaultCase(const QELCdrTypeObjectUnionType *u)
{
    for (int32_t i = 1; i < memberCount(u); ++i) {
        if (isDefaultCase(memberAt(u, i)))
            return memberAt(u, i);
    }
    return nullptr;
}

const char *memberName(const QELCdrTypeObjectUnionMember *m)
{
    return QELCdrTypeObject_nameOf(m->parent.property.name);
}

} // namespace

QELBool QELCdrTypeObjectType_sameExtensibilityKind(const QELCdrTypeObjectType *type1, const QELCdrTypeObjectType *type2)
{
    if ((type1->property.flag & kExtensibilityBits) == (type2->property.flag & kExtensibilityBits))
        return QEL_TRUE;
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
            "types have different extensibility kind");
    return QEL_FALSE;
}

QELBool QELCdrTypeObjectEnumerationType_equals(const QELCdrTypeObject *, const QELCdrTypeObjectEnumerationType *e1,
                                               const QELCdrTypeObject *, const QELCdrTypeObjectEnumerationType *e2)
{
    if (!QELCdrTypeObjectType_sameExtensibilityKind(&e1->parent, &e2->parent) || e1->bit_bound != e2->bit_bound ||
        constantCount(e1) != constantCount(e2)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < constantCount(e1); ++i) {
        const QELCdrTypeObjectEnumeratedConstant *a = constantAt(e1, i);
        const QELCdrTypeObjectEnumeratedConstant *b = constantAt(e2, i);
        if (a->value != b->value || !sameName(a->name, b->name))
            return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectEnumerationType_areCommonLiteralsEqual(const QELCdrTypeObjectEnumerationType *de,
                                                               const QELCdrTypeObjectEnumerationType *se,
                                                               const QELCdrTypeObjectOptions *options)
{
    for (int32_t i = 0; i < constantCount(de); ++i) {
        const QELCdrTypeObjectEnumeratedConstant *d = constantAt(de, i);
        for (int32_t j = 0; j < constantCount(se); ++j) {
            const QELCdrTypeObjectEnumeratedConstant *s = constantAt(se, j);
            if (sameName(d->name, s->name) && d->value != s->value) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_ss,
                        "constants have same name but different values", QELCdrTypeObject_nameOf(d->name));
                return QEL_FALSE;
            }
        }
    }
    if (options != nullptr && options->ignore_enum_literal_names)
        return QEL_TRUE;
    for (int32_t i = 0; i < constantCount(de); ++i) {
        const QELCdrTypeObjectEnumeratedConstant *d = constantAt(de, i);
        for (int32_t j = 0; j < constantCount(se); ++j) {
            const QELCdrTypeObjectEnumeratedConstant *s = constantAt(se, j);
            if (s->value != d->value)
                continue;
            if (!sameName(d->name, s->name)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss,
                        "constants have same value but different names", QELCdrTypeObject_nameOf(d->name),
                        QELCdrTypeObject_nameOf(s->name));
                return QEL_FALSE;
            }
            break;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectEnumerationType_is_assignable(const QELCdrTypeObject *dt,
                                                      const QELCdrTypeObjectEnumerationType *de,
                                                      const QELCdrTypeObject *st,
                                                      const QELCdrTypeObjectEnumerationType *se,
                                                      const QELCdrTypeObjectOptions *options)
{
    if (QELCdrTypeObjectEnumerationType_equals(dt, de, st, se))
        return QEL_TRUE;
    bool ok = false;
    uint16_t dflag = de->parent.property.flag, sflag = se->parent.property.flag;
    if ((dflag & kExtensibilityBits) != (sflag & kExtensibilityBits)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "types have different extensibility kinds");
    } else if (dflag & QEL_CDR_TYPE_OBJECT_IS_FINAL) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "types have final extensibility but are different");
    } else {
        ok = QELCdrTypeObjectEnumerationType_areCommonLiteralsEqual(de, se, options) != 0;
    }
    if (ok)
        return QEL_TRUE;
    char dname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE], sname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE];
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss, "enumerations are not assignable",
            QELCdrTypeObject_messageName(dt, &de->parent, dname), QELCdrTypeObject_messageName(st, &se->parent, sname));
    return QEL_FALSE;
}

QELBool QELCdrTypeObjectStringType_equals(const QELCdrTypeObject *, const QELCdrTypeObjectStringType *s1,
                                          const QELCdrTypeObject *, const QELCdrTypeObjectStringType *s2,
                                          const QELCdrTypeObjectOptions *options)
{
    if (options != nullptr) {
        if (!boundsAssignable(s1->bound, s2->bound, options->ignore_string_bounds != 0, __func__))
            return QEL_FALSE;
    } else if (s1->bound != s2->bound) {
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeId_equals(&s1->parent.element_type, &s2->parent.element_type);
}

QELBool QELCdrTypeObjectStringType_isAssignable(const QELCdrTypeObject *, const QELCdrTypeObjectStringType *ds,
                                                const QELCdrTypeObject *, const QELCdrTypeObjectStringType *ss,
                                                const QELCdrTypeObjectOptions *options)
{
    if (!boundsAssignable(ds->bound, ss->bound, options != nullptr && options->ignore_string_bounds, __func__)) {
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeId_equals(&ds->parent.element_type, &ss->parent.element_type);
}

QELBool QELCdrTypeObjectSequenceType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectSequenceType *s1,
                                            const QELCdrTypeObject *t2, const QELCdrTypeObjectSequenceType *s2,
                                            QELBool log, const QELCdrTypeObjectOptions *options)
{
    if (options != nullptr) {
        if (!boundsAssignable(s1->bound, s2->bound, options->ignore_sequence_bounds != 0, __func__))
            return QEL_FALSE;
    } else if (s1->bound != s2->bound) {
        if (log)
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, "different sequence bound");
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &s1->parent.element_type, t2,
                                                                &s2->parent.element_type, log, options);
}

QELBool QELCdrTypeObjectSequenceType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectSequenceType *ds,
                                                  const QELCdrTypeObject *st, const QELCdrTypeObjectSequenceType *ss,
                                                  QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (!boundsAssignable(ds->bound, ss->bound, options != nullptr && options->ignore_sequence_bounds, __func__)) {
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
        dt, &ds->parent.element_type, st, &ss->parent.element_type, keyContext, options);
}

QELBool QELCdrTypeObjectArrayType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectArrayType *a1,
                                         const QELCdrTypeObject *t2, const QELCdrTypeObjectArrayType *a2, QELBool log,
                                         const QELCdrTypeObjectOptions *options)
{
    if (!sameArrayBounds(a1, a2)) {
        if (log)
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, "different array bounds");
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &a1->parent.element_type, t2,
                                                                &a2->parent.element_type, log, options);
}

QELBool QELCdrTypeObjectArrayType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectArrayType *da,
                                               const QELCdrTypeObject *st, const QELCdrTypeObjectArrayType *sa,
                                               QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (!sameArrayBounds(da, sa)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "array bounds are not equal");
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
        dt, &da->parent.element_type, st, &sa->parent.element_type, keyContext, options);
}

QELBool QELCdrTypeObjectMapType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectMapType *m1,
                                       const QELCdrTypeObject *t2, const QELCdrTypeObjectMapType *m2, QELBool log)
{
    if (m1->bound != m2->bound) {
        if (log)
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, "different map bounds");
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &m1->key_element_type, t2, &m2->key_element_type,
                                                                log, nullptr) &&
           QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &m1->parent.element_type, t2,
                                                                &m2->parent.element_type, log, nullptr);
}

QELBool QELCdrTypeObjectMapType_isAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectMapType *dm,
                                             const QELCdrTypeObject *st, const QELCdrTypeObjectMapType *sm,
                                             QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (!boundsAssignable(dm->bound, sm->bound, options != nullptr && options->ignore_sequence_bounds, __func__)) {
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
               dt, &dm->key_element_type, st, &sm->key_element_type, keyContext, options) &&
           QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
               dt, &dm->parent.element_type, st, &sm->parent.element_type, keyContext, options);
}

QELBool QELCdrTypeObjectUnionType_equals(const QELCdrTypeObject *t1, const QELCdrTypeObjectUnionType *u1,
                                         const QELCdrTypeObject *t2, const QELCdrTypeObjectUnionType *u2, QELBool log,
                                         const QELCdrTypeObjectOptions *options)
{
    if (!QELCdrTypeObjectType_sameExtensibilityKind(&u1->parent, &u2->parent) || memberCount(u1) != memberCount(u2)) {
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < memberCount(u1); ++i) {
        const QELCdrTypeObjectUnionMember *a = memberAt(u1, i);
        const QELCdrTypeObjectUnionMember *b = memberAt(u2, i);
        if (!QELCdrTypeObjectMember_equals(t1, &a->parent, t2, &b->parent, QEL_TRUE, log, options) ||
            labelCount(a) != labelCount(b)) {
            return QEL_FALSE;
        }
        for (int32_t j = 0; j < labelCount(a); ++j) {
            if (labelAt(a, j) != labelAt(b, j))
                return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectUnionType_areLabelsAssignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectUnionType *du,
                                                      const QELCdrTypeObject *st, const QELCdrTypeObjectUnionType *su,
                                                      const QELCdrTypeObjectOptions *options)
{
    bool final = (du->parent.property.flag & QEL_CDR_TYPE_OBJECT_IS_FINAL) != 0;
    bool commonNonDefault = false;
    for (int32_t i = 0; i < memberCount(su); ++i) {
        const QELCdrTypeObjectUnionMember *s = memberAt(su, i);
        for (int32_t j = 0; j < labelCount(s); ++j) {
            const QELCdrTypeObjectUnionMember *d = caseOfLabel(du, labelAt(s, j));
            if (d == nullptr) {
                if (final) {
                    QEL_LOG(
                        QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_ss,
                        "source member has a label that the destination union doesn't have, and the unions are final",
                        memberName(s));
                    return QEL_FALSE;
                }
                continue;
            }
            if (!QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(
                    dt, &d->parent.property.type_id, st, &s->parent.property.type_id, QEL_FALSE, options)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss,
                        "members selected by non-default label are not assignable", memberName(d), memberName(s));
                return QEL_FALSE;
            }
            if (!isDefaultCase(d))
                commonNonDefault = true;
        }
        const QELCdrTypeObjectUnionMember *d = isDefaultCase(s) ? firstDefaultCase(du) : nullptr;
        if (d != nullptr && !QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(
                                dt, &d->parent.property.type_id, st, &s->parent.property.type_id, QEL_FALSE, options)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss,
                    "members selected by default label are not assignable", memberName(d), memberName(s));
            return QEL_FALSE;
        }
    }
    if (!commonNonDefault) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "unions without a common non-default label are not assignable");
        return QEL_FALSE;
    }
    for (int32_t i = 0; i < memberCount(du); ++i) {
        const QELCdrTypeObjectUnionMember *d = memberAt(du, i);
        for (int32_t j = 0; j < labelCount(d); ++j) {
            const QELCdrTypeObjectUnionMember *s = caseOfLabel(su, labelAt(d, j));
            if (s == nullptr) {
                if (final) {
                    QEL_LOG(
                        QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_ss,
                        "destination member has a label that the source union doesn't have, and the unions are final",
                        memberName(d));
                    return QEL_FALSE;
                }
                continue;
            }
            if (isDefaultCase(s) &&
                !QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(
                    dt, &d->parent.property.type_id, st, &s->parent.property.type_id, QEL_FALSE, options)) {
                QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss,
                        "destination member of label that selects default source member is not "
                        "assignable from default source member",
                        memberName(d), memberName(s));
                return QEL_FALSE;
            }
        }
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectUnionType_is_assignable(const QELCdrTypeObject *dt, const QELCdrTypeObjectUnionType *du,
                                                const QELCdrTypeObject *st, const QELCdrTypeObjectUnionType *su,
                                                const QELCdrTypeObjectOptions *options)
{
    bool ok = false;
    QELCdrTypeObjectMemberCollection destination, source;
    QELCdrTypeObjectMemberCollection_initializeWithSequence(
        &destination, &QELCdrTypeObjectMemberCollection_g_unionCaseAccessors, &du->member);
    QELCdrTypeObjectMemberCollection_initializeWithSequence(
        &source, &QELCdrTypeObjectMemberCollection_g_unionCaseAccessors, &su->member);
    if (!QELCdrTypeObjectType_sameExtensibilityKind(&du->parent, &su->parent)) {
        /* failure */
    } else if (QELCdrTypeObjectMemberCollection_getCount(&destination) == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "destination union has no members");
    } else if (QELCdrTypeObjectMemberCollection_getCount(&source) == 0) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "source union has no members");
    } else if ((du->parent.property.flag & QEL_CDR_TYPE_OBJECT_IS_FINAL) &&
               QELCdrTypeObjectMemberCollection_getCount(&destination) !=
                   QELCdrTypeObjectMemberCollection_getCount(&source)) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
                "final structures have different number of members");
    } else {
        ok = QELCdrTypeObjectMember_isAssignable(dt, &memberAt(du, 0)->parent, st, &memberAt(su, 0)->parent, QEL_FALSE,
                                                 options) &&
             QELCdrTypeObjectMemberCollection_areCommonMembersIdentical(dt, &destination, st, &source, options) &&
             QELCdrTypeObjectUnionType_areLabelsAssignable(dt, du, st, su, options);
    }
    QELCdrTypeObjectMemberCollection_finalize(&destination);
    QELCdrTypeObjectMemberCollection_finalize(&source);
    if (ok)
        return QEL_TRUE;
    char dname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE], sname[QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE];
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_sss, "unions are not assignable",
            QELCdrTypeObject_messageName(dt, &du->parent, dname), QELCdrTypeObject_messageName(st, &su->parent, sname));
    return QEL_FALSE;
}
