#include <string.h>

#include "osapi/Heap.h"
#include "typeobject/TypeObjectAssignabilityI.h"
#include "typeobject/TypeObjectLibrary.h"
#include "typeobject/TypeObjectLog.h"
#include "typeobject/TypeObjectSequence.h"

QEL_LOG_SITE(QELCdrLog_g_masks, QEL_CDR_SUBMODULE_MASK_TYPEOBJECT);

/*
 * The entry points of type comparison: type ids resolved through aliases,
 * then a rule per element kind. Types that contain themselves (a structure
 * holding a sequence of itself) would be compared without end: the nesting
 * of comparisons is bounded per thread and an overrun counts as a failure.
 */
#define QEL_CDR_TYPE_OBJECT_COMPARISON_MAX_DEPTH 64
/* Pairs a comparison remembers as passed; past this many it goes on without remembering more. */
#define QEL_CDR_TYPE_OBJECT_COMPARISON_MEMO_MAX 4096

namespace {

/*
 * The pairs of type ids that passed within the outermost comparison under way on this thread. A type may name
 * one nested type at many places (each of n levels naming the level below twice gives 2^n paths to the bottom):
 * walked path by path, such a comparison would not end. A pair that passed passes again under the same question,
 * so it is compared once. Failures are not kept: the first one ends the outermost comparison.
 */
enum ComparisonForm { COMPARISON_EQUAL, COMPARISON_ASSIGNABLE, COMPARISON_STRONGLY_ASSIGNABLE };

struct PassedComparison {
    const QELCdrTypeObject *t1;
    const QELCdrTypeObject *t2;
    const QELCdrTypeObjectOptions *options;
    QELCdrTypeObjectTypeId id1;
    QELCdrTypeObjectTypeId id2;
    int32_t form;
    QELBool keyContext;
};

thread_local int g_comparisonDepth = 0;
thread_local PassedComparison *g_passed = nullptr;
thread_local int32_t g_passedCount = 0;
thread_local int32_t g_passedCapacity = 0;

struct DepthGuard {
    bool ok;
    explicit DepthGuard(const char *method) : ok(++g_comparisonDepth <= QEL_CDR_TYPE_OBJECT_COMPARISON_MAX_DEPTH)
    {
        if (!ok) {
            QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "type nesting too deep");
        }
    }
    ~DepthGuard()
    {
        if (--g_comparisonDepth == 0 && g_passed != nullptr) {
            QELOsapiHeap_freeArray(g_passed);
            g_passed = nullptr;
            g_passedCount = 0;
            g_passedCapacity = 0;
        }
    }
};

bool samePair(const PassedComparison &p, const QELCdrTypeObject *t1, const QELCdrTypeObjectTypeId *id1,
              const QELCdrTypeObject *t2, const QELCdrTypeObjectTypeId *id2, int32_t form, QELBool keyContext,
              const QELCdrTypeObjectOptions *options)
{
    return p.form == form && p.t1 == t1 && p.t2 == t2 && p.options == options &&
           (p.keyContext != 0) == (keyContext != 0) && QELCdrTypeObjectTypeId_equals(&p.id1, id1) &&
           QELCdrTypeObjectTypeId_equals(&p.id2, id2);
}

bool hasPassed(const QELCdrTypeObject *t1, const QELCdrTypeObjectTypeId *id1, const QELCdrTypeObject *t2,
               const QELCdrTypeObjectTypeId *id2, int32_t form, QELBool keyContext,
               const QELCdrTypeObjectOptions *options)
{
    for (int32_t i = 0; i < g_passedCount; ++i) {
        if (samePair(g_passed[i], t1, id1, t2, id2, form, keyContext, options))
            return true;
    }
    return false;
}

