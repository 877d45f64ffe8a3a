/*
 * Cyclone DDS's serializer as an outside oracle: for a zoo of types and random
 * samples, our XCDR1/XCDR2 bytes in both byte orders equal Cyclone's, each
 * side reads the other's bytes back to a sample that writes the same bytes,
 * and the exact size equals the bytes written. Our TypeCodes are bound to the
 * very C structs Cyclone's IDL compiler generates, so one sample serves both.
 *
 * Left out of the byte comparison, by design: under XCDR2 our programs write
 * no DHEADER before a sequence or array of strings or of constructed
 * elements, where XTypes 1.3 writers (Cyclone among them) put one; Cyclone
 * counts enumerations and bitmasks among the latter, we write them as the
 * integers they are. Types
 * holding such members are compared under XCDR1 only; under XCDR2 our side
 * still reads its own bytes back.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "dds/dds.h"
#include "dds/ddsi/ddsi_cdrstream.h"
#include "dds/ddsi/ddsi_serdata_default.h"

#include "Zoo.h"
#include "Zoo2.h"
#include "osapi/Heap.h"
#include "xcdr/ExecutionContext.h"
#include "xcdr/FullDeserialize.h"
#include "xcdr/FullSerialize.h"
#include "xcdr/ProgramSupport.h"
#include "xcdr/SerializedSize.h"
#include "xcdr/Skip.h"
#include "xcdr/TestBinding.h"
#include "xcdr/TypePluginProgramGeneration.h"

namespace {

typedef std::vector<unsigned char> Bytes;

/* ---- Sequences held as Cyclone lays them out (dds_sequence_t), reached through the binding's callbacks ---- */

const DDS_TypeCode *unalias(const DDS_TypeCode *type)
{
    while ((type->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_ALIAS)
        type = type->contentType;
    return type;
}

uint32_t elementSizeOf(const DDS_TypeCode *sequenceType)
{
    const DDS_TypeCode *element = unalias(sequenceType->contentType);
    uint32_t kind = element->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (element->sampleAccessInfo != nullptr)
        return element->sampleAccessInfo->elementSizes[0];
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING)
        return sizeof(void *);
    if (kind == DDS_TK_ENUM)
        return 4;
    return QELXCdrPrimitive_getMemorySize(kind);
}

