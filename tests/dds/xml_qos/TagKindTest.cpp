#include <gtest/gtest.h>

#include "dds/xml_qos/XMLQos.h"

namespace {

TEST(TagKind, EachSpellingOfAQosTagInAnyCaseGivesItsKind)
{
    static const struct {
        const char *tag;
        int32_t kind;
    } cases[] = {
        {"participant_qos", DDS_XML_PARTICIPANT_QOS},
        {"Topic_Qos", DDS_XML_TOPIC_QOS},
        {"PUBLISHER_QOS", DDS_XML_PUBLISHER_QOS},
        {"subscriber_qos", DDS_XML_SUBSCRIBER_QOS},
        {"writer_qos", DDS_XML_DATAWRITER_QOS},
        {"DataWriter_Qos", DDS_XML_DATAWRITER_QOS},
        {"reader_qos", DDS_XML_DATAREADER_QOS},
        {"datareader_qos", DDS_XML_DATAREADER_QOS},
        {"participant_factory_qos", DDS_XML_PARTICIPANT_FACTORY_QOS},
        {"topic_qos", DDS_XML_TOPIC_QOS},
        {"readeR_qos", DDS_XML_DATAREADER_QOS},
        {"Datareader_qos", DDS_XML_DATAREADER_QOS},
        {"qos_profile", -1},
        {"participant_qos_participant_qos_participant_qos_participant_qos_participant_qos", -1},
        {"datawriter_qo", -1},
        {"subscriber_qot", -1},
        {"", -1},
        {nullptr, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.kind, DDS_XMLQos_kindOfTag(c.tag)) << (c.tag ? c.tag : "(null)");
    }
}

}  // namespace
