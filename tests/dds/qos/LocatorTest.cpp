#include <gtest/gtest.h>

#include <string.h>

#include "dds/qos/Locator.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

struct LocatorTest : ::testing::Test {
    DDS_LocatorSeq locators = DDS_SEQUENCE_INITIALIZER;
    PRESLocatorQosPolicy core;
    void SetUp() override
    {
        memset(&core, 0, sizeof(core));
        core.count = 2;
        core.locator[0].kind = 1;
        core.locator[0].port = 7411;
        core.locator[0].address[15] = 5;
        core.locator[1].kind = 2;
        core.locator[1].encapsulationCount = 8;
        for (DDS_UnsignedShort i = 0; i < 8; ++i) {
            core.locator[1].encapsulations[i] = (DDS_UnsignedShort)(i + 1);
        }
    }
    void TearDown() override { DDS_LocatorSeq_finalize(&locators); }
};

} // namespace

TEST_F(LocatorTest, CoreLocatorsConvertWithUpToEightIds)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&locators, &core));
    ASSERT_EQ(2, DDS_LocatorSeq_get_length(&locators));
    DDS_Locator_t *first = DDS_LocatorSeq_get_reference(&locators, 0);
    EXPECT_EQ(1, first->kind);
    EXPECT_EQ(7411u, first->port);
    EXPECT_EQ(5, first->address[15]);
    EXPECT_EQ(0, DDS_EncapsulationIdSeq_get_length(&first->encapsulations));
    DDS_Locator_t *second = DDS_LocatorSeq_get_reference(&locators, 1);
    ASSERT_EQ(8, DDS_EncapsulationIdSeq_get_length(&second->encapsulations));
    EXPECT_EQ(8, DDS_EncapsulationIdSeq_get(&second->encapsulations, 7));

    core.locator[1].encapsulationCount = 9;
    PolicyLogCapture log;
    EXPECT_EQ(DDS_RETCODE_ERROR, DDS_LocatorSeq_from_presentation_qos_policy(&locators, &core));
    EXPECT_TRUE(log.contains("!too many encapsulations"));
}

TEST_F(LocatorTest, AnEmptyCoreListLeavesTheSequenceAndCopiesAreDeep)
{
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&locators, &core));
    core.count = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&locators, &core));
    EXPECT_EQ(2, DDS_LocatorSeq_get_length(&locators));
    DDS_LocatorSeq copy = DDS_SEQUENCE_INITIALIZER;
    ASSERT_NE(nullptr, DDS_LocatorSeq_copy(&copy, &locators));
    DDS_LocatorSeq_finalize(&locators);
    EXPECT_EQ(3, DDS_EncapsulationIdSeq_get(&DDS_LocatorSeq_get_reference(&copy, 1)->encapsulations, 2));
    DDS_LocatorSeq_finalize(&copy);
    DDS_Locator_t fresh;
    ASSERT_TRUE(DDS_Locator_t_initialize(&fresh));
    EXPECT_EQ(-1, fresh.kind);
    DDS_Locator_t_finalize(&fresh);
}

TEST(TransportInfoTest, ALoanedSequenceTakesWhatFits)
{
    PRESTransportInfo entries[3] = {{1, 65000}, {2, 9000}, {8, 1400}};
    PRESTransportInfoSeq core = {3, 3, entries};
    DDS_TransportInfo_t room[2];
    DDS_TransportInfoSeq loaned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_TRUE(DDS_TransportInfoSeq_loan_contiguous(&loaned, room, 0, 2));
    PolicyLogCapture log;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&loaned, &core));
    EXPECT_TRUE(log.contains("not enough room for all transport info, only copying some values"));
    ASSERT_EQ(2, DDS_TransportInfoSeq_get_length(&loaned));
    EXPECT_EQ(9000, room[1].message_size_max);
    DDS_TransportInfoSeq_unloan(&loaned);

    DDS_TransportInfoSeq owned = DDS_SEQUENCE_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&owned, &core));
    EXPECT_EQ(8, DDS_TransportInfoSeq_get(&owned, 2).class_id);
    core.length = 0;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_TransportInfoSeq_from_presentation_sequence(&owned, &core));
    EXPECT_EQ(0, DDS_TransportInfoSeq_get_length(&owned));
    DDS_TransportInfoSeq_finalize(&owned);
}

TEST_F(LocatorTest, ACountBeyondTheCoreArrayIsHeldToIt)
{
    core.count = PRES_LOCATOR_LIST_MAX + 3;
    core.locator[PRES_LOCATOR_LIST_MAX - 1].port = 7777;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_LocatorSeq_from_presentation_qos_policy(&locators, &core));
    ASSERT_EQ(PRES_LOCATOR_LIST_MAX, DDS_LocatorSeq_get_length(&locators));
    EXPECT_EQ(7777u, DDS_LocatorSeq_get_reference(&locators, PRES_LOCATOR_LIST_MAX - 1)->port);
}
