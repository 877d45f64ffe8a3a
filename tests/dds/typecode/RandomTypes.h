#ifndef QEL_TESTS_DDS_TYPECODE_RANDOMTYPES_H
#define QEL_TESTS_DDS_TYPECODE_RANDOMTYPES_H

#include <stdint.h>
#include <string.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TypeCodeTestSupport.h"

/*
 * Seeded random types and values for the property tests, kept as a plain
 * description beside the TypeCode built from it, and a reference encoder of
 * such values in XCDR1 and XCDR2, either byte order, written from the wire
 * rules alone. It writes what our serializer is meant to write, including
 * its documented choices: no DHEADER before arrays and sequences, the
 * must-understand bit clear in member headers, an XCDR1 optional member of
 * a final or appendable type carried in a parameter header, the XCDR1
 * alignment origin left at the start of the last parameter body (or after
 * the list-end header), and a mutable XCDR1 union that selects no case
 * still closed by its list end.
 */

namespace randomtypes {

enum class Kind { Primitive, Enum, String, WString, Sequence, Array, Struct, Union };

struct Type;
typedef std::shared_ptr<Type> TypePtr;

struct Member {
    std::string name;
    TypePtr type;
    int32_t id = 0;
    bool key = false;
    bool optional = false;
    std::vector<int32_t> labels; /* union cases; the default case has none */
};

struct Type {
    Kind kind = Kind::Primitive;
    DDS_TCKind primitive = DDS_TK_LONG; /* also the discriminator kind of a union */
    uint32_t bound = 0;                 /* strings, sequences: 0 unbounded */
    std::vector<uint32_t> dimensions;   /* arrays */
    int extensibility = 0;              /* 0 final, 1 appendable, 2 mutable */
    std::string name;
    TypePtr element; /* sequences, arrays; an enumerated discriminator */
    std::vector<Member> members;
    std::vector<std::pair<std::string, int32_t>> enumerators;
    int defaultCase = -1; /* unions */
};

struct Options {
    int maxDepth = 3;
    bool mutableUnions = true;
    bool keys = true;
    bool unions = true;
};

inline uint32_t primitiveSize(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_BOOLEAN:
    case DDS_TK_CHAR:
    case DDS_TK_OCTET:
        return 1;
    case DDS_TK_SHORT:
    case DDS_TK_USHORT:
        return 2;
    case DDS_TK_LONGLONG:
    case DDS_TK_ULONGLONG:
    case DDS_TK_DOUBLE:
        return 8;
    default:
        return 4;
    }
}

inline const DDS_TypeCode *primitiveTypeCode(DDS_TCKind kind)
{
    switch (kind) {
    case DDS_TK_SHORT:
        return &DDS_g_tc_short;
    case DDS_TK_USHORT:
        return &DDS_g_tc_ushort;
    case DDS_TK_LONG:
        return &DDS_g_tc_long;
    case DDS_TK_ULONG:
        return &DDS_g_tc_ulong;
    case DDS_TK_LONGLONG:
        return &DDS_g_tc_longlong;
    case DDS_TK_ULONGLONG:
        return &DDS_g_tc_ulonglong;
    case DDS_TK_FLOAT:
        return &DDS_g_tc_float;
    case DDS_TK_DOUBLE:
        return &DDS_g_tc_double;
    case DDS_TK_BOOLEAN:
        return &DDS_g_tc_boolean;
    case DDS_TK_CHAR:
        return &DDS_g_tc_char;
    case DDS_TK_WCHAR:
        return &DDS_g_tc_wchar;
    case DDS_TK_LONGDOUBLE:
        return &DDS_g_tc_longdouble;
    default:
        return &DDS_g_tc_octet;
    }
}