/* Out of room or memory, the pair is simply not remembered: the comparison stays right, only slower. */
QELBool notePassed(const QELCdrTypeObject *t1, const QELCdrTypeObjectTypeId *id1, const QELCdrTypeObject *t2,
                   const QELCdrTypeObjectTypeId *id2, int32_t form, QELBool keyContext,
                   const QELCdrTypeObjectOptions *options)
{
    if (g_passedCount == g_passedCapacity) {
        int32_t capacity = g_passedCapacity == 0 ? 32 : g_passedCapacity * 2;
        if (capacity > QEL_CDR_TYPE_OBJECT_COMPARISON_MEMO_MAX)
            return QEL_TRUE;
        PassedComparison *grown = g_passed;
        if (QELOsapiHeap_reallocateArray(&grown, (uint64_t)capacity, PassedComparison) == nullptr)
            return QEL_TRUE;
        g_passed = grown;
        g_passedCapacity = capacity;
    }
    PassedComparison *p = &g_passed[g_passedCount++];
    p->t1 = t1;
    p->t2 = t2;
    p->options = options;
    p->id1 = *id1;
    p->id2 = *id2;
    p->form = form;
    p->keyContext = keyContext != 0 ? QEL_TRUE : QEL_FALSE;
    return QEL_TRUE;
}

bool isTypeKind(int32_t kind)
{
    return kind >= QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE && kind <= QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE;
}

/* Bit sets are equal with the same bound and the same bits in the same order. */
bool bitSetsEqual(const QELCdrTypeObjectBitSetType *a, const QELCdrTypeObjectBitSetType *b)
{
    if (a->bit_bound != b->bit_bound)
        return false;
    int32_t n = QELCdrTypeObjectBitSeq_get_length(&a->bit);
    if (n != QELCdrTypeObjectBitSeq_get_length(&b->bit))
        return false;
    for (int32_t i = 0; i < n; ++i) {
        const QELCdrTypeObjectBit *x =
            QELCdrTypeObjectBitSeq_get_reference(const_cast<QELCdrTypeObjectBitSeq *>(&a->bit), i);
        const QELCdrTypeObjectBit *y =
            QELCdrTypeObjectBitSeq_get_reference(const_cast<QELCdrTypeObjectBitSeq *>(&b->bit), i);
        if (x->index != y->index || strcmp(QELCdrTypeObject_nameOf(x->name), QELCdrTypeObject_nameOf(y->name)) != 0) {
            return false;
        }
    }
    return true;
}

/* Strong assignability of two resolved elements: data that does not carry its own length must have the shape the
 * reader expects. */
QELBool stronglyAssignableElements(const QELCdrTypeObject *dt, const QELCdrTypeObjectTypeLibraryElement *de,
                                   const QELCdrTypeObject *st, const QELCdrTypeObjectTypeLibraryElement *se,
                                   QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    uint16_t flag = de->value.type.property.flag;
    if (QELCdrTypeObjectTypeLibraryElement_isDelimitedKind(de) ||
        (de->kind == QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE &&
         (flag & (QEL_CDR_TYPE_OBJECT_IS_FINAL | QEL_CDR_TYPE_OBJECT_IS_MUTABLE)) == 0)) {
        return QELCdrTypeObjectTypeLibraryElement_is_assignable(dt, de, st, se, keyContext, options);
    }
    QELBool appendableDelimited = (options != nullptr && options->appendable_types_delimited) ? QEL_TRUE : QEL_FALSE;
    if (QELCdrTypeObjectTypeLibraryElement_isDelimited(st, se, appendableDelimited)) {
        if (!QELCdrTypeObjectTypeLibraryElement_is_assignable(dt, de, st, se, keyContext, options)) {
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "delimited but not assignable");
            return QEL_FALSE;
        }
        return QEL_TRUE;
    }
    if (QELCdrTypeObjectTypeLibraryElement_equals(dt, de, st, se, QEL_TRUE, options))
        return QEL_TRUE;
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s,
            "different appendable types need to be delimited");
    return QEL_FALSE;
}

} // namespace

