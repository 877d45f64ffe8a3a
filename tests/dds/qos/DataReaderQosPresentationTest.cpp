#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/DataReaderQos.h"
#include "dds/qos/PolicyLogCapture.h"

namespace {

TEST(DataReaderQosPresentation, IsolatedReaderWords)
{
    struct Row {
        const char *value;
        bool isolated;
    };
    const Row rows[] = {{"YES", true}, {"True", true}, {"1", true},  {"yes", true},
                        {"no", false}, {"0", false},   {"yes please", false}, {"", false}};
    for (const Row &row : rows) {
        DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
        ASSERT_EQ(DDS_RETCODE_OK, DDS_PropertyQosPolicyHelper_add_property(&qos.property, "dds.data_reader.is_isolated",
                                                                             row.value, DDS_BOOLEAN_FALSE));
        EXPECT_EQ(row.isolated, (bool)DDS_DataReaderQos_is_isolatedI(&qos)) << row.value;
        DDS_DataReaderQos_finalize(&qos);
    }
    DDS_DataReaderQos plain = DDS_DataReaderQos_INITIALIZER;
    EXPECT_FALSE(DDS_DataReaderQos_is_isolatedI(&plain));
}

class ReaderMulticast : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&mapping.value, 1, 1));
        DDS_TransportMulticastMapping_t *entry = DDS_TransportMulticastMappingSeq_get_reference(&mapping.value, 0);
        entry->addresses = DDS_String_dup("239.255.100.1");
        entry->topic_expression = DDS_String_dup("Sq*");
        DDS_TransportMulticastQosPolicy_initialize(&scratch);
    }
    void TearDown() override
    {
        DDS_TransportMulticastQosPolicy_finalize(&scratch);
        DDS_TransportMulticastMappingQosPolicy_finalize(&mapping);
        DDS_DataReaderQos_finalize(&qos);
    }
    void setFirstAddress(const char *address, DDS_Long port)
    {
        ASSERT_TRUE(DDS_TransportMulticastSettingsSeq_ensure_length(&qos.multicast.value, 2, 2));
        DDS_TransportMulticastSettings_t *first = DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 0);
        DDS_String_replace(&first->receive_address, address);
        first->receive_port = port;
        DDS_String_replace(&DDS_TransportMulticastSettingsSeq_get_reference(&qos.multicast.value, 1)->receive_address,
                           "239.1.1.2");
    }
    const char *scratchAddress(DDS_Long i)
    {
        return DDS_TransportMulticastSettingsSeq_get_reference(&scratch.value, i)->receive_address;
    }

    DDS_DataReaderQos qos = DDS_DataReaderQos_INITIALIZER;
    DDS_TransportMulticastMappingQosPolicy mapping = DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT;
    DDS_TransportMulticastQosPolicy scratch;
};

TEST_F(ReaderMulticast, ExplicitAddressesAreCopied)
{
    setFirstAddress("automatic", 7777);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_presentation_multicastI(&qos, &scratch, &mapping, "Square"));
    ASSERT_EQ(2, DDS_TransportMulticastSettingsSeq_get_length(&scratch.value));
    EXPECT_STREQ("automatic", scratchAddress(0));
    EXPECT_STREQ("239.1.1.2", scratchAddress(1));
}

TEST_F(ReaderMulticast, AutomaticAddressIsMappedForTheTopic)
{
    setFirstAddress("AUTOMATIC", 7777);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_presentation_multicastI(&qos, &scratch, &mapping, "Square"));
    ASSERT_EQ(1, DDS_TransportMulticastSettingsSeq_get_length(&scratch.value));
    EXPECT_STREQ("239.255.100.1", scratchAddress(0));
    EXPECT_EQ(7777, DDS_TransportMulticastSettingsSeq_get_reference(&scratch.value, 0)->receive_port);
}

TEST_F(ReaderMulticast, EmptyAddressIsMappedOnlyWithAutomaticMulticast)
{
    setFirstAddress("", 0);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_presentation_multicastI(&qos, &scratch, &mapping, "Square"));
    EXPECT_EQ(1, DDS_TransportMulticastSettingsSeq_get_length(&scratch.value));

    qos.multicast.kind = DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_DataReaderQos_get_presentation_multicastI(&qos, &scratch, &mapping, "Square"));
    EXPECT_EQ(2, DDS_TransportMulticastSettingsSeq_get_length(&scratch.value));
}

TEST_F(ReaderMulticast, UnmappedTopicFailsAndLeavesNothing)
{
    setFirstAddress("AUTOMATIC", 0);
    PolicyLogCapture log;
    EXPECT_NE(DDS_RETCODE_OK, DDS_DataReaderQos_get_presentation_multicastI(&qos, &scratch, &mapping, "Circle"));
    EXPECT_EQ(0, DDS_TransportMulticastSettingsSeq_get_length(&scratch.value));
}

} // namespace
