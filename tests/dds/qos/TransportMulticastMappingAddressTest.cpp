#include <gtest/gtest.h>

#include <string>

#include "dds/infrastructure/String.h"
#include "dds/qos/TransportMulticastMapping.h"

namespace {

/* The chosen candidate is written out in full, however long its text form ("Square" picks index 1 of two). */
TEST(TransportMulticastMappingAddress, LongestAddressFormsComeOutWhole)
{
    struct Case {
        const char *addresses;
        const char *expected;
    };
    static const Case cases[] = {
        {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"[ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe,ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]",
         "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"},
        {"1111:2222:3333:4444:5555:6666:123.123.123.123", "1111:2222:3333:4444:5555:6666:123.123.123.123"},
        {"255.255.255.255", "255.255.255.255"},
    };
    for (const Case &c : cases) {
        DDS_TransportMulticastMappingQosPolicy policy = DDS_TRANSPORT_MULTICAST_MAPPING_QOS_POLICY_DEFAULT;
        ASSERT_TRUE(DDS_TransportMulticastMappingSeq_ensure_length(&policy.value, 1, 1));
        DDS_TransportMulticastMapping_t *mapping = DDS_TransportMulticastMappingSeq_get_reference(&policy.value, 0);
        mapping->addresses = DDS_String_dup(c.addresses);
        mapping->topic_expression = DDS_String_dup("*");
        EXPECT_TRUE(DDS_TransportMulticastMappingQosPolicy_is_consistentI(&policy)) << c.addresses;

        DDS_TransportMulticastSettings_t setting;
        DDS_TransportMulticastSettings_t_initialize(&setting);
        EXPECT_EQ(DDS_RETCODE_OK,
                  DDS_TransportMulticastMappingQosPolicy_to_TransportMulticastSettings(&policy, "Square", &setting))
            << c.addresses;
        EXPECT_STREQ(c.expected, setting.receive_address) << c.addresses;
        DDS_TransportMulticastSettings_t_finalize(&setting);
        DDS_TransportMulticastMappingQosPolicy_finalize(&policy);
    }
}

}  // namespace