bool isOptional(const DDS_TypeCode_Member *member)
{
    return member != nullptr && (member->flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0;
}

/* An optional sequence is a pointer to it, null when absent: the callbacks are handed that pointer's place. */
QELXCdrAccessResult sequenceGet(void *container, uint32_t *length, uint64_t offset, uint32_t, const DDS_TypeCode *,
                                const DDS_TypeCode_Member *member, uint8_t, void *)
{
    dds_sequence_t *s = (dds_sequence_t *)((char *)container + offset);
    QELXCdrAccessResult r = {};
    if (isOptional(member)) {
        s = *(dds_sequence_t **)s;
        if (length == nullptr) {
            r.value = s == nullptr ? 1 : 0;
            return r;
        }
        if (s == nullptr) {
            *length = 0;
            return r;
        }
    }
    if (length == nullptr) {
        r.address = s; /* the member itself */
        return r;
    }
    *length = s->_length;
    r.address = s->_buffer;
    return r;
}

QELXCdrAccessResult sequencePrepare(uint8_t *error, void *container, uint32_t count, uint64_t offset,
                                    const DDS_TypeCode *type, const DDS_TypeCode_Member *member, uint8_t, uint8_t,
                                    void *)
{
    dds_sequence_t *s = (dds_sequence_t *)((char *)container + offset);
    QELXCdrAccessResult r = {};
    if (isOptional(member)) {
        dds_sequence_t **slot = (dds_sequence_t **)s;
        if (*slot == nullptr)
            *slot = (dds_sequence_t *)dds_alloc(sizeof(dds_sequence_t));
        s = *slot;
    }
    if (count > s->_maximum) {
        size_t size = elementSizeOf(type);
        void *grown = dds_realloc_zero(s->_buffer, (size_t)count * size);
        if (grown == nullptr && count > 0) {
            *error = 1;
            return r;
        }
        s->_buffer = (uint8_t *)grown;
        s->_maximum = count;
        s->_release = true;
    }
    s->_length = count;
    r.address = s->_buffer;
    return r;
}

/* ---- Our TypeCodes of the zoo, bound to the generated structs ---- */

class Zoo {
public:
    QELCdrTypeCode *sequence(uint32_t bound, QELCdrTypeCode *element)
    {
        QELCdrTypeCode *seq = tcBounded(DDS_TK_SEQUENCE, bound, element);
        QELXCdrSampleAccessInfo *info = binding.bind(seq, sizeof(dds_sequence_t), {});
        info->getMember = sequenceGet;
        info->prepareMember = sequencePrepare;
        info->getMemberPointerOnly = 1; /* inline members are reached by offset */
        return seq;
    }
    QELCdrTypeCode *string() { return tcBounded(DDS_TK_STRING, QEL_CDR_TYPECODE_UNBOUNDED); }
    QELCdrTypeCode *color()
    {
        QELCdrTypeCode *c = tcNew(DDS_TK_ENUM, "Zoo::Color");
        tcAddMember(c, "RED", nullptr)->ordinal = 0;
        tcAddMember(c, "GREEN", nullptr)->ordinal = 1;
        tcAddMember(c, "BLUE", nullptr)->ordinal = 2;
        return c;
    }
    QELCdrTypeCode *point()
    {
        QELCdrTypeCode *p = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::Point");
        tcAddMember(p, "x", tcPrimitive(DDS_TK_LONG));
        tcAddMember(p, "y", tcPrimitive(DDS_TK_LONG));
        binding.bind(p, sizeof(Zoo_Point), {offsetof(Zoo_Point, x), offsetof(Zoo_Point, y)});
        return p;
    }
    QELCdrTypeCode *fin()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::Fin");
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(t, "d", tcPrimitive(DDS_TK_DOUBLE));
        tcAddMember(t, "s", tcPrimitive(DDS_TK_SHORT));
        tcAddMember(t, "ll", tcPrimitive(DDS_TK_LONGLONG));
        tcAddMember(t, "c", color());
        tcAddMember(t, "b", tcPrimitive(DDS_TK_BOOLEAN));
        tcAddMember(t, "ch", tcPrimitive(DDS_TK_CHAR));
        tcAddMember(t, "f", tcPrimitive(DDS_TK_FLOAT));
        tcAddMember(t, "us", tcPrimitive(DDS_TK_USHORT));
        tcAddMember(t, "ul", tcPrimitive(DDS_TK_ULONG));
        tcAddMember(t, "ull", tcPrimitive(DDS_TK_ULONGLONG));
        binding.bind(t, sizeof(Zoo_Fin),
                     {offsetof(Zoo_Fin, o), offsetof(Zoo_Fin, a), offsetof(Zoo_Fin, d), offsetof(Zoo_Fin, s),
                      offsetof(Zoo_Fin, ll), offsetof(Zoo_Fin, c), offsetof(Zoo_Fin, b), offsetof(Zoo_Fin, ch),
                      offsetof(Zoo_Fin, f), offsetof(Zoo_Fin, us), offsetof(Zoo_Fin, ul), offsetof(Zoo_Fin, ull)});
        return t;
    }
    QELCdrTypeCode *nest()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::Nest");
        tcAddMember(t, "head", tcPrimitive(DDS_TK_LONG));
        tcAddMember(t, "p", point());
        tcAddMember(t, "arr", tcArray({3}, tcPrimitive(DDS_TK_LONG)));
        tcAddMember(t, "pts", tcArray({2}, point()));
        binding.bind(
            t, sizeof(Zoo_Nest),
            {offsetof(Zoo_Nest, head), offsetof(Zoo_Nest, p), offsetof(Zoo_Nest, arr), offsetof(Zoo_Nest, pts)});
        return t;
    }
    QELCdrTypeCode *app()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo::App");
        tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(t, "s", string());
        tcAddMember(t, "seq", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONG)));
        tcAddMember(t, "opt", tcPrimitive(DDS_TK_LONG), 0);
        binding.bind(t, sizeof(Zoo_App),
                     {offsetof(Zoo_App, a), offsetof(Zoo_App, s), offsetof(Zoo_App, seq), offsetof(Zoo_App, opt)});
        return t;
    }
    QELCdrTypeCode *mut()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo::Mut");
        tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(t, "d", tcPrimitive(DDS_TK_DOUBLE));
        tcAddMember(t, "s", string());
        tcAddMember(t, "opt", tcPrimitive(DDS_TK_SHORT), 0);
        tcAddMember(t, "p", point());
        binding.bind(t, sizeof(Zoo_Mut),
                     {offsetof(Zoo_Mut, a), offsetof(Zoo_Mut, d), offsetof(Zoo_Mut, s), offsetof(Zoo_Mut, opt),
                      offsetof(Zoo_Mut, p)});
        return t;
    }
    /* A base's members and the derived type's share one member list, their ids numbered on from the base's. */
    QELCdrTypeCode *mutDerived()
    {
        QELCdrTypeCode *base = tcNew(DDS_TK_VALUE | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo::MutBase");
        base->contentType = &QELCdrTypeCode_g_null;
        tcAddMember(base, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(base, "s", string());
        binding.bind(base, sizeof(Zoo_MutBase), {offsetof(Zoo_MutBase, a), offsetof(Zoo_MutBase, s)});
        QELCdrTypeCode *t = tcNew(DDS_TK_VALUE | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo::MutDerived");
        t->contentType = base;
        tcAddMember(t, "d", tcPrimitive(DDS_TK_DOUBLE), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
        tcAddMember(t, "e", tcPrimitive(DDS_TK_SHORT), 0, 3);
        binding.bind(t, sizeof(Zoo_MutDerived), {offsetof(Zoo_MutDerived, d), offsetof(Zoo_MutDerived, e)});
        return t;
    }
    QELCdrTypeCode *unionU()
    {
        QELCdrTypeCode *u = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::U");
        u->contentType = tcPrimitive(DDS_TK_LONG);
        tcSetLabels(tcAddMember(u, "l", tcPrimitive(DDS_TK_LONG)), {1});
        tcSetLabels(tcAddMember(u, "d", tcPrimitive(DDS_TK_DOUBLE)), {2, 3});
        tcSetLabels(tcAddMember(u, "o", tcPrimitive(DDS_TK_OCTET)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
        u->defaultIndex = 2;
        binding.bind(u, sizeof(Zoo_U),
                     {offsetof(Zoo_U, _d), offsetof(Zoo_U, _u), offsetof(Zoo_U, _u), offsetof(Zoo_U, _u)});
        return u;
    }
    QELCdrTypeCode *unionNoDef()
    {
        QELCdrTypeCode *u = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::NoDef");
        u->contentType = tcPrimitive(DDS_TK_SHORT);
        tcSetLabels(tcAddMember(u, "l", tcPrimitive(DDS_TK_LONG)), {1});
        tcSetLabels(tcAddMember(u, "s", tcPrimitive(DDS_TK_SHORT)), {2});
        binding.bind(u, sizeof(Zoo_NoDef), {offsetof(Zoo_NoDef, _d), offsetof(Zoo_NoDef, _u), offsetof(Zoo_NoDef, _u)});
        return u;
    }
    QELCdrTypeCode *holdU()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo::HoldU");
        tcAddMember(t, "u", unionU());
        tcAddMember(t, "n", unionNoDef());
        tcAddMember(t, "tail", tcPrimitive(DDS_TK_LONG));
        binding.bind(t, sizeof(Zoo_HoldU), {offsetof(Zoo_HoldU, u), offsetof(Zoo_HoldU, n), offsetof(Zoo_HoldU, tail)});
        return t;
    }
    QELCdrTypeCode *keyed()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::Keyed");
        tcAddMember(t, "id", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        tcAddMember(t, "name", string());
        tcAddMember(t, "shorts", sequence(4, tcPrimitive(DDS_TK_SHORT)));
        tcAddMember(t, "pts", sequence(QEL_CDR_TYPECODE_UNBOUNDED, point()));
        tcAddMember(t, "names", sequence(QEL_CDR_TYPECODE_UNBOUNDED, string()));
        binding.bind(t, sizeof(Zoo_Keyed),
                     {offsetof(Zoo_Keyed, id), offsetof(Zoo_Keyed, name), offsetof(Zoo_Keyed, shorts),
                      offsetof(Zoo_Keyed, pts), offsetof(Zoo_Keyed, names)});
        return t;
    }
    QELCdrTypeCode *outer()
    {
        QELCdrTypeCode *inner = tcNew(DDS_TK_STRUCT, "Zoo::Inner");
        tcAddMember(inner, "v", tcPrimitive(DDS_TK_LONG));
        tcAddMember(inner, "t", string());
        binding.bind(inner, sizeof(Zoo_Inner), {offsetof(Zoo_Inner, v), offsetof(Zoo_Inner, t)});
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo::Outer");
        tcAddMember(t, "i", inner);
        tcAddMember(t, "ds", sequence(8, tcPrimitive(DDS_TK_DOUBLE)));
        binding.bind(t, sizeof(Zoo_Outer), {offsetof(Zoo_Outer, i), offsetof(Zoo_Outer, ds)});
        return t;
    }

    /* ---- Zoo2 ---- */

    QELCdrTypeCode *alias(const char *name, QELCdrTypeCode *target)
    {
        QELCdrTypeCode *a = tcNew(DDS_TK_ALIAS, name);
        a->contentType = target;
        return a;
    }
    QELCdrTypeCode *shade()
    {
        QELCdrTypeCode *c = tcNew(DDS_TK_ENUM, "Zoo2::Shade");
        tcAddMember(c, "DIM", nullptr)->ordinal = 5;
        tcAddMember(c, "MID", nullptr)->ordinal = 10;
        tcAddMember(c, "BRIGHT", nullptr)->ordinal = 20;
        return c;
    }
    QELCdrTypeCode *p2()
    {
        QELCdrTypeCode *p = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::P");
        tcAddMember(p, "x", tcPrimitive(DDS_TK_LONG));
        tcAddMember(p, "y", tcPrimitive(DDS_TK_LONG));
        binding.bind(p, sizeof(Zoo2_P), {offsetof(Zoo2_P, x), offsetof(Zoo2_P, y)});
        return p;
    }
    /* int8 and uint8 are octets to us; a bitmask is an alias of the unsigned integer of its bit bound. */
    QELCdrTypeCode *small()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::Small");
        tcAddMember(t, "i8", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "u8", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "f8", alias("Zoo2::Flags8", tcPrimitive(DDS_TK_OCTET)));
        tcAddMember(t, "pad", tcPrimitive(DDS_TK_LONGLONG));
        tcAddMember(t, "f16", alias("Zoo2::Flags16", tcPrimitive(DDS_TK_USHORT)));
        tcAddMember(t, "f32", alias("Zoo2::Flags32", tcPrimitive(DDS_TK_ULONG)));
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "f64", alias("Zoo2::Flags64", tcPrimitive(DDS_TK_ULONGLONG)));
        tcAddMember(t, "sh", shade());
        binding.bind(t, sizeof(Zoo2_Small),
                     {offsetof(Zoo2_Small, i8), offsetof(Zoo2_Small, u8), offsetof(Zoo2_Small, f8),
                      offsetof(Zoo2_Small, pad), offsetof(Zoo2_Small, f16), offsetof(Zoo2_Small, f32),
                      offsetof(Zoo2_Small, o), offsetof(Zoo2_Small, f64), offsetof(Zoo2_Small, sh)});
        return t;
    }
    template <typename U>
    QELCdrTypeCode *union2(uint32_t flags, const char *name, QELCdrTypeCode *discriminator,
                           uint32_t discriminatorOffset, uint32_t valueOffset,
                           std::initializer_list<std::pair<QELCdrTypeCode *, int32_t>> cases)
    {
        QELCdrTypeCode *u = tcNew(DDS_TK_UNION | flags, name);
        u->contentType = discriminator;
        std::vector<uint32_t> offsets = {discriminatorOffset};
        int32_t index = 0;
        for (const auto &c : cases) {
            tcSetLabels(tcAddMember(u, "m", c.first), {c.second});
            if (c.second == QEL_CDR_TYPECODE_DEFAULT_LABEL)
                u->defaultIndex = index;
            offsets.push_back(valueOffset);
            ++index;
        }
        QELXCdrSampleAccessInfo *info = binding.bind(u, sizeof(U), {});
        unionOffsets.emplace_back();
        for (uint32_t o : offsets) {
            QELXCdrMemberAccessInfo m;
            memset(&m, 0, sizeof(m));
            for (uint32_t &x : m.offsets)
                x = o;
            unionOffsets.back().push_back(m);
        }
        info->memberAccessInfos = unionOffsets.back().data();
        return u;
    }
    QELCdrTypeCode *byChar()
    {
        return union2<Zoo2_ByChar>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByChar", tcPrimitive(DDS_TK_CHAR),
                                   offsetof(Zoo2_ByChar, _d), offsetof(Zoo2_ByChar, _u),
                                   {{tcPrimitive(DDS_TK_SHORT), 'a'},
                                    {tcPrimitive(DDS_TK_LONGLONG), 'b'},
                                    {tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_DEFAULT_LABEL}});
    }
    QELCdrTypeCode *byOctet()
    {
        return union2<Zoo2_ByOctet>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByOctet", tcPrimitive(DDS_TK_OCTET),
                                    offsetof(Zoo2_ByOctet, _d), offsetof(Zoo2_ByOctet, _u),
                                    {{tcPrimitive(DDS_TK_FLOAT), 1}, {tcPrimitive(DDS_TK_LONGLONG), 2}});
    }
    QELCdrTypeCode *finU()
    {
        const int32_t D = QEL_CDR_TYPECODE_DEFAULT_LABEL;
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::FinU");
        tcAddMember(t, "lead", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "e",
                    union2<Zoo2_ByEnum>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByEnum", shade(), offsetof(Zoo2_ByEnum, _d),
                                        offsetof(Zoo2_ByEnum, _u),
                                        {{tcPrimitive(DDS_TK_LONG), 5}, {tcPrimitive(DDS_TK_DOUBLE), 20}}));
        tcAddMember(t, "c", byChar());
        tcAddMember(t, "b",
                    union2<Zoo2_ByBool>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByBool", tcPrimitive(DDS_TK_BOOLEAN),
                                        offsetof(Zoo2_ByBool, _d), offsetof(Zoo2_ByBool, _u),
                                        {{tcPrimitive(DDS_TK_LONG), 1}, {tcPrimitive(DDS_TK_OCTET), 0}}));
        tcAddMember(t, "o", byOctet());
        tcAddMember(
            t, "s",
            union2<Zoo2_ByShort>(
                QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByShort", tcPrimitive(DDS_TK_SHORT), offsetof(Zoo2_ByShort, _d),
                offsetof(Zoo2_ByShort, _u),
                {{tcPrimitive(DDS_TK_DOUBLE), 4}, {tcPrimitive(DDS_TK_CHAR), 7}, {tcPrimitive(DDS_TK_SHORT), D}}));
        binding.bind(t, sizeof(Zoo2_FinU),
                     {offsetof(Zoo2_FinU, lead), offsetof(Zoo2_FinU, e), offsetof(Zoo2_FinU, c), offsetof(Zoo2_FinU, b),
                      offsetof(Zoo2_FinU, o), offsetof(Zoo2_FinU, s)});
        return t;
    }
    QELCdrTypeCode *holdExt()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo2::HoldExt");
        tcAddMember(t, "lead", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "a",
                    union2<Zoo2_AppU>(0, "Zoo2::AppU", tcPrimitive(DDS_TK_SHORT), offsetof(Zoo2_AppU, _d),
                                      offsetof(Zoo2_AppU, _u),
                                      {{tcPrimitive(DDS_TK_LONG), 1},
                                       {p2(), 2},
                                       {tcPrimitive(DDS_TK_DOUBLE), QEL_CDR_TYPECODE_DEFAULT_LABEL}}));
        tcAddMember(t, "tail", tcPrimitive(DDS_TK_OCTET));
        binding.bind(t, sizeof(Zoo2_HoldExt),
                     {offsetof(Zoo2_HoldExt, lead), offsetof(Zoo2_HoldExt, a), offsetof(Zoo2_HoldExt, tail)});
        return t;
    }
    QELCdrTypeCode *longSeq()
    {
        return alias("Zoo2::LongSeq", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONG)));
    }
    QELCdrTypeCode *long3() { return alias("Zoo2::Long3", tcArray({3}, tcPrimitive(DDS_TK_LONG))); }
    QELCdrTypeCode *coll()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::Coll");
        tcAddMember(t, "grid", tcArray({2, 3}, tcPrimitive(DDS_TK_SHORT)));
        tcAddMember(t, "ls", longSeq());
        tcAddMember(t, "l3", long3());
        tcAddMember(t, "bseq", sequence(3, tcPrimitive(DDS_TK_LONG)));
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "ll2", tcArray({2, 2}, tcPrimitive(DDS_TK_LONGLONG)));
        binding.bind(t, sizeof(Zoo2_Coll),
                     {offsetof(Zoo2_Coll, grid), offsetof(Zoo2_Coll, ls), offsetof(Zoo2_Coll, l3),
                      offsetof(Zoo2_Coll, bseq), offsetof(Zoo2_Coll, o), offsetof(Zoo2_Coll, ll2)});
        return t;
    }
    QELCdrTypeCode *nested()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::Nested");
        tcAddMember(
            t, "ss",
            sequence(QEL_CDR_TYPECODE_UNBOUNDED, sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_SHORT))));
        tcAddMember(t, "names", tcArray({2}, string()));
        tcAddMember(t, "sls", sequence(QEL_CDR_TYPECODE_UNBOUNDED, longSeq()));
        tcAddMember(t, "arrs", tcArray({2}, long3()));
        binding.bind(t, sizeof(Zoo2_Nested),
                     {offsetof(Zoo2_Nested, ss), offsetof(Zoo2_Nested, names), offsetof(Zoo2_Nested, sls),
                      offsetof(Zoo2_Nested, arrs)});
        return t;
    }
    QELCdrTypeCode *aInner()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo2::AInner");
        tcAddMember(t, "v", tcPrimitive(DDS_TK_LONG));
        tcAddMember(t, "t", string());
        binding.bind(t, sizeof(Zoo2_AInner), {offsetof(Zoo2_AInner, v), offsetof(Zoo2_AInner, t)});
        return t;
    }
    /* Member ids as idlc derives them: @id(10), then @hashid of "t" and of "custom". */
    QELCdrTypeCode *mInner()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MInner");
        tcAddMember(t, "v", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 10);
        tcAddMember(t, "t", string(), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 82794723);
        tcAddMember(t, "h", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 3510411);
        binding.bind(t, sizeof(Zoo2_MInner),
                     {offsetof(Zoo2_MInner, v), offsetof(Zoo2_MInner, t), offsetof(Zoo2_MInner, h)});
        return t;
    }
    QELCdrTypeCode *mOuter()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MOuter");
        tcAddMember(t, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        tcAddMember(t, "ai", aInner());
        tcAddMember(t, "oa", aInner(), 0);
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        binding.bind(
            t, sizeof(Zoo2_MOuter),
            {offsetof(Zoo2_MOuter, k), offsetof(Zoo2_MOuter, ai), offsetof(Zoo2_MOuter, oa), offsetof(Zoo2_MOuter, o)});
        return t;
    }
    QELCdrTypeCode *aOuter()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo2::AOuter");
        tcAddMember(t, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
        tcAddMember(t, "mi", mInner());
        tcAddMember(t, "om", mInner(), 0);
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        binding.bind(
            t, sizeof(Zoo2_AOuter),
            {offsetof(Zoo2_AOuter, k), offsetof(Zoo2_AOuter, mi), offsetof(Zoo2_AOuter, om), offsetof(Zoo2_AOuter, o)});
        return t;
    }
    QELCdrTypeCode *aDerived()
    {
        QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "Zoo2::ABase");
        base->contentType = &QELCdrTypeCode_g_null;
        tcAddMember(base, "a", tcPrimitive(DDS_TK_LONG));
        tcAddMember(base, "s", string());
        binding.bind(base, sizeof(Zoo2_ABase), {offsetof(Zoo2_ABase, a), offsetof(Zoo2_ABase, s)});
        QELCdrTypeCode *t = tcNew(DDS_TK_VALUE, "Zoo2::ADerived");
        t->contentType = base;
        tcAddMember(t, "d", tcPrimitive(DDS_TK_DOUBLE), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
        tcAddMember(t, "e", tcPrimitive(DDS_TK_LONG), 0, 3);
        binding.bind(t, sizeof(Zoo2_ADerived), {offsetof(Zoo2_ADerived, d), offsetof(Zoo2_ADerived, e)});
        return t;
    }
    /* @autoid(HASH): every id is the hash of the member's name. */
    QELCdrTypeCode *mHash()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MHash");
        tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 158712076);
        tcAddMember(t, "b", string(), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 241167250);
        tcAddMember(t, "c", tcPrimitive(DDS_TK_SHORT), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED,
                    559690);
        binding.bind(t, sizeof(Zoo2_MHash),
                     {offsetof(Zoo2_MHash, a), offsetof(Zoo2_MHash, b), offsetof(Zoo2_MHash, c)});
        return t;
    }

    /* Optional members of sequence and struct type, each held through a pointer as Cyclone does. */
    QELCdrTypeCode *mOpts()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MOpts");
        tcAddMember(t, "oseq", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONG)), 0);
        tcAddMember(t, "obs", sequence(2, tcPrimitive(DDS_TK_SHORT)), 0);
        tcAddMember(t, "op", p2(), 0);
        tcAddMember(t, "tail", tcPrimitive(DDS_TK_LONG));
        binding.bind(t, sizeof(Zoo2_MOpts),
                     {offsetof(Zoo2_MOpts, oseq), offsetof(Zoo2_MOpts, obs), offsetof(Zoo2_MOpts, op),
                      offsetof(Zoo2_MOpts, tail)});
        return t;
    }
    QELCdrTypeCode *aOpts()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo2::AOpts");
        tcAddMember(t, "oseq", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONG)), 0);
        tcAddMember(t, "op", p2(), 0);
        tcAddMember(t, "od", tcPrimitive(DDS_TK_DOUBLE), 0);
        tcAddMember(t, "tail", tcPrimitive(DDS_TK_LONG));
        binding.bind(t, sizeof(Zoo2_AOpts),
                     {offsetof(Zoo2_AOpts, oseq), offsetof(Zoo2_AOpts, op), offsetof(Zoo2_AOpts, od),
                      offsetof(Zoo2_AOpts, tail)});
        return t;
    }
    QELCdrTypeCode *fOpts()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::FOpts");
        tcAddMember(t, "ol", tcPrimitive(DDS_TK_LONG), 0);
        tcAddMember(t, "op", p2(), 0);
        tcAddMember(t, "tail", tcPrimitive(DDS_TK_OCTET));
        binding.bind(t, sizeof(Zoo2_FOpts),
                     {offsetof(Zoo2_FOpts, ol), offsetof(Zoo2_FOpts, op), offsetof(Zoo2_FOpts, tail)});
        return t;
    }

    /* Unions whose cases own memory: a string, a sequence. */
    QELCdrTypeCode *su()
    {
        return union2<Zoo2_SU>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::SU", shade(), offsetof(Zoo2_SU, _d),
                               offsetof(Zoo2_SU, _u),
                               {{string(), 5},
                                {sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONG)), 10},
                                {p2(), QEL_CDR_TYPECODE_DEFAULT_LABEL}});
    }
    QELCdrTypeCode *mHoldU()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MHoldU");
        tcAddMember(t, "su", su());
        tcAddMember(t, "asu",
                    union2<Zoo2_ASU>(0, "Zoo2::ASU", tcPrimitive(DDS_TK_LONG), offsetof(Zoo2_ASU, _d),
                                     offsetof(Zoo2_ASU, _u), {{string(), 1}, {tcPrimitive(DDS_TK_LONG), 2}}));
        tcAddMember(t, "bc", byChar());
        tcAddMember(t, "tail", p2(), 0);
        binding.bind(t, sizeof(Zoo2_MHoldU),
                     {offsetof(Zoo2_MHoldU, su), offsetof(Zoo2_MHoldU, asu), offsetof(Zoo2_MHoldU, bc),
                      offsetof(Zoo2_MHoldU, tail)});
        return t;
    }
    QELCdrTypeCode *fHoldSU()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::FHoldSU");
        tcAddMember(t, "lead", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "su", su());
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        binding.bind(t, sizeof(Zoo2_FHoldSU),
                     {offsetof(Zoo2_FHoldSU, lead), offsetof(Zoo2_FHoldSU, su), offsetof(Zoo2_FHoldSU, o)});
        return t;
    }

    QELCdrTypeCode *elems()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::Elems");
        tcAddMember(t, "bs", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_BOOLEAN)));
        tcAddMember(t, "i8s", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_OCTET)));
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "lls", sequence(QEL_CDR_TYPECODE_UNBOUNDED, tcPrimitive(DDS_TK_LONGLONG)));
        binding.bind(
            t, sizeof(Zoo2_Elems),
            {offsetof(Zoo2_Elems, bs), offsetof(Zoo2_Elems, i8s), offsetof(Zoo2_Elems, o), offsetof(Zoo2_Elems, lls)});
        return t;
    }
    QELCdrTypeCode *unionElems()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::UnionElems");
        tcAddMember(t, "us", sequence(QEL_CDR_TYPECODE_UNBOUNDED, byChar()));
        tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET));
        tcAddMember(t, "uarr", tcArray({2}, byOctet()));
        tcAddMember(t, "shades", sequence(QEL_CDR_TYPECODE_UNBOUNDED, shade()));
        tcAddMember(t, "sarr", tcArray({3}, shade()));
        tcAddMember(t, "f16s",
                    sequence(QEL_CDR_TYPECODE_UNBOUNDED, alias("Zoo2::Flags16", tcPrimitive(DDS_TK_USHORT))));
        tcAddMember(t, "farr", tcArray({2}, alias("Zoo2::Flags64", tcPrimitive(DDS_TK_ULONGLONG))));
        binding.bind(t, sizeof(Zoo2_UnionElems),
                     {offsetof(Zoo2_UnionElems, us), offsetof(Zoo2_UnionElems, o), offsetof(Zoo2_UnionElems, uarr),
                      offsetof(Zoo2_UnionElems, shades), offsetof(Zoo2_UnionElems, sarr),
                      offsetof(Zoo2_UnionElems, f16s), offsetof(Zoo2_UnionElems, farr)});
        return t;
    }
    /* Labels at the top of their discriminator's range, and a negative one. */
    QELCdrTypeCode *highLabels()
    {
        const int32_t D = QEL_CDR_TYPECODE_DEFAULT_LABEL;
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::HighLabels");
        tcAddMember(
            t, "a",
            union2<Zoo2_ByU8>(
                QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByU8", tcPrimitive(DDS_TK_OCTET), offsetof(Zoo2_ByU8, _d),
                offsetof(Zoo2_ByU8, _u),
                {{tcPrimitive(DDS_TK_LONG), 200}, {tcPrimitive(DDS_TK_SHORT), 255}, {tcPrimitive(DDS_TK_DOUBLE), D}}));
        tcAddMember(t, "b",
                    union2<Zoo2_ByU16>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByU16", tcPrimitive(DDS_TK_USHORT),
                                       offsetof(Zoo2_ByU16, _d), offsetof(Zoo2_ByU16, _u),
                                       {{tcPrimitive(DDS_TK_LONG), 40000}, {tcPrimitive(DDS_TK_OCTET), 65535}}));
        tcAddMember(t, "c",
                    union2<Zoo2_ByU32>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByU32", tcPrimitive(DDS_TK_ULONG),
                                       offsetof(Zoo2_ByU32, _d), offsetof(Zoo2_ByU32, _u),
                                       {{tcPrimitive(DDS_TK_LONGLONG), 100000}, {tcPrimitive(DDS_TK_SHORT), 7}}));
        tcAddMember(t, "d",
                    union2<Zoo2_ByI32>(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::ByI32", tcPrimitive(DDS_TK_LONG),
                                       offsetof(Zoo2_ByI32, _d), offsetof(Zoo2_ByI32, _u),
                                       {{tcPrimitive(DDS_TK_SHORT), -5}, {tcPrimitive(DDS_TK_OCTET), 2147483647}}));
        binding.bind(t, sizeof(Zoo2_HighLabels),
                     {offsetof(Zoo2_HighLabels, a), offsetof(Zoo2_HighLabels, b), offsetof(Zoo2_HighLabels, c),
                      offsetof(Zoo2_HighLabels, d)});
        return t;
    }
    QELCdrTypeCode *multiKey(uint32_t flags, const char *name);
    QELCdrTypeCode *finalMultiKey();
    QELCdrTypeCode *idOrderKey();
    QELCdrTypeCode *mutableMultiKey();
    /* A three-dimensional array, an array of sequences and aliases of aliases. */
    QELCdrTypeCode *deep()
    {
        QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::Deep");
        tcAddMember(t, "cube", tcArray({2, 3, 2}, tcPrimitive(DDS_TK_LONG)));
        tcAddMember(t, "sa", tcArray({2}, alias("Zoo2::LongSeq2", longSeq())));
        tcAddMember(t, "pa", alias("Zoo2::PAlias", p2()));
        tcAddMember(t, "pas", tcArray({2}, alias("Zoo2::PAlias", p2())));
        binding.bind(
            t, sizeof(Zoo2_Deep),
            {offsetof(Zoo2_Deep, cube), offsetof(Zoo2_Deep, sa), offsetof(Zoo2_Deep, pa), offsetof(Zoo2_Deep, pas)});
        return t;
    }
    QELCdrTypeCode *mOuterWithoutOa();
    QELCdrTypeCode *aOuterPrefix();
    QELCdrTypeCode *mOptsTail();
    QELCdrTypeCode *mHoldUWithoutUnions();

    TestBinding binding;
    std::deque<std::vector<QELXCdrMemberAccessInfo>> unionOffsets;
};

