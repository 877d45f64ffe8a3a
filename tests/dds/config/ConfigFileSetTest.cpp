#include "ConfigLoggerFixture.h"
#include "dds/qos/DomainParticipantFactoryQos.h"

/* The rotating file set: names, sizes and reuse of the first file. */

static std::string line40(char c)
{
    return std::string(39, c) + "\n";
}

TEST_F(ConfigLoggerTest, FileSetRotatesThroughItsFilesAndEmptiesTheFirstOnReuse)
{
    std::string prefix = path("log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 100, 3));
    for (char c = 'a'; c <= 'g'; ++c) {
        printLine(line40(c).c_str());
    }
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
    EXPECT_EQ(readFile(prefix + "1.txt"), line40('g'));
    EXPECT_EQ(readFile(prefix + "2.txt"), line40('c') + line40('d'));
    EXPECT_EQ(readFile(prefix + "3.txt"), line40('e') + line40('f'));
}

TEST_F(ConfigLoggerTest, StartedFileSetGetsPrefixedLines)
{
    std::string prefix = path("run");
    ASSERT_TRUE(HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_TIMESTAMPED));
    ASSERT_TRUE(start());
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".log", 60, 2));
    static const QELLogMessage record = {0x2050f30u, "n=%d\n"};
    for (int i = 0; i < 3; ++i) {
        QELLog_log(ADVLOGLog_g_masks, 0x2u, QEL_LOG_LEVEL_ERROR, record, i);
    }
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
    /* Each line is 44 characters: one per file, the third back in the first file. */
    EXPECT_EQ(readFile(prefix + "1.log"), "[2024-03-05 08:09:10.000000] TestBody:n=2\n");
    EXPECT_EQ(readFile(prefix + "2.log"), "[2024-03-05 08:09:10.000000] TestBody:n=1\n");
}

TEST_F(ConfigLoggerTest, FileSetWhoseFirstFileCannotBeOpenedIsRefused)
{
    std::string prefix = path("missing/log");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 100, 3));
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "HUVA_Config_FileSetLoggerDevice_openNextFile: failed to open '" + prefix + "1.txt'\n");
    EXPECT_EQ(self_->demuxDevice, nullptr);
}

/*
 * The factory hands the whole logging policy over again when any of it changes (the verbosity, say), so the same
 * file set is set twice: the lines already in its files stay, are not overwritten by the set made anew, and the
 * file never gets the bytes of two sets written over each other. Before the start and after it.
 */
TEST_F(ConfigLoggerTest, SameFileSetSetAgainKeepsItsFileWhole)
{
    for (bool started : {false, true}) {
        SCOPED_TRACE(started ? "started" : "not started");
        std::string prefix = path(started ? "again-started" : "again");
        if (started) {
            ASSERT_TRUE(HUVA_Config_Logger_set_print_format(self_, HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT));
            ASSERT_TRUE(start());
        }
        ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 1 << 20, 2));
        /* More than one buffer's worth: some of it is in the file, the rest still buffered. */
        std::string expected;
        for (int i = 0; i < 10; ++i) {
            std::string line = std::string(999, (char)('a' + i)) + "\n";
            printLine(line.c_str());
            expected += line;
        }
        ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 1 << 20, 2));
        printLine("after\n");
        expected += "after\n";
        ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
        std::string written = readFile(prefix + "1.txt");
        EXPECT_EQ(written.find('\0'), std::string::npos);
        EXPECT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected);
        HUVA_Config_Logger_stopI(worker_);
    }
}

/* Through the policy, changed in its verbosity only: the file set keeps every line and standard output gets none. */
TEST_F(ConfigLoggerTest, PolicyChangedInItsVerbosityKeepsTheFileSetAsTheOnlyOutput)
{
    std::string prefix = path("policy");
    DDS_LoggingQosPolicy policy = DDS_LOGGING_QOS_POLICY_DEFAULT;
    policy.output_file = const_cast<char *>(prefix.c_str());
    policy.output_file_suffix = const_cast<char *>(".log");
    policy.max_bytes_per_file = 1 << 20;
    policy.max_files = 2;
    policy.print_format = HUVA_CONFIG_LOG_PRINT_FORMAT_DEFAULT;
    ASSERT_TRUE(start());
    ASSERT_TRUE(HUVA_Config_Logger_set_logging_qosI(self_, &policy));
    testing::internal::CaptureStdout();
    printLine("one\n");
    policy.verbosity = HUVA_CONFIG_LOG_VERBOSITY_WARNING;
    ASSERT_TRUE(HUVA_Config_Logger_set_logging_qosI(self_, &policy));
    printLine("two\n");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
    EXPECT_EQ(readFile(prefix + "1.log"), "one\ntwo\n");
}
