#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/*
 * Whole requests against the shipped example profile file, run in a fresh
 * directory that holds a copy of it as profiles.xml and one of a file with a
 * default profile as defaults.xml, and nothing else. The
 * golden files hold the tool's own lines of standard output.
 */
class ProgramQosOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/examples/example_qos_profiles.xml' '" +
                              directory_ + "/profiles.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
        command = std::string("cp '") + QEL_TEST_DATA_DIR + "/tool/default_profile_qos.xml' '" + directory_ +
                  "/defaults.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    static std::string golden(const std::string &name)
    {
        return QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/" + name);
    }

    std::string directory_;
};

struct QosOutputCase {
    const char *golden; /* tests/data/tool/<golden>.stdout */
    std::vector<std::string> arguments;
    int exitStatus;
};

static const QosOutputCase QOS_OUTPUT_CASES[] = {
    {"example_writer_history",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag",
      "datawriter_qos/history"},
     0},
    {"example_writer_durability",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag",
      "datawriter_qos/durability"},
     0},
    {"example_reader_reliability",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag",
      "datareader_qos/reliability", "-topicName", "Squares"},
     0},
    {"example_sub_tag_not_found",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag",
      "datawriter_qos/history/kind"},
     1},
    {"example_profile_not_found",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::Missing", "-qosTag", "datareader_qos"}, 1},
    {"example_file_not_found", {"-qosFile", "missing.xml", "-qosTag", "topic_qos"}, 1},
    {"example_no_default_profile", {"-qosFile", "profiles.xml", "-qosTag", "topic_qos/ownership"}, 0},
    /* The marked profile is used, and the topic name picks the writer QoS by its filter. */
    {"default_profile_filter_matches", {"-qosFile", "defaults.xml", "-qosTag", "datawriter_qos/history", "-topicName",
                                        "Squares"},
     0},
    {"default_profile_filter_misses", {"-qosFile", "defaults.xml", "-qosTag", "datawriter_qos/history", "-topicName",
                                       "Circles"},
     0},
    /* Special characters of a value come out escaped. */
    {"default_profile_escaped_text",
     {"-qosFile", "defaults.xml", "-qosTag", "datawriter_qos/publication_name", "-topicName", "Squares"}, 0},
};

TEST_F(ProgramQosOutput, StdoutAndExitStatusMatchTheGoldenFiles)
{
    for (const QosOutputCase &c : QOS_OUTPUT_CASES) {
        std::string output;
        EXPECT_EQ(QosToolTest_runProgram(c.arguments, directory_.c_str(), &output), c.exitStatus) << c.golden;
        EXPECT_EQ(QosToolTest_withoutLogLines(output), golden(std::string(c.golden) + ".stdout")) << c.golden;
    }
}

TEST_F(ProgramQosOutput, OutputFileGetsTheXmlAndAMissingSubTagLeavesItAlone)
{
    std::string output;
    ASSERT_EQ(QosToolTest_runProgram({"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile",
                                      "-qosTag", "datawriter_qos/reliability", "-outputFile", "out.xml"},
                                     directory_.c_str(), &output),
              0);
    EXPECT_EQ(output, golden("example_output_file.stdout"));
    std::string written = QosToolTest_readFile(directory_ + "/out.xml");
    EXPECT_EQ(written, golden("example_output_file.xml"));

    ASSERT_EQ(QosToolTest_runProgram({"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile",
                                      "-qosTag", "datawriter_qos/no_such_policy", "-outputFile", "out.xml"},
                                     directory_.c_str(), &output),
              1);
    EXPECT_TRUE(QosToolTest_endsWith(output, "The queried subtag 'no_such_policy' couldn't be found! \n")) << output;
    EXPECT_EQ(QosToolTest_readFile(directory_ + "/out.xml"), written);
}

TEST_F(ProgramQosOutput, EveryKindFromTheDefaultsIsWellFormedXml)
{
    static const char *const TAGS[] = {"datawriter_qos", "datareader_qos", "topic_qos",
                                       "participant_qos", "publisher_qos", "subscriber_qos"};
    for (const char *tag : TAGS) {
        std::string output;
        std::string file = std::string(tag) + ".xml";
        ASSERT_EQ(QosToolTest_runProgram({"-qosTag", tag, "-outputFile", file}, directory_.c_str(), &output), 0)
            << tag << "\n" << output;
        std::string written = QosToolTest_readFile(directory_ + "/" + file);
        EXPECT_EQ(written.rfind(std::string("<") + tag + ">\n", 0), 0u) << tag;
        EXPECT_TRUE(QosToolTest_endsWith(written, std::string("</") + tag + ">\n")) << tag;
        std::string check = "xmllint --noout '" + directory_ + "/" + file + "' 2>/dev/null";
        if (system("command -v xmllint >/dev/null 2>&1") == 0) {
            EXPECT_EQ(system(check.c_str()), 0) << tag;
        }
    }
}

