#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

struct ProgramCase {
    const char *golden; /* tests/data/tool/<golden>.stdout */
    std::vector<std::string> arguments;
    int exitStatus;
};

/* Runs that end at the command line, whatever the profiles hold. */
static const ProgramCase PROGRAM_CASES[] = {
    {"no_arguments", {}, 2},
    {"qos_tag_without_value", {"-qosTag", "-help"}, 2},
    {"help_after_tag", {"-qosTag", "datawriter_qos", "-help"}, 0},
    {"help_alone", {"-help"}, 0},
    {"unknown_option", {"-qosTag", "topic_qos", "-bogus", "x"}, 2},
    {"tag_in_other_case", {"-qosTag", "DataWriter_QoS"}, 2},
    {"profile_path_without_separator", {"-profilePath", "Lib", "-qosTag", "topic_qos"}, 2},
    {"value_missing_at_end", {"-qosTag", "datawriter_qos", "-topicName"}, 2},
    {"profile_and_sub_tag_split",
     {"-qosTag", "datawriter_qos/history/kind", "-profilePath", "A::B::C", "-topicName", "T", "-help"}, 0},
};

TEST(ProgramCommandLine, StdoutAndExitStatusMatchTheGoldenFiles)
{
    for (const ProgramCase &c : PROGRAM_CASES) {
        std::string output;
        int status = QosToolTest_runProgram(c.arguments, nullptr, &output);
        EXPECT_EQ(status, c.exitStatus) << c.golden;
        std::string golden = QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/" + c.golden + ".stdout");
        EXPECT_EQ(output, golden) << c.golden;
    }
}
