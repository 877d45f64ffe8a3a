#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "../../support/ModuleLogCapture.h"
#include "../typecode/HandBuiltTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/sqlfilter/SqlFilterLayoutI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

namespace {

/* The generator's default alignments on this platform: references are pointers. */
const DDS_SqlTypeSupportAlignmentSettings DEFAULTS = {{1, 2, 4, 4, 8, 8, 1, 8}};

using M = HandBuiltTypes::Member;
const uint8_t OPTIONAL = 0;

/* Layout only: member TypeCodes stay as built (the hand-built records are not factory-owned). */
class SqlFilterLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = true;
        unionMap_ = DDS_SqlTypeSupportGlobalUnionMap_new();
    }
    void TearDown() override
    {
        for (DDS_SqlTypeSupport_DynamicTypePlugin *plugin : plugins_) {
            DDS_SqlTypeSupport_delete_dynamic_plugin(plugin);
        }
        for (DDS_SqlTypeSupport_DynamicType *type : types_) {
            DDS_SqlTypeSupport_delete_dynamic_type(type);
        }
        DDS_SqlTypeSupportGlobalUnionMap_delete(unionMap_);
        DDS_SqlTypeSupport_g_pluginDeserialization = saved_;
    }

    DDS_SqlTypeSupport_DynamicTypePlugin *layOut(DDS_TypeCode *tc)
    {
        DDS_SqlTypeSupport_DynamicType *type = DDS_SqlTypeSupport_create_dynamic_type(tc, &DEFAULTS, unionMap_, 1);
        if (type == nullptr) {
            return nullptr;
        }
        types_.push_back(type);
        DDS_SqlTypeSupport_DynamicTypePlugin *plugin = DDS_SqlTypeSupport_create_dynamic_plugin(type, nullptr);
        if (plugin != nullptr) {
            plugins_.push_back(plugin);
        }
        return plugin;
    }

    DDS_SqlTypeSupport_DynamicType *lastType() { return types_.back(); }

    static std::vector<uint32_t> offsets(const DDS_SqlTypeSupport_DynamicTypePlugin *plugin)
    {
        std::vector<uint32_t> result;
        for (DDS_Long i = 0; i < plugin->parameter.value; ++i) {
            result.push_back(plugin->members[i]->offset);
        }
        return result;
    }

    HandBuiltTypes t_;

private:
    bool saved_ = false;
    DDS_SqlTypeSupportGlobalUnionMap *unionMap_ = nullptr;
    std::vector<DDS_SqlTypeSupport_DynamicType *> types_;
    std::vector<DDS_SqlTypeSupport_DynamicTypePlugin *> plugins_;
};

struct OctetLongOctet {
    uint8_t a;
    int32_t b;
    uint8_t c;
};

TEST_F(SqlFilterLayout, SmallStructMatchesTheCompiler)
{
    DDS_TypeCode *tc = t_.structure(
        "S", 1,
        {{"a", t_.primitive(DDS_TK_OCTET)}, {"b", t_.primitive(DDS_TK_LONG)}, {"c", t_.primitive(DDS_TK_OCTET)}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->size, sizeof(OctetLongOctet));
    EXPECT_EQ(plugin->size, 12u);
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{offsetof(OctetLongOctet, a), offsetof(OctetLongOctet, b),
                                                      offsetof(OctetLongOctet, c)}));
}

struct Inner {
    int16_t x;
    int32_t y;
};
struct Zoo {
    char c;
    double d;
    char *s;
    int16_t sh;
    DDS_OctetSeq q;
    int64_t ll;
    int32_t e;
    uint8_t b;
    char16_t w;
    float f;
    Inner in;
    int16_t arr[2][3];
    int32_t al;
    int32_t *opt;
    char16_t *ws;
    uint64_t ull;
    int32_t *ptrArr[2];
    char *optString;
};

