#include <string.h>

#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectCdrI.h"

/*
 * Sizes follow the writer's layout from the sample's content. Every function
 * takes the offset from the alignment origin and returns the offset after the
 * item. A parameter list counts a list end at every level of inheritance, so
 * the result of a derived record is an upper bound.
 */
namespace {

typedef QELCdrTypeObjectSequence Seq;

inline uint32_t alignUp(uint32_t offset, uint32_t alignment) { return (offset + alignment - 1) / alignment * alignment; }
inline uint32_t primitive(uint32_t offset, uint32_t size, uint32_t alignment)
{
    return alignUp(offset, alignment) + size;
}

uint32_t sizeTypeId(uint32_t o, const QELCdrTypeObjectTypeId *id)
{
    o = primitive(o, 2, 2);
    return id->kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX ? primitive(o, 2, 2) : primitive(o, 8, 8);
}

uint32_t sizeName(uint32_t o, const char *name)
{
    o = primitive(o, 4, 4);
    return name != nullptr ? o + (uint32_t)strlen(name) + 1 : o;
}

uint32_t sizeAnnotationValue(uint32_t o, const QELCdrTypeObjectAnnotationMemberValue *v)
{
    o = primitive(o, 2, 2);
    switch (v->kind) {
    case QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE:
    case QEL_CDR_TYPE_OBJECT_BYTE_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE: return o + 1;
    case QEL_CDR_TYPE_OBJECT_INT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_16_TYPE: return primitive(o, 2, 2);
    case QEL_CDR_TYPE_OBJECT_INT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE: return primitive(o, 4, 4);
    case QEL_CDR_TYPE_OBJECT_INT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE: return primitive(o, 8, 8);
    case QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE: return primitive(o, 16, 8);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: {
        o = primitive(o, 4, 4);
        if (v->string_value == nullptr) return o;
        uint32_t count = 0;
        while (v->string_value[count] != 0) ++count;
        return o + 4 * (count + 1);
    }
    default: return o;
    }
}

template <typename T, uint32_t (*SIZE)(uint32_t, const T *)>
uint32_t sizeSequence(uint32_t o, const Seq *seq)
{
    o = primitive(o, 4, 4);
    int32_t length = seq->_sequence_init == QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC ? seq->_length : 0;
    for (int32_t i = 0; i < length; ++i) {
        const T *element = seq->_contiguous_buffer != nullptr ? (const T *)seq->_contiguous_buffer + i
                           : seq->_discontiguous_buffer != nullptr ? (const T *)seq->_discontiguous_buffer[i]
                                                                    : nullptr;
        if (element != nullptr) o = SIZE(o, element);
    }
    return o;
}

uint32_t sizeLong(uint32_t o, const int32_t *) { return primitive(o, 4, 4); }
uint32_t sizeBound(uint32_t o, const uint32_t *) { return primitive(o, 4, 4); }

uint32_t sizeAnnotationUsageMember(uint32_t o, const QELCdrTypeObjectAnnotationUsageMember *m)
{
    return sizeAnnotationValue(primitive(o, 4, 4), &m->value);
}

uint32_t sizeAnnotationUsage(uint32_t o, const QELCdrTypeObjectAnnotationUsage *u)
{
    o = sizeTypeId(o, &u->type_id);
    return sizeSequence<QELCdrTypeObjectAnnotationUsageMember, sizeAnnotationUsageMember>(o, &u->member);
}

uint32_t sizeTypeProperty(uint32_t o, const QELCdrTypeObjectTypeProperty *p)
{
    return sizeName(sizeTypeId(primitive(o, 2, 2), &p->type_id), p->name);
}

uint32_t sizeMemberProperty(uint32_t o, const QELCdrTypeObjectMemberProperty *p)
{
    return sizeName(sizeTypeId(primitive(primitive(o, 2, 2), 4, 4), &p->type_id), p->name);
}

uint32_t sizeEnumeratedConstant(uint32_t o, const QELCdrTypeObjectEnumeratedConstant *c)
{
    return sizeName(primitive(o, 4, 4), c->name);
}

uint32_t sizeBit(uint32_t o, const QELCdrTypeObjectBit *b) { return sizeName(primitive(o, 4, 4), b->name); }

/* A member: 12 header bytes (4 for the short form) after padding to 4, then its body from 0, padded to 4. */
inline uint32_t member(uint32_t o, uint32_t bodySize, QELBool alwaysShort = QEL_FALSE)
{
    return alignUp(o, 4) + (alwaysShort ? 4u : 12u) + alignUp(bodySize, 4);
}
inline uint32_t listEnd(uint32_t o) { return alignUp(o, 4) + 4; }

uint32_t sizeTypeLevel(uint32_t o, const QELCdrTypeObjectType *t)
{
    o = member(o, sizeTypeProperty(0, &t->property));
    o = member(o, sizeSequence<QELCdrTypeObjectAnnotationUsage, sizeAnnotationUsage>(0, &t->annotation));
    return listEnd(o);
}

uint32_t sizeMemberLevel(uint32_t o, const QELCdrTypeObjectMember *m)
{
    o = member(o, sizeMemberProperty(0, &m->property));
    o = member(o, sizeSequence<QELCdrTypeObjectAnnotationUsage, sizeAnnotationUsage>(0, &m->annotation));
    return listEnd(o);
}

uint32_t sizeUnionMember(uint32_t o, const QELCdrTypeObjectUnionMember *m)
{
    o = sizeMemberLevel(o, &m->parent);
    o = member(o, sizeSequence<int32_t, sizeLong>(0, &m->label));
    return listEnd(o);
}

uint32_t sizeAnnotationMember(uint32_t o, const QELCdrTypeObjectAnnotationMember *m)
{
    o = sizeMemberLevel(o, &m->parent);
    o = member(o, sizeAnnotationValue(0, &m->default_value));
    return listEnd(o);
}

uint32_t sizeStructureType(uint32_t o, const QELCdrTypeObjectStructureType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, sizeTypeId(0, &t->base_type));
    o = member(o, sizeSequence<QELCdrTypeObjectMember, sizeMemberLevel>(0, &t->member));
    return listEnd(o);
}

