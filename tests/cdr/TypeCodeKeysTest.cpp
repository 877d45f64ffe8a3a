#include <gtest/gtest.h>

#include "StreamTestSupport.h"
#include "TypeCodeBuilder.h"
#include "cdr/TypeCode.h"

TEST(CdrTypeCodeKeys, KeysAreFoundInTheTypeOrItsBasesThroughAliases)
{
    QELCdrTypeCode *keyed = tcNew(DDS_TK_VALUE, "Keyed");
    keyed->contentType = &QELCdrTypeCode_g_null;
    tcAddMember(keyed, "k", tcPrimitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_KEY);
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "Derived");
    derived->contentType = keyed;
    tcAddMember(derived, "v", tcPrimitive(DDS_TK_LONG));
    QELCdrTypeCode *alias = tcNew(DDS_TK_ALIAS, "A");
    alias->contentType = derived;
    QELCdrTypeCode *plain = tcNew(DDS_TK_STRUCT, "Plain");
    tcAddMember(plain, "v", tcPrimitive(DDS_TK_LONG));
    QELBool hasKey = 0;
    ASSERT_TRUE(QELCdrTypeCode_hasKeyMembers(alias, &hasKey));
    EXPECT_TRUE(hasKey);
    ASSERT_TRUE(QELCdrTypeCode_hasKeyMembers(plain, &hasKey));
    EXPECT_FALSE(hasKey);
    SerializedTypeCode serialized(tcSerialize(alias, 0));
    ASSERT_TRUE(QELCdrTypeCode_hasKeyMembers(serialized.get(), &hasKey));
    EXPECT_TRUE(hasKey);
    QELCdrTypeCode_delete(alias);
    QELCdrTypeCode_delete(plain);
}

TEST(CdrTypeCodeKeys, UnionDefaultDiscriminator)
{
    struct Case {
        std::vector<std::vector<int32_t>> labels;
        int32_t defaultIndex;
        int32_t discriminator;
        uint32_t member;
    } cases[] = {
        {{{1}, {2, 3}, {QEL_CDR_TYPECODE_DEFAULT_LABEL}}, 2, 0, 2},
        {{{0}, {1}, {QEL_CDR_TYPECODE_DEFAULT_LABEL}}, 2, 2, 2},
        {{{4}, {1, 7}}, -1, 1, 1},
        {{{-3}, {1}}, -1, -3, 0},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
        u->contentType = tcPrimitive(DDS_TK_LONG);
        u->defaultIndex = c.defaultIndex;
        for (size_t i = 0; i < c.labels.size(); ++i) {
            QELCdrTypeCodeMember *m = tcAddMember(u, "m", tcPrimitive(i == 1 ? DDS_TK_SHORT : DDS_TK_LONG), 0,
                                                  (int32_t)(10 + i));
            m->labelCount = (uint32_t)c.labels[i].size();
            if (m->labelCount == 1) {
                m->label = c.labels[i][0];
            } else {
                QELOsapiHeap_allocateArray(&m->labels, m->labelCount, int32_t);
                for (uint32_t j = 0; j < m->labelCount; ++j) m->labels[j] = c.labels[i][j];
            }
        }
        for (int form = 0; form < 2; ++form) {
            SerializedTypeCode serialized(tcSerialize(u, 1));
            const QELCdrTypeCode *tc = form == 0 ? u : serialized.get();
            QELCdrTypeCode *type = nullptr;
            int32_t discriminator = 99, id = 0;
            ASSERT_TRUE(QELCdrTypeCode_getUnionDefaultDiscriminator(tc, &type, &discriminator, &id));
            EXPECT_EQ(discriminator, c.discriminator);
            EXPECT_EQ(id, form == 0 ? (int32_t)(10 + c.member) : (int32_t)c.member + 1);
            DDS_TCKind kind = 0;
            ASSERT_TRUE(QELCdrTypeCode_getKind(type, &kind));
            EXPECT_EQ(kind, c.member == 1 ? DDS_TK_SHORT : DDS_TK_LONG);
        }
        QELCdrTypeCode_delete(u);
    }
    QELCdrTypeCode *empty = tcNew(DDS_TK_UNION, "E");
    empty->contentType = tcPrimitive(DDS_TK_LONG);
    int32_t discriminator = 0;
    EXPECT_FALSE(QELCdrTypeCode_getUnionDefaultDiscriminator(empty, nullptr, &discriminator, nullptr));
    QELCdrTypeCode_delete(empty);
}