/* The description of a type in IDL-like text, for failure messages. */
inline std::string describe(const Type &t)
{
    switch (t.kind) {
    case Kind::Primitive:
        return "p" + std::to_string((int)t.primitive);
    case Kind::Enum: {
        std::string s = "enum " + t.name + "{";
        for (auto &e : t.enumerators)
            s += e.first + "=" + std::to_string(e.second) + ",";
        return s + "}";
    }
    case Kind::String:
        return "string<" + std::to_string(t.bound) + ">";
    case Kind::WString:
        return "wstring<" + std::to_string(t.bound) + ">";
    case Kind::Sequence:
        return "sequence<" + describe(*t.element) + "," + std::to_string(t.bound) + ">";
    case Kind::Array: {
        std::string s = describe(*t.element);
        for (uint32_t d : t.dimensions)
            s += "[" + std::to_string(d) + "]";
        return s;
    }
    case Kind::Struct:
    case Kind::Union: {
        static const char *ext[] = {"final", "appendable", "mutable"};
        std::string s = std::string(ext[t.extensibility]) + (t.kind == Kind::Struct ? " struct " : " union ") + t.name;
        if (t.kind == Kind::Union)
            s += " switch(" + (t.element ? describe(*t.element) : "p" + std::to_string((int)t.primitive)) + ")";
        s += "{";
        for (size_t i = 0; i < t.members.size(); ++i) {
            const Member &m = t.members[i];
            if (t.kind == Kind::Union) {
                if ((int)i == t.defaultCase)
                    s += "default:";
                for (int32_t l : m.labels)
                    s += "case " + std::to_string(l) + ":";
            }
            s += (m.key ? "@key " : "") + std::string(m.optional ? "@optional " : "") + describe(*m.type) + " " +
                 m.name + "@" + std::to_string(m.id) + ";";
        }
        return s + "}";
    }
    }
    return "?";
}

class Generator {
public:
    Generator(uint32_t seed, Options options = Options()) : random_(seed), options_(options) {}

    /* A top-level structure. */
    TypePtr topLevel()
    {
        TypePtr t = structure(0, true);
        return t;
    }

    uint32_t below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(random_() % n); }
    bool chance(uint32_t inN) { return below(inN) == 0; }
    std::mt19937 &engine() { return random_; }

