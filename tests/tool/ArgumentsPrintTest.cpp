#include <string>

#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "tool/Arguments.h"

static std::string QosToolTest_echo(const QosToolArguments &arguments)
{
    ::testing::internal::CaptureStdout();
    printParsedArguments(&arguments);
    return ::testing::internal::GetCapturedStdout();
}

TEST(ArgumentsPrint, EchoOfAnEmptyRecordShowsAbsentTagsAsNullText)
{
    QosToolArguments arguments;
    clearArguments(&arguments);
    EXPECT_EQ(QosToolTest_echo(arguments),
              "The parsed arguments are: \n"
              "-qosFile \t '' \n"
              "-outputFile \t '' \n"
              "-profilePath \t ''::'' \n"
              "-qosTag \t '(null)'/'(null)' \n"
              "-topicName \t '' \n");
}

TEST(ArgumentsPrint, EchoOfAFullRecord)
{
    QosToolArguments arguments;
    clearArguments(&arguments);
    arguments.qosFile = "a.xml;b.xml";
    arguments.outputFile = "out.xml";
    arguments.libraryName = DDS_String_dup("A");
    arguments.profileName = DDS_String_dup("B::C");
    arguments.qosTag = DDS_String_dup("datawriter_qos");
    arguments.subTag = DDS_String_dup("");
    arguments.topicName = "Topic";
    EXPECT_EQ(QosToolTest_echo(arguments),
              "The parsed arguments are: \n"
              "-qosFile \t 'a.xml;b.xml' \n"
              "-outputFile \t 'out.xml' \n"
              "-profilePath \t 'A'::'B::C' \n"
              "-qosTag \t 'datawriter_qos'/'' \n"
              "-topicName \t 'Topic' \n");
    freeArguments(&arguments);
    EXPECT_EQ(arguments.qosTag, nullptr);
    EXPECT_EQ(arguments.qosFile, nullptr);
}

TEST(ArgumentsPrint, UsageListsEveryOptionWithHelpLast)
{
    ::testing::internal::CaptureStdout();
    printUsage();
    std::string usage = ::testing::internal::GetCapturedStdout();
    std::string head = "QELXMLOutputUtility - A tool to visualize the final XML values provided by a Qos Profile \n";
    ASSERT_EQ(usage.rfind(head, 0), 0u);
    size_t afterNotice = usage.find('\n', head.size());
    ASSERT_NE(afterNotice, std::string::npos);
    std::string usageLine = "\nUsage: [./]QELXMLOutputUtility[.exe] [-OPTION] [VALUE] \n\nOptions: \n-qosFile \t ";
    EXPECT_EQ(usage.substr(afterNotice + 1, usageLine.size()), usageLine);
    static const char *const ORDER[] = {"\n-qosFile \t ", "\n-outputFile \t ", "\n-profilePath \t ",
                                        "\n-qosTag \t ", "\n-topicName \t ", "\n-help \t "};
    size_t position = 0;
    for (const char *row : ORDER) {
        size_t found = usage.find(row, position);
        ASSERT_NE(found, std::string::npos) << row;
        position = found + 1;
    }
    std::string helpRow = "\n-help \t \t Displays all the options of the QELXMLOutputUtility \n \t\t  \n\n";
    ASSERT_GE(usage.size(), helpRow.size());
    EXPECT_EQ(usage.substr(usage.size() - helpRow.size()), helpRow);
}
