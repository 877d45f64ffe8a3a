#include <string.h>

#include "cdr/ParameterList.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectCdrI.h"

namespace {

typedef QELCdrTypeObjectSequence Seq;

/* ---- Values and final records ---- */

QELBool writeTypeId(QELCdrStream *s, const QELCdrTypeObjectTypeId *id)
{
    if (!QELCdrStream_serializeUnsignedShort(s, id->kind)) return QEL_FALSE;
    if (id->kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX) {
        return QELCdrStream_serializeUnsignedShort(s, id->value.primitive_kind);
    }
    return QELCdrStream_serializePrimitive(s, &id->value.id, 8, 8);
}

QELBool writeName(QELCdrStream *s, const char *name)
{
    return QELCdrStream_serializeString(s, name, QEL_CDR_TYPE_OBJECT_STRING_BOUND);
}

QELBool writeAnnotationValue(QELCdrStream *s, const QELCdrTypeObjectAnnotationMemberValue *v)
{
    if (!QELCdrStream_serializeUnsignedShort(s, v->kind)) return QEL_FALSE;
    switch (v->kind) {
    case QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE:
    case QEL_CDR_TYPE_OBJECT_BYTE_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE: return QELCdrStream_serializePrimitive(s, &v->value.byte_value, 1, 1);
    case QEL_CDR_TYPE_OBJECT_INT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_16_TYPE: return QELCdrStream_serializePrimitive(s, &v->value.uint_16_value, 2, 2);
    case QEL_CDR_TYPE_OBJECT_INT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        return QELCdrStream_serializePrimitive(s, &v->value.uint_32_value, 4, 4);
    case QEL_CDR_TYPE_OBJECT_INT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE: return QELCdrStream_serializePrimitive(s, &v->value.uint_64_value, 8, 8);
    case QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE:
        return QELCdrStream_serializePrimitive(s, v->value.float_128_value, 16, 8);
    case QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE: {
        uint32_t wide = v->value.char_32_value;
        return QELCdrStream_serializePrimitive(s, &wide, 4, 4);
    }
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
        return QELCdrStream_serializeWstring(s, v->string_value, QEL_CDR_TYPE_OBJECT_STRING_BOUND);
    default: return QEL_TRUE;
    }
}

template <typename T, QELBool (*WRITE)(QELCdrStream *, const T *)>
QELBool writeElement(void *, const void *element, QELCdrStream *s, int32_t, int32_t, int32_t, void *)
{
    return WRITE(s, (const T *)element);
}

/* A sequence of at most 10000 elements, each in its own encoding. */
template <typename T, QELBool (*WRITE)(QELCdrStream *, const T *)>
QELBool writeSequence(QELCdrStream *s, const Seq *seq)
{
    uint32_t length = seq->_sequence_init == QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC ? (uint32_t)seq->_length : 0u;
    if (seq->_contiguous_buffer == nullptr && seq->_discontiguous_buffer != nullptr) {
        return QELCdrStream_serializeNonPrimitivePointerSequence(s, (const void *const *)seq->_discontiguous_buffer,
                                                                 length, QEL_CDR_TYPE_OBJECT_SEQUENCE_BOUND,
                                                                 writeElement<T, WRITE>, 0, 0, 0, nullptr, nullptr);
    }
    if (length > 0 && seq->_contiguous_buffer == nullptr) return QEL_FALSE;
    return QELCdrStream_serializeNonPrimitiveSequence(s, seq->_contiguous_buffer, length,
                                                      QEL_CDR_TYPE_OBJECT_SEQUENCE_BOUND, (uint32_t)sizeof(T),
                                                      writeElement<T, WRITE>, 0, 0, 0, nullptr, nullptr);
}

QELBool writeLong(QELCdrStream *s, const int32_t *v) { return QELCdrStream_serializeLong(s, *v); }
QELBool writeBound(QELCdrStream *s, const uint32_t *v) { return QELCdrStream_serializeUnsignedLong(s, *v); }

QELBool writeAnnotationUsageMember(QELCdrStream *s, const QELCdrTypeObjectAnnotationUsageMember *m)
{
    return QELCdrStream_serializeUnsignedLong(s, m->member_id) && writeAnnotationValue(s, &m->value);
}

QELBool writeAnnotationUsage(QELCdrStream *s, const QELCdrTypeObjectAnnotationUsage *u)
{
    return writeTypeId(s, &u->type_id) &&
           writeSequence<QELCdrTypeObjectAnnotationUsageMember, writeAnnotationUsageMember>(s, &u->member);
}

QELBool writeTypeProperty(QELCdrStream *s, const QELCdrTypeObjectTypeProperty *p)
{
    return QELCdrStream_serializeUnsignedShort(s, p->flag) && writeTypeId(s, &p->type_id) && writeName(s, p->name);
}

QELBool writeMemberProperty(QELCdrStream *s, const QELCdrTypeObjectMemberProperty *p)
{
    return QELCdrStream_serializeUnsignedShort(s, p->flag) && QELCdrStream_serializeUnsignedLong(s, p->member_id) &&
           writeTypeId(s, &p->type_id) && writeName(s, p->name);
}

QELBool writeEnumeratedConstant(QELCdrStream *s, const QELCdrTypeObjectEnumeratedConstant *c)
{
    return QELCdrStream_serializeLong(s, c->value) && writeName(s, c->name);
}

QELBool writeBit(QELCdrStream *s, const QELCdrTypeObjectBit *b)
{
    return QELCdrStream_serializeLong(s, b->index) && writeName(s, b->name);
}

/* ---- Parameter lists ---- */

/* The outermost list on a clean stream chooses extended member headers. */
void enterList(QELCdrStream *s)
{
    if (!s->inParameterList) {
        s->inParameterList = 1;
        s->useExtendedMemberHeaders = 1;
    }
}

struct Member {
    QELCdrStreamWindow window;
    char *lengthPosition;
    char *origin;
    QELBool extended;
};

QELBool beginMember(QELCdrStream *s, Member *m, uint32_t id, QELBool alwaysShort)
{
    m->extended = (!alwaysShort && s->useExtendedMemberHeaders) ? QEL_TRUE : QEL_FALSE;
    m->origin = s->alignmentOrigin;
    m->lengthPosition = QELCdrStream_serializeParameterHeader(s, &m->window, m->extended, id, QEL_FALSE);
    return m->lengthPosition != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool endMember(QELCdrStream *s, Member *m)
{
    QELBool ok = QELCdrStream_finishParameterHeader(s, &m->window, m->extended, m->lengthPosition);
    s->alignmentOrigin = m->origin;
    return ok;
}

/* One member: header, body written by the callable, padding and back-filled length. */
template <typename F>
QELBool writeMember(QELCdrStream *s, uint32_t id, QELBool alwaysShort, F body)
{
    Member m;
    if (!beginMember(s, &m, id, alwaysShort)) return QEL_FALSE;
    if (!body()) {
        s->bufferStart = m.window.bufferStart;
        s->bufferLength = m.window.bufferLength;
        s->alignmentOrigin = m.origin;
        return QEL_FALSE;
    }
    return endMember(s, &m);
}

QELBool endList(QELCdrStream *s) { return QELCdrStream_serializeParameterListEnd(s); }

QELBool writeTypeMembers(QELCdrStream *s, const QELCdrTypeObjectType *t)
{
    return writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY, QEL_FALSE,
                       [&] { return writeTypeProperty(s, &t->property); }) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION, QEL_FALSE, [&] {
               return writeSequence<QELCdrTypeObjectAnnotationUsage, writeAnnotationUsage>(s, &t->annotation);
           });
}

