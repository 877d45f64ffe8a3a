#include <gtest/gtest.h>

#include "HandBuiltTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/typecode/TypeCodeSizes.h"
#include "log/Log.h"
#include "support/ModuleLogCapture.h"

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;
const uint8_t OPTIONAL = 0;
const uint8_t KEY = QEL_CDR_TYPECODE_MEMBER_KEY;

TEST(TypeCodeProperties, Alignment)
{
    HandBuiltTypes t;
    /* Only the first member of a struct counts. */
    EXPECT_EQ(DDS_TypeCode_get_alignment(
                  t.structure("S", 1, {{"o", t.primitive(DDS_TK_OCTET)}, {"d", t.primitive(DDS_TK_DOUBLE)}})),
              1);
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.alias("A", t.array(t.primitive(DDS_TK_ULONGLONG), {4}))), 8);
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.primitive(DDS_TK_WCHAR)), 4);
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.value("V", 1, nullptr, {})), -1);
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.sequence(t.primitive(DDS_TK_DOUBLE), 3)), 4);
    EXPECT_EQ(DDS_TypeCode_get_alignment(
                  t.unionType("U", 1, t.primitive(DDS_TK_SHORT), -1, {{"d", t.primitive(DDS_TK_DOUBLE), 2, -1, {1}}})),
              2);
    /* A value type whose base has members aligns as its base. */
    DDS_TypeCode *base = t.value("B", 1, nullptr, {{"c", t.primitive(DDS_TK_CHAR)}});
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.value("D", 1, base, {{"l", t.primitive(DDS_TK_LONG)}})), 1);
    Capture capture;
    EXPECT_EQ(DDS_TypeCode_get_alignment(t.structure("Empty", 1, {})), 0);
    EXPECT_TRUE(capture.contains("typecode error 7 on member_type")) << capture.output();
}

TEST(TypeCodeProperties, KeyedRawAndTotalMemberCount)
{
    HandBuiltTypes t;
    DDS_TypeCode *keyed = t.structure("K", 1, {{"k", t.primitive(DDS_TK_LONG), KEY}});
    EXPECT_TRUE(DDS_TypeCode_is_type_keyed(t.alias("A", keyed)));
    EXPECT_TRUE(DDS_TypeCode_is_type_keyed(t.raw(8, true)));
    EXPECT_FALSE(DDS_TypeCode_is_type_keyed(t.raw(8)));
    EXPECT_TRUE(DDS_TypeCode_is_type_raw(t.alias("R", t.raw(8))));
    EXPECT_FALSE(DDS_TypeCode_is_type_raw(keyed));
    DDS_TypeCode *base =
        t.value("B", 1, nullptr, {{"k", t.primitive(DDS_TK_LONG), KEY}, {"x", t.primitive(DDS_TK_LONG)}});
    DDS_TypeCode *derived = t.value("D", 1, base, {{"y", t.primitive(DDS_TK_LONG)}});
    EXPECT_TRUE(DDS_TypeCode_is_type_keyed(derived));
    DDS_TCError error = -1;
    EXPECT_EQ(DDS_TypeCode_total_member_count(derived, &error), 3u);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(DDS_TypeCode_total_member_count(t.primitive(DDS_TK_LONG), &error), 0u);
    EXPECT_EQ(error, 6);
    EXPECT_EQ(DDS_TypeCode_total_member_count(nullptr, &error), 0u);
    EXPECT_EQ(error, 3);
}

TEST(TypeCodeProperties, Unbounded)
{
    HandBuiltTypes t;
    DDS_TypeCode *keyAndText =
        t.structure("S", 1, {{"k", t.primitive(DDS_TK_LONG), KEY}, {"text", t.string(QEL_CDR_TYPECODE_UNBOUNDED)}});
    DDS_TCError error = -1;
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(keyAndText, 0, &error));
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(keyAndText, 1, &error));
    EXPECT_EQ(error, 0);
    /* Without key members the whole type is the key. */
    DDS_TypeCode *unkeyed =
        t.structure("U", 1, {{"q", t.sequence(t.primitive(DDS_TK_LONG), QEL_CDR_TYPECODE_UNBOUNDED)}});
    EXPECT_TRUE(DDS_TypeCode_is_unbounded(unkeyed, 1, &error));
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(t.sequence(t.string(5), 9), 0, &error));
    EXPECT_TRUE(
        DDS_TypeCode_is_unbounded(t.array(t.sequence(t.string(QEL_CDR_TYPECODE_UNBOUNDED), 9), {2}), 0, &error));
    EXPECT_FALSE(DDS_TypeCode_is_unbounded(nullptr, 0, &error));
    EXPECT_EQ(error, 3);
}

