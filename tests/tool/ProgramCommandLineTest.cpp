#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/* Runs the built program with the given arguments; returns its exit status and stdout. */
static int QosToolTest_runProgram(const std::vector<std::string> &arguments, std::string *output)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(QEL_TOOL_PATH));
        for (const std::string &argument : arguments) {
            argv.push_back(const_cast<char *>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(QEL_TOOL_PATH, argv.data());
        _exit(127);
    }
    close(pipeEnds[1]);
    output->clear();
    char buffer[4096];
    ssize_t count;
    while ((count = read(pipeEnds[0], buffer, sizeof(buffer))) > 0) {
        output->append(buffer, (size_t)count);
    }
    close(pipeEnds[0]);
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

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
        int status = QosToolTest_runProgram(c.arguments, &output);
        EXPECT_EQ(status, c.exitStatus) << c.golden;
        std::string golden = QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/" + c.golden + ".stdout");
        EXPECT_EQ(output, golden) << c.golden;
    }
}