const char *QELCdrTypeObject_messageName(const QELCdrTypeObject *typeObject, const QELCdrTypeObjectType *type,
                                         char *buffer)
{
    buffer[0] = '\0';
    QELBool overflow = QEL_FALSE;
    if (typeObject != nullptr &&
        QELCdrTypeObjectTypeLibrary_findElement(typeObject->library, &type->property.type_id, &overflow, buffer,
                                                QEL_CDR_TYPE_OBJECT_MESSAGE_NAME_SIZE - 1)) {
        return buffer;
    }
    return QELCdrTypeObject_nameOf(type->property.name);
}

QELBool QELCdrTypeObject_resolveForComparison(const QELCdrTypeObject *typeObject, const QELCdrTypeObjectTypeId *typeId,
                                              QELCdrTypeObjectTypeId *resolved,
                                              QELCdrTypeObjectTypeLibraryElement **element, const char *method)
{
    if (!QELCdrTypeObject_find_type_resolving_alias(typeObject, typeId, resolved, element)) {
        QEL_LOG_NAMED(QEL_LOG_LEVEL_ERROR, method, QEL_LOG_ANY_FAILURE_s, "resolve type");
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(const QELCdrTypeObject *t1,
                                                             const QELCdrTypeObjectTypeId *id1,
                                                             const QELCdrTypeObject *t2,
                                                             const QELCdrTypeObjectTypeId *id2, QELBool log,
                                                             const QELCdrTypeObjectOptions *options)
{
    DepthGuard guard(__func__);
    if (!guard.ok)
        return QEL_FALSE;
    if (hasPassed(t1, id1, t2, id2, COMPARISON_EQUAL, QEL_FALSE, options))
        return QEL_TRUE;
    QELCdrTypeObjectTypeId r1, r2;
    QELCdrTypeObjectTypeLibraryElement *e1 = nullptr, *e2 = nullptr;
    if (!QELCdrTypeObject_resolveForComparison(t1, id1, &r1, &e1, __func__) ||
        !QELCdrTypeObject_resolveForComparison(t2, id2, &r2, &e2, __func__)) {
        return QEL_FALSE;
    }
    if (QELCdrTypeObjectTypeId_equals(&r1, &r2))
        return QEL_TRUE;
    if (e1 == nullptr || e2 == nullptr)
        return QEL_FALSE;
    if (!QELCdrTypeObjectTypeLibraryElement_equals(t1, e1, t2, e2, log, options))
        return QEL_FALSE;
    return notePassed(t1, id1, t2, id2, COMPARISON_EQUAL, QEL_FALSE, options);
}

QELBool QELCdrTypeObjectTypeLibraryElement_equals(const QELCdrTypeObject *t1,
                                                  const QELCdrTypeObjectTypeLibraryElement *e1,
                                                  const QELCdrTypeObject *t2,
                                                  const QELCdrTypeObjectTypeLibraryElement *e2, QELBool log,
                                                  const QELCdrTypeObjectOptions *options)
{
    if (e1->kind != e2->kind && e1->kind != QEL_CDR_TYPE_OBJECT_ALIAS_TYPE &&
        e2->kind != QEL_CDR_TYPE_OBJECT_ALIAS_TYPE) {
        if (log)
            QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_s, "types have different kind");
        return QEL_FALSE;
    }
    if (!isTypeKind(e1->kind) || !isTypeKind(e2->kind)) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Incorrect type kind");
        return QEL_FALSE;
    }
    if (e1->kind == QEL_CDR_TYPE_OBJECT_ALIAS_TYPE) {
        return QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &e1->value.alias_type.base_type, t2,
                                                                    &e2->value.type.property.type_id, log, options);
    }
    if (e2->kind == QEL_CDR_TYPE_OBJECT_ALIAS_TYPE) {
        return QELCdrTypeObjectTypeLibraryElement_equals_by_type_id(t1, &e1->value.type.property.type_id, t2,
                                                                    &e2->value.alias_type.base_type, log, options);
    }
    QELBool equal = QEL_FALSE;
    switch (e1->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        equal =
            QELCdrTypeObjectEnumerationType_equals(t1, &e1->value.enumeration_type, t2, &e2->value.enumeration_type);
        break;
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE:
        equal = bitSetsEqual(&e1->value.bitset_type, &e2->value.bitset_type) ? QEL_TRUE : QEL_FALSE;
        break;
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
        equal = QELCdrTypeObjectArrayType_equals(t1, &e1->value.array_type, t2, &e2->value.array_type, log, options);
        break;
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
        equal = QELCdrTypeObjectSequenceType_equals(t1, &e1->value.sequence_type, t2, &e2->value.sequence_type, log,
                                                    options);
        break;
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
        equal = QELCdrTypeObjectStringType_equals(t1, &e1->value.string_type, t2, &e2->value.string_type, options);
        break;
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE:
        equal = QELCdrTypeObjectMapType_equals(t1, &e1->value.map_type, t2, &e2->value.map_type, log);
        break;
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
        equal = QELCdrTypeObjectUnionType_equals(t1, &e1->value.union_type, t2, &e2->value.union_type, log, options);
        break;
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
        equal = QELCdrTypeObjectStructureType_equals(t1, &e1->value.structure_type, t2, &e2->value.structure_type, log,
                                                     options);
        break;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "Incorrect type kind");
        return QEL_FALSE;
    }
    if (!equal && log && e1->value.type.property.name != nullptr && e2->value.type.property.name != nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_EQUAL_ss, e1->value.type.property.name,
                e2->value.type.property.name);
    }
    return equal;
}

