#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dds/infrastructure/String.h"
#include "tool/Driver.h"
#include "tool/ToolTestSupport.h"

/* A backend that serves canned answers and notes what it was asked. */
struct FakeBackend {
    DDS_Boolean loadResult = DDS_BOOLEAN_TRUE;
    DDS_Boolean defaultResult = DDS_BOOLEAN_TRUE;
    const char *xmlText = "<datawriter_qos>\n    <history>\n        <depth>1</depth>\n    </history>\n</datawriter_qos>\n";
    std::vector<std::string> calls;
    std::vector<std::string> urls;
    bool urlsGiven = false;
};

static FakeBackend *fake(void *self)
{
    return static_cast<FakeBackend *>(self);
}

static const QosToolBackend FAKE_BACKEND_TEMPLATE = {
    nullptr,
    [](void *self) { fake(self)->calls.push_back("start"); },
    [](void *self, const DDS_StringSeq *urls) -> DDS_Boolean {
        fake(self)->calls.push_back("load");
        fake(self)->urlsGiven = urls != nullptr;
        if (urls != nullptr) {
            DDS_StringSeq *list = const_cast<DDS_StringSeq *>(urls);
            for (DDS_Long i = 0; i < DDS_StringSeq_get_length(list); ++i) {
                fake(self)->urls.push_back(DDS_StringSeq_get(list, i));
            }
        }
        return fake(self)->loadResult;
    },
    [](void *self, QosToolArguments *arguments) -> DDS_Boolean {
        fake(self)->calls.push_back("default");
        if (fake(self)->defaultResult) {
            arguments->libraryName = DDS_String_dup("Lib");
            arguments->profileName = DDS_String_dup("Prof");
        }
        return fake(self)->defaultResult;
    },
    [](void *self, const QosToolArguments *arguments) -> char * {
        fake(self)->calls.push_back(std::string("write ") + (arguments->libraryName ? arguments->libraryName : "-") +
                                    "::" + (arguments->profileName ? arguments->profileName : "-"));
        return fake(self)->xmlText != nullptr ? DDS_String_dup(fake(self)->xmlText) : nullptr;
    },
    [](void *self) { fake(self)->calls.push_back("finish"); },
    nullptr,
};

class Driver : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel-tool-driver-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        backend_ = FAKE_BACKEND_TEMPLATE;
        backend_.self = &fake_;
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    int run(std::vector<std::string> words, const QosToolBackend *backend)
    {
        words.insert(words.begin(), "QELXMLOutputUtility");
        std::vector<char *> argv;
        for (std::string &word : words) {
            argv.push_back(&word[0]);
        }
        argv.push_back(nullptr);
        ::testing::internal::CaptureStdout();
        int status = QosTool_run((int)words.size(), argv.data(), backend);
        printed_ = ::testing::internal::GetCapturedStdout();
        return status;
    }
    int run(std::vector<std::string> words) { return run(std::move(words), &backend_); }

    std::string path(const char *name) const { return directory_ + "/" + name; }

    FakeBackend fake_;
    QosToolBackend backend_;
    std::string printed_;
    std::string directory_;
};

static const char ECHO_WRITER[] =
    "The parsed arguments are: \n"
    "-qosFile \t '' \n"
    "-outputFile \t '' \n"
    "-profilePath \t 'L'::'P' \n"
    "-qosTag \t 'datawriter_qos'/'(null)' \n"
    "-topicName \t '' \n";

static const char PRINTED_WRITER[] = "<datawriter_qos>\n    <history>\n        <depth>1</depth>\n    </history>\n</datawriter_qos>\n";

TEST_F(Driver, SuccessfulRequestPrintsTheQosAndExitsZero)
{
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-profilePath", "L::P"}), QOS_TOOL_EXIT_SUCCESS);
    EXPECT_EQ(printed_, std::string(ECHO_WRITER) + PRINTED_WRITER);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"start", "load", "write L::P", "finish"}));
    EXPECT_FALSE(fake_.urlsGiven);
}

TEST_F(Driver, MissingProfileNameAsksForTheDefaultProfile)
{
    EXPECT_EQ(run({"-qosTag", "datawriter_qos"}), QOS_TOOL_EXIT_SUCCESS);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"start", "load", "default", "write Lib::Prof", "finish"}));
}

