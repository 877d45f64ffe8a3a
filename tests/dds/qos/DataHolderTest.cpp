#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataHolder.h"

namespace {

TEST(PropertyInitialisation, StorageRuleForBothStrings)
{
    DDS_Property_t property;
    memset(&property, 0, sizeof(property));
    ASSERT_TRUE(DDS_Property_t_initialize_ex(&property, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
    EXPECT_STREQ(property.name, "");
    EXPECT_STREQ(property.value, "");
    DDS_String_free(property.name);
    DDS_String_free(property.value);

    char name[3] = "ab";
    property.name = name;
    property.value = nullptr;
    ASSERT_TRUE(DDS_Property_t_initialize_ex(&property, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(property.name, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(property.value, nullptr);
    EXPECT_FALSE(DDS_Property_t_initialize_ex(nullptr, 0, 0));
}

TEST(DataHolderInitialisation, WithStorageGivesEmptyOwnedMembersCarryingTheSettings)
{
    DDS_DataHolder_t holder;
    memset(&holder, 0, sizeof(holder));
    ASSERT_TRUE(DDS_DataHolder_t_initialize_ex(&holder, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE));
    ASSERT_NE(holder.class_id, nullptr);
    EXPECT_STREQ(holder.class_id, "");
    EXPECT_TRUE(DDS_PropertySeq_has_ownership(&holder.properties));
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&holder.properties), 0);
    EXPECT_EQ(holder.properties.element_allocation.pointer_members, 0);
    EXPECT_EQ(holder.properties.element_allocation.optional_members, 0);
    EXPECT_EQ(holder.properties.element_allocation.member_storage, 1);
    EXPECT_EQ(holder.binary_properties.element_allocation.pointer_members, 0);
    EXPECT_EQ(DDS_BinaryPropertySeq_get_maximum(&holder.binary_properties), 0);
    DDS_DataHolder_t_finalize_ex(&holder);
    EXPECT_EQ(holder.class_id, nullptr);
}

TEST(DataHolderInitialisation, WithoutStorageCutsTheClassIdAndEmptiesTheLists)
{
    DDS_DataHolder_t holder;
    memset(&holder, 0, sizeof(holder));
    char classId[4] = "abc";
    holder.class_id = classId;
    ASSERT_TRUE(DDS_PropertySeq_set_length(&holder.properties, 2));
    DDS_Property_t *buffer = DDS_PropertySeq_get_contiguous_bufferI(&holder.properties);
    ASSERT_TRUE(DDS_DataHolder_t_initialize_ex(&holder, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE));
    EXPECT_EQ(holder.class_id, classId);
    EXPECT_STREQ(classId, "");
    EXPECT_EQ(DDS_PropertySeq_get_length(&holder.properties), 0);
    EXPECT_EQ(DDS_PropertySeq_get_contiguous_bufferI(&holder.properties), buffer);
    EXPECT_EQ(DDS_BinaryPropertySeq_get_length(&holder.binary_properties), 0);
    DDS_PropertySeq_finalize(&holder.properties);
}

class DataHolderCopy : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&source_, 0, sizeof(source_));
        memset(&target_, 0, sizeof(target_));
        ASSERT_TRUE(DDS_DataHolder_t_initialize_ex(&source_, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        ASSERT_TRUE(DDS_DataHolder_t_initialize_ex(&target_, DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE));
        DDS_String_replace(&source_.class_id, "dds.sec.auth");
        ASSERT_TRUE(DDS_PropertySeq_set_length(&source_.properties, 1));
        DDS_Property_t *property = DDS_PropertySeq_get_reference(&source_.properties, 0);
        DDS_String_replace(&property->name, "n");
        DDS_String_replace(&property->value, "v");
    }

    void TearDown() override
    {
        DDS_DataHolder_t_finalize_ex(&source_);
        DDS_DataHolder_t_finalize_ex(&target_);
    }

    DDS_DataHolder_t source_;
    DDS_DataHolder_t target_;
};

TEST_F(DataHolderCopy, CopiesEveryMemberDeeply)
{
    ASSERT_TRUE(DDS_DataHolder_t_copy(&target_, &source_));
    EXPECT_STREQ(target_.class_id, "dds.sec.auth");
    EXPECT_NE(target_.class_id, source_.class_id);
    ASSERT_EQ(DDS_PropertySeq_get_length(&target_.properties), 1);
    EXPECT_STREQ(DDS_PropertySeq_get_reference(&target_.properties, 0)->value, "v");
}

TEST_F(DataHolderCopy, FailedPropertyCopyKeepsTheCopiedClassId)
{
    /* A property with a NULL name cannot be copied. */
    DDS_String_replace(&DDS_PropertySeq_get_reference(&source_.properties, 0)->name, nullptr);
    EXPECT_FALSE(DDS_DataHolder_t_copy(&target_, &source_));
    EXPECT_STREQ(target_.class_id, "dds.sec.auth");
}

TEST(DataHolderSeq, SettingsWithoutStorageGiveHoldersWithoutStorage)
{
    const DDS_ElementAllocationParams_t settings = {DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, DDS_BOOLEAN_FALSE};
    DDS_DataHolderSeq seq = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataHolderSeq_set_element_allocation_params(&seq, &settings));
    ASSERT_TRUE(DDS_DataHolderSeq_set_maximum(&seq, 2));
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&seq, 2));
    for (DDS_Long i = 0; i < 2; ++i) {
        DDS_DataHolder_t *holder = DDS_DataHolderSeq_get_reference(&seq, i);
        EXPECT_EQ(holder->class_id, nullptr);
        EXPECT_EQ(DDS_PropertySeq_get_maximum(&holder->properties), 0);
        EXPECT_EQ(DDS_BinaryPropertySeq_get_maximum(&holder->binary_properties), 0);
    }
    EXPECT_TRUE(DDS_DataHolderSeq_finalize(&seq));
}

TEST(DataHolderSeq, CopyAndReleaseWithDefaultSettings)
{
    DDS_DataHolderSeq source = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_DataHolderSeq_set_length(&source, 2));
    DDS_String_replace(&DDS_DataHolderSeq_get_reference(&source, 1)->class_id, "second");
    DDS_DataHolderSeq target = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_DataHolderSeq_copy(&target, &source), &target);
    EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&target, 1)->class_id, "second");
    EXPECT_STREQ(DDS_DataHolderSeq_get_reference(&target, 0)->class_id, "");
    EXPECT_TRUE(DDS_DataHolderSeq_finalize(&target));
    EXPECT_TRUE(DDS_DataHolderSeq_finalize(&source));
}

} // namespace