TEST(CdrTypeCodeKeys, EnumerationDiscriminatorTakesTheFirstUnusedEnumerator)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "A", nullptr)->ordinal = 0;
    tcAddMember(e, "B", nullptr)->ordinal = 1;
    tcAddMember(e, "C", nullptr)->ordinal = 2;
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = e;
    u->defaultIndex = 2;
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {0});
    tcSetLabels(tcAddMember(u, "b", tcPrimitive(DDS_TK_LONG), 0, 2), {1});
    tcSetLabels(tcAddMember(u, "c", tcPrimitive(DDS_TK_OCTET), 0, 3), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    int32_t discriminator = 0;
    ASSERT_TRUE(QELCdrTypeCode_getUnionDefaultDiscriminator(u, nullptr, &discriminator, nullptr));
    EXPECT_EQ(discriminator, 2);
    QELCdrTypeCode_delete(u);
}

TEST(CdrTypeCodeKeys, PlainCdrCompatibility)
{
    struct Case {
        uint32_t kindWord;
        std::vector<int32_t> ids;
        uint8_t lastFlags;
        bool compatible;
    } cases[] = {
        {DDS_TK_STRUCT, {0, 1, 3}, QEL_CDR_TYPECODE_MEMBER_REQUIRED, false},
        {DDS_TK_STRUCT, {0, 1, 2}, QEL_CDR_TYPECODE_MEMBER_REQUIRED, true},
        {DDS_TK_STRUCT, {0, 1, 2}, 0, false},
        {DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, {0, 1, 2}, QEL_CDR_TYPECODE_MEMBER_REQUIRED, false},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *s = tcNew(c.kindWord, "S");
        for (size_t i = 0; i < c.ids.size(); ++i) {
            tcAddMember(s, "m", tcPrimitive(DDS_TK_LONG),
                        i + 1 == c.ids.size() ? c.lastFlags : QEL_CDR_TYPECODE_MEMBER_REQUIRED, c.ids[i]);
        }
        QELBool compatible = 9;
        ASSERT_TRUE(QELCdrTypeCode_isPlainCdrCompatible(s, &compatible));
        EXPECT_EQ(compatible != 0, c.compatible);
        QELCdrTypeCode *sequence = tcBounded(DDS_TK_SEQUENCE, 3, s);
        ASSERT_TRUE(QELCdrTypeCode_isPlainCdrCompatible(sequence, &compatible));
        EXPECT_EQ(compatible != 0, c.compatible);
        QELCdrTypeCode_delete(sequence);
    }
}

TEST(CdrTypeCodeKeys, ExtendedMemberHeaderRule)
{
    EXPECT_FALSE(QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TK_LONG, 5));
    EXPECT_TRUE(QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TK_LONG, 0x3F01));
    EXPECT_TRUE(QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TK_STRING, 5));
    EXPECT_FALSE(QELCdrTypeCode_requiresExtendedMemberHeader(DDS_TK_ENUM, 0x3F00));
}

