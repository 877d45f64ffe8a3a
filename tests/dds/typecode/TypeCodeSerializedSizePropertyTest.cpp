#include <gtest/gtest.h>

#include <string>

#include "RandomTypes.h"
#include "dds/typecode/TypeCodeSizes.h"

/*
 * For seeded random bounded types and values: the XCDR1 bytes of every value
 * stay within the maximum serialized size the TypeCode reports, with short or
 * extended member headers, and reach its minimum with extended ones.
 */

namespace {

namespace rt = randomtypes;

/* Whether some union of the value selects no case: it then writes its discriminator alone. */
bool selectsNoCase(const rt::Type &t, const rt::Value &v)
{
    switch (t.kind) {
    case rt::Kind::Sequence:
    case rt::Kind::Array:
        for (const rt::Value &e : v.items)
            if (selectsNoCase(*t.element, e))
                return true;
        return false;
    case rt::Kind::Struct:
        for (size_t i = 0; i < t.members.size(); ++i)
            if (v.present[i] && selectsNoCase(*t.members[i].type, v.items[i]))
                return true;
        return false;
    case rt::Kind::Union:
        return v.selected < 0 || selectsNoCase(*t.members[(size_t)v.selected].type, v.items[0]);
    default:
        return false;
    }
}

/*
 * Whether an element of some array of the value holds an absent optional member. Array elements are sized
 * without member headers, every member at its own smallest body, so such an element can write less than
 * its share of the minimum: only a parameter header under a final or appendable type, nothing under a
 * mutable one.
 */
bool absentOptionalInArray(const rt::Type &t, const rt::Value &v, bool inArray)
{
    switch (t.kind) {
    case rt::Kind::Sequence:
        /* The minimum counts no element of a sequence. */
        return false;
    case rt::Kind::Array:
        for (const rt::Value &e : v.items)
            if (absentOptionalInArray(*t.element, e, true))
                return true;
        return false;
    case rt::Kind::Struct:
        for (size_t i = 0; i < t.members.size(); ++i) {
            if (!v.present[i] && inArray)
                return true;
            if (v.present[i] && absentOptionalInArray(*t.members[i].type, v.items[i], inArray))
                return true;
        }
        return false;
    case rt::Kind::Union:
        return v.selected >= 0 && absentOptionalInArray(*t.members[(size_t)v.selected].type, v.items[0], inArray);
    default:
        return false;
    }
}

/*
 * A value at one end of the type: every optional member present and every string and sequence at its bound
 * (largest), or every optional member absent and every string and sequence empty; each union takes one of
 * its cases, drawn from random. The random values seldom reach either end.
 */
rt::Value extremeValue(const rt::Type &t, bool largest, std::mt19937 &random)
{
    rt::Value v;
    switch (t.kind) {
    case rt::Kind::String:
    case rt::Kind::WString:
        if (largest)
            v.text.assign(t.bound, u'a');
        break;
    case rt::Kind::Sequence:
        for (uint32_t i = 0; largest && i < t.bound; ++i)
            v.items.push_back(extremeValue(*t.element, largest, random));
        break;
    case rt::Kind::Array: {
        uint32_t total = 1;
        for (uint32_t d : t.dimensions)
            total *= d;
        for (uint32_t i = 0; i < total; ++i)
            v.items.push_back(extremeValue(*t.element, largest, random));
        break;
    }
    case rt::Kind::Struct:
        for (const rt::Member &m : t.members) {
            const bool present = largest || !m.optional;
            v.present.push_back(present);
            v.items.push_back(present ? extremeValue(*m.type, largest, random) : rt::Value());
        }
        break;
    case rt::Kind::Union: {
        /* The default case is left out: which value selects it needs the other cases' labels. */
        std::vector<int> labelled;
        for (size_t i = 0; i < t.members.size(); ++i)
            if ((int)i != t.defaultCase)
                labelled.push_back((int)i);
        if (labelled.empty())
            break;
        v.selected = labelled[random() % labelled.size()];
        v.bits = rt::ValueGenerator::discriminatorBits(t, t.members[(size_t)v.selected].labels[0]);
        v.items.push_back(extremeValue(*t.members[(size_t)v.selected].type, largest, random));
        break;
    }
    default:
        if (t.kind == rt::Kind::Enum)
            v.bits = (uint32_t)t.enumerators[0].second;
        break;
    }
    return v;
}

class TypeCodeSerializedSizeProperty : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }
};