TEST_F(SqlFilterLayout, ZooStructMatchesTheCompiler)
{
    DDS_TypeCode *inner =
        t_.structure("Inner", 1, {{"x", t_.primitive(DDS_TK_SHORT)}, {"y", t_.primitive(DDS_TK_LONG)}});
    DDS_TypeCode *tc =
        t_.structure("Zoo", 1,
                     {{"c", t_.primitive(DDS_TK_CHAR)},
                      {"d", t_.primitive(DDS_TK_DOUBLE)},
                      {"s", t_.string(20)},
                      {"sh", t_.primitive(DDS_TK_SHORT)},
                      {"q", t_.sequence(t_.primitive(DDS_TK_OCTET), 8)},
                      {"ll", t_.primitive(DDS_TK_LONGLONG)},
                      {"e", t_.enumeration("E", {"RED", "GREEN"})},
                      {"b", t_.primitive(DDS_TK_BOOLEAN)},
                      {"w", t_.primitive(DDS_TK_WCHAR)},
                      {"f", t_.primitive(DDS_TK_FLOAT)},
                      {"in", inner},
                      {"arr", t_.array(t_.primitive(DDS_TK_SHORT), {2, 3})},
                      {"al", t_.alias("L", t_.primitive(DDS_TK_LONG))},
                      {"opt", t_.primitive(DDS_TK_LONG), OPTIONAL},
                      {"ws", t_.string(0x7FFFFFFF, true)},
                      {"ull", t_.primitive(DDS_TK_ULONGLONG)},
                      {"ptrArr", t_.array(t_.primitive(DDS_TK_LONG), {2}), QEL_CDR_TYPECODE_MEMBER_REQUIRED, -1, {}, 1},
                      {"optString", t_.string(5), OPTIONAL}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->size, sizeof(Zoo));
    EXPECT_EQ(offsets(plugin),
              (std::vector<uint32_t>{offsetof(Zoo, c), offsetof(Zoo, d), offsetof(Zoo, s), offsetof(Zoo, sh),
                                     offsetof(Zoo, q), offsetof(Zoo, ll), offsetof(Zoo, e), offsetof(Zoo, b),
                                     offsetof(Zoo, w), offsetof(Zoo, f), offsetof(Zoo, in), offsetof(Zoo, arr),
                                     offsetof(Zoo, al), offsetof(Zoo, opt), offsetof(Zoo, ws), offsetof(Zoo, ull),
                                     offsetof(Zoo, ptrArr), offsetof(Zoo, optString)}));
    /* The nested struct's own offsets, and the optional long laid out from 0 in its own block. */
    EXPECT_EQ(offsets(plugin->members[10]->typePlugin),
              (std::vector<uint32_t>{offsetof(Inner, x), offsetof(Inner, y)}));
    EXPECT_EQ(plugin->members[13]->isPointer, 1);
    EXPECT_EQ(plugin->members[13]->typePlugin->size, 4u);
    EXPECT_EQ(plugin->members[17]->isPointer, 0);
    EXPECT_EQ(plugin->members[17]->isOptional, 1);
    EXPECT_EQ(plugin->members[16]->typePlugin->size, 2 * sizeof(void *));
    EXPECT_EQ(plugin->members[11]->typePlugin->secondParameter.count, 6u);
    /* The size walk of the type module agrees with the plug-in tree. */
    DDS_UnsignedLong size = 0;
    EXPECT_EQ(DDS_TypeCode_get_member_size(lastType(), &size), 0);
    EXPECT_EQ(size, plugin->size);
}

struct Derived {
    int32_t a;
    uint8_t b;
    double c;
};

TEST_F(SqlFilterLayout, ValueTypeLaysOutItsBaseFirst)
{
    DDS_TypeCode *base = t_.value("Base", 1, nullptr, {{"a", t_.primitive(DDS_TK_LONG)}});
    DDS_TypeCode *tc =
        t_.value("Derived", 1, base, {{"b", t_.primitive(DDS_TK_OCTET)}, {"c", t_.primitive(DDS_TK_DOUBLE)}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    ASSERT_NE(plugin->parent, nullptr);
    EXPECT_EQ(plugin->parent->size, 4u);
    EXPECT_EQ(plugin->size, sizeof(Derived));
    /* Own members count from the end of the base's part. */
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{offsetof(Derived, b) - 4, offsetof(Derived, c) - 4}));
}

/* The union's own rule: discriminator, then every member in turn at the union's alignment. */
TEST_F(SqlFilterLayout, UnionMembersDoNotOverlap)
{
    DDS_TypeCode *tc =
        t_.unionType("U", 1, t_.primitive(DDS_TK_LONG), -1,
                     {{"x", t_.primitive(DDS_TK_OCTET), 0, -1, {1}}, {"y", t_.primitive(DDS_TK_DOUBLE), 0, -1, {2}}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(lastType()->alignment, 8u);
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{8, 16}));
    EXPECT_EQ(plugin->size, 24u);

    /* A union of octets still ends aligned to its discriminator. */
    DDS_TypeCode *small =
        t_.unionType("V", 1, t_.primitive(DDS_TK_LONG), -1, {{"x", t_.primitive(DDS_TK_OCTET), 0, -1, {1}}});
    plugin = layOut(small);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{4}));
    EXPECT_EQ(plugin->size, 8u);

    /* Inside a struct the union member takes the larger of both alignments. */
    DDS_TypeCode *owner = t_.structure("O", 1, {{"o", t_.primitive(DDS_TK_OCTET)}, {"u", small}});
    plugin = layOut(owner);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{0, 4}));
    EXPECT_EQ(plugin->size, 12u);
}