QELBool writeMemberMembers(QELCdrStream *s, const QELCdrTypeObjectMember *m)
{
    return writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY, QEL_FALSE,
                       [&] { return writeMemberProperty(s, &m->property); }) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION, QEL_FALSE, [&] {
               return writeSequence<QELCdrTypeObjectAnnotationUsage, writeAnnotationUsage>(s, &m->annotation);
           });
}

QELBool writeTypeIdMember(QELCdrStream *s, uint32_t id, const QELCdrTypeObjectTypeId *typeId)
{
    return writeMember(s, id, QEL_FALSE, [&] { return writeTypeId(s, typeId); });
}

QELBool writeBoundMember(QELCdrStream *s, uint32_t id, uint32_t bound)
{
    return writeMember(s, id, QEL_FALSE, [&] { return QELCdrStream_serializeUnsignedLong(s, bound); });
}

QELBool writeType(QELCdrStream *s, const QELCdrTypeObjectType *t)
{
    enterList(s);
    return writeTypeMembers(s, t) && endList(s);
}

QELBool writeStructMember(QELCdrStream *s, const QELCdrTypeObjectMember *m)
{
    enterList(s);
    return writeMemberMembers(s, m) && endList(s);
}

QELBool writeUnionMember(QELCdrStream *s, const QELCdrTypeObjectUnionMember *m)
{
    enterList(s);
    return writeMemberMembers(s, &m->parent) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_FALSE,
                       [&] { return writeSequence<int32_t, writeLong>(s, &m->label); }) &&
           endList(s);
}

