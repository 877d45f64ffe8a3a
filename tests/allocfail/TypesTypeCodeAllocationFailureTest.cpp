#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <initializer_list>
#include <vector>

#include "cdr/TypeCodeBuilder.h"
#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/Log.h"
#include "support/FailingHeap.h"

/*
 * The type code factory when the heap runs out: every creation, member
 * addition and clone either gives a whole type code or null, leaks nothing,
 * and leaves the type codes it was given as they were.
 */

namespace {

int dropLine(const char *)
{
    return 0;
}

class TypesTypeCodeAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        factory = DDS_TypeCodeFactory_get_instance();
        ASSERT_NE(factory, nullptr);
        DDS_TCError ex = 0;
        text = DDS_TypeCodeFactory_create_string_tc(factory, 16, &ex);
        ASSERT_NE(text, nullptr);
        DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
        setStructMembers(&members, {{"a", &DDS_g_tc_long, false}, {"s", text, false}});
        inner = DDS_TypeCodeFactory_create_struct_tc(factory, "Inner", &members, &ex);
        DDS_StructMemberSeq_finalize(&members);
        ASSERT_NE(inner, nullptr);
    }
    void TearDown() override
    {
        DDS_TypeCodeFactory_delete_tc(factory, inner, nullptr);
        DDS_TypeCodeFactory_delete_tc(factory, text, nullptr);
        DDS_TypeCodeFactory_finalize_instance();
        QELLog_setPrintFunction(nullptr);
    }

    struct MemberSpec {
        const char *name;
        DDS_TypeCode *type;
        bool key;
    };
    static void setStructMembers(DDS_StructMemberSeq *seq, std::initializer_list<MemberSpec> specs)
    {
        DDS_StructMemberSeq_ensure_length(seq, (DDS_Long)specs.size(), (DDS_Long)specs.size());
        DDS_Long i = 0;
        for (const MemberSpec &spec : specs) {
            DDS_StructMember *m = DDS_StructMemberSeq_get_reference(seq, i++);
            memset(m, 0, sizeof(*m));
            m->name = const_cast<char *>(spec.name);
            m->type = spec.type;
            m->bits = -1;
            m->is_key = spec.key ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
            m->id = DDS_TC_AUTO_MEMBER_ID;
        }
    }

    DDS_TypeCode *clone(const DDS_TypeCode *tc)
    {
        DDS_TCError ex = 0;
        return DDS_TypeCodeFactory_clone_tc(factory, tc, &ex);
    }
    bool equal(const DDS_TypeCode *left, const DDS_TypeCode *right)
    {
        DDS_TCError ex = 0;
        return DDS_TypeCode_equal(left, right, &ex) && ex == 0;
    }
    void drop(DDS_TypeCode *tc)
    {
        if (tc != nullptr) {
            DDS_TypeCodeFactory_delete_tc(factory, tc, nullptr);
        }
    }

    /*
     * Runs make(k) through the sweep, first with the kth allocation alone
     * failing and then with it and all later ones failing; make gives back
     * what it made (null on failure, with ex set). A result must equal the
     * unarmed one.
     */
    template <typename Make>
    uint64_t sweepCreate(Make &&make, uint64_t step = 1)
    {
        DDS_TCError ex = 0;
        DDS_TypeCode *expected = make(&ex);
        EXPECT_NE(expected, nullptr);
        uint64_t reached = 0;
        for (bool exhaust : {false, true}) {
            reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    DDS_TCError error = 0;
                    DDS_TypeCode *made;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaust);
                        made = make(&error);
                        fired = scope.end();
                    }
                    if (made != nullptr) {
                        EXPECT_TRUE(equal(made, expected)) << "k " << k << (exhaust ? " exhausted" : "");
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                        EXPECT_NE(error, 0) << "k " << k << (exhaust ? " exhausted" : "");
                    }
                    drop(made);
                    return fired;
                },
                step);
            EXPECT_GT(reached, 0u);
        }
        drop(expected);
        return reached;
    }

    DDS_TypeCodeFactory *factory = nullptr;
    DDS_TypeCode *text = nullptr;
    DDS_TypeCode *inner = nullptr;
};

TEST_F(TypesTypeCodeAllocationFailure, CreatingAStructGivesItWholeOrNothing)
{
    DDS_TCError ex = 0;
    DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(factory, 4, inner, &ex);
    ASSERT_NE(sequence, nullptr);
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    setStructMembers(
        &members,
        {{"id", &DDS_g_tc_long, true}, {"name", text, false}, {"inner", inner, false}, {"items", sequence, false}});
    sweepCreate([&](DDS_TCError *error) {
        return DDS_TypeCodeFactory_create_struct_tc_ex(factory, "Outer", DDS_MUTABLE_EXTENSIBILITY, &members, error);
    });
    DDS_StructMemberSeq_finalize(&members);
    drop(sequence);
}

