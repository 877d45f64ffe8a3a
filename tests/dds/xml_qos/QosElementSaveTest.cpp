#include "QosProfileHarness.h"

#include <string>

#include "dds/qos/SaveContext.h"

namespace {

using QosElementSave = QosProfileHarness;

std::string saveOf(DDS_XMLObject *object)
{
    static char buffer[65536];
    QELXMLSaveContext context = QEL_XML_SAVE_CONTEXT_INITIALIZER;
    context.buffer = buffer;
    context.size = sizeof(buffer);
    buffer[0] = '\0';
    DDS_XMLObject_save(object, &context);
    EXPECT_EQ(0, context.error);
    return std::string(buffer);
}

TEST_F(QosElementSave, AnElementEqualToTheDefaultsIsItsTwoTagsOnly)
{
    ASSERT_TRUE(parseLibrary("<datawriter_qos name=\"W\"/>\n")) << log_.text();
    EXPECT_EQ("<datawriter_qos name=\"W\">\n</datawriter_qos>\n", saveOf(find("L::W")));
}

TEST_F(QosElementSave, OnlyWhatDiffersFromTheInheritedElementIsWritten)
{
    ASSERT_TRUE(parseLibrary(
        "<topic_qos name=\"T\"><history><depth>4</depth></history></topic_qos>\n"
        "<datawriter_qos name=\"W\" base_name=\"T\"><history><depth>4</depth></history></datawriter_qos>\n"
        "<datawriter_qos name=\"V\" base_name=\"T\"><history><depth>5</depth></history></datawriter_qos>\n"))
        << log_.text();
    EXPECT_EQ("<datawriter_qos name=\"W\" base_name=\"L::T\">\n</datawriter_qos>\n", saveOf(find("L::W")));
    std::string changed = saveOf(find("L::V"));
    EXPECT_NE(std::string::npos, changed.find("<depth>5</depth>")) << changed;
    EXPECT_EQ(0u, changed.find("<datawriter_qos name=\"V\" base_name=\"L::T\">\n")) << changed;
}

TEST_F(QosElementSave, AProfileNamesItsBaseAndWritesItsElements)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"Base\"/>\n"
                             "<qos_profile name=\"P\" base_name=\"Base\"><topic_qos name=\"defaultTopic\"/>"
                             "</qos_profile>\n"))
        << log_.text();
    EXPECT_EQ("<qos_profile name=\"P\" base_name=\"L::Base\">\n    <topic_qos>\n    </topic_qos>\n</qos_profile>\n",
              saveOf(find("L::P")));
}