QELBool QELCdrTypeObject_equals(const QELCdrTypeObject *t1, const QELCdrTypeObject *t2, QELBool log)
{
    const QELCdrTypeObjectTypeLibraryElement *e1 =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(t1->library, &t1->the_type);
    const QELCdrTypeObjectTypeLibraryElement *e2 =
        QELCdrTypeObjectTypeLibrary_findElementByTypeId(t2->library, &t2->the_type);
    if (e1 == nullptr || e2 == nullptr) {
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_LOG_ANY_FAILURE_s, "find TypeObject library element");
        return QEL_FALSE;
    }
    return QELCdrTypeObjectTypeLibraryElement_equals(t1, e1, t2, e2, log, nullptr);
}

QELBool QELCdrTypeObjectTypeLibraryElement_is_assignable(const QELCdrTypeObject *dt,
                                                         const QELCdrTypeObjectTypeLibraryElement *de,
                                                         const QELCdrTypeObject *st,
                                                         const QELCdrTypeObjectTypeLibraryElement *se,
                                                         QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (de->kind != se->kind) {
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "different type kinds");
        return QEL_FALSE;
    }
    switch (de->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        return QELCdrTypeObjectEnumerationType_is_assignable(dt, &de->value.enumeration_type, st,
                                                             &se->value.enumeration_type, options);
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
        return QELCdrTypeObjectArrayType_isAssignable(dt, &de->value.array_type, st, &se->value.array_type, keyContext,
                                                      options);
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
        return QELCdrTypeObjectSequenceType_isAssignable(dt, &de->value.sequence_type, st, &se->value.sequence_type,
                                                         keyContext, options);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
        return QELCdrTypeObjectStringType_isAssignable(dt, &de->value.string_type, st, &se->value.string_type, options);
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE:
        return QELCdrTypeObjectMapType_isAssignable(dt, &de->value.map_type, st, &se->value.map_type, keyContext,
                                                    options);
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
        return QELCdrTypeObjectUnionType_is_assignable(dt, &de->value.union_type, st, &se->value.union_type, options);
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE:
        return QELCdrTypeObjectTypeLibraryElement_equals(dt, de, st, se, QEL_TRUE, options);
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
        return QELCdrTypeObjectStructureType_is_assignable(dt, &de->value.structure_type, st, &se->value.structure_type,
                                                           keyContext, options);
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE:
        return QEL_FALSE;
    default:
        QEL_LOG(QEL_LOG_LEVEL_ERROR, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "unexpected LibraryElementKind");
        return QEL_FALSE;
    }
}

