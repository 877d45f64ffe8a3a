#include <string.h>

#include "cdr/String.h"
#include "reda/BufferManager.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectCdrI.h"
#include "typeobject/TypeObjectInline.h"
#include "typeobject/TypeObjectSequence.h"
#include "typeobject/TypeObjectSequenceI.h"

/*
 * One walk over the serialized data serves both the size and the allocation
 * pass: the taker either carves blocks from the manager or only counts them,
 * so the size computed is exactly what the allocation pass takes. While
 * counting, each element and nested library is walked in a scratch record.
 * The copy pass counts the same way.
 */
#define QEL_CDR_TYPE_OBJECT_INLINE_MAX_MODULE_DEPTH 64

namespace {

typedef QELCdrTypeObjectSequence Seq;
typedef QELCdrTypeObjectMemberResult MemberResult;
const MemberResult MEMBER_FAILED = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_FAILED;
const MemberResult MEMBER_READ = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_READ;
const MemberResult MEMBER_UNKNOWN = QEL_CDR_TYPE_OBJECT_MEMBER_RESULT_UNKNOWN;
inline MemberResult asResult(QELBool ok) { return ok ? MEMBER_READ : MEMBER_FAILED; }

char g_countedBlock[16];

struct Taker {
    REDABufferManager *manager; /* null: counting */
    uint64_t offset;
    bool failed; /* a take did not fit: never excused as the end of the data */
    bool counting() const { return manager == nullptr; }
    void *take(uint64_t size, uint32_t alignment)
    {
        void *block = nullptr;
        if (size > 0x7FFFFFFFu) {
            block = nullptr;
        } else if (manager != nullptr) {
            block = REDABufferManager_getBuffer(manager, (int32_t)size, (int32_t)alignment);
        } else if (size == 0) {
            block = g_countedBlock;
        } else {
            offset = (offset + alignment - 1) / alignment * alignment + size;
            block = offset <= 0x7FFFFFFFu ? g_countedBlock : nullptr;
        }
        if (block == nullptr) failed = true;
        return block;
    }
    /* The value pass accepts data that ends where a read failed; a failed take is no such end. */
    bool excused(QELCdrStream *s) const { return !failed && QELCdrStream_getRemainder(s) == 0; }
};

/* A final record cut off exactly at the end of its window is accepted, as the value pass accepts it. */
#define QEL_CDR_TYPE_OBJECT_PASS_FIELD(STREAM, EXPRESSION)                                                   \
    do {                                                                                                     \
        if (!(EXPRESSION)) return t.excused(STREAM) ? QEL_TRUE : QEL_FALSE;                                  \
    } while (0)

QELBool skipTypeId(QELCdrStream *s)
{
    uint16_t kind = 0, primitive = 0;
    uint64_t id = 0;
    if (!QELCdrStream_deserializeUnsignedShort(s, &kind)) return QEL_FALSE;
    return kind <= QEL_CDR_TYPE_OBJECT_PRIMITIVE_KIND_MAX ? QELCdrStream_deserializeUnsignedShort(s, &primitive)
                                                          : QELCdrStream_deserializePrimitive(s, &id, 8, 8);
}

QELBool placeholder(Taker &t, char **name)
{
    if (*name != nullptr) return QEL_TRUE;
    *name = (char *)t.take(1, 1);
    return *name != nullptr ? QEL_TRUE : QEL_FALSE;
}

/*
 * An annotation value's text before its kind is known: room for one wide terminator. A text value whose data ends
 * right after its kind is accepted as cut off, and the value pass still writes the empty text's terminator.
 */
QELBool emptyWideText(Taker &t, char16_t **text)
{
    if (*text != nullptr)
        return QEL_TRUE;
    *text = (char16_t *)t.take(sizeof(char16_t), 4);
    return *text != nullptr ? QEL_TRUE : QEL_FALSE;
}

/* The name's block: its serialized length (at least one byte, for the terminator of an empty name). */
QELBool passName(Taker &t, QELCdrStream *s, char **name)
{
    uint32_t length = 0;
    if (!QELCdrStream_deserializeStringLength(s, QEL_CDR_TYPE_OBJECT_STRING_BOUND, &length)) return QEL_FALSE;
    char *block = (char *)t.take(length > 0 ? length : 1, 1);
    if (block == nullptr) return QEL_FALSE;
    *name = block;
    return QEL_TRUE;
}

QELBool passAnnotationValue(Taker &t, QELCdrStream *s, QELCdrTypeObjectAnnotationMemberValue *v)
{
    uint16_t kind = 0;
    if (!QELCdrStream_deserializeUnsignedShort(s, &kind)) return QEL_FALSE;
    uint64_t scratch[2];
    switch (kind) {
    case QEL_CDR_TYPE_OBJECT_BOOLEAN_TYPE:
    case QEL_CDR_TYPE_OBJECT_BYTE_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_8_TYPE: return QELCdrStream_deserializePrimitive(s, scratch, 1, 1);
    case QEL_CDR_TYPE_OBJECT_INT_16_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_16_TYPE: return QELCdrStream_deserializePrimitive(s, scratch, 2, 2);
    case QEL_CDR_TYPE_OBJECT_INT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_32_TYPE:
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
    case QEL_CDR_TYPE_OBJECT_CHAR_32_TYPE: return QELCdrStream_deserializePrimitive(s, scratch, 4, 4);
    case QEL_CDR_TYPE_OBJECT_INT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_UINT_64_TYPE:
    case QEL_CDR_TYPE_OBJECT_FLOAT_64_TYPE: return QELCdrStream_deserializePrimitive(s, scratch, 8, 8);
    case QEL_CDR_TYPE_OBJECT_FLOAT_128_TYPE: return QELCdrStream_deserializePrimitive(s, scratch, 16, 8);
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: {
        uint32_t count = 0;
        if (!QELCdrStream_deserializeUnsignedLong(s, &count) || count > QEL_CDR_TYPE_OBJECT_STRING_BOUND ||
            !QELCdrStream_incrementCurrentPosition(s, (int32_t)(4 * count))) {
            return QEL_FALSE;
        }
        char16_t *block = (char16_t *)t.take(4ull * (count > 0 ? count : 1), 4);
        if (block == nullptr) return QEL_FALSE;
        v->string_value = block;
        return QEL_TRUE;
    }
    default: return QEL_TRUE;
    }
}

/*
 * A sequence: the element array (aligned to 8), loaned to the sequence, then
 * each element's pass. lenient: as the value pass, a failure with nothing
 * left ends the sequence, in its last element.
 */
template <typename T, typename P>
QELBool passSequence(Taker &t, QELCdrStream *s, Seq *seq, QELBool lenient, P pass)
{
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(s, &count)) {
        return (lenient && t.excused(s)) ? QEL_TRUE : QEL_FALSE;
    }
    /* Every element takes at least one byte of data: a forged count cannot ask for more room than that. */
    if (count > (uint32_t)QELCdrStream_getRemainder(s)) return QEL_FALSE;
    if (count == 0) return QEL_TRUE;
    T *array = (T *)t.take((uint64_t)count * sizeof(T), 8);
    if (array == nullptr) return QEL_FALSE;
    if (!t.counting() && (seq->_maximum != 0 ||
                          !QELCdrTypeObjectSequence_loanContiguous(nullptr, "QELCdrTypeObject_deserializeInline",
                                                                   seq, array, (int32_t)count, (int32_t)count))) {
        return QEL_FALSE;
    }
    /*
     * The array is taken for the count before any element is read, so the count must not promise elements the data
     * does not hold: neither one begun with no data left (it would read as empty) nor any after one cut off at the
     * end. Were such counts accepted, every level of nested modules could claim as many elements as the whole data
     * has bytes, and an announcement of a few kilobytes would take hundreds of megabytes.
     */
    for (uint32_t i = 0; i < count; ++i) {
        if (QELCdrStream_getRemainder(s) == 0)
            return QEL_FALSE;
        T scratch;
        T *element = &array[i];
        if (t.counting()) {
            memset(&scratch, 0, sizeof(scratch));
            element = &scratch;
        }
        if (!pass(element)) {
            if (lenient && i + 1 == count && t.excused(s))
                return QEL_TRUE;
            return QEL_FALSE;
        }
    }
    return QEL_TRUE;
}