private:
    std::string freshName(const char *prefix) { return std::string(prefix) + std::to_string(++names_); }

    TypePtr primitive()
    {
        static const DDS_TCKind kinds[] = {DDS_TK_SHORT,    DDS_TK_USHORT,    DDS_TK_LONG,  DDS_TK_ULONG,
                                           DDS_TK_LONGLONG, DDS_TK_ULONGLONG, DDS_TK_FLOAT, DDS_TK_DOUBLE,
                                           DDS_TK_BOOLEAN,  DDS_TK_CHAR,      DDS_TK_OCTET};
        TypePtr t = std::make_shared<Type>();
        t->kind = Kind::Primitive;
        t->primitive = kinds[below(sizeof(kinds) / sizeof(kinds[0]))];
        return t;
    }

    TypePtr enumeration()
    {
        TypePtr t = std::make_shared<Type>();
        t->kind = Kind::Enum;
        t->name = freshName("E");
        uint32_t count = 1 + below(4);
        int32_t value = (int32_t)below(3);
        for (uint32_t i = 0; i < count; ++i) {
            t->enumerators.push_back({t->name + "_" + std::to_string(i), value});
            value += 1 + (int32_t)below(5);
        }
        return t;
    }

    TypePtr text(bool wide)
    {
        TypePtr t = std::make_shared<Type>();
        t->kind = wide ? Kind::WString : Kind::String;
        t->bound = chance(2) ? 0 : 1 + below(8);
        return t;
    }

    /* Any member type; depth limits the nesting of constructed ones. */
    TypePtr any(int depth)
    {
        uint32_t pick = below(depth >= options_.maxDepth ? 5 : 10);
        switch (pick) {
        case 0:
        case 1:
            return primitive();
        case 2:
            return enumeration();
        case 3:
            return text(false);
        case 4:
            return chance(2) ? text(true) : primitive();
        case 5:
        case 6: {
            TypePtr t = std::make_shared<Type>();
            t->kind = Kind::Sequence;
            t->bound = chance(2) ? 0 : 1 + below(4);
            t->element = any(depth + 1);
            return t;
        }
        case 7: {
            TypePtr t = std::make_shared<Type>();
            t->kind = Kind::Array;
            t->dimensions.push_back(1 + below(3));
            if (chance(3))
                t->dimensions.push_back(1 + below(3));
            t->element = any(depth + 1);
            return t;
        }
        case 8:
            return structure(depth + 1, false);
        default:
            return options_.unions ? unionType(depth + 1) : structure(depth + 1, false);
        }
    }

    TypePtr structure(int depth, bool top)
    {
        TypePtr t = std::make_shared<Type>();
        t->kind = Kind::Struct;
        t->name = freshName("S");
        t->extensibility = (int)below(3);
        uint32_t count = 1 + below(5);
        int32_t id = (int32_t)below(3);
        for (uint32_t i = 0; i < count; ++i) {
            Member m;
            m.name = "m" + std::to_string(i);
            m.type = any(depth);
            /* Mutable members carry their own ids, with gaps; the others number from 0. */
            m.id = t->extensibility == 2 ? id : (int32_t)i;
            id += 1 + (int32_t)below(4);
            Kind k = m.type->kind;
            bool keyable = k == Kind::Primitive || k == Kind::Enum || k == Kind::String;
            if (top && options_.keys && keyable && chance(3)) {
                m.key = true;
            } else if (chance(4)) {
                m.optional = true;
            }
            t->members.push_back(m);
        }
        return t;
    }

    TypePtr unionType(int depth)
    {
        TypePtr t = std::make_shared<Type>();
        t->kind = Kind::Union;
        t->name = freshName("U");
        t->extensibility = (int)below(options_.mutableUnions ? 3 : 2);
        static const DDS_TCKind discriminators[] = {DDS_TK_LONG,  DDS_TK_SHORT, DDS_TK_USHORT,  DDS_TK_ULONG,
                                                    DDS_TK_OCTET, DDS_TK_CHAR,  DDS_TK_BOOLEAN, DDS_TK_ENUM};
        t->primitive = discriminators[below(sizeof(discriminators) / sizeof(discriminators[0]))];
        std::vector<int32_t> candidates;
        if (t->primitive == DDS_TK_ENUM) {
            t->element = enumeration();
            for (auto &e : t->element->enumerators)
                candidates.push_back(e.second);
        } else if (t->primitive == DDS_TK_BOOLEAN) {
            candidates = {0, 1};
        } else {
            /* A char discriminator reads as signed: its labels stay below 128. */
            int32_t base = t->primitive == DDS_TK_CHAR ? 'A' : 0;
            int32_t v = base + (int32_t)below(4);
            for (int i = 0; i < 6; ++i) {
                candidates.push_back(v);
                v += 1 + (int32_t)below(t->primitive == DDS_TK_CHAR ? 8 : 20);
            }
            if (t->primitive == DDS_TK_SHORT || t->primitive == DDS_TK_LONG) {
                candidates.push_back(-1 - (int32_t)below(30));
            }
        }
        std::shuffle(candidates.begin(), candidates.end(), random_);
        size_t next = 0;
        uint32_t count = 1 + below(4);
        for (uint32_t i = 0; i < count && next < candidates.size(); ++i) {
            Member m;
            m.name = "c" + std::to_string(i);
            m.type = any(depth);
            m.id = (int32_t)i + 1;
            uint32_t labels = 1 + below(2);
            for (uint32_t l = 0; l < labels && next < candidates.size(); ++l)
                m.labels.push_back(candidates[next++]);
            t->members.push_back(m);
        }
        if (next < candidates.size() && chance(2)) {
            Member m;
            m.name = "dflt";
            m.type = any(depth);
            m.id = (int32_t)t->members.size() + 1;
            t->defaultCase = (int)t->members.size();
            t->members.push_back(m);
        }
        return t;
    }

    std::mt19937 random_;
    Options options_;
    int names_ = 0;
};

/* ---- TypeCodes ---- */

