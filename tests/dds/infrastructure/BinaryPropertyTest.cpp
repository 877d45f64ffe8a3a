#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/BinaryProperty.h"
#include "dds/infrastructure/String.h"

namespace {

TEST(BinaryProperty, MemberStorageGivesOwnEmptyStorage)
{
    DDS_BinaryProperty_t property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(DDS_BinaryProperty_t_initialize_ex(&property, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    ASSERT_NE(property.name, nullptr);
    EXPECT_STREQ(property.name, "");
    EXPECT_TRUE(DDS_OctetSeq_has_ownership(&property.value));
    EXPECT_EQ(DDS_OctetSeq_get_maximum(&property.value), 0);
    DDS_String_free(property.name);
}

TEST(BinaryProperty, WithoutMemberStorageOnlyEmptiesWhatIsThere)
{
    char name[4] = "abc";
    DDS_Octet octets[2] = {1, 2};
    DDS_BinaryProperty_t property;
    memset(&property, 0, sizeof(property));
    property.name = name;
    ASSERT_TRUE(DDS_OctetSeq_loan_contiguous(&property.value, octets, 2, 2));
    ASSERT_TRUE(DDS_BinaryProperty_t_initialize_ex(&property, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(property.name, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(DDS_OctetSeq_get_length(&property.value), 0);
    EXPECT_EQ(DDS_OctetSeq_get_contiguous_bufferI(&property.value), octets);
}

TEST(BinaryProperty, ClassIdInitialisation)
{
    DDS_GenericMessageClassId classId = nullptr;
    ASSERT_TRUE(DDS_GenericMessageClassId_initialize_ex(&classId, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    ASSERT_NE(classId, nullptr);
    EXPECT_STREQ(classId, "");
    DDS_String_replace(&classId, "xyz");
    char *held = classId;
    ASSERT_TRUE(DDS_GenericMessageClassId_initialize_ex(&classId, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(classId, held);
    EXPECT_STREQ(classId, "");
    DDS_String_free(classId);
}

TEST(BinaryPropertySeq, CopyAndShrinkReleaseNamesAndValues)
{
    const DDS_Octet octets[3] = {1, 2, 3};
    DDS_BinaryPropertySeq source = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_BinaryPropertySeq_set_length(&source, 3));
    for (DDS_Long i = 0; i < 3; ++i) {
        DDS_BinaryProperty_t *element = DDS_BinaryPropertySeq_get_reference(&source, i);
        ASSERT_STREQ(element->name, ""); /* prepared with the default settings */
        DDS_String_replace(&element->name, i == 1 ? "key" : "other");
        ASSERT_TRUE(DDS_OctetSeq_from_array(&element->value, octets, 3));
    }
    DDS_BinaryPropertySeq target = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_BinaryPropertySeq_copy(&target, &source), &target);
    DDS_BinaryProperty_t *copied = DDS_BinaryPropertySeq_get_reference(&target, 1);
    EXPECT_STREQ(copied->name, "key");
    EXPECT_NE(copied->name, DDS_BinaryPropertySeq_get_reference(&source, 1)->name);
    EXPECT_EQ(DDS_OctetSeq_get(&copied->value, 2), 3);

    ASSERT_TRUE(DDS_BinaryPropertySeq_set_maximum(&target, 1)); /* the sanitizer sees any leak */
    EXPECT_STREQ(DDS_BinaryPropertySeq_get_reference(&target, 0)->name, "other");
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&target));
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&source));
}

TEST(BinaryPropertySeq, SettingsWithoutStorageLeaveNewSlotsEmpty)
{
    const DDS_ElementAllocationParams_t settings = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    DDS_BinaryPropertySeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_BinaryPropertySeq_set_element_allocation_params(&seq, &settings));
    ASSERT_TRUE(DDS_BinaryPropertySeq_set_maximum(&seq, 2));
    ASSERT_TRUE(DDS_BinaryPropertySeq_set_length(&seq, 2));
    EXPECT_EQ(DDS_BinaryPropertySeq_get_reference(&seq, 0)->name, nullptr);
    EXPECT_EQ(DDS_BinaryPropertySeq_get_reference(&seq, 1)->name, nullptr);
    EXPECT_TRUE(DDS_BinaryPropertySeq_finalize(&seq));
}

} // namespace
