#include "QosProfileHarness.h"

#include <string>

namespace {

using ElementCreation = QosProfileHarness;

TEST_F(ElementCreation, AFilteredElementStartsFromTheMatchingElementOfTheProfilesBase)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"Base\">\n"
        "  <topic_qos><durability><kind>TRANSIENT_DURABILITY_QOS</kind></durability></topic_qos>\n"
        "  <datawriter_qos topic_filter=\"A*\"><history><depth>3</depth></history></datawriter_qos>\n"
        "</qos_profile>\n"
        "<qos_profile name=\"Child\" base_name=\"Base\">\n"
        "  <datawriter_qos name=\"WA\" topic_filter=\"Alpha\"/>\n"
        "  <datawriter_qos name=\"WB\" topic_filter=\"Beta\"/>\n"
        "</qos_profile>\n"))
        << log_.text();
    const DDS_DataWriterQos *alpha = DDS_XMLDataWriterQos_get_dds_qos(find("L::Child::WA"));
    const DDS_DataWriterQos *beta = DDS_XMLDataWriterQos_get_dds_qos(find("L::Child::WB"));
    ASSERT_NE(nullptr, alpha);
    ASSERT_NE(nullptr, beta);
    EXPECT_EQ(3, alpha->history.depth);
    EXPECT_EQ(DDS_VOLATILE_DURABILITY_QOS, alpha->durability.kind);
    EXPECT_EQ(1, beta->history.depth);
    EXPECT_EQ(DDS_TRANSIENT_DURABILITY_QOS, beta->durability.kind);
    EXPECT_STREQ("Alpha", DDS_XMLQos_get_topic_filter(element("L::Child::WA")));
}

TEST_F(ElementCreation, WithoutAFilterOnlyAStarFilteredElementIsInherited)
{
    ASSERT_TRUE(parseLibrary(
        "<qos_profile name=\"Star\"><datawriter_qos topic_filter=\"*\"><history><depth>4</depth></history>"
        "</datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"Pattern\"><datawriter_qos topic_filter=\"A*\"><history><depth>5</depth></history>"
        "</datawriter_qos></qos_profile>\n"
        "<qos_profile name=\"Empty\"/>\n"
        "<qos_profile name=\"FromStar\" base_name=\"Star\"><datawriter_qos name=\"W\"/></qos_profile>\n"
        "<qos_profile name=\"FromPattern\" base_name=\"Pattern\"><datawriter_qos name=\"W\"/></qos_profile>\n"
        "<qos_profile name=\"FromEmpty\" base_name=\"Empty\"><datawriter_qos name=\"W\"/></qos_profile>\n"))
        << log_.text();
    EXPECT_NE(nullptr, DDS_XMLQos_getInheritedQos(element("L::FromStar::W"), nullptr));
    EXPECT_EQ(nullptr, DDS_XMLQos_getInheritedQos(element("L::FromPattern::W"), nullptr));
    EXPECT_EQ(nullptr, DDS_XMLQos_getInheritedQos(element("L::FromEmpty::W"), nullptr));
    EXPECT_EQ(4, DDS_XMLDataWriterQos_get_dds_qos(find("L::FromStar::W"))->history.depth);
    EXPECT_EQ(1, DDS_XMLDataWriterQos_get_dds_qos(find("L::FromEmpty::W"))->history.depth);
}

struct InheritedCase {
    const char *element;
    const char *inherited; /* nullptr: the library defaults */
};

/*
 * With a filter, an unfiltered element of the same tag comes before any topic
 * element, the first of each kind wins, and a base profile without a
 * candidate hands the search on to its own base.
 */