/* A new TypeCode the caller deletes; the ids the factory gives union cases go back into the description. */
inline DDS_TypeCode *buildTypeCode(Type &t)
{
    switch (t.kind) {
    case Kind::Primitive:
        return tcClone(primitiveTypeCode(t.primitive));
    case Kind::Enum: {
        DDS_TypeCode *tc = tcMake(DDS_TK_ENUM, t.name.c_str());
        for (auto &e : t.enumerators) {
            DDS_TCError ex = 0;
            DDS_TypeCode_add_member_to_enum(tc, e.first.c_str(), e.second, &ex);
        }
        return tc;
    }
    case Kind::String:
    case Kind::WString:
        return tcString(t.bound == 0 ? QEL_CDR_TYPECODE_UNBOUNDED : t.bound,
                        t.kind == Kind::String ? DDS_TK_STRING : DDS_TK_WSTRING);
    case Kind::Sequence:
        return tcSequence(buildTypeCode(*t.element), t.bound == 0 ? QEL_CDR_TYPECODE_UNBOUNDED : t.bound);
    case Kind::Array: {
        DDS_TypeCode *tc = tcArray({1}, buildTypeCode(*t.element));
        tc->dimensionCount = (uint32_t)t.dimensions.size();
        if (t.dimensions.size() == 1) {
            tc->length = t.dimensions[0];
        } else {
            QELOsapiHeap_allocateArray(&tc->dimensions, t.dimensions.size(), DDS_UnsignedLong);
            for (size_t i = 0; i < t.dimensions.size(); ++i)
                tc->dimensions[i] = t.dimensions[i];
        }
        return tc;
    }
    case Kind::Struct: {
        DDS_TypeCode *tc = tcStruct(t.name.c_str(), (DDS_ExtensibilityKind)t.extensibility);
        for (Member &m : t.members) {
            DDS_TypeCode *member = buildTypeCode(*m.type);
            DDS_Octet flags = m.key ? DDS_TYPECODE_KEY_MEMBER
                                    : (m.optional ? DDS_TYPECODE_OPTIONAL_MEMBER : DDS_TYPECODE_REQUIRED_MEMBER);
            tcAdd(tc, m.name.c_str(), member, m.id, flags);
            tcDelete(member);
        }
        return tc;
    }
    case Kind::Union: {
        DDS_TypeCode *discriminator =
            t.element ? buildTypeCode(*t.element) : const_cast<DDS_TypeCode *>(primitiveTypeCode(t.primitive));
        DDS_TypeCode *tc = tcUnion(t.name.c_str(), nullptr);
        tc->contentType = t.element ? discriminator : tcClone(discriminator);
        DDS_TypeCode_set_extensibility_kind(tc, (DDS_ExtensibilityKind)t.extensibility, nullptr);
        for (size_t i = 0; i < t.members.size(); ++i) {
            Member &m = t.members[i];
            DDS_TypeCode *member = buildTypeCode(*m.type);
            if ((int)i == t.defaultCase) {
                tcAddCase(tc, m.name.c_str(), member, {(int32_t)QEL_CDR_TYPECODE_DEFAULT_LABEL});
                tc->defaultIndex = (DDS_Long)i;
            } else {
                std::initializer_list<int32_t> one = {m.labels[0]};
                DDS_Long index = tcAddCase(tc, m.name.c_str(), member, one);
                if (index >= 0 && m.labels.size() > 1) {
                    DDS_TypeCode_Member *tm = &tc->members[index];
                    tm->labelCount = (uint32_t)m.labels.size();
                    QELOsapiHeap_allocateArray(&tm->labels, m.labels.size(), int32_t);
                    for (size_t k = 0; k < m.labels.size(); ++k)
                        tm->labels[k] = m.labels[k];
                    tm->label = 0;
                }
            }
            tcDelete(member);
            m.id = tc->members[i].id;
        }
        return tc;
    }
    }
    return nullptr;
}

/* ---- Values ---- */

struct Value {
    uint64_t bits = 0;         /* primitives and enumerations, the discriminator of a union */
    std::u16string text;       /* strings (8-bit characters widened) */
    std::vector<Value> items;  /* sequence and array elements, structure members, the selected case */
    std::vector<bool> present; /* structure members */
    int selected = -1;         /* union case, -1 none */
};

class ValueGenerator {
public:
    explicit ValueGenerator(std::mt19937 &random) : random_(random) {}

