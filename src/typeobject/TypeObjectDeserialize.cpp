#include <string.h>

#include "cdr/ParameterList.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectCdrI.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectSequenceI.h"

/*
 * Reading what a peer sent: every count is checked against the room the
 * sample was given, every body is a window the reader cannot leave, and
 * nested modules stop at a fixed depth so crafted data cannot exhaust the
 * stack.
 */
#define QEL_CDR_TYPE_OBJECT_MAX_MODULE_DEPTH 64

namespace {

typedef QELCdrTypeObjectSequence Seq;
typedef QELCdrTypeObjectMemberResult MemberResult;
const MemberResult MEMBER_FAILED = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_FAILED;
const MemberResult MEMBER_READ = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_READ;
const MemberResult MEMBER_UNKNOWN = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_UNKNOWN;

template <typename H>
inline QELBool readList(QELCdrStream *s, H handle)
{
    return QELCdrTypeObject_readList(s, handle);
}

/* A final record cut off exactly at the end of its window keeps its remaining fields as initialized. */
#define QEL_CDR_TYPE_OBJECT_READ_FIELD(STREAM, EXPRESSION)                                                   \
    do {                                                                                                     \
        if (!(EXPRESSION)) return QELCdrStream_getRemainder(STREAM) == 0 ? QEL_TRUE : QEL_FALSE;             \
    } while (0)

QELBool readKind(QELCdrStream *s, QELCdrTypeObjectTypeKind *kind) { return QELCdrStream_deserializeUnsignedShort(s, kind); }

QELBool readTypeId(QELCdrStream *s, QELCdrTypeObjectTypeId *id, int)
{
    if (!readKind(s, &id->kind)) return QEL_FALSE;
    if (id->kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX) {
        id->value.id = 0;
        return readKind(s, &id->value.primitive_kind);
    }
    return QELCdrStream_deserializePrimitive(s, &id->value.id, 8, 8);
}

QELBool readName(QELCdrStream *s, char *name)
{
    if (name == nullptr) return QEL_FALSE;
    /* A string that fails (unterminated, cut short) may have been copied in part: never left unterminated. */
    if (!QELCdrStream_deserializeString(s, name, QEL_CDR_TYPE_OBJECT_STRING_BOUND)) {
        name[0] = '\0';
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool readAnnotationValue(QELCdrStream *s, QELCdrTypeObjectAnnotationMemberValue *v, int)
{
    if (!readKind(s, &v->kind)) return QEL_FALSE;
    switch (v->kind) {
    case QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE:
    case QEL_CDR_TYPE_OBJECT_BYTE_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE: return QELCdrStream_deserializePrimitive(s, &v->value.byte_value, 1, 1);
    case QEL_CDR_TYPE_OBJECT_INT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_16_TYPE: return QELCdrStream_deserializePrimitive(s, &v->value.uint_16_value, 2, 2);
    case QEL_CDR_TYPE_OBJECT_INT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        return QELCdrStream_deserializePrimitive(s, &v->value.uint_32_value, 4, 4);
    case QEL_CDR_TYPE_OBJECT_INT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE:
        return QELCdrStream_deserializePrimitive(s, &v->value.uint_64_value, 8, 8);
    case QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE:
        return QELCdrStream_deserializePrimitive(s, v->value.float_128_value, 16, 8);
    case QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE: {
        uint32_t wide = 0;
        if (!QELCdrStream_deserializePrimitive(s, &wide, 4, 4)) return QEL_FALSE;
        v->value.char_32_value = (char16_t)(wide & 0xFFFFu);
        return QEL_TRUE;
    }
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
        if (v->string_value == nullptr) return QEL_FALSE;
        v->string_value[0] = 0;
        if (!QELCdrStream_deserializeWstring(s, v->string_value, QEL_CDR_TYPE_OBJECT_STRING_BOUND)) {
            v->string_value[0] = 0;
            return QEL_FALSE;
        }
        return QEL_TRUE;
    default: return QEL_TRUE;
    }
}

/*
 * A sequence read into the room it has: a count above its maximum fails.
 * lenient: a read that fails with nothing left in the window is accepted
 * with the elements read completely so far.
 */
template <typename T, QELBool (*READ)(QELCdrStream *, T *, int)>
QELBool readSequence(QELCdrStream *s, Seq *seq, int depth, QELBool lenient)
{
    if (seq->_sequence_init != QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC) QELCdrTypeObjectSequence_initializeRecord(seq);
    uint32_t maximum = (uint32_t)(seq->_maximum > 0 ? seq->_maximum : 0);
    if (maximum > 0 && seq->_contiguous_buffer == nullptr) return QEL_FALSE;
    seq->_length = 0;
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(s, &count)) {
        return (lenient && QELCdrStream_getRemainder(s) == 0) ? QEL_TRUE : QEL_FALSE;
    }
    if (count > maximum) return QEL_FALSE;
    T *elements = (T *)seq->_contiguous_buffer;
    for (uint32_t i = 0; i < count; ++i) {
        if (!READ(s, &elements[i], depth)) {
            if (lenient && QELCdrStream_getRemainder(s) == 0) break;
            return QEL_FALSE;
        }
        seq->_length = (int32_t)(i + 1);
    }
    return QEL_TRUE;
}

QELBool readLong(QELCdrStream *s, int32_t *v, int) { return QELCdrStream_deserializeLong(s, v); }
QELBool readBound(QELCdrStream *s, uint32_t *v, int) { return QELCdrStream_deserializeUnsignedLong(s, v); }

QELBool readAnnotationUsageMember(QELCdrStream *s, QELCdrTypeObjectAnnotationUsageMember *m, int depth)
{
    QELCdrTypeObjectAnnotationUsageMember_initialize(m, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeUnsignedLong(s, &m->member_id));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readAnnotationValue(s, &m->value, depth));
    return QEL_TRUE;
}

QELBool readAnnotationUsage(QELCdrStream *s, QELCdrTypeObjectAnnotationUsage *u, int depth)
{
    QELCdrTypeObjectAnnotationUsage_initialize(u, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readTypeId(s, &u->type_id, depth));
    return readSequence<QELCdrTypeObjectAnnotationUsageMember, readAnnotationUsageMember>(s, &u->member, depth,
                                                                                          QEL_TRUE);
}

QELBool readTypeProperty(QELCdrStream *s, QELCdrTypeObjectTypeProperty *p, int depth)
{
    QELCdrTypeObjectTypeProperty_initialize(p, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeUnsignedShort(s, &p->flag));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readTypeId(s, &p->type_id, depth));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readName(s, p->name));
    return QEL_TRUE;
}

