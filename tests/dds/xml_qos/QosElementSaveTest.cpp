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

}  // namespace
