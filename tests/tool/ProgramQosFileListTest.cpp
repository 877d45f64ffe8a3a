#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/ToolTestSupport.h"

/*
 * A "-qosFile" value naming two files: both are announced as file URLs in
 * order, and both are loaded, so that a profile of either can be printed.
 */
class ProgramQosFileList : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-file-list-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/examples/example_qos_profiles.xml' '" +
                              directory_ + "/a.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
        FILE *second = fopen((directory_ + "/b.xml").c_str(), "w");
        ASSERT_NE(second, nullptr);
        fputs("<dds>\n"
              "    <qos_library name=\"SecondLibrary\">\n"
              "        <qos_profile name=\"Deep\">\n"
              "            <datawriter_qos>\n"
              "                <history><kind>KEEP_LAST_HISTORY_QOS</kind><depth>42</depth></history>\n"
              "            </datawriter_qos>\n"
              "        </qos_profile>\n"
              "    </qos_library>\n"
              "</dds>\n",
              second);
        fclose(second);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string directory_;
};

struct FileListProgramCase {
    const char *profilePath;
    const char *depthLine; /* the <depth> line the profile gives */
};

static const FileListProgramCase FILE_LIST_PROGRAM_CASES[] = {
    {"ExampleLibrary::ReliableProfile", "    <depth>10</depth>\n"},
    {"SecondLibrary::Deep", "    <depth>42</depth>\n"},
};

TEST_F(ProgramQosFileList, BothFilesAreAnnouncedAndLoaded)
{
    for (const FileListProgramCase &c : FILE_LIST_PROGRAM_CASES) {
        std::string output;
        ASSERT_EQ(QosToolTest_runProgram({"-qosTag", "datawriter_qos/history", "-qosFile", "a.xml;b.xml",
                                          "-profilePath", c.profilePath},
                                         directory_.c_str(), &output),
                  0)
            << output;
        std::string path = c.profilePath;
        size_t separator = path.find("::");
        std::string expectedHead = "The parsed arguments are: \n"
                                   "-qosFile \t 'a.xml;b.xml' \n"
                                   "-outputFile \t '' \n"
                                   "-profilePath \t '" +
                                   path.substr(0, separator) + "'::'" + path.substr(separator + 2) +
                                   "' \n"
                                   "-qosTag \t 'datawriter_qos'/'history' \n"
                                   "-topicName \t '' \n"
                                   "QoS file names detected are: \n"
                                   "1. file://a.xml \n"
                                   "2. file://b.xml \n"
                                   "<history>\n";
        std::string kept = QosToolTest_withoutLogLines(output);
        EXPECT_EQ(kept.substr(0, expectedHead.size()), expectedHead) << kept;
        EXPECT_NE(kept.find(c.depthLine), std::string::npos) << kept;
    }
}

/*
 * Run where the profiles live, the tool loads USER_QOS_PROFILES.xml by
 * itself; naming that file with "-qosFile" too, as the usage invites, or
 * naming a file twice, still prints its profiles.
 */
TEST_F(ProgramQosFileList, TheWorkingDirectoryFileNamedAgainIsLoadedOnce)
{
    ASSERT_EQ(rename((directory_ + "/b.xml").c_str(), (directory_ + "/USER_QOS_PROFILES.xml").c_str()), 0);
    std::string absolute = directory_ + "/USER_QOS_PROFILES.xml";
    for (const char *named : {"USER_QOS_PROFILES.xml", absolute.c_str(), "a.xml;USER_QOS_PROFILES.xml;a.xml"}) {
        std::string output;
        EXPECT_EQ(QosToolTest_runProgram(
                      {"-qosTag", "datawriter_qos/history", "-qosFile", named, "-profilePath", "SecondLibrary::Deep"},
                      directory_.c_str(), &output),
                  0)
            << output;
        EXPECT_TRUE(QosToolTest_endsWith(output, "<history>\n"
                                                 "    <kind>KEEP_LAST_HISTORY_QOS</kind>\n"
                                                 "    <depth>42</depth>\n"
                                                 "    <refilter>NONE_REFILTER_QOS</refilter>\n"
                                                 "</history>\n"))
            << output;
    }
}
