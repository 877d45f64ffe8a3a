#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "../../support/ModuleLogCapture.h"
#include "../typecode/HandBuiltTypes.h"
#include "dds/infrastructure/DDSLogMessages.h"
#include "dds/sqlfilter/SqlFilterSampleI.h"
#include "dds/sqlfilter/SqlFilterTypeSupportSelectorsI.h"

namespace sql_filter_sample_type_test {

namespace {

using Capture = ModuleLogCapture<&DDSLog_g_masks, DDSLog_setMasks, false>;
using M = HandBuiltTypes::Member;

const DDS_SqlTypeSupportAlignmentSettings DEFAULTS = {{1, 2, 4, 4, 8, 8, 1, 8}};
const uint8_t OPTIONAL = 0;
const uint8_t REQUIRED = QEL_CDR_TYPECODE_MEMBER_REQUIRED;

/* Hand-built records are not factory-owned: member TypeCodes stay unless a test asks for the swap. */
class SqlFilterSampleType : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = DDS_SqlTypeSupport_g_pluginDeserialization;
        DDS_SqlTypeSupport_g_pluginDeserialization = true;
        map_ = DDS_SqlTypeSupportGlobalUnionMap_new();
        ASSERT_NE(map_, nullptr);
    }
    void TearDown() override
    {
        for (DDS_SqlTypeSupport_DynamicType *type : types_) {
            DDS_SqlTypeSupport_delete_dynamic_type(type);
        }
        DDS_SqlTypeSupportGlobalUnionMap_delete(map_);
        DDS_SqlTypeSupport_g_pluginDeserialization = saved_;
    }
    DDS_SqlTypeSupport_DynamicType *create(DDS_TypeCode *tc, DDS_Boolean referenceAll = 0)
    {
        DDS_SqlTypeSupport_DynamicType *type =
            DDS_SqlTypeSupport_create_dynamic_type(tc, &DEFAULTS, map_, referenceAll);
        if (type != nullptr) {
            types_.push_back(type);
        }
        return type;
    }

    HandBuiltTypes t_;
    DDS_SqlTypeSupportGlobalUnionMap *map_ = nullptr;

private:
    bool saved_ = false;
    std::vector<DDS_SqlTypeSupport_DynamicType *> types_;
};