    Value make(const Type &t)
    {
        Value v;
        switch (t.kind) {
        case Kind::Primitive:
            v.bits = primitiveBits(t.primitive);
            break;
        case Kind::Enum:
            v.bits = (uint32_t)t.enumerators[below((uint32_t)t.enumerators.size())].second;
            break;
        case Kind::String:
        case Kind::WString: {
            uint32_t limit = t.bound == 0 ? 10 : t.bound;
            uint32_t length = below(limit + 1);
            for (uint32_t i = 0; i < length; ++i) {
                char16_t c = (char16_t)('a' + below(26));
                if (t.kind == Kind::WString && below(5) == 0)
                    c = (char16_t)(0x100 + below(0x2000));
                v.text.push_back(c);
            }
            break;
        }
        case Kind::Sequence: {
            uint32_t limit = t.bound == 0 ? 4 : t.bound;
            uint32_t length = below(limit + 1);
            for (uint32_t i = 0; i < length; ++i)
                v.items.push_back(make(*t.element));
            break;
        }
        case Kind::Array: {
            uint32_t total = 1;
            for (uint32_t d : t.dimensions)
                total *= d;
            for (uint32_t i = 0; i < total; ++i)
                v.items.push_back(make(*t.element));
            break;
        }
        case Kind::Struct:
            for (const Member &m : t.members) {
                bool present = !m.optional || below(3) != 0;
                v.present.push_back(present);
                v.items.push_back(present ? make(*m.type) : Value());
            }
            break;
        case Kind::Union: {
            /* A case by one of its labels, the default by a value no label takes, or no case at all. */
            std::vector<int32_t> taken;
            for (const Member &m : t.members)
                taken.insert(taken.end(), m.labels.begin(), m.labels.end());
            uint32_t choice = below((uint32_t)t.members.size() + 1);
            if (choice < t.members.size() && (int)choice != t.defaultCase) {
                const Member &m = t.members[choice];
                v.bits = (uint32_t)m.labels[below((uint32_t)m.labels.size())];
                v.selected = (int)choice;
            } else {
                int32_t free;
                if (!unusedLabel(t, taken, &free)) {
                    const Member &m = t.members[0];
                    v.bits = (uint32_t)m.labels[0];
                    v.selected = 0;
                } else {
                    v.bits = (uint32_t)free;
                    v.selected = t.defaultCase;
                }
            }
            v.bits = discriminatorBits(t, (int32_t)v.bits);
            if (v.selected >= 0)
                v.items.push_back(make(*t.members[(size_t)v.selected].type));
            break;
        }
        }
        return v;
    }

    static uint64_t discriminatorBits(const Type &t, int32_t label)
    {
        switch (t.primitive) {
        case DDS_TK_SHORT:
        case DDS_TK_USHORT:
            return (uint16_t)label;
        case DDS_TK_OCTET:
        case DDS_TK_CHAR:
        case DDS_TK_BOOLEAN:
            return (uint8_t)label;
        default:
            return (uint32_t)label;
        }
    }

private:
    uint32_t below(uint32_t n) { return n == 0 ? 0 : (uint32_t)(random_() % n); }

    bool unusedLabel(const Type &t, const std::vector<int32_t> &taken, int32_t *out)
    {
        std::vector<int32_t> candidates;
        if (t.primitive == DDS_TK_ENUM) {
            /* An enumerated discriminator holds only its enumerators. */
            for (auto &e : t.element->enumerators)
                candidates.push_back(e.second);
        } else if (t.primitive == DDS_TK_BOOLEAN) {
            candidates = {0, 1};
        } else {
            int32_t base = t.primitive == DDS_TK_CHAR ? 'A' : 0;
            for (int32_t v = base; v < base + 60; ++v)
                candidates.push_back(v);
        }
        std::vector<int32_t> free;
        for (int32_t c : candidates) {
            bool used = false;
            for (int32_t l : taken)
                used = used || l == c;
            if (!used)
                free.push_back(c);
        }
        if (free.empty())
            return false;
        *out = free[below((uint32_t)free.size())];
        return true;
    }

    uint64_t primitiveBits(DDS_TCKind kind)
    {
        uint64_t r = ((uint64_t)random_() << 32) | random_();
        switch (kind) {
        case DDS_TK_BOOLEAN:
            return r & 1;
        case DDS_TK_CHAR:
            return 'a' + r % 26;
        case DDS_TK_FLOAT: {
            float f = (float)((int32_t)(r % 20001) - 10000) / 8.0f;
            uint32_t b;
            memcpy(&b, &f, 4);
            return b;
        }
        case DDS_TK_DOUBLE: {
            double d = (double)((int64_t)(r % 2000001) - 1000000) / 16.0;
            uint64_t b;
            memcpy(&b, &d, 8);
            return b;
        }
        default: {
            uint32_t size = primitiveSize(kind);
            return size == 8 ? r : (r & ((1ull << (8 * size)) - 1));
        }
        }
    }

    std::mt19937 &random_;
};

/* ---- The reference encoder ---- */

inline bool hasUnbounded(const Type &t)
{
    switch (t.kind) {
    case Kind::String:
    case Kind::WString:
        return t.bound == 0;
    case Kind::Sequence:
        return t.bound == 0 || hasUnbounded(*t.element);
    case Kind::Array:
        return hasUnbounded(*t.element);
    case Kind::Struct:
    case Kind::Union:
        for (const Member &m : t.members)
            if (hasUnbounded(*m.type))
                return true;
        return false;
    default:
        return false;
    }
}