/* An array of 4-byte values: the array alone. */
QELBool passValueSequence(Taker &t, QELCdrStream *s, Seq *seq)
{
    uint32_t count = 0;
    if (!QELCdrStream_deserializeUnsignedLong(s, &count)) return QEL_FALSE;
    if ((uint64_t)count * 4 > (uint64_t)QELCdrStream_getRemainder(s)) return QEL_FALSE;
    if (count == 0) return QEL_TRUE;
    void *array = t.take((uint64_t)count * 4, 8);
    if (array == nullptr) return QEL_FALSE;
    if (!t.counting() && (seq->_maximum != 0 ||
                          !QELCdrTypeObjectSequence_loanContiguous(nullptr, "QELCdrTypeObject_deserializeInline",
                                                                   seq, array, (int32_t)count, (int32_t)count))) {
        return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool passAnnotationUsageMember(Taker &t, QELCdrStream *s, QELCdrTypeObjectAnnotationUsageMember *m)
{
    if (!emptyWideText(t, &m->value.string_value))
        return QEL_FALSE;
    uint32_t id = 0;
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, QELCdrStream_deserializeUnsignedLong(s, &id));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, passAnnotationValue(t, s, &m->value));
    return QEL_TRUE;
}

QELBool passAnnotationUsage(Taker &t, QELCdrStream *s, QELCdrTypeObjectAnnotationUsage *u)
{
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, skipTypeId(s));
    return passSequence<QELCdrTypeObjectAnnotationUsageMember>(
        t, s, &u->member, QEL_TRUE,
        [&](QELCdrTypeObjectAnnotationUsageMember *m) { return passAnnotationUsageMember(t, s, m); });
}