TEST_F(SqlFilterLayout, MutableMembersAreSortedById)
{
    DDS_TypeCode *tc = t_.structure("S", 2,
                                    {{"a", t_.primitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 30},
                                     {"b", t_.primitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 10},
                                     {"c", t_.primitive(DDS_TK_LONG), QEL_CDR_TYPECODE_MEMBER_REQUIRED, 20}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->members[0]->memberId, 10);
    EXPECT_EQ(plugin->members[1]->memberId, 20);
    EXPECT_EQ(plugin->members[2]->memberId, 30);
    /* Offsets stay those of declaration order. */
    EXPECT_EQ(offsets(plugin), (std::vector<uint32_t>{4, 8, 0}));
}

TEST_F(SqlFilterLayout, LayoutPastTwoGigabytesFails)
{
    DDS_TypeCode *tc = t_.structure("Huge", 1, {{"m", t_.array(t_.primitive(DDS_TK_LONG), {100000, 100000})}});
    EXPECT_EQ(layOut(tc), nullptr);
    DDS_TypeCode *fits = t_.structure("Fits", 1, {{"m", t_.array(t_.primitive(DDS_TK_LONG), {1000, 1000})}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(fits);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->size, 4000000u);
}

TEST_F(SqlFilterLayout, KindsWithoutOperationsFailTheTree)
{
    ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false> capture;
    EXPECT_EQ(layOut(t_.structure("S", 1, {{"r", t_.raw(8)}})), nullptr);
    EXPECT_TRUE(capture.contains("internal error: failed to get type information\n")) << capture.output();
    EXPECT_TRUE(capture.contains("failed to create type-plugin\n")) << capture.output();
    DDS_SqlTypeSupport_KindOperations operations;
    EXPECT_EQ(DDS_SqlTypeSupport_getKindOperations(DDS_TK_NULL, &operations), 0);
    EXPECT_EQ(DDS_SqlTypeSupport_create_dynamic_plugin(nullptr, nullptr), nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: type\n"));
    DDS_SqlTypeSupport_delete_dynamic_plugin(nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: plugin\n"));
}

TEST_F(SqlFilterLayout, UnreferencedMembersAreSkipped)
{
    DDS_TypeCode *tc = t_.structure("S", 1, {{"a", t_.primitive(DDS_TK_LONG)}, {"b", t_.primitive(DDS_TK_LONG)}});
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupportGlobalUnionMap_new();
    DDS_SqlTypeSupport_DynamicType *type = DDS_SqlTypeSupport_create_dynamic_type(tc, &DEFAULTS, map, 0);
    ASSERT_NE(type, nullptr);
    type->members[1]->referenced = 1; /* as the symbol resolution marks a used member */
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = DDS_SqlTypeSupport_create_dynamic_plugin(type, nullptr);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->members[0]->skip, 1);
    EXPECT_EQ(plugin->members[1]->skip, 0);
    DDS_SqlTypeSupport_delete_dynamic_plugin(plugin);
    DDS_SqlTypeSupport_delete_dynamic_type(type);
    DDS_SqlTypeSupportGlobalUnionMap_delete(map);
}

struct UnionDefaultCase {
    const char *name;
    DDS_TCKind discriminatorKind;             /* DDS_TK_ENUM: an enum of three enumerators */
    std::vector<std::vector<int32_t>> labels; /* per member; empty: no label */
    int32_t defaultIndex;
    int64_t expectedDiscriminator;
    int32_t expectedSelected;
};

const UnionDefaultCase UNION_DEFAULT_CASES[] = {
    /* Smallest label chosen as an unsigned number: -1 is 0xFFFFFFFF. */
    {"SignedLabelsWithoutDefault", DDS_TK_LONG, {{-1}, {5}}, -1, 5, 1},
    {"SeveralLabelsWithoutDefault", DDS_TK_LONG, {{7, 3, 9}, {4}}, -1, 3, 0},
    {"BooleanAllUsed", DDS_TK_BOOLEAN, {{1}, {0}, {}}, 2, 0, 1},
    {"EnumGap", DDS_TK_ENUM, {{0}, {2}, {}}, 2, 1, 2},
    {"EnumAllUsed", DDS_TK_ENUM, {{1}, {0, 2}, {}}, 2, 0, 1},
    {"LongFirstFree", DDS_TK_LONG, {{0}, {1}, {}}, 2, 2, 2},
    {"DefaultWithOwnLabel", DDS_TK_SHORT, {{0}, {1, 2}}, 1, 3, 1},
    {"AliasedDiscriminator", DDS_TK_ALIAS, {{0}, {}}, 1, 1, 1},
};

class SqlFilterUnionDefaults : public SqlFilterLayout, public ::testing::WithParamInterface<UnionDefaultCase> {};

TEST_P(SqlFilterUnionDefaults, ChoosesDiscriminatorAndMember)
{
    const UnionDefaultCase &c = GetParam();
    DDS_TypeCode *discriminator = nullptr;
    if (c.discriminatorKind == DDS_TK_ENUM) {
        discriminator = t_.enumeration("E", {"A", "B", "C"});
    } else if (c.discriminatorKind == DDS_TK_ALIAS) {
        discriminator = t_.alias("D", t_.primitive(DDS_TK_USHORT));
    } else {
        discriminator = t_.primitive(c.discriminatorKind);
    }
    DDS_TypeCode *tc = nullptr;
    std::vector<const char *> names = {"m0", "m1", "m2"};
    if (c.labels.size() == 2) {
        tc = t_.unionType("U", 1, discriminator, c.defaultIndex,
                          {{names[0], t_.primitive(DDS_TK_LONG), 0, -1, c.labels[0]},
                           {names[1], t_.primitive(DDS_TK_LONG), 0, -1, c.labels[1]}});
    } else {
        tc = t_.unionType("U", 1, discriminator, c.defaultIndex,
                          {{names[0], t_.primitive(DDS_TK_LONG), 0, -1, c.labels[0]},
                           {names[1], t_.primitive(DDS_TK_LONG), 0, -1, c.labels[1]},
                           {names[2], t_.primitive(DDS_TK_LONG), 0, -1, c.labels[2]}});
    }
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->defaultDiscriminator, c.expectedDiscriminator);
    EXPECT_EQ(plugin->selectedMember, c.expectedSelected);
    EXPECT_EQ(plugin->defaultIndex, c.defaultIndex);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlFilterUnionDefaults, ::testing::ValuesIn(UNION_DEFAULT_CASES),
                         [](const ::testing::TestParamInfo<UnionDefaultCase> &info) { return info.param.name; });

TEST_F(SqlFilterLayout, DefaultSearchFailsForDiscriminatorsWithoutRange)
{
    DDS_TypeCode *tc = t_.unionType("U", 1, t_.primitive(DDS_TK_OCTET), 1,
                                    {{"a", t_.primitive(DDS_TK_LONG), 0, -1, {0}}, {"b", t_.primitive(DDS_TK_LONG)}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(DDS_SqlTypeSupport_setDefaultDiscriminator(lastType(), plugin, plugin->secondParameter.plugin), 0);
    EXPECT_EQ(plugin->selectedMember, 1);
    EXPECT_EQ(plugin->defaultDiscriminator, 0);
}

struct ExtraSizeCase {
    const char *name;
    int member; /* which member type to build */
    uint8_t flags;
    uint64_t expected;
};

const ExtraSizeCase EXTRA_SIZE_CASES[] = {
    {"Primitive", 0, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 0},
    {"OptionalLong", 0, OPTIONAL, 4 + 7},
    {"BoundedString", 1, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 10 + 2},
    {"BoundedWideString", 2, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2 * 3 + 4},
    {"SequenceOfLongs", 3, QEL_CDR_TYPECODE_MEMBER_REQUIRED, (0 + 4) * 5 + 7},
    {"ArrayOfStrings", 4, QEL_CDR_TYPECODE_MEMBER_REQUIRED, (10 + 2) * 2},
    {"SequenceOfStrings", 5, QEL_CDR_TYPECODE_MEMBER_REQUIRED, (12 + sizeof(void *)) * 3 + 7},
    {"UnboundedString", 6, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2147482623u},
    {"HugeSequence", 7, QEL_CDR_TYPECODE_MEMBER_REQUIRED, 2147482623u},
};

class SqlFilterExtraSize : public SqlFilterLayout, public ::testing::WithParamInterface<ExtraSizeCase> {};

TEST_P(SqlFilterExtraSize, BoundsOutOfLineMemory)
{
    const ExtraSizeCase &c = GetParam();
    DDS_TypeCode *types[] = {t_.primitive(DDS_TK_LONG),    t_.string(10),
                             t_.string(3, true),           t_.sequence(t_.primitive(DDS_TK_LONG), 5),
                             t_.array(t_.string(10), {2}), t_.sequence(t_.string(10), 3),
                             t_.string(0x7FFFFFFF),        t_.sequence(t_.primitive(DDS_TK_DOUBLE), 0x7FFFFFFF)};
    DDS_TypeCode *tc = t_.structure("S", 1, {{"m", types[c.member], c.flags}});
    DDS_SqlTypeSupport_DynamicTypePlugin *plugin = layOut(tc);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(DDS_SqlTypeSupport_DynamicType_get_max_extra_size(plugin, 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlFilterExtraSize, ::testing::ValuesIn(EXTRA_SIZE_CASES),
                         [](const ::testing::TestParamInfo<ExtraSizeCase> &info) { return info.param.name; });

} // namespace