TEST(TypeCodeProperties, OptionalMembersAndMutableParts)
{
    HandBuiltTypes t;
    DDS_TCError error = -1;
    /* Union members carry no optional flag of their own. */
    DDS_TypeCode *u =
        t.unionType("U", 1, t.primitive(DDS_TK_LONG), -1, {{"a", t.primitive(DDS_TK_LONG), OPTIONAL, -1, {1}}});
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(u, &error));
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(
        DDS_TypeCode_has_optional_members(t.structure("S", 1, {{"a", t.primitive(DDS_TK_LONG), OPTIONAL}}), &error));
    DDS_TypeCode *nested = t.structure("N", 1, {{"s", t.structure("I", 1, {{"a", t.string(3), OPTIONAL}})}});
    EXPECT_TRUE(DDS_TypeCode_has_optional_members(t.sequence(nested, 4), &error));
    EXPECT_FALSE(DDS_TypeCode_has_optional_members(nullptr, &error));
    EXPECT_EQ(error, 3);

    DDS_TypeCode *mutableInner = t.structure("M", 2, {{"a", t.primitive(DDS_TK_LONG)}});
    EXPECT_TRUE(
        DDS_TypeCode_has_mutabe_aggregation_type(t.structure("O", 0, {{"m", t.alias("A", mutableInner)}}), &error));
    EXPECT_FALSE(DDS_TypeCode_has_mutabe_aggregation_type(t.structure("F", 0, {{"s", t.string(3)}}), &error));
    EXPECT_TRUE(DDS_TypeCode_has_mutabe_aggregation_type(t.value("V", 1, t.value("B", 2, nullptr, {}), {}), &error));
    EXPECT_EQ(error, 0);
}

/* A value type's base is part of the type: its members count for the unbounded, optional and mutable walks. */
TEST(TypeCodeProperties, ValueTypeBasesJoinTheWalks)
{
    HandBuiltTypes t;
    DDS_TCError error = -1;
    DDS_TypeCode *unbounded = t.string(QEL_CDR_TYPECODE_UNBOUNDED);
    DDS_TypeCode *textBase = t.value("TextBase", 1, nullptr, {{"text", unbounded}});
    DDS_TypeCode *keyedTextBase = t.value("KeyedTextBase", 1, nullptr, {{"text", unbounded, KEY}});
    struct Case {
        const char *name;
        DDS_TypeCode *type;
        bool whole;
        bool keyOnly;
    };
    const Case cases[] = {
        /* Unkeyed through and through: the base's text is part of the key. */
        {"unkeyed", t.value("D1", 1, textBase, {{"l", t.primitive(DDS_TK_LONG)}}), true, true},
        /* The derived type's long is the key: the base's non-key text is not. */
        {"derived key", t.value("D2", 1, textBase, {{"k", t.primitive(DDS_TK_LONG), KEY}}), true, false},
        /* The base's key is the text. */
        {"base key", t.value("D3", 1, keyedTextBase, {{"l", t.primitive(DDS_TK_LONG)}}), true, true},
        /* A bounded base leaves the answer to the derived type's members. */
        {"bounded base", t.value("D4", 1, t.value("B4", 1, nullptr, {{"s", t.string(8)}}), {{"l", unbounded}}), true,
         true},
        {"bounded", t.value("D5", 1, t.value("B5", 1, nullptr, {{"s", t.string(8)}}), {}), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DDS_TypeCode_is_unbounded(c.type, 0, &error) != 0, c.whole);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(DDS_TypeCode_is_unbounded(c.type, 1, &error) != 0, c.keyOnly);
        EXPECT_EQ(error, 0);
    }

    DDS_TypeCode *optionalBase = t.value("OB", 1, nullptr, {{"o", t.primitive(DDS_TK_LONG), OPTIONAL}});
    EXPECT_TRUE(DDS_TypeCode_has_optional_members(t.value("OD", 1, optionalBase, {}), &error));
    EXPECT_FALSE(
        DDS_TypeCode_has_optional_members(t.value("PD", 1, textBase, {{"l", t.primitive(DDS_TK_LONG)}}), &error));
    EXPECT_EQ(error, 0);

    /* A mutable type reached through a sequence, an array or a value type's base. */
    DDS_TypeCode *mutableInner = t.structure("M", 2, {{"a", t.primitive(DDS_TK_LONG)}});
    EXPECT_TRUE(DDS_TypeCode_has_mutabe_aggregation_type(
        t.structure("Q", 0, {{"q", t.sequence(mutableInner, QEL_CDR_TYPECODE_UNBOUNDED)}}), &error));
    EXPECT_TRUE(
        DDS_TypeCode_has_mutabe_aggregation_type(t.structure("R", 0, {{"r", t.array(mutableInner, {3})}}), &error));
    DDS_TypeCode *mutableHolder = t.value("H", 0, nullptr, {{"m", mutableInner}});
    EXPECT_TRUE(DDS_TypeCode_has_mutabe_aggregation_type(t.value("HD", 0, mutableHolder, {}), &error));
    EXPECT_FALSE(DDS_TypeCode_has_mutabe_aggregation_type(
        t.value("FD", 0, t.value("FB", 0, nullptr, {{"s", t.sequence(t.primitive(DDS_TK_LONG), 4)}}), {}), &error));
    EXPECT_EQ(error, 0);
}

TEST(TypeCodeProperties, DefaultDiscriminator)
{
    HandBuiltTypes t;
    DDS_TCError error = -1;
    DDS_TypeCode *u =
        t.unionType("U", 1, t.primitive(DDS_TK_LONG), 1,
                    {{"a", t.primitive(DDS_TK_LONG), 2, -1, {0, 1}}, {"b", t.primitive(DDS_TK_OCTET), 2, -1, {5}}});
    /* The default member is selected by a value no label uses. */
    EXPECT_EQ(DDS_TypeCode_get_default_discriminator(u, &error), 2);
    EXPECT_EQ(error, 0);
    DDS_TypeCode_get_default_discriminator(nullptr, &error);
    EXPECT_EQ(error, 3);
}

} // namespace