TEST(CdrTypeCodeKeys, EnumerationDiscriminatorWithEveryOrdinalUsedTakesTheSmallestLabel)
{
    QELCdrTypeCode *e = tcNew(DDS_TK_ENUM, "E");
    tcAddMember(e, "A", nullptr)->ordinal = 0;
    tcAddMember(e, "B", nullptr)->ordinal = 1;
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = e;
    u->defaultIndex = 2;
    tcSetLabels(tcAddMember(u, "a", tcPrimitive(DDS_TK_LONG), 0, 1), {1});
    tcSetLabels(tcAddMember(u, "b", tcPrimitive(DDS_TK_SHORT), 0, 2), {0});
    tcSetLabels(tcAddMember(u, "c", tcPrimitive(DDS_TK_OCTET), 0, 3), {QEL_CDR_TYPECODE_DEFAULT_LABEL});
    QELCdrTypeCode *type = nullptr;
    int32_t discriminator = 7, id = 0;
    ASSERT_TRUE(QELCdrTypeCode_getUnionDefaultDiscriminator(u, &type, &discriminator, &id));
    EXPECT_EQ(discriminator, 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(type, tcPrimitive(DDS_TK_SHORT));
    /* A default index past the members cannot be resolved. */
    u->defaultIndex = 3;
    EXPECT_FALSE(QELCdrTypeCode_getUnionDefaultDiscriminator(u, &type, &discriminator, &id));
    u->defaultIndex = 2;
    QELCdrTypeCode_delete(u);
}

namespace {

QELCdrTypeCode *withMembers(QELCdrTypeCode *tc, std::initializer_list<int32_t> ids, uint8_t flags = 1)
{
    for (int32_t id : ids) {
        QELCdrTypeCodeMember *m = tcAddMember(tc, "m", tcPrimitive(DDS_TK_LONG), flags, id);
        if ((tc->kind & QEL_CDR_TYPECODE_KIND_MASK) == DDS_TK_UNION) {
            tcSetLabels(m, {id});
        }
    }
    return tc;
}

QELCdrTypeCode *unionOf(std::initializer_list<int32_t> ids, uint8_t flags = 1)
{
    QELCdrTypeCode *u = tcNew(DDS_TK_UNION, "U");
    u->contentType = tcPrimitive(DDS_TK_LONG);
    return withMembers(u, ids, flags);
}

/* A value type with ids on top of a base holding ids 0 and 1 (behind an alias when asked). */
QELCdrTypeCode *derivedOf(std::initializer_list<int32_t> ids, uint32_t baseKindWord, bool aliasedBase)
{
    QELCdrTypeCode *base = withMembers(tcNew(baseKindWord, "B"), {0, 1});
    base->contentType = &QELCdrTypeCode_g_null;
    QELCdrTypeCode *derived = tcNew(DDS_TK_VALUE, "D");
    if (aliasedBase) {
        derived->contentType = tcNew(DDS_TK_ALIAS, "A");
        derived->contentType->contentType = base;
    } else {
        derived->contentType = base;
    }
    return withMembers(derived, ids);
}

} // namespace

TEST(CdrTypeCodeKeys, PlainCdrCompatibilityOfUnionsValueTypesAndMemberTypes)
{
    struct Case {
        const char *what;
        QELCdrTypeCode *(*make)();
        bool compatible;
    } cases[] = {
        {"union ids start after 0",
         [] {
             return unionOf({1, 2});
         },
         true},
        {"union id jumps", [] { return unionOf({2}); }, false},
        {"union members need not be required",
         [] {
             return unionOf({0, 1}, 0);
         },
         true},
        {"value ids follow the base", [] { return derivedOf({2}, DDS_TK_VALUE, false); }, true},
        {"value id jumps over the base", [] { return derivedOf({3}, DDS_TK_VALUE, false); }, false},
        {"aliased base", [] { return derivedOf({2}, DDS_TK_VALUE, true); }, true},
        {"mutable base", [] { return derivedOf({2}, DDS_TK_VALUE | QEL_CDR_TYPECODE_FLAG_MUTABLE, false); }, false},
        {"mutable member type",
         [] {
             QELCdrTypeCode *s = tcNew(DDS_TK_STRUCT, "S");
             tcAddMember(s, "m", withMembers(tcNew(DDS_TK_STRUCT | QEL_CDR_TYPECODE_FLAG_MUTABLE, "M"), {0}));
             return s;
         },
         false},
    };
    for (const Case &c : cases) {
        QELCdrTypeCode *tc = c.make();
        QELBool compatible = 9;
        ASSERT_TRUE(QELCdrTypeCode_isPlainCdrCompatible(tc, &compatible)) << c.what;
        EXPECT_EQ(compatible != 0, c.compatible) << c.what;
        QELCdrTypeCode_delete(tc);
    }
}