/* ---- Random samples; their strings and sequences live in the arena of one round ---- */

struct Arena {
    std::mt19937 random;
    std::deque<std::string> texts;
    std::deque<std::vector<unsigned char>> blocks;

    uint32_t below(uint32_t n) { return (uint32_t)(random() % n); }
    char *text()
    {
        std::string s;
        uint32_t n = below(12);
        for (uint32_t i = 0; i < n; ++i)
            s.push_back((char)('a' + below(26)));
        texts.push_back(s);
        return &texts.back()[0];
    }
    template <typename T>
    T *block(uint32_t n)
    {
        blocks.emplace_back((size_t)(n == 0 ? 1 : n) * sizeof(T), 0);
        return (T *)blocks.back().data();
    }
    template <typename S, typename T>
    void sequence(S *s, uint32_t n, T fill)
    {
        s->_buffer = block<typename std::remove_pointer<decltype(s->_buffer)>::type>(n);
        s->_length = s->_maximum = n;
        s->_release = false;
        for (uint32_t i = 0; i < n; ++i)
            fill(s->_buffer[i]);
    }
    int32_t int32() { return (int32_t)random(); }
    double real() { return (double)(int32_t)random() / 7.0; }
};

void fillPoint(Arena &a, Zoo_Point &p)
{
    p.x = a.int32();
    p.y = a.int32();
}

