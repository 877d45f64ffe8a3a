#include <gtest/gtest.h>

#include <string.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Property.h"

namespace {

struct PropertySeqElementsTest : ::testing::Test {
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    DDS_TagSeq tags = DDS_SEQUENCE_INITIALIZER;
    void TearDown() override
    {
        DDS_PropertySeq_finalize(&list);
        DDS_TagSeq_finalize(&tags);
    }
    void add(const char *name, const char *value)
    {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, nullptr, name, value));
    }
    const char *nameAt(DDS_Long i) { return DDS_PropertySeq_get_reference(&list, i)->name; }
};

} // namespace

TEST_F(PropertySeqElementsTest, AddRefusesAnExactDuplicateButNotAnotherCase)
{
    DDS_Property_t *out = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, &out, "name", "1"));
    ASSERT_NE(nullptr, out);
    EXPECT_STREQ("1", out->value);
    {
        PolicyLogCapture log;
        EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_PropertySeq_add_element(&list, &out, "name", "2"));
        EXPECT_EQ(nullptr, out);
        EXPECT_TRUE(log.contains("ELEMENT ALREADY EXISTS"));
    }
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&list));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, nullptr, "Name", "3"));
    EXPECT_EQ(2, DDS_PropertySeq_get_length(&list));
}

TEST_F(PropertySeqElementsTest, AssertReplacesOnlyTheValue)
{
    DDS_Property_t *out = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, &out, "a", "1"));
    out->propagate = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_assert_element(&list, &out, "a", "a much longer value"));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&list));
    EXPECT_STREQ("a much longer value", out->value);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, out->propagate);
}

TEST_F(PropertySeqElementsTest, NullArgumentsAreBadParameters)
{
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PropertySeq_add_element(&list, nullptr, nullptr, "v"));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_TagSeq_assert_element(&tags, nullptr, "n", nullptr));
    EXPECT_EQ(DDS_RETCODE_BAD_PARAMETER, DDS_PropertySeq_remove_element(&list, nullptr));
    EXPECT_EQ(nullptr, DDS_PropertySeq_lookup_element(&list, nullptr));
    EXPECT_TRUE(log.contains("ERROR: Bad parameter: value"));
}

TEST_F(PropertySeqElementsTest, AddGrowsAFullOwnedListByTen)
{
    for (int i = 0; i < 3; ++i) {
        add(std::to_string(i).c_str(), "v");
    }
    EXPECT_EQ(10, DDS_PropertySeq_get_maximum(&list));
    ASSERT_TRUE(DDS_PropertySeq_set_maximum(&list, 3));
    add("3", "v");
    EXPECT_EQ(13, DDS_PropertySeq_get_maximum(&list));
}

TEST_F(PropertySeqElementsTest, AddToAFullLoanedListFailsWithoutWritingPastIt)
{
    DDS_Property_t buffer[1] = {{nullptr, nullptr, 0}};
    DDS_PropertySeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_loan_contiguous(&loaned, buffer, 0, 1));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&loaned, nullptr, "a", "1"));
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_PropertySeq_add_element(&loaned, nullptr, "b", "2"));
    EXPECT_TRUE(log.contains("ERROR: Failed to set length"));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&loaned));
    DDS_Property_t_finalize(&buffer[0]);
    DDS_PropertySeq_unloan(&loaned);
}

TEST_F(PropertySeqElementsTest, RemoveMovesLaterElementsDown)
{
    add("a", "1");
    add("b", "2");
    add("c", "3");
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_remove_element(&list, "b"));
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&list));
    EXPECT_STREQ("c", nameAt(1));
    EXPECT_STREQ("3", DDS_PropertySeq_get_reference(&list, 1)->value);
    EXPECT_EQ(DDS_RETCODE_PRECONDITION_NOT_MET, DDS_PropertySeq_remove_element(&list, "b"));
}

TEST_F(PropertySeqElementsTest, ANullNameEndsLookupButNotRemove)
{
    add("x", "1");
    add("a", "2");
    DDS_Property_t *first = DDS_PropertySeq_get_reference(&list, 0);
    DDS_String_free(first->name);
    first->name = nullptr;
    EXPECT_EQ(nullptr, DDS_PropertySeq_lookup_element(&list, "a"));
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_remove_element(&list, "a"));
    EXPECT_EQ(1, DDS_PropertySeq_get_length(&list));
}