/*
 * One profile setting a value in each of the six kinds: each kind's sub-element
 * is printed exactly, and each whole kind written to a file is well-formed XML
 * that holds the profile's value.
 */
TEST_F(ProgramQosOutput, EveryKindOfOneProfileIsPrintedExactly)
{
    std::string command = std::string("cp '") + QEL_TEST_DATA_DIR + "/tool/every_kind_qos.xml' '" + directory_ +
                          "/every_kind.xml'";
    ASSERT_EQ(system(command.c_str()), 0);
    struct Case {
        const char *tag;
        const char *golden;
        const char *wholeKind;
        const char *valueLine;
    };
    static const Case cases[] = {
        {"participant_qos/participant_name", "every_kind_participant_name.stdout", "participant_qos",
         "<name>Fixture participant</name>"},
        {"publisher_qos/partition", "every_kind_publisher_partition.stdout", "publisher_qos",
         "<element>Sensors</element>"},
        {"subscriber_qos/partition", "every_kind_subscriber_partition.stdout", "subscriber_qos",
         "<element>Alarms</element>"},
        {"topic_qos/history", "every_kind_topic_history.stdout", "topic_qos", "<depth>12</depth>"},
        {"datawriter_qos/ownership_strength", "every_kind_writer_ownership_strength.stdout", "datawriter_qos",
         "<value>40</value>"},
        {"datareader_qos/time_based_filter", "every_kind_reader_time_based_filter.stdout", "datareader_qos",
         "<nanosec>500000000</nanosec>"},
    };
    bool haveXmllint = system("command -v xmllint >/dev/null 2>&1") == 0;
    for (const Case &c : cases) {
        std::string output;
        ASSERT_EQ(QosToolTest_runProgram({"-qosFile", "every_kind.xml", "-profilePath", "Fixture::AllKinds", "-qosTag",
                                          c.tag},
                                         directory_.c_str(), &output),
                  0)
            << c.tag << "\n" << output;
        EXPECT_EQ(QosToolTest_withoutLogLines(output), golden(c.golden)) << c.tag;

        std::string file = std::string(c.wholeKind) + ".xml";
        ASSERT_EQ(QosToolTest_runProgram({"-qosFile", "every_kind.xml", "-profilePath", "Fixture::AllKinds", "-qosTag",
                                          c.wholeKind, "-outputFile", file},
                                         directory_.c_str(), &output),
                  0)
            << c.wholeKind << "\n" << output;
        std::string written = QosToolTest_readFile(directory_ + "/" + file);
        EXPECT_EQ(written.rfind(std::string("<") + c.wholeKind + ">\n", 0), 0u) << c.wholeKind;
        EXPECT_NE(written.find(c.valueLine), std::string::npos) << c.wholeKind;
        if (haveXmllint) {
            std::string check = "xmllint --noout '" + directory_ + "/" + file + "' 2>/dev/null";
            EXPECT_EQ(system(check.c_str()), 0) << c.wholeKind;
        }
    }
}

/* A USER_QOS_PROFILES.xml in the working directory is loaded without any option, and its default profile is used. */
TEST_F(ProgramQosOutput, WorkingDirectoryUserProfilesGiveTheDefaultProfile)
{
    FILE *file = fopen((directory_ + "/USER_QOS_PROFILES.xml").c_str(), "w");
    ASSERT_NE(file, nullptr);
    fputs("<dds><qos_library name=\"L\"><qos_profile name=\"P\" is_default_qos=\"true\"><datawriter_qos>"
          "<history><depth>9</depth></history></datawriter_qos></qos_profile></qos_library></dds>\n",
          file);
    fclose(file);
    std::string output;
    ASSERT_EQ(QosToolTest_runProgram({"-qosTag", "datawriter_qos/history"}, directory_.c_str(), &output), 0) << output;
    EXPECT_NE(output.find("The default <qos_profile> detected was 'L::P'! \n"), std::string::npos) << output;
    EXPECT_TRUE(QosToolTest_endsWith(output, "<history>\n"
                                             "    <kind>KEEP_LAST_HISTORY_QOS</kind>\n"
                                             "    <depth>9</depth>\n"
                                             "    <refilter>NONE_REFILTER_QOS</refilter>\n"
                                             "</history>\n"))
        << output;
}