void fillFin(Arena &a, void *sample)
{
    Zoo_Fin &s = *(Zoo_Fin *)sample;
    s.o = (uint8_t)a.random();
    s.a = a.int32();
    s.d = a.real();
    s.s = (int16_t)a.random();
    s.ll = (int64_t)(((uint64_t)a.random() << 32) | a.random());
    s.c = (Zoo_Color)a.below(3);
    s.b = a.below(2) != 0;
    s.ch = (char)('A' + a.below(26));
    s.f = (float)a.real();
    s.us = (uint16_t)a.random();
    s.ul = (uint32_t)a.random();
    s.ull = ((uint64_t)a.random() << 32) | a.random();
}

void fillNest(Arena &a, void *sample)
{
    Zoo_Nest &s = *(Zoo_Nest *)sample;
    s.head = a.int32();
    fillPoint(a, s.p);
    for (int32_t &v : s.arr)
        v = a.int32();
    for (Zoo_Point &p : s.pts)
        fillPoint(a, p);
}

void fillApp(Arena &a, void *sample)
{
    Zoo_App &s = *(Zoo_App *)sample;
    s.a = a.int32();
    s.s = a.text();
    a.sequence(&s.seq, a.below(5), [&](int32_t &v) { v = a.int32(); });
    if (a.below(2)) {
        s.opt = a.block<int32_t>(1);
        *s.opt = a.int32();
    }
}

void fillMut(Arena &a, void *sample)
{
    Zoo_Mut &s = *(Zoo_Mut *)sample;
    s.a = a.int32();
    s.d = a.real();
    s.s = a.text();
    if (a.below(2)) {
        s.opt = a.block<int16_t>(1);
        *s.opt = (int16_t)a.random();
    }
    fillPoint(a, s.p);
}

void fillMutDerived(Arena &a, void *sample)
{
    Zoo_MutDerived &s = *(Zoo_MutDerived *)sample;
    s.parent.a = a.int32();
    s.parent.s = a.text();
    s.d = a.real();
    if (a.below(2)) {
        s.e = a.block<int16_t>(1);
        *s.e = (int16_t)a.random();
    }
}

void fillHoldU(Arena &a, void *sample)
{
    Zoo_HoldU &s = *(Zoo_HoldU *)sample;
    static const int32_t kLabels[] = {1, 2, 3, 0, 7};
    s.u._d = kLabels[a.below(5)];
    if (s.u._d == 1) {
        s.u._u.l = a.int32();
    } else if (s.u._d == 2 || s.u._d == 3) {
        s.u._u.d = a.real();
    } else {
        s.u._u.o = (uint8_t)a.random();
    }
    s.n._d = (int16_t)(1 + a.below(2));
    if (s.n._d == 1) {
        s.n._u.l = a.int32();
    } else {
        s.n._u.s = (int16_t)a.random();
    }
    s.tail = a.int32();
}

void fillKeyed(Arena &a, void *sample)
{
    Zoo_Keyed &s = *(Zoo_Keyed *)sample;
    s.id = a.int32();
    s.name = a.text();
    a.sequence(&s.shorts, a.below(5), [&](int16_t &v) { v = (int16_t)a.random(); });
    a.sequence(&s.pts, a.below(4), [&](Zoo_Point &p) { fillPoint(a, p); });
    a.sequence(&s.names, a.below(4), [&](char *&t) { t = a.text(); });
}

void fillOuter(Arena &a, void *sample)
{
    Zoo_Outer &s = *(Zoo_Outer *)sample;
    s.i.v = a.int32();
    s.i.t = a.text();
    a.sequence(&s.ds, a.below(9), [&](double &v) { v = a.real(); });
}

void fillP2(Arena &a, Zoo2_P &p)
{
    p.x = a.int32();
    p.y = a.int32();
}

Zoo2_Shade shadeOf(Arena &a)
{
    static const Zoo2_Shade kShades[] = {Zoo2_DIM, Zoo2_MID, Zoo2_BRIGHT};
    return kShades[a.below(3)];
}

void fillSmall(Arena &a, void *sample)
{
    Zoo2_Small &s = *(Zoo2_Small *)sample;
    s.i8 = (int8_t)a.random();
    s.u8 = (uint8_t)a.random();
    /* Cyclone refuses to write a bitmask with bits it does not name. */
    s.f8 = (uint8_t)(a.random() & (Zoo2_F0 | Zoo2_F1 | Zoo2_F7));
    s.pad = (int64_t)(((uint64_t)a.random() << 32) | a.random());
    s.f16 = (uint16_t)(a.random() & (Zoo2_G0 | Zoo2_G15));
    s.f32 = (uint32_t)(a.random() & (Zoo2_H0 | Zoo2_H31));
    s.o = (uint8_t)a.random();
    s.f64 = (((uint64_t)a.random() << 32) | a.random()) & (Zoo2_K0 | Zoo2_K63);
    s.sh = shadeOf(a);
}

void fillByChar(Arena &a, Zoo2_ByChar &u)
{
    static const char kChars[] = {'a', 'b', 'z'};
    u._d = kChars[a.below(3)];
    if (u._d == 'a')
        u._u.s = (int16_t)a.random();
    else if (u._d == 'b')
        u._u.ll = (int64_t)(((uint64_t)a.random() << 32) | a.random());
    else
        u._u.l = a.int32();
}

void fillByOctet(Arena &a, Zoo2_ByOctet &u)
{
    u._d = (uint8_t)(1 + a.below(3)); /* 3: no case */
    if (u._d == 1)
        u._u.f = (float)a.real();
    else if (u._d == 2)
        u._u.ll = (int64_t)a.random();
}

/* Each union gets a discriminator of every case, of its default and (without a default) of no case. */
void fillFinU(Arena &a, void *sample)
{
    Zoo2_FinU &s = *(Zoo2_FinU *)sample;
    s.lead = (uint8_t)a.random();
    s.e._d = shadeOf(a);
    if (s.e._d == Zoo2_DIM)
        s.e._u.l = a.int32();
    else if (s.e._d == Zoo2_BRIGHT)
        s.e._u.d = a.real();
    fillByChar(a, s.c);
    s.b._d = a.below(2) != 0;
    if (s.b._d)
        s.b._u.l = a.int32();
    else
        s.b._u.o = (uint8_t)a.random();
    fillByOctet(a, s.o);
    static const int16_t kShorts[] = {4, 7, 0, 300};
    s.s._d = kShorts[a.below(4)];
    if (s.s._d == 4)
        s.s._u.d = a.real();
    else if (s.s._d == 7)
        s.s._u.c = (char)('A' + a.below(26));
    else
        s.s._u.s = (int16_t)a.random();
}

void fillHoldExt(Arena &a, void *sample)
{
    Zoo2_HoldExt &s = *(Zoo2_HoldExt *)sample;
    s.lead = (uint8_t)a.random();
    static const int16_t kLabels[] = {1, 2, 9};
    s.a._d = kLabels[a.below(3)];
    if (s.a._d == 1)
        s.a._u.l = a.int32();
    else if (s.a._d == 2)
        fillP2(a, s.a._u.p);
    else
        s.a._u.d = a.real();
    s.tail = (uint8_t)a.random();
}

