#include <string>

#include "QosProfileHarness.h"

#include "dds/xml_qos/PolicyHandlers.h"

namespace {

using EndpointProtocol = QosProfileHarness;

TEST_F(EndpointProtocol, WriterProtocolAndItsReliableSettings)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"W\"><protocol>"
        "<virtual_guid><value>GUID_AUTO</value></virtual_guid>"
        "<rtps_object_id>0x100</rtps_object_id><push_on_write>false</push_on_write>"
        "<rtps_reliable_writer><max_send_window_size>LENGTH_UNLIMITED</max_send_window_size>"
        "<heartbeat_period><sec>0</sec><nanosec>200000000</nanosec></heartbeat_period>"
        "<enable_multicast_periodic_heartbeat>true</enable_multicast_periodic_heartbeat></rtps_reliable_writer>"
        "<initial_virtual_sequence_number><value>4294967297</value></initial_virtual_sequence_number>"
        "</protocol></datawriter_qos>\n"))
        << log_.text();
    const DDS_DataWriterProtocolQosPolicy *protocol = &DDS_XMLDataWriterQos_get_dds_qos(find("L::W"))->protocol;
    EXPECT_EQ(256u, protocol->rtps_object_id);
    EXPECT_FALSE(protocol->push_on_write);
    EXPECT_EQ(-1, protocol->rtps_reliable_writer.max_send_window_size);
    EXPECT_EQ(0, protocol->rtps_reliable_writer.heartbeat_period.sec);
    EXPECT_EQ(200000000u, protocol->rtps_reliable_writer.heartbeat_period.nanosec);
    EXPECT_TRUE(protocol->rtps_reliable_writer.enable_multicast_periodic_heartbeat);
    EXPECT_EQ(1, protocol->initial_virtual_sequence_number.high);
    EXPECT_EQ(1u, protocol->initial_virtual_sequence_number.low);
}

/* The saved form writes <low> as unsigned decimal: every value it can write must read back. */
TEST_F(EndpointProtocol, SequenceNumberWordsReadBackWhatTheSaveWrites)
{
    struct Case {
        const char *high;
        const char *low;
        DDS_Long expectedHigh;
        DDS_UnsignedLong expectedLow;
    };
    static const Case cases[] = {
        {"-1", "4294967295", -1, 4294967295u}, /* the default, as the save prints it */
        {"-1", "-1", -1, 4294967295u},         {"0", "2147483648", 0, 2147483648u}, {"7", "0x10", 7, 16u},
        {"2147483647", "0", 2147483647, 0u},
    };
    int index = 0;
    for (const Case &c : cases) {
        std::string name = "W" + std::to_string(index++);
        std::string document = "<datawriter_qos name=\"" + name + "\"><protocol><initial_virtual_sequence_number>" +
                               "<high>" + c.high + "</high><low>" + c.low + "</low>" +
                               "</initial_virtual_sequence_number></protocol></datawriter_qos>\n";
        ASSERT_TRUE(parseLibrary(document.c_str())) << c.low << "\n" << log_.text();
        const DDS_DataWriterProtocolQosPolicy *protocol =
            &DDS_XMLDataWriterQos_get_dds_qos(find(("L::" + name).c_str()))->protocol;
        EXPECT_EQ(c.expectedHigh, protocol->initial_virtual_sequence_number.high) << c.high;
        EXPECT_EQ(c.expectedLow, protocol->initial_virtual_sequence_number.low) << c.low;
    }
}

/*
 * The one-number form takes its base from the text as the C conversion does
 * with base 0: "0x" is hexadecimal, a leading 0 octal, anything else decimal;
 * a text without digits gives 0.
 */
TEST_F(EndpointProtocol, OneNumberSequenceNumberTakesItsBaseFromTheText)
{
    struct Case {
        const char *text;
        DDS_Long high;
        DDS_UnsignedLong low;
    };
    static const Case cases[] = {
        {"010", 0, 8u},        {"08", 0, 0u},           {"040000000001", 1, 1u}, {"0x30000000A", 3, 10u},
        {"4294967297", 1, 1u}, {"-1", -1, 4294967295u}, {"abc", 0, 0u},
    };
    int index = 0;
    for (const Case &c : cases) {
        std::string name = "W" + std::to_string(index++);
        ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"" + name +
                                 "\"><protocol><initial_virtual_sequence_number><value>" + c.text +
                                 "</value></initial_virtual_sequence_number></protocol></datawriter_qos>\n"))
            << c.text << "\n"
            << log_.text();
        const DDS_SequenceNumber_t &number =
            DDS_XMLDataWriterQos_get_dds_qos(find(("L::" + name).c_str()))->protocol.initial_virtual_sequence_number;
        EXPECT_EQ(c.high, number.high) << c.text;
        EXPECT_EQ(c.low, number.low) << c.text;
    }
}