QELBool passAnnotationUsages(Taker &t, QELCdrStream *s, QELCdrTypeObjectAnnotationUsageSeq *seq)
{
    return passSequence<QELCdrTypeObjectAnnotationUsage>(
        t, s, seq, QEL_FALSE, [&](QELCdrTypeObjectAnnotationUsage *u) { return passAnnotationUsage(t, s, u); });
}

QELBool passTypeProperty(Taker &t, QELCdrStream *s, QELCdrTypeObjectTypeProperty *p)
{
    uint16_t flag = 0;
    if (!placeholder(t, &p->name)) return QEL_FALSE;
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, QELCdrStream_deserializeUnsignedShort(s, &flag));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, skipTypeId(s));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, passName(t, s, &p->name));
    return QEL_TRUE;
}

QELBool passMemberProperty(Taker &t, QELCdrStream *s, QELCdrTypeObjectMemberProperty *p)
{
    uint16_t flag = 0;
    uint32_t id = 0;
    if (!placeholder(t, &p->name)) return QEL_FALSE;
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, QELCdrStream_deserializeUnsignedShort(s, &flag));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, QELCdrStream_deserializeUnsignedLong(s, &id));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, skipTypeId(s));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, passName(t, s, &p->name));
    return QEL_TRUE;
}

/* Bits and enumerated constants: the value, then the name. */
QELBool passConstant(Taker &t, QELCdrStream *s, char **name)
{
    int32_t value = 0;
    if (!placeholder(t, name)) return QEL_FALSE;
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, QELCdrStream_deserializeLong(s, &value));
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, passName(t, s, name));
    return QEL_TRUE;
}

MemberResult passTypeMember(Taker &t, QELCdrStream *s, QELCdrTypeObjectType *type, uint32_t id)
{
    switch (id) {
    case QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY: return asResult(passTypeProperty(t, s, &type->property));
    case QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION: return asResult(passAnnotationUsages(t, s, &type->annotation));
    default: return MEMBER_UNKNOWN;
    }
}

MemberResult passMemberMember(Taker &t, QELCdrStream *s, QELCdrTypeObjectMember *m, uint32_t id)
{
    switch (id) {
    case QEL_CDR_TYPE_OBJECT_MEMBER_PROPERTY: return asResult(passMemberProperty(t, s, &m->property));
    case QEL_CDR_TYPE_OBJECT_MEMBER_ANNOTATION: return asResult(passAnnotationUsages(t, s, &m->annotation));
    default: return MEMBER_UNKNOWN;
    }
}

/* A type record's list: the Type's members, the record's own ones through own (which answers UNKNOWN for others). */
template <typename F>
QELBool passTypeList(Taker &t, QELCdrStream *s, QELCdrTypeObjectType *type, F own)
{
    if (!placeholder(t, &type->property.name)) return QEL_FALSE;
    return QELCdrTypeObject_readList(s, [&](uint32_t id) {
        MemberResult result = own(id);
        return result == MEMBER_UNKNOWN ? passTypeMember(t, s, type, id) : result;
    });
}

template <typename F>
QELBool passMemberList(Taker &t, QELCdrStream *s, QELCdrTypeObjectMember *m, F own)
{
    if (!placeholder(t, &m->property.name)) return QEL_FALSE;
    return QELCdrTypeObject_readList(s, [&](uint32_t id) {
        MemberResult result = own(id);
        return result == MEMBER_UNKNOWN ? passMemberMember(t, s, m, id) : result;
    });
}

MemberResult takesNothing(uint32_t id, uint32_t first, uint32_t last)
{
    return (id >= first && id <= last) ? MEMBER_READ : MEMBER_UNKNOWN;
}

MemberResult passCollectionOwn(uint32_t id)
{
    return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN);
}

QELBool passStructure(Taker &t, QELCdrStream *s, QELCdrTypeObjectStructureType *structure)
{
    return passTypeList(t, s, &structure->parent, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN) {
            return asResult(passSequence<QELCdrTypeObjectMember>(
                t, s, &structure->member, QEL_FALSE, [&](QELCdrTypeObjectMember *m) {
                    return passMemberList(t, s, m, [](uint32_t) { return MEMBER_UNKNOWN; });
                }));
        }
        return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN);
    });
}