TEST_P(TypeCodeSerializedSizeProperty, EveryValueLiesWithinTheBounds)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    std::mt19937 random(seed * 131u + 3u);
    rt::ValueGenerator values(random);
    std::mt19937 cases(seed * 977u + 5u); /* apart from random, whose values the shipped seeds keep */
    int bounded = 0;
    /* Sixty rounds, and more while too few bounded types came up: some seeds draw mostly unbounded ones. */
    for (int round = 0; round < 60 || (bounded <= 10 && round < 600); ++round) {
        rt::TypePtr type = generator.topLevel();
        if (rt::hasUnbounded(*type))
            continue;
        ++bounded;
        DDS_TypeCode *tc = rt::buildTypeCode(*type);
        ASSERT_NE(nullptr, tc);
        const std::string where =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + rt::describe(*type);
        const uint32_t maximum = DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_FALSE, 0, 0);
        const uint32_t minimum = DDS_TypeCode_get_type_serialized_min_size(tc, DDS_BOOLEAN_FALSE, 0, 0,
                                                                           DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        EXPECT_LE(minimum, maximum) << where;
        for (int sample = 0; sample < 9; ++sample) {
            rt::Value value = sample < 5 ? values.make(*type) : extremeValue(*type, sample % 2 != 0, cases);
            for (bool extended : {false, true}) {
                /* Without the 4-byte encapsulation header: the sample starts at offset 0. */
                const size_t size = rt::Encoder(false, true, extended).sample(*type, value).size() - 4;
                EXPECT_LE(size, maximum) << where << " sample " << sample << " extended " << extended;
                /*
                 * The minimum counts constructed members of mutable types with extended headers, and a case
                 * for every union, as it is documented to: short headers, and a union whose discriminator
                 * selects no case, can write less; so can an array element without one of its optional members.
                 */
                if (extended && !selectsNoCase(*type, value) && !absentOptionalInArray(*type, value, false))
                    EXPECT_GE(size, minimum) << where << " sample " << sample;
            }
        }
        tcDelete(tc);
        if (HasFailure())
            return;
    }
    EXPECT_LT(10, bounded);
}

INSTANTIATE_TEST_SUITE_P(Seeds, TypeCodeSerializedSizeProperty,
                         ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 22u, 39u, 73u, 169u, 71u, 373u, 1305u, 6597u));

/* ---- What the model found: bounds around optional members of final types (XCDR1 parameter headers) ---- */

struct BoundCase {
    const char *name;
    std::vector<std::pair<const DDS_TypeCode *, bool>> members; /* type, optional */
    uint32_t maximum;
    uint32_t minimum;
};

const BoundCase kBoundCases[] = {
    /* 12-byte header, the octet, its body padded to 4. */
    {"PaddedOptionalBody", {{&DDS_g_tc_octet, true}}, 16, 4},
    /* What follows aligns from the optional member's body: the 12-byte header's at most, the 4-byte one's at least. */
    {"AlignedFromTheOptionalBody", {{&DDS_g_tc_long, true}, {&DDS_g_tc_double, false}}, 28, 12},
    {"AbsentOptionalBetweenDoubles",
     {{&DDS_g_tc_double, false}, {&DDS_g_tc_long, true}, {&DDS_g_tc_double, false}},
     36,
     20},
};

TEST(TypeCodeSerializedSizeBounds, OptionalMembersOfFinalTypes)
{
    for (const BoundCase &c : kBoundCases) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *tc = tcStruct("T", DDS_FINAL_EXTENSIBILITY);
        for (size_t i = 0; i < c.members.size(); ++i) {
            const std::string name = "m" + std::to_string(i);
            tcAdd(tc, name.c_str(), c.members[i].first, DDS_TC_AUTO_MEMBER_ID,
                  c.members[i].second ? DDS_TYPECODE_OPTIONAL_MEMBER : DDS_TYPECODE_REQUIRED_MEMBER);
        }
        ASSERT_EQ(c.members.size(), DDS_TypeCode_member_count(tc, nullptr));
        EXPECT_EQ(c.maximum, DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_FALSE, 0, 0));
        EXPECT_EQ(c.minimum, DDS_TypeCode_get_type_serialized_min_size(tc, DDS_BOOLEAN_FALSE, 0, 0, DDS_BOOLEAN_FALSE,
                                                                       DDS_BOOLEAN_FALSE));
        tcDelete(tc);
    }
    DDS_TypeCodeFactory_finalize_instance();
}

/* ---- An optional member of a nested final type moves the alignment origin for what follows it ---- */

struct NestedCase {
    const char *name;
    const DDS_TypeCode *optional; /* the optional member of the innermost structure */
    DDS_Long id;
    int wrappers; /* final structures around the innermost one */
    uint32_t maximum;
    uint32_t minimum;
};