void fillColl(Arena &a, void *sample)
{
    Zoo2_Coll &s = *(Zoo2_Coll *)sample;
    for (auto &row : s.grid)
        for (int16_t &v : row)
            v = (int16_t)a.random();
    a.sequence(&s.ls, a.below(5), [&](int32_t &v) { v = a.int32(); });
    for (int32_t &v : s.l3)
        v = a.int32();
    a.sequence(&s.bseq, a.below(4), [&](int32_t &v) { v = a.int32(); }); /* empty up to the bound */
    s.o = (uint8_t)a.random();
    for (auto &row : s.ll2)
        for (int64_t &v : row)
            v = (int64_t)(((uint64_t)a.random() << 32) | a.random());
}

void fillNested(Arena &a, void *sample)
{
    Zoo2_Nested &s = *(Zoo2_Nested *)sample;
    a.sequence(&s.ss, a.below(4), [&](dds_sequence_short &inner) {
        a.sequence(&inner, a.below(4), [&](int16_t &v) { v = (int16_t)a.random(); });
    });
    for (char *&t : s.names)
        t = a.text();
    a.sequence(&s.sls, a.below(4),
               [&](Zoo2_LongSeq &inner) { a.sequence(&inner, a.below(4), [&](int32_t &v) { v = a.int32(); }); });
    for (auto &row : s.arrs)
        for (int32_t &v : row)
            v = a.int32();
}

void fillAInner(Arena &a, Zoo2_AInner &s)
{
    s.v = a.int32();
    s.t = a.text();
}

void fillMInner(Arena &a, Zoo2_MInner &s)
{
    s.v = a.int32();
    s.t = a.text();
    s.h = (int16_t)a.random();
}

void fillMOuter(Arena &a, void *sample)
{
    Zoo2_MOuter &s = *(Zoo2_MOuter *)sample;
    s.k = a.int32();
    fillAInner(a, s.ai);
    if (a.below(2)) {
        s.oa = a.block<Zoo2_AInner>(1);
        fillAInner(a, *s.oa);
    }
    s.o = (uint8_t)a.random();
}

void fillAOuter(Arena &a, void *sample)
{
    Zoo2_AOuter &s = *(Zoo2_AOuter *)sample;
    s.k = a.int32();
    fillMInner(a, s.mi);
    if (a.below(2)) {
        s.om = a.block<Zoo2_MInner>(1);
        fillMInner(a, *s.om);
    }
    s.o = (uint8_t)a.random();
}

void fillADerived(Arena &a, void *sample)
{
    Zoo2_ADerived &s = *(Zoo2_ADerived *)sample;
    s.parent.a = a.int32();
    s.parent.s = a.text();
    s.d = a.real();
    if (a.below(2)) {
        s.e = a.block<int32_t>(1);
        *s.e = a.int32();
    }
}

void fillMHash(Arena &a, void *sample)
{
    Zoo2_MHash &s = *(Zoo2_MHash *)sample;
    s.a = a.int32();
    s.b = a.text();
    s.c = (int16_t)a.random();
}

template <typename T, typename F>
void maybe(Arena &a, T *&member, F fill)
{
    if (a.below(2)) {
        member = a.block<T>(1);
        fill(*member);
    }
}

void fillMOpts(Arena &a, void *sample)
{
    Zoo2_MOpts &s = *(Zoo2_MOpts *)sample;
    maybe(a, s.oseq, [&](dds_sequence_long &q) { a.sequence(&q, a.below(4), [&](int32_t &v) { v = a.int32(); }); });
    maybe(a, s.obs,
          [&](dds_sequence_short &q) { a.sequence(&q, a.below(3), [&](int16_t &v) { v = (int16_t)a.random(); }); });
    maybe(a, s.op, [&](Zoo2_P &p) { fillP2(a, p); });
    s.tail = a.int32();
}

void fillAOpts(Arena &a, void *sample)
{
    Zoo2_AOpts &s = *(Zoo2_AOpts *)sample;
    maybe(a, s.oseq, [&](dds_sequence_long &q) { a.sequence(&q, a.below(4), [&](int32_t &v) { v = a.int32(); }); });
    maybe(a, s.op, [&](Zoo2_P &p) { fillP2(a, p); });
    maybe(a, s.od, [&](double &d) { d = a.real(); });
    s.tail = a.int32();
}

void fillFOpts(Arena &a, void *sample)
{
    Zoo2_FOpts &s = *(Zoo2_FOpts *)sample;
    maybe(a, s.ol, [&](int32_t &v) { v = a.int32(); });
    maybe(a, s.op, [&](Zoo2_P &p) { fillP2(a, p); });
    s.tail = (uint8_t)a.random();
}

void fillSU(Arena &a, Zoo2_SU &u)
{
    u._d = shadeOf(a);
    if (u._d == Zoo2_DIM)
        u._u.s = a.text();
    else if (u._d == Zoo2_MID)
        a.sequence(&u._u.q, a.below(4), [&](int32_t &v) { v = a.int32(); });
    else
        fillP2(a, u._u.p);
}

void fillMHoldU(Arena &a, void *sample)
{
    Zoo2_MHoldU &s = *(Zoo2_MHoldU *)sample;
    fillSU(a, s.su);
    s.asu._d = (int32_t)(1 + a.below(3)); /* 3: no case */
    if (s.asu._d == 1)
        s.asu._u.s = a.text();
    else if (s.asu._d == 2)
        s.asu._u.l = a.int32();
    fillByChar(a, s.bc);
    maybe(a, s.tail, [&](Zoo2_P &p) { fillP2(a, p); });
}

void fillFHoldSU(Arena &a, void *sample)
{
    Zoo2_FHoldSU &s = *(Zoo2_FHoldSU *)sample;
    s.lead = (uint8_t)a.random();
    fillSU(a, s.su);
    s.o = (uint8_t)a.random();
}

void fillElems(Arena &a, void *sample)
{
    Zoo2_Elems &s = *(Zoo2_Elems *)sample;
    a.sequence(&s.bs, a.below(6), [&](bool &v) { v = a.below(2) != 0; });
    a.sequence(&s.i8s, a.below(6), [&](int8_t &v) { v = (int8_t)a.random(); });
    s.o = (uint8_t)a.random();
    a.sequence(&s.lls, a.below(4), [&](int64_t &v) { v = (int64_t)(((uint64_t)a.random() << 32) | a.random()); });
}

void fillUnionElems(Arena &a, void *sample)
{
    Zoo2_UnionElems &s = *(Zoo2_UnionElems *)sample;
    a.sequence(&s.us, a.below(4), [&](Zoo2_ByChar &u) { fillByChar(a, u); });
    s.o = (uint8_t)a.random();
    for (Zoo2_ByOctet &u : s.uarr)
        fillByOctet(a, u);
    a.sequence(&s.shades, a.below(4), [&](Zoo2_Shade &v) { v = shadeOf(a); });
    for (Zoo2_Shade &v : s.sarr)
        v = shadeOf(a);
    a.sequence(&s.f16s, a.below(4), [&](uint16_t &v) { v = (uint16_t)(a.random() & (Zoo2_G0 | Zoo2_G15)); });
    for (uint64_t &v : s.farr)
        v = (((uint64_t)a.random() << 32) | a.random()) & (Zoo2_K0 | Zoo2_K63);
}

void fillHighLabels(Arena &a, void *sample)
{
    Zoo2_HighLabels &s = *(Zoo2_HighLabels *)sample;
    static const uint8_t kU8[] = {200, 255, 0, 56};
    s.a._d = kU8[a.below(4)];
    if (s.a._d == 200)
        s.a._u.l = a.int32();
    else if (s.a._d == 255)
        s.a._u.s = (int16_t)a.random();
    else
        s.a._u.d = a.real();
    static const uint16_t kU16[] = {40000, 65535, 4464};
    s.b._d = kU16[a.below(3)];
    if (s.b._d == 40000)
        s.b._u.l = a.int32();
    else if (s.b._d == 65535)
        s.b._u.o = (uint8_t)a.random();
    static const uint32_t kU32[] = {100000, 7, 0xFFFFFFFFu};
    s.c._d = kU32[a.below(3)];
    if (s.c._d == 100000)
        s.c._u.ll = (int64_t)a.random();
    else if (s.c._d == 7)
        s.c._u.s = (int16_t)a.random();
    static const int32_t kI32[] = {-5, 2147483647, 5};
    s.d._d = kI32[a.below(3)];
    if (s.d._d == -5)
        s.d._u.s = (int16_t)a.random();
    else if (s.d._d == 2147483647)
        s.d._u.o = (uint8_t)a.random();
}

void fillDeep(Arena &a, void *sample)
{
    Zoo2_Deep &s = *(Zoo2_Deep *)sample;
    for (auto &plane : s.cube)
        for (auto &row : plane)
            for (int32_t &v : row)
                v = a.int32();
    for (Zoo2_LongSeq2 &q : s.sa)
        a.sequence(&q, a.below(4), [&](int32_t &v) { v = a.int32(); });
    fillP2(a, s.pa);
    for (Zoo2_P &p : s.pas)
        fillP2(a, p);
}

/* ---- Frees what our deserialization allocated in a sample (strings, optionals, sequence buffers) ---- */

void freeOurs(const DDS_TypeCode *type, char *sample);

uint32_t strideOf(const DDS_TypeCode *type)
{
    type = unalias(type);
    uint32_t kind = type->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (kind == DDS_TK_ARRAY) {
        uint32_t count = type->length;
        for (uint32_t d = 1; d < type->dimensionCount; ++d)
            count *= type->dimensions[d];
        return count * strideOf(type->contentType);
    }
    if (kind == DDS_TK_SEQUENCE)
        return sizeof(dds_sequence_t);
    if (type->sampleAccessInfo != nullptr)
        return type->sampleAccessInfo->elementSizes[0];
    if (kind == DDS_TK_STRING || kind == DDS_TK_WSTRING)
        return sizeof(void *);
    if (kind == DDS_TK_ENUM)
        return 4;
    return QELXCdrPrimitive_getMemorySize(kind);
}