uint32_t sizeUnionType(uint32_t o, const QELCdrTypeObjectUnionType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, sizeSequence<QELCdrTypeObjectUnionMember, sizeUnionMember>(0, &t->member));
    return listEnd(o);
}

uint32_t sizeAnnotationType(uint32_t o, const QELCdrTypeObjectAnnotationType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, sizeTypeId(0, &t->base_type));
    o = member(o, sizeSequence<QELCdrTypeObjectAnnotationMember, sizeAnnotationMember>(0, &t->member));
    return listEnd(o);
}

uint32_t sizeAliasType(uint32_t o, const QELCdrTypeObjectAliasType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, sizeTypeId(0, &t->base_type));
    return listEnd(o);
}

uint32_t sizeCollectionLevel(uint32_t o, const QELCdrTypeObjectCollectionType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, sizeTypeId(0, &t->element_type));
    o = member(o, 1, QEL_TRUE);
    return listEnd(o);
}

uint32_t sizeArrayType(uint32_t o, const QELCdrTypeObjectArrayType *t)
{
    o = sizeCollectionLevel(o, &t->parent);
    o = member(o, sizeSequence<uint32_t, sizeBound>(0, &t->bound));
    return listEnd(o);
}

uint32_t sizeMapType(uint32_t o, const QELCdrTypeObjectMapType *t)
{
    o = sizeCollectionLevel(o, &t->parent);
    o = member(o, sizeTypeId(0, &t->key_element_type));
    o = member(o, 4);
    return listEnd(o);
}

uint32_t sizeSequenceType(uint32_t o, const QELCdrTypeObjectSequenceType *t)
{
    o = sizeCollectionLevel(o, &t->parent);
    o = member(o, 4);
    return listEnd(o);
}

uint32_t sizeBitSetType(uint32_t o, const QELCdrTypeObjectBitSetType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, 4);
    o = member(o, sizeSequence<QELCdrTypeObjectBit, sizeBit>(0, &t->bit));
    return listEnd(o);
}