QELBool passLibrary(Taker &t, QELCdrStream *s, QELCdrTypeObjectTypeLibrary *library, int depth);

/* A module's name placeholder and library record, each when not set yet. */
QELBool assertModuleBuffers(Taker &t, QELCdrTypeObjectModule *m)
{
    if (!placeholder(t, &m->name))
        return QEL_FALSE;
    if (m->library == nullptr) {
        m->library = (QELCdrTypeObjectTypeLibrary *)t.take(sizeof(QELCdrTypeObjectTypeLibrary), 8);
        if (m->library == nullptr) return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool passModule(Taker &t, QELCdrStream *s, QELCdrTypeObjectModule *m, int depth)
{
    if (depth >= QEL_CDR_TYPE_OBJECT_INLINE_MAX_MODULE_DEPTH || !assertModuleBuffers(t, m))
        return QEL_FALSE;
    QELCdrTypeObjectTypeLibrary scratch;
    QELCdrTypeObjectTypeLibrary *library = m->library;
    if (t.counting()) {
        memset(&scratch, 0, sizeof(scratch));
        library = &scratch;
    }
    QEL_CDR_TYPE_OBJECT_PASS_FIELD(s, passName(t, s, &m->name));
    return passLibrary(t, s, library, depth + 1);
}

QELBool passArm(Taker &t, QELCdrStream *s, QELCdrTypeObjectTypeLibraryElement *e, int depth)
{
    QELCdrTypeObjectType *type = &e->value.type;
    switch (e->kind) {
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
        return passStructure(t, s, &e->value.structure_type);
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
        return passTypeList(t, s, type, [&](uint32_t id) {
            if (id != QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) return MEMBER_UNKNOWN;
            return asResult(passSequence<QELCdrTypeObjectUnionMember>(
                t, s, &e->value.union_type.member, QEL_FALSE, [&](QELCdrTypeObjectUnionMember *m) {
                    return passMemberList(t, s, &m->parent, [&](uint32_t own) {
                        if (own != QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) return MEMBER_UNKNOWN;
                        return asResult(passValueSequence(t, s, &m->label));
                    });
                }));
        });
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE:
        return passTypeList(t, s, type, [&](uint32_t id) {
            if (id != QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN) {
                return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN);
            }
            return asResult(passSequence<QELCdrTypeObjectAnnotationMember>(
                t, s, &e->value.annotation_type.member, QEL_FALSE, [&](QELCdrTypeObjectAnnotationMember *m) {
                    if (!placeholder(t, &m->parent.property.name)) return QEL_FALSE;
                    if (!emptyWideText(t, &m->default_value.string_value))
                        return QEL_FALSE;
                    return passMemberList(t, s, &m->parent, [&](uint32_t own) {
                        if (own != QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN) return MEMBER_UNKNOWN;
                        return asResult(passAnnotationValue(t, s, &m->default_value));
                    });
                }));
        });
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE:
        return passTypeList(t, s, type, [](uint32_t id) {
            return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN);
        });
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
        return passTypeList(t, s, type, [&](uint32_t id) {
            if (id == QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN) {
                return asResult(passValueSequence(t, s, &e->value.array_type.bound));
            }
            return passCollectionOwn(id);
        });
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE:
        return passTypeList(t, s, type, [](uint32_t id) {
            MemberResult r = passCollectionOwn(id);
            return r == MEMBER_UNKNOWN
                       ? takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FOURTH_OWN)
                       : r;
        });
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE:
        return passTypeList(t, s, type, [](uint32_t id) {
            MemberResult r = passCollectionOwn(id);
            return r == MEMBER_UNKNOWN
                       ? takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_THIRD_OWN)
                       : r;
        });
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE:
        return passTypeList(t, s, type, [&](uint32_t id) {
            if (id != QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN) {
                return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN);
            }
            return asResult(passSequence<QELCdrTypeObjectBit>(
                t, s, &e->value.bitset_type.bit, QEL_FALSE,
                [&](QELCdrTypeObjectBit *b) { return passConstant(t, s, &b->name); }));
        });
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        return passTypeList(t, s, type, [&](uint32_t id) {
            if (id != QEL_CDR_TYPE_OBJECT_MEMBER_SECOND_OWN) {
                return takesNothing(id, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN, QEL_CDR_TYPE_OBJECT_MEMBER_FIRST_OWN);
            }
            return asResult(passSequence<QELCdrTypeObjectEnumeratedConstant>(
                t, s, &e->value.enumeration_type.constant, QEL_FALSE,
                [&](QELCdrTypeObjectEnumeratedConstant *c) { return passConstant(t, s, &c->name); }));
        });
    case QEL_CDR_TYPE_OBJECT_MODULE: return passModule(t, s, &e->value.mod, depth);
    default: return QEL_FALSE;
    }
}