TEST_F(TypesTypeCodeAllocationFailure, CreatingSimpleTypesGivesThemWholeOrNothing)
{
    sweepCreate([&](DDS_TCError *error) { return DDS_TypeCodeFactory_create_sequence_tc(factory, 0, inner, error); });
    sweepCreate([&](DDS_TCError *error) { return DDS_TypeCodeFactory_create_string_tc(factory, 8, error); });
    sweepCreate([&](DDS_TCError *error) {
        return DDS_TypeCodeFactory_create_alias_tc(factory, "InnerAlias", inner, DDS_BOOLEAN_FALSE, error);
    });
    DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
    DDS_UnsignedLongSeq_ensure_length(&dimensions, 2, 2);
    *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 2;
    *DDS_UnsignedLongSeq_get_reference(&dimensions, 1) = 3;
    sweepCreate(
        [&](DDS_TCError *error) { return DDS_TypeCodeFactory_create_array_tc(factory, &dimensions, inner, error); });
    DDS_UnsignedLongSeq_finalize(&dimensions);
}

TEST_F(TypesTypeCodeAllocationFailure, CreatingAnEnumGivesItWholeOrNothing)
{
    DDS_EnumMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_EnumMemberSeq_ensure_length(&members, 3, 3);
    const char *names[] = {"RED", "GREEN", "BLUE"};
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_EnumMember *m = DDS_EnumMemberSeq_get_reference(&members, i);
        m->name = const_cast<char *>(names[i]);
        m->ordinal = i * 2;
    }
    sweepCreate([&](DDS_TCError *error) {
        return DDS_TypeCodeFactory_create_enum_tc(factory, "Color", DDS_EXTENSIBLE_EXTENSIBILITY, &members, error);
    });
    DDS_EnumMemberSeq_finalize(&members);
}

TEST_F(TypesTypeCodeAllocationFailure, CreatingAUnionGivesItWholeOrNothing)
{
    struct Case {
        const char *name;
        DDS_TypeCode *type;
        std::vector<DDS_Long> labels;
    };
    const Case cases[] = {{"x", &DDS_g_tc_long, {1}}, {"y", text, {2, 3}}, {"z", inner, {4}}};
    DDS_UnionMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    DDS_UnionMemberSeq_ensure_length(&members, 3, 3);
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&members, i);
        memset(m, 0, sizeof(*m));
        m->name = const_cast<char *>(cases[i].name);
        m->type = cases[i].type;
        DDS_LongSeq_initialize(&m->labels);
        DDS_Long count = (DDS_Long)cases[i].labels.size();
        DDS_LongSeq_ensure_length(&m->labels, count, count);
        for (DDS_Long j = 0; j < count; ++j) {
            *DDS_LongSeq_get_reference(&m->labels, j) = cases[i].labels[j];
        }
    }
    sweepCreate([&](DDS_TCError *error) {
        return DDS_TypeCodeFactory_create_union_tc_ex(factory, "Choice", DDS_EXTENSIBLE_EXTENSIBILITY, &DDS_g_tc_long,
                                                      2, &members, error);
    });
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_LongSeq_finalize(&DDS_UnionMemberSeq_get_reference(&members, i)->labels);
    }
    DDS_UnionMemberSeq_finalize(&members);
}

TEST_F(TypesTypeCodeAllocationFailure, CloningGivesACopyOrNothing)
{
    DDS_TCError ex = 0;
    DDS_TypeCode *sequence = DDS_TypeCodeFactory_create_sequence_tc(factory, 0, inner, &ex);
    DDS_StructMemberSeq members = DDS_SEQUENCE_INITIALIZER;
    setStructMembers(&members, {{"id", &DDS_g_tc_long, true}, {"inner", inner, false}, {"items", sequence, false}});
    DDS_TypeCode *outer = DDS_TypeCodeFactory_create_struct_tc(factory, "Outer", &members, &ex);
    DDS_StructMemberSeq_finalize(&members);
    ASSERT_NE(outer, nullptr);
    sweepCreate([&](DDS_TCError *error) { return DDS_TypeCodeFactory_clone_tc(factory, outer, error); });
    for (DDS_Long level : {1, 2}) {
        sweepCreate([&](DDS_TCError *error) {
            return DDS_TypeCodeFactory_clone_tc_w_optimization_level(factory, outer, level, error);
        });
    }
    /* A type code received in its serialized form is cloned into records. */
    SerializedTypeCode received(tcSerialize(outer, 1));
    ASSERT_TRUE(equal(received.get(), outer));
    sweepCreate([&](DDS_TCError *error) { return DDS_TypeCodeFactory_clone_tc(factory, received.get(), error); });
    drop(outer);
    drop(sequence);
}