TEST_F(Driver, QosFilesReachTheBackendAsUrls)
{
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-qosFile", "a.xml;b.xml", "-profilePath", "L::P"}),
              QOS_TOOL_EXIT_SUCCESS);
    EXPECT_NE(printed_.find("QoS file names detected are: \n1. file://a.xml \n2. file://b.xml \n"), std::string::npos);
    EXPECT_TRUE(fake_.urlsGiven);
    EXPECT_EQ(fake_.urls, (std::vector<std::string>{"file://a.xml", "file://b.xml"}));
}

TEST_F(Driver, HelpAndCommandLineErrorsStopBeforeTheBackendIsUsed)
{
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-help"}), QOS_TOOL_EXIT_SUCCESS);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"start", "finish"}));
    fake_.calls.clear();
    EXPECT_EQ(run({"-qosTag", "writer_qos"}), QOS_TOOL_EXIT_USAGE);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"start", "finish"}));
    EXPECT_EQ(run({}), QOS_TOOL_EXIT_USAGE);
}

struct FailureCase {
    const char *name;
    DDS_Boolean loadResult;
    DDS_Boolean defaultResult;
    const char *xmlText;
    const char *message; /* printed by the driver after the echo, or "" */
};

static const FailureCase FAILURE_CASES[] = {
    {"load", DDS_BOOLEAN_FALSE, DDS_BOOLEAN_TRUE, "<datawriter_qos/>", ""},
    {"default", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_FALSE, "<datawriter_qos/>", ""},
    {"write", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, nullptr, ""},
    {"reread", DDS_BOOLEAN_TRUE, DDS_BOOLEAN_TRUE, "<datawriter_qos>", "Failed to read back the generated XML output! \n"},
};

TEST_F(Driver, LaterFailuresExitOne)
{
    for (const FailureCase &c : FAILURE_CASES) {
        fake_ = FakeBackend();
        fake_.loadResult = c.loadResult;
        fake_.defaultResult = c.defaultResult;
        fake_.xmlText = c.xmlText;
        EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-outputFile", path(c.name)}), QOS_TOOL_EXIT_FAILURE) << c.name;
        std::string tail = printed_.substr(printed_.find("-topicName \t '' \n") + 17);
        EXPECT_TRUE(QosToolTest_endsWith(tail, c.message)) << c.name << ": " << tail;
        EXPECT_EQ(QosToolTest_readFile(path(c.name)), "<missing>") << c.name;
        EXPECT_EQ(fake_.calls.back(), "finish") << c.name;
    }
}

TEST_F(Driver, OutputFileReceivesTheXmlAndTheConsoleTheSuccessLine)
{
    std::string file = path("out.xml");
    EXPECT_EQ(run({"-qosTag", "datawriter_qos/history", "-profilePath", "L::P", "-outputFile", file}),
              QOS_TOOL_EXIT_SUCCESS);
    EXPECT_EQ(QosToolTest_readFile(file), "<history>\n    <depth>1</depth>\n</history>\n");
    std::string success = "File '" + file + "' save successfully! \n";
    EXPECT_TRUE(QosToolTest_endsWith(printed_, success)) << printed_;
}

TEST_F(Driver, MissingSubTagLeavesAnExistingOutputFileUntouched)
{
    std::string file = path("keep.xml");
    FILE *existing = fopen(file.c_str(), "w");
    ASSERT_NE(existing, nullptr);
    fputs("previous content\n", existing);
    fclose(existing);

    EXPECT_EQ(run({"-qosTag", "datawriter_qos/reliability", "-profilePath", "L::P", "-outputFile", file}),
              QOS_TOOL_EXIT_FAILURE);
    EXPECT_EQ(QosToolTest_readFile(file), "previous content\n");
    EXPECT_NE(printed_.find("The queried subtag 'reliability' couldn't be found! \n"), std::string::npos);
    EXPECT_EQ(printed_.find("save successfully"), std::string::npos);
}

TEST_F(Driver, UnopenableOutputFileIsReported)
{
    std::string file = path("no/such/dir/out.xml");
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile", file}), QOS_TOOL_EXIT_FAILURE);
    std::string message = "Failed to open file " + file + " for writing! \n";
    EXPECT_TRUE(QosToolTest_endsWith(printed_, message)) << printed_;
    EXPECT_EQ(printed_.find("save successfully"), std::string::npos);
}