uint32_t sizeEnumerationType(uint32_t o, const QELCdrTypeObjectEnumerationType *t)
{
    o = sizeTypeLevel(o, &t->parent);
    o = member(o, 4);
    o = member(o, sizeSequence<QELCdrTypeObjectEnumeratedConstant, sizeEnumeratedConstant>(0, &t->constant));
    return listEnd(o);
}

uint32_t sizeLibraryElement(uint32_t o, const QELCdrTypeObjectTypeLibraryElement *e);

uint32_t sizeLibrary(uint32_t o, const QELCdrTypeObjectTypeLibrary *l)
{
    return sizeSequence<QELCdrTypeObjectTypeLibraryElement, sizeLibraryElement>(o, &l->element);
}

uint32_t sizeArm(const QELCdrTypeObjectTypeLibraryElement *e)
{
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE: return sizeEnumerationType(0, &e->value.enumeration_type);
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE: return sizeBitSetType(0, &e->value.bitset_type);
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE: return sizeAliasType(0, &e->value.alias_type);
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE: return sizeArrayType(0, &e->value.array_type);
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE: return sizeSequenceType(0, &e->value.sequence_type);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: return sizeSequenceType(0, &e->value.string_type);
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE: return sizeMapType(0, &e->value.map_type);
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE: return sizeUnionType(0, &e->value.union_type);
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE: return sizeStructureType(0, &e->value.structure_type);
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE: return sizeAnnotationType(0, &e->value.annotation_type);
    case QEL_CDR_TYPE_OBJECT_MODULE: {
        uint32_t o = sizeName(0, e->value.mod.name);
        return e->value.mod.library != nullptr ? sizeLibrary(o, e->value.mod.library) : o;
    }
    default: return 0;
    }
}

uint32_t sizeLibraryElement(uint32_t o, const QELCdrTypeObjectTypeLibraryElement *e)
{
    o = member(o, 2, QEL_TRUE);
    if (QELCdrTypeObjectTypeLibraryElement_getArmMemberId(e->kind) != 0) o = member(o, sizeArm(e));
    return listEnd(o);
}

uint32_t sizeTypeObject(uint32_t o, const QELCdrTypeObject *t)
{
    o = member(o, t->library != nullptr ? sizeLibrary(0, t->library) : 4);
    o = member(o, sizeTypeId(0, &t->the_type));
    return listEnd(o);
}

} // namespace

#define QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(T, SIZE)                                                              \
    uint32_t T##_getSerializedSampleSize(void *, QELBool includeEncapsulation,                                \
                                         QELCdrEncapsulationId encapsulationId, uint32_t currentAlignment,     \
                                         const T *sample)                                                     \
    {                                                                                                         \
        uint32_t start = currentAlignment;                                                                    \
        uint32_t origin = currentAlignment;                                                                   \
        if (includeEncapsulation) {                                                                           \
            if (!QELCdrEncapsulation_isValidId(encapsulationId)) return 1;                                    \
            start = alignUp(currentAlignment, 2) + QEL_CDR_ENCAPSULATION_HEADER_SIZE;                         \
            return start - currentAlignment + (sample != nullptr ? SIZE(0, sample) : 0);                      \
        }                                                                                                     \
        return sample != nullptr ? SIZE(origin, sample) - origin : 0;                                         \
    }

QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAnnotationMemberValue, sizeAnnotationValue)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAnnotationUsageMember, sizeAnnotationUsageMember)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAnnotationUsage, sizeAnnotationUsage)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectType, sizeTypeLevel)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectMember, sizeMemberLevel)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectStructureType, sizeStructureType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectUnionMember, sizeUnionMember)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectUnionType, sizeUnionType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAnnotationMember, sizeAnnotationMember)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAnnotationType, sizeAnnotationType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectAliasType, sizeAliasType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectArrayType, sizeArrayType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectMapType, sizeMapType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectSequenceType, sizeSequenceType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectBitSetType, sizeBitSetType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectEnumerationType, sizeEnumerationType)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectEnumeratedConstant, sizeEnumeratedConstant)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectLong, sizeLong)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectTypeLibraryElement, sizeLibraryElement)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObjectTypeLibrary, sizeLibrary)
QEL_CDR_TYPE_OBJECT_DEFINE_SIZE(QELCdrTypeObject, sizeTypeObject)
