#include <functional>
#include <gtest/gtest.h>

#include "HandBuiltTypes.h"
#include "cdr/Sequence.h"
#include "cdr/String.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "log/Log.h"
#include "support/ModuleLogCapture.h"

namespace type_code_serialized_size_test {

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;
using Member = HandBuiltTypes::Member;

const uint8_t OPTIONAL = 0;
const uint8_t KEY = QEL_CDR_TYPECODE_MEMBER_KEY;

struct SizeCase {
    const char *what;
    std::function<DDS_TypeCode *(HandBuiltTypes &)> type;
    uint32_t offset;
    uint32_t max;
    uint32_t min;
    uint32_t keyMax;
};

DDS_TypeCode *longAndOptionalLong(HandBuiltTypes &t, int extensibility)
{
    return t.structure("S", extensibility,
                       {{"a", t.primitive(DDS_TK_LONG)}, {"b", t.primitive(DDS_TK_LONG), OPTIONAL}});
}

const SizeCase SIZE_CASES[] = {
    {"long at offset 1", [](HandBuiltTypes &t) { return t.primitive(DDS_TK_LONG); }, 1, 7, 7, 0},
    {"long double", [](HandBuiltTypes &t) { return t.primitive(DDS_TK_LONGDOUBLE); }, 0, 16, 16, 0},
    {"string<10>", [](HandBuiltTypes &t) { return t.string(10); }, 0, 15, 5, 0},
    {"wstring<10>", [](HandBuiltTypes &t) { return t.string(10, true); }, 0, 48, 8, 0},
    {"unsigned short[3] at offset 1", [](HandBuiltTypes &t) { return t.array(t.primitive(DDS_TK_USHORT), {3}); }, 1, 7,
     7, 0},
    {"sequence<double, 0>", [](HandBuiltTypes &t) { return t.sequence(t.primitive(DDS_TK_DOUBLE), 0); }, 0, 4, 4, 0},
    {"sequence<double, 2>", [](HandBuiltTypes &t) { return t.sequence(t.primitive(DDS_TK_DOUBLE), 2); }, 0, 24, 4, 0},
    {"raw<100>", [](HandBuiltTypes &t) { return t.raw(100); }, 3, 100, 0, 0},
    {"final {long; optional long}", [](HandBuiltTypes &t) { return longAndOptionalLong(t, 0); }, 0, 20, 8, 0},
    {"mutable {long; optional long}", [](HandBuiltTypes &t) { return longAndOptionalLong(t, 2); }, 0, 44, 8, 12},
    {"mutable {key long}",
     [](HandBuiltTypes &t) {
         return t.structure("K", 2, {{"k", t.primitive(DDS_TK_LONG), KEY}});
     },
     0, 28, 8, 28},
    {"alias of final {key octet; double}",
     [](HandBuiltTypes &t) {
         return t.alias(
             "A", t.structure("K", 0, {{"k", t.primitive(DDS_TK_OCTET), KEY}, {"d", t.primitive(DDS_TK_DOUBLE)}}));
     },
     0, 16, 16, 1},
    /* The maximum is the discriminator and the largest member; the minimum the smallest. */
    {"final union (long) {octet; double}",
     [](HandBuiltTypes &t) {
         return t.unionType(
             "U", 0, t.primitive(DDS_TK_LONG), -1,
             {{"o", t.primitive(DDS_TK_OCTET), 2, -1, {1}}, {"d", t.primitive(DDS_TK_DOUBLE), 2, -1, {2}}});
     },
     0, 16, 5, 0},
    /*
     * Mutable: the maximum puts a long header before the discriminator and the
     * selected member and ends with a third; the minimum puts a short header
     * before the discriminator, takes the smallest member and ends with a short one.
     */
    {"mutable union (long) {octet; double}",
     [](HandBuiltTypes &t) {
         return t.unionType(
             "U", 2, t.primitive(DDS_TK_LONG), -1,
             {{"o", t.primitive(DDS_TK_OCTET), 2, -1, {1}}, {"d", t.primitive(DDS_TK_DOUBLE), 2, -1, {2}}});
     },
     0, 48, 16, 0},
    /*
     * Sparse entries: a 4-byte header before each member at its largest, and a
     * 2-byte end; the minimum counts required members only, still at their largest.
     */
    {"sparse {long; optional double; string<8>}",
     [](HandBuiltTypes &t) {
         return t.structure("Sp", 1,
                            {{"first", t.primitive(DDS_TK_LONG)},
                             {"second", t.primitive(DDS_TK_DOUBLE), OPTIONAL},
                             {"s", t.string(8)}},
                            DDS_TK_SPARSE, &QELCdrTypeCode_g_null);
     },
     0, 42, 30, 0},
    /* A keyed struct used as a key counts only its own key members toward the key. */
    {"final {key final {key long; double}; double}",
     [](HandBuiltTypes &t) {
         DDS_TypeCode *inner =
             t.structure("In", 0, {{"k", t.primitive(DDS_TK_LONG), KEY}, {"x", t.primitive(DDS_TK_DOUBLE)}});
         return t.structure("Out", 0, {{"in", inner, KEY}, {"d", t.primitive(DDS_TK_DOUBLE)}});
     },
     0, 24, 24, 4},
    {"mutable {key final {key long; double}; double}",
     [](HandBuiltTypes &t) {
         DDS_TypeCode *inner =
             t.structure("In", 0, {{"k", t.primitive(DDS_TK_LONG), KEY}, {"x", t.primitive(DDS_TK_DOUBLE)}});
         return t.structure("Out", 2, {{"in", inner, KEY}, {"d", t.primitive(DDS_TK_DOUBLE)}});
     },
     0, 60, 40, 28},
    /* A value type's base members come first, and its own members align after them. */
    {"value {double} with base {long}",
     [](HandBuiltTypes &t) {
         return t.value("Derived", 0, t.value("Base", 0, nullptr, {{"a", t.primitive(DDS_TK_LONG)}}),
                        {{"d", t.primitive(DDS_TK_DOUBLE)}});
     },
     0, 16, 16, 0},
    {"array of 3 final {octet; long}",
     [](HandBuiltTypes &t) {
         return t.array(t.structure("E", 0, {{"o", t.primitive(DDS_TK_OCTET)}, {"l", t.primitive(DDS_TK_LONG)}}), {3});
     },
     1, 23, 23, 0},
};

TEST(TypeCodeSerializedSize, BoundsOfTheTypeZoo)
{
    for (const SizeCase &c : SIZE_CASES) {
        SCOPED_TRACE(c.what);
        HandBuiltTypes t;
        DDS_TypeCode *tc = c.type(t);
        EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(tc, 0, 0, c.offset), c.max);
        EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(tc, 0, 1, c.offset, 0, 0), c.min);
        EXPECT_EQ(DDS_TypeCode_get_type_serialized_key_max_size(tc, 0, 1, c.offset), c.keyMax);
        /*
         * The serialized form answers as the plain one, in both byte orders,
         * where it keeps what the sizes depend on: it has no raw kinds and
         * drops optional flags.
         */
        bool comparable =
            (tc->kind & QEL_CDR_TYPECODE_KIND_MASK) != DDS_TK_RAW && !DDS_TypeCode_has_optional_members(tc, nullptr);
        for (uint8_t little : {0, 1}) {
            if (!comparable) {
                break;
            }
            std::vector<unsigned char> bytes = serializeTypeCode(tc, little);
            ASSERT_FALSE(bytes.empty());
            SerializedTypeCode serialized(bytes);
            EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(serialized.get(), 0, 0, c.offset), c.max);
            EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(serialized.get(), 0, 1, c.offset, 0, 0), c.min);
        }
    }
}