QELBool writeAnnotationMember(QELCdrStream *s, const QELCdrTypeObjectAnnotationMember *m)
{
    enterList(s);
    return writeMemberMembers(s, &m->parent) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_FALSE,
                       [&] { return writeAnnotationValue(s, &m->default_value); }) &&
           endList(s);
}

QELBool writeStructureType(QELCdrStream *s, const QELCdrTypeObjectStructureType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) && writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, &t->base_type) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN, QEL_FALSE,
                       [&] { return writeSequence<QELCdrTypeObjectMember, writeStructMember>(s, &t->member); }) &&
           endList(s);
}

QELBool writeUnionType(QELCdrStream *s, const QELCdrTypeObjectUnionType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_FALSE,
                       [&] { return writeSequence<QELCdrTypeObjectUnionMember, writeUnionMember>(s, &t->member); }) &&
           endList(s);
}

QELBool writeAnnotationType(QELCdrStream *s, const QELCdrTypeObjectAnnotationType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) && writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, &t->base_type) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN, QEL_FALSE,
                       [&] {
                           return writeSequence<QELCdrTypeObjectAnnotationMember, writeAnnotationMember>(s,
                                                                                                       &t->member);
                       }) &&
           endList(s);
}

QELBool writeAliasType(QELCdrStream *s, const QELCdrTypeObjectAliasType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) &&
           writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, &t->base_type) && endList(s);
}

QELBool writeCollectionMembers(QELCdrStream *s, const QELCdrTypeObjectCollectionType *t)
{
    return writeTypeMembers(s, &t->parent) &&
           writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, &t->element_type) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN, QEL_TRUE,
                       [&] { return QELCdrStream_serializeOctet(s, t->element_shared); });
}

QELBool writeCollectionType(QELCdrStream *s, const QELCdrTypeObjectCollectionType *t)
{
    enterList(s);
    return writeCollectionMembers(s, t) && endList(s);
}

QELBool writeArrayType(QELCdrStream *s, const QELCdrTypeObjectArrayType *t)
{
    enterList(s);
    return writeCollectionMembers(s, &t->parent) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN, QEL_FALSE,
                       [&] { return writeSequence<uint32_t, writeBound>(s, &t->bound); }) &&
           endList(s);
}

QELBool writeMapType(QELCdrStream *s, const QELCdrTypeObjectMapType *t)
{
    enterList(s);
    return writeCollectionMembers(s, &t->parent) &&
           writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN, &t->key_element_type) &&
           writeBoundMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FOURTH_OWN, t->bound) && endList(s);
}

QELBool writeSequenceType(QELCdrStream *s, const QELCdrTypeObjectSequenceType *t)
{
    enterList(s);
    return writeCollectionMembers(s, &t->parent) &&
           writeBoundMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN, t->bound) && endList(s);
}

QELBool writeBitSetType(QELCdrStream *s, const QELCdrTypeObjectBitSetType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) && writeBoundMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, t->bit_bound) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN, QEL_FALSE,
                       [&] { return writeSequence<QELCdrTypeObjectBit, writeBit>(s, &t->bit); }) &&
           endList(s);
}

QELBool writeEnumerationType(QELCdrStream *s, const QELCdrTypeObjectEnumerationType *t)
{
    enterList(s);
    return writeTypeMembers(s, &t->parent) && writeBoundMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, t->bit_bound) &&
           writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN, QEL_FALSE,
                       [&] {
                           return writeSequence<QELCdrTypeObjectEnumeratedConstant, writeEnumeratedConstant>(
                               s, &t->constant);
                       }) &&
           endList(s);
}

QELBool writeLibraryElement(QELCdrStream *s, const QELCdrTypeObjectTypeLibraryElement *e);

QELBool writeLibrary(QELCdrStream *s, const QELCdrTypeObjectTypeLibrary *l)
{
    return writeSequence<QELCdrTypeObjectTypeLibraryElement, writeLibraryElement>(s, &l->element);
}