class Encoder {
public:
    /* xcdr2 false: XCDR1; extendedHeaders: XCDR1 headers of constructed members in the extended form. */
    Encoder(bool xcdr2, bool little, bool extendedHeaders) : x2_(xcdr2), le_(little), extended_(extendedHeaders) {}

    /* The whole sample behind the 4-byte encapsulation header. */
    std::vector<unsigned char> sample(const Type &t, const Value &v)
    {
        bytes_.clear();
        uint16_t id = encapsulationId(t, x2_, le_);
        bytes_.push_back((unsigned char)(id >> 8));
        bytes_.push_back((unsigned char)id);
        bytes_.push_back(0);
        bytes_.push_back(0);
        origin_ = 4;
        value(t, v);
        return bytes_;
    }

    static uint16_t encapsulationId(const Type &t, bool xcdr2, bool little)
    {
        uint16_t base;
        if (!xcdr2)
            base = t.extensibility == 2 ? 2 : 0;
        else
            base = (uint16_t)(6 + 2 * t.extensibility);
        return (uint16_t)(base + (little ? 1 : 0));
    }

private:
    void align(uint32_t n)
    {
        if (x2_ && n > 4)
            n = 4;
        while ((bytes_.size() - origin_) % n != 0)
            bytes_.push_back(0);
    }
    void put(uint64_t v, uint32_t size)
    {
        for (uint32_t i = 0; i < size; ++i) {
            uint32_t shift = le_ ? 8 * i : 8 * (size - 1 - i);
            bytes_.push_back((unsigned char)(v >> shift));
        }
    }
    void patch(size_t at, uint64_t v, uint32_t size)
    {
        for (uint32_t i = 0; i < size; ++i) {
            uint32_t shift = le_ ? 8 * i : 8 * (size - 1 - i);
            bytes_[at + i] = (unsigned char)(v >> shift);
        }
    }
    void word(uint32_t v)
    {
        align(4);
        put(v, 4);
    }
    size_t reserve()
    {
        align(4);
        size_t at = bytes_.size();
        put(0, 4);
        return at;
    }
    void fill(size_t at) { patch(at, bytes_.size() - at - 4, 4); }

    static uint32_t lengthCode(const Type &t)
    {
        switch (t.kind) {
        case Kind::Enum:
            return 2;
        case Kind::Primitive:
            switch (primitiveSize(t.primitive)) {
            case 1:
                return 0;
            case 2:
                return 1;
            case 4:
                return 2;
            default:
                return 3;
            }
        case Kind::String:
        case Kind::WString:
            return 5;
        case Kind::Struct:
        case Kind::Union:
            return t.extensibility == 0 ? 4 : 5;
        case Kind::Sequence: {
            uint32_t size = 0;
            if (t.element->kind == Kind::Enum)
                size = 4;
            else if (t.element->kind == Kind::Primitive)
                size = primitiveSize(t.element->primitive);
            return size == 1 ? 5 : size == 4 ? 6 : size == 8 ? 7 : 4;
        }
        default:
            return 4;
        }
    }

    /* One XCDR1 parameter: header, body in its own alignment, padding to 4, length back-filled. */
    template <typename Body>
    void parameter(int32_t id, const Type &t, bool present, Body body)
    {
        bool simple = t.kind == Kind::Primitive || t.kind == Kind::Enum;
        bool extended = (uint32_t)id > 0x3F00u || (!simple && extended_);
        align(4);
        size_t lengthAt;
        uint32_t lengthSize;
        if (extended) {
            put(0x7F01, 2);
            put(8, 2);
            put((uint32_t)id, 4);
            lengthAt = bytes_.size();
            lengthSize = 4;
            put(0, 4);
        } else {
            put((uint32_t)id, 2);
            lengthAt = bytes_.size();
            lengthSize = 2;
            put(0, 2);
        }
        /* The body, even an empty one, starts a new alignment origin that outlives it. */
        origin_ = bytes_.size();
        if (!present)
            return;
        body();
        while ((bytes_.size() - origin_) % 4 != 0)
            bytes_.push_back(0);
        patch(lengthAt, bytes_.size() - lengthAt - lengthSize, lengthSize);
    }

    /* The list end is a header too: what follows it is aligned from its end. */
    void sentinel()
    {
        align(4);
        put(0x7F02, 2);
        put(0, 2);
        origin_ = bytes_.size();
    }

