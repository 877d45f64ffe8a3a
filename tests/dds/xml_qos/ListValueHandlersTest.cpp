#include "QosProfileHarness.h"

#include <string>
#include <vector>

#include "dds/xml_qos/PolicyHandlers.h"

namespace {

using ListValues = QosProfileHarness;

std::vector<int> octetsOf(DDS_OctetSeq *sequence)
{
    std::vector<int> octets;
    for (DDS_Long i = 0; i < DDS_OctetSeq_get_length(sequence); ++i) {
        octets.push_back(DDS_OctetSeq_get(sequence, i));
    }
    return octets;
}

TEST_F(ListValues, UserDataTokensTakeTheLowOctetOfTheSignedGrammar)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><user_data><value>0x10,LENGTH_UNLIMITED,300</value>"
                             "</user_data></datawriter_qos>\n"
                             "<datareader_qos name=\"R\"><user_data><value></value></user_data></datareader_qos>\n"))
        << log_.text();
    DDS_XMLQos *writer = element("L::W");
    EXPECT_EQ((std::vector<int>{16, 255, 44}), octetsOf(&DDS_XMLQos_value(writer)->datawriter.user_data.value));
    EXPECT_EQ(1, DDS_XMLQos_modificationEntryCount(writer));
    DDS_XMLQos *reader = element("L::R");
    EXPECT_EQ(0, DDS_OctetSeq_get_length(&DDS_XMLQos_value(reader)->datareader.user_data.value));
    EXPECT_EQ(1, DDS_XMLQos_modificationEntryCount(reader));
}

TEST_F(ListValues, UserDataIsInheritedWholeAndReplacedWhole)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"B\"><user_data><value>1,2,3</value></user_data></datawriter_qos>\n"
                             "<datawriter_qos name=\"X\"/>\n"
                             "<datawriter_qos name=\"Same\"><base_name><element>B</element><element>X</element>"
                             "</base_name></datawriter_qos>\n"
                             "<datawriter_qos name=\"Other\"><base_name><element>B</element></base_name>"
                             "<user_data><value>9</value></user_data></datawriter_qos>\n"))
        << log_.text();
    EXPECT_EQ((std::vector<int>{1, 2, 3}), octetsOf(&DDS_XMLQos_value(element("L::Same"))->datawriter.user_data.value));
    EXPECT_EQ((std::vector<int>{9}), octetsOf(&DDS_XMLQos_value(element("L::Other"))->datawriter.user_data.value));
}

struct OctetCase {
    std::string text;
    const char *message; /* nullptr: accepted */
};

TEST_F(ListValues, BadOctetListsLeaveTheSequenceAsItWas)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    DDS_XMLQos *writer = element("L::W");
    DDS_OctetSeq *sequence = &DDS_XMLQos_value(writer)->datawriter.user_data.value;
    const OctetCase cases[] = {
        {"7,8", nullptr},
        {"1,,2", "integer expected"},
        {"1,2,", "integer expected"},
        {std::string(2048, '1'), "octet sequence too long"},
        {"1," + std::string(2045, '2'), nullptr},
    };
    for (const OctetCase &c : cases) {
        log_.clear();
        QELXMLContext context = {};
        DDS_XMLQos_onEndOctetSequenceElement(writer, sequence, "value", c.text.c_str(), &context);
        if (c.message == nullptr) {
            EXPECT_EQ(0, context.error) << c.text.size() << log_.text();
        } else {
            EXPECT_EQ(1, context.error);
            EXPECT_TRUE(log_.contains(c.message)) << log_.text();
            EXPECT_EQ((std::vector<int>{7, 8}), octetsOf(sequence));
        }
    }
    EXPECT_EQ(2, DDS_OctetSeq_get_length(sequence)); /* 1 and the saturated 222...2, in its low octet */
}

TEST_F(ListValues, AnOctetArrayTakesAsManyTokensAsItHolds)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    DDS_Octet array[4] = {0, 0, 0, 0};
    QELXMLContext context = {};
    DDS_XMLQos_onEndOctetArrayElement(element("L::W"), 4, array, "value", "1,2,3,4,bad", &context);
    EXPECT_EQ(0, context.error);
    EXPECT_EQ(4, array[3]);
    DDS_Octet short_[4] = {0, 0, 9, 9};
    DDS_XMLQos_onEndOctetArrayElement(element("L::W"), 4, short_, "value", "5,6", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_EQ(6, short_[1]);
    EXPECT_EQ(9, short_[2]);
    EXPECT_TRUE(log_.contains("unexpected array size")) << log_.text();
}

TEST_F(ListValues, EachRepresentationValueReplacesTheList)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"><representation><value>"
                             "<element>XCDR_DATA_REPRESENTATION</element><element>XCDR2_DATA_REPRESENTATION</element>"
                             "</value></representation></datawriter_qos>\n"))
        << log_.text();
    DDS_XMLQos *writer = element("L::W");
    DDS_DataRepresentationIdSeq *ids = &DDS_XMLQos_value(writer)->datawriter.representation.value;
    ASSERT_EQ(2, DDS_DataRepresentationIdSeq_get_length(ids));
    EXPECT_EQ(0, DDS_DataRepresentationIdSeq_get(ids, 0));
    EXPECT_EQ(2, DDS_DataRepresentationIdSeq_get(ids, 1));

    /* A second value, fed to the handler as the parser would. */
    QELXMLContext context = {};
    writer->policyId = 23;
    writer->policyOffset = (uint32_t)offsetof(DDS_DataWriterQos, representation);
    writer->appendMode = DDS_BOOLEAN_FALSE;
    writer->depth = 2;
    writer->elementCodes[2] = 92;
    DDS_XMLQos_onEndDataRepresentationElement(writer, "element", "XML_DATA_REPRESENTATION", &context);
    writer->depth = 1;
    DDS_XMLQos_onEndDataRepresentationElement(writer, "value", "", &context);
    ASSERT_EQ(1, DDS_DataRepresentationIdSeq_get_length(ids));
    EXPECT_EQ(1, DDS_DataRepresentationIdSeq_get(ids, 0));
    EXPECT_EQ(0, context.error);

    writer->elementCodes[1] = 0;
    DDS_XMLQos_onEndDataRepresentationElement(writer, "element", "XCDR_DATA_REPRESENTATION", &context);
    EXPECT_EQ(1, context.error);
    EXPECT_TRUE(log_.contains("element is not under the value tag")) << log_.text();
}

} // namespace