QELBool QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(const QELCdrTypeObject *dt,
                                                                 const QELCdrTypeObjectTypeId *did,
                                                                 const QELCdrTypeObject *st,
                                                                 const QELCdrTypeObjectTypeId *sid, QELBool keyContext,
                                                                 const QELCdrTypeObjectOptions *options)
{
    DepthGuard guard(__func__);
    if (!guard.ok)
        return QEL_FALSE;
    if (hasPassed(dt, did, st, sid, COMPARISON_ASSIGNABLE, keyContext, options))
        return QEL_TRUE;
    QELCdrTypeObjectTypeId rd, rs;
    QELCdrTypeObjectTypeLibraryElement *de = nullptr, *se = nullptr;
    if (!QELCdrTypeObject_resolveForComparison(dt, did, &rd, &de, __func__) ||
        !QELCdrTypeObject_resolveForComparison(st, sid, &rs, &se, __func__)) {
        return QEL_FALSE;
    }
    if (QELCdrTypeObjectTypeId_equals(&rd, &rs))
        return QEL_TRUE;
    if (de != nullptr && se != nullptr) {
        if (!QELCdrTypeObjectTypeLibraryElement_is_assignable(dt, de, st, se, keyContext, options))
            return QEL_FALSE;
        return notePassed(dt, did, st, sid, COMPARISON_ASSIGNABLE, keyContext, options);
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "types have different kinds");
    return QEL_FALSE;
}

QELBool QELCdrTypeObjectTypeLibraryElement_is_strongly_assignable_by_type_id(
    const QELCdrTypeObject *dt, const QELCdrTypeObjectTypeId *did, const QELCdrTypeObject *st,
    const QELCdrTypeObjectTypeId *sid, QELBool keyContext, const QELCdrTypeObjectOptions *options)
{
    if (QELCdrTypeObjectTypeId_equals(did, sid))
        return QEL_TRUE;
    DepthGuard guard(__func__);
    if (!guard.ok)
        return QEL_FALSE;
    if (hasPassed(dt, did, st, sid, COMPARISON_STRONGLY_ASSIGNABLE, keyContext, options))
        return QEL_TRUE;
    QELCdrTypeObjectTypeId rd, rs;
    QELCdrTypeObjectTypeLibraryElement *de = nullptr, *se = nullptr;
    if (!QELCdrTypeObject_resolveForComparison(dt, did, &rd, &de, __func__) ||
        !QELCdrTypeObject_resolveForComparison(st, sid, &rs, &se, __func__)) {
        return QEL_FALSE;
    }
    if (de != nullptr && se != nullptr) {
        if (!stronglyAssignableElements(dt, de, st, se, keyContext, options))
            return QEL_FALSE;
        return notePassed(dt, did, st, sid, COMPARISON_STRONGLY_ASSIGNABLE, keyContext, options);
    }
    if (de == nullptr && se == nullptr) {
        if (QELCdrTypeObjectTypeId_equals(&rd, &rs))
            return QEL_TRUE;
        QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "different primitive types");
        return QEL_FALSE;
    }
    QEL_LOG(QEL_LOG_LEVEL_WARNING, QEL_TYPE_OBJECT_LOG_TYPES_NOT_ASSIGNABLE_s, "types have different kinds");
    return QEL_FALSE;
}

QELBool QELCdrTypeObject_is_assignable(const QELCdrTypeObject *destination, const QELCdrTypeObject *source,
                                       const QELCdrTypeObjectOptions *options)
{
    return QELCdrTypeObjectTypeLibraryElement_assignable_by_type_id(destination, &destination->the_type, source,
                                                                    &source->the_type, QEL_FALSE, options);
}
