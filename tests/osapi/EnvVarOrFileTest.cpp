#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "log/LogCapture.h"
#include "osapi/OsapiLogMessages.h"
#include "osapi/Utility.h"

namespace {

class EnvVarOrFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/qel_env_XXXXXX";
        int descriptor = mkstemp(pattern);
        ASSERT_GE(descriptor, 0);
        close(descriptor);
        path_ = pattern;
        buffer_.assign(QEL_OSAPI_ENV_VALUE_MIN_LENGTH, 'Q');
        QELOsapiLog_setMasks(0xFFFFu, QEL_LOG_VERBOSITY_STATUS_ALL);
    }
    void TearDown() override
    {
        unlink(path_.c_str());
        unsetenv("QEL_TEST_ENV_VALUE");
    }
    void writeFile(const std::string &contents)
    {
        FILE *file = fopen(path_.c_str(), "w");
        ASSERT_NE(file, nullptr);
        fwrite(contents.data(), 1, contents.size(), file);
        fclose(file);
    }
    char *get(const char *name, const char *path)
    {
        return QELOsapi_envVarOrFileGet(buffer_.data(), (int)buffer_.size(), name, path, ';', '#');
    }

    LogCapture capture_;
    std::string path_;
    std::vector<char> buffer_;
};

TEST_F(EnvVarOrFileTest, FoldsBlanksCommentsAndSeparators)
{
    writeFile("  a b\n#comment ; here\n\nc;;d  ");
    char *value = get(nullptr, path_.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "a;b;c;d");
    EXPECT_NE(LogCapture::joined().find("using file " + path_ + "\n"), std::string::npos);
}

TEST_F(EnvVarOrFileTest, EmptyFileGivesEmptyValue)
{
    writeFile("");
    char *value = get(nullptr, path_.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");
}

TEST_F(EnvVarOrFileTest, LongFileIsCutWithWarning)
{
    writeFile(std::string(5000, 'k'));
    char *value = get(nullptr, path_.c_str());
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(std::string(value), std::string(4095, 'k'));
    EXPECT_NE(LogCapture::joined().find("file " + path_ + " longer than 4096 item characters\n"), std::string::npos);
}

TEST_F(EnvVarOrFileTest, ExistingFileWinsMissingFileFallsBackToVariable)
{
    setenv("QEL_TEST_ENV_VALUE", "from-env", 1);
    writeFile("from-file");
    EXPECT_STREQ(get("QEL_TEST_ENV_VALUE", path_.c_str()), "from-file");
    unlink(path_.c_str());
    EXPECT_STREQ(get("QEL_TEST_ENV_VALUE", path_.c_str()), "from-env");
    std::string all = LogCapture::joined();
    EXPECT_NE(all.find("file " + path_ + " not found\n"), std::string::npos);
    EXPECT_NE(all.find("using environment variable QEL_TEST_ENV_VALUE\n"), std::string::npos);
}

TEST_F(EnvVarOrFileTest, DirectoryInPlaceOfTheFileFallsBackToVariable)
{
    setenv("QEL_TEST_ENV_VALUE", "from-env", 1);
    unlink(path_.c_str());
    ASSERT_EQ(mkdir(path_.c_str(), 0700), 0);
    char *value = get("QEL_TEST_ENV_VALUE", path_.c_str());
    rmdir(path_.c_str());
    EXPECT_STREQ(value, "from-env");
    EXPECT_NE(LogCapture::joined().find("file " + path_ + " not found\n"), std::string::npos);
    EXPECT_EQ(LogCapture::joined().find("reading file"), std::string::npos);
}

TEST_F(EnvVarOrFileTest, VariableOfBufferLengthIsCut)
{
    setenv("QEL_TEST_ENV_VALUE", std::string(4096, 'v').c_str(), 1);
    char *value = get("QEL_TEST_ENV_VALUE", nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(strlen(value), 4095u);
    EXPECT_NE(LogCapture::joined().find("environment variable QEL_TEST_ENV_VALUE longer than 4095 characters\n"),
              std::string::npos);
}

TEST_F(EnvVarOrFileTest, MissingVariableAndBadArguments)
{
    EXPECT_EQ(get("QEL_TEST_ENV_VALUE", nullptr), nullptr);
    EXPECT_NE(LogCapture::joined().find("environment variable QEL_TEST_ENV_VALUE not found\n"), std::string::npos);
    EXPECT_EQ(get(nullptr, nullptr), nullptr);
    EXPECT_EQ(QELOsapi_envVarOrFileGet(buffer_.data(), 100, "X", nullptr, ';', '#'), nullptr);
    EXPECT_NE(LogCapture::joined().find("!precondition\n"), std::string::npos);
}

} // namespace
