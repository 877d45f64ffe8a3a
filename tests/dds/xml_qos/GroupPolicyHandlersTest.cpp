#include "QosProfileHarness.h"

#include <string>
#include <vector>

namespace {

using GroupPolicies = QosProfileHarness;

std::vector<std::string> namesOf(DDS_StringSeq *names)
{
    std::vector<std::string> result;
    for (DDS_Long i = 0; i < DDS_StringSeq_get_length(names); ++i) {
        result.push_back(DDS_StringSeq_get(names, i));
    }
    return result;
}

const char PARTITIONS[] =
    "<subscriber_qos name=\"AB\"><partition><name><element>A</element><element>B</element></name></partition>"
    "</subscriber_qos>\n"
    "<subscriber_qos name=\"C\" base_name=\"AB\"><partition><name><element>C</element></name></partition>"
    "</subscriber_qos>\n"
    "<subscriber_qos name=\"None\" base_name=\"AB\"><partition><name/></partition></subscriber_qos>\n"
    "<subscriber_qos name=\"Kept\" base_name=\"AB\"/>\n"
    "<subscriber_qos name=\"X\"/>\n"
    "<subscriber_qos name=\"Two\"><base_name><element>AB</element><element>X</element></base_name>"
    "<partition><name><element>D</element></name></partition></subscriber_qos>\n";

TEST_F(GroupPolicies, APartitionListReplacesTheInheritedOne)
{
    ASSERT_TRUE(parseLibrary(PARTITIONS)) << log_.text();
    EXPECT_EQ((std::vector<std::string>{"A", "B"}),
              namesOf(&DDS_XMLQos_value(element("L::AB"))->subscriber.partition.name));
    EXPECT_EQ((std::vector<std::string>{"C"}), namesOf(&DDS_XMLQos_value(element("L::C"))->subscriber.partition.name));
    EXPECT_EQ((std::vector<std::string>{}), namesOf(&DDS_XMLQos_value(element("L::None"))->subscriber.partition.name));
    EXPECT_EQ((std::vector<std::string>{"A", "B"}),
              namesOf(&DDS_XMLQos_value(element("L::Kept"))->subscriber.partition.name));
    EXPECT_EQ((std::vector<std::string>{"D"}),
              namesOf(&DDS_XMLQos_value(element("L::Two"))->subscriber.partition.name));
}

/* A list far longer than its first allocation keeps every name, in order, in its element and in an heir. */
TEST_F(GroupPolicies, ALongPartitionListKeepsEveryNameInOrder)
{
    std::vector<std::string> expected;
    std::string names;
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("partition_" + std::to_string(i));
        names += "<element>" + expected.back() + "</element>";
    }
    ASSERT_TRUE(parseLibrary("<subscriber_qos name=\"Long\"><partition><name>" + names +
                             "</name></partition></subscriber_qos>\n"
                             "<subscriber_qos name=\"Heir\" base_name=\"Long\"/>\n"))
        << log_.text();
    EXPECT_EQ(expected, namesOf(&DDS_XMLQos_value(element("L::Long"))->subscriber.partition.name));
    EXPECT_EQ(expected, namesOf(&DDS_XMLQos_value(element("L::Heir"))->subscriber.partition.name));
}

TEST_F(GroupPolicies, APublisherPartitionOverridesTheInheritedOne)
{
    ASSERT_TRUE(parseLibrary("<publisher_qos name=\"AB\"><partition><name><element>A</element><element>B</element>"
                             "</name></partition></publisher_qos>\n"
                             "<publisher_qos name=\"C\"><base_name><element>AB</element></base_name>"
                             "<partition><name><element>C</element></name></partition></publisher_qos>\n"))
        << log_.text();
    DDS_PublisherQos *qos = DDS_XMLPublisherQos_get_dds_qos(find("L::C"));
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ((std::vector<std::string>{"C"}), namesOf(&qos->partition.name));
}

TEST_F(GroupPolicies, ABaseNamedAfterAListPolicyIsNotTakenForAListValue)
{
    ASSERT_TRUE(parseLibrary("<subscriber_qos name=\"B\"/>\n"
                             "<subscriber_qos name=\"S\"><partition><name><element>A</element></name></partition>"
                             "<base_name><element>B</element></base_name></subscriber_qos>\n"))
        << log_.text();
    EXPECT_EQ((std::vector<std::string>{"A"}), namesOf(&DDS_XMLQos_value(element("L::S"))->subscriber.partition.name));
    EXPECT_EQ(1, REDAInlineList_getSize(DDS_XMLQos_baseList(element("L::S"))));
}