QELBool passLibraryElement(Taker &t, QELCdrStream *s, QELCdrTypeObjectTypeLibraryElement *e, int depth)
{
    QELBool haveKind = QEL_FALSE;
    QELBool haveArm = QEL_FALSE;
    return QELCdrTypeObject_readList(s, [&](uint32_t id) {
        if (id == QEL_CDR_TYPE_OBJECT_MEMBER_ELEMENT_KIND) {
            uint16_t kind = 0;
            if (!QELCdrStream_deserializeUnsignedShort(s, &kind) || kind < QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE ||
                kind > QEL_CDR_TYPE_OBJECT_MODULE) {
                return MEMBER_FAILED;
            }
            /* The storage is laid out for one arm: a second, different kind has no room. */
            if (haveKind && e->kind != kind) return MEMBER_FAILED;
            e->kind = kind;
            haveKind = QEL_TRUE;
            return MEMBER_READ;
        }
        /* One arm per element: a second one would be filled into the first one's blocks. */
        if (!haveKind || haveArm) return MEMBER_FAILED;
        haveArm = QEL_TRUE;
        return asResult(passArm(t, s, e, depth));
    });
}

QELBool passLibrary(Taker &t, QELCdrStream *s, QELCdrTypeObjectTypeLibrary *library, int depth)
{
    return passSequence<QELCdrTypeObjectTypeLibraryElement>(
        t, s, &library->element, QEL_TRUE,
        [&](QELCdrTypeObjectTypeLibraryElement *e) { return passLibraryElement(t, s, e, depth); });
}

QELBool passTypeObject(Taker &t, QELCdrStream *s, QELCdrTypeObject *object)
{
    QELCdrTypeObjectTypeLibrary scratch;
    if (object->library == nullptr) {
        object->library = (QELCdrTypeObjectTypeLibrary *)t.take(sizeof(QELCdrTypeObjectTypeLibrary), 8);
        if (object->library == nullptr) return QEL_FALSE;
    }
    QELCdrTypeObjectTypeLibrary *library = object->library;
    if (t.counting()) {
        memset(&scratch, 0, sizeof(scratch));
        library = &scratch;
    }
    return QELCdrTypeObject_readList(s, [&](uint32_t id) {
        switch (id) {
        case QEL_CDR_TYPE_OBJECT_MEMBER_LIBRARY: return asResult(passLibrary(t, s, library, 0));
        case QEL_CDR_TYPE_OBJECT_MEMBER_THE_TYPE: return MEMBER_READ;
        default: return MEMBER_UNKNOWN;
        }
    });
}

/* The encapsulation header is skipped (aligned to 4, its identifier not checked) and the origin moved past it. */
QELBool skipEncapsulation(QELCdrStream *s, QELBool skip, char **savedOrigin)
{
    *savedOrigin = s->alignmentOrigin;
    if (!skip) return QEL_TRUE;
    if (!QELCdrStream_align(s, 4) || !QELCdrStream_incrementCurrentPosition(s, QEL_CDR_ENCAPSULATION_HEADER_SIZE)) {
        return QEL_FALSE;
    }
    s->alignmentOrigin = s->currentPosition;
    return QEL_TRUE;
}

/* ---- Copy pass: the blocks a copy of the source needs, no placeholders ---- */

QELBool copyName(Taker &t, char **destination, const char *source)
{
    size_t length = source != nullptr ? strlen(source) + 1 : 1;
    *destination = (char *)t.take(length, 1);
    return *destination != nullptr ? QEL_TRUE : QEL_FALSE;
}

template <typename T, typename P>
QELBool copySequence(Taker &t, Seq *destination, const Seq *source, P pass)
{
    int32_t count = source->_sequence_init == QEL_CDR_TYPE_OBJECT_SEQUENCE_MAGIC ? source->_length : 0;
    if (count <= 0) return QEL_TRUE;
    T *array = (T *)t.take((uint64_t)count * sizeof(T), 8);
    if (array == nullptr) return QEL_FALSE;
    if (!t.counting()) {
        QELCdrTypeObjectSequence_loanContiguous(nullptr, "QELCdrTypeObject_copyIntoBuffer", destination, array, count,
                                                count);
    }
    for (int32_t i = 0; i < count; ++i) {
        const T *from = source->_contiguous_buffer != nullptr ? (const T *)source->_contiguous_buffer + i
                        : source->_discontiguous_buffer != nullptr ? (const T *)source->_discontiguous_buffer[i]
                                                                    : nullptr;
        T scratch;
        T *to = &array[i];
        if (t.counting()) {
            memset(&scratch, 0, sizeof(scratch));
            to = &scratch;
        }
        if (from != nullptr && !pass(to, from))
            return QEL_FALSE;
    }
    return QEL_TRUE;
}