/* The member a union's discriminator selects, null for none. */
const DDS_TypeCode_Member *selectedCase(const DDS_TypeCode *type, const char *at, uint32_t *index)
{
    const DDS_TypeCode *discriminator = unalias(type->contentType);
    const char *d = at + type->sampleAccessInfo->memberAccessInfos[0].offsets[0];
    int32_t value = 0;
    switch (strideOf(discriminator)) {
    case 1:
        value =
            (discriminator->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_CHAR ? *(const char *)d : *(const uint8_t *)d;
        break;
    case 2:
        value = *(const int16_t *)d;
        break;
    default:
        value = *(const int32_t *)d;
        break;
    }
    for (uint32_t i = 0; i < type->memberCount; ++i) {
        const DDS_TypeCode_Member &m = type->members[i];
        for (uint32_t l = 0; l < m.labelCount; ++l) {
            if ((m.labelCount == 1 ? m.label : m.labels[l]) == value) {
                *index = i;
                return &m;
            }
        }
    }
    if (type->defaultIndex < 0)
        return nullptr;
    *index = (uint32_t)type->defaultIndex;
    return &type->members[*index];
}

void freeValue(const DDS_TypeCode *type, char *at)
{
    type = unalias(type);
    uint32_t kind = type->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (kind == DDS_TK_UNION) {
        uint32_t index = 0;
        const DDS_TypeCode_Member *m = selectedCase(type, at, &index);
        if (m != nullptr)
            freeValue(m->type, at + type->sampleAccessInfo->memberAccessInfos[index + 1].offsets[0]);
    } else if (kind == DDS_TK_STRING) {
        if (*(char **)at != nullptr)
            QELOsapiHeap_freeString(*(char **)at);
    } else if (kind == DDS_TK_STRUCT || kind == DDS_TK_VALUE) {
        freeOurs(type, at);
    } else if (kind == DDS_TK_SEQUENCE) {
        dds_sequence_t *s = (dds_sequence_t *)at;
        uint32_t size = elementSizeOf(type);
        for (uint32_t e = 0; e < s->_length; ++e)
            freeValue(type->contentType, (char *)s->_buffer + (size_t)e * size);
        dds_free(s->_buffer);
    } else if (kind == DDS_TK_ARRAY) {
        uint32_t count = type->length;
        for (uint32_t d = 1; d < type->dimensionCount; ++d)
            count *= type->dimensions[d];
        uint32_t size = strideOf(type->contentType);
        for (uint32_t e = 0; e < count; ++e)
            freeValue(type->contentType, at + (size_t)e * size);
    }
}

void freeOurs(const DDS_TypeCode *type, char *sample)
{
    uint32_t kind = type->kind & QEL_CDR_TYPECODE_KIND_MASK;
    if (kind == DDS_TK_UNION) {
        freeValue(type, sample);
        return;
    }
    if (kind != DDS_TK_STRUCT && kind != DDS_TK_VALUE)
        return;
    if (kind == DDS_TK_VALUE && (type->contentType->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_VALUE)
        freeOurs(type->contentType, sample); /* the base leads the sample */
    for (uint32_t i = 0; i < type->memberCount; ++i) {
        const DDS_TypeCode_Member &m = type->members[i];
        char *at = sample + type->sampleAccessInfo->memberAccessInfos[i].offsets[0];
        if ((m.flags & (QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED)) == 0) {
            unsigned char *held = *(unsigned char **)at;
            if (held != nullptr)
                freeValue(m.type, (char *)held);
            if ((unalias(m.type)->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_SEQUENCE)
                dds_free(held); /* made by sequencePrepare */
            else
                QELXCdrHeap_freeBuffer(held, QEL_OSAPI_HEAP_TAG_BUFFER);
        } else {
            freeValue(m.type, at);
        }
    }
}

/* ---- The two serializers ---- */

struct Encoding {
    bool xcdr2;
    bool little;
};

Bytes cycloneWrite(const dds_topic_descriptor_t *desc, const void *sample, const Encoding &e)
{
    dds_ostream_t os;
    dds_ostream_init(&os, 0, e.xcdr2 ? CDR_ENC_VERSION_2 : CDR_ENC_VERSION_1);
    dds_stream_write_with_byte_order(&os, (const char *)sample, desc->m_ops,
                                     e.little ? DDSRT_BOSEL_LE : DDSRT_BOSEL_BE);
    Bytes bytes(os.m_buffer, os.m_buffer + os.m_index);
    dds_ostream_fini(&os);
    return bytes;
}

bool cycloneRead(const dds_topic_descriptor_t *desc, const Bytes &bytes, void *sample, const Encoding &e)
{
    Bytes copy = bytes;
    copy.resize(bytes.size() + 8, 0);
    uint32_t offset = 0;
    uint32_t version = e.xcdr2 ? CDR_ENC_VERSION_2 : CDR_ENC_VERSION_1;
    if (dds_stream_normalize_data((char *)copy.data(), &offset, (uint32_t)bytes.size(), !e.little, version,
                                  desc->m_ops) == nullptr) {
        return false;
    }
    dds_istream_t is;
    dds_istream_init(&is, (uint32_t)bytes.size(), copy.data(), version);
    dds_stream_read(&is, (char *)sample, desc->m_ops);
    dds_istream_fini(&is);
    return true;
}

class Ours {
public:
    Ours(QELCdrTypeCode *type, const Encoding &e, bool flatten) : type_(type)
    {
        QELXCdrProgramParameters p = {};
        p.littleEndian = e.little;
        p.xcdr2 = e.xcdr2;
        p.resolveAliases = 1;
        p.enumAsPrimitive = 1;
        p.flattenTypes = flatten;
        p.externalStride = sizeof(void *);
        little_ = e.little;
        serialize_ = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
        deserialize_ = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_DESERIALIZE, &p);
        size_ = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_GET_SERIALIZED_SIZE, &p);
        skip_ = QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SKIP, &p);
        max_ =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_GET_MAX_SERIALIZED_SIZE, &p);
        min_ =
            QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_GET_MIN_SERIALIZED_SIZE, &p);
    }
    ~Ours()
    {
        QELXCdrProgram_delete(serialize_);
        QELXCdrProgram_delete(deserialize_);
        QELXCdrProgram_delete(size_);
        QELXCdrProgram_delete(skip_);
        QELXCdrProgram_delete(max_);
        QELXCdrProgram_delete(min_);
    }
    bool ready() const
    {
        return serialize_ != nullptr && deserialize_ != nullptr && size_ != nullptr && skip_ != nullptr &&
               max_ != nullptr && min_ != nullptr;
    }
    /* The bytes skipping consumes, or -1 when it fails. */
    long skip(const Bytes &bytes)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, little_);
        QELXCdrExecutionContext context = {};
        if (!QELXCdrInterpreter_skipSample(&stream, type_, skip_, &context))
            return -1;
        return (long)(stream.currentPosition - stream.bufferStart);
    }
    void bounds(uint32_t *least, uint32_t *most)
    {
        QELXCdrExecutionContext context = {};
        *least = *most = 0;
        EXPECT_TRUE(QELXCdrInterpreter_getSerSampleMinSize(least, type_, min_, &context));
        context = {};
        EXPECT_TRUE(QELXCdrInterpreter_getSerSampleMaxSize(most, type_, max_, &context));
    }
    Bytes write(const void *sample)
    {
        Bytes bytes;
        EXPECT_TRUE(tryWrite(sample, &bytes));
        return bytes;
    }
    bool tryWrite(const void *sample, Bytes *bytes)
    {
        Bytes &buffer = *bytes;
        buffer.assign(4096, 0xEE);
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
        QELCdrStream_setEndianness(&stream, little_);
        stream.zeroPadding = 1;
        QELXCdrExecutionContext context = {};
        context.logDataErrors = context.logStreamErrors = 1;
        bool ok = serialize_->fastPathAllowed && !stream.byteSwap
                      ? QELXCdrInterpreter_fastSerializeSample(&stream, sample, type_, serialize_, &context)
                      : QELXCdrInterpreter_fullSerializeSample(&stream, sample, type_, serialize_, &context);
        buffer.resize(ok ? (size_t)(stream.currentPosition - stream.bufferStart) : 0);
        return ok;
    }
    bool read(const Bytes &bytes, void *sample)
    {
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, (char *)bytes.data(), (int32_t)bytes.size());
        QELCdrStream_setEndianness(&stream, little_);
        QELXCdrExecutionContext context = {};
        QELXCdrDeserializeOptions options = {};
        return (deserialize_->fastPathAllowed && !stream.byteSwap
                    ? QELXCdrInterpreter_fastDeserializeSample(sample, &stream, type_, deserialize_, &options, &context)
                    : QELXCdrInterpreter_fullDeserializeSample(sample, &stream, type_, deserialize_, &options,
                                                               &context)) != 0;
    }
    uint32_t size(const void *sample)
    {
        QELXCdrExecutionContext context = {};
        uint32_t result = 0;
        EXPECT_TRUE(QELXCdrInterpreter_getSerSampleSize(&result, sample, type_, size_, &context));
        return result;
    }

private:
    QELCdrTypeCode *type_;
    bool little_ = true;
    QELXCdrProgram *serialize_ = nullptr;
    QELXCdrProgram *deserialize_ = nullptr;
    QELXCdrProgram *size_ = nullptr;
    QELXCdrProgram *skip_ = nullptr;
    QELXCdrProgram *max_ = nullptr;
    QELXCdrProgram *min_ = nullptr;
};

struct Case {
    const char *name;
    QELCdrTypeCode *(Zoo::*build)();
    const dds_topic_descriptor_t *desc;
    size_t size;
    void (*fill)(Arena &, void *);
    bool xcdr2Differs; /* holds a sequence or array of strings, enums, bitmasks or constructed elements */
    /*
     * Our XCDR2 bytes differ from Cyclone's in form only, each side reading
     * the other's: no must-understand flag on the member header of a key, and
     * a member with a DHEADER whose header says the DHEADER is its length
     * (length code 5) where Cyclone writes a separate length first (code 4).
     */
    bool xcdr2FormDiffers = false;
    /*
     * Holds a union whose discriminator may select no case: such a sample is
     * smaller than the type's minimum size, which counts the smallest case.
     */
    bool noCaseUnion = false;
};

void fillIdOrderKey(Arena &a, void *sample)
{
    Zoo2_IdOrderKey &s = *(Zoo2_IdOrderKey *)sample;
    s.a = a.int32();
    s.x = a.int32();
    s.b = (int16_t)a.random();
    s.c = (uint8_t)a.random();
}