QELBool readMemberProperty(QELCdrStream *s, QELCdrTypeObjectMemberProperty *p, int depth)
{
    QELCdrTypeObjectMemberProperty_initialize(p, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeUnsignedShort(s, &p->flag));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeUnsignedLong(s, &p->member_id));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readTypeId(s, &p->type_id, depth));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readName(s, p->name));
    return QEL_TRUE;
}

QELBool readEnumeratedConstant(QELCdrStream *s, QELCdrTypeObjectEnumeratedConstant *c, int)
{
    QELCdrTypeObjectEnumeratedConstant_initialize(c, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeLong(s, &c->value));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readName(s, c->name));
    return QEL_TRUE;
}

QELBool readBit(QELCdrStream *s, QELCdrTypeObjectBit *b, int)
{
    QELCdrTypeObjectBit_initialize(b, QEL_FALSE, QEL_FALSE);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, QELCdrStream_deserializeLong(s, &b->index));
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readName(s, b->name));
    return QEL_TRUE;
}

/* ---- Parameter lists ---- */

inline MemberResult asResult(QELBool ok) { return ok ? MEMBER_READ : MEMBER_FAILED; }

MemberResult readTypeMember(QELCdrStream *s, QELCdrTypeObjectType *t, uint32_t id, int depth)
{
    switch (id) {
    case QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY: return asResult(readTypeProperty(s, &t->property, depth));
    case QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION:
        return asResult(readSequence<QELCdrTypeObjectAnnotationUsage, readAnnotationUsage>(s, &t->annotation, depth,
                                                                                           QEL_FALSE));
    default: return MEMBER_UNKNOWN;
    }
}

MemberResult readMemberMember(QELCdrStream *s, QELCdrTypeObjectMember *m, uint32_t id, int depth)
{
    switch (id) {
    case QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY: return asResult(readMemberProperty(s, &m->property, depth));
    case QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION:
        return asResult(readSequence<QELCdrTypeObjectAnnotationUsage, readAnnotationUsage>(s, &m->annotation, depth,
                                                                                           QEL_FALSE));
    default: return MEMBER_UNKNOWN;
    }
}

