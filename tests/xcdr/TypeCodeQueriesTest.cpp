#include <gtest/gtest.h>

#include "cdr/TypeCodeBuilder.h"
#include "xcdr/TypeCodeQueries.h"

TEST(TypeCodeQueries, ArrayElementCount)
{
    QELCdrTypeCode *huge = tcArray({65536, 65536, 2}, tcPrimitive(DDS_TK_OCTET));
    EXPECT_EQ(QELXCdrTypeCode_getArrayElementCount(huge), 0u);
    QELCdrTypeCode *cube = tcArray({3, 4, 5}, tcPrimitive(DDS_TK_OCTET));
    EXPECT_EQ(QELXCdrTypeCode_getArrayElementCount(cube), 60u);
    QELCdrTypeCode *single = tcArray({7}, tcPrimitive(DDS_TK_OCTET));
    EXPECT_EQ(QELXCdrTypeCode_getArrayElementCount(single), 7u);
    QELCdrTypeCode *none = tcNew(DDS_TK_ARRAY);
    EXPECT_EQ(QELXCdrTypeCode_getArrayElementCount(none), 1u);
    for (QELCdrTypeCode *t : {huge, cube, single, none}) QELCdrTypeCode_delete(t);
}

TEST(TypeCodeQueries, Extensibility)
{
    QELCdrTypeCode *mutableStruct = tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M");
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "A");
    alias->contentType = mutableStruct;
    QELCdrTypeCode *finalUnion = tcNew(DDS_TK_UNION | QEL_CDR_TYPECODE_FLAG_FINAL | QEL_CDR_TYPECODE_FLAG_MUTABLE);
    QELCdrTypeCode *appendable = tcNew(DDS_TK_VALUE);
    QELCdrTypeCode *string = tcBounded(DDS_TK_STRING, 5);
    EXPECT_EQ(QELXCdrTypeCode_getExtensibility(alias), 2);
    EXPECT_EQ(QELXCdrTypeCode_getExtensibility(string), 2);
    EXPECT_EQ(QELXCdrTypeCode_getExtensibility(tcPrimitive(DDS_TK_LONG)), 0);
    EXPECT_EQ(QELXCdrTypeCode_getExtensibility(finalUnion), 0);
    EXPECT_EQ(QELXCdrTypeCode_getExtensibility(appendable), 1);
    for (QELCdrTypeCode *t : {alias, finalUnion, appendable, string}) /* deleting the alias deletes its content */ QELCdrTypeCode_delete(t);
}