const Case kCases[] = {
    {"Fin", &Zoo::fin, &Zoo_Fin_desc, sizeof(Zoo_Fin), fillFin, false},
    {"Nest", &Zoo::nest, &Zoo_Nest_desc, sizeof(Zoo_Nest), fillNest, true},
    {"App", &Zoo::app, &Zoo_App_desc, sizeof(Zoo_App), fillApp, false},
    {"Mut", &Zoo::mut, &Zoo_Mut_desc, sizeof(Zoo_Mut), fillMut, false},
    {"MutDerived", &Zoo::mutDerived, &Zoo_MutDerived_desc, sizeof(Zoo_MutDerived), fillMutDerived, false},
    {"HoldU", &Zoo::holdU, &Zoo_HoldU_desc, sizeof(Zoo_HoldU), fillHoldU, false},
    {"Keyed", &Zoo::keyed, &Zoo_Keyed_desc, sizeof(Zoo_Keyed), fillKeyed, true},
    {"Outer", &Zoo::outer, &Zoo_Outer_desc, sizeof(Zoo_Outer), fillOuter, false},
    {"Small", &Zoo::small, &Zoo2_Small_desc, sizeof(Zoo2_Small), fillSmall, false},
    {"FinU", &Zoo::finU, &Zoo2_FinU_desc, sizeof(Zoo2_FinU), fillFinU, false, false, true},
    {"HoldExt", &Zoo::holdExt, &Zoo2_HoldExt_desc, sizeof(Zoo2_HoldExt), fillHoldExt, false},
    {"Coll", &Zoo::coll, &Zoo2_Coll_desc, sizeof(Zoo2_Coll), fillColl, false},
    {"Nested", &Zoo::nested, &Zoo2_Nested_desc, sizeof(Zoo2_Nested), fillNested, true},
    {"MOuter", &Zoo::mOuter, &Zoo2_MOuter_desc, sizeof(Zoo2_MOuter), fillMOuter, false, true},
    {"AOuter", &Zoo::aOuter, &Zoo2_AOuter_desc, sizeof(Zoo2_AOuter), fillAOuter, false},
    {"ADerived", &Zoo::aDerived, &Zoo2_ADerived_desc, sizeof(Zoo2_ADerived), fillADerived, false},
    {"MHash", &Zoo::mHash, &Zoo2_MHash_desc, sizeof(Zoo2_MHash), fillMHash, false, true},
    {"MOpts", &Zoo::mOpts, &Zoo2_MOpts_desc, sizeof(Zoo2_MOpts), fillMOpts, false},
    {"AOpts", &Zoo::aOpts, &Zoo2_AOpts_desc, sizeof(Zoo2_AOpts), fillAOpts, false},
    {"FOpts", &Zoo::fOpts, &Zoo2_FOpts_desc, sizeof(Zoo2_FOpts), fillFOpts, false},
    {"MHoldU", &Zoo::mHoldU, &Zoo2_MHoldU_desc, sizeof(Zoo2_MHoldU), fillMHoldU, false, true, true},
    {"FHoldSU", &Zoo::fHoldSU, &Zoo2_FHoldSU_desc, sizeof(Zoo2_FHoldSU), fillFHoldSU, false},
    {"Elems", &Zoo::elems, &Zoo2_Elems_desc, sizeof(Zoo2_Elems), fillElems, false},
    {"UnionElems", &Zoo::unionElems, &Zoo2_UnionElems_desc, sizeof(Zoo2_UnionElems), fillUnionElems, true, false, true},
    {"IdOrderKey", &Zoo::idOrderKey, &Zoo2_IdOrderKey_desc, sizeof(Zoo2_IdOrderKey), fillIdOrderKey, false, true},
    {"Deep", &Zoo::deep, &Zoo2_Deep_desc, sizeof(Zoo2_Deep), fillDeep, true},
    {"HighLabels", &Zoo::highLabels, &Zoo2_HighLabels_desc, sizeof(Zoo2_HighLabels), fillHighLabels, false, false,
     true},
};

const Encoding kEncodings[] = {{false, true}, {false, false}, {true, true}, {true, false}};

class CycloneOracle : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(CycloneOracle, SameBytesAndSamplesBothWays)
{
    const Case &c = GetParam();
    Zoo zoo;
    QELCdrTypeCode *type = (zoo.*c.build)();
    bool anyCompared = false;
    for (const Encoding &e : kEncodings) {
        /* Cyclone writes XCDR1 only for final types: the others are compared under XCDR2. */
        uint16_t minimum = dds_stream_minimum_xcdr_version(c.desc->m_ops);
        if (!e.xcdr2 && minimum > CDR_ENC_VERSION_1)
            continue;
        bool crossRead = !(e.xcdr2 && c.xcdr2Differs);
        bool compare = crossRead && !(e.xcdr2 && c.xcdr2FormDiffers);
        for (bool flatten : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " xcdr2 " << e.xcdr2 << " little " << e.little << " flatten " << flatten);
            Ours ours(type, e, flatten);
            ASSERT_TRUE(ours.ready());
            Arena arena;
            arena.random.seed(1234);
            for (int round = 0; round < 25; ++round) {
                std::vector<unsigned char> storage(c.size, 0);
                void *sample = storage.data();
                c.fill(arena, sample);
                Bytes mine = ours.write(sample);
                ASSERT_FALSE(mine.empty());
                EXPECT_EQ(ours.size(sample), mine.size());
                uint32_t least = 0, most = 0;
                ours.bounds(&least, &most);
                if (!c.noCaseUnion) {
                    EXPECT_LE(least, mine.size());
                }
                EXPECT_GE(most, mine.size());
                Bytes theirs = cycloneWrite(c.desc, sample, e);
                if (compare) {
                    ASSERT_EQ(mine, theirs) << "round " << round;
                }
                anyCompared = anyCompared || crossRead;

                /* Ours reads Cyclone's bytes (or its own where the forms differ) back to the same sample. */
                const Bytes &input = crossRead ? theirs : mine;
                std::vector<unsigned char> back(c.size, 0);
                ASSERT_TRUE(ours.read(input, back.data()));
                EXPECT_EQ(ours.skip(input), (long)input.size());
                EXPECT_EQ(ours.write(back.data()), mine);
                if (crossRead) {
                    EXPECT_EQ(cycloneWrite(c.desc, back.data(), e), theirs);
                }
                freeOurs(type, (char *)back.data());

                /*
                 * Every cut of the bytes is refused: final types need all their
                 * bytes and the others' DHEADER covers the cut part. The one
                 * exception is no bytes at all for an appendable or mutable
                 * type, a writer's type without members: every member keeps its
                 * default. What a refused read filled in is still released.
                 */
                bool extensible = (type->kind & QEL_CDR_TYPECODE_FLAG_FINAL) == 0;
                for (size_t cut = 0; round < 4 && cut < mine.size(); ++cut) {
                    Bytes prefix(mine.begin(), mine.begin() + (long)cut);
                    std::vector<unsigned char> partial(c.size, 0);
                    EXPECT_EQ(ours.skip(prefix) >= 0, cut == 0 && extensible) << "skip cut at " << cut;
                    if (ours.read(prefix, partial.data())) {
                        EXPECT_TRUE(cut == 0 && extensible) << "cut at " << cut;
                        /* A zero enum that names no enumerator makes both refuse to write. */
                        std::vector<unsigned char> defaults(c.size, 0);
                        Bytes fromPartial, fromDefaults;
                        EXPECT_EQ(ours.tryWrite(partial.data(), &fromPartial),
                                  ours.tryWrite(defaults.data(), &fromDefaults));
                        EXPECT_EQ(fromPartial, fromDefaults);
                    }
                    freeOurs(type, (char *)partial.data());
                }

                /* Cyclone reads our bytes back to a sample that writes them again. */
                if (crossRead) {
                    std::vector<unsigned char> theirsBack(c.size, 0);
                    ASSERT_TRUE(cycloneRead(c.desc, mine, theirsBack.data(), e));
                    EXPECT_EQ(ours.write(theirsBack.data()), mine);
                    dds_stream_free_sample(theirsBack.data(), c.desc->m_ops);
                }
            }
        }
    }
    EXPECT_TRUE(anyCompared);
    QELCdrTypeCode_delete(type);
}

INSTANTIATE_TEST_SUITE_P(Types, CycloneOracle, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

TEST(CycloneOracleForms, SequencesOfConstructedElementsDifferOnlyByTheXcdr2Dheader)
{
    /* The one expected difference, shown on a small sample: Cyclone's XCDR2 bytes carry 4 more per such sequence. */
    Zoo zoo;
    QELCdrTypeCode *type = zoo.keyed();
    Arena arena;
    Zoo_Keyed sample = {};
    sample.id = 1;
    sample.name = arena.text();
    arena.sequence(&sample.pts, 2, [&](Zoo_Point &p) { fillPoint(arena, p); });
    arena.sequence(&sample.names, 1, [&](char *&t) { t = arena.text(); });
    Encoding e = {true, true};
    Ours ours(type, e, true);
    ASSERT_TRUE(ours.ready());
    EXPECT_EQ(cycloneWrite(&Zoo_Keyed_desc, &sample, e).size(), ours.write(&sample).size() + 8);
    QELCdrTypeCode_delete(type);
}

/* ---- A reader whose type lacks members the writer's has: it passes over them and keeps the rest ---- */

struct Evolution {
    const char *name;
    QELCdrTypeCode *(Zoo::*build)(); /* the writer's type with some members left out */
    const dds_topic_descriptor_t *desc;
    size_t size;
    void (*fill)(Arena &, void *);
    void (*forget)(void *); /* clears in the writer's sample what the reader does not know */
};

QELCdrTypeCode *Zoo::mOuterWithoutOa()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MOuter");
    tcAddMember(t, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED, 0);
    tcAddMember(t, "ai", aInner(), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 1);
    tcAddMember(t, "o", tcPrimitive(DDS_TK_OCTET), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 3);
    binding.bind(t, sizeof(Zoo2_MOuter),
                 {offsetof(Zoo2_MOuter, k), offsetof(Zoo2_MOuter, ai), offsetof(Zoo2_MOuter, o)});
    return t;
}

QELCdrTypeCode *Zoo::aOuterPrefix()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT, "Zoo2::AOuter");
    tcAddMember(t, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED);
    tcAddMember(t, "mi", mInner());
    binding.bind(t, sizeof(Zoo2_AOuter), {offsetof(Zoo2_AOuter, k), offsetof(Zoo2_AOuter, mi)});
    return t;
}

QELCdrTypeCode *Zoo::mOptsTail()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MOpts");
    tcAddMember(t, "op", p2(), 0, 2);
    tcAddMember(t, "tail", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 3);
    binding.bind(t, sizeof(Zoo2_MOpts), {offsetof(Zoo2_MOpts, op), offsetof(Zoo2_MOpts, tail)});
    return t;
}