QELBool readType(QELCdrStream *s, QELCdrTypeObjectType *t, int depth)
{
    QELCdrTypeObjectType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) { return readTypeMember(s, t, id, depth); });
}

QELBool readStructMember(QELCdrStream *s, QELCdrTypeObjectMember *m, int depth)
{
    QELCdrTypeObjectMember_initialize(m, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) { return readMemberMember(s, m, id, depth); });
}

QELBool readUnionMember(QELCdrStream *s, QELCdrTypeObjectUnionMember *m, int depth)
{
    QELCdrTypeObjectUnionMember_initialize(m, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) {
            return asResult(readSequence<int32_t, readLong>(s, &m->label, depth, QEL_FALSE));
        }
        return readMemberMember(s, &m->parent, id, depth);
    });
}

QELBool readAnnotationMember(QELCdrStream *s, QELCdrTypeObjectAnnotationMember *m, int depth)
{
    QELCdrTypeObjectAnnotationMember_initialize(m, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) return asResult(readAnnotationValue(s, &m->default_value, depth));
        return readMemberMember(s, &m->parent, id, depth);
    });
}

QELBool readStructureType(QELCdrStream *s, QELCdrTypeObjectStructureType *t, int depth)
{
    QELCdrTypeObjectStructureType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN: return asResult(readTypeId(s, &t->base_type, depth));
        case QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN:
            return asResult(readSequence<QELCdrTypeObjectMember, readStructMember>(s, &t->member, depth, QEL_FALSE));
        default: return readTypeMember(s, &t->parent, id, depth);
        }
    });
}

QELBool readUnionType(QELCdrStream *s, QELCdrTypeObjectUnionType *t, int depth)
{
    QELCdrTypeObjectUnionType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) {
            return asResult(
                readSequence<QELCdrTypeObjectUnionMember, readUnionMember>(s, &t->member, depth, QEL_FALSE));
        }
        return readTypeMember(s, &t->parent, id, depth);
    });
}

QELBool readAnnotationType(QELCdrStream *s, QELCdrTypeObjectAnnotationType *t, int depth)
{
    QELCdrTypeObjectAnnotationType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN: return asResult(readTypeId(s, &t->base_type, depth));
        case QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN:
            return asResult(readSequence<QELCdrTypeObjectAnnotationMember, readAnnotationMember>(s, &t->member, depth,
                                                                                                 QEL_FALSE));
        default: return readTypeMember(s, &t->parent, id, depth);
        }
    });
}

QELBool readAliasType(QELCdrStream *s, QELCdrTypeObjectAliasType *t, int depth)
{
    QELCdrTypeObjectAliasType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) return asResult(readTypeId(s, &t->base_type, depth));
        return readTypeMember(s, &t->parent, id, depth);
    });
}

MemberResult readCollectionMember(QELCdrStream *s, QELCdrTypeObjectCollectionType *t, uint32_t id, int depth)
{
    switch (id) {
    case QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN: return asResult(readTypeId(s, &t->element_type, depth));
    case QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN: return asResult(QELCdrStream_deserializeOctet(s, &t->element_shared));
    default: return readTypeMember(s, &t->parent, id, depth);
    }
}

QELBool readCollectionType(QELCdrStream *s, QELCdrTypeObjectCollectionType *t, int depth)
{
    QELCdrTypeObjectCollectionType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) { return readCollectionMember(s, t, id, depth); });
}

QELBool readArrayType(QELCdrStream *s, QELCdrTypeObjectArrayType *t, int depth)
{
    QELCdrTypeObjectArrayType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN) {
            return asResult(readSequence<uint32_t, readBound>(s, &t->bound, depth, QEL_FALSE));
        }
        return readCollectionMember(s, &t->parent, id, depth);
    });
}

QELBool readMapType(QELCdrStream *s, QELCdrTypeObjectMapType *t, int depth)
{
    QELCdrTypeObjectMapType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN: return asResult(readTypeId(s, &t->key_element_type, depth));
        case QEL_CDR_TYPE_OBJECT_MEMBER_FOURTH_OWN: return asResult(QELCdrStream_deserializeUnsignedLong(s, &t->bound));
        default: return readCollectionMember(s, &t->parent, id, depth);
        }
    });
}