TEST_F(GroupPolicies, PresentationAndExclusiveAreaFields)
{
    ASSERT_TRUE(parseLibrary("<subscriber_qos name=\"S\"><presentation><access_scope>group_presentation_qos"
                             "</access_scope><coherent_access>true</coherent_access></presentation>"
                             "<exclusive_area><use_shared_exclusive_area>1</use_shared_exclusive_area>"
                             "</exclusive_area><group_data><value>4,5</value></group_data></subscriber_qos>\n"))
        << log_.text();
    DDS_SubscriberQos *qos = DDS_XMLSubscriberQos_get_dds_qos(find("L::S"));
    ASSERT_NE(nullptr, qos);
    EXPECT_EQ(2, qos->presentation.access_scope);
    EXPECT_TRUE(qos->presentation.coherent_access);
    EXPECT_TRUE(qos->exclusive_area.use_shared_exclusive_area);
    EXPECT_EQ(2, DDS_OctetSeq_get_length(&qos->group_data.value));
}

/* Text in <name> is no partition: refused rather than dropped, whether alone or after the list. */
TEST_F(GroupPolicies, APartitionNameHoldingTextFailsTheDocument)
{
    static const char *const names[] = {
        "<name>A</name>",
        "<name><element>A</element>B</name>",
    };
    for (const char *name : names) {
        log_.clear();
        EXPECT_FALSE(parseLibrary(std::string("<subscriber_qos name=\"AB\"><partition><name><element>A</element>"
                                              "</name></partition></subscriber_qos>\n"
                                              "<subscriber_qos name=\"S\" base_name=\"AB\">\n<partition>") +
                                  name + "</partition></subscriber_qos>\n"))
            << name;
        EXPECT_TRUE(log_.contains("Parse error at line 5: The element name cannot contain text")) << log_.text();
    }
    /* Blank text is no text: the empty list still replaces the inherited one. */
    ASSERT_TRUE(parseLibrary("<subscriber_qos name=\"AB\"><partition><name><element>A</element></name></partition>"
                             "</subscriber_qos>\n"
                             "<subscriber_qos name=\"S\" base_name=\"AB\"><partition><name> \n </name></partition>"
                             "</subscriber_qos>\n"))
        << log_.text();
    EXPECT_EQ((std::vector<std::string>{}), namesOf(&DDS_XMLQos_value(element("L::S"))->subscriber.partition.name));
}

TEST_F(GroupPolicies, AnInvalidAccessScopeFails)
{
    EXPECT_FALSE(parseLibrary("<subscriber_qos name=\"S\"><presentation><access_scope>GLOBAL</access_scope>"
                              "</presentation></subscriber_qos>\n"));
    EXPECT_TRUE(log_.contains("The value associated to the tag 'access_scope' is not valid")) << log_.text();
}

TEST_F(GroupPolicies, ANilEntityNameClearsTheInheritedName)
{
    ASSERT_TRUE(
        parseLibrary("<datawriter_qos name=\"B\"><publication_name><name>Named</name><role_name>Role</role_name>"
                     "</publication_name></datawriter_qos>\n"
                     "<datawriter_qos name=\"W\" base_name=\"B\"><publication_name>"
                     "<name xsi:nil=\"true\"/></publication_name>"
                     "</datawriter_qos>\n"))
        << log_.text();
    EXPECT_STREQ("Named", DDS_XMLQos_value(element("L::B"))->datawriter.publication_name.name);
    EXPECT_EQ(nullptr, DDS_XMLQos_value(element("L::W"))->datawriter.publication_name.name);
    EXPECT_STREQ("Role", DDS_XMLQos_value(element("L::W"))->datawriter.publication_name.role_name);
}

TEST_F(GroupPolicies, TopicDataReplacesTheInheritedOctets)
{
    ASSERT_TRUE(parseLibrary("<topic_qos name=\"B\"><topic_data><value>1,2,3</value></topic_data></topic_qos>\n"
                             "<topic_qos name=\"T\" base_name=\"B\"><topic_data><value>7</value></topic_data>"
                             "</topic_qos>\n"))
        << log_.text();
    DDS_TopicQos *qos = DDS_XMLTopicQos_get_dds_qos(find("L::T"));
    ASSERT_EQ(1, DDS_OctetSeq_get_length(&qos->topic_data.value));
    EXPECT_EQ(7, DDS_OctetSeq_get(&qos->topic_data.value, 0));
}

} // namespace