TEST_F(ElementCreation, TheChoiceOfTheElementToStartFrom)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"SameTagFirst\">\n"
                             "  <topic_qos name=\"T\"/>\n"
                             "  <datawriter_qos name=\"W\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"TwoWriters\">\n"
                             "  <datawriter_qos name=\"W1\"/>\n"
                             "  <datawriter_qos name=\"W2\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"TwoTopics\">\n"
                             "  <topic_qos name=\"T1\"/>\n"
                             "  <topic_qos name=\"T2\"/>\n"
                             "</qos_profile>\n"
                             "<qos_profile name=\"Far\"><datawriter_qos name=\"W\"/></qos_profile>\n"
                             "<qos_profile name=\"Near\" base_name=\"Far\"><publisher_qos name=\"Pub\"/></qos_profile>\n"
                             "<qos_profile name=\"Reader\"><datareader_qos name=\"R\"/></qos_profile>\n"
                             "<datawriter_qos name=\"E1\" base_name=\"SameTagFirst\" topic_filter=\"Beta\"/>\n"
                             "<datawriter_qos name=\"E2\" base_name=\"TwoWriters\" topic_filter=\"Beta\"/>\n"
                             "<datawriter_qos name=\"E3\" base_name=\"TwoTopics\" topic_filter=\"Beta\"/>\n"
                             "<datawriter_qos name=\"E4\" base_name=\"Near\"/>\n"
                             "<datawriter_qos name=\"E5\" base_name=\"Reader\"/>\n"))
        << log_.text();
    static const InheritedCase cases[] = {
        {"L::E1", "::L::SameTagFirst::W"}, {"L::E2", "::L::TwoWriters::W1"}, {"L::E3", "::L::TwoTopics::T1"},
        {"L::E4", "::L::Far::W"},          {"L::E5", nullptr},
    };
    for (const InheritedCase &c : cases) {
        DDS_Boolean error = DDS_BOOLEAN_TRUE;
        DDS_XMLQos *inherited = DDS_XMLQos_getInheritedQos(element(c.element), &error);
        EXPECT_FALSE(error) << c.element;
        const char *name = inherited != nullptr ? QELXMLObject_getFullyQualifiedName(&inherited->base) : nullptr;
        EXPECT_STREQ(c.inherited, name) << c.element;
    }
}

TEST_F(ElementCreation, BaseQosNameStandsInForAMissingBaseName)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"B1\"><history><depth>21</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"B2\"><history><depth>22</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"Alias\" base_qos_name=\"B1\"/>\n"
        "<datawriter_qos name=\"Both\" base_name=\"B2\" base_qos_name=\"B1\"/>\n"))
        << log_.text();
    EXPECT_EQ(21, DDS_XMLDataWriterQos_get_dds_qos(find("L::Alias"))->history.depth);
    EXPECT_EQ(22, DDS_XMLDataWriterQos_get_dds_qos(find("L::Both"))->history.depth);
}

TEST_F(ElementCreation, TheLastDefaultMarkInDocumentOrderWins)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"First\" is_default_qos=\"TRUE\"/>\n"
                             "<qos_profile name=\"Second\" is_default_qos=\"yes\"/>\n"
                             "<qos_profile name=\"Third\" is_default_qos=\"false\"/>\n"))
        << log_.text();
    DDS_XMLDds *dds = (DDS_XMLDds *)root_;
    EXPECT_EQ(find("L::Second"), dds->defaultQosProfile);
    EXPECT_EQ(1, profile("L::Second")->isDefaultQos);
}

TEST_F(ElementCreation, ADefaultMarkOutsideTheBooleanWordsFailsTheDocument)
{
    EXPECT_FALSE(parseLibrary("<qos_profile name=\"P\" is_default_qos=\"maybe\"/>\n"));
    EXPECT_TRUE(log_.contains("boolean expected for attribute 'is_default_qos'")) << log_.text();
}

TEST_F(ElementCreation, AGetterOfAnotherKindOrOfNothingIsABadParameter)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n"));
    EXPECT_EQ(nullptr, DDS_XMLDataReaderQos_get_dds_qos(find("L::W")));
    EXPECT_EQ(nullptr, DDS_XMLDataWriterQos_get_dds_qos(nullptr));
    EXPECT_TRUE(log_.contains("DDS_XMLDataReaderQos_get_dds_qos:ERROR: Bad parameter: self")) << log_.text();
    int32_t flags[2] = {7, 7};
    EXPECT_EQ(nullptr, DDS_XMLParticipantFactoryQos_get_dds_qos(find("L::W"), flags));
    EXPECT_EQ(7, flags[0]);
}

TEST_F(ElementCreation, AFactoryElementReportsWhichOfItsPoliciesWereSet)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"P\"><participant_factory_qos name=\"F\"><entity_factory>"
                             "<autoenable_created_entities>false</autoenable_created_entities></entity_factory>"
                             "</participant_factory_qos></qos_profile>\n"))
        << log_.text();
    int32_t flags[2] = {0, 0};
    const DDS_DomainParticipantFactoryQos *qos = DDS_XMLParticipantFactoryQos_get_dds_qos(find("L::P::F"), flags);
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(1, flags[0]);
    EXPECT_EQ(0, flags[1]);
    EXPECT_FALSE(qos->entity_factory.autoenable_created_entities);
}

}  // namespace