TEST(TypeCodeSerializedSize, EncapsulationHeaderCountsOnlyForKnownIdentifiers)
{
    HandBuiltTypes t;
    DDS_TypeCode *tc = t.string(10);
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(tc, 1, 1, 0), 19u);
    /* The header is aligned to 2 from the offset; the type then starts at 0. */
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(tc, 1, 1, 1), 20u);
    for (uint16_t id : {4, 5, 12, 0xFFFF}) {
        EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(tc, 1, id, 0), 0u) << id;
    }
    /* A raw type is its bound, without any header. */
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(t.raw(100), 1, 1, 0), 100u);
}

TEST(TypeCodeSerializedSize, SizesBeyondThirtyTwoBitsSaturate)
{
    HandBuiltTypes t;
    DDS_TypeCode *strings = t.array(t.string(0x7FFFFFFE), {4});
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(strings, 0, 0, 0), 0xFFFFFFFFu);
    DDS_TypeCode *huge = t.array(t.primitive(DDS_TK_DOUBLE), {65536, 65536});
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(huge, 0, 0, 0), 0xFFFFFFFFu);
    /* Through the element walker, and inside a struct that adds more after it. */
    DDS_TypeCode *element = t.structure("E", 0, {{"o", t.primitive(DDS_TK_OCTET)}, {"l", t.primitive(DDS_TK_LONG)}});
    DDS_TypeCode *outer = t.structure("O", 2, {{"a", t.array(element, {65536, 65536})}, {"b", strings}});
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(outer, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(t.array(element, {65536, 65536}), 0, 1, 0, 0, 0), 0xFFFFFFFFu);
    /* Just below the limit stays exact. */
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(t.string(0xFFFFFFFAu - 1), 0, 0, 0), 0xFFFFFFFEu);
}