QELBool copyValueBlocks(Taker &t, QELCdrTypeObjectAnnotationMemberValue *d,
                        const QELCdrTypeObjectAnnotationMemberValue *s)
{
    if (s->kind != QEL_CDR_TYPE_OBJECT_STRING_TYPE) return QEL_TRUE;
    uint32_t count = 0;
    while (s->string_value != nullptr && count <= QEL_CDR_TYPE_OBJECT_NAME_MAX_LENGTH && s->string_value[count] != 0) {
        ++count;
    }
    d->string_value = (char16_t *)t.take(4ull * (count + 1), 4);
    return d->string_value != nullptr ? QEL_TRUE : QEL_FALSE;
}

QELBool copyUsages(Taker &t, QELCdrTypeObjectAnnotationUsageSeq *d, const QELCdrTypeObjectAnnotationUsageSeq *s)
{
    return copySequence<QELCdrTypeObjectAnnotationUsage>(
        t, d, s, [&](QELCdrTypeObjectAnnotationUsage *du, const QELCdrTypeObjectAnnotationUsage *su) {
            return copySequence<QELCdrTypeObjectAnnotationUsageMember>(
                t, &du->member, &su->member,
                [&](QELCdrTypeObjectAnnotationUsageMember *dm, const QELCdrTypeObjectAnnotationUsageMember *sm) {
                    return copyValueBlocks(t, &dm->value, &sm->value);
                });
        });
}

QELBool copyTypeBlocks(Taker &t, QELCdrTypeObjectType *d, const QELCdrTypeObjectType *s)
{
    return copyName(t, &d->property.name, s->property.name) && copyUsages(t, &d->annotation, &s->annotation);
}

QELBool copyMemberBlocks(Taker &t, QELCdrTypeObjectMember *d, const QELCdrTypeObjectMember *s)
{
    return copyName(t, &d->property.name, s->property.name) && copyUsages(t, &d->annotation, &s->annotation);
}

QELBool copyLibraryBlocks(Taker &t, QELCdrTypeObjectTypeLibrary *d, const QELCdrTypeObjectTypeLibrary *s, int depth);

QELBool copyElementBlocks(Taker &t, QELCdrTypeObjectTypeLibraryElement *d,
                          const QELCdrTypeObjectTypeLibraryElement *s, int depth)
{
    d->kind = s->kind;
    switch (s->kind) {
    case QEL_CDR_TYPE_OBJECT_STRUCTURE_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<QELCdrTypeObjectMember>(t, &d->value.structure_type.member, &s->value.structure_type.member,
                                                    [&](QELCdrTypeObjectMember *dm, const QELCdrTypeObjectMember *sm) {
                                                        return copyMemberBlocks(t, dm, sm);
                                                    });
    case QEL_CDR_TYPE_OBJECT_UNION_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<QELCdrTypeObjectUnionMember>(
                   t, &d->value.union_type.member, &s->value.union_type.member,
                   [&](QELCdrTypeObjectUnionMember *dm, const QELCdrTypeObjectUnionMember *sm) {
                       return copyMemberBlocks(t, &dm->parent, &sm->parent) &&
                              copySequence<int32_t>(t, &dm->label, &sm->label,
                                                    [](int32_t *, const int32_t *) { return QEL_TRUE; });
                   });
    case QEL_CDR_TYPE_OBJECT_ANNOTATION_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<QELCdrTypeObjectAnnotationMember>(
                   t, &d->value.annotation_type.member, &s->value.annotation_type.member,
                   [&](QELCdrTypeObjectAnnotationMember *dm, const QELCdrTypeObjectAnnotationMember *sm) {
                       return copyMemberBlocks(t, &dm->parent, &sm->parent) &&
                              copyValueBlocks(t, &dm->default_value, &sm->default_value);
                   });
    case QEL_CDR_TYPE_OBJECT_ARRAY_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<uint32_t>(t, &d->value.array_type.bound, &s->value.array_type.bound,
                                      [](uint32_t *, const uint32_t *) { return QEL_TRUE; });
    case QEL_CDR_TYPE_OBJECT_BITSET_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<QELCdrTypeObjectBit>(
                   t, &d->value.bitset_type.bit, &s->value.bitset_type.bit,
                   [&](QELCdrTypeObjectBit *db, const QELCdrTypeObjectBit *sb) { return copyName(t, &db->name, sb->name); });
    case QEL_CDR_TYPE_OBJECT_ENUMERATION_TYPE:
        return copyTypeBlocks(t, &d->value.type, &s->value.type) &&
               copySequence<QELCdrTypeObjectEnumeratedConstant>(
                   t, &d->value.enumeration_type.constant, &s->value.enumeration_type.constant,
                   [&](QELCdrTypeObjectEnumeratedConstant *dc, const QELCdrTypeObjectEnumeratedConstant *sc) {
                       return copyName(t, &dc->name, sc->name);
                   });
    case QEL_CDR_TYPE_OBJECT_ALIAS_TYPE:
    case QEL_CDR_TYPE_OBJECT_MAP_TYPE:
    case QEL_CDR_TYPE_OBJECT_SEQUENCE_TYPE:
    case QEL_CDR_TYPE_OBJECT_STRING_TYPE: return copyTypeBlocks(t, &d->value.type, &s->value.type);
    case QEL_CDR_TYPE_OBJECT_MODULE: {
        if (s->value.mod.library == nullptr || depth >= QEL_CDR_TYPE_OBJECT_INLINE_MAX_MODULE_DEPTH) return QEL_FALSE;
        if (!copyName(t, &d->value.mod.name, s->value.mod.name)) return QEL_FALSE;
        QELCdrTypeObjectTypeLibrary scratch;
        QELCdrTypeObjectTypeLibrary *library =
            (QELCdrTypeObjectTypeLibrary *)t.take(sizeof(QELCdrTypeObjectTypeLibrary), 8);
        if (library != nullptr && t.counting()) {
            memset(&scratch, 0, sizeof(scratch));
            library = &scratch;
        }
        d->value.mod.library = library;
        return library != nullptr && copyLibraryBlocks(t, library, s->value.mod.library, depth + 1);
    }
    default: return QEL_TRUE;
    }
}