const NestedCase kNestedCases[] = {
    /* Outer{Inner{@optional long}; double}: the double aligns from the optional body, not from Outer's start. */
    {"OptionalLongInANestedStruct", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, 0, 28, 12},
    {"OptionalLongTwoStructsDown", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, 1, 28, 12},
    /* An extended header: 12 + 1 padded to 16, the double 4 past the body's origin, padded to 8: 28 written. */
    {"OptionalOctetBehindAnExtendedHeader", &DDS_g_tc_octet, 0x4000, 0, 28, 20},
};

TEST(TypeCodeSerializedSizeBounds, OriginLeftByANestedOptionalMember)
{
    for (const NestedCase &c : kNestedCases) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *inner = tcStruct("Inner", DDS_FINAL_EXTENSIBILITY);
        tcAdd(inner, "m", c.optional, c.id, DDS_TYPECODE_OPTIONAL_MEMBER);
        for (int i = 0; i < c.wrappers; ++i) {
            DDS_TypeCode *wrapper = tcStruct(("W" + std::to_string(i)).c_str(), DDS_FINAL_EXTENSIBILITY);
            tcAdd(wrapper, "inner", inner);
            tcDelete(inner);
            inner = wrapper;
        }
        DDS_TypeCode *tc = tcStruct("Outer", DDS_FINAL_EXTENSIBILITY);
        tcAdd(tc, "inner", inner);
        tcAdd(tc, "d", &DDS_g_tc_double);
        tcDelete(inner);
        ASSERT_EQ(2u, DDS_TypeCode_member_count(tc, nullptr));
        EXPECT_EQ(c.maximum, DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_FALSE, 0, 0));
        EXPECT_EQ(c.minimum, DDS_TypeCode_get_type_serialized_min_size(tc, DDS_BOOLEAN_FALSE, 0, 0, DDS_BOOLEAN_FALSE,
                                                                       DDS_BOOLEAN_FALSE));
        tcDelete(tc);
    }
    DDS_TypeCodeFactory_finalize_instance();
}

/* A value type's own members follow its base's the same way. */
TEST(TypeCodeSerializedSizeBounds, OriginLeftByAnOptionalMemberOfTheBase)
{
    DDS_TypeCode *base = tcStruct("Base", DDS_FINAL_EXTENSIBILITY, false, DDS_TK_VALUE);
    tcAdd(base, "m", &DDS_g_tc_long, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_OPTIONAL_MEMBER);
    DDS_TypeCode *derived = tcStruct("Derived", DDS_FINAL_EXTENSIBILITY, false, DDS_TK_VALUE);
    derived->contentType = base;
    tcAdd(derived, "d", &DDS_g_tc_double);
    EXPECT_EQ(28u, DDS_TypeCodeSupport_get_type_serialized_max_size(derived, DDS_BOOLEAN_FALSE, 0, 0));
    EXPECT_EQ(12u, DDS_TypeCode_get_type_serialized_min_size(derived, DDS_BOOLEAN_FALSE, 0, 0, DDS_BOOLEAN_FALSE,
                                                             DDS_BOOLEAN_FALSE));
    tcDelete(derived);
    DDS_TypeCodeFactory_finalize_instance();
}

/* ---- Arrays, sequences and unions leave the origin where their last element or their case moved it ---- */

rt::TypePtr describedPrimitive(DDS_TCKind kind)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->primitive = kind;
    return t;
}

/* A structure or union of the given extensibility; a union switches on a long, its cases labelled 1, 2 ... */
rt::TypePtr described(rt::Kind kind, const char *name, int extensibility,
                      std::vector<std::pair<rt::TypePtr, bool>> members /* type, optional */)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = kind;
    t->name = name;
    t->extensibility = extensibility;
    for (size_t i = 0; i < members.size(); ++i) {
        rt::Member m;
        m.name = "m" + std::to_string(i);
        m.type = members[i].first;
        m.id = (int32_t)i;
        m.optional = members[i].second;
        if (kind == rt::Kind::Union)
            m.labels.push_back((int32_t)i + 1);
        t->members.push_back(m);
    }
    return t;
}

rt::TypePtr describedCollection(rt::Kind kind, rt::TypePtr element, uint32_t count)
{
    rt::TypePtr t = std::make_shared<rt::Type>();
    t->kind = kind;
    t->element = element;
    if (kind == rt::Kind::Array)
        t->dimensions.push_back(count);
    else
        t->bound = count;
    return t;
}