TEST_F(Driver, WithoutABackendASuccessfulParseEndsAfterTheFileList)
{
    EXPECT_EQ(run({"-qosTag", "topic_qos", "-qosFile", "a.xml"}, nullptr), QOS_TOOL_EXIT_FAILURE);
    EXPECT_EQ(printed_,
              "The parsed arguments are: \n"
              "-qosFile \t 'a.xml' \n"
              "-outputFile \t '' \n"
              "-profilePath \t ''::'' \n"
              "-qosTag \t 'topic_qos'/'(null)' \n"
              "-topicName \t '' \n"
              "QoS file names detected are: \n"
              "1. file://a.xml \n");
}

TEST_F(Driver, OutputThatCannotBeWrittenIsNoSuccess)
{
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile", "/dev/full"}),
              QOS_TOOL_EXIT_FAILURE);
    EXPECT_TRUE(QosToolTest_endsWith(printed_, "Failed to write file /dev/full! \n")) << printed_;
    EXPECT_EQ(printed_.find("save successfully"), std::string::npos);
}

TEST_F(Driver, AnOutputFileTheProfilesWereLoadedFromIsRefusedBeforeTheLookup)
{
    std::string file = path("profiles.xml");
    FILE *existing = fopen(file.c_str(), "w");
    ASSERT_NE(existing, nullptr);
    fputs("<dds/>\n", existing);
    fclose(existing);
    static std::string loaded;
    loaded = file;
    backend_.loadsFile = [](void *self, const char *candidate) -> DDS_Boolean {
        fake(self)->calls.push_back(std::string("loads? ") + candidate);
        return loaded == candidate ? DDS_BOOLEAN_TRUE : DDS_BOOLEAN_FALSE;
    };
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile", file}), QOS_TOOL_EXIT_USAGE);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"start", "load", "loads? " + file, "finish"}));
    EXPECT_TRUE(QosToolTest_endsWith(printed_, "The output file " + file +
                                                   " is one of the profile files loaded; it is not overwritten! \n"))
        << printed_;
    EXPECT_EQ(QosToolTest_readFile(file), "<dds/>\n");

    std::string other = path("other.xml");
    EXPECT_EQ(run({"-qosTag", "datawriter_qos", "-profilePath", "L::P", "-outputFile", other}), QOS_TOOL_EXIT_SUCCESS);
    EXPECT_NE(QosToolTest_readFile(other).find("<depth>1</depth>"), std::string::npos);
}

/* The new content takes the old file's place whole, with no temporary file left beside it. */
TEST_F(Driver, AnExistingOutputFileIsReplacedWhole)
{
    std::string file = path("out.xml");
    FILE *existing = fopen(file.c_str(), "w");
    ASSERT_NE(existing, nullptr);
    fputs(std::string(100000, 'x').c_str(), existing);
    fclose(existing);
    EXPECT_EQ(run({"-qosTag", "datawriter_qos/history", "-profilePath", "L::P", "-outputFile", file}),
              QOS_TOOL_EXIT_SUCCESS);
    EXPECT_EQ(QosToolTest_readFile(file), "<history>\n    <depth>1</depth>\n</history>\n");
    std::string command = "test $(ls -A '" + directory_ + "' | wc -l) -eq 1";
    EXPECT_EQ(system(command.c_str()), 0);
}

/*
 * Any name the file system takes for a plain file is a name the output can
 * go to: one at the longest a directory entry may be, and one reached
 * through a symbolic link whose target does not exist yet, which is written
 * where the link points, the link kept.
 */
TEST_F(Driver, AnyOutputPathThatCanBeCreatedReceivesTheXml)
{
    std::string longest = path(std::string(NAME_MAX - 4, 'n').append(".xml").c_str());
    ASSERT_EQ(symlink("made.xml", path("link.xml").c_str()), 0);
    struct Case {
        std::string given;
        std::string written;
    };
    const Case cases[] = {{longest, longest}, {path("link.xml"), path("made.xml")}};
    for (const Case &c : cases) {
        EXPECT_EQ(run({"-qosTag", "datawriter_qos/history", "-profilePath", "L::P", "-outputFile", c.given}),
                  QOS_TOOL_EXIT_SUCCESS)
            << printed_;
        EXPECT_EQ(QosToolTest_readFile(c.written), "<history>\n    <depth>1</depth>\n</history>\n") << c.given;
    }
    struct stat link;
    ASSERT_EQ(lstat(path("link.xml").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
}
