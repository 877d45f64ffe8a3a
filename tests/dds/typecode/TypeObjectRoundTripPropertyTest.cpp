#include <gtest/gtest.h>

#include <string>

#include "RandomTypes.h"
#include "typeobject/TypeObjectFromTypeCode.h"

/*
 * For seeded random types (nested structures and unions of every
 * extensibility, enumerations, bounded and unbounded strings, wide strings,
 * sequences and arrays, keys and optional members): the TypeCode turned into
 * a TypeObject and back is equal to the original, keeps its name and
 * extensibility, and the copy's own TypeObject gives an equal TypeCode again.
 */

namespace {

namespace rt = randomtypes;

void dropTypeObject(QELCdrTypeObject *object)
{
    QELCdrTypeObject_finalize(object, QEL_TRUE);
    QELOsapiHeap_freeStructure(object);
}

class TypeObjectRoundTripProperty : public ::testing::TestWithParam<uint32_t> {
protected:
    void TearDown() override { DDS_TypeCodeFactory_finalize_instance(); }
};

TEST_P(TypeObjectRoundTripProperty, TypeCodeThroughTypeObjectIsEqual)
{
    const uint32_t seed = GetParam();
    rt::Generator generator(seed);
    for (int round = 0; round < 40; ++round) {
        rt::TypePtr type = generator.topLevel();
        DDS_TypeCode *original = rt::buildTypeCode(*type);
        ASSERT_NE(nullptr, original);
        const std::string where =
            "seed " + std::to_string(seed) + " round " + std::to_string(round) + ": " + rt::describe(*type);
        QELCdrTypeObject *object = QELCdrTypeObject_createFromTypeCode(nullptr, original);
        ASSERT_NE(nullptr, object) << where;
        DDS_TypeCode *back = DDS_TypeObject_convert_to_typecode(object);
        ASSERT_NE(nullptr, back) << where;
        DDS_TCError ex = -1;
        EXPECT_TRUE(DDS_TypeCode_equal(original, back, &ex)) << where;
        EXPECT_EQ(0, ex) << where;
        EXPECT_STREQ(type->name.c_str(), DDS_TypeCode_name(back, nullptr)) << where;
        EXPECT_EQ(type->extensibility, DDS_TypeCode_extensibility_kind(back, nullptr)) << where;
        for (size_t i = 0; i < type->members.size(); ++i) {
            EXPECT_EQ(type->members[i].key, DDS_TypeCode_is_member_key(back, (DDS_UnsignedLong)i, nullptr) != 0)
                << where << " member " << i;
        }

        QELCdrTypeObject *again = QELCdrTypeObject_createFromTypeCode(nullptr, back);
        ASSERT_NE(nullptr, again) << where;
        DDS_TypeCode *twice = DDS_TypeObject_convert_to_typecode(again);
        ASSERT_NE(nullptr, twice) << where;
        EXPECT_TRUE(DDS_TypeCode_equal(original, twice, &ex)) << where;

        tcDelete(twice);
        dropTypeObject(again);
        tcDelete(back);
        dropTypeObject(object);
        tcDelete(original);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TypeObjectRoundTripProperty, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));

} // namespace