/* Final {@optional Inner{long}}: its constructed optional member sits behind a 12-byte header. */
rt::TypePtr withOptionalStruct()
{
    rt::TypePtr inner = described(rt::Kind::Struct, "Inner", 0, {{describedPrimitive(DDS_TK_LONG), false}});
    return described(rt::Kind::Struct, "WithOptional", 0, {{inner, true}});
}

/* Final {@optional long}: a 4-byte header. */
rt::TypePtr withOptionalLong()
{
    return described(rt::Kind::Struct, "WithLong", 0, {{describedPrimitive(DDS_TK_LONG), true}});
}

struct ContainerCase {
    const char *name;
    rt::TypePtr type;
    uint32_t maximum;
    uint32_t minimum;
};

TEST(TypeCodeSerializedSizeBounds, OriginLeftByArraysSequencesAndUnions)
{
    const rt::TypePtr longType = describedPrimitive(DDS_TK_LONG);
    const rt::TypePtr octetType = describedPrimitive(DDS_TK_OCTET);
    const rt::TypePtr doubleType = describedPrimitive(DDS_TK_DOUBLE);
    const rt::TypePtr longLongType = describedPrimitive(DDS_TK_LONGLONG);
    const ContainerCase cases[] = {
        /* 12-byte header, the long 4 past the body's start: the double pads 4 from there. */
        {"ArrayOfOne",
         described(rt::Kind::Struct, "T", 0,
                   {{describedCollection(rt::Kind::Array, withOptionalStruct(), 1), false}, {doubleType, false}}),
         28, 16},
        /* Each element's header aligns from the body before it; 3 x 16, 4 of padding, the long long. */
        {"ArrayOfThree",
         described(rt::Kind::Struct, "T", 0,
                   {{describedCollection(rt::Kind::Array, withOptionalStruct(), 3), false}, {longLongType, false}}),
         60, 24},
        /* long, the length, one element of 16, 4 of padding, the double. */
        {"SequenceOfOne",
         described(rt::Kind::Struct, "T", 0,
                   {{longType, false},
                    {describedCollection(rt::Kind::Sequence, withOptionalStruct(), 1), false},
                    {doubleType, false}}),
         36, 16},
        /*
         * long, discriminator, the larger case of 16, 4 of padding, the double. At least, the long case ends
         * at 12 and the double lies at 16 (behind the other case's 12-byte header, at 20).
         */
        {"UnionCase",
         described(rt::Kind::Struct, "T", 0,
                   {{longType, false},
                    {described(rt::Kind::Union, "U", 0, {{withOptionalStruct(), false}, {longType, false}}), false},
                    {doubleType, false}}),
         36, 24},
        /*
         * Both cases end at 12 at least, one past a 4-byte header the double aligns from (at 12), the other
         * past a long it does not (at 16): counted from the union's origin, the header's case 4 bytes earlier,
         * the double at 8. At most the header's case ends at 24, its origin 4 before.
         */
        {"UnionCasesOfEitherOrigin",
         described(rt::Kind::Struct, "T", 0,
                   {{octetType, false},
                    {described(rt::Kind::Union, "U", 0, {{withOptionalLong(), false}, {longType, false}}), false},
                    {doubleType, false}}),
         36, 16},
        /*
         * Mutable: the discriminator's header and body, the double at 12 padded to 16, the end marker at 24;
         * the long long aligns from its end, at 28.
         */
        {"MutableUnionEndMarker",
         described(rt::Kind::Struct, "T", 0,
                   {{octetType, false},
                    {described(rt::Kind::Union, "U", 2, {{doubleType, false}}), false},
                    {longLongType, false}}),
         64, 36},
    };
    for (const ContainerCase &c : cases) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *tc = rt::buildTypeCode(*c.type);
        ASSERT_NE(nullptr, tc);
        const uint32_t maximum = DDS_TypeCodeSupport_get_type_serialized_max_size(tc, DDS_BOOLEAN_FALSE, 0, 0);
        const uint32_t minimum = DDS_TypeCode_get_type_serialized_min_size(tc, DDS_BOOLEAN_FALSE, 0, 0,
                                                                           DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE);
        EXPECT_EQ(c.maximum, maximum);
        EXPECT_EQ(c.minimum, minimum);
        /* Cases of the union drawn at random, at both ends, with extended headers: what the writer puts within. */
        std::mt19937 random(1);
        for (int sample = 0; sample < 8; ++sample) {
            const rt::Value value = extremeValue(*c.type, sample % 2 != 0, random);
            const size_t size = rt::Encoder(false, true, true).sample(*c.type, value).size() - 4;
            EXPECT_LE(size, maximum) << "sample " << sample;
            if (!absentOptionalInArray(*c.type, value, false))
                EXPECT_GE(size, minimum) << "sample " << sample;
        }
        tcDelete(tc);
    }
    DDS_TypeCodeFactory_finalize_instance();
}