QELBool copyLibraryBlocks(Taker &t, QELCdrTypeObjectTypeLibrary *d, const QELCdrTypeObjectTypeLibrary *s, int depth)
{
    return copySequence<QELCdrTypeObjectTypeLibraryElement>(
        t, &d->element, &s->element,
        [&](QELCdrTypeObjectTypeLibraryElement *de, const QELCdrTypeObjectTypeLibraryElement *se) {
            return copyElementBlocks(t, de, se, depth);
        });
}

} // namespace

QELBool QELCdrTypeObject_getDeserializedSampleSize(void *, uint32_t *size, QELBool includeEncapsulation,
                                                   QELBool includeSample, uint32_t currentSize, QELBool embedded,
                                                   QELCdrStream *stream, void *)
{
    if (size == nullptr || stream == nullptr) return QEL_FALSE;
    Taker t = {nullptr, currentSize, false};
    char *position = stream->currentPosition;
    char *savedOrigin = nullptr;
    QELBool ok = skipEncapsulation(stream, includeEncapsulation, &savedOrigin);
    if (ok && includeSample) {
        QELCdrTypeObject scratch;
        memset(&scratch, 0, sizeof(scratch));
        if (!embedded && t.take(sizeof(QELCdrTypeObject), 8) == nullptr) ok = QEL_FALSE;
        if (ok) ok = passTypeObject(t, stream, &scratch);
    }
    stream->currentPosition = position;
    stream->alignmentOrigin = savedOrigin;
    if (!ok || t.offset > 0x7FFFFFFFu) return QEL_FALSE;
    *size = (uint32_t)(t.offset - currentSize);
    return QEL_TRUE;
}

QELBool QELCdrTypeObjectStructureType_deserializeInline(void *, QELCdrTypeObjectStructureType *sample,
                                                        QELBool deserializeEncapsulation, QELBool deserializeSample,
                                                        REDABufferManager *manager, QELCdrStream *stream, void *)
{
    if (stream == nullptr || manager == nullptr)
        return QEL_FALSE;
    char *savedOrigin = nullptr;
    if (!skipEncapsulation(stream, deserializeEncapsulation, &savedOrigin))
        return QEL_FALSE;
    QELBool ok = QEL_TRUE;
    if (deserializeSample) {
        if (sample == nullptr) {
            ok = QELCdrStream_getRemainder(stream) == 0 ? QEL_TRUE : QEL_FALSE;
        } else {
            Taker t = {manager, 0, false};
            ok = passStructure(t, stream, sample);
        }
    }
    stream->alignmentOrigin = savedOrigin;
    return ok;
}

QELBool QELCdrTypeObjectString_copyInline(void *, char **destination, REDABufferManager *manager, const char *source)
{
    if (destination == nullptr || manager == nullptr)
        return QEL_FALSE;
    Taker t = {manager, 0, false};
    return copyName(t, destination, source);
}

