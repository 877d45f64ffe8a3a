#include <deque>
#include <gtest/gtest.h>
#include <map>
#include <stddef.h>
#include <vector>

#include "HandBuiltTypes.h"
#include "dds/infrastructure/Sequence.h"
#include "dds/typecode/TypeCodeSizes.h"

namespace {

/* Layout nodes as the SQL filter builds them, here for C structs whose offsets the compiler gives. */
class Layout {
public:
    DDS_SqlTypeSupport_DynamicType *node(DDS_TypeCode *tc, uint32_t alignment,
                                         DDS_SqlTypeSupport_DynamicType *contained = nullptr)
    {
        nodes_.emplace_back();
        DDS_SqlTypeSupport_DynamicType *n = &nodes_.back();
        *n = DDS_SqlTypeSupport_DynamicType{};
        n->typeCode = tc;
        n->alignment = alignment;
        n->contained = contained;
        return n;
    }

    void add(DDS_SqlTypeSupport_DynamicType *owner, DDS_SqlTypeSupport_DynamicType *type, uint32_t alignment,
             bool isPointer = false, bool isOptional = false)
    {
        members_.emplace_back();
        DDS_SqlTypeSupport_DynamicTypeMember *m = &members_.back();
        *m = DDS_SqlTypeSupport_DynamicTypeMember{};
        m->type = type;
        m->alignment = alignment;
        m->isPointer = isPointer;
        m->isOptional = isOptional;
        m->typeCode = type->typeCode;
        lists_.emplace_back();
        std::vector<DDS_SqlTypeSupport_DynamicTypeMember *> &list = memberLists_[owner];
        list.push_back(m);
        owner->members = list.data();
        owner->memberCount = (DDS_UnsignedLong)list.size();
    }

private:
    std::deque<DDS_SqlTypeSupport_DynamicType> nodes_;
    std::deque<DDS_SqlTypeSupport_DynamicTypeMember> members_;
    std::deque<int> lists_;
    std::map<DDS_SqlTypeSupport_DynamicType *, std::vector<DDS_SqlTypeSupport_DynamicTypeMember *>> memberLists_;
};

struct WithSequence {
    char c;
    DDS_OctetSeq q;
};

struct Mixed {
    char c;
    double d;
    short s[3];
    char *text;
    int32_t *optionalLong;
    int64_t ll;
};

/* A derived value type: its base's members first, padded out as the base alone would be. */
struct ValueBase {
    double d;
    char c;
};
struct ValueDerived {
    ValueBase base;
    char e;
    int32_t f;
};

TEST(TypeCodeMemorySize, AValueTypesBaseComesFirstWithItsOwnPadding)
{
    HandBuiltTypes t;
    Layout layout;
    DDS_TypeCode *baseTc = t.value("B", 1, nullptr, {});
    DDS_SqlTypeSupport_DynamicType *base = layout.node(baseTc, alignof(ValueBase));
    layout.add(base, layout.node(t.primitive(DDS_TK_DOUBLE), alignof(double)), alignof(double));
    layout.add(base, layout.node(t.primitive(DDS_TK_CHAR), 1), 1);
    DDS_SqlTypeSupport_DynamicType *derived = layout.node(t.value("D", 1, baseTc, {}), alignof(ValueDerived));
    derived->base = base;
    layout.add(derived, layout.node(t.primitive(DDS_TK_CHAR), 1), 1);
    layout.add(derived, layout.node(t.primitive(DDS_TK_LONG), alignof(int32_t)), alignof(int32_t));
    DDS_UnsignedLong size = 99;
    EXPECT_EQ(DDS_TypeCode_get_member_size(derived, &size), 0);
    EXPECT_EQ(size, sizeof(ValueDerived));
    /* the derived type's own first member starts after the base's tail padding */
    size = sizeof(ValueBase);
    EXPECT_EQ(DDS_TypeCode_get_member_size_internal(derived, derived->members[0], &size), 0);
    EXPECT_EQ(size, offsetof(ValueDerived, e) + 1);
    /* as a member of a struct, after a char */
    struct Holder {
        char lead;
        ValueDerived v;
    };
    DDS_SqlTypeSupport_DynamicType *holder = layout.node(t.structure("H", 1, {}), alignof(Holder));
    layout.add(holder, layout.node(t.primitive(DDS_TK_CHAR), 1), 1);
    layout.add(holder, derived, alignof(ValueDerived));
    EXPECT_EQ(DDS_TypeCode_get_member_size(holder, &size), 0);
    EXPECT_EQ(size, sizeof(Holder));
}

TEST(TypeCodeMemorySize, MatchesTheCompilersLayout)
{
    HandBuiltTypes t;
    Layout layout;
    DDS_TypeCode *structTc = t.structure("WithSequence", 1, {});
    DDS_SqlTypeSupport_DynamicType *root = layout.node(structTc, alignof(WithSequence));
    layout.add(root, layout.node(t.primitive(DDS_TK_CHAR), 1), 1);
    layout.add(root, layout.node(t.sequence(t.primitive(DDS_TK_LONG), 5), alignof(DDS_OctetSeq)),
               alignof(DDS_OctetSeq));
    DDS_UnsignedLong size = 99;
    EXPECT_EQ(DDS_TypeCode_get_member_size(root, &size), 0);
    EXPECT_EQ(size, sizeof(WithSequence));

    DDS_SqlTypeSupport_DynamicType *mixed = layout.node(t.structure("Mixed", 1, {}), alignof(Mixed));
    layout.add(mixed, layout.node(t.primitive(DDS_TK_CHAR), 1), 1);
    layout.add(mixed, layout.node(t.primitive(DDS_TK_DOUBLE), alignof(double)), alignof(double));
    DDS_TypeCode *shortArray = t.array(t.primitive(DDS_TK_SHORT), {3});
    layout.add(mixed, layout.node(shortArray, 2, layout.node(t.primitive(DDS_TK_SHORT), 2)), 2);
    layout.add(mixed, layout.node(t.string(10), alignof(char *)), alignof(char *));
    layout.add(mixed, layout.node(t.primitive(DDS_TK_LONG), 4), alignof(int32_t *), false, true);
    layout.add(mixed, layout.node(t.primitive(DDS_TK_LONGLONG), alignof(int64_t)), alignof(int64_t));
    EXPECT_EQ(DDS_TypeCode_get_member_size(mixed, &size), 0);
    EXPECT_EQ(size, sizeof(Mixed));
    /* One member on its own, from where the ones before it end. */
    size = offsetof(Mixed, text);
    EXPECT_EQ(DDS_TypeCode_get_member_size_internal(mixed, mixed->members[3], &size), 0);
    EXPECT_EQ(size, offsetof(Mixed, optionalLong));
}

TEST(TypeCodeMemorySize, KindTablesAndFailures)
{
    DDS_UnsignedLong size = 77;
    EXPECT_EQ(DDS_TCKind_get_primitive_size(DDS_TK_VALUE, &size), 1);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(DDS_TCKind_get_primitive_size(DDS_TK_STRING, &size), 0);
    EXPECT_EQ(size, sizeof(char *));
    EXPECT_EQ(DDS_TCKind_get_primitive_size(DDS_TK_LONGDOUBLE, &size), 0);
    EXPECT_EQ(size, 16u);
    EXPECT_TRUE(DDS_TCKind_is_primitive_or_string(DDS_TK_WSTRING));
    EXPECT_FALSE(DDS_TCKind_is_primitive_or_string(DDS_TK_ALIAS));

    const DDS_SqlTypeSupportAlignmentSettings settings = {{1, 2, 4, 4, 8, 8, 16, 8}};
    DDS_SqlTypeSupport_DynamicType node = {};
    EXPECT_TRUE(DDS_TypeCode_get_kind_alignment_from_settings(&settings, DDS_TK_LONGDOUBLE, &node));
    EXPECT_EQ(node.alignment, 16u);
    EXPECT_TRUE(DDS_TypeCode_get_kind_alignment_from_settings(&settings, DDS_TK_WSTRING, &node));
    EXPECT_EQ(node.alignment, 8u);
    node.alignment = 3;
    EXPECT_FALSE(DDS_TypeCode_get_kind_alignment_from_settings(&settings, DDS_TK_STRUCT, &node));
    EXPECT_EQ(node.alignment, 3u);

    /* A layout that would pass 32 bits fails instead of wrapping into a small buffer. */
    HandBuiltTypes t;
    Layout layout;
    DDS_TypeCode *huge = t.array(t.primitive(DDS_TK_DOUBLE), {65536, 65536});
    DDS_SqlTypeSupport_DynamicType *array = layout.node(huge, 8, layout.node(t.primitive(DDS_TK_DOUBLE), 8));
    EXPECT_EQ(DDS_TypeCode_get_member_size(array, &size), 1);
}

} // namespace