QELBool readSequenceType(QELCdrStream *s, QELCdrTypeObjectSequenceType *t, int depth)
{
    QELCdrTypeObjectSequenceType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN) return asResult(QELCdrStream_deserializeUnsignedLong(s, &t->bound));
        return readCollectionMember(s, &t->parent, id, depth);
    });
}

QELBool readBitSetType(QELCdrStream *s, QELCdrTypeObjectBitSetType *t, int depth)
{
    QELCdrTypeObjectBitSetType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN: return asResult(QELCdrStream_deserializeUnsignedLong(s, &t->bit_bound));
        case QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN:
            return asResult(readSequence<QELCdrTypeObjectBit, readBit>(s, &t->bit, depth, QEL_FALSE));
        default: return readTypeMember(s, &t->parent, id, depth);
        }
    });
}

QELBool readEnumerationType(QELCdrStream *s, QELCdrTypeObjectEnumerationType *t, int depth)
{
    QELCdrTypeObjectEnumerationType_initialize(t, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN: return asResult(QELCdrStream_deserializeUnsignedLong(s, &t->bit_bound));
        case QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN:
            return asResult(readSequence<QELCdrTypeObjectEnumeratedConstant, readEnumeratedConstant>(
                s, &t->constant, depth, QEL_FALSE));
        default: return readTypeMember(s, &t->parent, id, depth);
        }
    });
}

QELBool readLibraryElement(QELCdrStream *s, QELCdrTypeObjectTypeLibraryElement *e, int depth);

QELBool readLibrary(QELCdrStream *s, QELCdrTypeObjectTypeLibrary *l, int depth, QELBool lenient)
{
    return readSequence<QELCdrTypeObjectTypeLibraryElement, readLibraryElement>(s, &l->element, depth, lenient);
}

QELBool readModule(QELCdrStream *s, QELCdrTypeObjectModule *m, int depth)
{
    if (m->library == nullptr || depth >= QEL_CDR_TYPE_OBJECT_MAX_MODULE_DEPTH) return QEL_FALSE;
    if (m->name != nullptr) m->name[0] = '\0';
    QELCdrTypeObjectTypeLibraryElementSeq_set_length(&m->library->element, 0);
    QEL_CDR_TYPE_OBJECT_READ_FIELD(s, readName(s, m->name));
    return readLibrary(s, m->library, depth + 1, QEL_TRUE);
}

QELBool readArm(QELCdrStream *s, QELCdrTypeObjectTypeLibraryElement *e, int depth)
{
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE: return readEnumerationType(s, &e->value.enumeration_type, depth);
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE: return readBitSetType(s, &e->value.bitset_type, depth);
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE: return readAliasType(s, &e->value.alias_type, depth);
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE: return readArrayType(s, &e->value.array_type, depth);
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE: return readSequenceType(s, &e->value.sequence_type, depth);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: return readSequenceType(s, &e->value.string_type, depth);
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE: return readMapType(s, &e->value.map_type, depth);
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE: return readUnionType(s, &e->value.union_type, depth);
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE: return readStructureType(s, &e->value.structure_type, depth);
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE: return readAnnotationType(s, &e->value.annotation_type, depth);
    case QEL_CDR_TYPE_OBJECT_MODULE: return readModule(s, &e->value.mod, depth);
    default: return QEL_FALSE;
    }
}

QELBool readElementKind(QELCdrStream *s, QELCdrTypeObjectTypeLibraryElementKind *kind)
{
    uint16_t wire = 0;
    if (!QELCdrStream_deserializeUnsignedShort(s, &wire)) return QEL_FALSE;
    if (wire < QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE || wire > QEL_CDR_TYPE_OBJECT_MODULE) return QEL_FALSE;
    *kind = wire;
    return QEL_TRUE;
}