TEST(TypeCodeSerializedSize, AFailureInsideANestedTypeFailsTheWholeCall)
{
    HandBuiltTypes t;
    /* A union without members cannot be sized: member 0 cannot be read. */
    DDS_TypeCode *empty = t.unionType("Empty", 0, t.primitive(DDS_TK_LONG), -1, {});
    DDS_TypeCode *outer = t.structure("O", 0, {{"a", t.primitive(DDS_TK_LONG)}, {"u", empty}});
    Capture capture;
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(outer, 0, 0, 0), 0u);
    EXPECT_TRUE(capture.contains("DDS_TypeCodeSupport_get_type_serialized_max_size:typecode error 7 on member_type"))
        << capture.output();
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(outer, 0, 1, 0, 0, 0), 0u);
    DDS_TypeCode *keyed = t.structure("K", 0, {{"k", outer, KEY}});
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_key_max_size(keyed, 0, 1, 0), 0u);
    /* The same inside an array of many elements. */
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(t.array(outer, {1000}), 0, 0, 0), 0u);
    capture.clear();
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(nullptr, 0, 0, 0), 0u);
    EXPECT_TRUE(capture.contains("typecode error 3 on kind"));
    capture.clear();
    EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(t.primitive(DDS_TK_NULL), 0, 0, 0), 0u);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: unexpected type"));
}

/* Arrays of constructed elements are extrapolated once the start offset modulo 8 repeats. */
TEST(TypeCodeSerializedSize, ElementWalkerMatchesAnElementByElementSum)
{
    HandBuiltTypes t;
    DDS_TypeCode *element =
        t.structure("E", 0, {{"o", t.primitive(DDS_TK_OCTET)}, {"d", t.primitive(DDS_TK_DOUBLE)}, {"s", t.string(3)}});
    for (uint32_t count : {1u, 2u, 7u, 8u, 9u, 1000u, 1001u}) {
        for (uint32_t offset = 0; offset < 8; ++offset) {
            uint64_t sum = 0;
            for (uint32_t i = 0; i < count; ++i) {
                sum += DDS_TypeCodeSupport_get_type_serialized_max_size(element, 0, 0, offset + (uint32_t)sum);
            }
            DDS_TypeCode *array = t.array(element, {count});
            EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(array, 0, 0, offset), sum)
                << count << " at " << offset;
        }
    }
}

TEST(TypeCodeSerializedSize, MinimumModes)
{
    HandBuiltTypes t;
    DDS_TypeCode *s = longAndOptionalLong(t, 2);
    /* Headerless: the members' own minimum sizes only. */
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(s, 0, 1, 0, 0, 1), 8u);
    /* A member id above 0x3F00 needs the long header. */
    DDS_TypeCode *farId = t.structure("F", 2, {{"a", t.primitive(DDS_TK_LONG), 2, 0x4000}});
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(farId, 0, 1, 0, 0, 0), 16u);
    EXPECT_TRUE(DDS_TypeCode_member_needs_extended_header(DDS_TK_STRUCT, 1));
    EXPECT_TRUE(DDS_TypeCode_member_needs_extended_header(DDS_TK_LONG, 0x3F01));
    EXPECT_FALSE(DDS_TypeCode_member_needs_extended_header(DDS_TK_ENUM, 0x3F00));
    /* Initial-sample mode sizes the default member; otherwise the smallest member counts. */
    DDS_TypeCode *u =
        t.unionType("U", 0, t.primitive(DDS_TK_LONG), 1,
                    {{"o", t.primitive(DDS_TK_OCTET), 2, -1, {1}}, {"d", t.primitive(DDS_TK_DOUBLE), 2, -1, {2}}});
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(u, 0, 1, 0, 1, 0), 16u);
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(u, 0, 1, 0, 0, 0), 5u);
    EXPECT_EQ(DDS_TypeCode_get_element_initial_size(u, 0, 1, 0), 16u);
    EXPECT_EQ(DDS_TypeCode_get_element_min_size(u, 0, 1, 0), 5u);
    /*
     * A mutable union's initial sample: a short header and the discriminator,
     * then the default member behind its own header (long for a non-primitive member).
     */
    DDS_TypeCode *mutableUnion =
        t.unionType("M", 2, t.primitive(DDS_TK_LONG), 1,
                    {{"o", t.primitive(DDS_TK_OCTET), 2, -1, {1}},
                     {"s", t.structure("In", 0, {{"x", t.primitive(DDS_TK_SHORT)}}), 2, -1, {2}}});
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(mutableUnion, 0, 1, 0, 1, 0), 4u + 4 + 12 + 2);
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(mutableUnion, 0, 1, 1, 1, 0), 3u + 4 + 4 + 12 + 2);
    mutableUnion->defaultIndex = -1;
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(mutableUnion, 0, 1, 0, 1, 0), 4u + 4 + 4 + 1);
    /* Headerless, it is sized as a final one. */
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(mutableUnion, 0, 1, 0, 1, 1), 4u + 1);
    /* Arrays of strings count empty strings. */
    EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(t.array(t.string(50), {3}), 0, 1, 0, 0, 0),
              4u + 1 + 3 + 4 + 1 + 3 + 4 + 1);
}