TEST(TypeCodeQueries, DefaultDiscriminator)
{
    QELCdrTypeCode *withDefault = tcNew(DDS_TK_UNION, "U");
    withDefault->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(withDefault, "a", tcPrimitive(DDS_TK_LONG)), {0, 1});
    tcSetLabels(tcAddMember(withDefault, "b", tcPrimitive(DDS_TK_LONG)), {3});
    tcSetLabels(tcAddMember(withDefault, "d", tcPrimitive(DDS_TK_LONG)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    withDefault->defaultIndex = 2;
    int32_t value = 99;
    EXPECT_TRUE(QELXCdrTypeCode_getDefaultDiscriminator(withDefault, &value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(QELXCdrTypeCode_getLabelCount(withDefault, QEL_FALSE), 3u);
    EXPECT_EQ(QELXCdrTypeCode_getLabelCount(withDefault, QEL_TRUE), 4u);

    QELCdrTypeCode *without = tcNew(DDS_TK_UNION, "V");
    without->contentType = tcPrimitive(DDS_TK_LONG);
    tcSetLabels(tcAddMember(without, "a", tcPrimitive(DDS_TK_LONG)), {5});
    tcSetLabels(tcAddMember(without, "b", tcPrimitive(DDS_TK_LONG)), {-2});
    EXPECT_TRUE(QELXCdrTypeCode_getDefaultDiscriminator(without, &value));
    EXPECT_EQ(value, -2);

    QELCdrTypeCode *empty = tcNew(DDS_TK_UNION, "E");
    empty->contentType = tcPrimitive(DDS_TK_LONG);
    EXPECT_FALSE(QELXCdrTypeCode_getDefaultDiscriminator(empty, &value));

    /* Enumeration discriminator: the first enumerator in declaration order that no label uses. */
    QELCdrTypeCode *color = tcNew(DDS_TK_ENUM, "Color");
    tcAddMember(color, "RED", nullptr)->ordinal = 7;
    tcAddMember(color, "GREEN", nullptr)->ordinal = 2;
    tcAddMember(color, "BLUE", nullptr)->ordinal = 9;
    QELCdrTypeCode *byColor = tcNew(DDS_TK_UNION, "C");
    byColor->contentType = color;
    tcSetLabels(tcAddMember(byColor, "r", tcPrimitive(DDS_TK_LONG)), {7});
    tcSetLabels(tcAddMember(byColor, "d", tcPrimitive(DDS_TK_LONG)), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    byColor->defaultIndex = 1;
    EXPECT_TRUE(QELXCdrTypeCode_getDefaultDiscriminator(byColor, &value));
    EXPECT_EQ(value, 2);
    for (QELCdrTypeCode *t : {withDefault, without, empty, byColor}) QELCdrTypeCode_delete(t);
}

TEST(TypeCodeQueries, KeysAndOptionalMembers)
{
    QELCdrTypeCode *base = tcNew(DDS_TK_VALUE, "B");
    base->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(base, "id", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    derived->contentType = base;
    tcAddMember(derived, "x", tcPrimitive(DDS_TK_LONG), 0);
    tcAddMember(derived, "y", tcPrimitive(DDS_TK_LONG));
    EXPECT_TRUE(QELXCdrTypeCode_hasKey(base));
    EXPECT_TRUE(QELXCdrTypeCode_hasKey(derived));
    EXPECT_TRUE(QELXCdrTypeCode_isOptionalMember(derived, 0));
    EXPECT_FALSE(QELXCdrTypeCode_isOptionalMember(derived, 1));
    EXPECT_FALSE(QELXCdrTypeCode_isOptionalMember(base, 0));
    EXPECT_EQ(QELXCdrTypeCode_getOptionalMemberCount(derived), 1u);
    QELCdrTypeCode *keyedUnion = tcNew(DDS_TK_UNION, "U");
    tcAddMember(keyedUnion, "a", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
    EXPECT_FALSE(QELXCdrTypeCode_hasKey(keyedUnion));
    for (QELCdrTypeCode *t : {derived, keyedUnion}) QELCdrTypeCode_delete(t);
}

TEST(TypeCodeQueries, InitialAlignmentAndAliases)
{
    QELCdrTypeCode *nested = tcNew(DDS_TK_STRUCT, "N");
    tcAddMember(nested, "d", tcPrimitive(DDS_TK_DOUBLE));
    QELCdrTypeCode *outer = tcNew(DDS_TK_STRUCT, "O");
    QELCdrTypeCode *emptyStruct = tcNew(DDS_TK_STRUCT, "E");
    tcAddMember(outer, "e", emptyStruct);
    tcAddMember(outer, "n", nested);
    int32_t alignment = 0;
    EXPECT_TRUE(QELXCdrTypeCode_getInitialAlignment(outer, &alignment, QEL_FALSE));
    EXPECT_EQ(alignment, 8);
    EXPECT_TRUE(QELXCdrTypeCode_getInitialAlignment(outer, &alignment, QEL_TRUE));
    EXPECT_EQ(alignment, 4);
    EXPECT_FALSE(QELXCdrTypeCode_getInitialAlignment(emptyStruct, &alignment, QEL_TRUE));
    EXPECT_EQ(alignment, -1);

    QELCdrTypeCode *pointerAlias = tcNew(DDS_TK_ALIAS, "P");
    pointerAlias->contentType = nested;
    pointerAlias->isPointer = 1;
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "A");
    alias->contentType = pointerAlias;
    EXPECT_EQ(QELXCdrTypeCode_resolveAlias(alias), nested);
    EXPECT_EQ(QELXCdrTypeCode_resolveAliasKeepPointer(alias, QEL_TRUE), pointerAlias);
    pointerAlias->contentType = nullptr; /* outer owns it */
    QELCdrTypeCode_delete(alias);
    QELCdrTypeCode_delete(outer);
}

TEST(TypeCodeQueries, NonZeroDefaultReadInTheMemberWidth)
{
    QELCdrTypeCode *type = tcNew(DDS_TK_STRUCT, "S");
    tcAddMember(type, "s", tcPrimitive(DDS_TK_SHORT));
    tcAddMember(type, "o", tcPrimitive(DDS_TK_OCTET));
    QELCdrTypeCodeMember *s = &type->members[0]; /* adding a member moves the array */
    QELCdrTypeCodeMember *o = &type->members[1];
    EXPECT_FALSE(QELXCdrTypeCodeMember_hasNonZeroDefault(s));
    s->annotations.defaultValue.kind = DDS_TK_SHORT;
    s->annotations.defaultValue.value.unsignedLongLongValue = 0x10000; /* zero in 16 bits */
    EXPECT_FALSE(QELXCdrTypeCodeMember_hasNonZeroDefault(s));
    s->annotations.defaultValue.value.shortValue = -1;
    EXPECT_TRUE(QELXCdrTypeCodeMember_hasNonZeroDefault(s));
    o->annotations.defaultValue.kind = DDS_TK_OCTET;
    o->annotations.defaultValue.value.octetValue = 3;
    EXPECT_TRUE(QELXCdrTypeCodeMember_hasNonZeroDefault(o));
    QELCdrTypeCode_delete(type);
}