TEST_F(EndpointProtocol, ReaderProtocolAndItsReliableSettings)
{
    ASSERT_TRUE(parseLibrary(
        "<datareader_qos name=\"B\"><protocol><rtps_reliable_reader><nack_period><nanosec>7</nanosec></nack_period>"
        "</rtps_reliable_reader></protocol></datareader_qos>\n"
        "<datareader_qos name=\"R\" base_name=\"B\"><protocol><expects_inline_qos>true</expects_inline_qos>"
        "<rtps_reliable_reader><nack_period><sec>2</sec></nack_period>"
        "<samples_per_app_ack>0x3</samples_per_app_ack></rtps_reliable_reader>"
        "<virtual_guid><value>1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16</value></virtual_guid>"
        "</protocol></datareader_qos>\n"))
        << log_.text();
    const DDS_DataReaderProtocolQosPolicy *protocol = &DDS_XMLDataReaderQos_get_dds_qos(find("L::R"))->protocol;
    EXPECT_TRUE(protocol->expects_inline_qos);
    EXPECT_EQ(2, protocol->rtps_reliable_reader.nack_period.sec);
    EXPECT_EQ(7u, protocol->rtps_reliable_reader.nack_period.nanosec); /* the half not given stays inherited */
    EXPECT_EQ(3, protocol->rtps_reliable_reader.samples_per_app_ack);
    EXPECT_EQ(16, protocol->virtual_guid.value[15]);
}

struct SettingsErrorCase {
    int32_t parentCode;
    const char *tag;
    const char *text;
    const char *message;
};

TEST_F(EndpointProtocol, ReliableSettingsReportTheirErrors)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    DDS_XMLQos *writer = element("L::W");
    DDS_RtpsReliableWriterProtocol_t *settings = &DDS_XMLQos_value(writer)->datawriter.protocol.rtps_reliable_writer;
    settings->heartbeat_period.sec = 3;
    settings->low_watermark = 5;
    static const SettingsErrorCase cases[] = {
        {0, "sec", "1", "field does not exist in qos policy"},
        {3, "sec", "x", "integer expected"},
        {0, "low_watermark", "x", "integer expected"},
    };
    for (const SettingsErrorCase &c : cases) {
        log_.clear();
        QELXMLContext context = {};
        writer->depth = 2;
        writer->elementCodes[2] = c.parentCode;
        EXPECT_EQ(1, DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(writer, settings, c.tag, c.text,
                                                                       "rtps_reliable_writer", &context));
        EXPECT_EQ(1, context.error);
        EXPECT_TRUE(log_.contains(c.message)) << log_.text();
    }
    EXPECT_EQ(3, settings->heartbeat_period.sec); /* a duration half keeps its value */
    EXPECT_EQ(0, settings->low_watermark);        /* a plain integer receives the conversion's 0 */
    QELXMLContext context = {};
    EXPECT_EQ(0, DDS_XMLQos_onEndRtpsReliableWriterProtocolElement(writer, settings, "heartbeat_period", "",
                                                                   "rtps_reliable_writer", &context));
}

TEST_F(EndpointProtocol, AShortVirtualGuidIsReportedAndStillRecorded)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    DDS_XMLQos *writer = element("L::W");
    writer->depth = 2;
    writer->elementCodes[2] = 14;
    QELXMLContext context = {};
    DDS_XMLQos_onEndDataWriterProtocolElement(writer, "value", "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("unexpected array size")) << log_.text();
    EXPECT_EQ(1, DDS_XMLQos_modificationEntryCount(writer));
    writer->elementCodes[2] = 0;
    DDS_XMLQos_onEndDataWriterProtocolElement(writer, "high", "1", &context);
    EXPECT_TRUE(log_.contains("field does not exist in qos policy")) << log_.text();
}

/*
 * The one-number form of the first virtual sequence number: AUTO_SEQUENCE_NUMBER,
 * in any case, keeps what the element inherits; a hexadecimal number is split
 * into its two words.
 */
TEST_F(EndpointProtocol, AnAutomaticSequenceNumberKeepsTheInheritedOne)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B\"><protocol><initial_virtual_sequence_number><value>4294967298</value>"
        "</initial_virtual_sequence_number></protocol></datawriter_qos>\n"
        "<datawriter_qos name=\"Auto\" base_name=\"B\"><protocol><initial_virtual_sequence_number>"
        "<value>AUTO_SEQUENCE_NUMBER</value></initial_virtual_sequence_number></protocol></datawriter_qos>\n"
        "<datawriter_qos name=\"Lower\" base_name=\"B\"><protocol><initial_virtual_sequence_number>"
        "<value>auto_sequence_number</value></initial_virtual_sequence_number></protocol></datawriter_qos>\n"
        "<datawriter_qos name=\"Hex\" base_name=\"B\"><protocol><initial_virtual_sequence_number>"
        "<value>0x30000000A</value></initial_virtual_sequence_number></protocol></datawriter_qos>\n"))
        << log_.text();
    struct Case {
        const char *element;
        DDS_Long high;
        DDS_UnsignedLong low;
    };
    static const Case cases[] = {{"L::Auto", 1, 2u}, {"L::Lower", 1, 2u}, {"L::Hex", 3, 10u}};
    for (const Case &c : cases) {
        const DDS_SequenceNumber_t &number =
            DDS_XMLDataWriterQos_get_dds_qos(find(c.element))->protocol.initial_virtual_sequence_number;
        EXPECT_EQ(c.high, number.high) << c.element;
        EXPECT_EQ(c.low, number.low) << c.element;
    }
    EXPECT_EQ(0, DDS_XMLQos_modificationEntryCount(element("L::Auto")));
}

} // namespace