    /* One XCDR2 member of a mutable type: EMHEADER (with NEXTINT for length code 4) and body. */
    template <typename Body>
    void emMember(int32_t id, const Type &t, Body body)
    {
        uint32_t lc = lengthCode(t);
        word(((uint32_t)id & 0x0FFFFFFFu) | (lc << 28));
        size_t nextInt = 0;
        if (lc == 4)
            nextInt = reserve();
        body();
        if (lc == 4)
            fill(nextInt);
    }

    void text(const Type &t, const std::u16string &s)
    {
        if (t.kind == Kind::String) {
            word((uint32_t)s.size() + 1);
            for (char16_t c : s)
                bytes_.push_back((unsigned char)c);
            bytes_.push_back(0);
        } else if (!x2_) {
            word((uint32_t)s.size() + 1);
            for (char16_t c : s)
                put(c, 4);
            put(0, 4);
        } else {
            word(2 * (uint32_t)s.size());
            for (char16_t c : s)
                put(c, 2);
        }
    }

    void value(const Type &t, const Value &v)
    {
        switch (t.kind) {
        case Kind::Primitive: {
            uint32_t size = primitiveSize(t.primitive);
            align(size);
            put(v.bits, size);
            return;
        }
        case Kind::Enum:
            word((uint32_t)v.bits);
            return;
        case Kind::String:
        case Kind::WString:
            text(t, v.text);
            return;
        case Kind::Sequence:
            word((uint32_t)v.items.size());
            for (const Value &e : v.items)
                value(*t.element, e);
            return;
        case Kind::Array:
            for (const Value &e : v.items)
                value(*t.element, e);
            return;
        case Kind::Struct:
            structure(t, v);
            return;
        case Kind::Union:
            unionValue(t, v);
            return;
        }
    }

    void structure(const Type &t, const Value &v)
    {
        size_t dheader = 0;
        bool delimited = x2_ && t.extensibility != 0;
        if (delimited)
            dheader = reserve();
        for (size_t i = 0; i < t.members.size(); ++i) {
            const Member &m = t.members[i];
            const Type &mt = *m.type;
            bool present = v.present[i];
            auto body = [&] { value(mt, v.items[i]); };
            if (t.extensibility == 2) {
                if (!present)
                    continue;
                if (x2_)
                    emMember(m.id, mt, body);
                else
                    parameter(m.id, mt, true, body);
            } else if (m.optional) {
                if (x2_) {
                    bytes_.push_back(present ? 1 : 0);
                    if (present)
                        body();
                } else {
                    parameter(m.id, mt, present, body);
                }
            } else {
                body();
            }
        }
        if (t.extensibility == 2 && !x2_)
            sentinel();
        if (delimited)
            fill(dheader);
    }

    void unionValue(const Type &t, const Value &v)
    {
        Type discriminator;
        discriminator.kind = t.primitive == DDS_TK_ENUM ? Kind::Enum : Kind::Primitive;
        discriminator.primitive = t.primitive;
        Value d;
        d.bits = v.bits;
        size_t dheader = 0;
        bool delimited = x2_ && t.extensibility != 0;
        if (delimited)
            dheader = reserve();
        auto disc = [&] { value(discriminator, d); };
        auto body = [&] { value(*t.members[(size_t)v.selected].type, v.items[0]); };
        if (t.extensibility == 2) {
            if (x2_) {
                emMember(0, discriminator, disc);
                if (v.selected >= 0)
                    emMember(t.members[(size_t)v.selected].id, *t.members[(size_t)v.selected].type, body);
            } else {
                /* The list ends with its sentinel even when no case is selected: a reader needs it. */
                parameter(0, discriminator, true, disc);
                if (v.selected >= 0)
                    parameter(t.members[(size_t)v.selected].id, *t.members[(size_t)v.selected].type, true, body);
                sentinel();
            }
        } else {
            disc();
            if (v.selected >= 0)
                body();
        }
        if (delimited)
            fill(dheader);
    }

    bool x2_;
    bool le_;
    bool extended_;
    size_t origin_ = 0;
    std::vector<unsigned char> bytes_;
};

inline std::string hex(const std::vector<unsigned char> &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0 && i % 4 == 0)
            s += i % 16 == 0 ? "\n" : " ";
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

} // namespace randomtypes

#endif
