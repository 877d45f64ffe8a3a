#include "ParserHarness.h"

#include <string.h>

#include "dds/xml/DataReader.h"
#include "dds/xml/DataWriter.h"
#include "dds/xml/Domain.h"
#include "dds/xml/Participant.h"
#include "dds/xml/Publisher.h"
#include "dds/xml/RegisterType.h"
#include "dds/xml/Subscriber.h"
#include "dds/xml/Topic.h"

namespace {

using ApplicationObjects = ParserHarness;

const char *const domains = "<dds>\n"
                            "  <domain_library name=\"Domains\">\n"
                            "    <domain name=\"Base\" domain_id=\"0x10\">\n"
                            "      <register_type name=\"T\" type_ref=\"Shape\"/>\n"
                            "      <topic name=\"Square\" register_type_ref=\"T\">\n"
                            "        <registered_name>SquareTopic</registered_name>\n"
                            "      </topic>\n"
                            "    </domain>\n"
                            "    <domain name=\"Derived\" base_name=\"Base\"/>\n"
                            "  </domain_library>\n"
                            "</dds>\n";

TEST_F(ApplicationObjects, DomainsInheritTheirIdAndTopics)
{
    ASSERT_TRUE(parseString(domains)) << LogCapture::text();
    DDS_XMLDomain *base = DDS_XMLDomain_narrow(find("Domains::Base"));
    DDS_XMLDomain *derived = DDS_XMLDomain_narrow(find("Domains::Derived"));
    ASSERT_NE(nullptr, base);
    ASSERT_NE(nullptr, derived);
    EXPECT_EQ(16u, base->domainId);
    EXPECT_EQ(16u, derived->domainId);

    DDS_XMLTopic *topic = DDS_XMLDomain_getXmlTopic(derived, "Square");
    ASSERT_NE(nullptr, topic);
    EXPECT_STREQ("SquareTopic", DDS_XMLTopic_get_topic_name(topic));
    EXPECT_STREQ("T", topic->registerTypeRef);

    DDS_XMLRegisterType *type = (DDS_XMLRegisterType *)find("Domains::Base::T");
    ASSERT_NE(nullptr, type);
    EXPECT_STREQ("Shape", type->typeRef);
    EXPECT_EQ(nullptr, type->registeredTypeName);

    EXPECT_EQ(nullptr, DDS_XMLDomain_getXmlTopic(derived, "Circle"));
    EXPECT_TRUE(log_.contains("XML Topic \"Circle\" not found in XML Domain \"Derived\""));
    EXPECT_EQ(nullptr, DDS_XMLDomain_narrow(find("Domains")));
    EXPECT_TRUE(log_.contains("DDS_XMLDomain_narrow:Element \"Domains\" is not a XML Domain object\n"));
}

TEST_F(ApplicationObjects, WritersAndReadersFindTheirTopicThroughTheParticipant)
{
    ASSERT_TRUE(parseString(domains));
    ASSERT_TRUE(parseString("<dds>\n"
                            "  <domain_participant_library name=\"Apps\">\n"
                            "    <domain_participant name=\"Root\" domain_ref=\"Domains::Derived\" domain_id=\"7\">\n"
                            "      <topic name=\"Local\" register_type_ref=\"T\"/>\n"
                            "    </domain_participant>\n"
                            "    <domain_participant name=\"App\" base_name=\"Root\">\n"
                            "      <memory_management>\n"
                            "        <sample_buffer_min_size>LENGTH_UNLIMITED</sample_buffer_min_size>\n"
                            "        <sample_buffer_trim_to_size>yes</sample_buffer_trim_to_size>\n"
                            "      </memory_management>\n"
                            "      <publisher name=\"Pub\" multiplicity=\"DDS_DURATION_INFINITE_NSEC\">\n"
                            "        <data_writer name=\"W\" topic_ref=\"Square\"/>\n"
                            "      </publisher>\n"
                            "      <subscriber name=\"Sub\">\n"
                            "        <data_reader name=\"R\" topic_ref=\"Local\" multiplicity=\"0x10\">\n"
                            "          <filter kind=\"builtin.sql\">\n"
                            "            <expression>x &gt; %0</expression>\n"
                            "            <parameter_list><param>1</param><param>two</param></parameter_list>\n"
                            "          </filter>\n"
                            "        </data_reader>\n"
                            "      </subscriber>\n"
                            "    </domain_participant>\n"
                            "  </domain_participant_library>\n"
                            "</dds>\n"))
        << LogCapture::text();

    DDS_XMLParticipant *app = DDS_XMLParticipant_narrow(find("Apps::App"));
    ASSERT_NE(nullptr, app);
    EXPECT_STREQ("Domains::Derived", app->domainRef);
    EXPECT_EQ(7u, app->domainId);
    EXPECT_TRUE(app->domainIdGiven);
    EXPECT_EQ(-1, app->sampleBufferMinSize);
    EXPECT_TRUE(app->sampleBufferTrimToSize);
    EXPECT_EQ(DDS_XMLDomain_narrow(find("Domains::Derived")), DDS_XMLParticipant_get_xml_domain(app));

    DDS_XMLPublisher *publisher = (DDS_XMLPublisher *)find("Apps::App::Pub");
    ASSERT_NE(nullptr, publisher);
    EXPECT_EQ(2147483647u, publisher->multiplicity);
    DDS_XMLSubscriber *subscriber = (DDS_XMLSubscriber *)find("Apps::App::Sub");
    ASSERT_NE(nullptr, subscriber);
    EXPECT_EQ(1u, subscriber->multiplicity);

    DDS_XMLDataWriter *writer = (DDS_XMLDataWriter *)find("Apps::App::Pub::W");
    ASSERT_NE(nullptr, writer);
    EXPECT_STREQ("Square", DDS_XMLDataWriter_get_xml_topic_name(writer));
    EXPECT_STREQ("SquareTopic", writer->topicName);
    EXPECT_EQ(app, DDS_XMLDataWriter_get_parent_xml_participant(writer));

    DDS_XMLDataReader *reader = (DDS_XMLDataReader *)find("Apps::App::Sub::R");
    ASSERT_NE(nullptr, reader);
    EXPECT_EQ(16u, reader->multiplicity);
    EXPECT_STREQ("Local", reader->topicName); /* found in the base participant */
    EXPECT_STREQ("Local", DDS_XMLDataReader_get_xml_topic_name(reader));
    EXPECT_EQ(app, DDS_XMLDataReader_get_parent_xml_participant(reader)) << "through its subscriber";
    EXPECT_EQ(DDS_XML_FILTER_KIND_SQL, reader->filterKind);
    EXPECT_STREQ("Local::filtered", reader->filteredTopicName);
    EXPECT_STREQ("x > %0", reader->filterExpression);
    ASSERT_EQ(2, DDS_StringSeq_get_length(&reader->filterParameters));
    EXPECT_STREQ("two", DDS_StringSeq_get(&reader->filterParameters, 1));
}

TEST_F(ApplicationObjects, TheTopicNameReachesTheQosElementsInside)
{
    ASSERT_TRUE(parseString("<dds>\n"
                            "  <domain_library name=\"D\">\n"
                            "    <domain name=\"d\">\n"
                            "      <topic name=\"Plain\" register_type_ref=\"T\"><topic_qos/></topic>\n"
                            "      <topic name=\"Square\" register_type_ref=\"T\">\n"
                            "        <registered_name>SquareTopic</registered_name>\n"
                            "        <topic_qos/>\n"
                            "      </topic>\n"
                            "      <participant_qos/>\n"
                            "    </domain>\n"
                            "  </domain_library>\n"
                            "  <domain_participant_library name=\"A\">\n"
                            "    <domain_participant name=\"P\" domain_ref=\"D::d\">\n"
                            "      <data_writer name=\"W\" topic_ref=\"Square\"><datawriter_qos/></data_writer>\n"
                            "      <data_reader name=\"R\" topic_ref=\"Plain\"><datareader_qos/></data_reader>\n"
                            "      <participant_qos/>\n"
                            "    </domain_participant>\n"
                            "  </domain_participant_library>\n"
                            "</dds>\n"))
        << LogCapture::text();
    const std::vector<std::string> expected = {
        "topic_qos:Plain",          "topic_qos:SquareTopic",       "participant_qos:(none)",
        "datawriter_qos:SquareTopic", "datareader_qos:Plain", "participant_qos:(none)",
    };
    EXPECT_EQ(expected, StandInQosProfile::qosElementsSeen());
}

TEST_F(ApplicationObjects, OneParticipantQosPerParticipant)
{
    EXPECT_FALSE(parseString("<dds><domain_participant_library name=\"A\"><domain_participant name=\"P\">"
                             "<participant_qos/>\n<participant_qos/>\n</domain_participant>"
                             "</domain_participant_library></dds>"));
    EXPECT_TRUE(log_.contains("Parse error at line 3: tag 'participant_qos' already previously defined\n"))
        << LogCapture::text();
}

TEST_F(ApplicationObjects, AnEmptyExpressionDropsTheFilter)
{
    ASSERT_TRUE(parseString(domains));
    ASSERT_TRUE(parseString("<dds><domain_participant_library name=\"Apps\">"
                            "<domain_participant name=\"P\" domain_ref=\"Domains::Base\"><subscriber name=\"S\">"
                            "<data_reader name=\"R\" topic_ref=\"Square\"><filter name=\"f\" kind=\"builtin.stringMatch\">"
                            "<expression></expression></filter></data_reader></subscriber></domain_participant>"
                            "</domain_participant_library></dds>"))
        << LogCapture::text();
    DDS_XMLDataReader *reader = (DDS_XMLDataReader *)find("Apps::P::S::R");
    ASSERT_NE(nullptr, reader);
    EXPECT_STREQ("Square::f", reader->filteredTopicName);
    EXPECT_EQ(DDS_XML_FILTER_KIND_NONE, reader->filterKind);
}

TEST_F(ApplicationObjects, BuiltinKindsNameTheirType)
{
    ASSERT_TRUE(parseString("<dds><domain_library name=\"D\"><domain name=\"d\">"
                            "<register_type name=\"K\" kind=\"builtin.keyedOctets\"/>"
                            "<register_type name=\"U\" kind=\"userGenerated\"><registered_name>Mine</registered_name>"
                            "</register_type></domain></domain_library></dds>"))
        << LogCapture::text();
    EXPECT_STREQ("DDS::KeyedOctets", ((DDS_XMLRegisterType *)find("D::d::K"))->registeredTypeName);
    EXPECT_STREQ("Mine", ((DDS_XMLRegisterType *)find("D::d::U"))->registeredTypeName);
    EXPECT_TRUE(log_.contains("XML attribute 'kind' in tag <register_type> is deprecated\n"));
}

struct FailureCase {
    const char *name;
    const char *body; /* inside <dds>, after the domains of the fixture */
    const char *message;
};

TEST_F(ApplicationObjects, RefusedDocuments)
{
    static const FailureCase cases[] = {
        {"unknown topic",
         "<domain_participant_library name=\"A\"><domain_participant name=\"P\" domain_ref=\"Domains::Base\">"
         "<data_writer name=\"W\" topic_ref=\"Nowhere\"/></domain_participant></domain_participant_library>",
         "!get referred XMLTopic\n"},
        {"domain_ref with a base",
         "<domain_participant_library name=\"A\"><domain_participant name=\"P\"/>"
         "<domain_participant name=\"Q\" base_name=\"P\" domain_ref=\"Domains::Base\"/>"
         "</domain_participant_library>",
         "domain_ref is not overridable\n"},
        {"negative buffer size",
         "<domain_participant_library name=\"A\"><domain_participant name=\"P\"><memory_management>"
         "<sample_buffer_min_size>-2</sample_buffer_min_size></memory_management></domain_participant>"
         "</domain_participant_library>",
         "sample_buffer_min_size cannot be a negative number\n"},
        {"second registered name on a built-in type",
         "<domain_library name=\"E\"><domain name=\"d\"><register_type name=\"K\" kind=\"builtin.string\">"
         "<registered_name>X</registered_name></register_type></domain></domain_library>",
         "registered type name cannot be overridden for a built-in type\n"},
        {"bad multiplicity",
         "<domain_participant_library name=\"A\"><domain_participant name=\"P\">"
         "<publisher name=\"Pub\" multiplicity=\"many\"/></domain_participant></domain_participant_library>",
         "integer expected"},
        {"base of another kind",
         "<domain_library name=\"E\"><domain name=\"d\" base_name=\"Domains::Base::T\"/></domain_library>",
         "!get Base\n"},
    };
    for (const FailureCase &c : cases) {
        log_.clear();
        std::string document = std::string(domains);
        document.insert(document.rfind("</dds>"), c.body);
        EXPECT_FALSE(parseString(document)) << c.name;
        EXPECT_TRUE(log_.contains(c.message)) << c.name << "\n" << LogCapture::text();
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
    }
}

/* The captured line that holds piece, or "" when none does. */
std::string lineHolding(const std::string &piece)
{
    const std::string &text = LogCapture::text();
    size_t at = text.find(piece);
    if (at == std::string::npos) {
        return "";
    }
    size_t start = text.rfind('\n', at);
    start = (start == std::string::npos) ? 0 : start + 1;
    return text.substr(start, text.find('\n', at) - start);
}

/* Writers, readers and groups share their steps, yet each failure names the operation that met it. */
TEST_F(ApplicationObjects, FailuresAreLoggedUnderTheFailingOperation)
{
    static const struct {
        const char *name;
        const char *body; /* inside the participant */
        const char *operations[2];
        const char *messages[2];
    } cases[] = {
        {"writer", "<data_writer name=\"W\" topic_ref=\"Nowhere\"/>",
         {"DDS_XMLDataWriter_initialize:", "DDS_XMLDataWriter_new:"},
         {"!get referred XMLTopic\n", "!init XML Writer object\n"}},
        {"reader", "<subscriber name=\"S\"><data_reader name=\"R\" topic_ref=\"Nowhere\"/></subscriber>",
         {"DDS_XMLDataReader_initialize:", "DDS_XMLDataReader_new:"},
         {"!get referred XMLTopic\n", "!init XML Reader object\n"}},
        {"publisher", "<publisher name=\"Pub\" multiplicity=\"many\"/>",
         {"DDS_XMLPublisher_new:", "DDS_XMLPublisher_new:"},
         {"!init XML Publisher object\n", "!init XML Publisher object\n"}},
        {"subscriber", "<subscriber name=\"Sub\" multiplicity=\"many\"/>",
         {"DDS_XMLSubscriber_new:", "DDS_XMLSubscriber_new:"},
         {"!init XML Subscriber object\n", "!init XML Subscriber object\n"}},
    };
    for (const auto &c : cases) {
        log_.clear();
        std::string document = std::string(domains);
        document.insert(document.rfind("</dds>"),
                        std::string("<domain_participant_library name=\"A\"><domain_participant name=\"P\" "
                                    "domain_ref=\"Domains::Base\">") +
                            c.body + "</domain_participant></domain_participant_library>");
        EXPECT_FALSE(parseString(document)) << c.name;
        for (int i = 0; i < 2; ++i) {
            std::string line = lineHolding(c.messages[i]);
            EXPECT_EQ(0u, line.find(c.operations[i])) << c.name << ": " << line << "\n" << LogCapture::text();
        }
        if (root_ != nullptr) {
            DDS_XMLParser_freeDOM(parser_, root_);
            root_ = nullptr;
        }
    }
}

TEST_F(ApplicationObjects, TwoRegisteredNamesAreRefusedAtTheSecond)
{
    EXPECT_FALSE(parseString("<dds><domain_library name=\"D\"><domain name=\"d\"><register_type name=\"R\">"
                             "<registered_name>A</registered_name>\n<registered_name>B</registered_name>"
                             "</register_type></domain></domain_library></dds>"));
    EXPECT_TRUE(log_.contains("registered type name cannot be overridden for a built-in type\n"));
}

TEST_F(ApplicationObjects, ParticipantLibraryIsDeprecated)
{
    ASSERT_TRUE(parseString("<dds><participant_library name=\"A\"><domain_participant name=\"P\"/>"
                            "</participant_library><application name=\"B\"><domain_participant name=\"P\"/>"
                            "</application></dds>"))
        << LogCapture::text();
    EXPECT_TRUE(log_.contains(
        "DDS_XMLParticipantLibrary_initialize:XML tag <participant_library> is deprecated. It may be removed in "
        "future versions\n"));
    EXPECT_FALSE(log_.contains("<application> is deprecated"));
}

TEST_F(ApplicationObjects, TopicLookupWithoutDomain)
{
    ASSERT_TRUE(parseString("<dds><domain_participant_library name=\"A\"><domain_participant name=\"P\"/>"
                            "</domain_participant_library></dds>"));
    DDS_XMLParticipant *participant = DDS_XMLParticipant_narrow(find("A::P"));
    ASSERT_NE(nullptr, participant);
    EXPECT_EQ(nullptr, DDS_XMLParticipant_get_xml_topic(participant, "X"));
    EXPECT_TRUE(log_.contains("XML Topic \"X\" not found in XML Participant \"P\"\n"));
    EXPECT_EQ(nullptr, DDS_XMLParticipant_get_xml_topic(participant, nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: xml_topic_name\n"));
    EXPECT_EQ(nullptr, DDS_XMLParticipant_narrow(nullptr));
    EXPECT_TRUE(log_.contains("ERROR: Bad parameter: xml_object\n"));
}

} // namespace
