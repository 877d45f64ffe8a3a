#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "dds/qos/PublisherQos.h"

namespace {

TEST(PublisherQosPresentation, RoundTripAndTheBuiltinMarker)
{
    DDS_PublisherQos qos = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&qos);
    qos.presentation.coherent_access = DDS_BOOLEAN_TRUE;
    qos.asynchronous_publisher.disable_asynchronous_batch = DDS_BOOLEAN_TRUE;
    qos.publisher_name.role_name = DDS_String_dup("role");
    ASSERT_TRUE(DDS_OctetSeq_ensure_length(&qos.group_data.value, 1, 1));

    PRESPsWriterGroupProperty core = {};
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_setup_presentation_qosI(&qos, &core, 8));
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_to_presentation_qos(&qos, 0, &core, "pub"));
    EXPECT_EQ(0, core.builtinMarker);
    EXPECT_STREQ("pub", core.name);
    EXPECT_STREQ("role", core.publisherName.role_name);

    DDS_PublisherQos back = DDS_PublisherQos_INITIALIZER;
    DDS_PublisherQos_get_defaultI(&back);
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_from_presentation_qos(&back, &core));
    EXPECT_TRUE(back.presentation.coherent_access);
    EXPECT_TRUE(back.asynchronous_publisher.disable_asynchronous_batch);
    EXPECT_EQ(1, DDS_OctetSeq_get_length(&back.group_data.value));
    EXPECT_STREQ("role", back.publisher_name.role_name);

    qos.builtin = DDS_BOOLEAN_TRUE;
    ASSERT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_to_presentation_qos(&qos, 0, &core, "pub"));
    EXPECT_EQ(1, core.builtinMarker);

    EXPECT_EQ(DDS_RETCODE_OK, DDS_PublisherQos_cleanup_presentation_qosI(&core));
    DDS_PublisherQos_finalize(&back);
    DDS_PublisherQos_finalize(&qos);
}

} // namespace
