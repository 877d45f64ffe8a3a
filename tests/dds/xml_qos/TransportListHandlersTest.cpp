#include "QosProfileHarness.h"

#include <string>
#include <vector>

namespace {

using TransportLists = QosProfileHarness;

std::vector<std::string> stringsOf(const DDS_StringSeq *list)
{
    std::vector<std::string> result;
    DDS_StringSeq *sequence = (DDS_StringSeq *)list;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(sequence); ++i) {
        result.push_back(DDS_StringSeq_get(sequence, i));
    }
    return result;
}

const char UNICAST_BASE[] =
    "<datareader_qos name=\"Three\"><unicast><value>"
    "<element><receive_port>1</receive_port></element><element><receive_port>2</receive_port></element>"
    "<element><receive_port>3</receive_port></element></value></unicast></datareader_qos>\n";

TEST_F(TransportLists, UnicastSettingsReplaceTheInheritedList)
{
    ASSERT_TRUE(parseLibrary(std::string(UNICAST_BASE) +
                             "<datareader_qos name=\"Two\" base_name=\"Three\"><unicast><value>\n"
                             "<element><transports><element>udpv4</element><element>shmem</element></transports>"
                             "<receive_port>DURATION_INFINITE_NSEC</receive_port></element>\n"
                             "<element/>\n"
                             "</value></unicast></datareader_qos>\n"
                             "<datareader_qos name=\"None\" base_name=\"Three\"><unicast><value/></unicast>"
                             "</datareader_qos>\n"
                             "<datareader_qos name=\"Kept\" base_name=\"Three\"/>\n"))
        << log_.text();
    DDS_TransportUnicastSettingsSeq *two = &DDS_XMLQos_value(element("L::Two"))->datareader.unicast.value;
    ASSERT_EQ(2, DDS_TransportUnicastSettingsSeq_get_length(two));
    const DDS_TransportUnicastSettings_t *first = DDS_TransportUnicastSettingsSeq_get_reference(two, 0);
    EXPECT_EQ((std::vector<std::string>{"udpv4", "shmem"}), stringsOf(&first->transports));
    EXPECT_EQ(2147483647, first->receive_port);
    const DDS_TransportUnicastSettings_t *second = DDS_TransportUnicastSettingsSeq_get_reference(two, 1);
    EXPECT_TRUE(stringsOf(&second->transports).empty());
    EXPECT_EQ(0, second->receive_port);
    EXPECT_EQ(
        0, DDS_TransportUnicastSettingsSeq_get_length(&DDS_XMLQos_value(element("L::None"))->datareader.unicast.value));
    EXPECT_EQ(
        3, DDS_TransportUnicastSettingsSeq_get_length(&DDS_XMLQos_value(element("L::Kept"))->datareader.unicast.value));
}

