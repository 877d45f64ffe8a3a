#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <vector>

#include "dds/typecode/TypeCode.h"
#include "dds/typecode/TypeCodeFactory.h"
#include "log/Log.h"
#include "support/FailingHeap.h"
#include "typeobject/TypeObjectAssignability.h"
#include "typeobject/TypeObjectCdr.h"
#include "typeobject/TypeObjectFactory.h"

/*
 * TypeObjects when the heap runs out: made from a type code, turned back into
 * one, copied, read off the wire and compared for assignability, each either
 * whole or refused, with nothing left behind.
 */

namespace {

int dropLine(const char *)
{
    return 0;
}

class TypesTypeObjectAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        QELLog_setPrintFunction(dropLine);
        tcFactory = DDS_TypeCodeFactory_get_instance();
        ASSERT_NE(tcFactory, nullptr);
        /* No pools: every buffer is a heap block of its own, which can fail. */
        factory = QELCdrTypeObjectFactory_new(1 << 16, 1 << 16, 0, 0, nullptr);
        ASSERT_NE(factory, nullptr);
        writerType = makeType(false);
        readerType = makeType(true);
        ASSERT_TRUE(writerType != nullptr && readerType != nullptr);
    }
    void TearDown() override
    {
        for (DDS_TypeCode *tc : made) {
            DDS_TypeCodeFactory_delete_tc(tcFactory, tc, nullptr);
        }
        QELCdrTypeObjectFactory_delete(factory);
        DDS_TypeCodeFactory_finalize_instance();
        QELLog_setPrintFunction(nullptr);
    }

    DDS_TypeCode *keep(DDS_TypeCode *tc)
    {
        EXPECT_NE(tc, nullptr);
        if (tc != nullptr) {
            made.push_back(tc);
        }
        return tc;
    }

    DDS_TypeCode *structure(const char *name, DDS_ExtensibilityKind extensibility,
                            std::vector<std::pair<const char *, DDS_TypeCode *>> members, bool firstIsKey)
    {
        DDS_StructMemberSeq seq = DDS_SEQUENCE_INITIALIZER;
        DDS_StructMemberSeq_ensure_length(&seq, (DDS_Long)members.size(), (DDS_Long)members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            DDS_StructMember *m = DDS_StructMemberSeq_get_reference(&seq, (DDS_Long)i);
            memset(m, 0, sizeof(*m));
            m->name = const_cast<char *>(members[i].first);
            m->type = members[i].second;
            m->bits = -1;
            m->id = DDS_TC_AUTO_MEMBER_ID;
            m->is_key = (firstIsKey && i == 0) ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        DDS_TCError ex = 0;
        DDS_TypeCode *tc = DDS_TypeCodeFactory_create_struct_tc_ex(tcFactory, name, extensibility, &seq, &ex);
        DDS_StructMemberSeq_finalize(&seq);
        return keep(tc);
    }

    /*
     * A mutable struct of strings, a nested struct, a sequence, an enum, a union, an alias and an array; the
     * reader's has one more member.
     */
    DDS_TypeCode *makeType(bool extended)
    {
        DDS_TCError ex = 0;
        DDS_TypeCode *text = keep(DDS_TypeCodeFactory_create_string_tc(tcFactory, 32, &ex));
        DDS_TypeCode *inner =
            structure("M::Inner", DDS_EXTENSIBLE_EXTENSIBILITY, {{"a", &DDS_g_tc_long}, {"s", text}}, false);
        DDS_TypeCode *items = keep(DDS_TypeCodeFactory_create_sequence_tc(tcFactory, 8, inner, &ex));
        DDS_EnumMemberSeq enumerators = DDS_SEQUENCE_INITIALIZER;
        DDS_EnumMemberSeq_ensure_length(&enumerators, 2, 2);
        DDS_EnumMemberSeq_get_reference(&enumerators, 0)->name = const_cast<char *>("RED");
        DDS_EnumMemberSeq_get_reference(&enumerators, 0)->ordinal = 0;
        DDS_EnumMemberSeq_get_reference(&enumerators, 1)->name = const_cast<char *>("BLUE");
        DDS_EnumMemberSeq_get_reference(&enumerators, 1)->ordinal = 1;
        DDS_TypeCode *color =
            keep(DDS_TypeCodeFactory_create_enum_tc(tcFactory, "M::Color", DDS_FINAL_EXTENSIBILITY, &enumerators, &ex));
        DDS_EnumMemberSeq_finalize(&enumerators);
        DDS_UnionMemberSeq cases = DDS_SEQUENCE_INITIALIZER;
        DDS_UnionMemberSeq_ensure_length(&cases, 2, 2);
        const char *caseNames[] = {"x", "y"};
        DDS_TypeCode *caseTypes[] = {&DDS_g_tc_double, text};
        for (DDS_Long i = 0; i < 2; ++i) {
            DDS_UnionMember *m = DDS_UnionMemberSeq_get_reference(&cases, i);
            memset(m, 0, sizeof(*m));
            m->name = const_cast<char *>(caseNames[i]);
            m->type = caseTypes[i];
            DDS_LongSeq_initialize(&m->labels);
            DDS_LongSeq_ensure_length(&m->labels, 1, 1);
            *DDS_LongSeq_get_reference(&m->labels, 0) = i + 1;
        }
        DDS_TypeCode *choice = keep(DDS_TypeCodeFactory_create_union_tc_ex(
            tcFactory, "M::Choice", DDS_MUTABLE_EXTENSIBILITY, &DDS_g_tc_long, -1, &cases, &ex));
        for (DDS_Long i = 0; i < 2; ++i) {
            DDS_LongSeq_finalize(&DDS_UnionMemberSeq_get_reference(&cases, i)->labels);
        }
        DDS_UnionMemberSeq_finalize(&cases);
        DDS_TypeCode *alias = keep(DDS_TypeCodeFactory_create_alias_tc(tcFactory, "M::Text", text, 0, &ex));
        DDS_UnsignedLongSeq dimensions = DDS_SEQUENCE_INITIALIZER;
        DDS_UnsignedLongSeq_ensure_length(&dimensions, 2, 2);
        *DDS_UnsignedLongSeq_get_reference(&dimensions, 0) = 2;
        *DDS_UnsignedLongSeq_get_reference(&dimensions, 1) = 3;
        DDS_TypeCode *grid = keep(DDS_TypeCodeFactory_create_array_tc(tcFactory, &dimensions, inner, &ex));
        DDS_UnsignedLongSeq_finalize(&dimensions);
        std::vector<std::pair<const char *, DDS_TypeCode *>> members = {
            {"id", &DDS_g_tc_long}, {"name", alias},    {"inner", inner}, {"items", items},
            {"color", color},       {"choice", choice}, {"grid", grid}};
        if (extended) {
            members.push_back({"extra", &DDS_g_tc_short});
        }
        return structure("M::Outer", DDS_MUTABLE_EXTENSIBILITY, members, true);
    }

    QELCdrTypeObject *heapObject(const DDS_TypeCode *tc)
    {
        QELCdrTypeObject *object = QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(factory, tc);
        EXPECT_NE(object, nullptr);
        return object;
    }
    void drop(QELCdrTypeObject *object)
    {
        if (object != nullptr) {
            EXPECT_TRUE(QELCdrTypeObjectFactory_deleteTypeObject(factory, object));
        }
    }

    /* Sweeps make (kth allocation alone, then it and all later ones failing); what it makes must equal expected. */
    uint64_t sweepObjects(const std::function<QELCdrTypeObject *()> &make, const QELCdrTypeObject *expected,
                          uint64_t step = 1)
    {
        uint64_t reached = 0;
        for (bool exhaust : {false, true}) {
            reached = FailingHeap_sweep(
                [&](uint64_t k) {
                    QELCdrTypeObject *object;
                    bool fired;
                    {
                        FailingHeapScope scope(k, exhaust);
                        object = make();
                        fired = scope.end();
                    }
                    if (object != nullptr) {
                        EXPECT_TRUE(QELCdrTypeObject_equals(object, expected, QEL_FALSE)) << "k " << k;
                    } else {
                        EXPECT_TRUE(fired) << "k " << k;
                    }
                    drop(object);
                    return fired;
                },
                step);
            EXPECT_GT(reached, 0u);
        }
        return reached;
    }

    DDS_TypeCodeFactory *tcFactory = nullptr;
    QELCdrTypeObjectFactory *factory = nullptr;
    std::vector<DDS_TypeCode *> made;
    DDS_TypeCode *writerType = nullptr;
    DDS_TypeCode *readerType = nullptr;
};

