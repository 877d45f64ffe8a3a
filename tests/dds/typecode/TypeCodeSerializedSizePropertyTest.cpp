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
        for (int sample = 0; sample < 5; ++sample) {
            rt::Value value = values.make(*type);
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
                         ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 22u, 39u, 73u, 169u));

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

} // namespace
