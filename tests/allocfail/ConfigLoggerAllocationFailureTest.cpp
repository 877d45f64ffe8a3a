#include <string>

#include <gtest/gtest.h>

#include "dds/config/ConfigLoggerFixture.h"
#include "support/FailingHeap.h"

namespace {

using ConfigLoggerAllocationFailure = ConfigLoggerTest;

/*
 * Switching the output to a rotating file set, before and after the
 * start, each allocation failing in turn and with memory exhausted: a switch that succeeds sends the
 * next line to the set; one that fails keeps the lines going to the output
 * file as before. Either way the set is removed cleanly afterwards.
 */
TEST_F(ConfigLoggerAllocationFailure, FileSetBeforeAndAfterTheStart)
{
    std::string file = path("out.log");
    ASSERT_TRUE(HUVA_Config_Logger_set_output_file_name(self_, file.c_str()));
    for (bool started : {false, true}) {
        if (started) {
            ASSERT_TRUE(start());
        }
        std::string expected;
        for (bool exhausted : {false, true}) {
            uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
                std::string prefix =
                    path("set" + std::to_string(started) + std::to_string(exhausted) + "_" + std::to_string(k) + "_");
                FailingHeapScope scope(k, exhausted);
                DDS_Boolean switched = HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 1000, 2);
                bool hit = scope.end();
                std::string line = "line " + std::to_string(started) + " " + std::to_string(k) + "\n";
                printLine(line.c_str());
                if (!switched) {
                    expected += line;
                }
                EXPECT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0))
                    << "allocation " << k;
                /* The set's file is complete once the set is closed. */
                if (switched) {
                    EXPECT_NE(readFile(prefix + "1.txt").find(line), std::string::npos) << "allocation " << k;
                }
                /* Without the set, lines go to the output file again. */
                std::string after = "after " + std::to_string(started) + " " + std::to_string(k) + "\n";
                printLine(after.c_str());
                expected += after;
                return hit && !::testing::Test::HasFailure();
            });
            EXPECT_GT(reached, 0u);
        }
        if (started) {
            HUVA_Config_Logger_stopI(worker_);
        }
        std::string written = readFile(file);
        /* The started logger's file device puts its own prefix on each line: compare the texts in order. */
        size_t at = 0;
        for (size_t start = 0; start < expected.size();) {
            size_t end = expected.find('\n', start) + 1;
            std::string line = expected.substr(start, end - start);
            size_t found = written.find(line, at);
            EXPECT_NE(found, std::string::npos) << line;
            at = found == std::string::npos ? at : found + line.size();
            start = end;
        }
    }
}

/*
 * Starting the logger while a file set is configured, each allocation
 * failing in turn and with memory exhausted: a start that succeeds hands
 * the set to the started logger, one that fails leaves it where it was;
 * either way the next line reaches the set, and nothing is left open or
 * allocated once the logger is stopped and the set removed.
 */
TEST_F(ConfigLoggerAllocationFailure, StartWithAFileSet)
{
    for (bool exhausted : {false, true}) {
        uint64_t reached = FailingHeap_sweep([&](uint64_t k) {
            std::string prefix = path("start" + std::to_string(exhausted) + "_" + std::to_string(k) + "_");
            EXPECT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, prefix.c_str(), ".txt", 100000, 2));
            FailingHeapScope scope(k, exhausted);
            bool started = start();
            bool hit = scope.end();
            std::string line = "line " + std::to_string(exhausted) + " " + std::to_string(k) + "\n";
            printLine(line.c_str());
            HUVA_Config_Logger_stopI(worker_);
            EXPECT_TRUE(HUVA_Config_Logger_set_output_file_set(self_, nullptr, nullptr, 0, 0));
            EXPECT_NE(readFile(prefix + "1.txt").find(line), std::string::npos)
                << "allocation " << k << (started ? " started" : " not started");
            return hit && !::testing::Test::HasFailure();
        });
        EXPECT_GT(reached, 0u);
    }
}

} // namespace