TEST_F(TypesTypeObjectAllocationFailure, FromATypeCodeGivesTheWholeObjectOrNothing)
{
    QELCdrTypeObject *expected = heapObject(writerType);
    ASSERT_NE(expected, nullptr);
    sweepObjects([&] { return QELCdrTypeObjectFactory_createTypeObjectFromTypeCode(factory, writerType); }, expected);
    sweepObjects(
        [&] {
            QELCdrTypeObjectTypeIdKey key;
            return QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(factory, &key, writerType);
        },
        expected);
    /* Copies are made of the inline form. */
    QELCdrTypeObjectTypeIdKey key;
    QELCdrTypeObject *inlined = QELCdrTypeObjectFactory_createTypeObjectBufferFromTypeCode(factory, &key, writerType);
    ASSERT_NE(inlined, nullptr);
    sweepObjects([&] { return QELCdrTypeObjectFactory_copyTypeObject(factory, inlined, QEL_TRUE); }, expected);
    drop(inlined);
    drop(expected);
}

TEST_F(TypesTypeObjectAllocationFailure, ToATypeCodeGivesAnEqualTypeCodeOrNothing)
{
    QELCdrTypeObject *object = heapObject(writerType);
    ASSERT_NE(object, nullptr);
    for (bool exhaust : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            DDS_TypeCode *tc;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                tc = DDS_TypeObject_convert_to_typecode(object);
                fired = scope.end();
            }
            if (tc != nullptr) {
                DDS_TCError ex = 0;
                EXPECT_TRUE(DDS_TypeCode_equal(tc, writerType, &ex)) << "k " << k;
                DDS_TypeCodeFactory_delete_tc(tcFactory, tc, nullptr);
            } else {
                EXPECT_TRUE(fired) << "k " << k;
            }
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    drop(object);
}