TEST_F(SqlFilterSampleType, RejectsRootsItCannotLayOut)
{
    struct Case {
        DDS_TypeCode *tc;
        const char *message;
    };
    DDS_TypeCode *emptyStruct = t_.structure("Empty", 1, {});
    const Case cases[] = {
        {t_.primitive(DDS_TK_LONG),
         "kind != DDS_TK_STRUCT && kind != DDS_TK_UNION && kind != DDS_TK_VALUE && kind != DDS_TK_SPARSE\n"},
        {emptyStruct, "structure has no members\n"},
        {t_.unionType("U", 1, t_.primitive(DDS_TK_LONG), -1, {}), "structure has no members\n"},
        {t_.value("V", 1, emptyStruct, {}), "structure has no members\n"},
        {t_.value("V", 1, nullptr, {}), "structure has no members\n"},
    };
    for (const Case &c : cases) {
        Capture capture;
        EXPECT_EQ(create(c.tc), nullptr) << c.message;
        EXPECT_TRUE(capture.contains(c.message)) << capture.output();
    }
    Capture capture;
    EXPECT_EQ(DDS_SqlTypeSupport_create_dynamic_type(nullptr, &DEFAULTS, map_, 0), nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: type_code\n"));
    EXPECT_EQ(DDS_SqlTypeSupport_create_dynamic_type(emptyStruct, nullptr, map_, 0), nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: align_qos\n"));
    DDS_SqlTypeSupport_delete_dynamic_type(nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Bad parameter: type\n"));
}

TEST_F(SqlFilterSampleType, ValueWithoutOwnMembersUsesItsBase)
{
    DDS_TypeCode *base = t_.value("Base", 1, nullptr, {{"a", t_.primitive(DDS_TK_DOUBLE)}});
    DDS_TypeCode *middle = t_.value("Middle", 1, base, {});
    DDS_SqlTypeSupport_DynamicType *type = create(t_.value("Top", 1, middle, {}));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->memberCount, 0u);
    ASSERT_NE(type->base, nullptr);
    ASSERT_NE(type->base->base, nullptr);
    EXPECT_EQ(type->base->base->memberCount, 1u);
    EXPECT_EQ(type->alignment, 8u);
}

TEST_F(SqlFilterSampleType, MemberFlagsAndAlignments)
{
    DDS_TypeCode *tc = t_.structure("S", 1,
                                    {{"optLong", t_.primitive(DDS_TK_LONG), OPTIONAL},
                                     {"optString", t_.string(8), OPTIONAL},
                                     {"optAliasedString", t_.alias("Str", t_.string(8)), OPTIONAL},
                                     {"short", t_.primitive(DDS_TK_SHORT)},
                                     {"pointer", t_.primitive(DDS_TK_OCTET), REQUIRED, -1, {}, 1},
                                     {"seq", t_.sequence(t_.primitive(DDS_TK_OCTET), 4)},
                                     {"ptrArray", t_.array(t_.primitive(DDS_TK_SHORT), {3}), REQUIRED, -1, {}, 1},
                                     {"ptrAlias", t_.alias("P", t_.primitive(DDS_TK_SHORT), true)}});
    DDS_SqlTypeSupport_DynamicType *type = create(tc, 1);
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->memberCount, 8u);
    struct Expected {
        DDS_Boolean isPointer;
        DDS_Boolean isOptional;
        DDS_UnsignedLong alignment;
    };
    const Expected expected[] = {{1, 1, 8}, {0, 1, 8}, {0, 1, 8}, {0, 0, 2},
                                 {1, 0, 8}, {0, 0, 8}, {1, 0, 8}, {0, 0, 8}};
    for (DDS_UnsignedLong i = 0; i < type->memberCount; ++i) {
        const DDS_SqlTypeSupport_DynamicTypeMember *member = type->members[i];
        EXPECT_EQ(member->isPointer, expected[i].isPointer) << i;
        EXPECT_EQ(member->isOptional, expected[i].isOptional) << i;
        EXPECT_EQ(member->type->isOptional, expected[i].isOptional) << i;
        EXPECT_EQ(member->alignment, expected[i].alignment) << i;
        EXPECT_EQ(member->referenced, 1) << i;
        EXPECT_EQ(member->memberId, (DDS_Long)i);
    }
    /* An array held by reference holds references; a pointer alias is one. */
    EXPECT_EQ(type->members[6]->type->isPointer, 1);
    EXPECT_EQ(type->members[6]->type->alignment, 2u);
    EXPECT_EQ(type->members[7]->type->isPointer, 1);
    EXPECT_EQ(type->alignment, 8u);
}

TEST_F(SqlFilterSampleType, UnionLabelTableIsSortedAndSearchable)
{
    DDS_TypeCode *tc = t_.unionType("U", 1, t_.primitive(DDS_TK_LONG), -1,
                                    {{"a", t_.primitive(DDS_TK_LONG), OPTIONAL, -1, {3, -7, 10}},
                                     {"b", t_.primitive(DDS_TK_OCTET), OPTIONAL, -1, {0}},
                                     {"c", t_.primitive(DDS_TK_SHORT), OPTIONAL, -1, {-1}}});
    DDS_SqlTypeSupport_DynamicType *type = create(tc);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(map_->tableCount, 1u);
    const DDS_SqlTypeSupport_DynamicTypeLabel *table = type->labelTable;
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0].value, 5);
    const DDS_SqlTypeSupport_DynamicTypeLabel sorted[] = {{-7, 0}, {-1, 2}, {0, 1}, {3, 0}, {10, 0}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(table[i + 1].value, sorted[i].value) << i;
        EXPECT_EQ(table[i + 1].memberIndex, sorted[i].memberIndex) << i;
    }
    const int32_t probes[][2] = {{-7, 0}, {-1, 2}, {0, 1}, {3, 0}, {10, 0}, {1, -1}, {-8, -1}, {11, -1}};
    for (const auto &probe : probes) {
        EXPECT_EQ(DDS_SqlTypeSupport_findUnionLabel(table, probe[0]), probe[1]) << probe[0];
    }
    /* Union members are never optional, and the union aligns on its members only. */
    for (DDS_UnsignedLong i = 0; i < type->memberCount; ++i) {
        EXPECT_EQ(type->members[i]->isOptional, 0);
        EXPECT_EQ(type->members[i]->isPointer, 0);
    }
    EXPECT_EQ(type->alignment, 4u);
    const DDS_SqlTypeSupport_DynamicTypeLabel empty[] = {{0, 0}};
    EXPECT_EQ(DDS_SqlTypeSupport_findUnionLabel(empty, 0), -1);
}