/* Every kind writes only the policies that differ from its base: the defaults, or the topic it inherits. */
TEST_F(QosElementSave, EveryKindWritesOnlyWhatDiffersFromItsBase)
{
    ASSERT_TRUE(parseLibrary(
        "<participant_qos name=\"P\"><entity_factory><autoenable_created_entities>false"
        "</autoenable_created_entities></entity_factory></participant_qos>\n"
        "<publisher_qos name=\"Pub\"><partition><name><element>A</element></name></partition></publisher_qos>\n"
        "<subscriber_qos name=\"Sub\"><presentation><access_scope>TOPIC_PRESENTATION_QOS</access_scope>"
        "</presentation></subscriber_qos>\n"
        "<topic_qos name=\"T\"><history><depth>4</depth></history></topic_qos>\n"
        "<datareader_qos name=\"R\" base_name=\"T\"><history><depth>4</depth></history>"
        "<reliability><kind>RELIABLE_RELIABILITY_QOS</kind></reliability></datareader_qos>\n"
        "<datareader_qos name=\"D\"/>\n"))
        << log_.text();
    struct Case {
        const char *element;
        const char *start;
        const char *present; /* null: the element is its two tags only */
        const char *absent;
    };
    const Case cases[] = {
        {"L::P", "<participant_qos name=\"P\">\n", "<autoenable_created_entities>false</autoenable_created_entities>",
         "<discovery>"},
        {"L::Pub", "<publisher_qos name=\"Pub\">\n", "<element>A</element>", "<presentation>"},
        {"L::Sub", "<subscriber_qos name=\"Sub\">\n", "<access_scope>TOPIC_PRESENTATION_QOS</access_scope>",
         "<partition>"},
        {"L::R", "<datareader_qos name=\"R\" base_name=\"L::T\">\n", "<kind>RELIABLE_RELIABILITY_QOS</kind>",
         "<history>"},
        {"L::D", "<datareader_qos name=\"D\">\n", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        const std::string saved = saveOf(find(c.element));
        EXPECT_EQ(0u, saved.find(c.start)) << saved;
        if (c.present == nullptr) {
            EXPECT_EQ(std::string(c.start) + "</datareader_qos>\n", saved);
            continue;
        }
        EXPECT_NE(std::string::npos, saved.find(c.present)) << saved;
        EXPECT_EQ(std::string::npos, saved.find(c.absent)) << saved;
    }
}

/*
 * An element inheriting from one of its own kind, by name or through its
 * profile's base, writes only what differs from that element, and names the
 * base only when it names one itself.
 */
TEST_F(QosElementSave, AnElementOfItsBasesKindWritesOnlyWhatDiffersFromIt)
{
    ASSERT_TRUE(parseLibrary(
        "<datawriter_qos name=\"A\"><history><depth>4</depth></history>"
        "<deadline><period><sec>3</sec><nanosec>0</nanosec></period></deadline></datawriter_qos>\n"
        "<datawriter_qos name=\"B\" base_name=\"A\"><history><depth>5</depth></history></datawriter_qos>\n"
        "<participant_qos name=\"P\"><entity_factory><autoenable_created_entities>false"
        "</autoenable_created_entities></entity_factory></participant_qos>\n"
        "<participant_qos name=\"Q\" base_name=\"P\"/>\n"
        "<qos_profile name=\"Base\"><datareader_qos><history><depth>4</depth></history></datareader_qos>"
        "</qos_profile>\n"
        "<qos_profile name=\"Heir\" base_name=\"Base\"><datareader_qos name=\"R\">"
        "<deadline><period><sec>2</sec><nanosec>0</nanosec></period></deadline></datareader_qos></qos_profile>\n"))
        << log_.text();
    struct Case {
        const char *element;
        const char *start;
        const char *present; /* null: the element is its two tags only */
        const char *absent;
    };
    const Case cases[] = {
        {"L::B", "<datawriter_qos name=\"B\" base_name=\"L::A\">\n", "<depth>5</depth>", "<deadline>"},
        {"L::Q", "<participant_qos name=\"Q\" base_name=\"L::P\">\n", nullptr, nullptr},
        {"L::Heir::R", "<datareader_qos name=\"R\">\n", "<sec>2</sec>", "<history>"},
    };
    for (const Case &c : cases) {
        const std::string saved = saveOf(find(c.element));
        EXPECT_EQ(0u, saved.find(c.start)) << saved;
        if (c.present == nullptr) {
            EXPECT_EQ(std::string(c.start) + "</participant_qos>\n", saved);
            continue;
        }
        EXPECT_NE(std::string::npos, saved.find(c.present)) << saved;
        EXPECT_EQ(std::string::npos, saved.find(c.absent)) << saved;
    }
}

/* Names and base names holding the characters XML gives a meaning are written so that they read back the same. */
TEST_F(QosElementSave, NamesAreWrittenAsTheyReadBack)
{
    ASSERT_TRUE(parseLibrary("<qos_profile name=\"a&amp;b\"><datawriter_qos name=\"w&quot;x'\"/></qos_profile>\n"
                             "<qos_profile name=\"c&lt;d\" base_name=\"a&amp;b\"/>\n"
                             "<datawriter_qos name=\"v&gt;\" base_name=\"a&amp;b::w&quot;x'\"/>\n"))
        << log_.text();
    EXPECT_EQ("<qos_profile name=\"a&amp;b\">\n    <datawriter_qos name=\"w&quot;x&apos;\">\n    </datawriter_qos>\n"
              "</qos_profile>\n",
              saveOf(find("L::a&b")));
    EXPECT_EQ("<qos_profile name=\"c&lt;d\" base_name=\"L::a&amp;b\">\n</qos_profile>\n", saveOf(find("L::c<d")));
    EXPECT_EQ("<datawriter_qos name=\"v&gt;\" base_name=\"L::a&amp;b::w&quot;x&apos;\">\n</datawriter_qos>\n",
              saveOf(find("L::v>")));
}

}  // namespace
