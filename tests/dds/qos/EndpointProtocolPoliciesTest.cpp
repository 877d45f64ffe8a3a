#include <gtest/gtest.h>

#include "dds/qos/LogCaptureTestSupport.h"
#include "dds/qos/PresentationEndpointQos.h"
#include "dds/qos/ReliableProtocol.h"
#include "dds/qos/SaveContextTestSupport.h"

namespace {

const DDS_DataWriterProtocolQosPolicy WRITER_DEFAULT = DDS_DATA_WRITER_PROTOCOL_QOS_POLICY_DEFAULT;
const DDS_DataReaderProtocolQosPolicy READER_DEFAULT = DDS_DATA_READER_PROTOCOL_QOS_POLICY_DEFAULT;

std::string savedWriter(const DDS_DataWriterProtocolQosPolicy *policy, const DDS_DataWriterProtocolQosPolicy *base)
{
    SavedText saved = saveAllWays([&](QELXMLSaveContext *c) { DDS_DataWriterProtocolQosPolicy_save(policy, base, c); });
    EXPECT_TRUE(saved.consistent);
    return saved.text;
}

} // namespace

TEST(EndpointProtocolPolicies, WriterSaveAgainstABaseWritesOnlyWhatDiffers)
{
    const std::string full = savedWriter(&WRITER_DEFAULT, nullptr);
    EXPECT_EQ(0u, full.find("<protocol>\n    <virtual_guid>\n        <value>GUID_AUTO</value>\n    </virtual_guid>\n"
                            "    <rtps_object_id>RTPS_AUTO_ID</rtps_object_id>\n"
                            "    <push_on_write>true</push_on_write>\n"));
    EXPECT_NE(std::string::npos, full.find("    <initial_virtual_sequence_number>    <high>-1</high>\n"
                                           "    <low>4294967295</low>\n</initial_virtual_sequence_number>\n"
                                           "    <propagate_app_ack_with_no_response>true"));
    EXPECT_EQ("", savedWriter(&WRITER_DEFAULT, &WRITER_DEFAULT));

    DDS_DataWriterProtocolQosPolicy changed = WRITER_DEFAULT;
    changed.rtps_reliable_writer.virtual_heartbeat_period = {2, 0u};
    changed.rtps_object_id = 77;
    changed.virtual_guid.value[15] = 9;
    const std::string text = savedWriter(&changed, &WRITER_DEFAULT);
    EXPECT_EQ(0u, text.find("<protocol>\n    <virtual_guid>\n        <value>0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9</value>\n"
                            "    </virtual_guid>\n    <rtps_object_id>77</rtps_object_id>\n    <rtps_reliable_writer>\n"));
    EXPECT_EQ(std::string::npos, text.find("push_on_write"));
    EXPECT_EQ(std::string::npos, text.find("initial_virtual_sequence_number"));

    /* A field without an XML form still makes the policies differ. */
    DDS_DataWriterProtocolQosPolicy vendor = WRITER_DEFAULT;
    vendor.vendor_specific_entity = DDS_BOOLEAN_TRUE;
    EXPECT_FALSE(DDS_DataWriterProtocolQosPolicy_equals(&vendor, &WRITER_DEFAULT));
}

TEST(EndpointProtocolPolicies, ReaderSaveAndConsistency)
{
    SavedText saved =
        saveAllWays([](QELXMLSaveContext *c) { DDS_DataReaderProtocolQosPolicy_save(&READER_DEFAULT, nullptr, c); });
    EXPECT_TRUE(saved.consistent);
    EXPECT_NE(std::string::npos, saved.text.find("    <propagate_unregister_of_disposed_instances>false"
                                                 "</propagate_unregister_of_disposed_instances>\n"
                                                 "    <rtps_reliable_reader>\n"));
    EXPECT_TRUE(DDS_DataReaderProtocolQosPolicy_is_consistentI(&READER_DEFAULT));
    EXPECT_TRUE(DDS_DataWriterProtocolQosPolicy_is_consistentI(&WRITER_DEFAULT));

    DDS_DataReaderProtocolQosPolicy bad = READER_DEFAULT;
    bad.rtps_reliable_reader.nack_period = {0, 0u};
    LogCapture log;
    EXPECT_FALSE(DDS_DataReaderProtocolQosPolicy_is_consistentI(&bad));
    EXPECT_EQ("DDS_RtpsReliableReaderProtocol_is_consistentI:inconsistent QoS policy: nack_period\n"
              "DDS_DataReaderProtocolQosPolicy_is_consistentI:inconsistent QoS policy: rtps_reliable_reader\n",
              log.take());
}

TEST(EndpointProtocolPolicies, SpecialObjectIds)
{
    const struct {
        DDS_Boolean builtin;
        DDS_Boolean vendor;
        DDS_UnsignedLong id;
        bool special;
    } rows[] = {
        {0, 0, 0x100, false}, {1, 0, 0x100, true}, {1, 0, 0x201, true},
        {1, 1, 0x100, false}, {1, 1, 0x201, true}, {1, 0, 0x200, false},
    };
    for (const auto &row : rows) {
        DDS_DataWriterProtocolQosPolicy writer = WRITER_DEFAULT;
        writer.builtin_channel_endpoint = row.builtin;
        writer.vendor_specific_entity = row.vendor;
        writer.rtps_object_id = row.id;
        EXPECT_EQ(row.special, DDS_DataWriterProtocolQosPolicy_is_special_object_idI(&writer) != 0) << row.id;
        DDS_DataReaderProtocolQosPolicy reader = READER_DEFAULT;
        reader.builtin_channel_endpoint = row.builtin;
        reader.vendor_specific_entity = row.vendor;
        reader.rtps_object_id = row.id;
        EXPECT_EQ(row.special, DDS_DataReaderProtocolQosPolicy_is_special_object_idI(&reader) != 0) << row.id;
    }
}

TEST(EndpointProtocolPolicies, SpecialEndpointsConvertWithoutReliableSettings)
{
    DDS_DataWriterProtocolQosPolicy writer = WRITER_DEFAULT;
    writer.virtual_guid.value[0] = 1;
    writer.virtual_guid.value[15] = 2;
    writer.disable_inline_keyhash = DDS_BOOLEAN_TRUE;
    PRESPsWriterQos core = {};
    DDS_DataWriterProtocolQosPolicy_to_presentation_qos_policy(&writer, &core);
    EXPECT_EQ(0x01000000u, core.virtual_guid.prefix.hostId);
    EXPECT_EQ(2u, core.virtual_guid.objectId);
    EXPECT_EQ(1, core.disable_inline_keyhash);
    EXPECT_EQ(1, core.push_on_write);
    EXPECT_EQ(3, core.reliable_writer.heartbeat_period.sec);
    EXPECT_EQ(-1, core.initial_virtual_sequence_number.high);

    writer.builtin_channel_endpoint = DDS_BOOLEAN_TRUE;
    writer.rtps_object_id = 0x100;
    PRESPsWriterQos special = {};
    DDS_DataWriterProtocolQosPolicy_to_presentation_qos_policy(&writer, &special);
    EXPECT_EQ(1, special.disable_inline_keyhash);
    EXPECT_EQ(0, special.push_on_write);
    EXPECT_EQ(0, special.propagate_app_ack_with_no_response);
    EXPECT_EQ(0, special.reliable_writer.heartbeat_period.sec);
}