QELCdrTypeCode *Zoo::mHoldUWithoutUnions()
{
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MHoldU");
    tcAddMember(t, "bc", byChar(), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
    tcAddMember(t, "tail", p2(), 0, 3);
    binding.bind(t, sizeof(Zoo2_MHoldU), {offsetof(Zoo2_MHoldU, bc), offsetof(Zoo2_MHoldU, tail)});
    return t;
}

const Evolution kEvolutions[] = {
    {"MOuterWithoutOptional", &Zoo::mOuterWithoutOa, &Zoo2_MOuter_desc, sizeof(Zoo2_MOuter), fillMOuter,
     [](void *s) { ((Zoo2_MOuter *)s)->oa = nullptr; }},
    {"AOuterPrefix", &Zoo::aOuterPrefix, &Zoo2_AOuter_desc, sizeof(Zoo2_AOuter), fillAOuter,
     [](void *s) {
         ((Zoo2_AOuter *)s)->om = nullptr;
         ((Zoo2_AOuter *)s)->o = 0;
     }},
    {"MOptsWithoutSequences", &Zoo::mOptsTail, &Zoo2_MOpts_desc, sizeof(Zoo2_MOpts), fillMOpts,
     [](void *s) {
         ((Zoo2_MOpts *)s)->oseq = nullptr;
         ((Zoo2_MOpts *)s)->obs = nullptr;
     }},
    {"MHoldUWithoutUnions", &Zoo::mHoldUWithoutUnions, &Zoo2_MHoldU_desc, sizeof(Zoo2_MHoldU), fillMHoldU,
     [](void *s) {
         Zoo2_MHoldU &u = *(Zoo2_MHoldU *)s;
         memset(&u.su, 0, sizeof(u.su));
         u.su._d = Zoo2_BRIGHT; /* the default case, a plain struct */
         memset(&u.asu, 0, sizeof(u.asu));
         u.asu._d = 2;
     }},
};

class CycloneOracleEvolution : public ::testing::TestWithParam<Evolution> {};

TEST_P(CycloneOracleEvolution, ReaderPassesOverMembersItDoesNotKnow)
{
    const Evolution &c = GetParam();
    Zoo zoo;
    QELCdrTypeCode *type = (zoo.*c.build)();
    for (bool little : {true, false}) {
        Encoding e = {true, little};
        SCOPED_TRACE(testing::Message() << c.name << " little " << little);
        Ours ours(type, e, true);
        ASSERT_TRUE(ours.ready());
        Arena arena;
        arena.random.seed(99);
        for (int round = 0; round < 25; ++round) {
            std::vector<unsigned char> storage(c.size, 0);
            c.fill(arena, storage.data());
            Bytes theirs = cycloneWrite(c.desc, storage.data(), e);
            EXPECT_EQ(ours.skip(theirs), (long)theirs.size()) << "round " << round;
            std::vector<unsigned char> back(c.size, 0);
            ASSERT_TRUE(ours.read(theirs, back.data())) << "round " << round;
            c.forget(storage.data());
            c.forget(back.data());
            EXPECT_EQ(cycloneWrite(c.desc, back.data(), e), cycloneWrite(c.desc, storage.data(), e))
                << "round " << round;
            freeOurs(type, (char *)back.data());
        }
    }
    QELCdrTypeCode_delete(type);
}

INSTANTIATE_TEST_SUITE_P(Types, CycloneOracleEvolution, ::testing::ValuesIn(kEvolutions),
                         [](const ::testing::TestParamInfo<Evolution> &info) { return std::string(info.param.name); });

/* ---- The key as the key hash serializes it: its members alone, big-endian XCDR2 ---- */

QELCdrTypeCode *Zoo::multiKey(uint32_t flags, const char *name)
{
    const uint8_t key = QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | flags, name);
    tcAddMember(t, "a", tcPrimitive(DDS_TK_OCTET), key);
    tcAddMember(t, "x", tcPrimitive(DDS_TK_LONG));
    tcAddMember(t, "b", tcPrimitive(DDS_TK_LONGLONG), key);
    tcAddMember(t, "s", string(), key);
    tcAddMember(t, "c", tcPrimitive(DDS_TK_SHORT), key);
    tcAddMember(t, "p", p2(), key);
    binding.bind(t, sizeof(Zoo2_MultiKey),
                 {offsetof(Zoo2_MultiKey, a), offsetof(Zoo2_MultiKey, x), offsetof(Zoo2_MultiKey, b),
                  offsetof(Zoo2_MultiKey, s), offsetof(Zoo2_MultiKey, c), offsetof(Zoo2_MultiKey, p)});
    return t;
}
/* Keys declared in an order other than that of their ids. */
QELCdrTypeCode *Zoo::idOrderKey()
{
    const uint8_t key = QEL_CDR_TYPECODE_MEMBER_KEY | QEL_CDR_TYPECODE_MEMBER_REQUIRED;
    QELCdrTypeCode *t = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::IdOrderKey");
    tcAddMember(t, "a", tcPrimitive(DDS_TK_LONG), key, 5);
    tcAddMember(t, "x", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2);
    tcAddMember(t, "b", tcPrimitive(DDS_TK_SHORT), key, 1);
    tcAddMember(t, "c", tcPrimitive(DDS_TK_OCTET), key, 3);
    binding.bind(t, sizeof(Zoo2_IdOrderKey),
                 {offsetof(Zoo2_IdOrderKey, a), offsetof(Zoo2_IdOrderKey, x), offsetof(Zoo2_IdOrderKey, b),
                  offsetof(Zoo2_IdOrderKey, c)});
    return t;
}

QELCdrTypeCode *Zoo::finalMultiKey()
{
    return multiKey(QEL_CDR_TYPECODE_FLAG_FINAL, "Zoo2::MultiKey");
}
QELCdrTypeCode *Zoo::mutableMultiKey()
{
    return multiKey(QEL_CDR_TYPECODE_FLAG_MUTABLE, "Zoo2::MutMultiKey");
}

static_assert(sizeof(Zoo2_MultiKey) == sizeof(Zoo2_MutMultiKey), "one layout serves both");

void fillMultiKey(Arena &a, void *sample)
{
    Zoo2_MultiKey &s = *(Zoo2_MultiKey *)sample;
    s.a = (uint8_t)a.random();
    s.x = a.int32();
    s.b = (int64_t)(((uint64_t)a.random() << 32) | a.random());
    s.s = a.text();
    s.c = (int16_t)a.random();
    fillP2(a, s.p);
}

Bytes cycloneKey(const dds_topic_descriptor_t *desc, const void *sample)
{
    std::vector<ddsi_sertype_default_desc_key_t> keys;
    for (uint32_t i = 0; i < desc->m_nkeys; ++i)
        keys.push_back({desc->m_keys[i].m_offset, desc->m_keys[i].m_idx});
    struct ddsi_sertype_default type;
    memset(&type, 0, sizeof(type));
    type.encoding_format = CDR_ENC_FORMAT_PLAIN;
    type.write_encoding_version = CDR_ENC_VERSION_2;
    type.type.size = desc->m_size;
    type.type.align = desc->m_align;
    type.type.flagset = desc->m_flagset;
    type.type.keys.nkeys = desc->m_nkeys;
    type.type.keys.keys = keys.data();
    type.type.ops.nops = desc->m_nops;
    type.type.ops.ops = (uint32_t *)desc->m_ops;
    dds_ostreamBE_t os;
    dds_ostreamBE_init(&os, 0, CDR_ENC_VERSION_2);
    dds_stream_write_keyBE(&os, (const char *)sample, &type);
    Bytes bytes(os.x.m_buffer, os.x.m_buffer + os.x.m_index);
    dds_ostreamBE_fini(&os);
    return bytes;
}

Bytes ourKey(QELCdrTypeCode *type, const void *sample)
{
    QELXCdrProgramParameters p = {};
    p.xcdr2 = 1;
    p.keyOnly = 1;
    p.forKeyHash = 1;
    p.resolveAliases = 1;
    p.enumAsPrimitive = 1;
    p.flattenTypes = 1;
    p.externalStride = sizeof(void *);
    QELXCdrProgram *program =
        QELXCdrInterpreter_generateTypePluginProgram(type, nullptr, QEL_XCDR_PROGRAM_SERIALIZE, &p);
    EXPECT_NE(program, nullptr);
    if (program == nullptr)
        return Bytes();
    Bytes buffer(4096, 0xEE);
    QELCdrStream stream;
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, (char *)buffer.data(), (int32_t)buffer.size());
    QELCdrStream_setEndianness(&stream, 0);
    stream.zeroPadding = 1;
    QELXCdrExecutionContext context = {};
    context.keyOnly = 1;
    context.logDataErrors = context.logStreamErrors = 1;
    bool ok = QELXCdrInterpreter_fullSerializeSample(&stream, sample, type, program, &context);
    EXPECT_TRUE(ok);
    buffer.resize(ok ? (size_t)(stream.currentPosition - stream.bufferStart) : 0);
    QELXCdrProgram_delete(program);
    return buffer;
}

struct KeyCase {
    const char *name;
    QELCdrTypeCode *(Zoo::*build)();
    const dds_topic_descriptor_t *desc;
    size_t size;
    void (*fill)(Arena &, void *);
};

const KeyCase kKeyCases[] = {
    {"Keyed", &Zoo::keyed, &Zoo_Keyed_desc, sizeof(Zoo_Keyed), fillKeyed},
    {"MOuter", &Zoo::mOuter, &Zoo2_MOuter_desc, sizeof(Zoo2_MOuter), fillMOuter},
    {"AOuter", &Zoo::aOuter, &Zoo2_AOuter_desc, sizeof(Zoo2_AOuter), fillAOuter},
    {"MHash", &Zoo::mHash, &Zoo2_MHash_desc, sizeof(Zoo2_MHash), fillMHash},
    {"MultiKey", &Zoo::finalMultiKey, &Zoo2_MultiKey_desc, sizeof(Zoo2_MultiKey), fillMultiKey},
    {"MutMultiKey", &Zoo::mutableMultiKey, &Zoo2_MutMultiKey_desc, sizeof(Zoo2_MutMultiKey), fillMultiKey},
    {"IdOrderKey", &Zoo::idOrderKey, &Zoo2_IdOrderKey_desc, sizeof(Zoo2_IdOrderKey), fillIdOrderKey},
};

class CycloneOracleKey : public ::testing::TestWithParam<KeyCase> {};

TEST_P(CycloneOracleKey, SameKeyHashBytes)
{
    const KeyCase &c = GetParam();
    Zoo zoo;
    QELCdrTypeCode *type = (zoo.*c.build)();
    Arena arena;
    arena.random.seed(7);
    for (int round = 0; round < 25; ++round) {
        std::vector<unsigned char> storage(c.size, 0);
        c.fill(arena, storage.data());
        Bytes mine = ourKey(type, storage.data());
        EXPECT_FALSE(mine.empty());
        EXPECT_EQ(mine, cycloneKey(c.desc, storage.data())) << "round " << round;
    }
    QELCdrTypeCode_delete(type);
}

INSTANTIATE_TEST_SUITE_P(Types, CycloneOracleKey, ::testing::ValuesIn(kKeyCases),
                         [](const ::testing::TestParamInfo<KeyCase> &info) { return std::string(info.param.name); });