QELBool writeArm(QELCdrStream *s, const QELCdrTypeObjectTypeLibraryElement *e)
{
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE: return writeEnumerationType(s, &e->value.enumeration_type);
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE: return writeBitSetType(s, &e->value.bitset_type);
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE: return writeAliasType(s, &e->value.alias_type);
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE: return writeArrayType(s, &e->value.array_type);
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE: return writeSequenceType(s, &e->value.sequence_type);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: return writeSequenceType(s, &e->value.string_type);
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE: return writeMapType(s, &e->value.map_type);
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE: return writeUnionType(s, &e->value.union_type);
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE: return writeStructureType(s, &e->value.structure_type);
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE: return writeAnnotationType(s, &e->value.annotation_type);
    case QEL_CDR_TYPE_OBJECT_MODULE:
        return e->value.mod.library != nullptr && writeName(s, e->value.mod.name) &&
               writeLibrary(s, e->value.mod.library);
    default: return QEL_TRUE;
    }
}

QELBool writeLibraryElement(QELCdrStream *s, const QELCdrTypeObjectTypeLibraryElement *e)
{
    enterList(s);
    uint16_t kind = (uint16_t)e->kind;
    if (!writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_ELEMENT_KIND, QEL_TRUE,
                     [&] { return QELCdrStream_serializeUnsignedShort(s, kind); })) {
        return QEL_FALSE;
    }
    uint32_t armId = QELCdrTypeObjectTypeLibraryElement_getArmMemberId(e->kind);
    if (armId != 0 && !writeMember(s, armId, QEL_FALSE, [&] { return writeArm(s, e); })) return QEL_FALSE;
    return endList(s);
}

QELBool writeTypeObject(QELCdrStream *s, const QELCdrTypeObject *o)
{
    if (o->library == nullptr) return QEL_FALSE;
    enterList(s);
    return writeMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_LIBRARY, QEL_FALSE, [&] { return writeLibrary(s, o->library); }) &&
           writeTypeIdMember(s, QEL_CDR_TYPE_OBJECT_MEMBER_THE_TYPE, &o->the_type) && endList(s);
}

} // namespace

#define QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(T, WRITE, MUTABLE)                                               \
    QELBool T##_serialize(void *, const T *sample, QELCdrStream *stream, QELBool serializeEncapsulation,      \
                          QELCdrEncapsulationId encapsulationId, QELBool serializeSample, void *)             \
    {                                                                                                         \
        QELCdrTypeObjectEncapsulationScope scope;                                                             \
        if (stream == nullptr ||                                                                              \
            !QELCdrTypeObject_beginWriteEncapsulation(stream, &scope, serializeEncapsulation, encapsulationId, \
                                                      MUTABLE)) {                                             \
            return QEL_FALSE;                                                                                 \
        }                                                                                                     \
        QELBool ok = (!serializeSample || (sample != nullptr && WRITE(stream, sample))) ? QEL_TRUE : QEL_FALSE; \
        QELCdrTypeObject_endEncapsulation(stream, &scope);                                                    \
        return ok;                                                                                            \
    }

QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAnnotationMemberValue, writeAnnotationValue, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAnnotationUsageMember, writeAnnotationUsageMember, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAnnotationUsage, writeAnnotationUsage, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectType, writeType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectMember, writeStructMember, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectStructureType, writeStructureType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectUnionMember, writeUnionMember, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectUnionType, writeUnionType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAnnotationMember, writeAnnotationMember, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAnnotationType, writeAnnotationType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectAliasType, writeAliasType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectArrayType, writeArrayType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectMapType, writeMapType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectSequenceType, writeSequenceType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectBitSetType, writeBitSetType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectEnumerationType, writeEnumerationType, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectEnumeratedConstant, writeEnumeratedConstant, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectLong, writeLong, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectTypeLibraryElement, writeLibraryElement, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectTypeLibrary, writeLibrary, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObject, writeTypeObject, QEL_TRUE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectTypeId, writeTypeId, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectMemberProperty, writeMemberProperty, QEL_FALSE)
QEL_CDR_TYPE_OBJECT_DEFINE_SERIALIZE(QELCdrTypeObjectCollectionType, writeCollectionType, QEL_TRUE)