TEST_F(TransportLists, ListsTravelWholeToHeirsOfSeveralBases)
{
    ASSERT_TRUE(parseLibrary(
        std::string(UNICAST_BASE) +
        "<datareader_qos name=\"Sel\"><transport_selection><enabled_transports><element>udpv6</element>"
        "</enabled_transports></transport_selection>"
        "<multicast><value><element><receive_address>239.255.1.1</receive_address></element></value></multicast>"
        "</datareader_qos>\n"
        "<datareader_qos name=\"H\"><base_name><element>Three</element><element>Sel</element></base_name>"
        "</datareader_qos>\n"
        "<participant_qos name=\"M\"><default_unicast><value><element><receive_port>7</receive_port></element>"
        "</value></default_unicast><multicast_mapping><value><element><addresses>239.255.0.1,239.255.0.2"
        "</addresses><topic_expression>A*</topic_expression><mapping_function><dll>libm</dll>"
        "<function_name>pick</function_name></mapping_function></element></value></multicast_mapping>"
        "</participant_qos>\n"
        "<participant_qos name=\"X\"/>\n"
        "<participant_qos name=\"PH\"><base_name><element>M</element><element>X</element></base_name>"
        "</participant_qos>\n"))
        << log_.text();
    const DDS_DataReaderQos &reader = DDS_XMLQos_value(element("L::H"))->datareader;
    EXPECT_EQ(3, DDS_TransportUnicastSettingsSeq_get_length((DDS_TransportUnicastSettingsSeq *)&reader.unicast.value));
    EXPECT_EQ((std::vector<std::string>{"udpv6"}), stringsOf(&reader.transport_selection.enabled_transports));
    ASSERT_EQ(
        1, DDS_TransportMulticastSettingsSeq_get_length((DDS_TransportMulticastSettingsSeq *)&reader.multicast.value));
    EXPECT_STREQ("239.255.1.1", DDS_TransportMulticastSettingsSeq_get_reference(
                                    (DDS_TransportMulticastSettingsSeq *)&reader.multicast.value, 0)
                                    ->receive_address);

    DDS_DomainParticipantQos &participant = DDS_XMLQos_value(element("L::PH"))->participant;
    ASSERT_EQ(1, DDS_TransportUnicastSettingsSeq_get_length(&participant.default_unicast.value));
    EXPECT_EQ(7, DDS_TransportUnicastSettingsSeq_get_reference(&participant.default_unicast.value, 0)->receive_port);
    ASSERT_EQ(1, DDS_TransportMulticastMappingSeq_get_length(&participant.multicast_mapping.value));
    const DDS_TransportMulticastMapping_t *mapping =
        DDS_TransportMulticastMappingSeq_get_reference(&participant.multicast_mapping.value, 0);
    EXPECT_STREQ("239.255.0.1,239.255.0.2", mapping->addresses);
    EXPECT_STREQ("A*", mapping->topic_expression);
    EXPECT_STREQ("libm", mapping->mapping_function.dll);
    EXPECT_STREQ("pick", mapping->mapping_function.function_name);
}

TEST_F(TransportLists, MulticastKindAndSettings)
{
    ASSERT_TRUE(parseLibrary("<datareader_qos name=\"R\"><multicast><kind>dds_unicast_only_transport_multicast_qos"
                             "</kind></multicast></datareader_qos>\n"
                             "<datareader_qos name=\"S\"><multicast><value><element><transports><element>udpv4"
                             "</element></transports><receive_address>239.1.1.1</receive_address>"
                             "<receive_port>0x10</receive_port></element></value></multicast></datareader_qos>\n"))
        << log_.text();
    EXPECT_EQ(DDS_UNICAST_ONLY_TRANSPORT_MULTICAST_QOS, DDS_XMLQos_value(element("L::R"))->datareader.multicast.kind);
    DDS_TransportMulticastSettingsSeq *settings = &DDS_XMLQos_value(element("L::S"))->datareader.multicast.value;
    ASSERT_EQ(1, DDS_TransportMulticastSettingsSeq_get_length(settings));
    const DDS_TransportMulticastSettings_t *setting = DDS_TransportMulticastSettingsSeq_get_reference(settings, 0);
    EXPECT_EQ((std::vector<std::string>{"udpv4"}), stringsOf(&setting->transports));
    EXPECT_STREQ("239.1.1.1", setting->receive_address);
    EXPECT_EQ(16, setting->receive_port);
}

TEST_F(TransportLists, EncapsulationIdsByNameAndNumber)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><encapsulation><value><element>"
                             "<transports><element>shmem</element></transports><encapsulations>"
                             "<element>0x81</element><element>METP_ENCAPSULATION_ID_SHMEM_LE</element>"
                             "<element>DDS_ENCAPSULATION_ID_CDR_NATIVE</element><element>65535</element>"
                             "</encapsulations></element></value></encapsulation></datawriter_qos>\n"))
        << log_.text();
    DDS_TransportEncapsulationSettingsSeq *value = &DDS_XMLQos_value(element("L::W"))->datawriter.encapsulation.value;
    ASSERT_EQ(1, DDS_TransportEncapsulationSettingsSeq_get_length(value));
    DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(value, 0);
    EXPECT_EQ((std::vector<std::string>{"shmem"}), stringsOf(&setting->transports));
    ASSERT_EQ(4, DDS_EncapsulationIdSeq_get_length(&setting->encapsulations));
    EXPECT_EQ(0x81, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 0));
    EXPECT_EQ(0x81, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 1));
    EXPECT_EQ(1, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 2));
    EXPECT_EQ(65535, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 3));
}

