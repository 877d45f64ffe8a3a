#include <gtest/gtest.h>
#include <vector>

#include <set>

#include "xcdr/XCdrLog.h"
#include "xcdr/XCdrLogMessages.h"
#include "xcdr/XCdrLogCapture.h"

TEST(XCdrLog, CodesAreUniqueAndBelongToTheModule)
{
    std::set<uint32_t> codes;
    std::set<int> kinds;
#define QEL_XCDR_TEST_COLLECT(KIND, CODE, TAGS, FORMAT)      \
    EXPECT_TRUE(codes.insert(CODE).second) << KIND;          \
    EXPECT_TRUE(kinds.insert(KIND).second) << KIND;          \
    EXPECT_EQ((CODE) >> 16, 0x22Cu) << KIND;
    QEL_XCDR_LOG_MESSAGES(QEL_XCDR_TEST_COLLECT)
#undef QEL_XCDR_TEST_COLLECT
    EXPECT_EQ(kinds.size(), 39u); /* kinds 4 to 42 */
}

struct ReportCase {
    int32_t level;
    int32_t kind;
    std::vector<QELXCdrLogArgument> arguments;
    const char *expected; /* null: nothing printed */
};

TEST(XCdrLog, ReportsOnlyWellFormedMessages)
{
    const ReportCase cases[] = {
        {1, 6, {QELXCdrLog_text("T"), QELXCdrLog_text("m"), QELXCdrLog_unsignedLong(12), QELXCdrLog_unsignedLong(10)},
         "T:m serialization error. String length 12 is larger than maximum 10\n"},
        /* one argument short */
        {1, 6, {QELXCdrLog_text("T"), QELXCdrLog_text("m"), QELXCdrLog_unsignedLong(12)}, nullptr},
        /* a wrong tag */
        {1, 6, {QELXCdrLog_text("T"), QELXCdrLog_text("m"), QELXCdrLog_long(12), QELXCdrLog_unsignedLong(10)}, nullptr},
        {1, 43, {}, nullptr},
        {1, -1, {}, nullptr},
        {3, 41, {}, nullptr},
        {2, 41, {}, "unknown failure\n"},
        {1, 9, {QELXCdrLog_text("T"), QELXCdrLog_text("m"), QELXCdrLog_longLong(-5), QELXCdrLog_longLong(0),
                QELXCdrLog_longLong(10)},
         "Primitive value -5 outside valid range [0, 10]\n"},
        {1, 21, {QELXCdrLog_text("T"), QELXCdrLog_text("m"), QELXCdrLog_double(1.5), QELXCdrLog_double(0),
                 QELXCdrLog_double(1)},
         "Primitive value 1.500000 outside valid range [0.000000, 1.000000]\n"},
        {1, 1, {QELXCdrLog_long(40)}, "no space on heap for structure of size 40 bytes aligned at -1 bytes\n"},
        {1, 0, {QELXCdrLog_text("x")}, "!precondition: x\n"},
        {1, 28, {QELXCdrLog_text("serialize"), QELXCdrLog_text("T"), QELXCdrLog_unsignedLong(5), QELXCdrLog_text("s")},
         "failure generating serialize program for type T: String maximum length 5 for member s too large\n"},
        {1, 42, {QELXCdrLog_long(3), QELXCdrLog_long(2)}, "sequence length (3) exceeds maximum (2)\n"},
    };
    for (const ReportCase &c : cases) {
        XCdrLogCapture capture;
        QELXCdrLog_report("file", "routine", 1, c.level, c.kind, (int32_t)c.arguments.size(),
                          c.arguments.empty() ? nullptr : c.arguments.data());
        if (c.expected == nullptr) {
            EXPECT_EQ(capture.output(), "") << c.kind;
        } else {
            EXPECT_TRUE(capture.contains(c.expected)) << c.kind << ": " << capture.output();
        }
    }
}

TEST(XCdrLog, MaskedLevelPrintsNothing)
{
    XCdrLogCapture capture;
    QELXCdrLog_setMasks(0xFFFFFFFFu, QEL_LOG_VERBOSITY_ERROR);
    QELXCdrLogArgument text = QELXCdrLog_text("T");
    QELXCdrLog_report("file", "routine", 1, 2, 4, 1, &text);
    EXPECT_EQ(capture.output(), "");
    QELXCdrLog_report("file", "routine", 1, 1, 4, 1, &text);
    EXPECT_TRUE(capture.contains("T serialization error\n"));
}
