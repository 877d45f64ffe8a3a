#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Sanitizers.h"
#include "tool/ToolTestSupport.h"

/*
 * The built program, run whole under the leak checker of the sanitizer
 * build: it must end with nothing it allocated still held, whether the
 * request succeeded or failed. Memory still reachable from a global counts:
 * a program that releases what it loaded leaves none.
 */
#define QEL_TOOL_TEST_LEAK_CHECKER QEL_TEST_ADDRESS_SANITIZER

namespace {

class ProgramLeakCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QEL_TOOL_TEST_LEAK_CHECKER) {
            GTEST_SKIP() << "the leak checker runs in the sanitizer build only";
        }
        char pattern[] = "/tmp/qel-tool-leaks-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        std::string command = std::string("cp '") + QEL_SOURCE_DIR + "/examples/example_qos_profiles.xml' '" +
                              directory_ + "/profiles.xml'";
        ASSERT_EQ(system(command.c_str()), 0);
        const char *asan = getenv("ASAN_OPTIONS");
        const char *lsan = getenv("LSAN_OPTIONS");
        savedAsan_ = asan != nullptr ? asan : "";
        savedLsan_ = lsan != nullptr ? lsan : "";
        hadAsan_ = asan != nullptr;
        hadLsan_ = lsan != nullptr;
        /*
         * The C and C++ runtimes keep a few blocks of their own for the life
         * of any process (stdio buffers, name-service and time-zone state,
         * the exception pool): those are not the program's.
         */
        std::string suppressions = directory_ + "/runtime.supp";
        FILE *file = fopen(suppressions.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fputs("leak:libc.so\nleak:libstdc++.so\n", file);
        fclose(file);
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        /* Roots other than the program's own live data are ignored, so a block held by a global is reported. */
        std::string leakOptions = "use_globals=0:use_tls=0:use_stacks=0:use_registers=0:exitcode=23:suppressions=" +
                                  suppressions;
        setenv("LSAN_OPTIONS", leakOptions.c_str(), 1);
    }
    void TearDown() override
    {
        if (directory_.empty()) {
            return;
        }
        if (hadAsan_) {
            setenv("ASAN_OPTIONS", savedAsan_.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
        if (hadLsan_) {
            setenv("LSAN_OPTIONS", savedLsan_.c_str(), 1);
        } else {
            unsetenv("LSAN_OPTIONS");
        }
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    std::string directory_;
    std::string savedAsan_;
    std::string savedLsan_;
    bool hadAsan_ = false;
    bool hadLsan_ = false;
};

struct LeakCase {
    const char *name;
    std::vector<std::string> arguments;
    int exitStatus; /* the program's own; the leak checker's would be 23 */
};

const LeakCase LEAK_CASES[] = {
    {"profile with inheritance and topic filter",
     {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::ReliableProfile", "-qosTag", "datareader_qos",
      "-topicName", "Squares"},
     0},
    {"participant defaults from the built-in profiles alone", {"-qosTag", "participant_qos"}, 0},
    {"missing profile", {"-qosFile", "profiles.xml", "-profilePath", "ExampleLibrary::Missing", "-qosTag",
                         "datawriter_qos"},
     1},
    {"missing file", {"-qosFile", "missing.xml", "-qosTag", "topic_qos"}, 1},
    {"help", {"-help"}, 0},
};

TEST_F(ProgramLeakCheck, NothingIsLeftAllocatedAtExit)
{
    for (const LeakCase &c : LEAK_CASES) {
        std::string output;
        EXPECT_EQ(QosToolTest_runProgram(c.arguments, directory_.c_str(), &output), c.exitStatus) << c.name;
    }
}

} // namespace
