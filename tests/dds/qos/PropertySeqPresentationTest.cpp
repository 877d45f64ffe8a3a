#include <gtest/gtest.h>

#include "dds/qos/PolicyLogCapture.h"
#include "dds/qos/Property.h"

namespace {

struct PropertySeqPresentationTest : ::testing::Test {
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    PRESPropertyQosPolicy core = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    void TearDown() override { DDS_PropertySeq_finalize(&list); }
};

} // namespace

TEST_F(PropertySeqPresentationTest, ToPresentationBorrowsTheStrings)
{
    DDS_Property_t *element = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, &element, "a", "1"));
    element->propagate = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_to_presentation_sequence(&list, &core));
    EXPECT_EQ(DDS_PropertySeq_get_maximum(&list), core.maximum);
    EXPECT_EQ(1, core.length);
    EXPECT_EQ(element->name, core.entries[0].name);
    EXPECT_EQ(1, core.entries[0].propagate);
    DDS_PropertySeq_free_presentation_sequenceI(&core);
}

TEST_F(PropertySeqPresentationTest, EmptyListsConvertBothWays)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_to_presentation_sequence(&list, &core));
    EXPECT_EQ(0, core.maximum);
    EXPECT_EQ(0, core.length);
    EXPECT_EQ(nullptr, core.entries);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, nullptr, "a", "1"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_from_presentation_sequence(&list, &core));
    EXPECT_EQ(0, DDS_PropertySeq_get_length(&list));
}

TEST_F(PropertySeqPresentationTest, FromPresentationCopiesIntoOwnedAndCheckedLoanedLists)
{
    char name0[] = "n0", value0[] = "v0", name1[] = "n1", value1[] = "v1";
    PRESProperty elements[2] = {{name0, value0, 1}, {name1, value1, 0}};
    PRESPropertyQosPolicy source = {2, 2, elements, 0, 0, nullptr};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_from_presentation_sequence(&list, &source));
    ASSERT_EQ(2, DDS_PropertySeq_get_length(&list));
    EXPECT_STREQ("v1", DDS_PropertySeq_get_reference(&list, 1)->value);
    EXPECT_NE(value1, DDS_PropertySeq_get_reference(&list, 1)->value);
    EXPECT_EQ(DDS_BOOLEAN_TRUE, DDS_PropertySeq_get_reference(&list, 0)->propagate);

    DDS_Property_t room[1] = {{nullptr, nullptr, 0}};
    DDS_PropertySeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_PropertySeq_loan_contiguous(&loaned, room, 0, 1));
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_PropertySeq_from_presentation_sequence(&loaned, &source));
    EXPECT_TRUE(log.contains("not enough space in sequence"));
    DDS_PropertySeq_unloan(&loaned);
}

TEST_F(PropertySeqPresentationTest, AListAliasingTheCoreArrayIsLeftAlone)
{
    char name[] = "n", value[] = "v";
    PRESProperty elements[1] = {{name, value, 0}};
    DDS_PropertySeqBuffer triple = {1, 1, elements};
    DDS_PropertySeq alias = DDS_SEQUENCE_INITIALIZER;
    DDS_PropertySeq_initialize_from_bufferI(&alias, &triple);
    PRESPropertyQosPolicy source = {1, 1, elements, 0, 0, nullptr};
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_from_presentation_sequence(&alias, &source));
    EXPECT_EQ(name, DDS_PropertySeq_get_reference(&alias, 0)->name);
}

TEST_F(PropertySeqPresentationTest, FromPresentationStopsAtANullCoreString)
{
    char name[] = "n";
    PRESProperty elements[1] = {{name, nullptr, 0}};
    PRESPropertyQosPolicy source = {1, 1, elements, 0, 0, nullptr};
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_OUT_OF_RESOURCES, DDS_PropertySeq_from_presentation_sequence(&list, &source));
    EXPECT_TRUE(log.contains("from->value"));
}

TEST_F(PropertySeqPresentationTest, SetupPlacesTheStringAreaAfterTheElements)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_setup_presentation_qosI(&core, 4, 100));
    EXPECT_EQ(4, core.maximum);
    EXPECT_EQ(0, core.length);
    EXPECT_EQ(100, core.stringCapacity);
    EXPECT_EQ((char *)(core.entries + 4), core.stringArea);
    core.stringArea[100 + 2 * 4 - 1] = 'x';
    EXPECT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_finalize_presentation_qosI(&core));
    EXPECT_EQ(nullptr, core.entries);
    EXPECT_EQ(0, core.maximum);

    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_PropertySeq_setup_presentation_qosI(&core, 0x7FFFFFFF, 0x7FFFFFFF));
    EXPECT_TRUE(log.contains("allocation failure"));
}
