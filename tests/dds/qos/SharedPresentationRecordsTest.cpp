#include <gtest/gtest.h>

#include <string.h>

#include <type_traits>

#include "dds/infrastructure/Guid.h"
#include "dds/qos/Property.h"
#include "mig/Rtps.h"

/*
 * The wire layer, the DDS infrastructure and the QoS layer meet in one source
 * (as the participant does): each shared record has one definition, so what
 * one layer fills the other reads.
 */

namespace {

TEST(SharedPresentationRecords, DdsGuidConvertsIntoTheWireLayersGuid)
{
    static_assert(std::is_same<decltype(PRESSampleIdentity::writerGuid), MIGRtpsGuid>::value,
                  "sample identities carry the wire layer's GUID");
    const DDS_GUID_t guid = {{0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 7, 0x00, 0x00, 0x01, 0xC1}};
    MIGRtpsGuid converted;
    DDS_GUID_to_presentation_guidI(&guid, &converted);
    const MIGRtpsGuid expected = {{0x01020304u, 0xA0B0C0D0u, 7u}, 0x1C1u};
    EXPECT_EQ(0, memcmp(&expected, &converted, sizeof(MIGRtpsGuid)));
}

TEST(SharedPresentationRecords, ConvertedPropertyListIsReadByThePresentationLookups)
{
    DDS_PropertySeq list = DDS_SEQUENCE_INITIALIZER;
    DDS_Property_t *element = nullptr;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, &element, "dds.a", "0x10"));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_add_element(&list, &element, "dds.b", "yes"));
    PRESPropertyQosPolicy core = PRES_PROPERTY_QOS_POLICY_INITIALIZER;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertySeq_to_presentation_sequence(&list, &core));

    int32_t number = 0;
    EXPECT_TRUE(PRESPropertyQosPolicy_getLongValue(&core, &number, "dds.a"));
    EXPECT_EQ(16, number);
    QELBool flag = QEL_FALSE;
    EXPECT_TRUE(PRESPropertyQosPolicy_getBooleanValue(&core, &flag, "dds.b"));
    EXPECT_EQ(QEL_TRUE, flag);
    EXPECT_STREQ("yes", PRESPropertyQosPolicy_lookupByPrefix(&core, "dds.x", "b"));

    DDS_PropertySeq_free_presentation_sequenceI(&core);
    DDS_PropertySeq_finalize(&list);
}

} // namespace