TEST_F(SqlFilterSampleType, ArrayOfUnionsTakesTheDiscriminatorsAlignment)
{
    DDS_TypeCode *u =
        t_.unionType("U", 1, t_.primitive(DDS_TK_LONG), -1, {{"a", t_.primitive(DDS_TK_OCTET), OPTIONAL, -1, {1}}});
    DDS_SqlTypeSupport_DynamicType *type = create(t_.structure("S", 1, {{"arr", t_.array(u, {2})}, {"u", u}}));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->members[0]->type->contained->alignment, 1u);
    EXPECT_EQ(type->members[0]->type->alignment, 4u);
    EXPECT_EQ(type->members[0]->alignment, 4u);
    EXPECT_EQ(type->members[1]->alignment, 4u);
}

TEST_F(SqlFilterSampleType, SparseKeepsOnlyRequiredSingleRepresentationMembers)
{
    DDS_TypeCode *allOptional =
        t_.structure("Sp", 1, {{"a", t_.primitive(DDS_TK_LONG), OPTIONAL}, {"b", t_.primitive(DDS_TK_LONG), OPTIONAL}},
                     DDS_TK_SPARSE, &QELCdrTypeCode_g_null);
    DDS_SqlTypeSupport_DynamicType *type = create(allOptional);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->memberCount, 0u);

    DDS_TypeCode *mixed = t_.structure(
        "Sp2", 1, {{"a", t_.primitive(DDS_TK_LONG), OPTIONAL, 5}, {"b", t_.primitive(DDS_TK_DOUBLE), REQUIRED, 7}},
        DDS_TK_SPARSE, &QELCdrTypeCode_g_null);
    type = create(mixed);
    ASSERT_NE(type, nullptr);
    ASSERT_EQ(type->memberCount, 1u);
    EXPECT_EQ(type->members[0]->memberId, 7);
    EXPECT_EQ(type->alignment, 8u);
}

TEST_F(SqlFilterSampleType, BuiltinMemberTypesAreSwappedForPrivateCopies)
{
    DDS_SqlTypeSupport_g_pluginDeserialization = false;
    DDS_TypeCode *tc = t_.structure("S", 1, {{"a", &DDS_g_tc_long}, {"b", &DDS_g_tc_wchar}});
    DDS_SqlTypeSupport_DynamicType *type = create(tc);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(tc->members[0].type, DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TK_LONG));
    EXPECT_EQ(tc->members[1].type, DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TK_WCHAR));
    EXPECT_NE(tc->members[0].type, &DDS_g_tc_long);
    EXPECT_EQ(type->members[0]->typeCode, tc->members[0].type);
    EXPECT_EQ(type->members[0]->type->alignment, 4u);
    EXPECT_EQ(DDS_TypeCode_kind(tc->members[1].type, nullptr), DDS_TK_WCHAR);
    /* A second tree over the same TypeCode keeps the copies. */
    ASSERT_NE(create(tc), nullptr);
    EXPECT_EQ(tc->members[0].type, DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TK_LONG));

    /* A built-in TypeCode of another kind has no copy: the creation fails and the list stays. */
    DDS_TypeCode *text = t_.string(4);
    DDS_TypeCode *withString = t_.structure("T", 1, {{"s", text}});
    Capture capture;
    EXPECT_EQ(create(withString), nullptr);
    EXPECT_TRUE(capture.contains("ERROR: Failed to get builtin type code\n")) << capture.output();
    EXPECT_EQ(withString->members[0].type, text);

    /* The plug-in path keeps built-in TypeCodes as they are. */
    DDS_SqlTypeSupport_g_pluginDeserialization = true;
    DDS_TypeCode *kept = t_.structure("K", 1, {{"a", &DDS_g_tc_long}});
    ASSERT_NE(create(kept), nullptr);
    EXPECT_EQ(kept->members[0].type, &DDS_g_tc_long);
    EXPECT_EQ(DDS_SqlTypeInterpreter_getBuiltinTypeCode(DDS_TK_STRING), nullptr);
}