QELBool readLibraryElement(QELCdrStream *s, QELCdrTypeObjectTypeLibraryElement *e, int depth)
{
    QELCdrTypeObjectTypeLibraryElement_initialize(e, QEL_FALSE, QEL_FALSE);
    QELBool haveKind = QEL_FALSE;
    QELBool haveArm = QEL_FALSE;
    return readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_ELEMENT_KIND) {
            QELCdrTypeObjectTypeLibraryElementKind kind = 0;
            /* The sample was laid out for one kind; data of another kind has no room in it. */
            if (!readElementKind(s, &kind) ||
                !QELCdrTypeObjectTypeLibraryElement_setKind(e, kind, QEL_FALSE, QEL_FALSE)) {
                return MEMBER_FAILED;
            }
            haveKind = QEL_TRUE;
            return MEMBER_READ;
        }
        if (!haveKind || haveArm) return MEMBER_FAILED;
        haveArm = QEL_TRUE;
        return asResult(readArm(s, e, depth));
    });
}

QELBool readTypeObject(QELCdrStream *s, QELCdrTypeObject *o, int depth)
{
    if (o->library == nullptr) return QEL_FALSE;
    QELCdrTypeObject_initialize(o, QEL_FALSE, QEL_FALSE);
    return readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_LIBRARY:
            QELCdrTypeObjectTypeLibraryElementSeq_set_length(&o->library->element, 0);
            return asResult(readLibrary(s, o->library, depth, QEL_TRUE));
        case QEL_CDR_TYPE_OBJECT_MEMBER_THE_TYPE: return asResult(readTypeId(s, &o->the_type, depth));
        default: return MEMBER_UNKNOWN;
        }
    });
}

QELBool readLibraryTop(QELCdrStream *s, QELCdrTypeObjectTypeLibrary *l, int depth)
{
    QELCdrTypeObjectTypeLibrary_initialize(l, QEL_FALSE, QEL_FALSE);
    return readLibrary(s, l, depth, QEL_TRUE);
}

QELBool readTypeKindOnly(QELCdrStream *s, QELCdrTypeObjectTypeKind *k, int) { return readKind(s, k); }
QELBool readElementKindOnly(QELCdrStream *s, QELCdrTypeObjectTypeLibraryElementKind *k, int)
{
    return readElementKind(s, k);
}
QELBool readTypeIdOnly(QELCdrStream *s, QELCdrTypeObjectTypeId *id, int depth) { return readTypeId(s, id, depth); }
QELBool readAnnotationValueTop(QELCdrStream *s, QELCdrTypeObjectAnnotationMemberValue *v, int depth)
{
    QELCdrTypeObjectAnnotationMemberValue_initialize(v, QEL_FALSE, QEL_FALSE);
    return readAnnotationValue(s, v, depth);
}

} // namespace

#define QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(T, READ)                                                       \
    QELBool T##_deserialize(void *, T *sample, QELCdrStream *stream, QELBool deserializeEncapsulation,        \
                            QELBool deserializeSample, void *)                                                \
    {                                                                                                         \
        QELCdrTypeObjectEncapsulationScope scope;                                                             \
        if (stream == nullptr ||                                                                              \
            !QELCdrTypeObject_beginReadEncapsulation(stream, &scope, deserializeEncapsulation)) {             \
            return QEL_FALSE;                                                                                 \
        }                                                                                                     \
        QELBool ok = (!deserializeSample || (sample != nullptr && READ(stream, sample, 0))) ? QEL_TRUE : QEL_FALSE; \
        QELCdrTypeObject_endEncapsulation(stream, &scope);                                                    \
        return ok;                                                                                            \
    }

QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAnnotationMemberValue, readAnnotationValueTop)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAnnotationUsageMember, readAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAnnotationUsage, readAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectType, readType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectMember, readStructMember)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectStructureType, readStructureType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectUnionMember, readUnionMember)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectUnionType, readUnionType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAnnotationMember, readAnnotationMember)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAnnotationType, readAnnotationType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectAliasType, readAliasType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectArrayType, readArrayType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectMapType, readMapType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectSequenceType, readSequenceType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectBitSetType, readBitSetType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectEnumerationType, readEnumerationType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectEnumeratedConstant, readEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectLong, readLong)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeLibraryElement, readLibraryElement)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeLibrary, readLibraryTop)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObject, readTypeObject)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeId, readTypeIdOnly)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectMemberProperty, readMemberProperty)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectCollectionType, readCollectionType)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeProperty, readTypeProperty)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeLibraryElementKind, readElementKindOnly)
QEL_CDR_TYPE_OBJECT_DEFINE_DESERIALIZE(QELCdrTypeObjectTypeKind, readTypeKindOnly)
