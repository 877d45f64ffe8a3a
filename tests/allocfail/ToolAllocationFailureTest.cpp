#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "log/Log.h"
#include "support/FailingHeap.h"
#include "tool/Driver.h"

namespace {

int ToolAllocationFailureTest_dropLine(const char *)
{
    return 0;
}

std::string ToolAllocationFailureTest_readFile(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        return "<missing>";
    }
    std::string content;
    char buffer[4096];
    size_t count;
    while ((count = fread(buffer, 1, sizeof(buffer), file)) > 0) {
        content.append(buffer, count);
    }
    fclose(file);
    return content;
}

/* The step of the committed sweeps; QEL_ALLOCFAIL_TOOL_STEP=1 runs every allocation. */
uint64_t ToolAllocationFailureTest_step(uint64_t committed)
{
    const char *value = getenv("QEL_ALLOCFAIL_TOOL_STEP");
    return value != nullptr && atoi(value) > 0 ? (uint64_t)atoi(value) : committed;
}

/*
 * Whole requests of the program, through its driver and the factory backend,
 * on a copy of the shipped example profile file in a directory of its own
 * (so that no profile file of the working directory joins in).
 */
class ToolAllocationFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-allocfail-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/examples/example_qos_profiles.xml' '" +
                              directory_ + "/profiles.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
        command = std::string("cp '") + QEL_TEST_DATA_DIR + "/tool/default_profile_qos.xml' '" + directory_ +
                  "/defaults.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof(here)), nullptr);
        previousDirectory_ = here;
        ASSERT_EQ(chdir(directory_.c_str()), 0);
        for (const char *name : {"HUVA_QOS_PROFILES", "ZAZUVERE"}) {
            const char *value = getenv(name);
            if (value != nullptr) {
                savedEnvironment_.push_back({name, value});
                unsetenv(name);
            }
        }
        QELLog_setPrintFunction(ToolAllocationFailureTest_dropLine);
    }
    void TearDown() override
    {
        QELLog_setPrintFunction(QELLog_getDefaultPrintFunction());
        for (const auto &entry : savedEnvironment_) {
            setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        ASSERT_EQ(chdir(previousDirectory_.c_str()), 0);
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    /* Runs the request with the kth allocation of the run failing (and all later ones when exhausted); 0 arms none. */
    int run(std::vector<std::string> words, uint64_t k, bool exhausted, bool *reached)
    {
        words.insert(words.begin(), "QELXMLOutputUtility");
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        int status;
        if (k == 0) {
            status = QosTool_run((int)words.size(), argv.data(), QosTool_getFactoryBackend());
            *reached = false;
        } else {
            FailingHeapScope scope(k, exhausted);
            status = QosTool_run((int)words.size(), argv.data(), QosTool_getFactoryBackend());
            *reached = scope.end();
        }
        printed_ = ::testing::internal::GetCapturedStdout();
        return status;
    }

    /*
     * Every allocation of the request fails in turn: the run either prints
     * exactly what the unarmed run prints and succeeds, or says why it
     * failed and exits with the failure status; an output file is there
     * whole or not at all.
     */
    void sweep(const std::vector<std::string> &words, const char *outputFile, bool exhausted, uint64_t step)
    {
        bool reached = false;
        ASSERT_EQ(run(words, 0, false, &reached), QOS_TOOL_EXIT_SUCCESS) << printed_;
        const std::string expected = printed_;
        const std::string expectedFile = outputFile != nullptr ? ToolAllocationFailureTest_readFile(outputFile) : "";
        if (outputFile != nullptr) {
            ASSERT_NE(expectedFile, "<missing>");
        }
        uint64_t reachedCount = FailingHeap_sweep(
            [&](uint64_t k) {
                if (outputFile != nullptr) {
                    unlink(outputFile);
                }
                int status = run(words, k, exhausted, &reached);
                if (status == QOS_TOOL_EXIT_SUCCESS) {
                    EXPECT_EQ(printed_, expected) << "allocation " << k;
                    if (outputFile != nullptr) {
                        EXPECT_EQ(ToolAllocationFailureTest_readFile(outputFile), expectedFile) << "allocation " << k;
                    }
                } else {
                    EXPECT_EQ(status, QOS_TOOL_EXIT_FAILURE) << "allocation " << k << ": " << printed_;
                    EXPECT_NE(printed_, expected) << "allocation " << k;
                    EXPECT_TRUE(printed_.find("ailed") != std::string::npos ||
                                printed_.find("No QoS Profiles found") != std::string::npos)
                        << "allocation " << k << ": " << printed_;
                    if (outputFile != nullptr) {
                        EXPECT_EQ(ToolAllocationFailureTest_readFile(outputFile), "<missing>") << "allocation " << k;
                    }
                }
                return reached && !::testing::Test::HasFailure();
            },
            step);
        EXPECT_GT(reachedCount, 0u);
        /* Nothing of a failed run stays behind to change the next one. */
        ASSERT_EQ(run(words, 0, false, &reached), QOS_TOOL_EXIT_SUCCESS);
        EXPECT_EQ(printed_, expected);
    }

    std::string directory_;
    std::string previousDirectory_;
    std::vector<std::pair<std::string, std::string>> savedEnvironment_;
    std::string printed_;
};

const std::vector<std::string> WRITER_REQUEST = {
    "-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag", "datawriter_qos"};

TEST_F(ToolAllocationFailure, WriterQosToStandardOutput)
{
    sweep(WRITER_REQUEST, nullptr, false, ToolAllocationFailureTest_step(37));
}

TEST_F(ToolAllocationFailure, WriterQosToStandardOutputWithMemoryExhausted)
{
    sweep(WRITER_REQUEST, nullptr, true, ToolAllocationFailureTest_step(73));
}

TEST_F(ToolAllocationFailure, ReaderSubTagToAnOutputFile)
{
    std::vector<std::string> words = {
        "-qosFile", "profiles.xml",           "-profilePath", "ExampleLibrary::ReliableProfile",
        "-qosTag",  "datareader_qos/history", "-outputFile",  "out.xml"};
    sweep(words, "out.xml", false, ToolAllocationFailureTest_step(41));
}

/* The default profile is chosen from the second of two files, for the kind with the longest text. */
TEST_F(ToolAllocationFailure, ParticipantQosOfTheDefaultProfile)
{
    sweep({"-qosFile", "profiles.xml;defaults.xml", "-qosTag", "participant_qos"}, nullptr, false,
          ToolAllocationFailureTest_step(97));
}

/* A document that names its own DTD: the file is read beside the document and remembered as one of its inputs. */
TEST_F(ToolAllocationFailure, WriterQosOfADocumentNamingItsDtd)
{
    std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/src/xml/QosProfile.dtd' own.dtd";
    ASSERT_EQ(system(command.c_str()), 0);
    FILE *file = fopen("typed.xml", "wb");
    ASSERT_NE(file, nullptr);
    fputs("<?xml version=\"1.0\"?>\n<!DOCTYPE dds SYSTEM \"own.dtd\">\n<dds><qos_library name=\"L\">"
          "<qos_profile name=\"P\"><datawriter_qos><deadline><period><sec>7</sec></period></deadline>"
          "</datawriter_qos></qos_profile></qos_library></dds>\n",
          file);
    fclose(file);
    sweep({"-qosFile", "typed.xml", "-profilePath", "L::P", "-qosTag", "datawriter_qos/deadline"}, nullptr, false,
          ToolAllocationFailureTest_step(29));
}

} // namespace