/*
 * An encapsulation number is read as the 32-bit unsigned conversion reads
 * it: a minus sign negates modulo 2^32 and a magnitude beyond 32 bits
 * saturates, and only then is the result held against the 16-bit range.
 */
TEST_F(TransportLists, EncapsulationNumbersReadAsThirtyTwoBitUnsigned)
{
    struct Case {
        const char *text;
        bool accepted;
        DDS_EncapsulationId_t id;
    };
    const Case cases[] = {
        {"-65535", false, 0},      {"4294967296", false, 0},
        {"-4294967296", false, 0}, {"-18446744073709551615", false, 0},
        {"-4294967295", true, 1},  {"-4294901761", true, 65535},
        {"0x10", true, 16},
    };
    int index = 0;
    for (const Case &c : cases) {
        const std::string name = "W" + std::to_string(index++);
        log_.clear();
        const bool parsed = parseLibrary("<datawriter_qos name=\"" + name +
                                         "\"><encapsulation><value><element><encapsulations><element>" + c.text +
                                         "</element></encapsulations></element></value></encapsulation>"
                                         "</datawriter_qos>\n");
        if (!c.accepted) {
            EXPECT_FALSE(parsed) << c.text;
            EXPECT_TRUE(log_.contains("unsigned short expected")) << c.text << "\n" << log_.text();
            continue;
        }
        ASSERT_TRUE(parsed) << c.text << "\n" << log_.text();
        DDS_TransportEncapsulationSettingsSeq *value =
            &DDS_XMLQos_value(element(("L::" + name).c_str()))->datawriter.encapsulation.value;
        ASSERT_EQ(1, DDS_TransportEncapsulationSettingsSeq_get_length(value)) << c.text;
        DDS_TransportEncapsulationSettings_t *setting = DDS_TransportEncapsulationSettingsSeq_get_reference(value, 0);
        ASSERT_EQ(1, DDS_EncapsulationIdSeq_get_length(&setting->encapsulations)) << c.text;
        EXPECT_EQ(c.id, DDS_EncapsulationIdSeq_get(&setting->encapsulations, 0)) << c.text;
    }
}

TEST_F(TransportLists, Errors)
{
    struct Case {
        const char *document;
        const char *message;
    };
    const Case cases[] = {
        {"<datareader_qos name=\"R\">\n<multicast>\n<kind>BROADCAST</kind></multicast></datareader_qos>\n",
         "Internal error while parsing line 5: kind not valid"},
        {"<datareader_qos name=\"R\">\n<multicast><value>\n<element><receive_port>LENGTH_UNLIMITED</receive_port>"
         "</element></value></multicast></datareader_qos>\n",
         "Parse error at line 5: integer expected"},
        {"<datareader_qos name=\"R\">\n<unicast><value>\n<element><receive_port>abc</receive_port>"
         "</element></value></unicast></datareader_qos>\n",
         "Parse error at line 5: integer expected"},
        {"<datawriter_qos name=\"W\">\n<encapsulation><value><element><encapsulations>\n<element>65536</element>"
         "</encapsulations></element></value></encapsulation></datawriter_qos>\n",
         "Parse error at line 5: unsigned short expected"},
        {"<datawriter_qos name=\"W\">\n<encapsulation><value><element><encapsulations>\n<element>-1</element>"
         "</encapsulations></element></value></encapsulation></datawriter_qos>\n",
         "Parse error at line 5: unsigned short expected"},
    };
    for (const Case &c : cases) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(c.document)) << c.document;
        EXPECT_TRUE(log_.contains(c.message)) << c.document << "\n" << log_.text();
    }
}

} // namespace