/* A member that cannot be added leaves the type code equal to what it was, and the next add works. */
TEST_F(TypesTypeCodeAllocationFailure, AFailedAddMemberLeavesTheTypeAsItWas)
{
    struct Target {
        const char *what;
        DDS_TypeCode *(*make)(DDS_TypeCodeFactory *factory);
        /* Adds member i before the one under test (a name of its own, the nested type given). */
        DDS_Long (*addEarlier)(DDS_TypeCode *tc, const char *name, DDS_Long i, const DDS_TypeCode *member,
                               DDS_TCError *ex);
        DDS_Long (*add)(DDS_TypeCode *tc, const DDS_TypeCode *member, DDS_TCError *ex);
    };
    const Target targets[] = {
        {"struct",
         [](DDS_TypeCodeFactory *f) {
             DDS_StructMemberSeq none = DDS_SEQUENCE_INITIALIZER;
             DDS_TCError ex = 0;
             return DDS_TypeCodeFactory_create_struct_tc(f, "Grown", &none, &ex);
         },
         [](DDS_TypeCode *tc, const char *name, DDS_Long, const DDS_TypeCode *member, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_ex(tc, name, DDS_TC_AUTO_MEMBER_ID, member, DDS_TYPECODE_REQUIRED_MEMBER,
                                               DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, ex);
         },
         [](DDS_TypeCode *tc, const DDS_TypeCode *member, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_ex(tc, "added", DDS_TC_AUTO_MEMBER_ID, member, DDS_TYPECODE_KEY_MEMBER,
                                               DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, ex);
         }},
        {"union",
         [](DDS_TypeCodeFactory *f) {
             DDS_UnionMemberSeq none = DDS_SEQUENCE_INITIALIZER;
             DDS_TCError ex = 0;
             return DDS_TypeCodeFactory_create_union_tc_ex(f, "GrownUnion", DDS_EXTENSIBLE_EXTENSIBILITY,
                                                           &DDS_g_tc_long, -1, &none, &ex);
         },
         [](DDS_TypeCode *tc, const char *name, DDS_Long i, const DDS_TypeCode *member, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_ex(tc, name, i, member, 0, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, ex);
         },
         [](DDS_TypeCode *tc, const DDS_TypeCode *member, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_ex(tc, "added", 7, member, 0, DDS_PUBLIC_MEMBER, DDS_BOOLEAN_FALSE, -1, ex);
         }},
        {"enum",
         [](DDS_TypeCodeFactory *f) {
             DDS_EnumMemberSeq none = DDS_SEQUENCE_INITIALIZER;
             DDS_TCError ex = 0;
             return DDS_TypeCodeFactory_create_enum_tc(f, "GrownEnum", DDS_EXTENSIBLE_EXTENSIBILITY, &none, &ex);
         },
         [](DDS_TypeCode *tc, const char *name, DDS_Long i, const DDS_TypeCode *, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_to_enum(tc, name, i, ex);
         },
         [](DDS_TypeCode *tc, const DDS_TypeCode *, DDS_TCError *ex) {
             return DDS_TypeCode_add_member_to_enum(tc, "ADDED", 7, ex);
         }},
    };
    for (const Target &target : targets) {
        for (int before : {0, 2}) {
            for (bool exhaust : {false, true}) {
                FailingHeap_sweep([&](uint64_t k) {
                    DDS_TypeCode *tc = target.make(factory);
                    EXPECT_NE(tc, nullptr);
                    for (int i = 0; i < before; ++i) {
                        /* Each earlier member under a name of its own. */
                        DDS_TCError ex = 0;
                        char name[8] = {'m', (char)('0' + i), 0};
                        EXPECT_EQ(target.addEarlier(tc, name, i, inner, &ex), i) << target.what;
                        EXPECT_EQ(ex, 0);
                    }
                    DDS_TypeCode *was = clone(tc);
                    DDS_TCError ex = 0;
                    DDS_Long added;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaust);
                        added = target.add(tc, inner, &ex);
                        fired = scope.end();
                    }
                    const char *where = target.what;
                    if (added < 0) {
                        EXPECT_TRUE(fired) << where << " k " << k;
                        EXPECT_NE(ex, 0) << where << " k " << k;
                        EXPECT_TRUE(equal(tc, was)) << where << " k " << k << " before " << before;
                        ex = 0;
                        added = target.add(tc, inner, &ex);
                    }
                    EXPECT_EQ(added, before) << where << " k " << k;
                    EXPECT_EQ(DDS_TypeCode_member_count(tc, nullptr), (DDS_UnsignedLong)before + 1) << where;
                    drop(was);
                    drop(tc);
                    return fired;
                });
            }
        }
    }
}

} // namespace