/* Written with the CDR stream: a final struct filled to every bound takes exactly the maximum, an empty one the minimum. */
TEST(TypeCodeSerializedSize, MatchesWhatTheCdrStreamWrites)
{
    HandBuiltTypes t;
    DDS_TypeCode *tc = t.structure("W", 0,
                                   {{"o", t.primitive(DDS_TK_OCTET)},
                                    {"s", t.string(10)},
                                    {"q", t.sequence(t.primitive(DDS_TK_DOUBLE), 2)},
                                    {"l", t.primitive(DDS_TK_LONG)}});
    std::vector<char> buffer(256, 0);
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full" : "empty");
        QELCdrStream stream;
        QELCdrStream_init(&stream);
        QELCdrStream_setBuffer(&stream, buffer.data(), (int32_t)buffer.size());
        uint8_t octet = 7;
        int32_t value = 9;
        double doubles[2] = {1.5, 2.5};
        ASSERT_TRUE(QELCdrStream_serializePrimitiveArray(&stream, &octet, 1, QEL_CDR_PRIMITIVE_OCTET));
        ASSERT_TRUE(QELCdrStream_serializeString(&stream, full ? "0123456789" : "", 11));
        ASSERT_TRUE(
            QELCdrStream_serializePrimitiveSequence(&stream, doubles, full ? 2 : 0, 2, QEL_CDR_PRIMITIVE_DOUBLE));
        ASSERT_TRUE(QELCdrStream_serializePrimitiveArray(&stream, &value, 1, QEL_CDR_PRIMITIVE_LONG));
        uint32_t written = (uint32_t)QELCdrStream_getCurrentPositionOffset(&stream);
        if (full) {
            EXPECT_EQ(DDS_TypeCodeSupport_get_type_serialized_max_size(tc, 0, 0, 0), written);
        } else {
            EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(tc, 0, 1, 0, 1, 0), written);
        }
    }
}

/* The CDR layer's default sample of a final type without optional members is the initial minimum. */
TEST(TypeCodeSerializedSize, InitialMinimumIsTheDefaultSample)
{
    HandBuiltTypes t;
    DDS_TypeCode *inner = t.structure("I", 0, {{"c", t.primitive(DDS_TK_CHAR)}, {"w", t.string(4, true)}});
    DDS_TypeCode *types[] = {
        t.structure("A", 0,
                    {{"a", t.primitive(DDS_TK_OCTET)}, {"b", t.primitive(DDS_TK_LONGLONG)}, {"c", t.string(9)}}),
        t.structure("B", 0,
                    {{"i", t.array(inner, {5})}, {"q", t.sequence(inner, 3)}, {"d", t.primitive(DDS_TK_DOUBLE)}}),
        t.unionType("U", 0, t.primitive(DDS_TK_SHORT), 1,
                    {{"x", t.primitive(DDS_TK_OCTET), 2, -1, {1}}, {"y", inner, 2, -1, {2, 3}}}),
    };
    for (DDS_TypeCode *tc : types) {
        for (uint32_t offset : {0u, 3u}) {
            uint32_t counted = offset;
            ASSERT_TRUE(QELCdrTypeCode_serializeDefaultSample(tc, QEL_FALSE, &counted, nullptr));
            EXPECT_EQ(DDS_TypeCode_get_type_serialized_min_size(tc, 0, 1, offset, 1, 0), counted - offset)
                << tc->name << " at " << offset;
        }
    }
}

} // namespace

} // namespace type_code_serialized_size_test