/* ---- The key maximum follows the origin an optional member of a key member's type leaves moved ---- */

/* Inner{@optional octet o (id 0x4000)}: a 12-byte header, the octet, its body padded to 4; the origin stays 12 in. */
DDS_TypeCode *optionalOctetStruct()
{
    DDS_TypeCode *inner = tcStruct("Inner", DDS_FINAL_EXTENSIBILITY);
    tcAdd(inner, "o", &DDS_g_tc_octet, 0x4000, DDS_TYPECODE_OPTIONAL_MEMBER);
    return inner;
}

struct KeyCase {
    const char *name;
    DDS_TypeCode *(*make)(); /* the keyed type, Inner inside */
    uint32_t keyMaximum;     /* the bytes the writer puts in the key of such a type, every optional present */
};

DDS_TypeCode *innerThenDouble(DDS_ExtensibilityKind extensibility)
{
    DDS_TypeCode *inner = optionalOctetStruct();
    DDS_TypeCode *tc = tcStruct("Keyed", extensibility);
    tcAdd(tc, "k", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcAdd(tc, "d", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
    tcDelete(inner);
    return tc;
}

const KeyCase kKeyCases[] = {
    /* The double is 4 bytes past the body's origin: padded to 8 from there, at 20, not at 16. */
    {"KeyDoubleAfterTheOptionalBody", [] { return innerThenDouble(DDS_FINAL_EXTENSIBILITY); }, 28},
    /* A keyed structure as key member: its own key members, and the one after it, follow the same origin. */
    {"KeyOfAKeyedKeyMember",
     [] {
         DDS_TypeCode *mid = innerThenDouble(DDS_FINAL_EXTENSIBILITY);
         tcAdd(mid, "x", &DDS_g_tc_long);
         DDS_TypeCode *tc = tcStruct("Outer", DDS_FINAL_EXTENSIBILITY);
         tcAdd(tc, "m", mid, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcAdd(tc, "e", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcDelete(mid);
         return tc;
     },
     36},
    /* The second element's header aligns from the first's body, and the double from the second's: at 36. */
    {"KeyDoubleAfterAnArrayOfThem",
     [] {
         DDS_TypeCode *array = tcArray({2}, optionalOctetStruct());
         DDS_TypeCode *tc = tcStruct("Keyed", DDS_FINAL_EXTENSIBILITY);
         tcAdd(tc, "a", array, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcAdd(tc, "d", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcDelete(array);
         return tc;
     },
     44},
    /* A value type's own key members follow its base's. */
    {"KeyDoubleAfterTheBasesKey",
     [] {
         DDS_TypeCode *inner = optionalOctetStruct();
         DDS_TypeCode *base = tcStruct("Base", DDS_FINAL_EXTENSIBILITY, false, DDS_TK_VALUE);
         tcAdd(base, "k", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         DDS_TypeCode *derived = tcStruct("Derived", DDS_FINAL_EXTENSIBILITY, false, DDS_TK_VALUE);
         derived->contentType = base;
         tcAdd(derived, "d", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcDelete(inner);
         return derived;
     },
     28},
    /* The last key member: nothing follows the origin it moves, 8 bytes of the double and its 16. */
    {"NothingAfterTheOptionalBody",
     [] {
         DDS_TypeCode *inner = optionalOctetStruct();
         DDS_TypeCode *tc = tcStruct("Keyed", DDS_FINAL_EXTENSIBILITY);
         tcAdd(tc, "d", &DDS_g_tc_double, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcAdd(tc, "k", inner, DDS_TC_AUTO_MEMBER_ID, DDS_TYPECODE_KEY_MEMBER);
         tcDelete(inner);
         return tc;
     },
     24},
    /* Behind the headers of a mutable type each member aligns from its own: 12 + 16, 12 + 8, and the end. */
    {"MutableKeyedType", [] { return innerThenDouble(DDS_MUTABLE_EXTENSIBILITY); }, 60},
};

TEST(TypeCodeSerializedSizeBounds, KeyMaximumFollowsTheOriginLeftByAnOptionalMember)
{
    for (const KeyCase &c : kKeyCases) {
        SCOPED_TRACE(c.name);
        DDS_TypeCode *tc = c.make();
        EXPECT_EQ(c.keyMaximum, DDS_TypeCode_get_type_serialized_key_max_size(tc, DDS_BOOLEAN_FALSE, 0, 0));
        tcDelete(tc);
    }
    DDS_TypeCodeFactory_finalize_instance();
}

} // namespace
