#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tool/Arguments.h"

/* Runs a parse of the given arguments (program name added) and keeps what it printed. */
class ArgumentsParse : public ::testing::Test {
protected:
    void SetUp() override { clearArguments(&arguments_); }
    void TearDown() override { freeArguments(&arguments_); }

    QosToolParseResult parse(std::vector<std::string> words)
    {
        words.insert(words.begin(), "QELXMLOutputUtility");
        storage_ = words;
        argv_.clear();
        for (std::string &word : storage_) {
            argv_.push_back(&word[0]);
        }
        argv_.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        QosToolParseResult result = parseArgumentsI((int)storage_.size(), argv_.data(), &arguments_);
        printed_ = ::testing::internal::GetCapturedStdout();
        return result;
    }

    QosToolArguments arguments_;
    std::string printed_;

private:
    std::vector<std::string> storage_;
    std::vector<char *> argv_;
};

static const char *orNull(const char *text)
{
    return text != nullptr ? text : "<null>";
}

struct FieldCase {
    std::vector<std::string> words;
    const char *qosFile, *outputFile, *libraryName, *profileName, *qosTag, *topicName, *subTag;
};

static const FieldCase FIELD_CASES[] = {
    {{"-qosTag", "datawriter_qos"}, nullptr, nullptr, nullptr, nullptr, "datawriter_qos", nullptr, nullptr},
    {{"-qosTag", "datawriter_qos/history/kind", "-profilePath", "A::B::C"},
     nullptr, nullptr, "A", "B::C", "datawriter_qos", nullptr, "history/kind"},
    {{"-qosTag", "datawriter_qos/"}, nullptr, nullptr, nullptr, nullptr, "datawriter_qos", nullptr, ""},
    {{"-profilePath", "::", "-qosTag", "topic_qos"}, nullptr, nullptr, "", "", "topic_qos", nullptr, nullptr},
    {{"-qosFile", "a.xml;b.xml", "-outputFile", "out.xml", "-topicName", "T", "-qosTag", "datareader_qos"},
     "a.xml;b.xml", "out.xml", nullptr, nullptr, "datareader_qos", "T", nullptr},
    /* A repeated option takes its later value. */
    {{"-qosTag", "bogus/x", "-profilePath", "L::P", "-qosTag", "subscriber_qos", "-profilePath", "M::Q"},
     nullptr, nullptr, "M", "Q", "subscriber_qos", nullptr, nullptr},
};

TEST_F(ArgumentsParse, FieldsFromValidCommandLines)
{
    for (const FieldCase &c : FIELD_CASES) {
        freeArguments(&arguments_);
        ASSERT_EQ(parse(c.words), QOS_TOOL_PARSE_OK) << printed_;
        EXPECT_EQ(printed_, "");
        EXPECT_STREQ(orNull(arguments_.qosFile), orNull(c.qosFile));
        EXPECT_STREQ(orNull(arguments_.outputFile), orNull(c.outputFile));
        EXPECT_STREQ(orNull(arguments_.libraryName), orNull(c.libraryName));
        EXPECT_STREQ(orNull(arguments_.profileName), orNull(c.profileName));
        EXPECT_STREQ(orNull(arguments_.qosTag), orNull(c.qosTag));
        EXPECT_STREQ(orNull(arguments_.topicName), orNull(c.topicName));
        EXPECT_STREQ(orNull(arguments_.subTag), orNull(c.subTag));
    }
}

TEST_F(ArgumentsParse, EveryAcceptedTagIsAccepted)
{
    for (const char *tag : QosTool_g_qosTags) {
        freeArguments(&arguments_);
        EXPECT_EQ(parse({"-qosTag", tag}), QOS_TOOL_PARSE_OK) << tag;
    }
}

static const char QOS_TAG_HELP_ROW[] =
    "Here is the help on that option! \n"
    "-qosTag \t The XML tag name whose QoS values you want to be fetched\n"
    "\t\t You can also select a subtag by separating it with a '/'\n"
    "\t\t e.g. datawriter_qos/history or participant_qos/property \n"
    " \t\t REQUIRED: Allowed values = \n"
    "\t\t\t \"datawriter_qos\", \n"
    "\t\t\t \"datareader_qos\", \n"
    "\t\t\t \"topic_qos\", \n"
    "\t\t\t \"participant_qos\", \n"
    "\t\t\t \"publisher_qos\", \n"
    "\t\t\t \"subscriber_qos\" \n\n";

struct ErrorCase {
    std::vector<std::string> words;
    std::string message;
};

static const ErrorCase ERROR_CASES[] = {
    {{}, std::string("ERROR: '-qosTag' is a REQUIRED argument for the utility! \n") + QOS_TAG_HELP_ROW},
    {{"-qosTag", "-help"}, "No value provided for '-qosTag' option! \n\n"},
    {{"-qosTag"}, "No value provided for '-qosTag' option! \n\n"},
    {{"-qosTag", "datawriter_qos", "-outputFile", "-x"}, "No value provided for '-outputFile' option! \n\n"},
    {{"-qosTag", "DataWriter_QoS"},
     std::string("ERROR: \"DataWriter_QoS\" doesn't match one of the expected values for '-qosTag' option! \n") +
         QOS_TAG_HELP_ROW},
    {{"-qosTag", "topic_qos", "-bogus", "x"},
     "Unknown option '-bogus'. Please run QELXMLOutputUtility with the -help option to see the valid list of "
     "options. \n\n"},
    /* Unknown options are reported before the tag is looked at. */
    {{"-qosTag", "nonsense", "-QOSFILE", "x"},
     "Unknown option '-QOSFILE'. Please run QELXMLOutputUtility with the -help option to see the valid list of "
     "options. \n\n"},
    {{"-profilePath", "NoSeparator", "-qosTag", "topic_qos"}, "Parsing the value for option '-profilePath' failed! \n"},
    {{"-topicName", "T"}, std::string("ERROR: '-qosTag' is a REQUIRED argument for the utility! \n") + QOS_TAG_HELP_ROW},
};

TEST_F(ArgumentsParse, ErrorsPrintTheirMessageAndFail)
{
    for (const ErrorCase &c : ERROR_CASES) {
        freeArguments(&arguments_);
        EXPECT_EQ(parse(c.words), QOS_TOOL_PARSE_ERROR);
        EXPECT_EQ(printed_, c.message);
    }
}

TEST_F(ArgumentsParse, HelpStopsAtOnceWithTheUsageText)
{
    EXPECT_EQ(parse({"-qosTag", "datawriter_qos", "-help", "-bogus"}), QOS_TOOL_PARSE_HELP);
    EXPECT_EQ(printed_.rfind("QELXMLOutputUtility - A tool to visualize the final XML values provided by a Qos "
                             "Profile \n",
                             0),
              0u);
    EXPECT_EQ(printed_.find("Unknown option"), std::string::npos);
    EXPECT_STREQ(arguments_.qosTag, "datawriter_qos");
}

/* The record keeps what was stored before a failure; the echo that follows every parse shows it. */
TEST_F(ArgumentsParse, ARefusedProfilePathKeepsTheEarlierNames)
{
    EXPECT_EQ(parse({"-profilePath", "L::P", "-profilePath", "NoSeparator", "-qosTag", "topic_qos"}),
              QOS_TOOL_PARSE_ERROR);
    EXPECT_EQ(printed_, "Parsing the value for option '-profilePath' failed! \n");
    EXPECT_STREQ(orNull(arguments_.libraryName), "L");
    EXPECT_STREQ(orNull(arguments_.profileName), "P");
}