TEST_F(TypesTypeObjectAllocationFailure, DeserializingGivesTheWholeObjectOrNothing)
{
    QELCdrTypeObject *object = heapObject(writerType);
    ASSERT_NE(object, nullptr);
    std::vector<char> bytes(1 << 14, 0);
    QELCdrStream stream;
    memset(&stream, 0, sizeof(stream));
    QELCdrStream_init(&stream);
    QELCdrStream_setBuffer(&stream, bytes.data(), (uint32_t)bytes.size());
    stream.zeroPadding = 1;
    ASSERT_TRUE(QELCdrTypeObject_serialize(nullptr, object, &stream, QEL_FALSE, 0, QEL_TRUE, nullptr));
    const int32_t written = QELCdrStream_getCurrentPositionOffset(&stream);
    sweepObjects(
        [&] {
            QELCdrStream in;
            memset(&in, 0, sizeof(in));
            QELCdrStream_init(&in);
            QELCdrStream_setBuffer(&in, bytes.data(), (uint32_t)written);
            QELCdrTypeObjectTypeIdKey key;
            return QELCdrTypeObjectFactory_deserializeTypeObject(factory, &key, &in);
        },
        object);
    drop(object);
}

/* A chain of value types deeper than the member collections' inline room, so that comparing them allocates. */
DDS_TypeCode *deepChain(DDS_TypeCodeFactory *factory, std::vector<DDS_TypeCode *> *made, bool extended)
{
    DDS_TypeCode *base = nullptr;
    for (int level = 0; level < 12; ++level) {
        DDS_ValueMemberSeq members = DDS_SEQUENCE_INITIALIZER;
        const bool top = level == 11;
        DDS_Long count = top && extended ? 2 : 1;
        DDS_ValueMemberSeq_ensure_length(&members, count, count);
        char memberNames[2][8] = {{'m', (char)('a' + level), 0}, {'x', (char)('a' + level), 0}};
        for (DDS_Long i = 0; i < count; ++i) {
            DDS_ValueMember *m = DDS_ValueMemberSeq_get_reference(&members, i);
            memset(m, 0, sizeof(*m));
            m->name = memberNames[i];
            m->type = &DDS_g_tc_long;
            m->bits = -1;
            m->visibility = DDS_PUBLIC_MEMBER;
            m->id = DDS_TC_AUTO_MEMBER_ID;
            m->is_optional = i == 1 ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
        }
        char name[16] = {'M', ':', ':', 'L', (char)('a' + level), 0};
        DDS_TCError ex = 0;
        DDS_TypeCode *value =
            DDS_TypeCodeFactory_create_value_tc_ex(factory, name, DDS_MUTABLE_EXTENSIBILITY, 0, base, &members, &ex);
        DDS_ValueMemberSeq_finalize(&members);
        EXPECT_NE(value, nullptr) << "level " << level;
        if (value == nullptr) {
            return nullptr;
        }
        made->push_back(value);
        base = value;
    }
    return base;
}

/* Assignability that runs out of memory says "not assignable"; it never crashes nor leaks. */
TEST_F(TypesTypeObjectAllocationFailure, AssignabilityRefusesOrAnswersAsUnarmed)
{
    DDS_TypeCode *readerChain = deepChain(tcFactory, &made, true);
    DDS_TypeCode *writerChain = deepChain(tcFactory, &made, false);
    ASSERT_TRUE(readerChain != nullptr && writerChain != nullptr);
    QELCdrTypeObject *reader = heapObject(readerChain);
    QELCdrTypeObject *writer = heapObject(writerChain);
    ASSERT_TRUE(reader != nullptr && writer != nullptr);
    QELCdrTypeObjectAssignabilityProperty options = {0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(QELCdrTypeObject_is_assignable(reader, writer, &options));
    ASSERT_FALSE(QELCdrTypeObject_equals(reader, writer, QEL_FALSE));
    for (bool exhaust : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            QELBool assignable;
            QELBool equal;
            bool fired;
            {
                FailingHeapScope scope(k, exhaust);
                assignable = QELCdrTypeObject_is_assignable(reader, writer, &options);
                equal = QELCdrTypeObject_equals(reader, writer, QEL_TRUE);
                fired = scope.end();
            }
            EXPECT_FALSE(equal) << "k " << k;
            (void)assignable;
            EXPECT_TRUE(QELCdrTypeObject_is_assignable(reader, writer, &options)) << "k " << k;
            return fired;
        });
        EXPECT_GT(reached, 0u);
    }
    drop(writer);
    drop(reader);
}

} // namespace