TEST_F(SqlFilterSampleType, UnionMapCountsSlotsAndTables)
{
    DDS_SqlTypeSupportGlobalUnionMap *map = DDS_SqlTypeSupportGlobalUnionMap_new();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->slotCount, 0u);
    EXPECT_EQ(map->tableCount, 0u);
    for (DDS_UnsignedLong n = 1; n <= 3; ++n) {
        DDS_SqlTypeSupport_DynamicTypeLabel *table = DDS_SqlTypeSupportGlobalUnionMap_addLabelTable(map, n);
        ASSERT_NE(table, nullptr);
        for (DDS_UnsignedLong i = 0; i < n; ++i) {
            EXPECT_EQ(table[i].value, 0);
            EXPECT_EQ(table[i].memberIndex, 0);
        }
        EXPECT_EQ(map->tables[n - 1], table);
    }
    EXPECT_EQ(map->slotCount, 3u);
    EXPECT_EQ(map->tableCount, 3u);
    DDS_SqlTypeSupportGlobalUnionMap_delete(map);
}

struct DiscriminatorCase {
    DDS_TCKind kind;
    unsigned char bytes[8];
    bool ok;
    DDS_Long value;
};

TEST(SqlFilterReadDiscriminator, WidensByKind)
{
    const DiscriminatorCase cases[] = {
        {DDS_TK_SHORT, {0xFE, 0xFF}, true, -2},
        {DDS_TK_USHORT, {0xFE, 0xFF}, true, 65534},
        {DDS_TK_WCHAR, {0x41, 0x00}, true, 0x41},
        {DDS_TK_LONG, {0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
        {DDS_TK_ULONG, {0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
        {DDS_TK_ENUM, {0x02, 0x00, 0x00, 0x00}, true, 2},
        {DDS_TK_BOOLEAN, {0x01}, true, 1},
        {DDS_TK_OCTET, {0xF0}, true, 0xF0},
        {DDS_TK_CHAR, {0xF0}, true, -16},
        {DDS_TK_FLOAT, {0}, false, 0},
        {DDS_TK_LONGLONG, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, -2},
        {DDS_TK_ULONGLONG, {0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}, true, 3},
    };
    for (const DiscriminatorCase &c : cases) {
        unsigned char bytes[8];
        memcpy(bytes, c.bytes, sizeof(bytes));
        if (c.kind == DDS_TK_SHORT || c.kind == DDS_TK_USHORT || c.kind == DDS_TK_WCHAR) {
            uint16_t v = (uint16_t)(c.bytes[0] | (c.bytes[1] << 8));
            memcpy(bytes, &v, sizeof(v));
        } else if (c.kind == DDS_TK_LONG || c.kind == DDS_TK_ULONG || c.kind == DDS_TK_ENUM) {
            uint32_t v = (uint32_t)c.bytes[0] | ((uint32_t)c.bytes[1] << 8) | ((uint32_t)c.bytes[2] << 16) |
                         ((uint32_t)c.bytes[3] << 24);
            memcpy(bytes, &v, sizeof(v));
        } else if (c.kind == DDS_TK_LONGLONG || c.kind == DDS_TK_ULONGLONG) {
            uint64_t v = 0;
            for (int i = 7; i >= 0; --i) {
                v = (v << 8) | c.bytes[i];
            }
            memcpy(bytes, &v, sizeof(v));
        }
        DDS_Long value = 12345;
        EXPECT_EQ(DDS_SqlTypeSupport_readDiscriminator(c.kind, bytes, &value) != 0, c.ok) << c.kind;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.kind;
        }
    }
}

} // namespace

} // namespace sql_filter_sample_type_test
