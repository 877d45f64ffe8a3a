#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/* Profile files that hold type definitions, loaded as USER_QOS_PROFILES.xml from a fresh directory. */
class ProgramTypes : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-types-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    /* Runs the tool on the fixture copied in as USER_QOS_PROFILES.xml. */
    int run(const char *fixture, std::string *output, const std::vector<std::string> &extra = {})
    {
        std::string command = std::string("cp '") + QEL_TEST_DATA_DIR + "/tool/" + fixture + "' '" + directory_ +
                              "/USER_QOS_PROFILES.xml' && cp '" + QEL_TEST_DATA_DIR + "/tool/types_included.xml' '" +
                              directory_ + "/'";
        EXPECT_EQ(system(command.c_str()), 0);
        std::vector<std::string> arguments = {"-qosTag", "datawriter_qos/history", "-topicName", "Squares"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return QosToolTest_runProgram(arguments, directory_.c_str(), output);
    }

    std::string directory_;
};

TEST_F(ProgramTypes, TypesBesideTheProfilesLeaveTheOutputAsItWas)
{
    std::string before;
    ASSERT_EQ(run("default_profile_qos.xml", &before), 0) << before;
    for (const char *fixture : {"types_beside_default_profile_qos.xml", "types_include_qos.xml"}) {
        std::string output;
        EXPECT_EQ(run(fixture, &output), 0) << fixture << "\n" << output;
        EXPECT_EQ(output, before) << fixture;
    }
}

TEST_F(ProgramTypes, AMemberOfAnUndefinedTypeFailsTheLoad)
{
    std::string output;
    EXPECT_EQ(run("types_not_found_qos.xml", &output), 1);
    EXPECT_NE(output.find("Parse error at line 4: type 'Nope' not found"), std::string::npos) << output;
}

TEST_F(ProgramTypes, AnIncludedFileIsNeverTheOutputFile)
{
    const std::string included = QosToolTest_readFile(std::string(QEL_TEST_DATA_DIR) + "/tool/types_included.xml");
    for (const std::string &spelling : {std::string("types_included.xml"), std::string("./types_included.xml")}) {
        std::string output;
        EXPECT_EQ(run("types_include_qos.xml", &output, {"-outputFile", spelling}), 2) << spelling << "\n" << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "The output file " + spelling +
                                                     " is one of the profile files loaded; it is not overwritten! \n"))
            << output;
        EXPECT_EQ(QosToolTest_readFile(directory_ + "/types_included.xml"), included) << spelling;
    }
    /* The types still load afterwards, and another file takes the output. */
    std::string output;
    EXPECT_EQ(run("types_include_qos.xml", &output, {"-outputFile", "history.xml"}), 0) << output;
}