TEST_F(PropertySeqElementsTest, CopyWithoutPrefixCutsTheNameAndReusesBuffers)
{
    DDS_Property_t source = {DDS_String_dup("dds.transport.UDPv4.builtin.x"), DDS_String_dup("1"), 1};
    DDS_Property_t target = {DDS_String_dup("a long enough old name"), nullptr, 0};
    char *oldName = target.name;
    ASSERT_EQ(&target, DDS_PropertySeq_copy_element_without_prefixI(&target, &source, "DDS.TRANSPORT.UDPV4.builtin.",
                                                                     DDS_BOOLEAN_TRUE));
    EXPECT_EQ(oldName, target.name);
    EXPECT_STREQ("x", target.name);
    EXPECT_STREQ("1", target.value);
    EXPECT_EQ(1, target.propagate);
    EXPECT_EQ(nullptr, DDS_PropertySeq_copy_element_without_prefixI(&target, &source, "DDS.", DDS_BOOLEAN_FALSE));
    EXPECT_EQ(nullptr, DDS_PropertySeq_copy_element_without_prefixI(&target, &source, nullptr, DDS_BOOLEAN_FALSE));
    DDS_Property_t_finalize(&source);
    DDS_Property_t_finalize(&target);
}

TEST_F(PropertySeqElementsTest, ElementCopyOfANullStringFailsAndClearsTheDestination)
{
    DDS_Tag_t source = {DDS_String_dup("n"), nullptr};
    DDS_Tag_t target = {DDS_String_dup("old"), DDS_String_dup("old")};
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_TagSeq_copy_element(&target, &source));
    EXPECT_EQ(nullptr, target.name);
    EXPECT_EQ(nullptr, target.value);
    EXPECT_TRUE(log.contains("from->value"));
    DDS_Tag_t_finalize(&source);
}

TEST_F(PropertySeqElementsTest, DeepCopyEqualsAndOwnsItsStrings)
{
    add("a", "1");
    add("b", "2");
    DDS_PropertySeq_get_reference(&list, 1)->propagate = DDS_BOOLEAN_TRUE;
    DDS_PropertySeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_PropertySeq_copy(&copy, &list));
    EXPECT_TRUE(DDS_PropertySeq_equals(&copy, &list));
    EXPECT_NE(nameAt(0), DDS_PropertySeq_get_reference(&copy, 0)->name);
    DDS_PropertySeq_finalize(&list);
    EXPECT_STREQ("b", DDS_PropertySeq_get_reference(&copy, 1)->name);
    DDS_PropertySeq_get_reference(&copy, 1)->propagate = DDS_BOOLEAN_FALSE;
    add("a", "1");
    add("b", "2");
    EXPECT_TRUE(DDS_PropertySeq_equals(&copy, &list));
    DDS_PropertySeq_get_reference(&list, 1)->propagate = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_PropertySeq_equals(&copy, &list));
    DDS_PropertySeq_finalize(&copy);
}

TEST_F(PropertySeqElementsTest, EqualityOfNullListsAndTags)
{
    EXPECT_TRUE(DDS_PropertySeq_equals(nullptr, nullptr));
    EXPECT_FALSE(DDS_PropertySeq_equals(&list, nullptr));
    EXPECT_FALSE(DDS_TagSeq_equals(nullptr, &tags));
    DDS_TagSeq other = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TagSeq_add_element(&tags, nullptr, "n", "v"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TagSeq_add_element(&other, nullptr, "n", "v"));
    EXPECT_TRUE(DDS_TagSeq_equals(&tags, &other));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TagSeq_assert_element(&other, nullptr, "n", "w"));
    EXPECT_FALSE(DDS_TagSeq_equals(&tags, &other));
    DDS_TagSeq_finalize(&other);
}

/* Tags are smaller elements than properties: lookup must walk them by their own size. */
TEST_F(PropertySeqElementsTest, TagLookupFindsEveryTagByItsName)
{
    const char *names[] = {"first", "second", "third"};
    const char *values[] = {"1", "2", "3"};
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(DDS_RETCODE_OK, DDS_TagSeq_add_element(&tags, nullptr, names[i], values[i]));
    }
    for (int i = 0; i < 3; ++i) {
        DDS_Tag_t *tag = DDS_TagSeq_lookup_element(&tags, names[i]);
        ASSERT_NE(nullptr, tag) << names[i];
        EXPECT_EQ(DDS_TagSeq_get_reference(&tags, i), tag) << names[i];
        EXPECT_STREQ(values[i], tag->value) << names[i];
    }
    EXPECT_EQ(nullptr, DDS_TagSeq_lookup_element(&tags, "fourth"));
    PolicyLogCapture log;
    EXPECT_EQ(nullptr, DDS_TagSeq_lookup_element(&tags, nullptr));
}