QELBool QELCdrTypeObjectSequenceType_copyInline(void *, QELCdrTypeObjectSequenceType *destination,
                                                REDABufferManager *manager, const QELCdrTypeObjectSequenceType *source)
{
    if (destination == nullptr || source == nullptr || manager == nullptr)
        return QEL_FALSE;
    Taker t = {manager, 0, false};
    return copyTypeBlocks(t, &destination->parent.parent, &source->parent.parent);
}

QELBool QELCdrTypeObjectModule_assertBuffers(QELCdrTypeObjectModule *module, REDABufferManager *manager)
{
    if (module == nullptr || manager == nullptr)
        return QEL_FALSE;
    Taker t = {manager, 0, false};
    return assertModuleBuffers(t, module);
}

QELBool QELCdrTypeObject_deserializeInline(void *, QELCdrTypeObject *sample, QELBool deserializeEncapsulation,
                                           QELBool deserializeSample, REDABufferManager *manager,
                                           QELCdrStream *stream, void *)
{
    if (stream == nullptr || manager == nullptr) return QEL_FALSE;
    char *savedOrigin = nullptr;
    if (!skipEncapsulation(stream, deserializeEncapsulation, &savedOrigin)) return QEL_FALSE;
    QELBool ok = QEL_TRUE;
    if (deserializeSample) {
        if (sample == nullptr) {
            ok = QELCdrStream_getRemainder(stream) == 0 ? QEL_TRUE : QEL_FALSE;
        } else {
            Taker t = {manager, 0, false};
            ok = passTypeObject(t, stream, sample);
        }
    }
    stream->alignmentOrigin = savedOrigin;
    return ok;
}

QELBool QELCdrTypeObject_deserializeIntoBuffer(void *endpointData, QELCdrTypeObject **result, QELCdrStream *stream,
                                               QELBool deserializeEncapsulation, QELBool deserializeSample,
                                               REDABufferManager *manager, void *endpointPluginParam)
{
    if (result == nullptr || stream == nullptr || manager == nullptr || manager->bufferStart == nullptr) {
        return QEL_FALSE;
    }
    *result = nullptr;
    memset(manager->bufferStart, 0, (size_t)manager->size);
    QELCdrTypeObject *object = (QELCdrTypeObject *)REDABufferManager_getBuffer(manager, sizeof(QELCdrTypeObject), 8);
    if (object == nullptr) return QEL_FALSE;
    *result = object;
    if (!QELCdrTypeObject_deserializeInline(endpointData, object, deserializeEncapsulation, deserializeSample,
                                            manager, stream, endpointPluginParam)) {
        return QEL_FALSE;
    }
    QELCdrStream_resetPosition(stream);
    stream->inParameterList = 0;
    return QELCdrTypeObject_deserialize(endpointData, object, stream, deserializeEncapsulation, deserializeSample,
                                        endpointPluginParam);
}

QELBool QELCdrTypeObject_getCopySize(const QELCdrTypeObject *source, uint32_t *size)
{
    if (source == nullptr || source->library == nullptr || size == nullptr)
        return QEL_FALSE;
    Taker t = {nullptr, 0, false};
    QELCdrTypeObjectTypeLibrary library;
    memset(&library, 0, sizeof(library));
    if (t.take(sizeof(QELCdrTypeObject), 8) == nullptr || t.take(sizeof(QELCdrTypeObjectTypeLibrary), 8) == nullptr ||
        !copyLibraryBlocks(t, &library, source->library, 0) || t.offset > 0x7FFFFFFFu) {
        return QEL_FALSE;
    }
    *size = (uint32_t)t.offset;
    return QEL_TRUE;
}

QELBool QELCdrTypeObject_copyIntoBuffer(void *, QELCdrTypeObject **result, const QELCdrTypeObject *source,
                                        REDABufferManager *manager)
{
    if (result == nullptr || source == nullptr || source->library == nullptr || manager == nullptr ||
        manager->bufferStart == nullptr) {
        return QEL_FALSE;
    }
    *result = nullptr;
    memset(manager->bufferStart, 0, (size_t)manager->size);
    Taker t = {manager, 0, false};
    QELCdrTypeObject *object = (QELCdrTypeObject *)t.take(sizeof(QELCdrTypeObject), 8);
    if (object == nullptr) return QEL_FALSE;
    *result = object;
    object->library = (QELCdrTypeObjectTypeLibrary *)t.take(sizeof(QELCdrTypeObjectTypeLibrary), 8);
    if (object->library == nullptr || !copyLibraryBlocks(t, object->library, source->library, 0)) return QEL_FALSE;
    return QELCdrTypeObject_copy(object, source);
}
